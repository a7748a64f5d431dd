#include "skin/CCylinderProgressCtrlST.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

constexpr QRgb kProgress = 0xFF6495ED;
constexpr QRgb kRemaining = 0xFFFAFAD2;
constexpr QRgb kParentBackground = 0xFFFF00FF;
constexpr int kWidth = 422;
constexpr int kHeight = 18;

// The bar with its text hook observable: it records the percentage it was
// asked to draw and can leave the text out, so a render can be compared with
// the same render without text.
class ProbeBar : public CCylinderProgressCtrlST
{
public:
    using CCylinderProgressCtrlST::CCylinderProgressCtrlST;

    bool m_bDrawText = true;
    int m_nLastPercent = -1;
    QRgb TextColor() const { return m_clrText; }

protected:
    int OnDrawText(QPainter* graphics, int percent, const QRectF& whole, const QRectF& unfilled, const QRectF& filled,
                   bool horizontal) override
    {
        m_nLastPercent = percent;
        if (!m_bDrawText)
            return 0;
        return CCylinderProgressCtrlST::OnDrawText(graphics, percent, whole, unfilled, filled, horizontal);
    }
};

// The main dialog's set-up of its bar; without its last step the bar keeps
// the opaque mode it starts in.
void setUpLikeMainDialog(CCylinderProgressCtrlST* bar, bool transparent = true)
{
    bar->SetRange(0, 100);
    bar->SetProgressColor(kProgress, true);
    bar->SetRemainingColor(kRemaining, true);
    bar->SetTooltipText(QStringLiteral("粉碎进度"), true);
    if (transparent)
        bar->DrawTransparent(/*repaint=*/false);
}

bool near(QRgb actual, QRgb expected, int tolerance)
{
    return qAbs(qRed(actual) - qRed(expected)) <= tolerance && qAbs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           qAbs(qBlue(actual) - qBlue(expected)) <= tolerance && qAbs(qAlpha(actual) - qAlpha(expected)) <= tolerance;
}

int distance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

int lightness(QRgb c)
{
    return qRed(c) + qGreen(c) + qBlue(c);
}

QString hex(QRgb c)
{
    return QStringLiteral("0x%1").arg(c, 8, 16, QLatin1Char('0')).toUpper();
}

QImage render(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// A shown parent with a solid, distinctive background and a known font,
// holding one bar at the main dialog's size.
struct Scene
{
    std::unique_ptr<QWidget> parent;
    ProbeBar* bar = nullptr;

    explicit Scene(bool transparent)
    {
        parent = std::make_unique<QWidget>();
        parent->resize(kWidth + 40, kHeight + 40);
        QPalette palette = parent->palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(kParentBackground));
        parent->setPalette(palette);
        parent->setAutoFillBackground(true);
        parent->setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        bar = new ProbeBar(parent.get());
        bar->setGeometry(20, 20, kWidth, kHeight);
        setUpLikeMainDialog(bar, transparent);
    }

    bool show()
    {
        parent->show();
        return QTest::qWaitForWindowExposed(parent.get());
    }

    // What the user sees where the bar lies: the parent with the bar on it.
    QImage seen() const { return parent->grab(bar->geometry()).toImage().convertToFormat(QImage::Format_ARGB32); }
};

