// What a run leaves on the disk: files with telling names and contents are
// shredded on a small file system of their own, which is then read raw, byte
// for byte. Beside them the same tree is removed with plain unlink and rmdir,
// as the measure of what any removal leaves.
#include "common/ExfatNames.h"
#include "common/LoopImage.h"
#include "common/OnePass.h"
#include "shred/FolderFlushes.h"
#include "shred/ShredEngine.h"
#include "shred/ShredList.h"
#include "shred/ShredListFiller.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names of several lengths and scripts; %1 tells the shredded tree (S) from
// the removed one (R), so that every name is found only where it came from.
const QStringList kFileNames = {
    QStringLiteral("离婚协议%1-ashgrind.docx"),
    QStringLiteral("薪资%1-ashgrind-2024.xlsx"),
    QStringLiteral("q%1-ashgrind"),
    QStringLiteral("medical-record-%1-ashgrind-").append(QString(60, QLatin1Char('m'))) + QStringLiteral(".pdf"),
};
const QString kSubfolderName = QStringLiteral("账本%1-ashgrind");
const QString kTopName = QStringLiteral("案卷%1-ashgrind");

QByteArray ContentMark(const QString& tree, int file)
{
    return QStringLiteral("ASHGRIND-CONTENT-%1%2|").arg(tree).arg(file).toUtf8();
}

QByteArray TopOf(const QByteArray& mountPoint, const QString& tree)
{
    return mountPoint + '/' + kTopName.arg(tree).toUtf8();
}

