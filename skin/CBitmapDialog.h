#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QRect>
#include <QRegion>

#include <initializer_list>

class CBitmapPicture;
class CButtonST;
class QImage;

// A dialog whose look comes from one picture: painted 1:1 as the background,
// its non-black pixels giving the window's shape, draggable by any point of
// the background, static texts drawn straight onto the picture.
class CBitmapDialog : public QDialog
{
    Q_OBJECT
public:
    // Each dialog lays its controls out itself (PlaceControls).
    explicit CBitmapDialog(QWidget* parent = nullptr);
    ~CBitmapDialog() override;

    // Runs the dialog modally; returns QDialog::Accepted (IDOK) or Rejected (IDCANCEL).
    int DoModal();
    // The control with this id in the template, or null.
    QWidget* Control(int id) const;

    // Loads the "GIF" picture as the background and applies the window shape.
    void SetBackgroundPicture(unsigned pictureId);
    // Builds the window shape from the current background and applies it.
    void UpdateWindowRegion();
    // Deletes the current background, if any.
    void ReleaseBackground();

    // The shape for a picture: every maximal run of pixels other than
    // transparent, row by row, within the picture and the client rectangle
    // (offset by the client's position), plus the frame around the client.
    static QRegion RegionFromImage(const QImage& image, const QRect& window, const QRect& client,
                                   const QColor& transparent);

    // Centres the window over its owner's window, or over the screen's work
    // area when it has none, rounding as dialogs always have: half the area
    // less half the window, each halved on its own.
    void CenterWindow();

    // The area the picture is painted into: the window less the frame.
    QRect ClientRect() const;
    const CBitmapPicture* Background() const { return m_pBackground; }

protected:
    // One control of the template: its id (0 for none) and its rectangle in
    // pixels within the client area.
    struct Placement
    {
        QWidget* control;
        int id;
        QRect rect;
    };

    // The set-up of the dialog, run once before the window is first shown;
    // the window is centred afterwards, as a dialog without a position of
    // its own is.
    virtual bool OnInitDialog();

    // Width of the frame drawn around the client area (the options dialog's
    // one-pixel border); the client area starts this far in.
    void SetFrameWidth(int width);
    int FrameWidth() const { return m_frameWidth; }
    // The template's size in dialog units and its font; the window adds the frame.
    void SetTemplateSize(int widthUnits, int heightUnits);
    // Places the controls, given in the template's (tab) order, inside the
    // frame, gives them their ids, and chains those that take the focus in
    // this order for Tab.
    void PlaceControls(std::initializer_list<Placement> placements);

    // The look both dialogs give their text command buttons: the caption
    // centred over the button picture, the buttons' cursor, no border,
    // drawn over the background.
    static void SetupCommandButtons(const QList<CButtonST*>& buttons);
    // A picture button of the title strip (close, minimise): its pictures
    // for the pointer over it or pressed and otherwise, no border.
    static void SetupTitleButton(CButtonST& button, unsigned hotId, unsigned normalId);

    void showEvent(QShowEvent* event) override; // runs OnInitDialog once

    void paintEvent(QPaintEvent* event) override;      // the background erase
    void mousePressEvent(QMouseEvent* event) override; // drag by the background
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

    CBitmapPicture* m_pBackground = nullptr;
    const QColor m_crTransparent;

private:
    void PrepareChild(QWidget* child);

    int m_frameWidth = 0;
    bool m_initialised = false;
    QPoint m_dragOffset;
    bool m_manualDrag = false;
};
