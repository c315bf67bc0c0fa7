/*
 * Runs a dialog strip whose buttons become messages posted to the live page and whose menu choice
 * becomes a view request with a cycle interval. OnCommand posts the new, modify and delete
 * requests straight away, while the layout button opens a menu and hands its result to
 * OnLayoutChosen, which reads the edit field before it posts. kLooks ties controls, pictures and
 * tips to m_btn by position. m_menu is attached only while the menu is open, and the draw and
 * measure handlers depend on that.
 */
#include "liveview/second/groupsetup.h"

#include "liveview/panes/live_env.h"
#include "liveview/widgets/escfull.h"
#include "liveview/widgets/liveapp.h"
#include "liveview/widgets/msgboxex.h"

namespace {

struct GroupLook {
    UINT id;
    UINT in, out;
    UINT tip; // 0: none
};
// Entry i describes m_btn[i] in both DoDataExchange and OnInitDialog, so the order here decides
// which member a control is bound to.
constexpr GroupLook kLooks[5] = {{IDC_GROUP_NEWVIEW, 423, 422, 0},
                                 {IDC_GROUP_LAYOUT, 421, 424, 0},
                                 {IDC_GROUP_MODIFY, 134, 212, 1186},
                                 {IDC_GROUP_DELETE, 211, 210, 1187},
                                 {IDC_GROUP_EXIT, 389, 388, 1188}};
// Indexed by the command's offset from ID_VIEW_LAYOUT_FIRST: command 32805 has offset 2 and gives
// layout 7. The number of entries must match the range test in ViewLayoutOfCommand.
constexpr LONG kViewLayouts[6] = {1, 3, 7, 2, 8, 4};

} // namespace

LONG ViewLayoutOfCommand(UINT command) {
    if (command < ID_VIEW_LAYOUT_FIRST || command >= ID_VIEW_LAYOUT_FIRST + 6)
        return -1;
    return kViewLayouts[command - ID_VIEW_LAYOUT_FIRST];
}

BEGIN_MESSAGE_MAP(CDlgGroupSetup, CDialog)
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
END_MESSAGE_MAP()

CDlgGroupSetup::CDlgGroupSetup(CWnd* parent) : CDialog(IDD_GROUPSETUP, parent) {
    m_brBk.CreateSolidBrush(RGB(0x6D, 0x6E, 0x70));
}

void CDlgGroupSetup::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    for (int i = 0; i < 5; ++i)
        DDX_Control(dx, static_cast<int>(kLooks[i].id), m_btn[i]);
    DDX_Control(dx, IDC_GROUP_INTERVAL, m_edInterval);
    // Text that is not a number makes UpdateData fail in OnLayoutChosen, which ends the request
    // there.
    DDX_Text(dx, IDC_GROUP_INTERVAL, m_nInterval);
}

BOOL CDlgGroupSetup::OnInitDialog() {
    // The base call runs DoDataExchange, which binds m_btn to the controls and fills in the
    // interval; the loop below needs the bound buttons.
    CDialog::OnInitDialog();
    for (int i = 0; i < 5; ++i) {
        CButtonST& b = m_btn[i];
        b.SetDrawBorder(FALSE);
        b.SetTransparentBk();
        b.SetBitmapIds(static_cast<int>(kLooks[i].in), RGB(255, 255, 0), static_cast<int>(kLooks[i].out),
                       RGB(255, 255, 0));
        b.FitToImage();
        if (kLooks[i].tip) {
            CString tip;
            tip.LoadString(kLooks[i].tip);
            b.SetTipText(tip);
        }
    }
    return TRUE;
}

BOOL CDlgGroupSetup::PreTranslateMessage(MSG* msg) {
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CDlgGroupSetup::PostToPage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Posting returns at once and the page handles the request later; with no page window the
    // request is dropped.
    if (HWND page = LiveApp().m_hPage)
        ::PostMessage(page, message, wParam, lParam);
}

