// The skinned list with its painted header and scroll bars, set up as the main
// dialog sets it up and driven with mouse, wheel and keys.
#include "res/ResourceIds.h"
#include "skin/CSkinHeaderCtrl.h"
#include "skin/CSkinHorizontalScrollbar.h"
#include "skin/CSkinListCtrl.h"
#include "skin/CSkinVerticleScrollbar.h"
#include "skin/SkinFonts.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// The main dialog's list: 13,62 dialog units, 272 x 138, in a 548 x 371 window.
const QRect kListRect(20, 93, 408, 207);
const QSize kDialogSize(548, 371);
const QStringList kCaptions = {QStringLiteral("文件名"), QStringLiteral("大小(KB)"), QStringLiteral("     所在目录")};
const QColor kTextColour(63, 61, 101);
const QColor kHeaderFill(237, 241, 250);

QImage Grab(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage Piece(unsigned id)
{
    return QImage(ResourcePath(id, QStringLiteral("BMP"))).convertToFormat(QImage::Format_RGB32);
}

int CountColour(const QImage& image, const QRect& area, const QColor& colour)
{
    int count = 0;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += image.pixel(x, y) == colour.rgb();
    return count;
}

// The thumb offset a synced bar shows: travel over the limit times the
// position, truncated, from the minimum offset, clamped to the bar's ends.
int ExpectedThumb(int n, int pos, int limit, bool vertical)
{
    const int minimum = vertical ? 36 : 25;
    const int maximum = vertical ? n - 62 : n - 51;
    if (limit <= 0)
        return minimum;
    const int thumb = int((n - (vertical ? 98 : 75)) / double(limit) * pos) + minimum;
    return std::max(std::min(thumb, maximum), minimum);
}

// A list set up as the main dialog sets it up, inside a parent of the
// dialog's size: painted bars, colours, Verdana with a 13-px cell, the three columns.
struct ListFixture
{
    explicit ListFixture(int rows, int dirColumnWidth = -1)
    {
        parent.resize(kDialogSize);
        list = new CSkinListCtrl(&parent);
        list->setGeometry(kListRect);
        list->CreateSkinScrollbars();
        list->SetTextColor(kTextColour);
        list->setFont(SkinFonts::FromCellHeight(QStringLiteral("Verdana"), 13));
        model.setColumnCount(3);
        model.setHorizontalHeaderLabels(kCaptions);
        SetRows(rows);
        list->setModel(&model);
        list->header()->resizeSection(0, 120);
        list->header()->resizeSection(1, 80);
        // The client width; the viewport itself is laid out only at the first show.
        const int clientWidth = list->contentsRect().width();
        list->header()->resizeSection(2, dirColumnWidth >= 0 ? dirColumnWidth : clientWidth - 200);
        vbar = list->VerticalBar();
        hbar = list->HorizontalBar();
        parent.show();
        if (!QTest::qWaitForWindowExposed(&parent))
            qWarning("parent not exposed");
        Settle();
    }

    void SetRows(int rows)
    {
        model.removeRows(0, model.rowCount());
        for (int row = 0; row < rows; ++row) {
            auto* name = new QStandardItem(QStringLiteral("file%1.txt").arg(row, 3, 10, QLatin1Char('0')));
            name->setCheckable(true);
            name->setCheckState(Qt::Checked);
            model.appendRow(
                {name, new QStandardItem(QStringLiteral("12")), new QStandardItem(QStringLiteral("/home/user/docs/"))});
        }
    }

    // An edit beside the list, in the active window, with the focus; null
    // when the window does not become active.
    QLineEdit* FocusElsewhere()
    {
        auto* edit = new QLineEdit(&parent);
        edit->setGeometry(300, 20, 100, 20);
        edit->show();
        parent.activateWindow();
        if (!QTest::qWaitForWindowActive(&parent))
            return nullptr;
        edit->setFocus(Qt::MouseFocusReason);
        return QTest::qWaitFor([edit] { return edit->hasFocus(); }) ? edit : nullptr;
    }

    // Lets the list lay out its rows and repaint, which syncs both thumbs.
    void Settle()
    {
        list->GetScrollLimit(Qt::Vertical);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    QScrollBar* Own(bool vertical) const { return vertical ? list->verticalScrollBar() : list->horizontalScrollBar(); }
    QWidget* Bar(bool vertical) const { return vertical ? static_cast<QWidget*>(vbar) : hbar; }
    int Length(bool vertical) const { return vertical ? vbar->height() : hbar->width(); }
    int Thumb(bool vertical) const { return vertical ? vbar->ThumbPos() : hbar->ThumbPos(); }
    bool AnyTimer(bool vertical) const
    {
        return vertical ? vbar->IsDelayTimerActive() || vbar->IsRepeatTimerActive()
                        : hbar->IsDelayTimerActive() || hbar->IsRepeatTimerActive();
    }
    bool AnyHeld(bool vertical) const
    {
        return vertical ? vbar->IsUpHeld() || vbar->IsDownHeld() || vbar->IsThumbHeld()
                        : hbar->IsLeftHeld() || hbar->IsRightHeld() || hbar->IsThumbHeld();
    }
    int SyncedThumb(bool vertical) const
    {
        return ExpectedThumb(Length(vertical), Own(vertical)->value(), Own(vertical)->maximum(), vertical);
    }
    // A point on a bar: `along` the bar and `across` it.
    static QPoint At(bool vertical, int along, int across)
    {
        return vertical ? QPoint(across, along) : QPoint(along, across);
    }

    QStandardItemModel model;
    QWidget parent; // owns the list and the bars; goes before the model
    CSkinListCtrl* list = nullptr;
    CSkinVerticleScrollbar* vbar = nullptr;
    CSkinHorizontalScrollbar* hbar = nullptr;
};

// Places along a bar, as seen at the time of the press or release.
enum Spot
{
    EndCap,
    BackArrow,
    TrackBeforeThumb,
    OnThumb,
    TrackAfterThumb,
    ForwardArrow,
    Corner
};
// What one press and release does to the list.
enum Outcome
{
    Nothing,
    LineBack,
    LineForward,
    PageBack,
    PageForward
};

int Along(const ListFixture& f, bool vertical, Spot spot)
{
    const int n = f.Length(vertical);
    const int thumb = f.Thumb(vertical);
    const int arrowStart = vertical ? 11 : 0;     // back arrow
    const int forwardEnd = vertical ? n - 11 : n; // forward arrow's end
    switch (spot) {
    case EndCap:
        return 5;
    case BackArrow:
        return arrowStart + 13;
    case TrackBeforeThumb:
        return (arrowStart + 26 + thumb) / 2;
    case OnThumb:
        return thumb + 13;
    case TrackAfterThumb:
        return (thumb + 26 + forwardEnd - 26) / 2;
    case ForwardArrow:
        return forwardEnd - 13;
    case Corner:
        return n - 5;
    }
    return 0;
}

// A line is a row down and one character of the list's font to the side, as
// in a report list; a page is the view.
int Delta(const ListFixture& f, bool vertical, Outcome outcome)
{
    const QScrollBar* own = f.Own(vertical);
    const int line = vertical ? 1 : f.list->fontMetrics().averageCharWidth();
    switch (outcome) {
    case Nothing:
        return 0;
    case LineBack:
        return -line;
    case LineForward:
        return line;
    case PageBack:
        return -own->pageStep();
    case PageForward:
        return own->pageStep();
    }
    return 0;
}

} // namespace

class TestSkinList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void barsPlacedBesideTheList();
    void nothingToScrollKeepsThumbsAtMinimum_data();
    void nothingToScrollKeepsThumbsAtMinimum();
    void lastPositionPutsThumbAtEnd_data();
    void lastPositionPutsThumbAtEnd();
    void pressAndRelease_data();
    void pressAndRelease();
    void holdingAnArrowRepeats_data();
    void holdingAnArrowRepeats();
    void thumbDragScrolls_data();
    void thumbDragScrolls();
    void wheelAndKeysMoveThumb_data();
    void wheelAndKeysMoveThumb();
    void moveKeyBringsCurrentRowBack_data();
    void moveKeyBringsCurrentRowBack();
    void barsDrawnFromPieces_data();
    void barsDrawnFromPieces();
    void selectedRowColours_data();
    void selectedRowColours();
    void emptyBodyInSkinFill();
    void focusShowsWhereKeysAct_data();
    void focusShowsWhereKeysAct();
    void headerLeftEndFollowsFirstColumn();
    void narrowColumnCaptionElided_data();
    void narrowColumnCaptionElided();
};

