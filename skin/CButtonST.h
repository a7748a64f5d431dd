#pragma once

#include "skin/FocusMarker.h"
#include "skin/ScaledPicture.h"
#include <QAbstractButton>
#include <QColor>
#include <QCursor>

// A picture push button: one picture while the pointer is over it or it is
// pressed, another otherwise, each with a transparent colour; optional
// transparent drawing over the parent, colours by index, its own cursor, and
// the caption drawn over the picture. Enter and Space press it; focus from
// the keyboard shows a dotted frame inside its face.
class CButtonST : public QAbstractButton
{
    Q_OBJECT
public:
    enum ColorIndex
    {
        BTNST_COLOR_BK_IN = 0,    // background, pointer over or pressed
        BTNST_COLOR_FG_IN = 1,    // text, pointer over or pressed
        BTNST_COLOR_BK_OUT = 2,   // background, normal
        BTNST_COLOR_FG_OUT = 3,   // text, normal
        BTNST_COLOR_BK_FOCUS = 4, // background, focused
        BTNST_COLOR_FG_FOCUS = 5, // text, focused
        BTNST_MAX_COLORS = 6,
    };
    enum Align
    {
        ST_ALIGN_HORIZ = 0,   // picture left, caption beside it (the class default)
        ST_ALIGN_OVERLAP = 1, // picture from the top-left corner, caption centred over it
    };

    explicit CButtonST(QWidget* parent = nullptr);
    explicit CButtonST(const QString& caption, QWidget* parent = nullptr);

    // Loads the two "BMP" resources; pixels of each transparent colour are not drawn.
    void SetBitmaps(unsigned idIn, const QColor& transparentIn, unsigned idOut, const QColor& transparentOut);
    void SetBtnCursor(unsigned cursorId, bool repaint = true);
    void DrawBorder(bool enable = true, bool repaint = true);
    void DrawTransparent(bool repaint = false);
    void SetColor(int index, const QColor& color, bool repaint = true);
    void SetAlign(Align align, bool repaint = true);
    void SetFlat(bool flat = true, bool repaint = true);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Init();
    bool IsHot() const;

    ScaledPicture m_pictureIn;
    ScaledPicture m_pictureOut;
    QColor m_colors[BTNST_MAX_COLORS];
    Align m_align = ST_ALIGN_HORIZ;
    bool m_drawBorder = true;
    bool m_transparent = false;
    bool m_flat = true;
    bool m_pointerOver = false;
    FocusMarker m_focusMarker;
};
