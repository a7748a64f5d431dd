// How a path given by the user becomes a row: canonical folders, the last name
// kept, and the places that are never listed.
#include "platform/FileOps.h"
#include "shred/GuardedPlaces.h"
#include "shred/ShredList.h"
#include "shred/ShredListFiller.h"

#include "common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The text a folder's row shows in its size column, where a file's row shows a number.
const QString kFolder = QStringLiteral("目录");

// The rows as "name|size|dir", in list order.
QStringList Rows(const ShredList& list)
{
    // Joins each row's name, size and folder columns with '|' so a whole list compares as one
    // QStringList, for example "f|1|<root>/a/d/" for the file f.
    QStringList rows;
    for (int row = 0; row < list.Count(); ++row)
        rows << list.Text(row, ShredList::NameColumn) + u'|' + list.Text(row, ShredList::SizeColumn) + u'|' +
                    list.Text(row, ShredList::DirColumn);
    return rows;
}

} // namespace

// Each test slot runs between init and cleanup, which give it a fresh temporary tree and a
// throwaway HOME inside that tree.
class TestListedPath : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void canonicalRows_data();
    void canonicalRows();
    void guardedPlacesAreNeverListed_data();
    void guardedPlacesAreNeverListed();
    void guardedPlaceInsideAWalkIsSkipped();
    void homeNamedThroughALinkIsGuardedAsItIs_data();
    void homeNamedThroughALinkIsGuardedAsItIs();
    void everySystemFolderIsGuarded_data();
    void everySystemFolderIsGuarded();

private:
    // Created in init and deleted in cleanup, so every test slot starts from an empty tree.
    QTemporaryDir* m_tmp = nullptr;
    QByteArray m_root; // real path of the temporary folder
    // HOME and the current folder are process-wide; the tests change both, and cleanup puts them
    // back from these copies.
    QByteArray m_savedHome;
    QString m_savedCurrent;
};

// m_root must be known before HOME can be pointed into it, so the steps run in this order.
void TestListedPath::init()
{
    m_tmp = new QTemporaryDir;
    QVERIFY(m_tmp->isValid());
    // Given paths and expected rows are built on this resolved path, so they match the resolved
    // folders the filler stores.
    m_root = FileOps::RealFolder(QFile::encodeName(m_tmp->path()));
    m_savedHome = qgetenv("HOME");
    m_savedCurrent = QDir::currentPath();
    // A throwaway home: nothing here ever lists the real one.
    QVERIFY(MakeDir(m_root + "/home/user/sub"));
    qputenv("HOME", m_root + "/home/user");
}

void TestListedPath::cleanup()
{
    // The current folder goes back first, because canonicalRows leaves it inside the temporary
    // tree that is deleted next.
    QDir::setCurrent(m_savedCurrent);
    qputenv("HOME", m_savedHome);
    delete m_tmp;
    m_tmp = nullptr;
}

void TestListedPath::canonicalRows_data()
{
    // Run from <root>/a, which holds the folder d (with file f), the file x
    // beside a, and the link ld -> d.
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QStringList>("rows");
    // The folder given is itself a row, in its parent <root>/a/, with the folder text in place of
    // a size.
    const QString d = QStringLiteral("d|") + kFolder + QStringLiteral("|<root>/a/");
    const QString f = QStringLiteral("f|1|<root>/a/d/");
    QTest::newRow("dir/") << QByteArray("d/") << QStringList{f, d};
    QTest::newRow("dir//") << QByteArray("d//") << QStringList{f, d};
    QTest::newRow("absolute dir/") << QByteArray("<root>/a/d/") << QStringList{f, d};
    // A link is no folder: its row shows its own size, in KB rounded up.
    const QString ld = "ld|1|<root>/a/";
    // "." names <root>/a itself, so the walk yields f, d and ld, and then a, whose row sits in
    // <root>/.
    QTest::newRow(".") << QByteArray(".") << QStringList{f, d, ld, "a|" + kFolder + "|<root>/"};
    QTest::newRow("./") << QByteArray("./") << QStringList{f, d, ld, "a|" + kFolder + "|<root>/"};
    QTest::newRow("d/.") << QByteArray("d/.") << QStringList{f, d};
    // Resolved against the current folder <root>/a, "../x" becomes <root>/x.
    QTest::newRow("../x") << QByteArray("../x") << QStringList{"x|1|<root>/"};
    QTest::newRow("./d/../d/f") << QByteArray("./d/../d/f") << QStringList{f};
    // A link in the middle of a path is followed, so the row is the real file in <root>/a/d/.
    QTest::newRow("through a link to the folder") << QByteArray("ld/f") << QStringList{f};
    // With a trailing separator the link is still the entry named: one row for ld, and nothing
    // from the folder it points at.
    QTest::newRow("the link itself stays the link") << QByteArray("ld/") << QStringList{ld};
    // Nothing here exists on disk, so "." and ".." are removed from the text alone:
    // gone/../gone2/./n becomes <root>/a/gone2/n.
    QTest::newRow("missing folder, cleaned by reading")
        << QByteArray("gone/../gone2/./n") << QStringList{"n|" + kFolder + "|<root>/a/gone2/"};
}

