#include "video_scale.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gui {
namespace {

constexpr int kLinePadding = 64; // past a blended row: the repeated last entry and whole vector loads
constexpr int kAxisGroup = 32;   // axes are padded to whole groups of this many positions

// Output position o of n samples the source of m at (o + 0.5) * m / n - 0.5, in 1/64ths.
YuvToBgraScaler::Axis MakeAxis(int m, int n) {
    YuvToBgraScaler::Axis axis;
    const int padded = (n + kAxisGroup - 1) / kAxisGroup * kAxisGroup;
    axis.index.resize(size_t(padded));
    axis.weight.resize(size_t(padded));
    for (int o = 0; o < n; ++o) {
        const double at = (o + 0.5) * double(m) / double(n) - 0.5;
        const long p = std::clamp(std::lround(at * 64.0), 0L, long(m - 1) * 64);
        const int first = int(p >> 6);
        const int f = int(p & 63);
        axis.index[size_t(o)] = first;
        axis.weight[size_t(o)] = (64 - f) | (f << 16);
    }
    for (int o = n; o < padded; ++o) {
        axis.index[size_t(o)] = axis.index[size_t(n - 1)];
        axis.weight[size_t(o)] = axis.weight[size_t(n - 1)];
    }
    // Groups of `size` positions whose sources lie within `window` bytes: the first source, and per
    // position the byte pair to pick and its two weights.
    auto group = [&](int size, int window, std::vector<int32_t>* bases, std::vector<uint8_t>* picks,
                     std::vector<uint8_t>* weights) {
        for (int o = 0; o < padded; o += size) {
            const int base = axis.index[size_t(o)];
            bases->push_back(base);
            for (int k = 0; k < size; ++k) {
                const int at = axis.index[size_t(o + k)] - base;
                const int32_t w = axis.weight[size_t(o + k)];
                if (at + 1 >= window) {
                    return false;
                }
                picks->push_back(uint8_t(at));
                picks->push_back(uint8_t(at + 1));
                weights->push_back(uint8_t(w & 0xFFFF));
                weights->push_back(uint8_t(w >> 16));
            }
        }
        return true;
    };
    axis.grouped = group(8, 16, &axis.base, &axis.shuffle, &axis.weights);
    axis.grouped64 = group(32, 64, &axis.base64, &axis.permute64, &axis.weights64);
    return axis;
}

// Entry x of two source rows blended with weights (64 - f, f).
inline uint8_t BlendAt(const uint8_t* a, const uint8_t* b, int f, int x) {
    return uint8_t((a[x] * (64 - f) + b[x] * f + 32) >> 6);
}

// The blended row's repeated last entry, computed from the sources: reading it back from the row
// just after a vector store wrote it stalls until that store has completed.
inline void RepeatLast(const uint8_t* a, const uint8_t* b, int f, int count, uint8_t* line) {
    line[count] = BlendAt(a, b, f, count - 1);
}

// Blends two source rows with weights (64 - f, f) into `line`, repeating the last entry.
void BlendRows(const uint8_t* a, const uint8_t* b, int f, int count, uint8_t* line) {
    for (int x = 0; x < count; ++x) {
        line[x] = BlendAt(a, b, f, x);
    }
    RepeatLast(a, b, f, count, line);
}

// The high half of a 16 x 16 bit product, as the vector unit's multiply gives it.
int High(int a, int b) {
    return (a * b) >> 16;
}

// BT.601 video levels to RGB in 1/32ths, with 16-bit intermediates.
uint32_t Pixel(int y, int u, int v) {
    const int luma = High((y - 16) * 128, 19077);
    const int d = (u - 128) * 128;
    const int e = (v - 128) * 128;
    const int r = std::clamp((luma + High(e, 26149) + 16) >> 5, 0, 255);
    const int g = std::clamp((luma - High(d, 6419) - High(e, 13320) + 16) >> 5, 0, 255);
    const int b = std::clamp((luma + 2 * High(d, 16525) + 16) >> 5, 0, 255);
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | 0xFF000000u;
}

int Sample(const uint8_t* line, int index, int32_t weight) {
    return (line[index] * (weight & 0xFFFF) + line[index + 1] * (weight >> 16) + 32) >> 6;
}

// Output pixels [0, count) of one row.
void RowPortable(const uint8_t* ly, const uint8_t* lu, const uint8_t* lv, const YuvToBgraScaler::Axis& lx,
                 const YuvToBgraScaler::Axis& cx, int count, uint32_t* out) {
    for (int x = 0; x < count; ++x) {
        const int y = Sample(ly, lx.index[size_t(x)], lx.weight[size_t(x)]);
        const int u = Sample(lu, cx.index[size_t(x)], cx.weight[size_t(x)]);
        const int v = Sample(lv, cx.index[size_t(x)], cx.weight[size_t(x)]);
        out[x] = Pixel(y, u, v);
    }
}

#if defined(__x86_64__)
bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

__attribute__((target("avx2"))) void BlendRowsAvx2(const uint8_t* a, const uint8_t* b, int f, int count,
                                                   uint8_t* line) {
    // Bytes of the two rows interleaved, times the weights as byte pairs (64 - f, f): one multiply-add
    // gives a * (64 - f) + b * f in 16 bits. Interleaving and packing stay within each 128-bit half,
    // so the 32 results come out in order.
    const __m256i weights = _mm256_set1_epi16(int16_t((64 - f) | (f << 8)));
    const __m256i half = _mm256_set1_epi16(32);
    int x = 0;
    for (; x + 32 <= count; x += 32) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        const __m256i low = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(va, vb), weights), half), 6);
        const __m256i high = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(va, vb), weights), half), 6);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + x), _mm256_packus_epi16(low, high));
    }
    for (; x < count; ++x) {
        line[x] = BlendAt(a, b, f, x);
    }
    RepeatLast(a, b, f, count, line);
}

