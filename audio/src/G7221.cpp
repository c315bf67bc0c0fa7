// G.722.1 codec, fixed-point. Every step uses the standard's 16/32-bit saturating arithmetic in the
// standard's order, so that the coded frames and the decoded samples are bit-exact.
#include "audio/G7221.h"

#include "G7221Tables.h"
#include "platform/win32/processor.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace g7221 {
namespace {

using namespace tables;

constexpr int kRegions = 14;
constexpr int kRegionSize = 20;
constexpr int kValidCoefs = kRegions * kRegionSize; // 280; the top 40 coefficients stay 0
constexpr int kDctLength = 320;
// The length is 10 * 2^5: DctIv runs kDctLengthLog - 1 = 5 butterfly stages each way around 32
// ten-point blocks.
constexpr int kDctLengthLog = 6;
constexpr int kCoreSize = 10;
constexpr int kCategories = 8;
constexpr int kControlBits = 4;
// Four control bits give values 0 to 15, the number of category moves to apply. Categorize
// therefore prepares kControlPossibilities - 1 = 15 moves.
constexpr int kControlPossibilities = 16;
constexpr int kPowerNegatives = 24;
// Bias of the coded power index. The first region's range of -6 to 24 is sent as 1 to 31 in five
// bits.
constexpr int kEsfAdjust = 7;
// Limits of the power difference between neighbouring regions. The range holds 24 values, which is
// the row width in the r * 24 + j table lookups.
constexpr int kDrpDiffMin = -12;
constexpr int kDrpDiffMax = 11;

// ---- Saturating fixed-point operations -------------------------------------------------------

inline int16_t Sat16(int32_t v) {
    return v > 32767 ? int16_t(32767) : v < -32768 ? int16_t(-32768) : int16_t(v);
}
inline int32_t Sat32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}
inline int16_t Add(int16_t a, int16_t b) {
    return Sat16(int32_t(a) + b);
}
inline int16_t Sub(int16_t a, int16_t b) {
    return Sat16(int32_t(a) - b);
}
inline int16_t Negate(int16_t a) {
    // The negative of -32768 does not fit 16 bits, so it becomes 32767. Abs treats it the same
    // way.
    return a == -32768 ? int16_t(32767) : int16_t(-a);
}
inline int16_t Abs(int16_t a) {
    return a == -32768 ? int16_t(32767) : a < 0 ? int16_t(-a) : a;
}
// Declared ahead because Shr and Shl call each other: a negative count means a shift the other
// way.
int16_t Shl(int16_t a, int n);
inline int16_t Shr(int16_t a, int n) {
    if (n < 0)
        return Shl(a, -n);
    if (n >= 15)
        return a < 0 ? int16_t(-1) : int16_t(0);
    return int16_t(a >> n);
}
int16_t Shl(int16_t a, int n) {
    if (n < 0)
        return Shr(a, -n);
    if (n > 15)
        return a == 0 ? int16_t(0) : a > 0 ? int16_t(32767) : int16_t(-32768);
    // Multiplies in 32 bits and then saturates, so Shl(20000, 1) gives 32767 instead of wrapping
    // to a negative value.
    return Sat16(int32_t(a) * (1 << n));
}
inline int16_t Mult(int16_t a, int16_t b) {
    // Q15 product: 16384 * 16384 (0.5 * 0.5) gives 8192 (0.25). The one product that needs
    // saturation is -32768 squared, which gives 32767.
    return Sat16((int32_t(a) * b) >> 15);
}
inline int32_t LMult(int16_t a, int16_t b) {
    int32_t p = int32_t(a) * b;
    // The doubled product overflows in just one case, -32768 times -32768, whose plain product is
    // 0x40000000. That case is answered before the doubling.
    return p == 0x40000000 ? INT32_MAX : p * 2;
}
inline int32_t LMult0(int16_t a, int16_t b) {
    return int32_t(a) * b;
}
inline int32_t LAdd(int32_t a, int32_t b) {
    return Sat32(int64_t(a) + b);
}
inline int32_t LSub(int32_t a, int32_t b) {
    return Sat32(int64_t(a) - b);
}
inline int32_t LMac(int32_t acc, int16_t a, int16_t b) {
    return LAdd(acc, LMult(a, b));
}
inline int32_t LMac0(int32_t acc, int16_t a, int16_t b) {
    return LAdd(acc, LMult0(a, b));
}
int32_t LShl(int32_t a, int n);
inline int32_t LShr(int32_t a, int n) {
    if (n < 0)
        return LShl(a, -n);
    if (n >= 31)
        return a < 0 ? -1 : 0;
    return a >> n;
}
int32_t LShl(int32_t a, int n) {
    if (n < 0)
        return LShr(a, -n);
    if (n > 31)
        return a == 0 ? 0 : a > 0 ? INT32_MAX : INT32_MIN;
    return Sat32(int64_t(a) * (int64_t(1) << n));
}
inline int16_t ExtractL(int32_t a) {
    // Keeps the low 16 bits and wraps instead of saturating, so callers that need the value itself
    // must have it within 16 bits already.
    return int16_t(uint16_t(uint32_t(a)));
}
inline int16_t ExtractH(int32_t a) {
    return int16_t(uint16_t(uint32_t(a) >> 16));
}
inline int16_t Round(int32_t a) {
    // Rounds to the nearest high word: 0x00018000 (1.5) gives 2. The saturating add keeps a value
    // near INT32_MAX from turning negative.
    return ExtractH(LAdd(a, 0x8000));
}
inline int16_t NormS(int16_t a) {
    // Counts the left shifts that bring the magnitude up to 0x4000, so 1 gives 14. Zero is
    // answered here, and -1 below, because both would enter the loop as 0 and never leave it.
    if (a == 0)
        return 0;
    if (a == -1)
        return 15;
    int16_t v = a < 0 ? int16_t(~a) : a;
    int16_t n = 0;
    while (v < 0x4000) {
        v = int16_t(v << 1);
        ++n;
    }
    return n;
}

// ---- Transforms ------------------------------------------------------------------------------

const int16_t* const kAnalysisRotations[] = {a_cos_msin_2, a_cos_msin_4, a_cos_msin_8, a_cos_msin_16,
                                             a_cos_msin_32};
// Indexed by `table` in DctIv, which starts at the smallest joined span (20 values) and ends at
// the full 320. The order of the entries must follow that.
const int16_t* const kSynthesisRotations[] = {s_cos_msin_2, s_cos_msin_4, s_cos_msin_8, s_cos_msin_16,
                                              s_cos_msin_32};

