/*
 * Tests SetShellMenuEntries, IsShellMenuRegistered and ApplyShellMenuEntries, which add or remove
 * one context-menu entry per file manager plus a shared icon. Dolphin has two locations; Nemo, the
 * Nautilus script and the Caja/PCManFM-Qt desktop file have one each, and the action is merged
 * into Thunar's uca.xml. Each test runs against fresh data, configuration and system configuration
 * folders set up by init through the XDG variables. The file helpers use lstat, so links and
 * replaced files can be seen. EntryLaunch reads the written entries back and builds the command
 * each file manager would run, so the tests check real launches as well as file contents.
 * Registration must hold only when every entry is present, unchanged and pointing at the given
 * executable.
 */
#include "settings/ShellMenu.h"

#include "DesktopEntry.h"
#include "EntryLaunch.h"
#include "common/AsOtherUser.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using EntryLaunch::FileManager;
using EntryLaunch::ThunarActionsOf;
// Needed so FileManager can be a QTest data column.
Q_DECLARE_METATYPE(EntryLaunch::FileManager)

namespace {

// Never created. Most tests only inspect what the entries say about this path.
const QString kExecutable = QStringLiteral("/opt/ashgrind/bin/ashgrind");
// Relative to the data folder, like the data entries.
const QString kIcon = QStringLiteral("icons/ashgrind-shred.png");

// Every file of ours, relative to the data folder.
const QStringList kDataEntries = {
    QStringLiteral("kio/servicemenus/ashgrind-shred.desktop"),
    QStringLiteral("kservices5/ServiceMenus/ashgrind-shred.desktop"),
    QStringLiteral("nemo/actions/ashgrind-shred.nemo_action"),
    QStringLiteral("nautilus/scripts/文件粉碎器"),
    QStringLiteral("file-manager/actions/ashgrind-shred.desktop"),
    kIcon,
};

// A user's own custom action, with an element and an attribute Thunar does
// not know, a comment, and an element holding markup characters.
const QByteArray kUserUca = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- my actions -->
<actions>
<action>
	<icon>utilities-terminal</icon>
	<name>Open Terminal Here</name>
	<submenu></submenu>
	<unique-id>1690000000000000-1</unique-id>
	<command>exo-open --working-directory %f --launch TerminalEmulator</command>
	<description>Example for a custom action &amp; &lt;more&gt;</description>
	<range></range>
	<patterns>*</patterns>
	<startup-notify/>
	<directories/>
	<x-mine flavour="strong">kept</x-mine>
</action>
</actions>
)";

// The argument list a file manager hands over, recorded by a stand-in
// executable (NUL after each argument).
const QByteArray kRecorder = "#!/bin/sh\nfor a; do printf '%s\\0' \"$a\"; done > \"$ASHGRIND_TEST_ARGS\"\n";

// A missing or unreadable file yields the marker text, which differs from any content the tests
// write, the empty one included; the Thunar copy test compares against it for a missing system
// file.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Creates the parent folders first; if that fails, open fails too. Returns true only when every
// byte was written.
bool WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// lstat reports a link itself rather than its target. It returns 0 on failure, which S_ISREG and
// S_ISFIFO reject.
mode_t Mode(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// Tells a file replaced by a new one (new inode) from one left alone; 0 when lstat fails.
ino_t Inode(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The user's action as Thunar would read it: its children, names and texts.
QList<EntryLaunch::UcaChild> UserAction(const QByteArray& document)
{
    // Picks the action by its unique-id; an empty list when it is absent, so a lost action fails
    // the comparison.
    const auto actions = ThunarActionsOf(document);
    for (const auto& action : actions) {
        if (action.first == QLatin1String("1690000000000000-1"))
            return action.second;
    }
    return {};
}

} // namespace

// Each private slot is one test, run between init and cleanup; Data and Uca turn relative names
// into paths inside the per-test folders.
class TestShellMenu : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void entriesPerFileManager_data();
    void entriesPerFileManager();
    void everyEntryStartsTheExecutable_data();
    void everyEntryStartsTheExecutable();
    void nautilusScriptReadsEveryName_data();
    void nautilusScriptReadsEveryName();
    void registeredOnlyWhenEverythingPointsHere_data();
    void registeredOnlyWhenEverythingPointsHere();
    void registeringAgainMendsAMove();
    void removeDeletesOursOnly();
    void removeWithNothingRegisteredCreatesNothing();
    void formerEntriesAreReplaced();
    void thunarMergeKeepsTheUsersActions();
    void thunarStartsFromTheSystemsActions();
    void thunarFileThatCannotBeMergedStaysAsItIs_data();
    void thunarFileThatCannotBeMergedStaysAsItIs();
    void writesReplaceFilesWhole();
    void blockedEntry_data();
    void blockedEntry();
    void linksAreRefused_data();
    void linksAreRefused();
    void specialFilesAtEntryNamesAreRefused_data();
    void specialFilesAtEntryNamesAreRefused();
    void thunarFileKeptByteForByte_data();
    void thunarFileKeptByteForByte();
    void thunarCopyMadeByTickingGoesWithUnticking_data();
    void thunarCopyMadeByTickingGoesWithUnticking();
    void unopenableEntryIsNotRegistered_data();
    void unopenableEntryIsNotRegistered();

private:
    // Absolute path of a file relative to the per-test data folder.
    QString Data(const QString& relative) const { return m_data->path() + u'/' + relative; }
    // The user's Thunar actions file, inside the per-test configuration folder.
    QString Uca() const { return m_config->path() + QStringLiteral("/Thunar/uca.xml"); }
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<QTemporaryDir> m_config;
    // The folder named by XDG_CONFIG_DIRS, where the tests put a system-wide Thunar file.
    std::unique_ptr<QTemporaryDir> m_systemConfig;
};

void TestShellMenu::init()
{
    // Fresh data and configuration folders per test; the entries follow them.
    m_data = std::make_unique<QTemporaryDir>();
    // Each folder is new per test, so entries left by one test never reach the next.
    m_config = std::make_unique<QTemporaryDir>();
    m_systemConfig = std::make_unique<QTemporaryDir>();
    QVERIFY(m_data->isValid() && m_config->isValid() && m_systemConfig->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    // A single system configuration folder, so only a file placed there can count as the system's
    // Thunar actions.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_systemConfig->path()));
    // Confirms Qt resolves the user's folders to the temporary ones before anything is written, so
    // no test writes into the real home.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), m_data->path());
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), m_config->path());
}

