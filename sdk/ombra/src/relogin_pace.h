// When a lost session's login is tried again after the device refused it without saying the
// refusal is final (an account backed off during an attack, a password it does not take now): not
// before a pause that starts at the reconnect interval and doubles with each further refusal up to
// kMaxPauseMs, longer than the station keeps an address's failed logins (15 minutes), so that the
// tries of a client whose password was changed never add up to a back-off of its address. A login
// that succeeds starts the pauses again. Times are milliseconds of one steady clock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ombra_sdk {

class ReloginPace {
public:
    static constexpr std::int64_t kMaxPauseMs = 20 * 60000;

    bool Due(std::int64_t nowMs) const { return nowMs >= next_; }
    // The time of the next try (the lowest value when one may be made at once).
    std::int64_t Next() const { return next_; }
    std::int64_t Pause() const { return pause_; }
    void Refused(std::int64_t nowMs, std::int64_t firstPauseMs) {
        pause_ = pause_ == 0 ? std::max<std::int64_t>(firstPauseMs, 1) : std::min(pause_ * 2, kMaxPauseMs);
        next_ = nowMs + pause_;
    }
    void Accepted() {
        pause_ = 0;
        next_ = std::numeric_limits<std::int64_t>::min();
    }

private:
    std::int64_t pause_ = 0;
    std::int64_t next_ = std::numeric_limits<std::int64_t>::min();
};

} // namespace ombra_sdk
