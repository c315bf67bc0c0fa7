/*
 * Runs the calling thread's message queue from a test, either until it is empty or until a
 * condition holds or time runs out.
 */
#include "tests/support/pump.h"

#include "platform/gui/user.h"

namespace tavo::test {

void Pump(bool (*preTranslate)(MSG* msg)) {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (preTranslate != nullptr && preTranslate(&msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               bool (*preTranslate)(MSG* msg)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        Pump(preTranslate);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last round after the limit, so that a condition met during the final sleep still counts.
    Pump(preTranslate);
    return done();
}

} // namespace tavo::test
