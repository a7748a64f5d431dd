/*
 * Tests ShredList, a three-column table model of paths to shred, and ShredListFiller, which fills
 * it from the file system, using real files in a fresh temporary folder. init creates that folder
 * and cleanup deletes it, so no files or list state carry over between tests. Most tests build a
 * small tree, hand a path to AddPathToList (the path and everything under it) or AddFolderContents
 * (only what is inside), then read the rows back as "name|size|dir" strings. The expected rows
 * show sizes in KiB rounded up, a folder's size column holding kFolder, and each folder's row
 * after its contents. The remaining tests drive the model directly through AppendRow, setData,
 * SetChecked, SetImage and Clear, and run Qt's model tester over a fill.
 */
#include "shred/ShredList.h"
#include "shred/ShredListFiller.h"

#include "common/AsOtherUser.h"
#include "common/TestFiles.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The size-column text the tests expect for any row the filler lists as a folder, including a path
// that does not exist.
const QString kFolder = QStringLiteral("目录");

// Converts a path to the local 8-bit file-name encoding, because Path, IsPathInList and the filler
// all work on bytes.
QByteArray N(const QString& path)
{
    return QFile::encodeName(path);
}

// A row's target without identities: for the model's own behaviour.
ListedPath Named(const QByteArray& dir, const QByteArray& name)
{
    // Only dir and name are set; every other member keeps its default, which is enough for
    // AppendRow.
    ListedPath listed;
    listed.dir = dir;
    listed.name = name;
    return listed;
}

// The rows as "name|size|dir", in list order.
QStringList Rows(const ShredList& list)
{
    QStringList rows;
    for (int row = 0; row < list.Count(); ++row)
        rows << list.Text(row, ShredList::NameColumn) + QLatin1Char('|') + list.Text(row, ShredList::SizeColumn) +
                    QLatin1Char('|') + list.Text(row, ShredList::DirColumn);
    return rows;
}

// Linear scan for the first row whose joined path matches, or -1 if none does; the post-order
// checks compare these positions.
int RowOf(const ShredList& list, const QString& path)
{
    for (int row = 0; row < list.Count(); ++row)
        if (list.Path(row) == N(path))
            return row;
    return -1;
}

// True once the process has a descriptor open on the file.
bool HoldsOpen(qint64 pid, const QString& file)
{
    // Reads the process's descriptor links under /proc, so this only works on Linux; a finished
    // process yields an empty list and false.
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
    // Descriptor links point at canonical paths, so the file is canonicalised before comparing.
    const QString target = QFileInfo(file).canonicalFilePath();
    // System is included so that links whose targets are not plain files are listed as well.
    const QStringList fds = QDir(fdDir).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& fd : fds)
        if (QFileInfo(fdDir + QLatin1Char('/') + fd).symLinkTarget() == target)
            return true;
    return false;
}

} // namespace

class TestShredList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileRowSize_data();
    void fileRowSize();
    void postOrderWalk();
    void folderWithExtension();
    void emptyFolder();
    void duplicates();
    void caseSensitiveDuplicates();
    void rowLimit();
    void fileHeldOpenOrUnreadableKeepsItsSize_data();
    void fileHeldOpenOrUnreadableKeepsItsSize();
    void linkToFolderIsNotEntered();
    void fifoInWalk();
    void relativePathIsAnchoredAtCurrentFolder();
    void busyHookNests();
    void rowDefaults();
    void checkAndImageChanges();
    void headers();
    void clearEmptiesIndex();
    void modelContract();
    void homesAndMountFoldersAreGuarded();

private:
    // Created in init and deleted in cleanup; deleting it removes the folder and everything
    // written inside it.
    QTemporaryDir* m_tmp = nullptr;
    QString m_root; // the temporary folder, without a trailing '/'
};

void TestShredList::init()
{
    m_tmp = new QTemporaryDir;
    QVERIFY(m_tmp->isValid());
    // The rows show real folders: a temporary folder reached through a link
    // would show as its target.
    m_root = QFileInfo(m_tmp->path()).canonicalFilePath();
}