void TestSkinList::initTestCase()
{
    Q_INIT_RESOURCE(resources);
    SkinFonts::InsertSubstitutions();
}

void TestSkinList::barsPlacedBesideTheList()
{
    ListFixture f(200);
    QCOMPARE(f.vbar->parentWidget(), &f.parent);
    QCOMPARE(f.hbar->parentWidget(), &f.parent);
    // Edges L 20, T 93, R 428, B 300 (right and bottom exclusive).
    QCOMPARE(f.vbar->geometry(), QRect(428, 92, 12, 219));
    QCOMPARE(f.hbar->geometry(), QRect(20, 299, 409, 12));
    QVERIFY(f.vbar->isVisible());
    QVERIFY(f.hbar->isVisible());
    // The horizontal bar lies over the list's bottom row and the vertical bar's first column.
    const QObjectList& order = f.parent.children();
    QVERIFY(order.indexOf(f.hbar) > order.indexOf(f.list));
    QVERIFY(order.indexOf(f.hbar) > order.indexOf(f.vbar));
    QCOMPARE(f.list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(f.list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Once only.
    f.list->CreateSkinScrollbars();
    QCOMPARE(f.parent.findChildren<CSkinVerticleScrollbar*>().size(), 1);
    QCOMPARE(f.parent.findChildren<CSkinHorizontalScrollbar*>().size(), 1);
}

void TestSkinList::nothingToScrollKeepsThumbsAtMinimum_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("empty") << 0;
    QTest::newRow("three rows") << 3;
}

void TestSkinList::nothingToScrollKeepsThumbsAtMinimum()
{
    QFETCH(int, rows);
    ListFixture f(rows);
    QCOMPARE(f.list->GetScrollLimit(Qt::Vertical), 0);
    // The columns fill the client width exactly.
    QCOMPARE(f.list->viewport()->width(), 406);
    QCOMPARE(f.list->header()->length(), 406);
    QCOMPARE(f.list->GetScrollLimit(Qt::Horizontal), 0);
    QTRY_COMPARE(f.vbar->ThumbPos(), 36);
    QCOMPARE(f.hbar->ThumbPos(), 25);

    // Dragging either thumb scrolls nothing and leaves it at its minimum.
    for (const bool vertical : {true, false}) {
        QWidget* bar = f.Bar(vertical);
        QTest::mousePress(bar, Qt::LeftButton, {}, ListFixture::At(vertical, f.Thumb(vertical) + 13, 6));
        QTest::mouseMove(bar, ListFixture::At(vertical, f.Thumb(vertical) + 90, 6));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, ListFixture::At(vertical, f.Thumb(vertical) + 90, 6));
        QCOMPARE(f.Own(vertical)->value(), 0);
        QCOMPARE(f.Thumb(vertical), vertical ? 36 : 25);
    }
}

