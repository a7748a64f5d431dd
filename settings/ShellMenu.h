#pragma once

#include "settings/ShellMenuReport.h"

#include <QString>

// The "文件粉碎器" entries of the file managers' context menus, per user, for
// every local file and folder, one or several at once:
//   Dolphin      $XDG_DATA_HOME/kio/servicemenus/ (KF6, KF5 5.85 and later) and
//                $XDG_DATA_HOME/kservices5/ServiceMenus/ (older KF5)
//   Nemo         $XDG_DATA_HOME/nemo/actions/
//   Nautilus     $XDG_DATA_HOME/nautilus/scripts/ (under Scripts)
//   Thunar       $XDG_CONFIG_HOME/Thunar/uca.xml, merged with the user's actions
//   Caja, PCManFM-Qt  $XDG_DATA_HOME/file-manager/actions/
// and the icon they show, $XDG_DATA_HOME/icons/ashgrind-shred.png. Below the
// user's data and configuration folders nothing is ever followed: an entry's
// file or folder that is a symbolic link is refused and reported.

// Writes (on) or removes (off) every entry, each starting executablePath with
// "--" and the chosen items' paths. One entry failing does not stop the
// others; the report names each one that is not as asked, and why.
ShellMenuReport ApplyShellMenuEntries(const QString& executablePath, bool on);
// The same, as 1 when every entry was written (or is gone), else 0.
int SetShellMenuEntries(const QString& executablePath, bool on);

// True when every entry is in place, as SetShellMenuEntries writes it for
// executablePath, and can be opened for reading and writing: entries left
// behind by a moved or other executable count as not registered.
bool IsShellMenuRegistered(const QString& executablePath);
// The same for this process's executable.
bool IsShellMenuRegistered();