void TestShredList::cleanup()
{
    delete m_tmp;
    m_tmp = nullptr;
}

void TestShredList::fileRowSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("size");
    QTest::newRow("empty") << qint64(0) << "0";
    QTest::newRow("one byte") << qint64(1) << "1";
    QTest::newRow("one KiB") << qint64(1024) << "1";
    QTest::newRow("one KiB and a byte") << qint64(1025) << "2";
    // 5 GiB is 5368709120 bytes, which divides by 1024 to exactly 5242880, so no rounding is
    // involved here; the 1025-byte case is the one that shows rounding up.
    QTest::newRow("sparse 5 GiB") << qint64(5) * 1024 * 1024 * 1024 << "5242880";
}

void TestShredList::fileRowSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, size);
    const QString path = m_root + "/f.bin";
    {
        // The inner block closes the file before the filler reads its size.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // ftruncate: the 5 GiB file takes no space.
        QVERIFY(ftruncate(file.handle(), bytes) == 0);
    }

    ShredList list;
    ShredListFiller listFiller(list);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    // One call gives one row and exactly one rowsInserted signal, and it returns 1 for a path that
    // was listed.
    QCOMPARE(listFiller.AddPathToList(N(path)), 1);
    QCOMPARE(list.Count(), 1);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(list.Text(0, ShredList::NameColumn), QStringLiteral("f.bin"));
    QCOMPARE(list.Text(0, ShredList::SizeColumn), size);
    // The dir column always ends in '/', and Path is dir and name joined, so Path(0) equals the
    // full path.
    QCOMPARE(list.Text(0, ShredList::DirColumn), m_root + "/");
    QCOMPARE(list.Path(0), N(path));
    QCOMPARE(list.data(list.index(0, ShredList::SizeColumn)).toString(), size);
}

void TestShredList::postOrderWalk()
{
    const QString d = m_root + "/d";
    QVERIFY(MakeDir(N(d + "/s")));
    QVERIFY(!WriteFile(d + "/a.txt", Pattern(1)).isEmpty());
    QVERIFY(!WriteFile(d + "/s/b.txt", Pattern(1025)).isEmpty());
    QVERIFY(!WriteFile(d + "/z.txt", Pattern(0)).isEmpty());

    ShredList list;
    ShredListFiller listFiller(list);
    // A single call returns 1 even though the walk adds five rows.
    QCOMPARE(listFiller.AddPathToList(N(d)), 1);

    const QStringList expected = {
        "a.txt|1|" + d + "/",
        "b.txt|2|" + d + "/s/",
        "s|" + kFolder + "|" + d + "/",
        "z.txt|0|" + d + "/",
        "d|" + kFolder + "|" + m_root + "/",
    };
    const QStringList rows = Rows(list);
    // The order within a folder depends on the order in which the directory is read, so the rows
    // are compared as a set and only the folder-after-contents order is checked. Worked sizes: 1
    // byte gives 1, 1025 bytes gives 2, 0 bytes gives 0.
    QCOMPARE(QSet<QString>(rows.begin(), rows.end()), QSet<QString>(expected.begin(), expected.end()));
    QCOMPARE(rows.size(), expected.size());

    // Post-order: a folder's row comes after everything inside it.
    QVERIFY(RowOf(list, d + "/s") > RowOf(list, d + "/s/b.txt"));
    // The folder handed to AddPathToList is the very last row, after all nested rows.
    QCOMPARE(RowOf(list, d), list.Count() - 1);
    for (int row = 0; row < list.Count(); ++row) {
        // Every row the filler adds starts checked and shows the pending image.
        QVERIFY(list.IsChecked(row));
        QCOMPARE(list.ImageOf(row), int(ShredList::ImagePending));
    }
}

