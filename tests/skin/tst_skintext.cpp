// Text on the skin as the main dialog shows it, at 100 %, 125 %, 150 % and
// 200 %: every caption, the link and the percentage as dark as the labels;
// the percentage readable on the liquid and on the empty tube; the command
// buttons' captions centred on their pictures; the status line shortening a
// long name in its middle, in whole characters.
#include "skin/CButtonST.h"
#include "skin/CCylinderProgressCtrlST.h"
#include "skin/CStatusLine.h"
#include "skin/SkinFonts.h"
#include "skin/SkinPalette.h"
#include "ui/CAshgrindDlg.h"

#include "common/Contrast.h"
#include "common/RenderArea.h"

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Text pixels are those that differ from the same paint without the text;
// dark ones are darker than mid-grey.
struct Ink
{
    int text = 0;
    int dark = 0;
    QRect box; // around the text pixels, in device pixels
    double Share() const { return text ? double(dark) / text : 0; }
};

Ink Measure(const QImage& drawn, const QImage& blank)
{
    Ink ink;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb pixel = drawn.pixel(x, y);
            if (pixel == blank.pixel(x, y))
                continue;
            ++ink.text;
            ink.dark += qGray(pixel) < 128;
            ink.box |= QRect(x, y, 1, 1);
        }
    return ink;
}

// The ink of a control's text: the control's area with its text, against the
// same area with the text set empty.
Ink TextInk(QWidget* window, QWidget* control, qreal ratio)
{
    auto* label = qobject_cast<QLabel*>(control);
    auto* button = qobject_cast<QAbstractButton*>(control);
    const QString text = label ? label->text() : button->text();
    const QRect area = control->geometry();
    const QImage drawn = RenderArea(window, area, ratio);
    label ? label->setText(QString()) : button->setText(QString());
    const QImage blank = RenderArea(window, area, ratio);
    label ? label->setText(text) : button->setText(text);
    return Measure(drawn, blank);
}

// The main dialog's bar with its text that can be left out, under a parent
// with the dialog's font, set up as the dialog sets up its bar.
class ProbeBar : public CCylinderProgressCtrlST
{
public:
    using CCylinderProgressCtrlST::CCylinderProgressCtrlST;
    bool m_bDrawText = true;

protected:
    int OnDrawText(QPainter* graphics, int percent, const QRectF& whole, const QRectF& unfilled, const QRectF& filled,
                   bool horizontal) override
    {
        return m_bDrawText ? CCylinderProgressCtrlST::OnDrawText(graphics, percent, whole, unfilled, filled, horizontal)
                           : 0;
    }
};

const QList<int> kCommandButtons = {IDC_WIPE_SETTINGS, IDC_ADD_FILES,   IDC_ADD_FOLDER,
                                    IDC_CLEAR_LIST,    IDC_START_SHRED, IDC_EXIT};
const QSize kButtonPicture(79, 24);

} // namespace

class TestSkinText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void textAsDarkAsTheLabels_data();
    void textAsDarkAsTheLabels();
    void percentageReadableOnTheTube_data();
    void percentageReadableOnTheTube();
    void captionsCentredOnTheirPictures_data();
    void captionsCentredOnTheirPictures();
    void statusLineShortensTheName_data();
    void statusLineShortensTheName();
    void statusLineInTheDialog();

private:
    QTemporaryDir m_runtime;
};

void TestSkinText::initTestCase()
{
    Q_INIT_RESOURCE(resources);
    // A private channel folder, so the dialog never meets a running instance.
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    SkinFonts::InsertSubstitutions();
}

void TestSkinText::textAsDarkAsTheLabels_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("100 %") << qreal(1);
    QTest::newRow("125 %") << qreal(1.25);
    QTest::newRow("150 %") << qreal(1.5);
    QTest::newRow("200 %") << qreal(2);
}

