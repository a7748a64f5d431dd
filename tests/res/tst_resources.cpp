/*
 * Loads every bundled picture through ResourcePath and checks what drawing relies on: each file's
 * pixel size, the colours used as keys and outlines, the row images' BMP header, the cursor's hot
 * spot, and a twice-size "@2x" companion beside each picture. Load warns and returns a null image
 * on failure, so most tests check isNull before reading pixels. Colour checks ignore alpha,
 * through CountColour or by comparing Rgb strings. Companions are expected either to be exact
 * pixel doubles or, where drawn again, to keep their key colours at doubled coordinates.
 */
#include "res/ResourceIds.h"

#include <QFile>
#include <QImage>
#include <QRect>
#include <QTest>

namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kMagenta = qRgb(255, 0, 255);
// The header and scroll-piece outlines differ by one grey level, and each test expects its own
// value exactly.
const QRgb kHeaderOutline = qRgb(90, 90, 90);
const QRgb kPieceOutline = qRgb(91, 91, 91);

QImage Load(const QString& path)
{
    QImage image(path);
    if (image.isNull())
        qWarning("cannot load %s", qPrintable(path));
    return image;
}

QRgb Grey(int g)
{
    return qRgb(g, g, g);
}

QString Rgb(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Positions inside rect whose colour (alpha ignored) is c.
int CountColour(const QImage& image, const QRect& rect, QRgb c)
{
    // QRect's right and bottom are inclusive, so QRect(0, 192, 296, 1) visits only row 192, 296
    // pixels; RGB_MASK drops alpha so pictures with and without an alpha channel compare alike.
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if ((image.pixel(x, y) & RGB_MASK) == (c & RGB_MASK))
                ++count;
    return count;
}

// The name of a picture's twice-size artwork, beside it: ":/res/168@2x.bmp".
QString TwiceSize(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

// Each pixel repeated over a 2 x 2 block, at the ratio Qt gives "@2x" files.
QImage Doubled(const QImage& image)
{
    // Fast transformation takes the nearest source pixel, so no blended colour appears: a 2 x 12
    // piece becomes 4 x 24, each pixel a 2 x 2 block.
    QImage doubled = image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    doubled.setDevicePixelRatio(2.0);
    return doubled;
}

// Every picture the code loads, but the icon sizes that are each other's
// twice size (16 and 32).
QList<std::pair<unsigned, const char*>> Pictures()
{
    return {{IDR_MAIN_BACKGROUND, "GIF"}, {IDR_OPTIONS_BACKGROUND, "GIF"}, {IDC_BUTTON_CURSOR, "CURSOR"},
            {IDB_ROW_PENDING, "BMP"},     {IDB_ROW_SHREDDED, "BMP"},       {IDB_HEADER_RIGHT, "BMP"},
            {IDB_HEADER_MIDDLE, "BMP"},   {IDB_HEADER_LEFT, "BMP"},        {IDB_HSCROLL_LEFT, "BMP"},
            {IDB_HSCROLL_RIGHT, "BMP"},   {IDB_HSCROLL_TRACK, "BMP"},      {IDB_HSCROLL_THUMB, "BMP"},
            {IDB_VSCROLL_CORNER, "BMP"},  {IDB_VSCROLL_DOWN, "BMP"},       {IDB_VSCROLL_TRACK, "BMP"},
            {IDB_VSCROLL_THUMB, "BMP"},   {IDB_VSCROLL_TOPCAP, "BMP"},     {IDB_VSCROLL_UP, "BMP"},
            {IDB_MINIMIZE_HOT, "BMP"},    {IDB_MINIMIZE_NORMAL, "BMP"},    {IDB_CLOSE_HOT, "BMP"},
            {IDB_CLOSE_NORMAL, "BMP"},    {IDB_BUTTON_NORMAL, "BMP"},      {IDB_BUTTON_HOT, "BMP"}};
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadsAtItsSize_data();
    void loadsAtItsSize();
    void mainBackgroundHasNoBlack();
    void optionsBackgroundIsBlackOnlyOnItsBottomRow();
    void rowImagesAreSixteenColourBitmaps_data();
    void rowImagesAreSixteenColourBitmaps();
    void headerPieces_data();
    void headerPieces();
    void tracks();
    void scrollPieceOutlines_data();
    void scrollPieceOutlines();
    void keyColours_data();
    void keyColours();
    void cursorTipIsTheHotSpot();
    void twiceSizeBesideEach_data();
    void twiceSizeBesideEach();
    void pixelArtDoubled_data();
    void pixelArtDoubled();
    void shapeKeyDoubled_data();
    void shapeKeyDoubled();
    void twiceSizeKeyColours_data();
    void twiceSizeKeyColours();
};

// initTestCase runs once before any test function, so every later Load can find the pictures.
void TestResources::initTestCase()
{
    // The pictures live in the widgets library, a static archive: pull them in.
    Q_INIT_RESOURCE(resources);
}

void TestResources::loadsAtItsSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    struct Row
    {
        unsigned id;
        const char* type;
        QSize size;
    };
    const Row rows[] = {
        {IDR_MAIN_BACKGROUND, "GIF", {548, 371}}, {IDR_OPTIONS_BACKGROUND, "GIF", {296, 193}},
        {IDR_MAINFRAME, "ICON", {32, 32}},        {IDC_BUTTON_CURSOR, "CURSOR", {32, 32}},
        {IDB_ROW_PENDING, "BMP", {16, 16}},       {IDB_ROW_SHREDDED, "BMP", {16, 16}},
        {IDB_HEADER_RIGHT, "BMP", {2, 12}},       {IDB_HEADER_MIDDLE, "BMP", {1, 12}},
        {IDB_HEADER_LEFT, "BMP", {2, 12}},        {IDB_HSCROLL_LEFT, "BMP", {26, 12}},
        {IDB_HSCROLL_RIGHT, "BMP", {26, 12}},     {IDB_HSCROLL_TRACK, "BMP", {1, 12}},
        {IDB_HSCROLL_THUMB, "BMP", {26, 12}},     {IDB_VSCROLL_CORNER, "BMP", {11, 15}},
        {IDB_VSCROLL_DOWN, "BMP", {12, 26}},      {IDB_VSCROLL_TRACK, "BMP", {12, 1}},
        {IDB_VSCROLL_THUMB, "BMP", {12, 26}},     {IDB_VSCROLL_TOPCAP, "BMP", {12, 11}},
        {IDB_VSCROLL_UP, "BMP", {12, 26}},        {IDB_MINIMIZE_HOT, "BMP", {25, 15}},
        {IDB_MINIMIZE_NORMAL, "BMP", {25, 15}},   {IDB_CLOSE_HOT, "BMP", {25, 15}},
        {IDB_CLOSE_NORMAL, "BMP", {25, 15}},      {IDB_BUTTON_NORMAL, "BMP", {79, 24}},
        {IDB_BUTTON_HOT, "BMP", {79, 24}},
    };
    for (const Row& row : rows) {
        const QString path = ResourcePath(row.id, QString::fromLatin1(row.type));
        // Rows are named by resource path, so a failure names the file.
        QTest::newRow(qPrintable(path)) << path << row.size;
    }
    // Each icon size is its own square PNG, named from the icon's id and size.
    for (int size : kIconSizes) {
        const QString path = QStringLiteral(":/res/%1-%2.png").arg(IDR_MAINFRAME).arg(size);
        QTest::newRow(qPrintable(path)) << path << QSize(size, size);
    }
}

void TestResources::loadsAtItsSize()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QImage image = Load(path);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), size);
}

