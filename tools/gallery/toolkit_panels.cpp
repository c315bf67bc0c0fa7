// Gallery pages of the toolkit's panels: the grey status bar, panel title, panel tip, wait window,
// sliding notices and memory meters; the docking page bar, drawers, alignment tool and icon picker.
#include "toolkit_pages.h"

#include "ui/autohideframe.h"
#include "ui/dockpagebar.h"
#include "ui/drawer.h"
#include "ui/iconpicker.h"
#include "ui/notice.h"
#include "ui/shapes.h"
#include "ui/statuswnds.h"

#include "platform/gui/resource.h"

namespace {

class CFixedMeter : public CMemLoadWnd {
public:
    explicit CFixedMeter(UINT load) : m_fixed(load) {}

protected:
    UINT ReadMemoryLoad() override { return m_fixed; }
    UINT m_fixed;
};

// A 32 by 32 icon: a coloured disc with a darker ring on a transparent ground.
HICON DiscIcon(COLORREF colour, int kind) {
    HDC screen = ::GetDC(nullptr);
    HBITMAP bits = ::CreateCompatibleBitmap(screen, 32, 32);
    HBITMAP mask = ::CreateBitmap(32, 32, 1, 1, nullptr);
    ::ReleaseDC(nullptr, screen);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, bits);
    RECT all{0, 0, 32, 32};
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    HBRUSH fill = ::CreateSolidBrush(colour);
    HPEN ring =
        ::CreatePen(PS_SOLID, 2, RGB(GetRValue(colour) / 2, GetGValue(colour) / 2, GetBValue(colour) / 2));
    HGDIOBJ oldBrush = ::SelectObject(dc, fill);
    HGDIOBJ oldPen = ::SelectObject(dc, ring);
    if (kind % 2 == 0)
        ::Ellipse(dc, 2, 2, 30, 30);
    else
        ::Rectangle(dc, 3, 3, 29, 29);
    ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
    ::Ellipse(dc, 12, 12, 20, 20);
    // The mask: white (transparent) where the picture stayed black.
    ::SelectObject(dc, mask);
    HDC colourDc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ oldColour = ::SelectObject(colourDc, bits);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ::SetPixel(dc, x, y,
                       ::GetPixel(colourDc, x, y) == RGB(0, 0, 0) ? RGB(255, 255, 255) : RGB(0, 0, 0));
    ::SelectObject(colourDc, oldColour);
    ::DeleteDC(colourDc);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(fill);
    ::DeleteObject(ring);
    ICONINFO info{TRUE, 16, 16, mask, bits};
    HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(bits);
    ::DeleteObject(mask);
    return icon;
}

} // namespace

