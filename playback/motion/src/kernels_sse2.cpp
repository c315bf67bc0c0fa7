// 128-bit versions of the per-pixel steps (SSE2, which every x86-64 processor has).
#include "kernels.h"

#include <emmintrin.h>
#include <xmmintrin.h>
#include <initializer_list>

namespace motion {

namespace {

// Four quarter pixels from one group of 16 luma columns over four rows, as four 32-bit sums.
inline __m128i GroupSums(const uint8_t* src, int width) {
    // Widening to 16 bits first leaves room for four rows, at most 1020 a column. The first madd
    // gives column pairs of up to 2040, which packs narrows without saturating, and the second
    // gives block sums. The final shift already makes them averages, at most 255.
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = zero, hi = zero;
    for (int dy = 0; dy < 4; ++dy) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(dy) * width));
        lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
        hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
    }
    const __m128i ones = _mm_set1_epi16(1);
    // Pairs of columns, then pairs of pairs.
    const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(lo, ones), _mm_madd_epi16(hi, ones));
    return _mm_srli_epi32(_mm_madd_epi16(pairs, ones), 4);
}

void Downscale(const uint8_t* luma, int width, int groups, int rows, uint8_t* quarter, int quarterWidth) {
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src = luma + size_t(4 * r) * width;
        uint8_t* dst = quarter + size_t(r) * quarterWidth;
        int g = 0;
        const bool ahead = r + 1 < rows;
        for (; g + 4 <= groups; g += 4) {
            // The decoder's picture is often no longer in the caches: ask for the next row band early.
            if (ahead)
                for (int dy = 4; dy < 8; ++dy)
                    _mm_prefetch(reinterpret_cast<const char*>(src + size_t(dy) * width + 16 * g),
                                 _MM_HINT_T0);
            // Four groups of four averages fill one 16-byte store. Within 128 bits the packs keep
            // their inputs in order, so no permute is needed.
            const __m128i a = GroupSums(src + 16 * g, width), b = GroupSums(src + 16 * g + 16, width);
            const __m128i c = GroupSums(src + 16 * g + 32, width), d = GroupSums(src + 16 * g + 48, width);
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * g), bytes);
        }
        // One to three groups can remain, and the AVX2 version sends its own remainder here with
        // rows set to 1.
        for (; g < groups; ++g) {
            const __m128i s = GroupSums(src + 16 * g, width);
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(s, s), s);
            // Only the low four bytes are this group's pixels; the rest are repeats. Copying just
            // those four keeps the write from running into the next row or past the plane.
            const int four = _mm_cvtsi128_si32(bytes);
            __builtin_memcpy(dst + 4 * g, &four, 4);
        }
    }
}

void Marks(uint8_t* current, int16_t* background, size_t count, int threshold) {
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    const __m128i thr = _mm_set1_epi16(int16_t(threshold));
    // Each step reads and writes 16 full pixels, so a count that is not a multiple of 16 would run
    // past the end.
    for (size_t i = 0; i < count; i += 16) {
        // Loaded once for both halves, because the store at the end replaces these levels with
        // marks.
        const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(current + i));
        __m128i marks[2];
        for (int half = 0; half < 2; ++half) {
            __m128i* bgp = reinterpret_cast<__m128i*>(background + i + 8 * half);
            const __m128i bg = _mm_loadu_si128(bgp);
            const __m128i c = half ? _mm_unpackhi_epi8(cur, zero) : _mm_unpacklo_epi8(cur, zero);
            const __m128i b = _mm_srai_epi16(bg, 7);
            const __m128i d = _mm_sub_epi16(_mm_max_epi16(c, b), _mm_min_epi16(c, b));
            marks[half] = _mm_cmpgt_epi16(d, thr);
            // The background moves a quarter of the way to the pixel. With level 100 and a pixel
            // of 60, 12800 loses 40 x 32 = 1280 and becomes 11520, level 90. The mark was taken
            // against the old level.
            _mm_storeu_si128(bgp, _mm_add_epi16(bg, _mm_slli_epi16(_mm_sub_epi16(c, b), 5)));
        }
        // The compare results are 0 or -1 and packs keeps both as bytes, so the AND yields the 0
        // or 1 that the cleaning step adds up.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(current + i),
                         _mm_and_si128(_mm_packs_epi16(marks[0], marks[1]), one));
    }
}

inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The cleaned marks of 16 result columns from c on; reads columns c-1 to c+16 of three rows.
inline __m128i Clean16(const uint8_t* above, const uint8_t* row, const uint8_t* below) {
    // The inputs are marks of 0 or 1, so nine of them fit easily in a byte.
    __m128i n = _mm_setzero_si128();
    for (const uint8_t* p : {above, row, below})
        n = _mm_add_epi8(n, _mm_add_epi8(_mm_add_epi8(Load(p - 1), Load(p)), Load(p + 1)));
    return _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(1)), _mm_set1_epi8(1));
}

void Clean(const uint8_t* marks, uint8_t* out, int w, int h) {
    // A 16-column chunk needs 16 inner columns. At the smallest width, 17, there are 15, and the
    // last-chunk start below would fall on column 0.
    if (w - 2 < 16) {
        CleanRowsScalar(marks, out, w, h, 1);
    } else {
        for (int r = 1; r < h - 1; ++r) {
            const uint8_t* row = marks + size_t(r) * w;
            uint8_t* dst = out + size_t(r) * w;
            // Chunks of 16 from column 1, then one chunk ending at column W-2.
            for (int c = 1;; c += 16) {
                // With w = 20 the second chunk starts at 3 instead of 17 and covers columns 3 to
                // 18. Its last read is column 19, still inside the row. The overlap repeats equal
                // values.
                if (c + 16 > w - 1)
                    c = w - 1 - 16;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + c),
                                 Clean16(row - w + c, row + c, row + w + c));
                if (c == w - 1 - 16)
                    break;
            }
        }
    }
    ClearBorders(out, w, h);
}

uint32_t Combine(uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* mask, size_t count) {
    const __m128i one = _mm_set1_epi8(1), zero = _mm_setzero_si128();
    __m128i total = zero;
    for (size_t i = 0; i < count; i += 16) {
        const __m128i v = _mm_and_si128(_mm_and_si128(Load(a + i), Load(b + i)),
                                        _mm_and_si128(Load(c + i), Load(mask + i)));
        // The combined marks replace plane a, so the caller must not need its old contents again.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i), v);
        total = _mm_add_epi64(total, _mm_sad_epu8(_mm_and_si128(v, one), zero));
    }
    // The two 64-bit lanes hold separate partial counts, so both must be added.
    return uint32_t(_mm_cvtsi128_si64(total) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
}

} // namespace

const Kernels kSse2Kernels = {Downscale, Marks, Clean, Combine};

} // namespace motion