void TestShredList::folderWithExtension()
{
    const QString d = m_root + "/d";
    QVERIFY(MakeDir(N(d + "/old.data")));
    QVERIFY(!WriteFile(d + "/old.data/x", Pattern(3)).isEmpty());

    ShredList list;
    ShredListFiller listFiller(list);
    // AddFolderContents lists what is inside d but not d itself; "old.data" is walked as a folder
    // despite the dot in its name.
    QCOMPARE(listFiller.AddFolderContents(ResolveListedPath(N(d))), 1);
    QCOMPARE(Rows(list), QStringList({"x|1|" + d + "/old.data/", "old.data|" + kFolder + "|" + d + "/"}));
}

void TestShredList::emptyFolder()
{
    const QString d = m_root + "/empty";
    QVERIFY(MakeDir(N(d)));
    ShredList list;
    ShredListFiller listFiller(list);
    // A folder with nothing in it still gets its own row and a return of 1.
    QCOMPARE(listFiller.AddPathToList(N(d)), 1);
    QCOMPARE(Rows(list), QStringList({"empty|" + kFolder + "|" + m_root + "/"}));
}

void TestShredList::duplicates()
{
    const QString file = m_root + "/f.txt";
    QVERIFY(!WriteFile(file, Pattern(10)).isEmpty());
    const QString d = m_root + "/d";
    QVERIFY(MakeDir(N(d)));
    QVERIFY(!WriteFile(d + "/inside.txt", Pattern(1)).isEmpty());

    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(N(file)), 1);
    // Adding a file already in the list still returns 1 but adds no second row.
    QCOMPARE(listFiller.AddPathToList(N(file)), 1);
    QCOMPARE(list.Count(), 1);

    QCOMPARE(listFiller.AddPathToList(N(d)), 1);
    // Three rows: f.txt, inside.txt and d itself.
    QCOMPARE(list.Count(), 3);
    // A new file in the folder shows that the second call walks nothing.
    QVERIFY(!WriteFile(d + "/later.txt", Pattern(1)).isEmpty());
    // For a folder already in the list the call returns 0 and nothing under it is read again.
    QCOMPARE(listFiller.AddPathToList(N(d)), 0);
    QCOMPARE(list.Count(), 3);
    QVERIFY(list.IsPathInList(N(d)));
    QVERIFY(list.IsPathInList(N(d + "/inside.txt")));
    QVERIFY(!list.IsPathInList(N(d + "/later.txt")));

    // A listed folder met inside a walk is walked again but keeps one row.
    QCOMPARE(listFiller.AddFolderContents(ResolveListedPath(N(m_root))), 1);
    QCOMPARE(list.Count(), 4);
    QVERIFY(list.IsPathInList(N(d + "/later.txt")));
    int folderRows = 0;
    for (int row = 0; row < list.Count(); ++row)
        folderRows += list.Path(row) == N(d);
    QCOMPARE(folderRows, 1);
}

void TestShredList::caseSensitiveDuplicates()
{
    QVERIFY(!WriteFile(m_root + "/A.TXT", Pattern(1)).isEmpty());
    QVERIFY(!WriteFile(m_root + "/a.txt", Pattern(2000)).isEmpty());
    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(N(m_root + "/A.TXT")), 1);
    QCOMPARE(listFiller.AddPathToList(N(m_root + "/a.txt")), 1);
    // Rows keep insertion order. 2000 bytes divided by 1024 is about 1.95, which rounds up to 2.
    QCOMPARE(Rows(list), QStringList({"A.TXT|1|" + m_root + "/", "a.txt|2|" + m_root + "/"}));
    QVERIFY(list.IsPathInList(N(m_root + "/a.txt")));
    // Lookups compare the path bytes exactly, so a change of case or a trailing '/' does not
    // match.
    QVERIFY(!list.IsPathInList(N(m_root + "/a.TXT")));
    QVERIFY(!list.IsPathInList(N(m_root + "/a.txt/")));
}

