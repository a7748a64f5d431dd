#pragma once

#include "settings/ShellMenuReport.h"
#include "shred/PassCount.h"

#include <QtGlobal>

#include <functional>

// What the user sets for this run of the program. The application owns one
// and hands it to the main dialog, which hands it to the options dialog and
// gives each row's engine call the pass count in force.
struct AshgrindSettings
{
    AshgrindSettings();

    // How many times a file is overwritten before it is deleted: 7 at every
    // start, 0 to 16, kept in memory only.
    quint32 PassCount = kDefaultPassCount;
    // Switches the file managers' entries on or off and says what became of
    // each. By default the entries start this executable.
    std::function<ShellMenuReport(bool on)> setShellMenu;
};
