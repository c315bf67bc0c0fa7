/*
 * Extends the list control with coloured rows, in-place text and combo editors, sorting, dragging,
 * scrolling by the thumb, tooltips and a skinned header. A double click records the cell in
 * m_nCurRow and m_nCurCol and opens the editor that the combo or edit rules allow. When the editor
 * loses the focus its text goes into whatever cell is recorded then, and the editor is hidden. A
 * text edit also posts WM_LIST_EDIT_END, from which OnEditEnd saves names if that mode is on.
 * Window setup and teardown create and destroy the header hook, tips and editors in a fixed order.
 */
#include "ui/listctrlex.h"

#include "ui/memdc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace {

// One pointer serves all lists. It is not owned here, and while it is null OnEditEnd saves
// nothing.
IPtzNameStore* g_nameStore = nullptr;

// Overwrites the characters before emptying, so that a secret does not stay behind in freed memory.
void WipeText(CString& text) {
    const int length = text.GetLength();
    if (length > 0) {
        std::memset(text.GetBuffer(length), 0, static_cast<size_t>(length));
        text.ReleaseBuffer(0);
    }
    text.Empty();
}

// An index of -1 in a rule is a wildcard: rule (-1, 2) matches column 2 of each row, and (-1, -1)
// matches each cell.
bool RuleMatches(int ruleRow, int ruleColumn, int row, int column) {
    return (ruleRow == row || ruleRow == -1) && (ruleColumn == column || ruleColumn == -1);
}

bool ReportView(const CWnd* wnd) {
    return (wnd->GetStyle() & LVS_TYPEMASK) == LVS_REPORT;
}

// The font the skinned header draws its texts with.
void CreateHeaderFont(CFont& font) {
    // Painting and measuring both take the font from here; if they differed, columns fitted to
    // their captions would come out too narrow or too wide.
    font.CreateFont(15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
}

} // namespace

// Tries the current resource module first and then the program itself. The result can be null, and
// a bitmap returned belongs to the caller.
HBITMAP LoadSkinPicture(UINT id) {
    if (HBITMAP picture = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id)))
        return picture;
    return ::LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(id));
}

// Builds one line per value. A value without a caption still gets its line: caption "Name" with
// values "A" and "B" gives "Name:  A" and then ":  B".
CString TipSummary(const CStringArray& captions, const CStringArray& values) {
    CString text;
    for (INT_PTR i = 0; i < values.GetSize(); ++i) {
        if (i < captions.GetSize())
            text += captions[i];
        text += ":  ";
        text += values[i];
        text += "\r\n";
    }
    return text;
}

// ---- the editors ----

BEGIN_MESSAGE_MAP(CListEdit, CEdit)
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

void CListEdit::OnKillFocus(CWnd* newWnd) {
    CEdit::OnKillFocus(newWnd);
    // The permanent lookup returns the list's own object; a temporary wrapper would be a plain
    // CWnd and fail the cast. Under another kind of parent nothing is committed.
    if (auto* list = dynamic_cast<CListCtrlEx*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd))))
        list->EndTextEdit();
}

BEGIN_MESSAGE_MAP(CListCombo, CComboBox)
ON_WM_KILLFOCUS()
ON_CONTROL_REFLECT(CBN_SELCHANGE, OnSelChange)
END_MESSAGE_MAP()

CListCtrlEx* CListCombo::List() const {
    return dynamic_cast<CListCtrlEx*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
}

// Losing the focus writes the text to the cell without telling the owner; picking an entry, in
// OnSelChange, also posts the owner's message.
void CListCombo::OnKillFocus(CWnd* newWnd) {
    CComboBox::OnKillFocus(newWnd);
    if (CListCtrlEx* list = List())
        list->EndComboEdit(FALSE);
}

void CListCombo::OnSelChange() {
    if (CListCtrlEx* list = List())
        list->EndComboEdit(TRUE);
}

// ---- the header ----

BEGIN_MESSAGE_MAP(CListHeaderCtrl, CHeaderCtrl)
ON_WM_PAINT()
END_MESSAGE_MAP()

CString ListColumnText(CListCtrl& list, int column) {
    char text[301] = {};
    LVCOLUMN item{};
    item.mask = LVCF_TEXT;
    item.pszText = text;
    // One character less than the buffer is offered, so the zeroed last one ends the text even at
    // full length. A column that cannot be read gives an empty text.
    item.cchTextMax = sizeof text - 1;
    return list.GetColumn(column, &item) ? CString(text) : CString();
}

int SkinHeaderTextWidth(CWnd& wnd, LPCSTR text) {
    CClientDC dc(&wnd);
    CFont font;
    CreateHeaderFont(font);
    CFont* old = dc.SelectObject(&font);
    const int width = dc.GetTextExtent(text, static_cast<int>(std::strlen(text))).cx;
    dc.SelectObject(old);
    return width;
}

// Widens columns and leaves wider ones alone: a text measuring 50 needs 62, so a column of 40
// becomes 62 and one of 80 stays. Columns without text are skipped, and a list without a header
// has none to visit.
void FitColumnsToHeaderTexts(CListCtrl& list, const std::function<int(LPCSTR)>& measure) {
    // Room the header's edges leave on both sides of a column's text.
    constexpr int kMargin = 12;
    CHeaderCtrl* header = list.GetHeaderCtrl();
    const int count = header ? header->GetItemCount() : 0;
    for (int column = 0; column < count; ++column) {
        const CString text = ListColumnText(list, column);
        if (text.IsEmpty())
            continue;
        const int needed = measure(text) + kMargin;
        if (list.GetColumnWidth(column) < needed)
            list.SetColumnWidth(column, needed);
    }
}