// Eight outputs of a row as 16-bit values: by a shuffle where the axis is grouped, else by gathering
// the pairs.
__attribute__((target("avx2"))) inline __m128i SampleAvx2(const uint8_t* line,
                                                          const YuvToBgraScaler::Axis& axis, int x) {
    if (axis.grouped) {
        const size_t group = size_t(x / 8);
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + axis.base[group]));
        const __m128i pairs = _mm_shuffle_epi8(
            source, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&axis.shuffle[group * 16])));
        const __m128i sum = _mm_maddubs_epi16(
            pairs, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&axis.weights[group * 16])));
        return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(32)), 6);
    }
    // Each 32-bit load at line + index starts with the pair (line[index], line[index + 1]).
    const __m256i raw = _mm256_i32gather_epi32(
        reinterpret_cast<const int*>(line),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(axis.index.data() + x)), 1);
    const __m256i pairs =
        _mm256_or_si256(_mm256_and_si256(raw, _mm256_set1_epi32(0xFF)),
                        _mm256_slli_epi32(_mm256_and_si256(raw, _mm256_set1_epi32(0xFF00)), 8));
    const __m256i sum = _mm256_madd_epi16(
        pairs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(axis.weight.data() + x)));
    const __m256i value = _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32)), 6);
    return _mm_packs_epi32(_mm256_castsi256_si128(value), _mm256_extracti128_si256(value, 1));
}

// Sixteen outputs: where the axis is grouped, the two groups' sources in the two 128-bit halves go
// through one shuffle and one multiply-add (their shuffles and weights lie next to each other).
__attribute__((target("avx2"))) inline __m256i Sample16Avx2(const uint8_t* line,
                                                            const YuvToBgraScaler::Axis& axis, int x) {
    if (axis.grouped) {
        const size_t group = size_t(x / 8);
        const __m256i source = _mm256_inserti128_si256(
            _mm256_castsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + axis.base[group]))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + axis.base[group + 1])), 1);
        const __m256i pairs = _mm256_shuffle_epi8(
            source, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&axis.shuffle[group * 16])));
        const __m256i sum = _mm256_maddubs_epi16(
            pairs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&axis.weights[group * 16])));
        return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(32)), 6);
    }
    return _mm256_set_m128i(SampleAvx2(line, axis, x + 8), SampleAvx2(line, axis, x));
}

