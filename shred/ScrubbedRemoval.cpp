#include "shred/ScrubbedRemoval.h"

#include "platform/FileOps.h"
#include "platform/NameScrub.h"

#include <cerrno>
#include <cstring>

namespace {

// Characters of the stand-in names: none is special to a shell or a file
// system, and no name made of them is "." or "..".
constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
constexpr int kAlphabetSize = int(sizeof kAlphabet) - 1;
// Names of one length tried before moving on to the next: enough for a folder
// that happens to hold names like ours, few enough to end quickly.
constexpr int kTriesPerLength = 64;

// The next name of the same length in counting order ("000" -> "001", "00_"
// -> "010"); false after the last one.
bool NextName(QByteArray* name)
{
    for (qsizetype i = name->size() - 1; i >= 0; --i) {
        const char* at = static_cast<const char*>(std::memchr(kAlphabet, (*name)[i], kAlphabetSize));
        const int digit = at ? int(at - kAlphabet) : 0;
        if (digit + 1 < kAlphabetSize) {
            (*name)[i] = kAlphabet[digit + 1];
            return true;
        }
        (*name)[i] = kAlphabet[0];
    }
    return false;
}

// Renames the entry from *current to a free name of the given length. False
// when the rename was refused (the entry is not ours, or the file system takes
// no such rename): renaming ends there.
bool RenameToLength(const Fd& folder, const ListedPath& target, int length, QByteArray* current)
{
    QByteArray name(length, kAlphabet[0]);
    for (int tries = 0; tries < kTriesPerLength; ++tries) {
        switch (FileOps::RenameAt(folder, *current, name, target.entry)) {
        case FileOps::Rename::Done:
            *current = name;
            return true;
        case FileOps::Rename::Taken:
            if (!NextName(&name))
                return true;
            break;
        case FileOps::Rename::Failed:
            return false;
        }
    }
    return true; // every name tried is taken: a shorter one may be free
}

} // namespace

int RemoveScrubbedFile(const Fd& folder, const ListedPath& target, const Fd& contents, FolderFlushes* flushes)
{
    // The zeros are on the device already (each pass was flushed, its errors
    // seen); cutting the file frees its blocks and leaves no size behind that
    // tells what it was. It needs no flush of its own: a journal writes it
    // with the removal, when the folder is flushed (one commit per file
    // instead of two).
    FileOps::TruncateFile(contents);
    return RemoveScrubbedName(folder, target, flushes);
}

int RemoveScrubbedName(const Fd& folder, const ListedPath& target, FolderFlushes* flushes, Names names)
{
    // Without a run's flushes, this removal is flushed on its own.
    FolderFlushes ownFlush;
    FolderFlushes& flush = flushes ? *flushes : ownFlush;
    // Another folder still pending reaches the disk before anything here is
    // changed: it may be the very folder removed now.
    flush.Enter(folder);
    // Where a folder keeps its entries in place and reuses a freed slot for
    // the next entry that fits, each shorter stand-in covers the bytes of the
    // name before it; where it clears a removed entry itself, the flush below
    // is what takes the name off the disk.
    // Where stand-ins only add copies of the names (measured per file system:
    // NameScrubOf), the entry goes under its own name.
    if (names == Names::Scrub && FileOps::NameScrubOf(folder) == FileOps::NameScrub::RemoveOnly)
        names = Names::Keep;
    QByteArray current = target.name;
    for (int length = int(target.name.size()); names == Names::Scrub && length >= 1; --length) {
        if (!RenameToLength(folder, target, length, &current))
            break;
    }
    // The flush comes after the removal (FolderFlushes): what reaches the
    // disk is the folder without the entry. No flush in between: each one
    // writes the names still in the folder to the journal once more.
    if (FileOps::RemoveEntryAt(folder, current, target.entry))
        return 0;
    const int error = errno != 0 ? errno : EIO;
    // The user finds what stays under its own name, never over another entry.
    if (current != target.name)
        FileOps::RenameAt(folder, current, target.name, target.entry);
    return error;
}
