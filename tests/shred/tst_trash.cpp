/*
 * Tests how trash folders are found, read and listed into a ShredList: trash records are parsed,
 * and items are shown under their original place while their paths stay inside the trash. Each
 * test gets a throwaway home and trash from init, builds items with the TrashFixture helpers, then
 * lists them through TrashListing, TrashUri or ShredListFiller and checks rows by name. The tests
 * also cover how trash folders are vetted and guarded, and how directorysizes lines are dropped by
 * replacing the file. Mount point overrides set by a test are cleared in cleanup, so no test sees
 * another's volumes.
 */
#include "common/LoopImage.h"
#include "common/PrivateMounts.h"
#include "common/TestFiles.h"
#include "common/ThrowawayHome.h"
#include "common/TrashFixture.h"
#include "shred/ShredList.h"
#include "shred/ShredListFiller.h"
#include "shred/TrashFolders.h"
#include "shred/TrashInfo.h"
#include "shred/TrashListing.h"
#include "shred/TrashRun.h"
#include "shred/TrashUri.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace TrashFixture;

namespace {

// Scans rows in order and returns the first whose name column equals name, or -1 when none does,
// so callers check the result with >= 0 before using it.
int RowNamed(const ShredList& list, const QString& name)
{
    for (int row = 0; row < list.Count(); ++row) {
        if (list.Text(row, ShredList::NameColumn) == name)
            return row;
    }
    return -1;
}

// U+FFFD, the character the listing shows in place of bytes that are not valid UTF-8 and of line
// breaks inside a name.
QString Replacement()
{
    return QString(QChar(QChar::ReplacementCharacter));
}

} // namespace

// Each slot runs against a fresh temporary folder; the data-driven slots pair a _data table with a
// body that fetches one row at a time.
class TestTrash : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsAreReadAsWritten_data();
    void recordsAreReadAsWritten();
    void itemsAreListedByTheirOriginalPlace();
    void recordsNameNothingThatIsActedOn();
    void listingStopsAtTheRowLimit();
    void trashFoldersAreChecked_data();
    void trashFoldersAreChecked();
    void trashFoldersAreGuarded_data();
    void trashFoldersAreGuarded();
    void directorySizesLoseTheItemsLine_data();
    void directorySizesLoseTheItemsLine();
    void directorySizesAreReplacedNeverWrittenThrough();
    void urisNameItems_data();
    void urisNameItems();
    void uriListsOnlyWhatItNames();
    void volumeTrashOnALoopImage();
    void itemsGioTrashMadeAreListed();

private:
    // Owns the per-test temporary folder; resetting it removes everything the test made, including
    // the throwaway home and trash.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Raw byte paths, so names that are not UTF-8 can be built and compared exactly.
    QByteArray m_home;
    QByteArray m_trash;
};

void TestTrash::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Fills m_home and m_trash with the throwaway locations under the temporary folder; every
    // later slot builds on these two paths.
    QVERIFY(UseThrowawayTrash(m_dir->path(), &m_home, &m_trash));
}

void TestTrash::cleanup()
{
    // Clears any mount point source a test installed, so later tests find only the home trash.
    TrashFolders::SetMountPointsSource({});
    m_dir.reset();
}

void TestTrash::recordsAreReadAsWritten_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("shown"); // empty: no Path=

    // The record is raw bytes as stored on disk; %20 and %25 must be unescaped to a space and a
    // percent sign.
    QTest::newRow("escaped") << QByteArray("[Trash Info]\nPath=/home/u/a%20b%25c.txt\nDeletionDate=x\n")
                             << QStringLiteral("/home/u/a b%c.txt");
    QTest::newRow("Chinese, escaped UTF-8")
        << QByteArray("[Trash Info]\nPath=/d/%E5%AD%A3%E5%BA%A6.txt\n") << QStringLiteral("/d/季度.txt");
    // %FF decodes to a byte that is not UTF-8, so the shown text carries a replacement character
    // where it was.
    QTest::newRow("not UTF-8") << QByteArray("[Trash Info]\nPath=/d/x%FFy\n")
                               << QStringLiteral("/d/x") + Replacement() + "y";
    QTest::newRow("line break in a name")
        << QByteArray("[Trash Info]\nPath=/d/a%0Ab\n") << QStringLiteral("/d/a") + Replacement() + "b";
    // Carriage returns must be stripped, or the path would end in a stray character.
    QTest::newRow("CRLF") << QByteArray("[Trash Info]\r\nPath=/d/a\r\n") << QStringLiteral("/d/a");
    // Path= counts only inside the [Trash Info] group, so a Path= under another group yields no
    // path.
    QTest::newRow("Path= of another group")
        << QByteArray("[Other]\nPath=/x\n[Trash Info]\nDeletionDate=x\n") << QString();
    QTest::newRow("no group") << QByteArray("Path=/x\n") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestTrash::recordsAreReadAsWritten()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, shown);
    const std::optional<QByteArray> path = TrashInfo::OriginalPath(record);
    // An empty expected text stands for "no path found", so presence of a path must match that.
    QCOMPARE(path.has_value(), !shown.isEmpty());
    if (path)
        QCOMPARE(TrashInfo::Shown(*path), shown);
}

