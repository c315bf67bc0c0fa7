/*
 * Runs the map dialog and keeps the map data, the tree, the drop-down list and the canvas in step
 * while maps are opened, edited and deleted. User actions arrive through OnCommand and window
 * messages from the child windows; choosing another map goes through SelectMapItem, which calls
 * OpenMap to swap the canvas contents and record history. The shared state is the open map in
 * g_CurMapLsh, the editing mode in m_edit and the active alarms in m_keys. SavePositions reads
 * element positions from the canvas, so it has to run before CloseMap.
 */
#include "emap/ui/emap_dialog.h"

#include "emap/emap_data.h"
#include "emap/emap_files.h"
#include "emap/ui/emap_app.h"
#include "emap/ui/emap_edit.h"
#include "emap/ui/emap_strings.h"

#include <algorithm>
#include <cstdio>

// Number of the open map, or -1 when none is open. OpenMap sets it only once the picture has
// loaded, and methods that need an open map test for a value above 0.
LONG g_CurMapLsh = -1;

namespace {
constexpr UINT kStatusTimer = 7;
constexpr int kTreeWidth = 225, kCanvasLeft = 238, kTabWidth = 13, kPanelHeight = 47;
constexpr size_t kHistoryKeep = 200;
// The seven buttons the layout keeps hidden: their commands run the history, the parent map and
// the zoom.
constexpr UINT kHiddenButtons[7] = {IDC_EMAP_ZOOM_MENU,   IDC_EMAP_ACTUAL_SIZE,  IDC_EMAP_PARENT,
                                    IDC_EMAP_DLG_ZOOM_IN, IDC_EMAP_DLG_ZOOM_OUT, IDC_EMAP_HISTORY_FORWARD,
                                    IDC_EMAP_HISTORY_BACK};
// The order matters: OnTreeClick greys the whole run from ID_TREE_ADDMAP to ID_TREE_DELETE outside
// edit mode. ID_TREE_PROPS comes after it and so stays available; a new editing command belongs
// before ID_TREE_DELETE.
enum : UINT {
    ID_TREE_ADDMAP = 8160,
    ID_TREE_ADDCHILD,
    ID_TREE_ADDCAM,
    ID_TREE_ADDLINK,
    ID_TREE_ADDALARM,
    ID_TREE_DELETE,
    ID_TREE_PROPS
};

// Maps and unknown kinds share image 0.
int TreeImage(LONG kind) {
    return kind == EMAP_KIND_CAMERA ? 1 : kind == EMAP_KIND_ALARM ? 2 : kind == EMAP_KIND_LINK ? 3 : 0;
}
} // namespace

BEGIN_MESSAGE_MAP(CEmapNew, CDialog)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_BN_CLICKED(IDC_EMAP_EDIT, OnEditButton)
ON_BN_CLICKED(IDC_EMAP_CLEAR, OnClearButton)
ON_MESSAGE(EMAP_WM_ELEMENT_DBLCLK, OnElementDblClk)
ON_MESSAGE(EMAP_WM_TREE_CLICK, OnTreeClick)
ON_MESSAGE(EMAP_WM_TREE_DBLCLK, OnTreeDblClk)
ON_MESSAGE(EMAP_WM_SLOT_REMOVED, OnSlotRemoved)
END_MESSAGE_MAP()

CEmapNew::CEmapNew() {
    // One brush serves both OnEraseBkgnd and OnCtlColor, so it has to live as long as the dialog.
    m_back.CreateSolidBrush(RGB(36, 37, 39));
}

CEmapNew::~CEmapNew() = default;

BOOL CEmapNew::Create(CWnd* parent) {
    return CDialog::Create(IDD_EMAP_NEW, parent);
}

// Creates the canvas, the hidden pop-ups, the panel and the tree while the dialog window itself is
// being created, so OnInitDialog can already use them. The rectangles are placeholders until
// Relayout runs.
int CEmapNew::OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1)
        return -1;
    m_canvas.SetOwnerDialog(this);
    m_canvas.Create(CRect(0, 0, 100, 100), this, 0xFFFF);
    for (CEmapPreview& p : m_previews)
        if (p.Create(this))
            p.ShowWindow(SW_HIDE);
    m_panel.Create(this);
    m_treeWnd.Create(this, CRect(0, 0, 10, 10));
    return 0;
}

// The order counts: the controls exist first, then InitData loads what FillTree and FillMapList
// read, and only then is the first map opened. The button states set before InitData need no map
// data, as -1 makes SetParentButton skip its lookup.
BOOL CEmapNew::OnInitDialog() {
    CDialog::OnInitDialog();
    // The corner buttons are pictures: the edit button lit while editing, the clear button's bell.
    m_editButton.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 5, 42, 37), this, IDC_EMAP_EDIT);
    m_clearButton.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(47, 5, 79, 37), this,
                         IDC_EMAP_CLEAR);
    for (CButtonST* button : {&m_editButton, &m_clearButton}) {
        button->SetDrawBorder(FALSE);
        button->SetFlatFocusRect(FALSE);
        // Around the discs the dialog's own dark background shows.
        for (int state :
             {CButtonST::BTNST_COLOR_BK_IN, CButtonST::BTNST_COLOR_BK_OUT, CButtonST::BTNST_COLOR_BK_FOCUS})
            button->SetStateColor(state, RGB(36, 37, 39), FALSE);
    }
    m_editButton.SetBitmapIds(646, RGB(0, 255, 0), 645, RGB(0, 255, 0));
    m_listTab.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, kTabWidth, 50), this,
                     IDC_EMAP_LIST_TAB);
    m_listTab.LoadStateBitmaps(632, 633, 633);
    // Created without WS_VISIBLE. They still hold the enabled state for history and parent
    // commands, and OnCommand acts on their ids.
    for (int i = 0; i < 7; ++i)
        m_hidden[i].Create("", WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 32, 32), this, kHiddenButtons[i]);
    EmapAddTip(m_tips, this, &m_editButton, 2212);
    EmapAddTip(m_tips, this, &m_clearButton, 2213);
    EmapAddTip(m_tips, this, &m_listTab, 2215);
    m_mapList.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 200, 200), this, IDC_EMAP_MAPLIST);
    SetHistoryButtons();
    SetParentButton(-1);
    SetClearButtonState();
    EmapData().InitData();
    FillTree();
    FillMapList();
    m_initialised = TRUE;
    // Open the first top-level map, which is the one with the lowest number because FillMap sorts
    // them.
    if (HTREEITEM first = m_treeWnd.Tree().GetRootItem()) {
        m_treeWnd.Tree().Expand(first, TVE_EXPAND);
        auto* data = reinterpret_cast<EMAP_TREE_DATA*>(m_treeWnd.Tree().GetItemData(first));
        if (data)
            SelectMapItem(data->lLsh, TRUE);
    }
    // Without any map the dialog starts in edit mode, ready for the first one to be added.
    // EnterEdit leaves the layout alone, so Relayout has to follow to show or hide the panel.
    EnterEdit(!HasMaps());
    Relayout();
    SetTimer(kStatusTimer, 250, nullptr);
    return TRUE;
}

