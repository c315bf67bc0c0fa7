/*
 * Moves a panel between its place in a parent window and the whole monitor, one Toggle call each
 * way. The entering call stores the parent and the panel's rectangle in the object, and the next
 * call goes back by them, so the same object must get the same panel both times.
 */
#include "controls/shared/ui/full_screen.h"

namespace ctl {

namespace {
// The panel and all its children draw again in their new place.
void Repaint(CWnd& panel) {
    ::RedrawWindow(panel.m_hWnd, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}
} // namespace

void CFullScreen::Toggle(CWnd& panel) {
    if (!panel.m_hWnd)
        return;
    if (!m_active) {
        m_parent = ::GetParent(panel.m_hWnd);
        panel.GetWindowRect(&m_normal);
        // SetWindowPos places a child in its parent's client coordinates. A corner at screen (300,
        // 200) over a client area starting at (100, 50) is stored as (200, 150).
        if (m_parent)
            ::MapWindowPoints(nullptr, m_parent, reinterpret_cast<POINT*>(&m_normal), 2);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        CRect area;
        if (::GetMonitorInfo(::MonitorFromWindow(panel.m_hWnd, MONITOR_DEFAULTTOPRIMARY), &info))
            area = info.rcMonitor;
        else
            ::GetWindowRect(::GetDesktopWindow(), &area);
        ::SetParent(panel.m_hWnd, nullptr);
        panel.ModifyStyle(WS_CHILD, WS_POPUP);
        // SWP_FRAMECHANGED makes the window apply the style changed just before.
        panel.SetWindowPos(&CWnd::wndTopMost, area.left, area.top, area.Width(), area.Height(),
                           SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        m_active = true;
        Repaint(panel);
        return;
    }
    if (m_parent && ::IsWindow(m_parent))
        ::SetParent(panel.m_hWnd, m_parent);
    panel.ModifyStyle(WS_POPUP, WS_CHILD);
    panel.SetWindowPos(&CWnd::wndNoTopMost, m_normal.left, m_normal.top, m_normal.Width(), m_normal.Height(),
                       SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    if (m_parent && ::IsWindow(m_parent))
        ::SetFocus(m_parent);
    m_active = false;
    Repaint(panel);
}

} // namespace ctl
