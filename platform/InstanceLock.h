#pragma once

#include <QString>

// The single-instance lock file's name, in the user's private runtime folder.
inline constexpr char kInstanceLockName[] = "Tarnwicke_Application_Single_Instance";

// Takes the single-instance lock for the life of the process. Returns false
// when another process holds it; a crash releases it.
bool AcquireInstanceLock(const QString& name = QString::fromLatin1(kInstanceLockName));
