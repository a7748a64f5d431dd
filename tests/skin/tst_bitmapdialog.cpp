// The skinned dialog base and its picture buttons: window shape, picture
// loading and its error boxes, and what the dialog and its children paint.
#include "platform/gui/MessageBox.h"
#include "res/ResourceIds.h"
#include "skin/CBitmapDialog.h"
#include "skin/CBitmapPicture.h"
#include "skin/CButtonST.h"
#include "skin/CCylinderProgressCtrlST.h"
#include "skin/CHyperLink.h"

#include <QCheckBox>
#include <QLabel>
#include <QtTest>

namespace {

// Key colour handed to RegionFromImage; only pixels exactly equal to it are cut out of the shape.
const QColor kBlack(0, 0, 0);
// Transparent key for the close button's pictures, kept as a QRgb so it compares directly with
// pixel() results from RGB32 images.
const QRgb kMagenta = qRgb(255, 0, 255);

// A picture drawn from text rows: '.' is black, anything else an opaque
// colour ('n' a near-black that must stay in the shape).
QImage Picture(const QStringList& rows)
{
    // Width comes from the first row and every row is indexed up to it unchecked, so all rows must
    // be at least that long; {"####", "#.##", "####"} gives a 4x3 image with only (1,1) black.
    QImage image(int(rows.first().size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QChar c = rows[y][x];
            // 'n' is one blue step off black, so it checks that a near-black pixel is not taken
            // for the key colour.
            image.setPixel(x, y, c == u'.' ? qRgb(0, 0, 0) : c == u'n' ? qRgb(0, 0, 1) : qRgb(200, 210, 230));
        }
    }
    return image;
}

// Overlapping or touching rectangles simply merge, so the expected shapes can be listed as plain
// runs in any order.
QRegion Rects(std::initializer_list<QRect> rects)
{
    QRegion region;
    for (const QRect& r : rects)
        region += r;
    return region;
}

// The options dialog's one-pixel frame around the picture.
class FramedDialog : public CBitmapDialog
{
public:
    // A frame width of 1 puts the client one pixel in from each window edge, so the window is the
    // client plus 2 in each direction.
    FramedDialog() : CBitmapDialog() { SetFrameWidth(1); }
};

QImage Grab(QWidget& widget)
{
    // Both sides of every pixel comparison go through RGB32, so the test compares colours rather
    // than image formats.
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestBitmapDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void regionFromImage_data();
    void regionFromImage();
    void sameAsUnionOfRuns();
    void mainPictureIsOneRectangle();
    void optionsBottomRow_data();
    void optionsBottomRow();
    void missingPictureShowsBoxAndDialogStillOpens();
    void bmpLoad_data();
    void bmpLoad();
    void backgroundPaintedOneToOne();
    void labelHasNoBackgroundBox();
    void pressMovesWindow_data();
    void pressMovesWindow();
    void buttonPictureMasked_data();
    void buttonPictureMasked();
    void captionCentredOverPicture();
    void hyperlinkUnderlined();
};

void TestBitmapDialog::initTestCase()
{
    Q_INIT_RESOURCE(resources);
}

void TestBitmapDialog::regionFromImage_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("client");
    QTest::addColumn<QRegion>("expected");

