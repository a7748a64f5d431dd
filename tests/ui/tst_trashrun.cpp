#include "common/TestFiles.h"
#include "common/ThrowawayHome.h"
#include "common/TrashFixture.h"
#include "platform/gui/MessageBox.h"
#include "shred/ShredList.h"
#include "shred/ShredOutcome.h"
#include "shred/TrashFolders.h"
#include "skin/SkinFonts.h"
#include "ui/CAshgrindDlg.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace TrashFixture;

namespace {

const QString kConfirmShred = QStringLiteral("列表中被选择的所有文件将被粉碎且不可恢复,确定要继续吗?");
const QString kKept = QStringLiteral("回收站中的项目未被粉碎，其删除记录保留，未作任何改动");

// Hidden and system entries are included and dot entries are left out, so an empty list means the
// folder holds nothing at all.
QStringList Entries(const QByteArray& folder)
{
    return QDir(QFile::decodeName(folder))
        .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Linear search by stored path; returns -1 when no row holds it.
int RowOf(ShredList& list, const QByteArray& path)
{
    for (int row = 0; row < list.Count(); ++row) {
        if (list.Path(row) == path)
            return row;
    }
    return -1;
}

} // namespace

class TestTrashRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shredsTheTrashAndKeepsItsFolders();
    void recordStaysWhileItsItemStays_data();
    void recordStaysWhileItsItemStays();
    void otherUrisAreRefusedWithAReason_data();
    void otherUrisAreRefusedWithAReason();
    void trashUriDroppedListsItsItem();
    void trashedPathIsListedByItsOriginalPlace();

private:
    // Recreated in init and dropped in cleanup, so each test works in a new temporary folder that
    // is removed with everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_home;
    QByteArray m_trash;
    // Every box the answerer saw, in the order shown; the tests read its size and its last entry.
    QList<MessageBoxes::Shown> m_shown;
};

void TestTrashRun::initTestCase()
{
    SkinFonts::InsertSubstitutions();
    // YesNo boxes get Yes, so a shred confirmation goes ahead without a user; every other box gets
    // Ok.
    MessageBoxes::SetAnswerer([this](const MessageBoxes::Shown& shown) {
        m_shown << shown;
        return shown.buttons == MessageBoxes::YesNo ? MessageBoxes::Answer::Yes : MessageBoxes::Answer::Ok;
    });
}

void TestTrashRun::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Fills m_home and m_trash, which the tests then write items and records into.
    QVERIFY(UseThrowawayTrash(m_dir->path(), &m_home, &m_trash));
    m_shown.clear();
}

void TestTrashRun::cleanup()
{
    // Clears any mount-points source so that the next test starts without one.
    TrashFolders::SetMountPointsSource({});
    m_dir.reset();
}

void TestTrashRun::shredsTheTrashAndKeepsItsFolders()
{
    const QByteArray secret = Pattern(30000, 'k');
    QVERIFY(AddFile(m_trash, "report.txt", secret, m_home + "/文档/季度 报告.txt"));
    QVERIFY(MakeFolder(m_trash + "/files/proj") && Write(m_trash + "/files/proj/a", secret));
    QVERIFY(Write(m_trash + "/info/proj.trashinfo", Record(m_home + "/proj")));
    QVERIFY(Write(m_trash + "/info/ghost.trashinfo", Record("/home/x/ghost.txt")));
    QVERIFY(AddFile(m_trash, "lonely", "l", QByteArray()));
    // After the run only the "other" line should remain, because the proj folder it describes is
    // shredded.
    QVERIFY(Write(m_trash + "/directorysizes", "4096 1 proj\n4096 2 other\n"));
    // A record that names a file outside, and one through a link.
    const QByteArray outside = QFile::encodeName(m_dir->path()) + "/outside";
    QVERIFY(MakeFolder(outside, 0755) && Write(outside + "/secret", "keep"));
    // The "through" record below names a file by way of this link, which leads outside the trash.
    QVERIFY(::symlink(outside.constData(), (m_home + "/link").constData()) == 0);
    QVERIFY(AddFile(m_trash, "up", "u", "../../../outside/secret"));
    QVERIFY(AddFile(m_trash, "through", "t", m_home + "/link/secret"));
    // Second names of a file and a record, outside the trash: what the
    // engine left in their inodes shows through them.
    const QByteArray fileLink = m_home + "/report-inode";
    const QByteArray recordLink = m_home + "/record-inode";
    // Hard links keep both inodes reachable after the trash names are removed, so reading them
    // later shows whether the data was overwritten first.
    QVERIFY(::link((m_trash + "/files/report.txt").constData(), fileLink.constData()) == 0);
    QVERIFY(::link((m_trash + "/info/report.txt.trashinfo").constData(), recordLink.constData()) == 0);
    const qint64 recordSize = Read(recordLink).size();

    AshgrindSettings settings;

    CAshgrindDlg dlg(settings);
    dlg.show();
    QCOMPARE(dlg.OnAddShredUri("trash:///"), 0);
    // report + record, proj/a, proj + record, ghost, lonely, up + record, through + record.
    QCOMPARE(dlg.List().Count(), 11);
    QSignalSpy finished(&dlg, &CAshgrindDlg::shredRunFinished);
    dlg.OnStartShred();
    QCOMPARE(finished.count(), 1);
    // Both signal arguments must equal the 11 rows listed.
    QCOMPARE(finished.at(0).at(0).toInt(), 11);
    QCOMPARE(finished.at(0).at(1).toInt(), 11);

    // Everything in the trash went; the trash itself stays.
    QCOMPARE(Entries(m_trash + "/files"), QStringList());
    QCOMPARE(Entries(m_trash + "/info"), QStringList());
    QCOMPARE(Entries(m_trash),
             (QStringList{QStringLiteral("directorysizes"), QStringLiteral("files"), QStringLiteral("info")}));
    QCOMPARE(Read(m_trash + "/directorysizes"), QByteArray("4096 2 other\n"));
    // Overwritten before removal: contents and record alike.
    QCOMPARE(Read(fileLink), QByteArray());
    QCOMPARE(Read(recordLink).size(), 0);
    QVERIFY(recordSize > 0);
    // What records named is untouched.
    QCOMPARE(Read(outside + "/secret"), QByteArray("keep"));
}

