/*
 * Guards a tooltip control: calls are forwarded once it has been created and do nothing before
 * that. Create succeeds at once if the control already exists.
 */
#include "ui/richtip.h"

BOOL CListRichToolTip::Create(CWnd* parent, BOOL balloon) {
    return IsCreated() || m_tip.Create(parent, balloon);
}

void CListRichToolTip::AddTool(CWnd* wnd, LPCSTR text, LPCRECT rect, DWORD) {
    if (IsCreated() && wnd != nullptr)
        m_tip.AddTool(wnd, CPPToolTip::Escape(text), rect);
}

void CListRichToolTip::RelayEvent(MSG* msg) {
    if (IsCreated())
        m_tip.RelayEvent(msg);
}

void CListRichToolTip::Hide() {
    if (IsCreated())
        m_tip.HideNow();
}

void CListRichToolTip::Destroy() {
    if (IsCreated())
        m_tip.DestroyWindow();
}
