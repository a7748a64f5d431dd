#pragma once

#include "platform/Fd.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The few file operations the trash needs beyond FileOps: who we are, where
// volumes are mounted, reading a record, and replacing the trash's
// "directorysizes" cache the way the trash's rules ask (a new file renamed
// over the old, never written through a link).
namespace TrashAccess {

// The effective user id: the trash folders that are ours carry it.
quint32 EffectiveUser();

// Every mount point this process sees that may hold a trash (not the
// kernel's own file systems, not autofs), in mountinfo's order, each once.
QList<QByteArray> MountPoints();

// Reads an open regular file from its start; nothing when it cannot be read
// or holds more than limit bytes.
std::optional<QByteArray> ReadAll(const Fd& contents, qint64 limit);

// Writes data to a new file of folder (mode 0600, a name of our own that did
// not exist), flushes it, and renames it over name; then flushes the folder.
// False, with nothing replaced, when any step fails.
bool ReplaceFileAt(const Fd& folder, const QByteArray& name, const QByteArray& data);

} // namespace TrashAccess
