// Gallery pages of the toolkit's second half: the tree grid as the live view's camera tree, the
// percent bars, the progress dialog, the scrolling text and the bordered window. The Latin pages
// switch to the English language library, as the program does.
#include "toolkit_more_pages.h"
#include "toolkit_pages.h"

#include "res/app_resources.h"
#include "ui/dlgui.h"
#include "ui/dragtrees.h"
#include "ui/progressdlg.h"
#include "ui/redrawbound.h"
#include "ui/scrolltext.h"
#include "ui/supergrid.h"
#include "ui/tipedit.h"
#include "ui/trees.h"

#include "platform/gui/resource.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A scrolling text that draws itself as the playback information windows do.
class CGalleryScrollText : public CScrollTextWnd {
public:
    // Repaints the whole client area, so nothing of the previous scroll step remains, then draws
    // the line shifted by m_nOffset. With an offset of -60 the text would start 60 pixels left of
    // the window edge.
    void OnDraw(CDC* dc) override {
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, RGB(30, 32, 36));
        // The previous font is put back at the end, so the device context does not leave this
        // method with the member font still selected.
        HGDIOBJ old = ::SelectObject(dc->m_hDC, m_font.m_hObject);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(m_crText);
        CRect text = client;
        text.left += m_nOffset;
        // DT_NOPREFIX keeps an ampersand in the text as a plain character, and DT_NOCLIP leaves
        // the cutting of the long line to the window's edge rather than to the shifted rectangle.
        dc->DrawText(m_strText, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
        ::SelectObject(dc->m_hDC, old);
    }
};

// Fills just the client area with a centred text; the border comes from the base class. The text
// is a public member so that the page can set it before the window exists and the first paint
// finds it.
class CGalleryBound : public CWnd_Ap_RedrawBound {
public:
    CString m_text;
    void OnDraw(CDC* dc) override {
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, RGB(58, 60, 64));
        // A stock font belongs to the system, so it is selected and deselected but not deleted.
        HGDIOBJ old = ::SelectObject(dc->m_hDC, ::GetStockObject(DEFAULT_GUI_FONT));
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(230, 230, 230));
        dc->DrawText(m_text, &client, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        ::SelectObject(dc->m_hDC, old);
    }
};

// Builds the item for one grid row: the text with its icon, and the state as first subitem, which
// is column 1. The object goes straight to the grid and the page keeps no pointer to it. The
// default colour is looked up at each call, not once at start-up.
CItemInfo* Row(const char* text, int image, const char* state,
               COLORREF colour = ::GetSysColor(COLOR_WINDOWTEXT)) {
    auto* info = new CItemInfo;
    info->SetItemText(text, image);
    info->AddSubItemText(state, -1);
    info->SetTextColor(colour);
    return info;
}

// Hands a new object to the caller; the pages put it in a vector of unique_ptr, which frees it on
// return. The parent needs its font before this is called.
CStatic* Label(CWnd& parent, const char* text, int x, int y, int w) {
    auto* s = new CStatic;
    s->Create(text, WS_CHILD | WS_VISIBLE, CRect(x, y, x + w, y + 18), &parent);
    s->SetFont(parent.GetFont());
    return s;
}

// A skinned dialog of the page's size with its caption.
void OpenPage(CDlgUI& dialog, const char* caption) {
    DLGTEMPLATE t{};
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_BORDER | DS_SETFONT | WS_VISIBLE;
    t.cx = 200;
    t.cy = 100;
    t.caption = caption;
    // The page's language comes from g_chs, which SnapPagesInBothLanguages sets before it calls
    // the page.
    t.fontFace = g_chs ? "\xcb\xce\xcc\xe5" : "Tahoma";
    t.pointSize = 9;
    dialog.CreateIndirect(&t, nullptr);
    // Both pages lay out their controls for this fixed size, with 712 as the common right edge, so
    // a smaller dialog would cut them off.
    dialog.SetWindowPos(&CWnd::wndTop, 10, 10, 740, 470, 0);
}

