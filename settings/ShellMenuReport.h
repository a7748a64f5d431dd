#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// What became of switching the file managers' entries on or off, entry by
// entry, and the sentence the options dialog shows for it.

// Thunar's file is the user's and may hold many actions; beyond this it is
// left alone.
constexpr qint64 kMaxUcaBytes = 16 << 20;

enum class EntryProblem
{
    Link,        // a symbolic link: never written through, replaced or removed
    NotAFolder,  // a file where the entry's folder should be
    Folder,      // a folder where the entry's file should be
    NotRegular,  // a FIFO, socket or device where the entry's file should be
    TooLarge,    // Thunar's file, larger than kMaxUcaBytes
    Malformed,   // Thunar's file, not a document Thunar reads (or not UTF-8)
    SystemError, // refused by the system: error holds errno
};

// One entry that is not as asked.
struct EntryFailure
{
    QString fileManager; // as the user knows it: "Dolphin", "Caja、PCManFM-Qt", ...
    QString path;        // the file or folder at fault
    EntryProblem problem = EntryProblem::SystemError;
    int error = 0;
};

struct ShellMenuReport
{
    bool on = false;
    QList<EntryFailure> failures;

    bool AllDone() const { return failures.isEmpty(); }
    // The design's 1 (done) or 0.
    int Result() const { return AllDone() ? 1 : 0; }
};

// The warning for a report with failures: what was asked, then one line per
// entry naming its file manager, the path and why.
QString ShellMenuFailureText(const ShellMenuReport& report);
