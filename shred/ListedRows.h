#pragma once

#include "shred/ListedPath.h"

#include <QByteArray>

// What filling the shred list needs of it: its length, the duplicate test and
// rows appended at its end. The list's model implements it; the walk that
// fills the list knows nothing else of it.
class ListedRows
{
public:
    virtual int Count() const = 0;
    // True when some row's directory and name, joined, equal the path exactly.
    virtual bool IsPathInList(const QByteArray& path) const = 0;
    // A row for anything that is not a folder, with its size (listed.size).
    virtual void AppendFileRow(const ListedPath& listed) = 0;
    // A row for a folder, or for a name with nothing behind it.
    virtual void AppendFolderRow(const ListedPath& listed) = 0;

protected:
    ~ListedRows() = default;
};