// Among the text pixels, the share darker than mid-grey: each caption, the
// link and the percentage reach at least 0.8 of the labels'.
void TestSkinText::textAsDarkAsTheLabels()
{
    QFETCH(qreal, ratio);
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    Ink labels;
    for (QLabel* label : dlg.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->text().isEmpty() || label->property("controlId").toInt() != 0)
            continue;
        const Ink ink = TextInk(&dlg, label, ratio);
        labels.text += ink.text;
        labels.dark += ink.dark;
    }
    QVERIFY(labels.text > 200);

    QList<std::pair<QString, Ink>> measured;
    for (int id : kCommandButtons)
        measured.append(
            {static_cast<QAbstractButton*>(dlg.Control(id))->text(), TextInk(&dlg, dlg.Control(id), ratio)});
    for (int id : {IDC_SELECT_ALL, IDC_SELECT_NONE})
        measured.append(
            {static_cast<QAbstractButton*>(dlg.Control(id))->text(), TextInk(&dlg, dlg.Control(id), ratio)});
    measured.append({QStringLiteral("link"), TextInk(&dlg, dlg.Control(IDC_FEEDBACK_LINK), ratio)});

    // The percentage on a bar set up as the dialog's, empty and half full.
    QWidget parent;
    parent.setFont(dlg.font());
    parent.resize(460, 40);
    auto* bar = new ProbeBar(&parent);
    bar->setGeometry(QRect(QPoint(10, 10), dlg.Control(IDC_PROGRESS)->size()));
    bar->setContentsMargins(2, 2, 2, 2);
    bar->SetRange(0, 100);
    bar->SetProgressColor(SkinPalette::kProgressFilled, true);
    bar->SetRemainingColor(SkinPalette::kProgressRemaining, true);
    for (int pos : {0, 57}) {
        bar->SetPos(pos);
        bar->m_bDrawText = true;
        const QImage drawn = RenderArea(&parent, bar->geometry(), ratio);
        bar->m_bDrawText = false;
        const QImage blank = RenderArea(&parent, bar->geometry(), ratio);
        measured.append({QStringLiteral("%1%").arg(pos), Measure(drawn, blank)});
    }

    QStringList report{QStringLiteral("labels %1 of %2 px").arg(labels.Share(), 0, 'f', 2).arg(labels.text)};
    for (const auto& [name, ink] : measured)
        report << QStringLiteral("%1 %2").arg(name).arg(ink.Share(), 0, 'f', 2);
    qInfo("%.0f %%: %s", ratio * 100, qPrintable(report.join(QLatin1String(", "))));
    for (const auto& [name, ink] : measured) {
        QVERIFY2(ink.text > 20, qPrintable(name));
        QVERIFY2(
            ink.Share() >= 0.8 * labels.Share(),
            qPrintable(QStringLiteral("%1: %2 against the labels' %3").arg(name).arg(ink.Share()).arg(labels.Share())));
    }
}

void TestSkinText::percentageReadableOnTheTube_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("pos");
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0})
        for (const int pos : {0, 50, 57, 100})
            QTest::addRow("%d %%, at %d %%", int(ratio * 100), pos) << ratio << pos;
}

// Every pixel of the percentage stands out at 4.5:1 at least from the tube
// beneath it, liquid or empty part.
void TestSkinText::percentageReadableOnTheTube()
{
    QFETCH(qreal, ratio);
    QFETCH(int, pos);
    QWidget parent;
    parent.setFont(SkinFonts::DialogFont());
    parent.resize(460, 40);
    auto* bar = new ProbeBar(&parent);
    bar->setGeometry(10, 10, 422, 18);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->SetRange(0, 100);
    bar->SetProgressColor(SkinPalette::kProgressFilled, true);
    bar->SetRemainingColor(SkinPalette::kProgressRemaining, true);
    bar->DrawTransparent(false);
    bar->SetPos(pos);
    const QImage drawn = RenderArea(&parent, bar->geometry(), ratio);
    bar->m_bDrawText = false;
    const QImage blank = RenderArea(&parent, bar->geometry(), ratio);

    QList<double> contrasts;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) != blank.pixel(x, y))
                contrasts << Contrast(drawn.pixel(x, y), blank.pixel(x, y));
        }
    QVERIFY(contrasts.size() > 20);
    std::sort(contrasts.begin(), contrasts.end());
    qInfo("%d text pixels: contrast with the tube from %.2f, median %.2f", int(contrasts.size()), contrasts.first(),
          contrasts[contrasts.size() / 2]);
    QVERIFY2(contrasts.first() >= 4.5, qPrintable(QStringLiteral("a text pixel at %1:1").arg(contrasts.first())));
}

void TestSkinText::captionsCentredOnTheirPictures_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("100 %") << qreal(1);
    QTest::newRow("200 %") << qreal(2);
}