    const QRect r43(0, 0, 4, 3);
    // A 4x3 picture with one black pixel at (1,1): the shape is the full rectangle with that
    // single pixel removed.
    QTest::newRow("hole") << Picture({"####", "#.##", "####"}) << r43 << r43 << (QRegion(r43) - QRegion(1, 1, 1, 1));
    QTest::newRow("near black stays") << Picture({"nnnn", "n##n", "nnnn"}) << r43 << r43 << QRegion(r43);
    // The all-black middle row is dropped, leaving two separate 4x1 strips.
    QTest::newRow("black row") << Picture({"####", "....", "####"}) << r43 << r43
                               << Rects({QRect(0, 0, 4, 1), QRect(0, 2, 4, 1)});
    // Black runs touching either edge: row 0 "..##." keeps only x 2-3, row 1 is whole, and row 2
    // "##..." keeps only x 0-1.
    QTest::newRow("black at both edges") << Picture({"..##.", "#####", "##..."}) << QRect(0, 0, 5, 3)
                                         << QRect(0, 0, 5, 3)
                                         << Rects({QRect(2, 0, 2, 1), QRect(0, 1, 5, 1), QRect(0, 2, 2, 1)});
    // The shape is bounded by the picture: a 7x6 client over a 4x3 picture yields only the 4x3
    // rectangle.
    QTest::newRow("client larger than picture")
        << Picture({"####", "####", "####"}) << QRect(0, 0, 7, 6) << QRect(0, 0, 7, 6) << QRegion(r43);
    // The black pixel at (5,3) lies outside the 4x3 client, so it is ignored and the full client
    // stays.
    QTest::newRow("picture larger than client")
        << Picture({"######", "######", "######", "#####."}) << r43 << r43 << QRegion(r43);
    // The frame is outside the client; the picture starts one pixel in.
    const QRect window(0, 0, 6, 5), client(1, 1, 4, 3);
    // The picture starts at client (1,1); its non-black block at x 1-3, y 0-1 lands at window
    // (2,1) 3x2, while the one-pixel ring outside the client stays in the shape.
    QTest::newRow("frame kept whole beside black") << Picture({".###", ".###", "...."}) << window << client
                                                   << (QRegion(window) - QRegion(client) + QRect(2, 1, 3, 2));
}

void TestBitmapDialog::regionFromImage()
{
    QFETCH(QImage, image);
    QFETCH(QRect, window);
    QFETCH(QRect, client);
    QFETCH(QRegion, expected);
    // RegionFromImage is static, so the shape is checked without building a dialog.
    QCOMPARE(CBitmapDialog::RegionFromImage(image, window, client, kBlack), expected);
}

// The shape built in one go equals the plain algorithm: one union per run.
void TestBitmapDialog::sameAsUnionOfRuns()
{
    // The fixed seed gives the same pattern on every run: about one pixel in four is black, and
    // rows 10-19 are entirely black, so they add nothing.
    QImage image(60, 40, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.bounded(4) == 0 || (y >= 10 && y < 20) ? qRgb(0, 0, 0) : qRgb(9, 9, 9));
    for (int y = 20; y < 30; ++y) // identical rows, merged into one band
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, x % 3 ? qRgb(9, 9, 9) : qRgb(0, 0, 0));

    // The client sits one pixel inside a 62x42 window, as with a one-pixel frame; the ring around
    // it is expected whole.
    const QRect window(0, 0, 62, 42), client(1, 1, 60, 40);
    QRegion expected = QRegion(window) - QRegion(client);
    for (int y = 0; y < image.height(); ++y) {
        // s marks where the current non-black run began; each black pixel at x closes the run [s,
        // x) and restarts after it. For "#.##", x=1 adds a run of width 1 at 0 and sets s=2.
        int s = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(0, 0, 0))
                continue;
            if (s != x)
                expected += QRect(1 + s, 1 + y, x - s, 1);
            s = x + 1;
        }
        // Closes the run that reaches the right edge; for "#.##" this adds x 2-3.
        if (s != image.width())
            expected += QRect(1 + s, 1 + y, image.width() - s, 1);
    }
    QCOMPARE(CBitmapDialog::RegionFromImage(image, window, client, kBlack), expected);
}

void TestBitmapDialog::mainPictureIsOneRectangle()
{
    // The box count is a running total across tests, so each test reads it first and compares
    // against that.
    const int boxes = MessageBoxes::LastShown().count;
    CBitmapDialog dialog;
    dialog.resize(548, 371);
    dialog.SetBackgroundPicture(IDR_MAIN_BACKGROUND);
    QCOMPARE(MessageBoxes::LastShown().count, boxes);
    QCOMPARE(dialog.Background()->Size(), QSize(548, 371));
    // The main picture produces a mask that is one rectangle covering the whole 548x371 dialog.
    QCOMPARE(dialog.mask(), QRegion(0, 0, 548, 371));
}