void TestShellMenu::cleanup()
{
    m_data.reset();
    m_config.reset();
    m_systemConfig.reset();
}

// Expected mode and key values per file manager. Nautilus and Thunar have no desktop-file keys and
// are checked separately.
void TestShellMenu::entriesPerFileManager_data()
{
    QTest::addColumn<FileManager>("fm");
    // Permission bits: 0755 where the file must be executable, 0644 for plain action files, 0600
    // for Thunar's file.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("expected"); // "group|key|value"; "@" is the command's group

    const QStringList kde = {"Desktop Entry|Type|Service",
                             "Desktop Entry|TryExec|/opt/ashgrind/bin/ashgrind",
                             "Desktop Entry|ServiceTypes|KonqPopupMenu/Plugin",
                             "Desktop Entry|MimeType|all/all;",
                             "Desktop Entry|X-KDE-Protocols|file",
                             "@|Name|文件粉碎器",
                             "@|Icon|<icon>"};
    // Both Dolphin layouts carry the same keys.
    QTest::newRow("Dolphin (KF6, KF5 5.85+)") << FileManager::Dolphin << 0755 << kde;
    QTest::newRow("Dolphin (older KF5)") << FileManager::DolphinKf5 << 0755 << kde;
    QTest::newRow("Nemo") << FileManager::Nemo << 0644
                          << QStringList{"@|Name|文件粉碎器", "@|Selection|notnone",
                                         "@|Extensions|any;", "@|Icon-Name|ashgrind-shred",
                                         "@|Active|true",     "@|Dependencies|/opt/ashgrind/bin/ashgrind;"};
    // Schemes must be present and empty in both the main and the command group.
    QTest::newRow("Caja, PCManFM-Qt") << FileManager::SharedActions << 0644
                                      << QStringList{"Desktop Entry|Type|Action", "Desktop Entry|Name|文件粉碎器",
                                                     "Desktop Entry|Icon|<icon>", "@|MimeTypes|all/all;",
                                                     "Desktop Entry|TryExec|/opt/ashgrind/bin/ashgrind",
                                                     // Caja's actions crash on a name that is not UTF-8 with it.
                                                     "Desktop Entry|Schemes|", "@|Schemes|"};
    QTest::newRow("Nautilus") << FileManager::Nautilus << 0755 << QStringList();
    QTest::newRow("Thunar") << FileManager::Thunar << 0600 << QStringList();
}

// Registers kExecutable and checks one file manager's entry: its type, mode and keys, plus the
// shared icon.
void TestShellMenu::entriesPerFileManager()
{
    QFETCH(FileManager, fm);
    QFETCH(int, mode);
    QFETCH(QStringList, expected);

    // Whatever the process's umask, the entries get the modes they need.
    const mode_t previous = ::umask(077);
    // Under umask 077 a plain creation gives at most 0700 or 0600, so getting 0755 or 0644 shows
    // the modes are set explicitly.
    const int result = SetShellMenuEntries(kExecutable, true);
    ::umask(previous);
    // The umask is restored before any check, because a failing QCOMPARE returns at once.
    QCOMPARE(result, 1);
    QVERIFY(IsShellMenuRegistered(kExecutable));

    const QString entry = EntryLaunch::EntryPath(fm, m_data->path(), m_config->path());
    // It must be a regular file, not a link or a folder.
    QVERIFY(S_ISREG(Mode(entry)));
    // Masking with 07777 keeps the permission and special bits and drops the file type.
    QCOMPARE(Mode(entry) & 07777, mode_t(mode));
    if (!expected.isEmpty()) {
        const auto groups = DesktopEntry::ReadGroups(entry);
        QVERIFY(groups);
        // The group holding the command differs per file manager; "@" rows resolve to it.
        const QString commandGroup = EntryLaunch::CommandGroup(fm, *groups);
        for (const QString& line : expected) {
            const QStringList parts = line.split(u'|');
            const QString group = parts[0] == QLatin1String("@") ? commandGroup : parts[0];
            QVERIFY2(groups->contains(group), qPrintable(group));
            QString value = parts[2];
            // The icon is expected at its absolute path inside the data folder.
            value.replace(QLatin1String("<icon>"), Data(kIcon));
            QCOMPARE((*groups)[group].value(parts[1]), value);
        }
    }
    // The Nautilus entry is a script run by sh.
    if (fm == FileManager::Nautilus)
        QVERIFY(ReadAll(entry).startsWith("#!/bin/sh\n"));
    if (fm == FileManager::Thunar) {
        // The configuration folder starts empty and there is no system file, so ours is the only
        // action; first is its unique-id.
        const auto actions = ThunarActionsOf(ReadAll(entry));
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0].first, QStringLiteral("ashgrind-shred"));
        // Flattens the action's children into "name=text" strings for the contains checks below.
        const QStringList names = [&] {
            QStringList n;
            for (const auto& child : actions[0].second)
                n.append(child.name + u'=' + child.text);
            return n;
        }();
        QVERIFY(names.contains(QStringLiteral("name=文件粉碎器")));
        QVERIFY(names.contains(QStringLiteral("icon=") + Data(kIcon)));
        QVERIFY(names.contains(QStringLiteral("patterns=*")));
        // Each of the six file-type elements must be present and empty, so the action shows for
        // folders and every kind of file.
        for (const char* type :
             {"directories", "audio-files", "image-files", "other-files", "text-files", "video-files"})
            QVERIFY2(names.contains(QLatin1String(type) + u'='), type);
    }
    // The icon is the program's own picture.
    QFile icon(QStringLiteral(":/res/128-48.png"));
    // The icon written must equal the compiled-in resource byte for byte.
    QVERIFY(icon.open(QIODevice::ReadOnly));
    QCOMPARE(ReadAll(Data(kIcon)), icon.readAll());
}