void TestSkinList::lastPositionPutsThumbAtEnd_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::newRow("last row") << true;
    QTest::newRow("rightmost") << false;
}

void TestSkinList::lastPositionPutsThumbAtEnd()
{
    QFETCH(bool, vertical);
    ListFixture f(200, 1500);
    const int n = f.Length(vertical);
    QVERIFY(f.Own(vertical)->maximum() > 0);
    if (vertical)
        f.list->scrollToBottom();
    else
        f.Own(vertical)->setValue(f.Own(vertical)->maximum());
    QCOMPARE(f.Own(vertical)->value(), f.Own(vertical)->maximum());
    if (vertical) // one pixel higher where the product falls just short
        QTRY_VERIFY2(f.vbar->ThumbPos() == n - 62 || f.vbar->ThumbPos() == n - 63,
                     qPrintable(QString::number(f.vbar->ThumbPos())));
    else // one past the end, clamped back
        QTRY_COMPARE(f.hbar->ThumbPos(), n - 51);
}

void TestSkinList::pressAndRelease_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("pressAt");
    QTest::addColumn<int>("releaseAt");
    QTest::addColumn<int>("releaseAcross"); // the press is always at 6 across
    QTest::addColumn<int>("outcome");

    QTest::newRow("down arrow click") << true << int(ForwardArrow) << int(ForwardArrow) << 6 << int(LineForward);
    QTest::newRow("up arrow click") << true << int(BackArrow) << int(BackArrow) << 6 << int(LineBack);
    QTest::newRow("right arrow click") << false << int(ForwardArrow) << int(ForwardArrow) << 6 << int(LineForward);
    QTest::newRow("left arrow click") << false << int(BackArrow) << int(BackArrow) << 6 << int(LineBack);
    QTest::newRow("vertical track below thumb")
        << true << int(TrackAfterThumb) << int(TrackAfterThumb) << 6 << int(PageForward);
    QTest::newRow("vertical track above thumb")
        << true << int(TrackBeforeThumb) << int(TrackBeforeThumb) << 6 << int(PageBack);
    QTest::newRow("horizontal track right of thumb")
        << false << int(TrackAfterThumb) << int(TrackAfterThumb) << 6 << int(PageForward);
    QTest::newRow("horizontal track left of thumb")
        << false << int(TrackBeforeThumb) << int(TrackBeforeThumb) << 6 << int(PageBack);
    QTest::newRow("vertical track released over thumb")
        << true << int(TrackAfterThumb) << int(OnThumb) << 6 << int(Nothing);
    QTest::newRow("horizontal track released over thumb")
        << false << int(TrackAfterThumb) << int(OnThumb) << 6 << int(Nothing);
    QTest::newRow("down arrow released over track above thumb")
        << true << int(ForwardArrow) << int(TrackBeforeThumb) << 6 << int(PageBack);
    QTest::newRow("down arrow released over thumb") << true << int(ForwardArrow) << int(OnThumb) << 6 << int(Nothing);
    QTest::newRow("vertical track released over down arrow")
        << true << int(TrackBeforeThumb) << int(ForwardArrow) << 6 << int(PageForward);
    QTest::newRow("horizontal track released over right arrow")
        << false << int(TrackBeforeThumb) << int(ForwardArrow) << 6 << int(LineForward);
    QTest::newRow("right arrow released at y 15")
        << false << int(ForwardArrow) << int(ForwardArrow) << 15 << int(LineForward);
    QTest::newRow("right arrow released at y 20")
        << false << int(ForwardArrow) << int(ForwardArrow) << 20 << int(PageForward);
    QTest::newRow("down arrow released at x 12")
        << true << int(ForwardArrow) << int(ForwardArrow) << 12 << int(PageForward);
    QTest::newRow("end cap") << true << int(EndCap) << int(EndCap) << 6 << int(PageBack);
    QTest::newRow("corner piece") << true << int(Corner) << int(Corner) << 6 << int(PageForward);
}

