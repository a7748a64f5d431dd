/*
 * Wires the settings' shell-menu switch to entries that start this running executable.
 */
#include "settings/AshgrindSettings.h"

#include "settings/ShellMenu.h"

#include <QCoreApplication>

// The executable's path is looked up on each call, not at construction.
AshgrindSettings::AshgrindSettings()
    : setShellMenu([](bool on) { return ApplyShellMenuEntries(QCoreApplication::applicationFilePath(), on); })
{
}
