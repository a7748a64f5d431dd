// Times filling the shred list: adding 20,000 files should cost about ten
// times what 2,000 cost, because the duplicate test does not scan the list.
#include "shred/ShredList.h"
#include "shred/ShredListFiller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Writes 20,000 small files into a temporary folder, then fills a fresh list from the first 2,000
// paths and from all 20,000, each kRuns times. It prints both median times and their ratio against
// a tenfold scale-up. A ratio near 1 means the cost per file stays flat as the list grows.
constexpr int kSmall = 2000;
constexpr int kLarge = 20000;
constexpr int kRuns = 3;

// Median wall time in milliseconds of adding the first count paths to an empty list.
double MedianFillMs(const QStringList& paths, int count)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        ShredList list;
        ShredListFiller listFiller(list);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i)
            listFiller.AddPathToList(QFile::encodeName(paths[i]));
        times.push_back(timer.nsecsElapsed() / 1e6);
        // A list that ends with any other row count would have timed different work, so the run
        // stops with status 1.
        if (list.Count() != count) {
            std::fprintf(stderr, "expected %d rows, got %d\n", count, list.Count());
            std::exit(1);
        }
    }
    std::sort(times.begin(), times.end());
    // With kRuns = 3 the sorted list holds three times, and index 1 is the middle one.
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    QStringList paths;
    paths.reserve(kLarge);
    const QByteArray content(100, 'x');
    for (int i = 0; i < kLarge; ++i) {
        // The number is zero-padded to five digits (file00042.dat), so every name is distinct.
        const QString path = dir.path() + QStringLiteral("/file%1.dat").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        paths << path;
    }

    const double small = MedianFillMs(paths, kSmall);
    const double large = MedianFillMs(paths, kLarge);
    // Example: 2,000 files in 10 ms and 20,000 in 120 ms give 120 / (10 × 10) = 1.2, which is
    // inside the 1.3 target.
    const double ratio = large / (10 * small);
    std::printf("AddPathToList, %d files into an empty list:  %9.2f ms (median of %d)\n", kSmall, small, kRuns);
    std::printf("AddPathToList, %d files into an empty list: %9.2f ms (median of %d)\n", kLarge, large, kRuns);
    std::printf("ratio %d-file cost / (10 x %d-file cost):   %9.3f (target within 1.3)\n", kLarge, kSmall, ratio);
    return 0;
}