void TestTrashRun::recordStaysWhileItsItemStays_data()
{
    // An item stays either because another process holds it open or because its row was unchecked;
    // in both cases its record must stay too.
    QTest::addColumn<bool>("heldOpen"); // else: unchecked
    QTest::newRow("item in use") << true;
    QTest::newRow("item not checked") << false;
}

void TestTrashRun::recordStaysWhileItsItemStays()
{
    QFETCH(bool, heldOpen);
    QVERIFY(AddFile(m_trash, "kept", "contents", "/d/kept"));
    QVERIFY(AddFile(m_trash, "gone", "contents", "/d/gone"));
    QVERIFY(Write(m_trash + "/directorysizes", "1 2 kept\n"));
    const QByteArray record = Read(m_trash + "/info/kept.trashinfo");

    AshgrindSettings settings;

    CAshgrindDlg dlg(settings);
    dlg.show();
    QCOMPARE(dlg.OnAddShredUri("trash:///"), 0);
    QCOMPARE(dlg.List().Count(), 4);
    const int item = RowOf(dlg.List(), m_trash + "/files/kept");
    const int recordRow = RowOf(dlg.List(), m_trash + "/info/kept.trashinfo");
    // A record row sits directly below its item row.
    QVERIFY(item >= 0 && recordRow == item + 1);

    QProcess holder;
    if (heldOpen) {
        // The shell opens the item on fd 3, prints "ready" and then becomes sleep, so the file
        // stays open. Waiting for that output ensures the file is held before the shred starts.
        holder.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"), QStringLiteral("exec 3<\"$1\"; echo ready; exec sleep 60"),
                      QStringLiteral("sh"), QFile::decodeName(m_trash + "/files/kept")});
        QVERIFY(holder.waitForReadyRead(10000));
    } else {
        dlg.List().SetChecked(item, false);
    }
    dlg.OnStartShred();
    if (heldOpen) {
        holder.kill();
        holder.waitForFinished();
    }
    // The record row keeps its pending image and the kKept note, and the record, the item and
    // directorysizes all stay byte for byte.
    QCOMPARE(dlg.List().Note(recordRow), kKept);
    QCOMPARE(dlg.List().ImageOf(recordRow), int(ShredList::ImagePending));
    QCOMPARE(Read(m_trash + "/files/kept"), QByteArray("contents"));
    QCOMPARE(Read(m_trash + "/info/kept.trashinfo"), record);
    QCOMPARE(Read(m_trash + "/directorysizes"), QByteArray("1 2 kept\n"));
    QVERIFY(!Exists(m_trash + "/files/gone") && !Exists(m_trash + "/info/gone.trashinfo"));
    // The closing box reports one kept record.
    QVERIFY(m_shown.last().text.contains(kKept + QStringLiteral("：1 个")));
}

