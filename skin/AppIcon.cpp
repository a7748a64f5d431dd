/*
 * Builds the program icon from each listed size's resource picture, adding that size's twice-size
 * picture, marked for device pixel ratio 2, wherever one exists.
 */
#include "skin/AppIcon.h"

#include "res/ResourceIds.h"
#include "skin/ScaledPicture.h"

#include <QPixmap>

QIcon ApplicationIcon()
{
    QIcon icon;
    for (const int size : kIconSizes) {
        const QString path = QStringLiteral(":/res/%1-%2.png").arg(IDR_MAINFRAME).arg(size);
        icon.addFile(path, QSize(size, size));
        // The larger sizes' twice-size artwork, for scaled screens.
        QPixmap twice(ScaledPicture::TwiceSizePath(path));
        // A missing twice-size file loads as a null pixmap and is skipped.
        if (!twice.isNull()) {
            twice.setDevicePixelRatio(2.0);
            icon.addPixmap(twice);
        }
    }
    return icon;
}
