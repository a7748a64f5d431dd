#pragma once

// Raw bytes of the hand-off channel for tests: messages as a sender of ours
// would never make them, written unit by unit.

#include <QByteArray>

#include <initializer_list>

namespace HandOffUnits {

// The units, little-endian, as they go over the socket.
inline QByteArray Units(std::initializer_list<char16_t> units)
{
    QByteArray bytes;
    for (const char16_t unit : units) {
        bytes.append(char(unit & 0xff));
        bytes.append(char(unit >> 8));
    }
    return bytes;
}

inline QByteArray Repeat(const QByteArray& piece, qsizetype times)
{
    QByteArray bytes;
    bytes.reserve(piece.size() * times);
    for (qsizetype i = 0; i < times; ++i)
        bytes += piece;
    return bytes;
}

} // namespace HandOffUnits
