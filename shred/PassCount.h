#pragma once

#include <QtGlobal>

// How many times the engine overwrites a file before deleting it. 7 at every
// start, kept in memory only; the options dialog stores 0 to 16.
extern quint32 PassCount;

constexpr quint32 kDefaultPassCount = 7;
constexpr quint32 kMaxPassCount = 16;

quint32 GetPassCount();
