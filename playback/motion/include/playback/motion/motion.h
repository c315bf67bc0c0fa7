// Motion analyser: tells, for each decoded picture, how much of a chosen part of it changed. It works
// on a quarter-size copy of the luma plane (one pixel per 4 x 4 block), keeps a slowly adapting
// background, marks pixels that differ from it by more than a threshold, cleans the marks with a
// 3 x 3 neighbourhood count and counts the pixels marked in three consecutive frames inside the
// region mask. Its whole state lives in a buffer the caller supplies; it allocates nothing.
#pragma once

#include <cstdint>

// Result codes.
constexpr uint32_t MOTION_OK = 1;
constexpr uint32_t MOTION_E_MEMORY = 0x80000000;      // the buffer is too small for the state
constexpr uint32_t MOTION_E_SENSITIVITY = 0x80000001; // sensitivity outside 1 to 10
constexpr uint32_t MOTION_E_NULL = 0x80000002;        // a null handle, buffer, picture or list
constexpr uint32_t MOTION_E_PICTURE = 0x80000003;     // another quarter size than at creation
constexpr uint32_t MOTION_E_EXCEPTION = 0x80000004;   // kept for callers' tables; nothing here throws
constexpr uint32_t MOTION_E_REGIONS = 0x80000005;     // more than 10 regions
constexpr uint32_t MOTION_E_REGION = 0x80000006;      // a region with no extent: whole picture analysed
constexpr uint32_t MOTION_E_SIZE = 0x80000007;        // quarter picture below 17 columns or 3 rows

constexpr int MOTION_MIN_QUARTER_WIDTH = 17;
constexpr int MOTION_MIN_QUARTER_HEIGHT = 3;
constexpr uint32_t MOTION_MAX_REGIONS = 10;

// A rectangle as fractions (0.0 to 1.0) of the picture's width and height.
struct MOTION_REGION {
    float left, right, top, bottom;
};
struct MOTION_REGION_LIST {
    uint32_t count;
    MOTION_REGION regions[MOTION_MAX_REGIONS];
};
static_assert(sizeof(MOTION_REGION_LIST) == 164);

// The state record at the front of the caller's buffer (40 bytes). The planes follow it in the same
// buffer; they are kept as byte offsets from the record, so the record has one size everywhere.
struct MOTION_STATE {
    uint32_t width;      // quarter columns W
    uint32_t height;     // quarter rows H
    uint32_t threshold;  // 3 x sensitivity
    uint32_t ready;      // 1 once the background has been learned
    uint32_t background; // N int16: background level x 128
    uint32_t current;    // N bytes: quarter picture, then its change marks
    uint32_t mask;       // N bytes: 0xFF analysed, 0 not
    uint32_t maps[3];    // N bytes each: cleaned marks of the last three frames, oldest first
};
static_assert(sizeof(MOTION_STATE) == 40);
typedef MOTION_STATE* MOTION_HANDLE;

// size = (width / 4) x (height / 4) x 7 + 152. Sizes whose quarter picture is below 17 x 3 give
// MOTION_E_SIZE and a size of 0.
uint32_t MOTION_GetMemSize(int width, int height, uint32_t* size);
uint32_t MOTION_Create(MOTION_HANDLE* handle, void* buffer, uint32_t bufferSize, int width, int height,
                       int sensitivity);
uint32_t MOTION_SetSensitivity(MOTION_HANDLE handle, int sensitivity);
uint32_t MOTION_SetRegions(MOTION_HANDLE handle, const MOTION_REGION_LIST* regions);
// motion: the changed share of the whole quarter picture in thousandths (0 to 1000).
uint32_t MOTION_Analyse(MOTION_HANDLE handle, const uint8_t* luma, int* motion, int width, int height);
uint32_t MOTION_Reset(MOTION_HANDLE handle);

// Which implementation of the per-pixel steps runs (process-wide). Auto picks the widest the
// processor has; the others are for comparisons. Returns the path now in use.
enum class MotionPath { Auto, Scalar, Sse2, Avx2 };
MotionPath MOTION_SelectPath(MotionPath path);
MotionPath MOTION_CurrentPath();