// Splits the transform into 32 ten-point blocks by sum/difference butterflies (`first` and `rest`
// give the butterfly of the first and of the later stages), runs the ten-point core on each and
// joins the blocks again by rotation butterflies.
template <typename First, typename Rest>
void DctIv(const int16_t* input, int16_t* output, const int16_t* core, const int16_t* const* rotations,
           bool shiftRotations, First first, Rest rest) {
    // The stages read one buffer and write the other in turn, so no stage overwrites values it
    // still has to read. The input itself is not changed here.
    int16_t a[kDctLength], b[kDctLength];
    const int16_t* in = input;
    int16_t* out = a;
    for (int stage = 0; stage <= kDctLengthLog - 2; ++stage) {
        const int span = kDctLength >> stage;
        const int sets = 1 << stage;
        const int16_t* ip = in;
        int16_t* base = out;
        for (int s = 0; s < sets; ++s) {
            int16_t* low = base;
            base += span;
            int16_t* high = base;
            // Takes the input in consecutive pairs and writes the results from both ends of the
            // span inwards. In stage 0 the first pair goes to positions 0 and 319, the next to 1
            // and 318, until the pointers meet.
            do {
                int16_t vlow = *ip++;
                int16_t vhigh = *ip++;
                int16_t olow, ohigh;
                if (stage == 0)
                    first(vlow, vhigh, olow, ohigh);
                else
                    rest(vlow, vhigh, olow, ohigh);
                *low++ = olow;
                *--high = ohigh;
            } while (low < high);
        }
        in = out;
        out = out == a ? b : a;
    }
    // `in` holds the butterflied data; the cores write into the other buffer.
    int16_t* cur = const_cast<int16_t*>(in);
    int16_t* other = cur == a ? b : a;
    // Each block of ten is multiplied by the 10 x 10 core matrix, with the input index choosing
    // the row and the output index the column. The sum is kept in 32 bits and rounded once, since
    // rounding each term would change the result.
    for (int block = 0; block < (1 << (kDctLengthLog - 1)); ++block) {
        const int16_t* p = cur + block * kCoreSize;
        for (int k = 0; k < kCoreSize; ++k) {
            int32_t sum = 0;
            for (int i = 0; i < kCoreSize; ++i)
                sum = LMac(sum, p[i], core[i * kCoreSize + k]);
            other[block * kCoreSize + k] = Round(sum);
        }
    }
    // From here `cur` is the core output and `other` is free as scratch, which the rotation stages
    // below rely on.
    std::swap(cur, other);
    int table = 0;
    for (int stage = kDctLengthLog - 2; stage >= 0; --stage, ++table) {
        const int span = kDctLength >> stage;
        const int sets = 1 << stage;
        // The last stage writes straight into the caller's buffer; the earlier ones alternate
        // between the two local buffers.
        int16_t* dst = stage == 0 ? output : other;
        const int16_t* inBase = cur;
        int16_t* outBase = dst;
        for (int s = 0; s < sets; ++s) {
            const int16_t* inLow = inBase;
            const int16_t* inHigh = inLow + span / 2;
            inBase += span;
            int16_t* outLow = outBase;
            outBase += span;
            int16_t* outHigh = outBase;
            const int16_t* cs = rotations[table];
            // The synthesis tables need the sum doubled before rounding. Doing it after would lose
            // the lowest bit and the bit-exact match.
            auto rnd = [shiftRotations](int32_t sum) { return Round(shiftRotations ? LShl(sum, 1) : sum); };
            do {
                // Each pass consumes two values from the lower and two from the upper half of the
                // span and writes two at each end of the output. The signs differ between the even
                // and the odd pair, so the two cannot be merged into one loop body.
                int16_t lowEven = *inLow++, lowOdd = *inLow++;
                int16_t highEven = *inHigh++, highOdd = *inHigh++;
                int16_t cosEven = cs[0], msinEven = cs[1], cosOdd = cs[2], msinOdd = cs[3];
                cs += 4;
                int16_t outLowEven = rnd(LMac(LMac(0, cosEven, lowEven), Negate(msinEven), highEven));
                int16_t outHighEven = rnd(LMac(LMac(0, msinEven, lowEven), cosEven, highEven));
                int16_t outLowOdd = rnd(LMac(LMac(0, cosOdd, lowOdd), msinOdd, highOdd));
                int16_t outHighOdd = rnd(LMac(LMac(0, msinOdd, lowOdd), Negate(cosOdd), highOdd));
                *outLow++ = outLowEven;
                *--outHigh = outHighEven;
                *outLow++ = outLowOdd;
                *--outHigh = outHighOdd;
            } while (outLow < outHigh);
        }
        other = cur;
        cur = dst;
    }
}

// Adds the bias to `input` in place, so the caller's buffer is changed by the call.
void DctIvAnalysis(int16_t* input, int16_t* output) {
    for (int i = 0; i < kDctLength; ++i)
        input[i] = Add(input[i], anal_bias[i]);
    // Halving in 32 bits at every stage keeps sums and differences within 16 bits without
    // saturation. 30000 and 20000 give 25000 and 5000.
    auto halve = [](int16_t low, int16_t high, int16_t& olow, int16_t& ohigh) {
        olow = ExtractL(LShr(LAdd(low, high), 1));
        ohigh = ExtractL(LShr(LSub(low, high), 1));
    };
    DctIv(input, output, dct_core_a, kAnalysisRotations, false, halve, halve);
}

void DctIvSynthesis(const int16_t* input, int16_t* output) {
    // Position in the dither table. The first stage handles 160 pairs and uses two entries for
    // each, 320 in all. The count restarts with every call, so equal input gives equal output.
    int d = 0;
    auto dithered = [&d](int16_t low, int16_t high, int16_t& olow, int16_t& ohigh) {
        int16_t x = Add(low, dither[d++]);
        olow = ExtractL(LShr(LAdd(x, high), 1));
        x = Add(low, dither[d++]);
        // `high` is negated in 32 bits, where -32768 has an exact negative. The first stage alone
        // dithers and halves; `plain` works at full scale and relies on saturation.
        ohigh = ExtractL(LShr(LAdd(x, -int32_t(high)), 1));
    };
    auto plain = [](int16_t low, int16_t high, int16_t& olow, int16_t& ohigh) {
        olow = Add(low, high);
        ohigh = Add(low, Negate(high));
    };
    DctIv(input, output, dct_core_s, kSynthesisRotations, true, dithered, plain);
    for (int i = 0; i < kDctLength; ++i) {
        // The bias is added in 32 bits and the sum then limited to the 16-bit range, because
        // ExtractL would wrap.
        int32_t sum = LAdd(output[i], syn_bias_7khz[i]);
        if (LSub(sum, 32767) > 0)
            sum = 32767;
        if (LAdd(sum, 32768) < 0)
            sum = -32768;
        output[i] = ExtractL(sum);
    }
}

