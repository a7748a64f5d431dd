// Times a good hand-off to the real program right after each flood of hostile
// peers: the same floods as the flood test, from a child process, with the
// program's soft limit on open files lowered to 1024 as on a usual desktop.
//
// Usage: bench_flood ASHGRIND [RUNS]   (RUNS defaults to 3; medians are reported)
// Prints one line: quiet_ms=<ms> stall_ms=<ms> close_ms=<ms> garbage_ms=<ms>
// quiet_ms is the same hand-off with no flood before it. Run it with a private
// XDG_RUNTIME_DIR and a platform for the program (offscreen will do).

#include "ChannelFlood.h"

#include "platform/HandOffSender.h"
#include "platform/InstanceLock.h"
#include "platform/InstanceServer.h"
#include "platform/RuntimeDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <vector>

namespace {

struct FloodCase
{
    const char* key;
    ChannelFlood::Kind kind;
    int count;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Milliseconds from the end of the flood (if any) to the answer of a good
// hand-off; nothing when the flood or the hand-off failed.
std::optional<double> HandOffMs(const FloodCase* flood, const QString& channel, const QByteArray& path)
{
    ChannelFlood::Flood peers;
    if (flood) {
        if (!peers.Start(flood->kind, flood->count, QFile::encodeName(channel)) ||
            peers.WaitDone(120000) != flood->count) {
            std::fprintf(stderr, "bench_flood: the %s flood did not get through\n", flood->key);
            return std::nullopt;
        }
    }
    QElapsedTimer timer;
    timer.start();
    if (!SendPathToRunningInstance(path, channel)) {
        std::fprintf(stderr, "bench_flood: the good hand-off after %s was lost\n", flood ? flood->key : "nothing");
        return std::nullopt;
    }
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_flood ASHGRIND [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? qMax(1, std::atoi(argv[2])) : 3;
    const QString channel = RuntimePath(QString::fromLatin1(kInstanceChannelName));
    QTemporaryDir files;
    if (channel.isEmpty() || !files.isValid()) {
        std::fprintf(stderr, "bench_flood: no runtime or temporary folder\n");
        return 1;
    }

    QProcess first;
    first.setProgram(QString::fromLocal8Bit(argv[1]));
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.setChildProcessModifier([] {
        rlimit limit = {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    first.start();
    if (!first.waitForStarted()) {
        std::fprintf(stderr, "bench_flood: cannot start %s\n", argv[1]);
        return 1;
    }
    for (int i = 0; i < 400 && !QFileInfo::exists(channel) && first.state() == QProcess::Running; ++i)
        QThread::msleep(50);

    const FloodCase cases[] = {
        {"stall", ChannelFlood::Kind::Stall, 5000},
        {"close", ChannelFlood::Kind::ConnectClose, 1000},
        {"garbage", ChannelFlood::Kind::Garbage, 2000},
    };
    int serial = 0;
    const auto nextPath = [&] { return QFile::encodeName(files.filePath(QStringLiteral("good-%1").arg(serial++))); };
    // One untimed hand-off first: the program's first answer pays for warm-up.
    bool ok = HandOffMs(nullptr, channel, nextPath()).has_value();
    std::vector<double> quiet;
    std::vector<double> flooded[std::size(cases)];
    for (int r = 0; ok && r < runs; ++r) {
        const auto ms = HandOffMs(nullptr, channel, nextPath());
        ok = ms.has_value();
        if (ok)
            quiet.push_back(*ms);
        for (size_t c = 0; ok && c < std::size(cases); ++c) {
            const auto after = HandOffMs(&cases[c], channel, nextPath());
            ok = after.has_value();
            if (ok) {
                flooded[c].push_back(*after);
                std::fprintf(stderr, "bench_flood: run %d, after %d %s peers: %.1f ms\n", r + 1, cases[c].count,
                             cases[c].key, *after);
            }
        }
    }
    first.kill();
    first.waitForFinished();
    if (!ok)
        return 1;
    std::printf("quiet_ms=%.1f", Median(quiet));
    for (size_t c = 0; c < std::size(cases); ++c)
        std::printf(" %s_ms=%.1f", cases[c].key, Median(flooded[c]));
    std::printf("\n");
    return 0;
}
