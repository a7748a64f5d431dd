/*
 * Checks what the shell menu entries do once the program they start no longer exists. One test
 * reads each entry's condition key and decodes it the way the file manager would. The condition
 * must name exactly the missing path. The other test launches entries that have no such condition
 * and expects a message naming the program, sent as a notification or written to standard error.
 * The suite starts its own dbus-daemon in initTestCase and exports a recording Notifications
 * object on it. Each test gets fresh XDG data and configuration folders from init, and
 * SetShellMenuEntries writes the entries that the tests then read or launch.
 */
#include "settings/ShellMenu.h"

#include "DesktopEntry.h"
#include "EntryLaunch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using EntryLaunch::FileManager;
// Lets FileManager be used as a QTest data column type and be read back with QFETCH.
Q_DECLARE_METATYPE(EntryLaunch::FileManager)

namespace {

// A desktop's notification daemon, as much of it as the entries use: it
// records what it is asked to show.
class Notifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Summaries of every Notify call, in arrival order; init clears them so each test sees only
    // its own.
    QStringList summaries;
    // Bodies in the same order as summaries; the tests compare these against the expected message.
    QStringList bodies;

public slots:
    // Only the summary and body are kept. The returned id is the count of bodies so far, so after
    // init's clearing the first notification gets 1, the next 2, and so on.
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(appName);
        Q_UNUSED(replacesId);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        summaries.append(summary);
        bodies.append(body);
        return uint(bodies.size());
    }
    // Advertises body support so a client sends its text in the body, where the test looks for it.
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    // Under QtDBus's adaptor convention the non-const reference parameters become D-Bus output
    // arguments, so a client asking for server information gets all four strings back.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("test");
    }
};

// The entries that cannot hide themselves name the program and this.
const QString kGone = QStringLiteral("找不到文件粉碎器的程序“%1”,它可能已被卸载,这个菜单项已无法使用。");

} // namespace

// Once the program is gone (its package removed, the entries left behind),
// each entry hides itself where its file manager can be told to, and says so
// where it cannot.
class TestProgramGone : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before all tests: starts the private bus and puts the notification service on it.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void entriesHideWithoutTheProgram_data();
    void entriesHideWithoutTheProgram();
    void entriesThatCannotHideSaySo_data();
    void entriesThatCannotHideSaySo();

private:
    // Held by unique_ptr so init can make fresh folders per test and cleanup can delete them,
    // which removes their contents.
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<QTemporaryDir> m_config;
    // The dbus-daemon child, alive from initTestCase to cleanupTestCase.
    QProcess m_bus;
    // The address the daemon printed; launched entries get it as DBUS_SESSION_BUS_ADDRESS, so
    // their notifications reach m_notifications.
    QString m_busAddress;
    // Exported on the bus in initTestCase; its connection is closed in cleanupTestCase, before the
    // object is destroyed with the test.
    Notifications m_notifications;
};

void TestProgramGone::initTestCase()
{
    // A session bus of the suite's own, with the notification service on it.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // waitForStarted fails when the executable cannot be run, so the message points at the missing
    // daemon.
    QVERIFY2(m_bus.waitForStarted(), "dbus-daemon is missing");
    // --print-address=1 writes the address to standard output; the wait lasts until a whole line
    // is there, or 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 20000);
    m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
    // A named connection, so cleanupTestCase can close it by that same name.
    QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("notifications"));
    QVERIFY(bus.isConnected());
    // ExportAllSlots makes Notify, GetCapabilities and GetServerInformation callable; the object
    // path is the one notification clients call.
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_notifications,
                               QDBusConnection::ExportAllSlots));
    // Claiming the well-known name routes clients' calls to this process.
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
}

// Closes the connection before stopping the daemon it is attached to.
void TestProgramGone::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
    // terminate sends SIGTERM; waitForFinished then reaps the child before the suite exits.
    m_bus.terminate();
    m_bus.waitForFinished();
}

// The entries are written under these variables' folders, and the tests look for them there.
void TestProgramGone::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_data->isValid() && m_config->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    // Clears the records so each test sees only the notifications it caused.
    m_notifications.summaries.clear();
    m_notifications.bodies.clear();
}

// Deleting the QTemporaryDir objects removes the folders and every entry written into them.
void TestProgramGone::cleanup()
{
    m_data.reset();
    m_config.reset();
}