// One quick press and release (no event loop in between, so no timer can
// fire): the step happens at the release, none at the press, and the bar
// ends idle.
void TestSkinList::pressAndRelease()
{
    QFETCH(bool, vertical);
    QFETCH(int, pressAt);
    QFETCH(int, releaseAt);
    QFETCH(int, releaseAcross);
    QFETCH(int, outcome);

    ListFixture f(200, 3000);
    QScrollBar* own = f.Own(vertical);
    own->setValue(own->maximum() / 2);
    f.Settle();
    QTRY_COMPARE(f.Thumb(vertical), f.SyncedThumb(vertical));
    const int start = own->value();
    QWidget* bar = f.Bar(vertical);

    const QPoint press = ListFixture::At(vertical, Along(f, vertical, Spot(pressAt)), 6);
    QTest::mousePress(bar, Qt::LeftButton, {}, press);
    QCOMPARE(own->value(), start);
    const QPoint release = ListFixture::At(vertical, Along(f, vertical, Spot(releaseAt)), releaseAcross);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, release);

    QCOMPARE(own->value(), start + Delta(f, vertical, Outcome(outcome)));
    QCOMPARE(f.Thumb(vertical), f.SyncedThumb(vertical));
    QVERIFY(!f.AnyHeld(vertical));
    QVERIFY(!f.AnyTimer(vertical));
    QTest::qWait(400); // no timer left to step later
    QCOMPARE(own->value(), start + Delta(f, vertical, Outcome(outcome)));
}

void TestSkinList::holdingAnArrowRepeats_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::newRow("down arrow") << true;
    QTest::newRow("right arrow") << false;
}

// Held: nothing at the press, a 250 ms delay, then a line per 50 ms tick,
// and one more line at the release over the arrow.
void TestSkinList::holdingAnArrowRepeats()
{
    QFETCH(bool, vertical);
    ListFixture f(200, 8000);
    QScrollBar* own = f.Own(vertical);
    const int step = own->singleStep();
    QWidget* bar = f.Bar(vertical);
    const QPoint arrow = ListFixture::At(vertical, Along(f, vertical, ForwardArrow), 6);

    QElapsedTimer clock;
    clock.start();
    QTest::mousePress(bar, Qt::LeftButton, {}, arrow);
    QCOMPARE(own->value(), 0);
    QVERIFY(f.AnyTimer(vertical));
    QVERIFY(vertical ? f.vbar->IsDelayTimerActive() : f.hbar->IsDelayTimerActive());

    QTest::qWait(1000);
    const qint64 elapsed = clock.elapsed();
    const int steps = own->value() / step;
    QVERIFY(vertical ? f.vbar->IsRepeatTimerActive() : f.hbar->IsRepeatTimerActive());
    QVERIFY(!(vertical ? f.vbar->IsDelayTimerActive() : f.hbar->IsDelayTimerActive()));
    QVERIFY2(own->value() < own->maximum(), "the held arrow reached the end; the count is meaningless");
    QVERIFY2(steps >= 2, qPrintable(QString::number(steps)));
    // The repeat starts after the delay and cannot outpace its ticks.
    QVERIFY2(steps <= (elapsed - 250) / 45 + 1, qPrintable(QStringLiteral("%1 in %2 ms").arg(steps).arg(elapsed)));

    const int beforeRelease = own->value();
    QTest::mouseRelease(bar, Qt::LeftButton, {}, arrow);
    QCOMPARE(own->value(), beforeRelease + step);
    QVERIFY(!f.AnyTimer(vertical));
    QVERIFY(!f.AnyHeld(vertical));
}

void TestSkinList::thumbDragScrolls_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("limit");  // the list's last position
    QTest::addColumn<int>("moveBy"); // pixels the pointer moves from the thumb's centre
    QTest::addColumn<int>("expected");

    // The vertical bar has 121 px of travel, the horizontal 334: limits that
    // divide them make whole pixels per step.
    QTest::newRow("11 px per row, 1 row") << true << 11 << 11 << 1;
    QTest::newRow("11 px per row, 3 rows") << true << 11 << 33 << 3;
    QTest::newRow("1 px per row, 7 rows") << true << 121 << 7 << 7;
    QTest::newRow("1 px per row, past the end") << true << 121 << 500 << 121;
    QTest::newRow("1 px per row, before the start") << true << 121 << -100 << 0;
    QTest::newRow("1 px per pixel, 40 pixels") << false << 334 << 40 << 40;
    QTest::newRow("1 px per pixel, past the end") << false << 334 << 900 << 334;
}

