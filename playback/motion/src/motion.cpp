/*
 * Measures motion over a state record and six planes carved from the caller's buffer.
 * MOTION_GetMemSize gives the size, MOTION_Create lays the buffer out and returns the record as
 * the handle, and the remaining handle calls work through it. The first MOTION_Analyse after
 * creation or a reset only learns the background; later ones mark, clean and combine three frames,
 * so the fourth is the first that can report motion. The chosen path is shared by the process,
 * while other state belongs to one handle, whose calls must not overlap.
 */
#include "playback/motion/motion.h"

#include "kernels.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<MotionPath> g_path{MotionPath::Auto};

MotionPath Widest() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? MotionPath::Avx2 : MotionPath::Sse2;
}

// MOTION_CurrentPath has already resolved Auto, so the default case stands for Sse2 alone.
const motion::Kernels& ActiveKernels() {
    switch (MOTION_CurrentPath()) {
    case MotionPath::Scalar:
        return motion::kScalarKernels;
    case MotionPath::Avx2:
        return motion::kAvx2Kernels;
    default:
        return motion::kSse2Kernels;
    }
}

// Division drops up to three columns or rows: 1923 x 1080 gives 480 x 270, the same as 1920 x
// 1080.
bool QuarterSize(int width, int height, uint32_t* w, uint32_t* h) {
    if (width < 4 * MOTION_MIN_QUARTER_WIDTH || height < 4 * MOTION_MIN_QUARTER_HEIGHT)
        return false;
    *w = uint32_t(width / 4);
    *h = uint32_t(height / 4);
    // Seven bytes a pixel plus the record must stay within the 32-bit sizes of the interface.
    return uint64_t(*w) * *h * 7 + 152 <= UINT32_MAX;
}

// Carves the buffer front to back; every piece starts on a multiple of 16 and is zeroed.
class Carver {
public:
    // last_ is the final usable byte, not one past it, so size must be at least 1.
    Carver(uint8_t* start, uint32_t size) : last_(start + size - 1), cursor_(start) {}
    uint8_t* Take(size_t bytes) {
        const uintptr_t at = (reinterpret_cast<uintptr_t>(cursor_) + 15) & ~uintptr_t(15);
        uint8_t* piece = reinterpret_cast<uint8_t*>(at);
        // The first test catches a cursor that alignment or an exactly filled buffer has put past
        // the end; without it the subtraction would go negative and turn into a huge size.
        if (piece > last_ || size_t(last_ - piece) + 1 < bytes)
            return nullptr;
        std::memset(piece, 0, bytes);
        cursor_ = piece + bytes;
        return piece;
    }

private:
    uint8_t* last_;
    uint8_t* cursor_;
};

size_t Pixels(const MOTION_STATE* s) {
    return size_t(s->width) * s->height;
}
uint8_t* Plane(MOTION_STATE* s, uint32_t offset) {
    return reinterpret_cast<uint8_t*>(s) + offset;
}
int16_t* Background(MOTION_STATE* s) {
    return reinterpret_cast<int16_t*>(Plane(s, s->background));
}

void WholePicture(MOTION_STATE* s) {
    std::memset(Plane(s, s->mask), 0xFF, Pixels(s));
}

// A region edge in quarter pixels: the product truncated; what lies below 0 or beyond 32 bits
// counts as a huge unsigned value, so that it fails the ordering check.
uint32_t Edge(uint32_t pixels, float fraction) {
    const float p = float(pixels) * fraction;
    // Written as negations so that a NaN product is caught too. A product between -1 and 0 passes
    // and truncates to 0.
    if (!(p > -1.0f) || !(p < 4294967296.0f))
        return UINT32_MAX;
    return uint32_t(int64_t(p));
}