void TestResources::mainBackgroundHasNoBlack()
{
    const QImage image = Load(ResourcePath(IDR_MAIN_BACKGROUND, QStringLiteral("GIF")));
    QVERIFY(!image.isNull());
    QVERIFY(!image.hasAlphaChannel());
    // Black is the key colour shapeKeyDoubled masks for the window shape, so the main background
    // must contain none.
    QCOMPARE(CountColour(image, image.rect(), kBlack), 0);
}

void TestResources::optionsBackgroundIsBlackOnlyOnItsBottomRow()
{
    const QImage image = Load(ResourcePath(IDR_OPTIONS_BACKGROUND, QStringLiteral("GIF")));
    QVERIFY(!image.isNull());
    QVERIFY(!image.hasAlphaChannel());
    // With height 193 the bottom row is 192: all 296 of its pixels must be black, and no pixel in
    // rows 0 to 191.
    QCOMPARE(CountColour(image, QRect(0, 192, 296, 1), kBlack), 296);
    QCOMPARE(CountColour(image, QRect(0, 191, 296, 1), kBlack), 0);
    QCOMPARE(CountColour(image, QRect(0, 0, 296, 192), kBlack), 0);
}

void TestResources::rowImagesAreSixteenColourBitmaps_data()
{
    QTest::addColumn<unsigned>("id");
    QTest::newRow("pending") << unsigned(IDB_ROW_PENDING);
    QTest::newRow("shredded") << unsigned(IDB_ROW_SHREDDED);
}

