#include "platform/WriteLease.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>

WriteLease::WriteLease(const Fd& file) : m_file(file)
{
    if (!file)
        return;
    // A break is signalled to the holder, SIGIO by default, which would end
    // this process. SIGURG is ignored by default; breaks are polled instead.
    ::fcntl(file.Get(), F_SETSIG, SIGURG);
    if (::fcntl(file.Get(), F_SETLEASE, F_WRLCK) == 0) {
        m_state = Held;
        m_held = true;
        return;
    }
    // EAGAIN: another opener. EACCES: the lease is the owner's to take (or
    // CAP_LEASE's), so the other openers cannot be known. Only EINVAL, a file
    // system without leases, leaves nothing to test; any other answer counts
    // as in use, so a doubt never lets a file be written.
    m_state = errno == EINVAL ? Unsupported : Refused;
}

bool WriteLease::Broken() const
{
    if (!m_held)
        return false;
    // While a break is pending the kernel reports the type the lease is to be
    // broken to (F_UNLCK), no longer F_WRLCK.
    return ::fcntl(m_file.Get(), F_GETLEASE) != F_WRLCK;
}

void WriteLease::Release()
{
    if (!m_held)
        return;
    ::fcntl(m_file.Get(), F_SETLEASE, F_UNLCK);
    m_held = false;
}