// Executable paths with characters that shells, desktop-entry Exec quoting, field codes and XML
// treat specially, each inside a fresh temporary folder.
void TestShellMenu::everyEntryStartsTheExecutable_data()
{
    QTest::addColumn<QString>("executable"); // inside the temporary folder
    QTest::newRow("plain") << QStringLiteral("bin/ashgrind");
    QTest::newRow("blanks") << QStringLiteral("my programs/ash grind");
    QTest::newRow("double quotes") << QStringLiteral("\"quoted\"/ashgrind");
    QTest::newRow("single quote") << QStringLiteral("o'brien/ashgrind");
    QTest::newRow("dollar") << QStringLiteral("$HOME/${PATH}/ashgrind");
    QTest::newRow("backslash") << QStringLiteral("back\\slash\\\\twice/ashgrind");
    QTest::newRow("backtick") << QStringLiteral("`id`/ashgrind");
    QTest::newRow("percent") << QStringLiteral("100%/%f %F %%/ashgrind");
    QTest::newRow("chinese") << QStringLiteral("用户/我的 程序/文件粉碎器");
    QTest::newRow("tab and newline") << QStringLiteral("a\tb\nc/ashgrind");
    QTest::newRow("leading dash") << QStringLiteral("-x/-ashgrind");
    QTest::newRow("everything") << QStringLiteral("我的 \"程序\" $x `y` \\z 50% o'k/ash grind");
}

// Registers a recording script at the awkward path, then launches it through every file manager's
// entry and checks the exact argument list.
void TestShellMenu::everyEntryStartsTheExecutable()
{
    QFETCH(QString, executable);

    // A stand-in at the awkward path records what each file manager starts it with.
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString program = files.path() + u'/' + executable;
    // The recording script writes its arguments, each followed by a NUL, to the file named in
    // ASHGRIND_TEST_ARGS.
    QVERIFY(WriteFile(program, kRecorder));
    // Owner-only execute is enough; the launch runs as the same user.
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(SetShellMenuEntries(program, true), 1);
    QVERIFY(IsShellMenuRegistered(program));

    // Several items, one of them named like an option, one with a line break.
    const QString folder = files.path() + QStringLiteral("/待 粉碎");
    // The items include an option-like name, quotes, a dollar sign, a field code, a backslash and
    // a line break.
    const QStringList items = {QStringLiteral("-rf"), QStringLiteral("机密 'a' \"b\" $c %F\\d.txt"),
                               QStringLiteral("two\nlines")};
    QVERIFY(QDir().mkpath(folder));
    // The record file is passed to the script through ASHGRIND_TEST_ARGS.
    const QString recorded = files.path() + QStringLiteral("/args");

    const FileManager all[] = {FileManager::Dolphin,  FileManager::DolphinKf5, FileManager::Nemo,
                               FileManager::Nautilus, FileManager::Thunar,     FileManager::SharedActions};
    for (const FileManager fm : all) {
        // The enum's number marks which file manager failed in messages.
        const QString which = QString::number(int(fm));
        // Builds the command line the file manager would produce from the entry as written in the
        // temporary folders.
        const auto launch = EntryLaunch::LaunchFor(fm, m_data->path(), m_config->path(), folder, items);
        QVERIFY2(launch, qPrintable(which));
        // Removes the previous file manager's record, so a launch that writes nothing cannot pass
        // on stale data.
        QFile::remove(recorded);
        QProcess process;
        EntryLaunch::Prepare(process, *launch, {{QStringLiteral("ASHGRIND_TEST_ARGS"), recorded}});
        process.start();
        QVERIFY2(process.waitForFinished(30000), qPrintable(which));
        QCOMPARE(process.exitCode(), 0);

        // Every launch must give "--" first, then the absolute path of each item in order.
        QStringList expected = {QStringLiteral("--")};
        for (const QString& item : items)
            expected.append(folder + u'/' + item);
        const QByteArray raw = ReadAll(recorded);
        // Each argument ends in a NUL, so chopped(1) plus split gives exactly the arguments. For
        // example, "--\0/a\0" becomes "--" and "/a".
        QVERIFY2(raw.endsWith('\0'), qPrintable(which));
        QStringList got;
        for (const QByteArray& arg : raw.chopped(1).split('\0'))
            got.append(QString::fromUtf8(arg));
        QCOMPARE(got, expected);
    }
}

// Feeds the Nautilus script the variable Nautilus sets, or plain arguments, and checks what
// reaches the executable.
void TestShellMenu::nautilusScriptReadsEveryName_data()
{
    QTest::addColumn<bool>("set");        // NAUTILUS_SCRIPT_SELECTED_URIS is set
    QTest::addColumn<QByteArray>("uris"); // its value
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected"); // after "--"
    QTest::addColumn<QStringList>("options");  // before "--"

    const QStringList names = {QStringLiteral("%F %f %%"), QStringLiteral("x")};
    QTest::newRow("escapes as GLib writes them")
        << true << QByteArray("file:///tmp/a%20b%0Ac\nfile:///tmp/%25F%20%25f%20%25%25%5Cx\n") << names
        << QStringList{QStringLiteral("/tmp/a b\nc"), QStringLiteral("/tmp/%F %f %%\\x")} << QStringList();
    // The same character given once as raw UTF-8 bytes and once percent-encoded decodes to two
    // copies of it.
    QTest::newRow("UTF-8, escaped or not") << true << QByteArray("file:///tmp/\xe6\x96\xb0%E6%96%B0\n") << names
                                           << QStringList{QStringLiteral("/tmp/新新")} << QStringList();
    // Escaped line breaks at the end of a name survive, though each URI itself ends in a line
    // break.
    QTest::newRow("a name ending in a line break") << true << QByteArray("file:///tmp/x%0A%0A\n") << names
                                                   << QStringList{QStringLiteral("/tmp/x\n\n")} << QStringList();
    // Shell characters pass through as literal text.
    QTest::newRow("shell characters") << true << QByteArray("file:///tmp/$(id)%20`id`%20'\"*?[a]-%5C\n") << names
                                      << QStringList{QStringLiteral("/tmp/$(id) `id` '\"*?[a]-\\")} << QStringList();
    // Only file URIs become paths. The others go before "--" as --uri= options, in input order and
    // still encoded.
    QTest::newRow("other URIs as options, in order")
        << true << QByteArray("trash:///x\nsftp://host/y\nfile:///ok\ntrash:///%5Cmnt%5C.Trash-0%5Cfiles%5Cz\n")
        << names << QStringList{QStringLiteral("/ok")}
        << QStringList{QStringLiteral("--uri=trash:///x"), QStringLiteral("--uri=sftp://host/y"),
                       QStringLiteral("--uri=trash:///%5Cmnt%5C.Trash-0%5Cfiles%5Cz")};
    // A URI with a truncated or invalid escape is dropped entirely, not passed half-decoded.
    QTest::newRow("broken escapes left out") << true << QByteArray("file:///a%2\nfile:///b%zz\nfile:///c\n") << names
                                             << QStringList{QStringLiteral("/c")} << QStringList();
    // Set but empty: only "--" reaches the executable.
    QTest::newRow("nothing local") << true << QByteArray("") << names << QStringList() << QStringList();
    // Unset: the script's own arguments follow "--" unchanged, option-like ones included.
    QTest::newRow("run by hand: the arguments")
        << false << QByteArray() << QStringList{"-x", "a %F b"} << QStringList{"-x", "a %F b"} << QStringList();
}

