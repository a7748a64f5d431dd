#pragma once

#include <QByteArray>
#include <QString>

// Paths as the file system names them. Linux file names are bytes, not text:
// a name need not be valid UTF-8, so a path that reaches a file is kept as its
// native bytes and only turned into text for showing it.
namespace NativePath {

// Linux's PATH_MAX: a path the kernel takes has fewer bytes than this (the
// terminator is counted). A longer path is left out, never cut.
constexpr int kMaxPathBytes = 4096;

bool Fits(const QByteArray& path);

// Text for the screen: invalid UTF-8 shows as U+FFFD. Never turned back into a path.
QString ToDisplay(const QByteArray& path);

// Lossless text form for carrying a path where only UTF-16 fits (the hand-off
// channel): valid UTF-8 decodes as usual and every byte of an invalid sequence
// becomes the lone surrogate U+DC80 + byte, which no valid UTF-8 can produce.
QString ToTransport(const QByteArray& path);
// The inverse of ToTransport. Text that did not come from it (any valid UTF-16)
// is encoded as UTF-8.
QByteArray FromTransport(const QString& text);

} // namespace NativePath
