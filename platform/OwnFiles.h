#pragma once

#include "platform/Fd.h"

#include <QByteArray>

// The program's own files in the user's data and configuration folders (the
// file managers' entries, their icon), and the trash's directorysizes cache a
// run keeps right. The user's folder itself is taken as it
// is, wherever it leads; below it nothing is ever followed: a folder or file
// that is a symbolic link is the user's (a dotfiles manager's, say) and is
// neither written through, replaced nor removed. Only regular files are read,
// replaced or removed. Paths are the file system's native bytes.
namespace OwnFiles {

enum class Problem
{
    None,
    Link,       // a symbolic link where a folder or file of ours would be
    NotAFolder, // a file or special file where a folder should be
    Folder,     // a folder where a file of ours would be
    NotRegular, // a FIFO, socket or device where a file of ours would be
    TooLarge,   // larger than the reader's limit
    Error,      // the system refused: errno says why
};

// What became of one operation; path names the file or folder at fault.
struct Outcome
{
    Problem problem = Problem::None;
    int error = 0;
    QByteArray path;

    bool Ok() const { return problem == Problem::None; }
};

// A folder below a user's folder, opened without following a link below it.
struct Folder
{
    Fd fd;           // invalid when the folder is missing (and was not made)
    QByteArray path; // base + "/" + relative
};

// Opens base/relative (relative: names separated by '/'), one component at a
// time. create: missing folders are made (base too, with its parents).
// Missing without create is no problem: the folder's fd stays invalid.
Outcome OpenFolder(const QByteArray& base, const QByteArray& relative, bool create, Folder* folder);

enum class Kind
{
    Missing,
    Regular,
    Link,
    Folder,
    Special,
};
struct Entry
{
    Kind kind = Kind::Missing;
    qint64 size = 0;
    unsigned mode = 0; // the 07777 bits
};
// What a name in the folder is, without following a link.
Outcome Look(const Folder& folder, const QByteArray& name, Entry* entry);

// The whole content of a regular file, opened for reading and writing (the way
// it would be changed, so a file the user may not change is refused), never
// waiting on a FIFO. At most limit bytes. mode, when given, gets its 07777 bits.
Outcome Read(const Folder& folder, const QByteArray& name, qint64 limit, QByteArray* content, unsigned* mode = nullptr);

// Puts a new file holding content, with mode whatever the umask, at name: it
// is written aside, flushed and renamed over, so a reader sees the old file or
// the new one, never half of it. A link, folder or special file at name is
// refused and left as it is.
Outcome Replace(const Folder& folder, const QByteArray& name, const QByteArray& content, unsigned mode);

// Removes the regular file at name; a missing one is no problem. A link,
// folder or special file is refused and left as it is.
Outcome Remove(const Folder& folder, const QByteArray& name);

} // namespace OwnFiles
