// Test helpers for OLE drags: a drop target that takes the dropped text and a script that plays
// one input step per timer tick, so that the steps reach the drag's own message loop.
#pragma once

#include "platform/mfc/mfc.h"
#include "platform/mfc/ole.h"
#include "tests/support/mfc_pump.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace oledrag {

using tavo::test::mfc::Pump;

// Takes the text of a drop.
class CTextTarget : public COleDropTarget {
public:
    std::string dropped;
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) override {
        return data->IsDataAvailable(CF_TEXT) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_COPY; }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
        HGLOBAL text = data->GetGlobalData(CF_TEXT);
        if (!text)
            return FALSE;
        dropped = static_cast<const char*>(GlobalLock(text));
        GlobalUnlock(text);
        GlobalFree(text);
        return TRUE;
    }
};

// Plays one input step per timer tick, so that the steps reach the drag's own loop.
class CInputScript : public CWnd {
public:
    std::vector<std::function<void()>> steps;
    bool Run() {
        CreateEx(0, nullptr, "script", WS_POPUP, -100, -100, 1, 1, nullptr, nullptr);
        SetTimer(1, 20);
        const DWORD deadline = GetTickCount() + 10000;
        while (!steps.empty() && GetTickCount() < deadline)
            Pump();
        DestroyWindow();
        return steps.empty();
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TIMER && !steps.empty()) {
            auto step = steps.front();
            steps.erase(steps.begin());
            step(); // may run the drag's loop, which keeps the ticks coming
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Drags from a screen point of an OLE drag source to a target window; the text dropped there.
inline std::string DragOut(CPoint from) {
    CWnd targetWnd;
    targetWnd.CreateEx(0, nullptr, "t", WS_POPUP | WS_VISIBLE, 620, 20, 100, 100, nullptr, nullptr);
    CTextTarget target;
    target.Register(&targetWnd);
    CInputScript script;
    script.steps = {[&] { gui::InjectMouseMove(from.x, from.y); },
                    [] { gui::InjectMouseButton(gui::MouseButton::Left, true); },
                    [&] { gui::InjectMouseMove(from.x + 20, from.y + 10); }, // the drag starts
                    [] { gui::InjectMouseMove(660, 60); },
                    [] { gui::InjectMouseMove(665, 65); },
                    [] { gui::InjectMouseButton(gui::MouseButton::Left, false); }};
    EXPECT_TRUE(script.Run());
    target.Revoke();
    targetWnd.DestroyWindow();
    return target.dropped;
}

} // namespace oledrag
