#include "shred/ShredEngine.h"

#include "platform/FileExtents.h"
#include "platform/FileOps.h"
#include "platform/FileReach.h"
#include "platform/WriteLease.h"
#include "shred/ScrubbedRemoval.h"
#include "shred/StagedZeroWriter.h"

#include "platform/NativePath.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <future>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

template <typename Hook, typename... Args> void Call(const Hook& hook, Args&&... args)
{
    if (hook)
        hook(std::forward<Args>(args)...);
}

// The status line while a file is overwritten, with its plain name.
QString StatusText(const QByteArray& name)
{
    return QStringLiteral("正在粉碎: %1").arg(NativePath::ToDisplay(name));
}

// The end of every file, shredded or not: status line hidden, bar at 0.
void ClearDisplay(const ShredHooks& hooks)
{
    Call(hooks.hideStatus);
    Call(hooks.setProgress, 0);
}

using Kind = ShredOutcome::Kind;

ShredOutcome Refused(Kind kind, int error = 0)
{
    return ShredOutcome::Of(kind, error);
}

enum class Overwrite
{
    Complete,
    Stopped,
    Opened, // another program opened the file: its lease broke
    Failed
};

// Freeing a large file's blocks can take a noticeable time (a file system that
// discards freed space does it inside the truncation), and so can flushing a
// folder or committing a file system, so the window keeps turning while a
// helper thread does it.
int RunWhilePumping(const std::function<int()>& work, const ShredHooks& hooks)
{
    if (!hooks.pump)
        return work();
    std::future<int> done;
    try {
        done = std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return work();
    }
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        hooks.pump();
    return done.get();
}

// Where the passes landed, beside where the contents were before them.
struct Landing
{
    FileOps::Extents before;
    FileOps::Extents written;
};

// Writes the passes; error gets errno when they failed. The lease is looked
// at once per stage of blocks and after each pass: a break shows within a
// few MB of writing, without a system call per block.
Overwrite OverwritePasses(const Fd& file, quint64 length, quint32 passes, const ShredHooks& hooks,
                          const WriteLease& lease, const FileOps::Reach& reach, Landing* landing, int* error)
{
    const auto stopRequested = [&hooks] { return hooks.stopRequested && hooks.stopRequested(); };
    const auto failed = [error] {
        *error = errno != 0 ? errno : EIO;
        return Overwrite::Failed;
    };
    StagedZeroWriter writer(file, length);
    errno = 0;
    if (!writer.Allocate()) {
        errno = ENOMEM;
        return failed();
    }
    const quint64 blocks = length / SHRED_BLOCK_SIZE;
    for (quint32 pass = 0; pass < passes; ++pass) {
        if (stopRequested())
            return Overwrite::Stopped;
        writer.BeginPass();
        for (quint64 block = 0; block < blocks; ++block) {
            Call(hooks.pump);
            if (stopRequested()) {
                // The blocks before the stop count as written: put them in
                // the file, and nothing after them.
                return writer.WriteStaged() ? Overwrite::Stopped : failed();
            }
            if (!writer.AddBlock())
                return failed();
            if ((block + 1) % StagedZeroWriter::kStageBlocks == 0 && lease.Broken())
                return writer.WriteStaged() ? Overwrite::Opened : failed();
            Call(hooks.setProgress, int((block + 1) * 100 / (blocks * passes) + quint64(pass) * 100 / passes));
        }
        if (!writer.FinishPass())
            return failed();
        if (lease.Broken())
            return Overwrite::Opened;
        // Where this pass landed: in place, or (copy-on-write, out-of-place
        // updates) somewhere else, maybe on blocks an earlier pass freed.
        if (landing->before.known)
            landing->written.Add(FileOps::ExtentsOf(file));
        // A file system that takes freed blocks again only after a commit
        // (btrfs, f2fs) commits before the next pass, which can then land on
        // the blocks this one left.
        if (reach.CommitBetweenPasses() && pass + 1 < passes) {
            const int commit =
                RunWhilePumping([&file] { return FileOps::CommitFileSystem(file) ? 0 : (errno ? errno : EIO); }, hooks);
            if (commit != 0) {
                errno = commit;
                return failed();
            }
        }
        Call(hooks.setProgress, 100);
    }
    return Overwrite::Complete;
}