// Windows the old and new 320 samples, scales them and transforms them; gives the magnitude shift.
int16_t SamplesToCoefs(const int16_t* fresh, int16_t* history, int16_t* coefs) {
    // Folds 640 samples into 320 values. The first half comes from the previous frame, working
    // outwards from its middle (history[159] and history[160] give windowed[0]). The second half
    // comes from the new frame, working inwards from its ends (fresh[0] and fresh[319] give
    // windowed[160]).
    constexpr int half = kDctLength / 2;
    int16_t windowed[kDctLength];
    for (int i = 0; i < half; ++i) {
        int32_t acc = LMac(0, samples_to_rmlt_window[half - 1 - i], history[half - 1 - i]);
        acc = LMac(acc, samples_to_rmlt_window[half + i], history[half + i]);
        windowed[i] = Round(acc);
    }
    for (int i = 0; i < half; ++i) {
        int32_t acc = LMac(0, samples_to_rmlt_window[kDctLength - 1 - i], fresh[i]);
        acc = LMac(acc, Negate(samples_to_rmlt_window[i]), fresh[kDctLength - 1 - i]);
        windowed[half + i] = Round(acc);
    }
    // Must follow the windowing, which still needs the previous frame. The new samples become the
    // older half of the next call, so frames have to arrive in order.
    std::memcpy(history, fresh, kDctLength * sizeof(int16_t));

    int16_t peak = 0;
    for (int i = 0; i < kDctLength; ++i) {
        int16_t v = Abs(windowed[i]);
        if (Sub(v, peak) > 0)
            peak = v;
    }
    int16_t shift = 0;
    // Chooses a left shift that uses more of the 16-bit range in quiet frames. For a peak of 1000,
    // t is 18, NormS gives 10 and the shift is 4, raising the peak to 16000. A peak too small to
    // give a non-zero t takes the largest shift, 9. From 14000 up the shift stays 0.
    if (Sub(peak, 14000) < 0) {
        int16_t v = Sub(peak, 438) < 0 ? Add(peak, 1) : peak;
        int16_t t = ExtractL(LShr(LMult(v, 9587), 20));
        int16_t n = NormS(t);
        shift = n == 0 ? int16_t(9) : Sub(n, 6);
    }
    int32_t sum = 0;
    for (int i = 0; i < kDctLength; ++i)
        sum = LAdd(sum, Abs(windowed[i]));
    // When the sum of magnitudes divided by 128 exceeds the peak, the mean is above 0.4 of it.
    // Such dense frames get one bit more headroom, so a loud one can end up with a shift of -1.
    if (peak < LShr(sum, 7))
        shift = Sub(shift, 1);
    if (shift > 0) {
        for (int i = 0; i < kDctLength; ++i)
            windowed[i] = Shl(windowed[i], shift);
    } else if (shift < 0) {
        for (int i = 0; i < kDctLength; ++i)
            windowed[i] = Shr(windowed[i], Negate(shift));
    }
    DctIvAnalysis(windowed, coefs);
    return shift;
}

// Inverse transform with overlap-add against the 160 overlap samples.
void CoefsToSamples(const int16_t* coefs, int16_t* overlap, int16_t* out, int16_t shift) {
    constexpr int half = kDctLength / 2;
    int16_t fresh[kDctLength];
    DctIvSynthesis(coefs, fresh);
    // Undoes the scaling that goes with the coefficients: a positive shift divides, a negative one
    // multiplies with saturation. It comes before the overlap-add because `overlap` holds samples
    // already brought back to normal scale.
    if (shift > 0) {
        for (int i = 0; i < kDctLength; ++i)
            fresh[i] = Shr(fresh[i], shift);
    } else if (shift < 0) {
        for (int i = 0; i < kDctLength; ++i)
            fresh[i] = Shl(fresh[i], Negate(shift));
    }
    // The 320 outputs use just the first 160 new values, each half of the output combining them
    // with the 160 kept from the previous frame. One of the two is read backwards in each loop.
    // The left shift by 2 multiplies the windowed sum by four before rounding.
    const int16_t* win = rmlt_to_samples_window;
    for (int i = 0; i < half; ++i) {
        int32_t sum = LMac(0, win[i], fresh[half - 1 - i]);
        sum = LMac(sum, win[kDctLength - 1 - i], overlap[i]);
        out[i] = Round(LShl(sum, 2));
    }
    for (int i = 0; i < half; ++i) {
        int32_t sum = LMac(0, win[half + i], fresh[i]);
        sum = LMac(sum, Negate(win[half - 1 - i]), overlap[half - 1 - i]);
        out[half + i] = Round(LShl(sum, 2));
    }
    // The second half of the transform waits here for the next frame. Storing it earlier would
    // destroy the old overlap that both loops read.
    std::memcpy(overlap, fresh + half, half * sizeof(int16_t));
}

// ---- Categorisation (shared by encoder and decoder) -------------------------------------------

inline int16_t ClampCategory(int16_t j) {
    // Categories run from 0, the finest quantiser, to 7, which codes no vectors and leaves the
    // region to noise filling in the decoder.
    return j < 0 ? int16_t(0) : j > kCategories - 1 ? int16_t(kCategories - 1) : j;
}

// Binary search with steps 32, 16, 8, 4, 2, 1 for the largest offset, from -32 to 31, whose
// expected bits still reach `available` - 32. It relies on the expected bits not rising as the
// offset grows. If no tested offset qualifies, the answer stays -32.
int16_t CalcOffset(const int16_t* rms, int16_t available) {
    int16_t answer = -32, delta = 32;
    do {
        int16_t test = Add(answer, delta);
        int16_t bits = 0;
        for (int r = 0; r < kRegions; ++r)
            bits = Add(bits, expected_bits_table[ClampCategory(Shr(Sub(test, rms[r]), 1))]);
        if (Sub(bits, Sub(available, 32)) >= 0)
            answer = test;
        delta = Shr(delta, 1);
    } while (delta > 0);
    return answer;
}

void Categorize(int16_t available, const int16_t* rms, int16_t* categories, int16_t* balances) {
    // Bits above 320 count for five eighths, so 400 available bits are treated as 320 + 80 * 5 / 8
    // = 370.
    if (Sub(available, kDctLength) > 0) {
        available = Sub(available, kDctLength);
        available = ExtractL(LMult0(available, 5));
        available = Shr(available, 3);
        available = Add(available, kDctLength);
    }
    const int16_t offset = CalcOffset(rms, available);
    // A louder region gets a lower category: with offset 10, a power of 4 gives category 3, while
    // a power of 12 gives -1, clamped to 0. Encoder and decoder run this on the same powers and
    // bit count, so the categories need not be sent.
    for (int r = 0; r < kRegions; ++r)
        categories[r] = ClampCategory(Shr(Sub(offset, rms[r]), 1));

    int16_t expected = 0;
    for (int r = 0; r < kRegions; ++r)
        expected = Add(expected, expected_bits_table[categories[r]]);
    int16_t maxCats[kRegions], minCats[kRegions];
    std::memcpy(maxCats, categories, sizeof maxCats);
    std::memcpy(minCats, categories, sizeof minCats);
    // The list of moves grows from the middle outwards: moves that give bits go in below index 16,
    // moves that take bits from 16 up. Fifteen moves stay within indices 1 to 30.
    int16_t temp[2 * kControlPossibilities] = {};
    int16_t maxBits = expected, minBits = expected;
    int16_t maxPtr = kControlPossibilities, minPtr = kControlPossibilities;
    for (int j = 0; j < kControlPossibilities - 1; ++j) {
        // Compares the mean of the richest and the cheapest assignment with the budget, written as
        // a sum against twice the budget to avoid a division. The cheaper side is extended when
        // the mean is over the budget, the richer side otherwise.
        if (Sub(Add(maxBits, minBits), Shl(available, 1)) <= 0) {
            // Give a region more bits: the lowest-frequency best candidate.
            int16_t rawMin = 99, idx = 0;
            for (int r = 0; r < kRegions; ++r) {
                if (maxCats[r] > 0) {
                    int16_t v = Sub(Sub(offset, rms[r]), Shl(maxCats[r], 1));
                    if (Sub(v, rawMin) < 0) {
                        rawMin = v;
                        idx = int16_t(r);
                    }
                }
            }
            // Decremented before the store, whereas minPtr moves after it. The filled entries
            // therefore stay contiguous from maxPtr to minPtr - 1.
            maxPtr = Sub(maxPtr, 1);
            temp[maxPtr] = idx;
            maxBits = Sub(maxBits, expected_bits_table[maxCats[idx]]);
            maxCats[idx] = Sub(maxCats[idx], 1);
            maxBits = Add(maxBits, expected_bits_table[maxCats[idx]]);
        } else {
            // Take bits from a region: the highest-frequency best candidate.
            int16_t rawMax = -99, idx = 0;
            for (int r = kRegions - 1; r >= 0; --r) {
                if (Sub(minCats[r], kCategories - 1) < 0) {
                    int16_t v = Sub(Sub(offset, rms[r]), Shl(minCats[r], 1));
                    if (Sub(v, rawMax) > 0) {
                        rawMax = v;
                        idx = int16_t(r);
                    }
                }
            }
            temp[minPtr] = idx;
            minPtr = Add(minPtr, 1);
            minBits = Sub(minBits, expected_bits_table[minCats[idx]]);
            minCats[idx] = Add(minCats[idx], 1);
            minBits = Add(minBits, expected_bits_table[minCats[idx]]);
        }
    }
    // Hands out the richest assignment, together with the moves in the order that makes it
    // cheaper. Each entry names a region whose category goes up by one: first the raises are
    // undone, latest first, then the bit-saving moves follow. The control value says how many
    // entries to apply.
    std::memcpy(categories, maxCats, sizeof maxCats);
    for (int j = 0; j < kControlPossibilities - 1; ++j)
        balances[j] = temp[maxPtr++];
}

