#pragma once

#include <QProgressBar>
#include <QRectF>
#include <QString>
#include <QtGui/qrgb.h>

class QPainter;

// A progress bar drawn as a shaded, glossy cylinder that fills with colour,
// with the percentage centred on it.
class CCylinderProgressCtrlST : public QProgressBar
{
    Q_OBJECT
public:
    explicit CCylinderProgressCtrlST(QWidget* parent = nullptr);

    void SetRange(int lower, int upper);
    int SetPos(int pos); // returns the previous position
    int GetPos() const { return m_nPos; }
    void SetProgressColor(QRgb color, bool repaint = false);
    void SetRemainingColor(QRgb color, bool repaint = false);
    int DrawTransparent(bool repaint = false);
    // A null text does nothing.
    void SetTooltipText(const QString& text, bool activate = true);

    static QRgb ShadeColor(QRgb color, int shadeIndex);

protected:
    virtual int OnDrawBackground(QPainter* graphics, const QRectF& whole);
    virtual int OnDrawText(QPainter* graphics, int percent, const QRectF& whole, const QRectF& unfilled,
                           const QRectF& filled, bool horizontal);
    void paintEvent(QPaintEvent* event) override; // OnPaint
    bool event(QEvent* event) override;

    bool m_bDrawTransparent = false;
    QRgb m_clrProgress = 0xFFFFD700;
    QRgb m_clrRemaining = 0xFFD3D3D3;
    QRgb m_clrOutline = 0xFF808080;
    QRgb m_clrBackground = 0;
    QRgb m_clrText = 0;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nSpan = 100;
    int m_nPos = 0;

private:
    void UpdateOpaqueness();
};
