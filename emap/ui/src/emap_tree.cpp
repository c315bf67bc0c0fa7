/*
 * Implements two child windows for the map dialog: the tree of maps and their points, and the
 * panel of tool buttons. The tree turns clicks into messages sent to its parent, with the clicked
 * item, and finds items by the number and type in their data. The panel is driven by the table
 * kPanel, whose rows match m_buttons by index. It asks its CEmapNew parent what state the map is
 * in, enables the tools to suit, and calls that parent when a button is clicked.
 */
#include "emap/ui/emap_dialog.h"

#include "emap/ui/emap_strings.h"

#include <algorithm>
#include <stack>

namespace {

// The tree's pictures: a map (bitmap on green), then the icons of camera points, alarm points and
// map links, in the order of the tree images 0 to 3.
constexpr UINT kMapPicture = 1089;
constexpr UINT kCameraIcon = 1257, kAlarmIcon = 1259, kLinkIcon = 1258;

} // namespace

BEGIN_MESSAGE_MAP(CEmapTreeWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CEmapTreeWnd::Create(CWnd* parent, const RECT& rect) {
    return CWnd::Create(nullptr, "EMapCtrl30", WS_CHILD | WS_VISIBLE | WS_BORDER, rect, parent, 0xFFF1);
}

int CEmapTreeWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    CRect c;
    GetClientRect(&c);
    m_tree.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                      TVS_DISABLEDRAGDROP | TVS_SHOWSELALWAYS,
                  c, this, IDC_EMAP_TREE);
    // The skin puts the tree inside a frame of its own, so from here on OnSize moves that frame
    // instead of the tree. OnDestroy takes the skin off before the window goes.
    if (!m_scrollFrame)
        m_scrollFrame = SkinWndScrol(&m_tree, ScrollSkinBitmap());
    m_tree.SetBkColor(RGB(185, 185, 186));
    m_images.Create(16, 16, ILC_COLOR16 | ILC_MASK, 4, 1);
    CBitmap map;
    if (map.LoadBitmap(kMapPicture))
        m_images.Add(&map, RGB(0, 255, 0));
    for (UINT id : {kCameraIcon, kAlarmIcon, kLinkIcon})
        if (HICON icon = EmapLoadIcon(LONG(id), 16)) {
            // The image list keeps its own copy, so the icon can be destroyed at once.
            m_images.Add(icon);
            ::DestroyIcon(icon);
        }
    m_tree.SetImageList(&m_images, TVSIL_NORMAL);
    return 0;
}

void CEmapTreeWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (!m_tree.m_hWnd)
        return;
    if (m_scrollFrame)
        m_scrollFrame->MoveWindow(0, 0, cx, cy);
    else
        m_tree.MoveWindow(0, 0, cx, cy);
}

void CEmapTreeWnd::OnDestroy() {
    if (m_scrollFrame) {
        UnSkinWndScrol(&m_tree);
        m_scrollFrame = nullptr;
    }
    CWnd::OnDestroy();
}

BOOL CEmapTreeWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr || hdr->idFrom != IDC_EMAP_TREE)
        return CWnd::OnNotify(wParam, lParam, result);
    if (hdr->code != NM_CLICK && hdr->code != NM_DBLCLK && hdr->code != NM_RCLICK)
        return CWnd::OnNotify(wParam, lParam, result);
    // These notifications carry no position, so the item is found from the present cursor
    // position.
    CPoint p;
    ::GetCursorPos(&p);
    m_tree.ScreenToClient(&p);
    UINT flags = 0;
    HTREEITEM item = m_tree.HitTest(p, &flags);
    CWnd* parent = GetParent();
    // A right click is reported even on empty ground, with a null item, so the parent must allow
    // for that. An item that was hit is selected first, so the selection agrees with what the
    // parent is told.
    if (hdr->code == NM_RCLICK) {
        if (item)
            m_tree.SelectItem(item);
        parent->SendMessage(EMAP_WM_TREE_CLICK, 0, reinterpret_cast<LPARAM>(item));
    } else if (item && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON))) {
        // Left clicks count on the icon, label or state icon, not on the expand button or the
        // indent. The first parameter tells the clicks apart: 0 right, 1 left, 2 double.
        if (hdr->code == NM_CLICK)
            parent->SendMessage(EMAP_WM_TREE_CLICK, 1, reinterpret_cast<LPARAM>(item));
        else
            parent->SendMessage(EMAP_WM_TREE_DBLCLK, 2, reinterpret_cast<LPARAM>(item));
    }
    *result = 0;
    return TRUE;
}

