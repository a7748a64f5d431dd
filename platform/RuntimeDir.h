#pragma once

#include <QString>

// The user's runtime folder ($XDG_RUNTIME_DIR when it is a private folder of
// ours, else a 0700 folder of our own under the temporary folder). Empty when
// no such folder can be had.
QString UserRuntimeDir();

// A real folder (not a link) owned by this user with no group or other bits.
bool IsPrivateDir(const QString& path);
// Creates path as a 0700 folder when it is missing; true when it then is a
// private folder of ours. An existing folder is never changed.
bool EnsurePrivateDir(const QString& path);

// Where a named lock or channel lives: an absolute name as it is, else the
// name inside UserRuntimeDir(). Empty when there is no runtime folder.
QString RuntimePath(const QString& name);
