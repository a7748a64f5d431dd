#pragma once

#include <QColor>
#include <QDialog>
#include <QRegion>

class CBitmapPicture;
class QImage;

// A dialog whose look comes from one picture: painted 1:1 as the background,
// its non-black pixels giving the window's shape, draggable by any point of
// the background, static texts drawn straight onto the picture.
class CBitmapDialog : public QDialog
{
    Q_OBJECT
public:
    CBitmapDialog(unsigned templateId, QWidget* parent = nullptr);
    ~CBitmapDialog() override;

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

    unsigned TemplateId() const { return m_templateId; }
    // Centres the window over its owner's window, or over the screen's work
    // area when it has none, rounding as dialogs always have: half the area
    // less half the window, each halved on its own.
    void CenterWindow();

    // The area the picture is painted into: the window less the frame.
    QRect ClientRect() const;
    const CBitmapPicture* Background() const { return m_pBackground; }

protected:
    // Width of the frame drawn around the client area (the options dialog's
    // one-pixel border); the client area starts this far in.
    void SetFrameWidth(int width);
    int FrameWidth() const { return m_frameWidth; }

    void paintEvent(QPaintEvent* event) override;      // the background erase
    void mousePressEvent(QMouseEvent* event) override; // drag by the background
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

    CBitmapPicture* m_pBackground = nullptr;
    const QColor m_crTransparent{0, 0, 0};

private:
    void PrepareChild(QWidget* child);

    unsigned m_templateId;
    int m_frameWidth = 0;
    QPoint m_dragOffset;
    bool m_manualDrag = false;
};