void TestBitmapDialog::optionsBottomRow_data()
{
    QTest::addColumn<int>("clientHeight");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("shapeRows");

    QTest::newRow("client 150 high") << 150 << 0 << 150;
    QTest::newRow("client 192 high") << 192 << 0 << 192;
    // The shape stops at 192 rows however tall the client grows, as in the client larger than
    // picture row above.
    QTest::newRow("client 193 high") << 193 << 0 << 192;
    QTest::newRow("client 220 high") << 220 << 0 << 192;
    // The framed case shifts the same 192 rows one pixel in, with the ring added around them.
    QTest::newRow("193 high in its frame") << 193 << 1 << 192;
}

void TestBitmapDialog::optionsBottomRow()
{
    QFETCH(int, clientHeight);
    QFETCH(int, frame);
    QFETCH(int, shapeRows);

    FramedDialog framed;
    CBitmapDialog plain;
    // Both dialogs are built so the reference can name either; the cast gives the conditional one
    // common type.
    CBitmapDialog& dialog = frame ? static_cast<CBitmapDialog&>(framed) : plain;
    // The window is the 296-wide client plus the frame on both sides.
    dialog.resize(296 + 2 * frame, clientHeight + 2 * frame);
    dialog.SetBackgroundPicture(IDR_OPTIONS_BACKGROUND);

    const QRect client(frame, frame, 296, clientHeight);
    // The frame ring is expected in the mask in every row, besides the picture rows.
    const QRegion ring = QRegion(dialog.rect()) - QRegion(client);
    QCOMPARE(dialog.mask(), ring + QRect(frame, frame, 296, shapeRows));
}

void TestBitmapDialog::missingPictureShowsBoxAndDialogStillOpens()
{
    const int boxes = MessageBoxes::LastShown().count;
    CBitmapDialog dialog;
    dialog.resize(200, 120);
    // The answer is queued before the load so the error box returns Ok at once instead of waiting.
    MessageBoxes::SetNextAnswer(MessageBoxes::Answer::Ok);
    // 9999 names no resource, so the lookup fails.
    dialog.SetBackgroundPicture(9999);

    const MessageBoxes::Shown& shown = MessageBoxes::LastShown();
    QCOMPARE(shown.count, boxes + 1);
    // The expected text includes a trailing tab, and the comparison is exact.
    QCOMPARE(shown.text, QStringLiteral("FindResource() Failed\t"));
    QCOMPARE(shown.caption, QStringLiteral("CPanoramaBitmap Error"));
    QCOMPARE(shown.icon, MessageBoxes::Critical);
    QCOMPARE(shown.buttons, MessageBoxes::Ok);
    QCOMPARE(shown.language, MessageBoxes::English);

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // After a failed load the mask stays empty, yet the dialog still opens at its full 200x120
    // size.
    QVERIFY(dialog.mask().isEmpty());
    QCOMPARE(dialog.grab().size(), QSize(200, 120));
}

void TestBitmapDialog::bmpLoad_data()
{
    // The column type must match the QFETCH type exactly, hence the unsigned casts in the rows.
    QTest::addColumn<unsigned>("id");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QSize>("size");

    QTest::newRow("command button face") << unsigned(IDB_BUTTON_NORMAL) << true << QSize(79, 24);
    QTest::newRow("missing bitmap") << 9999u << false << QSize(0, 0);
}

void TestBitmapDialog::bmpLoad()
{
    QFETCH(unsigned, id);
    QFETCH(bool, loaded);
    QFETCH(QSize, size);

    const int boxes = MessageBoxes::LastShown().count;
    CBitmapPicture picture;
    // A missing bitmap makes Load return false and leaves the size at 0x0.
    QCOMPARE(picture.Load(id, QStringLiteral("BMP")), loaded);
    QCOMPARE(picture.Size(), size);
    QCOMPARE(MessageBoxes::LastShown().count, boxes); // the bitmap path shows no box
    if (loaded)
        QCOMPARE(picture.Image(),
                 QImage(ResourcePath(id, QStringLiteral("BMP"))).convertToFormat(QImage::Format_RGB32));
}