void TestSkinList::thumbDragScrolls()
{
    QFETCH(bool, vertical);
    QFETCH(int, limit);
    QFETCH(int, moveBy);
    QFETCH(int, expected);

    // Rows (vertically) or the third column's width (horizontally) chosen so
    // that the list's limit is exactly `limit`.
    ListFixture f(200);
    if (vertical) {
        const int visible = 200 - f.list->GetScrollLimit(Qt::Vertical);
        f.SetRows(visible + limit);
    } else {
        f.list->header()->resizeSection(2, f.list->header()->sectionSize(2) + limit);
    }
    f.Settle();
    QCOMPARE(f.list->GetScrollLimit(vertical ? Qt::Vertical : Qt::Horizontal), limit);
    QTRY_COMPARE(f.Thumb(vertical), vertical ? 36 : 25);

    QWidget* bar = f.Bar(vertical);
    const int centre = f.Thumb(vertical) + 13;
    QTest::mousePress(bar, Qt::LeftButton, {}, ListFixture::At(vertical, centre, 6));
    QVERIFY(vertical ? f.vbar->IsThumbHeld() : f.hbar->IsThumbHeld());
    QTest::mouseMove(bar, ListFixture::At(vertical, centre + moveBy, 6));
    QCOMPARE(f.Own(vertical)->value(), expected);
    // Centred on the pointer, kept between the arrows.
    const int n = f.Length(vertical);
    QCOMPARE(f.Thumb(vertical),
             vertical ? qBound(36, centre + moveBy - 13, n - 62) : qBound(25, centre + moveBy - 13, n - 51));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, ListFixture::At(vertical, centre + moveBy, 6));
    // Released over the thumb, or past a clamped end where the page step
    // toward the pointer finds the list already there.
    QCOMPARE(f.Own(vertical)->value(), expected);
    QCOMPARE(f.Thumb(vertical), f.SyncedThumb(vertical));
    QVERIFY(!f.AnyHeld(vertical));
}

void TestSkinList::wheelAndKeysMoveThumb_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("wheel down") << QStringLiteral("wheel-down");
    QTest::newRow("wheel up") << QStringLiteral("wheel-up");
    QTest::newRow("End") << QStringLiteral("End");
    QTest::newRow("Home") << QStringLiteral("Home");
    QTest::newRow("Page Down") << QStringLiteral("PageDown");
}

void TestSkinList::wheelAndKeysMoveThumb()
{
    QFETCH(QString, input);
    ListFixture f(200);
    QScrollBar* own = f.Own(true);
    own->setValue(own->maximum() / 2);
    f.list->setCurrentIndex(f.model.index(own->value(), 0));
    f.Settle();
    QTRY_COMPARE(f.vbar->ThumbPos(), f.SyncedThumb(true));
    const int start = own->value();

    if (input.startsWith(QLatin1String("wheel"))) {
        const int delta = input.endsWith(QLatin1String("down")) ? -120 : 120;
        const QPointF at = f.list->viewport()->rect().center();
        QWheelEvent wheel(at, f.list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(f.list->viewport(), &wheel);
        QVERIFY(own->value() != start);
        // The thumb follows at the repaint after the scroll.
        QTRY_COMPARE(f.vbar->ThumbPos(), f.SyncedThumb(true));
    } else {
        const Qt::Key key = input == QLatin1String("End")    ? Qt::Key_End
                            : input == QLatin1String("Home") ? Qt::Key_Home
                                                             : Qt::Key_PageDown;
        // Press and release without an event loop: the release's sync alone
        // brings the thumb to the new row.
        QTest::keyClick(f.list, key);
        QVERIFY(own->value() != start);
        QCOMPARE(f.vbar->ThumbPos(), f.SyncedThumb(true));
    }
}

void TestSkinList::moveKeyBringsCurrentRowBack_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("currentFirst"); // else the current row is the last
    QTest::newRow("Home on the first row") << int(Qt::Key_Home) << true;
    QTest::newRow("Up on the first row") << int(Qt::Key_Up) << true;
    QTest::newRow("End on the last row") << int(Qt::Key_End) << false;
    QTest::newRow("Down on the last row") << int(Qt::Key_Down) << false;
}

// The current row stays where it is, but the bars had scrolled it out of
// view: the key brings it back, as a report list does.
void TestSkinList::moveKeyBringsCurrentRowBack()
{
    QFETCH(int, key);
    QFETCH(bool, currentFirst);
    ListFixture f(200);
    QScrollBar* own = f.Own(true);
    const int row = currentFirst ? 0 : f.model.rowCount() - 1;
    f.list->setCurrentIndex(f.model.index(row, 0));
    own->setValue(currentFirst ? own->maximum() / 2 : 0);
    f.Settle();
    const QRect view = f.list->viewport()->rect();
    QVERIFY(!view.intersects(f.list->visualRect(f.model.index(row, 0))));

    QTest::keyClick(f.list, Qt::Key(key));
    QCOMPARE(f.list->currentIndex().row(), row);
    QCOMPARE(own->value(), currentFirst ? 0 : own->maximum());
    QVERIFY(view.contains(f.list->visualRect(f.model.index(row, 0))));
}

void TestSkinList::barsDrawnFromPieces_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<bool>("atEnd");
    QTest::newRow("vertical, thumb at top") << true << false;
    QTest::newRow("vertical, thumb at bottom") << true << true;
    QTest::newRow("horizontal, thumb at left") << false << false;
    QTest::newRow("horizontal, thumb at right") << false << true;
}