// Runs the written script directly with a controlled environment and decodes the recorded
// arguments.
void TestShellMenu::nautilusScriptReadsEveryName()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, uris);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, options);

    QTemporaryDir files;
    QVERIFY(files.isValid());
    // Quotes and a dollar sign in the path test how the script embeds the executable.
    const QString program = files.path() + QStringLiteral("/o'k \"$x\"/ashgrind");
    QVERIFY(WriteFile(program, kRecorder));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(SetShellMenuEntries(program, true), 1);

    const QString recorded = files.path() + QStringLiteral("/args");
    QProcess process;
    process.setProgram(Data(QStringLiteral("nautilus/scripts/文件粉碎器")));
    process.setArguments(arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASHGRIND_TEST_ARGS"), recorded);
    // Removing the inherited variable first keeps the unset rows independent of the runner's
    // environment.
    env.remove(QStringLiteral("NAUTILUS_SCRIPT_SELECTED_URIS"));
    if (set)
        env.insert(QStringLiteral("NAUTILUS_SCRIPT_SELECTED_URIS"), QString::fromUtf8(uris));
    process.setProcessEnvironment(env);
    process.start();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);

    QStringList got;
    const QByteArray raw = ReadAll(recorded);
    QVERIFY(raw.endsWith('\0'));
    for (const QByteArray& arg : raw.chopped(1).split('\0'))
        got.append(QString::fromUtf8(arg));
    // Expected layout: options, then "--", then the decoded paths.
    QCOMPARE(got, options + QStringList{QStringLiteral("--")} + expected);
}

// Each row is a verb followed by an optional target relative to the data folder.
void TestShellMenu::registeredOnlyWhenEverythingPointsHere_data()
{
    // A change from outside, after registering kExecutable; each one leaves
    // something the file managers would not show, or show for another program.
    QTest::addColumn<QString>("change");
    // Each data file is either deleted or changed by one appended byte.
    for (const QString& entry : kDataEntries) {
        QTest::addRow("%s missing", qPrintable(entry)) << QStringLiteral("remove ") + entry;
        QTest::addRow("%s edited", qPrintable(entry)) << QStringLiteral("append ") + entry;
    }
    // Without the execute bit this entry does not count.
    QTest::newRow("Dolphin entry not executable") << "chmod kio/servicemenus/ashgrind-shred.desktop";
    QTest::newRow("Nautilus script not executable") << QStringLiteral("chmod nautilus/scripts/文件粉碎器");
    QTest::newRow("Thunar file missing") << "thunar-remove";
    QTest::newRow("Thunar action missing") << "thunar-user-only";
    QTest::newRow("Thunar action twice") << "thunar-twice";
    QTest::newRow("Thunar action elsewhere") << "thunar-elsewhere";
    QTest::newRow("every entry elsewhere") << "elsewhere";
    QTest::newRow("an entry of an earlier version beside") << "former";
}

// Registers, applies one outside change, expects registration to be lost, then expects a new tick
// to restore it.
void TestShellMenu::registeredOnlyWhenEverythingPointsHere()
{
    QFETCH(QString, change);
    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    QVERIFY(IsShellMenuRegistered(kExecutable));
    // A registration holds for one path only.
    QVERIFY(!IsShellMenuRegistered(QStringLiteral("/opt/ashgrind/bin/ashgrind2")));

    // The verb is the first word; the target is everything after the first blank.
    const QString what = change.section(u' ', 0, 0);
    const QString target = Data(change.section(u' ', 1));
    // Read before any change, for the Thunar variants that derive a new file from it.
    const QByteArray uca = ReadAll(Uca());
    if (what == QLatin1String("remove")) {
        QVERIFY(QFile::remove(target));
    } else if (what == QLatin1String("append")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::Append));
        file.write("\n");
    } else if (what == QLatin1String("chmod")) {
        // 0644 removes every execute bit.
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0644) == 0);
    } else if (what == QLatin1String("thunar-remove")) {
        QVERIFY(QFile::remove(Uca()));
    } else if (what == QLatin1String("thunar-user-only")) {
        QVERIFY(WriteFile(Uca(), kUserUca));
    } else if (what == QLatin1String("thunar-twice")) {
        // 9 is the length of "</action>". start must be above 0 because the XML declaration comes
        // first; the copy is inserted after the first action.
        const qsizetype start = uca.indexOf("<action>");
        const qsizetype end = uca.indexOf("</action>") + 9;
        QVERIFY(start > 0 && end > start);
        QByteArray twice = uca;
        twice.insert(end, "\n" + uca.mid(start, end - start));
        QVERIFY(WriteFile(Uca(), twice));
    } else if (what == QLatin1String("thunar-elsewhere")) {
        QByteArray moved = uca;
        // Points our action's command at another path.
        moved.replace("/opt/ashgrind/bin/ashgrind", "/usr/bin/ashgrind");
        QVERIFY(moved != uca);
        QVERIFY(WriteFile(Uca(), moved));
    } else if (what == QLatin1String("elsewhere")) {
        // A full registration for another executable replaces every entry.
        QCOMPARE(SetShellMenuEntries(QStringLiteral("/usr/bin/ashgrind"), true), 1);
    } else if (what == QLatin1String("former")) {
        // A leftover entry from the earlier layout is enough to lose registration.
        QVERIFY(WriteFile(Data(QStringLiteral("nemo/actions/ashgrind-shred-file.nemo_action")), "[Nemo Action]\n"));
    }
    QVERIFY(!IsShellMenuRegistered(kExecutable));

    // Saving with the box ticked writes them all again.
    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    // Every kind of change above is mended by ticking again.
    QVERIFY(IsShellMenuRegistered(kExecutable));
}

