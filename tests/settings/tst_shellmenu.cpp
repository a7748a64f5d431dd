#include "settings/ShellMenu.h"

#include "DesktopEntry.h"
#include "common/AsOtherUser.h"
#include "common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kKdeFolderEntry = QStringLiteral("kio/servicemenus/ashgrind-shred-folder.desktop");
const QString kKdeFileEntry = QStringLiteral("kio/servicemenus/ashgrind-shred-file.desktop");
const QString kNemoFolderEntry = QStringLiteral("nemo/actions/ashgrind-shred-folder.nemo_action");
const QString kNemoFileEntry = QStringLiteral("nemo/actions/ashgrind-shred-file.nemo_action");
const QStringList kAllEntries = {kKdeFolderEntry, kKdeFileEntry, kNemoFolderEntry, kNemoFileEntry};

const QString kExecutable = QStringLiteral("/opt/ashgrind/bin/ashgrind");
const QString kItem = QStringLiteral("/home/someone/a file.txt");

// The group holding the command: Nemo's one group, or the KDE entry's action.
QString CommandGroup(const QString& path)
{
    if (path.endsWith(QLatin1String(".nemo_action")))
        return QStringLiteral("Nemo Action");
    const auto groups = DesktopEntry::ReadGroups(path);
    if (!groups)
        return QString();
    const QString actions = groups->value(QStringLiteral("Desktop Entry")).value(QStringLiteral("Actions"));
    return QStringLiteral("Desktop Action ") + actions.section(u';', 0, 0);
}

} // namespace

class TestShellMenu : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void entriesDescribeTheVerbs_data();
    void entriesDescribeTheVerbs();
    void registerTwiceRewrites();
    void removeDeletesEverything();
    void removeWithNothingRegisteredCreatesNothing();
    void registrationNeedsTheFolderEntry();
    void kdeEntriesAreExecutable();
    void execRoundTrips_data();
    void execRoundTrips();
    void unrelatedFilesUntouched();
    void blockedVerb_data();
    void blockedVerb();
    void linkAtEntryNameIsNeverFollowed();
    void unopenableFolderEntryIsNotRegistered_data();
    void unopenableFolderEntryIsNotRegistered();

private:
    QString Entry(const QString& relative) const { return m_home->path() + u'/' + relative; }
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestShellMenu::init()
{
    // A fresh data folder per test; the entries' location follows it.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path()));
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), m_home->path());
}

void TestShellMenu::cleanup()
{
    m_home.reset();
}

void TestShellMenu::entriesDescribeTheVerbs_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("expected"); // "group|key|value"

    const QStringList kde = {"Desktop Entry|Type|Service", "Desktop Entry|ServiceTypes|KonqPopupMenu/Plugin",
                             "Desktop Entry|X-KDE-Protocols|file", "Desktop Entry|X-KDE-Priority|TopLevel",
                             "@|Name|文件粉碎器"};
    const QStringList nemo = {"Nemo Action|Name|文件粉碎器", "Nemo Action|Selection|s"};
    QTest::newRow("KDE folders") << kKdeFolderEntry << kde + QStringList{"Desktop Entry|MimeType|inode/directory;"};
    QTest::newRow("KDE files") << kKdeFileEntry << kde + QStringList{"Desktop Entry|MimeType|all/allfiles;"};
    QTest::newRow("Nemo folders") << kNemoFolderEntry << nemo + QStringList{"Nemo Action|Extensions|dir;"};
    QTest::newRow("Nemo files") << kNemoFileEntry << nemo + QStringList{"Nemo Action|Extensions|nodirs;"};
}

void TestShellMenu::entriesDescribeTheVerbs()
{
    QFETCH(QString, entry);
    QFETCH(QStringList, expected);

    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    const QString path = Entry(entry);
    const auto groups = DesktopEntry::ReadGroups(path);
    QVERIFY(groups);
    const QString commandGroup = CommandGroup(path);
    for (const QString& line : expected) {
        const QStringList parts = line.split(u'|');
        const QString group = parts[0] == QLatin1String("@") ? commandGroup : parts[0];
        QVERIFY2(groups->contains(group), qPrintable(group));
        QCOMPARE((*groups)[group].value(parts[1]), parts[2]);
    }
    QCOMPARE(DesktopEntry::CommandFor(path, commandGroup, kItem), (QStringList{kExecutable, kItem}));
    QVERIFY(IsShellMenuRegistered());
}