// Gathers the dialog's state into one line of text. OnTimer compares it with the previous line, so
// anything added here that changes constantly would print on each tick.
CString CEmapNew::StatusLine() {
    CString line;
    line.Format("e-map: %d maps; open %ld \"%s\"; edit %s; zoom %d; %d alarms; elements:",
                static_cast<int>(EmapData().MapCount()), static_cast<long>(g_CurMapLsh),
                EmapData().GetMapName(g_CurMapLsh).c_str(), m_edit ? "on" : "off", m_canvas.ZoomLevel(),
                static_cast<int>(m_keys.Keys().size()));
    for (const EMAP_ELEMENT_INFO& e : EmapData().GetElementList(g_CurMapLsh)) {
        CEMapElement* w = m_canvas.Element(e.ElementName);
        CString part;
        part.Format(" %s@%ld,%ld%s", e.ElementName, static_cast<long>(e.xPos), static_cast<long>(e.yPos),
                    w && w->IsAlarming() ? "(blinking)" : "");
        line += part;
    }
    int playing = 0;
    for (CEmapPreview& p : m_previews)
        playing += p.IsPlaying() && p.InUse();
    CWnd* frame = GetParent();
    CString tail;
    tail.Format("; %d pop-ups playing; frame %s", playing,
                frame && frame->IsWindowVisible() && IsWindowVisible() ? "shown" : "hidden");
    return line + tail;
}

// Checks the state every 250 ms but prints only when the line differs from the last one. Other
// timer ids go to the base class.
void CEmapNew::OnTimer(UINT_PTR id) {
    if (id != kStatusTimer) {
        CDialog::OnTimer(id);
        return;
    }
    const CString status = StatusLine();
    if (status != m_status) {
        m_status = status;
        std::fprintf(stderr, "Tavo-2000: %s\n", status.GetString());
    }
}

void CEmapNew::OnDestroy() {
    // Leaving edit mode saves the element positions, which needs the open map and its canvas
    // elements, so it comes before CloseMap.
    if (m_edit)
        EnterEdit(FALSE);
    m_canvas.CloseMap();
    g_CurMapLsh = -1;
    // The child windows still exist during the parent's WM_DESTROY, so this is the time to free
    // the EMAP_TREE_DATA objects; the tree control does not delete item data itself.
    for (HTREEITEM top = m_treeWnd.Tree().m_hWnd ? m_treeWnd.Tree().GetRootItem() : nullptr; top;
         top = m_treeWnd.Tree().GetNextSiblingItem(top))
        FreeTreeData(top);
    for (CEmapPreview& p : m_previews)
        if (p.m_hWnd)
            p.DestroyWindow();
    CDialog::OnDestroy();
}

BOOL CEmapNew::OnEraseBkgnd(CDC* dc) {
    CRect c;
    GetClientRect(&c);
    dc->FillRect(&c, &m_back);
    // TRUE tells Windows the background is done, so the class brush is not painted over it.
    return TRUE;
}

HBRUSH CEmapNew::OnCtlColor(CDC* dc, CWnd*, UINT) {
    dc->SetBkMode(TRANSPARENT);
    // Windows only borrows the returned brush; the dialog keeps ownership.
    return static_cast<HBRUSH>(m_back.GetSafeHandle());
}

void CEmapNew::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // WM_SIZE can arrive before the children exist, in which case there is nothing to lay out yet.
    if (m_canvas.m_hWnd)
        Relayout();
}

// Places all children from the client size, m_treeHidden and m_edit, so it must run after either
// flag changes. In an 800 by 600 client with the tree shown and editing on, the canvas starts at
// 238,47 and measures 562 by 551, with the 13-pixel tab just left of it at 225. With the tree
// hidden, the canvas starts at 13 and the tab at 0. The lower limit of 10 keeps sizes positive in
// a tiny window.
void CEmapNew::Relayout() {
    CRect c;
    GetClientRect(&c);
    const int b = c.bottom - 1, middle = c.top + c.Height() / 2;
    if (m_treeWnd.m_hWnd) {
        m_treeWnd.MoveWindow(c.left + 1, c.top + 43, kTreeWidth - 1, std::max(10, b - 1 - (c.top + 43)));
        m_treeWnd.ShowWindow(m_treeHidden ? SW_HIDE : SW_SHOW);
    }
    const int left = c.left + (m_treeHidden ? kTabWidth : kCanvasLeft);
    const int top = c.top + (m_edit ? kPanelHeight : 0);
    if (m_canvas.m_hWnd)
        m_canvas.MoveWindow(left, top, std::max(10, c.right - left), std::max(10, b - 1 - top));
    if (m_panel.m_hWnd) {
        m_panel.MoveWindow(left, c.top, std::max(10, c.right - left), kPanelHeight);
        m_panel.ShowWindow(m_edit ? SW_SHOW : SW_HIDE);
    }
    if (m_listTab.m_hWnd)
        m_listTab.MoveWindow(left - kTabWidth, middle - 25, kTabWidth, 50);
    if (m_editButton.m_hWnd) {
        m_editButton.MoveWindow(c.left + 10, c.top + 5, 32, 32);
        m_clearButton.MoveWindow(c.left + 47, c.top + 5, 32, 32);
        m_editButton.ShowWindow(m_treeHidden ? SW_HIDE : SW_SHOW);
        m_clearButton.ShowWindow(m_treeHidden ? SW_HIDE : SW_SHOW);
    }
    for (CButton& button : m_hidden)
        if (button.m_hWnd)
            button.ShowWindow(SW_HIDE);
    Invalidate(TRUE);
}

void CEmapNew::ShowAll(BOOL show) {
    ShowWindow(show ? SW_SHOW : SW_HIDE);
    if (show && m_initialised) {
        Relayout();
        m_panel.SetEditState(m_edit);
    }
}

// A non-zero m_autoAnswer is returned in place of showing the question. Callers compare the result
// with IDYES, so any other value counts as a refusal.
int CEmapNew::Ask(UINT textId) {
    if (m_autoAnswer)
        return m_autoAnswer;
    return EmapMessage(this, textId, MB_YESNO | MB_ICONEXCLAMATION);
}

// ---- tree ----

