#pragma once

#include "platform/FileOps.h"

#include <QByteArray>

// What ties a row of the shred list to a trash: a trash record (an item's
// ".trashinfo") goes only together with its item, and takes the item's line
// out of the trash's directorysizes when it goes.
struct TrashLink
{
    bool record = false;  // the row is a trash record
    int itemRow = -1;     // its item's own row; -1 for a record whose item is not in the trash
    QByteArray trashPath; // the trash folder, as found and checked
    FileOps::FileIdentity trashIdentity;
    QByteArray itemName; // the item's name in the trash's files folder
};
