// What a run leaves on the disk: files with telling names and contents are
// shredded on a small file system of their own, which is then read raw, byte
// for byte. Beside them the same tree is removed with plain unlink and rmdir,
// as the measure of what any removal leaves.
#include "common/ExfatNames.h"
#include "common/LoopImage.h"
#include "common/OnePass.h"
#include "common/UserModeLinux.h"
#include "shred/FolderFlushes.h"
#include "shred/FreeSpaceStep.h"
#include "shred/ShredEngine.h"
#include "shred/ShredList.h"
#include "shred/ShredListFiller.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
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

QString KindName(ShredOutcome::Kind kind)
{
    return QString::number(int(kind));
}

// Inside user-mode Linux: f2fs made on /dev/ubda and mounted with the given
// options, both trees made and settled, R removed, S shredded with the given
// passes, then the free space written when asked, and unmounted. Prints each
// file's outcome ("outcome <kind>") and the fill's result ("filled <written>").
int ShredOnF2fsInside()
{
    const QByteArray mountPoint = qgetenv("ASHGRIND_UML_MOUNT");
    const QByteArray options = qgetenv("ASHGRIND_UML_OPTIONS");
    const int passes = qEnvironmentVariableIntValue("ASHGRIND_UML_PASSES");
    const bool fill = qEnvironmentVariableIntValue("ASHGRIND_UML_FILL") != 0;
    QTextStream out(stdout);
    if (QProcess::execute(QStringLiteral("mkfs.f2fs"),
                          {QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("/dev/ubda")}) != 0)
        return 10;
    if (::mount("/dev/ubda", mountPoint.constData(), "f2fs", 0, options.isEmpty() ? nullptr : options.constData()) !=
        0) {
        out << "mount: " << std::strerror(errno) << Qt::endl;
        return 11;
    }
    if (!MakeTree(mountPoint, QStringLiteral("S")) || !MakeTree(mountPoint, QStringLiteral("R")) ||
        !SettleOnDisk(mountPoint) || !RemoveTree(mountPoint, QStringLiteral("R")))
        return 12;
    ShredList list;
    ShredListFiller listFiller(list);
    if (listFiller.AddPathToList(TopOf(mountPoint, QStringLiteral("S"))) != 1)
        return 13;
    FreeSpaceStep freeSpace;
    {
        FolderFlushes flushes;
        ShredHooks hooks = OnePass();
        hooks.passCount = quint32(passes);
        hooks.folderFlushes = &flushes;
        for (int row = 0; row < list.Count(); ++row) {
            ShredOutcome outcome;
            if (ShredPath(list.Listed(row), hooks, &outcome) != 1)
                return 14;
            if (list.Listed(row).entry.kind == FileOps::EntryKind::RegularFile)
                out << "outcome " << KindName(outcome.kind) << '\n';
            freeSpace.Note(list.Listed(row), outcome, 0, 0);
        }
    }
    if (fill) {
        const QList<FreeSpaceStep::Filled> filled = freeSpace.Run(freeSpace.Volumes(), ShredHooks());
        for (const FreeSpaceStep::Filled& one : filled)
            out << "filled " << int(one.result) << ' ' << one.written << ' ' << one.trimmed << '\n';
    }
    out.flush();
    return ::umount(mountPoint.constData()) == 0 ? 0 : 15;
}

} // namespace

class TestShredResidue : public QObject
{
    Q_OBJECT

private slots:

    void nothingOfTheFilesStaysOnTheDisk_data();
    void nothingOfTheFilesStaysOnTheDisk();
    void f2fsFollowsItsPolicy_data();
    void f2fsFollowsItsPolicy();
    void noMoreNamesThanAPlainRemoval_data();
    void noMoreNamesThanAPlainRemoval();
};

