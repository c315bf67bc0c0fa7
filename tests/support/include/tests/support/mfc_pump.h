// The message pump of the class library's programs: every message first passes the windows'
// PreTranslateMessage chain (dialog keys, accelerators), as the application's own loop does.
#pragma once

#include "platform/mfc/mfc.h"
#include "tests/support/pump.h"

namespace tavo::test::mfc {

inline bool PreTranslate(MSG* msg) {
    return CWnd::WalkPreTranslateTree(nullptr, msg) != FALSE;
}

// `rounds` passes over the queue, for pages whose handlers post further work to themselves.
inline void Pump(int rounds = 1) {
    for (int round = 0; round < rounds; ++round)
        tavo::test::Pump(PreTranslate);
}

inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return tavo::test::PumpUntil(done, limit, PreTranslate);
}

} // namespace tavo::test::mfc
