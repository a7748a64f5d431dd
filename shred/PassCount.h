#pragma once

#include <QtGlobal>

// How many times the engine overwrites a file before deleting it: 7 at every
// start; the options dialog takes 0 to 16.
constexpr quint32 kDefaultPassCount = 7;
constexpr quint32 kMaxPassCount = 16;
