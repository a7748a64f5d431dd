// Shreds the given paths the way a user does, for bench/residue.sh: each path
// goes into the main dialog's list, then the start command runs over every
// row, every box answered Yes. Each box's text goes to stderr; the summary's
// text to stdout.
//
// Usage: bench_residue [--passes N] PATH...   (N defaults to 7)
//        bench_residue [--passes N] --trash   (everything in the home trash, as ashgrind --trash
//                                              lists it; no volume of the machine is looked at)
// Run it with a private XDG_RUNTIME_DIR and QT_QPA_PLATFORM=offscreen.

#include "platform/gui/MessageBox.h"
#include "settings/AshgrindSettings.h"
#include "shred/TrashFolders.h"
#include "ui/CAshgrindDlg.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    AshgrindSettings settings;
    if (args.size() >= 2 && args.at(0) == QLatin1String("--passes")) {
        settings.PassCount = args.at(1).toUInt();
        args = args.mid(2);
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_residue [--passes N] PATH... | --trash\n");
        return 2;
    }
    QString summary;
    MessageBoxes::SetAnswerer([&summary](const MessageBoxes::Shown& shown) {
        if (shown.buttons == MessageBoxes::YesNo) {
            std::fprintf(stderr, "box: %s\n", qPrintable(shown.text));
            return MessageBoxes::Answer::Yes;
        }
        summary = shown.text;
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
        }
        else
            dlg.AddPathToList(QFile::encodeName(path));
    }
    dlg.OnStartShred();
    std::printf("%s\n", qPrintable(summary));
    return 0;
}
