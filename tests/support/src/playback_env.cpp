/*
 * Gives playback tests a host whose effects can be inspected: ResetHost points it at a recording
 * page window and a manager, and message boxes land in g_boxes instead of waiting for a user.
 */
#include "tests/support/playback_env.h"

#include "tests/support/app_resources.h"
#include "tests/support/mfc_pump.h"

#include "platform/gui/commctrl.h"
#include "platform/gui/resource.h"

namespace pbtest {

std::vector<std::string> g_boxes;

int RecordBox(HWND, LPCSTR text, UINT) {
    g_boxes.push_back(text);
    return IDOK;
}

BOOL CRecorderWnd::CreateTop(int width, int height) {
    return CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height, nullptr,
                    nullptr);
}

std::vector<Message> CRecorderWnd::Of(UINT message) const {
    std::vector<Message> out;
    for (const Message& m : got)
        if (m.message == message)
            out.push_back(m);
    return out;
}

LRESULT CRecorderWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Keeps the range from WM_USER up to, but not including, WM_APP; recorded messages still reach
    // the base class.
    if (message >= 0x400 && message < 0x8000)
        got.push_back({message, wParam, lParam});
    return CWnd::WindowProc(message, wParam, lParam);
}

void Pump() {
    tavo::test::mfc::Pump(3);
}

void ResetHost(CRecorderWnd* page, FakeManager* manager) {
    // Starts from a default host so that nothing set by an earlier test remains.
    PbHost() = PlaybackWidgetHost();
    PbHost().m_hPageWnd = page ? page->m_hWnd : nullptr;
    PbHost().m_pManager = manager;
    PbHost().m_pfnMessageBox = &RecordBox;
    g_boxes.clear();
}

} // namespace pbtest
