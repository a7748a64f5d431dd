#include "platform/gui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace WindowPlacement {

QPoint CentredOver(const QRect& area, const QSize& frame)
{
    return QPoint(area.left() + area.width() / 2 - frame.width() / 2,
                  area.top() + area.height() / 2 - frame.height() / 2);
}

QRect OwnerArea(const QWidget& window)
{
    // The window itself, not its frame: Qt reads a frame from the window
    // manager's frame window, which is 1 x 1 until the window manager has
    // sized it. The dialogs that own boxes have no frame.
    if (const QWidget* owner = window.parentWidget())
        return owner->window()->geometry();
    const QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void CentreOverOwner(QWidget& window, const QMargins& frame)
{
    const QRect area = OwnerArea(window);
    if (area.isEmpty())
        return;
    const QSize outer = window.size().grownBy(frame);
    QPoint frameAt = CentredOver(area, outer);
    // An owner dragged partly off the screen keeps its boxes on it.
    const QScreen* screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        screen = window.screen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        if (outer.width() <= room.width())
            frameAt.setX(std::clamp(frameAt.x(), room.left(), room.right() + 1 - outer.width()));
        if (outer.height() <= room.height())
            frameAt.setY(std::clamp(frameAt.y(), room.top(), room.bottom() + 1 - outer.height()));
    }
    window.setGeometry(QRect(frameAt + QPoint(frame.left(), frame.top()), window.size()));
}

QMargins KnownFrame(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    if (!handle || !handle->isExposed())
        return QMargins();
    // Read from a frame window the window manager has not sized yet, the
    // margins come out negative: not known yet.
    const QMargins frame = handle->frameMargins();
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0)
        return QMargins();
    return frame;
}

} // namespace WindowPlacement
