// The toolkit's list, calendar, tree and grid-editor pages of the gallery. The Latin pages switch to
// the English language library, as the program does, so that the controls' own texts follow.
#include "toolkit_pages.h"

#include "ui/dlgui.h"
#include "ui/gridlabeledit.h"
#include "ui/iteminfo.h"
#include "ui/monthcal.h"
#include "ui/trees.h"

#include "platform/gui/resource.h"
#include "platform/win32/codepage.h"

#include <deque>
#include <string>

namespace {

// Owns the converted strings whose pointers Page::Text hands out. Adding to the end of a deque
// leaves references to its elements valid, so earlier pointers stay good while more texts are
// added; a vector could move its short strings when it grows. Nothing here removes entries.
std::deque<std::string> g_texts;

// Language scope of one picture. Each page function declares its Page first, so it is destroyed
// last, after the dialog and controls, and the library stays loaded while their destructors run.
struct Page {
    bool chinese;
    HMODULE english = nullptr;
    explicit Page(bool chs) : chinese(chs) {
        // If the library cannot be loaded, english stays null, the resource handle is left as it
        // was and the destructor has nothing to undo.
        if (!chinese && (english = LoadLibrary("Tavo-2000ENU.DLL")) != nullptr)
            AfxSetResourceHandle(english);
    }
    ~Page() {
        if (english) {
            // The handle is reset before the library is unloaded, so that no resource lookup goes
            // through a module that is gone.
            AfxSetResourceHandle(nullptr);
            FreeLibrary(english);
        }
    }
    // Both results outlive the page: the Latin text is the caller's literal, the Chinese one lives
    // in g_texts. Each Chinese call adds an entry, even for a text converted before.
    const char* Text(const char* latin, const char* chineseUtf8) {
        if (!chinese)
            return latin;
        g_texts.push_back(win32::Utf8ToGbk(chineseUtf8));
        return g_texts.back().c_str();
    }
};

// Brings the windows up to date without blocking, since PeekMessage returns at once when the queue
// is empty. Handling and painting can post further messages, which the next round picks up; the
// fixed four rounds keep windows that post without end from holding the gallery here.
void Pump() {
    MSG msg;
    for (int round = 0; round < 4; ++round) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A message consumed during pretranslation must not be dispatched as well, or the
            // window would handle it twice.
            if (!CWnd::WalkPreTranslateTree(nullptr, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
        // Paints what is already marked for update before returning; the flags do not invalidate
        // anything themselves. A null window stands for the desktop, so all open windows are
        // reached.
        RedrawWindow(nullptr, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
}

// A skinned dialog of the given size in pixels.
void OpenDialog(CDlgUI& dialog, Page& page, const char* latin, const char* chinese, int width, int height) {
    // Zeroing leaves the template without items, so the dialog starts empty and each page creates
    // its own controls.
    DLGTEMPLATE t{};
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_BORDER | DS_SETFONT | WS_VISIBLE;
    // A provisional size in dialog units; SetWindowPos below replaces it with the caller's pixels.
    t.cx = 200;
    t.cy = 100;
    t.caption = page.Text(latin, chinese);
    // The Chinese face name is given as raw bytes and does not pass through Text, which expects
    // UTF-8.
    t.fontFace = page.chinese ? "\xcb\xce\xcc\xe5" : "Tahoma";
    t.pointSize = 9;
    dialog.CreateIndirect(&t, nullptr);
    dialog.SetWindowPos(&CWnd::wndTop, 20, 16, width, height, 0);
}

// The caller owns the returned object and must delete it after its window is gone. The dialog must
// already exist, because the label takes over its font. The height is fixed: y = 10 gives a label
// from 10 to 28.
CStatic* Label(CDlgUI& dialog, const char* text, int x, int y, int w) {
    auto* s = new CStatic;
    s->Create(text, WS_CHILD | WS_VISIBLE, CRect(x, y, x + w, y + 18), &dialog);
    s->SetFont(dialog.GetFont());
    return s;
}

// The editable list with its skinned header, row colours, a masked password, an open text editor,
// and the hover list with its lit rule icon.
bool SnapLists(const char* path, bool chinese) {
    Page page(chinese);
    CDlgUI dialog(0, nullptr);
    OpenDialog(dialog, page, "Device list", "设备列表", 640, 440);
    CStatic* labels[2] = {Label(dialog, page.Text("Editable list", "可编辑列表"), 16, 10, 300),
                          Label(dialog, page.Text("Hover list", "悬停列表"), 16, 250, 300)};
    CListCtrlEx list;
    list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, CRect(16, 32, 600, 232), &dialog, 300);
    list.SetFont(dialog.GetFont());
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    list.SetItemBkColors(0xD2D2D2, 0xF0F0F0);
    const char* heads[4] = {page.Text("Channel", "通道"), page.Text("Name", "名称"),
                            page.Text("Password", "密码"), page.Text("Mode", "模式")};
    const int widths[4] = {110, 190, 140, 140};
    for (int c = 0; c < 4; ++c)
        list.InsertColumn(c, heads[c], LVCFMT_LEFT, widths[c]);
    const char* names[6][2] = {{"Gate", "大门"},      {"Lobby", "大厅"},           {"Car park", "停车场"},
                               {"Warehouse", "仓库"}, {"Cash desk 1", "收银台一"}, {"Back door", "后门"}};
    // InsertItem creates the row with its first column; the other columns can be filled only after
    // that.
    for (int r = 0; r < 6; ++r) {
        CString channel;
        channel.Format(page.chinese ? "%s %02d" : "%s %02d", page.Text("Camera", "通道"), r + 1);
        list.InsertItem(r, channel);
        list.SetItemText(r, 1, page.Text(names[r][0], names[r][1]));
        // The cell holds six literal asterisks; no password text is stored behind them.
        list.SetItemText(r, 2, "******");
        // Rows 0 and 3 read Auto, the other four Manual.
        list.SetItemText(r, 3, r % 3 == 0 ? page.Text("Auto", "自动") : page.Text("Manual", "手动"));
    }
    list.SetRowColor(2, RGB(200, 0, 0), 0xFFFFFF);
    // Set up before the double click further down, which aims at column 1 of row 1.
    list.AddEditCell(-1, 1, FALSE, FALSE, 31);
    list.SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);

    CHoverList hover;
    hover.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, CRect(16, 272, 600, 380), &dialog, 301);
    hover.SetFont(dialog.GetFont());
    hover.SetExtendedStyle(LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
    CImageList icons;
    // The list view refers to this image list, which must therefore outlive the window. It does:
    // the dialog destroys its children before icons goes out of scope.
    icons.Create(IDB_LIST_ICONS, 16, 0, kSkinKey);
    hover.SetImageList(&icons, LVSIL_SMALL);
    const char* ruleHeads[3] = {page.Text("Rule", "规则"), page.Text("Text", "文字"),
                                page.Text("Filter", "过滤")};
    for (int c = 0; c < 3; ++c)
        hover.InsertColumn(c, ruleHeads[c], LVCFMT_LEFT, c == 1 ? 300 : 130);
    const char* rules[3][2] = {{"Void", "作废"}, {"Discount", "折扣"}, {"Refund", "退款"}};
    for (int r = 0; r < 3; ++r) {
        hover.InsertItem(r, page.Text(rules[r][0], rules[r][1]));
        hover.SetItemText(r, 1, page.Text("Match in the receipt text", "在小票文字中匹配"));
        // An icon in a subitem needs a full LVITEM with both mask bits, and the
        // LVS_EX_SUBITEMIMAGES style set above. The cast is needed because pszText is not const,
        // though setting an item just reads it.
        LVITEM item{};
        item.mask = LVIF_IMAGE | LVIF_TEXT;
        item.iItem = r;
        item.iSubItem = 2;
        item.iImage = 5;
        item.pszText = const_cast<LPSTR>(page.Text("on", "启用"));
        hover.SetItem(&item);
    }
    // The lists are painted before their cells are measured and mouse messages are aimed at them.
    Pump();
    CRect icon;
    // The rectangle is in client coordinates, as WM_MOUSEMOVE expects. Four pixels in from the
    // left edge falls within the 16-pixel icon. The message is sent straight to the list, so the
    // real pointer does not move.
    hover.GetSubItemRect(1, 2, LVIR_ICON, icon);
    hover.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(icon.left + 4, icon.CenterPoint().y));
    // Edit the name of row 1 in place.
    CRect cell;
    list.GetSubItemRect(1, 1, LVIR_LABEL, cell);
    list.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(cell.CenterPoint().x, cell.CenterPoint().y));
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    // Destroying the dialog also ends the label windows, so the deletes below free plain objects.
    // The last Pump clears leftover messages and lets the desktop repaint before the next page.
    dialog.DestroyWindow();
    for (CStatic* l : labels)
        delete l;
    Pump();
    return saved;
}