// A main frame with the grey status bar and a configuration page with its panel title; the panel
// tip, the wait window, two memory meters and a normal and a sticky notice.
bool SnapPanels(const char* path) {
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, Text("Tavo-2000", "Tavo-2000 主窗口"), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                 CRect(0, 0, 520, 360));
    CMyStatusBar status;
    status.Create(main);
    CStatic page;
    page.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), main, AFX_IDW_PANE_FIRST);
    main->RecalcLayout();
    CStatic plainTitle;
    plainTitle.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 490, 60), &page, 100);
    CPanelTitle title;
    title.SubclassWindow(plainTitle.Detach());
    title.SetTitle(Text("System settings", "系统设置"), Text("Basic settings of this PC", "本机的基本设置"));
    CStatic plainEmpty;
    plainEmpty.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 70, 490, 110), &page, 101);
    CPanelTitle empty; // never titled: a plain grey panel
    empty.SubclassWindow(plainEmpty.Detach());
    CStatic meterLabel;
    meterLabel.Create(Text("Memory load: 45 %, 92 %", "内存负载：45%、92%"), WS_CHILD | WS_VISIBLE,
                      CRect(10, 124, 250, 142), &page, 102);
    meterLabel.SetFont(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
    CFixedMeter low(45), high(92);
    low.Create(WS_CHILD | WS_VISIBLE, CRect(10, 148, 84, 165), &page, 103);
    high.Create(WS_CHILD | WS_VISIBLE, CRect(100, 148, 174, 165), &page, 104);

    CPanOpenTipDlg tip(main);
    tip.Create(IDD_PANEL_OPEN_TIP, main);
    tip.SetWindowText(Text("Panel open", "面板打开提示"));
    tip.SetDlgItemText(0xFFFF,
                       Text("Hot plugging is not supported!", "不支持热插拔！")); // the static of id -1
    tip.SetDlgItemText(IDOK, Text("OK", "确定"));
    tip.SetWindowPos(&CWnd::wndTop, 30, 200, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);

    CMyWaitDlg wait;
    wait.Create(150, 30);
    wait.SetText(Text("Please wait", "请稍候"), RGB(255, 255, 255));
    wait.SetWindowPos(nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    wait.ShowWindow(SW_SHOWNOACTIVATE);
    for (int i = 0; i < 3; ++i)
        wait.SendMessage(WM_TIMER, 0); // four dots

    CNoticeWnd notice, sticky;
    notice.SetTexts(Text("Snapshot succeed 01 times", "抓图成功 01 次"), "E:\\Snapshot", 0);
    notice.FormatText(Text("Snapshot ", "抓图 "));
    sticky.SetKeepShow(TRUE);
    sticky.SetTexts(Text("Disk E: is full; recording stopped", "磁盘 E: 已满，录像停止"), "", 1);
    sticky.FormatText(Text("Disk full", "磁盘满"));
    CNoticeWnd* notices[2] = {&notice, &sticky};
    for (int i = 0; i < 2; ++i) {
        notices[i]->CreatePopup();
        notices[i]->m_nLeft = 560;
        notices[i]->m_nBaseY = 250 + 250 * i;
        notices[i]->SetWindowPos(&CWnd::wndTopMost, 560, notices[i]->m_nBaseY - kNoticeHeight, kNoticeWidth,
                                 kNoticeHeight, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    notice.DestroyWindow();
    sticky.DestroyWindow();
    wait.DestroyWindow();
    tip.DestroyWindow();
    main->DestroyWindow();
    Pump();
    return saved;
}

// A main frame with the docking page bar at its left (three pages, the first active and focused, its
// pin button shown), a second bar folded into the right auto-hide bar with a page slid out, a drawer panel
// with its second drawer open, the alignment tool with the buttons of a two-window selection, and an icon
// picker with its popup open.
bool SnapDocking(const char* path) {
    // A frame with auto-hide docking: its docking makes the four tab bars.
    auto* main = new CAutoHideFrame;
    main->Create(nullptr, Text("Tavo-2000", "Tavo-2000 主窗口"), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                 CRect(0, 0, 740, 400));
    main->ShowWindow(SW_SHOW); // a skinned frame is made hidden
    main->EnableDocking(CBRS_ALIGN_ANY);
    CStatic view;
    // Clipped by its siblings: a page slid out of an auto-hide bar lies over it.
    view.Create("", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), main, AFX_IDW_PANE_FIRST);
    CDockPageBar bar;
    bar.Create(Text("Devices", "设备"), main, CSize(200, 200), 1234, WS_CHILD | WS_VISIBLE | CBRS_LEFT);
    bar.EnableDocking(CBRS_ALIGN_ANY);
    main->DockControlBar(&bar, AFX_IDW_DOCKBAR_LEFT);
    CListBox lists[3];
    const char* names[3][2] = {{"Devices", "设备列表"}, {"Preview groups", "预览分组"}, {"Alarms", "报警"}};
    const char* rows[3][2] = {{"Gate camera", "大门摄像机"}, {"Lobby", "大厅"}, {"Parking", "停车场"}};
    for (int i = 0; i < 3; ++i) {
        lists[i].Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, CRect(0, 0, 10, 10), main,
                        300 + i);
        lists[i].SetFont(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
        for (const auto& row : rows)
            lists[i].AddString(Text(row[0], row[1]));
        bar.AddPage(&lists[i], Text(names[i][0], names[i][1]));
    }
    // The left bar shows its pin button (its edge has a tab bar); a second bar docked at the right is
    // folded into the right tab bar with its second page slid out.
    auto& hideRight = *dynamic_cast<CAutoHideBar*>(main->GetDlgItem(AFX_IDW_AUTOHIDE_RIGHT));
    CDockPageBar folded;
    folded.Create(Text("Alarms", "报警"), main, CSize(170, 170), 1235, WS_CHILD | WS_VISIBLE | CBRS_RIGHT);
    folded.EnableDocking(CBRS_ALIGN_ANY);
    main->DockControlBar(&folded, AFX_IDW_DOCKBAR_RIGHT);
    CListBox foldedLists[2];
    const char* foldedNames[2][2] = {{"Alarm inputs", "报警输入"}, {"Alarm log", "报警日志"}};
    const char* foldedRows[2][2] = {{"Door sensor", "门磁"}, {"Smoke detector", "烟感"}};
    for (int i = 0; i < 2; ++i) {
        foldedLists[i].Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, CRect(0, 0, 10, 10),
                              main, 310 + i);
        foldedLists[i].SetFont(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
        for (const auto& row : foldedRows)
            foldedLists[i].AddString(Text(row[0], row[1]));
        folded.AddPage(&foldedLists[i], Text(foldedNames[i][0], foldedNames[i][1]));
    }
    main->RecalcLayout();
    folded.HideToAutoHideBar();
    Pump(); // the tab bar lays its tabs out as it paints
    if (!hideRight.Items().empty()) {
        CHideItem* group = hideRight.Items()[0];
        group->ShowPage(1);
        group->floatWnd.SetKeepOpen(TRUE); // as while the cursor rests on its tab
        for (int i = 0; i < 6 && group->floatWnd.IsSliding(); ++i)
            group->floatWnd.OnTimer(CAutoHideFloatWnd::kSlideOut);
    }
    bar.SetFocus();
    bar.OnUpdateCmdUI(main, FALSE);

    // Drawers on the main view.
    CDrawerItemWnd headers[3];
    CDrawerLayout layout;
    CRect viewRect;
    view.GetClientRect(&viewRect);
    layout.SetBounds(CRect(20, 20, 239, 250));
    const char* drawers[3][2] = {{"Record types", "录像类型"}, {"Channels", "通道"}, {"Time", "时间"}};
    for (int i = 0; i < 3; ++i) {
        headers[i].Create(nullptr, Text(drawers[i][0], drawers[i][1]), WS_CHILD | WS_VISIBLE, CRect(), &view,
                          400 + i);
        layout.AddDrawer(&headers[i]);
    }
    layout.OpenDrawer(1);
    headers[1].SetState(1);
    CRect content;
    layout.GetContentRect(&content);
    CStatic drawerContent;
    drawerContent.Create(Text("Channel 1 ... 16", "通道 1 … 16"),
                         WS_CHILD | WS_VISIBLE | SS_CENTER | SS_SUNKEN, content, &view, 410);
    drawerContent.SetFont(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));

    // The alignment tool below them.
    CAlignCtrl align;
    align.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(20, 270, 340, 300), &view, 420);
    for (UINT id : AlignButtonsFor(2))
        align.EnableButton(id, TRUE);

    // An icon picker with five point icons, its popup opened by a press.
    CIconPickerButton picker;
    picker.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(270, 20, 310, 52), &view, 430);
    const COLORREF colours[5] = {RGB(220, 60, 50), RGB(240, 180, 40), RGB(60, 170, 80), RGB(50, 120, 220),
                                 RGB(150, 80, 200)};
    HICON icons[5];
    for (int i = 0; i < 5; ++i) {
        icons[i] = DiscIcon(colours[i], i);
        picker.AddIcon(icons[i], 597 + i);
    }
    picker.SelectIcon(599);
    Pump();
    CRect pickerRect;
    picker.GetWindowRect(&pickerRect);
    gui::InjectMouseMove(pickerRect.CenterPoint().x, pickerRect.CenterPoint().y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    Pump();
    // The picker paints itself when its background is erased.
    main->RedrawWindow(nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    gui::InjectMouseMove(700, 500);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    main->DestroyWindow();
    Pump();
    for (HICON icon : icons)
        ::DestroyIcon(icon);
    return saved;
}
