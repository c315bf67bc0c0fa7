// A recording with scripted motion for the search's tests: one camera (slot 0) recording 30 seconds
// from T0 of a still scene in which a block moves during seconds 8-9 and 18-19.
#pragma once

#include "tests/support/store_fixture.h"

namespace store_fixture {

constexpr int kRecorded = 30;

inline void ScriptedScene(int width, int height, int index, int fps, std::vector<BYTE>* yuv) {
    const int cw = width / 2, ch = height / 2;
    yuv->assign(size_t(width) * height + 2 * size_t(cw) * ch, 128);
    std::fill(yuv->begin(), yuv->begin() + width * height, BYTE(90));
    const int second = index / fps;
    if (!((second >= 8 && second < 10) || (second >= 18 && second < 20)))
        return;
    const int box = height / 4, bx = 10 + (index % fps) * 3, by = height / 3;
    for (int r = by; r < by + box; ++r)
        for (int c = bx; c < bx + box && c < width; ++c)
            (*yuv)[size_t(r) * width + c] = 220;
}

inline Store& Scene() {
    static Store store([] {
        Options o;
        o.cameras = 1;
        o.seconds = kRecorded;
        o.midnight = false;
        o.clipSeconds = kRecorded;
        o.picture = &ScriptedScene;
        o.drive = 'H'; // beside the other stores of a test program, which hold E (and F, G for pictures)
        return o;
    }());
    return store;
}

} // namespace store_fixture