void TestTrash::itemsAreListedByTheirOriginalPlace()
{
    // The original name has a space and a literal percent sign, so the record is written escaped
    // and must read back as written.
    QVERIFY(AddFile(m_trash, "report.txt", "r", m_home + "/文档/季度 报告%.txt"));
    QVERIFY(AddFile(m_trash, "bad\xff.bin", "bb", "/srv/data/bad\xff.bin"));
    QVERIFY(MakeFolder(m_trash + "/files/proj") && MakeFolder(m_trash + "/files/proj/sub"));
    QVERIFY(Write(m_trash + "/files/proj/a", "a") && Write(m_trash + "/files/proj/sub/b", "b"));
    QVERIFY(Write(m_trash + "/info/proj.trashinfo", Record(m_home + "/proj")));
    QVERIFY(Write(m_trash + "/info/ghost.trashinfo", Record("/home/x/ghost.txt")));
    // Given no original path, no record is written, which leaves this item an orphan.
    QVERIFY(AddFile(m_trash, "lonely", "l", QByteArray()));

    ShredList list;
    ShredListFiller listFiller(list);
    // The AddAllTrash result is checked as 1 here and again on the second listing below.
    QCOMPARE(TrashListing::AddAllTrash(list, listFiller), 1);
    const QString home = QString::fromUtf8(m_home);
    const QString trash = QString::fromUtf8(m_trash);
    // Eleven rows: report and bad with their records (4), proj's files a and b, the folder sub,
    // proj itself and proj's record (5), the ghost record (1) and lonely (1).
    QCOMPARE(list.Count(), 11);

    const int report = RowNamed(list, QStringLiteral("季度 报告%.txt"));
    QVERIFY(report >= 0);
    QCOMPARE(list.Text(report, ShredList::DirColumn), home + QStringLiteral("/文档/"));
    QCOMPARE(list.Text(report, ShredList::SizeColumn), QStringLiteral("1"));
    // Path is the raw location inside the trash, while the name and folder columns show the
    // decoded original place.
    QCOMPARE(list.Path(report), m_trash + "/files/report.txt");
    QCOMPARE(list.Note(report), TrashListing::ItemNote(trash + "/files/report.txt"));
    // Its record follows it, and goes only with it.
    QCOMPARE(list.Path(report + 1), m_trash + "/info/report.txt.trashinfo");
    QCOMPARE(list.Text(report + 1, ShredList::NameColumn), QStringLiteral("report.txt.trashinfo"));
    // A record row points back at its item's row and name; the item row itself is not a record.
    QCOMPARE(list.TrashLinkOf(report + 1).record, true);
    QCOMPARE(list.TrashLinkOf(report + 1).itemRow, report);
    QCOMPARE(list.TrashLinkOf(report + 1).itemName, QByteArray("report.txt"));
    QCOMPARE(list.TrashLinkOf(report).record, false);

    const int bad = RowNamed(list, QStringLiteral("bad") + Replacement() + ".bin");
    QVERIFY(bad >= 0);
    QCOMPARE(list.Text(bad, ShredList::DirColumn), QStringLiteral("/srv/data/"));
    // The path keeps the raw \xff byte even though the name column shows a replacement character.
    QCOMPARE(list.Path(bad), m_trash + "/files/bad\xff.bin");

    // A folder item: walked post-order, every row shown below its original place.
    const int proj = RowNamed(list, QStringLiteral("proj"));
    const int a = RowNamed(list, QStringLiteral("a"));
    const int b = RowNamed(list, QStringLiteral("b"));
    const int sub = RowNamed(list, QStringLiteral("sub"));
    QVERIFY(a >= 0 && b >= 0 && sub >= 0 && proj >= 0);
    // Post-order: b comes before its folder sub, and every child before proj, so contents are
    // listed before the folder that holds them.
    QVERIFY(b < sub && sub < proj && a < proj);
    QCOMPARE(list.Text(proj, ShredList::DirColumn), home + "/");
    // Folder rows show a marker instead of a byte size.
    QCOMPARE(list.Text(proj, ShredList::SizeColumn), ShredList::FolderMarker());
    QCOMPARE(list.Text(a, ShredList::DirColumn), home + "/proj/");
    QCOMPARE(list.Text(b, ShredList::DirColumn), home + "/proj/sub/");
    QCOMPARE(list.Path(b), m_trash + "/files/proj/sub/b");
    // Only the top folder item has a record, and it sits right after the folder's row.
    QCOMPARE(list.TrashLinkOf(proj + 1).itemRow, proj);
    QCOMPARE(list.Path(proj + 1), m_trash + "/info/proj.trashinfo");

    // The orphans: an item without a record, a record without an item.
    const int lonely = RowNamed(list, QStringLiteral("lonely"));
    QVERIFY(lonely >= 0);
    // With no record there is no original place, so the orphan is shown under the trash's own
    // files folder.
    QCOMPARE(list.Text(lonely, ShredList::DirColumn), trash + "/files/");
    QCOMPARE(list.Note(lonely), TrashListing::OrphanItemNote(trash + "/files/lonely"));
    const int ghost = RowNamed(list, QStringLiteral("ghost.trashinfo"));
    QVERIFY(ghost >= 0);
    QCOMPARE(list.TrashLinkOf(ghost).record, true);
    // itemRow -1 marks a record with no item in files.
    QCOMPARE(list.TrashLinkOf(ghost).itemRow, -1);
    QCOMPARE(list.Note(ghost), TrashListing::OrphanRecordNote(QStringLiteral("/home/x/ghost.txt")));

    // Listing again adds nothing.
    QCOMPARE(TrashListing::AddAllTrash(list, listFiller), 1);
    QCOMPARE(list.Count(), 11);
}