void TestTrashRun::otherUrisAreRefusedWithAReason_data()
{
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<QString>("box");
    QTest::newRow("sftp") << QByteArray("sftp://host/home/u/x")
                          << QStringLiteral(
                                 "无法粉碎“sftp://host/home/u/x”：只能粉碎本机上的文件、文件夹和回收站中的项目。");
    QTest::newRow("http") << QByteArray("http://example.org/a")
                          << QStringLiteral(
                                 "无法粉碎“http://example.org/a”：只能粉碎本机上的文件、文件夹和回收站中的项目。");
    // The box shows the URI with %20 decoded to a space.
    QTest::newRow("not in the trash") << QByteArray("trash:///nothing%20here")
                                      << QStringLiteral(
                                             "回收站中没有“trash:///nothing here”所指的项目，它可能已被还原或删除。");
    QTest::newRow("empty trash") << QByteArray("trash:///") << QStringLiteral("回收站是空的，没有可粉碎的项目。");
}

void TestTrashRun::otherUrisAreRefusedWithAReason()
{
    QFETCH(QByteArray, uri);
    QFETCH(QString, box);
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    // Handed over: answered first, the box after.
    QCOMPARE(dlg.OnAddShredUri(uri), 0);
    QVERIFY(m_shown.isEmpty());
    QTRY_COMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.last().text, box);
    QCOMPARE(m_shown.last().caption, QStringLiteral("操作提示"));
    // Dropped: the same box.
    dlg.OnDropFiles({QUrl::fromEncoded(uri)});
    QCOMPARE(m_shown.size(), 2);
    QCOMPARE(m_shown.last().text, box);
    QCOMPARE(dlg.List().Count(), 0);
}

void TestTrashRun::trashUriDroppedListsItsItem()
{
    QVERIFY(AddFile(m_trash, "a b", "x", "/d/a b"));
    QVERIFY(AddFile(m_trash, "other", "y", "/d/other"));
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    // The item is listed under its original name and folder from the record, and the record
    // follows it as row 1.
    dlg.OnDropFiles({QUrl(QStringLiteral("trash:///a%20b"))});
    QVERIFY(m_shown.isEmpty());
    QCOMPARE(dlg.List().Count(), 2);
    QCOMPARE(dlg.List().Text(0, ShredList::NameColumn), QStringLiteral("a b"));
    QCOMPARE(dlg.List().Text(0, ShredList::DirColumn), QStringLiteral("/d/"));
    QCOMPARE(dlg.List().Path(1), m_trash + "/info/a b.trashinfo");
}

void TestTrashRun::trashedPathIsListedByItsOriginalPlace()
{
    // A Trash window may hand over the item's place in files/.
    QVERIFY(AddFile(m_trash, "a b", "x", "/d/a b"));
    QVERIFY(MakeFolder(m_trash + "/files/proj") && Write(m_trash + "/files/proj/inner", "i"));
    QVERIFY(Write(m_trash + "/info/proj.trashinfo", Record("/d/proj")));
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    dlg.OnDropFiles({QUrl::fromLocalFile(QFile::decodeName(m_trash + "/files/a b"))});
    QCOMPARE(dlg.List().Count(), 2);
    QCOMPARE(dlg.List().Text(0, ShredList::NameColumn), QStringLiteral("a b"));
    QCOMPARE(dlg.List().Text(0, ShredList::DirColumn), QStringLiteral("/d/"));
    // The record row points back to the item row.
    QCOMPARE(dlg.List().TrashLinkOf(1).itemRow, 0);
    // Something inside a folder item: by its original place, without the record.
    QCOMPARE(dlg.OnAddShredPath(m_trash + "/files/proj/inner"), 0);
    QCOMPARE(dlg.List().Count(), 3);
    QCOMPARE(dlg.List().Text(2, ShredList::DirColumn), QStringLiteral("/d/proj/"));
    QCOMPARE(dlg.List().Path(2), m_trash + "/files/proj/inner");
    // Anything else is listed as it always was.
    const QByteArray plain = QFile::encodeName(m_dir->path()) + "/plain";
    QVERIFY(Write(plain, "p"));
    // A path outside the trash goes through the ordinary filler, which reports one row added.
    QCOMPARE(dlg.AddPathToList(plain), 1);
    QCOMPARE(dlg.List().Text(3, ShredList::NameColumn), QStringLiteral("plain"));
    QVERIFY(m_shown.isEmpty());
}

QTEST_MAIN(TestTrashRun)
#include "tst_trashrun.moc"
