/*
 * Reads, replaces and removes regular files inside a folder reached by walking its relative part
 * one component at a time without following links. Later calls then work through the folder's
 * descriptor rather than its path. OpenFolder fills a Folder, and Look, Read, Replace and Remove
 * take it. Each call returns an Outcome with a Problem, an errno and the path concerned, and an
 * empty one means success. Links, folders and special files are refused wherever a file is read,
 * replaced or removed.
 */
#include "platform/OwnFiles.h"

#include "platform/FileOps.h"

#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OwnFiles {

namespace {

Outcome Failed(Problem problem, const QByteArray& path, int error = 0)
{
    return {problem, error, path};
}

Outcome SystemError(int error, const QByteArray& path)
{
    return Failed(Problem::Error, path, error);
}

// A slash is added only when folder lacks one: "/a" and "b" give "/a/b", while "/" and "b" give
// "/b".
QByteArray Join(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// mkdir -p: the user's folder and its parents, as the user's tools make them.
bool MakePath(const QByteArray& path)
{
    // The search starts past the leading slash, so "/a/b" makes "/a" and then "/a/b". An existing
    // folder passes on EEXIST, and 0777 leaves the final mode to the umask.
    for (qsizetype slash = path.indexOf('/', 1); slash != -1; slash = path.indexOf('/', slash + 1)) {
        if (::mkdir(path.left(slash).constData(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return ::mkdir(path.constData(), 0777) == 0 || errno == EEXIST;
}

// Why a component could not be opened as a folder without following it.
Outcome WhyNotAFolder(int parent, const QByteArray& name, int error, const QByteArray& path)
{
    struct stat st
    {
    };
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode))
            return Failed(Problem::Link, path);
        if (!S_ISDIR(st.st_mode))
            return Failed(Problem::NotAFolder, path);
    }
    // When the entry cannot be examined either, the open's own error is what gets reported.
    return SystemError(error, path);
}

Fd OpenSubfolder(int parent, const QByteArray& name)
{
    return Fd(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Only a regular file may be read, replaced or removed.
Outcome RefuseAllButRegular(const Entry& entry, const QByteArray& path)
{
    switch (entry.kind) {
    case Kind::Link:
        return Failed(Problem::Link, path);
    case Kind::Folder:
        return Failed(Problem::Folder, path);
    case Kind::Special:
        return Failed(Problem::NotRegular, path);
    // Missing passes here: Replace may create the file, and Read and Remove check for it
    // themselves.
    case Kind::Missing:
    case Kind::Regular:
        break;
    }
    return {};
}

} // namespace

Outcome OpenFolder(const QByteArray& base, const QByteArray& relative, bool create, Folder* folder)
{
    folder->fd.Reset();
    // The path is set first, so outcomes can name it even when the walk fails early.
    folder->path = relative.isEmpty() ? base : Join(base, relative);
    // The base itself is opened following links; only the components of relative are opened with
    // O_NOFOLLOW.
    Fd current(::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current && errno == ENOENT) {
        if (!create)
            return {};
        if (!MakePath(base))
            return SystemError(errno, base);
        current = Fd(::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!current)
        return SystemError(errno, base);

    QByteArray walked = base;
    // Empty names from doubled, leading or trailing slashes are skipped, so "a//b/" walks a and
    // then b.
    for (const QByteArray& name : relative.split('/')) {
        if (name.isEmpty())
            continue;
        walked = Join(walked, name);
        Fd next = OpenSubfolder(current.Get(), name);
        if (!next && errno == ENOENT) {
            if (!create)
                return {};
            // EEXIST is accepted because the folder may appear between the failed open and
            // mkdirat; the reopen below then decides.
            if (::mkdirat(current.Get(), name.constData(), 0777) != 0 && errno != EEXIST)
                return SystemError(errno, walked);
            next = OpenSubfolder(current.Get(), name);
        }
        if (!next)
            return WhyNotAFolder(current.Get(), name, errno, walked);
        current = std::move(next);
    }
    folder->fd = std::move(current);
    return {};
}

Outcome Look(const Folder& folder, const QByteArray& name, Entry* entry)
{
    *entry = Entry();
    // A folder left unopened because it was missing makes every name inside it read as missing.
    if (!folder.fd)
        return {};
    struct stat st
    {
    };
    if (::fstatat(folder.fd.Get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Outcome() : SystemError(errno, Join(folder.path, name));
    entry->size = st.st_size;
    entry->mode = st.st_mode & 07777;
    entry->kind = S_ISREG(st.st_mode)   ? Kind::Regular
                  : S_ISLNK(st.st_mode) ? Kind::Link
                  : S_ISDIR(st.st_mode) ? Kind::Folder
                                        : Kind::Special;
    return {};
}

Outcome Read(const Folder& folder, const QByteArray& name, qint64 limit, QByteArray* content, unsigned* mode)
{
    const QByteArray path = Join(folder.path, name);
    Entry entry;
    Outcome outcome = Look(folder, name, &entry);
    if (!outcome.Ok())
        return outcome;
    if (entry.kind == Kind::Missing)
        return SystemError(ENOENT, path);
    if (outcome = RefuseAllButRegular(entry, path); !outcome.Ok())
        return outcome;
    // This size check only refuses early; ReadAll's own limit still bounds the bytes read if the
    // file grows.
    if (entry.size > limit)
        return Failed(Problem::TooLarge, path);

    // Looked at first, then opened without following and checked again: a
    // name swapped meanwhile is refused, never read through.
    const Fd file(::openat(folder.fd.Get(), name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file)
        return errno == ELOOP ? Failed(Problem::Link, path) : SystemError(errno, path);
    struct stat st
    {
    };
    if (::fstat(file.Get(), &st) != 0)
        return SystemError(errno, path);
    if (!S_ISREG(st.st_mode))
        return Failed(Problem::NotRegular, path);
    if (mode)
        *mode = st.st_mode & 07777;
    QByteArray bytes;
    if (!FileOps::ReadAll(file, limit, &bytes))
        return errno == EFBIG ? Failed(Problem::TooLarge, path) : SystemError(errno, path);
    *content = bytes;
    return {};
}

Outcome Replace(const Folder& folder, const QByteArray& name, const QByteArray& content, unsigned mode)
{
    const QByteArray path = Join(folder.path, name);
    // Unlike Look, a missing folder is an error here, since there is nowhere to write.
    if (!folder.fd)
        return SystemError(ENOENT, folder.path);
    Entry entry;
    Outcome outcome = Look(folder, name, &entry);
    if (!outcome.Ok())
        return outcome;
    if (outcome = RefuseAllButRegular(entry, path); !outcome.Ok())
        return outcome;

    // A new name of our own beside it, never one that exists.
    QByteArray temporary;
    Fd file;
    // Up to 16 random names are tried. Only EEXIST moves on to another name, and any other error
    // stops at once.
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        temporary = '.' + name + ".new-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        file = Fd(::openat(folder.fd.Get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0600));
        if (!file && errno != EEXIST)
            return SystemError(errno, folder.path);
    }
    if (!file)
        return SystemError(EEXIST, folder.path);

    // Closes and removes the temporary file and reports the error against the target's path,
    // leaving the original untouched.
    const auto abandon = [&](int error) {
        file.Reset();
        ::unlinkat(folder.fd.Get(), temporary.constData(), 0);
        return SystemError(error, path);
    };
    // The mode is set on the descriptor, so the umask plays no part.
    if (::fchmod(file.Get(), mode) != 0 || !FileOps::WriteAll(file, content) || ::fsync(file.Get()) != 0)
        return abandon(errno);
    // Close is checked because a failed close can mean written data never reached the file.
    if (!file.Close())
        return abandon(errno);
    // renameat replaces the target in one step, so it holds either the old content or all of the
    // new.
    if (::renameat(folder.fd.Get(), temporary.constData(), folder.fd.Get(), name.constData()) != 0)
        return abandon(errno);
    // The new name reaches the device too.
    ::fsync(folder.fd.Get());
    return {};
}

Outcome Remove(const Folder& folder, const QByteArray& name)
{
    const QByteArray path = Join(folder.path, name);
    Entry entry;
    Outcome outcome = Look(folder, name, &entry);
    if (!outcome.Ok() || entry.kind == Kind::Missing)
        return outcome;
    if (outcome = RefuseAllButRegular(entry, path); !outcome.Ok())
        return outcome;
    // ENOENT here means the file vanished after Look, which still counts as removed.
    if (::unlinkat(folder.fd.Get(), name.constData(), 0) != 0 && errno != ENOENT)
        return SystemError(errno, path);
    return {};
}

} // namespace OwnFiles
