#include "skin/CBitmapDialog.h"

#include "platform/gui/DialogUnits.h"
#include "platform/gui/WindowPlacement.h"
#include "res/ResourceIds.h"
#include "skin/CBitmapPicture.h"
#include "skin/CButtonST.h"
#include "skin/SkinFonts.h"
#include "skin/SkinPalette.h"

#include <QCheckBox>
#include <QChildEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <vector>

CBitmapDialog::CBitmapDialog(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_crTransparent(SkinPalette::kWindowShapeKey)
{
    // The skin's colours, whatever the desktop's: the controls made after
    // this take them on, and every role is set, so none follows the desktop.
    setPalette(SkinPalette::Colours());
}

CBitmapDialog::~CBitmapDialog()
{
    ReleaseBackground();
}

int CBitmapDialog::DoModal()
{
    return exec();
}

QWidget* CBitmapDialog::Control(int id) const
{
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child->property("controlId").toInt() == id)
            return child;
    }
    return nullptr;
}

bool CBitmapDialog::OnInitDialog()
{
    return true;
}

void CBitmapDialog::showEvent(QShowEvent* event)
{
    // The set-up runs once, before the window is first painted, so what it
    // adds is there when the window appears.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
        CenterWindow();
    }
    QDialog::showEvent(event);
}

void CBitmapDialog::SetTemplateSize(int widthUnits, int heightUnits)
{
    setFont(SkinFonts::DialogFont());
    setFixedSize(DluX(widthUnits) + 2 * m_frameWidth, DluY(heightUnits) + 2 * m_frameWidth);
}

void CBitmapDialog::PlaceControls(std::initializer_list<Placement> placements)
{
    QWidget* previous = nullptr;
    for (const Placement& p : placements) {
        p.control->setGeometry(p.rect.translated(m_frameWidth, m_frameWidth));
        if (p.id)
            p.control->setProperty("controlId", p.id);
        // Qt ignores a tab-order link that names a control without focus, which
        // would break the chain there: only controls that take the focus are linked.
        if (p.control->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            setTabOrder(previous, p.control);
        previous = p.control;
    }
}

void CBitmapDialog::SetupCommandButtons(const QList<CButtonST*>& buttons)
{
    const QColor background = QColor::fromRgb(SkinPalette::kCommandButtonBackground);
    const QColor key = QColor::fromRgb(SkinPalette::kCommandButtonKey);
    for (CButtonST* button : buttons) {
        button->SetAlign(CButtonST::ST_ALIGN_OVERLAP);
        button->SetBtnCursor(IDC_BUTTON_CURSOR);
        button->DrawBorder(false);
        button->DrawTransparent(true);
        button->SetColor(CButtonST::BTNST_COLOR_BK_IN, background);
        button->SetColor(CButtonST::BTNST_COLOR_BK_OUT, background);
        button->SetBitmaps(IDB_BUTTON_HOT, key, IDB_BUTTON_NORMAL, key);
    }
}

void CBitmapDialog::SetupTitleButton(CButtonST& button, unsigned hotId, unsigned normalId)
{
    const QColor key = QColor::fromRgb(SkinPalette::kTitleButtonKey);
    button.SetBitmaps(hotId, key, normalId, key);
    button.DrawBorder(false);
    button.DrawTransparent(false);
}

QRect CBitmapDialog::ClientRect() const
{
    return rect().adjusted(m_frameWidth, m_frameWidth, -m_frameWidth, -m_frameWidth);
}

void CBitmapDialog::CenterWindow()
{
    // Qt's own placement of a dialog guesses a frame around a frameless window.
    WindowPlacement::CentreOverOwner(*this, QMargins());
}

void CBitmapDialog::SetFrameWidth(int width)
{
    m_frameWidth = std::max(0, width);
    update();
}

void CBitmapDialog::SetBackgroundPicture(unsigned pictureId)
{
    ReleaseBackground();
    m_pBackground = new CBitmapPicture;
    m_pBackground->Load(pictureId, QStringLiteral("GIF"));
    UpdateWindowRegion();
    update();
}

void CBitmapDialog::ReleaseBackground()
{
    delete m_pBackground;
    m_pBackground = nullptr;
}

void CBitmapDialog::UpdateWindowRegion()
{
    if (!m_pBackground)
        return;
    // A picture that did not load gives nothing to cut the shape from: the
    // window stays a plain rectangle.
    if (!m_pBackground->IsLoaded()) {
        clearMask();
        return;
    }
    setMask(RegionFromImage(m_pBackground->Image(), rect(), ClientRect(), m_crTransparent));
}

QRegion CBitmapDialog::RegionFromImage(const QImage& image, const QRect& window, const QRect& client,
                                       const QColor& transparent)
{
    const QRegion frame = QRegion(window).xored(QRegion(client));
    const QImage pixels = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    const int w = std::max(0, std::min(pixels.width(), client.width()));
    const int h = std::max(0, std::min(pixels.height(), client.height()));
    const QRgb key = transparent.rgb() & RGB_MASK;
    const int x0 = client.left();
    const int y0 = client.top();

    // One rectangle per run, with rows whose runs match the band above merged
    // into it: that is QRegion's own y-x banded form, so the region is built
    // in one go instead of by a union per run.
    std::vector<QRect> rects;
    size_t bandStart = 0;
    size_t bandCount = 0;
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        const size_t rowStart = rects.size();
        int s = 0;
        for (int x = 0; x < w; ++x) {
            if ((line[x] & RGB_MASK) != key)
                continue;
            if (s != x)
                rects.emplace_back(x0 + s, y0 + y, x - s, 1);
            s = x + 1;
        }
        if (s != w)
            rects.emplace_back(x0 + s, y0 + y, w - s, 1);

        const size_t rowCount = rects.size() - rowStart;
        const bool sameAsBand =
            rowCount != 0 && rowCount == bandCount && rects[bandStart].bottom() == y0 + y - 1 &&
            std::equal(rects.begin() + long(rowStart), rects.end(), rects.begin() + long(bandStart),
                       [](const QRect& a, const QRect& b) { return a.left() == b.left() && a.right() == b.right(); });
        if (sameAsBand) {
            for (size_t i = bandStart; i < rowStart; ++i)
                rects[i].setBottom(y0 + y);
            rects.resize(rowStart);
        } else {
            bandStart = rowStart;
            bandCount = rowCount;
        }
    }

    QRegion runs;
    runs.setRects(rects.data(), int(rects.size()));
    return frame.united(runs);
}

