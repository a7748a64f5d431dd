#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What became of one row handed to the engine, beside the 1/0 the run counts:
// the reason a path was not shredded, with the system's error where there is
// one. The row shows it as its tooltip and the summary counts it by its text.
struct ShredOutcome
{
    enum class Kind
    {
        Shredded,              // overwritten, cut and removed (a folder or link: removed)
        OnlyDeleted,           // removed unwritten: overwriting cannot reach its old content
        OnlyDeletedFreeSpace,  // removed unwritten (f2fs mode=lfs): its old content lies in free space
        CopyInFreedBlocks,     // overwritten and removed, but the passes did not land on every old block
        CopyInJournal,         // overwritten and removed; the journal may still hold a copy (data=journal)
        CopyInline,            // overwritten and removed; a tiny file kept in metadata, older copies may stay
        CopyShared,            // overwritten and removed; a snapshot or a reflinked copy keeps the old blocks
        Unconfirmed,           // overwritten and removed where nobody here can tell what the writes reached
        LowerCopyStays,        // overwritten and removed through an overlay, whose lower layer keeps the original
        LayerUnknown,          // overwritten and removed through an overlay that does not tell its layers apart
        UpperLayerUnseen,      // overwritten and removed in an overlay's upper layer, whose file system is not seen
        Gone,                  // nothing of the listed file is there any more (or it was shredded)
        InUse,                 // another program has it open
        OpenedDuringShred,     // another program opened it while it was overwritten: stopped
        ReplacedSinceListed,   // the name or its folder now names another file
        MountPoint,            // another file system is mounted there
        KernelFileSystem,      // proc, sysfs and the like: never written
        CannotRemove,          // its folder or it forbids the removal (error: EACCES, EPERM, ...)
        FolderNotEmpty,        // a folder that still holds entries
        NoPermission,          // the file cannot be opened for writing by us
        ReadOnlyFileSystem,    // mounted read-only
        NoSpace,               // the file system is full (or the quota)
        IoError,               // any other failure of the system (error: its errno)
        Stopped,               // the stop was asked for while it was overwritten
        OverwrittenNotRemoved, // zeroed and cut to length 0, but its removal failed (error)
        KeptWithItem,          // a trash record whose item is still in the trash: left as it was
    };

    Kind kind = Kind::Shredded;
    int error = 0; // errno, where the system gave one
    // The file's length after the engine left it, when that changed.
    std::optional<quint64> sizeLeft;

    static ShredOutcome Of(Kind kind, int error = 0) { return {kind, error, std::nullopt}; }

    // The path is gone (shredded or not): the row is done with.
    bool Removed() const
    {
        return kind == Kind::Shredded || kind == Kind::OnlyDeleted || kind == Kind::Unconfirmed ||
               kind == Kind::OnlyDeletedFreeSpace || kind == Kind::CopyInFreedBlocks || kind == Kind::CopyInJournal ||
               kind == Kind::CopyInline || kind == Kind::CopyShared || kind == Kind::LowerCopyStays ||
               kind == Kind::LayerUnknown || kind == Kind::UpperLayerUnseen;
    }
    // The file is gone, but some of its old contents may still be on its
    // volume where writing over the volume's free space can reach them.
    bool CopyInFreeSpace() const
    {
        return kind == Kind::OnlyDeletedFreeSpace || kind == Kind::CopyInFreedBlocks || kind == Kind::CopyInJournal ||
               kind == Kind::CopyInline;
    }
};

// The text the user reads for an outcome (tooltip and summary line).
QString OutcomeText(const ShredOutcome& outcome);

// The outcome for a failed system call's errno, where no check said more.
ShredOutcome OutcomeOfError(int error);
