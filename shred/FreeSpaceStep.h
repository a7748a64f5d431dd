#pragma once

#include "shred/ListedPath.h"
#include "shred/ShredEngine.h"
#include "shred/ShredOutcome.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// The step a run offers after its rows: where some file's old contents may
// still be on its volume (a journal's copy, blocks the passes did not land on,
// a tiny file's data in metadata, a log-structured volume), writing zeros over
// that volume's free space reaches them. The run notes each row's outcome; the
// volumes with such rows are offered once, and filled only when the user says
// so, one after the other, with the window kept alive and the stop obeyed.
class FreeSpaceStep
{
public:
    struct Volume
    {
        quint64 device = 0;
        QByteArray mountPoint; // where it is mounted; empty when not known
        QByteArray fileSystem; // "btrfs", "ext4", ...
        quint64 freeBytes = 0; // what an ordinary user may still write there, measured now
        // What writing it would take, from how fast the run's passes wrote
        // to this volume (an assumed 100 MB/s where they wrote too little to tell).
        quint64 estimatedSeconds = 0;
        QList<QByteArray> folders; // folders of its rows, to make the unnamed file in
    };

    enum class Result
    {
        Filled,  // written until full, and flushed to the device
        Stopped, // the user stopped it
        Failed,  // could not be opened or written (error)
    };

    struct Filled
    {
        Volume volume;
        Result result = Result::Failed;
        int error = 0;
        quint64 written = 0;
        bool journalZeroed = false; // as root: ext4's journal checkpointed and zeroed
        bool trimmed = false;       // as root: FITRIM accepted
    };

    // One row's outcome, the bytes its passes wrote and how long it took.
    void Note(const ListedPath& row, const ShredOutcome& outcome, quint64 bytesWritten, qint64 milliseconds);

    // The volumes where a noted row's old contents may remain, with their
    // free space now; those that can no longer be reached are left out.
    QList<Volume> Volumes() const;

    // Fills each volume in turn. hooks.pump keeps the window alive between
    // pieces; hooks.stopRequested ends the fill of the current volume and
    // skips the rest; hooks.showStatus, hideStatus and setProgress show it.
    // Each volume's file is released before the next one starts.
    QList<Filled> Run(const QList<Volume>& volumes, const ShredHooks& hooks) const;

    // Whether the fill is followed by root's steps (ext4's journal zeroed,
    // the volume trimmed): the program runs as root.
    static bool AsRoot();

    // The status line during the fill of one volume.
    static QString StatusText(const Volume& volume);

private:
    struct Noted
    {
        quint64 device = 0;
        quint64 mountId = 0;
        QList<QByteArray> folders;
        quint64 bytes = 0;
        qint64 milliseconds = 0;
        bool copyMayRemain = false;
    };
    QList<Noted> m_volumes;
};