void CBitmapDialog::paintEvent(QPaintEvent*)
{
    // Without a picture Qt has already filled the window with its palette.
    QPainter painter(this);
    const QRect client = ClientRect();
    if (m_pBackground && !m_pBackground->Picture().IsNull()) {
        const ScaledPicture& picture = m_pBackground->Picture();
        const QSize size = picture.Size();
        picture.Draw(painter, client.topLeft(),
                     QRect(0, 0, std::min(size.width(), client.width()), std::min(size.height(), client.height())));
    }
    if (m_frameWidth > 0) {
        for (const QRect& r : QRegion(rect()).xored(QRegion(client)))
            painter.fillRect(r, QColor::fromRgb(SkinPalette::kDialogBorder));
    }
}

void CBitmapDialog::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    event->accept();
    // Presses on labels arrive here too: a label does not take clicks, so Qt
    // hands the press on to its parent. A control that ignores a press (a
    // progress bar, the blank end of a check box) still owns it: no drag.
    QWidget* child = childAt(event->position().toPoint());
    if (child && !qobject_cast<QLabel*>(child))
        return;
    QWindow* window = windowHandle();
    if (window && window->startSystemMove())
        return;
    m_manualDrag = true;
    m_dragOffset = event->globalPosition().toPoint() - pos();
}

void CBitmapDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_manualDrag && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CBitmapDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_manualDrag && event->button() == Qt::LeftButton) {
        m_manualDrag = false;
        event->accept();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

bool CBitmapDialog::event(QEvent* event)
{
    if (event->type() == QEvent::ChildPolished) {
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            PrepareChild(child);
    }
    return QDialog::event(event);
}

void CBitmapDialog::PrepareChild(QWidget* child)
{
    // Texts and check boxes are drawn straight onto the picture.
    if (qobject_cast<QLabel*>(child) || qobject_cast<QCheckBox*>(child))
        child->setAutoFillBackground(false);
}
