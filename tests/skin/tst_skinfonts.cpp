// The skin's fonts: the installed stand-ins for the faces the code names, their
// sizing by cell height, and Chinese text in the list and its header drawn as
// dark as the Latin text beside it, at device pixel ratios 1 and 2. Run on a
// real X server (xvfb-run env QT_QPA_PLATFORM=xcb [QT_SCALE_FACTOR=2] ...), the
// "read back from the screen" row measures the pixels the server holds.
#include "res/ResourceIds.h"
#include "skin/CSkinHeaderCtrl.h"
#include "skin/CSkinListCtrl.h"
#include "skin/SkinFonts.h"
#include "ui/CAshgrindDlg.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>

namespace {

// The main dialog's list in its window, and its captions.
const QRect kListRect(20, 93, 408, 207);
const QSize kDialogSize(548, 371);
const QStringList kCaptions = {QStringLiteral("文件名"), QStringLiteral("大小(KB)"), QStringLiteral("     所在目录")};
const QStringList kLatinCaptions = {QStringLiteral("Name"), QStringLiteral("Size(KB)"), QStringLiteral("Folder")};
constexpr int kCellHeight = 13;  // the list's and the captions' font
constexpr int kPieceHeight = 12; // the header's bitmap pieces

// Rows as a Chinese user's list shows them: Chinese names, Latin sizes and folders.
const QStringList kNames = {QStringLiteral("季度报告"), QStringLiteral("会议纪要"), QStringLiteral("财务报表"),
                            QStringLiteral("设计草图"), QStringLiteral("合同扫描"), QStringLiteral("项目文档")};
const QStringList kSizes = {QStringLiteral("1024"), QStringLiteral("75"),   QStringLiteral("388"),
                            QStringLiteral("12"),   QStringLiteral("4096"), QStringLiteral("730")};
const QStringList kFolders = {QStringLiteral("/home/user/docs/"),    QStringLiteral("/srv/data/archive/"),
                              QStringLiteral("/home/user/reports/"), QStringLiteral("/mnt/backup/2023/"),
                              QStringLiteral("/var/tmp/scans/"),     QStringLiteral("/home/user/work/")};

// The widget as a screen at `dpr` shows it; at 0, read back from the screen
// it is on (on xcb, from the X server itself), at that screen's own ratio.
QImage Render(QWidget* widget, qreal dpr)
{
    if (dpr == 0) {
        widget->repaint();
        const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
        const QPixmap shot =
            widget->screen()->grabWindow(widget->window()->winId(), at.x(), at.y(), widget->width(), widget->height());
        return shot.toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage image(widget->size() * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    widget->render(&image);
    return image;
}

// Text pixels are those that differ from the same paint without the text;
// dark ones are darker than mid-grey.
struct Ink
{
    int text = 0;
    int dark = 0;
    double Share() const { return text ? double(dark) / text : 0; }
    Ink& operator+=(const Ink& other)
    {
        text += other.text;
        dark += other.dark;
        return *this;
    }
};

// Over `area` in logical pixels, or the whole image when it is empty.
Ink Measure(const QImage& drawn, const QImage& blank, const QRect& area = QRect())
{
    Ink ink;
    const qreal dpr = drawn.devicePixelRatio();
    const QRect scaled(qRound(area.x() * dpr), qRound(area.y() * dpr), qRound(area.width() * dpr),
                       qRound(area.height() * dpr));
    const QRect inside = area.isNull() ? drawn.rect() : scaled & drawn.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = drawn.pixel(x, y);
            if (pixel == blank.pixel(x, y))
                continue;
            ++ink.text;
            ink.dark += qGray(pixel) < 128;
        }
    return ink;
}

// The faces that actually draw `text` in `font`, fallbacks included.
QStringList FacesDrawing(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns())
        faces << run.rawFont().familyName();
    faces.removeDuplicates();
    return faces;
}

// The list set up as the main dialog sets it up, with six rows.
struct ListFixture
{
    ListFixture()
    {
        parent.resize(kDialogSize);
        list = new CSkinListCtrl(&parent);
        list->setGeometry(kListRect);
        list->CreateSkinScrollbars();
        list->SetTextColor(QColor(63, 61, 101));
        list->setFont(SkinFonts::FromCellHeight(QStringLiteral("Verdana"), kCellHeight));
        model.setColumnCount(3);
        model.setHorizontalHeaderLabels(kCaptions);
        const QPixmap pending(ResourcePath(IDB_ROW_PENDING, QStringLiteral("BMP")));
        for (int row = 0; row < kNames.size(); ++row) {
            auto* name = new QStandardItem(pending, kNames[row]);
            name->setCheckable(true);
            name->setCheckState(Qt::Checked);
            model.appendRow({name, new QStandardItem(kSizes[row]), new QStandardItem(kFolders[row])});
        }
        list->setModel(&model);
        list->header()->resizeSection(0, 120);
        list->header()->resizeSection(1, 80);
        list->header()->resizeSection(2, list->contentsRect().width() - 200);
        parent.show();
        if (!QTest::qWaitForWindowExposed(&parent))
            qWarning("parent not exposed");
        Settle();
    }

