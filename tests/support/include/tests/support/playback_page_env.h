// Shared by the playback page's tests and the alarm log's page test: the program's resources, a
// top-level window that records the messages it gets, a message pump and a child's rectangle in its
// parent's client coordinates.
#pragma once

#include "playback/page/playback_dlg.h"

#include "tests/support/app_resources.h"
#include "tests/support/mfc_pump.h"

#include "platform/gui/commctrl.h"
#include "platform/gui/resource.h"

#include <gtest/gtest.h>

#include <vector>

namespace pagetest {

struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class CTopWnd : public CWnd {
public:
    BOOL CreateTop(int width = 1280, int height = 800) {
        return CreateEx(0, nullptr, "top", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                        nullptr, nullptr);
    }
    std::vector<Message> Of(UINT message) const {
        std::vector<Message> out;
        for (const Message& m : got)
            if (m.message == message)
                out.push_back(m);
        return out;
    }
    std::vector<Message> got;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message >= 0x400 && message < 0x8000)
            got.push_back({message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

inline void Pump() {
    tavo::test::mfc::Pump(3);
}

using tavo::test::mfc::PumpUntil;

inline CRect ClientRectOf(CWnd* child, CWnd* parent) {
    CRect r;
    child->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
}

} // namespace pagetest
