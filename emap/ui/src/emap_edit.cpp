/*
 * Lets the user add or edit an e-map, or a camera, link or alarm element on one, through a dialog
 * that hosts one page chosen by kind. The dialog creates the page window first, then calls
 * InitForAdd or LoadForEdit to fill it, and on OK calls Save if the page counts as modified. Save
 * runs Validate, builds a copy of the record, hands it to EmapData() and takes it over into m_info
 * only after the store succeeded. Element pages keep the pending choice in m_selected as a row
 * value, apart from the stored link in m_info, until Save splits it back into record fields.
 */
#include "emap/ui/emap_edit.h"

#include "emap/emap_files.h"
#include "emap/ui/emap_app.h"
#include "emap/ui/emap_dialog.h"
#include "emap/ui/emap_strings.h"
#include "platform/mfc/filedialog.h"
#include "ui/skinscroll.h"

#include <algorithm>
#include <cstring>

// Keeps the message id in m_lastMessage before the box is shown, so the last problem can still be
// read afterwards.
void CEmapEditPage::Tell(CWnd* owner, UINT textId) {
    m_lastMessage = textId;
    EmapMessage(owner, textId);
}

// ---- map page ----

BEGIN_MESSAGE_MAP(CEmapNew_Map, CDialog)
ON_BN_CLICKED(1181, OnBrowse)
ON_EN_CHANGE(1183, OnNameChange)
END_MESSAGE_MAP()

BOOL CEmapNew_Map::OnInitDialog() {
    CDialog::OnInitDialog();
    // The limit applies to typing and pasting, not to text set by the program, so Validate checks
    // the length again.
    SendDlgItemMessage(1183, EM_LIMITTEXT, 31, 0);
    EmapAddTip(m_tips, this, GetDlgItem(1181), 1167);
    return TRUE;
}

int CEmapNew_Map::InitForAdd(LONG parent, LONG) {
    // A new map counts as modified from the start, so pressing OK saves it even if the proposed
    // name is left untouched.
    m_modified = TRUE;
    m_info = EMAP_INFO{};
    m_info.Highlsh = parent;
    m_info.PosWid = m_info.PosHeit = 0;
    std::string name;
    EmapData().MakeMapName(&name);
    EmapCopyText(m_info.MapName, sizeof m_info.MapName, name);
    FillControls();
    return 0;
}

int CEmapNew_Map::LoadForEdit(LONG, LONG id) {
    m_modified = FALSE;
    m_info.Maplsh = -1;
    const int result = EmapData().GetMapInfoByLsh(id, &m_info) ? 0 : -1;
    FillControls();
    // Filling the name edit raises EN_CHANGE, and OnNameChange then sets the flag. It has to be
    // cleared again here, or a map that was only opened would be saved on OK.
    m_modified = FALSE;
    return result;
}

// m_name and m_path are set even without a window, because Validate and Save work from them; the
// controls only mirror them.
void CEmapNew_Map::FillControls() {
    m_name = m_info.MapName;
    m_path = EmapPicturePath(m_info.SavePath).c_str();
    if (m_hWnd) {
        SetDlgItemText(1183, m_name);
        SetDlgItemText(1182, m_path);
    }
}

void CEmapNew_Map::SetEditable(BOOL editable) {
    m_readOnly = !editable;
    if (m_hWnd) {
        SendDlgItemMessage(1183, EM_SETREADONLY, !editable, 0);
        GetDlgItem(1181)->EnableWindow(editable);
    }
}

void CEmapNew_Map::OnNameChange() {
    m_modified = TRUE;
}

// Takes a picture only after it passes the check; a refused one leaves the path and the modified
// flag as they were. A null path is checked as an empty string.
BOOL CEmapNew_Map::ChoosePicture(LPCSTR path) {
    const UINT problem = CheckEmapPicture(path ? path : "");
    if (problem) {
        Tell(this, problem);
        return FALSE;
    }
    m_path = path;
    if (m_hWnd)
        SetDlgItemText(1182, m_path);
    m_modified = TRUE;
    return TRUE;
}

void CEmapNew_Map::OnBrowse() {
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                       EmapLoadStr(2319) + "|*.bmp;*.jpg;*.jpeg;*.png||", this);
    if (dialog.DoModal() != IDOK)
        return;
    // Takes over the name typed so far, so m_name matches the control before the picture changes.
    if (m_hWnd)
        GetDlgItemText(1183, m_name);
    ChoosePicture(dialog.GetPathName());
}