// Registering a new path replaces the old one: one Thunar action, and the Dolphin entry starts the
// moved executable.
void TestShellMenu::registeringAgainMendsAMove()
{
    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    const QString moved = QStringLiteral("/usr/local/bin/ashgrind");
    QVERIFY(!IsShellMenuRegistered(moved));
    QCOMPARE(SetShellMenuEntries(moved, true), 1);
    QVERIFY(IsShellMenuRegistered(moved));
    QVERIFY(!IsShellMenuRegistered(kExecutable));
    QCOMPARE(ThunarActionsOf(ReadAll(Uca())).size(), 1);
    const auto launch = EntryLaunch::LaunchFor(FileManager::Dolphin, m_data->path(), m_config->path(),
                                               QStringLiteral("/x"), {QStringLiteral("y")});
    QVERIFY(launch);
    // program is the executable the launch would start.
    QCOMPARE(launch->program, moved);
}

// Neighbours with similar names must survive unticking, as must the user's own Thunar action.
void TestShellMenu::removeDeletesOursOnly()
{
    const QStringList others = {QStringLiteral("kio/servicemenus/other.desktop"),
                                QStringLiteral("kio/servicemenus/ashgrind-shred.desktop.orig"),
                                QStringLiteral("nemo/actions/other.nemo_action"),
                                QStringLiteral("nautilus/scripts/文件粉碎器 (mine)"),
                                QStringLiteral("file-manager/actions/other.desktop"),
                                QStringLiteral("icons/other.png")};
    for (const QString& other : others)
        QVERIFY(WriteFile(Data(other), other.toUtf8()));
    // The user's Thunar file is there before registering, so ours is merged into it.
    QVERIFY(WriteFile(Uca(), kUserUca));

    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    QVERIFY(IsShellMenuRegistered(kExecutable));
    QCOMPARE(SetShellMenuEntries(kExecutable, false), 1);
    QVERIFY(!IsShellMenuRegistered(kExecutable));
    // Each of our data files, the icon included, is gone after unticking.
    for (const QString& entry : kDataEntries)
        QVERIFY2(!QFileInfo::exists(Data(entry)), qPrintable(entry));
    for (const QString& other : others)
        QCOMPARE(ReadAll(Data(other)), other.toUtf8());
    // The user's action is back on its own, as Thunar reads it.
    const auto actions = ThunarActionsOf(ReadAll(Uca()));
    QCOMPARE(actions.size(), 1);
    // Compared as Thunar reads it: children, names and texts.
    QCOMPARE(actions[0].second, UserAction(kUserUca));
}

// Unticking with nothing registered must create no folders and leave the user's Thunar file
// untouched.
void TestShellMenu::removeWithNothingRegisteredCreatesNothing()
{
    QCOMPARE(SetShellMenuEntries(kExecutable, false), 1);
    // Hidden is included so a created dot-folder would also be seen.
    const auto flags = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
    QCOMPARE(QDir(m_data->path()).entryList(flags), QStringList());
    QCOMPARE(QDir(m_config->path()).entryList(flags), QStringList());
    QVERIFY(!IsShellMenuRegistered(kExecutable));

    // A user's Thunar file without our action is not even rewritten.
    QVERIFY(WriteFile(Uca(), kUserUca));
    // An unchanged inode shows the file was not replaced by a rewrite with equal bytes.
    const ino_t inode = Inode(Uca());
    QCOMPARE(SetShellMenuEntries(kExecutable, false), 1);
    QCOMPARE(ReadAll(Uca()), kUserUca);
    QCOMPARE(Inode(Uca()), inode);
}

// Entries of the earlier two-entry layout are deleted by ticking.
void TestShellMenu::formerEntriesAreReplaced()
{
    // An earlier version wrote one entry for folders and one for files.
    const QStringList former = {QStringLiteral("kio/servicemenus/ashgrind-shred-folder.desktop"),
                                QStringLiteral("kio/servicemenus/ashgrind-shred-file.desktop"),
                                QStringLiteral("nemo/actions/ashgrind-shred-folder.nemo_action"),
                                QStringLiteral("nemo/actions/ashgrind-shred-file.nemo_action")};
    // Only the names matter, so minimal content is enough.
    for (const QString& entry : former)
        QVERIFY(WriteFile(Data(entry), "[Desktop Entry]\n"));
    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    for (const QString& entry : former)
        QVERIFY2(!QFileInfo::exists(Data(entry)), qPrintable(entry));
    QVERIFY(IsShellMenuRegistered(kExecutable));
}

void TestShellMenu::thunarMergeKeepsTheUsersActions()
{
    QVERIFY(WriteFile(Uca(), kUserUca));
    // The user's mode must survive the rewrite.
    QVERIFY(::chmod(QFile::encodeName(Uca()).constData(), 0640) == 0);

    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    // A second tick must not add a second action of ours.
    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1); // still one of ours
    const QByteArray merged = ReadAll(Uca());
    auto actions = ThunarActionsOf(merged);
    QCOMPARE(actions.size(), 2);
    // The user's action stays first; ours is appended after it.
    QCOMPARE(actions[0].second, UserAction(kUserUca));
    QCOMPARE(actions[1].first, QStringLiteral("ashgrind-shred"));
    // The comment, the unknown element and its attribute, and the escaped markup must all remain
    // verbatim.
    QVERIFY(merged.contains("<!-- my actions -->"));
    QVERIFY(merged.contains("<x-mine flavour=\"strong\">kept</x-mine>"));
    QVERIFY(merged.contains("&amp; &lt;more&gt;"));
    QCOMPARE(Mode(Uca()) & 07777, mode_t(0640));

    QCOMPARE(SetShellMenuEntries(kExecutable, false), 1);
    const QByteArray removed = ReadAll(Uca());
    actions = ThunarActionsOf(removed);
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions[0].second, UserAction(kUserUca));
    QVERIFY(removed.contains("<x-mine flavour=\"strong\">kept</x-mine>"));
    // No trace of ours remains after unticking.
    QVERIFY(!removed.contains("ashgrind"));
    // Removed cleanly: no gap where ours was.
    QVERIFY(!removed.contains("\n\n"));
}

// Ticking with no user file starts from the system's actions; the system file itself stays
// unchanged.
void TestShellMenu::thunarStartsFromTheSystemsActions()
{
    // Without a file of the user's, Thunar shows the system's actions; a new
    // file keeps them beside ours.
    QVERIFY(WriteFile(m_systemConfig->path() + QStringLiteral("/Thunar/uca.xml"), kUserUca));
    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    const auto actions = ThunarActionsOf(ReadAll(Uca()));
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0].second, UserAction(kUserUca));
    // A newly created Thunar file gets mode 0600.
    QCOMPARE(Mode(Uca()) & 07777, mode_t(0600));
    QCOMPARE(ReadAll(m_systemConfig->path() + QStringLiteral("/Thunar/uca.xml")), kUserUca);
}

