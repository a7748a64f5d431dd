#pragma once

#include "common/AsOtherUser.h"

#include <sched.h>
#include <sys/mount.h>

// Runs body in a forked child with a mount namespace of its own, in which no
// mount is shared with the system: whatever body mounts (bind mounts, loop
// and tmpfs mounts over temporary folders) exists only for it and goes with
// it. The child's result as RunInChild gives it; 100 when the namespace
// could not be had (not root).
inline int RunWithPrivateMounts(const std::function<int()>& body)
{
    return RunInChild(
        [] { return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0; },
        body);
}