void TestListedPath::canonicalRows()
{
    QFETCH(QByteArray, given);
    QFETCH(QStringList, rows);
    QVERIFY(MakeDir(m_root + "/a/d"));
    QVERIFY(MakeFile(m_root + "/a/d/f"));
    QVERIFY(MakeFile(m_root + "/x"));
    // The target "d" is relative, so it resolves beside the link, to <root>/a/d.
    QCOMPARE(::symlink("d", (m_root + "/a/ld").constData()), 0);
    QVERIFY(QDir::setCurrent(QFile::decodeName(m_root + "/a")));

    ShredList list;
    ShredListFiller listFiller(list);
    // AddPathToList counts paths added rather than rows, so a folder walk that makes several rows
    // still returns 1.
    QCOMPARE(listFiller.AddPathToList(given.replace("<root>", m_root)), 1);
    // The walk meets entries in the file system's order; the folder given
    // always comes last.
    rows.replaceInStrings(QStringLiteral("<root>"), QFile::decodeName(m_root));
    const QStringList actual = Rows(list);
    // The walk order depends on the file system, so the rows are compared as sets. The size check
    // catches duplicates a set would hide, and the last check pins the given folder to the end.
    QCOMPARE(QSet<QString>(actual.begin(), actual.end()), QSet<QString>(rows.begin(), rows.end()));
    QCOMPARE(actual.size(), rows.size());
    QCOMPARE(actual.last(), rows.last());
    // Every stored folder must be free of "." parts, ".." parts and doubled separators, whatever
    // form the path was given in.
    for (int row = 0; row < list.Count(); ++row) {
        const QByteArray dir = list.Listed(row).dir;
        QVERIFY2(!dir.contains("/./") && !dir.contains("/../") && !dir.contains("//"), dir.constData());
    }
}

void TestListedPath::guardedPlacesAreNeverListed_data()
{
    // "<home>" is the throwaway home, <root>/home/user.
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<bool>("listed");
    QTest::newRow("the root") << QByteArray("/") << false;
    // "//.//" resolves to "/", so it is refused like the root.
    QTest::newRow("the root, named oddly") << QByteArray("//.//") << false;
    QTest::newRow("home") << QByteArray("<home>") << false;
    QTest::newRow("home/") << QByteArray("<home>/") << false;
    QTest::newRow("home/.") << QByteArray("<home>/.") << false;
    // <home>/sub/.. resolves to home itself, so it is refused even though it is named through an
    // allowed sub-folder.
    QTest::newRow("home through its sub-folder") << QByteArray("<home>/sub/..") << false;
    // The folders above home are guarded too; listing one would reach home through the walk.
    QTest::newRow("the folder holding home") << QByteArray("<home>/..") << false;
    QTest::newRow("a folder further up") << QByteArray("<root>") << false;
    QTest::newRow("/etc") << QByteArray("/etc") << false;
    QTest::newRow("/usr/") << QByteArray("/usr/") << false;
    QTest::newRow("/var") << QByteArray("/var") << false;
    // Entries below home are not guarded.
    QTest::newRow("a file in home") << QByteArray("<home>/sub/file") << true;
    QTest::newRow("a folder in home") << QByteArray("<home>/sub") << true;
}

void TestListedPath::guardedPlacesAreNeverListed()
{
    QFETCH(QByteArray, given);
    QFETCH(bool, listed);
    QVERIFY(MakeFile(m_root + "/home/user/sub/file"));
    given.replace("<home>", m_root + "/home/user").replace("<root>", m_root);

    ShredList list;
    ShredListFiller listFiller(list);
    QList<QByteArray> refused;
    // The hook collects each refused path, so the test can check that exactly one refusal was
    // reported.
    listFiller.SetRefusedHook([&](const QByteArray& path) { refused << path; });
    const int added = listFiller.AddPathToList(given);

    if (listed) {
        QCOMPARE(added, 1);
        QVERIFY(list.Count() > 0);
        QVERIFY(refused.isEmpty());
    } else {
        // A refused path adds no row and reports itself once through the hook.
        QCOMPARE(added, 0);
        QCOMPARE(list.Count(), 0);
        QCOMPARE(refused.size(), 1);
        // The box names the place as it really is.
        QVERIFY(!refused.first().contains("/.."));
        // The add-folder command asks the same question.
        QCOMPARE(listFiller.AddFolderContents(ResolveListedPath(given)), int(ShredListFiller::kRefused));
        QCOMPARE(list.Count(), 0);
    }
}

