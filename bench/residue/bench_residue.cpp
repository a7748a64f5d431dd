// Shreds the given paths the way a user does, for bench/residue.sh: each path
// goes into the main dialog's list, then the start command runs over every
// row, every box answered Yes, but the offer to overwrite the free space after
// the run, which is answered as --free-space says (no by default). Each box's
// text goes to stderr; the summary's text to stdout.
//
// Usage: bench_residue [--passes N] [--free-space yes|no] [--names renames|remove] PATH...
//        bench_residue [--passes N] [--free-space yes|no] [--names renames|remove] --trash
// N defaults to 7; --trash is everything in the home trash, as ashgrind --trash lists it (no
// volume of the machine is looked at); --names forces the names' scrub on every file system
// (stand-in renames, or removal under the own name) instead of each file system's own, to
// measure which leaves fewer.
// Run it with a private XDG_RUNTIME_DIR and QT_QPA_PLATFORM=offscreen.

#include "platform/NameScrub.h"
#include "platform/gui/MessageBox.h"
#include "settings/AshgrindSettings.h"
#include "shred/TrashFolders.h"
#include "ui/CAshgrindDlg.h"
#include "ui/MainDialogTexts.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

namespace {

// The offer to overwrite the free space of the volumes where copies may
// remain, asked after the run's summary, known by its opening words.
bool IsFreeSpaceOffer(const MessageBoxes::Shown& shown)
{
    return shown.text.startsWith(kFreeSpaceIntro);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    AshgrindSettings settings;
    bool fillFreeSpace = false;
    bool usage = false;
    while (args.size() >= 2 && args.at(0).startsWith(QLatin1String("--")) && args.at(0) != QLatin1String("--trash")) {
        if (args.at(0) == QLatin1String("--passes"))
            settings.PassCount = args.at(1).toUInt();
        else if (args.at(0) == QLatin1String("--free-space") &&
                 (args.at(1) == QLatin1String("yes") || args.at(1) == QLatin1String("no")))
            fillFreeSpace = args.at(1) == QLatin1String("yes");
        else if (args.at(0) == QLatin1String("--names") && args.at(1) == QLatin1String("renames"))
            FileOps::ForceNameScrub(FileOps::NameScrub::Renames);
        else if (args.at(0) == QLatin1String("--names") && args.at(1) == QLatin1String("remove"))
            FileOps::ForceNameScrub(FileOps::NameScrub::RemoveOnly);
        else
            usage = true;
        args = args.mid(2);
    }
    if (args.isEmpty() || usage) {
        std::fprintf(
            stderr,
            "usage: bench_residue [--passes N] [--free-space yes|no] [--names renames|remove] PATH... | --trash\n");
        return 2;
    }
    // The run's summary, then what any other notice said (the free-space
    // fill's outcome).
    QString summary;
    QString notices;
    MessageBoxes::SetAnswerer([&summary, &notices, fillFreeSpace](const MessageBoxes::Shown& shown) {
        if (shown.buttons == MessageBoxes::YesNo) {
            const bool offer = IsFreeSpaceOffer(shown);
            const bool yes = !offer || fillFreeSpace;
            std::fprintf(stderr, "box (%s): %s\n", yes ? "yes" : "no", qPrintable(shown.text));
            return yes ? MessageBoxes::Answer::Yes : MessageBoxes::Answer::No;
        }
        if (shown.caption == MainDialogTexts::kCaptionFinished)
            summary = shown.text;
        else
            notices += QLatin1Char('\n') + shown.text;
        return MessageBoxes::Answer::Ok;
    });

    CAshgrindDlg dlg(settings);
    dlg.show();
    QApplication::processEvents();
    for (const QString& path : args) {
        if (path == QLatin1String("--trash")) {
            // The trash under test is the home trash on the bench's image
            // (HOME points there); the trash folders on this machine's own
            // volumes are never listed, let alone shredded.
            TrashFolders::SetMountPointsSource([] { return QList<QByteArray>(); });
            dlg.OnAddShredUri("trash:///");
        } else
            dlg.AddPathToList(QFile::encodeName(path));
    }
    dlg.OnStartShred();
    std::printf("%s%s\n", qPrintable(summary), qPrintable(notices));
    return 0;
}