// Clears the marks of the quarter columns past the last whole group of 16 luma columns and of the
// pixels past the last whole group of 16 quarter pixels (neither exists at the common sizes).
void LeaveOut(uint8_t* marks, int w, int h, int columns, size_t whole) {
    // A width of 360 has 90 quarter columns but 22 whole groups, which fill 88, so the last two
    // are cleared in every row.
    if (columns < w)
        for (int r = 0; r < h; ++r)
            std::memset(marks + size_t(r) * w + columns, 0, size_t(w - columns));
    std::memset(marks + whole, 0, size_t(w) * h - whole);
}

} // namespace

// A request for Avx2 falls back to Sse2 where the processor lacks it. Auto is stored as it is and
// resolved on each query. Switching between frames is fine, as all paths leave identical state.
MotionPath MOTION_SelectPath(MotionPath path) {
    if (path == MotionPath::Avx2 && Widest() != MotionPath::Avx2)
        path = MotionPath::Sse2;
    g_path = path;
    return MOTION_CurrentPath();
}

MotionPath MOTION_CurrentPath() {
    const MotionPath path = g_path;
    return path == MotionPath::Auto ? Widest() : path;
}

// Beyond the seven bytes a pixel and the 40-byte record, the size leaves 112 bytes. Aligning the
// record and six planes costs at most 15 bytes each, 105 in all, so a buffer of this size works at
// any address.
uint32_t MOTION_GetMemSize(int width, int height, uint32_t* size) {
    if (size == nullptr)
        return MOTION_E_NULL;
    uint32_t w = 0, h = 0;
    if (!QuarterSize(width, height, &w, &h)) {
        *size = 0;
        return MOTION_E_SIZE;
    }
    *size = w * h * 7 + 152;
    return MOTION_OK;
}

uint32_t MOTION_Create(MOTION_HANDLE* handle, void* buffer, uint32_t bufferSize, int width, int height,
                       int sensitivity) {
    if (handle == nullptr || buffer == nullptr)
        return MOTION_E_NULL;
    *handle = nullptr;
    uint32_t w = 0, h = 0;
    if (!QuarterSize(width, height, &w, &h))
        return MOTION_E_SIZE;
    if (bufferSize == 0)
        return MOTION_E_MEMORY;
    Carver carver(static_cast<uint8_t*>(buffer), bufferSize);
    auto* s = reinterpret_cast<MOTION_STATE*>(carver.Take(sizeof(MOTION_STATE)));
    if (s == nullptr)
        return MOTION_E_MEMORY;
    s->width = w;
    s->height = h;
    if (sensitivity < 1 || sensitivity > 10)
        return MOTION_E_SENSITIVITY;
    s->threshold = uint32_t(3 * sensitivity);
    const size_t n = size_t(w) * h;
    // The background comes first and takes two bytes a pixel. Offsets count from the aligned
    // record, which may lie up to 15 bytes into the buffer.
    uint32_t* pieces[] = {&s->background, &s->maps[0], &s->maps[1], &s->maps[2], &s->current, &s->mask};
    for (uint32_t* piece : pieces) {
        const uint8_t* at = carver.Take(piece == &s->background ? 2 * n : n);
        if (at == nullptr)
            return MOTION_E_MEMORY;
        *piece = uint32_t(at - reinterpret_cast<uint8_t*>(s));
    }
    WholePicture(s);
    *handle = s;
    return MOTION_OK;
}

uint32_t MOTION_SetSensitivity(MOTION_HANDLE handle, int sensitivity) {
    if (handle == nullptr)
        return MOTION_E_NULL;
    if (sensitivity < 1 || sensitivity > 10)
        return MOTION_E_SENSITIVITY;
    // Sensitivity 1 gives a threshold of 3 levels and 10 gives 30, so a higher number marks fewer
    // pixels.
    handle->threshold = uint32_t(3 * sensitivity);
    return MOTION_OK;
}