void FitColumnsToSkinHeader(CListCtrl& list) {
    FitColumnsToHeaderTexts(list, [&list](LPCSTR text) { return SkinHeaderTextWidth(list, text); });
}

int CListCtrlEx::HeaderTextWidth(LPCSTR text) {
    return SkinHeaderTextWidth(*this, text);
}

// Stores just the resource ids; OnPaint loads the pictures at each paint, so a change shows on the
// next one.
void CListHeaderCtrl::SetPictures(UINT band, UINT right, UINT first, int captionMargin) {
    m_band = band;
    m_right = right;
    m_first = first;
    m_captionMargin = captionMargin;
    if (m_hWnd)
        Invalidate();
}

void CListHeaderCtrl::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC dc(&paint, client);
    dc.FillSolidRect(&client, 0x76554C);
    CBitmap band, right, first;
    band.Attach(LoadSkinPicture(m_band));
    right.Attach(LoadSkinPicture(m_right));
    first.Attach(LoadSkinPicture(m_first));
    CDC pictures;
    pictures.CreateCompatibleDC(&dc);
    CGdiObject* old = pictures.SelectObject(&band);
    // The band picture is 2 pixels wide and is stretched across the header as a base for the
    // columns drawn over it.
    dc.StretchBlt(client.left + 2, 0, client.Width(), 21, &pictures, 0, 0, 2, 21, SRCCOPY);
    CFont font;
    CreateHeaderFont(font);
    CFont* oldFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(0xE1E1E1);
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        HDITEM item{};
        item.mask = HDI_TEXT | HDI_FORMAT | HDI_ORDER;
        item.pszText = text;
        item.cchTextMax = 255;
        GetItem(i, &item);
        CRect r;
        GetItemRect(i, &r);
        // iOrder is the position on screen, while i is the column index. They differ once columns
        // are rearranged, and the left-edge picture belongs to the column shown first.
        if (item.iOrder == 0) {
            pictures.SelectObject(&first);
            dc.BitBlt(r.left, 0, 2, 21, &pictures, 0, 0, SRCCOPY);
        } else {
            pictures.SelectObject(&band);
            dc.BitBlt(r.left + 1, 0, 2, 21, &pictures, 0, 0, SRCCOPY);
        }
        pictures.SelectObject(&band);
        dc.StretchBlt(r.left + 2, 0, r.Width() - 4, 1, &pictures, 0, 0, 2, 21, SRCCOPY);
        pictures.SelectObject(&right);
        dc.BitBlt(r.right - 2, 0, 2, 21, &pictures, 0, 0, SRCCOPY);
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_HEADER;
        draw.itemID = static_cast<UINT>(i);
        draw.itemAction = ODA_DRAWENTIRE;
        draw.hDC = dc.m_hDC;
        draw.hwndItem = m_hWnd;
        draw.rcItem = r;
        DrawItem(&draw);
        CRect caption = r;
        // The margin is taken off all four sides, so a large one also reduces the height left for
        // the text.
        caption.DeflateRect(m_captionMargin, m_captionMargin);
        dc.DrawText(text, static_cast<int>(std::strlen(text)), &caption,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    // The font and the bitmaps have to leave the device contexts before their destructors run,
    // because GDI does not delete a selected object.
    dc.SelectObject(oldFont);
    pictures.SelectObject(old);
}

// ---- the list ----

BEGIN_MESSAGE_MAP(CListCtrlEx, CListCtrl)
ON_WM_CREATE()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_DESTROY()
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
ON_NOTIFY_REFLECT_EX(LVN_COLUMNCLICK, OnColumnClick)
ON_NOTIFY_REFLECT(LVN_BEGINDRAG, OnBeginDrag)
ON_MESSAGE(WM_LIST_EDIT_END, OnEditEnd)
END_MESSAGE_MAP()

CListCtrlEx::CListCtrlEx() = default;

// After OnDestroy both editor pointers are null and the deletes do nothing; they matter for a list
// object whose window was not destroyed through it. A password that nobody took is wiped here.
CListCtrlEx::~CListCtrlEx() {
    WipeText(m_strPassword);
    delete m_pEdit;
    delete m_pCombo;
    m_tipCaptions.RemoveAll();
    if (m_pRichTip)
        m_pRichTip->Destroy();
}

void CListCtrlEx::SetNameStore(IPtzNameStore* store) {
    g_nameStore = store;
}

// Runs both for attaching to an existing window and during creation. In creation the header may
// not exist yet, so OnCreate repeats the two steps; each skips what is already done.
void CListCtrlEx::PreSubclassWindow() {
    CListCtrl::PreSubclassWindow();
    AttachHeader();
    EnableCellTips();
}

int CListCtrlEx::OnCreate(LPCREATESTRUCT cs) {
    if (CListCtrl::OnCreate(cs) == -1)
        return -1;
    AttachHeader();
    EnableCellTips();
    return 0;
}

void CListCtrlEx::AttachHeader() {
    HWND header = reinterpret_cast<HWND>(::SendMessage(m_hWnd, LVM_GETHEADER, 0, 0));
    // A wrapper can be attached to one window at a time, so a header already hooked is left alone.
    if (header && !m_header.m_hWnd)
        m_header.SubclassWindow(header);
}

void CListCtrlEx::EnableCellTips() {
    if (!m_cellTip.m_hWnd)
        m_cellTip.Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX);
    if (m_cellTip.m_hWnd)
        m_cellTip.Activate(TRUE);
}

