// When a live stream without data counts as broken, on a clock of the test's own.
#include "../src/stall_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using ombra_sdk::StallWatch;

// The stream's thread on the test's clock: it looks every 100 ms from the connect at 0; a frame comes
// at each of `frames` (looked for at the next look) in blocks 10 ms apart, each handed on after
// `handOverMs`. Returns
// the first time the stream counts as broken, or -1 when it does not before `endMs`.
std::int64_t FirstBroken(LONG toldInterval, const std::vector<std::int64_t>& frames, std::int64_t handOverMs,
                         std::int64_t endMs) {
    StallWatch watch(0);
    watch.SetInterval(toldInterval);
    std::size_t next = 0;
    for (std::int64_t now = 0; now < endMs;) {
        if (next < frames.size() && frames[next] <= now) {
            ++next;
            for (int block = 0; block < 3; ++block, now += 10) {
                watch.Data(now);
                now += handOverMs;
                watch.HandedOn(now);
            }
            now = (now / 100 + 1) * 100;
            continue;
        }
        if (watch.Broken(now))
            return now;
        now += 100;
    }
    return -1;
}

std::vector<std::int64_t> Every(std::int64_t gapMs, int count, std::int64_t firstMs = 0) {
    std::vector<std::int64_t> out;
    for (int i = 0; i < count; ++i)
        out.push_back(firstMs + i * gapMs);
    return out;
}

// A stream is broken after 15 s without data, or after three of its gaps between frames when those
// are longer: the gap the camera is said to be set to, or the one the stream showed. A camera set to a
// frame every 16 s runs on; silent for longer than its three gaps it is broken all the same.
TEST(StallWatch, ASilenceCountsAgainstTheStreamsOwnPace) {
    struct Case {
        const char* what;
        LONG told;                        // seconds between frames the camera is said to be set to
        std::vector<std::int64_t> frames; // arrival times
        std::int64_t handOverMs;
        std::int64_t brokenFrom, brokenTo; // the window the stream must count as broken in (ms)
    };
    const std::int64_t last16 = 9 * 16000; // the last of ten frames 16 s apart
    const std::int64_t last12 = 9 * 12000;
    const std::int64_t last10fps = 599 * 100;
    const Case cases[] = {
        {"1/16 fps, told: runs, then broken after three gaps", 16, Every(16000, 10), 0, last16 + 48000,
         last16 + 49100},
        {"1/16 fps, told, first frame late: runs", 16, Every(16000, 10, 15500), 0, 15500 + last16 + 48000,
         15500 + last16 + 49100},
        {"1/16 fps, not told: the first gap is longer than 15 s", 0, Every(16000, 10), 0, 15000, 15200},
        {"10 fps: broken after 15 s", 0, Every(100, 600), 0, last10fps + 15000, last10fps + 15200},
        {"10 fps, told 1/2 fps: still 15 s", 2, Every(100, 600), 0, last10fps + 15000, last10fps + 15200},
        {"a frame every 12 s, learned: three of its gaps (whole seconds)", 0, Every(12000, 10), 0,
         last12 + 33000, last12 + 36200},
        {"a hand-over of 20 s is not the device's silence", 0, {0}, 20000, 60020 + 15000, 60020 + 15200},
        {"no data at all: 15 s", 0, {}, 0, 15000, 15200},
        {"no data at all, told 1/16 fps: 48 s", 16, {}, 0, 48000, 48200},
    };
    for (const Case& c : cases) {
        const std::int64_t broken = FirstBroken(c.told, c.frames, c.handOverMs, 400000);
        EXPECT_GE(broken, c.brokenFrom) << c.what;
        EXPECT_LE(broken, c.brokenTo) << c.what;
    }
}

} // namespace