    void Settle()
    {
        list->doItemsLayout();
        QCoreApplication::processEvents();
    }

    // The header showing these captions.
    QImage Header(const QStringList& captions, qreal dpr)
    {
        for (int i = 0; i < captions.size(); ++i)
            model.setHeaderData(i, Qt::Horizontal, captions[i]);
        QCoreApplication::processEvents();
        return Render(list->header(), dpr);
    }

    // The body's cells of one column, in the viewport's coordinates.
    QRect ColumnCells(int column) const
    {
        const QRect first = list->visualRect(model.index(0, column));
        const QRect last = list->visualRect(model.index(model.rowCount() - 1, column));
        return first.united(last);
    }

    QStandardItemModel model;
    QWidget parent; // owns the list and the bars; goes before the model
    CSkinListCtrl* list = nullptr;
};

} // namespace

class TestSkinFonts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void substitutesAreInstalled_data();
    void substitutesAreInstalled();
    void fontSizedByCellHeight_data();
    void fontSizedByCellHeight();
    void dialogUsesTheCellHeightFont();
    void chineseAsDarkAsLatin_data();
    void chineseAsDarkAsLatin();
    void captionsFitTheHeader_data();
    void captionsFitTheHeader();

private:
    QTemporaryDir m_runtime;
};

void TestSkinFonts::initTestCase()
{
    Q_INIT_RESOURCE(resources);
    // A private channel folder, so the dialog never meets a running instance.
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    SkinFonts::InsertSubstitutions();
}

void TestSkinFonts::substitutesAreInstalled_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("sample");
    QTest::newRow("Verdana, Latin") << QStringLiteral("Verdana") << QStringLiteral("/home/user/docs 1024");
    QTest::newRow("Verdana, Chinese") << QStringLiteral("Verdana") << QStringLiteral("季度报告所在目录");
    QTest::newRow("宋体, Chinese") << QStringLiteral("宋体") << QStringLiteral("待粉碎文件列表");
}

// Each sample is drawn by the substitutes named for its family, in their
// order, never by whatever other face the machine happens to have.
void TestSkinFonts::substitutesAreInstalled()
{
    QFETCH(QString, family);
    QFETCH(QString, sample);
    const QStringList substitutes = QFont::substitutes(family);
    QVERIFY(!substitutes.isEmpty());
    const QStringList families = QFontDatabase::families();
    for (const QString& face : substitutes)
        QVERIFY2(families.contains(face, Qt::CaseInsensitive),
                 qPrintable(face + QStringLiteral(" is not installed: run scripts/setup")));

    const QStringList faces = FacesDrawing(sample, QFont(family));
    QCOMPARE(faces.size(), 1);
    QVERIFY2(substitutes.contains(faces.first(), Qt::CaseInsensitive), qPrintable(faces.first()));
}