// The child windows go while the list's window still exists. Clearing m_bTipCreated stops
// OnMouseMove and PreTranslateMessage from using the rich tip afterwards.
void CListCtrlEx::OnDestroy() {
    CloseEditBox();
    if (m_pCombo) {
        m_pCombo->DestroyWindow();
        delete m_pCombo;
        m_pCombo = nullptr;
    }
    if (m_cellTip.m_hWnd)
        m_cellTip.DestroyWindow();
    if (m_pRichTip)
        m_pRichTip->Destroy();
    m_bTipCreated = FALSE;
    CListCtrl::OnDestroy();
}

// ---- colours ----

void CListCtrlEx::SetItemBkColors(COLORREF first, COLORREF second) {
    m_crItemBk1 = first;
    m_crItemBk2 = second;
}

void CListCtrlEx::SetDefaultColors(COLORREF text, COLORREF back) {
    m_crDefText = text;
    m_crDefBack = back;
    if (m_hWnd)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

BOOL CListCtrlEx::FindRowColor(int row, int& index) const {
    for (INT_PTR i = 0; i < m_rowColors.GetSize(); ++i)
        if (m_rowColors[i].row == row) {
            index = static_cast<int>(i);
            return TRUE;
        }
    index = -1;
    return FALSE;
}

// Keeps one entry per row by replacing an earlier one. The entry is tied to the row number, not to
// the item, so after a sort it applies to whichever item has moved there.
void CListCtrlEx::SetRowColor(int row, COLORREF text, COLORREF back) {
    RowColor colour;
    colour.row = row;
    colour.text = text;
    colour.back = back;
    int index = -1;
    if (FindRowColor(row, index))
        m_rowColors[index] = colour;
    else
        m_rowColors.Add(colour);
    if (m_hWnd)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Even rows take the first colour, odd rows the second.
COLORREF CListCtrlEx::ItemBackColor(int row) const {
    return row % 2 == 0 ? m_crItemBk1 : m_crItemBk2;
}

BOOL CListCtrlEx::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    // The space not covered by rows takes the odd rows' colour.
    dc->FillSolidRect(&client, m_crItemBk2);
    return FALSE;
}

// Each answer asks Windows for the next finer stage. Without CDRF_NOTIFYITEMDRAW the row stage
// would not come, and without CDRF_NOTIFYSUBITEMDRAW the cell stage would not.
void CListCtrlEx::OnCustomDraw(NMHDR* nm, LRESULT* result) {
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        *result = CDRF_NOTIFYITEMDRAW;
        break;
    case CDDS_ITEMPREPAINT: {
        // A selected row keeps the list's highlight: the row and stripe colours are for the others.
        if (draw->nmcd.uItemState & CDIS_SELECTED) {
            *result = CDRF_DODEFAULT;
            break;
        }
        COLORREF text = m_crDefText;
        COLORREF back = m_crDefBack;
        for (INT_PTR i = 0; i < m_rowColors.GetSize(); ++i)
            if (m_rowColors[i].row == row) {
                text = m_rowColors[i].text;
                back = m_rowColors[i].back;
            }
        draw->clrText = text;
        draw->clrTextBk = back;
        *result = CDRF_NOTIFYSUBITEMDRAW;
        break;
    }
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        draw->clrTextBk = ItemBackColor(row);
        *result = CDRF_DODEFAULT;
        break;
    default:
        *result = CDRF_DODEFAULT;
        break;
    }
}

// ---- edit rules ----

void CListCtrlEx::AddEditCell(int row, int column, BOOL password, BOOL number, int limit) {
    // Row or column may be -1 to cover them all. Rules are appended without looking for
    // duplicates.
    EditCell cell;
    cell.row = row;
    cell.column = column;
    cell.password = password;
    cell.number = number;
    cell.limit = limit;
    m_editCells.Add(cell);
}

// Removes the first rule with exactly these indexes. The cell can remain editable through a
// duplicate or a wildcard rule.
BOOL CListCtrlEx::RemoveEditCell(int row, int column) {
    for (INT_PTR i = 0; i < m_editCells.GetSize(); ++i)
        if (m_editCells[i].row == row && m_editCells[i].column == column) {
            m_editCells.RemoveAt(i);
            return TRUE;
        }
    return FALSE;
}

BOOL CListCtrlEx::IsEditableCell(int row, int column) const {
    for (INT_PTR i = 0; i < m_editCells.GetSize(); ++i) {
        const EditCell& rule = m_editCells[i];
        // The question may hold wildcards too: (-1, -1) asks whether there is any rule, and (-1,
        // 3) is answered by a rule for column 3 in whatever row.
        if ((row == -1 && column == -1) || (row == -1 && rule.column == column) ||
            (rule.row == row && column == -1) || RuleMatches(rule.row, rule.column, row, column))
            return TRUE;
    }
    return FALSE;
}

void CListCtrlEx::AddComboCell(int row, int column, const CStringArray& choices) {
    ComboCell cell;
    cell.row = row;
    cell.column = column;
    // The choices are kept as one string, "On" and "Off" becoming "On$Off", which DisplayComboBox
    // splits again. A choice must not contain "$", or it would come back as two.
    JoinOptions(cell.choices, choices);
    m_comboCells.Add(cell);
}

BOOL CListCtrlEx::GetComboOptions(int row, int column, CString& choices) const {
    // The first matching rule wins, so a rule for a single cell has to be added before a wildcard
    // that also covers it.
    for (INT_PTR i = 0; i < m_comboCells.GetSize(); ++i)
        if (RuleMatches(m_comboCells[i].row, m_comboCells[i].column, row, column)) {
            choices = m_comboCells[i].choices;
            return TRUE;
        }
    return FALSE;
}

void CListCtrlEx::JoinOptions(CString& out, const CStringArray& choices) {
    out.Empty();
    for (INT_PTR i = 0; i < choices.GetSize(); ++i) {
        if (i > 0)
            out += "$";
        out += choices[i];
    }
}

