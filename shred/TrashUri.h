#pragma once

#include "shred/ShredList.h"
#include "shred/ShredListFiller.h"

#include <QByteArray>

#include <optional>

// trash:/// URIs, as file managers name what is in the Trash (Nautilus's
// scripts, drops from a Trash window): "trash:///" is the whole trash,
// "trash:///<item>" an item of the home trash, "trash:///<item>/<path>"
// something inside a folder item. An item of a volume's trash is named by its
// full path with every '/' written as '\' ("trash:///%5Cmnt%5Cdisk%5C.Trash-1000%5Cfiles%5Cx"),
// a '\' of the path as "`\" and a '`' as "``"; a home item whose name starts
// with '\' or '`' gets a '`' before it (gvfs's trash backend names them so).
// KDE's "trash:/0-<name>" names an item of the home trash too.
// What a URI names is only looked for in this user's checked trash folders.
namespace TrashUri {

struct Target
{
    QByteArray item;       // empty: the whole trash
    QByteArray itemFolder; // the files folder a full-path item names; empty: the home trash
    QByteArray inside;     // a relative path inside the item; empty: the item itself
};

// True for a URI of the trash: scheme.
bool IsTrashUri(const QByteArray& uri);

// What a trash: URI names; nothing when it is not one or names nothing a
// trash can hold ("..", an empty name, a NUL).
std::optional<Target> Parse(const QByteArray& uri);

enum class Result
{
    Listed,
    NotFound,    // no trash of ours holds it
    WalkStopped, // the row limit was reached
    Empty,       // the whole trash was asked for and holds nothing
};
// Lists what the URI names, as TrashListing does.
Result Add(ShredList& list, ShredListFiller& filler, const QByteArray& uri);

} // namespace TrashUri