void TestShredList::rowLimit()
{
    const QString big = m_root + "/big";
    QVERIFY(MakeDir(N(big)));
    // 600 empty files are more than kRowLimit, so the walk of big stops partway with exactly
    // kRowLimit rows.
    for (int i = 0; i < 600; ++i)
        QVERIFY(!WriteFile(big + QStringLiteral("/f%1").arg(i), Pattern(0)).isEmpty());
    const QString more = m_root + "/more";
    QVERIFY(MakeDir(N(more)));
    QVERIFY(!WriteFile(more + "/m1", Pattern(0)).isEmpty());
    QVERIFY(!WriteFile(more + "/m2", Pattern(0)).isEmpty());

    ShredList list;
    ShredListFiller listFiller(list);
    // AddFolderContents reports the stop as kWalkStopped rather than as a count.
    QCOMPARE(listFiller.AddFolderContents(ResolveListedPath(N(big))), int(ShredListFiller::kWalkStopped));
    QCOMPARE(list.Count(), ShredListFiller::kRowLimit);
    for (int row = 0; row < list.Count(); ++row) {
        QCOMPARE(list.Text(row, ShredList::DirColumn), big + "/");
        QCOMPARE(list.Text(row, ShredList::SizeColumn), QStringLiteral("0"));
    }
    // Through AddPathToList the stop comes out as 0 and the folder gets no row.
    QCOMPARE(listFiller.AddPathToList(N(big)), 0);
    QCOMPARE(list.Count(), ShredListFiller::kRowLimit);
    QVERIFY(!list.IsPathInList(N(big)));

    // Further walks stop at their first file.
    QCOMPARE(listFiller.AddFolderContents(ResolveListedPath(N(more))), int(ShredListFiller::kWalkStopped));
    QCOMPARE(listFiller.AddPathToList(N(more)), 0);
    QCOMPARE(list.Count(), ShredListFiller::kRowLimit);

    // The limit is not one of single paths.
    QCOMPARE(listFiller.AddPathToList(N(more + "/m1")), 1);
    QCOMPARE(list.Count(), ShredListFiller::kRowLimit + 1);
}

void TestShredList::fileHeldOpenOrUnreadableKeepsItsSize_data()
{
    QTest::addColumn<bool>("heldOpen");
    QTest::newRow("held open by another process") << true;
    QTest::newRow("unreadable for the user listing it") << false;
}

void TestShredList::fileHeldOpenOrUnreadableKeepsItsSize()
{
    // A file is a file row with its size, whether or not it can be opened
    // now: the engine decides at shred time, and says why.
    QFETCH(bool, heldOpen);
    const QString d = m_root + "/d";
    QVERIFY(MakeDir(N(d)));
    const QString held = d + "/held.txt";
    QVERIFY(!WriteFile(held, Pattern(3000)).isEmpty());
    QVERIFY(!WriteFile(d + "/free.txt", Pattern(100)).isEmpty());
    const QStringList expected = {"held.txt|3|" + d + "/", "free.txt|1|" + d + "/",
                                  "d|" + kFolder + "|" + m_root + "/"};

    if (!heldOpen) {
        // With mode 0 nobody but root can open the file; m_root is opened to 0755 so that the
        // other user can reach d at all.
        QVERIFY(::chmod(N(held).constData(), 0) == 0);
        QVERIFY(::chmod(N(m_root).constData(), 0755) == 0);
        // The lambda returns 0 on success, 10 if the call did not return 1, and 11 if the rows
        // differ; only the code comes back to this process.
        const int code = RunAsOtherUser([&] {
            ShredList list;
            ShredListFiller listFiller(list);
            if (listFiller.AddPathToList(N(d)) != 1)
                return 10;
            const QStringList rows = Rows(list);
            return QSet<QString>(rows.begin(), rows.end()) == QSet<QString>(expected.begin(), expected.end()) ? 0 : 11;
        });
        QCOMPARE(code, 0);
        return;
    }
    QProcess holder;
    // The shell opens held on descriptor 3 and execs sleep, which inherits it; the second "sh"
    // becomes $0 and held becomes $1, so the path is passed without any quoting.
    holder.start("sh", {"-c", "exec 3<\"$1\"; exec sleep 30", "sh", held});
    QVERIFY(holder.waitForStarted());
    // start returns before the shell has opened the file, so the test waits, for up to 10 seconds,
    // until /proc shows the descriptor.
    QTRY_VERIFY_WITH_TIMEOUT(HoldsOpen(holder.processId(), held), 10000);

    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(N(d)), 1);
    // The holder is killed only after listing, so the file was held open during the whole walk.
    holder.kill();
    holder.waitForFinished();

    const QStringList rows = Rows(list);
    QCOMPARE(QSet<QString>(rows.begin(), rows.end()), QSet<QString>(expected.begin(), expected.end()));
    // Besides the set match, the folder's row must come last.
    QCOMPARE(rows.last(), expected.last());
}