void CEmapNew::FillTree() {
    CTreeCtrl& tree = m_treeWnd.Tree();
    // Free the attached data before the items go: DeleteAllItems discards the only pointers to it.
    for (HTREEITEM top = tree.GetRootItem(); top; top = tree.GetNextSiblingItem(top))
        FreeTreeData(top);
    tree.DeleteAllItems();
    FillMap(TVI_ROOT, 0, 0);
}

// Adds the maps below one parent, each followed by its elements and then, recursively, its child
// maps. Depths 0 to 64 are filled and deeper ones are left out, which bounds the recursion.
void CEmapNew::FillMap(HTREEITEM parentItem, LONG parent, int depth) {
    if (depth > 64)
        return;
    CTreeCtrl& tree = m_treeWnd.Tree();
    std::vector<EMAP_INFO> maps = EmapData().GetMapListByHighLsh(parent);
    std::sort(maps.begin(), maps.end(),
              [](const EMAP_INFO& a, const EMAP_INFO& b) { return a.Maplsh < b.Maplsh; });
    for (const EMAP_INFO& map : maps) {
        HTREEITEM item = tree.InsertItem(map.MapName, 0, 0, parentItem, TVI_LAST);
        // Each item owns a heap object holding its type, its own number and the number of the map
        // above it. Type 1 marks a map; FreeTreeData has to delete the object before the item is
        // removed.
        tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(new EMAP_TREE_DATA{1, map.Maplsh, parent}));
        for (const EMAP_ELEMENT_INFO& e : EmapData().GetElementList(map.Maplsh)) {
            const LONG kind = EmapKindOfType(e.ElementType);
            HTREEITEM ei = tree.InsertItem(e.ElementName, TreeImage(kind), TreeImage(kind), item, TVI_LAST);
            tree.SetItemData(ei,
                             reinterpret_cast<DWORD_PTR>(new EMAP_TREE_DATA{kind, e.ElementLsh, map.Maplsh}));
        }
        FillMap(item, map.Maplsh, depth + 1);
    }
}

// Deletes the data of an item and everything below it but leaves the items in place. Setting the
// data to 0 makes a later read yield null, which the click handlers test for, and makes a second
// call harmless.
void CEmapNew::FreeTreeData(HTREEITEM item) {
    CTreeCtrl& tree = m_treeWnd.Tree();
    delete reinterpret_cast<EMAP_TREE_DATA*>(tree.GetItemData(item));
    tree.SetItemData(item, 0);
    for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child))
        FreeTreeData(child);
}

// Accepts null, so callers can pass the result of a search straight in.
void CEmapNew::DeleteTreeItem(HTREEITEM item) {
    if (!item)
        return;
    FreeTreeData(item);
    m_treeWnd.Tree().DeleteItem(item);
}

BOOL CEmapNew::HasMaps() {
    return m_treeWnd.Tree().m_hWnd && m_treeWnd.Tree().GetRootItem() != nullptr;
}

// The usual way to switch maps. A map that is already open is not reloaded and adds no history,
// but its tree item is still selected.
void CEmapNew::SelectMapItem(LONG map, BOOL addHistory) {
    if (map != g_CurMapLsh)
        OpenMap(map, addHistory);
    if (HTREEITEM item = m_treeWnd.FindAnywhere(map, 1))
        m_treeWnd.Tree().SelectItem(item);
}

// Appends a map and makes it the current entry. Entries ahead of the old position are kept: with
// {1, 2, 3} at position 0, opening 5 gives {1, 2, 3, 5} at position 3, and going back leads to 3.
// Trimming happens before the append, so the list can reach 201 entries.
void CEmapNew::AddHistory(LONG map) {
    while (m_history.size() > kHistoryKeep)
        m_history.erase(m_history.begin());
    m_history.push_back(map);
    m_historyPos = static_cast<int>(m_history.size()) - 1;
}

void CEmapNew::RemoveFromHistory(LONG map) {
    // Walks from the end so that erasing does not shift entries still to be checked. With {4, 7,
    // 4, 9} at position 3, removing 4 erases index 2 and then index 0, and the position drops to 2
    // and then 1, still on 9.
    for (int i = static_cast<int>(m_history.size()) - 1; i >= 0; --i) {
        if (m_history[i] != map)
            continue;
        m_history.erase(m_history.begin() + i);
        if (m_historyPos >= i && m_historyPos != 0)
            --m_historyPos;
    }
    if (m_history.empty())
        m_historyPos = -1;
    SetHistoryButtons();
}

void CEmapNew::SetHistoryButtons() {
    if (CButton* back = HiddenButton(IDC_EMAP_HISTORY_BACK))
        back->EnableWindow(m_historyPos > 0);
    if (CButton* forward = HiddenButton(IDC_EMAP_HISTORY_FORWARD))
        forward->EnableWindow(m_historyPos + 1 < static_cast<int>(m_history.size()));
}

// Any number below 1 simply disables the button; OpenMap passes -1 when the map is not found.
void CEmapNew::SetParentButton(LONG map) {
    EMAP_INFO info;
    if (CButton* parent = HiddenButton(IDC_EMAP_PARENT))
        parent->EnableWindow(map > 0 && EmapData().GetMapInfoByLsh(map, &info) && info.Highlsh >= 1);
}

// Gives null for an unknown id and also while the button has no window, so the state setters can
// run early.
CButton* CEmapNew::HiddenButton(UINT id) {
    for (int i = 0; i < 7; ++i)
        if (kHiddenButtons[i] == id)
            return m_hidden[i].m_hWnd ? &m_hidden[i] : nullptr;
    return nullptr;
}

// Opens a map the history names, without a new history entry.
void CEmapNew::OpenHistoryEntry(LONG map) {
    // The same map can stand in neighbouring entries. Then nothing is reopened and only the button
    // states follow the new position.
    if (map > 0 && map != g_CurMapLsh) {
        SelectMapItem(map, FALSE);
        SyncMapList(map);
    }
    SetHistoryButtons();
}

void CEmapNew::HistoryBack() {
    if (m_historyPos < 1)
        return;
    // The position moves before the map opens, because OpenMap refreshes the history buttons from
    // it.
    --m_historyPos;
    OpenHistoryEntry(m_history[m_historyPos]);
}

void CEmapNew::HistoryForward() {
    if (m_historyPos >= static_cast<int>(m_history.size()) - 1)
        return;
    ++m_historyPos;
    OpenHistoryEntry(m_history[m_historyPos]);
}

void CEmapNew::OpenParentMap() {
    EMAP_INFO info;
    // A top-level map has nowhere to go, and a map naming itself as its parent is ignored too.
    if (g_CurMapLsh <= 0 || !EmapData().GetMapInfoByLsh(g_CurMapLsh, &info) || info.Highlsh <= 0 ||
        info.Highlsh == g_CurMapLsh)
        return;
    SelectMapItem(info.Highlsh, TRUE);
    SyncMapList(info.Highlsh);
}