void TestBitmapDialog::backgroundPaintedOneToOne()
{
    CBitmapDialog dialog;
    dialog.resize(548, 371);
    dialog.SetBackgroundPicture(IDR_MAIN_BACKGROUND);
    const QImage picture = QImage(QStringLiteral(":/res/139.gif")).convertToFormat(QImage::Format_RGB32);
    // An exact match with the picture file means the background is painted unscaled from the
    // top-left corner.
    QCOMPARE(Grab(dialog), picture);
}

void TestBitmapDialog::labelHasNoBackgroundBox()
{
    CBitmapDialog dialog;
    dialog.resize(548, 371);
    dialog.SetBackgroundPicture(IDR_MAIN_BACKGROUND);
    auto* label = new QLabel(QStringLiteral("错误反馈:"), &dialog);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(20, 120, 300, 60);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // The label's lower half holds no glyphs: there only the picture shows.
    const QImage shot = Grab(dialog);
    const QImage& picture = dialog.Background()->Image();
    // The bottom 20 of the label's 60 rows, starting 40 below its top.
    const QRect empty(label->x(), label->y() + 40, label->width(), 20);
    bool differsFromWindow = false;
    for (int y = empty.top(); y <= empty.bottom(); ++y) {
        for (int x = empty.left(); x <= empty.right(); ++x) {
            QCOMPARE(shot.pixel(x, y), picture.pixel(x, y));
            // Without this, a picture that happened to match the palette's window colour there
            // would let a painted label box pass unnoticed.
            differsFromWindow |= picture.pixel(x, y) != dialog.palette().color(QPalette::Window).rgb();
        }
    }
    // At least one checked pixel must differ from the window colour for the comparison above to
    // prove anything.
    QVERIFY(differsFromWindow);
}

void TestBitmapDialog::pressMovesWindow_data()
{
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<bool>("moves");
    QTest::newRow("background") << QStringLiteral("background") << true;
    QTest::newRow("label") << QStringLiteral("label") << true;
    // Controls that take clicks keep them, also where they do nothing with them.
    QTest::newRow("progress bar") << QStringLiteral("progress") << false;
    QTest::newRow("blank end of a check box") << QStringLiteral("check box") << false;
}

void TestBitmapDialog::pressMovesWindow()
{
    QFETCH(QString, pressed);
    QFETCH(bool, moves);
    CBitmapDialog dialog;
    dialog.resize(548, 371);
    dialog.SetBackgroundPicture(IDR_MAIN_BACKGROUND);
    // Pressing the dialog itself presses bare background.
    QWidget* target = &dialog;
    if (pressed == QLatin1String("label"))
        target = new QLabel(QStringLiteral("待粉碎文件列表"), &dialog);
    else if (pressed == QLatin1String("progress"))
        target = new CCylinderProgressCtrlST(&dialog);
    else if (pressed == QLatin1String("check box"))
        target = new QCheckBox(QStringLiteral("右键菜单关联"), &dialog);
    if (target != &dialog)
        target->setGeometry(12, 51, 350, 17);
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    const QPoint start = dialog.pos();
    // Near the right end: past a check box's text.
    const QPoint at = target == &dialog ? QPoint(300, 20) : QPoint(340, 8);
    // The press, move and release happen in the target's own coordinates; a 30,20 drag should move
    // the dialog by exactly that much.
    QTest::mousePress(target, Qt::LeftButton, {}, at);
    QTest::mouseMove(target, at + QPoint(30, 20));
    QTest::mouseRelease(target, Qt::LeftButton, {}, at + QPoint(30, 20));
    if (moves) {
        // QTRY_COMPARE retries while events are processed, since the window move may not be
        // applied immediately.
        QTRY_COMPARE(dialog.pos(), start + QPoint(30, 20));
    } else {
        // A short wait gives any stray move time to land before checking that the position is
        // unchanged.
        QTest::qWait(50);
        QCOMPARE(dialog.pos(), start);
    }
}

void TestBitmapDialog::buttonPictureMasked_data()
{
    QTest::addColumn<bool>("down");
    QTest::addColumn<unsigned>("shownId");

    // SetBitmaps takes the pressed picture first and the idle picture second, so idle shows
    // IDB_CLOSE_NORMAL.
    QTest::newRow("idle: out picture") << false << unsigned(IDB_CLOSE_NORMAL);
    QTest::newRow("pressed: in picture") << true << unsigned(IDB_CLOSE_HOT);
}

