#pragma once

#include <QByteArray>

// The process's own state that start-up reads or adjusts.
namespace Process {

// Raises the soft limit on open files to the hard limit, so that a flood of
// connections meets the channel's own bounds, not the descriptor limit.
// True when the soft limit now equals the hard one.
bool RaiseOpenFileLimit();

// The current folder as the kernel names it (native bytes, not necessarily
// valid UTF-8); empty when it cannot be had (removed, or too long).
QByteArray CurrentFolder();

} // namespace Process