void TestSkinFonts::fontSizedByCellHeight_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("cell");
    QTest::addColumn<int>("em");
    // DejaVu Sans: ascent plus descent is 1.164 em.
    QTest::newRow("Verdana 13") << QStringLiteral("Verdana") << 13 << 11;
    QTest::newRow("Verdana 20") << QStringLiteral("Verdana") << 20 << 17;
    // AR PL UMing CN: 1.047 em, which rounds to the em itself at 16 px.
    QTest::newRow("宋体 16") << QStringLiteral("宋体") << 16 << 16;
}

// A positive height is the cell: ascent plus descent, not the em.
void TestSkinFonts::fontSizedByCellHeight()
{
    QFETCH(QString, family);
    QFETCH(int, cell);
    QFETCH(int, em);
    const QFont font = SkinFonts::FromCellHeight(family, cell);
    QCOMPARE(font.family(), family);
    const QFontMetrics metrics(font);
    QCOMPARE(metrics.ascent() + metrics.descent(), cell);
    QCOMPARE(font.pixelSize(), em);
}

// The main dialog's list and the header's captions use the same font.
void TestSkinFonts::dialogUsesTheCellHeightFont()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* list = qobject_cast<CSkinListCtrl*>(dlg.Control(IDC_FILE_LIST));
    QVERIFY(list);
    const QFont expected = SkinFonts::FromCellHeight(QStringLiteral("Verdana"), kCellHeight);
    QCOMPARE(list->font().family(), QStringLiteral("Verdana"));
    QCOMPARE(list->font().pixelSize(), expected.pixelSize());
    QCOMPARE(CSkinHeaderCtrl::CaptionFont().pixelSize(), expected.pixelSize());
    QCOMPARE(CSkinHeaderCtrl::CaptionFont().family(), QStringLiteral("Verdana"));
}

void TestSkinFonts::chineseAsDarkAsLatin_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::newRow("painted at 100 %") << qreal(1);
    QTest::newRow("painted at 200 %") << qreal(2);
    QTest::newRow("read back from the screen") << qreal(0);
}

// Among the text pixels of each script, the share darker than mid-grey: the
// Chinese must reach at least 0.8 of the Latin, in the body and the header.
void TestSkinFonts::chineseAsDarkAsLatin()
{
    QFETCH(qreal, dpr);
    ListFixture f;

    // The body: names (Chinese) against sizes and folders (Latin); the blank
    // paint has the text in the body's own colour, so only the text differs.
    QWidget* body = f.list->viewport();
    const QImage drawn = Render(body, dpr);
    f.list->SetTextColor(CSkinListCtrl::BodyColor());
    const QImage blank = Render(body, dpr);
    QCOMPARE(blank.size(), drawn.size());
    const Ink names = Measure(drawn, blank, f.ColumnCells(0));
    Ink latin = Measure(drawn, blank, f.ColumnCells(1));
    latin += Measure(drawn, blank, f.ColumnCells(2));

    // The header: its Chinese captions against Latin ones in the same places.
    const QImage chineseHeader = f.Header(kCaptions, dpr);
    const QImage latinHeader = f.Header(kLatinCaptions, dpr);
    const QImage blankHeader = f.Header({QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" ")}, dpr);
    QCOMPARE(blankHeader.size(), chineseHeader.size());
    QCOMPARE(latinHeader.size(), chineseHeader.size());
    const Ink captions = Measure(chineseHeader, blankHeader);
    const Ink latinCaptions = Measure(latinHeader, blankHeader);

    qInfo("%s, dpr %.0f: names %.2f of %d px, sizes and folders %.2f of %d px; captions %.2f of %d px, Latin %.2f "
          "of %d px",
          qPrintable(QGuiApplication::platformName()), drawn.devicePixelRatio(), names.Share(), names.text,
          latin.Share(), latin.text, captions.Share(), captions.text, latinCaptions.Share(), latinCaptions.text);
    QVERIFY(names.text > 100 && latin.text > 100 && captions.text > 50 && latinCaptions.text > 50);
    QVERIFY2(names.Share() >= 0.8 * latin.Share(),
             qPrintable(QStringLiteral("names %1 vs Latin %2").arg(names.Share()).arg(latin.Share())));
    QVERIFY2(captions.Share() >= 0.8 * latinCaptions.Share(),
             qPrintable(QStringLiteral("captions %1 vs Latin %2").arg(captions.Share()).arg(latinCaptions.Share())));
}