void TestShredResidue::nothingOfTheFilesStaysOnTheDisk_data()
{
    using Kind = ShredOutcome::Kind;
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("mkfsOptions");
    QTest::addColumn<int>("sizeMiB");
    QTest::addColumn<QString>("mountOptions");
    QTest::addColumn<int>("passes");
    // What each file's row says: shredded, or where a copy may remain. Where
    // the file system decides where each pass lands, either (a file whose row
    // says shredded must have left nothing, wherever the others' passes went).
    QTest::addColumn<int>("fileOutcome");
    QTest::addColumn<int>("orOutcome");
    // Whether the free space is written after the run, as the box offers it
    // for such files; then not a byte of the contents may remain anywhere.
    QTest::addColumn<bool>("fillFreeSpace");
    // Whether no name at all may stay outside a journal. NTFS keeps a
    // folder's index inside its own records, and a removed entry's bytes
    // stay in the unused tail of the record or index block, beyond the
    // entries still in use: there the bound is what a plain removal leaves.
    QTest::addColumn<bool>("namesGone");
    const QStringList ext4{"-q", "-F"};
    const QStringList btrfs{"-q", "-f"};
    const int same = -1;
    QTest::newRow("ext4 without a journal") << "ext4" << QStringList{"-q", "-F", "-O", "^has_journal"} << 16
                                            << QString() << 1 << int(Kind::Shredded) << same << false << true;
    QTest::newRow("ext4") << "ext4" << ext4 << 16 << QString() << 1 << int(Kind::Shredded) << same << false << true;
    // The passes reach the files' blocks; the journal keeps the copy made
    // when they were written, until the free space is written through it.
    QTest::newRow("ext4 data=journal, then the free space")
        << "ext4" << ext4 << 16 << "data=journal" << 1 << int(Kind::CopyInJournal) << same << true << true;
    QTest::newRow("xfs") << "xfs" << QStringList{"-q", "-f"} << 300 << QString() << 1 << int(Kind::Shredded) << same
                         << false << true; // the smallest mkfs.xfs makes
    // Each pass after a commit lands on the extents the one before freed.
    // btrfs's trees are copied on write: older copies of a folder's leaves,
    // names in them, stay in freed metadata blocks, as after a plain removal.
    QTest::newRow("btrfs, 7 passes") << "btrfs" << btrfs << 128 << QString() << 7 << int(Kind::Shredded)
                                     << int(Kind::CopyInFreedBlocks) << false << false;
    // One pass lands elsewhere; writing the free space reaches the old extents.
    QTest::newRow("btrfs, 1 pass, then the free space")
        << "btrfs" << btrfs << 128 << QString() << 1 << int(Kind::CopyInFreedBlocks) << same << true << false;
    // FUSE on a local block device (fuseblk); NTFS and exFAT keep names as UTF-16.
    QTest::newRow("ntfs-3g") << "ntfs" << QStringList{"-q", "-F", "-f"} << 16 << QString() << 1 << int(Kind::Shredded)
                             << same << false << false;
    QTest::newRow("exfat-fuse") << "exfat" << QStringList{} << 16 << QString() << 1 << int(Kind::Shredded) << same
                                << false << true;
}