// The box around the pixels in which two renders differ; empty when equal.
QRect differingBox(const QImage& a, const QImage& b)
{
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class TestCylinderProgress : public QObject
{
    Q_OBJECT

private slots:
    void shadeColor_data();
    void shadeColor();
    void setPosClamps_data();
    void setPosClamps();
    void percentage_data();
    void percentage();
    void faceColours_data();
    void faceColours();
    void bodyColours_data();
    void bodyColours();
    void glossBand_data();
    void glossBand();
    void percentText_data();
    void percentText();
    void noParentNoText();
    void corners_data();
    void corners();
    void verticalFillsFromBottom();
    void tooltip();
};

void TestCylinderProgress::shadeColor_data()
{
    QTest::addColumn<QRgb>("color");
    QTest::addColumn<int>("index");
    QTest::addColumn<QRgb>("expected");

    // Channel c becomes trunc(f * c * 0.5 + floor(c / 2)) with f in single
    // precision: 0.7f lies just below 0.7, so 0x64 gives 84 (0x54), not 85.
    QTest::newRow("blue, 0 (0.7)") << QRgb(0xFF6495ED) << 0 << QRgb(0xFF547EC8);
    QTest::newRow("blue, 1 (0.5)") << QRgb(0xFF6495ED) << 1 << QRgb(0xFF4B6FB1);
    QTest::newRow("blue, 2 (0.8)") << QRgb(0xFF6495ED) << 2 << QRgb(0xFF5A85D4);
    QTest::newRow("blue, 3 (0.4)") << QRgb(0xFF6495ED) << 3 << QRgb(0xFF4667A5);
    QTest::newRow("yellow, 2 (0.8)") << QRgb(0xFFFAFAD2) << 2 << QRgb(0xFFE1E1BD);
    QTest::newRow("yellow, 3 (0.4)") << QRgb(0xFFFAFAD2) << 3 << QRgb(0xFFAFAF93);
    // Outside the table the factor is 1.0, which still drops half a unit from
    // odd channels: 0x95 -> 0x94, 0xED -> 0xEC.
    QTest::newRow("blue, 4 (1.0)") << QRgb(0xFF6495ED) << 4 << QRgb(0xFF6494EC);
    QTest::newRow("blue, -1 (1.0)") << QRgb(0xFF6495ED) << -1 << QRgb(0xFF6494EC);
    QTest::newRow("alpha kept") << QRgb(0x80FF0001) << 3 << QRgb(0x80B20000);
}

void TestCylinderProgress::shadeColor()
{
    QFETCH(QRgb, color);
    QFETCH(int, index);
    QFETCH(QRgb, expected);
    QCOMPARE(hex(CCylinderProgressCtrlST::ShadeColor(color, index)), hex(expected));
}

void TestCylinderProgress::setPosClamps_data()
{
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("stored");

    QTest::newRow("below") << 10 << 20 << 5 << 10;
    QTest::newRow("above") << 10 << 20 << 25 << 20;
    QTest::newRow("inside") << 10 << 20 << 15 << 15;
    QTest::newRow("lower bound") << 10 << 20 << 10 << 10;
    QTest::newRow("upper bound") << 10 << 20 << 20 << 20;
    QTest::newRow("negative range") << -30 << -10 << 0 << -10;
    // Lower bound first, then upper: a reversed range always ends at the upper.
    QTest::newRow("reversed range") << 20 << 10 << 15 << 10;
}

void TestCylinderProgress::setPosClamps()
{
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(int, requested);
    QFETCH(int, stored);

    CCylinderProgressCtrlST bar;
    bar.SetRange(lower, upper);
    const int before = bar.SetPos(lower);
    QCOMPARE(before, 0);
    const int previous = bar.GetPos();
    QCOMPARE(bar.SetPos(requested), previous);
    QCOMPARE(bar.GetPos(), stored);
    QCOMPARE(bar.value(), stored);
}

void TestCylinderProgress::percentage_data()
{
    QTest::addColumn<int>("firstLower");
    QTest::addColumn<int>("firstUpper");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("secondLower");
    QTest::addColumn<int>("secondUpper");
    QTest::addColumn<int>("storedPos");
    QTest::addColumn<int>("percent");

    QTest::newRow("main range") << 0 << 100 << 57 << 0 << 100 << 57 << 57;
    QTest::newRow("truncated, not rounded") << 0 << 3 << 2 << 0 << 3 << 2 << 66;
    QTest::newRow("offset range") << -50 << 50 << 0 << -50 << 50 << 0 << 50;
    QTest::newRow("equal bounds") << 5 << 5 << 5 << 5 << 5 << 5 << 0;
    // Span 1 for equal bounds: one unit above them is a full bar.
    QTest::newRow("equal bounds, span 1") << 0 << 100 << 6 << 5 << 5 << 6 << 100;
    // A later range leaves the position alone; outside the range the bar
    // draws as full or empty.
    QTest::newRow("range shrinks below pos") << 0 << 100 << 80 << 0 << 50 << 80 << 100;
    QTest::newRow("range moves above pos") << 0 << 100 << 80 << 90 << 100 << 80 << 0;
}

void TestCylinderProgress::percentage()
{
    QFETCH(int, firstLower);
    QFETCH(int, firstUpper);
    QFETCH(int, pos);
    QFETCH(int, secondLower);
    QFETCH(int, secondUpper);
    QFETCH(int, storedPos);
    QFETCH(int, percent);

    QWidget parent;
    ProbeBar* bar = new ProbeBar(&parent);
    bar->resize(kWidth, kHeight);
    bar->SetRange(firstLower, firstUpper);
    bar->SetPos(pos);
    bar->SetRange(secondLower, secondUpper);
    QCOMPARE(bar->GetPos(), storedPos);
    render(bar);
    QCOMPARE(bar->m_nLastPercent, percent);
}

void TestCylinderProgress::faceColours_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QRgb>("expected");

    const QRgb darkStart = CCylinderProgressCtrlST::ShadeColor(kRemaining, 3);
    const QRgb emptyEnd = CCylinderProgressCtrlST::ShadeColor(kRemaining, 2);
    const QRgb liquidEnd = CCylinderProgressCtrlST::ShadeColor(kProgress, 2);
    QCOMPARE(darkStart, QRgb(0xFFAFAF93));
    QCOMPARE(emptyEnd, QRgb(0xFFE1E1BD));
    QCOMPARE(liquidEnd, QRgb(0xFF5A85D4));

    // Middles of the ellipses: the start face (0, 0, 10, 17), the bar's end
    // face (411, 0, 10, 17) and, at 57 %, the liquid's surface at
    // n = trunc(411 / 100 * 57) = 234.
    QTest::newRow("0: start face") << 0 << QPoint(5, 8) << darkStart;
    QTest::newRow("0: end face") << 0 << QPoint(416, 8) << emptyEnd;
    QTest::newRow("57: liquid surface") << 57 << QPoint(239, 8) << liquidEnd;
    QTest::newRow("57: end face") << 57 << QPoint(416, 8) << emptyEnd;
    QTest::newRow("100: end face") << 100 << QPoint(416, 8) << liquidEnd;
}