void TestTrash::recordsNameNothingThatIsActedOn()
{
    // Records that point elsewhere: up and out, through a link, at a real
    // file. Only the trash's own entries become rows.
    const QByteArray outside = QFile::encodeName(m_dir->path()) + "/outside";
    // A folder outside the trash holding a file whose contents are checked at the end to be
    // unchanged.
    QVERIFY(MakeFolder(outside, 0755) && Write(outside + "/secret", "keep"));
    // A link in the home lets a record name the outside file by a path that goes through it.
    QVERIFY(::symlink(outside.constData(), (m_home + "/link").constData()) == 0);
    QVERIFY(AddFile(m_trash, "up", "u", "../../../outside/secret"));
    QVERIFY(AddFile(m_trash, "through", "t", m_home + "/link/secret"));
    QVERIFY(Write(m_trash + "/info/nothing.trashinfo", Record(outside + "/secret")));
    // A record that is itself a link: never read, never listed.
    QVERIFY(Write(m_trash + "/files/linked", "l"));
    // The record of linked is a symlink to the outside file, so linked must be listed as an item
    // without a record.
    QVERIFY(::symlink((outside + "/secret").constData(), (m_trash + "/info/linked.trashinfo").constData()) == 0);

    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(TrashListing::AddAllTrash(list, listFiller), 1);
    // Six rows: up and through with their records, the record nothing.trashinfo alone (no item of
    // that name), and linked without its link record.
    QCOMPARE(list.Count(), 6);
    const int linked = RowNamed(list, QStringLiteral("linked"));
    QVERIFY(linked >= 0);
    QCOMPARE(list.Note(linked), TrashListing::OrphanItemNote(QFile::decodeName(m_trash) + "/files/linked"));
    for (int row = 0; row < list.Count(); ++row) {
        const QByteArray path = list.Path(row);
        // Every row's path must lie in the trash's files or info folder, whatever the records
        // name.
        QVERIFY2(path.startsWith(m_trash + "/files/") || path.startsWith(m_trash + "/info/"), path.constData());
    }
    // What the record says is shown as it says it, and nothing else.
    const int up = RowNamed(list, QStringLiteral("secret"));
    QVERIFY(up >= 0);
    // The row just before up's record is up itself, and its folder column repeats the recorded
    // relative path unresolved.
    QCOMPARE(list.Text(RowNamed(list, QStringLiteral("up.trashinfo")) - 1, ShredList::DirColumn),
             QStringLiteral("../../../outside/"));
    QCOMPARE(ReadFile(QFile::decodeName(outside + "/secret")), QByteArray("keep"));
}

