// The echo canceller against a second, independent transcription of its rules: the reference below
// keeps whole histories in plain vectors (indexed by sample number) instead of rings.
#include "audio/EchoCanceller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class Reference {
public:
    // Takes one far-end sample x and one near-end sample y and returns what is left of y. The
    // order of the steps is part of the rules: the filter uses the weights from before this
    // sample's update, and norm uses farLevel and hold as the previous sample left them.
    double Step(double x, double y) {
        xs.push_back(float(x));
        ys.push_back(float(y));
        const long t = long(xs.size()) - 1;
        // Samples from before the start count as zero, so the filter needs no warm-up case.
        auto xAt = [&](long k) { return t - k >= 0 ? double(xs[size_t(t - k)]) : 0.0; };
        double filtered = 0;
        for (int i = 0; i < 256; ++i)
            filtered += xAt(i) * w[size_t(i)];
        double err = double(ys.back()) - filtered;
        es.push_back(float(err));
        nearLevel = std::abs(double(ys.back())) / 32 + (1 - 1.0 / 32) * nearLevel;
        const double lastPeak = peaks.empty() ? 0.0 : double(peaks.back());
        peaks.push_back(float(std::abs(double(xs.back())) / 32 + (1 - 1.0 / 32) * lastPeak));
        // During a hold the step is not scaled by the far-end level.
        const double norm = hold > 0 ? 1.0 : farLevel * farLevel;
        // The step is constant until convergence and for five seconds of 8000 samples after it,
        // then decays towards a floor. With convergedAt 1 and n 56000, the exponent is -(7 - 5 -
        // 1), giving about 0.37 / 8192.
        if (convergedAt == 0)
            step = 1.0 / 8192;
        else if (double(n) > (convergedAt + 5) * 8000)
            step = std::max(1.0 / 131072, std::exp(-(double(n) / 8000 - 5 - convergedAt)) / 8192);
        // The cap matters for a quiet far end: at the floor level of 1/32768, step / norm would be
        // 131072.
        const double mu = std::min(1.0, step / norm);
        errLevel = std::abs(double(es.back())) / 128 + (1 - 1.0 / 128) * errLevel;
        // The floor keeps the divisions by farLevel finite during silence.
        farLevel = std::max(1.0 / 32768, std::abs(double(xs.back())) / 128 + (1 - 1.0 / 128) * farLevel);
        double g = 0;
        for (size_t k = 0; k < 256 && k < peaks.size(); ++k)
            g = std::max(g, double(peaks[peaks.size() - 1 - k]));
        // Near-end talk is assumed when the near level exceeds a fifth of the highest far peak
        // among the last 256: a peak of 0.4 sets the limit at 0.08. Each such sample restarts the
        // hold of 600 samples, which stops adaptation and suppression.
        if (g * 0.2 < nearLevel)
            hold = 600;
        else if (hold > 0)
            hold--;
        // Weights change only on every sixteenth sample, each by the correlation of the last 16
        // errors with the far end i samples earlier.
        if (hold == 0 && n % 16 == 0) {
            for (int i = 0; i < 256; ++i) {
                double acc = 0;
                for (int j = 0; j < 16; ++j) {
                    const long te = long(es.size()) - 1 - j;
                    acc += (te >= 0 ? double(es[size_t(te)]) : 0.0) * xAt(j + i);
                }
                w[size_t(i)] += mu * acc;
            }
        }
        if (converging && farLevel / errLevel < 0.01) {
            convergedAt = double(n) / 8000;
            converging = false;
        }
        if (hold == 0) {
            const double ratio = errLevel / farLevel;
            // Suppresses a small residual further: a ratio of 0.01 scales err by about 0.08. The
            // lower limit also skips a ratio of zero, whose logarithm is minus infinity. The
            // history in es already holds the unsuppressed error, so adaptation is unaffected.
            if (double(float(std::pow(10.0, -1.2))) > ratio && 10 * std::log(ratio) > -70)
                err *= std::pow(10.0, (-0.25 * std::log(ratio) - 0.6) * (-20) / 10);
        }
        n++;
        return err;
    }