void CListCtrlEx::Tokenize(const CString& text, LPCSTR separators, CStringArray& out) {
    out.RemoveAll();
    const int length = text.GetLength();
    // strtok_r writes into the text it splits, so it works on a copy. If there is no memory, the
    // result stays empty.
    char* buffer = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (!buffer) {
        ToolkitTrace("CListCtrlEx::Tokenize( new pwcToken Failed !");
        return;
    }
    std::memcpy(buffer, text.GetString(), static_cast<size_t>(length) + 1);
    char* rest = nullptr;
    // Neighbouring separators count as one, so empty parts vanish: "a$$b" gives two entries, not
    // three.
    for (char* token = strtok_r(buffer, separators, &rest); token;
         token = strtok_r(nullptr, separators, &rest))
        out.Add(CString(token));
    delete[] buffer;
}

void CListCtrlEx::ClearColumn(int column) {
    const int rows = GetItemCount();
    for (int row = 0; row < rows; ++row)
        SetItemText(row, column, "");
}

void CListCtrlEx::SetComboNotify(HWND wnd, UINT message) {
    // EndComboEdit posts this message with the row in WPARAM and a pointer to the chosen text in
    // LPARAM. A null window turns the posting off.
    m_hNotifyWnd = wnd;
    m_nNotifyMsg = message;
}

void CListCtrlEx::GetCurCell(int& row, int& column) const {
    row = m_nCurRow;
    column = m_nCurCol;
}

int CListCtrlEx::HeaderHitTest(int x, int y) {
    CHeaderCtrl* header = GetHeaderCtrl();
    const int count = header ? header->GetItemCount() : 0;
    for (int i = 0; i < count; ++i) {
        CRect r;
        header->GetItemRect(i, &r);
        // Only right edges are compared, which works because the columns are tried from the left,
        // and each reaches 15 pixels past its edge. With edges at 100 and 200, x = 110 still gives
        // 0 and x = 116 gives 1. A miss returns the column count.
        if (x >= 0 && x <= r.right + 15 && y >= r.top && y < r.bottom)
            return i;
    }
    return count;
}

// ---- in-place editing ----

void CListCtrlEx::OnLButtonDblClk(UINT flags, CPoint p) {
    // The owner may open a modal dialog on the double click: the row's tips go first, or they would
    // stay drawn over it, as no mouse move reaches the list while the dialog runs.
    if (m_bTipCreated && m_pRichTip)
        m_pRichTip->Hide();
    if (m_cellTip.m_hWnd)
        m_cellTip.Pop();
    // The base call lets the owner react first; an editor opens only after it returns.
    CListCtrl::OnLButtonDblClk(flags, p);
    LVHITTESTINFO hit{};
    hit.pt = p;
    SubItemHitTest(&hit);
    if (hit.iItem < 0)
        return;
    const int row = hit.iItem;
    const int column = hit.iSubItem;
    CRect r;
    GetSubItemRect(row, column, LVIR_LABEL, r);
    // The editors do not remember their cell: these two members tell them where to read the text
    // and where to write it back.
    m_nCurRow = row;
    m_nCurCol = column;
    // For the first column the rectangle is set to the column's own width, so the editor covers
    // that column and no more.
    if (column == 0)
        r.right = r.left + GetColumnWidth(0);
    CString choices;
    // A combo rule goes before an edit rule for the same cell.
    if (GetComboOptions(row, column, choices)) {
        DisplayComboBox(r, choices);
        return;
    }
    if (!IsEditableCell(row, column))
        return;
    // Only a rule naming the cell exactly gives its flags; wildcard rules edit with the defaults.
    EditCell found;
    for (INT_PTR i = 0; i < m_editCells.GetSize(); ++i)
        if (m_editCells[i].row == row && m_editCells[i].column == column) {
            found = m_editCells[i];
            break;
        }
    DisplayEditBox(r, found.password, found.number, found.limit);
}

void CListCtrlEx::OnRButtonDown(UINT flags, CPoint p) {
    CListCtrl::OnRButtonDown(flags, p);
    LVHITTESTINFO hit{};
    hit.pt = p;
    SubItemHitTest(&hit);
    // A click outside the cells keeps the cell recorded before, which GetCurCell goes on
    // reporting.
    if (hit.iItem < 0)
        return;
    m_nCurRow = hit.iItem;
    m_nCurCol = hit.iSubItem;
}

void CListCtrlEx::DisplayEditBox(const CRect& rect, BOOL password, BOOL number, int limit) {
    // Taking the focus first lets an editor that is still open end through its own focus loss;
    // CloseEditBox alone would drop the text.
    if (m_pEdit) {
        SetFocus();
        CloseEditBox();
    }
    m_pEdit = new (std::nothrow) CListEdit;
    if (!m_pEdit) {
        ToolkitTrace("CListCtrlEx::DisplayEditBox  new mpeditListEdit Failed !");
        return;
    }
    // EndTextEdit and WipeEditor rely on this flag to treat the text as secret, so it has to be
    // set for each new editor.
    m_bEditPassword = password;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    // Password wins if both flags are given; the digits-only style is then not applied.
    if (password)
        style |= ES_PASSWORD;
    else if (number)
        style |= ES_NUMBER;
    m_pEdit->Create(style, rect, this, IDC_LIST_EDIT);
    // The limit restrains typing; a longer text set below by SetWindowText is not cut by it.
    m_pEdit->LimitText(limit);
    m_pEdit->ShowWindow(SW_SHOW);
    // The editor starts with at most 254 characters of the cell, the rest of the buffer being the
    // closing zero.
    char text[255] = {};
    GetItemText(m_nCurRow, m_nCurCol, text, sizeof text);
    m_pEdit->SetFont(GetFont());
    m_pEdit->SetWindowText(text);
    m_pEdit->SetSel(0, -1);
    m_pEdit->SetFocus();
}