void TestTrash::listingStopsAtTheRowLimit()
{
    // Twenty more items than the row limit, each with a record, so a full listing would exceed the
    // limit twice over.
    for (int i = 0; i < ShredListFiller::kRowLimit + 20; ++i)
        QVERIFY(AddFile(m_trash, "f" + QByteArray::number(i), "x", "/d/f" + QByteArray::number(i)));
    ShredList list;
    ShredListFiller listFiller(list);
    // Hitting the limit makes the listing report kWalkStopped instead of 1.
    QCOMPARE(TrashListing::AddAllTrash(list, listFiller), ShredListFiller::kWalkStopped);
    // One row past the limit is tolerated by this bound.
    QVERIFY(list.Count() <= ShredListFiller::kRowLimit + 1);
    // No record is listed without its item before it.
    for (int row = 0; row < list.Count(); ++row) {
        const TrashLink link = list.TrashLinkOf(row);
        if (link.record)
            QCOMPARE(link.itemRow, row - 1);
    }
}

// change names the alteration made to the home trash before finding; used says whether its item
// should be listed.
void TestTrash::trashFoldersAreChecked_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("used");

    // An empty change keeps the trash as fixture-made.
    QTest::newRow("as made") << QString() << true;
    QTest::newRow("a link to a folder") << QStringLiteral("link") << false;
    QTest::newRow("another user's") << QStringLiteral("owner") << false;
    QTest::newRow("writable by the group") << QStringLiteral("mode") << false;
    QTest::newRow("files a link") << QStringLiteral("files link") << false;
}

void TestTrash::trashFoldersAreChecked()
{
    QFETCH(QString, change);
    QFETCH(bool, used);
    const QByteArray elsewhere = QFile::encodeName(m_dir->path()) + "/elsewhere";
    // A second, valid trash that the link cases point at, so following a link would expose its
    // item.
    QVERIFY(MakeTrash(elsewhere));
    QVERIFY(AddFile(elsewhere, "item", "x", "/d/item"));
    QVERIFY(AddFile(m_trash, "item", "x", "/d/item"));
    if (change == QLatin1String("link")) {
        QVERIFY(QDir(QFile::decodeName(m_trash)).removeRecursively());
        QVERIFY(::symlink(elsewhere.constData(), m_trash.constData()) == 0);
    } else if (change == QLatin1String("owner")) {
        // kOtherUser is passed as both owner and group.
        QVERIFY(::chown(m_trash.constData(), kOtherUser, kOtherUser) == 0);
    } else if (change == QLatin1String("mode")) {
        // 0770 adds group write, which must make the trash rejected.
        QVERIFY(::chmod(m_trash.constData(), 0770) == 0);
    } else if (change == QLatin1String("files link")) {
        QVERIFY(QDir(QFile::decodeName(m_trash + "/files")).removeRecursively());
        QVERIFY(::symlink((elsewhere + "/files").constData(), (m_trash + "/files").constData()) == 0);
        ::unlink((m_trash + "/info/item.trashinfo").constData());
    }
    // A trash folder whose files folder is a link is found, but lists nothing.
    const bool found = used || change == QLatin1String("files link");
    QCOMPARE(TrashFolders::FindAll().size(), found ? 1 : 0);
    ShredList list;
    ShredListFiller listFiller(list);
    TrashListing::AddAllTrash(list, listFiller);
    QCOMPARE(list.Count() > 0, used);
}

void TestTrash::trashFoldersAreGuarded_data()
{
    // Each row names the trash or one of its folders, by a path that is refused when given to the
    // list directly.
    QTest::addColumn<QByteArray>("below"); // under the data home
    QTest::newRow("Trash") << QByteArray("Trash");
    QTest::newRow("Trash/files") << QByteArray("Trash/files");
    QTest::newRow("Trash/info") << QByteArray("Trash/info");
    QTest::newRow("Trash/files/ (trailing slash)") << QByteArray("Trash/files/");
}