// ---- Encoder ---------------------------------------------------------------------------------

struct BitWriter {
    // A word is stored once all of its 16 bits are in. The frame sizes of 320, 480 and 640 bits
    // are multiples of 16, so filling the frame to capacity also stores the last word.
    int16_t* words;
    int capacity; // bits in the frame
    int used = 0;
    uint32_t acc = 0; // pending bits of the current word, MSB first
    void Put(uint32_t value, int count) {
        // Sends the highest bit first and drops whatever exceeds the frame capacity, so an
        // oversized frame is cut off instead of running into the next one.
        for (int i = count - 1; i >= 0 && used < capacity; --i) {
            acc = (acc << 1) | ((value >> i) & 1u);
            if (++used % 16 == 0) {
                words[used / 16 - 1] = int16_t(uint16_t(acc));
                acc = 0;
            }
        }
    }
    void FillOnes() {
        while (used < capacity)
            Put(1, 1);
    }
};

const int16_t* const kBitcounts[] = {mlt_sqvh_bitcount_category_0, mlt_sqvh_bitcount_category_1,
                                     mlt_sqvh_bitcount_category_2, mlt_sqvh_bitcount_category_3,
                                     mlt_sqvh_bitcount_category_4, mlt_sqvh_bitcount_category_5,
                                     mlt_sqvh_bitcount_category_6};
const uint16_t* const kCodes[] = {
    mlt_sqvh_code_category_0, mlt_sqvh_code_category_1, mlt_sqvh_code_category_2, mlt_sqvh_code_category_3,
    mlt_sqvh_code_category_4, mlt_sqvh_code_category_5, mlt_sqvh_code_category_6};
const int16_t* const kTrees[] = {mlt_decoder_tree_category_0, mlt_decoder_tree_category_1,
                                 mlt_decoder_tree_category_2, mlt_decoder_tree_category_3,
                                 mlt_decoder_tree_category_4, mlt_decoder_tree_category_5,
                                 mlt_decoder_tree_category_6};
// Number of valid vector indices per category. An index is a number in base max_bin + 1 with one
// digit per coefficient, which makes these sizes powers, for example 196 = 14 * 14.
constexpr int kCodeCount[] = {196, 100, 49, 625, 256, 243, 32};

// Region code bits: four 32-bit words per region, written from the region's first word on. A
// region longer than 128 bits runs on into the next region's words, as the standard's coder does.
constexpr int kRegionWords = 4 * 28 + 16;

// Quantises one region's coefficients with the category's step and codes the vectors.
int16_t VectorHuffman(int16_t category, int16_t powerIndex, const int16_t* mlt, uint32_t* wordsOut,
                      const uint32_t* wordsEnd) {
    const int16_t dim = vector_dimension[category];
    const int16_t vectors = number_of_vectors[category];
    const int16_t kmax = max_bin[category];
    const int16_t kmaxPlusOne = Add(kmax, 1);
    uint32_t current = 0;
    int16_t free = 32;
    int16_t regionBits = 0;

    // Builds the factor that turns a magnitude into a bin number from the category's step and the
    // region's power. The two lowest bits are split off into `lowBits`, so that the 16-bit factor
    // `inverse` does not lose that precision.
    int32_t acc = LMult(step_size_inverse_table[category], standard_deviation_inverse_table[powerIndex]);
    acc = LShr(acc, 1);
    acc = LAdd(acc, 4096);
    acc = LShr(acc, 13);
    const int16_t lowBits = int16_t(acc & 3);
    acc = LShr(acc, 2);
    const int16_t inverse = ExtractL(acc);

    for (int n = 0; n < vectors; ++n) {
        int16_t index = 0, signs = 0, nonZero = 0;
        for (int j = 0; j < dim; ++j) {
            int16_t k = Abs(*mlt);
            // The bin is (k * inverse + correction from lowBits + dead zone) >> 13. LMult doubles
            // its product, so the shift by 1 brings back the plain one.
            int32_t a = LShr(LMult(k, inverse), 1);
            int16_t low = int16_t(LMult(k, lowBits));
            low = int16_t(LShr(low, 1));
            low = int16_t(LAdd(low, int_dead_zone_low_bits[category]));
            low = int16_t(LShr(low, 2));
            a = LAdd(a, low);
            a = LAdd(a, int_dead_zone[category]);
            a = LShr(a, 13);
            k = ExtractL(a);
            if (k != 0) {
                // Non-zero coefficients add one sign bit each, 1 for positive, in coefficient
                // order. The decoder counts non-zero bins to know how many sign bits follow.
                nonZero = Add(nonZero, 1);
                signs = Shl(signs, 1);
                if (*mlt > 0)
                    signs = Add(signs, 1);
                if (Sub(k, kmax) > 0)
                    k = kmax;
            }
            if (k < 0)
                k = 0; // cannot happen with normalised regions; keeps the table index valid
            // Appends the bin as the next digit of the vector index. With 14 bin values, bins 3
            // and 5 give 3 * 14 + 5 = 47, which IndexToBins takes apart again.
            index = ExtractL(LShr(LMult(index, kmaxPlusOne), 1));
            index = Add(index, k);
            ++mlt;
        }
        if (index < 0 || index >= kCodeCount[category])
            index = 0;
        int32_t codeBits = kCodes[category][index];
        const int16_t count = Add(kBitcounts[category][index], nonZero);
        regionBits = Add(regionBits, count);
        // The signs go below the code word, so they are sent straight after it. `count` covers
        // both parts.
        codeBits = LAdd(int32_t(uint32_t(codeBits) << nonZero), signs);
        // With 5 bits free and 9 to store, j is -4: the top 5 bits complete the current word, the
        // other 4 start the next one and 28 remain free. On an exact fit `free` becomes 0, and the
        // full word is stored by the next code or after the loop.
        int16_t j = Sub(free, count);
        if (j >= 0) {
            current = uint32_t(LAdd(int32_t(current), int32_t(uint32_t(codeBits) << j)));
            free = j;
        } else {
            j = Negate(j);
            current = uint32_t(LAdd(int32_t(current), LShr(codeBits, j)));
            if (wordsOut < wordsEnd)
                *wordsOut++ = current;
            free = Sub(32, j);
            current = uint32_t(codeBits) << free;
        }
    }
    // Stores the last word, which may be partly filled. Its valid bits are at the top, where
    // EncodeFrame takes them according to the returned count.
    if (wordsOut < wordsEnd)
        *wordsOut = current;
    return regionBits;
}

