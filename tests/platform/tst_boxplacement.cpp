// Message boxes as a window manager shows them (openbox on Xvfb, started by
// tests/common/with-openbox): each box's frame centred over the window that
// owns it, the main dialog or the options dialog, every time; its caption
// whole in the title bar; and a box about a start path shown only once the
// main window is up. Geometry is read from the X server after the box shows.
#include "platform/gui/MessageBox.h"
#include "settings/AshgrindSettings.h"
#include "settings/gui/COptionDlg.h"
#include "skin/SkinFonts.h"
#include "ui/CAshgrindDlg.h"
#include "ui/MainDialogTexts.h"

#include "common/ThrowawayHome.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <optional>

using namespace MainDialogTexts;

namespace {

// A window as the X server holds it: its own rectangle and the frame the
// window manager drew around it.
struct ServerGeometry
{
    QRect client;
    QMargins frame;
    QRect Outer() const { return client.marginsAdded(frame); }
};

QString Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::optional<ServerGeometry> ReadFromServer(WId id)
{
    const QString info = Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    const auto field = [&info](const char* name) {
        const QRegularExpression pattern(QString::fromLatin1(name) + QStringLiteral(":\\s*(-?\\d+)"));
        const QRegularExpressionMatch match = pattern.match(info);
        return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
    };
    const auto x = field("Absolute upper-left X");
    const auto y = field("Absolute upper-left Y");
    const auto w = field("Width");
    const auto h = field("Height");
    if (!x || !y || !w || !h)
        return std::nullopt;
    ServerGeometry geometry{QRect(*x, *y, *w, *h), QMargins()};
    // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
    const QString extents = Run(QStringLiteral("xprop"),
                                {QStringLiteral("-id"), QString::number(id), QStringLiteral("_NET_FRAME_EXTENTS")});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)")).match(extents);
    if (m.hasMatch())
        geometry.frame =
            QMargins(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt());
    return geometry;
}

// How far the frame's top-left lies from where it is centred over `owner`.
QPoint OffCentre(const QRect& outer, const QRect& owner)
{
    const QPoint centred(owner.left() + owner.width() / 2 - outer.width() / 2,
                         owner.top() + owner.height() / 2 - outer.height() / 2);
    return outer.topLeft() - centred;
}

bool Centred(const QRect& outer, const QRect& owner)
{
    const QPoint off = OffCentre(outer, owner);
    return qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1;
}

QString Describe(const QRect& r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// What a test saw of a box while it was up.
struct BoxSeen
{
    bool shown = false;
    QString caption;
    QRect outer; // the box with its frame, from the server
    QRect owner; // its owner's window, from the server
    bool ownerExposed = false;
    QImage titleBar; // the frame's top strip, as the screen shows it
    QString problem;
};

// Reads a box that is up, once the window manager has placed it where it
// settles (or after five seconds), then answers it.
BoxSeen ReadBox(QMessageBox* box, QWidget* owner)
{
    BoxSeen seen;
    seen.shown = true;
    seen.caption = box->windowTitle();
    seen.ownerExposed = owner->windowHandle() && owner->windowHandle()->isExposed();
    std::optional<ServerGeometry> boxAt;
    std::optional<ServerGeometry> ownerAt;
    // Not settling is reported by the callers' checks on what was read.
    (void)QTest::qWaitFor(
        [&] {
            boxAt = ReadFromServer(box->winId());
            ownerAt = ReadFromServer(owner->window()->winId());
            return boxAt && ownerAt && !boxAt->frame.isNull() && Centred(boxAt->Outer(), ownerAt->Outer());
        },
        5000);
    if (boxAt && ownerAt) {
        seen.outer = boxAt->Outer();
        seen.owner = ownerAt->Outer();
        const QRect strip(seen.outer.left(), seen.outer.top(), seen.outer.width(), boxAt->frame.top());
        seen.titleBar = box->screen()
                            ->grabWindow(0, strip.x(), strip.y(), strip.width(), strip.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    } else {
        seen.problem = QStringLiteral("geometry not readable");
    }
    const QList<QAbstractButton*> buttons = box->buttons();
    if (!buttons.isEmpty())
        buttons.last()->click();
    else
        box->close();
    return seen;
}

// Watches for the next modal window of type T to be up, active and exposed,
// and calls `read` with it from whatever event loop runs then (its own, once
// it is modal).
template <class T> void WhenUp(QObject* context, std::function<void(T*)> read)
{
    auto* poll = new QTimer(context);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, read] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed() ||
            !window->isActiveWindow())
            return;
        poll->stop();
        poll->deleteLater();
        read(window);
    });
    poll->start();
}