// Every pixel of a bar: the fill, then the pieces in order, each at its place.
void TestSkinList::barsDrawnFromPieces()
{
    QFETCH(bool, vertical);
    QFETCH(bool, atEnd);
    ListFixture f(200, 1500);
    if (atEnd)
        f.Own(vertical)->setValue(f.Own(vertical)->maximum());
    f.Settle();
    QTRY_COMPARE(f.Thumb(vertical), f.SyncedThumb(vertical));
    const int n = f.Length(vertical);
    const int thumb = f.Thumb(vertical);

    QImage expected(vertical ? QSize(12, n) : QSize(n, 12), QImage::Format_RGB32);
    QPainter painter(&expected);
    if (vertical) {
        expected.fill(QColor(74, 82, 107));
        painter.drawImage(0, 0, Piece(IDB_VSCROLL_TOPCAP));
        painter.drawImage(0, 11, Piece(IDB_VSCROLL_UP));
        for (int y = 37; y < n; ++y)
            painter.drawImage(0, y, Piece(IDB_VSCROLL_TRACK));
        painter.drawImage(0, n - 37, Piece(IDB_VSCROLL_DOWN));
        painter.drawImage(QPoint(1, n - 11), Piece(IDB_VSCROLL_CORNER), QRect(0, 0, 11, 11));
        painter.drawImage(0, thumb, Piece(IDB_VSCROLL_THUMB));
    } else {
        expected.fill(QColor(76, 85, 118));
        painter.drawImage(0, 0, Piece(IDB_HSCROLL_LEFT));
        for (int x = 26; x < n; ++x)
            painter.drawImage(x, 0, Piece(IDB_HSCROLL_TRACK));
        painter.drawImage(n - 26, 0, Piece(IDB_HSCROLL_RIGHT));
        painter.drawImage(thumb, 0, Piece(IDB_HSCROLL_THUMB));
    }
    painter.end();
    QCOMPARE(Grab(f.Bar(vertical)), expected);
}

void TestSkinList::selectedRowColours_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("list has the focus") << QStringLiteral("list");
    QTest::newRow("another control has the focus") << QStringLiteral("other control");
    QTest::newRow("window inactive") << QStringLiteral("other window");
}

// Selected rows: light grey text on flat slate blue whatever has the focus,
// the current row too, with their row images untinted; other rows in the
// dialog's text colour on the body fill. While the list has the focus the
// current row alone carries the skin's dotted frame (in the selected text's
// colour on a selected row), the colours inside it as flat as elsewhere; the
// selection survives.
void TestSkinList::selectedRowColours()
{
    QFETCH(QString, focus);
    ListFixture f(20);
    QFont font = f.list->font();
    font.setStyleStrategy(QFont::NoAntialias); // text pixels in the pen's exact colour
    f.list->setFont(font);
    const QImage image = Piece(IDB_ROW_PENDING);
    for (int row = 0; row < f.model.rowCount(); ++row)
        f.model.setData(f.model.index(row, 0), QPixmap::fromImage(image), Qt::DecorationRole);
    QLineEdit* edit = f.FocusElsewhere();
    QVERIFY(edit);

    // Rows 2 and 3 selected, 3 the current row; rows 5 and 6 not selected.
    QItemSelectionModel* selection = f.list->selectionModel();
    selection->select(f.model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->setCurrentIndex(f.model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(selection->selectedRows().size(), 2);

    std::unique_ptr<QWidget> otherWindow;
    if (focus == QLatin1String("list")) {
        // With the keyboard, after which styles draw their focus cues.
        QTest::keyClick(edit, Qt::Key_Tab);
        QTRY_VERIFY(f.list->hasFocus());
        QVERIFY(f.parent.testAttribute(Qt::WA_KeyboardFocusChange));
    } else if (focus == QLatin1String("other window")) {
        otherWindow = std::make_unique<QWidget>();
        otherWindow->resize(100, 100);
        otherWindow->show();
        otherWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(otherWindow.get()));
        QVERIFY(!f.parent.isActiveWindow());
    }
    f.Settle();

    QImage body = Grab(f.list->viewport());
    auto row = [&](int r) {
        const QRect cell = f.list->visualRect(f.model.index(r, 0));
        return QRect(0, cell.top(), body.width(), cell.height());
    };
    // The row image drawn pixel for pixel somewhere in the row's first cell.
    auto imageDrawn = [&](int r) {
        const QRect cell = f.list->visualRect(f.model.index(r, 0));
        for (int y = cell.top(); y + 16 <= cell.bottom() + 1; ++y)
            for (int x = cell.left(); x + 16 <= cell.right() + 1; ++x) {
                bool same = true;
                for (int py = 0; py < 16 && same; ++py)
                    for (int px = 0; px < 16 && same; ++px)
                        same = body.pixel(x + px, y + py) == image.pixel(px, py);
                if (same)
                    return true;
            }
        return false;
    };
    // The check box as an unselected row shows it: the same box and mark.
    auto checkBoxAsPlain = [&](int r, int plain) {
        QStyleOptionViewItem option;
        option.initFrom(f.list);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        option.rect = f.list->visualRect(f.model.index(r, 0));
        const QRect box = f.list->style()
                              ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, f.list)
                              .adjusted(2, 2, -2, -2);
        const int dy = row(plain).top() - row(r).top();
        QVERIFY(!box.isEmpty());
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                QCOMPARE(QColor(body.pixel(x, y)), QColor(body.pixel(x, y + dy)));
    };
    const bool listFocused = focus == QLatin1String("list");
    const QColor marker(36, 56, 96);
    // A row's top and bottom edges: its flat colour, or with `dots` the
    // frame's every other pixel in that colour.
    auto checkEdges = [&](const QRect& area, const QColor& fill, const QColor& dots) {
        for (const int y : {area.top(), area.bottom()}) {
            int dotted = 0;
            for (int x = 0; x < body.width(); ++x) {
                const QColor pixel(body.pixel(x, y));
                dotted += dots.isValid() && pixel == dots;
                QVERIFY2(pixel == fill || (dots.isValid() && pixel == dots),
                         qPrintable(QStringLiteral("%1 at %2,%3").arg(pixel.name()).arg(x).arg(y)));
            }
            if (dots.isValid())
                QVERIFY2(dotted >= body.width() / 3, qPrintable(QStringLiteral("%1 dots at y %2").arg(dotted).arg(y)));
        }
        // Inside the frame, flat from the top edge to the bottom edge.
        for (int y = area.top() + 1; y < area.bottom(); ++y)
            QCOMPARE(QColor(body.pixel(body.width() - 2, y)), fill);
    };
    auto checkSelected = [&](int r, bool current) {
        const QRect area = row(r);
        const int all = area.width() * area.height();
        const int back = CountColour(body, area, f.list->SelectedBackColor());
        const int text = CountColour(body, area, f.list->SelectedTextColor());
        // Check box and image apart, every pixel is the selection's background or text.
        QVERIFY2(back > all * 7 / 10, qPrintable(QStringLiteral("row %1: %2 of %3").arg(r).arg(back).arg(all)));
        QVERIFY(text > 10);
        checkEdges(area, f.list->SelectedBackColor(), current && listFocused ? f.list->SelectedTextColor() : QColor());
        QCOMPARE(CountColour(body, area, kTextColour), 0);
        QVERIFY2(imageDrawn(r), qPrintable(QStringLiteral("row %1's image").arg(r)));
    };
    auto checkPlain = [&](int r, bool current) {
        const QRect plain = row(r);
        checkEdges(plain, CSkinListCtrl::BodyColor(), current && listFocused ? marker : QColor());
        QVERIFY(CountColour(body, plain, kTextColour) > 10);
        QCOMPARE(CountColour(body, plain, f.list->SelectedBackColor()), 0);
        QVERIFY(imageDrawn(r));
    };
    checkSelected(2, false);
    checkSelected(3, true);
    checkPlain(5, false);
    checkBoxAsPlain(2, 5);
    checkBoxAsPlain(3, 5);

    // The current row unselected, as the first row is at start: framed only
    // while the list has the focus.
    selection->setCurrentIndex(f.model.index(6, 0), QItemSelectionModel::NoUpdate);
    f.Settle();
    body = Grab(f.list->viewport());
    checkPlain(6, true);
    checkSelected(3, false);

    // Painting leaves the selection as it was.
    QVERIFY(selection->isRowSelected(2, QModelIndex()));
    QVERIFY(selection->isRowSelected(3, QModelIndex()));
    QCOMPARE(selection->selectedRows().size(), 2);
}

