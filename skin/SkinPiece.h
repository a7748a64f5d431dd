#pragma once

#include "res/ResourceIds.h"

#include <QPixmap>

// One bitmap piece of the list's skin (header and scroll-bar pieces), loaded
// for the draw that needs it. QPixmap::load keeps decoded files in
// QPixmapCache, so loading a piece on every draw does not decode it again.
inline QPixmap LoadSkinPiece(unsigned id)
{
    return QPixmap(ResourcePath(id, QStringLiteral("BMP")));
}