void TestSkinFonts::captionsFitTheHeader_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::newRow("100 %") << qreal(1);
    QTest::newRow("125 %") << qreal(1.25);
    QTest::newRow("150 %") << qreal(1.5);
    QTest::newRow("200 %") << qreal(2);
}

// Every caption's ink lies between the pieces' top and bottom outlines, on
// none of the outline's rows (as the scaled pieces draw them: darker than the
// face's darkest grey) and not below the pieces. The header is three times
// its height, so nothing it draws is clipped.
void TestSkinFonts::captionsFitTheHeader()
{
    QFETCH(qreal, dpr);
    ListFixture f;
    QHeaderView* header = f.list->header();
    const int height = header->height();
    QVERIFY2(height > kPieceHeight, qPrintable(QString::number(height)));
    header->setMinimumHeight(3 * height);
    f.Settle();
    QCOMPARE(header->height(), 3 * height);

    const QImage blank = f.Header({QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" ")}, dpr);
    // The outline rows in the first column's middle, down the pieces.
    const int column = qRound(60 * dpr);
    QList<int> outline;
    for (int y = 0; y < qCeil(kPieceHeight * dpr); ++y)
        if (qGray(blank.pixel(column, y)) < 200)
            outline << y;
    QVERIFY2(outline.size() >= 2 && outline.first() == 0, qPrintable(QString::number(outline.size())));
    int topOutline = outline.first();
    while (outline.contains(topOutline + 1))
        ++topOutline;
    const int bottomOutline = outline.last() > topOutline
                                  ? *std::find_if(outline.begin(), outline.end(), [&](int y) { return y > topOutline; })
                                  : -1;
    QVERIFY2(bottomOutline > topOutline + 1,
             qPrintable(QStringLiteral("outline rows %1..%2").arg(topOutline).arg(bottomOutline)));

    for (const QStringList& captions : {kCaptions, kLatinCaptions}) {
        const QImage drawn = f.Header(captions, dpr);
        int highest = -1;
        int lowest = -1;
        int onOutline = 0; // caption pixels on the outline's rows or below them
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (drawn.pixel(x, y) != blank.pixel(x, y)) {
                    if (highest < 0)
                        highest = y;
                    lowest = y;
                    onOutline += y <= topOutline || y >= bottomOutline;
                }
        qInfo("%s at %.0f %%, %d-px font: ink on rows %d..%d, outline rows up to %d and from %d, %d caption pixels "
              "there",
              qPrintable(captions.join(QLatin1Char(','))), dpr * 100,
              f.list->SkinHeader()->CaptionLine(dpr).font.pixelSize(), highest, lowest, topOutline, bottomOutline,
              onOutline);
        QVERIFY2(lowest >= 0, qPrintable(captions.join(QLatin1Char(','))));
        QVERIFY2(highest > topOutline && lowest < bottomOutline,
                 qPrintable(QStringLiteral("%1: ink on rows %2..%3, the outline on rows ..%4 and %5..")
                                .arg(captions.join(QLatin1Char(',')))
                                .arg(highest)
                                .arg(lowest)
                                .arg(topOutline)
                                .arg(bottomOutline)));
    }
}

QTEST_MAIN(TestSkinFonts)
#include "tst_skinfonts.moc"