// Shows a box owned by `owner` and reads it while it is up.
BoxSeen ShowAndRead(QWidget* owner, const QString& text, const QString& caption, MessageBox::Icon icon,
                    MessageBox::Buttons buttons, MessageBox::ButtonLanguage language = MessageBox::Chinese)
{
    BoxSeen seen;
    WhenUp<QMessageBox>(owner, [&](QMessageBox* box) { seen = ReadBox(box, owner); });
    MessageBox::Show(owner, text, caption, icon, buttons, language);
    if (!seen.shown)
        seen.problem = QStringLiteral("the box was never seen up");
    return seen;
}

// The columns of a title bar that differ from its plain background (the bar is
// shaded top to bottom only, so its most common column is the background).
QList<bool> InkColumns(const QImage& bar)
{
    QHash<QByteArray, int> counts;
    QList<QByteArray> columns;
    for (int x = 0; x < bar.width(); ++x) {
        QByteArray column;
        for (int y = 0; y < bar.height(); ++y) {
            const QRgb pixel = bar.pixel(x, y);
            column.append(reinterpret_cast<const char*>(&pixel), sizeof pixel);
        }
        ++counts[column];
        columns.append(column);
    }
    QByteArray background;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    QList<bool> ink;
    for (const QByteArray& column : columns)
        ink.append(column != background);
    return ink;
}

// The caption in a wide box's title bar: the run of ink around the bar's
// middle, gaps narrower than half the bar's height included.
QImage CaptionOf(const QImage& bar)
{
    const QList<bool> ink = InkColumns(bar);
    const int gap = bar.height() / 2;
    int middle = bar.width() / 2;
    for (int d = 0; d < bar.width() / 2 && !ink[middle]; ++d) {
        if (ink[bar.width() / 2 + d]) {
            middle = bar.width() / 2 + d;
            break;
        }
        if (ink[bar.width() / 2 - d]) {
            middle = bar.width() / 2 - d;
            break;
        }
    }
    if (!ink[middle])
        return QImage();
    const auto extend = [&](int from, int step) {
        int last = from;
        for (int x = from; x >= 0 && x < bar.width() && qAbs(x - last) <= gap; x += step) {
            if (ink[x])
                last = x;
        }
        return last;
    };
    const int left = extend(middle, -1);
    const int right = extend(middle, 1);
    return bar.copy(left, 0, right - left + 1, bar.height());
}

bool Contains(const QImage& bar, const QImage& part)
{
    if (part.isNull() || part.height() != bar.height())
        return false;
    for (int x = 0; x + part.width() <= bar.width(); ++x) {
        if (bar.copy(x, 0, part.width(), part.height()) == part)
            return true;
    }
    return false;
}

} // namespace

class TestBoxPlacement : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void mainDialogBoxesCentredOverIt_data();
    void mainDialogBoxesCentredOverIt();
    void everyRepeatCentred();
    void boxFollowsItsOwner();
    void boxStaysOnTheScreen();
    void optionsDialogBoxesCentredOverIt_data();
    void optionsDialogBoxesCentredOverIt();
    void captionShownWhole_data();
    void captionShownWhole();
    void startPathBoxOnceTheMainWindowIsUp();

private:
    QTemporaryDir m_home;
};

void TestBoxPlacement::initTestCase()
{
    Q_INIT_RESOURCE(resources);
    QVERIFY(m_home.isValid());
    // A throwaway home and channel folder: nothing here reaches the real ones.
    QVERIFY(UseThrowawayHome(m_home.path()));
    SkinFonts::InsertSubstitutions();
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "runs on X11 (tests/common/with-openbox)");
    QVERIFY2(Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                 .contains(QLatin1String("window id")),
             "needs a window manager (tests/common/with-openbox)");
}

