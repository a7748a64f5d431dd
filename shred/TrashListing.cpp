/*
 * Turns a checked trash into shred list rows. AddTrash opens the files and info folders through
 * OpenPart, adds each item through the filler, relabels its rows by the original place with
 * ShowOriginal, and adds its record through AddRecord with a TrashLink pointing at the item's row;
 * records without an item follow. A selection narrows this to one item, or to a path below one
 * through AddInside. AddAllTrash and AddTrashedPath find trash folders with TrashFolders::FindAll
 * and hand them to AddTrash. Comparing the row count before and after each filler call tells
 * whether a row was added.
 */
#include "shred/TrashListing.h"

#include "platform/TrashAccess.h"
#include "shred/TrashInfo.h"

#include <QSet>

namespace TrashListing {

namespace {

// One of a trash's two folders (files, info), resolved and opened for
// listing; only a real folder of ours that nobody else may write.
struct TrashPart
{
    ListedPath listed;
    Fd contents;
};

bool OpenPart(const TrashFolders::Trash& trash, const QByteArray& name, TrashPart* part)
{
    Fd parent;
    part->listed = ResolveListedPath(trash.path + '/' + name, &parent);
    FileOps::EntryStatus status;
    // The resolved parent must be the checked trash folder itself, the entry is judged from its
    // parent without following it, and a mount point there is refused.
    if (part->listed.folder != trash.identity || !FileOps::StatusAt(parent, name, &status) ||
        status.identity.kind != FileOps::EntryKind::Folder || status.owner != TrashAccess::EffectiveUser() ||
        (status.permissions & 022) != 0 || part->listed.mountPoint)
        return false;
    part->contents = OpenToWalk(parent, &part->listed);
    return part->contents.IsValid();
}

QList<QByteArray> Names(const Fd& folder)
{
    QList<QByteArray> names;
    // Returning true keeps the listing going; a listing that fails yields the names gathered so
    // far, possibly none.
    FileOps::ListFolder(folder, [&names](const QByteArray& name) {
        names.append(name);
        return true;
    });
    return names;
}

// What the record of an item says of its original place, when there is a
// readable record.
std::optional<QByteArray> OriginalOf(const TrashPart& info, const ListedPath& record, const QByteArray& topFolder)
{
    // Only a regular file is opened; an unreadable record, one over kMaxRecordBytes, or one with
    // no Path= all give nothing.
    if (record.entry.kind != FileOps::EntryKind::RegularFile)
        return std::nullopt;
    const Fd contents = FileOps::OpenContents(FileOps::OpenEntry(info.contents, record.name, record.entry),
                                              FileOps::Access::Read, record.entry);
    QByteArray text;
    const std::optional<QByteArray> path =
        FileOps::ReadAll(contents, TrashInfo::kMaxRecordBytes, &text) ? TrashInfo::OriginalPath(text) : std::nullopt;
    if (!path)
        return std::nullopt;
    return TrashInfo::OriginalLocation(*path, topFolder);
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // The folder keeps its trailing slash: "/a/b.txt" gives "/a/"; a path with no slash gives
    // empty.
    return slash < 0 ? QByteArray() : path.left(slash + 1);
}

QByteArray NameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Shows the rows first..last of one item by where they were deleted from:
// the item's own row as the original path, the rows of a walked folder item
// below it.
void ShowOriginal(ShredList& list, int first, int last, const ListedPath& item,
                  const std::optional<QByteArray>& original)
{
    const QByteArray itemPath = item.Path();
    for (int row = first; row <= last; ++row) {
        const ListedPath listed = list.Listed(row);
        const QString real = TrashInfo::Shown(listed.Path());
        if (!original) {
            list.ShowAs(row, TrashInfo::Shown(listed.name), TrashInfo::Shown(listed.dir), OrphanItemNote(real));
            continue;
        }
        // A walked row's path below the item is appended: item "/T/files/d", original "/home/u/d"
        // and row "/T/files/d/x" show "/home/u/d/x". Without a record, the row keeps its real name
        // and folder with the orphan note.
        QByteArray shown = *original;
        if (listed.Path() != itemPath)
            shown += listed.Path().mid(itemPath.size());
        list.ShowAs(row, TrashInfo::Shown(NameOf(shown)), TrashInfo::Shown(FolderOf(shown)), ItemNote(real));
    }
}

int AddRecord(ShredList& list, ShredListFiller& filler, const TrashPart& info, const ListedPath& record,
              const TrashFolders::Trash& trash, const QByteArray& itemName, int itemRow,
              const std::optional<QByteArray>& original)
{
    const int before = list.Count();
    const int result = filler.AddListedEntry(info.contents, record);
    // The filler may add no row (already listed, or refused); then nothing is labelled or linked.
    // An added row is always the last.
    if (list.Count() == before)
        return result;
    const int row = list.Count() - 1;
    const QString where = original ? TrashInfo::Shown(*original) : QString();
    list.ShowAs(row, TrashInfo::Shown(record.name), TrashInfo::Shown(record.dir),
                itemRow >= 0 ? RecordNote(where) : OrphanRecordNote(where));
    // itemRow -1 marks a record whose item is not in the trash.
    list.SetTrashLink(row, TrashLink{true, itemRow, trash.path, trash.identity, itemName});
    return result;
}

// Lists a path inside an item, resolved below the item and nowhere else.
int AddInside(ShredList& list, ShredListFiller& filler, const TrashPart& files, const TrashPart& info,
              const TrashFolders::Trash& trash, const Selection& selection)
{
    // Built from the resolved files folder, so the check below compares paths free of links.
    const QByteArray itemPath = files.listed.Path() + '/' + selection.item;
    Fd folder;
    const ListedPath listed = ResolveListedPath(itemPath + '/' + selection.inside, &folder);
    // The folder part resolves links: what it reached must still lie inside
    // the item.
    if (!listed.Path().startsWith(itemPath + '/') || !listed.entry.Exists())
        return 0;
    const int first = list.Count();
    const int result = filler.AddListedEntry(folder, listed);
    if (list.Count() == first)
        return result;
    const ListedPath record = ListedChild(info.listed, info.contents, TrashInfo::RecordName(selection.item));
    std::optional<QByteArray> original = OriginalOf(info, record, trash.topFolder);
    if (original)
        *original += listed.Path().mid(itemPath.size());
    ShowOriginal(list, first, list.Count() - 1, listed, original);
    return result;
}

} // namespace

int AddTrash(ShredList& list, ShredListFiller& filler, const TrashFolders::Trash& trash, const Selection& selection)
{
    TrashPart files;
    TrashPart info;
    const bool haveFiles = OpenPart(trash, "files", &files);
    const bool haveInfo = OpenPart(trash, "info", &info);
    // With one part missing the other is still listed: items without records, or records alone.
    if (!haveFiles && !haveInfo)
        return 0;
    if (!selection.inside.isEmpty())
        return haveFiles && haveInfo ? AddInside(list, filler, files, info, trash, selection) : 0;

    const QList<QByteArray> itemNames = haveFiles ? Names(files.contents) : QList<QByteArray>();
    // Used by the record loop to skip records whose item exists.
    const QSet<QByteArray> items(itemNames.begin(), itemNames.end());
    bool found = false;
    for (const QByteArray& name : itemNames) {
        if (!selection.item.isEmpty() && name != selection.item)
            continue;
        found = true;
        // The trash is listed as a walk is: at the row limit it stops.
        if (list.Count() >= ShredListFiller::kRowLimit)
            return ShredListFiller::kWalkStopped;
        const ListedPath item = ListedChild(files.listed, files.contents, name);
        const ListedPath record =
            haveInfo ? ListedChild(info.listed, info.contents, TrashInfo::RecordName(name)) : ListedPath();
        const std::optional<QByteArray> original = haveInfo ? OriginalOf(info, record, trash.topFolder) : std::nullopt;
        const int first = list.Count();
        const int result = filler.AddListedEntry(files.contents, item);
        if (result == ShredListFiller::kWalkStopped)
            return result;
        // Listed already, or refused: its record stays where it is too.
        if (list.Count() == first)
            continue;
        // In the post-order walk the item's own row comes after its contents, so it is the last
        // one added.
        const int itemRow = list.Count() - 1;
        ShowOriginal(list, first, itemRow, item, original);
        // The record goes right after its item, linked to that row, so a run can keep it while the
        // item stays.
        if (record.entry.kind == FileOps::EntryKind::RegularFile &&
            AddRecord(list, filler, info, record, trash, name, itemRow, original) == ShredListFiller::kWalkStopped)
            return ShredListFiller::kWalkStopped;
    }

    // Records whose item is gone: what they keep is the original path alone.
    const QList<QByteArray> recordNames = haveInfo ? Names(info.contents) : QList<QByteArray>();
    for (const QByteArray& name : recordNames) {
        if (!name.endsWith(TrashInfo::kRecordSuffix))
            continue;
        // sizeof counts the terminating NUL, hence -1: "a.trashinfo" gives "a", and a bare
        // ".trashinfo" gives empty and is skipped.
        const QByteArray itemName = name.left(name.size() - qsizetype(sizeof TrashInfo::kRecordSuffix - 1));
        if (itemName.isEmpty() || items.contains(itemName) || (!selection.item.isEmpty() && itemName != selection.item))
            continue;
        found = true;
        if (list.Count() >= ShredListFiller::kRowLimit)
            return ShredListFiller::kWalkStopped;
        const ListedPath record = ListedChild(info.listed, info.contents, name);
        if (record.entry.kind != FileOps::EntryKind::RegularFile)
            continue;
        const std::optional<QByteArray> original = OriginalOf(info, record, trash.topFolder);
        if (AddRecord(list, filler, info, record, trash, itemName, -1, original) == ShredListFiller::kWalkStopped)
            return ShredListFiller::kWalkStopped;
    }
    // With a selection, 0 when neither an item nor a record had its name; a whole trash gives 1
    // even when empty.
    return selection.item.isEmpty() || found ? 1 : 0;
}

int AddAllTrash(ShredList& list, ShredListFiller& filler)
{
    int result = 1;
    for (const TrashFolders::Trash& trash : TrashFolders::FindAll()) {
        // The first trash that reaches the row limit stops the whole listing.
        if (AddTrash(list, filler, trash) == ShredListFiller::kWalkStopped)
            return ShredListFiller::kWalkStopped;
    }
    return result;
}

std::optional<int> AddTrashedPath(ShredList& list, ShredListFiller& filler, const QByteArray& path)
{
    // Most paths are nowhere near a trash: only these look further.
    if (!path.contains("/files/") || (!path.contains("/Trash/") && !path.contains("/.Trash")))
        return std::nullopt;
    const qsizetype slash = path.lastIndexOf('/');
    // Only the folder is resolved; the last name stays as given, so a link there is not followed.
    const QByteArray folder = FileOps::RealFolder(path.left(slash));
    if (folder.isEmpty())
        return std::nullopt;
    const QByteArray real = folder + '/' + path.mid(slash + 1);
    for (const TrashFolders::Trash& trash : TrashFolders::FindAll()) {
        const QByteArray files = trash.path + "/files/";
        // The files folder itself is no item.
        if (!real.startsWith(files) || real.size() == files.size())
            continue;
        const QByteArray below = real.mid(files.size());
        const qsizetype split = below.indexOf('/');
        // "d/sub/x" below files/ gives item "d" and inside "sub/x"; "a.txt" gives only an item.
        const Selection selection{split < 0 ? below : below.left(split),
                                  split < 0 ? QByteArray() : below.mid(split + 1)};
        // The first trash whose files folder holds the path answers, even with 0.
        return AddTrash(list, filler, trash, selection);
    }
    return std::nullopt;
}

QString ItemNote(const QString& realPath)
{
    // %1 is the item's real path in the trash.
    return QStringLiteral("回收站中的项目，实际位于“%1”").arg(realPath);
}

QString OrphanItemNote(const QString& realPath)
{
    return QStringLiteral("回收站中的项目，没有删除记录，实际位于“%1”").arg(realPath);
}

QString RecordNote(const QString& originalPath)
{
    // %1 is the original path the record names; it may be empty.
    return QStringLiteral("回收站的删除记录（记有原位置“%1”），其项目粉碎后一同粉碎").arg(originalPath);
}

QString OrphanRecordNote(const QString& originalPath)
{
    return QStringLiteral("回收站的删除记录（记有原位置“%1”），其项目已不在回收站中").arg(originalPath);
}

} // namespace TrashListing
