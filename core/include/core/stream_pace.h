// StreamPace: how long a stream may stay without data before it counts as silent, judged against its
// own pace. A camera set to a frame every 16 s is not silent after 10 s without video.
#pragma once

#include "platform/win32/win32.h"

#include <algorithm>

class StreamPace {
public:
    // The gap between frames the camera is set to, in ticks (0: a frame every tick or more often).
    void SetInterval(LONG ticks) { m_setInterval = std::max<LONG>(0, ticks); }
    // A tick without data; the ticks since the last data.
    LONG Tick() { return m_silent < kCap ? ++m_silent : m_silent; }
    // Data came: the ticks since the data before are a gap of the stream's.
    void Data() {
        if (m_seen) {
            m_gaps[m_next] = m_silent;
            m_next = (m_next + 1) % kKept;
            m_gapCount = std::min(m_gapCount + 1, kKept);
        }
        m_seen = 1;
        m_silent = 0;
    }
    LONG Silent() const { return m_silent; }
    // The stream's gap between frames: the shortest of its last gaps (one long outage does not
    // stretch it), and at least the interval the camera is set to.
    LONG Interval() const {
        if (m_gapCount == 0)
            return m_setInterval;
        return std::max(m_setInterval, *std::min_element(m_gaps, m_gaps + m_gapCount));
    }
    // Ticks without data after which the stream counts as silent: `minimum`, or three of its gaps.
    LONG SilenceLimit(LONG minimum) const { return std::max(minimum, 3 * Interval()); }

private:
    static constexpr LONG kKept = 3;
    static constexpr LONG kCap = 1 << 20;
    LONG m_gaps[kKept]{};
    LONG m_next = 0;
    LONG m_gapCount = 0;
    LONG m_silent = 0;
    LONG m_seen = 0;
    LONG m_setInterval = 0;
};