BOOL CEmapNew_Map::Validate() {
    if (m_hWnd)
        GetDlgItemText(1183, m_name);
    const std::string name = EmapTrim(static_cast<LPCSTR>(m_name));
    m_name = name.c_str();
    // Tell returns nothing; the comma operator shows the message first and then makes FALSE the
    // return value. The other checks use the same form.
    if (name.empty())
        return Tell(this, 2304), FALSE;
    // The size is counted in bytes: 32 passes, 33 is refused.
    if (name.size() >= 33)
        return Tell(this, 2305), FALSE;
    if (EmapNameHasIllegalChars(name))
        return Tell(this, 2306), FALSE;
    if (m_path.IsEmpty())
        return Tell(this, 2316), FALSE;
    const std::string path = static_cast<LPCSTR>(m_path);
    // Only the file name is checked, since the folder part has separators and a drive colon of its
    // own. For "C:\pics\hall.bmp" that is "hall.bmp"; a path without a separator is checked whole.
    const size_t slash = path.find_last_of("\\/");
    if (EmapNameHasIllegalChars(slash == std::string::npos ? path : path.substr(slash + 1)))
        return Tell(this, 2317), FALSE;
    if (EmapData().IsMapNameUsed(name.c_str(), m_info.Maplsh))
        return Tell(this, 2318), FALSE;
    return TRUE;
}

// Returns the id of the stored map, or -1 on failure. The picture is copied before the record is
// stored, and m_info stays unchanged until both worked, so a failed save can be tried again.
int CEmapNew_Map::Save() {
    if (!Validate())
        return -1;
    EMAP_INFO record = m_info;
    EmapCopyText(record.MapName, sizeof record.MapName, static_cast<LPCSTR>(m_name));
    // Compares the chosen path with the full path of the stored picture, ignoring case as Windows
    // file names do. An existing map whose picture is unchanged is stored without copying the
    // file; a map with an id of zero or below is copied in any case.
    const bool replaced = m_path.CompareNoCase(EmapPicturePath(m_info.SavePath).c_str()) != 0;
    const bool copy = record.Maplsh <= 0 || replaced;
    std::string target;
    if (copy) {
        // A picture chosen now must still be a whole picture (it may have changed since).
        const UINT problem = CheckEmapPicture(static_cast<LPCSTR>(m_path));
        if (problem)
            return Tell(this, problem), -1;
        const std::string folder = EmapFolder();
        if (folder.empty())
            return -1;
        const std::string name = EmapPictureName(static_cast<LPCSTR>(m_path), GetTickCount());
        target = folder + name;
        // FALSE lets the copy overwrite a file that already has the target name.
        if (!CopyFile(m_path, target.c_str(), FALSE))
            return Tell(this, 2324), -1;
        EmapCopyText(record.SavePath, sizeof record.SavePath, EmapStoredPath(name));
    }
    CEmapMapData* entry = EmapData().SaveMap(&record);
    if (!entry) {
        // Without a stored record nothing would refer to the new copy, so it is removed. If
        // nothing was copied, target is empty and there is nothing to undo.
        if (copy)
            DeleteEmapPicture(target);
        Tell(this, 2323);
        return -1;
    }
    // The old copy goes once the new one is stored; only files of the Emap folder are deleted.
    if (replaced && m_info.SavePath[0])
        DeleteEmapPicture(m_info.SavePath);
    // Has to follow the deletion above, which still needs the old SavePath.
    m_info = record;
    return entry->Maplsh;
}

// ---- element pages ----

BEGIN_MESSAGE_MAP(CEmapElementPage, CDialog)
ON_EN_CHANGE(1187, OnNameChange)
ON_EN_CHANGE(1185, OnNameChange)
ON_EN_CHANGE(1128, OnNameChange)
ON_EN_CHANGE(1189, OnSearchChange)
END_MESSAGE_MAP()

namespace {
// Rows linked to another element: grey text on a grey ground.
constexpr COLORREF kGreyText = RGB(128, 128, 128);
constexpr COLORREF kGreyBack = RGB(185, 185, 186);
constexpr LPCSTR kTick = "\xA1\xCC"; // √
} // namespace

// One class serves the three element kinds. The kind selects the name edit, the source of the rows
// and the way a row's item data encodes its target.
CEmapElementPage::CEmapElementPage(UINT templateId, LONG kind) : CDialog(templateId), m_kind(kind) {}

