#pragma once

#include "shred/ShredList.h"
#include "shred/ShredListFiller.h"
#include "shred/TrashFolders.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Lists what is in a trash as rows of the shred list. Each item of the
// trash's files folder becomes rows as any listed file or folder does (a
// folder is walked, post-order, within the row limit); its name and folder
// columns show where it was deleted from, as its record says; its record
// (info/<item>.trashinfo) follows as a row of its own, which the run shreds
// only once the item is gone. An item without a record and a record without
// an item are listed too. Nothing a record says is ever acted on: the rows
// name the trash's own entries, reached from its checked folders.
namespace TrashListing {

// One item of a trash, and optionally a path inside it (a trash:/// URI
// names either).
struct Selection
{
    QByteArray item;   // its name in the files folder; empty: the whole trash
    QByteArray inside; // a relative path inside the item; empty: the item itself
};

// 1 when listed, 0 when the trash (or the selection) is not there or not
// usable, ShredListFiller::kWalkStopped when the row limit was reached.
int AddTrash(ShredList& list, ShredListFiller& filler, const TrashFolders::Trash& trash,
             const Selection& selection = Selection());

// Every trash of this user (TrashFolders::FindAll), whole.
int AddAllTrash(ShredList& list, ShredListFiller& filler);

// A local path that names an item of one of this user's trash folders (or
// something inside a folder item), as file managers hand trashed items over
// by their place in files/: listed as AddTrash lists it, by its original
// place and with its record. Nothing when the path lies in no trash of ours:
// the caller lists it as any path.
std::optional<int> AddTrashedPath(ShredList& list, ShredListFiller& filler, const QByteArray& path);

// The texts of trashed rows.
QString ItemNote(const QString& realPath);
QString OrphanItemNote(const QString& realPath);
QString RecordNote(const QString& originalPath);
QString OrphanRecordNote(const QString& originalPath);

} // namespace TrashListing
