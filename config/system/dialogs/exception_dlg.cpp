#include "config/system/exception_dlg.h"

#include "config/system/dialog_kit.h"
#include "ui/memdc.h"
#include "ui/skinscroll.h"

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
    m_list.InsertColumn(0, "", LVCFMT_LEFT, client.Width() - 10);
    SkinWndScrol(&m_list, nullptr);
    SkinDialogButton(m_btnClear);
    SkinDialogButton(m_btnExit);
    return TRUE;
}

void CDlgExceptionIn::AddMessage(LPCSTR text) {
    if (!text || !*text || !m_list.m_hWnd)
        return;
    m_list.InsertItem(m_list.GetItemCount(), text);
}

void CDlgExceptionIn::OnClear() {
    m_list.DeleteAllItems();
}

void CDlgExceptionIn::OnCancel() {
    ShowWindow(SW_HIDE); // the rows stay for the next notice
}

void CDlgExceptionIn::OnDestroy() {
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
    CRect title(120, 60, client.right - 50, 120);
    dc.DrawText(m_strTitle, &title, DT_LEFT | DT_WORDBREAK); // a long title wraps in its band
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
