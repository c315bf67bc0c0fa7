/*
 * Predicts the echo in each primary sample by filtering the reference history, subtracts it and
 * adapts the weights from the remaining error. Init must have returned true before Process is
 * called, once per sample pair in time order, since the rings, levels and counters carry over.
 */
#include "audio/EchoCanceller.h"

#include "platform/win32/system.h"

#include <cmath>
#include <new>

CCircBuffer::~CCircBuffer() {
    Release();
}

void CCircBuffer::allocate_cc(int size) {
    delete[] m_data;
    m_pos = 0;
    m_size = size;
    m_data = new (std::nothrow) float[size_t(size)]();
    if (m_data == nullptr)
        OutputDebugString("QV-TRACE allocate_cc new buf_d Failed !");
}

int CCircBuffer::Push(double value) {
    m_pos = m_pos + 1 >= m_size ? 0 : m_pos + 1;
    m_data[m_pos] = float(value);
    return m_pos;
}

void CCircBuffer::Release() {
    m_pos = -1;
    m_size = 0;
    delete[] m_data;
    m_data = nullptr;
}

CEchoCanceller::~CEchoCanceller() {
    delete[] m_weights;
}

bool CEchoCanceller::Init() {
    m_taps = 256;
    m_block = 16;
    m_initialStep = std::ldexp(1.0, -13);
    m_step = m_initialStep;
    m_decayTime = 1.0;
    m_converging = 1;
    m_ax = std::ldexp(1.0, -7);
    m_ae = std::ldexp(1.0, -7);
    m_ay = std::ldexp(1.0, -5);
    m_b = std::ldexp(1.0, -5);
    m_levelFloor = std::ldexp(1.0, -15);
    m_holdLength = 600;
    m_thresholdDb = -12;
    // The weight update reads back to Get(-270), 15 + 255 steps, so 256 entries would not do.
    m_x.allocate_cc(m_taps + m_block);
    m_y.allocate_cc(m_taps + m_block);
    m_e.allocate_cc(m_block);
    m_e2.allocate_cc(m_block);
    m_p.allocate_cc(m_taps);
    delete[] m_weights;
    m_weights = new (std::nothrow) double[size_t(m_taps)]();
    if (m_weights == nullptr) {
        OutputDebugString("QV-TRACE allocate_cc new a_d Failed !");
        return false;
    }
    m_n = 0;
    m_convergenceTime = 0;
    // Starts at the floor, not 0, because Process divides by this level.
    m_lx = m_levelFloor;
    m_le = 0;
    m_ly = 0;
    m_hold = 0;
    return m_x.Valid() && m_y.Valid() && m_e.Valid() && m_e2.Valid() && m_p.Valid();
}

double CEchoCanceller::Process(double x, double y) {
    m_x.Push(x);
    m_y.Push(y);
    double s = 0;
    for (int i = 0; i < m_taps; ++i)
        s += m_x.Get(-i) * m_weights[i];
    double e = m_y.Current() - s;
    m_e.Push(e);
    m_e2.Push(m_e.Current());
    m_ly = std::fabs(m_y.Current()) * m_ay + (1 - m_ay) * m_ly;
    m_p.Push(std::fabs(m_x.Current()) * m_ay + (1 - m_b) * m_p.Current());

    // The normaliser uses the far-end level of the previous sample.
    double p = m_hold > 0 ? 1.0 : m_lx * m_lx;
    // The step stays at 2^-13 until 5 s after the recorded time, then decays by e per second and
    // reaches the 2^-17 limit about 2.8 s later.
    if (m_convergenceTime == 0) {
        m_step = m_initialStep;
    } else if (m_n > (m_convergenceTime + 5) * 8000) {
        m_step = std::exp(-(m_n / 8000.0 - 5 - m_convergenceTime) / m_decayTime) * m_initialStep;
        if (m_step < std::ldexp(1.0, -17))
            m_step = std::ldexp(1.0, -17);
    }
    double m = m_step / p;
    if (m > 1)
        m = 1;

    m_le = std::fabs(m_e.Current()) * m_ae + (1 - m_ae) * m_le;
    m_lx = std::fabs(m_x.Current()) * m_ax + (1 - m_ax) * m_lx;
    if (m_lx < m_levelFloor)
        m_lx = m_levelFloor;

    double peak = 0;
    for (int i = 0; i < m_taps; ++i)
        if (m_p.Get(-i) > peak)
            peak = m_p.Get(-i);
    // Primary level above a fifth of the recent reference peak freezes adaptation for 600 samples,
    // 75 ms at 8000 per second.
    if (0.2 * peak < m_ly)
        m_hold = m_holdLength;
    else if (m_hold > 0)
        --m_hold;

    // Each weight moves by its correlation of the last 16 errors with the reference.
    if (m_hold == 0 && m_n % m_block == 0) {
        for (int i = 0; i < m_taps; ++i) {
            double sum = 0;
            for (int j = 0; j < m_block; ++j)
                sum += double(m_e2.Get(-j)) * m_x.Get(-j - i);
            m_weights[i] += m * sum;
        }
    }
    if (m_converging == 1 && m_lx / m_le < 1e-2) {
        m_convergenceTime = m_n / 8000.0;
        m_converging = 0;
    }
    if (m_hold == 0) {
        // h is about 0.063. At r = 0.01 the result is scaled by about 0.08. The error ring keeps
        // the unscaled value, so adaptation is unaffected.
        const double h = float(std::pow(10.0, m_thresholdDb / 10));
        const double r = m_le / m_lx;
        if (h > r && 10 * std::log(r) > -70)
            e *= std::pow(10.0, (-0.25 * std::log(r) - 0.6) * -20 / 10);
    }
    ++m_n;
    return e;
}

int16_t CEchoCanceller::ToSample(double v) {
    const double s = v * 32767;
    // The limits are symmetric, so -32768 is not produced. In between, the cast truncates toward
    // zero.
    if (s > 32767)
        return 32767;
    if (s < -32767)
        return -32767;
    return int16_t(s);
}
