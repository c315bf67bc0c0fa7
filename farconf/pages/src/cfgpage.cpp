#include "farconf/pages/cfgpage.h"

#include <algorithm>

namespace farconf {

BEGIN_MESSAGE_MAP(CCfgPageDialog, CGreyDialog)
ON_WM_SIZE()
END_MESSAGE_MAP()

CCfgPageDialog::CCfgPageDialog(UINT templateId)
    : CGreyDialog(templateId, nullptr), m_templateId(templateId) {}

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

void CCfgPageDialog::SetUpTitle(UINT control, UINT title, UINT second) {
    if (!m_title.m_hWnd)
        m_title.SubclassDlgItem(control, this);
    m_title.SetTitle(FcString(title), FcString(second));
}

void CCfgPageDialog::OnSize(UINT type, int cx, int cy) {
    CGreyDialog::OnSize(type, cx, cy);
    if (!m_title.m_hWnd)
        return;
    CRect r;
    m_title.GetWindowRect(&r);
    ScreenToClient(&r);
    m_title.MoveWindow(r.left, r.top, std::max(0, cx - 10 - r.left), r.Height(), TRUE);
}

} // namespace farconf