ShredOutcome OutcomeOfRemoval(int error)
{
    switch (error) {
    case 0:
        return Refused(Kind::Shredded);
    case ENOTEMPTY:
    case EEXIST:
        return Refused(Kind::FolderNotEmpty, error);
    case ESTALE:
        return Refused(Kind::ReplacedSinceListed, error);
    case EROFS:
        return Refused(Kind::ReadOnlyFileSystem, error);
    default:
        return Refused(Kind::CannotRemove, error);
    }
}

// A folder or special entry (never opened for writing): its name scrubbed
// and the entry removed, the window turning meanwhile.
ShredOutcome RemoveNamedEntry(const Fd& folder, const ListedPath& target, const ShredHooks& hooks, Names names)
{
    return OutcomeOfRemoval(
        RunWhilePumping([&] { return RemoveScrubbedName(folder, target, hooks.folderFlushes, names); }, hooks));
}

// Whether the entry can be removed from its folder, which is the last step
// and the one that must not fail after the content is gone. A listed folder
// of ours that lacks only its write bit gets it here, before its entries go
// (its own row removes it later); it is put back if that is not enough.
ShredOutcome CheckRemovable(const Fd& folder, const FileOps::EntryStatus& folderStatus,
                            const FileOps::EntryStatus& entryStatus, const ShredHooks& hooks)
{
    int refusal = FileOps::RemovalRefusal(folder, folderStatus, entryStatus);
    if (refusal == EACCES && !(folderStatus.permissions & S_IWUSR) && folderStatus.owner == ::geteuid() &&
        hooks.isListedFolder && hooks.isListedFolder(folderStatus.identity) && FileOps::AddOwnerWrite(folder)) {
        refusal = FileOps::RemovalRefusal(folder, folderStatus, entryStatus);
        if (refusal != 0)
            FileOps::SetPermissions(folder, folderStatus.permissions);
    }
    if (refusal == 0)
        return Refused(Kind::Shredded);
    return Refused(refusal == EROFS ? Kind::ReadOnlyFileSystem : Kind::CannotRemove, refusal);
}

// Empty or not, as far as the folder can be read; one that cannot be read is
// left to rmdir to judge. Replaced when it is no longer the listed folder
// (generation included, seen through the opened folder).
ShredOutcome CheckEmpty(const Fd& parent, const ListedPath& target)
{
    const Fd folder = FileOps::OpenSubfolder(parent, target.name, target.entry, FileOps::FolderUse::List);
    if (!folder) {
        if (!FileOps::OpenSubfolder(parent, target.name, target.entry, FileOps::FolderUse::Reference))
            return Refused(Kind::ReplacedSinceListed);
        return Refused(Kind::Shredded);
    }
    bool empty = true;
    FileOps::ListFolder(folder, [&empty](const QByteArray&) { return empty = false; });
    return empty ? Refused(Kind::Shredded) : Refused(Kind::FolderNotEmpty, ENOTEMPTY);
}

// True when another program has the file open, asked without touching its
// mode: a lease on a reading descriptor. Unknown (unreadable) counts as not
// in use here; the lease on the writing descriptor decides in the end.
bool InUseBeforeModeChange(const Fd& entry, const ListedPath& target)
{
    const Fd reader = FileOps::OpenContents(entry, FileOps::Access::Read, target.entry);
    if (!reader)
        return errno == EWOULDBLOCK;
    return WriteLease(reader).GetState() == WriteLease::Refused;
}

// A file whose old contents overwriting cannot reach: writing would only put
// zeros into new blocks (and an overlay would first copy the whole file up),
// so it is removed without a byte written and without its mode changed. It is
// held under a lease, taken on a reading descriptor, from the check to the
// removal, as a shredded file is.
ShredOutcome RemoveUnwritten(const Fd& folder, const Fd& entry, const ListedPath& target, const ShredHooks& hooks,
                             Names names, const FileOps::Reach& reach)
{
    ClearDisplay(hooks);
    const Fd reader = FileOps::OpenContents(entry, FileOps::Access::Read, target.entry);
    if (!reader && errno == EWOULDBLOCK)
        return Refused(Kind::InUse);
    if (!reader && errno == ESTALE)
        return Refused(Kind::ReplacedSinceListed);
    // Unreadable for us: nothing to hold a lease with; the removal still
    // checks the entry's identity.
    std::optional<WriteLease> lease;
    if (reader) {
        lease.emplace(reader);
        if (lease->GetState() == WriteLease::Refused)
            return Refused(Kind::InUse);
    }
    if (lease && lease->Broken())
        return Refused(Kind::OpenedDuringShred);
    const int removal =
        RunWhilePumping([&] { return RemoveScrubbedName(folder, target, hooks.folderFlushes, names); }, hooks);
    if (removal != 0)
        return OutcomeOfRemoval(removal);
    // f2fs in log-structured mode: the old blocks are free space once it
    // checkpoints, where the free-space overwrite reaches them.
    const bool freed = reach.kind == FileOps::ReachKind::LogStructured && reach.fileSystem == "f2fs";
    return Refused(freed ? Kind::OnlyDeletedFreeSpace : Kind::OnlyDeleted);
}

