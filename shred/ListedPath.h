#pragma once

#include "platform/FileOps.h"

#include <QByteArray>

// What one row of the shred list names: its real folder and its own name, as
// native bytes, and the identities of both as they were when it was listed.
// The engine acts on that file and folder only, whatever the path names later.
struct ListedPath
{
    QByteArray dir;  // the real folder it sits in, absolute, ending in '/'
    QByteArray name; // its own name, never resolved (a link stays the link)
    FileOps::FileIdentity folder;
    FileOps::FileIdentity entry; // Missing when nothing of that name was there
    quint64 size = 0;            // the entry's length when it was listed
    quint64 mountId = 0;         // the mount the entry was reached through (0: not told)
    // Another file system (or a bind mount) sits on this name: it is never
    // walked into, and the engine refuses it.
    bool mountPoint = false;
    // The file was shredded: whatever takes its name or its inode number
    // later is another file, and this row never reaches anything again.
    bool spent = false;

    QByteArray Path() const { return dir + name; }
};

// Reads a path as the user means it, once: trailing separators dropped (the
// root stays "/"), a relative path anchored at the current folder, the folder
// part made real (links, "." and ".." resolved), the last name kept as given;
// a last name of "." or ".." is the folder it stands for. Then records the
// identities. When folder is given it receives the opened folder (open for
// listing where it may be read, else a reference).
ListedPath ResolveListedPath(const QByteArray& given, Fd* folder = nullptr);

// Opens the listed folder's contents for a walk (nothing for a mount point,
// which is never entered, or for anything that is no longer the listed
// folder), and records the folder's generation, which shows only now.
Fd OpenToWalk(const Fd& parent, ListedPath* listed);

// A path of one folder's entry met while walking that folder.
ListedPath ListedChild(const ListedPath& parent, const Fd& parentFolder, const QByteArray& name);