// The camera tree of the live view in the grid (one branch open, one closed, a long name cut, an
// offline camera in red, a row selected); percent bars, the scrolling text in mid-scroll, the
// bordered panel and the progress dialog over the page.
bool SnapGridAndProgress(const char* path) {
    // Declared first, so it is destroyed last and the language outlasts the dialog and the
    // controls.
    CLanguage language;
    CDlgUI dialog(0, nullptr);
    OpenPage(dialog, Text("Tree grid, progress and scrolling text", "树形表格、进度和滚动文字"));
    std::vector<std::unique_ptr<CStatic>> labels;
    labels.emplace_back(
        Label(dialog, Text("Camera tree (CSuperGridCtrl)", "摄像机树 (CSuperGridCtrl)"), 12, 8, 330));

    CSuperGridCtrl grid;
    grid.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(12, 30, 352, 420), &dialog, 1567);
    grid.SetFont(dialog.GetFont());
    // The header is a child of the grid, so this has to wait until the grid's window has been
    // created.
    grid.SubclassHeader();
    grid.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    CImageList icons;
    icons.Create(IDB_LIST_ICONS, 16, 0, kSkinKey);
    grid.SetImageList(&icons, LVSIL_SMALL);
    grid.InsertColumn(0, Text("Name", "名称"), LVCFMT_LEFT, 230);
    grid.InsertColumn(1, Text("State", "状态"), LVCFMT_RIGHT, 100);
    // Converted once and shared by the five online cameras: three analog ones and two IP ones.
    const char* online = Text("Online", "在线");
    // The root must be set before its node can be fetched and given children. The icon numbers
    // follow the level: 0 for the root, 1 for the three groups, 2 for the cameras.
    grid.SetRootNode(Row(Text("Cameras", "摄像机"), 0, ""));
    CTreeNode* root = grid.GetRootNode();
    CTreeNode* analog = grid.InsertNode(root, Row(Text("Analog channels", "模拟通道"), 1, ""), TRUE);
    CTreeNode* ip = grid.InsertNode(root, Row(Text("IP channels", "IP 通道"), 1, ""), TRUE);
    grid.InsertNode(root, Row(Text("Preview groups", "预览组"), 1, ""), TRUE);
    const char* cameras[][2] = {
        {"Gate", "大门"},
        {"Lobby", "大厅"},
        {"Car park, north entrance by the loading bay", "停车场北入口装卸区旁边的摄像机"},
        {"Cash desk 1", "收银台一"}};
    // The last camera, i = 3, is the offline one and gets the red text; the others use the
    // system's window text colour.
    for (int i = 0; i < 4; ++i)
        grid.InsertNode(analog,
                        Row(Text(cameras[i][0], cameras[i][1]), 2, i == 3 ? Text("Offline", "离线") : online,
                            i == 3 ? RGB(200, 0, 0) : ::GetSysColor(COLOR_WINDOWTEXT)),
                        TRUE);
    // These two inserts leave out the final TRUE that the others pass; theirs is the branch shown
    // closed.
    grid.InsertNode(ip, Row(Text("Warehouse", "仓库"), 2, online));
    grid.InsertNode(ip, Row(Text("Back door", "后门"), 2, online));
    // Selected after the last insert, because rows added higher up would shift the index. Counting
    // Cameras as row 0, Analog channels as 1 and Gate as 2, row 3 is Lobby.
    grid.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);

    labels.emplace_back(Label(dialog, Text("Percent bars", "百分比进度条"), 372, 8, 340));
    CPercentProgressCtrl bars[3];
    // The bars are 20 pixels high with a step of 30, so they start at 32, 62 and 92 with gaps of
    // 10 pixels.
    for (int i = 0; i < 3; ++i) {
        bars[i].Create(WS_CHILD | WS_VISIBLE, CRect(372, 32 + i * 30, 712, 52 + i * 30), &dialog, 200 + i);
        bars[i].SetFont(dialog.GetFont());
        bars[i].SetTextOnBarColor(RGB(125, 251, 45));
        bars[i].SetTextColor(RGB(25, 160, 214));
        bars[i].SetBarColor(RGB(40, 70, 120));
        bars[i].SetBkColour(RGB(235, 235, 235));
    }

    labels.emplace_back(Label(dialog, Text("Scrolling text", "滚动文字"), 372, 128, 340));
    CGalleryScrollText scroll;
    scroll.Create(CRect(372, 150, 712, 172), &dialog, 210);
    scroll.SetParam(RGB(255, 220, 90));
    scroll.SetText(Text("Playback 2026-03-14 08:30:00 - 10:00:00, camera Gate, 100% of the file read, "
                        "speed normal",
                        "回放 2026-03-14 08:30:00 - 10:00:00，摄像机 大门，文件已读取 100%，正常速度"));
    // Sending the timer message directly moves the text by a fixed 60 steps, so the scroll
    // position does not depend on how fast the machine runs.
    for (int i = 0; i < 60; ++i)
        scroll.SendMessage(WM_TIMER, 0);
    scroll.KillTimer(0); // the picture holds still

    labels.emplace_back(Label(dialog, Text("Bordered window", "自绘边框窗口"), 372, 190, 340));
    CGalleryBound bound;
    // Set before CreateEx, so the first paint already shows the text.
    bound.m_text = Text("CWnd_Ap_RedrawBound", "CWnd_Ap_RedrawBound 边框");
    bound.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(372, 212, 712, 262), &dialog,
                   211);

    CProgressDlg progress(&dialog);
    // The template is found through the registered resources, so RegisterResources must have run
    // before this page. The dialog is modeless, so Create returns and the page goes on.
    progress.Create(IDD_PROGRESS, &dialog);
    progress.SetTitle(Text("Search records", "查询录像"));
    progress.SetInfoText(Text("Searching the records of 16 cameras...", "正在查询 16 个摄像机的录像..."));
    // The dialog's size comes from its template, so it is measured first and then placed with its
    // lower right corner at 712, 440. A width of 300 would give a left edge of 412. SWP_NOSIZE
    // makes the two zeros after the position irrelevant.
    CRect own;
    progress.GetWindowRect(&own);
    progress.SetWindowPos(&CWnd::wndTop, 712 - own.Width(), 440 - own.Height(), 0, 0,
                          SWP_NOSIZE | SWP_SHOWWINDOW);
    Pump();
    // The bars move once their windows have had their first paint, as a worker moves them.
    bars[0].SetPos(37);
    // The range is set first, so that the position counts against it: 37 of 200 is 18.5 percent,
    // where the same 37 would be 37 percent of a range of 100.
    bars[1].SetRange(0, 200);
    bars[1].SetPos(37);
    bars[2].SetPos(64);
    bars[2].SetWindowText(Text("Copying files", "正在复制文件"));
    progress.SetPos(62);
    Pump();
    // Repeated right before the picture, after messages have been pumped to the window. Stopping a
    // timer that is not running merely fails, so the second call does no harm.
    scroll.KillTimer(0);
    const bool saved = gui::SaveDesktopPng(path);
    // The progress dialog goes before the dialog that owns it. The labels' objects are freed on
    // return, when their windows are already gone.
    progress.DestroyWindow();
    dialog.DestroyWindow();
    Pump();
    return saved;
}

