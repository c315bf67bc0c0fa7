// 256-bit versions of the per-pixel steps; this file is built for AVX2 and runs only where the
// processor reports it.
#include "kernels.h"

#include <immintrin.h>
#include <initializer_list>

namespace motion {

namespace {

inline __m256i Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store(uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Eight quarter pixels from 32 luma columns over four rows, as 32-bit averages in order.
inline __m256i Sums32(const uint8_t* src, int width) {
    // maddubs joins neighbouring bytes into 16-bit pairs of at most 510, so four rows reach at
    // most 2040. madd joins two pairs into a 4 x 4 sum of at most 4080, which the shift brings
    // down to 255. Both join neighbours inside a lane, so the columns stay in order.
    const __m256i ones8 = _mm256_set1_epi8(1);
    __m256i pairs = _mm256_setzero_si256();
    for (int dy = 0; dy < 4; ++dy)
        pairs = _mm256_add_epi16(pairs, _mm256_maddubs_epi16(Load(src + size_t(dy) * width), ones8));
    return _mm256_srli_epi32(_mm256_madd_epi16(pairs, _mm256_set1_epi16(1)), 4);
}

void Downscale(const uint8_t* luma, int width, int groups, int rows, uint8_t* quarter, int quarterWidth) {
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src = luma + size_t(4 * r) * width;
        uint8_t* dst = quarter + size_t(r) * quarterWidth;
        int g = 0;
        const bool ahead = r + 1 < rows;
        // A round turns 64 luma columns into 16 quarter pixels. A width of 720 has 45 groups:
        // eleven rounds take 44 and one is left for the SSE2 call below.
        for (; g + 4 <= groups; g += 4) {
            // The decoder's picture is often no longer in the caches: ask for the next row band early.
            if (ahead)
                for (int dy = 4; dy < 8; ++dy)
                    _mm_prefetch(reinterpret_cast<const char*>(src + size_t(dy) * width + 16 * g),
                                 _MM_HINT_T0);
            // packs works per 128-bit lane: put the four 64-bit quarters back in order.
            const __m256i words = _mm256_permute4x64_epi64(
                _mm256_packs_epi32(Sums32(src + 16 * g, width), Sums32(src + 16 * g + 32, width)), 0xD8);
            const __m128i bytes =
                _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * g), bytes);
        }
        // The row count of 1 keeps the SSE2 version on this row, with both pointers already moved
        // on to group g.
        if (g < groups)
            kSse2Kernels.downscale(src + 16 * g, width, groups - g, 1, dst + 4 * g, quarterWidth);
    }
}

void Marks(uint8_t* current, int16_t* background, size_t count, int threshold) {
    const __m256i one = _mm256_set1_epi8(1), thr = _mm256_set1_epi16(int16_t(threshold));
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256i marks[2];
        for (int half = 0; half < 2; ++half) {
            __m256i* bgp = reinterpret_cast<__m256i*>(background + i + 16 * half);
            const __m256i bg = _mm256_loadu_si256(bgp);
            const __m256i c = _mm256_cvtepu8_epi16(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(current + i + 16 * half)));
            const __m256i b = _mm256_srai_epi16(bg, 7);
            const __m256i d = _mm256_sub_epi16(_mm256_max_epi16(c, b), _mm256_min_epi16(c, b));
            marks[half] = _mm256_cmpgt_epi16(d, thr);
            // The shift by 5 adds 32 per level of difference, a quarter of the 128 that make one
            // level. With the background at level 100 and a pixel of 120, 12800 becomes 13440,
            // level 105. The result stays within 0 to 32767, so the 16-bit add cannot overflow.
            _mm256_storeu_si256(bgp, _mm256_add_epi16(bg, _mm256_slli_epi16(_mm256_sub_epi16(c, b), 5)));
        }
        // packs turns the all-ones words into 0xFF bytes but interleaves the two halves by lane;
        // 0xD8 restores pixel order and the AND leaves 1 or 0.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(marks[0], marks[1]), 0xD8);
        Store(current + i, _mm256_and_si256(packed, one));
    }
    // As count is a multiple of 16, exactly 16 pixels can be left here.
    if (i < count)
        kSse2Kernels.marks(current + i, background + i, count - i, threshold);
}

// The cleaned marks of 32 result columns from c on; reads columns c-1 to c+32 of three rows.
inline __m256i Clean32(const uint8_t* above, const uint8_t* row, const uint8_t* below) {
    __m256i n = _mm256_setzero_si256();
    for (const uint8_t* p : {above, row, below})
        n = _mm256_add_epi8(n, _mm256_add_epi8(_mm256_add_epi8(Load(p - 1), Load(p)), Load(p + 1)));
    // Counts reach at most 9, so the signed byte compare is exact. Asking for more than 1 drops a
    // lone mark and fills a pixel with two marked neighbours.
    return _mm256_and_si256(_mm256_cmpgt_epi8(n, _mm256_set1_epi8(1)), _mm256_set1_epi8(1));
}

void Clean(const uint8_t* marks, uint8_t* out, int w, int h) {
    if (w - 2 < 32) {
        kSse2Kernels.clean(marks, out, w, h);
        return;
    }
    for (int r = 1; r < h - 1; ++r) {
        const uint8_t* row = marks + size_t(r) * w;
        uint8_t* dst = out + size_t(r) * w;
        // Chunks of 32 from column 1, then one chunk ending at column W-2.
        for (int c = 1;; c += 32) {
            // With w = 40 the chunks start at columns 1 and 7, the second ending at column 38.
            // Columns 7 to 32 are written twice with the same values, which holds only while marks
            // and out are separate planes.
            if (c + 32 > w - 1)
                c = w - 1 - 32;
            Store(dst + c, Clean32(row - w + c, row + c, row + w + c));
            if (c == w - 1 - 32)
                break;
        }
    }
    ClearBorders(out, w, h);
}

uint32_t Combine(uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* mask, size_t count) {
    const __m256i one = _mm256_set1_epi8(1), zero = _mm256_setzero_si256();
    __m256i total = zero;
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i v = _mm256_and_si256(_mm256_and_si256(Load(a + i), Load(b + i)),
                                           _mm256_and_si256(Load(c + i), Load(mask + i)));
        Store(a + i, v);
        // sad adds each run of eight bytes into a 64-bit lane, so the count cannot overflow a byte
        // on a large plane.
        total = _mm256_add_epi64(total, _mm256_sad_epu8(_mm256_and_si256(v, one), zero));
    }
    const __m128i sum = _mm_add_epi64(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
    uint32_t n = uint32_t(_mm_cvtsi128_si64(sum) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
    if (i < count)
        n += kSse2Kernels.combine(a + i, b + i, c + i, mask + i, count - i);
    return n;
}

} // namespace

const Kernels kAvx2Kernels = {Downscale, Marks, Clean, Combine};

} // namespace motion