// What an overwritten and removed file has become, as far as its verdict
// tells: shredded only where the writes are known to reach every copy.
Kind OverwrittenOutcome(const FileOps::Reach& reach)
{
    using FileOps::ReachKind;
    switch (reach.kind) {
    case ReachKind::Network:
    case ReachKind::Fuse:
        return Kind::Unconfirmed;
    case ReachKind::OverlayLowerCopy:
        return Kind::LowerCopyStays;
    case ReachKind::OverlayUnknown:
        return Kind::LayerUnknown;
    case ReachKind::OverlayUpperUnseen:
        return Kind::UpperLayerUnseen;
    default:
        return Kind::Shredded;
    }
}

// What the passes are known to have reached, from the most lasting copy
// that may remain: one shared with a snapshot or another file, a tiny file's
// data kept in metadata, old blocks the passes did not land on, the journal.
Kind ReachedKind(const FileOps::Reach& reach, quint32 passes, const Landing& landing)
{
    const Kind verdict = OverwrittenOutcome(reach);
    if (verdict != Kind::Shredded)
        return verdict;
    if (passes == 0)
        return Kind::Shredded;
    if (landing.before.shared)
        return Kind::CopyShared;
    if (landing.before.inlineData)
        return Kind::CopyInline;
    const bool allLanded = landing.before.known ? landing.written.Covers(landing.before) : !reach.CommitBetweenPasses();
    if (!allLanded)
        return Kind::CopyInFreedBlocks;
    if (reach.kind == FileOps::ReachKind::DataJournal)
        return Kind::CopyInJournal;
    return Kind::Shredded;
}

ShredOutcome ShredFile(const Fd& folder, const Fd& entry, const FileOps::EntryStatus& entryStatus,
                       const ListedPath& target, const ShredHooks& hooks, const FileOps::Reach& reach)
{
    // A read-only file gets its owner's write bit for the passes, but only
    // once nothing else refuses it, and gets its mode back if it then fails.
    const bool addWrite = !(entryStatus.permissions & S_IWUSR);
    const auto putModeBack = [&] {
        if (addWrite)
            FileOps::SetPermissions(entry, entryStatus.permissions);
    };
    // A file that cannot be opened leaves the status line hidden and the bar at 0.
    const auto notOpened = [&](const ShredOutcome& outcome) {
        putModeBack();
        ClearDisplay(hooks);
        return outcome;
    };
    if (addWrite) {
        if (InUseBeforeModeChange(entry, target)) {
            ClearDisplay(hooks);
            return Refused(Kind::InUse);
        }
        FileOps::AddOwnerWrite(entry);
    }

    // The inode checked through the folder is the one opened: no second look-up
    // by name, the generation compared now. No truncation, no waiting for
    // another program's lease.
    Fd file = FileOps::OpenContents(entry, FileOps::Access::ReadWrite, target.entry);
    if (!file)
        return notOpened(OutcomeOfError(errno));
    // No other opener from here to the removal: the lease is granted only to
    // the sole opener, and anyone opening the file later breaks it.
    WriteLease lease(file);
    if (lease.GetState() == WriteLease::Refused) {
        file.Reset();
        return notOpened(Refused(Kind::InUse));
    }
    const auto givenUp = [&](const ShredOutcome& outcome) {
        lease.Release();
        file.Reset();
        putModeBack();
        return outcome;
    };

    const quint32 passes = hooks.passCount;
    Call(hooks.showStatus, StatusText(target.name));
    Overwrite written = Overwrite::Failed;
    int error = EIO;
    FileOps::EntryStatus status;
    // Where the contents are before the first pass: what the passes must land on.
    Landing landing;
    if (passes > 0) {
        landing.before = FileOps::ExtentsOf(file);
        landing.written.known = landing.before.known;
    }
    if (FileOps::Status(file, &status)) {
        try {
            written = OverwritePasses(file, status.size, passes, hooks, lease, reach, &landing, &error);
        } catch (const std::bad_alloc&) {
            written = Overwrite::Failed;
            error = ENOMEM;
        }
    }
    ClearDisplay(hooks);
    // A file given up part way keeps its name and length.
    switch (written) {
    case Overwrite::Complete:
        break;
    case Overwrite::Stopped:
        return givenUp(Refused(Kind::Stopped));
    case Overwrite::Opened:
        return givenUp(Refused(Kind::OpenedDuringShred));
    case Overwrite::Failed:
        return givenUp(OutcomeOfError(error));
    }
    // The last look before the content goes: nobody opened it meanwhile.
    if (lease.Broken())
        return givenUp(Refused(Kind::OpenedDuringShred));

    const int removal =
        RunWhilePumping([&] { return RemoveScrubbedFile(folder, target, file, hooks.folderFlushes); }, hooks);
    if (removal == 0)
        return Refused(ReachedKind(reach, passes, landing));
    // Zeroed and cut, but still there under its own name: said as it is.
    ShredOutcome outcome = Refused(Kind::OverwrittenNotRemoved, removal);
    if (FileOps::Status(file, &status))
        outcome.sizeLeft = status.size;
    return givenUp(outcome);
}

