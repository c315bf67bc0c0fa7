// The calling thread's message pump and waits on conditions, bounded by a time limit that only a
// broken program reaches (tests never use a fixed sleep as their check).
#pragma once

#include "platform/gui/user.h"

#include <chrono>
#include <functional>
#include <thread>

namespace tavo::test {

// Dispatches every message waiting in the calling thread's queue (translating keys into characters).
// A message for which preTranslate answers true is taken as handled and not dispatched.
void Pump(bool (*preTranslate)(MSG* msg) = nullptr);

// Pumps the calling thread's messages (through preTranslate, as Pump) until done() holds or the limit
// passes; done()'s last answer.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30),
               bool (*preTranslate)(MSG* msg) = nullptr);

// Waits without pumping (for conditions that other threads make true); done()'s last answer.
template <class F> bool WaitFor(F done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

} // namespace tavo::test