struct EncoderState {
    int16_t bitsPerFrame;
    int16_t wordsPerFrame;
    int32_t size;
    // Address of the block itself, compared by FromHandle before the state is used.
    void* self;
    int32_t vectorised;
    // The previous frame's 320 samples, which form the older half of the next transform window.
    int16_t history[kDctLength];
};

void EncodeFrame(int16_t bitsPerFrame, int16_t* coefs, int16_t shift, int16_t* out) {
    int16_t power[kRegions];
    int16_t drpBits[kRegions + 1];
    uint16_t drpCodes[kRegions + 1];

    // Region powers.
    for (int r = 0; r < kRegions; ++r) {
        // Finds the region's energy on a scale where each step doubles it. The sum of squares is
        // shifted into 16 bits while powerShift counts the shifts, and a remainder above the
        // threshold rounds up. Twenty coefficients of 1000 sum to 20000000, which takes 9 shifts;
        // at shift 0 the index is 35 + 9 - 24 = 20.
        int32_t acc = 0;
        for (int j = 0; j < kRegionSize; ++j)
            acc = LMac0(acc, coefs[r * kRegionSize + j], coefs[r * kRegionSize + j]);
        int16_t powerShift = 0;
        while ((acc & 0x7fff0000) > 0) {
            acc = LShr(acc, 1);
            powerShift = Add(powerShift, 1);
        }
        while (LSub(acc, 32767) <= 0 && Add(powerShift, 15) >= 0) {
            acc = LShl(acc, 1);
            --powerShift;
        }
        acc = LShr(acc, 1);
        if (LSub(acc, 28963) >= 0) // square root of 2 times the region size
            powerShift = Add(powerShift, 1);
        // One bit of coefficient scaling is a factor of four in energy, two steps of the index.
        // Taking off twice the shift gives the power at the original level.
        int32_t v = LSub(powerShift, LShl(shift, 1));
        v = LAdd(35, v);
        v = LSub(v, kPowerNegatives);
        power[r] = ExtractL(v);
    }
    // Raise the valleys so that every peak can be reached by the differences.
    for (int r = kRegions - 2; r >= 0; --r) {
        // A rise of more than 11 between neighbours has no code, so the lower region is lifted:
        // powers 0 and 20 become 9 and 20. Going from the top region down lets one peak lift
        // several regions in a row.
        int16_t floor = Sub(power[r + 1], kDrpDiffMax);
        if (Sub(power[r], floor) < 0)
            power[r] = floor;
    }
    if (Sub(power[0], 1 - kEsfAdjust) < 0)
        power[0] = 1 - kEsfAdjust;
    if (Sub(power[0], 31 - kEsfAdjust) > 0)
        power[0] = 31 - kEsfAdjust;
    int16_t envelopeBits = 5;
    drpBits[0] = 5;
    drpCodes[0] = uint16_t(Add(power[0], kEsfAdjust));
    for (int r = 1; r < kRegions; ++r) {
        // Keeps each index within -15 to 24. DecodeCoefs rejects a frame with a power outside
        // these same limits.
        if (Sub(power[r], -8 - kEsfAdjust) < 0)
            power[r] = -8 - kEsfAdjust;
        if (Sub(power[r], 31 - kEsfAdjust) > 0)
            power[r] = 31 - kEsfAdjust;
    }
    for (int r = 1; r < kRegions; ++r) {
        // A drop steeper than 12 is cut to 12, and power[r] is rebuilt from the coded difference.
        // The next difference is then taken from the value the decoder will have, so errors do not
        // build up.
        int16_t j = Sub(power[r], power[r - 1]);
        if (Sub(j, kDrpDiffMin) < 0)
            j = kDrpDiffMin;
        j = Sub(j, kDrpDiffMin);
        power[r] = Add(Add(power[r - 1], j), kDrpDiffMin);
        envelopeBits = Add(envelopeBits, differential_region_power_bits[r * 24 + j]);
        drpBits[r] = differential_region_power_bits[r * 24 + j];
        drpCodes[r] = differential_region_power_codes[r * 24 + j];
    }

    // DecodeCoefs arrives at the same number by counting down the bits it has read. If the two
    // differed, the categories would differ too and the frame would be misread.
    const int16_t available = Sub(Sub(bitsPerFrame, envelopeBits), kControlBits);
    int16_t categories[kRegions];
    int16_t balances[kControlPossibilities - 1];
    Categorize(available, power, categories, balances);

    // Power indices in the scale of the shifted coefficients.
    const int16_t offset = Add(Shl(shift, 1), kPowerNegatives);
    // Done after Categorize, which needs the powers exactly as the decoder sees them. From here on
    // the indices describe the shifted coefficients and serve to select the quantiser scale.
    for (int r = 0; r < kRegions; ++r)
        power[r] = Add(power[r], offset);
    // Scale down regions too loud for the quantiser tables.
    for (int r = 0; r < kRegions; ++r) {
        // A power of 43 gives n = 2: the coefficients are divided by 4 and the index falls by 4 to
        // 39, so the two still match.
        int16_t n = Shr(Sub(power[r], 39), 1);
        if (n > 0) {
            int16_t* p = coefs + r * kRegionSize;
            for (int i = 0; i < kRegionSize; ++i) {
                int32_t a = LShl(p[i], 16);
                a = LAdd(a, 32768);
                a = LShr(a, n);
                a = LShr(a, 16);
                p[i] = ExtractL(a);
            }
            power[r] = Sub(power[r], Shl(n, 1));
        }
    }

    // Vector quantisation, with the categorisation control chosen to fit the frame.
    uint32_t regionWords[kRegionWords] = {};
    int16_t regionCounts[kRegions];
    int16_t total = 0;
    // Codes one region from its fixed starting word and records its bit count. It is called again
    // whenever the search below changes the region's category.
    auto code = [&](int r) {
        if (Sub(categories[r], kCategories - 1) < 0)
            regionCounts[r] = VectorHuffman(categories[r], power[r], coefs + r * kRegionSize,
                                            regionWords + 4 * r, regionWords + kRegionWords);
        else
            regionCounts[r] = 0;
    };
    int16_t control = 0;
    // Starts at the middle control value, 7, with the first seven moves already applied, so the
    // search can go either way.
    for (; control < Sub(Shr(kControlPossibilities, 1), 1); ++control)
        categories[balances[control]] = Add(categories[balances[control]], 1);
    for (int r = 0; r < kRegions; ++r) {
        code(r);
        total = Add(total, regionCounts[r]);
    }
    // While there is room, takes moves back, which gives regions finer categories. The last step
    // may overshoot the budget.
    while (Sub(total, available) < 0 && control > 0) {
        --control;
        int r = balances[control];
        categories[r] = Sub(categories[r], 1);
        total = Sub(total, regionCounts[r]);
        code(r);
        total = Add(total, regionCounts[r]);
    }
    // Applies moves again until the frame fits or control reaches 15. If it is still too long
    // then, BitWriter cuts it at the capacity, and DecodeCoefs accepts running out of bits at just
    // that control value.
    while (Sub(total, available) > 0 && Sub(control, kControlPossibilities - 1) < 0) {
        int r = balances[control];
        categories[r] = Add(categories[r], 1);
        total = Sub(total, regionCounts[r]);
        code(r);
        total = Add(total, regionCounts[r]);
        ++control;
    }

    // Frame: envelope, categorisation control, region codes, then ones.
    BitWriter w{out, bitsPerFrame};
    for (int r = 0; r < kRegions; ++r)
        w.Put(drpCodes[r], drpBits[r]);
    w.Put(uint32_t(control), kControlBits);
    for (int r = 0; r < kRegions && w.used < w.capacity; ++r) {
        int left = regionCounts[r];
        const uint32_t* p = regionWords + 4 * r;
        while (left > 0 && w.used < w.capacity && p < regionWords + kRegionWords) {
            int take = left < 32 ? left : 32;
            // The valid bits are at the top of each 32-bit word: for a region of 40 bits this
            // sends 32 from the first word and then the top 8 of the second.
            w.Put(*p++ >> (32 - take), take);
            left -= take;
        }
    }
    // The padding has to be ones, since DecodeCoefs treats a zero among the leftover bits as a
    // sign of a damaged frame.
    w.FillOnes();
}

