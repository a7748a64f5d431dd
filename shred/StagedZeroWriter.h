#pragma once

#include "platform/Fd.h"

#include <QtGlobal>

#include <cstdlib>
#include <memory>

// Writes zero blocks of SHRED_BLOCK_SIZE over one open regular file, in place.
// Blocks are staged and written in larger page-aligned pieces; each pass is
// pushed to the device as it goes and flushed at its end.
class StagedZeroWriter
{
public:
    // Blocks gathered into one write: 100 x 10240 bytes = 250 pages, so every
    // staged write starts and ends on a page boundary.
    static constexpr quint64 kStageBlocks = 100;
    // How far behind the newest write the writer waits for the device.
    static constexpr quint64 kWritebackLagBytes = 8 * 1024 * 1024;
    // How much of a pass may sit in the device's volatile cache before it is flushed.
    static constexpr quint64 kFlushBytes = 32 * 1024 * 1024;

    StagedZeroWriter(const Fd& file, quint64 length);

    // Allocates the zero buffer; false when out of memory. An empty file needs none.
    bool Allocate();

    // Staging restarts at block 0.
    void BeginPass();
    // Stages the next block; writes the stage when it is full. False on a failed write.
    bool AddBlock();
    // Writes what is staged (used when a stop is seen). False on a failed write.
    bool WriteStaged();
    // Writes the staged blocks and the remainder, then flushes the pass to the
    // device. False on a failed write or flush.
    bool FinishPass();

private:
    bool WriteRange(quint64 offset, quint64 size);
    bool PaceWriteback(quint64 offset, quint64 size);
    bool FlushIfDue();

    struct FreeDeleter
    {
        void operator()(char* p) const { std::free(p); }
    };

    const Fd& m_file;
    quint64 m_blockCount;
    quint64 m_remainder;
    std::unique_ptr<char, FreeDeleter> m_zeros;
    quint64 m_zerosSize = 0;
    quint64 m_nextBlock = 0;   // the block AddBlock stages next
    quint64 m_stagedFrom = 0;  // the first block not yet written in this pass
    quint64 m_waitedUpTo = 0;  // bytes of this pass known to be on the device
    quint64 m_flushedUpTo = 0; // bytes of this pass flushed to stable storage
    bool m_pacing = true;      // false once the file system refuses sync_file_range
};
