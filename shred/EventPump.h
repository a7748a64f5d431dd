#pragma once

#include <QElapsedTimer>

// Keeps a window alive from inside a long loop on its own thread: each call
// runs the thread's pending events, but at most once per interval, so a loop
// that calls it for every small step does not spend its time in the event loop.
class TimeSlicedPump
{
public:
    // 0 runs the events on every call.
    explicit TimeSlicedPump(int intervalMs = 10);

    void operator()();

private:
    int m_intervalMs;
    QElapsedTimer m_sinceLastRun;
};
