/*
 * Shared plumbing for the configuration pages: fitting a list to its page, skinning its scroll
 * bars and header, and the base dialog that creates, moves, shows and destroys a page. The page
 * calls test m_hWnd first, so a page without a window is passed over quietly. The title strip is
 * attached by the first SetUpTitle call and from then on follows the page's width in OnSize.
 */
#include "farconf/pages/cfgpage.h"

#include <algorithm>
#include <functional>

namespace farconf {

namespace {
constexpr UINT kScrollSheet = 1006; // arrows, thumbs and tracks of the skinned scroll bars
} // namespace

// The top left corner stays where it is and the right and bottom edges end 10 pixels inside cx and
// cy: with cx 500 and a left of 20 the width becomes 470.
void FitToPage(CWnd& control, int cx, int cy) {
    CWnd& place = SkinScrollPlaceOf(control);
    CRect r;
    place.GetWindowRect(&r);
    place.GetParent()->ScreenToClient(&r);
    place.MoveWindow(r.left, r.top, cx - 10 - r.left, cy - 10 - r.top, TRUE);
}

CSkinScrollWnd* SkinFarconfScrollBars(CWnd& list) {
    return SkinWndScrol(&list, ScrollSkinBitmap(kScrollSheet));
}

CString ColumnText(CListCtrl& list, int column) {
    return ListColumnText(list, column);
}

void UseFarconfListHeader(CListCtrlEx& list) {
    // Farconf's header pictures: the caption band 1003, the first item's edge 1004, the right edge 1005.
    list.SkinHeader().SetPictures(1003, 1005, 1004, 2);
}

void FitColumnsToHeaders(CListCtrlEx& list) {
    FitColumnsToSkinHeader(list);
}

void FitColumnsToHeaders(CListCtrl& list) {
    FitColumnsToHeaderTexts(list, [&list](LPCSTR text) {
        CHeaderCtrl* header = list.GetHeaderCtrl();
        CClientDC dc(header);
        // GetFont gives null for a header without a font of its own; the text is then measured in
        // the DC's default font and there is nothing to restore.
        CFont* font = header->GetFont();
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        const int width = dc.GetTextExtent(text, static_cast<int>(std::strlen(text))).cx;
        if (old)
            dc.SelectObject(old);
        return width;
    });
}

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
    // A later call only changes the texts, since a window can be subclassed by m_title once.
    if (!m_title.m_hWnd)
        m_title.SubclassDlgItem(control, this);
    m_title.SetTitle(FcString(title), FcString(second));
}

void CCfgPageDialog::OnSize(UINT type, int cx, int cy) {
    CGreyDialog::OnSize(type, cx, cy);
    // WM_SIZE can arrive before SetUpTitle has attached the title.
    if (!m_title.m_hWnd)
        return;
    CRect r;
    m_title.GetWindowRect(&r);
    ScreenToClient(&r);
    // A page narrower than the title's left offset would give a negative width.
    m_title.MoveWindow(r.left, r.top, std::max(0, cx - 10 - r.left), r.Height(), TRUE);
}

} // namespace farconf
