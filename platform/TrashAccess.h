#pragma once

#include <QByteArray>
#include <QList>

// What the trash needs to know of the system beyond FileOps: who we are, and
// where volumes are mounted.
namespace TrashAccess {

// The effective user id: the trash folders that are ours carry it.
quint32 EffectiveUser();

// Every mount point this process sees that may hold a trash (not the
// kernel's own file systems, not autofs), in mountinfo's order, each once.
QList<QByteArray> MountPoints();

} // namespace TrashAccess
