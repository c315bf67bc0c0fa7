// The pages' common frame, the preset page and the new-preset prompt.
#include "engine/config_owner.h"
#include "liveview/ptz/inputname.h"
#include "liveview/ptz/ptzpages.h"

#include "liveview/widgets/escfull.h"
#include "ui/skinscroll.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr COLORREF kButtonKey = RGB(0xE1, 0xE1, 0xE1);
constexpr COLORREF kPageBack = RGB(109, 110, 112);
constexpr COLORREF kPromptBack = RGB(189, 189, 191);
constexpr int kNameColumn = 150, kStateColumn = 40;
constexpr int kCellMargins = 12; // a list cell's text insets, both sides
} // namespace

// ---- the pages' frame ----

BEGIN_MESSAGE_MAP(CPtzPageBase, CDialog)
ON_WM_SIZE()
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CPtzPageBase::CPtzPageBase(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
    m_brush.CreateSolidBrush(kPageBack);
}

CPtzPageBase::~CPtzPageBase() {
    // Destroying the window here, while m_list still exists, lets OnDestroy take the scroll skin
    // off it. Left to the base destructors, the window would outlive that member.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CPtzPageBase::PreTranslateMessage(MSG* msg) {
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// Needs m_list attached, since the text widths are measured with the list's own font. With a
// longest state text of 60 pixels the state column becomes 72 and the name column 150 - 32 = 118,
// so the three columns still add up to 210.
void CPtzPageBase::SetupList(UINT nameTitle, std::initializer_list<UINT> states) {
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_list.SetTextColor(RGB(0, 0, 0));
    // The state column is 40 pixels, or as wide as its longest text (the English ones are longer);
    // the name column gives up what it takes, so the list keeps its width.
    int state = kStateColumn;
    for (UINT id : states)
        state = std::max(state, m_list.GetStringWidth(PtzText(id)) + kCellMargins);
    // Caps the state column at 40 + 75 = 115 pixels, so the name column never falls below 75.
    state = std::min(state, kStateColumn + kNameColumn / 2);
    m_list.InsertColumn(0, "", LVCFMT_CENTER, 20);
    m_list.InsertColumn(1, PtzText(nameTitle), LVCFMT_CENTER, kNameColumn - (state - kStateColumn));
    m_list.InsertColumn(2, PtzText(4008), LVCFMT_CENTER, state);
    // The window returned here is what OnSize moves in place of the list, so the pointer must be
    // kept until OnDestroy.
    m_pScroll = SkinWndScrol(&m_list, ScrollSkinBitmap());
}

void CPtzPageBase::SetButtonFace(CButtonST& button, UINT over, UINT normal, UINT tip) {
    button.SetBitmapIds(static_cast<int>(over), kButtonKey, static_cast<int>(normal), kButtonKey);
    button.SetTipTextId(static_cast<int>(tip));
}

void CPtzPageBase::SetupButton(CButtonST& button, UINT over, UINT normal, UINT tip) {
    SetButtonFace(button, over, normal, tip);
    button.SetDrawBorder(FALSE, FALSE);
    button.SetTransparentBk(FALSE);
    // Comes after the bitmaps are set, because the size is taken from them. OnSize later applies
    // the common button width and height to the buttons in m_rightToLeft.
    button.FitToImage();
}

// Gives the first selected row, or -1 when nothing is selected or the list has no window yet.
int CPtzPageBase::SelectedRow() const {
    if (!m_list.m_hWnd)
        return -1;
    POSITION pos = m_list.GetFirstSelectedItemPosition();
    return pos ? m_list.GetNextSelectedItem(pos) : -1;
}

// Passing -1 matches no row and so clears the selection.
void CPtzPageBase::SelectRow(int row) {
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        m_list.SetItemState(i, i == row ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

int CPtzPageBase::RowOfData(DWORD_PTR data) const {
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        if (m_list.GetItemData(i) == data)
            return i;
    return -1;
}

// The popup returned belongs to menu, so the caller must keep menu alive while the popup is in
// use. The cursor comes back in screen coordinates, as TrackPopupMenu wants, and row is -1 when
// the click missed the rows. A hit row is selected first, so commands that work on the selection
// act on the row under the cursor.
CMenu* CPtzPageBase::ListMenuAtCursor(CMenu& menu, UINT id, CPoint* cursor, int* row) {
    ::GetCursorPos(cursor);
    CPoint client = *cursor;
    m_list.ScreenToClient(&client);
    *row = m_list.HitTest(client);
    if (!menu.LoadMenu(id))
        return nullptr;
    CMenu* popup = menu.GetSubMenu(0);
    if (popup && *row >= 0)
        SelectRow(*row);
    return popup;
}

void CPtzPageBase::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // WM_SIZE can arrive while the dialog is being created, before the data exchange attaches the
    // list.
    if (!m_list.m_hWnd)
        return;
    CWnd* frame = m_pScroll ? static_cast<CWnd*>(m_pScroll) : &m_list;
    // The bottom 24 pixels are kept for the buttons; a page no taller than that gives the list
    // height 0 rather than a negative one.
    frame->MoveWindow(0, 0, cx, cy > 24 ? cy - 24 : 0);
    int x = cx - 34;
    for (CButtonST* b : m_rightToLeft) {
        if (b->m_hWnd)
            b->MoveWindow(x, cy - 22, m_nBtnWidth, m_nBtnHeight);
        // The step is taken even for a button without a window, so each button keeps its place.
        // With a width of 30 and cx = 300, the buttons start at 266, 233, 200 and so on.
        x -= m_nBtnWidth + 3;
    }
}

HBRUSH CPtzPageBase::OnCtlColor(CDC* dc, CWnd*, UINT) {
    dc->SetBkColor(kPageBack);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

void CPtzPageBase::OnDestroy() {
    // The skin has to come off while the list window still exists. Clearing the pointer afterwards
    // makes a late OnSize fall back to the list itself.
    if (m_pScroll)
        UnSkinWndScrol(&m_list);
    m_pScroll = nullptr;
    CDialog::OnDestroy();
}

// ---- the preset page ----

BEGIN_MESSAGE_MAP(CDlgPreset, CPtzPageBase)
ON_NOTIFY(NM_CLICK, IDC_PRESET_LIST, OnListClick)
ON_NOTIFY(NM_DBLCLK, IDC_PRESET_LIST, OnListDblClk)
ON_NOTIFY(NM_RCLICK, IDC_PRESET_LIST, OnListRClick)
ON_BN_CLICKED(IDC_PRESET_CALL, OnBtnCall)
ON_BN_CLICKED(IDC_PRESET_ADD, OnBtnAdd)
ON_BN_CLICKED(IDC_PRESET_DELETE, OnBtnDelete)
ON_BN_CLICKED(IDC_PRESET_MODIFY, OnBtnModify)
END_MESSAGE_MAP()

CDlgPreset::CDlgPreset(CWnd* parent) : CPtzPageBase(IDD_PTZ_PRESET, parent) {
    // OnSize lays these out from the right edge, so the page reads Call, Add, Modify, Delete from
    // left to right.
    m_rightToLeft = {&m_btnDelete, &m_btnModify, &m_btnAdd, &m_btnCall};
}

void CDlgPreset::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PRESET_LIST, m_list);
    DDX_Control(dx, IDC_PRESET_CALL, m_btnCall);
    DDX_Control(dx, IDC_PRESET_ADD, m_btnAdd);
    DDX_Control(dx, IDC_PRESET_DELETE, m_btnDelete);
    DDX_Control(dx, IDC_PRESET_MODIFY, m_btnModify);
}

BOOL CDlgPreset::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the list and buttons; the setup calls
    // below depend on it.
    CDialog::OnInitDialog();
    SetupList(4009, {4008, 1254, 1334});
    SetupButton(m_btnCall, 389, 388, 4721);
    SetupButton(m_btnAdd, 209, 208, 4718);
    SetupButton(m_btnDelete, 211, 210, 4719);
    SetupButton(m_btnModify, 134, 212, 4720);
    UpdateRowButtons();
    const PtzCam cam = PtzCam::Current();
    FillList(cam.device, cam.channel);
    return TRUE;
}