void TestTrash::trashFoldersAreGuarded()
{
    QFETCH(QByteArray, below);
    QVERIFY(AddFile(m_trash, "item", "x", "/d/item"));
    // The data home ends in a slash, so data + "Trash" is the throwaway trash folder.
    const QByteArray data = m_home + "/.local/share/";
    QVERIFY(Write(data + "keep.txt", "k"));
    ShredList list;
    ShredListFiller listFiller(list);
    QByteArray refused;
    // The hook records the last refused path, letting the test see which path the guard rejected.
    listFiller.SetRefusedHook([&refused](const QByteArray& path) { refused = path; });
    // Adding a guarded path lists nothing and returns 0, whether it names the trash, a folder in
    // it, or carries a trailing slash.
    QCOMPARE(listFiller.AddPathToList(data + below), 0);
    QCOMPARE(list.Count(), 0);
    QVERIFY(refused.startsWith(data + "Trash"));
    // A walk of the folder above goes round the trash.
    QCOMPARE(listFiller.AddPathToList(m_home + "/.local"), 1);
    for (int row = 0; row < list.Count(); ++row)
        QVERIFY2(!list.Path(row).startsWith(data + "Trash"), list.Path(row).constData());
    QVERIFY(RowNamed(list, QStringLiteral("keep.txt")) >= 0);
}

void TestTrash::directorySizesLoseTheItemsLine_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("changed");

    // Lines hold two numbers and a name; the line whose name matches the item is dropped and the
    // rest kept in order.
    QTest::newRow("one of two") << QByteArray("4096 1700000000 proj\n8192 1700000001 other\n") << QByteArray("proj")
                                << QByteArray("8192 1700000001 other\n") << true;
    // Names are compared after unescaping, so a%20b matches the item "a b".
    QTest::newRow("escaped name") << QByteArray("1 2 a%20b\n3 4 c\n") << QByteArray("a b") << QByteArray("3 4 c\n")
                                  << true;
    QTest::newRow("not there") << QByteArray("1 2 c\n") << QByteArray("proj") << QByteArray("1 2 c\n") << false;
    // The last line may lack its newline and still be removed.
    QTest::newRow("last line without its break")
        << QByteArray("1 2 c\n3 4 proj") << QByteArray("proj") << QByteArray("1 2 c\n") << true;
    // Only whole names match: proj must not remove proj2.
    QTest::newRow("a name that only starts alike")
        << QByteArray("1 2 proj2\n") << QByteArray("proj") << QByteArray("1 2 proj2\n") << false;
}

void TestTrash::directorySizesLoseTheItemsLine()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, item);
    QFETCH(QByteArray, after);
    QFETCH(bool, changed);
    // Starting wasChanged at the opposite of the expected value shows WithoutItem sets it in both
    // outcomes.
    bool wasChanged = !changed;
    QCOMPARE(TrashRun::WithoutItem(before, item, &wasChanged), after);
    QCOMPARE(wasChanged, changed);
}

void TestTrash::directorySizesAreReplacedNeverWrittenThrough()
{
    // The home trash, vetted and given an identity that ForgetDirectorySize checks against.
    const std::optional<TrashFolders::Trash> trash = TrashFolders::Checked(m_trash, QByteArray(), true);
    QVERIFY(trash);
    const QByteArray sizes = m_trash + "/directorysizes";
    QVERIFY(Write(sizes, "4096 1 proj\n1 2 other\n"));
    struct stat before
    {
    };
    QVERIFY(::stat(sizes.constData(), &before) == 0);
    QVERIFY(TrashRun::ForgetDirectorySize(trash->path, trash->identity, "proj"));
    QCOMPARE(Read(sizes), QByteArray("1 2 other\n"));
    struct stat after
    {
    };
    QVERIFY(::stat(sizes.constData(), &after) == 0);
    // A different inode shows the content was written to a new file and renamed into place, not
    // edited in place.
    QVERIFY(after.st_ino != before.st_ino); // a new file, renamed over it
    // The replacement is created owner read/write only, whatever the old file's mode was.
    QCOMPARE(after.st_mode & 07777, mode_t(0600));

    // A link of that name is never written through.
    const QByteArray target = QFile::encodeName(m_dir->path()) + "/target";
    QVERIFY(Write(target, "1 2 other\n"));
    // directorysizes becomes a symlink to a file outside the trash.
    QVERIFY(::unlink(sizes.constData()) == 0 && ::symlink(target.constData(), sizes.constData()) == 0);
    // The call fails and the link's target is left as it was.
    QVERIFY(!TrashRun::ForgetDirectorySize(trash->path, trash->identity, "other"));
    QCOMPARE(Read(target), QByteArray("1 2 other\n"));
    // Nor is another folder than the one found.
    QVERIFY(::unlink(sizes.constData()) == 0 && Write(sizes, "1 2 other\n"));
    FileOps::FileIdentity another = trash->identity;
    ++another.inode;
    // An identity with a changed inode no longer matches the folder, so the call refuses and the
    // file stays untouched.
    QVERIFY(!TrashRun::ForgetDirectorySize(trash->path, another, "other"));
    QCOMPARE(Read(sizes), QByteArray("1 2 other\n"));
    // No leftovers of ours.
    QCOMPARE(QDir(QFile::decodeName(m_trash)).entryList(QDir::Files | QDir::System | QDir::Hidden),
             QStringList{QStringLiteral("directorysizes")});
}

