#pragma once

#include "res/ResourceIds.h"
#include "skin/ScaledPicture.h"

#include <QHash>

// One bitmap piece of the list's skin (header and scroll-bar pieces), at both
// sizes. Pieces are decoded once and kept: every draw of the list and its
// bars needs them, at whatever device pixel ratio it draws.
inline const ScaledPicture& SkinPiece(unsigned id)
{
    static QHash<unsigned, ScaledPicture> pieces;
    auto it = pieces.find(id);
    if (it == pieces.end())
        it = pieces.insert(id, ScaledPicture::Load(ResourcePath(id, QStringLiteral("BMP"))));
    return it.value();
}