// Unused slots are skipped, so a row index is not a slot index: with slots 0 and 2 in use, slot 2
// is row 1. Each row therefore carries its preset number as item data, and the handlers find the
// slot again from that number. An invalid camera leaves the list empty.
void CDlgPreset::FillList(LONG device, LONG channel) {
    m_list.DeleteAllItems();
    const PtzCam cam = PtzCam::Of(device, channel);
    if (cam.Valid()) {
        const ChanParam param = cam.Param();
        for (const PtzPreset& p : param.Preset) {
            if (!p.IsUsed)
                continue;
            CString number;
            number.Format("%d", static_cast<int>(p.PstID));
            const int row = m_list.InsertItem(m_list.GetItemCount(), number);
            m_list.SetItemText(row, 1, p.PstName);
            m_list.SetItemText(row, 2, PtzText(p.Disable ? 1254 : 1334));
            m_list.SetItemData(row, static_cast<DWORD_PTR>(p.PstID));
        }
    }
    UpdateRowButtons();
}

void CDlgPreset::EnableButtons(BOOL enable) {
    m_bEnable = enable;
    for (CButtonST* b : {&m_btnAdd, &m_btnModify, &m_btnDelete})
        if (b->m_hWnd)
            b->EnableWindow(enable);
}

// Add is left out because it needs no selected row.
void CDlgPreset::UpdateRowButtons() {
    const BOOL any = SelectedRow() >= 0;
    for (CButtonST* b : {&m_btnCall, &m_btnModify, &m_btnDelete})
        if (b->m_hWnd)
            b->EnableWindow(any);
}

