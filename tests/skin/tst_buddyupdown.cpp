// The options dialog's up-down, drawn as one control with the pass-count edit:
// two arrows with button faces inside the edit's right end, the edit's frame
// around both, the edit's text stopping short of them; each arrow steps the
// edit's number, and holding one repeats.
#include "settings/gui/COptionDlg.h"
#include "skin/BuddyUpDown.h"
#include "skin/SkinFonts.h"

#include "common/RenderArea.h"
#include "common/ThrowawayHome.h"

#include <QLineEdit>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The widths of the runs of arrow-dark pixels, row by row, in a rectangle.
QList<int> ArrowRows(const QImage& image, const QRect& area)
{
    QList<int> rows;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int dark = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 60;
        if (dark)
            rows << dark;
    }
    return rows;
}

struct Scene
{
    Scene()
    {
        dlg.SetPassCount(7);
        dlg.show();
        dlg.activateWindow();
        exposed = QTest::qWaitForWindowActive(&dlg);
        edit = qobject_cast<QLineEdit*>(dlg.Control(COptionDlg::IDC_PASS_COUNT));
        upDown = qobject_cast<BuddyUpDown*>(dlg.Control(COptionDlg::IDC_PASS_SPIN));
    }
    QPoint Up() const { return QPoint(upDown->width() / 2, upDown->height() / 4); }
    QPoint Down() const { return QPoint(upDown->width() / 2, upDown->height() * 3 / 4); }

    AshgrindSettings settings;
    COptionDlg dlg{settings};
    bool exposed = false;
    QLineEdit* edit = nullptr;
    BuddyUpDown* upDown = nullptr;
};

} // namespace

class TestBuddyUpDown : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sitsInsideTheEditsRightEnd();
    void drawnWithFacesAndArrows_data();
    void drawnWithFacesAndArrows();
    void pressedArrowSinks();
    void arrowsStepTheEditsNumber_data();
    void arrowsStepTheEditsNumber();
    void holdingAnArrowRepeats();

private:
    QTemporaryDir m_home;
};

void TestBuddyUpDown::initTestCase()
{
    Q_INIT_RESOURCE(resources);
    // The dialog looks for the file managers' entries: in a throwaway home.
    QVERIFY(m_home.isValid());
    QVERIFY(UseThrowawayHome(m_home.path()));
    SkinFonts::InsertSubstitutions();
}

// Inside the edit's frame, against its right end, as high as the text area;
// the edit's text ends where the arrows begin.
void TestBuddyUpDown::sitsInsideTheEditsRightEnd()
{
    Scene s;
    QVERIFY(s.exposed && s.edit && s.upDown);
    const QRect edit = s.edit->geometry();
    const QRect upDown = s.upDown->geometry();
    QVERIFY(edit.contains(upDown));
    const int frame = upDown.top() - edit.top();
    qInfo("edit %d..%d x %d..%d, up-down %d..%d x %d..%d", edit.left(), edit.right(), edit.top(), edit.bottom(),
          upDown.left(), upDown.right(), upDown.top(), upDown.bottom());
    QVERIFY(frame >= 0);
    QCOMPARE(edit.right() - upDown.right(), frame);
    QCOMPARE(edit.bottom() - upDown.bottom(), frame);
    QVERIFY2(upDown.width() >= 10, qPrintable(QString::number(upDown.width())));
    QCOMPARE(s.edit->textMargins().right(), upDown.width());

    // A long number scrolls in the edit; its end stays left of the arrows
    // (seen with the arrows out of the way).
    s.edit->setText(QStringLiteral("12345678901234567890"));
    s.edit->end(false);
    s.upDown->hide();
    const QImage text = RenderArea(&s.dlg, edit, 1);
    s.upDown->show();
    int rightmost = -1;
    for (int y = frame; y < text.height() - frame; ++y)
        for (int x = 0; x < text.width(); ++x)
            if (qGray(text.pixel(x, y)) < 100)
                rightmost = std::max(rightmost, x);
    QVERIFY(rightmost > 0);
    QVERIFY2(
        rightmost < upDown.left() - edit.left(),
        qPrintable(QStringLiteral("text up to %1, arrows from %2").arg(rightmost).arg(upDown.left() - edit.left())));
}

void TestBuddyUpDown::drawnWithFacesAndArrows_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("100 %") << qreal(1);
    QTest::newRow("200 %") << qreal(2);
}