// One row per program path and file manager: the group and key that hold the condition, and the
// path relative to a temporary folder.
void TestProgramGone::entriesHideWithoutTheProgram_data()
{
    QTest::addColumn<FileManager>("fm");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("program"); // inside the temporary folder
    // The second path mixes blanks, quotes, a dollar sign, semicolons, a percent sign, an
    // apostrophe and backslashes, so every reader's escaping is exercised.
    const QStringList programs = {QStringLiteral("bin/ashgrind"),
                                  QStringLiteral("我的 \"程序\" $x ;a;b 100% o'k \\/a")};
    for (const QString& program : programs) {
        // Row names are printf-style formats, so the path is passed as a UTF-8 argument rather
        // than as the format.
        const QByteArray tag = program.toUtf8();
        // Dolphin reads TryExec beside the entry's type; Nemo's Dependencies
        // is a list; caja-actions and PCManFM-Qt read TryExec like Exec, with
        // its parameters ("%%" is a percent sign).
        QTest::addRow("Dolphin, %s", tag.constData()) << FileManager::Dolphin << "Desktop Entry"
                                                      << "TryExec" << program;
        QTest::addRow("Dolphin KF5, %s", tag.constData()) << FileManager::DolphinKf5 << "Desktop Entry"
                                                          << "TryExec" << program;
        QTest::addRow("Nemo, %s", tag.constData()) << FileManager::Nemo << "Nemo Action"
                                                   << "Dependencies" << program;
        // A percent sign is read two ways there: such a path goes without.
        if (!program.contains(u'%'))
            QTest::addRow("Caja, PCManFM-Qt, %s", tag.constData()) << FileManager::SharedActions << "Desktop Entry"
                                                                   << "TryExec" << program;
    }
}

// The program is never created. Only the condition text in the entry is checked.
void TestProgramGone::entriesHideWithoutTheProgram()
{
    QFETCH(FileManager, fm);
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QString, program);

    // A fresh temporary folder gives an absolute path that exists nowhere else.
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString executable = files.path() + u'/' + program;
    // 1 means every entry was written; the other file's tests get 0 when any entry fails.
    QCOMPARE(SetShellMenuEntries(executable, true), 1);
    // ReadGroups gives an empty result when the file cannot be read or parsed, which the next
    // check rejects.
    const auto groups = DesktopEntry::ReadGroups(EntryLaunch::EntryPath(fm, m_data->path(), m_config->path()));
    QVERIFY(groups && groups->contains(group));
    const QString raw = (*groups)[group].value(key);
    // On failure the message names the key that was empty or absent.
    QVERIFY2(!raw.isEmpty(), qPrintable(key));

    // The condition names exactly the program, read as the file manager reads it.
    QString named;
    // The split is done by hand because QString::split would break "\;" apart. For example, raw
    // "x\;y;" gives the single item "x\;y", which then becomes "x;y" and is unescaped.
    if (fm == FileManager::Nemo) {
        // A list: items end with ';', "\;" is a semicolon inside one.
        QVERIFY(raw.endsWith(u';'));
        QString item;
        QStringList items;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == u'\\' && i + 1 < raw.size() && raw[i + 1] == u';') {
                item += QStringLiteral("\\;");
                ++i;
            } else if (raw[i] == u';') {
                items.append(item);
                item.clear();
            } else {
                item += raw[i];
            }
        }
        // Exactly one dependency: the program itself.
        QCOMPARE(items.size(), 1);
        // "\;" is turned back into ';' before the desktop-entry unescaping, which then handles the
        // remaining backslash escapes.
        const auto unescaped =
            DesktopEntry::UnescapeString(items.first().replace(QStringLiteral("\\;"), QStringLiteral(";")));
        QVERIFY(unescaped);
        named = *unescaped;
    } else {
        // The other readers take the whole value as one escaped string.
        const auto unescaped = DesktopEntry::UnescapeString(raw);
        QVERIFY(unescaped);
        named = *unescaped;
        // Rows with a percent sign are not generated for SharedActions, so this undoing of "%%"
        // only checks that no stray doubling was written.
        if (fm == FileManager::SharedActions)
            named.replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    // After decoding, the condition must name the full absolute path, character for character.
    QCOMPARE(named, executable);
}