void CDlgPreset::OnListClick(NMHDR*, LRESULT* result) {
    UpdateRowButtons();
    *result = 0;
}

void CDlgPreset::OnListDblClk(NMHDR*, LRESULT* result) {
    OnCall();
    *result = 0;
}

void CDlgPreset::OnListRClick(NMHDR*, LRESULT* result) {
    *result = 0;
    CPoint cursor;
    int row = -1;
    CMenu menu;
    CMenu* popup = ListMenuAtCursor(menu, IDM_PTZ_PRESET_MENU, &cursor, &row);
    if (!popup)
        return;
    const PtzCam cam = PtzCam::Current();
    const ChanParam param = cam.Param();
    int slot = -1;
    // The slot is looked up by preset number, and only for a valid camera; otherwise it stays -1
    // and the check mark is not set.
    if (row >= 0 && cam.Valid())
        slot = PresetSlotOfNumber(param, static_cast<LONG>(m_list.GetItemData(row)));
    if (row >= 0) {
        if (slot >= 0 && param.Preset[slot].Disable)
            popup->CheckMenuItem(ID_PRESET_DISABLE, MF_BYCOMMAND | MF_CHECKED);
    } else {
        // A click outside the rows leaves Add as the one usable command of those handled below.
        for (UINT id : {ID_PRESET_DISABLE, ID_PRESET_DELETE, ID_PRESET_MODIFY, ID_PRESET_CALL})
            popup->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    }
    // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND. Dismissing
    // the menu returns 0, which ends in the default case.
    const UINT chosen = popup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, this);
    switch (chosen) {
    case ID_PRESET_DISABLE:
        OnDisableToggle(row);
        break;
    case ID_PRESET_ADD:
        OnAdd(cursor);
        break;
    case ID_PRESET_MODIFY:
        OnModify(cursor);
        break;
    case ID_PRESET_DELETE:
        OnDelete();
        break;
    case ID_PRESET_CALL:
        OnCall();
        break;
    default:
        break;
    }
}

void CDlgPreset::OnBtnAdd() {
    CPoint cursor;
    ::GetCursorPos(&cursor);
    OnAdd(cursor);
}

void CDlgPreset::OnBtnModify() {
    CPoint cursor;
    ::GetCursorPos(&cursor);
    OnModify(cursor);
}