// Each arrow has a face of its own, lit along its top and shaded along its
// bottom, with a solid triangle on it pointing away from the other; the
// edit's frame runs on round them.
void TestBuddyUpDown::drawnWithFacesAndArrows()
{
    QFETCH(qreal, ratio);
    Scene s;
    QVERIFY(s.exposed && s.upDown);
    const QRect area = s.upDown->geometry();
    const QImage image = RenderArea(&s.dlg, area, ratio);
    const int half = qRound(s.upDown->height() / 2 * ratio);
    const QRect up(0, 0, image.width(), half);
    const QRect down(0, half, image.width(), image.height() - half);
    const QRgb face = s.upDown->palette().color(QPalette::Button).rgb();
    for (const QRect& part : {up, down}) {
        int faced = 0;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                faced += image.pixel(x, y) == face;
        QVERIFY2(faced > part.width() * part.height() / 3, qPrintable(QString::number(faced)));
        // The bevel: the top row lighter than the face, the bottom row darker.
        const int middle = part.width() / 2;
        QVERIFY(qGray(image.pixel(middle, part.top())) > qGray(face));
        QVERIFY(qGray(image.pixel(middle, part.bottom())) < qGray(face));
    }
    const QList<int> upArrow = ArrowRows(image, up);
    const QList<int> downArrow = ArrowRows(image, down);
    QVERIFY2(upArrow.size() >= 3, qPrintable(QString::number(upArrow.size())));
    QVERIFY(std::is_sorted(upArrow.begin(), upArrow.end()));
    QVERIFY(std::is_sorted(downArrow.rbegin(), downArrow.rend()));
    QCOMPARE(upArrow.size(), downArrow.size());
    QVERIFY(upArrow.last() > upArrow.first());

    // The edit's frame right of the arrows is the frame left of the text,
    // give or take the style's shading.
    const QRect edit = s.edit->geometry();
    const QImage frame = RenderArea(&s.dlg, edit, 1);
    for (int y = area.top() - edit.top(); y <= area.bottom() - edit.top(); ++y) {
        const QRgb right = frame.pixel(frame.width() - 1, y);
        const QRgb left = frame.pixel(0, y);
        QVERIFY2(
            qAbs(qRed(right) - qRed(left)) <= 8 && qAbs(qGreen(right) - qGreen(left)) <= 8 &&
                qAbs(qBlue(right) - qBlue(left)) <= 8,
            qPrintable(QStringLiteral("row %1: %2 against %3").arg(y).arg(QColor(right).name(), QColor(left).name())));
    }
}

// Held down, an arrow's face sinks (its top row shaded); let go, it rises.
void TestBuddyUpDown::pressedArrowSinks()
{
    Scene s;
    QVERIFY(s.exposed && s.upDown);
    const QRect area = s.upDown->geometry();
    const QRgb face = s.upDown->palette().color(QPalette::Button).rgb();
    const int middle = area.width() / 2;
    QTest::mousePress(s.upDown, Qt::LeftButton, {}, s.Up());
    QVERIFY(qGray(RenderArea(&s.dlg, area, 1).pixel(middle, 0)) < qGray(face));
    QTest::mouseRelease(s.upDown, Qt::LeftButton, {}, s.Up());
    QVERIFY(qGray(RenderArea(&s.dlg, area, 1).pixel(middle, 0)) > qGray(face));
    QCOMPARE(s.edit->text(), QStringLiteral("8"));
}

void TestBuddyUpDown::arrowsStepTheEditsNumber_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("after");
    QTest::newRow("9 up") << "9" << true << "10";
    QTest::newRow("16 up, checked only on saving") << "16" << true << "17";
    QTest::newRow("16 down") << "16" << false << "15";
    QTest::newRow("0 down stays") << "0" << false << "0";
    QTest::newRow("100 up stays") << "100" << true << "100";
    QTest::newRow("250 up, back in range") << "250" << true << "100";
    QTest::newRow(" 5 with a blank") << " 5" << true << "6";
}

// A click on an arrow reads the edit's number, steps it within 0..100 and
// writes it back.
void TestBuddyUpDown::arrowsStepTheEditsNumber()
{
    QFETCH(QString, before);
    QFETCH(bool, up);
    QFETCH(QString, after);
    Scene s;
    QVERIFY(s.exposed && s.upDown);
    s.edit->setText(before);
    QTest::mouseClick(s.upDown, Qt::LeftButton, {}, up ? s.Up() : s.Down());
    QCOMPARE(s.edit->text(), after);
}

// Held, an arrow goes on stepping until it is let go.
void TestBuddyUpDown::holdingAnArrowRepeats()
{
    Scene s;
    QVERIFY(s.exposed && s.upDown);
    s.edit->setText(QStringLiteral("20"));
    QTest::mousePress(s.upDown, Qt::LeftButton, {}, s.Down());
    QCOMPARE(s.edit->text(), QStringLiteral("19"));
    QTRY_VERIFY(s.edit->text().toInt() <= 16);
    QTest::mouseRelease(s.upDown, Qt::LeftButton, {}, s.Down());
    const QString released = s.edit->text();
    // Twice the repeat interval later, nothing more has stepped.
    QTest::qWait(2 * s.upDown->style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatRate, nullptr, s.upDown));
    QCOMPARE(s.edit->text(), released);
}

QTEST_MAIN(TestBuddyUpDown)
#include "tst_buddyupdown.moc"
