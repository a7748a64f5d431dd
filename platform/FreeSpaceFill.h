#pragma once

#include "platform/Fd.h"

#include <QtGlobal>

#include <optional>

// Writing zeros over a volume's free space, so that blocks a removed file
// left there hold its contents no longer. The zeros go into a file without a
// name (O_TMPFILE): nothing can open it, and whatever ends the program (the
// stop, a crash, a kill) leaves no file behind; its space is free again as
// soon as its descriptor closes.
namespace FreeSpace {

// Bytes of the volume an ordinary user may still write (statfs f_bavail): the
// blocks the file system reserves for root are not among them.
std::optional<quint64> AvailableBytes(const Fd& onVolume);

// Whether this process may make a file in folder (write and search
// permission, by the effective ids): the unnamed file needs that.
bool CanMakeFileIn(const Fd& folder);

class Fill
{
public:
    enum class Step
    {
        More,   // written a piece; call again
        Full,   // the volume is full, or all it had free at the start is written
        Failed, // Error() says why
    };

    // Opens the unnamed file in folder (which must be writable for us); it
    // writes no more than the volume had free for an ordinary user then.
    explicit Fill(const Fd& folder);
    Fill(const Fill&) = delete;
    Fill& operator=(const Fill&) = delete;
    ~Fill() = default; // the descriptor closes: the space is free again

    bool IsOpen() const { return bool(m_file); }
    int Error() const { return m_error; }
    quint64 Target() const { return m_target; }
    quint64 Written() const { return m_written; }

    // Writes the next piece of zeros (a few MB at most).
    Step WriteNext();
    // Makes sure every zero written is on the device (fdatasync): without it
    // the file's pages could go when it closes, never written.
    bool Finish();
    // Closes the file, and has the file system commit, so that its blocks
    // are free at once (btrfs returns a removed file's blocks only with its
    // next transaction).
    void Release();

    // The size of one piece.
    static constexpr quint64 kPieceBytes = 1024 * 1024;

private:
    bool StillRoom();

    Fd m_file;
    Fd m_volume; // the folder, open for reading: to commit the volume with
    quint64 m_target = 0;
    quint64 m_written = 0;
    quint64 m_waitedUpTo = 0;
    bool m_pacing = true;
    int m_error = 0;
};

// As root, where the kernel allows it: ext4 writes its journal back to the
// file system and fills the journal's blocks with zeros (EXT4_IOC_CHECKPOINT
// with the zero-out flag), so that no older copy of a file stays there.
// False with errno (EPERM for an ordinary user, ENOTTY where the volume is
// not ext4 or has no journal, EINVAL on an older kernel).
bool ZeroJournal(const Fd& onVolume);
// As root: tells the device which blocks are free (FITRIM), so that it can
// let go of what they held. False with errno (EOPNOTSUPP where the device
// does not discard).
bool Trim(const Fd& onVolume);

// Test seam: a fill writes no more than bytes (0: no limit), so that a test on
// a shared file system writes only a little.
void LimitFill(quint64 bytes);

} // namespace FreeSpace