void CDlgPreset::OnCall() {
    const PtzCam cam = PtzCam::Current();
    if (!cam.Ready())
        return;
    const int row = SelectedRow();
    const ChanParam param = cam.Param();
    const int slot = row >= 0 ? PresetSlotOfNumber(param, static_cast<LONG>(m_list.GetItemData(row))) : -1;
    // A disabled preset is never sent to the device.
    if (slot >= 0 && !param.Preset[slot].Disable) {
        if (CWnd* panel = GetParent()) {
            // Auto scan, track and cruise would go on moving the camera, so the panel is told to
            // stop whichever is running. SendMessage returns only after the panel has handled it,
            // which puts the stop ahead of the move.
            if (cam.AutoScanOn())
                panel->SendMessage(WM_PTZPANEL_STOPRUN, 1, 0);
            if (cam.TrackRunning())
                panel->SendMessage(WM_PTZPANEL_STOPRUN, 3, 0);
            if (cam.CruiseRunning())
                panel->SendMessage(WM_PTZPANEL_STOPRUN, 2, 0);
        }
        if (!PtzEngine().Preset(cam.Row(), PTZ_GOTO_PRESET, param.Preset[slot].PstID))
            PtzMessage(IDS_PTZ_DEVICE_FAILED, MB_PTZ_WARN);
    }
    PtzEngine().Log(414, -1, -1);
}

// Works in the order free slot, prompt, device, record, list. Each step returns on failure, so a
// row appears only for a preset that both the device and the configuration accepted.
void CDlgPreset::OnAdd(CPoint cursor) {
    const PtzCam cam = PtzCam::Current();
    if (!cam.Ready())
        return;
    const int slot = FreePresetSlot(cam.Param());
    if (slot < 0) {
        PtzMessage(4409, MB_PTZ_INFO);
        return;
    }
    CDlgInputPtz prompt(this);
    prompt.m_nDevice = cam.device;
    prompt.m_nChannel = cam.channel;
    prompt.m_ptCursor = cursor;
    if (RunPtzModal(prompt) != IDOK)
        return;
    // The device stores its position first; a refusal leaves the list and the record as they were.
    if (!PtzEngine().Preset(cam.Row(), PTZ_SET_PRESET, prompt.m_nNumber)) {
        PtzMessage(IDS_PTZ_DEVICE_FAILED, MB_PTZ_WARN);
        return;
    }
    // Starts from the slot's present record, so any field not assigned below keeps its value.
    PtzPreset p = cam.Param().Preset[slot];
    std::memset(p.PstName, 0, sizeof p.PstName);
    // strncpy adds no terminator when the text fills the count; the cleared buffer and the spared
    // last byte guarantee one.
    std::strncpy(p.PstName, prompt.m_strName, sizeof p.PstName - 1);
    p.IsUsed = 1;
    p.Disable = 0;
    p.PstID = prompt.m_nNumber;
    if (ConfigOwner().SetPtzPreset(cam.device, slot, p) != ConfigStatus::Ok) {
        PtzMessage(IDS_PTZ_SAVE_FAILED, MB_PTZ_WARN);
        return;
    }
    CString number;
    number.Format("%d", static_cast<int>(prompt.m_nNumber));
    // The row goes to the end whatever the slot, whereas FillList lists in slot order, so the row
    // may move at the next refill.
    const int row = m_list.InsertItem(m_list.GetItemCount(), number);
    m_list.SetItemText(row, 1, p.PstName);
    m_list.SetItemText(row, 2, PtzText(1334));
    m_list.SetItemData(row, static_cast<DWORD_PTR>(prompt.m_nNumber));
    PtzEngine().Log(411, -1, -1);
}

