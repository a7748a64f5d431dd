#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The later launch's side of the hand-off channel (HandOffFormat.h): plain
// blocking socket calls, so it needs no event loop, no application object and
// no display.

// How long a sender waits without any progress (bytes taken or answers given)
// before it gives up: the receiver may be inside a long shred run, which still
// handles events between blocks, or showing a box.
constexpr int kHandOffAnswerWaitMs = 30000;

// Connects to the running instance's channel (tries times, intervalMs apart:
// it may still be starting), sends the messages over that one connection, in
// order, and waits for their answers. Returns how many were answered: all of
// them when the hand-off went through, fewer when the receiver went away or
// stopped answering, 0 when nobody listens.
int SendToRunningInstance(const QList<QByteArray>& messages, const QString& name, int tries = 6, int intervalMs = 500);

// One path on its own: true when the receiver has handled it; false, with
// nothing sent, for a path IsHandOffPath refuses.
bool SendPathToRunningInstance(const QByteArray& path, const QString& name, int tries = 6, int intervalMs = 500);
