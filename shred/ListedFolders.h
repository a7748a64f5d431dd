#pragma once

#include "platform/FileOps.h"

#include <QHash>
#include <QList>
#include <QPair>

class ShredList;

// The folder rows among a run's first rows, by inode, so that a file's
// removal can ask at once whether its folder is one the run removes itself
// later (ShredHooks::isListedFolder).
class ListedFolders
{
public:
    ListedFolders(const ShredList& list, int rows);

    // A checked, unspent folder row after `current` names this folder.
    bool Contains(const FileOps::FileIdentity& folder, int current) const;

private:
    const ShredList& m_list;
    QHash<QPair<quint64, quint64>, QList<int>> m_rows;
};