// The alarm list with its stripes and red rows, the drag tree with a selected type, the OLE drag
// tree of cameras and the hint field with its balloon shown after a click.
bool SnapListsAndTips(const char* path) {
    CLanguage language;
    CDlgUI dialog(0, nullptr);
    OpenPage(dialog, Text("Alarm list, drag trees and hint field", "报警列表、拖动树和提示编辑框"));
    std::vector<std::unique_ptr<CStatic>> labels;
    labels.emplace_back(
        Label(dialog, Text("Alarm list (CRedListCtrl)", "报警列表 (CRedListCtrl)"), 12, 8, 700));
    CRedListCtrl alarms;
    alarms.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, CRect(12, 30, 712, 180), &dialog, 300);
    alarms.SetFont(dialog.GetFont());
    alarms.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    const char* heads[3] = {Text("Time", "时间"), Text("Camera", "摄像机"), Text("Alarm", "报警类型")};
    const int widths[3] = {180, 220, 280};
    for (int c = 0; c < 3; ++c)
        alarms.InsertColumn(c, heads[c], LVCFMT_LEFT, widths[c]);
    const char* rows[5][3] = {{"Gate", "大门", ""},
                              {"Lobby", "大厅", ""},
                              {"Car park", "停车场", ""},
                              {"Warehouse", "仓库", ""},
                              {"Cash desk 1", "收银台一", ""}};
    const char* kinds[5][2] = {{"Motion detected", "移动侦测"},
                               {"Video lost", "视频丢失"},
                               {"Motion detected", "移动侦测"},
                               {"Alarm input 2", "报警输入 2"},
                               {"Video blocked", "视频遮挡"}};
    for (int r = 0; r < 5; ++r) {
        CString time;
        // Each row is one minute and seven seconds later than the one before: row 0 reads 08:30:00
        // and row 3 reads 08:33:21.
        time.Format("2026-03-14 08:%02d:%02d", 30 + r, r * 7);
        alarms.InsertItem(r, time);
        alarms.SetItemText(r, 1, Text(rows[r][0], rows[r][1]));
        alarms.SetItemText(r, 2, Text(kinds[r][0], kinds[r][1]));
        // The item data marks the red rows: 1 for rows 1 and 3, 0 for the rest.
        alarms.SetItemData(r, DWORD_PTR(r == 1 || r == 3 ? 1 : 0));
    }

    labels.emplace_back(
        Label(dialog, Text("Drag tree (CDragTreeCtrl)", "拖动树 (CDragTreeCtrl)"), 12, 196, 220));
    CDragTreeCtrl types;
    // TVS_SHOWSELALWAYS keeps the selected type visible without the focus, which the click on the
    // hint field below moves elsewhere.
    types.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_SHOWSELALWAYS, CRect(12, 218, 232, 420), &dialog,
                 301);
    types.SetFont(dialog.GetFont());
    const char* typeNames[4][2] = {{"Scheduled recording", "定时录像"},
                                   {"Motion recording", "移动侦测录像"},
                                   {"Alarm recording", "报警录像"},
                                   {"Manual recording", "手动录像"}};
    HTREEITEM typeItems[4] = {};
    for (int i = 0; i < 4; ++i) {
        typeItems[i] = types.InsertItem(Text(typeNames[i][0], typeNames[i][1]));
        // Numbered from 1 to 4, so that a type cannot be confused with 0, the data of an item that
        // was given none.
        types.SetItemData(typeItems[i], DWORD_PTR(i + 1));
    }
    types.SelectItem(typeItems[1]);

    labels.emplace_back(
        Label(dialog, Text("OLE drag tree (CTreeCtrlEx)", "OLE 拖动树 (CTreeCtrlEx)"), 252, 196, 220));
    CTreeCtrlEx cameras;
    cameras.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT,
                   CRect(252, 218, 472, 420), &dialog, 302);
    cameras.SetFont(dialog.GetFont());
    HTREEITEM top = cameras.InsertItem(Text("Cameras", "摄像机"));
    const char* names[4][2] = {
        {"Gate", "大门"}, {"Lobby", "大厅"}, {"Car park", "停车场"}, {"Back door", "后门"}};
    // Packs two numbers into the item data, 16 in the top byte and the camera's index in bits 8 to
    // 15; Car park, i = 2, gets 0x10000200. The top item is given no data.
    for (int i = 0; i < 4; ++i)
        cameras.SetItemData(cameras.InsertItem(Text(names[i][0], names[i][1]), top),
                            DWORD_PTR(16 << 24 | i << 8));
    cameras.Expand(top, TVE_EXPAND);

    labels.emplace_back(
        Label(dialog, Text("Hint field (CToolTipEdit)", "提示编辑框 (CToolTipEdit)"), 492, 196, 220));
    CToolTipEdit dwell;
    dwell.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(492, 218, 712, 242), &dialog,
                 1525);
    dwell.SetFont(dialog.GetFont());
    dwell.SetWindowText("15");
    dwell.SetTipText(Text("Dwell time: 1 - 255 seconds", "停留时间：1 - 255 秒"), TRUE);
    // The field must be on screen before the pointer is aimed at it.
    Pump();
    // A click on the field shows the hint.
    CRect field;
    // The injected pointer works in desktop coordinates, so the window rectangle is used and not
    // the client one.
    dwell.GetWindowRect(&field);
    // A full click needs both the press and the release; the Pump below delivers them to the field
    // before the picture is saved.
    gui::InjectMouseMove(field.CenterPoint().x, field.CenterPoint().y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    // Moves the pointer off the field, so that the next page does not start with a control under
    // it.
    gui::InjectMouseMove(0, 0);
    dialog.DestroyWindow();
    Pump();
    return saved;
}

} // namespace

// Frames the pages with what they share: the resources are registered first, and the skin bitmaps
// stay loaded from before the first dialog opens until the last one is destroyed. The return value
// counts pictures, not pages.
int SnapToolkitMorePages(const char* folder, int first) {
    // A local static is initialised once, so a second call does not register again; the comma
    // expression just supplies the value true. SnapToolkitPages has its own such static, so
    // calling both functions registers the resources once from each.
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    // Two pages in two languages make four pictures, numbered first and first + 1.
    const int failures = SnapPagesInBothLanguages(folder, first,
                                                  {
                                                      {"toolkit-grid-progress", SnapGridAndProgress},
                                                      {"toolkit-lists-tips", SnapListsAndTips},
                                                  });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
