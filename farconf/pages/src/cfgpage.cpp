#include "farconf/pages/cfgpage.h"

namespace farconf {

BEGIN_MESSAGE_MAP(CCfgPageDialog, CDialog)
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CCfgPageDialog::CCfgPageDialog(UINT templateId) : CDialog(templateId, nullptr), m_templateId(templateId) {
    m_brPage.CreateSolidBrush(RGB(192, 192, 192));
}

void CCfgPageDialog::MovePage(const CRect& rect, bool repaint) {
    if (m_hWnd)
        MoveWindow(rect, repaint);
}

void CCfgPageDialog::ShowPage(int show) {
    if (m_hWnd)
        ShowWindow(show);
}

bool CCfgPageDialog::CreatePage(CWnd* parent) {
    return Create(m_templateId, parent) != FALSE;
}

void CCfgPageDialog::DestroyPage() {
    if (m_hWnd)
        DestroyWindow();
}

void CCfgPageDialog::EnableIds(std::initializer_list<UINT> ids, bool enable) {
    for (UINT id : ids)
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(enable);
}

// Enter, Escape and Alt+F4 close nothing on a page.
BOOL CCfgPageDialog::PreTranslateMessage(MSG* msg) {
    if (IsSwallowedKey(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

HBRUSH CCfgPageDialog::OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
    HBRUSH brush = CDialog::OnCtlColor(dc, wnd, type);
    if (type == CTLCOLOR_EDIT || type == CTLCOLOR_LISTBOX)
        return brush;
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brPage.GetSafeHandle());
}

BOOL CCfgPageDialog::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillRect(r, &m_brPage);
    return TRUE;
}

} // namespace farconf
