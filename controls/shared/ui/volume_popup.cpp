/*
 * Pops up a volume slider above a button and reports the chosen value once, when the slider is let
 * go. Open builds the window and starts a timer; after that either Release closes it and calls
 * back, or Tick closes it without a callback when the pointer stays away.
 */
#include "controls/shared/ui/volume_popup.h"

#include <algorithm>

namespace ctl {

namespace {
constexpr COLORREF kBackground = RGB(72, 77, 83);
constexpr UINT_PTR kTimer = 1;
} // namespace

CDlgVolumeSlider::~CDlgVolumeSlider() {
    Close();
}

bool CDlgVolumeSlider::Open(CWnd* owner, const RECT& button, int volume, std::function<void(int)> onRelease,
                            int top) {
    Close();
    const CRect r(button.right - kWidth, button.top - kHeight, button.right, button.top);
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, nullptr, "", WS_POPUP | WS_VISIBLE, r, owner, 0))
        return false;
    if (!m_slider.Create(WS_CHILD | WS_VISIBLE | TBS_VERT, CRect(0, 4, kWidth, kHeight - 4), this,
                         kSliderId)) {
        Close();
        return false;
    }
    m_top = std::max(1, top);
    m_slider.SetRange(0, m_top, TRUE);
    // A vertical slider has its minimum at the top, so the position is turned round: volume 30 of
    // 100 is position 70, and Release turns it back.
    m_slider.SetPos(m_top - std::clamp(volume, 0, m_top));
    m_onRelease = std::move(onRelease);
    m_outside = 0;
    SetTimer(kTimer, 200, nullptr);
    return true;
}

void CDlgVolumeSlider::Close() {
    if (m_hWnd) {
        KillTimer(kTimer);
        DestroyWindow();
    }
}

void CDlgVolumeSlider::Release() {
    const int volume = m_top - std::clamp(m_slider.GetPos(), 0, m_top);
    // The position is read before Close destroys the slider. The copied callback stays valid even
    // if it calls Open, which replaces m_onRelease.
    auto onRelease = m_onRelease;
    Close();
    if (onRelease)
        onRelease(volume);
}

void CDlgVolumeSlider::Tick() {
    POINT p;
    CRect r;
    ::GetCursorPos(&p);
    GetWindowRect(&r);
    m_outside = r.PtInRect(p) ? 0 : m_outside + 1;
    // Ten ticks of 200 ms in a row, about two seconds; coming back inside starts the count again.
    if (m_outside >= 10)
        Close();
}

LRESULT CDlgVolumeSlider::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: {
        CRect r;
        GetClientRect(&r);
        CDC::FromHandle(reinterpret_cast<HDC>(wParam))->FillSolidRect(&r, kBackground);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
        if (!m_brush.m_hObject)
            m_brush.CreateSolidBrush(kBackground);
        return reinterpret_cast<LRESULT>(m_brush.m_hObject);
    case WM_TIMER:
        if (wParam == kTimer) {
            Tick();
            return 0;
        }
        break;
    case WM_VSCROLL:
        if (LOWORD(wParam) == TB_ENDTRACK || LOWORD(wParam) == TB_THUMBPOSITION) {
            Release();
            return 0;
        }
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

} // namespace ctl