// The calendar in use in the three sizes (one with marked days and a shaded range) and the base
// look.
bool SnapCalendars(const char* path, bool chinese) {
    Page page(chinese);
    CDlgUI dialog(0, nullptr);
    OpenDialog(dialog, page, "Calendars", "月历", 720, 490);
    CMonthCalendar_OrbisVersion variants[3];
    // Local midnight as seconds since 1970, cut to 32 bits, which is enough until 2106. The fixed
    // date keeps the shown month the same from run to run.
    const DWORD day = static_cast<DWORD>(CTime(2026, 3, 14, 0, 0, 0).GetTime());
    const CPoint at[3] = {{16, 16}, {230, 16}, {16, 220}};
    for (int i = 0; i < 3; ++i) {
        // The control is created at a token 10 by 10 pixels, because its fitting size is asked of
        // the finished control; MoveWindow then applies that size.
        variants[i].Create(CRect(at[i], CSize(10, 10)), &dialog, 400 + i, i + 1);
        CRect fit;
        variants[i].GetFitRect(fit);
        variants[i].MoveWindow(at[i].x, at[i].y, fit.Width(), fit.Height());
        variants[i].SetCurDate(day);
    }
    for (int cell : {9, 12, 13, 20, 26})
        variants[1].SetDayFlag(TRUE, cell);
    variants[1].SetDateRange(static_cast<DWORD>(CTime(2026, 3, 2, 0, 0, 0).GetTime()),
                             static_cast<DWORD>(CTime(2026, 3, 9, 0, 0, 0).GetTime()));
    CMonthCalendar base;
    base.Create(CRect(300, 220, 310, 230), &dialog, 410, 2);
    CRect fit;
    base.GetFitRect(fit);
    base.MoveWindow(300, 220, fit.Width(), fit.Height());
    base.SetCurDate(day);
    Pump();
    CRect pressed = variants[2].GetButtonRect(CAL_NEXT_MONTH);
    // No button-up follows, so the picture is taken in mid-press. ReleaseCapture after saving
    // drops any mouse capture the press has left behind.
    variants[2].SendMessage(WM_LBUTTONDOWN, MK_LBUTTON,
                            MAKELPARAM(pressed.CenterPoint().x, pressed.CenterPoint().y));
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    ::ReleaseCapture();
    dialog.DestroyWindow();
    Pump();
    return saved;
}

