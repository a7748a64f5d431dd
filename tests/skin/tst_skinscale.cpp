// The skin on a screen scaled to 200 %: the dialogs draw the pictures' twice-
// size artwork pixel for pixel, their shape follows it, and the cylinder is
// painted at the screen's pixels. Also the picture class on its own, at
// every ratio.
#include "res/ResourceIds.h"
#include "settings/gui/COptionDlg.h"
#include "skin/CBitmapPicture.h"
#include "skin/CSkinListCtrl.h"
#include "skin/ScaledPicture.h"
#include "skin/SkinFonts.h"
#include "ui/CAshgrindDlg.h"

#include <QHeaderView>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr qreal kRatio = 2.0;

QImage Load(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The dialog's pixels, as the screen has them (twice the size).
QImage Grab(QWidget& widget, const QRect& rect = QRect())
{
    const QPixmap shot = rect.isNull() ? widget.grab() : widget.grab(rect);
    return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of `seen` at `at` (its own pixels) that differ from `expected`,
// leaving out those where `expected` has the key colour.
int Differences(const QImage& seen, QPoint at, const QImage& expected, std::optional<QRgb> key = std::nullopt)
{
    int count = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb want = expected.pixel(x, y);
            if (key && (want & RGB_MASK) == (*key & RGB_MASK))
                continue;
            count += (seen.pixel(at.x() + x, at.y() + y) & RGB_MASK) != (want & RGB_MASK);
        }
    return count;
}

std::unique_ptr<CBitmapDialog> Open(const QString& dialog, AshgrindSettings& settings)
{
    std::unique_ptr<CBitmapDialog> dlg;
    if (dialog == QLatin1String("main"))
        dlg = std::make_unique<CAshgrindDlg>(settings);
    else
        dlg = std::make_unique<COptionDlg>(settings);
    dlg->show();
    if (!QTest::qWaitForWindowExposed(dlg.get()))
        return nullptr;
    return dlg;
}

} // namespace

class TestSkinScale : public QObject
{
    Q_OBJECT

public:
    // Before the application exists: every screen at 200 %.
    static void initMain() { qputenv("QT_SCALE_FACTOR", "2"); }

private slots:
    void initTestCase();
    void twiceSizePath_data();
    void twiceSizePath();
    void pictureAtEachRatio_data();
    void pictureAtEachRatio();
    void keyLeftOutAtBothSizes();
    void backgroundIsTheTwiceSizePicture_data();
    void backgroundIsTheTwiceSizePicture();
    void buttonsShowTheirTwiceSizePictures_data();
    void buttonsShowTheirTwiceSizePictures();
    void barPiecesAtTwiceSize();
    void shapeFollowsTheScaledPicture_data();
    void shapeFollowsTheScaledPicture();
    void cylinderDrawnAtTheScreensPixels();

private:
    QTemporaryDir m_home;
};

void TestSkinScale::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_RUNTIME_DIR", m_home.path().toUtf8());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
    Q_INIT_RESOURCE(resources);
    SkinFonts::InsertSubstitutions();
    QWidget probe;
    QCOMPARE(probe.devicePixelRatioF(), kRatio);
}

void TestSkinScale::twiceSizePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("twice");
    QTest::newRow("bitmap") << ":/res/168.bmp"
                            << ":/res/168@2x.bmp";
    QTest::newRow("icon size") << ":/res/128-64.png"
                               << ":/res/128-64@2x.png";
    QTest::newRow("dot in a folder") << "/a.b/picture"
                                     << "/a.b/picture@2x";
}

void TestSkinScale::twiceSizePath()
{
    QFETCH(QString, path);
    QFETCH(QString, twice);
    QCOMPARE(ScaledPicture::TwiceSizePath(path), twice);
}

void TestSkinScale::pictureAtEachRatio_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("pixels");
    QTest::newRow("100 %") << 1.0 << QSize(79, 24);
    QTest::newRow("125 %") << 1.25 << QSize(99, 30);
    QTest::newRow("150 %") << 1.5 << QSize(119, 36); // 118.5 rounds up
    QTest::newRow("200 %") << 2.0 << QSize(158, 48);
    QTest::newRow("300 %") << 3.0 << QSize(237, 72);
}