// ---- map list: one row per map, depth first, indented by depth ----

void CEmapNew::FillMapList() {
    if (!m_mapList.m_hWnd)
        return;
    m_mapList.ResetContent();
    FillMapRows(0, 0);
    // Row 0 is only the fallback; an open map replaces it through SyncMapList.
    m_mapList.SetCurSel(m_mapList.GetCount() > 0 ? 0 : -1);
    if (g_CurMapLsh > 0)
        SyncMapList(g_CurMapLsh);
}

// Uses the same order and depth limit as FillMap, so the list shows the maps in the order of the
// tree, without the elements.
void CEmapNew::FillMapRows(LONG parent, int depth) {
    if (depth > 64)
        return;
    std::vector<EMAP_INFO> maps = EmapData().GetMapListByHighLsh(parent);
    std::sort(maps.begin(), maps.end(),
              [](const EMAP_INFO& a, const EMAP_INFO& b) { return a.Maplsh < b.Maplsh; });
    for (const EMAP_INFO& map : maps) {
        COMBOBOXEXITEM row{};
        row.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT | CBEIF_LPARAM;
        // Inserting at the current count appends the row, which keeps the depth-first order across
        // the recursion.
        row.iItem = m_mapList.GetCount();
        row.pszText = const_cast<LPSTR>(map.MapName);
        row.iImage = row.iSelectedImage = 9;
        row.iIndent = depth;
        // The map number travels with the row; OnCommand and SyncMapList read it back with
        // GetItemData.
        row.lParam = map.Maplsh;
        m_mapList.InsertItem(&row);
        FillMapRows(map.Maplsh, depth + 1);
    }
}

void CEmapNew::SyncMapList(LONG map) {
    if (!m_mapList.m_hWnd)
        return;
    for (int i = 0; i < m_mapList.GetCount(); ++i)
        if (static_cast<LONG>(m_mapList.GetItemData(i)) == map) {
            // SetCurSel sends no CBN_SELCHANGE, so following the open map here does not trigger
            // another open.
            m_mapList.SetCurSel(i);
            return;
        }
}

// ---- zoom commands ----

void CEmapNew::ZoomMenu() {
    CMenu menu;
    menu.CreatePopupMenu();
    const UINT state = g_CurMapLsh > 0 ? MF_STRING : MF_STRING | MF_GRAYED;
    menu.AppendMenu(state, ID_EMAP_MENU_ACTUAL, EmapLoadStr(2214));
    menu.AppendMenu(state, ID_EMAP_MENU_FIT, EmapLoadStr(2108));
    CRect r;
    if (CButton* button = HiddenButton(IDC_EMAP_ZOOM_MENU))
        button->GetWindowRect(&r);
    // With TPM_RETURNCMD the choice is the return value and no WM_COMMAND is sent. Dismissing the
    // menu gives 0, which ZoomMenuCommand ignores.
    ZoomMenuCommand(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, r.left, r.bottom, this));
}

void CEmapNew::ZoomMenuCommand(UINT id) {
    if (g_CurMapLsh <= 0)
        return;
    if (id == ID_EMAP_MENU_ACTUAL) {
        // Fitting has to be switched off before the fixed level is set. m_fit and m_zoomLevel
        // record the canvas's mode, and the level and the fit are stored only when the canvas
        // accepts them.
        if (m_fit) {
            m_canvas.SetFitToWindow(FALSE);
            m_fit = FALSE;
        }
        if (m_canvas.SetZoomLevel(10))
            m_zoomLevel = 10;
    } else if (id == ID_EMAP_MENU_FIT && m_canvas.SetFitToWindow(TRUE)) {
        m_fit = TRUE;
    }
}

void CEmapNew::ToggleTree() {
    m_treeHidden = !m_treeHidden;
    // The bitmaps and the tip of the tab change with the direction it will move the tree next;
    // Relayout then moves the tab and the canvas.
    if (m_treeHidden)
        m_listTab.LoadStateBitmaps(634, 635, 635);
    else
        m_listTab.LoadStateBitmaps(632, 633, 633);
    m_listTab.Invalidate(FALSE);
    if (m_tips.m_hWnd)
        m_tips.UpdateTipText(EmapLoadStr(m_treeHidden ? 2217 : 2215), &m_listTab);
    Relayout();
}

// Handles the map list and the layout buttons directly. The edit and clear buttons are not in the
// switch: they fall through to the base class, which dispatches them through the message map.
BOOL CEmapNew::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_EMAP_MAPLIST && code == CBN_SELCHANGE) {
        const int row = m_mapList.GetCurSel();
        const LONG map = row >= 0 ? static_cast<LONG>(m_mapList.GetItemData(row)) : -1;
        // Picking the map that is already open does nothing, so no duplicate history entry
        // appears.
        if (map > 0 && map != g_CurMapLsh)
            SelectMapItem(map, TRUE);
        return TRUE;
    }
    if (code != BN_CLICKED)
        return CDialog::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_EMAP_HISTORY_BACK:
        HistoryBack();
        return TRUE;
    case IDC_EMAP_HISTORY_FORWARD:
        HistoryForward();
        return TRUE;
    case IDC_EMAP_PARENT:
        OpenParentMap();
        return TRUE;
    case IDC_EMAP_DLG_ZOOM_IN:
    case IDC_EMAP_DLG_ZOOM_OUT:
        if (g_CurMapLsh > 0)
            m_canvas.ZoomStep(id == IDC_EMAP_DLG_ZOOM_IN);
        return TRUE;
    case IDC_EMAP_ACTUAL_SIZE:
        ZoomMenuCommand(ID_EMAP_MENU_ACTUAL);
        return TRUE;
    case IDC_EMAP_ZOOM_MENU:
        ZoomMenu();
        return TRUE;
    case IDC_EMAP_LIST_TAB:
        ToggleTree();
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

// Closes the open map, then loads the new one in a fixed order: picture, elements, alarms, buttons
// and lists. While editing, the old map's positions are saved first. If the new map is unknown,
// the old one is already closed and none is open.
BOOL CEmapNew::OpenMap(LONG map, BOOL addHistory) {
    if (g_CurMapLsh > 0) {
        if (m_edit)
            SavePositions(g_CurMapLsh);
        m_canvas.CloseMap();
        g_CurMapLsh = -1;
    }
    m_panel.SetElementSelected(FALSE);
    EMAP_INFO info;
    if (!EmapData().GetMapInfoByLsh(map, &info)) {
        SetParentButton(-1);
        return FALSE;
    }
    if (m_canvas.LoadMap(EmapPicturePath(info.SavePath).c_str())) {
        g_CurMapLsh = map;
        m_panel.m_openMap = map;
        for (const EMAP_ELEMENT_INFO& e : EmapData().GetElementList(map))
            m_canvas.AddElementAt(FALSE, e.xPos, e.yPos, e.ElementName, e.ElementType);
        // Runs only now because it needs g_CurMapLsh and the elements on the canvas to apply the
        // alarm states.
        RefreshAlarms(nullptr);
    }
    SetParentButton(map);
    if (addHistory)
        AddHistory(map);
    SetHistoryButtons();
    SyncMapList(map);
    m_panel.SetEditState(m_edit);
    // FALSE here means the map is known but its picture did not load, since g_CurMapLsh is set
    // only in that branch.
    return g_CurMapLsh == map;
}