ShredOutcome Shred(const ListedPath& target, const ShredHooks& hooks)
{
    if (target.spent || !target.entry.Exists())
        return Refused(Kind::Gone);
    // The folder must be the very folder the row was listed in, reached
    // without following a link; open for reading where it may be, so its
    // generation is compared too.
    Fd folder = FileOps::OpenFolder(target.dir, FileOps::FolderUse::List);
    if (!folder)
        folder = FileOps::OpenFolder(target.dir, FileOps::FolderUse::Reference);
    FileOps::EntryStatus folderStatus;
    if (!FileOps::Status(folder, &folderStatus))
        return errno == ENOENT || errno == ENOTDIR ? Refused(Kind::Gone) : Refused(Kind::ReplacedSinceListed, errno);
    if (folderStatus.identity != target.folder)
        return Refused(Kind::ReplacedSinceListed);
    if (FileOps::IsOnPseudoFileSystem(folder))
        return Refused(Kind::KernelFileSystem);

    // The entry must still be the listed file, on the folder's own mount.
    FileOps::EntryStatus entryStatus;
    if (!FileOps::StatusAt(folder, target.name, &entryStatus))
        return errno == ENOENT ? Refused(Kind::Gone) : OutcomeOfError(errno);
    if (entryStatus.identity != target.entry)
        return Refused(Kind::ReplacedSinceListed);
    const Fd entry = FileOps::OpenEntry(folder, target.name, target.entry);
    if (!entry || !FileOps::Status(entry, &entryStatus))
        return Refused(Kind::ReplacedSinceListed);
    if (entryStatus.IsMountPointBelow(folderStatus))
        return Refused(Kind::MountPoint);
    if (FileOps::IsOnPseudoFileSystem(entry))
        return Refused(Kind::KernelFileSystem);
    const ShredOutcome removable = CheckRemovable(folder, folderStatus, entryStatus, hooks);
    if (!removable.Removed())
        return removable;

    // Judged before anything is written or renamed. An entry only in an
    // overlay's lower layer keeps its name: renaming it would copy it up, and
    // the lower layer, which keeps the name, is never written.
    const FileOps::Reach reach = FileOps::ReachOf(folder, target.name, target.entry, hooks.mounts);
    const Names names = reach.kind == FileOps::ReachKind::OverlayLower ? Names::Keep : Names::Scrub;
    switch (target.entry.kind) {
    case FileOps::EntryKind::Folder: {
        // rmdir only: the contents were shredded as rows of their own, and a
        // folder that still holds anything stays, under its own name.
        const ShredOutcome empty = CheckEmpty(folder, target);
        if (!empty.Removed())
            return empty;
        return RemoveNamedEntry(folder, target, hooks, names);
    }
    case FileOps::EntryKind::RegularFile:
        if (reach.OutOfReach())
            return RemoveUnwritten(folder, entry, target, hooks, names, reach);
        return ShredFile(folder, entry, entryStatus, target, hooks, reach);
    default:
        // A link, FIFO, socket or device is never opened: writing through it
        // would change its target or feed a device, and none of them holds
        // file data here. The entry itself is removed instead.
        return RemoveNamedEntry(folder, target, hooks, names);
    }
}

} // namespace

int ShredPath(const ListedPath& target, const ShredHooks& hooks, ShredOutcome* outcome)
{
    const ShredOutcome result = Shred(target, hooks);
    if (outcome)
        *outcome = result;
    return result.Removed() ? 1 : 0;
}