// The check-box tree with checked, partly checked and unchecked branches.
bool SnapTrees(const char* path, bool chinese) {
    Page page(chinese);
    CDlgUI dialog(0, nullptr);
    OpenDialog(dialog, page, "Alarm linkage", "报警联动", 360, 380);
    CNotifyTreeCtrl tree;
    tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                CRect(16, 16, 320, 330), &dialog, 500);
    tree.SetFont(dialog.GetFont());
    CImageList checks;
    checks.Create(IDB_TREE_CHECKS, 16, 0, kSkinKey);
    tree.SetImageList(&checks, TVSIL_STATE);
    // Inserts an item and gives it the unchecked mark at once, so no branch is left without a
    // state image.
    auto add = [&](const char* latin, const char* chs, HTREEITEM parent) {
        HTREEITEM item = tree.InsertItem(page.Text(latin, chs), parent);
        // The macro shifts the image index into bits 12 to 15, so index 1 becomes 0x1000. The mask
        // limits the change to those bits and leaves selection and expansion alone.
        tree.SetItemState(item, INDEXTOSTATEIMAGEMASK(TREE_UNCHECKED), TVIS_STATEIMAGEMASK, 0);
        return item;
    };
    HTREEITEM all = add("All devices", "全部设备", TVI_ROOT);
    HTREEITEM first = add("Recorder 192.168.1.64", "录像机 192.168.1.64", all);
    HTREEITEM second = add("Recorder 192.168.1.65", "录像机 192.168.1.65", all);
    HTREEITEM cams[6];
    const char* names[6][2] = {{"Gate", "大门"},      {"Lobby", "大厅"},  {"Car park", "停车场"},
                               {"Warehouse", "仓库"}, {"Stairs", "楼梯"}, {"Back door", "后门"}};
    // Cameras 0 to 2 go under the first recorder and 3 to 5 under the second, so cams[4], used
    // below, is Stairs under the second.
    for (int i = 0; i < 6; ++i)
        cams[i] = add(names[i][0], names[i][1], i < 3 ? first : second);
    HTREEITEM outputs = add("Alarm outputs", "报警输出", TVI_ROOT);
    add("Siren", "警笛", outputs);
    add("Strobe light", "闪光灯", outputs);
    // Expanding waits until the children exist, since an item without children cannot be expanded.
    for (HTREEITEM item : {all, first, second, outputs})
        tree.Expand(item, TVE_EXPAND);
    // Marks are set on the complete tree. The first recorder is checked as a whole, then one of
    // the second recorder's three cameras, which leaves that recorder and the root above it with
    // mixed children.
    tree.SetItemStateEx(first, INDEXTOSTATEIMAGEMASK(TREE_CHECKED), TVIS_STATEIMAGEMASK, TRUE);
    tree.SetItemStateEx(cams[4], INDEXTOSTATEIMAGEMASK(TREE_CHECKED), TVIS_STATEIMAGEMASK, TRUE);
    tree.SelectItem(cams[4], TVGN_CARET);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    dialog.DestroyWindow();
    Pump();
    return saved;
}

