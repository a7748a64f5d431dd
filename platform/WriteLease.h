#pragma once

#include "platform/Fd.h"

// A write lease on an open regular file: the kernel grants it only while no
// other process has the file open, and from then on makes any other opener
// wait (up to /proc/sys/fs/lease-break-time seconds) or, with O_NONBLOCK,
// fail with EWOULDBLOCK, until the holder lets go. So a lease held from a
// check to the end of a job tells that nobody else opened the file meanwhile.
// Our own truncate, chmod, rename and unlink do not break it (they break only
// NFS delegations); our own second open of the file does.
class WriteLease
{
public:
    enum State
    {
        Held,
        Unsupported, // the file system takes no leases (EINVAL): nothing can be told
        Refused,     // another opener, or the lease is not ours to take: in use
    };

    // Takes the lease on file, which must stay open while this lives.
    explicit WriteLease(const Fd& file);
    ~WriteLease() { Release(); }
    WriteLease(const WriteLease&) = delete;
    WriteLease& operator=(const WriteLease&) = delete;

    State GetState() const { return m_state; }
    // True once another process has tried to open the file since the lease was
    // taken (the kernel then waits for us to let go). One fcntl per call.
    bool Broken() const;
    // Lets go at once, so that a waiting opener goes on.
    void Release();

private:
    const Fd& m_file;
    State m_state = Refused;
    bool m_held = false;
};
