#pragma once

#include <QString>

// The "文件粉碎器" entries of the file managers' context menus, per user.
// Writes (on) or removes (off) the folder entries first, then the file entries,
// each starting executablePath with the chosen item's path. Returns 1 when at
// least one of the two (folder, file) succeeded, else 0.
int SetShellMenuEntries(const QString& executablePath, bool on);

// True when the folder entry exists and can be opened for reading and writing.
bool IsShellMenuRegistered();
