// A board for tests: records every call with its time, answers as scripted, and lets a test wait for
// heartbeats.
#pragma once

#include "sdk/kennelo/board.h"
#include "sdk/kennelo/kennelo.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace kennelo {

class FakeBoard : public Board {
public:
    using Clock = std::chrono::steady_clock;
    struct Call {
        enum Kind { Open, Status, Heartbeat } kind;
        int value; // seconds, status answered, heartbeat code
        Clock::time_point at;
    };

    FakeBoard() { SetBoard(this); }
    ~FakeBoard() override { SetBoard(nullptr); }

    bool Open(int seconds) override {
        std::lock_guard<std::mutex> guard(lock);
        Record(Call::Open, seconds);
        if (openSucceeds)
            status = WATCHDOG_FED;
        return openSucceeds;
    }
    int Status() override {
        std::lock_guard<std::mutex> guard(lock);
        Record(Call::Status, status);
        return status;
    }
    bool Heartbeat(int code) override {
        std::lock_guard<std::mutex> guard(lock);
        Record(Call::Heartbeat, code);
        return heartbeatSucceeds;
    }

    // Waits up to the bound until `count` calls of the kind were made; true when they were.
    bool WaitFor(Call::Kind kind, size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, bound, [&] { return CountLocked(kind) >= count; });
    }
    size_t Count(Call::Kind kind) {
        std::lock_guard<std::mutex> guard(lock);
        return CountLocked(kind);
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Call> calls;
    bool openSucceeds = true;
    bool heartbeatSucceeds = true;
    int status = WATCHDOG_NOT_OPEN;

private:
    void Record(Call::Kind kind, int value) {
        calls.push_back({kind, value, Clock::now()});
        changed.notify_all();
    }
    size_t CountLocked(Call::Kind kind) const {
        size_t n = 0;
        for (const Call& c : calls)
            n += c.kind == kind;
        return n;
    }
};

} // namespace kennelo
