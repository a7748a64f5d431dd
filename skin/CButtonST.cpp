/*
 * Paints a picture push button from two masked bitmaps: SetBitmaps loads the picture for the
 * pointer-over or pressed state and the normal one, and each paint picks a picture, a colour pair
 * and a layout from the hot and focus state. Enter and leave events keep the hover flag and
 * repaint, while focus and key events feed the focus marker that decides whether the dotted frame
 * is drawn. The setters only store state and, when asked, schedule a repaint, so they work before
 * or after the button is shown.
 */
#include "skin/CButtonST.h"

#include "platform/gui/PictureCursor.h"
#include "res/ResourceIds.h"

#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>

namespace {

// Space between the picture and the caption beside it.
constexpr int kSpacing = 4;
// Room around a caption without a picture.
const QSize kTextPadding(12, 8);
// The focus frame lies this far inside the picture (inside its outline), or
// inside the edge of a button without one.
constexpr int kPictureFocusInset = 2;
constexpr int kTextFocusInset = 1;

// The bitmap resource, at both sizes, with every pixel of the transparent
// colour left out.
ScaledPicture MaskedPicture(unsigned id, const QColor& transparent)
{
    return ScaledPicture::Load(ResourcePath(id, QStringLiteral("BMP")), transparent.rgb());
}

} // namespace

CButtonST::CButtonST(QWidget* parent) : QAbstractButton(parent)
{
    Init();
}

CButtonST::CButtonST(const QString& caption, QWidget* parent) : QAbstractButton(parent)
{
    setText(caption);
    Init();
}

void CButtonST::Init()
{
    const QColor background = palette().color(QPalette::Button);
    const QColor text = palette().color(QPalette::ButtonText);
    // The table holds background and text colours as even and odd pairs, so stepping by two gives
    // each of the three states the palette's button colours until SetColor replaces them.
    for (int i = 0; i < BTNST_MAX_COLORS; i += 2) {
        m_colors[i] = background;
        m_colors[i + 1] = text;
    }
    setAutoFillBackground(false);
}

void CButtonST::SetBitmaps(unsigned idIn, const QColor& transparentIn, unsigned idOut, const QColor& transparentOut)
{
    m_pictureIn = MaskedPicture(idIn, transparentIn);
    m_pictureOut = MaskedPicture(idOut, transparentOut);
    // The size hint comes from the picture sizes, so layouts must be told it may have changed.
    updateGeometry();
    update();
}

void CButtonST::SetBtnCursor(unsigned cursorId, bool repaint)
{
    const QString path = ResourcePath(cursorId, QStringLiteral("CURSOR"));
    const QPixmap shape(path);
    // A cursor resource that fails to load restores the inherited cursor instead of setting an
    // empty shape.
    if (shape.isNull())
        unsetCursor();
    else
        setCursor(PictureCursor(shape, QPixmap(ScaledPicture::TwiceSizePath(path)),
                                QPoint(kButtonCursorHotX, kButtonCursorHotY), devicePixelRatioF()));
    if (repaint)
        update();
}

void CButtonST::DrawBorder(bool enable, bool repaint)
{
    m_drawBorder = enable;
    if (repaint)
        update();
}

void CButtonST::DrawTransparent(bool repaint)
{
    m_transparent = true;
    if (repaint)
        update();
}

void CButtonST::SetColor(int index, const QColor& color, bool repaint)
{
    // An index outside the table is ignored, with no repaint.
    if (index < 0 || index >= BTNST_MAX_COLORS)
        return;
    m_colors[index] = color;
    if (repaint)
        update();
}

void CButtonST::SetAlign(Align align, bool repaint)
{
    m_align = align;
    updateGeometry();
    if (repaint)
        update();
}

void CButtonST::SetFlat(bool flat, bool repaint)
{
    m_flat = flat;
    if (repaint)
        update();
}

