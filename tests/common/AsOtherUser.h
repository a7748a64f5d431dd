#pragma once

#include <cerrno>
#include <ftw.h>
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs body in a forked child, after prepare has set the child up (prepare
// false: the child ends with 100). The child's result is its exit code (0 to
// 99); -1 when it could not run or did not end normally.
inline int RunInChild(const std::function<bool()>& prepare, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::alarm(120);
        if (!prepare())
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The suites run as root, where every permission check passes. A permission
// case runs here instead: in a forked child that has dropped to another user
// for good.
constexpr uid_t kOtherUser = 65534;

inline int RunAsOtherUser(const std::function<int()>& body, uid_t uid = kOtherUser)
{
    return RunInChild(
        [uid] { return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0 && ::getuid() == uid; },
        body);
}

// Makes everything under root (root included) the other user's, links
// themselves rather than their targets. True when every entry changed hands.
inline bool GiveToOtherUser(const char* root)
{
    const auto give = [](const char* path, const struct stat*, int, struct FTW*) {
        return ::lchown(path, kOtherUser, kOtherUser) == 0 ? 0 : 1;
    };
    return ::nftw(root, give, 16, FTW_PHYS) == 0;
}