void CListCtrlEx::CloseEditBox() {
    if (!m_pEdit)
        return;
    // This has to come before the pointer is cleared, because WipeEditor works through m_pEdit.
    WipeEditor();
    CListEdit* edit = m_pEdit;
    m_pEdit = nullptr; // an edit that ends now (the focus leaving) is not committed
    if (edit->m_hWnd) {
        edit->ShowWindow(SW_HIDE);
        edit->DestroyWindow();
    }
    delete edit;
}

void CListCtrlEx::WipeEditor() {
    if (m_pEdit && m_pEdit->m_hWnd && m_bEditPassword)
        m_pEdit->SetWindowText("");
}

void CListCtrlEx::EndTextEdit() {
    // A hidden editor has already been committed, so a second focus loss does nothing. The object
    // stays, hidden, until the next edit or OnDestroy closes it.
    if (!m_pEdit || !m_pEdit->IsWindowVisible())
        return;
    CString text;
    m_pEdit->GetWindowText(text);
    if (m_bEditPassword) {
        // The cell and the edited text show one "*" per character; the clear text waits, alone, for
        // the owner to take it, and the hidden editor forgets it.
        const CString masked('*', text.GetLength());
        SetItemText(m_nCurRow, m_nCurCol, masked);
        m_strEditText = masked;
        // A password that the owner has not taken is wiped before the next one replaces it, so at
        // most one waits here.
        WipeText(m_strPassword);
        m_strPassword = text;
        WipeText(text);
        m_pEdit->SetWindowText("");
    } else {
        m_strEditText = text;
        SetItemText(m_nCurRow, m_nCurCol, text);
    }
    m_pEdit->ShowWindow(SW_HIDE);
    // Posted rather than sent, so that OnEditEnd runs after the focus change is over; it may show
    // a message box and open a new editor.
    PostMessage(WM_LIST_EDIT_END, static_cast<WPARAM>(m_nCurRow), static_cast<LPARAM>(m_nCurCol));
}

// Hands the password over once: the stored copy is wiped, so a second call returns FALSE. An empty
// password also gives FALSE and leaves out unchanged.
BOOL CListCtrlEx::TakePasswordText(CString& out) {
    if (m_strPassword.IsEmpty())
        return FALSE;
    out = m_strPassword;
    WipeText(m_strPassword);
    return TRUE;
}

void CListCtrlEx::DisplayComboBox(const CRect& rect, const CString& choices) {
    if (m_bComboDisabled)
        return;
    if (m_pCombo) {
        // As with the text editor, the old combo loses the focus first and can commit before it is
        // destroyed.
        SetFocus();
        m_pCombo->DestroyWindow();
        delete m_pCombo;
        m_pCombo = nullptr;
    }
    m_pCombo = new (std::nothrow) CListCombo;
    if (!m_pCombo) {
        ToolkitTrace("CListCtrlEx::DisplayEditBox  new mpcomboListCombo Failed !");
        return;
    }
    CRect r = rect;
    // A combo box's height includes its drop-down list, so the extra 100 pixels are room for the
    // choices.
    r.bottom += 100;
    m_pCombo->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL | WS_HSCROLL, r, this,
                     IDC_LIST_COMBO);
    CStringArray tokens;
    Tokenize(choices, "$", tokens);
    for (INT_PTR i = 0; i < tokens.GetSize(); ++i)
        m_pCombo->AddString(tokens[i]);
    m_pCombo->SetFont(GetFont());
    m_pCombo->SetFocus();
    const CString current = GetItemText(m_nCurRow, m_nCurCol);
    int index = m_pCombo->FindStringExact(-1, current);
    // A cell text that is not among the choices is added as one more entry. Without it the combo
    // would have no selection, and losing the focus would blank the cell.
    if (index < 0)
        index = m_pCombo->AddString(current);
    m_pCombo->SetCurSel(index);
}

void CListCtrlEx::EndComboEdit(BOOL notify) {
    // Once hidden the combo has been committed, so a later focus loss neither writes nor posts
    // again.
    if (!m_pCombo || !m_pCombo->IsWindowVisible())
        return;
    // The text goes into a member because the posted message carries a pointer to its characters;
    // a local string would be gone when the message arrives. The receiver has to read it before
    // the combo is replaced or committed again.
    m_pCombo->GetWindowText(m_pCombo->m_strText);
    SetItemText(m_nCurRow, m_nCurCol, m_pCombo->m_strText);
    if (notify && m_hNotifyWnd)
        ::PostMessage(m_hNotifyWnd, m_nNotifyMsg, static_cast<WPARAM>(m_nCurRow),
                      reinterpret_cast<LPARAM>(m_pCombo->m_strText.GetString()));
    m_pCombo->ShowWindow(SW_HIDE);
}

// ---- scrolling ----

void CListCtrlEx::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    // Taking the focus ends an open editor, which would otherwise stay in place while the cells
    // move beneath it.
    if (::GetFocus() != m_hWnd)
        SetFocus();
    CListCtrl::OnHScroll(code, pos, bar);
}

void CListCtrlEx::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (::GetFocus() != m_hWnd)
        SetFocus();
    CListCtrl::OnVScroll(code, pos, bar);
}