void TestCylinderProgress::faceColours()
{
    QFETCH(int, pos);
    QFETCH(QPoint, point);
    QFETCH(QRgb, expected);

    Scene scene(true);
    scene.bar->SetPos(pos);
    QVERIFY(scene.show());
    const QImage image = scene.seen();
    for (int dy = -2; dy <= 2; ++dy) {
        const QRgb actual = image.pixel(point + QPoint(0, dy));
        QVERIFY2(near(actual, expected, 3), qPrintable(hex(actual) + " at dy " + QString::number(dy)));
    }
}

void TestCylinderProgress::bodyColours_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("filled");

    QTest::newRow("0: left") << 0 << 60 << false;
    QTest::newRow("0: right") << 0 << 370 << false;
    QTest::newRow("57: left") << 57 << 60 << true;
    QTest::newRow("57: just before the surface") << 57 << 231 << true;
    QTest::newRow("57: just after the surface") << 57 << 247 << false;
    QTest::newRow("57: right") << 57 << 370 << false;
    QTest::newRow("100: left") << 100 << 60 << true;
    QTest::newRow("100: right") << 100 << 370 << true;
}

void TestCylinderProgress::bodyColours()
{
    QFETCH(int, pos);
    QFETCH(int, x);
    QFETCH(bool, filled);

    Scene scene(true);
    scene.bar->SetPos(pos);
    QVERIFY(scene.show());
    const QImage image = scene.seen();
    // The body carries the gloss, so only the nearer of the two colours counts.
    for (int y = 2; y <= 15; ++y) {
        const QRgb actual = image.pixel(x, y);
        const bool nearerProgress = distance(actual, kProgress) < distance(actual, kRemaining);
        QVERIFY2(nearerProgress == filled, qPrintable(hex(actual) + " at y " + QString::number(y)));
    }
}

