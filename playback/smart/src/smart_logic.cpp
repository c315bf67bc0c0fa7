/*
 * Turns control positions into search settings, spaces hits by an interval, and fits time ranges
 * to recorded pieces. Only HitClock::Take carries state from call to call, in m_last. The walks
 * over pieces stop at the first one beyond the range, so they need ascending order.
 */
#include "playback/smart/smart_logic.h"

#include <algorithm>
#include <cstdlib>

namespace smart {

int IntervalOfPosition(int position) {
    return kIntervalSeconds[std::clamp(position, 1, kIntervalPositions) - 1];
}

IntelliSettings SettingsFromControls(int sensitivityPosition, int intervalPosition, bool pauseOnHit) {
    IntelliSettings s;
    s.sensitivity = std::clamp(sensitivityPosition, kSensitivityMin, kSensitivityMax);
    s.interval = IntervalOfPosition(intervalPosition);
    s.mode = pauseOnHit ? StopAtFirstHit : ContinueSearch;
    return s;
}

bool HitClock::Take(int s, int interval, int mode) {
    // After a hit at 3600, a jump to 3590 would otherwise pass as a 10-second gap; now the next
    // hit with interval 5 comes at 3595.
    if (mode == StopAtFirstHit && m_last > s)
        m_last = s; // the stream jumped backwards
    if (std::abs(s - m_last) < interval)
        return false;
    m_last = s;
    return true;
}

time_t EffectiveEnd(const std::vector<Piece>& pieces, time_t start, time_t end) {
    time_t effective = end;
    for (const Piece& p : pieces) {
        if (p.end < start)
            continue;
        // A later piece keeps the requested end: 150 to 250 over 100-200 and 300-400 stays 250,
        // but gives 200 without the second piece.
        if (p.start >= end) {
            effective = end;
            break;
        }
        effective = p.end;
    }
    return std::min(effective, end);
}

std::vector<Piece> DivideRange(time_t start, time_t end, int count) {
    std::vector<Piece> out;
    if (end <= start || count < 1)
        return out;
    const time_t step = (end - start) / count;
    for (int i = 0; i < count; ++i)
        out.push_back({start + i * step, i == count - 1 ? end : start + (i + 1) * step});
    return out;
}

void ClampToPieces(const std::vector<Piece>& pieces, time_t* start, time_t* end) {
    const time_t S = *start, E = *end;
    time_t s = S, e = E;
    bool first = true;
    for (const Piece& p : pieces) {
        if (p.end <= S)
            continue;
        if (p.start >= E)
            break;
        if (first) {
            first = false;
            if (p.start > S)
                s = p.start;
        }
        // Gaps between pieces stay inside the range; only its ends move: 250 to 450 over 100-200,
        // 300-400 and 500-600 becomes 300 to 400.
        if (p.end < E) {
            e = p.end;
        } else {
            e = E;
            break;
        }
    }
    *start = std::max(s, S);
    *end = std::min(e, E);
}

} // namespace smart