// Only the name changes here. The number is read-only in the prompt and the stored position is
// untouched, so nothing is sent to the device.
void CDlgPreset::OnModify(CPoint cursor) {
    const PtzCam cam = PtzCam::Current();
    if (!cam.Ready())
        return;
    const int row = SelectedRow();
    if (row < 0)
        return;
    const ChanParam param = cam.Param();
    const int slot = PresetSlotOfNumber(param, static_cast<LONG>(m_list.GetItemData(row)));
    if (slot < 0)
        return;
    PtzPreset p = param.Preset[slot];
    CDlgInputName prompt(this);
    prompt.m_nKind = CDlgInputName::KindPreset;
    prompt.m_bNumberReadOnly = TRUE;
    prompt.m_strName = m_list.GetItemText(row, 1);
    prompt.m_nNumber = p.PstID;
    prompt.m_nDevice = cam.device;
    prompt.m_nChannel = cam.channel;
    // Tells the prompt's duplicate check which slot is being edited, so that keeping the old name
    // is accepted.
    prompt.m_nIndex = slot;
    prompt.m_pt = cursor;
    if (RunPtzModal(prompt) != IDOK)
        return;
    std::memset(p.PstName, 0, sizeof p.PstName);
    std::strncpy(p.PstName, prompt.m_strName, sizeof p.PstName - 1);
    if (ConfigOwner().SetPtzPreset(cam.device, slot, p) != ConfigStatus::Ok) {
        PtzMessage(IDS_PTZ_SAVE_FAILED, MB_PTZ_WARN);
        return;
    }
    CString number;
    number.Format("%d", static_cast<int>(p.PstID));
    m_list.SetItemText(row, 0, number);
    m_list.SetItemText(row, 1, p.PstName);
    m_list.SetItemData(row, static_cast<DWORD_PTR>(p.PstID));
    PtzEngine().Log(413, -1, -1);
}

// After confirmation the device clears its preset first, and a refusal there leaves the cruises,
// the record and the list as they were.
void CDlgPreset::OnDelete() {
    const PtzCam cam = PtzCam::Current();
    if (!cam.Ready())
        return;
    const int row = SelectedRow();
    if (row < 0)
        return;
    const ChanParam param = cam.Param();
    const int slot = PresetSlotOfNumber(param, static_cast<LONG>(m_list.GetItemData(row)));
    if (slot < 0)
        return;
    if (PtzMessage(4417, MB_PTZ_WARN_YESNO) != IDYES)
        return;
    const LONG number = param.Preset[slot].PstID;
    if (!PtzEngine().Preset(cam.Row(), PTZ_CLEAR_PRESET, number)) {
        PtzMessage(IDS_PTZ_DEVICE_FAILED, MB_PTZ_WARN);
        return;
    }
    // Cruises refer to presets by number, so the number is taken out of them as well. A failure is
    // only remembered: the preset itself is still cleared, and one message below covers either
    // failed save.
    const BOOL cruisesSaved = RemovePresetFromCruises(cam, number);
    // A refused save keeps the preset in memory and in the list, as the database still holds it.
    const bool cleared = ConfigOwner().ClearPtzPreset(cam.device, slot) == ConfigStatus::Ok;
    if (cleared)
        m_list.DeleteItem(row);
    if (!cleared || !cruisesSaved)
        PtzMessage(IDS_PTZ_SAVE_FAILED, MB_PTZ_WARN);
    // Deleting the row also removes its selection, so the buttons that need a row must be updated.
    UpdateRowButtons();
    PtzEngine().Log(412, -1, -1);
}

void CDlgPreset::OnDisableToggle(int row) {
    const PtzCam cam = PtzCam::Current();
    // Valid is enough here, where the other commands ask for Ready, because the flag is changed in
    // the configuration alone and no device command follows.
    if (!cam.Valid() || row < 0)
        return;
    const ChanParam param = cam.Param();
    const int slot = PresetSlotOfNumber(param, static_cast<LONG>(m_list.GetItemData(row)));
    if (slot < 0)
        return;
    // Any nonzero flag counts as disabled and turns to 0; 0 turns to 1.
    const BYTE disable = param.Preset[slot].Disable ? 0 : 1;
    if (ConfigOwner().SetPtzPresetDisable(cam.device, slot, disable) != ConfigStatus::Ok) {
        PtzMessage(IDS_PTZ_SAVE_FAILED, MB_PTZ_WARN);
        return;
    }
    m_list.SetItemText(row, 2, PtzText(disable ? 1254 : 1334));
}

// ---- the new-preset prompt ----

