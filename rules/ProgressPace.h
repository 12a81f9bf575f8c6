#pragma once

#include <QElapsedTimer>

// Paces the drawing of a progress caption inside a long loop: drawing after
// every row costs more than writing the row, and a few updates a second are
// all a person can follow. The first call is always due.
class ProgressPace
{
public:
    bool due()
    {
        if (m_timer.isValid() && m_timer.elapsed() < kIntervalMs)
            return false;
        m_timer.start();
        return true;
    }

private:
    static constexpr qint64 kIntervalMs = 50;
    QElapsedTimer m_timer;
};
