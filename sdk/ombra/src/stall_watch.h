// When a live stream without data counts as broken: after 15 s, or after three of its gaps between
// frames when those are longer (a camera set to a frame every 16 s is not broken after 15 s). The
// silence and the gaps are counted in whole seconds from the last data; data within a second of the
// data before is the same arrival (one frame comes in several blocks). A gap is never taken shorter
// than the interval the caller says the camera is set to. Times are milliseconds of one steady clock.
#pragma once

#include "core/stream_pace.h"

#include <cstdint>

namespace ombra_sdk {

class StallWatch {
public:
    static constexpr std::int64_t kTickMs = 1000;
    static constexpr LONG kStalledTicks = 15; // without data for 15 s at least: broken

    // A stream (re)connected at `nowMs`.
    explicit StallWatch(std::int64_t nowMs) : m_tickStart(nowMs) {}
    void SetInterval(LONG seconds) { m_pace.SetInterval(seconds); }
    // Data came at `nowMs`.
    void Data(std::int64_t nowMs) {
        Close(nowMs);
        if (m_data)
            return;
        m_pace.Data();
        m_data = true;
        m_tickStart = nowMs;
    }
    // The data was handed on at `nowMs`: the silence counts from here, as the time the hand-over took
    // is the caller's and not the device's.
    void HandedOn(std::int64_t nowMs) { m_tickStart = nowMs; }
    // True when the stream has been silent for longer than its pace allows at `nowMs`.
    bool Broken(std::int64_t nowMs) {
        Close(nowMs);
        return m_pace.Silent() >= m_pace.SilenceLimit(kStalledTicks);
    }

private:
    // Counts the whole seconds without data before `nowMs`.
    void Close(std::int64_t nowMs) {
        for (; nowMs - m_tickStart >= kTickMs; m_tickStart += kTickMs) {
            m_pace.Tick();
            m_data = false;
        }
    }

    StreamPace m_pace;
    std::int64_t m_tickStart;
    bool m_data = false;
};

} // namespace ombra_sdk
