// Adaptive echo canceller: removes from a primary signal y what a reference signal x explains,
// with a 256-tap FIR filter updated every 16 samples, level trackers, a double-talk hold-off, a
// step size that falls after convergence and a residual-echo attenuator. Its time rules count
// 8000 samples as one second.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>

// Ring of 32-bit floats; Get(0) is the newest value, Get(-k) the one k steps older.
class CCircBuffer {
public:
    CCircBuffer() = default;
    ~CCircBuffer();
    CCircBuffer(const CCircBuffer&) = delete;
    CCircBuffer& operator=(const CCircBuffer&) = delete;

    void allocate_cc(int size);
    int Push(double value);
    float Get(int k) const { return m_data[k < 0 && m_pos + k < 0 ? m_pos + k + m_size : m_pos + k]; }
    float Current() const { return m_data[m_pos]; }
    void Release();
    bool Valid() const { return m_data != nullptr; }

private:
    int m_pos = -1;
    int m_size = 0;
    float* m_data = nullptr;
};

class CEchoCanceller {
public:
    CEchoCanceller() = default;
    ~CEchoCanceller();
    CEchoCanceller(const CEchoCanceller&) = delete;
    CEchoCanceller& operator=(const CEchoCanceller&) = delete;

    // Sets the constants, allocates the histories and clears the weights; false when an
    // allocation failed (the canceller must not be used then).
    bool Init();
    // One sample: x the reference, y the primary input, both about +-1 at full scale.
    double Process(double x, double y);
    static int16_t ToSample(double v);

private:
    double* m_weights = nullptr;
    int m_n = 0;
    double m_convergenceTime = 0;
    int m_taps = 256;
    int m_block = 16;
    double m_initialStep = 0;
    double m_step = 0;
    double m_decayTime = 1.0;
    int m_converging = 1;
    double m_ax = 0, m_ae = 0, m_ay = 0, m_b = 0;
    double m_levelFloor = 0;
    int m_holdLength = 600;
    double m_thresholdDb = -12;
    CCircBuffer m_x, m_y, m_e, m_e2, m_p;
    double m_lx = 0, m_le = 0, m_ly = 0;
    int m_hold = 0;
};

// Canceller input scale: 16-bit PCM times this is about +-1.
constexpr double kEchoSampleScale = 0.000030518509;
