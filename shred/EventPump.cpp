#include "shred/EventPump.h"

#include <QCoreApplication>

TimeSlicedPump::TimeSlicedPump(int intervalMs) : m_intervalMs(intervalMs) {}

void TimeSlicedPump::operator()()
{
    // The clock read is the only cost of a call that finds the interval not yet over.
    if (m_intervalMs > 0 && m_sinceLastRun.isValid() && m_sinceLastRun.elapsed() < m_intervalMs)
        return;
    QCoreApplication::processEvents();
    // Measured from the end of the run, so slow handlers do not make the next call run at once.
    m_sinceLastRun.start();
}