private:
    std::vector<float> xs, ys, es, peaks;
    std::vector<double> w = std::vector<double>(256, 0.0);
    double nearLevel = 0, farLevel = 1.0 / 32768, errLevel = 0, step = 1.0 / 8192, convergedAt = 0;
    bool converging = true;
    int hold = 0;
    long n = 0;
};

// Far-end speech-like signal and its echo (delayed, filtered, attenuated) plus near-end talk.
struct Signal {
    const char* name;
    double echoGain;
    int delay;
    double nearAmplitude;
    int length;
};

TEST(EchoCanceller, MatchesIndependentTranscription) {
    const Signal cases[] = {
        {"echo only", 0.5, 12, 0.0, 20000},
        {"quiet echo", 0.05, 40, 0.0, 12000},
        {"double talk", 0.4, 7, 0.3, 12000},
        {"no far end", 0.0, 0, 0.2, 4000},
    };
    for (const Signal& c : cases) {
        SCOPED_TRACE(c.name);
        CEchoCanceller canceller;
        ASSERT_TRUE(canceller.Init());
        Reference reference;
        std::vector<double> x(size_t(c.length));
        uint32_t seed = 12345;
        for (int i = 0; i < c.length; ++i) {
            seed = seed * 1103515245u + 12345u;
            const double noise = (double((seed >> 8) & 0xFFFF) / 32768.0 - 1.0) * 0.3;
            x[size_t(i)] = c.echoGain == 0 ? 0.0 : std::sin(i * 0.07) * 0.4 * std::sin(i * 0.0011) + noise;
        }
        for (int i = 0; i < c.length; ++i) {
            double echo = 0;
            // Both taps need an index of at least zero: with delay 12 the echo starts at i = 13,
            // from x[1] and x[0].
            if (i >= c.delay + 1)
                echo = c.echoGain * (0.7 * x[size_t(i - c.delay)] + 0.3 * x[size_t(i - c.delay - 1)]);
            // Near-end talk alternates in stretches of 2000 samples, silent first, so holds both
            // begin and run out.
            const double y = echo + c.nearAmplitude * std::sin(i * 0.031) * (((i / 2000) % 2) ? 1 : 0);
            const double a = canceller.Process(x[size_t(i)], y);
            const double b = reference.Step(x[size_t(i)], y);
            // Exact equality is intended. State carries over from sample to sample, so the first
            // difference is the useful one.
            ASSERT_EQ(a, b) << "sample " << i;
            ASSERT_EQ(CEchoCanceller::ToSample(a), CEchoCanceller::ToSample(b));
        }
    }
}

TEST(EchoCanceller, SilentReferenceGivesPrimaryRoundedToFloat) {
    CEchoCanceller canceller;
    ASSERT_TRUE(canceller.Init());
    for (int i = 0; i < 3000; ++i) {
        // The offset makes even the first sample non-zero. With a silent far end any near level
        // starts a hold, so no suppression alters the result.
        const double y = std::sin(i * 0.013) * 0.7 + 1e-9;
        ASSERT_EQ(canceller.Process(0.0, y), double(float(y))) << i;
    }
}

TEST(EchoCanceller, EchoIsReduced) {
    CEchoCanceller canceller;
    ASSERT_TRUE(canceller.Init());
    uint32_t seed = 7;
    std::vector<double> x(40000);
    double inEnergy = 0, outEnergy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        x[i] = (double(seed >> 16) / 32768.0 - 1.0) * 0.5;
        const double y = i >= 5 ? 0.1 * x[i - 5] : 0.0;
        const double e = canceller.Process(x[i], y);
        // The first 30000 samples are left for adaptation; only the rest is measured.
        if (i >= 30000) {
            inEnergy += y * y;
            outEnergy += e * e;
        }
    }
    EXPECT_LT(outEnergy, inEnergy / 10);
}

TEST(EchoCanceller, ToSample) {
    const struct {
        double in;
        // The scale is 32767 with truncation towards zero: 0.25 gives 8191.75, hence 8191. Input
        // is limited to the range -1 to 1, so the lowest result is -32767.
        int16_t out;
    } cases[] = {{1.5, 32767}, {-1.5, -32767}, {0.00001, 0}, {-0.5, -16383}, {1.0, 32767}, {0.25, 8191}};
    for (const auto& c : cases)
        EXPECT_EQ(CEchoCanceller::ToSample(c.in), c.out) << c.in;
}

} // namespace