void TestBitmapDialog::buttonPictureMasked()
{
    QFETCH(bool, down);
    QFETCH(unsigned, shownId);

    CBitmapDialog dialog;
    dialog.resize(548, 371);
    dialog.SetBackgroundPicture(IDR_MAIN_BACKGROUND);
    auto* button = new CButtonST(&dialog);
    button->SetBitmaps(IDB_CLOSE_HOT, QColor(kMagenta), IDB_CLOSE_NORMAL, QColor(kMagenta));
    button->DrawBorder(false);
    button->DrawTransparent();
    button->setGeometry(300, 200, 25, 15);
    // setDown shows the pressed picture without any mouse input.
    button->setDown(down);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    const QImage bitmap = QImage(ResourcePath(shownId, QStringLiteral("BMP"))).convertToFormat(QImage::Format_RGB32);
    const QImage shot = Grab(dialog);
    const QImage& background = dialog.Background()->Image();
    int magenta = 0;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            const QPoint at = button->pos() + QPoint(x, y);
            // Where the bitmap has the magenta key, the background beneath the button must show
            // through; elsewhere the bitmap's own pixel must show.
            const QRgb expected = bitmap.pixel(x, y) == kMagenta ? background.pixel(at) : bitmap.pixel(x, y);
            magenta += bitmap.pixel(x, y) == kMagenta;
            QCOMPARE(shot.pixel(at), expected);
        }
    }
    // Ensures the picture actually contains key pixels, so masking was really exercised.
    QVERIFY(magenta > 0);
}

void TestBitmapDialog::captionCentredOverPicture()
{
    CBitmapDialog dialog;
    dialog.resize(548, 371);
    dialog.SetBackgroundPicture(IDR_MAIN_BACKGROUND);
    auto* button = new CButtonST(QStringLiteral("开始粉碎"), &dialog);
    button->SetBitmaps(IDB_BUTTON_HOT, Qt::white, IDB_BUTTON_NORMAL, Qt::white);
    button->SetAlign(CButtonST::ST_ALIGN_OVERLAP);
    button->DrawBorder(false);
    button->DrawTransparent();
    button->setGeometry(451, 282, 80, 26);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // Grabbing the button's area with and then without its caption isolates the caption ink as the
    // pixels that differ.
    const QImage withCaption = Grab(dialog).copy(button->geometry());
    button->setText(QString());
    const QImage without = Grab(dialog).copy(button->geometry());

    // The picture starts at the button's top-left corner.
    const QImage face =
        QImage(ResourcePath(IDB_BUTTON_NORMAL, QStringLiteral("BMP"))).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(without.pixel(0, 0), face.pixel(0, 0));

    QRect ink;
    for (int y = 0; y < without.height(); ++y)
        for (int x = 0; x < without.width(); ++x)
            if (withCaption.pixel(x, y) != without.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
    QVERIFY(!ink.isEmpty());
    // Distance from the ink's centre to the centre of the 80x26 button; for example, ink spanning
    // x 20-59 is centred at 40, matching the button's centre.
    const QPointF offCentre = QRectF(ink).center() - QRectF(0, 0, 80, 26).center();
    QVERIFY2(
        qAbs(offCentre.x()) <= 1.5 && qAbs(offCentre.y()) <= 2.5,
        qPrintable(
            QStringLiteral("caption ink at %1,%2 %3x%4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
}

void TestBitmapDialog::hyperlinkUnderlined()
{
    CHyperLink link;
    link.setText(QStringLiteral(ASHGRIND_FEEDBACK_URL));
    link.SetURL(QStringLiteral(ASHGRIND_FEEDBACK_URL));
    // The link starts without an underline and gains one only after SetUnderline(true).
    QVERIFY(!link.font().underline());
    link.SetUnderline(true);
    QVERIFY(link.font().underline());
    QCOMPARE(link.GetURL(), QStringLiteral(ASHGRIND_FEEDBACK_URL));
    // The pointing-hand cursor is expected without any call that sets it.
    QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
}

QTEST_MAIN(TestBitmapDialog)
#include "tst_bitmapdialog.moc"