void TestSkinList::emptyBodyInSkinFill()
{
    ListFixture f(0);
    f.list->clearFocus();
    f.Settle();
    const QImage body = Grab(f.list->viewport());
    QCOMPARE(CountColour(body, body.rect(), CSkinListCtrl::BodyColor()), body.width() * body.height());

    // The header still shows its pieces and captions.
    const QImage header = Grab(f.list->header());
    const QImage left = Piece(IDB_HEADER_LEFT);
    for (int y = 0; y < 12; ++y)
        QCOMPARE(header.pixel(0, y), left.pixel(0, y));
    int ink = 0;
    for (int y = 0; y < header.height(); ++y)
        for (int x = 0; x < header.width(); ++x)
            ink += qGray(header.pixel(x, y)) < 40;
    QVERIFY(ink > 20);
}

void TestSkinList::focusShowsWhereKeysAct_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("focused");
    QTest::newRow("rows, tabbed into") << 20 << true;
    QTest::newRow("rows, focus elsewhere") << 20 << false;
    QTest::newRow("empty, tabbed into") << 0 << true;
    QTest::newRow("empty, focus elsewhere") << 0 << false;
}

// Tabbed into, the list shows the skin's dotted frame where the keys act: on
// the current row (the one Space toggles), or around the body when there is
// none. Without the focus it shows none.
void TestSkinList::focusShowsWhereKeysAct()
{
    QFETCH(int, rows);
    QFETCH(bool, focused);
    ListFixture f(rows);
    QLineEdit* edit = f.FocusElsewhere();
    QVERIFY(edit);
    if (focused) {
        QTest::keyClick(edit, Qt::Key_Tab);
        QTRY_VERIFY(f.list->hasFocus());
    }
    f.Settle();

    const QColor marker(36, 56, 96);
    const auto markerIn = [&](const QImage& image, const QRect& area) { return CountColour(image, area, marker); };
    const QImage body = Grab(f.list->viewport());
    const int all = markerIn(body, body.rect());
    if (!focused) {
        QCOMPARE(all, 0);
        return;
    }
    if (rows == 0) {
        // Around the body: along its four edges and nowhere inside.
        QVERIFY(markerIn(body, QRect(0, 0, body.width(), 1)) >= body.width() / 3);
        QVERIFY(markerIn(body, QRect(0, body.height() - 1, body.width(), 1)) >= body.width() / 3);
        QVERIFY(markerIn(body, QRect(0, 0, 1, body.height())) >= body.height() / 3);
        QVERIFY(markerIn(body, QRect(body.width() - 1, 0, 1, body.height())) >= body.height() / 3);
        QCOMPARE(markerIn(body, body.rect().adjusted(1, 1, -1, -1)), 0);
        return;
    }
    const QModelIndex current = f.list->currentIndex();
    QVERIFY(current.isValid());
    const QRect cell = f.list->visualRect(current);
    const QRect row(0, cell.top(), body.width(), cell.height());
    QCOMPARE(markerIn(body, row), all);
    QVERIFY(markerIn(body, QRect(0, row.top(), body.width(), 1)) >= body.width() / 3);

    // Space acts on the framed row.
    const Qt::CheckState before = f.model.item(current.row(), 0)->checkState();
    QTest::keyClick(f.list, Qt::Key_Space);
    QVERIFY(f.model.item(current.row(), 0)->checkState() != before);
}