void TestShellMenu::registerTwiceRewrites()
{
    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    const QString moved = QStringLiteral("/usr/local/bin/ashgrind");
    QCOMPARE(SetShellMenuEntries(moved, true), 1);
    for (const QString& entry : kAllEntries) {
        const QString path = Entry(entry);
        QCOMPARE(DesktopEntry::CommandFor(path, CommandGroup(path), kItem), (QStringList{moved, kItem}));
    }
    QVERIFY(IsShellMenuRegistered());
}

void TestShellMenu::removeDeletesEverything()
{
    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    QVERIFY(IsShellMenuRegistered());
    QCOMPARE(SetShellMenuEntries(kExecutable, false), 1);
    for (const QString& entry : kAllEntries)
        QVERIFY2(!QFileInfo::exists(Entry(entry)), qPrintable(entry));
    QVERIFY(!IsShellMenuRegistered());
}

void TestShellMenu::removeWithNothingRegisteredCreatesNothing()
{
    QCOMPARE(SetShellMenuEntries(kExecutable, false), 1);
    QCOMPARE(QDir(m_home->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QVERIFY(!IsShellMenuRegistered());
}

void TestShellMenu::registrationNeedsTheFolderEntry()
{
    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    QVERIFY(QFile::remove(Entry(kKdeFolderEntry)));
    // The file entry and Nemo's folder action are still there.
    QVERIFY(QFileInfo::exists(Entry(kKdeFileEntry)));
    QVERIFY(QFileInfo::exists(Entry(kNemoFolderEntry)));
    QVERIFY(!IsShellMenuRegistered());
}

void TestShellMenu::kdeEntriesAreExecutable()
{
    // Whatever the process's umask, Dolphin must find the entries executable.
    const mode_t previous = ::umask(077);
    const int result = SetShellMenuEntries(kExecutable, true);
    ::umask(previous);
    QCOMPARE(result, 1);
    for (const QString& entry : {kKdeFolderEntry, kKdeFileEntry}) {
        struct stat st
        {
        };
        QCOMPARE(::lstat(QFile::encodeName(Entry(entry)).constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(0755));
    }
    for (const QString& entry : {kNemoFolderEntry, kNemoFileEntry})
        QVERIFY(QFileInfo(Entry(entry)).isReadable());
}

void TestShellMenu::execRoundTrips_data()
{
    QTest::addColumn<QString>("executable");
    QTest::newRow("blanks") << QStringLiteral("/opt/my programs/ash grind");
    QTest::newRow("double quotes") << QStringLiteral("/opt/\"quoted\"/ashgrind");
    QTest::newRow("single quote") << QStringLiteral("/home/o'brien/ashgrind");
    QTest::newRow("dollar") << QStringLiteral("/opt/$HOME/${PATH}/ashgrind");
    QTest::newRow("backslash") << QStringLiteral("/opt/back\\slash\\\\twice/ashgrind");
    QTest::newRow("backtick") << QStringLiteral("/opt/`id`/ashgrind");
    QTest::newRow("percent") << QStringLiteral("/opt/100%/%f %F %%/ashgrind");
    QTest::newRow("chinese") << QStringLiteral("/home/用户/我的 程序/文件粉碎器");
    QTest::newRow("tab and newline") << QStringLiteral("/opt/a\tb\nc/ashgrind");
    QTest::newRow("everything") << QStringLiteral("/tmp/我的 \"程序\" $x `y` \\z 50%/ash grind");
}

void TestShellMenu::execRoundTrips()
{
    QFETCH(QString, executable);
    QCOMPARE(SetShellMenuEntries(executable, true), 1);
    for (const QString& entry : kAllEntries) {
        const QString path = Entry(entry);
        const auto argv = DesktopEntry::CommandFor(path, CommandGroup(path), kItem);
        QVERIFY2(argv, qPrintable(entry + QStringLiteral(": ") + QString::fromUtf8(ReadFile(path))));
        QCOMPARE(*argv, (QStringList{executable, kItem}));
    }
}

void TestShellMenu::unrelatedFilesUntouched()
{
    const QStringList others = {QStringLiteral("kio/servicemenus/other.desktop"),
                                QStringLiteral("kio/servicemenus/ashgrind-shred-folder.desktop.orig"),
                                QStringLiteral("nemo/actions/other.nemo_action"),
                                QStringLiteral("nemo/actions/ashgrind-shred-file.nemo_action~")};
    for (const QString& other : others)
        QVERIFY(!WriteFile(Entry(other), other.toUtf8()).isEmpty());

    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    QCOMPARE(SetShellMenuEntries(kExecutable, false), 1);
    for (const QString& other : others)
        QCOMPARE(ReadFile(Entry(other)), other.toUtf8());
    QCOMPARE(QDir(Entry(QStringLiteral("kio/servicemenus"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
    QCOMPARE(QDir(Entry(QStringLiteral("nemo/actions"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestShellMenu::blockedVerb_data()
{
    // A folder sitting at an entry's name can be neither replaced nor unlinked.
    QTest::addColumn<bool>("on");
    QTest::addColumn<QStringList>("blocked");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("registered");

    QTest::newRow("on, folder verb blocked") << true << QStringList{kKdeFolderEntry} << 1 << false;
    QTest::newRow("on, file verb blocked") << true << QStringList{kKdeFileEntry} << 1 << true;
    QTest::newRow("on, Nemo file action blocked") << true << QStringList{kNemoFileEntry} << 1 << true;
    QTest::newRow("on, both blocked") << true << QStringList{kKdeFolderEntry, kNemoFileEntry} << 0 << false;
    QTest::newRow("off, folder verb blocked") << false << QStringList{kNemoFolderEntry} << 1 << false;
    QTest::newRow("off, both blocked") << false << QStringList{kKdeFolderEntry, kKdeFileEntry} << 0 << false;
}

void TestShellMenu::blockedVerb()
{
    QFETCH(bool, on);
    QFETCH(QStringList, blocked);
    QFETCH(int, result);
    QFETCH(bool, registered);

    for (const QString& entry : blocked)
        QVERIFY(!WriteFile(Entry(entry) + QStringLiteral("/inside"), "x").isEmpty());
    QCOMPARE(SetShellMenuEntries(kExecutable, on), result);
    QCOMPARE(IsShellMenuRegistered(), registered);
    for (const QString& entry : blocked)
        QCOMPARE(ReadFile(Entry(entry) + QStringLiteral("/inside")), QByteArray("x"));
    // The verb that was not blocked is complete: both its files, or neither.
    for (const QString& entry : kAllEntries) {
        if (blocked.contains(entry))
            continue;
        const bool partnerBlocked = std::any_of(blocked.begin(), blocked.end(), [&](const QString& b) {
            return b.contains(QLatin1String("folder")) == entry.contains(QLatin1String("folder"));
        });
        if (!partnerBlocked)
            QCOMPARE(QFileInfo(Entry(entry)).isFile(), on);
    }
}

void TestShellMenu::linkAtEntryNameIsNeverFollowed()
{
    const QString victim = m_home->path() + QStringLiteral("/victim.txt");
    QVERIFY(!WriteFile(victim, "keep me").isEmpty());
    const QString entry = Entry(kKdeFolderEntry);
    QVERIFY(QDir().mkpath(QFileInfo(entry).path()));
    QVERIFY(QFile::link(victim, entry));

    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    QCOMPARE(ReadFile(victim), QByteArray("keep me"));
    QVERIFY(!QFileInfo(entry).isSymLink());
    QCOMPARE(DesktopEntry::CommandFor(entry, CommandGroup(entry), kItem), (QStringList{kExecutable, kItem}));

    QVERIFY(QFile::remove(entry));
    QVERIFY(QFile::link(victim, entry));
    QVERIFY(!IsShellMenuRegistered());
    QCOMPARE(SetShellMenuEntries(kExecutable, false), 1);
    QVERIFY(!QFileInfo(entry).isSymLink() && !QFileInfo::exists(entry));
    QCOMPARE(ReadFile(victim), QByteArray("keep me"));
}

void TestShellMenu::unopenableFolderEntryIsNotRegistered_data()
{
    QTest::addColumn<int>("mode"); // of the folder entry, owned by the user
    QTest::addColumn<bool>("registered");
    QTest::newRow("read and write") << 0644 << true;
    QTest::newRow("read only") << 0444 << false;
    QTest::newRow("no access") << 0 << false;
}

// Root opens anything: as root, the look-up runs as another user.
void TestShellMenu::unopenableFolderEntryIsNotRegistered()
{
    QFETCH(int, mode);
    QFETCH(bool, registered);
    QCOMPARE(SetShellMenuEntries(kExecutable, true), 1);
    const bool root = ::geteuid() == 0;
    if (root)
        QVERIFY(GiveToOtherUser(QFile::encodeName(m_home->path()).constData()));
    QVERIFY(::chmod(QFile::encodeName(Entry(kKdeFolderEntry)).constData(), mode_t(mode)) == 0);
    const auto lookUp = [] { return IsShellMenuRegistered() ? 1 : 0; };
    QCOMPARE(root ? RunAsOtherUser(lookUp) : lookUp(), registered ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestShellMenu)
#include "tst_shellmenu.moc"
