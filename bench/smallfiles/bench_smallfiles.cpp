// Shreds a whole folder tree the way a user does: the folder goes into the
// main dialog's list, then the start command runs over every row (the engine
// and the run's loop, confirmation answered Yes), and the time from the start
// command to the summary is reported.
//
// Usage: bench_smallfiles FOLDER [PASSES]   (PASSES defaults to 7)
// Prints one line: rows=<n> shredded=<n> run_ms=<ms>
// Run it with a private XDG_RUNTIME_DIR and QT_QPA_PLATFORM=offscreen.

#include "platform/gui/MessageBox.h"
#include "settings/AshgrindSettings.h"
#include "ui/CAshgrindDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: bench_smallfiles FOLDER [PASSES]\n");
        return 2;
    }
    bool ok = true;
    AshgrindSettings settings;
    settings.PassCount = args.size() == 3 ? args.at(2).toUInt(&ok) : kDefaultPassCount;
    if (!ok) {
        std::fprintf(stderr, "bench_smallfiles: PASSES must be a number\n");
        return 2;
    }
    MessageBoxes::SetAnswerer([](const MessageBoxes::Shown& shown) {
        return shown.buttons == MessageBoxes::YesNo ? MessageBoxes::Answer::Yes : MessageBoxes::Answer::Ok;
    });

    CAshgrindDlg dlg(settings);
    dlg.show();
    QApplication::processEvents();
    dlg.AddPathToList(QFile::encodeName(args.at(1)));
    int shredded = -1;
    QObject::connect(&dlg, &CAshgrindDlg::shredRunFinished, [&](int, int count) { shredded = count; });

    QElapsedTimer timer;
    timer.start();
    dlg.OnStartShred();
    const double ms = timer.nsecsElapsed() / 1e6;

    std::printf("rows=%d shredded=%d run_ms=%.1f\n", dlg.List().Count(), shredded, ms);
    return shredded == dlg.List().Count() ? 0 : 1;
}