// Thunar files the merge refuses: unparsable, cut short, wrong root, trailing content, empty, or a
// link.
void TestShellMenu::thunarFileThatCannotBeMergedStaysAsItIs_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("link"); // uca.xml is a link to a file holding content
    QTest::newRow("not well-formed") << QByteArray("<actions><action><name>x</action></actions>") << false;
    QTest::newRow("cut short") << kUserUca.left(kUserUca.size() / 2) << false;
    QTest::newRow("another root") << QByteArray("<?xml version=\"1.0\"?>\n<things></things>\n") << false;
    // Content after the root element makes the document unacceptable even though its first part
    // parses.
    QTest::newRow("trailing garbage") << kUserUca + "<actions/>" << false;
    QTest::newRow("empty") << QByteArray() << false;
    // Valid content, refused only because uca.xml is a symlink.
    QTest::newRow("a link to the user's file") << kUserUca << true;
}

// In both directions Thunar's part fails while every other entry follows the tick.
void TestShellMenu::thunarFileThatCannotBeMergedStaysAsItIs()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, link);

    const QString real = m_config->path() + QStringLiteral("/dotfiles/uca.xml");
    // For the link row the content goes into the real file, and uca.xml becomes a symlink to it.
    QVERIFY(WriteFile(link ? real : Uca(), content));
    if (link)
        QVERIFY(QDir().mkpath(QFileInfo(Uca()).path()) && QFile::link(real, Uca()));

    for (const bool on : {true, false}) {
        // Thunar's entry fails and says so; every other entry is done.
        QCOMPARE(SetShellMenuEntries(kExecutable, on), 0);
        // The content is unchanged, and a link stays a link.
        QCOMPARE(ReadAll(link ? real : Uca()), content);
        QCOMPARE(QFileInfo(Uca()).isSymLink(), link);
        for (const QString& entry : kDataEntries)
            QCOMPARE(QFileInfo::exists(Data(entry)), on);
        QVERIFY(!IsShellMenuRegistered(kExecutable));
    }
}

// Detected with a hard link: the old name's content is replaced by a new file, while the hard link
// still holds the original.
void TestShellMenu::writesReplaceFilesWhole()
{
    // Each file is replaced by a new one under its name (written aside, then
    // renamed): an old version held through a second link keeps its bytes, so
    // no reader and no crash ever sees a file half written.
    QVERIFY(WriteFile(Uca(), kUserUca));
    const QString held = m_config->path() + QStringLiteral("/held.xml");
    // A second hard link to the same inode holds the user's original bytes.
    QCOMPARE(::link(QFile::encodeName(Uca()).constData(), QFile::encodeName(held).constData()), 0);
    const ino_t before = Inode(Uca());

    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    QCOMPARE(ReadAll(held), kUserUca);
    // A new inode under the same name shows the file was replaced, not edited in place.
    QVERIFY(Inode(Uca()) != before);

    // The first data entry is Dolphin's, whose content changes when the executable changes.
    const QString entry = Data(kDataEntries.first());
    const QString entryHeld = m_data->path() + QStringLiteral("/held.desktop");
    QCOMPARE(::link(QFile::encodeName(entry).constData(), QFile::encodeName(entryHeld).constData()), 0);
    const QByteArray first = ReadAll(entry);
    QCOMPARE(SetShellMenuEntries(QStringLiteral("/usr/bin/ashgrind"), true), 1);
    QCOMPARE(ReadAll(entryHeld), first);
    QVERIFY(ReadAll(entry) != first);
}

// Each data entry blocked by a folder, with the tick on and off.
void TestShellMenu::blockedEntry_data()
{
    // A folder sitting at an entry's name can be neither replaced nor unlinked.
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("blocked");
    for (const bool on : {true, false}) {
        for (const QString& entry : kDataEntries)
            QTest::addRow("%s, %s", on ? "on" : "off", qPrintable(entry)) << on << entry;
    }
}

// The blocked entry fails while every other entry follows on.
void TestShellMenu::blockedEntry()
{
    QFETCH(bool, on);
    QFETCH(QString, blocked);

    // A folder at the entry's name, with a file inside so it is not empty.
    QVERIFY(WriteFile(Data(blocked) + QStringLiteral("/inside"), "x"));
    QCOMPARE(SetShellMenuEntries(kExecutable, on), 0);
    QVERIFY(!IsShellMenuRegistered(kExecutable));
    // The folder and its contents stay as they were.
    QCOMPARE(ReadAll(Data(blocked) + QStringLiteral("/inside")), QByteArray("x"));
    // Every other entry was done all the same.
    for (const QString& entry : kDataEntries) {
        if (entry != blocked)
            QCOMPARE(QFileInfo(Data(entry)).isFile(), on);
    }
    // One action after ticking; after unticking nothing of ours is left in Thunar's file.
    QCOMPARE(ThunarActionsOf(ReadAll(Uca())).size(), on ? 1 : 0);
}

void TestShellMenu::linksAreRefused_data()
{
    // A link anywhere below the user's folders, as a dotfiles manager makes
    // them: "config:" is below the configuration folder, the rest below the
    // data folder. It points at a folder or file outside; the entry through it
    // is refused and reported, and nothing outside changes.
    QTest::addColumn<QString>("link");
    // Folder rows name our file inside the linked folder; file rows leave entry empty.
    QTest::addColumn<bool>("folder"); // the link leads to a folder (else to a file)
    QTest::addColumn<QString>("fileManager");
    QTest::addColumn<QString>("entry"); // our file's name inside a linked folder
    // The row name is the link's path; entry defaults to empty for file links.
    const auto add = [](const char* link, bool folder, const char* fm, const char* entry = "") {
        QTest::newRow(link) << QString::fromUtf8(link) << folder << QString::fromUtf8(fm) << QString::fromUtf8(entry);
    };
    add("kio/servicemenus", true, "Dolphin", "ashgrind-shred.desktop");
    add("kio", true, "Dolphin", "servicemenus/ashgrind-shred.desktop");
    add("kservices5/ServiceMenus", true, "Dolphin", "ashgrind-shred.desktop");
    add("nemo/actions", true, "Nemo", "ashgrind-shred.nemo_action");
    add("nemo", true, "Nemo", "actions/ashgrind-shred.nemo_action");
    add("nautilus/scripts", true, "Nautilus", "文件粉碎器");
    add("file-manager/actions", true, "Caja、PCManFM-Qt", "ashgrind-shred.desktop");
    add("icons", true, "菜单项图标", "ashgrind-shred.png");
    // "config:" places the link under the configuration folder instead of the data folder.
    add("config:Thunar", true, "Thunar", "uca.xml");
    add("kio/servicemenus/ashgrind-shred.desktop", false, "Dolphin");
    add("nemo/actions/ashgrind-shred.nemo_action", false, "Nemo");
    add("nautilus/scripts/文件粉碎器", false, "Nautilus");
    add("file-manager/actions/ashgrind-shred.desktop", false, "Caja、PCManFM-Qt");
    add("icons/ashgrind-shred.png", false, "菜单项图标");
    add("config:Thunar/uca.xml", false, "Thunar");
}