QSize CButtonST::sizeHint() const
{
    // The larger of the two pictures in each direction, e.g. 32x20 and 30x24 give 32x24; with any
    // picture the caption adds nothing, and with none the caption plus 12x8 of room is used.
    const QSize picture = m_pictureOut.Size().expandedTo(m_pictureIn.Size());
    if (!picture.isEmpty())
        return picture;
    return fontMetrics().size(Qt::TextSingleLine, text()) + kTextPadding;
}

bool CButtonST::IsHot() const
{
    // A disabled button is never hot, so it keeps the normal picture and colours even when pressed
    // or under the pointer.
    return isEnabled() && (isDown() || m_pointerOver);
}

void CButtonST::enterEvent(QEnterEvent* event)
{
    m_pointerOver = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CButtonST::leaveEvent(QEvent* event)
{
    m_pointerOver = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CButtonST::focusInEvent(QFocusEvent* event)
{
    m_focusMarker.FocusIn(event->reason());
    QAbstractButton::focusInEvent(event);
}

void CButtonST::keyPressEvent(QKeyEvent* event)
{
    m_focusMarker.KeyPressed();
    update();
    // Enter presses the focused button, as Space does (QAbstractButton).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad flag is masked out so the keypad Enter counts; Enter with Shift, Ctrl or Alt goes
    // on to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CButtonST::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool hot = IsHot();
    // Hot wins over focus; bkIndex + 1 is then the text colour of the same pair.
    const bool focused = !hot && hasFocus();
    const int bkIndex = hot ? BTNST_COLOR_BK_IN : focused ? BTNST_COLOR_BK_FOCUS : BTNST_COLOR_BK_OUT;

    // Transparent drawing paints no background: the parent shows through.
    if (!m_transparent)
        painter.fillRect(rect(), m_colors[bkIndex]);

    // Without a pointer-over picture the normal one is shown in every state.
    const ScaledPicture& picture = hot && !m_pictureIn.IsNull() ? m_pictureIn : m_pictureOut;
    QRect textRect = rect();
    QRect focusFrame = rect().adjusted(kTextFocusInset, kTextFocusInset, -kTextFocusInset, -kTextFocusInset);
    if (!picture.IsNull()) {
        const QSize size = picture.Size();
        QPoint at;
        if (m_align == ST_ALIGN_OVERLAP) {
            // The caption is centred on the picture, which may be smaller
            // than the button.
            at = QPoint(0, 0);
            textRect = QRect(at, size);
        } else if (text().isEmpty()) {
            // With no caption the picture is centred both ways, e.g. 32x32 in 100x40 lands at (34,
            // 4).
            at = QPoint((width() - size.width()) / 2, (height() - size.height()) / 2);
        } else {
            // Picture at the left, centred vertically; the caption fills the rest, e.g. from x =
            // 36 for a 32-wide picture.
            at = QPoint(0, (height() - size.height()) / 2);
            textRect.setLeft(size.width() + kSpacing);
        }
        if (!isEnabled())
            painter.setOpacity(0.5);
        picture.Draw(painter, at);
        // Opacity is reset so the caption and border are not dimmed; the caption takes the
        // disabled palette colour instead.
        painter.setOpacity(1.0);
        focusFrame =
            QRect(at, size).adjusted(kPictureFocusInset, kPictureFocusInset, -kPictureFocusInset, -kPictureFocusInset);
    }

    if (!text().isEmpty()) {
        const QColor fg =
            !isEnabled() ? palette().color(QPalette::Disabled, QPalette::ButtonText) : m_colors[bkIndex + 1];
        painter.setFont(font());
        painter.setPen(fg);
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }

    // A flat button shows its border only while hot; the shading is sunken while pressed.
    if (m_drawBorder && (!m_flat || hot))
        qDrawShadeRect(&painter, rect(), palette(), isDown(), 1);

    // Clipped to the widget, since the picture may be larger than the button.
    if (m_focusMarker.Shown(*this))
        FocusMarker::Draw(painter, focusFrame & rect());
}