// The left end piece goes to whichever column is leftmost; the others get a
// column of the middle piece at their left edge and the right end piece at
// their right edge. Below the pieces the header shows its fill.
void TestSkinList::headerLeftEndFollowsFirstColumn()
{
    ListFixture f(3);
    QHeaderView* header = f.list->header();
    const QImage left = Piece(IDB_HEADER_LEFT);
    const QImage middle = Piece(IDB_HEADER_MIDDLE);
    const QImage right = Piece(IDB_HEADER_RIGHT);
    QVERIFY(left.pixel(0, 6) != middle.pixel(0, 6)); // else the test proves nothing
    QVERIFY(header->height() > 12);

    auto columnIs = [](const QImage& image, int x, const QImage& piece, int pieceColumn) {
        for (int y = 0; y < 12; ++y)
            if (image.pixel(x, y) != piece.pixel(pieceColumn, y))
                return false;
        return true;
    };
    auto checkEdges = [&](int leftmostSection) {
        const QImage image = Grab(header);
        for (int section = 0; section < 3; ++section) {
            const int x = header->sectionViewportPosition(section);
            const int end = x + header->sectionSize(section);
            if (section == leftmostSection) {
                QVERIFY2(columnIs(image, x, left, 0) && columnIs(image, x + 1, left, 1),
                         qPrintable(kCaptions[section]));
            } else {
                QVERIFY2(columnIs(image, x, middle, 0) && columnIs(image, x + 1, middle, 0),
                         qPrintable(kCaptions[section]));
            }
            QVERIFY(columnIs(image, end - 2, right, 0) && columnIs(image, end - 1, right, 1));
            for (int y = 12; y < image.height(); ++y)
                QCOMPARE(QColor(image.pixel(x + 1, y)), kHeaderFill);
        }
    };

    checkEdges(0);
    // "大小(KB)" dragged to the front with the mouse.
    QWidget* surface = header->viewport();
    const int y = header->height() / 2;
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 40, y));
    for (const int x : {140, 100, 60, 20, 4})
        QTest::mouseMove(surface, QPoint(x, y));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(4, y));
    QCOMPARE(header->logicalIndex(0), 1);
    f.Settle();
    checkEdges(1);
    // And the name column back in front of it.
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 60, y));
    for (const int x : {120, 60, 20, 4})
        QTest::mouseMove(surface, QPoint(x, y));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(4, y));
    QCOMPARE(header->logicalIndex(0), 0);
    f.Settle();
    checkEdges(0);
}

void TestSkinList::narrowColumnCaptionElided_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("percent"); // of the width the caption needs
    QTest::newRow("size column, 60 %") << 1 << 60;
    QTest::newRow("name column, 50 %") << 0 << 50;
    QTest::newRow("directory column, 70 %") << 2 << 70;
}

// A caption too wide for its column is drawn exactly as its elided form.
void TestSkinList::narrowColumnCaptionElided()
{
    QFETCH(int, section);
    QFETCH(int, percent);
    ListFixture f(3);
    QHeaderView* header = f.list->header();
    const QFont font = f.list->SkinHeader()->CaptionLine(1.0).font;
    const QString caption = kCaptions[section];
    const int width =
        std::max(header->minimumSectionSize(), QFontMetrics(font).horizontalAdvance(caption) * percent / 100);
    header->resizeSection(section, width);
    QCOMPARE(header->sectionSize(section), width);

    const QString elided = QFontMetrics(font).elidedText(caption, Qt::ElideRight, width);
    QVERIFY2(elided != caption && elided.endsWith(QChar(0x2026)), qPrintable(elided));
    f.Settle();
    const QImage drawn = Grab(header);

    f.model.setHeaderData(section, Qt::Horizontal, elided);
    f.Settle();
    QCOMPARE(drawn, Grab(header));
}

QTEST_MAIN(TestSkinList)
#include "tst_skinlist.moc"