LRESULT CListCtrlEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Only thumb messages are handled here; arrows, paging and the wheel keep the list's own
    // scrolling.
    if ((message == WM_VSCROLL || message == WM_HSCROLL) &&
        (LOWORD(wParam) == SB_THUMBTRACK || LOWORD(wParam) == SB_THUMBPOSITION) &&
        ThumbTrack(message, wParam))
        return 0;
    return CListCtrl::WindowProc(message, wParam, lParam);
}

// Scrolls by pixels to where the thumb is; the other axis stays where it is.
BOOL CListCtrlEx::ThumbTrack(UINT message, WPARAM wParam) {
    if (::GetFocus() != m_hWnd)
        SetFocus();
    return ListThumbScroll(*this, &m_header, message, wParam);
}

// Turns the thumb's movement from scroll units into pixels. With nMax 99, a page of 10 and 200
// visible pixels, the whole content is 100 * 200 / 10 = 2000 pixels high; moving from 10 to 30
// scrolls 20 * 2000 / 100 = 400 pixels.
BOOL ListThumbScroll(CListCtrl& list, CWnd* header, UINT message, WPARAM wParam) {
    CRect client;
    list.GetClientRect(&client);
    const bool vertical = message == WM_VSCROLL;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    ::GetScrollInfo(list.m_hWnd, vertical ? SB_VERT : SB_HORZ, &info);
    // The rows scroll below the header: the page is measured there.
    CRect headerRect(0, 0, 0, 0);
    if (header && header->m_hWnd && header->IsWindowVisible())
        header->GetWindowRect(&headerRect);
    const int side = vertical ? client.Height() - headerRect.Height() : client.Width();
    // Without a page size the visible length itself serves as the extent, which avoids dividing by
    // zero. The products are formed in 64 bits, as long lists could overflow an int.
    const long long extent =
        info.nPage == 0 ? side
                        : (static_cast<long long>(info.nMax) + 1) * side / static_cast<int>(info.nPage);
    const int thumb = static_cast<short>(HIWORD(wParam));
    // The distance is relative to the current position, so a thumb that has not moved gives 0. A
    // range with nMax 0 still divides by 1.
    const int delta =
        static_cast<int>((thumb - info.nPos) * extent / (static_cast<long long>(info.nMax) + 1));
    list.Scroll(vertical ? CSize(0, delta) : CSize(delta, 0));
    return TRUE;
}

// ---- sorting and dragging ----

// The sort column's text of each item data value, taken from the first row that carries it. The
// texts are read before the sort starts: the list cannot be searched while it is being reordered.
struct SortTexts {
    CListCtrlEx* list;
    std::map<LPARAM, CString> texts;
};

// Windows passes the items' data values, not their row numbers, so the texts are looked up by
// data. The comparison is by bytes: "10" comes before "9", and capitals before small letters. A
// value that is not in the map counts as an empty text.
int CALLBACK CListCtrlEx::CompareItems(LPARAM data1, LPARAM data2, LPARAM sortParam) {
    auto* sort = reinterpret_cast<SortTexts*>(sortParam);
    auto textOf = [sort](LPARAM data) {
        auto it = sort->texts.find(data);
        return it == sort->texts.end() ? CString() : it->second;
    };
    const int order = std::strcmp(textOf(data1), textOf(data2));
    return sort->list->m_bSortAscending ? order : -order;
}

BOOL CListCtrlEx::OnColumnClick(NMHDR* nm, LRESULT* result) {
    // FALSE lets the parent receive the click too; after sorting, TRUE keeps it from the parent.
    if (!m_bSortEnabled)
        return FALSE;
    const int column = reinterpret_cast<NMLISTVIEW*>(nm)->iSubItem;
    HCURSOR old = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    // A second click on the same column reverses the order, and a different column starts
    // ascending.
    if (column == m_nSortColumn) {
        m_bSortAscending = !m_bSortAscending;
    } else {
        m_bSortAscending = TRUE;
        m_nSortColumn = column;
    }
    SortTexts sort{this, {}};
    // emplace keeps the first text for a data value, so rows that share one compare as equal.
    for (int row = 0; row < GetItemCount(); ++row)
        sort.texts.emplace(static_cast<LPARAM>(GetItemData(row)), GetItemText(row, m_nSortColumn));
    SortItems(CompareItems, reinterpret_cast<DWORD_PTR>(&sort));
    ::SetCursor(old);
    *result = 0;
    return TRUE;
}

void CListCtrlEx::OnBeginDrag(NMHDR* nm, LRESULT* result) {
    *result = 0;
    if (!m_bDragEnabled)
        return;
    DragValueAsText(static_cast<int>(GetItemData(reinterpret_cast<NMLISTVIEW*>(nm)->iItem)));
}

void DragValueAsText(int value) {
    CString text;
    text.Format("%d", value);
    // Data transfer expects movable memory. The extra byte holds the closing zero, so the value 42
    // takes three bytes.
    HGLOBAL memory =
        ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, static_cast<SIZE_T>(text.GetLength()) + 1);
    if (!memory)
        return;
    std::memcpy(::GlobalLock(memory), text.GetString(), static_cast<size_t>(text.GetLength()) + 1);
    ::GlobalUnlock(memory);
    COleDataSource source;
    // The data source takes over the memory block, so it is not freed here.
    source.CacheGlobalData(CF_TEXT, memory);
    // Returns when the drag is over, which is why the source can live on the stack.
    source.DoDragDrop(DROPEFFECT_COPY);
}

// ---- name-commit mode ----

void CListCtrlEx::ShowNameMessage(const CString& text) {
    MessageBox(text, AfxGetAppName(), MB_ICONINFORMATION | MB_RIGHT);
}

