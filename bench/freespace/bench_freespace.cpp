// The free-space step and the passes separated by commits, timed with the
// real code inside a running event loop, as the window runs them.
//
// Usage: bench_freespace fill DIR
//          writes DIR's volume's free space as the step after a run does, and
//          prints: fill_ms=<ms> bytes=<bytes written> result=<0 filled|1 stopped|2 failed>
//        bench_freespace passes FILE PASSES commit|plain
//          shreds FILE with PASSES passes: "commit" as the engine judges the
//          file (on btrfs: a commit between passes), "plain" written as if in
//          place, without the commits; prints: engine_ms=<ms> kind=<outcome>
#include "platform/FileOps.h"
#include "platform/FileReach.h"
#include "shred/EventPump.h"
#include "shred/FreeSpaceStep.h"
#include "shred/ShredEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <sys/stat.h>

namespace {

int Fill(const QByteArray& dir)
{
    // A row of dir whose old contents may stay in free space: the step offers dir's volume.
    const QByteArray probe = dir + "/bench-freespace-probe";
    QFile file(QFile::decodeName(probe));
    if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
        return 2;
    file.close();
    FreeSpaceStep step;
    step.Note(ResolveListedPath(probe), ShredOutcome::Of(ShredOutcome::Kind::CopyInFreedBlocks), 0, 0);
    QFile::remove(QFile::decodeName(probe));
    const QList<FreeSpaceStep::Volume> volumes = step.Volumes();
    if (volumes.size() != 1)
        return 2;
    ShredHooks hooks;
    hooks.pump = TimeSlicedPump();
    QElapsedTimer clock;
    clock.start();
    const QList<FreeSpaceStep::Filled> filled = step.Run(volumes, hooks);
    std::printf("fill_ms=%lld bytes=%llu result=%d\n", clock.elapsed(), (unsigned long long)filled.at(0).written,
                int(filled.at(0).result));
    return 0;
}

int Passes(const QByteArray& path, quint32 passes, bool commit)
{
    const ListedPath file = ResolveListedPath(path);
    if (!commit) {
        struct stat st;
        if (::stat(path.constData(), &st) != 0)
            return 2;
        FileOps::ForceReach(st.st_dev, FileOps::ReachKind::InPlace, "plain");
    }
    ShredHooks hooks;
    hooks.passCount = passes;
    hooks.pump = TimeSlicedPump();
    ShredOutcome outcome;
    QElapsedTimer clock;
    clock.start();
    const int result = ShredPath(file, hooks, &outcome);
    std::printf("engine_ms=%lld kind=%d\n", clock.elapsed(), int(outcome.kind));
    return result == 1 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int code = 2;
    if (args.size() == 3 && args.at(1) == QLatin1String("fill")) {
        QTimer::singleShot(0, &app, [&] {
            code = Fill(QFile::encodeName(args.at(2)));
            app.quit();
        });
    } else if (args.size() == 5 && args.at(1) == QLatin1String("passes")) {
        QTimer::singleShot(0, &app, [&] {
            code = Passes(QFile::encodeName(args.at(2)), args.at(3).toUInt(), args.at(4) == QLatin1String("commit"));
            app.quit();
        });
    } else {
        std::fprintf(stderr, "usage: bench_freespace fill DIR | passes FILE PASSES commit|plain\n");
        return 2;
    }
    app.exec();
    return code;
}