void TestListedPath::guardedPlaceInsideAWalkIsSkipped()
{
    // The home folder mounted again inside a listed folder is still the home
    // folder: the walk leaves it out, and lists the rest.
    const QByteArray box = m_root + "/box";
    QVERIFY(MakeDir(box + "/mnt"));
    QVERIFY(MakeFile(box + "/other"));
    QVERIFY(MakeFile(m_root + "/home/user/sub/file"));
    // MS_BIND puts home's contents at <box>/mnt; without the privilege for it the test skips.
    if (::mount((m_root + "/home/user").constData(), (box + "/mnt").constData(), nullptr, MS_BIND, nullptr) != 0)
        QSKIP("bind mounts need root");
    // The guard runs at function exit, before cleanup deletes the tree, so the recursive delete
    // does not go through the mount into home.
    const auto unmount = qScopeGuard([&] { ::umount2((box + "/mnt").constData(), MNT_DETACH); });

    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(box), 1);
    // Neither mnt nor the file inside it has a row; only other and box itself are listed.
    QCOMPARE(Rows(list), QStringList({"other|1|" + QFile::decodeName(box) + "/",
                                      "box|" + kFolder + "|" + QFile::decodeName(m_root) + "/"}));
}

void TestListedPath::homeNamedThroughALinkIsGuardedAsItIs_data()
{
    // $HOME is <root>/links/home, a link to <root>/home/user.
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<bool>("listed");
    QTest::newRow("home as it really is") << QByteArray("<root>/home/user") << false;
    QTest::newRow("the real folder holding home") << QByteArray("<root>/home") << false;
    QTest::newRow("home as named") << QByteArray("<root>/links/home") << false;
    // The folder holding the link's name is refused, as well as the folder holding the real home.
    QTest::newRow("the folder holding the name") << QByteArray("<root>/links") << false;
    QTest::newRow("a folder in home") << QByteArray("<root>/home/user/sub") << true;
}

void TestListedPath::homeNamedThroughALinkIsGuardedAsItIs()
{
    QFETCH(QByteArray, given);
    QFETCH(bool, listed);
    QVERIFY(MakeFile(m_root + "/home/user/sub/file"));
    QVERIFY(MakeDir(m_root + "/links"));
    // The link target is absolute, so <root>/links/home resolves to <root>/home/user.
    QCOMPARE(::symlink((m_root + "/home/user").constData(), (m_root + "/links/home").constData()), 0);
    // HOME now names the link. The rows above expect home to be refused both by this name and by
    // its resolved path.
    qputenv("HOME", m_root + "/links/home");
    given.replace("<root>", m_root);

    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(given), listed ? 1 : 0);
    QCOMPARE(list.Count() > 0, listed);
}

void TestListedPath::everySystemFolderIsGuarded_data()
{
    QTest::addColumn<QByteArray>("folder");
    // The fixed top-level folders, plus each /lib-prefixed entry that SystemFolders gives.
    for (const char* folder : {"/", "/bin", "/boot", "/dev", "/etc", "/home", "/lost+found", "/media", "/mnt", "/opt",
                               "/proc", "/root", "/run", "/sbin", "/srv", "/sys", "/usr", "/var"})
        QTest::newRow(folder) << QByteArray(folder);
    for (const QByteArray& library : GuardedPlaces::SystemFolders())
        if (library.startsWith("/lib"))
            QTest::newRow(library.constData()) << library;
}

void TestListedPath::everySystemFolderIsGuarded()
{
    // Only looked up, never walked: a guarded place is refused by identity
    // before anything in it is read.
    QFETCH(QByteArray, folder);
    // Built from the real home, but used here only for Contains lookups; nothing is walked or
    // changed.
    const GuardedPlaces guarded(FileOps::HomeFolder());
    // The root does not have to be in SystemFolders; every other folder listed here must be.
    if (folder != "/")
        QVERIFY(GuardedPlaces::SystemFolders().contains(folder));
    FileOps::EntryStatus status;
    if (!FileOps::StatusOfPath(folder, false, &status))
        QSKIP("not on this machine");
    // The check is made on the entry's identity from StatusOfPath, not on its name.
    QVERIFY(guarded.Contains(status.identity));
}

QTEST_GUILESS_MAIN(TestListedPath)
#include "tst_listedpath.moc"
