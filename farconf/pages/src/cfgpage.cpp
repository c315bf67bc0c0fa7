#include "farconf/pages/cfgpage.h"

namespace farconf {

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

} // namespace farconf