// Rows cross three file managers that cannot hide an entry with three notifier setups: gdbus,
// notify-send, or none on PATH.
void TestProgramGone::entriesThatCannotHideSaySo_data()
{
    QTest::addColumn<FileManager>("fm");
    QTest::addColumn<QString>("tool");    // the only notifier on PATH
    QTest::addColumn<QString>("hint");    // how the entry is taken away
    QTest::addColumn<QString>("program"); // inside the temporary folder
    // Only this hint has a %1; the test fills it with the entry's own path.
    const QString nautilus = QStringLiteral("要去掉它,请删除“%1”。");
    const QString thunar = QStringLiteral("要去掉它,请在 Thunar 的自定义动作设置中删除它。");
    const QString shared =
        QStringLiteral("要去掉它,请删除数据文件夹中的 file-manager/actions/ashgrind-shred.desktop。");
    // gdbus and notify-send read backslashes as escapes.
    const QString program = QStringLiteral("o'k \"$x\" 100% \\n\\\\ %s/ashgrind");
    // The empty string is the row with no notifier; *tool is false only for it.
    for (const char* tool : {"gdbus", "notify-send", ""}) {
        QTest::addRow("Nautilus, %s", *tool ? tool : "no notifier")
            << FileManager::Nautilus << tool << nautilus << program;
        QTest::addRow("Thunar, %s", *tool ? tool : "no notifier") << FileManager::Thunar << tool << thunar << program;
        // In the row-name format "%%" stands for a single percent sign.
        QTest::addRow("Caja, PCManFM-Qt (a path with %%), %s", *tool ? tool : "no notifier")
            << FileManager::SharedActions << tool << shared << program;
    }
}

// Launches the entry the way its file manager would and checks the message about the missing
// program.
void TestProgramGone::entriesThatCannotHideSaySo()
{
    QFETCH(FileManager, fm);
    QFETCH(QString, tool);
    QFETCH(QString, hint);
    QFETCH(QString, program);

    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString executable = files.path() + u'/' + program;
    QCOMPARE(SetShellMenuEntries(executable, true), 1);
    // The path must not exist, so the entry finds no program to start.
    QVERIFY(!QFileInfo::exists(executable));

    // Only the notifier under test can be found.
    const QString tools = files.path() + QStringLiteral("/tools");
    // Later this folder is the entire PATH of the launched entry.
    QVERIFY(QDir().mkpath(tools));
    if (!tool.isEmpty()) {
        // Searches the test process's own PATH; a missing tool skips the row instead of failing
        // it.
        const QString found = QStandardPaths::findExecutable(tool);
        if (found.isEmpty())
            QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
        // A symlink to the real tool makes it the only notifier the entry can find.
        QVERIFY(QFile::link(found, tools + u'/' + tool));
    }

    // Builds the command the file manager would run for two selected items in the temporary
    // folder, one of them spelled like an option.
    const auto launch = EntryLaunch::LaunchFor(fm, m_data->path(), m_config->path(), files.path(),
                                               {QStringLiteral("-rf"), QStringLiteral("secret.txt")});
    QVERIFY(launch);
    QProcess process;
    // Overrides PATH and the bus address; the rest of the environment comes from Prepare.
    EntryLaunch::Prepare(process, *launch,
                         {{QStringLiteral("PATH"), tools}, {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress}});
    process.start();
    QVERIFY(process.waitForStarted());
    // The notification is answered by this process's event loop.
    QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 30000);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Whatever the notifier, the entry must end normally with status 127.
    QCOMPARE(process.exitCode(), 127);

    const QString entry = EntryLaunch::EntryPath(fm, m_data->path(), m_config->path());
    // For example, with Nautilus the message is kGone filled with the executable, followed by the
    // hint with %1 replaced by the script's path.
    const QString expected = kGone.arg(executable) + (hint.contains(QLatin1String("%1")) ? hint.arg(entry) : hint);
    // Without a notifier nothing may arrive on the bus, and the same text must appear on standard
    // error.
    if (tool.isEmpty()) {
        QVERIFY(m_notifications.bodies.isEmpty());
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()).trimmed(), expected);
    } else {
        // With a notifier there is exactly one notification, carrying the whole message as its
        // body and a fixed summary.
        QCOMPARE(m_notifications.bodies, QStringList{expected});
        QCOMPARE(m_notifications.summaries, QStringList{QStringLiteral("文件粉碎器")});
    }
}

// A QCoreApplication without GUI gives the event loop that the D-Bus service and the QTRY macros
// need.
QTEST_GUILESS_MAIN(TestProgramGone)
#include "tst_programgone.moc"