// Puts one symlink where an entry or one of its folders would be and checks that both ticking and
// unticking refuse it.
void TestShellMenu::linksAreRefused()
{
    QFETCH(QString, link);
    QFETCH(bool, folder);
    QFETCH(QString, fileManager);
    QFETCH(QString, entry);

    // "config:" is 7 characters; the rest is relative to the configuration folder.
    const QString at = link.startsWith(QLatin1String("config:")) ? m_config->path() + u'/' + link.mid(7) : Data(link);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    // A folder for folder rows, or a file holding "keep me" for file rows.
    const QString target = outside.path() + (folder ? QStringLiteral("/target") : QStringLiteral("/victim"));
    if (folder)
        QVERIFY(QDir().mkpath(target));
    else
        QVERIFY(WriteFile(target, "keep me"));
    QVERIFY(QDir().mkpath(QFileInfo(at).path()));
    QVERIFY(QFile::link(target, at));
    // Lists every path and its content below the outside folder, so comparing two lists exposes
    // any write through the link.
    const auto outsideNow = [&] {
        QStringList found;
        QDirIterator it(outside.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            found.append(path + u'=' + QString::fromUtf8(ReadAll(path)));
        }
        return found;
    };
    const QStringList before = outsideNow();

    // Exactly one failure: from this file manager, of kind Link, at the link's path. The link
    // stays, nothing outside changes, and the program is not registered.
    const auto refused = [&](bool on) {
        const ShellMenuReport report = ApplyShellMenuEntries(kExecutable, on);
        QCOMPARE(report.failures.size(), 1);
        QCOMPARE(report.failures[0].fileManager, fileManager);
        QCOMPARE(report.failures[0].problem, EntryProblem::Link);
        QCOMPARE(report.failures[0].path, at);
        QVERIFY(QFileInfo(at).isSymLink());
        QCOMPARE(outsideNow(), before);
        QVERIFY(!IsShellMenuRegistered(kExecutable));
    };
    refused(true);
    // A failing QCOMPARE inside the lambda returns only from the lambda, so the test stops here.
    if (QTest::currentTestFailed())
        return;
    // A link to a file is refused when unticking too.
    if (!folder) {
        refused(false);
        return;
    }
    // Removing where the link leads to nothing of ours needs no writing...
    QCOMPARE(ApplyShellMenuEntries(kExecutable, false).failures.size(), 0);
    QCOMPARE(outsideNow(), before);
    // ... but an entry of ours there stays, and the report says why.
    QVERIFY(WriteFile(target + u'/' + entry, "theirs"));
    const QStringList withEntry = outsideNow();
    // This time the removal is reported as a Link failure.
    const ShellMenuReport report = ApplyShellMenuEntries(kExecutable, false);
    QCOMPARE(report.failures.size(), 1);
    QCOMPARE(report.failures[0].fileManager, fileManager);
    QCOMPARE(report.failures[0].problem, EntryProblem::Link);
    // The file written outside is still there.
    QCOMPARE(outsideNow(), withEntry);
}

// Entries whose FIFO case is checked, each with the file manager name the report should give.
void TestShellMenu::specialFilesAtEntryNamesAreRefused_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("fileManager");
    QTest::newRow("Nemo") << "nemo/actions/ashgrind-shred.nemo_action"
                          << "Nemo";
    QTest::newRow("Nautilus") << "nautilus/scripts/文件粉碎器"
                              << "Nautilus";
    QTest::newRow("Thunar") << "config:Thunar/uca.xml"
                            << "Thunar";
}

// A FIFO where an entry would be is never opened (no hang) and never
// replaced or removed.
void TestShellMenu::specialFilesAtEntryNamesAreRefused()
{
    // The "config:" prefix is resolved as in linksAreRefused.
    QFETCH(QString, entry);
    QFETCH(QString, fileManager);
    const QString at =
        entry.startsWith(QLatin1String("config:")) ? m_config->path() + u'/' + entry.mid(7) : Data(entry);
    QVERIFY(QDir().mkpath(QFileInfo(at).path()));
    // Opening a FIFO for reading would block until a writer appeared.
    QCOMPARE(::mkfifo(QFile::encodeName(at).constData(), 0600), 0);
    // Both directions report the FIFO and leave it in place.
    for (const bool on : {true, false}) {
        const ShellMenuReport report = ApplyShellMenuEntries(kExecutable, on);
        QCOMPARE(report.failures.size(), 1);
        QCOMPARE(report.failures[0].fileManager, fileManager);
        // NotRegular, as distinct from the Link kind above.
        QCOMPARE(report.failures[0].problem, EntryProblem::NotRegular);
        QVERIFY(S_ISFIFO(Mode(at)));
    }
}

// Spellings of a valid Thunar file whose bytes must survive a tick and untick.
void TestShellMenu::thunarFileKeptByteForByte_data()
{
    // The user's file as Thunar, an editor or a tool may have spelt it.
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("as Thunar writes it") << kUserUca;
    QTest::newRow("declaration, comments and blank lines")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<!-- mine -->\n<!-- two -->\n<actions>\n"
                      "<action><name>a</name><unique-id>1</unique-id></action>\n\n</actions>\n<!-- after -->\n");
    // Entities, character references, CDATA, self-closing and empty elements, and both quote
    // styles for attributes.
    QTest::newRow("entities and empty elements spelt both ways")
        << QByteArray("<actions>\n<action>\n\t<name>&quot;q&quot; \"q\" &#x41; &apos;</name>\n\t<submenu></submenu>\n"
                      "\t<range/>\n\t<patterns a='1' b=\"2\">*</patterns>\n\t<x><![CDATA[<y>&]]></x>\n</action>\n"
                      "</actions>\n");
    QTest::newRow("Windows line breaks") << QByteArray(
        "<?xml version=\"1.0\"?>\r\n<actions>\r\n<action><name>a</name></action>\r\n</actions>\r\n");
    QTest::newRow("one line, no final line break") << QByteArray("<actions><action><name>a</name></action></actions>");
    QTest::newRow("indented") << QByteArray("<actions>\n  <action>\n    <name>a</name>\n  </action>\n  </actions>\n");
    // The byte order mark must be kept too.
    QTest::newRow("byte order mark") << QByteArray(
        "\xEF\xBB\xBF<actions>\n<action><name>a</name></action>\n</actions>\n");
    // An actions element with no action at all.
    QTest::newRow("empty root") << QByteArray("<actions>\n</actions>\n");
}