void TestTrash::urisNameItems_data()
{
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QByteArray>("itemFolder");
    QTest::addColumn<QByteArray>("inside");

    // An empty item means the whole trash is named.
    QTest::newRow("whole trash") << QByteArray("trash:///") << true << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("no slashes") << QByteArray("trash:") << true << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("home item") << QByteArray("trash:///a%20b.txt") << true << QByteArray("a b.txt") << QByteArray()
                               << QByteArray();
    QTest::newRow("not UTF-8") << QByteArray("trash:///x%FF") << true << QByteArray("x\xff") << QByteArray()
                               << QByteArray();
    // The first segment is the item; the rest is a path inside a folder item.
    QTest::newRow("inside a folder item")
        << QByteArray("trash:///proj/sub/b") << true << QByteArray("proj") << QByteArray() << QByteArray("sub/b");
    // %5C is a backslash; backslashes in the first segment spell the volume trash's files folder,
    // and the last piece is the item.
    QTest::newRow("volume item") << QByteArray("trash:///%5Cmnt%5Cdisk%5C.Trash-0%5Cfiles%5Cx") << true
                                 << QByteArray("x") << QByteArray("/mnt/disk/.Trash-0/files") << QByteArray();
    // After unescaping, the segment ends in a`\b``c: a backquote before a backslash keeps it
    // literal and a doubled backquote is one backquote, giving item a\b`c.
    QTest::newRow("volume item with a backslash and a backquote")
        << QByteArray("trash:///%5Cmnt%5C.Trash-0%5Cfiles%5Ca%60%5Cb%60%60c") << true << QByteArray("a\\b`c")
        << QByteArray("/mnt/.Trash-0/files") << QByteArray();
    // An escaped backslash at the start keeps this a home item named \x rather than a volume path.
    QTest::newRow("home item starting with a backslash")
        << QByteArray("trash:///%60%5Cx") << true << QByteArray("\\x") << QByteArray() << QByteArray();
    QTest::newRow("home item starting with a backquote")
        << QByteArray("trash:///%60%60x") << true << QByteArray("`x") << QByteArray() << QByteArray();
    // Rejected: a .. segment, an escaped slash inside a name, a host, or any scheme but trash.
    QTest::newRow("dot dot") << QByteArray("trash:///proj/../x") << false << QByteArray() << QByteArray()
                             << QByteArray();
    QTest::newRow("escaped slash") << QByteArray("trash:///a%2Fb") << false << QByteArray() << QByteArray()
                                   << QByteArray();
    QTest::newRow("a host") << QByteArray("trash://host/x") << false << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("another scheme") << QByteArray("sftp://host/x") << false << QByteArray() << QByteArray()
                                    << QByteArray();
}

void TestTrash::urisNameItems()
{
    QFETCH(QByteArray, uri);
    QFETCH(bool, valid);
    QFETCH(QByteArray, item);
    QFETCH(QByteArray, itemFolder);
    QFETCH(QByteArray, inside);
    const std::optional<TrashUri::Target> target = TrashUri::Parse(uri);
    // Invalid URIs return no target, and their expected columns are not checked.
    QCOMPARE(target.has_value(), valid);
    if (!target)
        return;
    QCOMPARE(target->item, item);
    QCOMPARE(target->itemFolder, itemFolder);
    QCOMPARE(target->inside, inside);
}