// Sixteen outputs into `out`.
__attribute__((target("avx2"))) inline void Pixels16Avx2(const uint8_t* ly, const uint8_t* lu,
                                                         const uint8_t* lv, const YuvToBgraScaler::Axis& lx,
                                                         const YuvToBgraScaler::Axis& cx, int x,
                                                         uint32_t* out) {
    // BT.601 video levels, the arithmetic of `Pixel` in 16-bit lanes.
    const __m256i round = _mm256_set1_epi16(16);
    const __m256i y = Sample16Avx2(ly, lx, x);
    const __m256i d = _mm256_slli_epi16(_mm256_sub_epi16(Sample16Avx2(lu, cx, x), _mm256_set1_epi16(128)), 7);
    const __m256i e = _mm256_slli_epi16(_mm256_sub_epi16(Sample16Avx2(lv, cx, x), _mm256_set1_epi16(128)), 7);
    const __m256i luma = _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(y, _mm256_set1_epi16(16)), 7),
                                            _mm256_set1_epi16(19077));
    const __m256i r = _mm256_srai_epi16(
        _mm256_add_epi16(_mm256_add_epi16(luma, _mm256_mulhi_epi16(e, _mm256_set1_epi16(26149))), round), 5);
    const __m256i g = _mm256_srai_epi16(
        _mm256_add_epi16(
            _mm256_sub_epi16(_mm256_sub_epi16(luma, _mm256_mulhi_epi16(d, _mm256_set1_epi16(6419))),
                             _mm256_mulhi_epi16(e, _mm256_set1_epi16(13320))),
            round),
        5);
    const __m256i blue = _mm256_mulhi_epi16(d, _mm256_set1_epi16(16525));
    const __m256i b =
        _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(luma, _mm256_add_epi16(blue, blue)), round), 5);
    // Per 128-bit half: bytes b0..b7 g0..g7 and r0..r7 with alpha, interleaved into pixels.
    const __m256i alpha = _mm256_set1_epi8(char(0xFF));
    const __m256i b8 = _mm256_packus_epi16(b, b);
    const __m256i g8 = _mm256_packus_epi16(g, g);
    const __m256i r8 = _mm256_packus_epi16(r, r);
    const __m256i bg = _mm256_unpacklo_epi8(b8, g8);
    const __m256i ra = _mm256_unpacklo_epi8(r8, alpha);
    const __m256i low = _mm256_unpacklo_epi16(bg, ra);  // pixels 0-3 | 8-11
    const __m256i high = _mm256_unpackhi_epi16(bg, ra); // pixels 4-7 | 12-15
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(low, high, 0x31));
}

// Outputs [0, count) of a row, sixteen at a time; the last group goes through a small buffer
// (the axes are padded, so whole groups may be computed past the end).
__attribute__((target("avx2"))) void RowAvx2(const uint8_t* ly, const uint8_t* lu, const uint8_t* lv,
                                             const YuvToBgraScaler::Axis& lx, const YuvToBgraScaler::Axis& cx,
                                             int count, uint32_t* out) {
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        Pixels16Avx2(ly, lu, lv, lx, cx, x, out + x);
    }
    if (x < count) {
        uint32_t tail[16];
        Pixels16Avx2(ly, lu, lv, lx, cx, x, tail);
        std::copy(tail, tail + (count - x), out + x);
    }
}

bool HasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    return has;
}

#define TAVO_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2")))

// Interleaves the bytes of a and b, weighs each pair with (64 - f, f) in one multiply-add and packs the
// rounded results back (interleaving and packing stay within each 128-bit lane, so they stay in order).
TAVO_AVX512 inline __m512i Blend64(__m512i va, __m512i vb, __m512i weights) {
    const __m512i half = _mm512_set1_epi16(32);
    const __m512i low = _mm512_srli_epi16(
        _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpacklo_epi8(va, vb), weights), half), 6);
    const __m512i high = _mm512_srli_epi16(
        _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpackhi_epi8(va, vb), weights), half), 6);
    return _mm512_packus_epi16(low, high);
}

TAVO_AVX512 void BlendRowsAvx512(const uint8_t* a, const uint8_t* b, int f, int count, uint8_t* line) {
    // 64 bytes at a time; the rest under a byte mask.
    const __m512i weights = _mm512_set1_epi16(int16_t((64 - f) | (f << 8)));
    int x = 0;
    for (; x + 64 <= count; x += 64) {
        _mm512_storeu_si512(line + x, Blend64(_mm512_loadu_si512(a + x), _mm512_loadu_si512(b + x), weights));
    }
    if (x < count) {
        const __mmask64 mask = _bzhi_u64(~0ull, unsigned(count - x));
        _mm512_mask_storeu_epi8(
            line + x, mask,
            Blend64(_mm512_maskz_loadu_epi8(mask, a + x), _mm512_maskz_loadu_epi8(mask, b + x), weights));
    }
    RepeatLast(a, b, f, count, line);
}

