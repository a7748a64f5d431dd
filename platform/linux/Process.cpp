#include "platform/Process.h"

#include <cerrno>
#include <climits>
#include <sys/resource.h>
#include <unistd.h>

namespace Process {

bool RaiseOpenFileLimit()
{
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

QByteArray CurrentFolder()
{
    QByteArray folder(PATH_MAX, Qt::Uninitialized);
    if (!::getcwd(folder.data(), size_t(folder.size())))
        return QByteArray();
    folder.truncate(qsizetype(qstrlen(folder.constData())));
    // Linux reports a folder no longer reachable from our root as
    // "(unreachable)/...": not a path to build on.
    return folder.startsWith('/') ? folder : QByteArray();
}

} // namespace Process