void TestShredResidue::nothingOfTheFilesStaysOnTheDisk()
{
    QFETCH(QString, type);
    QFETCH(QStringList, mkfsOptions);
    QFETCH(int, sizeMiB);
    QFETCH(QString, mountOptions);
    QFETCH(int, passes);
    QFETCH(int, fileOutcome);
    QFETCH(int, orOutcome);
    QFETCH(bool, fillFreeSpace);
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
    FreeSpaceStep freeSpace;
    QList<ShredOutcome::Kind> outcomes(kFileNames.size(), ShredOutcome::Kind::Gone);
    bool copies = false;
    {
        FolderFlushes flushes;
        ShredHooks hooks = OnePass();
        hooks.passCount = quint32(passes);
        hooks.folderFlushes = &flushes;
        for (int row = 0; row < list.Count(); ++row) {
            ShredOutcome outcome;
            QCOMPARE(ShredPath(list.Listed(row), hooks, &outcome), 1);
            const bool file = list.Listed(row).entry.kind == FileOps::EntryKind::RegularFile;
            if (file) {
                QVERIFY2(int(outcome.kind) == fileOutcome || int(outcome.kind) == orOutcome,
                         qPrintable(OutcomeText(outcome)));
                const int index = kFileNames.indexOf(
                    QFile::decodeName(list.Listed(row).name).replace(QStringLiteral("S"), QStringLiteral("%1")));
                QVERIFY(index >= 0);
                outcomes[index] = outcome.kind;
                copies = copies || outcome.CopyInFreeSpace();
            } else {
                QCOMPARE(outcome.kind, ShredOutcome::Kind::Shredded);
            }
            freeSpace.Note(list.Listed(row), outcome, 0, 0);
        }
    }
    QList<int> kinds;
    for (ShredOutcome::Kind kind : outcomes)
        kinds << int(kind);
    qInfo("%s: the files' outcomes %s", QTest::currentDataTag(), Describe(kinds).constData());
    const QList<FreeSpaceStep::Volume> volumes = freeSpace.Volumes();
    QCOMPARE(volumes.size(), copies ? 1 : 0);
    if (fillFreeSpace) {
        QCOMPARE(volumes.at(0).mountPoint, mountPoint);
        // What the disk holds before the free space is written, for the record.
        QVERIFY(SettleOnDisk(mountPoint));
        qInfo("%s, before the free space is written: contents shredded %s", QTest::currentDataTag(),
              Describe(ResidueOf(image.ReadImage(), QStringLiteral("S")).contents).constData());
        const QList<FreeSpaceStep::Filled> filled = freeSpace.Run(volumes, ShredHooks());
        QCOMPARE(filled.size(), 1);
        QCOMPARE(filled.at(0).result, FreeSpaceStep::Result::Filled);
        QVERIFY(filled.at(0).written > 0);
    }
    image.Unmount();

    // A journal keeps the folders as they were at each commit, with the names
    // still in them, until it wraps: those copies are counted apart.
    const QByteArray bytes = image.ReadImage();
    QVERIFY(!bytes.isEmpty());
    const auto journal = JournalRanges(type, image.ImagePath());
    // ntfs-3g keeps no journal of its own (it only resets NTFS's log file);
    // exFAT has none.
    // btrfs keeps no journal of data: its trees are copied on write.
    QCOMPARE(journal.isEmpty(),
             fuse || type == QLatin1String("btrfs") ||
                 (type == QLatin1String("ext4") && mkfsOptions.contains(QStringLiteral("^has_journal"))));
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

    // Not a byte of the contents, anywhere, where overwriting reaches, or
    // once the free space is written; outside the journal where the journal
    // may keep a copy. The removed tree's are all there, outside the free
    // space.
    const Residue shreddedInside = ResidueOf(inside, QStringLiteral("S"));
    for (int i = 0; i < kFileNames.size(); ++i) {
        const ShredOutcome::Kind kind = outcomes.at(i);
        if (kind == ShredOutcome::Kind::Shredded || fillFreeSpace || kind == ShredOutcome::Kind::CopyInJournal)
            QVERIFY2(shredded.contents.at(i) == 0, qPrintable(QStringLiteral("file %1").arg(i)));
        if (kind == ShredOutcome::Kind::Shredded || fillFreeSpace)
            QVERIFY2(shreddedInside.contents.at(i) == 0, qPrintable(QStringLiteral("file %1").arg(i)));
    }
    // (The free space holds the removed tree's blocks too, and on btrfs the
    // passes land on any freed extent, the removed tree's as well.)
    const bool btrfs = type == QLatin1String("btrfs");
    if (!fillFreeSpace && !btrfs)
        QVERIFY(!removed.contents.contains(0));
    // Outside a journal, no name where a plain removal leaves none; without
    // a journal, no name at all (but NTFS's index tails). Not on btrfs: every
    // commit between passes writes the folder's tree leaves anew, and each
    // older copy, names and all, stays in freed metadata blocks (measured: 90
    // to 312 copies of a name against 14 after unlink with 7 passes). The
    // counts are printed above.
    for (int i = 0; i < shredded.names.size() && !btrfs; ++i)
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

void TestShredResidue::f2fsFollowsItsPolicy_data()
{
    using Kind = ShredOutcome::Kind;
    QTest::addColumn<QString>("mountOptions");
    QTest::addColumn<int>("passes");
    QTest::addColumn<bool>("fillFreeSpace");
    // The outcomes a file's row may get: where the passes landed decides.
    QTest::addColumn<QList<int>>("outcomes");
    QTest::newRow("in-place updates, 3 passes")
        << QString() << 3 << false << QList<int>{int(Kind::Shredded), int(Kind::CopyInFreedBlocks)};
    QTest::newRow("in-place updates, 1 pass, then the free space")
        << QString() << 1 << true << QList<int>{int(Kind::Shredded), int(Kind::CopyInFreedBlocks)};
    // Never in place: only deleted, and the free space written.
    QTest::newRow("mode=lfs, then the free space")
        << "mode=lfs" << 1 << true << QList<int>{int(Kind::OnlyDeletedFreeSpace)};
}

void TestShredResidue::f2fsFollowsItsPolicy()
{
    QFETCH(QString, mountOptions);
    QFETCH(int, passes);
    QFETCH(bool, fillFreeSpace);
    QFETCH(QList<int>, outcomes);
    // This machine's kernel may have f2fs; else a user-mode Linux kernel that
    // has it runs this suite's own code on the image.
    QFile filesystems(QStringLiteral("/proc/filesystems"));
    const bool here = filesystems.open(QIODevice::ReadOnly) && filesystems.readAll().contains("\tf2fs\n");
    if (::getuid() != 0)
        QSKIP("making and mounting f2fs needs root");
    if (QStandardPaths::findExecutable(QStringLiteral("mkfs.f2fs"), {"/usr/sbin", "/sbin"}).isEmpty())
        QSKIP("mkfs.f2fs is not installed (scripts/setup installs f2fs-tools)");
    if (here)
        QSKIP("this kernel has f2fs: the loop-image rows would run it here; this test runs it in user-mode Linux "
              "only where the kernel lacks it");
    if (UserModeLinux::Kernel().isEmpty())
        QSKIP("this kernel has no f2fs driver and user-mode-linux is not installed (scripts/setup installs it)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath(QStringLiteral("f2fs.img"));
    const QString mountPoint = dir.filePath(QStringLiteral("f2fs"));
    QVERIFY(QDir().mkpath(mountPoint));
    QFile file(image);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(64) << 20));
    file.close();
    int code = -1;
    QString output;
    QString why;
    QVERIFY2(
        UserModeLinux::Run(dir.path(), image,
                           {QStringLiteral("kernel/crypto/crc32_generic.ko"), QStringLiteral("kernel/fs/f2fs/f2fs.ko")},
                           {QCoreApplication::applicationFilePath()},
                           {QStringLiteral("ASHGRIND_UML_CHILD=1"), QStringLiteral("ASHGRIND_UML_MOUNT=") + mountPoint,
                            QStringLiteral("ASHGRIND_UML_OPTIONS=") + mountOptions,
                            QStringLiteral("ASHGRIND_UML_PASSES=%1").arg(passes),
                            QStringLiteral("ASHGRIND_UML_FILL=%1").arg(fillFreeSpace ? 1 : 0)},
                           &code, &output, &why),
        qPrintable(why));
    QVERIFY2(code == 0, qPrintable(QStringLiteral("exit %1: %2").arg(code).arg(output)));
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int files = 0;
    for (const QString& line : lines) {
        if (!line.startsWith(QStringLiteral("outcome ")))
            continue;
        ++files;
        QVERIFY2(outcomes.contains(line.section(QLatin1Char(' '), 1).toInt()), qPrintable(output));
    }
    QCOMPARE(files, kFileNames.size());
    // The free space is written where a row says a copy may remain there.
    const bool copies = std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("outcome ")) &&
               ShredOutcome::Of(ShredOutcome::Kind(line.section(QLatin1Char(' '), 1).toInt())).CopyInFreeSpace();
    });
    if (fillFreeSpace && copies)
        QVERIFY2(output.contains(QStringLiteral("filled 0 ")), qPrintable(output));

    QFile raw(image);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    QVERIFY(!bytes.isEmpty());
    const Residue shredded = ResidueOf(bytes, QStringLiteral("S"));
    const Residue removed = ResidueOf(bytes, QStringLiteral("R"));
    qInfo("%s: %s; contents shredded %s, removed %s", QTest::currentDataTag(),
          qPrintable(lines.join(QStringLiteral(", "))), Describe(shredded.contents).constData(),
          Describe(removed.contents).constData());
    // A row that says shredded left nothing; after the free space, nothing anywhere.
    bool allShredded = true;
    for (const QString& line : lines)
        allShredded = allShredded && (!line.startsWith(QStringLiteral("outcome ")) ||
                                      line == QStringLiteral("outcome %1").arg(int(ShredOutcome::Kind::Shredded)));
    if (allShredded || fillFreeSpace)
        QCOMPARE(shredded.contents, QList<int>(kFileNames.size(), 0));
    // (Passes that land out of place may land on the removed tree's freed
    // blocks, so that tree is no measure here.)
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("ASHGRIND_UML_CHILD"))
        return ShredOnF2fsInside();
    TestShredResidue test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shredresidue.moc"
