/*
 * Takes the user-action time from a startup id and builds the startup-notification remove message,
 * cut into pieces the size of one client message's data.
 */
#include "platform/StartupNotification.h"

#include <limits>

namespace StartupNotification {

namespace {

// Bytes of message in one client message.
constexpr int kPieceBytes = 20;

} // namespace

quint32 Timestamp(const QByteArray& startupId)
{
    const qsizetype at = startupId.lastIndexOf("_TIME");
    if (at < 0)
        return 0;
    // Digits after the last "_TIME": "x_TIME1234" gives 1234, while a non-digit or nothing there
    // gives 0.
    const QByteArray digits = startupId.mid(at + 5);
    // Ten digits always fit the 64-bit sum, and the check below then drops values past 32 bits.
    if (digits.isEmpty() || digits.size() > 10)
        return 0;
    quint64 time = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        time = time * 10 + quint64(c - '0');
    }
    return time <= std::numeric_limits<quint32>::max() ? quint32(time) : 0;
}

QList<QByteArray> RemoveMessagePieces(const QByteArray& startupId)
{
    // Quoted whole: an id may hold blanks, quotes or backslashes.
    QByteArray message = "remove: ID=\"";
    for (const char c : startupId) {
        if (c == '"' || c == '\\')
            message += '\\';
        message += c;
    }
    message += '"';
    message += '\0';
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < message.size(); at += kPieceBytes)
        pieces.append(message.mid(at, kPieceBytes));
    return pieces;
}

} // namespace StartupNotification
