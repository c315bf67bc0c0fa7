// A window that runs one scripted action per timer tick, so that synthetic input reaches modal
// loops (popup menus, bar drags) while they run.
#pragma once

#include "platform/mfc/mfc.h"
#include "tests/support/pump.h"

#include <functional>
#include <vector>

class CScriptWnd : public CWnd {
public:
    std::vector<std::function<void()>> script;
    std::vector<UINT> commands;

    BOOL CreateHidden() {
        return CreateEx(0, nullptr, "script", WS_POPUP, -100, -100, 1, 1, nullptr, nullptr);
    }
    void Start() { SetTimer(1, 20); }
    // Runs the script to its end (actions may enter modal loops, which keep the ticks coming).
    bool RunScript() {
        Start();
        tavo::test::PumpUntil([this] { return script.empty(); });
        tavo::test::Pump();
        return script.empty();
    }

protected:
    void OnTimer(UINT_PTR id) {
        if (script.empty()) {
            KillTimer(id);
            return;
        }
        auto action = script.front();
        script.erase(script.begin());
        action();
    }
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        commands.push_back(LOWORD(wParam));
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

inline const AFX_MSGMAP* PASCAL CScriptWnd::GetThisMessageMap() {
    typedef CScriptWnd ThisClass;
    static const AFX_MSGMAP_ENTRY entries[] = {ON_WM_TIMER(){0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {&CWnd::GetThisMessageMap, entries};
    return &map;
}
inline const AFX_MSGMAP* CScriptWnd::GetMessageMap() const {
    return GetThisMessageMap();
}

#include <ostream>

// Readable rectangles and points in test failures.
inline void PrintTo(const CRect& r, std::ostream* os) {
    *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
inline void PrintTo(const CPoint& p, std::ostream* os) {
    *os << "(" << p.x << "," << p.y << ")";
}