// Runs after a text edit and, in name-commit mode, saves the name for the selected camera. The
// cell already shows the new text, and it stays there even if no store or camera is available.
LRESULT CListCtrlEx::OnEditEnd(WPARAM wParam, LPARAM lParam) {
    if (!m_bNameCommit)
        return 0;
    const int row = static_cast<int>(wParam);
    const int column = static_cast<int>(lParam);
    // The cell's own rule lasts for one edit: another double click opens no editor until a rule
    // allows it again.
    RemoveEditCell(row, column);
    if (CWnd* main = UiApp().m_pMainWnd)
        main->PostMessage(WM_LIST_EDIT_END, wParam, lParam);
    int slot = 0;
    int channel = 0;
    if (!g_nameStore || !g_nameStore->SelectedCamera(&slot, &channel))
        return 0;
    struct Kind {
        UINT emptyMessage;
        int count;
        int (IPtzNameStore::*save)(int, int, int, const CString&);
    };
    // The order of the entries must follow the name kinds, which start at 1, because m_nNameKind -
    // 1 is the index. The range check below protects that access.
    static const Kind kinds[] = {{4403, kPresetCount, &IPtzNameStore::SavePresetName},
                                 {4418, kCruiseCount, &IPtzNameStore::SaveCruiseName},
                                 {4404, kTrackCount, &IPtzNameStore::SaveTrackName}};
    if (m_nNameKind < NAME_PRESET || m_nNameKind > NAME_TRACK)
        return 0;
    const Kind& kind = kinds[m_nNameKind - 1];
    // An empty name is not saved. After the message the editor opens again on the same cell,
    // called directly because the cell's rule was removed above.
    if (m_strEditText.IsEmpty()) {
        CString message;
        message.LoadString(kind.emptyMessage);
        ShowNameMessage(message);
        CRect r;
        GetSubItemRect(row, column, LVIR_LABEL, r);
        m_nCurRow = row;
        m_nCurCol = column;
        DisplayEditBox(r, FALSE, FALSE, 255);
        return 0;
    }
    // The row is the number under which the name is stored, so rows beyond the kind's count are
    // ignored. Longer names are cut to kPtzNameChars.
    if (row >= 0 && row < kind.count)
        (g_nameStore->*kind.save)(slot, channel, row, m_strEditText.Left(kPtzNameChars));
    return 0;
}

// ---- tooltips ----

int CListCtrlEx::CellFromPoint(CPoint p, CRect* rect, int* column) const {
    const bool report = ReportView(this);
    CHeaderCtrl* header = GetHeaderCtrl();
    const int columns = report && header ? header->GetItemCount() : 1;
    const int top = GetTopIndex();
    int bottom = top + GetCountPerPage();
    // A page can be longer than the list, so the last row is held to the item count.
    bottom = std::min(bottom, GetItemCount());
    CRect client;
    GetClientRect(&client);
    for (int row = top; row < bottom; ++row) {
        CRect bounds, label;
        bool inLabel = false;
        if (report) {
            GetItemRect(row, &bounds, LVIR_BOUNDS);
        } else {
            GetItemRect(row, &bounds, LVIR_ICON);
            GetItemRect(row, &label, LVIR_LABEL);
            inLabel = label.PtInRect(p) != FALSE;
        }
        if (!bounds.PtInRect(p) && !inLabel)
            continue;
        CRect r = inLabel ? label : bounds;
        for (int c = 0; c < columns; ++c) {
            // Outside report view there is a single column, and the large width lets any point to
            // the right of the edge match it.
            const int width = report ? GetColumnWidth(c) : 100000;
            // The left edge moves on by each column's width. For widths 100 and 50 starting at 0,
            // x = 120 fails the first, then lies within 100 to 150 and gives column 1. A point on
            // a shared edge goes to the left column.
            if (p.x >= r.left && p.x <= r.left + width) {
                // The rectangle is cut at the client edge, so a column that runs out of view does
                // not extend the tip's area beyond the list.
                r.right = std::min<LONG>(r.left + width, client.right);
                *rect = r;
                *column = c;
                return row;
            }
            r.left += width;
        }
    }
    return -1;
}

INT_PTR CListCtrlEx::OnToolHitTest(CPoint p, TOOLINFO* info) const {
    CRect r;
    int column = 0;
    const int row = CellFromPoint(p, &r, &column);
    if (row == -1)
        return -1;
    info->cbSize = sizeof *info;
    info->hwnd = m_hWnd;
    // The id encodes row and column, so moving to another cell gives another tool, and CellTipText
    // can find the cell again from the id alone.
    info->uId = CellTipId(row, column);
    // The text is asked for when the tip is about to show; OnNotify answers that request.
    info->lpszText = LPSTR_TEXTCALLBACK;
    info->rect = r;
    return static_cast<INT_PTR>(info->uId);
}