// ---- Decoder ---------------------------------------------------------------------------------

struct BitReader {
    const int16_t* words;
    int wordCount;
    int position = 0; // bits read
    // Next() does not change this; the callers subtract what they read, and DecodeVectors and
    // DecodeCoefs judge by it whether the frame ran out.
    int16_t left = 0; // bits left in the frame, as the standard counts them
    int16_t Next() {
        int word = position >> 4;
        int bit = 15 - (position & 15);
        ++position;
        // Past the last word the reader supplies ones, the same value as the padding, instead of
        // reading outside the frame.
        if (word >= wordCount)
            return 1;
        return int16_t((uint16_t(words[word]) >> bit) & 1);
    }
};

struct Seeds {
    int16_t s[4];
    int16_t Next() {
        // Adds the newest and the oldest seed with 16-bit wrap-around, and one more if the result
        // is negative. Starting from four ones it gives 2, 3, 4, 5, 7. The exact sequence matters,
        // because it sets the signs of the noise.
        int16_t w = ExtractL(LAdd(s[0], s[3]));
        if (w & 0x8000)
            w = Add(w, 1);
        s[3] = s[2];
        s[2] = s[1];
        s[1] = s[0];
        s[0] = w;
        return w;
    }
};

struct DecoderState {
    int16_t bitsPerFrame;
    int16_t wordsPerFrame;
    int16_t oldShift;
    int16_t seeds[4];
    int32_t size;
    void* self;
    int32_t vectorised;
    // Coefficients of the last good frame, used once to cover a lost or bad one and then zeroed.
    int16_t oldCoefs[kDctLength];
    // Second half of the last inverse transform, waiting to be added into the next frame.
    int16_t overlap[kDctLength / 2];
};

inline int16_t TableAt(const int16_t* table, int size, int index) {
    // Damaged frames can produce indices outside the table; those read as 0.
    return index >= 0 && index < size ? table[index] : int16_t(0);
}

// Reads the envelope; gives the absolute power indices, the region deviations and the shift.
void DecodeEnvelope(BitReader& br, int16_t* power, int16_t* deviation, int16_t* shift) {
    int16_t index = 0;
    for (int i = 0; i < 5; ++i)
        index = Add(Shl(index, 1), br.Next());
    br.left = Sub(br.left, 5);
    int16_t diff[kRegions];
    // Five bits carry the first region's power plus 7, so a coded 20 means 13.
    diff[0] = Sub(index, kEsfAdjust);
    for (int r = 1; r < kRegions; ++r) {
        index = 0;
        // Walks the region's code tree one bit at a time. A positive entry is the next node; zero
        // or a negative entry ends the walk, and its negated value is the coded difference. With
        // the -12 added below, 12 means no change from the previous region.
        do {
            const int16_t* node = differential_region_power_decoder_tree + (r * 23 + index) * 2;
            index = br.Next() == 0 ? node[0] : node[1];
            br.left = Sub(br.left, 1);
        } while (index > 0);
        diff[r] = Negate(index);
    }
    power[0] = diff[0];
    for (int r = 1; r < kRegions; ++r)
        power[r] = ExtractL(LAdd(LAdd(power[r - 1], diff[r]), kDrpDiffMin));

    // Picks the scale at which the coefficients are rebuilt, independent of the encoder's shift,
    // which is not sent.
    int16_t sum = 0, maxIndex = 0;
    for (int r = 0; r < kRegions; ++r) {
        int16_t i = ExtractL(LAdd(power[r], kPowerNegatives));
        if (Sub(i, maxIndex) > 0)
            maxIndex = i;
        sum = Add(sum, TableAt(int_region_standard_deviation_table, 64, i));
    }
    int16_t i = 9;
    // Starts at 9 and gives up one bit per round until the deviations sum to less than 8 and the
    // largest index is at most 28. A sum of 20 with a largest index of 20 takes two rounds (10,
    // then 5) and ends at 7. The lowest result is -1.
    while (i >= 0 && (Sub(sum, 8) >= 0 || Sub(maxIndex, 28) > 0)) {
        i = Sub(i, 1);
        sum = Shr(sum, 1);
        maxIndex = Sub(maxIndex, 2);
    }
    *shift = i;
    const int16_t offset = int16_t(kPowerNegatives + i * 2);
    for (int r = 0; r < kRegions; ++r)
        deviation[r] = TableAt(int_region_standard_deviation_table, 64, ExtractL(LAdd(power[r], offset)));
}

// Splits a vector index into its coefficients' bins; gives the number of non-zero bins.
int16_t IndexToBins(int16_t index, int16_t* bins, int16_t category) {
    int16_t nonZero = 0;
    int16_t p = index;
    const int16_t plusOne = Add(max_bin[category], 1);
    const int16_t inverse = max_bin_plus_one_inverse[category];
    for (int j = vector_dimension[category] - 1; j >= 0; --j) {
        // Divides by the number of bin values through a Q15 reciprocal; the remainder is the bin.
        // The last coefficient comes out first, hence the backward loop: 47 with 14 bin values
        // gives 5, then 3.
        int16_t q = Mult(p, inverse);
        bins[j] = Sub(p, ExtractL(LMult0(q, plusOne)));
        p = q;
        if (bins[j] != 0)
            nonZero = Add(nonZero, 1);
    }
    return nonZero;
}