// The pixmap for a ratio has the device's pixels and carries the ratio; at
// 1 and 2 it is the artwork itself.
void TestSkinScale::pictureAtEachRatio()
{
    QFETCH(qreal, ratio);
    QFETCH(QSize, pixels);
    const QString path = ResourcePath(IDB_BUTTON_NORMAL, QStringLiteral("BMP"));
    const ScaledPicture picture = ScaledPicture::Load(path);
    QCOMPARE(picture.Size(), QSize(79, 24));
    const QPixmap pixmap = picture.ForRatio(ratio);
    QCOMPARE(pixmap.size(), pixels);
    QCOMPARE(pixmap.devicePixelRatio(), ratio);
    if (ratio == 1.0)
        QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_RGB32), Load(path));
    if (ratio == 2.0)
        QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_RGB32), Load(ScaledPicture::TwiceSizePath(path)));

    // Drawn at that ratio it covers the picture's own size, no more.
    QImage target(QSize(100, 40) * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    picture.Draw(painter, QPointF(0, 0));
    painter.end();
    QVERIFY(qAlpha(target.pixel(int(78 * ratio), int(23 * ratio))) == 255);
    QCOMPARE(qAlpha(target.pixel(int(std::ceil(79 * ratio)) + 1, 0)), 0);
}

void TestSkinScale::keyLeftOutAtBothSizes()
{
    const ScaledPicture picture =
        ScaledPicture::Load(ResourcePath(IDB_CLOSE_NORMAL, QStringLiteral("BMP")), qRgb(255, 0, 255));
    const QImage one = picture.ForRatio(1.0).toImage();
    const QImage twice = picture.ForRatio(2.0).toImage();
    QCOMPARE(twice.size(), QSize(50, 30));
    QCOMPARE(qAlpha(one.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(twice.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(twice.pixel(1, 1)), 0);
    QCOMPARE(qAlpha(one.pixel(12, 7)), 255);
    QCOMPARE(qAlpha(twice.pixel(24, 14)), 255);
}

void TestSkinScale::backgroundIsTheTwiceSizePicture_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<unsigned>("picture");
    QTest::addColumn<QRect>("area"); // in the picture, clear of controls
    QTest::addColumn<int>("frame");
    QTest::newRow("main title and band") << "main" << unsigned(IDR_MAIN_BACKGROUND) << QRect(0, 0, 480, 48) << 0;
    QTest::newRow("main panel") << "main" << unsigned(IDR_MAIN_BACKGROUND) << QRect(441, 70, 10, 260) << 0;
    QTest::newRow("options title") << "options" << unsigned(IDR_OPTIONS_BACKGROUND) << QRect(0, 0, 260, 60) << 1;
}

void TestSkinScale::backgroundIsTheTwiceSizePicture()
{
    QFETCH(QString, dialog);
    QFETCH(unsigned, picture);
    QFETCH(QRect, area);
    QFETCH(int, frame);
    AshgrindSettings settings;
    const auto dlg = Open(dialog, settings);
    QVERIFY(dlg);
    const QImage seen = Grab(*dlg);
    QCOMPARE(seen.size(), dlg->size() * 2);

    const QImage twice = Load(ScaledPicture::TwiceSizePath(ResourcePath(picture, QStringLiteral("GIF"))));
    QVERIFY(!twice.isNull());
    const QRect pixels(area.topLeft() * 2, area.size() * 2);
    const int differing = Differences(seen, pixels.topLeft() + QPoint(frame, frame) * 2, twice.copy(pixels));
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 of %2 pixels differ from the twice-size picture")
                                            .arg(differing)
                                            .arg(pixels.width() * pixels.height())));
}

void TestSkinScale::buttonsShowTheirTwiceSizePictures_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("id");
    QTest::addColumn<unsigned>("picture");
    QTest::addColumn<QRgb>("key");
    QTest::addColumn<QRect>("part"); // of the picture, clear of the caption

    const QRgb white = qRgb(255, 255, 255), magenta = qRgb(255, 0, 255);
    QTest::newRow("擦写设置, top edge") << "main" << int(IDC_WIPE_SETTINGS) << unsigned(IDB_BUTTON_NORMAL) << white
                                        << QRect(0, 0, 79, 5);
    QTest::newRow("擦写设置, bottom edge")
        << "main" << int(IDC_WIPE_SETTINGS) << unsigned(IDB_BUTTON_NORMAL) << white << QRect(0, 20, 79, 4);
    QTest::newRow("保存, left end") << "options" << int(COptionDlg::IDC_SAVE) << unsigned(IDB_BUTTON_NORMAL) << white
                                    << QRect(0, 0, 10, 24);
    QTest::newRow("close") << "main" << int(IDC_TITLE_CLOSE) << unsigned(IDB_CLOSE_NORMAL) << magenta
                           << QRect(0, 0, 25, 15);
    QTest::newRow("minimise") << "main" << int(IDC_TITLE_MINIMIZE) << unsigned(IDB_MINIMIZE_NORMAL) << magenta
                              << QRect(0, 0, 25, 15);
}

