// The message pump of the class library's programs: every message first passes the windows'
// PreTranslateMessage chain (dialog keys, accelerators), as the application's own loop does.
#pragma once

#include "platform/mfc/mfc.h"
#include "tests/support/pump.h"

namespace tavo::test::mfc {

inline void Pump() {
    tavo::test::Pump([](MSG* msg) { return CWnd::WalkPreTranslateTree(nullptr, msg) != FALSE; });
}

} // namespace tavo::test::mfc