// A command button is larger than its 79 x 24 picture: the caption's ink is
// centred on the picture, as far from its top edge as from its bottom one.
void TestSkinText::captionsCentredOnTheirPictures()
{
    QFETCH(qreal, ratio);
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    for (int id : kCommandButtons) {
        auto* button = static_cast<CButtonST*>(dlg.Control(id));
        QVERIFY(button->width() > kButtonPicture.width() && button->height() > kButtonPicture.height());
        const Ink ink = TextInk(&dlg, button, ratio);
        QVERIFY(ink.text > 20);
        const QRect picture(QPoint(0, 0), kButtonPicture * ratio);
        const int above = ink.box.top() - picture.top();
        const int below = picture.bottom() - ink.box.bottom();
        const int before = ink.box.left() - picture.left();
        const int after = picture.right() - ink.box.right();
        const QString where = QStringLiteral("%1: %2 above, %3 below, %4 before, %5 after")
                                  .arg(button->text())
                                  .arg(above)
                                  .arg(below)
                                  .arg(before)
                                  .arg(after);
        qInfo("%s", qPrintable(where));
        QVERIFY2(qAbs(above - below) <= ratio, qPrintable(where));
        QVERIFY2(qAbs(before - after) <= 2 * ratio, qPrintable(where));
    }
}

void TestSkinText::statusLineShortensTheName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("prefix"); // what stays whole at the start
    QTest::addColumn<bool>("shortened");
    const QString longName =
        QStringLiteral("正在粉碎: /tmp/一个非常长的文件夹名称/里面还有一个更长的文件名称用来看看是否会被截断.txt");
    QTest::newRow("fits") << QStringLiteral("正在粉碎: /tmp/a.txt") << 300 << QStringLiteral("正在粉碎: /tmp/a.txt")
                          << false;
    QTest::newRow("long name") << longName << 300 << QStringLiteral("正在粉碎: ") << true;
    QTest::newRow("narrow line") << longName << 120 << QStringLiteral("正在粉碎: ") << true;
    QTest::newRow("count") << QStringLiteral("当前待粉碎文件数: 12") << 300 << QStringLiteral("当前待粉碎文件数: 12")
                           << false;
    QTest::newRow("no prefix") << QStringLiteral("x").repeated(200) << 100 << QString() << true;
}

// A name too long for the line keeps its start and its end, with "…" in
// between, in whole characters; the prefix before it stays whole.
void TestSkinText::statusLineShortensTheName()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, prefix);
    QFETCH(bool, shortened);
    const QFontMetrics metrics(SkinFonts::DialogFont());
    const QString shown = CStatusLine::Elided(text, metrics, width);
    QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
    QVERIFY2(shown.startsWith(prefix), qPrintable(shown));
    if (!shortened) {
        QCOMPARE(shown, text);
        return;
    }
    const qsizetype dots = shown.indexOf(QChar(0x2026));
    QVERIFY2(dots > prefix.size(), qPrintable(shown));
    // Whole characters of the text on both sides of the ellipsis.
    const QString head = shown.left(dots);
    const QString tail = shown.mid(dots + 1);
    QVERIFY(text.startsWith(head));
    QVERIFY(text.endsWith(tail));
    QVERIFY2(!tail.isEmpty() || prefix.isEmpty(), qPrintable(shown));
}

// In the dialog: the whole text stays the label's (and what screen readers
// read); the line shows it shortened, all of it inside the line.
void TestSkinText::statusLineInTheDialog()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* line = qobject_cast<CStatusLine*>(dlg.Control(IDC_STATUS_TEXT));
    QVERIFY(line);
    const QString text =
        QStringLiteral("正在粉碎: /tmp/一个非常长的文件夹名称/里面还有一个更长的文件名称用来看看是否会被截断.txt");
    line->setText(text);
    QCOMPARE(dlg.StatusText(), text);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(line);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), text);
    QVERIFY(line->ShownText().contains(QChar(0x2026)));
    QVERIFY(line->ShownText().endsWith(QStringLiteral("截断.txt")));

    const QString shown = line->ShownText();
    const QRect area = line->geometry();
    const QImage drawn = RenderArea(&dlg, area, 1);
    line->setText(QString());
    const QImage blank = RenderArea(&dlg, area, 1);
    const Ink ink = Measure(drawn, blank);
    QVERIFY(ink.text > 50);
    qInfo("status line %d px wide at x %d shows \"%s\": ink from %d to %d", area.width(), area.x(), qPrintable(shown),
          ink.box.left(), ink.box.right());
    // Nothing drawn up to the line's right edge: no character cut there.
    QVERIFY2(ink.box.right() < area.width() - 1, qPrintable(QString::number(ink.box.right())));
}

QTEST_MAIN(TestSkinText)
#include "tst_skintext.moc"