BOOL CDlgGroupSetup::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case IDC_GROUP_NEWVIEW:
        PostToPage(WM_PAGE_NEWVIEW);
        return TRUE;
    case IDC_GROUP_LAYOUT:
        LayoutMenu();
        return TRUE;
    case IDC_GROUP_MODIFY:
        PostToPage(WM_PAGE_MODIFYVIEW);
        return TRUE;
    case IDC_GROUP_DELETE:
        PostToPage(WM_PAGE_DELETEVIEW);
        return TRUE;
    case IDC_GROUP_EXIT:
        return TRUE; // the page's exit operation has no effect
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

void CDlgGroupSetup::LayoutMenu() {
    CMenu menu;
    UINT command = 0;
    if (menu.LoadMenu(IDM_VIEW_LAYOUT)) {
        if (CMenu* popup = menu.GetSubMenu(0)) {
            // Attached before tracking because the measure and draw messages arrive while the menu
            // opens, and detached before the local menu is destroyed.
            m_menu.AttachMenu(popup->GetSafeHmenu(), 0, 16, 15);
            CPoint cursor;
            ::GetCursorPos(&cursor);
            // TPM_RETURNCMD returns the choice instead of sending WM_COMMAND; a dismissed menu
            // gives 0, which matches no layout.
            command = static_cast<UINT>(popup->TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON,
                                                              cursor.x, cursor.y, this));
            m_menu.DetachMenu();
        }
    }
    OnLayoutChosen(command);
}

void CDlgGroupSetup::OnLayoutChosen(UINT command) {
    if (!UpdateData(TRUE))
        return;
    // Zero and negative intervals stop here too, so the cast to WPARAM below sees 15 or more.
    if (m_nInterval <= 14) {
        LiveServices().MessageBox(1714, MB_SKINNED | MB_ICONINFORMATION);
        return;
    }
    const LONG layout = ViewLayoutOfCommand(command);
    if (layout >= 0)
        PostToPage(WM_PAGE_VIEWLAYOUT, static_cast<WPARAM>(m_nInterval), layout);
}

void CDlgGroupSetup::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(0x6D, 0x6E, 0x70));
    CBitmap band;
    // Without the band picture the title is left out as well and only the plain background
    // remains.
    if (!band.LoadBitmap(505))
        return;
    BITMAP bm{};
    band.GetBitmap(&bm);
    // The band keeps its own height at the bottom edge and reaches 2 pixels past both sides: a
    // client area 300 wide gets a strip of 304.
    const CRect strip(-2, client.bottom - bm.bmHeight, client.right + 2, client.bottom);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap* old = memory.SelectObject(&band);
    dc.StretchBlt(strip.left, strip.top, strip.Width(), strip.Height(), &memory, 0, 0, bm.bmWidth,
                  bm.bmHeight, SRCCOPY);
    memory.SelectObject(old);
    CFont font;
    font.CreatePointFont(83, "Tahoma", &dc);
    CFont* oldFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 255));
    CString title;
    title.LoadString(2006);
    CRect text = strip;
    dc.DrawText(title, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(oldFont);
}

HBRUSH CDlgGroupSetup::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // Edit fields keep their standard colours. Other controls get the brush that matches the
    // painted background; it stays owned by the dialog.
    if (ctlColor == CTLCOLOR_EDIT)
        return CDialog::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brBk.GetSafeHandle());
}

void CDlgGroupSetup::OnDrawItem(int id, LPDRAWITEMSTRUCT draw) {
    if (draw->CtlType == ODT_MENU && m_menu.GetSafeHmenu())
        m_menu.DrawItem(draw);
    else
        CDialog::OnDrawItem(id, draw);
}

void CDlgGroupSetup::OnMeasureItem(int id, LPMEASUREITEMSTRUCT measure) {
    if (measure->CtlType == ODT_MENU && m_menu.GetSafeHmenu())
        m_menu.MeasureItem(measure);
    else
        CDialog::OnMeasureItem(id, measure);
}
