#pragma once

#include <QByteArray>
#include <QList>

// The freedesktop.org startup-notification protocol on X11: a launcher gives
// the program it starts a startup id (DESKTOP_STARTUP_ID), shows launch
// feedback until a "remove" message with that id arrives, and lets the window
// manager weigh the id's time stamp against the user's last action when the
// program's window asks to be activated.
namespace StartupNotification {

// The X server time a startup id carries ("..._TIME<timestamp>", the user
// action that made the launch), or 0 when it carries none.
quint32 Timestamp(const QByteArray& startupId);

// The "remove" message that ends the launch feedback for startupId, quoted as
// the protocol says, with its terminating zero byte, cut into the 20-byte
// pieces that X client messages carry (the first goes as
// _NET_STARTUP_INFO_BEGIN, the rest as _NET_STARTUP_INFO).
QList<QByteArray> RemoveMessagePieces(const QByteArray& startupId);

} // namespace StartupNotification
