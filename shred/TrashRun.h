#pragma once

#include "shred/ShredList.h"

#include <QByteArray>

// What the shred run does beyond the engine for the rows of a trash.
namespace TrashRun {

// True for a trash record whose item was listed with it and is not gone (not
// checked, refused, failed): the record stays, so the item can still be
// restored, and the row is not handed to the engine.
bool KeepsRecord(const ShredList& list, int row);

// After a trash record's row went: the item's line leaves the trash's
// directorysizes, where there is one.
void RecordGone(const ShredList& list, int row);

// directorysizes without the lines of itemName ("<size> <mtime>
// <percent-escaped name>" each); *changed says whether one went.
QByteArray WithoutItem(const QByteArray& directorySizes, const QByteArray& itemName, bool* changed);

// Takes itemName's line out of the directorysizes of the trash folder at
// trashPath (which must still be the folder of that identity). The file is
// replaced the safe way: a new file renamed over it, never written through
// a link. True when there was nothing to take out or it went.
bool ForgetDirectorySize(const QByteArray& trashPath, const FileOps::FileIdentity& trash, const QByteArray& itemName);

} // namespace TrashRun