BEGIN_MESSAGE_MAP(CDlgInputPtz, CDialog)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlgInputPtz::CDlgInputPtz(CWnd* parent) : CDialog(IDD_INPUT_PTZ, parent) {
    m_brush.CreateSolidBrush(kPromptBack);
}

void CDlgInputPtz::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_INPUT_KEYBOARD, m_btnKeyboard);
    DDX_Control(dx, IDC_INPUT_NUMBER_BOX, m_numbers);
    DDX_Text(dx, IDC_INPUT_NAME, m_strName);
    DDV_MaxChars(dx, m_strName, 31);
}

BOOL CDlgInputPtz::PreTranslateMessage(MSG* msg) {
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

BOOL CDlgInputPtz::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_INPUT_NUMBER_LABEL, PtzText(1386));
    SetDlgItemText(IDC_INPUT_NAME_LABEL, PtzText(4009));
    // Relies on m_nDevice and m_nChannel, which the caller must set before the prompt is shown.
    FillNumbers();
    for (CButtonST* b : {&m_btnOK, &m_btnCancel}) {
        b->SetBitmapIds(495, RGB(0xFF, 0xFF, 0), 494, RGB(0xFF, 0xFF, 0));
        b->SetImageAlign(1);
        b->SetStateColor(CButtonST::BTNST_COLOR_FG_FOCUS, RGB(0xFF, 0, 0));
        b->SetDrawBorder(FALSE, FALSE);
    }
    m_btnKeyboard.ShowWindow(SW_HIDE);
    CRect r;
    GetWindowRect(&r);
    const CPoint origin = PromptOrigin(m_ptCursor, r.Size());
    SetWindowPos(nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (CWnd* name = GetDlgItem(IDC_INPUT_NAME))
        name->SetFocus();
    return FALSE;
}

void CDlgInputPtz::FillNumbers() {
    const PtzCam cam = PtzCam::Of(m_nDevice, m_nChannel);
    if (!cam.Valid())
        return;
    for (LONG n : FreePresetNumbers(cam.Param())) {
        CString text;
        text.Format("%d", static_cast<int>(n));
        const int index = m_numbers.AddString(text);
        // Stores the number under the index AddString returned, so Validate reads the right one
        // even if the box sorts its entries.
        m_numbers.SetItemData(index, static_cast<DWORD_PTR>(n));
    }
    // With no free number the box is empty and nothing gets selected, which Validate then refuses.
    m_numbers.SetCurSel(0);
}

// Can also run without a window: the name then comes from m_strName and the number from m_nNumber
// as the caller set them. With a window, the number is taken from the selected entry's item data.
BOOL CDlgInputPtz::Validate() {
    m_strName = PtzTrimmed(m_strName);
    const PtzCam cam = PtzCam::Of(m_nDevice, m_nChannel);
    ChanParam empty;
    // For an invalid camera the name is checked against a default-constructed ChanParam instead.
    const UINT problem = CheckNewPresetName(cam.Valid() ? cam.Param() : empty, m_strName);
    if (problem) {
        PtzMessage(problem, MB_PTZ_INFO);
        if (m_hWnd && problem != 4422)
            if (CWnd* name = GetDlgItem(IDC_INPUT_NAME))
                name->SetFocus();
        return FALSE;
    }
    if (m_numbers.m_hWnd) {
        const int selected = m_numbers.GetCurSel();
        if (selected < 0)
            return FALSE;
        m_nNumber = static_cast<LONG>(m_numbers.GetItemData(selected));
    }
    // The accepted range is 1 to 254, ends included; a number outside it keeps the prompt open
    // without a message.
    return m_nNumber >= 1 && m_nNumber <= 254;
}

void CDlgInputPtz::OnOK() {
    if (!UpdateData(TRUE))
        return;
    // Validate has trimmed m_strName by now, so the dialog is closed directly; CDialog::OnOK would
    // read the untrimmed text back in.
    if (Validate())
        EndDialog(IDOK);
}

HBRUSH CDlgInputPtz::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // The edit box keeps its default colours; the other controls draw their text transparently
    // over the prompt's brush.
    if (ctlColor == CTLCOLOR_EDIT)
        return CDialog::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}
