#include "shred/StagedZeroWriter.h"

#include "platform/FileOps.h"
#include "shred/ShredEngine.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

StagedZeroWriter::StagedZeroWriter(const Fd& file, quint64 length)
    : m_file(file), m_blockCount(length / SHRED_BLOCK_SIZE), m_remainder(length % SHRED_BLOCK_SIZE)
{
}

bool StagedZeroWriter::Allocate()
{
    // One buffer covers a full stage plus the remainder, so the last write of a
    // pass carries the remainder too; it is only read, never changed.
    m_zerosSize = std::min(kStageBlocks, m_blockCount) * SHRED_BLOCK_SIZE + m_remainder;
    if (m_zerosSize == 0)
        return true;
    const quint64 page = quint64(sysconf(_SC_PAGESIZE));
    const quint64 rounded = (m_zerosSize + page - 1) / page * page;
    m_zeros.reset(static_cast<char*>(std::aligned_alloc(page, rounded)));
    if (!m_zeros)
        return false;
    std::memset(m_zeros.get(), 0, rounded);
    return true;
}

void StagedZeroWriter::BeginPass()
{
    m_nextBlock = 0;
    m_stagedFrom = 0;
    m_waitedUpTo = 0;
    m_flushedUpTo = 0;
}

bool StagedZeroWriter::AddBlock()
{
    // 10240 bytes is two and a half pages: written one by one, every other
    // block would end inside a page the kernel first reads back from the disk.
    // Whole stages start and end on page boundaries instead.
    ++m_nextBlock;
    if (m_nextBlock - m_stagedFrom < kStageBlocks)
        return true;
    return WriteStaged() && FlushIfDue();
}

bool StagedZeroWriter::WriteStaged()
{
    const quint64 size = (m_nextBlock - m_stagedFrom) * SHRED_BLOCK_SIZE;
    if (size == 0)
        return true;
    if (!WriteRange(m_stagedFrom * SHRED_BLOCK_SIZE, size))
        return false;
    m_stagedFrom = m_nextBlock;
    return true;
}

bool StagedZeroWriter::FlushIfDue()
{
    // A device with a write cache (or a virtual disk on the host's page cache)
    // takes data in quickly and pays for it at the flush, in proportion to
    // what it holds. Flushing every few tens of MB keeps every flush, the one
    // at the end of the pass included, that short.
    const quint64 end = m_stagedFrom * SHRED_BLOCK_SIZE;
    if (end - m_flushedUpTo < kFlushBytes)
        return true;
    m_flushedUpTo = end;
    return FileOps::FlushData(m_file);
}

bool StagedZeroWriter::FinishPass()
{
    const quint64 size = (m_nextBlock - m_stagedFrom) * SHRED_BLOCK_SIZE + m_remainder;
    if (size != 0 && !WriteRange(m_stagedFrom * SHRED_BLOCK_SIZE, size))
        return false;
    m_stagedFrom = m_nextBlock;
    // Without a flush the passes merge in the page cache and the delete can
    // drop them unwritten; each pass has to reach the device on its own.
    return FileOps::FlushData(m_file);
}

bool StagedZeroWriter::WriteRange(quint64 offset, quint64 size)
{
    // A short write means the device is full or failing: the pass cannot complete.
    if (!FileOps::WriteAt(m_file, offset, m_zeros.get(), size))
        return false;
    return PaceWriteback(offset, size);
}

bool StagedZeroWriter::PaceWriteback(quint64 offset, quint64 size)
{
    if (!m_pacing)
        return true;
    // Start writing this range to the device now, so the dirty data never
    // piles up to the whole file and the flush at the end of the pass stays
    // short instead of freezing the window for the length of the file.
    FileOps::Writeback result = FileOps::SyncRange(m_file, offset, size, false);
    const quint64 end = offset + size;
    if (result == FileOps::Writeback::Done && end >= m_waitedUpTo + kWritebackLagBytes) {
        // Wait for ranges a few MB behind: bounded dirty data, while the
        // device still has the newest writes queued.
        const quint64 waitEnd = end - kWritebackLagBytes;
        result = FileOps::SyncRange(m_file, m_waitedUpTo, waitEnd - m_waitedUpTo, true);
        if (result == FileOps::Writeback::Done)
            m_waitedUpTo = waitEnd;
    }
    // A file system without it leaves everything to the flush. Any other error
    // is a failed write: the wait consumes the error report, so the flush
    // would no longer see it.
    if (result == FileOps::Writeback::Unsupported)
        m_pacing = false;
    return result != FileOps::Writeback::Failed;
}