void TestShredList::linkToFolderIsNotEntered()
{
    const QString outside = m_root + "/outside";
    QVERIFY(MakeDir(N(outside)));
    QVERIFY(!WriteFile(outside + "/secret.txt", Pattern(1)).isEmpty());
    const QString d = m_root + "/d";
    QVERIFY(MakeDir(N(d)));
    // A symbolic link inside d that points at a folder outside it.
    QVERIFY(QFile::link(outside, d + "/link"));

    ShredList list;
    ShredListFiller listFiller(list);
    // The link's own size is the length of its target path, which here is well under 1024 bytes,
    // so it rounds up to 1 KiB.
    QCOMPARE(listFiller.AddPathToList(N(d)), 1);
    // A link is no folder: its row shows the link's own size.
    QCOMPARE(Rows(list), QStringList({"link|1|" + d + "/", "d|" + kFolder + "|" + m_root + "/"}));

    // The link handed over directly is not walked either.
    ShredList direct;
    ShredListFiller directFiller(direct);
    QCOMPARE(directFiller.AddPathToList(N(d + "/link")), 1);
    QCOMPARE(Rows(direct), QStringList({"link|1|" + d + "/"}));
}

void TestShredList::fifoInWalk()
{
    const QString d = m_root + "/d";
    QVERIFY(MakeDir(N(d)));
    // The FIFO must appear as an ordinary row with size 0, like an empty file.
    QVERIFY(mkfifo(QFile::encodeName(d + "/pipe").constData(), 0600) == 0);
    QVERIFY(!WriteFile(d + "/f.txt", Pattern(1)).isEmpty());

    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(N(d)), 1);
    const QStringList rows = Rows(list);
    QCOMPARE(rows.size(), 3);
    QVERIFY(rows.contains("pipe|0|" + d + "/"));
    QVERIFY(rows.contains("f.txt|1|" + d + "/"));
    QCOMPARE(rows.last(), "d|" + kFolder + "|" + m_root + "/");
}

void TestShredList::relativePathIsAnchoredAtCurrentFolder()
{
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_root));
    ShredList list;
    ShredListFiller listFiller(list);
    // The entry does not exist; the relative name is joined onto the current folder, which is
    // m_root.
    const int result = listFiller.AddPathToList("missing-entry");
    // The current folder is restored before any QCOMPARE, because a failing compare returns early
    // and would leave it changed for later tests.
    QDir::setCurrent(saved);
    QCOMPARE(result, 1);
    // A path that cannot be found is listed with the folder text in its size column.
    QCOMPARE(Rows(list), QStringList({"missing-entry|" + kFolder + "|" + m_root + "/"}));
    QCOMPARE(list.Path(0), N(m_root + "/missing-entry"));
}

void TestShredList::busyHookNests()
{
    const QString d = m_root + "/d";
    QVERIFY(MakeDir(N(d + "/s/t")));
    QVERIFY(!WriteFile(d + "/s/t/f", Pattern(1)).isEmpty());

    ShredList list;
    ShredListFiller listFiller(list);
    QList<bool> calls;
    // The hook records every busy change in the order it happens.
    listFiller.SetBusyHook([&](bool busy) { calls << busy; });
    QCOMPARE(listFiller.AddPathToList(N(d)), 1);
    // One true when entering each of d, s and t, then one false as each is left, innermost first.
    QCOMPARE(calls, QList<bool>({true, true, true, false, false, false}));

    calls.clear();
    // A missing folder still gives a single true/false pair and a return of 1.
    QCOMPARE(listFiller.AddFolderContents(ResolveListedPath(N(m_root + "/no-such-folder"))), 1);
    QCOMPARE(calls, QList<bool>({true, false}));
}