// Thirty-two outputs of a row as 16-bit values: one 64-byte load and one byte permutation picking
// each output's pair, then one multiply-add with the pairs' weights.
TAVO_AVX512 inline __m512i Sample32Avx512(const uint8_t* line, const YuvToBgraScaler::Axis& axis, int x) {
    const size_t group = size_t(x / 32);
    const __m512i source = _mm512_loadu_si512(line + axis.base64[group]);
    const __m512i pairs =
        _mm512_maskz_permutexvar_epi8(~__mmask64(0), _mm512_loadu_si512(&axis.permute64[group * 64]), source);
    const __m512i sum = _mm512_maddubs_epi16(pairs, _mm512_loadu_si512(&axis.weights64[group * 64]));
    return _mm512_srli_epi16(_mm512_add_epi16(sum, _mm512_set1_epi16(32)), 6);
}

TAVO_AVX512 inline void Pixels32Avx512(const uint8_t* ly, const uint8_t* lu, const uint8_t* lv,
                                       const YuvToBgraScaler::Axis& lx, const YuvToBgraScaler::Axis& cx,
                                       int x, uint32_t* out, int n = 32) {
    // As the AVX2 path, 32 lanes wide.
    const __m512i round = _mm512_set1_epi16(16);
    const __m512i y = Sample32Avx512(ly, lx, x);
    const __m512i d =
        _mm512_slli_epi16(_mm512_sub_epi16(Sample32Avx512(lu, cx, x), _mm512_set1_epi16(128)), 7);
    const __m512i e =
        _mm512_slli_epi16(_mm512_sub_epi16(Sample32Avx512(lv, cx, x), _mm512_set1_epi16(128)), 7);
    const __m512i luma = _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(y, _mm512_set1_epi16(16)), 7),
                                            _mm512_set1_epi16(19077));
    const __m512i r = _mm512_srai_epi16(
        _mm512_add_epi16(_mm512_add_epi16(luma, _mm512_mulhi_epi16(e, _mm512_set1_epi16(26149))), round), 5);
    const __m512i g = _mm512_srai_epi16(
        _mm512_add_epi16(
            _mm512_sub_epi16(_mm512_sub_epi16(luma, _mm512_mulhi_epi16(d, _mm512_set1_epi16(6419))),
                             _mm512_mulhi_epi16(e, _mm512_set1_epi16(13320))),
            round),
        5);
    const __m512i blue = _mm512_mulhi_epi16(d, _mm512_set1_epi16(16525));
    const __m512i b =
        _mm512_srai_epi16(_mm512_add_epi16(_mm512_add_epi16(luma, _mm512_add_epi16(blue, blue)), round), 5);
    // Per 128-bit lane as in the AVX2 path: lane k holds pixels 8k..8k+3 in `low`, 8k+4..8k+7 in `high`.
    const __m512i alpha = _mm512_set1_epi8(char(0xFF));
    const __m512i bg = _mm512_unpacklo_epi8(_mm512_packus_epi16(b, b), _mm512_packus_epi16(g, g));
    const __m512i ra = _mm512_unpacklo_epi8(_mm512_packus_epi16(r, r), alpha);
    const __m512i low = _mm512_unpacklo_epi16(bg, ra);
    const __m512i high = _mm512_unpackhi_epi16(bg, ra);
    const __m512i first = _mm512_permutex2var_epi64(low, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), high);
    const __m512i second =
        _mm512_permutex2var_epi64(low, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), high);
    if (n == 32) {
        _mm512_storeu_si512(out, first);
        _mm512_storeu_si512(out + 16, second);
        return;
    }
    // The end of a row: only its n pixels are written.
    _mm512_mask_storeu_epi32(out, __mmask16(_bzhi_u32(0xFFFFu, unsigned(std::min(n, 16)))), first);
    _mm512_mask_storeu_epi32(out + 16, __mmask16(_bzhi_u32(0xFFFFu, unsigned(std::max(n - 16, 0)))), second);
}