BOOL CListCtrlEx::CellTipText(UINT_PTR id, LPSTR buffer, int size) const {
    if (id == 0 || size <= 0)
        return FALSE;
    int row = 0;
    int column = 0;
    CellFromTipId(id, &row, &column);
    const CString text = GetItemText(row, column);
    // Leaves room for the closing zero: a buffer of 80 holds at most 79 characters, and a longer
    // text is cut.
    const int n = std::min(text.GetLength(), size - 1);
    std::memcpy(buffer, text.GetString(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return TRUE;
}

BOOL CListCtrlEx::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    // Requests from other tooltips go to the base class.
    if (nm && nm->code == TTN_NEEDTEXT && nm->hwndFrom == m_cellTip.m_hWnd) {
        auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
        if (!CellTipText(nm->idFrom, info->szText, sizeof info->szText))
            return FALSE;
        // The text is returned in the notification's own buffer, which outlives this call, unlike
        // a local string.
        info->lpszText = info->szText;
        *result = 0;
        return TRUE;
    }
    return CListCtrl::OnNotify(wParam, lParam, result);
}

// Sets up the rich tip. In mode 0 the tip follows the row and shows the fixed column given here;
// otherwise it follows the cell, and in mode 1 summary can replace the cell's text with one line
// per column.
BOOL CListCtrlEx::InitToolTip(int mode, int column, BOOL summary, int summaryColumns) {
    m_nTipMode = mode;
    EnableCellTips();
    if (!m_pRichTip)
        m_pRichTip = std::make_unique<CListRichToolTip>();
    m_bTipCreated = m_pRichTip->Create(this, FALSE);
    m_pRichTip->SetToolBehaviour(1);
    m_pRichTip->SetNotify(TRUE);
    if (m_bTipCreated) {
        m_pRichTip->SetDelayTime(TTDT_INITIAL, 100);
        m_pRichTip->SetMaxTipWidth(500);
    }
    m_nTipColumn = column;
    m_bTipSummary = summary;
    m_nTipSummaryColumns = summaryColumns;
    return m_bTipCreated;
}

BOOL CListCtrlEx::CreateToolTip(int column, int lengthColumn) {
    const BOOL created = InitToolTip(0, column, FALSE, 0);
    // Set after InitToolTip, which does not touch it. The value 0xFFFF means that no column gives
    // a length.
    m_nTipLengthColumn = lengthColumn;
    return created;
}

// The first argument is ignored: captions count in the order they are added, the first one going
// with column 0 in the summary.
BOOL CListCtrlEx::AddTipCaption(int, LPCSTR caption) {
    m_tipCaptions.Add(CString(caption));
    return TRUE;
}

void CListCtrlEx::OnMouseMove(UINT flags, CPoint p) {
    if (m_bTipCreated)
        TrackRichTip(p);
    CListCtrl::OnMouseMove(flags, p);
}

void CListCtrlEx::TrackRichTip(CPoint p) {
    LVHITTESTINFO hit{};
    hit.pt = p;
    SubItemHitTest(&hit);
    const int row = hit.iItem;
    const int column = row < 0 ? -1 : hit.iSubItem;
    bool changed = false;
    if (m_nTipMode == 0) {
        // In this mode moving sideways within a row is no change, and m_nTipColumn keeps the
        // column chosen at setup.
        changed = row != m_nTipRow;
        m_nTipRow = row;
    } else {
        changed = row != m_nTipRow || column != m_nTipColumn;
        m_nTipRow = row;
        m_nTipColumn = column;
    }
    // Within the same row or cell the tip is left alone; otherwise each small mouse move would set
    // it anew.
    if (!changed)
        return;
    CString text;
    // Off the rows, or with no column, the text stays empty and replaces the former one.
    if (m_nTipRow != -1 && m_nTipColumn != -1) {
        if (m_nTipMode == 0 && m_nTipLengthColumn != 0xFFFF) {
            // The cell of the length column gives the size of the text buffer, zero included.
            const int length = std::min(std::atoi(GetItemText(m_nTipRow, m_nTipLengthColumn)), 32768);
            // A length cell of "300" gives a buffer of 300 and so at most 299 characters. Zero,
            // negative or non-numeric cells give no text, and sizes above 32768 are held to that.
            if (length > 0) {
                std::vector<char> buffer(static_cast<size_t>(length), '\0');
                GetItemText(m_nTipRow, m_nTipColumn, buffer.data(), length);
                // The last byte is forced to zero, so reading the buffer as a string stops even
                // when the cell filled it.
                buffer.back() = '\0';
                text = buffer.data();
            }
        } else if (m_nTipMode == 1 && m_bTipSummary) {
            CStringArray values;
            for (int i = 0; i < m_nTipSummaryColumns; ++i)
                values.Add(GetItemText(m_nTipRow, i));
            text = TipSummary(m_tipCaptions, values);
        } else {
            text = GetItemText(m_nTipRow, m_nTipColumn);
        }
    }
    m_pRichTip->AddTool(this, text, nullptr, 0);
}

BOOL CListCtrlEx::PreTranslateMessage(MSG* msg) {
    if (m_bTipCreated)
        m_pRichTip->RelayEvent(msg);
    // Only the list's own mouse messages count; those of the editors and the header carry other
    // window handles and coordinates.
    if (m_cellTip.m_hWnd && msg->hwnd == m_hWnd &&
        (msg->message == WM_MOUSEMOVE ||
         (msg->message >= WM_LBUTTONDOWN && msg->message <= WM_MBUTTONDBLCLK))) {
        if (msg->message == WM_MOUSEMOVE) {
            TOOLINFO info{};
            const INT_PTR id =
                OnToolHitTest(CPoint(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)), &info);
            // A miss becomes 0, the id that CellTipText refuses and that stands for no tool.
            const UINT_PTR tool = id < 0 ? 0 : static_cast<UINT_PTR>(id);
            // The tooltip holds one tool at a time, the cell under the mouse. On a change of cell
            // the old tool is removed before the new one is added, so the tip starts afresh for
            // each cell.
            if (tool != m_nCellTipId) {
                if (m_nCellTipId) {
                    TOOLINFO old{};
                    old.cbSize = sizeof old;
                    old.hwnd = m_hWnd;
                    old.uId = m_nCellTipId;
                    m_cellTip.SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&old));
                }
                m_nCellTipId = tool;
                if (tool)
                    m_cellTip.SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
            }
        }
        // Relayed after the exchange of tools, so that the tooltip judges this move against the
        // new cell.
        m_cellTip.RelayEvent(msg);
    }
    return CListCtrl::PreTranslateMessage(msg);
}