// Only our action is added or taken out: every other byte stays, and
// unticking gives the very file back.
void TestShellMenu::thunarFileKeptByteForByte()
{
    // Ticks, checks that cutting ours out gives the document back, then unticks and expects the
    // exact bytes.
    QFETCH(QByteArray, document);
    QVERIFY(WriteFile(Uca(), document));

    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    const QByteArray ticked = ReadAll(Uca());
    const auto actions = ThunarActionsOf(ticked);
    QVERIFY(!actions.isEmpty());
    // Ours is appended last.
    QCOMPARE(actions.last().first, QStringLiteral("ashgrind-shred"));
    // Ours is whole lines of its own: cut out, the rest is the user's file.
    const qsizetype idAt = ticked.indexOf("<unique-id>ashgrind-shred</unique-id>");
    qsizetype begin = ticked.lastIndexOf("<action>", idAt);
    qsizetype end = ticked.indexOf("</action>", idAt) + 9;
    QVERIFY(begin >= 0 && end > begin);
    // With the line break after it, or before it where an end tag follows.
    if (ticked.mid(end).startsWith("\n"))
        ++end;
    else
        --begin;
    // What remains after cutting must equal the original, byte for byte.
    QCOMPARE(ticked.left(begin) + ticked.mid(end), document);

    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    // A second tick leaves the file byte-identical.
    QCOMPARE(ReadAll(Uca()), ticked);
    QCOMPARE(SetShellMenuEntries(kExecutable, false), 1);
    // Unticking restores exactly the user's document.
    QCOMPARE(ReadAll(Uca()), document);
}

// Whether unticking deletes a Thunar file that ticking created.
void TestShellMenu::thunarCopyMadeByTickingGoesWithUnticking_data()
{
    QTest::addColumn<bool>("system"); // the system has actions of its own
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("kept"); // the file is still there after unticking
    QTest::newRow("system's actions, unchanged") << true << "" << false;
    QTest::newRow("no system actions, unchanged") << false << "" << false;
    // A second tick must not make the file look changed by the user.
    QTest::newRow("ticked twice, unchanged") << true << "tick" << false;
    QTest::newRow("the user added an action") << true << "edit" << true;
    // A file the user had before ticking is never deleted.
    QTest::newRow("the file was the user's before") << true << "users" << true;
}

// A Thunar file that ticking made (from the system's actions) is the
// program's: unticking removes it again, unless the user has changed it.
void TestShellMenu::thunarCopyMadeByTickingGoesWithUnticking()
{
    // Ticks, optionally ticks again or edits, then unticks and checks whether the user file
    // remains.
    QFETCH(bool, system);
    QFETCH(QString, meanwhile);
    QFETCH(bool, kept);
    if (system)
        QVERIFY(WriteFile(m_systemConfig->path() + QStringLiteral("/Thunar/uca.xml"), kUserUca));
    // Here the user file existed before the first tick.
    if (meanwhile == QLatin1String("users"))
        QVERIFY(WriteFile(Uca(), kUserUca));

    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    if (meanwhile == QLatin1String("tick"))
        QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    // What the file should hold after unticking if it is kept: the system's actions, or an empty
    // actions document when there was no system file.
    QByteArray expected =
        system ? kUserUca : QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n");
    if (meanwhile == QLatin1String("edit")) {
        QByteArray edited = ReadAll(Uca());
        // A user's action inserted before the closing tag, as an edit would.
        const QByteArray mine = "<action><name>mine</name><unique-id>2</unique-id></action>\n";
        edited.insert(edited.lastIndexOf("</actions>"), mine);
        QVERIFY(WriteFile(Uca(), edited));
        // The same insertion in the expected content keeps it matched.
        expected.insert(expected.lastIndexOf("</actions>"), mine);
    }
    QCOMPARE(SetShellMenuEntries(kExecutable, false), 1);
    QCOMPARE(QFileInfo::exists(Uca()), kept);
    if (kept)
        QCOMPARE(ReadAll(Uca()), expected);
    // The system file must be unchanged; when there was none, ReadAll gives its marker.
    QCOMPARE(ReadAll(m_systemConfig->path() + QStringLiteral("/Thunar/uca.xml")),
             system ? kUserUca : QByteArray("<unreadable>"));
}

// Whether an entry the other user cannot write still counts as registered.
void TestShellMenu::unopenableEntryIsNotRegistered_data()
{
    // kDataEntries[2] is Nemo's entry.
    QTest::addColumn<bool>("othersEntry"); // Nemo's entry stays another user's (readable, not writable)
    QTest::addColumn<bool>("registered");
    QTest::newRow("every entry the user's") << false << true;
    QTest::newRow("an entry the user cannot change") << true << false;
}

// The entries count only when they can be opened for reading and writing.
// Root opens anything: the look-up runs as another user, who owns them.
void TestShellMenu::unopenableEntryIsNotRegistered()
{
    // Registers as root, gives the folders to another user, and checks registration from that
    // user's side.
    QFETCH(bool, othersEntry);
    QFETCH(bool, registered);
    // Only root can change owners and act as another user.
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    QVERIFY(GiveToOtherUser(QFile::encodeName(m_data->path()).constData()));
    QVERIFY(GiveToOtherUser(QFile::encodeName(m_config->path()).constData()));
    if (othersEntry)
        QCOMPARE(::chown(QFile::encodeName(Data(kDataEntries[2])).constData(), 0, 0), 0);
    // The lambda's 0 or 1 comes back as the result of the check run as the other user.
    const int found = RunAsOtherUser([] { return IsShellMenuRegistered(kExecutable) ? 1 : 0; });
    QCOMPARE(found, registered ? 1 : 0);
}

// Runs the suite on a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestShellMenu)
#include "tst_shellmenu.moc"