bool MakeFile(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

// <top>/<the files>, <top>/<sub-folder>/ (empty).
bool MakeTree(const QByteArray& mountPoint, const QString& tree)
{
    const QByteArray top = TopOf(mountPoint, tree);
    if (::mkdir(top.constData(), 0755) != 0 ||
        ::mkdir((top + '/' + kSubfolderName.arg(tree).toUtf8()).constData(), 0755) != 0)
        return false;
    for (int i = 0; i < kFileNames.size(); ++i) {
        const QByteArray mark = ContentMark(tree, i);
        if (!MakeFile(top + '/' + kFileNames.at(i).arg(tree).toUtf8(),
                      mark.repeated(int(3 * SHRED_BLOCK_SIZE / mark.size()) + 1)))
            return false;
    }
    return true;
}

// Everything written reaches its place on the disk, the journal written back
// too, as on a disk that has held the files for a while: a freeze does that.
bool SettleOnDisk(const QByteArray& mountPoint)
{
    const int fd = ::open(mountPoint.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool settled = ::syncfs(fd) == 0 && ::ioctl(fd, FIFREEZE, 0) == 0 && ::ioctl(fd, FITHAW, 0) == 0;
    ::close(fd);
    return settled;
}

bool RemoveTree(const QByteArray& mountPoint, const QString& tree)
{
    const QByteArray top = TopOf(mountPoint, tree);
    bool removed = true;
    for (const QString& name : kFileNames)
        removed = ::unlink((top + '/' + name.arg(tree).toUtf8()).constData()) == 0 && removed;
    removed = ::rmdir((top + '/' + kSubfolderName.arg(tree).toUtf8()).constData()) == 0 && removed;
    return ::rmdir(top.constData()) == 0 && removed;
}

QString Output(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Where the file system keeps its journal in the image, as byte ranges [from, to).
QList<QPair<qint64, qint64>> JournalRanges(const QString& type, const QString& image)
{
    QList<QPair<qint64, qint64>> ranges;
    if (type == QLatin1String("ext4")) {
        const QString header = Output(QStringLiteral("dumpe2fs"), {QStringLiteral("-h"), image});
        const qint64 block =
            QRegularExpression(QStringLiteral("Block size:\\s+(\\d+)")).match(header).captured(1).toLongLong();
        // The journal's inode is 8; its blocks, one number each.
        const QString blocks =
            Output(QStringLiteral("debugfs"), {QStringLiteral("-R"), QStringLiteral("blocks <8>"), image});
        for (const QString& number : blocks.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            const qint64 from = number.toLongLong() * block;
            if (!ranges.isEmpty() && ranges.last().second == from)
                ranges.last().second += block;
            else
                ranges << qMakePair(from, from + block);
        }
    } else if (type == QLatin1String("xfs")) {
        const QString sb =
            Output(QStringLiteral("xfs_db"),
                   {QStringLiteral("-r"), QStringLiteral("-c"), QStringLiteral("sb 0"), QStringLiteral("-c"),
                    QStringLiteral("p logstart logblocks blocksize agblocks agblklog"), image});
        QMap<QString, qint64> field;
        for (const QString& line : sb.split(QLatin1Char('\n')))
            field[line.section(QStringLiteral(" = "), 0, 0).trimmed()] =
                line.section(QStringLiteral(" = "), 1).toLongLong();
        // logstart counts blocks as <allocation group> << agblklog | <block in it>.
        const qint64 start = field.value(QStringLiteral("logstart"));
        const qint64 agShift = field.value(QStringLiteral("agblklog"));
        const qint64 block =
            (start >> agShift) * field.value(QStringLiteral("agblocks")) + (start & ((qint64(1) << agShift) - 1));
        const qint64 from = block * field.value(QStringLiteral("blocksize"));
        if (start > 0)
            ranges << qMakePair(from, from + field.value(QStringLiteral("logblocks")) *
                                                 field.value(QStringLiteral("blocksize")));
    }
    return ranges;
}

int Occurrences(const QByteArray& haystack, const QByteArray& needle)
{
    int count = 0;
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
    for (auto it = haystack.begin();; it += needle.size(), ++count) {
        it = std::search(it, haystack.end(), searcher);
        if (it == haystack.end())
            return count;
    }
}

// How often each name of a tree (its files, its sub-folder and its own
// folder, in that order) and each file's content occur.
struct Residue
{
    QList<int> names;
    QList<int> contents;
};

// A name as UTF-8 (ext4, xfs) and as UTF-16LE (NTFS); on exFAT, which splits
// a name across directory entries, as the entries rebuild it (exfatNames).
int NameOccurrences(const QByteArray& bytes, const QString& name, const QStringList* exfatNames)
{
    int count = Occurrences(bytes, name.toUtf8());
    if (exfatNames) {
        for (const QString& rebuilt : *exfatNames)
            count += int(rebuilt.count(name));
        return count;
    }
    const QByteArray utf16(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    return count + Occurrences(bytes, utf16);
}

Residue ResidueOf(const QByteArray& bytes, const QString& tree, const QStringList* exfatNames = nullptr)
{
    Residue residue;
    for (const QString& name : kFileNames)
        residue.names << NameOccurrences(bytes, name.arg(tree), exfatNames);
    residue.names << NameOccurrences(bytes, kSubfolderName.arg(tree), exfatNames);
    residue.names << NameOccurrences(bytes, kTopName.arg(tree), exfatNames);
    for (int i = 0; i < kFileNames.size(); ++i)
        residue.contents << Occurrences(bytes, ContentMark(tree, i));
    return residue;
}

QByteArray Describe(const QList<int>& counts)
{
    QByteArrayList parts;
    for (int count : counts)
        parts << QByteArray::number(count);
    return parts.join(' ');
}

} // namespace

class TestShredResidue : public QObject
{
    Q_OBJECT

private slots:

    void nothingOfTheFilesStaysOnTheDisk_data();
    void nothingOfTheFilesStaysOnTheDisk();
    void noMoreNamesThanAPlainRemoval_data();
    void noMoreNamesThanAPlainRemoval();
};

void TestShredResidue::nothingOfTheFilesStaysOnTheDisk_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("mkfsOptions");
    QTest::addColumn<int>("sizeMiB");
    QTest::addColumn<QString>("mountOptions");
    // Whether overwriting reaches the files' blocks there: where it does not,
    // the files are only deleted, and their contents stay.
    QTest::addColumn<bool>("reached");
    // Whether no name at all may stay outside a journal. NTFS keeps a
    // folder's index inside its own records, and a removed entry's bytes
    // stay in the unused tail of the record or index block, beyond the
    // entries still in use: there the bound is what a plain removal leaves.
    QTest::addColumn<bool>("namesGone");
    QTest::newRow("ext4 without a journal")
        << "ext4" << QStringList{"-q", "-F", "-O", "^has_journal"} << 16 << QString() << true << true;
    QTest::newRow("ext4") << "ext4" << QStringList{"-q", "-F"} << 16 << QString() << true << true;
    QTest::newRow("ext4 data=journal") << "ext4" << QStringList{"-q", "-F"} << 16 << "data=journal" << false << true;
    QTest::newRow("xfs") << "xfs" << QStringList{"-q", "-f"} << 300 << QString() << true
                         << true; // the smallest mkfs.xfs makes
    // FUSE on a local block device (fuseblk); NTFS and exFAT keep names as UTF-16.
    QTest::newRow("ntfs-3g") << "ntfs" << QStringList{"-q", "-F", "-f"} << 16 << QString() << true << false;
    QTest::newRow("exfat-fuse") << "exfat" << QStringList{} << 16 << QString() << true << true;
}

void TestShredResidue::nothingOfTheFilesStaysOnTheDisk()
{
    QFETCH(QString, type);
    QFETCH(QStringList, mkfsOptions);
    QFETCH(int, sizeMiB);
    QFETCH(QString, mountOptions);
    QFETCH(bool, reached);
    QFETCH(bool, namesGone);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LoopImage image;
    QString why;
    if (!image.Make(dir.path(), type, sizeMiB, mkfsOptions, &why, mountOptions))
        QSKIP(qPrintable(why));
    const QByteArray mountPoint = QFile::encodeName(image.MountPoint());
    QVERIFY(MakeTree(mountPoint, QStringLiteral("S")));
    QVERIFY(MakeTree(mountPoint, QStringLiteral("R")));
    // A FUSE file system cannot be frozen: mounted again, it has written everything.
    const bool fuse = type == QLatin1String("ntfs") || type == QLatin1String("exfat");
    if (fuse)
        QVERIFY2(image.Remount(&why), qPrintable(why));
    else
        QVERIFY(SettleOnDisk(mountPoint));

    QVERIFY(RemoveTree(mountPoint, QStringLiteral("R")));
    ShredList list;
    ShredListFiller listFiller(list);
    QCOMPARE(listFiller.AddPathToList(TopOf(mountPoint, QStringLiteral("S"))), 1);
    QCOMPARE(list.Count(), kFileNames.size() + 2);
    // As a run does it: the rows share the folders' flushes.
    {
        FolderFlushes flushes;
        ShredHooks hooks = OnePass();
        hooks.folderFlushes = &flushes;
        for (int row = 0; row < list.Count(); ++row) {
            ShredOutcome outcome;
            QCOMPARE(ShredPath(list.Listed(row), hooks, &outcome), 1);
            const bool file = list.Listed(row).entry.kind == FileOps::EntryKind::RegularFile;
            QCOMPARE(outcome.kind, file && !reached ? ShredOutcome::Kind::OnlyDeleted : ShredOutcome::Kind::Shredded);
        }
    }
    image.Unmount();

    // A journal keeps the folders as they were at each commit, with the names
    // still in them, until it wraps: those copies are counted apart.
    const QByteArray bytes = image.ReadImage();
    QVERIFY(!bytes.isEmpty());
    const auto journal = JournalRanges(type, image.ImagePath());
    // ntfs-3g keeps no journal of its own (it only resets NTFS's log file);
    // exFAT has none.
    QCOMPARE(journal.isEmpty(),
             fuse || (type == QLatin1String("ext4") && mkfsOptions.contains(QStringLiteral("^has_journal"))));
    QByteArray outside = bytes;
    QByteArray inside;
    for (const auto& range : journal) {
        QVERIFY(range.second <= bytes.size());
        inside += bytes.mid(range.first, range.second - range.first);
        outside.replace(range.first, range.second - range.first, QByteArray(range.second - range.first, '\0'));
    }
    const QStringList exfatNames = ExfatNamesFromEntries(outside);
    const QStringList* rebuilt = type == QLatin1String("exfat") ? &exfatNames : nullptr;
    const Residue shredded = ResidueOf(outside, QStringLiteral("S"), rebuilt);
    const Residue removed = ResidueOf(outside, QStringLiteral("R"), rebuilt);
    qInfo("%s, outside the journal: names shredded %s, removed %s; contents shredded %s, removed %s. "
          "In the journal: names shredded %s, removed %s; contents shredded %s",
          QTest::currentDataTag(), Describe(shredded.names).constData(), Describe(removed.names).constData(),
          Describe(shredded.contents).constData(), Describe(removed.contents).constData(),
          Describe(ResidueOf(inside, QStringLiteral("S")).names).constData(),
          Describe(ResidueOf(inside, QStringLiteral("R")).names).constData(),
          Describe(ResidueOf(inside, QStringLiteral("S")).contents).constData());

    // Not a byte of the contents, anywhere, where overwriting reaches; the
    // removed tree's are all there.
    if (reached) {
        QCOMPARE(shredded.contents, QList<int>(kFileNames.size(), 0));
        QCOMPARE(ResidueOf(inside, QStringLiteral("S")).contents, QList<int>(kFileNames.size(), 0));
    }
    QVERIFY(!removed.contents.contains(0));
    // Outside a journal, no name where a plain removal leaves none; without
    // a journal, no name at all (but NTFS's index tails).
    for (int i = 0; i < shredded.names.size(); ++i)
        QVERIFY2(shredded.names.at(i) <= removed.names.at(i) &&
                     (!journal.isEmpty() || !namesGone || shredded.names.at(i) == 0),
                 qPrintable(QStringLiteral("name %1: %2 copies, a plain removal leaves %3")
                                .arg(i)
                                .arg(shredded.names.at(i))
                                .arg(removed.names.at(i))));
}

void TestShredResidue::noMoreNamesThanAPlainRemoval_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("mkfsOptions");
    QTest::addColumn<int>("sizeMiB");
    QTest::addColumn<QString>("mountOptions");
    // Whether the bound is asserted: XFS pushes its log and ext4 commits its
    // journal on timers of their own, whatever runs, and a push or commit
    // between two removals from a folder keeps one more copy of the names
    // still in it, which a loaded machine makes likelier; there the figures
    // are printed (bench/residue.sh measures them over several runs).
    QTest::addColumn<bool>("bounded");
    // Journals included: the same tree on two images of their own, one
    // shredded, one removed with unlink and rmdir, each read raw whole.
    QTest::newRow("xfs") << "xfs" << QStringList{"-q", "-f"} << 300 << QString() << false;
    QTest::newRow("ext4") << "ext4" << QStringList{"-q", "-F"} << 16 << "commit=600" << false;
    QTest::newRow("exfat-fuse") << "exfat" << QStringList{} << 16 << QString() << true;
    QTest::newRow("ntfs-3g") << "ntfs" << QStringList{"-q", "-F", "-f"} << 16 << QString() << true;
}

void TestShredResidue::noMoreNamesThanAPlainRemoval()
{
    QFETCH(QString, type);
    QFETCH(QStringList, mkfsOptions);
    QFETCH(int, sizeMiB);
    QFETCH(QString, mountOptions);
    QFETCH(bool, bounded);
    QList<int> names[2]; // [0] removed, [1] shredded
    for (int shred = 0; shred < 2; ++shred) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        LoopImage image;
        QString why;
        if (!image.Make(dir.path(), type, sizeMiB, mkfsOptions, &why, mountOptions))
            QSKIP(qPrintable(why));
        const QByteArray mountPoint = QFile::encodeName(image.MountPoint());
        QVERIFY(MakeTree(mountPoint, QStringLiteral("S")));
        // Mounted again: everything written so far is where it stays.
        QVERIFY2(image.Remount(&why), qPrintable(why));
        if (shred) {
            ShredList list;
            ShredListFiller listFiller(list);
            QCOMPARE(listFiller.AddPathToList(TopOf(mountPoint, QStringLiteral("S"))), 1);
            FolderFlushes flushes;
            ShredHooks hooks = OnePass();
            hooks.folderFlushes = &flushes;
            for (int row = 0; row < list.Count(); ++row)
                QCOMPARE(ShredPath(list.Listed(row), hooks, nullptr), 1);
        } else {
            QVERIFY(RemoveTree(mountPoint, QStringLiteral("S")));
        }
        image.Unmount();
        const QByteArray bytes = image.ReadImage();
        QVERIFY(!bytes.isEmpty());
        const QStringList exfatNames = ExfatNamesFromEntries(bytes);
        names[shred] =
            ResidueOf(bytes, QStringLiteral("S"), type == QLatin1String("exfat") ? &exfatNames : nullptr).names;
    }
    qInfo("%s, whole image: names shredded %s, removed %s", QTest::currentDataTag(), Describe(names[1]).constData(),
          Describe(names[0]).constData());
    if (!bounded)
        return;
    for (int i = 0; i < names[1].size(); ++i)
        QVERIFY2(names[1].at(i) <= names[0].at(i),
                 qPrintable(QStringLiteral("name %1: %2 copies, a plain removal leaves %3")
                                .arg(i)
                                .arg(names[1].at(i))
                                .arg(names[0].at(i))));
}

QTEST_GUILESS_MAIN(TestShredResidue)
#include "tst_shredresidue.moc"
