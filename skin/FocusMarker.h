#pragma once

#include <QColor>
#include <QRect>
#include <Qt>

class QPainter;
class QWidget;

// The focus cue of the skin's own controls (the picture buttons, the link): a
// dotted frame in the skin's marker colour. As on classic desktops, focus
// that came with a click shows no frame until the keyboard is used.
class FocusMarker
{
public:
    // From the control's focusInEvent.
    void FocusIn(Qt::FocusReason reason);
    // From the control's keyPressEvent: the keyboard is in use.
    void KeyPressed() { m_keyboard = true; }
    bool Shown(const QWidget& control) const;

    // The dotted one-pixel frame along the inside of `frame`, in the skin's
    // marker colour or the given one.
    static void Draw(QPainter& painter, const QRect& frame);
    static void Draw(QPainter& painter, const QRect& frame, const QColor& colour);

private:
    bool m_keyboard = false; // a window's first focus shows no frame either
};
