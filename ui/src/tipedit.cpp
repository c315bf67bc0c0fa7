#include "ui/tipedit.h"

// ---- tooltip edit ----

BEGIN_MESSAGE_MAP(CToolTipEdit, CEdit)
ON_WM_LBUTTONUP()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

void CToolTipEdit::SetTipText(LPCSTR text, BOOL balloon) {
    m_strTip = text ? text : "";
    m_dwTipStyle = balloon ? kBalloonStyle : kTipStyle;
}

BOOL CToolTipEdit::PreTranslateMessage(MSG* msg) {
    if (!m_tip.m_hWnd && m_tip.Create(this, m_dwTipStyle & ~WS_POPUP)) {
        m_tip.Activate(TRUE);
        m_tip.AddTool(this, "");
    }
    if (m_tip.m_hWnd &&
        (msg->message == WM_MOUSEMOVE || msg->message == WM_LBUTTONDOWN || msg->message == WM_LBUTTONUP))
        m_tip.RelayEvent(msg);
    return IsPasteOrMenuInput(msg) || CEdit::PreTranslateMessage(msg);
}

void CToolTipEdit::OnLButtonUp(UINT, CPoint) {
    if (m_tip.m_hWnd) {
        m_tip.UpdateTipText(m_strTip, this);
        m_tip.SendMessage(TTM_POPUP);
    }
    Default();
}

// The hint goes with the focus: a message box that a refusal of the value opens, or any other window
// taking the focus, is not covered by it.
void CToolTipEdit::OnKillFocus(CWnd*) {
    if (m_tip.m_hWnd)
        m_tip.Pop();
    Default();
}

// ---- transparent controls ----

BOOL CTransparentHelper::Attach(HWND hwnd) {
    m_hWnd = hwnd;
    if (!::GetProp(hwnd, kTransparentTag))
        ::SetProp(hwnd, kTransparentTag, reinterpret_cast<HANDLE>(hwnd));
    return TRUE;
}

LRESULT CTransparentHelper::DrawParentBackground(HDC dc, HWND hwnd) {
    HWND parent = ::GetParent(hwnd);
    LRESULT answer = ::SendMessage(parent, WM_TRANSPARENT_BACKGROUND, reinterpret_cast<WPARAM>(dc),
                                   reinterpret_cast<LPARAM>(hwnd));
    if (answer == 0) {
        // The erase paints in the parent's coordinates: shift the context so that the child's part
        // of the parent's background lands on it.
        POINT at{0, 0};
        ::MapWindowPoints(hwnd, parent, &at, 1);
        POINT origin{0, 0};
        ::GetWindowOrgEx(dc, &origin);
        ::SetWindowOrgEx(dc, origin.x + at.x, origin.y + at.y, nullptr);
        answer = ::SendMessage(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        ::SetWindowOrgEx(dc, origin.x, origin.y, nullptr);
    }
    return answer;
}

BOOL RemoveTransparentTag(HWND hwnd) {
    if (!::GetProp(hwnd, kTransparentTag))
        return FALSE;
    ::RemoveProp(hwnd, kTransparentTag);
    return TRUE;
}

void CopyParentBackground(HDC src, HDC dst, HWND hwnd) {
    RECT r;
    ::GetWindowRect(hwnd, &r);
    ::MapWindowPoints(nullptr, ::GetParent(hwnd), reinterpret_cast<LPPOINT>(&r), 2);
    ::BitBlt(dst, 0, 0, r.right - r.left, r.bottom - r.top, src, r.left, r.top, SRCCOPY);
}

void RefreshTransparentChildren(HWND parent) {
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(child) || !::GetProp(child, kTransparentTag))
            continue;
        if (::SendMessage(child, WM_TRANSPARENT_REFRESH, 0, 0) != 1)
            ::InvalidateRect(child, nullptr, TRUE);
    }
}