// Follows a link element to its map; a map argument of -1 stands for the open one. FALSE means the
// name does not belong to a link element. TRUE means it does, even when the target is not set,
// already open or absent from the tree and nothing changes.
BOOL CEmapNew::OpenLinkedMap(LPCSTR name, LONG map) {
    if (map == -1)
        map = g_CurMapLsh;
    if (map <= 0)
        return FALSE;
    LONG type = -1;
    const LONG id = EmapData().FindElementByName(map, name, &type);
    if (id < 0 || EmapKindOfType(type) != EMAP_KIND_LINK)
        return FALSE;
    EMAP_ELEMENT_INFO e;
    if (!EmapData().GetElementInfoByLsh(map, id, &e))
        return TRUE;
    if (e.LinkObjectLsh <= 0 || e.LinkObjectLsh == g_CurMapLsh || !m_treeWnd.FindAnywhere(e.LinkObjectLsh, 1))
        return TRUE;
    // Following a link back to the map the history already ends with steps forward instead of
    // adding it again.
    if (!m_history.empty() && m_history.back() == e.LinkObjectLsh) {
        SelectMapItem(e.LinkObjectLsh, FALSE);
        if (m_historyPos + 1 < static_cast<int>(m_history.size()))
            ++m_historyPos;
        SetHistoryButtons();
    } else {
        SelectMapItem(e.LinkObjectLsh, TRUE);
    }
    SyncMapList(e.LinkObjectLsh);
    return TRUE;
}

void CEmapNew::SetElementSelected(BOOL selected) {
    m_panel.SetElementSelected(selected);
}

