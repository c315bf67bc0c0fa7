// The rules of the intelligent (motion) search and of segmented playback that do not depend on a
// window: the search settings and the controls they come from, when a frame with motion becomes a
// hit, where a search ends, how a range is cut into segments and narrowed to its recordings.
#pragma once

#include <ctime>
#include <vector>

namespace smart {

// Search modes: stop at the first hit (the pause-after-result box checked) or record every hit.
enum SearchMode { StopAtFirstHit = 0, ContinueSearch = 1 };

// The settings panel's sliders: sensitivity positions 1..7 (the motion threshold is 3 x the value),
// interval positions 1..6 (seconds below). The panel's sliders start at these positions and the
// settings' first values are read from them, so the two cannot disagree.
constexpr int kSensitivityMin = 1, kSensitivityMax = 7, kSensitivityStart = 1;
constexpr int kIntervalPositions = 6, kIntervalStart = 2;
constexpr int kIntervalSeconds[kIntervalPositions] = {1, 5, 10, 20, 30, 60};
constexpr bool kPauseOnHitStart = true;

// Seconds of the interval slider's position (clamped to 1..6).
int IntervalOfPosition(int position);

struct IntelliSettings {
    int sensitivity = kSensitivityStart;
    int interval = kIntervalSeconds[kIntervalStart - 1];
    int mode = kPauseOnHitStart ? StopAtFirstHit : ContinueSearch;
    int camera = -1; // camera slot 0..63
    int channel = 0;
    time_t start = 0, end = 0;
};

// The settings the controls show.
IntelliSettings SettingsFromControls(int sensitivityPosition, int intervalPosition, bool pauseOnHit);

// When a frame with motion becomes a hit. Seconds are the decoder's time stamps / 1000.
class HitClock {
public:
    static constexpr int kIdle = -60;
    // A new stream: in continuing mode the first hit needs a time stamp of at least the interval.
    void Arm(int mode) {
        if (mode == ContinueSearch)
            m_last = 0;
    }
    void Idle() { m_last = kIdle; }
    // True when the frame at second s is a hit; the hit's second is then remembered.
    bool Take(int s, int interval, int mode);
    int Last() const { return m_last; }

private:
    int m_last = kIdle;
};

// Motion in thousandths of the picture from which a frame counts as motion.
constexpr int kMotionHit = 2;
// A search ends at the first frame this many seconds or less before its effective end.
constexpr int kEndMargin = 4;

// A recorded piece of a camera, in list (ascending) order.
struct Piece {
    time_t start = 0, end = 0;
};

// Where a search over [start, end] ends: the end of the last recorded piece that begins before the
// end, no later than the end; the end itself when no piece does.
time_t EffectiveEnd(const std::vector<Piece>& pieces, time_t start, time_t end);

// [start, end) cut into `count` segments of (end - start) / count whole seconds, the last taking the
// remainder. Empty when end is not after start or count is below 1.
std::vector<Piece> DivideRange(time_t start, time_t end, int count);

// Narrows [*start, *end] to the recordings inside it: a start in a gap moves forward to the next piece,
// an end in a gap back to the end of the piece before. A piece beginning exactly at the start covers
// it; a piece ending exactly at the end keeps the end.
void ClampToPieces(const std::vector<Piece>& pieces, time_t* start, time_t* end);

} // namespace smart
