// Starts a program and times it from the fork, the same way for ours and for
// the reference programs.
//
//   bench_launch paint [--settle-ms N] [--timeout-ms N] PROGRAM [ARGS...]
//       Waits for the program's first top-level window to be painted (the
//       first DAMAGE report on it after it is mapped), optionally waits
//       settle-ms more and reads the program's resident size, then ends it.
//       Prints: map_ms=<ms> paint_ms=<ms> rss_kib=<KiB or 0>
//   bench_launch exit [--timeout-ms N] PROGRAM [ARGS...]
//       Waits for the program to exit. Prints: exit_ms=<ms> status=<code>
//
// Needs DISPLAY for paint; the program inherits this process's environment.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

pid_t Spawn(char** argv)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv);
        std::fprintf(stderr, "bench_launch: cannot start %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    return pid;
}

// Ends the program: TERM, then KILL if it lingers.
void Stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

long ResidentKib(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, file)) {
        if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1)
            break;
    }
    std::fclose(file);
    return kib;
}

// Windows vanish and input-only windows refuse a damage object; neither
// matters here.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

long WindowPid(Display* display, Window window, Atom pidAtom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

int Paint(char** argv, int settleMs, int timeoutMs)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_launch: no X display\n");
        return 2;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "bench_launch: the X server has no DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    // Listening before the fork, so no window of the program is missed.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = NowMs();
    const pid_t pid = Spawn(argv);
    double mapMs = -1, paintMs = -1;
    std::set<Window> ours; // mapped top-level windows of the program
    while (paintMs < 0) {
        if (!XPending(display)) {
            const double left = timeoutMs - (NowMs() - start);
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            if (left <= 0 || poll(&fd, 1, int(left) + 1) == 0) {
                std::fprintf(stderr, "bench_launch: no paint within %d ms\n", timeoutMs);
                Stop(pid);
                return 1;
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                std::fprintf(stderr, "bench_launch: %s exited before painting\n", argv[0]);
                return 1;
            }
        }
        while (XPending(display) && paintMs < 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify) {
                // Tracked from creation on: the first paint may follow the map
                // before this process has seen the map.
                XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
            } else if (event.type == MapNotify && event.xmap.event == root) {
                if (WindowPid(display, event.xmap.window, pidAtom) == pid) {
                    ours.insert(event.xmap.window);
                    if (mapMs < 0)
                        mapMs = NowMs() - start;
                }
            } else if (event.type == damageEvent + XDamageNotify) {
                const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
                if (ours.count(damage->drawable))
                    paintMs = NowMs() - start;
                // Clearing lets the next drawing report again.
                XDamageSubtract(display, damage->damage, None, None);
            }
        }
    }
    long rss = 0;
    if (settleMs > 0) {
        usleep(useconds_t(settleMs) * 1000);
        rss = ResidentKib(pid);
    }
    Stop(pid);
    XCloseDisplay(display);
    std::printf("map_ms=%.1f paint_ms=%.1f rss_kib=%ld\n", mapMs, paintMs, rss);
    return 0;
}

pid_t g_child = 0;

void KillChild(int)
{
    kill(g_child, SIGKILL);
}

int Exit(char** argv, int timeoutMs)
{
    // A blocking wait, so this process takes no CPU from the program; the
    // alarm ends a program that hangs.
    signal(SIGALRM, KillChild);
    const double start = NowMs();
    g_child = Spawn(argv);
    alarm(unsigned((timeoutMs + 999) / 1000));
    int status = 0;
    while (waitpid(g_child, &status, 0) < 0 && errno == EINTR) {
    }
    const double exitMs = NowMs() - start;
    alarm(0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        std::fprintf(stderr, "bench_launch: %s still running after %d ms\n", argv[0], timeoutMs);
        return 1;
    }
    std::printf("exit_ms=%.1f status=%d\n", exitMs, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: bench_launch paint|exit [--settle-ms N] [--timeout-ms N] PROGRAM [ARGS...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string mode = argv[1];
    int settleMs = 0;
    int timeoutMs = 30000;
    int i = 2;
    for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        if (std::strcmp(argv[i], "--settle-ms") == 0)
            settleMs = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--timeout-ms") == 0)
            timeoutMs = std::atoi(argv[i + 1]);
        else
            return Usage();
    }
    if (i >= argc)
        return Usage();
    if (mode == "paint")
        return Paint(argv + i, settleMs, timeoutMs);
    if (mode == "exit")
        return Exit(argv + i, timeoutMs);
    return Usage();
}