// Outputs [0, count) of a row, 32 at a time (both axes grouped in 64-byte windows).
TAVO_AVX512 void RowAvx512(const uint8_t* ly, const uint8_t* lu, const uint8_t* lv,
                           const YuvToBgraScaler::Axis& lx, const YuvToBgraScaler::Axis& cx, int count,
                           uint32_t* out) {
    int x = 0;
    for (; x + 32 <= count; x += 32) {
        Pixels32Avx512(ly, lu, lv, lx, cx, x, out + x);
    }
    if (x < count) {
        Pixels32Avx512(ly, lu, lv, lx, cx, x, out + x, count - x);
    }
}
#endif

} // namespace

void YuvToBgraScaler::Prepare(int width, int height, int outWidth, int outHeight) {
    if (width == width_ && height == height_ && outWidth == outWidth_ && outHeight == outHeight_) {
        return;
    }
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    lumaX_ = MakeAxis(width, outWidth);
    lumaY_ = MakeAxis(height, outHeight);
    chromaX_ = MakeAxis(chromaWidth, outWidth);
    chromaY_ = MakeAxis(chromaHeight, outHeight);
    lineY_.assign(size_t(width) + kLinePadding, 0);
    lineU_.assign(size_t(chromaWidth) + kLinePadding, 0);
    lineV_.assign(size_t(chromaWidth) + kLinePadding, 0);
    width_ = width;
    height_ = height;
    outWidth_ = outWidth;
    outHeight_ = outHeight;
}

template <YuvToBgraScaler::Unit U>
void YuvToBgraScaler::Run(const uint8_t* const planes[3], const int strides[3], int width, int height,
                          uint8_t* out, int outStride, int outWidth, int outHeight) {
    Prepare(width, height, outWidth, outHeight);
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    auto blend = [](const uint8_t* plane, int stride, int rows, const Axis& axis, int o, int count,
                    uint8_t* line) {
        const int first = axis.index[size_t(o)];
        const int32_t weight = axis.weight[size_t(o)];
        const uint8_t* a = plane + size_t(first) * size_t(stride);
        const uint8_t* b = first + 1 < rows ? a + stride : a;
#if defined(__x86_64__)
        if (U == Unit::Avx512) {
            BlendRowsAvx512(a, b, weight >> 16, count, line);
            return;
        }
        if (U == Unit::Avx2) {
            BlendRowsAvx2(a, b, weight >> 16, count, line);
            return;
        }
#endif
        BlendRows(a, b, weight >> 16, count, line);
    };
    const bool wide = U == Unit::Avx512 && lumaX_.grouped64 && chromaX_.grouped64;
    for (int o = 0; o < outHeight; ++o) {
        blend(planes[0], strides[0], height, lumaY_, o, width, lineY_.data());
        blend(planes[1], strides[1], chromaHeight, chromaY_, o, chromaWidth, lineU_.data());
        blend(planes[2], strides[2], chromaHeight, chromaY_, o, chromaWidth, lineV_.data());
        auto* row = reinterpret_cast<uint32_t*>(out + size_t(o) * size_t(outStride));
#if defined(__x86_64__)
        if (wide) {
            RowAvx512(lineY_.data(), lineU_.data(), lineV_.data(), lumaX_, chromaX_, outWidth, row);
            continue;
        }
        if (U != Unit::Portable) {
            RowAvx2(lineY_.data(), lineU_.data(), lineV_.data(), lumaX_, chromaX_, outWidth, row);
            continue;
        }
#endif
        RowPortable(lineY_.data(), lineU_.data(), lineV_.data(), lumaX_, chromaX_, outWidth, row);
    }
}

void YuvToBgraScaler::Scale(const uint8_t* const planes[3], const int strides[3], int width, int height,
                            uint8_t* out, int outStride, int outWidth, int outHeight) {
    ScaleWith(Unit::Avx512, planes, strides, width, height, out, outStride, outWidth, outHeight);
}

void YuvToBgraScaler::ScaleWith(Unit unit, const uint8_t* const planes[3], const int strides[3], int width,
                                int height, uint8_t* out, int outStride, int outWidth, int outHeight) {
#if defined(__x86_64__)
    if (unit == Unit::Avx512 && HasAvx512()) {
        Run<Unit::Avx512>(planes, strides, width, height, out, outStride, outWidth, outHeight);
        return;
    }
    if (unit != Unit::Portable && HasAvx2()) {
        Run<Unit::Avx2>(planes, strides, width, height, out, outStride, outWidth, outHeight);
        return;
    }
#endif
    Run<Unit::Portable>(planes, strides, width, height, out, outStride, outWidth, outHeight);
}

} // namespace gui
