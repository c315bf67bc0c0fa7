/*
 * Shows exception notices in two dialogs. The list dialog takes a text through AddMessage, breaks
 * it into rows that fit its single column and keeps them until OnClear empties the list;
 * cancelling merely hides the window. The picture dialog stores a title and a detail through its
 * own AddMessage, which paints nothing itself: OnPaint draws the title that is stored at that
 * moment. Both pass messages through FilterDialogInput before the normal dialog handling.
 */
#include "config/system/exception_dlg.h"

#include "config/system/dialog_kit.h"
#include "ui/memdc.h"
#include "ui/skinscroll.h"

#include <string>

BEGIN_MESSAGE_MAP(CDlgExceptionIn, CDlgUI)
ON_BN_CLICKED(CDlgExceptionIn::IDC_CLEAR, OnClear)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgExceptionIn::CDlgExceptionIn(CWnd* parent) : CDlgUI(IDD, parent) {}

void CDlgExceptionIn::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, IDC_LIST, m_list);
    DDX_Control(dx, IDC_CLEAR, m_btnClear);
    DDX_Control(dx, IDCANCEL, m_btnExit);
}

BOOL CDlgExceptionIn::OnInitDialog() {
    CDlgUI::OnInitDialog();
    CRect client;
    m_list.GetClientRect(&client);
    // AddMessage measures its rows against this column's width, so the column has to exist before
    // the first notice comes in.
    m_list.InsertColumn(0, "", LVCFMT_LEFT, client.Width() - 10);
    SkinWndScrol(&m_list, nullptr);
    SkinDialogButton(m_btnClear);
    SkinDialogButton(m_btnExit);
    return TRUE;
}

namespace {

// Bytes of the character that starts at `at` (code page 936: a lead byte of 0x81 to 0xFE starts a
// two-byte character).
size_t CharBytes(const std::string& text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    return lead >= 0x81 && lead <= 0xFE && at + 1 < text.size() ? 2 : 1;
}

} // namespace

// Measures the prefix after each whole character, so a two-byte character is not split. With 20
// bytes fitting and the last blank ending at byte 15, the cut is 15; had the blank ended at byte
// 8, in the first half, the cut would be 20.
size_t CDlgExceptionIn::FittingBytes(const std::string& text, int room) const {
    size_t fit = 0;
    size_t lastSpace = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t next = at + CharBytes(text, at);
        // The first character is accepted unmeasured. Even a column narrower than one character
        // gives a cut above zero, so the loop in AddMessage comes to an end.
        if (fit > 0 && m_list.GetStringWidth(text.substr(0, next).c_str()) > room)
            break;
        if (text[at] == ' ')
            lastSpace = next;
        fit = at = next;
    }
    // Broken after a blank where one is in the row's second half, so that words stay whole.
    return fit < text.size() && lastSpace > fit / 2 ? lastSpace : fit;
}

void CDlgExceptionIn::AddMessage(LPCSTR text) {
    if (!text || !*text || !m_list.m_hWnd)
        return;
    // A text wider than the list goes on in the rows after it: the whole notice can be read.
    const int room = m_list.GetColumnWidth(0) - kTextMargin;
    std::string rest = text;
    while (!rest.empty()) {
        const size_t cut = FittingBytes(rest, room);
        m_list.InsertItem(m_list.GetItemCount(), rest.substr(0, cut).c_str());
        rest.erase(0, cut);
        // Blanks at the break are dropped so that no continuation row begins with one; a rest made
        // of blanks alone is erased whole and ends the loop.
        rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size()
                                                                       : rest.find_first_not_of(' '));
    }
}

void CDlgExceptionIn::OnClear() {
    m_list.DeleteAllItems();
}

void CDlgExceptionIn::OnCancel() {
    ShowWindow(SW_HIDE); // the rows stay for the next notice
}

void CDlgExceptionIn::OnDestroy() {
    // Done while the list window still exists: a parent receives WM_DESTROY before its children
    // do.
    UnSkinWndScrol(&m_list);
    CDlgUI::OnDestroy();
}

BOOL CDlgExceptionIn::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

BEGIN_MESSAGE_MAP(CDLgExceptionInfo, CDlgUI)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDLgExceptionInfo::CDLgExceptionInfo(CWnd* parent) : CDlgUI(IDD, parent) {}

int CDLgExceptionInfo::AddMessage(LPCSTR title, LPCSTR detail) {
    m_strTitle = title ? title : "";
    m_strDetail = detail ? detail : "";
    return 1;
}

BOOL CDLgExceptionInfo::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_bmpPicture.LoadBitmap(IDB_PICTURE);
    m_btnOk.SubclassDlgItem(IDOK, this);
    SkinDialogButton(m_btnOk);
    return TRUE;
}

BOOL CDLgExceptionInfo::OnEraseBkgnd(CDC*) {
    // Reported as erased because OnPaint fills the whole client area itself; a separate erase
    // would only add flicker.
    return TRUE;
}

void CDLgExceptionInfo::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC dc(&paint, client);
    dc.FillSolidRect(&client, RGB(123, 124, 128));
    dc.Draw3dRect(&client, RGB(123, 124, 128), RGB(123, 124, 128));
    dc.FillSolidRect(0, client.bottom - 40, client.Width(), 40, RGB(99, 100, 104));
    if (m_bmpPicture.m_hObject) {
        const CSize size = BitmapSize(static_cast<HBITMAP>(m_bmpPicture.m_hObject));
        DrawSkinBitmap(&dc, static_cast<HBITMAP>(m_bmpPicture.m_hObject),
                       CRect(20, 20, 20 + size.cx, 20 + size.cy));
    }
    CFont font;
    font.CreateFont(22, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(233, 218, 128));
    // The band is 60 pixels high: two lines of the 22-pixel font fit in full, a third is cut off.
    CRect title(120, 60, client.right - 50, 120);
    dc.DrawText(m_strTitle, &title, DT_LEFT | DT_WORDBREAK); // a long title wraps in its band
    // The font has to leave the device context before its CFont is destroyed at the end of the
    // method.
    dc.SelectObject(old);
}

void CDLgExceptionInfo::OnOK() {
    if (m_pfnClearNotice)
        m_pfnClearNotice();
    EndDialog(IDOK);
}

BOOL CDLgExceptionInfo::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