void TestTrash::uriListsOnlyWhatItNames()
{
    QVERIFY(AddFile(m_trash, "one", "1", "/d/one"));
    QVERIFY(AddFile(m_trash, "two", "2", "/d/two"));
    QVERIFY(MakeFolder(m_trash + "/files/proj") && Write(m_trash + "/files/proj/a", "a"));
    QVERIFY(Write(m_trash + "/info/proj.trashinfo", Record("/d/proj")));
    const QByteArray outside = QFile::encodeName(m_dir->path()) + "/outside";
    QVERIFY(MakeFolder(outside, 0755) && Write(outside + "/secret", "keep"));
    // A link inside the folder item pointing outside the trash.
    QVERIFY(::symlink(outside.constData(), (m_trash + "/files/proj/out").constData()) == 0);

    ShredList list;
    ShredListFiller listFiller(list);
    // Naming one item adds it and its record: two rows.
    QCOMPARE(TrashUri::Add(list, listFiller, "trash:///two"), TrashUri::Result::Listed);
    QCOMPARE(list.Count(), 2);
    QCOMPARE(list.Text(0, ShredList::NameColumn), QStringLiteral("two"));
    QCOMPARE(list.Path(1), m_trash + "/info/two.trashinfo");
    // Something inside a folder item: that alone, shown below the item's
    // original place; its record stays with the item.
    QCOMPARE(TrashUri::Add(list, listFiller, "trash:///proj/a"), TrashUri::Result::Listed);
    // Only a is added; proj's record is not listed with it.
    QCOMPARE(list.Count(), 3);
    QCOMPARE(list.Text(2, ShredList::DirColumn), QStringLiteral("/d/proj/"));
    QCOMPARE(list.Path(2), m_trash + "/files/proj/a");
    // Nothing beyond the item, through a link or otherwise.
    QCOMPARE(TrashUri::Add(list, listFiller, "trash:///proj/out/secret"), TrashUri::Result::NotFound);
    QCOMPARE(TrashUri::Add(list, listFiller, "trash:///missing"), TrashUri::Result::NotFound);
    // A volume path that is not a trash files folder is not found either.
    QCOMPARE(TrashUri::Add(list, listFiller, "trash:///%5Cetc%5Cpasswd"), TrashUri::Result::NotFound);
    QCOMPARE(list.Count(), 3);
    // KDE's form of a home item.
    QCOMPARE(TrashUri::Add(list, listFiller, "trash:/0-one"), TrashUri::Result::Listed);
    QCOMPARE(list.Count(), 5);
    QCOMPARE(list.Path(3), m_trash + "/files/one");
    // Listing the whole trash adds only rows not already present, so nothing is listed twice.
    QCOMPARE(TrashUri::Add(list, listFiller, "trash:///"), TrashUri::Result::Listed);
    QCOMPARE(list.Count(), 8); // out (the link itself), proj + record; two, a and one were there
}