// Searches start and everything below it with an explicit stack instead of recursion; siblings of
// start are left out, which is why FindAnywhere walks the top level. Number and type must both
// match, and a negative number finds nothing.
HTREEITEM CEmapTreeWnd::FindItem(LONG lsh, LONG type, HTREEITEM start) {
    if (lsh < 0 || !start)
        return nullptr;
    std::stack<HTREEITEM> todo;
    todo.push(start);
    while (!todo.empty()) {
        HTREEITEM item = todo.top();
        todo.pop();
        auto* data = reinterpret_cast<EMAP_TREE_DATA*>(m_tree.GetItemData(item));
        if (data && data->lLsh == lsh && data->iType == type)
            return item;
        for (HTREEITEM child = m_tree.GetChildItem(item); child; child = m_tree.GetNextSiblingItem(child))
            todo.push(child);
    }
    return nullptr;
}

HTREEITEM CEmapTreeWnd::FindAnywhere(LONG lsh, LONG type) {
    for (HTREEITEM top = m_tree.GetRootItem(); top; top = m_tree.GetNextSiblingItem(top))
        if (HTREEITEM found = FindItem(lsh, type, top))
            return found;
    return nullptr;
}

// ---- operation panel ----

namespace {
// The tool buttons: caption text and pictures (normal, pointer over and pressed, disabled).
struct PanelButton {
    UINT id;
    UINT text;
    UINT normal, lit, disabled;
};
// The row order must match m_buttons, because Create and Button use one index for both. The last
// button, 1589, has no disabled picture, so Create loads its pictures directly and gives it a
// tooltip instead of a caption.
constexpr PanelButton kPanel[10] = {{1388, 2101, 610, 611, 609}, {1389, 2102, 612, 613, 614},
                                    {1390, 2103, 616, 617, 615}, {1391, 2104, 620, 621, 619},
                                    {1392, 2107, 623, 624, 622}, {1393, 2105, 626, 627, 625},
                                    {1396, 2109, 616, 617, 615}, {1394, 2106, 616, 617, 615},
                                    {1395, 2110, 629, 630, 628}, {1589, 2216, 880, 879, 0}};
constexpr UINT kSeparatorBitmap = 618;
constexpr int kToolWidth = 74, kToolHeight = 50;

const PanelButton& ToolOf(UINT id) {
    for (const auto& b : kPanel)
        if (b.id == id)
            return b;
    return kPanel[0];
}

// The button writes its caption from its left edge: leading blanks centre it over the picture.
CString CentredCaption(CDC& dc, const CString& text, int width) {
    // At least 1, because it is a divisor below. With a width of 74, a text of 40 and a blank of
    // 3, the spare 34 gives 34 / 2 / 3 = 5 leading blanks. A text wider than the button has a
    // negative spare and is returned unchanged.
    const int blank = std::max<int>(1, dc.GetTextExtent(" ", 1).cx);
    const int spare = width - dc.GetTextExtent(text).cx;
    return spare > 2 * blank ? CString(' ', spare / 2 / blank) + text : text;
}
} // namespace

BEGIN_MESSAGE_MAP(CEmapOperatePanel, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CEmapOperatePanel::Create(CWnd* parent) {
    if (!CWnd::Create(nullptr, "EmapOperatePanel", WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 800, 47), parent,
                      IDD_EMAP_PANEL))
        return FALSE;
    m_separator.LoadBitmap(kSeparatorBitmap);
    CClientDC dc(this);
    for (int i = 0; i < 10; ++i) {
        CHoverButton& b = m_buttons[i];
        b.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, kToolWidth, kToolHeight), this,
                 kPanel[i].id);
        // The captions in the font the standard controls write with.
        b.SetFont(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))), FALSE);
        if (kPanel[i].id == 1589)
            continue;
        // The caption is measured in the button's own font, since the number of blanks depends on
        // it.
        CFont* font = b.GetFont();
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        b.SetCaption(CentredCaption(dc, EmapLoadStr(kPanel[i].text), kToolWidth));
        if (old)
            dc.SelectObject(old);
    }
    Button(1589).LoadStateBitmaps(880, 879, 879);
    EmapAddTip(m_tips, this, &Button(1589), 2216);
    SetEditState(FALSE);
    SetElementSelected(FALSE);
    Layout();
    return TRUE;
}

// An id outside the table yields the first button, as ToolOf yields the first row, so callers must
// pass ids from kPanel.
CHoverButton& CEmapOperatePanel::Button(UINT id) {
    for (int i = 0; i < 10; ++i)
        if (kPanel[i].id == id)
            return m_buttons[i];
    return m_buttons[0];
}

void CEmapOperatePanel::EnableTool(UINT id, BOOL enable) {
    CHoverButton& b = Button(id);
    const PanelButton& t = ToolOf(id);
    // A disabled tool has no pressed picture.
    if (enable)
        b.LoadStateBitmaps(t.normal, t.lit, t.lit);
    else
        b.LoadStateBitmaps(t.disabled, t.disabled, 0);
    b.EnableWindow(enable);
    b.Invalidate(FALSE);
}

