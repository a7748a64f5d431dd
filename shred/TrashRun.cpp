#include "shred/TrashRun.h"

#include "platform/OwnFiles.h"
#include "platform/TrashAccess.h"

namespace TrashRun {

namespace {

constexpr char kDirectorySizes[] = "directorysizes";
// The cache holds one short line per folder item.
constexpr qint64 kMaxDirectorySizesBytes = 16 * 1024 * 1024;

} // namespace

bool KeepsRecord(const ShredList& list, int row)
{
    const TrashLink link = list.TrashLinkOf(row);
    return link.record && link.itemRow >= 0 && list.ImageOf(link.itemRow) != ShredList::ImageShredded;
}

void RecordGone(const ShredList& list, int row)
{
    const TrashLink link = list.TrashLinkOf(row);
    if (link.record)
        ForgetDirectorySize(link.trashPath, link.trashIdentity, link.itemName);
}

QByteArray WithoutItem(const QByteArray& directorySizes, const QByteArray& itemName, bool* changed)
{
    *changed = false;
    QByteArray kept;
    const QList<QByteArray> lines = directorySizes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3 && QByteArray::fromPercentEncoding(fields[2]) == itemName) {
            *changed = true;
            continue;
        }
        // The last piece after the final line break is no line.
        if (i + 1 == lines.size() && line.isEmpty())
            break;
        kept += line + '\n';
    }
    return kept;
}

bool ForgetDirectorySize(const QByteArray& trashPath, const FileOps::FileIdentity& trash, const QByteArray& itemName)
{
    Fd folder = FileOps::OpenFolder(trashPath, FileOps::FolderUse::List);
    FileOps::EntryStatus folderStatus;
    if (!FileOps::Status(folder, &folderStatus) || folderStatus.identity != trash)
        return false;
    FileOps::EntryStatus status;
    if (!FileOps::StatusAt(folder, kDirectorySizes, &status))
        return true;
    // Only a regular file of ours is read; anything else is left alone.
    if (status.identity.kind != FileOps::EntryKind::RegularFile || status.owner != TrashAccess::EffectiveUser())
        return false;
    const Fd contents = FileOps::OpenContents(FileOps::OpenEntry(folder, kDirectorySizes, status.identity),
                                              FileOps::Access::Read, status.identity);
    QByteArray text;
    if (!FileOps::ReadAll(contents, kMaxDirectorySizesBytes, &text))
        return false;
    bool changed = false;
    const QByteArray kept = WithoutItem(text, itemName, &changed);
    // Replaced as the program's own files are: a new file renamed over it.
    return !changed ||
           OwnFiles::Replace(OwnFiles::Folder{std::move(folder), trashPath}, kDirectorySizes, kept, 0600).Ok();
}

} // namespace TrashRun