// 4 bits a pixel with a palette of at most 16 colours, in the file itself.
void TestResources::rowImagesAreSixteenColourBitmaps()
{
    QFETCH(unsigned, id);
    QFile file(ResourcePath(id, QStringLiteral("BMP")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // 54 bytes is the 14-byte file header plus the 40-byte information header, so every offset
    // read below lies inside the file.
    QVERIFY(bytes.size() >= 54 && bytes.startsWith("BM"));
    // BMP fields are little-endian: bytes 0x28 0x00 at offset 14 read as 40.
    const auto word = [&](int at) { return quint8(bytes[at]) | quint8(bytes[at + 1]) << 8; };
    const auto dword = [&](int at) { return quint32(word(at)) | quint32(word(at + 2)) << 16; };
    QCOMPARE(dword(14), 40u); // the plain information header
    QCOMPARE(word(28), 4);    // bits per pixel
    QVERIFY(dword(46) <= 16); // colours used (0: all 16)
}

void TestResources::headerPieces_data()
{
    QTest::addColumn<unsigned>("id");
    QTest::addColumn<int>("outlineColumn"); // -1: none
    QTest::addColumn<int>("gradientColumn");

    // In the left end the outline is column 0 and the gradient column 1; the right end mirrors
    // that, and the one-pixel-wide middle is all gradient.
    QTest::newRow("left end") << unsigned(IDB_HEADER_LEFT) << 0 << 1;
    QTest::newRow("middle") << unsigned(IDB_HEADER_MIDDLE) << -1 << 0;
    QTest::newRow("right end") << unsigned(IDB_HEADER_RIGHT) << 1 << 0;
}

void TestResources::headerPieces()
{
    QFETCH(unsigned, id);
    QFETCH(int, outlineColumn);
    QFETCH(int, gradientColumn);
    const QImage image = Load(ResourcePath(id, QStringLiteral("BMP")));
    QVERIFY(!image.isNull());

    if (outlineColumn >= 0)
        QCOMPARE(CountColour(image, QRect(outlineColumn, 0, 1, 12), kHeaderOutline), 12);

    // Rows 0 and 11 are outline, rows 1 to 4 white, and rows 5 to 10 step down from grey 247 to
    // 206 by about 8 each.
    const QRgb expected[12] = {kHeaderOutline, kWhite,    kWhite,    kWhite,    kWhite,    Grey(247),
                               Grey(239),      Grey(231), Grey(222), Grey(214), Grey(206), kHeaderOutline};
    for (int y = 0; y < 12; ++y)
        QVERIFY2((image.pixel(gradientColumn, y) & RGB_MASK) == (expected[y] & RGB_MASK),
                 qPrintable(QStringLiteral("row %1 is %2").arg(y).arg(Rgb(image.pixel(gradientColumn, y)))));
}

void TestResources::tracks()
{
    // The vertical track is 12 x 1 and the horizontal 1 x 12, so one row or column is a whole
    // cross-section: outline at both ends, two shades just inside.
    const QImage vertical = Load(ResourcePath(IDB_VSCROLL_TRACK, QStringLiteral("BMP")));
    QVERIFY(!vertical.isNull());
    // Comparing Rgb strings ignores alpha and prints the three channels when a pixel differs.
    QCOMPARE(Rgb(vertical.pixel(0, 0)), Rgb(kPieceOutline));
    QCOMPARE(Rgb(vertical.pixel(1, 0)), Rgb(qRgb(247, 243, 247)));
    QCOMPARE(Rgb(vertical.pixel(10, 0)), Rgb(qRgb(173, 170, 173)));
    QCOMPARE(Rgb(vertical.pixel(11, 0)), Rgb(kPieceOutline));

    const QImage horizontal = Load(ResourcePath(IDB_HSCROLL_TRACK, QStringLiteral("BMP")));
    QVERIFY(!horizontal.isNull());
    QCOMPARE(Rgb(horizontal.pixel(0, 0)), Rgb(kPieceOutline));
    QCOMPARE(Rgb(horizontal.pixel(0, 1)), Rgb(Grey(171)));
    QCOMPARE(Rgb(horizontal.pixel(0, 10)), Rgb(Grey(240)));
    QCOMPARE(Rgb(horizontal.pixel(0, 11)), Rgb(kPieceOutline));
}

void TestResources::scrollPieceOutlines_data()
{
    QTest::addColumn<unsigned>("id");
    QTest::addColumn<QRect>("outline"); // the outlined block inside the piece

    QTest::newRow("top cap") << unsigned(IDB_VSCROLL_TOPCAP) << QRect(0, 0, 12, 11);
    QTest::newRow("up") << unsigned(IDB_VSCROLL_UP) << QRect(0, 0, 12, 26);
    QTest::newRow("down") << unsigned(IDB_VSCROLL_DOWN) << QRect(0, 0, 12, 26);
    QTest::newRow("vertical thumb") << unsigned(IDB_VSCROLL_THUMB) << QRect(0, 0, 12, 26);
    QTest::newRow("corner") << unsigned(IDB_VSCROLL_CORNER) << QRect(0, 0, 11, 11);
    QTest::newRow("left") << unsigned(IDB_HSCROLL_LEFT) << QRect(0, 0, 26, 12);
    QTest::newRow("right") << unsigned(IDB_HSCROLL_RIGHT) << QRect(0, 0, 26, 12);
    QTest::newRow("horizontal thumb") << unsigned(IDB_HSCROLL_THUMB) << QRect(0, 0, 26, 12);
}

void TestResources::scrollPieceOutlines()
{
    QFETCH(unsigned, id);
    QFETCH(QRect, outline);
    const QImage image = Load(ResourcePath(id, QStringLiteral("BMP")));
    QVERIFY(!image.isNull());
    // Top and bottom rows of width w and left and right columns of height h must be entirely
    // outline; for the corner only the top 11 of its 15 rows are checked.
    const int w = outline.width(), h = outline.height();
    QCOMPARE(CountColour(image, QRect(outline.left(), outline.top(), w, 1), kPieceOutline), w);
    QCOMPARE(CountColour(image, QRect(outline.left(), outline.bottom(), w, 1), kPieceOutline), w);
    QCOMPARE(CountColour(image, QRect(outline.left(), outline.top(), 1, h), kPieceOutline), h);
    QCOMPARE(CountColour(image, QRect(outline.right(), outline.top(), 1, h), kPieceOutline), h);
}

void TestResources::keyColours_data()
{
    QTest::addColumn<unsigned>("id");
    QTest::addColumn<QRgb>("key");
    QTest::addColumn<QRect>("face"); // drawn area that must not contain the key

    const QRect titleFace(3, 3, 19, 10);
    // Faces are insets: buttonFace (3, 3, 73, 18) in a 79 x 24 button leaves 3 pixels on every
    // side.
    const QRect buttonFace(3, 3, 73, 18);
    const QRect page(3, 6, 9, 8);
    QTest::newRow("minimise hot") << unsigned(IDB_MINIMIZE_HOT) << kMagenta << titleFace;
    QTest::newRow("minimise normal") << unsigned(IDB_MINIMIZE_NORMAL) << kMagenta << titleFace;
    QTest::newRow("close hot") << unsigned(IDB_CLOSE_HOT) << kMagenta << titleFace;
    QTest::newRow("close normal") << unsigned(IDB_CLOSE_NORMAL) << kMagenta << titleFace;
    QTest::newRow("button normal") << unsigned(IDB_BUTTON_NORMAL) << kWhite << buttonFace;
    QTest::newRow("button hot") << unsigned(IDB_BUTTON_HOT) << kWhite << buttonFace;
    QTest::newRow("row pending") << unsigned(IDB_ROW_PENDING) << kBlack << page;
    QTest::newRow("row shredded") << unsigned(IDB_ROW_SHREDDED) << kBlack << page;
}

// Each button and row picture has its transparent (or mask) colour in the
// corner and nowhere on its face.
void TestResources::keyColours()
{
    QFETCH(unsigned, id);
    QFETCH(QRgb, key);
    QFETCH(QRect, face);
    const QImage image = Load(ResourcePath(id, QStringLiteral("BMP")));
    QVERIFY(!image.isNull());
    QCOMPARE(Rgb(image.pixel(0, 0)), Rgb(key));
    QCOMPARE(CountColour(image, face, key), 0);
}

void TestResources::cursorTipIsTheHotSpot()
{
    const QImage cursor = Load(ResourcePath(IDC_BUTTON_CURSOR, QStringLiteral("CURSOR")));
    QVERIFY(!cursor.isNull());
    QVERIFY(cursor.hasAlphaChannel());
    // Row 0 is fully transparent and the hot-spot pixel fully opaque, so the hot spot lies on
    // drawn pixels, not on empty space.
    for (int x = 0; x < cursor.width(); ++x)
        QCOMPARE(qAlpha(cursor.pixel(x, 0)), 0);
    QCOMPARE(qAlpha(cursor.pixel(kButtonCursorHotX, kButtonCursorHotY)), 255);
    // The background around the hand is transparent.
    QCOMPARE(qAlpha(cursor.pixel(31, 31)), 0);
    QCOMPARE(qAlpha(cursor.pixel(0, 1)), 0);
}

void TestResources::twiceSizeBesideEach_data()
{
    QTest::addColumn<QString>("path");
    for (const auto& [id, type] : Pictures()) {
        const QString path = ResourcePath(id, QString::fromLatin1(type));
        QTest::newRow(qPrintable(path)) << path;
    }
    for (int size : {48, 64}) {
        const QString path = QStringLiteral(":/res/%1-%2.png").arg(IDR_MAINFRAME).arg(size);
        QTest::newRow(qPrintable(path)) << path;
    }
}

// Scaled screens draw each picture's twice-size artwork, of the same kind;
// Qt reads its name as meant for a device pixel ratio of 2.
void TestResources::twiceSizeBesideEach()
{
    QFETCH(QString, path);
    const QImage one = Load(path);
    const QImage twice = Load(TwiceSize(path));
    QVERIFY(!twice.isNull());
    // The companion is exactly twice the size in pixels; Qt gives it ratio 2.0 from its name,
    // while the plain file keeps 1.0.
    QCOMPARE(twice.size(), one.size() * 2);
    QCOMPARE(one.devicePixelRatio(), 1.0);
    QCOMPARE(twice.devicePixelRatio(), 2.0);
    QCOMPARE(twice.hasAlphaChannel(), one.hasAlphaChannel());
}

void TestResources::pixelArtDoubled_data()
{
    QTest::addColumn<QString>("path");
    for (const auto& [id, type] : Pictures()) {
        // GIF backgrounds and every id from IDB_MINIMIZE_HOT to IDB_BUTTON_HOT inclusive are
        // skipped: they are drawn again rather than doubled, and shapeKeyDoubled and
        // twiceSizeKeyColours check them.
        const bool drawnAgain = QByteArray(type) == "GIF" || (id >= IDB_MINIMIZE_HOT && id <= IDB_BUTTON_HOT);
        if (drawnAgain)
            continue;
        const QString path = ResourcePath(id, QString::fromLatin1(type));
        QTest::newRow(qPrintable(path)) << path;
    }
}

// Pixel art (cursor, row images, header and scroll-bar pieces) doubles pixel
// for pixel: the colours the code keys on and the gradients stay exact.
void TestResources::pixelArtDoubled()
{
    QFETCH(QString, path);
    const QImage one = Load(path);
    QVERIFY(!one.isNull());
    // Any smoothing or colour shift in the companion makes its pixels differ from the
    // nearest-neighbour double.
    QCOMPARE(Load(TwiceSize(path)), Doubled(one));
}

void TestResources::shapeKeyDoubled_data()
{
    QTest::addColumn<unsigned>("id");
    QTest::newRow("main") << unsigned(IDR_MAIN_BACKGROUND);
    QTest::newRow("options") << unsigned(IDR_OPTIONS_BACKGROUND);
}

// The window shape is cut from the picture itself; at 200 % that equals the
// shape of the twice-size picture, whose black pixels are exactly the
// picture's doubled.
void TestResources::shapeKeyDoubled()
{
    QFETCH(unsigned, id);
    const QString path = ResourcePath(id, QStringLiteral("GIF"));
    // Converting both to RGB32 gives a common format with full alpha, so createMaskFromColor's
    // exact match against opaque black finds each black pixel whatever format the GIF decoded to.
    const QImage one = Load(path).convertToFormat(QImage::Format_RGB32);
    const QImage twice = Load(TwiceSize(path)).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!twice.isNull());
    const QImage keyOne = one.createMaskFromColor(kBlack, Qt::MaskInColor);
    const QImage keyTwice = twice.createMaskFromColor(kBlack, Qt::MaskInColor);
    // The small mask doubled must equal the large one bit for bit, so black in the twice-size
    // picture comes in 2 x 2 blocks at exactly the doubled positions.
    QCOMPARE(keyTwice, Doubled(keyOne));
}

void TestResources::twiceSizeKeyColours_data()
{
    // Same ids, keys and face rects as keyColours.
    keyColours_data();
}

// The drawn-again buttons keep their key in the corner and off their face.
void TestResources::twiceSizeKeyColours()
{
    QFETCH(unsigned, id);
    QFETCH(QRgb, key);
    QFETCH(QRect, face);
    const QImage image = Load(TwiceSize(ResourcePath(id, QStringLiteral("BMP"))));
    QVERIFY(!image.isNull());
    QCOMPARE(Rgb(image.pixel(0, 0)), Rgb(key));
    // The face is scaled to the companion: titleFace (3, 3, 19, 10) becomes (6, 6, 38, 20).
    QCOMPARE(CountColour(image, QRect(face.topLeft() * 2, face.size() * 2), key), 0);
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