void TestCylinderProgress::glossBand_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::newRow("horizontal: 30 % below the top") << false;
    QTest::newRow("vertical: 30 % in from the left") << true;
}

void TestCylinderProgress::glossBand()
{
    QFETCH(bool, vertical);

    CCylinderProgressCtrlST bar;
    setUpLikeMainDialog(&bar);
    if (vertical) {
        bar.setOrientation(Qt::Vertical);
        bar.resize(kHeight, 200);
    } else {
        bar.resize(kWidth, kHeight);
    }
    bar.SetPos(100);
    const QImage image = render(&bar);

    // Across the tube at a point of its body, the brightest pixel lies at
    // 30 % of the 17-pixel diameter: pixel 5.
    int brightest = -1;
    int best = -1;
    for (int i = 1; i < kHeight - 2; ++i) {
        const QRgb c = vertical ? image.pixel(i, 150) : image.pixel(100, i);
        if (lightness(c) > best) {
            best = lightness(c);
            brightest = i;
        }
    }
    QVERIFY2(brightest >= 4 && brightest <= 6, qPrintable(QString::number(brightest)));
    // Gloss over the liquid: brighter than the plain colour there, darker at the far edge.
    const QRgb peak = vertical ? image.pixel(brightest, 150) : image.pixel(100, brightest);
    const QRgb edge = vertical ? image.pixel(kHeight - 3, 150) : image.pixel(100, kHeight - 3);
    QVERIFY2(lightness(peak) > lightness(kProgress), qPrintable(hex(peak)));
    QVERIFY2(lightness(edge) < lightness(kProgress), qPrintable(hex(edge)));
}

void TestCylinderProgress::percentText_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << QStringLiteral("0%");
    QTest::newRow("57") << 57 << QStringLiteral("57%");
    QTest::newRow("100") << 100 << QStringLiteral("100%");
}