void TestBoxPlacement::mainDialogBoxesCentredOverIt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("language");
    const int zh = MessageBox::Chinese;
    QTest::newRow("confirm shred") << kConfirmShred << kCaptionConfirm << int(MessageBox::Question)
                                   << int(MessageBox::YesNo) << zh;
    QTest::newRow("confirm stop") << kConfirmStop << kCaptionConfirm << int(MessageBox::Question)
                                  << int(MessageBox::YesNo) << zh;
    QTest::newRow("unreachable files") << UnreachableFilesText(
                                              {{FileOps::ReachKind::CopyOnWrite, "btrfs", "/srv/data", 2}})
                                       << kCaptionConfirm << int(MessageBox::Question) << int(MessageBox::YesNo) << zh;
    QTest::newRow("summary") << kSummary.arg(12).arg(11) << kCaptionFinished << int(MessageBox::Information)
                             << int(MessageBox::Ok) << zh;
    QTest::newRow("too many files") << kTooManyFiles << kCaptionNotice << int(MessageBox::Warning)
                                    << int(MessageBox::Ok) << zh;
    QTest::newRow("guarded place") << kGuardedPlace.arg(QStringLiteral("/srv")) << kCaptionNotice
                                   << int(MessageBox::Warning) << int(MessageBox::Ok) << zh;
    QTest::newRow("picture loader") << QStringLiteral("FindResource() Failed\t")
                                    << QStringLiteral("CPanoramaBitmap Error") << int(MessageBox::Critical)
                                    << int(MessageBox::Ok) << int(MessageBox::English);
}

// Each of the main dialog's boxes, its frame centred over the dialog.
void TestBoxPlacement::mainDialogBoxesCentredOverIt()
{
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(int, language);

    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const BoxSeen seen = ShowAndRead(&dlg, text, caption, MessageBox::Icon(icon), MessageBox::Buttons(buttons),
                                     MessageBox::ButtonLanguage(language));
    QVERIFY2(seen.shown, qPrintable(seen.problem));
    QCOMPARE(seen.caption, caption);
    const QPoint off = OffCentre(seen.outer, seen.owner);
    QVERIFY2(Centred(seen.outer, seen.owner), qPrintable(QStringLiteral("box %1 over %2: off by %3,%4")
                                                             .arg(Describe(seen.outer), Describe(seen.owner))
                                                             .arg(off.x())
                                                             .arg(off.y())));
}

// The same box again and again, each time where it belongs.
void TestBoxPlacement::everyRepeatCentred()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    int centred = 0;
    QStringList places;
    constexpr int kRepeats = 6;
    for (int i = 0; i < kRepeats; ++i) {
        const BoxSeen seen = ShowAndRead(&dlg, kConfirmShred, kCaptionConfirm, MessageBox::Question, MessageBox::YesNo);
        QVERIFY2(seen.shown, qPrintable(seen.problem));
        centred += Centred(seen.outer, seen.owner);
        places << Describe(seen.outer);
    }
    QVERIFY2(
        centred == kRepeats,
        qPrintable(
            QStringLiteral("%1 of %2 centred: %3").arg(centred).arg(kRepeats).arg(places.join(QLatin1String(", ")))));
}

// Moved to a corner of the screen, the dialog still has its boxes over it.
void TestBoxPlacement::boxFollowsItsOwner()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    for (const QPoint& at : {QPoint(30, 40), QPoint(700, 400)}) {
        dlg.move(at);
        QVERIFY(QTest::qWaitFor([&] {
            const auto where = ReadFromServer(dlg.winId());
            return where && where->client.topLeft() == at;
        }));
        const BoxSeen seen = ShowAndRead(&dlg, kTooManyFiles, kCaptionNotice, MessageBox::Warning, MessageBox::Ok);
        QVERIFY2(seen.shown, qPrintable(seen.problem));
        QVERIFY2(Centred(seen.outer, seen.owner),
                 qPrintable(QStringLiteral("box %1 over %2").arg(Describe(seen.outer), Describe(seen.owner))));
    }
}

// With its owner dragged mostly off the screen, a box stays on the screen,
// as near the owner's middle as it can.
void TestBoxPlacement::boxStaysOnTheScreen()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QPoint at(-450, 40);
    dlg.move(at);
    QVERIFY(QTest::qWaitFor([&] {
        const auto where = ReadFromServer(dlg.winId());
        return where && where->client.topLeft() == at;
    }));
    const BoxSeen seen = ShowAndRead(&dlg, kTooManyFiles, kCaptionNotice, MessageBox::Warning, MessageBox::Ok);
    QVERIFY2(seen.shown, qPrintable(seen.problem));
    const QRect screen = dlg.screen()->availableGeometry();
    QVERIFY2(screen.contains(seen.outer), qPrintable(Describe(seen.outer)));
    QCOMPARE(seen.outer.left(), screen.left());
    QCOMPARE(OffCentre(seen.outer, seen.owner).y(), 0);
}

void TestBoxPlacement::optionsDialogBoxesCentredOverIt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("caption");
    QTest::newRow("saved") << QStringLiteral("5") << QStringLiteral("操作提示");
    QTest::newRow("not a number") << QString() << QStringLiteral("文件粉碎器");
}