void TestTrash::volumeTrashOnALoopImage()
{
    // Mounting needs root; other users skip rather than fail.
    if (::getuid() != 0)
        QSKIP("mounting a loop image needs root");
    const QString folder = m_dir->path();
    // Steps numbered, so a failure in the child says where.
    const int result = RunWithPrivateMounts([folder] {
        LoopImage image;
        QString why;
        if (!image.Make(folder, QStringLiteral("ext4"), 16, {QStringLiteral("-q"), QStringLiteral("-F")}, &why))
            return 2;
        const QByteArray top = QFile::encodeName(image.MountPoint());
        // The mount point source is replaced so trash finding looks only at the image's top.
        TrashFolders::SetMountPointsSource([top] { return QList<QByteArray>{top}; });
        // .Trash-0, and .Trash/0 under a sticky .Trash.
        if (!MakeTrash(top + "/.Trash-0") || !AddFile(top + "/.Trash-0", "mine", "m", "docs/mine.txt"))
            return 3;
        // .Trash/0 is only used inside a .Trash folder with the sticky bit set, which 01777 gives.
        if (!MakeFolder(top + "/.Trash", 01777) || !MakeTrash(top + "/.Trash/0") ||
            !AddFile(top + "/.Trash/0", "shared", "s", top + "/abs/shared.txt"))
            return 4;
        ShredList list;
        ShredListFiller listFiller(list);
        // Four rows: mine and shared, each with its record.
        if (TrashListing::AddAllTrash(list, listFiller) != 1 || list.Count() != 4)
            return 5;
        const int mine = RowNamed(list, QStringLiteral("mine.txt"));
        if (mine < 0 || list.Text(mine, ShredList::DirColumn) != QFile::decodeName(top) + "/docs/" ||
            list.Path(mine) != top + "/.Trash-0/files/mine")
            return 6;
        const int shared = RowNamed(list, QStringLiteral("shared.txt"));
        if (shared < 0 || list.Path(shared) != top + "/.Trash/0/files/shared")
            return 7;
        // Without the sticky bit .Trash is anyone's: not used.
        if (::chmod((top + "/.Trash").constData(), 0777) != 0)
            return 8;
        ShredList unsticky;
        ShredListFiller unstickyFiller(unsticky);
        TrashListing::AddAllTrash(unsticky, unstickyFiller);
        // Only .Trash-0's item and record remain once .Trash loses its sticky bit.
        if (unsticky.Count() != 2 || RowNamed(unsticky, QStringLiteral("shared.txt")) >= 0)
            return 9;
        // The trash folders at the top are guarded, and a walk of the volume
        // goes round them.
        ShredList walked;
        ShredListFiller walkedFiller(walked);
        // Each trash folder and subfolder at the volume top is refused, adding no rows.
        if (walkedFiller.AddPathToList(top + "/.Trash-0") != 0 || walkedFiller.AddPathToList(top + "/.Trash") != 0 ||
            walkedFiller.AddPathToList(top + "/.Trash-0/files") != 0 ||
            walkedFiller.AddPathToList(top + "/.Trash/0") != 0 || walked.Count() != 0)
            return 10;
        if (!Write(top + "/keep", "k") || walkedFiller.AddPathToList(top + "/keep") != 1)
            return 11;
        for (int row = 0; row < walked.Count(); ++row) {
            // Any row under a .Trash folder would mean the walk went into a trash.
            if (walked.Path(row).contains("/.Trash"))
                return 12;
        }
        // Reset before returning, as cleanup does for the test process.
        TrashFolders::SetMountPointsSource({});
        return 0;
    });
    // A failed image build (2) and result 100 both skip the test rather than fail it.
    if (result == 2 || result == 100)
        QSKIP("no loop image here");
    QCOMPARE(result, 0);
}

void TestTrash::itemsGioTrashMadeAreListed()
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        QSKIP("gio is not installed (libglib2.0-bin; scripts/setup installs it)");
    // GLib's own "move to trash", with the throwaway home's environment.
    QVERIFY(QDir(QFile::decodeName(m_trash)).removeRecursively());
    const QString docs = QFile::decodeName(m_home) + QStringLiteral("/文档");
    QVERIFY(QDir().mkpath(docs + QStringLiteral("/folder")));
    QVERIFY(!WriteFile(docs + QStringLiteral("/季度 报告%.txt"), "r").isEmpty());
    QVERIFY(!WriteFile(docs + QStringLiteral("/folder/inner"), "i").isEmpty());
    QProcess process;
    process.start(
        gio, {QStringLiteral("trash"), docs + QStringLiteral("/季度 报告%.txt"), docs + QStringLiteral("/folder")});
    // Waits up to 30 seconds for gio before failing.
    QVERIFY(process.waitForFinished(30000));
    // On failure gio's error output becomes the failure message.
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());

    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(TrashListing::AddAllTrash(list, listFiller), 1);
    QCOMPARE(list.Count(), 5); // the file and its record, inner, folder and its record
    const int report = RowNamed(list, QStringLiteral("季度 报告%.txt"));
    QVERIFY(report >= 0);
    QCOMPARE(list.Text(report, ShredList::DirColumn), docs + "/");
    // The record gio wrote follows its item, as with fixture-made records.
    QCOMPARE(list.TrashLinkOf(report + 1).itemRow, report);
    const int inner = RowNamed(list, QStringLiteral("inner"));
    QVERIFY(inner >= 0);
    QCOMPARE(list.Text(inner, ShredList::DirColumn), docs + QStringLiteral("/folder/"));
}

QTEST_GUILESS_MAIN(TestTrash)
#include "tst_trash.moc"