UINT CEmapElementPage::NameEditId() const {
    return m_kind == EMAP_KIND_CAMERA ? 1187 : m_kind == EMAP_KIND_LINK ? 1185 : 1128;
}

BOOL CEmapElementPage::OnInitDialog() {
    CDialog::OnInitDialog();
    // The list must be attached before it is used: FillRows and RowCount treat a missing
    // m_list.m_hWnd as an empty list.
    m_list.SubclassDlgItem(1001, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_list.SetItemBkColors(RGB(210, 210, 210), RGB(240, 240, 240));
    CRect c;
    m_list.GetClientRect(&c);
    m_list.InsertColumn(0, "", LVCFMT_LEFT, 22);
    const UINT title = m_kind == EMAP_KIND_CAMERA ? 2006 : m_kind == EMAP_KIND_LINK ? 2005 : 1241;
    // The width leaves 40 pixels, 22 of them for the tick column, and does not go below 60. A
    // client width of 200 gives 160.
    m_list.InsertColumn(1, EmapLoadStr(title), LVCFMT_LEFT, std::max<int>(60, c.Width() - 40));
    m_scrollFrame = SkinWndScrol(&m_list, ScrollSkinBitmap());
    SendDlgItemMessage(NameEditId(), EM_LIMITTEXT, 31, 0);
    // The rows must exist before FillControls, which ticks, scrolls to and greys them.
    FillRows();
    FillControls();
    return TRUE;
}

void CEmapElementPage::FillRows() {
    if (!m_list.m_hWnd)
        return;
    m_list.DeleteAllItems();
    m_list.ClearRowColors();
    int row = 0;
    if (m_kind == EMAP_KIND_CAMERA) {
        for (LONG slot = 0; slot < EmapCameraSlots(); ++slot)
            if (EmapCameraUsable(slot)) {
                m_list.InsertItem(row, "");
                m_list.SetItemText(row, 1, EmapCameraName(slot));
                // The counter moves on only in the last of the three calls, so all of them address
                // the same row. Unusable slots are left out, so row number and slot can differ;
                // the item data holds the slot.
                m_list.SetItemData(row++, slot);
            }
    } else if (m_kind == EMAP_KIND_LINK) {
        for (const EMAP_INFO& m : EmapData().GetMapList())
            if (m.Maplsh != g_CurMapLsh) {
                // Each map goes in at row 0 and pushes the earlier ones down. The current map is
                // left out, so it cannot be picked as its own link target.
                m_list.InsertItem(0, "");
                m_list.SetItemText(0, 1, m.MapName);
                m_list.SetItemData(0, m.Maplsh);
            }
    } else {
        for (LONG slot = 0; slot < EmapAlarmInputSlots(); ++slot)
            if (EmapAlarmInputUsed(slot)) {
                m_list.InsertItem(row, "");
                m_list.SetItemText(row, 1, EmapAlarmInputName(slot));
                // Packs slot and port into one number: slot 3, port 7 becomes 307, and dividing by
                // 100 gives both back. This holds only while ports stay within 0 to 99.
                m_list.SetItemData(row++, slot * 100 + EmapAlarmInputPort(slot));
            }
    }
}

int CEmapElementPage::RowCount() const {
    return m_list.m_hWnd ? m_list.GetItemCount() : 0;
}

int CEmapElementPage::RowOf(LONG data) const {
    for (int i = 0; i < RowCount(); ++i)
        if (static_cast<LONG>(m_list.GetItemData(i)) == data)
            return i;
    return -1;
}

BOOL CEmapElementPage::RowGreyed(int row) const {
    int index = -1;
    return m_list.FindRowColor(row, index);
}

// Gives the stored link in the same encoding as the item data, or -1 if there is none. It reads
// m_info, not m_selected, so it still names the original link after another row was ticked.
LONG CEmapElementPage::OwnData() const {
    if (m_info.LinkObjectLsh < 0)
        return -1;
    return m_kind == EMAP_KIND_ALARM ? m_info.LinkObjectLsh * 100 + m_info.LinkObjectTemp
                                     : m_info.LinkObjectLsh;
}

// The element's own link is exempted by the comparison with OwnData, since the queries pass -1 as
// the element id. That lets the user tick another row and then return to the original one. Link
// targets are never refused here.
bool CEmapElementPage::LinkedElsewhere(LONG data) const {
    if (m_kind == EMAP_KIND_LINK || data == OwnData())
        return false;
    if (m_kind == EMAP_KIND_CAMERA)
        return EmapData().IsLinked(EMAP_KIND_CAMERA, data & 0xFFFF, -1, 0);
    return EmapData().IsLinked(EMAP_KIND_ALARM, data / 100, -1, data % 100);
}

int CEmapElementPage::InitForAdd(LONG map, LONG extra) {
    m_modified = TRUE;
    m_info = EMAP_ELEMENT_INFO{};
    m_info.MapBelongLsh = map;
    // The caller may preset the link target; a negative value leaves the page without a selection,
    // which Validate refuses.
    m_info.LinkObjectLsh = extra;
    m_info.xPos = m_info.yPos = 0;
    if (m_kind != EMAP_KIND_LINK)
        m_info.ElementType = EmapDefaultIcon(m_kind);
    std::string name;
    EmapData().MakeElementName(map, &name, m_kind);
    EmapCopyText(m_info.ElementName, sizeof m_info.ElementName, name);
    FillControls();
    return 0;
}

int CEmapElementPage::LoadForEdit(LONG map, LONG id) {
    // Set even for an unchanged element, so OK runs Validate and Save in any case. A row ticked by
    // Search, which does not set the flag itself, is stored for this reason too.
    m_modified = TRUE;
    const int result = EmapData().GetElementInfoByLsh(map, id, &m_info) ? 0 : -1;
    FillControls();
    return result;
}

// Rewrites the tick column of every row, so the previous tick goes away; a value that no row holds
// clears them all.
void CEmapElementPage::ShowTick(LONG data) {
    for (int i = 0; i < RowCount(); ++i)
        m_list.SetItemText(i, 0, static_cast<LONG>(m_list.GetItemData(i)) == data ? kTick : "");
}

void CEmapElementPage::GreyRow(int row) {
    m_list.SetRowColor(row, kGreyText, kGreyBack);
}

// Cameras and alarm inputs linked to another element of the kind (on any map) are greyed; the
// element's own link stays usable.
void CEmapElementPage::GreyLinkedRows() {
    if (m_kind == EMAP_KIND_LINK)
        return;
    // Colours are rebuilt from nothing, so rows greyed for an earlier element or by a refused
    // click do not stay grey.
    m_list.ClearRowColors();
    for (int i = 0; i < RowCount(); ++i)
        if (LinkedElsewhere(static_cast<LONG>(m_list.GetItemData(i))))
            GreyRow(i);
}

// A row above the visible part scrolls down to just below the header; a row below it scrolls up by
// the amount it sticks out.
void CEmapElementPage::ScrollRowIntoView(int row) {
    CRect r, c;
    if (row < 0 || !m_list.GetItemRect(row, &r, LVIR_BOUNDS))
        return;
    m_list.GetClientRect(&c);
    // A row top at -40 asks for a scroll of -59, which puts it at 19. A row bottom at 230 in a
    // client area 200 high scrolls by 30.
    if (r.top < 0)
        m_list.Scroll(CSize(0, r.top - 19));
    else if (r.bottom > c.bottom)
        m_list.Scroll(CSize(0, r.bottom - c.bottom));
}

void CEmapElementPage::SetSearchText(const CString& text) {
    if (m_kind != EMAP_KIND_CAMERA || !GetDlgItem(1189))
        return;
    // Setting the text raises EN_CHANGE at once. The flag keeps OnSearchChange from searching
    // then, which could move the tick to an earlier row beginning with the same text, such as
    // "Gate 10" listed before "Gate 1".
    m_settingSearch = true;
    SetDlgItemText(1189, text);
    m_settingSearch = false;
}

void CEmapElementPage::FillControls() {
    // Set before the window test, so a page without a window still has a selection to validate and
    // save.
    m_selected = OwnData();
    if (!m_hWnd)
        return;
    SetDlgItemText(NameEditId(), m_info.ElementName);
    ShowTick(m_selected);
    const int own = RowOf(m_selected);
    if (own >= 0 && m_kind == EMAP_KIND_CAMERA) {
        ScrollRowIntoView(own);
        SetSearchText(m_list.GetItemText(own, 1));
    }
    GreyLinkedRows();
}

void CEmapElementPage::SetEditable(BOOL editable) {
    // The list itself stays enabled; TickRow and Search test this flag and refuse to change the
    // selection.
    m_readOnly = !editable;
    if (!m_hWnd)
        return;
    SendDlgItemMessage(NameEditId(), EM_SETREADONLY, !editable, 0);
    if (m_kind == EMAP_KIND_CAMERA && GetDlgItem(1189))
        SendDlgItemMessage(1189, EM_SETREADONLY, !editable, 0);
}

void CEmapElementPage::OnNameChange() {
    m_modified = TRUE;
}

// Makes the row with this data the pending link, and returns TRUE only if the selection changed.
// Nothing is stored until Save.
BOOL CEmapElementPage::TickRow(LONG data) {
    if (m_readOnly || data == m_selected)
        return FALSE;
    const int row = RowOf(data);
    if (LinkedElsewhere(data)) {
        // Refused: no tick, no selection, and the row shows why.
        if (row >= 0) {
            m_list.SetItemText(row, 0, "");
            m_list.SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
            GreyRow(row);
        }
        return FALSE;
    }
    m_selected = data;
    ShowTick(data);
    if (row >= 0) {
        const CString text = m_list.GetItemText(row, 1);
        // The row's text replaces the element name, including one the user has typed.
        SetDlgItemText(NameEditId(), text);
        if (m_kind == EMAP_KIND_CAMERA) {
            m_list.SetHotItem(row);
            ScrollRowIntoView(row);
            SetSearchText(text);
        }
    }
    m_modified = TRUE;
    return TRUE;
}

// Ticks the first row that begins with the text without touching the name or the modified flag.
// Rows linked to another element are skipped as a click refuses them.
BOOL CEmapElementPage::Search(const CString& text) {
    if (m_readOnly || text.IsEmpty() || !m_list.m_hWnd)
        return FALSE;
    for (int i = 0; i < RowCount(); ++i) {
        const CString row = m_list.GetItemText(i, 1);
        // The match is a case-sensitive prefix: "Ga" finds "Gate" but not "gate".
        if (std::strncmp(row, text, text.GetLength()) != 0)
            continue;
        const LONG data = static_cast<LONG>(m_list.GetItemData(i));
        if (LinkedElsewhere(data))
            return FALSE;
        m_selected = data;
        ShowTick(data);
        m_list.SetHotItem(i);
        ScrollRowIntoView(i);
        return TRUE;
    }
    return FALSE;
}

void CEmapElementPage::OnSearchChange() {
    if (m_settingSearch)
        return;
    CString text;
    GetDlgItemText(1189, text);
    Search(text);
}

BOOL CEmapElementPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == 1001 && hdr->code == NM_CLICK) {
        // Uses the selected row, not the click position; with nothing selected the result is -1
        // and the click has no effect.
        const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
        if (row >= 0)
            TickRow(static_cast<LONG>(m_list.GetItemData(row)));
        *result = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

// Checks name and link, and on success writes the trimmed name into m_info, from which Save copies
// the record. Without a window the name is taken from m_info.
BOOL CEmapElementPage::Validate() {
    CString text;
    if (m_hWnd)
        GetDlgItemText(NameEditId(), text);
    else
        text = m_info.ElementName;
    const std::string name = EmapTrim(static_cast<LPCSTR>(text));
    if (m_hWnd)
        SetDlgItemText(NameEditId(), name.c_str());
    if (name.empty())
        return Tell(this, 2304), FALSE;
    if (name.size() >= 33)
        return Tell(this, 2305), FALSE;
    if (EmapNameHasIllegalChars(name))
        return Tell(this, 2306), FALSE;
    if (EmapData().IsElementNameUsed(m_info.MapBelongLsh, name.c_str(), m_info.ElementLsh))
        return Tell(this, 2307), FALSE;
    if (m_selected < 0)
        return Tell(this, m_kind == EMAP_KIND_CAMERA ? 2313 : m_kind == EMAP_KIND_LINK ? 2310 : 2309), FALSE;
    // Needed although TickRow refuses linked rows, because a target preset through InitForAdd
    // never passes through TickRow. Here the element's own id goes into the query. For alarms 1207
    // is split into slot 12 and port 7.
    const bool linked =
        m_kind == EMAP_KIND_CAMERA
            ? EmapData().IsLinked(EMAP_KIND_CAMERA, m_selected & 0xFFFF, m_info.ElementLsh, -1)
        : m_kind == EMAP_KIND_LINK
            ? EmapData().IsLinked(EMAP_KIND_LINK, m_selected, m_info.ElementLsh, -1)
            : EmapData().IsLinked(EMAP_KIND_ALARM, m_selected / 100, m_info.ElementLsh, m_selected % 100);
    if (linked)
        return Tell(this, m_kind == EMAP_KIND_CAMERA ? 2314 : m_kind == EMAP_KIND_LINK ? 2312 : 2308), FALSE;
    EmapCopyText(m_info.ElementName, sizeof m_info.ElementName, name);
    return TRUE;
}

int CEmapElementPage::Save() {
    if (!Validate())
        return -1;
    EMAP_ELEMENT_INFO record = m_info;
    if (m_kind == EMAP_KIND_CAMERA) {
        record.LinkObjectLsh = m_selected & 0xFFFF;
        record.LinkObjectTemp = 0;
    } else if (m_kind == EMAP_KIND_LINK) {
        record.LinkObjectLsh = m_selected;
    } else {
        record.LinkObjectLsh = m_selected / 100;
        record.LinkObjectTemp = m_selected % 100;
    }
    // An icon type belonging to another kind is replaced by the default one, so the stored type
    // agrees with the page's kind.
    if (EmapKindOfType(record.ElementType) != m_kind)
        record.ElementType = EmapDefaultIcon(m_kind);
    const EMAP_ELEMENT_INFO* saved = EmapData().SaveElement(record.MapBelongLsh, &record);
    if (!saved) {
        Tell(this, 2323);
        return -1;
    }
    // Takes over the stored record with its id, so a later Validate passes that id to the name and
    // link queries.
    m_info = *saved;
    return saved->ElementLsh;
}

// ---- the dialog ----

BEGIN_MESSAGE_MAP(CEmapEditDlg, CDlgUI)
END_MESSAGE_MAP()

CEmapEditDlg::CEmapEditDlg(LONG kind, LONG map, LONG extra, LONG id, BOOL add, CWnd* parent)
    : CDlgUI(IDD, parent), m_extra(extra), m_kind(kind), m_map(map), m_id(id), m_add(add) {}

BOOL CEmapEditDlg::CreateModeless(CWnd* parent) {
    return CDialog::Create(IDD, parent);
}

BOOL CEmapEditDlg::OnInitDialog() {
    CDlgUI::OnInitDialog();
    CDialog* window = nullptr;
    UINT title = 0, templateId = 0;
    switch (m_kind) {
    case EMAP_KIND_MAP:
        m_page = &m_mapPage, window = &m_mapPage, title = 2005, templateId = CEmapNew_Map::IDD;
        break;
    case EMAP_KIND_CAMERA:
        m_page = &m_cameraPage, window = &m_cameraPage, title = 2008, templateId = 584;
        break;
    case EMAP_KIND_LINK:
        m_page = &m_linkPage, window = &m_linkPage, title = 2007, templateId = 583;
        break;
    case EMAP_KIND_ALARM:
        m_page = &m_alarmPage, window = &m_alarmPage, title = 2009, templateId = 581;
        break;
    // An unknown kind gets no page; OnOK tests m_page before using it.
    default:
        return TRUE;
    }
    // Creating the window runs the page's own OnInitDialog. It must come before the page is
    // loaded, since the controls are filled only once the window exists.
    window->Create(templateId, this);
    CRect frame;
    if (CWnd* marker = GetDlgItem(1180)) {
        marker->GetWindowRect(&frame);
        // The marker's rectangle is in screen coordinates, while MoveWindow on a child expects the
        // client coordinates of its parent.
        ScreenToClient(&frame);
        window->MoveWindow(&frame);
    }
    window->ShowWindow(SW_SHOW);
    SetWindowText(EmapLoadStr(title));
    if (m_add) {
        m_page->InitForAdd(m_map, m_extra);
    } else {
        if (!m_editable)
            m_page->SetEditable(FALSE);
        m_page->LoadForEdit(m_map, m_id);
    }
    return TRUE;
}

// A failed save leaves the dialog open with the input intact. After a successful one m_id holds
// the id of the stored record, which for an added item is known only now. An unmodified or
// read-only page closes without saving.
void CEmapEditDlg::OnOK() {
    if (m_page && m_page->IsModified() && m_editable) {
        const int id = m_page->Save();
        if (id < 0)
            return;
        m_id = id;
    }
    EndDialog(IDOK);
}