// A grid of row items with the label editor open and widened over a cell.
bool SnapGridEditor(const char* path, bool chinese) {
    Page page(chinese);
    CDlgUI dialog(0, nullptr);
    OpenDialog(dialog, page, "Schedule", "录像计划", 440, 280);
    CListCtrl grid;
    grid.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, CRect(16, 16, 400, 220), &dialog, 600);
    grid.SetFont(dialog.GetFont());
    const char* heads[3] = {page.Text("Camera", "摄像机"), page.Text("From", "开始"),
                            page.Text("To", "结束")};
    for (int c = 0; c < 3; ++c)
        grid.InsertColumn(c, heads[c], LVCFMT_LEFT, c == 0 ? 160 : 110);
    CItemInfo rows[4];
    const char* names[4][2] = {
        {"Gate", "大门"}, {"Lobby", "大厅"}, {"Car park", "停车场"}, {"Warehouse", "仓库"}};
    for (int r = 0; r < 4; ++r) {
        rows[r].SetItemText(page.Text(names[r][0], names[r][1]), -1);
        rows[r].AddSubItemText("08:00", -1);
        rows[r].AddSubItemText("18:00", 15);
        grid.InsertItem(r, rows[r].GetItemText());
        int value = 0;
        // Column 0 holds the item's own text, so subitem c belongs in column c + 1: "08:00" lands
        // in column 1 and "18:00" in column 2.
        for (int c = 0; c < rows[r].GetSubItemCount(); ++c)
            grid.SetItemText(r, c + 1, rows[r].GetSubItem(c, value));
    }
    Pump();
    CRect cell;
    grid.GetSubItemRect(1, 0, LVIR_LABEL, cell);
    // The editor is a child of the grid and uses the cell's client coordinates, so it lies exactly
    // over the label of row 1 and its window ends with the grid's.
    auto* edit = new CGridLabelEdit(1, 0, rows[1].GetItemText());
    edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, cell, &grid, IDC_GRID_LABEL_EDIT);
    // Typed at the end: the editor widens with each character.
    const int end = edit->GetWindowTextLength();
    // An empty selection at the end makes ReplaceSel append to the name instead of replacing it.
    edit->SetSel(end, end);
    edit->ReplaceSel(page.Text(" main entrance, north side of the building", "北侧主入口通道，一号门岗"));
    // ReplaceSel inserts its text without any WM_CHAR, so one character message is sent to run the
    // editor's key handling on the long text.
    edit->SendMessage(WM_CHAR, '1', 0);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    dialog.DestroyWindow();
    Pump();
    return saved;
}

} // namespace

// The page functions above have internal linkage; these wrappers make them reachable from the page
// table in toolkit_pages.cpp, which passes its current language as chinese.
bool SnapToolkitLists(const char* path, bool chinese) {
    return SnapLists(path, chinese);
}
bool SnapToolkitCalendars(const char* path, bool chinese) {
    return SnapCalendars(path, chinese);
}
bool SnapToolkitTrees(const char* path, bool chinese) {
    return SnapTrees(path, chinese);
}
bool SnapToolkitGridEditor(const char* path, bool chinese) {
    return SnapGridEditor(path, chinese);
}
