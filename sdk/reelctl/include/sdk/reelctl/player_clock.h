// The clock that paces the players' pictures: the steady clock, or one a test drives so that the
// pace can be measured whatever the machine's speed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace reelctl {

class PlayerClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~PlayerClock() = default;
    virtual TimePoint Now() = 0;
    // Waits on wake (lock held on entry and on return) until Now() reaches due or wake is notified;
    // it may also return earlier, the player then looks at its state and the clock again.
    virtual void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                           TimePoint due) = 0;
};

// Every player paces by this clock from its next picture on; null: the steady clock again. The
// clock must outlive the players that use it.
void SetPlayerClock(PlayerClock* clock);

} // namespace reelctl