void FillNoise(Seeds& seeds, int16_t* p, int16_t level, bool onlyZeros) {
    const int16_t neg = Negate(level);
    for (int half = 0; half < 2; ++half) {
        // One random word serves ten coefficients, its lowest bit choosing the sign. A coefficient
        // that is skipped does not use up a bit, so the signs depend on which ones are zero.
        int16_t random = seeds.Next();
        for (int j = 0; j < 10; ++j, ++p) {
            if (onlyZeros && *p != 0)
                continue;
            *p = (random & 1) == 0 ? neg : level;
            random = Shr(random, 1);
        }
    }
}

void DecodeVectors(BitReader& br, Seeds& seeds, const int16_t* deviation, int16_t* categories,
                   int16_t* coefs) {
    bool ranOut = false;
    for (int r = 0; r < kRegions; ++r) {
        int16_t category = categories[r];
        int16_t* out = coefs + r * kRegionSize;
        const int16_t std = deviation[r];
        if (Sub(category, 7) < 0) {
            const int16_t* tree = kTrees[category];
            const int16_t dim = vector_dimension[category];
            const int16_t vectors = number_of_vectors[category];
            for (int n = 0; n < vectors; ++n) {
                int16_t index = 0;
                do {
                    // Tested before each bit, so a code that runs past the end of the frame is
                    // abandoned rather than completed from padding.
                    if (br.left <= 0) {
                        ranOut = true;
                        break;
                    }
                    int16_t bit = br.Next();
                    index = tree[index * 2 + bit];
                    br.left = Sub(br.left, 1);
                } while (index > 0);
                if (ranOut)
                    break;
                index = Negate(index);
                int16_t bins[5];
                const int16_t signCount = IndexToBins(index, bins, category);
                // The signs have to be complete as well. If they are not, the vector is dropped
                // before anything is written to the output.
                if (Sub(br.left, signCount) < 0) {
                    ranOut = true;
                    break;
                }
                int16_t signs = 0, bit = 0;
                if (signCount != 0) {
                    for (int j = 0; j < signCount; ++j) {
                        signs = Add(Shl(signs, 1), br.Next());
                        br.left = Sub(br.left, 1);
                    }
                    // The first sign read belongs to the first non-zero coefficient and sits
                    // highest in `signs`. With three signs the mask starts at 4 and moves down.
                    bit = Shl(1, Sub(signCount, 1));
                }
                for (int j = 0; j < dim; ++j) {
                    // The bin selects a centroid for the category, scaled by the region's
                    // deviation. The sign is applied afterwards, with 0 meaning negative.
                    int16_t v = ExtractL(LShr(LMult0(std, mlt_quant_centroid[category * 16 + bins[j]]), 12));
                    if (v != 0) {
                        if ((signs & bit) == 0)
                            v = Negate(v);
                        bit = Shr(bit, 1);
                    }
                    *out++ = v;
                }
            }
            if (ranOut) {
                // The rest of this region and every later region get noise only.
                for (int j = r + 1; j < kRegions; ++j)
                    categories[j] = 7;
                // Moving `out` back to the start of the region makes the noise overwrite the
                // vectors already decoded there.
                category = 7;
                out = coefs + r * kRegionSize;
            }
        }
        // In these coarse categories many bins are zero, so noise goes into the zero coefficients
        // and the decoded ones stay.
        if (category == 5 || category == 6)
            FillNoise(seeds, coefs + r * kRegionSize, Mult(std, noise_fill_factor[category - 5]), true);
        if (category == 7)
            FillNoise(seeds, out, Mult(std, noise_fill_factor[2]), false);
    }
    // When the bits ended inside a code, `left` goes from 0 to -1, which lets DecodeCoefs tell an
    // overrun from a frame that ended exactly.
    if (ranOut)
        br.left = Sub(br.left, 1);
}

// Decodes one frame's coefficients; gives false when the frame fails the standard's checks.
bool DecodeCoefs(BitReader& br, Seeds& seeds, int16_t* coefs, int16_t* shift) {
    int16_t power[kRegions], deviation[kRegions];
    DecodeEnvelope(br, power, deviation, shift);
    int16_t control = 0;
    for (int i = 0; i < kControlBits; ++i)
        control = Add(Shl(control, 1), br.Next());
    br.left = Sub(br.left, kControlBits);
    int16_t categories[kRegions], balances[kControlPossibilities - 1];
    // Has to run at this point, when `left` is down by the envelope and control bits and no more,
    // to match the encoder's call.
    Categorize(br.left, power, categories, balances);
    // Applies as many of the prepared moves as the encoder settled on, each making one region
    // coarser.
    for (int i = 0; i < control; ++i)
        categories[balances[i]] = Add(categories[balances[i]], 1);
    for (int r = 0; r < kRegions; ++r)
        categories[r] = ClampCategory(categories[r]);
    DecodeVectors(br, seeds, deviation, categories, coefs);

    bool good = true;
    // Leftover bits must all be ones, as the encoder writes them. Running out is an error unless
    // control is 15, where the encoder had no cheaper choice left and may have cut the frame.
    if (br.left > 0) {
        while (br.left > 0) {
            if (br.Next() == 0)
                good = false;
            br.left = Sub(br.left, 1);
        }
    } else if (Sub(control, kControlPossibilities - 1) < 0 && br.left < 0) {
        good = false;
    }
    // The accepted range, -15 to 24, is the one the encoder clamps to. The sum of coded
    // differences can leave it when bits are damaged.
    for (int r = 0; r < kRegions; ++r) {
        int32_t v = LAdd(power[r], kEsfAdjust);
        if (LSub(v, 31) > 0 || LAdd(v, 8) < 0)
            good = false;
    }
    return good;
}

bool ValidRate(int rate) {
    return rate == 16000 || rate == 24000 || rate == 32000;
}

bool CheckParam(G7221InitParam* param, int required) {
    if (param->stateSize < required || param->stateSize == 0 || param->state == nullptr) {
        std::fputs("buffer alloced is samll!\n", stdout);
        return false;
    }
    if (!ValidRate(param->bitrate)) {
        std::puts("Error: bitrate must be 16000 or 24000 or 32000");
        return false;
    }
    return true;
}

// Callers allocate by the public constants, so a state that outgrows its constant has to stop the
// build.
static_assert(sizeof(DecoderState) <= kG7221DecoderStateSize);
static_assert(sizeof(EncoderState) <= kG7221EncoderStateSize);

template <typename State> State* FromHandle(void* handle) {
    // Null and alignment are tested before the block is read. The self pointer then has to match
    // the address, so a block that was never set up, or a state copied elsewhere, is refused.
    if (handle == nullptr || reinterpret_cast<uintptr_t>(handle) % alignof(State) != 0)
        return nullptr;
    auto* s = static_cast<State*>(handle);
    return s->self == handle ? s : nullptr;
}

} // namespace