// lParam is the tree item. Clicking a map opens it, and wParam 0 additionally brings up the menu;
// clicks on elements end without one.
LRESULT CEmapNew::OnTreeClick(WPARAM wParam, LPARAM lParam) {
    auto item = reinterpret_cast<HTREEITEM>(lParam);
    if (!item)
        return 0;
    CTreeCtrl& tree = m_treeWnd.Tree();
    auto* data = reinterpret_cast<EMAP_TREE_DATA*>(tree.GetItemData(item));
    if (!data)
        return 0;
    if (data->iType == 1 && data->lLsh != g_CurMapLsh) {
        SelectMapItem(data->lLsh, TRUE);
        SyncMapList(data->lLsh);
    }
    if (wParam != 0 || data->iType != 1)
        return 0;
    // A copy, because the menu runs its own message loop and the commands below can rebuild the
    // tree, which deletes the object data points to.
    const EMAP_TREE_DATA clicked = *data;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, ID_TREE_ADDMAP, EmapLoadStr(2101));
    menu.AppendMenu(MF_STRING, ID_TREE_ADDCHILD, EmapLoadStr(2102));
    menu.AppendMenu(MF_SEPARATOR, 0, "");
    menu.AppendMenu(MF_STRING, ID_TREE_DELETE, EmapLoadStr(2103));
    menu.AppendMenu(MF_SEPARATOR, 0, "");
    menu.AppendMenu(MF_STRING, ID_TREE_ADDCAM, EmapLoadStr(2104));
    menu.AppendMenu(MF_STRING, ID_TREE_ADDLINK, EmapLoadStr(2107));
    menu.AppendMenu(MF_STRING, ID_TREE_ADDALARM, EmapLoadStr(2105));
    menu.AppendMenu(MF_SEPARATOR, 0, "");
    menu.AppendMenu(MF_STRING, ID_TREE_PROPS, EmapLoadStr(2110));
    // Outside edit mode only the properties command stays enabled.
    if (!m_edit)
        for (UINT id = ID_TREE_ADDMAP; id <= ID_TREE_DELETE; ++id)
            menu.EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    CPoint p;
    ::GetCursorPos(&p);
    const UINT cmd = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, p.x, p.y, &tree);
    switch (cmd) {
    case ID_TREE_ADDMAP:
        AddMapAt(0);
        break;
    case ID_TREE_ADDCHILD:
        // AddMapAt(-1) takes the open map as the parent, so the clicked map has to be opened
        // first. Deleting and editing work on the open map in the same way.
        SelectMapItem(clicked.lLsh, TRUE);
        AddMapAt(-1);
        break;
    case ID_TREE_DELETE:
        SelectMapItem(clicked.lLsh, TRUE);
        DeleteCurMap();
        break;
    case ID_TREE_ADDCAM:
        // The menu gives no place on the map, so the position is passed as -1, -1 and AddElement
        // stores where the canvas put the element.
        AddElement(clicked.lLsh, EMAP_KIND_CAMERA, -1, -1, -1);
        break;
    case ID_TREE_ADDLINK:
        AddElement(clicked.lLsh, EMAP_KIND_LINK, -1, -1, -1);
        break;
    case ID_TREE_ADDALARM:
        AddElement(clicked.lLsh, EMAP_KIND_ALARM, -1, -1, -1);
        break;
    case ID_TREE_PROPS:
        SelectMapItem(clicked.lLsh, TRUE);
        EditCurMap();
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CEmapNew::OnTreeDblClk(WPARAM, LPARAM lParam) {
    auto item = reinterpret_cast<HTREEITEM>(lParam);
    CTreeCtrl& tree = m_treeWnd.Tree();
    auto* data = item ? reinterpret_cast<EMAP_TREE_DATA*>(tree.GetItemData(item)) : nullptr;
    if (!data)
        return 0;
    EMAP_ELEMENT_INFO e;
    if (data->iType == EMAP_KIND_CAMERA && data->lLsh > 0 && data->lOwnerLsh > 0 &&
        EmapData().GetElementInfoByLsh(data->lOwnerLsh, data->lLsh, &e)) {
        CPoint p;
        ::GetCursorPos(&p);
        // OpenCameraPopup expects client coordinates of this dialog and converts them back to the
        // screen itself.
        ScreenToClient(&p);
        // The low 16 bits of the linked number are the camera slot: 0x00020005 gives slot 5.
        OpenCameraPopup(e.LinkObjectLsh & 0xFFFF, tree.GetItemText(item), p);
    } else if (data->iType == EMAP_KIND_LINK) {
        OpenLinkedMap(tree.GetItemText(item), data->lOwnerLsh);
    }
    return 0;
}

LRESULT CEmapNew::OnSlotRemoved(WPARAM wParam, LPARAM lParam) {
    // wParam carries the kind and lParam the slot.
    RemoveLinkedObjects(static_cast<LONG>(wParam), static_cast<LONG>(lParam));
    return 0;
}

void CEmapNew::OnEditButton() {
    ToggleEditMode();
}

void CEmapNew::OnClearButton() {
    ClearAllAlarms();
}

// ---- alarms ----

BOOL CEmapNew::IsLinked(LONG type, LONG linkLsh, LONG except, LONG linkTemp) const {
    return EmapData().IsLinked(type, linkLsh, except, linkTemp);
}

// With alarms to clear the button shows its bell (lit under the pointer) and takes clicks; without,
// the dimmed bell and no clicks.
void CEmapNew::SetClearButtonState() {
    if (!m_clearButton.m_hWnd)
        return;
    const BOOL alarms = !m_keys.Empty();
    if (alarms)
        m_clearButton.SetBitmapIds(665, RGB(255, 0, 255), 664, RGB(255, 0, 255));
    else
        m_clearButton.SetBitmapIds(666, RGB(255, 0, 255), 666, RGB(255, 0, 255));
    m_clearButton.EnableWindow(alarms);
    m_clearButton.Invalidate(FALSE);
}

// Adds or removes one alarm key. The clear button changes only when the set of keys did, but the
// open map is refreshed each time, so new info still reaches the elements when the key was already
// there.
void CEmapNew::SetAlarmState(BOOL enable, LONG type, LONG linkLsh, LONG linkTemp,
                             const EMAP_ALARM_INFO* info) {
    const EMAP_ALARM_KEY key{linkLsh, linkTemp, type};
    const bool changed = enable ? m_keys.Add(key, EmapData()) : m_keys.Remove(key);
    if (changed)
        SetClearButtonState();
    if (g_CurMapLsh > 0)
        RefreshAlarms(info);
}

// Recomputes the alarm state of each element on the open map from m_keys, so callers change the
// keys first. The info goes only to elements linked to its source; others in alarm are kept in
// alarm without it.
void CEmapNew::RefreshAlarms(const EMAP_ALARM_INFO* info) {
    if (g_CurMapLsh <= 0)
        return;
    for (const EMAP_ELEMENT_INFO& e : EmapData().GetElementList(g_CurMapLsh)) {
        if (!m_keys.InAlarm(EmapData(), e))
            m_canvas.SetElementAlarm(e.ElementName, FALSE, nullptr, TRUE);
        else if (info && info->source == e.LinkObjectLsh)
            m_canvas.SetElementAlarm(e.ElementName, TRUE, info, TRUE);
        else
            m_canvas.SetElementAlarm(e.ElementName, TRUE, nullptr, FALSE);
    }
}

void CEmapNew::ClearElementAlarm(LPCSTR name) {
    if (g_CurMapLsh <= 0)
        return;
    const LONG id = EmapData().FindElementByName(g_CurMapLsh, name, nullptr);
    EMAP_ELEMENT_INFO e;
    if (id < 0 || !EmapData().GetElementInfoByLsh(g_CurMapLsh, id, &e))
        return;
    // One element can match several keys, and all of them go. Other elements relying on the same
    // keys stop as well, because RefreshAlarms recomputes the whole map.
    for (const EMAP_ALARM_KEY& key : m_keys.KeysOf(EmapData(), e))
        m_keys.Remove(key);
    SetClearButtonState();
    RefreshAlarms(nullptr);
}

void CEmapNew::ClearAllAlarms() {
    m_keys.Clear();
    SetClearButtonState();
    RefreshAlarms(nullptr);
}

LRESULT CEmapNew::OnElementDblClk(WPARAM wParam, LPARAM) {
    // The message hands over a CString made with new, and it is freed here on every return path.
    // The sender must not use it after the message has been taken.
    std::unique_ptr<CString> text(reinterpret_cast<CString*>(wParam));
    if (!text || g_CurMapLsh <= 0)
        return 0;
    const CString name = *text;
    LONG type = -1;
    const LONG id = EmapData().FindElementByName(g_CurMapLsh, name, &type);
    EMAP_ELEMENT_INFO e;
    if (id < 0 || !EmapData().GetElementInfoByLsh(g_CurMapLsh, id, &e))
        return 0;
    // An element type of no known kind is treated as a camera.
    const LONG kind = EmapKindOfType(type) < 0 ? EMAP_KIND_CAMERA : EmapKindOfType(type);
    if (kind == EMAP_KIND_CAMERA) {
        CPoint p;
        ::GetCursorPos(&p);
        ScreenToClient(&p);
        // A disabled camera stops here, so its alarm is left standing.
        if (EmapCameraDisabled(e.LinkObjectLsh & 0xFFFF)) {
            EmapMessage(this, 2909, MB_OK);
            return 0;
        }
        OpenCameraPopup(e.LinkObjectLsh & 0xFFFF, name, p);
    }
    // A link can stand for several alarms, so all its keys are cleared; another element gives up
    // just the key built from its own link.
    if (kind == EMAP_KIND_LINK)
        ClearElementAlarm(name);
    else
        SetAlarmState(FALSE, kind, e.LinkObjectLsh, e.LinkObjectTemp, nullptr);
    return 0;
}

// Opens one pop-up per camera slot, taking the first window not in use. The point is in client
// coordinates of this dialog. FALSE means the camera is disabled, already has a pop-up or no
// window is free; a preview that fails to start shows a message but leaves the window open and
// gives TRUE.
BOOL CEmapNew::OpenCameraPopup(LONG slot, LPCSTR title, CPoint at) {
    if (EmapCameraDisabled(slot)) {
        EmapMessage(this, 2909, MB_OK);
        return FALSE;
    }
    for (CEmapPreview& p : m_previews)
        if (p.InUse() && p.Slot() == slot)
            return FALSE;
    CEmapPreview* free = nullptr;
    for (CEmapPreview& p : m_previews)
        if (p.m_hWnd && !p.InUse()) {
            free = &p;
            break;
        }
    if (!free) {
        EmapMessage(this, 2320);
        return FALSE;
    }
    CPoint screen = at;
    ClientToScreen(&screen);
    free->SetWindowPos(nullptr, screen.x, screen.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    free->ShowWindow(SW_SHOW);
    if (!free->StartPreview(slot, 0))
        EmapMessage(this, 2321);
    free->SetWindowText(title);
    return TRUE;
}

// Mode 0 hides the visible pop-ups, mode 1 closes them, and mode 2 shows those that are playing.
// Hiding sends no WM_CLOSE, so mode 2 can bring back the ones that mode 0 put away.
void CEmapNew::ShowPreviewWnds(int mode) {
    for (CEmapPreview& p : m_previews) {
        if (!p.m_hWnd)
            continue;
        if (mode == 0 && p.IsWindowVisible())
            p.ShowWindow(SW_HIDE);
        else if (mode == 1 && p.IsWindowVisible())
            p.SendMessage(WM_CLOSE);
        else if (mode == 2 && p.IsPlaying())
            p.ShowWindow(SW_SHOW);
    }
}

// ---- editing ----

int CEmapNew::EditDialog(LONG kind, LONG map, LONG extra, LONG* id, BOOL add) {
    // Runs the modal dialog for a map or an element. The number goes both ways: callers pass -1
    // when adding and read the resulting number back afterwards. An existing object can be changed
    // only in edit mode.
    CEmapEditDlg dialog(kind, map, extra, *id, add, this);
    if (!add)
        dialog.m_editable = m_edit;
    const INT_PTR answer = dialog.DoModal();
    *id = dialog.m_id;
    return static_cast<int>(answer);
}

// Adds a child of the open map for -1, or a top-level map for any other value. Cancelling still
// gives TRUE; FALSE only means that no map was open to be the parent.
BOOL CEmapNew::AddMapAt(LONG where) {
    if (where == -1 && g_CurMapLsh <= 0)
        return FALSE;
    const LONG parent = where == -1 ? g_CurMapLsh : 0;
    LONG id = -1;
    if (EditDialog(EMAP_KIND_MAP, parent, -1, &id, TRUE) != IDOK)
        return TRUE;
    if (id > 0 && !EmapData().GetMapName(id).empty()) {
        // Rebuilding the tree and the list creates the new map's item and row, which SelectMapItem
        // then needs to find.
        FillTree();
        FillMapList();
        SelectMapItem(id, TRUE);
    }
    m_panel.SetEditState(m_edit);
    EmapLog(560);
    return TRUE;
}

BOOL CEmapNew::AddElementToCurMap(LONG kind, int x, int y, LONG extra) {
    if (g_CurMapLsh <= 0)
        return FALSE;
    return AddElement(g_CurMapLsh, kind, x, y, extra);
}

BOOL CEmapNew::AddElement(LONG map, LONG kind, int x, int y, LONG extra) {
    LONG id = -1;
    if (EditDialog(kind, map, extra, &id, TRUE) != IDOK)
        return FALSE;
    EMAP_ELEMENT_INFO e;
    if (id > 0 && map == g_CurMapLsh && EmapData().GetElementInfoByLsh(map, id, &e)) {
        m_canvas.AddElementAt(TRUE, x, y, e.ElementName, e.ElementType);
        // Store where the canvas placed it.
        if (m_canvas.GetElementPos(e.ElementName, &e.xPos, &e.yPos))
            EmapData().SaveElement(map, &e);
        if (HTREEITEM mapItem = m_treeWnd.FindAnywhere(map, 1)) {
            CTreeCtrl& tree = m_treeWnd.Tree();
            HTREEITEM item =
                tree.InsertItem(e.ElementName, TreeImage(kind), TreeImage(kind), mapItem, TVI_FIRST);
            // The new item gets its own data object, as in FillMap, so that FreeTreeData can treat
            // all items alike.
            tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(new EMAP_TREE_DATA{kind, id, map}));
            // A tree item can expand only when it has a child, so this follows the insert.
            tree.Expand(mapItem, TVE_EXPAND);
        }
    }
    m_panel.SetEditState(m_edit);
    EmapLog(kind == EMAP_KIND_CAMERA ? 563 : kind == EMAP_KIND_LINK ? 566 : 569);
    return TRUE;
}

void CEmapNew::DeleteCurMap() {
    if (g_CurMapLsh <= 0 || Ask(2322) != IDYES)
        return;
    // Keep the number, since g_CurMapLsh is reset before the deletion.
    const LONG map = g_CurMapLsh;
    EMAP_INFO info;
    EmapData().GetMapInfoByLsh(map, &info);
    // The follow-up: the parent, else the previous sibling, else the next.
    LONG next = info.Highlsh > 0 ? info.Highlsh : -1;
    // Chosen while the tree still holds the map. With top-level maps 3, 5 and 8, deleting 5 leads
    // to 3, and deleting 3 leads to 5.
    if (next < 0) {
        CTreeCtrl& tree = m_treeWnd.Tree();
        HTREEITEM item = m_treeWnd.FindAnywhere(map, 1);
        HTREEITEM other = item ? tree.GetPrevSiblingItem(item) : nullptr;
        if (!other && item)
            other = tree.GetNextSiblingItem(item);
        if (auto* d = other ? reinterpret_cast<EMAP_TREE_DATA*>(tree.GetItemData(other)) : nullptr)
            next = d->lLsh;
    }
    std::vector<EMAP_INFO> before = EmapData().GetMapList();
    // Closing first means that opening the next map does not try to save positions for the deleted
    // one.
    m_canvas.CloseMap();
    g_CurMapLsh = -1;
    if (!EmapData().DeleteMap(map))
        EmapMessage(this, 2323);
    // Comparing the list from before with what is left catches every map that went, not just the
    // one named, and each loses its history entries. If the deletion failed, maps that still exist
    // keep theirs.
    for (const EMAP_INFO& m : before)
        if (!EmapData().HasMap(m.Maplsh))
            RemoveFromHistory(m.Maplsh);
    FillTree();
    FillMapList();
    if (next > 0 && EmapData().HasMap(next))
        SelectMapItem(next, TRUE);
    else
        m_canvas.LoadMap(nullptr);
    m_panel.m_openMap = g_CurMapLsh;
    m_panel.SetEditState(m_edit);
    EmapLog(561);
}

void CEmapNew::EditCurMap() {
    if (g_CurMapLsh <= 0)
        return;
    EMAP_INFO info;
    if (!EmapData().GetMapInfoByLsh(g_CurMapLsh, &info))
        return;
    LONG id = g_CurMapLsh;
    // Outside edit mode the dialog only displays the properties, so there is nothing to apply.
    if (EditDialog(EMAP_KIND_MAP, info.Highlsh, -1, &id, FALSE) != IDOK || !m_edit)
        return;
    const LONG map = g_CurMapLsh;
    if (HTREEITEM item = m_treeWnd.FindAnywhere(map, 1))
        m_treeWnd.Tree().SetItemText(item, EmapData().GetMapName(map).c_str());
    FillMapList();
    // The map is reopened to pick up its changed data, which places the elements from their stored
    // positions; without saving first, unsaved moves would be lost. Resetting g_CurMapLsh keeps
    // OpenMap from saving again from the closed canvas, and no history is added because the map
    // stays the same.
    SavePositions(map);
    m_canvas.CloseMap();
    g_CurMapLsh = -1;
    OpenMap(map, FALSE);
    EmapLog(562);
}

BOOL CEmapNew::DeleteAllElements() {
    if (g_CurMapLsh <= 0 || Ask(2301) != IDYES)
        return FALSE;
    for (const EMAP_ELEMENT_INFO& e : EmapData().GetElementList(g_CurMapLsh)) {
        // An element that could not be deleted from the data keeps its canvas element and tree
        // item.
        if (e.ElementLsh <= 0 || !EmapData().DeleteElement(g_CurMapLsh, e.ElementLsh))
            continue;
        m_canvas.RemoveElement(e.ElementName);
        DeleteTreeItem(m_treeWnd.FindAnywhere(e.ElementLsh, EmapKindOfType(e.ElementType)));
    }
    m_panel.SetEditState(m_edit);
    m_panel.SetElementSelected(FALSE);
    EmapLog(578);
    return TRUE;
}

// Removes one element from the data, then from the tree and, if its map is open, from the canvas.
// A map of -1 means the open one. When the data refuses, the views stay as they are and FALSE is
// returned.
BOOL CEmapNew::DeleteElement(LPCSTR name, LONG map, BOOL confirm) {
    if (confirm && Ask(2302) != IDYES)
        return FALSE;
    if (map == -1)
        map = g_CurMapLsh;
    if (map <= 0)
        return FALSE;
    LONG type = -1;
    const LONG id = EmapData().FindElementByName(map, name, &type);
    if (id < 0)
        return FALSE;
    const LONG kind = EmapKindOfType(type) < 0 ? EMAP_KIND_CAMERA : EmapKindOfType(type);
    if (!EmapData().DeleteElement(map, id)) {
        EmapMessage(this, 2323);
        return FALSE;
    }
    DeleteTreeItem(m_treeWnd.FindAnywhere(id, EmapKindOfType(type)));
    if (map == g_CurMapLsh)
        m_canvas.RemoveElement(name);
    m_panel.SetEditState(m_edit);
    m_panel.SetElementSelected(FALSE);
    EmapLog(kind == EMAP_KIND_CAMERA ? 564 : kind == EMAP_KIND_LINK ? 567 : 576);
    return TRUE;
}

void CEmapNew::EditElement(LPCSTR name) {
    if (g_CurMapLsh <= 0)
        return;
    LONG type = -1;
    LONG id = EmapData().FindElementByName(g_CurMapLsh, name, &type);
    if (id < 0)
        return;
    const LONG kind = EmapKindOfType(type) < 0 ? EMAP_KIND_CAMERA : EmapKindOfType(type);
    // The dialog may rename the element, and the canvas knows it only by its old name.
    const CString oldName = name;
    if (EditDialog(kind, g_CurMapLsh, -1, &id, FALSE) != IDOK || !m_edit || id < 0)
        return;
    EMAP_ELEMENT_INFO e;
    if (!EmapData().GetElementInfoByLsh(g_CurMapLsh, id, &e))
        return;
    if (oldName != e.ElementName) {
        // The rename has to precede the icon change below, which looks the element up by its new
        // name. The tree item is found by number, so its text does not matter.
        m_canvas.RenameElement(oldName, e.ElementName);
        if (HTREEITEM item = m_treeWnd.FindAnywhere(id, kind))
            m_treeWnd.Tree().SetItemText(item, e.ElementName);
    }
    if (e.ElementType != type)
        m_canvas.SetElementIcon(e.ElementType, e.ElementName);
    EmapLog(kind == EMAP_KIND_CAMERA ? 565 : kind == EMAP_KIND_LINK ? 568 : 577);
}

// Writes back only elements whose canvas position differs from the stored one. The map has to be
// on the canvas still, and elements the canvas does not know are skipped. Each loop element is a
// copy, as it is modified before saving.
void CEmapNew::SavePositions(LONG map) {
    for (EMAP_ELEMENT_INFO e : EmapData().GetElementList(map)) {
        LONG x, y;
        if (!m_canvas.GetElementPos(e.ElementName, &x, &y) || (x == e.xPos && y == e.yPos))
            continue;
        e.xPos = x;
        e.yPos = y;
        if (!EmapData().SaveElement(map, &e))
            OutputDebugStringA("QV-TRACE CEmapNew::SavePositions SaveElement Failed !");
    }
}

void CEmapNew::EnterEdit(BOOL enter) {
    if (enter) {
        m_edit = TRUE;
        m_canvas.EnterEditMode();
        // Camera pop-ups are closed while editing.
        ShowPreviewWnds(1);
    } else {
        m_edit = FALSE;
        m_canvas.ExitEditMode();
        if (g_CurMapLsh > 0) {
            // Moves made during editing are stored on leaving it, and the alarm states are then
            // applied again to the elements.
            SavePositions(g_CurMapLsh);
            RefreshAlarms(nullptr);
        }
    }
    if (m_editButton.m_hWnd)
        m_editButton.SetBitmapIds(646, RGB(0, 255, 0), m_edit ? 646 : 645, RGB(0, 255, 0));
}

void CEmapNew::ToggleEditMode() {
    // EnterEdit sets m_edit, which Relayout reads to make room for the panel, so the order
    // matters.
    EnterEdit(!m_edit);
    Relayout();
    m_panel.SetEditState(m_edit);
}

// Does nothing when editing is already off, unlike ToggleEditMode, which would switch it on.
void CEmapNew::EndEdit() {
    if (!m_edit)
        return;
    EnterEdit(FALSE);
    Relayout();
    m_panel.SetEditState(m_edit);
}

// Drops the elements of every map that refer to a removed camera or alarm slot; links and negative
// slots are ignored. The data goes first and returns what it deleted, and that list drives the
// tree, the canvas and the log.
void CEmapNew::RemoveLinkedObjects(LONG kind, LONG slot) {
    if (slot < 0 || (kind != EMAP_KIND_CAMERA && kind != EMAP_KIND_ALARM))
        return;
    for (const EMAP_ELEMENT_INFO& e : EmapData().GetMapList().empty()
                                          ? std::vector<EMAP_ELEMENT_INFO>{}
                                          : EmapData().DeleteLinkedElements(kind, slot)) {
        DeleteTreeItem(m_treeWnd.FindAnywhere(e.ElementLsh, kind));
        // Only the open map has its elements on the canvas.
        if (e.MapBelongLsh == g_CurMapLsh)
            m_canvas.RemoveElement(e.ElementName);
        EmapLog(kind == EMAP_KIND_CAMERA ? 564 : 576);
    }
    m_panel.SetEditState(m_edit);
}
