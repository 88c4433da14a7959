#pragma once
// The longest pause of the event loop while it runs: a 2 ms timer notes
// the gaps between its ticks. Shared by the window benchmarks.
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

class StallMeter {
public:
    StallMeter()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        const qint64 tail = m_clock.nsecsElapsed() - m_last;
        return double(std::max(m_longest, tail)) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