void TestCylinderProgress::percentText()
{
    QFETCH(int, pos);
    QFETCH(QString, text);

    Scene scene(true);
    scene.bar->SetPos(pos);
    QVERIFY(scene.show());
    const QImage withText = scene.seen();
    scene.bar->m_bDrawText = false;
    const QImage withoutText = scene.seen();

    // The text is whatever differs; it sits centred on the bar and is as wide
    // as the parent's font sets the expected string.
    const QRect box = differingBox(withText, withoutText);
    QVERIFY(!box.isEmpty());
    QVERIFY2(qAbs(box.center().x() - kWidth / 2) <= 2, qPrintable(QString::number(box.center().x())));
    QVERIFY2(qAbs(box.center().y() - kHeight / 2) <= 2, qPrintable(QString::number(box.center().y())));

    const QImage surface(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const QFontMetricsF metrics(QFont(QStringLiteral("DejaVu Sans"), 9), &surface);
    const qreal inkWidth = metrics.tightBoundingRect(text).width();
    QVERIFY2(qAbs(box.width() - inkWidth) <= 3, qPrintable(QStringLiteral("%1 vs %2").arg(box.width()).arg(inkWidth)));

    // Some pixel of the text is in the text colour itself.
    int closest = INT_MAX;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            closest = std::min(closest, distance(withText.pixel(x, y), scene.bar->TextColor()));
    QVERIFY2(closest <= 30, qPrintable(QString::number(closest)));
}

void TestCylinderProgress::noParentNoText()
{
    // Without a parent widget there is no font to take, so only the cylinder
    // is drawn: the render equals one with the text hook left out.
    QWidget parent;
    parent.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    ProbeBar bar;
    setUpLikeMainDialog(&bar);
    bar.resize(kWidth, kHeight);
    bar.SetPos(57);
    const QImage alone = render(&bar);
    QCOMPARE(bar.m_nLastPercent, 57);
    bar.m_bDrawText = false;
    QCOMPARE(render(&bar), alone);

    // The same bar under a parent does get its text.
    bar.setParent(&parent);
    bar.m_bDrawText = true;
    const QImage parented = render(&bar);
    bar.setParent(nullptr);
    QVERIFY(parented != alone);
}

void TestCylinderProgress::corners_data()
{
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<int>("edge"); // a client edge this wide, never drawn
    QTest::newRow("transparent: the parent shows") << true << 0;
    QTest::newRow("opaque: button face") << false << 0;
    QTest::newRow("transparent, with an edge") << true << 2;
    QTest::newRow("opaque, with an edge: the parent shows in the edge") << false << 2;
}

void TestCylinderProgress::corners()
{
    QFETCH(bool, transparent);
    QFETCH(int, edge);

    Scene scene(transparent);
    scene.bar->setContentsMargins(edge, edge, edge, edge);
    QCOMPARE(scene.bar->testAttribute(Qt::WA_OpaquePaintEvent), !transparent && edge == 0);
    QVERIFY(!scene.bar->autoFillBackground());
    QVERIFY(scene.show());
    const QImage image = scene.seen();
    const QRgb expected =
        transparent ? kParentBackground : (scene.bar->palette().color(QPalette::Button).rgb() | 0xFF000000u);
    QVERIFY(expected != kParentBackground || transparent);
    const QRect client = QRect(0, 0, kWidth, kHeight).adjusted(edge, edge, -edge, -edge);
    const QList<QPoint> corners = {client.topLeft(), client.topRight(), client.bottomLeft(), client.bottomRight()};
    for (const QPoint& corner : corners) {
        const QRgb actual = image.pixel(corner);
        QVERIFY2(actual == expected,
                 qPrintable(QStringLiteral("(%1, %2): %3").arg(corner.x()).arg(corner.y()).arg(hex(actual))));
        if (edge > 0)
            QCOMPARE(image.pixel(corner.x() < kWidth / 2 ? 0 : kWidth - 1, corner.y()), kParentBackground);
    }
}

void TestCylinderProgress::verticalFillsFromBottom()
{
    // 18 x 200: body length 189, filled n = trunc(189 / 100 * 50) = 94, so the
    // liquid's surface is the ellipse (0, 95, 17, 10). A top-level bar has no
    // text to get in the way.
    CCylinderProgressCtrlST bar;
    setUpLikeMainDialog(&bar);
    bar.setOrientation(Qt::Vertical);
    bar.resize(kHeight, 200);
    QCOMPARE(bar.SetPos(50), 0);
    const QImage image = render(&bar);

    for (int y : {30, 60, 85}) {
        const QRgb c = image.pixel(12, y);
        QVERIFY2(distance(c, kRemaining) < distance(c, kProgress), qPrintable(hex(c) + " at " + QString::number(y)));
    }
    for (int y : {115, 150, 185}) {
        const QRgb c = image.pixel(12, y);
        QVERIFY2(distance(c, kProgress) < distance(c, kRemaining), qPrintable(hex(c) + " at " + QString::number(y)));
    }
    // End faces are horizontal ellipses 10 pixels tall: the top of the bar and
    // the liquid's surface.
    for (int x : {6, 8, 10}) {
        QVERIFY2(near(image.pixel(x, 5), CCylinderProgressCtrlST::ShadeColor(kRemaining, 2), 3),
                 qPrintable(hex(image.pixel(x, 5))));
        QVERIFY2(near(image.pixel(x, 100), CCylinderProgressCtrlST::ShadeColor(kProgress, 2), 3),
                 qPrintable(hex(image.pixel(x, 100))));
    }
}

void TestCylinderProgress::tooltip()
{
    CCylinderProgressCtrlST bar;
    bar.SetTooltipText(QStringLiteral("粉碎进度"), true);
    QCOMPARE(bar.toolTip(), QStringLiteral("粉碎进度"));
    bar.SetTooltipText(QString(), true);
    QCOMPARE(bar.toolTip(), QStringLiteral("粉碎进度"));
    bar.SetTooltipText(QStringLiteral("粉碎进度"), false);
    QVERIFY(bar.toolTip().isEmpty());
    QCOMPARE(bar.DrawTransparent(), 0);
}

QTEST_MAIN(TestCylinderProgress)
#include "tst_cylinderprogress.moc"