void CEmapOperatePanel::Layout() {
    if (!m_buttons[0].m_hWnd)
        return;
    CRect c;
    GetClientRect(&c);
    // The gap is a hundredth of the width, at least 2. For a width of 800 it is 8 and the row
    // starts at 16, so 1388, 1389 and 1390 stand at 16, 98 and 180. The wider gap of 4 + 16 after
    // 1390, which leaves room for a separator, puts 1391 at 274.
    const int g = std::max<int>(2, c.Width() / 100);
    int x = c.left + c.Width() / 50;
    auto place = [&](UINT id, int gapAfter) {
        Button(id).MoveWindow(x, c.top, kToolWidth, kToolHeight);
        x += kToolWidth + gapAfter;
    };
    place(1388, g);
    place(1389, g);
    place(1390, 4 + 2 * g);
    place(1391, g);
    place(1392, g);
    place(1393, g);
    place(1396, g);
    place(1394, 2 * g + 4);
    place(1395, g);
    Button(1589).MoveWindow(c.right - 28, c.top, 28, 20);
}

void CEmapOperatePanel::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    Layout();
}

void CEmapOperatePanel::OnPaint() {
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    dc.FillSolidRect(&c, RGB(36, 37, 39));
    if (!m_separator.m_hObject || !m_buttons[0].m_hWnd)
        return;
    // The separator after each group: right of 1390 and of 1394.
    const CSize size = BitmapSize(static_cast<HBITMAP>(m_separator.m_hObject));
    // Must be the same gap as in Layout, or the separators would run into the buttons. For a width
    // of 800 the first is drawn at 180 + 1 + 8 + 74 = 263, between the end of 1390 at 254 and the
    // start of 1391 at 274.
    const int g = std::max<int>(2, c.Width() / 100);
    for (auto [id, share] : {std::pair{1390u, 40}, std::pair{1394u, 20}}) {
        CRect r;
        Button(id).GetWindowRect(&r);
        ScreenToClient(&r);
        DrawSkinBitmap(&dc, static_cast<HBITMAP>(m_separator.m_hObject),
                       CRect(CPoint(r.left + r.Width() / share + g + r.Width(), c.top), size));
    }
}

// Adding a map with 1388 needs edit mode alone, while 1389 to 1393 also need a loaded map. On top
// of that, 1394 needs at least one element and 1396 a selected one. 1395 depends on the loaded map
// and works outside edit mode too.
void CEmapOperatePanel::SetEditState(BOOL edit) {
    m_edit = edit;
    auto* dialog = dynamic_cast<CEmapNew*>(GetParent());
    const BOOL loaded = dialog && dialog->IsMapLoaded();
    EnableTool(1388, edit);
    const BOOL tools = edit && loaded;
    for (UINT id : {1389u, 1390u, 1391u, 1392u, 1393u})
        EnableTool(id, tools);
    // A true tools implies that dialog is not null, since loaded is derived from it.
    EnableTool(1394, tools && dialog->GetElementCount() > 0);
    if (!tools)
        EnableTool(1396, FALSE);
    else
        EnableTool(1396, m_selected);
    EnableTool(1395, loaded);
    Invalidate(FALSE);
}

// The selection is remembered even outside edit mode, so that SetEditState can apply it when
// editing begins.
void CEmapOperatePanel::SetElementSelected(BOOL selected) {
    m_selected = selected;
    EnableTool(1396, selected && m_edit);
}

BOOL CEmapOperatePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    auto* d = dynamic_cast<CEmapNew*>(GetParent());
    if (!d || HIWORD(wParam) != BN_CLICKED)
        return CWnd::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case 1388:
        d->AddMapAt(0);
        break;
    case 1389:
        // This tool needs an open map; with m_openMap negative the click is swallowed.
        if (m_openMap >= 0)
            d->AddMapAt(-1);
        break;
    case 1390:
        d->DeleteCurMap();
        break;
    case 1391:
        d->AddElementToCurMap(EMAP_KIND_CAMERA, -1, -1, -1);
        break;
    case 1392:
        d->AddElementToCurMap(EMAP_KIND_LINK, -1, -1, -1);
        break;
    case 1393:
        d->AddElementToCurMap(EMAP_KIND_ALARM, -1, -1, -1);
        break;
    case 1394:
        // The selection is cleared when the dialog reports a deletion, so a refused one leaves
        // 1396 enabled.
        if (d->DeleteAllElements())
            SetElementSelected(FALSE);
        break;
    case 1395:
        d->EditCurMap();
        break;
    case 1396:
        if (d->DeleteElement(d->GetSelElementName(), -1, TRUE))
            SetElementSelected(FALSE);
        break;
    case 1589:
        d->ToggleEditMode();
        break;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
    return TRUE;
}