void TestSkinScale::buttonsShowTheirTwiceSizePictures()
{
    QFETCH(QString, dialog);
    QFETCH(int, id);
    QFETCH(unsigned, picture);
    QFETCH(QRgb, key);
    QFETCH(QRect, part);
    AshgrindSettings settings;
    const auto dlg = Open(dialog, settings);
    QVERIFY(dlg);
    QWidget* button = dlg->Control(id);
    QVERIFY(button);
    const QImage seen = Grab(*button);

    const QImage twice = Load(ScaledPicture::TwiceSizePath(ResourcePath(picture, QStringLiteral("BMP"))));
    QVERIFY(!twice.isNull());
    // Command buttons show their picture from the top-left corner; the title
    // buttons, without a caption, centred.
    const QSize size = twice.size() / 2;
    const QPoint at = dialog == QLatin1String("main") && (id == IDC_TITLE_CLOSE || id == IDC_TITLE_MINIMIZE)
                          ? QPoint((button->width() - size.width()) / 2, (button->height() - size.height()) / 2)
                          : QPoint(0, 0);
    const QRect pixels(part.topLeft() * 2, part.size() * 2);
    const int differing = Differences(seen, (at + part.topLeft()) * 2, twice.copy(pixels), key);
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
}

// The vertical bar's up arrow and the header's left end, each its twice-size
// piece pixel for pixel.
void TestSkinScale::barPiecesAtTwiceSize()
{
    AshgrindSettings settings;
    const auto dlg = Open(QStringLiteral("main"), settings);
    QVERIFY(dlg);
    auto* list = static_cast<CSkinListCtrl*>(dlg->Control(IDC_FILE_LIST));
    const QImage bar = Grab(*list->VerticalBar());
    const QImage up = Load(ScaledPicture::TwiceSizePath(ResourcePath(IDB_VSCROLL_UP, QStringLiteral("BMP"))));
    QCOMPARE(up.size(), QSize(24, 52));
    QCOMPARE(Differences(bar, QPoint(0, 11) * 2, up), 0);

    const QImage header = Grab(*list->header());
    const QImage left = Load(ScaledPicture::TwiceSizePath(ResourcePath(IDB_HEADER_LEFT, QStringLiteral("BMP"))));
    QCOMPARE(left.size(), QSize(4, 24));
    QCOMPARE(Differences(header, QPoint(0, 0), left), 0);
}

void TestSkinScale::shapeFollowsTheScaledPicture_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<unsigned>("picture");
    QTest::newRow("main") << "main" << unsigned(IDR_MAIN_BACKGROUND);
    QTest::newRow("options") << "options" << unsigned(IDR_OPTIONS_BACKGROUND);
}

// The shape is cut in device-independent pixels from the picture itself; at
// 200 % it is exactly the shape the twice-size picture gives, since that
// picture's key pixels are the picture's doubled.
void TestSkinScale::shapeFollowsTheScaledPicture()
{
    QFETCH(QString, dialog);
    QFETCH(unsigned, picture);
    AshgrindSettings settings;
    const auto dlg = Open(dialog, settings);
    QVERIFY(dlg);
    const QImage twice = Load(ScaledPicture::TwiceSizePath(ResourcePath(picture, QStringLiteral("GIF"))));
    const QRect client = dlg->ClientRect();
    const QRegion fromTwice = CBitmapDialog::RegionFromImage(twice, QRect(QPoint(0, 0), dlg->size() * 2),
                                                             QRect(client.topLeft() * 2, client.size() * 2), Qt::black);
    QCOMPARE(QTransform::fromScale(2, 2).map(dlg->mask()), fromTwice);
    // The main window's strip right of the picture stays cut off (the options
    // dialog's border is part of its window).
    if (dialog == QLatin1String("main"))
        QVERIFY(!dlg->mask().contains(QPoint(dlg->width() - 1, 40)));
}

// Painted at the screen's pixels, the cylinder's edges and its text are finer
// than a picture drawn at 100 % and enlarged, in which every 2 x 2 block of
// pixels is one colour.
void TestSkinScale::cylinderDrawnAtTheScreensPixels()
{
    AshgrindSettings settings;
    const auto dlg = Open(QStringLiteral("main"), settings);
    QVERIFY(dlg);
    auto* bar = static_cast<CCylinderProgressCtrlST*>(dlg->Control(IDC_PROGRESS));
    bar->SetPos(40);
    const QImage seen = Grab(*dlg, bar->geometry().adjusted(2, 2, -2, -2));
    QCOMPARE(seen.size(), QSize(418, 14) * 2);
    int finer = 0;
    for (int y = 0; y + 1 < seen.height(); y += 2)
        for (int x = 0; x + 1 < seen.width(); x += 2) {
            const QRgb c = seen.pixel(x, y);
            finer += seen.pixel(x + 1, y) != c || seen.pixel(x, y + 1) != c || seen.pixel(x + 1, y + 1) != c;
        }
    QVERIFY2(finer >= 200, qPrintable(QStringLiteral("%1 blocks of 2 x 2 pixels are not one colour").arg(finer)));
}

QTEST_MAIN(TestSkinScale)
#include "tst_skinscale.moc"