uint32_t MOTION_SetRegions(MOTION_HANDLE handle, const MOTION_REGION_LIST* list) {
    if (handle == nullptr || list == nullptr)
        return MOTION_E_NULL;
    if (list->count > MOTION_MAX_REGIONS)
        return MOTION_E_REGIONS;
    const uint32_t w = handle->width, h = handle->height;
    uint8_t* mask = Plane(handle, handle->mask);
    // The new list replaces the old mask, and its regions add up where they overlap. An empty list
    // leaves nothing analysed, so the result stays 0.
    std::memset(mask, 0, Pixels(handle));
    for (uint32_t i = 0; i < list->count; ++i) {
        const MOTION_REGION& r = list->regions[i];
        const uint32_t x0 = Edge(w, r.left), y0 = Edge(h, r.top);
        // Right and bottom edges are inclusive: with 480 columns, 0.25 to 0.5 covers 120 to 240,
        // and 1.0 is cut from 480 to 479.
        const uint32_t x1 = std::min(Edge(w, r.right), w - 1), y1 = std::min(Edge(h, r.bottom), h - 1);
        // One bad region discards those already drawn from this list as well.
        if (x0 > x1 || y0 > y1) {
            WholePicture(handle);
            return MOTION_E_REGION;
        }
        for (uint32_t y = y0; y <= y1; ++y)
            std::memset(mask + size_t(y) * w + x0, 0xFF, x1 - x0 + 1);
    }
    return MOTION_OK;
}

uint32_t MOTION_Analyse(MOTION_HANDLE handle, const uint8_t* luma, int* motion, int width, int height) {
    if (handle == nullptr || luma == nullptr || motion == nullptr)
        return MOTION_E_NULL;
    // Only the quarter size must match. The width given here is also the row stride, so rows must
    // lie exactly width bytes apart.
    if (width < 0 || height < 0 || uint32_t(width / 4) != handle->width ||
        uint32_t(height / 4) != handle->height)
        return MOTION_E_PICTURE;
    const motion::Kernels& k = ActiveKernels();
    const int w = int(handle->width), h = int(handle->height);
    const size_t n = Pixels(handle), whole = n / 16 * 16;
    uint8_t* current = Plane(handle, handle->current);
    k.downscale(luma, width, width / 16, h, current, w);
    if (!handle->ready) {
        int16_t* bg = Background(handle);
        for (size_t i = 0; i < n; ++i)
            bg[i] = int16_t(current[i] * 128);
        handle->ready = 1;
        *motion = 0;
        return MOTION_OK;
    }
    // The oldest map becomes the scratch for the newest.
    const uint32_t oldest = handle->maps[0];
    // Only offsets rotate, no pixels are copied. The oldest map was overwritten by the last
    // combine and can be given up.
    handle->maps[0] = handle->maps[1];
    handle->maps[1] = handle->maps[2];
    handle->maps[2] = oldest;
    k.marks(current, Background(handle), whole, int(handle->threshold));
    // Pixels outside the whole groups of 16 are left out: they count as unchanged.
    LeaveOut(current, w, h, width / 16 * 4, whole);
    k.clean(current, Plane(handle, handle->maps[2]), w, h);
    // The result is stored in maps[0], which the next frame recycles; the two newer maps stay
    // intact for it. The share below is taken of all n pixels, not of the mask: 1300 of 129600
    // gives 10.
    const uint32_t count = k.combine(Plane(handle, handle->maps[0]), Plane(handle, handle->maps[1]),
                                     Plane(handle, handle->maps[2]), Plane(handle, handle->mask), whole);
    *motion = int(double(count) / double(n) * 1000.0);
    return MOTION_OK;
}

// Regions are lost and must be set again, while the threshold is kept. Clearing the maps stops
// marks from before the reset from counting towards three in a row.
uint32_t MOTION_Reset(MOTION_HANDLE handle) {
    if (handle == nullptr)
        return MOTION_E_NULL;
    const size_t n = Pixels(handle);
    handle->ready = 0;
    std::memset(Background(handle), 0, 2 * n);
    std::memset(Plane(handle, handle->current), 0, n);
    for (uint32_t map : handle->maps)
        std::memset(Plane(handle, map), 0, n);
    WholePicture(handle);
    return MOTION_OK;
}
