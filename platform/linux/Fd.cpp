#include "platform/Fd.h"

#include <unistd.h>

bool Fd::Close()
{
    if (m_fd < 0)
        return true;
    // Linux releases the descriptor even when close fails; never retry it.
    return ::close(std::exchange(m_fd, -1)) == 0;
}