// The options dialog's own boxes sit over the options dialog, not the main one.
void TestBoxPlacement::optionsDialogBoxesCentredOverIt()
{
    QFETCH(QString, typed);
    QFETCH(QString, caption);

    AshgrindSettings settings;
    settings.setShellMenu = [](bool on) { return ShellMenuReport{on, {}}; };

    CAshgrindDlg main(settings);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    BoxSeen seen;
    QRect optionsAt;
    WhenUp<COptionDlg>(&main, [&](COptionDlg* options) {
        WhenUp<QMessageBox>(options, [&](QMessageBox* box) {
            if (const auto where = ReadFromServer(options->winId()))
                optionsAt = where->Outer();
            seen = ReadBox(box, options);
        });
        static_cast<QLineEdit*>(options->Control(COptionDlg::IDC_PASS_COUNT))->setText(typed);
        static_cast<QAbstractButton*>(options->Control(COptionDlg::IDC_SAVE))->click();
        // A refused number leaves the dialog open.
        if (options->isVisible())
            options->reject();
    });
    RunOptionsDialog(&main, settings);

    QVERIFY2(seen.shown, qPrintable(seen.problem));
    QCOMPARE(seen.caption, caption);
    QVERIFY(!optionsAt.isEmpty());
    QCOMPARE(seen.owner, optionsAt);
    QVERIFY2(Centred(seen.outer, seen.owner),
             qPrintable(QStringLiteral("box %1 over %2").arg(Describe(seen.outer), Describe(seen.owner))));
}

void TestBoxPlacement::captionShownWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("language");
    const int zh = MessageBox::Chinese;
    QTest::newRow("保存设置成功!") << QStringLiteral("保存设置成功!") << QStringLiteral("操作提示") << zh;
    QTest::newRow("summary") << kSummary.arg(1).arg(1) << kCaptionFinished << zh;
    QTest::newRow("confirm stop") << kConfirmStop << kCaptionConfirm << zh;
    QTest::newRow("not a number") << QStringLiteral("请输入一个正整数。") << QStringLiteral("文件粉碎器") << zh;
    QTest::newRow("picture loader") << QStringLiteral("FindResource() Failed\t")
                                    << QStringLiteral("CPanoramaBitmap Error") << int(MessageBox::English);
}

// The caption in the box's title bar is the whole caption that a box far
// wider shows: the window manager did not have to cut it.
void TestBoxPlacement::captionShownWhole()
{
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(int, language);

    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const auto lang = MessageBox::ButtonLanguage(language);
    const BoxSeen wide =
        ShowAndRead(&dlg, QString(80, QLatin1Char('x')), caption, MessageBox::Information, MessageBox::Ok, lang);
    QVERIFY2(wide.shown, qPrintable(wide.problem));
    const QImage whole = CaptionOf(wide.titleBar);
    QVERIFY2(!whole.isNull(), "no caption in the wide box's title bar");

    const BoxSeen seen = ShowAndRead(&dlg, text, caption, MessageBox::Information, MessageBox::Ok, lang);
    QVERIFY2(seen.shown, qPrintable(seen.problem));
    qInfo("%s: box %d px wide with its frame, caption %d px in the title bar", qPrintable(caption), seen.outer.width(),
          whole.width());
    QVERIFY2(Contains(seen.titleBar, whole), qPrintable(QStringLiteral("caption cut in a box %1 px wide (%2 px of "
                                                                       "caption)")
                                                            .arg(seen.outer.width())
                                                            .arg(whole.width())));
}

// A start path that is refused is said once the main window is on the screen,
// over it, not before it exists.
void TestBoxPlacement::startPathBoxOnceTheMainWindowIsUp()
{
    // The (throwaway) home folder is never listed.
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.SetStartPath(qgetenv("HOME"));
    BoxSeen seen;
    WhenUp<QMessageBox>(&dlg, [&](QMessageBox* box) { seen = ReadBox(box, &dlg); });
    dlg.show();
    QVERIFY(QTest::qWaitFor([&] { return seen.shown; }));
    QVERIFY2(seen.shown, qPrintable(seen.problem));
    QCOMPARE(MessageBox::LastShown().caption, kCaptionNotice);
    QVERIFY(seen.ownerExposed);
    QVERIFY2(Centred(seen.outer, seen.owner),
             qPrintable(QStringLiteral("box %1 over %2").arg(Describe(seen.outer), Describe(seen.owner))));
    QCOMPARE(dlg.List().Count(), 0);
}

QTEST_MAIN(TestBoxPlacement)
#include "tst_boxplacement.moc"
