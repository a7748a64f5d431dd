// Times a drop of many files onto the main dialog: adding 20,000 should cost
// about ten times what 2,000 cost. Each drop goes into a fresh, shown dialog
// and includes the view's updates that the drop leaves pending.
//
// Usage: bench_drop [RUNS]   (RUNS defaults to 3; medians are reported)
// Prints one line: small=<count> small_ms=<ms> large=<count> large_ms=<ms>
// Run it with a private XDG_RUNTIME_DIR: each dialog opens its channel there.

#include "ui/CAshgrindDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSmall = 2000;
constexpr int kLarge = 20000;

// Wall time in milliseconds of dropping the first count urls onto a fresh dialog.
double DropMs(const QList<QUrl>& urls, int count)
{
    AshgrindSettings settings;
    CAshgrindDlg dlg(settings);
    dlg.show();
    QApplication::processEvents();
    const QList<QUrl> dropped = urls.mid(0, count);

    QElapsedTimer timer;
    timer.start();
    dlg.OnDropFiles(dropped);
    // The view's layout and repaint are posted; they are part of the cost.
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;

    if (dlg.List().Count() != count) {
        std::fprintf(stderr, "bench_drop: expected %d rows, got %d\n", count, dlg.List().Count());
        std::exit(1);
    }
    return ms;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    if (runs < 1) {
        std::fprintf(stderr, "usage: bench_drop [RUNS]\n");
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_drop: no temporary folder\n");
        return 1;
    }
    QList<QUrl> urls;
    urls.reserve(kLarge);
    const QByteArray content(100, 'x');
    for (int i = 0; i < kLarge; ++i) {
        const QString path = dir.path() + QStringLiteral("/file%1.dat").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            std::fprintf(stderr, "bench_drop: cannot write %s\n", qPrintable(path));
            return 1;
        }
        urls << QUrl::fromLocalFile(path);
    }

    // One untimed drop of every file, so both sizes find the same warm caches.
    DropMs(urls, kLarge);
    std::vector<double> small, large;
    for (int run = 0; run < runs; ++run) {
        small.push_back(DropMs(urls, kSmall));
        large.push_back(DropMs(urls, kLarge));
        std::fprintf(stderr, "bench_drop: run %d: %d files %.1f ms, %d files %.1f ms\n", run + 1, kSmall, small.back(),
                     kLarge, large.back());
    }
    std::printf("small=%d small_ms=%.2f large=%d large_ms=%.2f\n", kSmall, Median(small), kLarge, Median(large));
    return 0;
}
