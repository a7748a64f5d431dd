// Shreds one file with the real engine inside a running event loop, as the
// window does, and reports the time taken, the longest stretch the loop went
// without a turn (a 10 ms timer records its ticks) and the peak resident size.
//
// Usage: bench_engine FILE [PASSES]   (PASSES defaults to 7)
// Prints one line: result=<0|1> engine_ms=<ms> max_gap_ms=<ms> overwrite_gap_ms=<ms>
// delete_ms=<ms> peak_rss_kib=<KiB>. The overwrite gap leaves out the final
// removal (cutting the file to length 0, whose length is the file system's:
// freeing, and on some mounts discarding, the file's blocks; then the renames,
// the unlink and the folder's flush).

#include "shred/EventPump.h"
#include "shred/PassCount.h"
#include "shred/ShredEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: bench_engine FILE [PASSES]\n");
        return 2;
    }
    const ListedPath file = ResolveListedPath(QFile::encodeName(args.at(1)));
    bool ok = true;
    const quint32 passes = args.size() == 3 ? args.at(2).toUInt(&ok) : kDefaultPassCount;
    if (!ok) {
        std::fprintf(stderr, "bench_engine: PASSES must be a number\n");
        return 2;
    }

    QElapsedTimer sinceTick;
    qint64 longestGapNs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        sinceTick.start();
    });

    int result = -1;
    qint64 engineNs = 0;
    qint64 overwriteNs = 0;
    qint64 overwriteGapNs = 0;
    QTimer::singleShot(0, &app, [&] {
        QElapsedTimer clock;
        ShredHooks hooks;
        hooks.passCount = passes;
        hooks.pump = TimeSlicedPump();
        // The bar's last 0 comes right before the removal.
        hooks.setProgress = [&](int position) {
            if (position != 0)
                return;
            overwriteGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
            overwriteNs = clock.nsecsElapsed();
        };
        ticker.start();
        sinceTick.start();
        clock.start();
        result = ShredPath(file, hooks);
        engineNs = clock.nsecsElapsed();
        // The stretch after the last tick counts too.
        longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        ticker.stop();
        app.quit();
    });
    app.exec();

    struct rusage usage
    {
    };
    getrusage(RUSAGE_SELF, &usage);
    std::printf("result=%d engine_ms=%.1f max_gap_ms=%.1f overwrite_gap_ms=%.1f delete_ms=%.1f peak_rss_kib=%ld\n",
                result, engineNs / 1e6, longestGapNs / 1e6, overwriteGapNs / 1e6, (engineNs - overwriteNs) / 1e6,
                usage.ru_maxrss);
    return result == 1 ? 0 : 1;
}