void TestShredList::rowDefaults()
{
    ShredList list;
    // The two strings become the decoration shown for pending and shredded rows.
    list.SetImages(QStringLiteral("pending"), QStringLiteral("shredded"));
    // AppendRow returns the index of the new row, and the size text is stored exactly as given.
    const int row = list.AppendRow(Named("/x/", "n"), "1");
    QCOMPARE(row, 0);
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.columnCount(), 3);
    QVERIFY(list.IsChecked(0));
    QCOMPARE(list.ImageOf(0), int(ShredList::ImagePending));

    const QModelIndex name = list.index(0, ShredList::NameColumn);
    QCOMPARE(list.data(name, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // ImageRole gives the image as a number: 0 for pending here, 1 for shredded further on.
    QCOMPARE(list.data(name, ShredList::ImageRole).toInt(), 0);
    QCOMPARE(list.data(name, Qt::DecorationRole).toString(), QStringLiteral("pending"));
    QCOMPARE(list.data(name).toString(), QStringLiteral("n"));
    QCOMPARE(list.data(list.index(0, ShredList::DirColumn)).toString(), QStringLiteral("/x/"));
    QVERIFY(list.flags(name) & Qt::ItemIsUserCheckable);
    // Only the name column is checkable and carries a check state; other columns return an invalid
    // variant for that role.
    QVERIFY(!(list.flags(list.index(0, ShredList::SizeColumn)) & Qt::ItemIsUserCheckable));
    QVERIFY(!list.data(list.index(0, ShredList::SizeColumn), Qt::CheckStateRole).isValid());
}

void TestShredList::checkAndImageChanges()
{
    ShredList list;
    list.SetImages(QStringLiteral("pending"), QStringLiteral("shredded"));
    list.AppendRow(Named("/x/", "a"), "1");
    list.AppendRow(Named("/x/", "b"), "2");
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    const QModelIndex b = list.index(1, ShredList::NameColumn);

    // Unchecking through the model's check role changes only row 1 and emits one dataChanged,
    // starting at the name index.
    QVERIFY(list.setData(b, Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(!list.IsChecked(1));
    QVERIFY(list.IsChecked(0));
    QCOMPARE(list.data(b, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), b);

    // SetChecked emits dataChanged too, bringing the count to 2.
    list.SetChecked(1, true);
    QVERIFY(list.IsChecked(1));
    QCOMPARE(changed.count(), 2);

    // SetImage changes both the number and the decoration string, and it leaves row 0 unchanged.
    list.SetImage(1, ShredList::ImageShredded);
    QCOMPARE(list.ImageOf(1), int(ShredList::ImageShredded));
    QCOMPARE(list.data(b, ShredList::ImageRole).toInt(), 1);
    QCOMPARE(list.data(b, Qt::DecorationRole).toString(), QStringLiteral("shredded"));
    QCOMPARE(list.ImageOf(0), int(ShredList::ImagePending));
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.at(2).at(0).value<QModelIndex>(), b);
    // Texts stay as they were.
    QCOMPARE(list.Path(1), QByteArray("/x/b"));
}

void TestShredList::headers()
{
    ShredList list;
    QSignalSpy changed(&list, &QAbstractItemModel::headerDataChanged);
    // Each of the three columns takes a header text and emits headerDataChanged once.
    QVERIFY(list.setHeaderData(0, Qt::Horizontal, QStringLiteral("文件名")));
    QVERIFY(list.setHeaderData(1, Qt::Horizontal, QStringLiteral("大小(KB)")));
    QVERIFY(list.setHeaderData(2, Qt::Horizontal, QStringLiteral("所在目录")));
    QCOMPARE(changed.count(), 3);
    QCOMPARE(list.headerData(0, Qt::Horizontal).toString(), QStringLiteral("文件名"));
    QCOMPARE(list.headerData(1, Qt::Horizontal).toString(), QStringLiteral("大小(KB)"));
    QCOMPARE(list.headerData(2, Qt::Horizontal).toString(), QStringLiteral("所在目录"));
    // Column 3 does not exist, so the header is refused.
    QVERIFY(!list.setHeaderData(3, Qt::Horizontal, QStringLiteral("x")));
}

void TestShredList::clearEmptiesIndex()
{
    const QString file = m_root + "/f.txt";
    QVERIFY(!WriteFile(file, Pattern(1)).isEmpty());
    const QString d = m_root + "/d";
    QVERIFY(MakeDir(N(d)));

    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(N(file)), 1);
    QCOMPARE(listFiller.AddPathToList(N(d)), 1);
    QCOMPARE(list.Count(), 2);

    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    // Clear emits one modelReset and also empties the path index, so neither path counts as listed
    // afterwards.
    list.Clear();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(list.Count(), 0);
    QCOMPARE(list.rowCount(), 0);
    QVERIFY(!list.IsPathInList(N(file)));
    QVERIFY(!list.IsPathInList(N(d)));

    QCOMPARE(listFiller.AddPathToList(N(d)), 1);
    QCOMPARE(listFiller.AddPathToList(N(file)), 1);
    // Re-adding in the reverse order gives the rows in that new order.
    QCOMPARE(Rows(list), QStringList({"d|" + kFolder + "|" + m_root + "/", "f.txt|1|" + m_root + "/"}));
}

void TestShredList::modelContract()
{
    const QString d = m_root + "/d";
    QVERIFY(MakeDir(N(d + "/s")));
    QVERIFY(!WriteFile(d + "/a.txt", Pattern(1)).isEmpty());
    QVERIFY(!WriteFile(d + "/s/b.txt", Pattern(1)).isEmpty());

    ShredList list;
    ShredListFiller listFiller(list);
    // The tester is attached before any change, so it checks every signal from the fill, check,
    // image changes, reset and refill.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(listFiller.AddPathToList(N(d)), 1);
    list.SetChecked(0, false);
    list.SetImage(1, ShredList::ImageShredded);
    list.SetImages(QStringLiteral("p"), QStringLiteral("s"));
    list.Clear();
    QCOMPARE(listFiller.AddPathToList(N(d + "/a.txt")), 1);
}

void TestShredList::homesAndMountFoldersAreGuarded()
{
    // Only looked up, never walked: the refusal comes before any listing.
    QList<QByteArray> places = {"/home", "/media", "/mnt", "/lost+found"};
    // The home folders are added to the fixed places, except "/".
    for (const QByteArray& home : GuardedPlaces::HomeFolders())
        if (home != "/")
            places << home;
    ShredList list;
    ShredListFiller listFiller(list);
    QList<QByteArray> refused;
    listFiller.SetRefusedHook([&](const QByteArray& path) { refused << path; });
    int checked = 0;
    for (const QByteArray& place : places) {
        // Only places that exist on this machine are tried, and at least one must exist for the
        // test to mean anything.
        if (!QFileInfo::exists(QFile::decodeName(place)))
            continue;
        ++checked;
        QVERIFY2(!listFiller.Admits(ResolveListedPath(place)), place.constData());
    }
    QVERIFY(checked > 0);
    // The refused hook fires once for each refused place.
    QCOMPARE(refused.size(), checked);
    // No refused place leaves a row behind.
    QCOMPARE(list.Count(), 0);
    // What lies inside them stays allowed, and so does a folder of the same
    // name elsewhere.
    QVERIFY(listFiller.Admits(ResolveListedPath(N(m_root + "/home"))));
}

QTEST_GUILESS_MAIN(TestShredList)
#include "tst_shredlist.moc"
