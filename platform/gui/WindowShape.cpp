/*
 * Gives shaped windows an alpha channel on Wayland platforms, leaving other platforms untouched.
 */
#include "platform/gui/WindowShape.h"

#include <QGuiApplication>
#include <QWidget>

void PrepareShapedWindow(QWidget* window)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        window->setAttribute(Qt::WA_TranslucentBackground);
}