void DecodeFrame(void* handle, const int16_t* words, bool lost, int16_t* pcm, bool clearLowBits) {
    auto* st = FromHandle<DecoderState>(handle);
    if (st == nullptr)
        return;
    int16_t coefs[kDctLength] = {};
    int16_t shift = 0;
    bool good = false;
    if (!lost) {
        BitReader br{words, st->wordsPerFrame};
        br.left = st->bitsPerFrame;
        Seeds seeds{{st->seeds[0], st->seeds[1], st->seeds[2], st->seeds[3]}};
        good = DecodeCoefs(br, seeds, coefs, &shift);
        // The seeds are saved even if the frame proves bad, so the noise sequence moves on by what
        // was drawn. A frame reported as lost leaves them as they were.
        std::memcpy(st->seeds, seeds.s, sizeof st->seeds);
    }
    if (good) {
        std::memcpy(st->oldCoefs, coefs, kValidCoefs * sizeof(int16_t));
        st->oldShift = shift;
    } else {
        // Lost or bad: repeat the previous frame once, then silence.
        std::memcpy(coefs, st->oldCoefs, kValidCoefs * sizeof(int16_t));
        std::memset(st->oldCoefs, 0, kValidCoefs * sizeof(int16_t));
        shift = st->oldShift;
        st->oldShift = 0;
    }
    for (int i = kValidCoefs; i < kDctLength; ++i)
        coefs[i] = 0;
    // Runs for lost frames too: it plays out the stored overlap and replaces it, so a caller has
    // to pass each missing frame through here to keep the timing.
    CoefsToSamples(coefs, st->overlap, pcm, shift);
    // Rounds down to a multiple of 4, so 7 becomes 4 and -1 becomes -4.
    if (clearLowBits)
        for (int i = 0; i < kDctLength; ++i)
            pcm[i] = int16_t(pcm[i] & ~3);
}

} // namespace g7221

using namespace g7221;

int G7221CpuFeatures() {
    // The position in this array is the bit number in the result, so the order must not change.
    static const DWORD bits[4] = {PF_MMX_INSTRUCTIONS_AVAILABLE, PF_XMMI_INSTRUCTIONS_AVAILABLE,
                                  PF_XMMI64_INSTRUCTIONS_AVAILABLE, PF_3DNOW_INSTRUCTIONS_AVAILABLE};
    int word = 0;
    for (int i = 0; i < 4; ++i)
        if (IsProcessorFeaturePresent(bits[i]))
            word |= 1 << i;
    return word;
}

int G7221DecoderQuery(G7221InitParam* param) {
    if (param == nullptr)
        return 0;
    param->cpuFeatures = G7221CpuFeatures();
    // Overwrites whatever size was there. A caller with a larger block has to set stateSize again
    // after the query.
    param->stateSize = kG7221DecoderStateSize;
    return param->cpuFeatures;
}

int G7221EncoderQuery(G7221InitParam* param) {
    if (param == nullptr)
        return 0;
    param->cpuFeatures = G7221CpuFeatures();
    param->stateSize = kG7221EncoderStateSize;
    return param->cpuFeatures;
}

void* G7221DecoderInit(G7221InitParam* param) {
    if (param == nullptr || !CheckParam(param, kG7221DecoderStateSize))
        return nullptr;
    if (reinterpret_cast<uintptr_t>(param->state) % alignof(DecoderState) != 0)
        return nullptr;
    // Clears stateSize bytes, not just the structure, so the size given must not exceed the block.
    std::memset(param->state, 0, size_t(param->stateSize));
    auto* st = new (param->state) DecoderState{};
    st->self = param->state;
    st->size = param->stateSize;
    // There are 50 frames of 320 samples in a second: 16000 bit/s gives 320 bits, or 20 words, per
    // frame.
    st->bitsPerFrame = int16_t(param->bitrate / 50);
    st->wordsPerFrame = int16_t(st->bitsPerFrame / 16);
    st->vectorised = (param->cpuFeatures & 2) != 0;
    // Seeds of zero would give zero forever, as each new value is a sum of two old ones.
    for (auto& s : st->seeds)
        s = 1;
    return param->state;
}

void* G7221EncoderInit(G7221InitParam* param) {
    if (param == nullptr || !CheckParam(param, kG7221EncoderStateSize))
        return nullptr;
    if (reinterpret_cast<uintptr_t>(param->state) % alignof(EncoderState) != 0)
        return nullptr;
    // The zeroed history makes the first frame be windowed together with silence.
    std::memset(param->state, 0, size_t(param->stateSize));
    auto* st = new (param->state) EncoderState{};
    st->self = param->state;
    st->size = param->stateSize;
    st->bitsPerFrame = int16_t(param->bitrate / 50);
    st->wordsPerFrame = int16_t(st->bitsPerFrame / 16);
    st->vectorised = (param->cpuFeatures & 2) != 0;
    return param->state;
}

int G7221Encode(void* handle, const int16_t* pcm, int pcmBytes, int16_t* coded, int* codedBytes) {
    if (codedBytes != nullptr)
        *codedBytes = 0;
    auto* st = FromHandle<EncoderState>(handle);
    if (st == nullptr)
        return 0;
    if (pcmBytes < 0 || pcmBytes % kG7221FrameBytes != 0) {
        std::printf("input pcm data size (%d) is not allign by audio frame (640 bytes)! \n", pcmBytes);
        return 0;
    }
    const int frames = pcmBytes / kG7221FrameBytes;
    for (int f = 0; f < frames; ++f) {
        int16_t coefs[kDctLength];
        // Each call leaves its samples in the history for the next, so the loop order is part of
        // the result. Three frames at 24000 bit/s give 3 * 30 words, reported as 180 bytes.
        int16_t shift = SamplesToCoefs(pcm + f * kDctLength, st->history, coefs);
        EncodeFrame(st->bitsPerFrame, coefs, shift, coded + f * st->wordsPerFrame);
    }
    if (codedBytes != nullptr)
        *codedBytes = frames * 2 * st->wordsPerFrame;
    return 1;
}

int G7221Decode(void* handle, const int16_t* coded, int codedBytes, int16_t* pcm, int pcmCapacity,
                int* pcmBytes) {
    if (pcmBytes != nullptr)
        *pcmBytes = 0;
    auto* st = FromHandle<DecoderState>(handle);
    if (st == nullptr)
        return 0;
    // At 16000 bit/s a frame takes 40 bytes, so 100 bytes hold two frames. A negative or too small
    // count gives no frames, and the call still returns 1 with 0 bytes reported.
    int frames = codedBytes > 0 ? codedBytes / (2 * st->wordsPerFrame) : 0;
    const int room = pcmCapacity > 0 ? pcmCapacity / kG7221FrameBytes : 0;
    if (frames > room)
        frames = room;
    for (int f = 0; f < frames; ++f)
        DecodeFrame(handle, coded + f * st->wordsPerFrame, false, pcm + f * kDctLength);
    if (pcmBytes != nullptr)
        *pcmBytes = frames * kG7221FrameBytes;
    return 1;
}
