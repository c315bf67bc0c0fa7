// The cruise page and the cruise editor. Whether a cruise runs is the camera's state (CruiseRunning,
// CruiseNo), so a start or stop always concerns the current camera.
#include "engine/config_owner.h"
#include "liveview/ptz/ptzpages.h"

#include "liveview/widgets/escfull.h"
#include "ui/skinscroll.h"

#include <cstring>

namespace {
constexpr COLORREF kYellowKey = RGB(0xFF, 0xFF, 0);
}

// Returns 0 for a usable name, otherwise the id of the text that Validate shows. For a new cruise
// EditCruise passes PTZ_CRUISES as the edited slot; that equals no index of the loop, so the name
// is compared with each slot. An existing cruise skips its own slot and may therefore keep its
// name.
UINT CheckCruiseName(const ChanParam& param, int editedSlot, const CString& name) {
    if (PtzNameHasIllegalChar(name))
        return 4401;
    if (name.IsEmpty())
        return 4402;
    for (int i = 0; i < PTZ_CRUISES; ++i)
        if (i != editedSlot && std::strcmp(param.Cruise[i].CruName, name) == 0)
            return 4428;
    return 0;
}

// ---- the page ----

BEGIN_MESSAGE_MAP(CDlgPtzCruise, CPtzPageBase)
ON_NOTIFY(NM_CLICK, IDC_CRUISE_LIST, OnListClick)
ON_NOTIFY(NM_DBLCLK, IDC_CRUISE_LIST, OnListDblClk)
ON_NOTIFY(NM_RCLICK, IDC_CRUISE_LIST, OnListRClick)
ON_BN_CLICKED(IDC_CRUISE_CALL, OnBtnCall)
ON_BN_CLICKED(IDC_CRUISE_ADD, OnBtnAdd)
ON_BN_CLICKED(IDC_CRUISE_MODIFY, OnBtnModify)
ON_BN_CLICKED(IDC_CRUISE_DELETE, OnBtnDelete)
END_MESSAGE_MAP()

CDlgPtzCruise::CDlgPtzCruise(CWnd* parent) : CPtzPageBase(IDD_PTZ_CRUISE, parent) {
    m_rightToLeft = {&m_btnDelete, &m_btnModify, &m_btnAdd, &m_btnCall};
}

void CDlgPtzCruise::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_CRUISE_LIST, m_list);
    DDX_Control(dx, IDC_CRUISE_CALL, m_btnCall);
    DDX_Control(dx, IDC_CRUISE_ADD, m_btnAdd);
    DDX_Control(dx, IDC_CRUISE_MODIFY, m_btnModify);
    DDX_Control(dx, IDC_CRUISE_DELETE, m_btnDelete);
}

BOOL CDlgPtzCruise::OnInitDialog() {
    CDialog::OnInitDialog();
    SetupList(4011, {4008, 4012});
    SetupButton(m_btnCall, 389, 388, 4725);
    SetupButton(m_btnAdd, 209, 208, 4722);
    SetupButton(m_btnModify, 134, 212, 4724);
    SetupButton(m_btnDelete, 211, 210, 4723);
    UpdateRowButtons();
    const PtzCam cam = PtzCam::Current();
    FillList(cam.device, cam.channel);
    return TRUE;
}

void CDlgPtzCruise::ShowRunning(BOOL running) {
    if (m_btnCall.m_hWnd)
        SetButtonFace(m_btnCall, running ? 924 : 389, running ? 925 : 388, running ? 4731 : 4725);
}

// Rebuilds the list from nothing, so it also serves a change of camera; an invalid camera leaves
// it empty. Unused and unnamed slots get no row, so a row index is not a slot: with slots 0 and 2
// in use, rows 0 and 1 show 1 and 3 and carry 0 and 2 as item data. Code that needs the slot reads
// the item data.
void CDlgPtzCruise::FillList(LONG device, LONG channel) {
    m_list.DeleteAllItems();
    const PtzCam cam = PtzCam::Of(device, channel);
    if (cam.Valid()) {
        const ChanParam param = cam.Param();
        for (int slot = 0; slot < PTZ_CRUISES; ++slot) {
            const PtzCruise& c = param.Cruise[slot];
            if (!c.IsUsed)
                continue;
            if (c.CruName[0] == '\0')
                continue;
            CString number;
            number.Format("%d", slot + 1);
            const int row = m_list.InsertItem(m_list.GetItemCount(), number);
            m_list.SetItemText(row, 1, c.CruName);
            m_list.SetItemData(row, static_cast<DWORD_PTR>(slot));
            if (cam.CruiseRunning() && cam.CruiseNo() == slot)
                m_list.SetItemText(row, 2, PtzText(4012));
        }
    }
    ShowRunning(cam.Valid() && cam.CruiseRunning());
    UpdateRowButtons();
}

void CDlgPtzCruise::EnableButtons(BOOL enable) {
    m_bEnable = enable;
    if (m_btnModify.m_hWnd)
        m_btnModify.EnableWindow(enable);
}

void CDlgPtzCruise::UpdateRowButtons() {
    const BOOL any = SelectedRow() >= 0;
    for (CButtonST* b : {&m_btnModify, &m_btnDelete, &m_btnCall})
        if (b->m_hWnd)
            b->EnableWindow(any);
}

void CDlgPtzCruise::OnListClick(NMHDR*, LRESULT* result) {
    UpdateRowButtons();
    *result = 0;
}

// A double click acts like the Call button, so while a cruise runs it stops that cruise, whichever
// row was hit.
void CDlgPtzCruise::OnListDblClk(NMHDR*, LRESULT* result) {
    OnCallCruise();
    *result = 0;
}

void CDlgPtzCruise::OnListRClick(NMHDR*, LRESULT* result) {
    *result = 0;
    CPoint cursor;
    int row = -1;
    CMenu menu;
    CMenu* popup = ListMenuAtCursor(menu, IDM_PTZ_CRUISE_MENU, &cursor, &row);
    if (!popup)
        return;
    const PtzCam cam = PtzCam::Current();
    const bool running = cam.Valid() && cam.CruiseRunning();
    // On a row, Call is ticked whenever a cruise runs, even if the row is another cruise, because
    // choosing it then stops the running one. Off the rows there is nothing to modify or delete,
    // and Call stays usable only to stop a running cruise.
    if (row >= 0) {
        if (running)
            popup->CheckMenuItem(ID_CRUISE_CALL, MF_BYCOMMAND | MF_CHECKED);
    } else {
        popup->EnableMenuItem(ID_CRUISE_MODIFY, MF_BYCOMMAND | MF_GRAYED);
        popup->EnableMenuItem(ID_CRUISE_DELETE, MF_BYCOMMAND | MF_GRAYED);
        popup->CheckMenuItem(ID_CRUISE_CALL, MF_BYCOMMAND | (running ? MF_CHECKED : MF_UNCHECKED));
        if (!running)
            popup->EnableMenuItem(ID_CRUISE_CALL, MF_BYCOMMAND | MF_GRAYED);
    }
    switch (popup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, this)) {
    case ID_CRUISE_ADD:
        OnAdd();
        break;
    case ID_CRUISE_MODIFY:
        OnModify();
        break;
    case ID_CRUISE_DELETE:
        OnDelete();
        break;
    case ID_CRUISE_CALL:
        OnCallCruise();
        break;
    default:
        break;
    }
}

// The slot is read first because SetCruiseNo(-1) forgets it, while it is still needed for the
// device's one-based number and for finding the row whose running mark goes. The second engine
// call is a stop for PTZ_LEFT, as a third argument of 1 means stop. The page shows the current
// camera, so it is touched only when cam is on the current device.
void CDlgPtzCruise::StopCruise(const PtzCam& cam) {
    const LONG slot = cam.CruiseNo();
    PtzEngine().Cruise(cam.Row(), PTZ_CRUISE_STOP, slot + 1, 0, 0);
    PtzEngine().Control(cam.Row(), PTZ_LEFT, 1, 4);
    cam.SetCruiseRunning(0);
    cam.SetCruiseNo(-1);
    const PtzCam current = PtzCam::Current();
    if (current.Valid() && current.device == cam.device) {
        ShowRunning(FALSE);
        const int row = RowOfData(static_cast<DWORD_PTR>(slot));
        if (row >= 0)
            m_list.SetItemText(row, 2, "");
    }
}

// Works as a toggle on the current camera: a running cruise is stopped whatever row is selected,
// and only with none running is the selected row started. Callers that just want a stop, such as
// the panel's StopRunsForMove, must therefore test CruiseRunning first.
void CDlgPtzCruise::OnCallCruise() {
    const PtzCam cam = PtzCam::Current();
    if (!cam.Ready())
        return;
    if (cam.CruiseRunning()) {
        StopCruise(cam);
        return;
    }
    const int row = SelectedRow();
    if (row < 0)
        return;
    const LONG slot = static_cast<LONG>(m_list.GetItemData(row));
    if (CWnd* panel = GetParent()) {
        // The parent panel ends an auto scan (1) or a track (3) in OnStopPtzActivity. SendMessage
        // returns only when that handler is done, so it has finished before the run command goes
        // out.
        if (cam.AutoScanOn())
            panel->SendMessage(WM_PTZPANEL_STOPRUN, 1, 0);
        if (cam.TrackRunning())
            panel->SendMessage(WM_PTZPANEL_STOPRUN, 3, 0);
    }
    // The state, the button and the running mark change only after the engine accepts the command,
    // so a refused start leaves no cruise marked as running. Slot 0 goes out as cruise 1.
    if (!PtzEngine().Cruise(cam.Row(), PTZ_CRUISE_RUN, slot + 1, 0, 0)) {
        PtzMessage(IDS_PTZ_DEVICE_FAILED, MB_PTZ_WARN);
        return;
    }
    cam.SetCruiseRunning(1);
    cam.SetCruiseNo(slot);
    ShowRunning(TRUE);
    m_list.SetItemText(row, 2, PtzText(4012));
    PtzEngine().Log(516, -1, -1);
}

// Runs the editor on copies, then writes the cruise to the device and after that to the
// configuration, and returns TRUE only if both took it. A cancelled dialog or a device failure
// leaves the configuration unchanged; a failed save comes when the device already has the new
// cruise. The callers update their list only on TRUE.
BOOL CDlgPtzCruise::EditCruise(const PtzCam& cam, int slot, BOOL isNew, const CString& name) {
    CDlgCruiseSet editor(this);
    editor.m_nDevice = cam.device;
    editor.m_nChannel = cam.channel;
    editor.m_nSlot = isNew ? PTZ_CRUISES : slot;
    editor.m_strName = name;
    editor.m_cruise = cam.Param().Cruise[slot];
    if (RunPtzModal(editor) != IDOK)
        return FALSE;
    PtzCruise c = cam.Param().Cruise[slot];
    // Clearing the buffer and copying at most its size less one keeps the stored name terminated;
    // a longer name is cut.
    std::memset(c.CruName, 0, sizeof c.CruName);
    std::strncpy(c.CruName, editor.m_strName, sizeof c.CruName - 1);
    c.IsUsed = 1;
    c.CruiseID = static_cast<WORD>(slot);
    if (!WriteCruiseToDevice(cam.Row(), slot + 1, c, editor.m_cruise.Points, PtzPointSpeed())) {
        PtzMessage(IDS_PTZ_DEVICE_FAILED, MB_PTZ_WARN);
        return FALSE;
    }
    if (ConfigOwner().SetPtzCruise(cam.device, slot, c) != ConfigStatus::Ok) {
        PtzMessage(IDS_PTZ_SAVE_FAILED, MB_PTZ_WARN);
        return FALSE;
    }
    return TRUE;
}

void CDlgPtzCruise::OnAdd() {
    const PtzCam cam = PtzCam::Current();
    if (!cam.Ready())
        return;
    const int slot = FreeCruiseSlot(cam.Param());
    if (slot < 0) {
        PtzMessage(4412, MB_PTZ_INFO);
        return;
    }
    if (!EditCruise(cam, slot, TRUE, ""))
        return;
    CString number;
    number.Format("%d", slot + 1);
    const int row = m_list.InsertItem(m_list.GetItemCount(), number);
    m_list.SetItemText(row, 1, cam.Param().Cruise[slot].CruName);
    m_list.SetItemData(row, static_cast<DWORD_PTR>(slot));
    PtzEngine().Log(513, -1, -1);
}

void CDlgPtzCruise::OnModify() {
    const PtzCam cam = PtzCam::Current();
    if (!cam.Ready())
        return;
    const int row = SelectedRow();
    if (row < 0)
        return;
    const int slot = static_cast<int>(m_list.GetItemData(row));
    if (slot < 0 || slot >= PTZ_CRUISES)
        return;
    if (!EditCruise(cam, slot, FALSE, m_list.GetItemText(row, 1)))
        return;
    m_list.SetItemText(row, 1, cam.Param().Cruise[slot].CruName);
    PtzEngine().Log(515, -1, -1);
}

void CDlgPtzCruise::OnDelete() {
    const PtzCam cam = PtzCam::Current();
    if (!cam.Ready())
        return;
    const int row = SelectedRow();
    if (row < 0)
        return;
    const int slot = static_cast<int>(m_list.GetItemData(row));
    if (slot < 0 || slot >= PTZ_CRUISES)
        return;
    if (PtzMessage(4411, MB_PTZ_INFO_YESNO) != IDYES)
        return;
    // A running cruise is stopped before its points go.
    if (cam.CruiseRunning() && cam.CruiseNo() == slot)
        StopCruise(cam);
    const PtzCruise c = cam.Param().Cruise[slot];
    const LONG n = slot + 1;
    IPtzEngine& engine = PtzEngine();
    // The device edit is bracketed by BEGIN and END, with one CLEAR for each point that holds a
    // preset. Cruise and point numbers are one-based there: slot 2, point index 0 goes out as
    // cruise 3, point 1.
    BOOL sent = engine.Cruise(cam.Row(), PTZ_CRUISE_BEGIN, n, 0, 0) != 0;
    for (int i = 0; i < PTZ_CRUISE_POINTS; ++i) {
        if (c.Points[i].PresetNum == kNoPreset)
            continue;
        // The engine call stands left of && so that it runs even after an earlier failure. With
        // sent on the left, the first refusal would skip the remaining clears.
        sent = (engine.Cruise(cam.Row(), PTZ_CRUISE_CLEAR, n, i + 1, 0) != 0) && sent;
    }
    sent = (engine.Cruise(cam.Row(), PTZ_CRUISE_END, n, 0, 0) != 0) && sent;
    // A refused save keeps the cruise in memory and in the list, as the database still holds it.
    const bool saved = ConfigOwner().ClearPtzCruise(cam.device, slot) == ConfigStatus::Ok;
    if (saved)
        m_list.DeleteItem(row);
    UpdateRowButtons();
    if (!sent)
        PtzMessage(IDS_PTZ_DEVICE_FAILED, MB_PTZ_WARN);
    else if (!saved)
        PtzMessage(IDS_PTZ_SAVE_FAILED, MB_PTZ_WARN);
    PtzEngine().Log(514, -1, -1);
}

// ---- the editor ----

BEGIN_MESSAGE_MAP(CDlgCruiseSet, CDlgUI)
ON_BN_CLICKED(IDC_CRUISE_POINT_ADD, OnBtnAdd)
ON_BN_CLICKED(IDC_CRUISE_POINT_DELETE, OnBtnDelete)
ON_NOTIFY(NM_CLICK, IDC_CRUISE_POINTS, OnPointClick)
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgCruiseSet::CDlgCruiseSet(CWnd* parent) : CDlgUI(IDD_CRUISE_SET, parent) {
    // OnCtlColor hands out these brush handles and Windows uses them after the handler returns, so
    // the brushes are members and live as long as the dialog object.
    m_brushBack.CreateSolidBrush(RGB(192, 192, 192));
    m_brushCtl.CreateSolidBrush(RGB(168, 168, 168));
}

void CDlgCruiseSet::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, IDC_CRUISE_POINTS, m_points);
    DDX_Control(dx, IDC_CRUISE_PRESETS, m_presets);
    DDX_Control(dx, IDC_CRUISE_POINT_ADD, m_btnAdd);
    DDX_Control(dx, IDC_CRUISE_POINT_DELETE, m_btnDelete);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_INPUT_KEYBOARD, m_btnKeyboard);
    DDX_Text(dx, IDC_CRUISE_DWELL, m_nDwell);
    DDX_Text(dx, IDC_CRUISE_NAME, m_strName);
    DDV_MaxChars(dx, m_strName, 31);
}

BOOL CDlgCruiseSet::PreTranslateMessage(MSG* msg) {
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

BOOL CDlgCruiseSet::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_points.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_points.InsertColumn(0, PtzText(4019), LVCFMT_LEFT, 70);
    m_points.InsertColumn(1, PtzText(4009), LVCFMT_LEFT, 120);
    m_points.InsertColumn(2, PtzText(4020), LVCFMT_LEFT, 100);
    m_points.SetItemBkColors(RGB(0xD2, 0xD2, 0xD2), RGB(0xF0, 0xF0, 0xF0));
    m_pScroll = SkinWndScrol(&m_points, nullptr);
    const PtzCam cam = PtzCam::Of(m_nDevice, m_nChannel);
    if (cam.Valid()) {
        const ChanParam param = cam.Param();
        // Points store a preset number while rows carry a preset slot. A point whose number
        // matches no preset gets no row, and so drops out when Validate rebuilds the points. For a
        // new cruise the slot is not in use and the list starts empty.
        if (m_cruise.IsUsed)
            for (const PtzCruisePoint& p : m_cruise.Points) {
                if (p.PresetNum == kNoPreset)
                    continue;
                const int slot = PresetSlotOfNumber(param, p.PresetNum);
                if (slot >= 0)
                    AddPointRow(slot, p.DwellTime);
            }
        for (int slot = 0; slot < PTZ_PRESETS; ++slot) {
            const PtzPreset& p = param.Preset[slot];
            if (!p.IsUsed)
                continue;
            const int index = m_presets.AddString(p.PstName);
            m_presets.SetItemData(index, static_cast<DWORD_PTR>(slot));
        }
        m_presets.SetCurSel(0);
    }
    for (CButtonST* b : {&m_btnAdd, &m_btnDelete}) {
        b->SetBitmapIds(922, kYellowKey, 923, kYellowKey);
    }
    for (CButtonST* b : {&m_btnOK, &m_btnCancel})
        b->SetBitmapIds(495, kYellowKey, 494, kYellowKey);
    for (CButtonST* b : {&m_btnAdd, &m_btnDelete, &m_btnOK, &m_btnCancel}) {
        b->SetDrawBorder(FALSE, FALSE);
        b->SetImageAlign(1);
        b->SetStateColor(CButtonST::BTNST_COLOR_FG_FOCUS, RGB(0xFF, 0, 0));
    }
    m_btnDelete.EnableWindow(FALSE);
    m_btnKeyboard.ShowWindow(SW_HIDE);
    // Four digits still allow 9999, so OnAddPoint and Validate check the range of 1 to 3600
    // themselves.
    SendDlgItemMessage(IDC_CRUISE_DWELL, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessage(IDC_CRUISE_NAME, EM_LIMITTEXT, 31, 0);
    m_nDwell = 5;
    UpdateData(FALSE);
    return TRUE;
}

// Appends a point and packs its preset slot above the low 16 bits of the item data, which hold the
// dwell; the other methods unpack it from there. Slot 3 with a dwell of 10 gives (3 << 16) | 10 =
// 196618. Text 1238 is used as a format string with the dwell as its one argument, so it needs
// exactly one integer placeholder.
void CDlgCruiseSet::AddPointRow(int presetSlot, int dwell) {
    const PtzCam cam = PtzCam::Of(m_nDevice, m_nChannel);
    if (!cam.Valid())
        return;
    const PtzPreset p = cam.Param().Preset[presetSlot];
    CString number, seconds;
    number.Format("%02d", static_cast<int>(p.PstID));
    seconds.Format(PtzText(1238), dwell);
    const int row = m_points.InsertItem(m_points.GetItemCount(), number);
    m_points.SetItemText(row, 1, p.PstName);
    m_points.SetItemText(row, 2, seconds);
    m_points.SetItemData(row,
                         (static_cast<DWORD_PTR>(presetSlot) << 16) | static_cast<DWORD_PTR>(dwell & 0xFFFF));
}

// The limit on rows matters because Validate stores only the first PTZ_CRUISE_POINTS of them. A
// preset may appear once in a cruise, which is tested on the slot part of the item data. With no
// preset selected, as in an empty box, nothing is added.
void CDlgCruiseSet::OnAddPoint() {
    if (!UpdateData(TRUE))
        return;
    if (m_nDwell < 1 || m_nDwell > 3600) {
        PtzMessage(1689, MB_PTZ_INFO);
        return;
    }
    if (m_points.GetItemCount() >= PTZ_CRUISE_POINTS) {
        PtzMessage(4415, MB_PTZ_INFO);
        return;
    }
    const int selected = m_presets.GetCurSel();
    if (selected < 0)
        return;
    const DWORD_PTR slot = m_presets.GetItemData(selected);
    for (int i = 0; i < m_points.GetItemCount(); ++i)
        if ((m_points.GetItemData(i) >> 16) == slot) {
            PtzMessage(4416, MB_PTZ_INFO);
            return;
        }
    AddPointRow(static_cast<int>(slot), m_nDwell);
}

void CDlgCruiseSet::OnDeletePoint() {
    if (m_points.GetSelectedCount() == 0)
        return;
    if (PtzMessage(4417, MB_PTZ_WARN_OKCANCEL) != IDOK)
        return;
    // Runs from the end because a deletion moves the later rows up. With rows 1 and 2 selected, a
    // forward loop would delete 1, move 2 into its place and step past it.
    for (int i = m_points.GetItemCount() - 1; i >= 0; --i)
        if (m_points.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED)
            m_points.DeleteItem(i);
    m_btnDelete.EnableWindow(FALSE);
}

void CDlgCruiseSet::OnPointClick(NMHDR*, LRESULT* result) {
    *result = 0;
    POSITION pos = m_points.GetFirstSelectedItemPosition();
    const int row = pos ? m_points.GetNextSelectedItem(pos) : -1;
    if (row < 0) {
        m_btnDelete.EnableWindow(FALSE);
        return;
    }
    const DWORD_PTR data = m_points.GetItemData(row);
    m_nDwell = static_cast<int>(data & 0xFFFF);
    for (int i = 0; i < m_presets.GetCount(); ++i)
        if (m_presets.GetItemData(i) == (data >> 16))
            m_presets.SetCurSel(i);
    m_btnDelete.EnableWindow(TRUE);
    // Writes just the dwell field; UpdateData(FALSE) would also replace a name typed since the
    // last exchange with the old m_strName.
    SetDlgItemInt(IDC_CRUISE_DWELL, static_cast<UINT>(m_nDwell), FALSE);
}

// Works on the members OnOK has just filled through UpdateData, and turns the rows back into
// m_cruise.Points in row order for EditCruise to send. Points without a row are reset, so going
// from five rows to three clears indexes 3 and 4. An illegal character or an empty name returns
// before the points are touched; a duplicate name is reported after them.
BOOL CDlgCruiseSet::Validate() {
    if (m_nDwell < 1 || m_nDwell > 3600) {
        PtzMessage(1689, MB_PTZ_INFO);
        return FALSE;
    }
    m_strName = PtzTrimmed(m_strName);
    const PtzCam cam = PtzCam::Of(m_nDevice, m_nChannel);
    if (!cam.Valid())
        return FALSE;
    const ChanParam param = cam.Param();
    UINT problem = CheckCruiseName(param, m_nSlot, m_strName);
    if (problem == 4401 || problem == 4402) {
        PtzMessage(problem, MB_PTZ_INFO);
        if (CWnd* name = m_hWnd ? GetDlgItem(IDC_CRUISE_NAME) : nullptr)
            name->SetFocus();
        return FALSE;
    }
    const int rows = m_points.m_hWnd ? m_points.GetItemCount() : 0;
    for (int i = 0; i < PTZ_CRUISE_POINTS; ++i) {
        PtzCruisePoint& p = m_cruise.Points[i];
        if (i < rows) {
            const DWORD_PTR data = m_points.GetItemData(i);
            // The mask keeps the index within 0 to 63. What is stored is the preset's number,
            // PstID, not its slot, which is why OnInitDialog has to look the slot up again.
            p.PresetNum = static_cast<WORD>(param.Preset[(data >> 16) & 0x3F].PstID);
            p.DwellTime = static_cast<WORD>(data & 0xFFFF);
        } else {
            p = PtzCruisePoint();
        }
    }
    if (problem) {
        PtzMessage(problem, MB_PTZ_INFO);
        return FALSE;
    }
    return TRUE;
}

void CDlgCruiseSet::OnOK() {
    if (!UpdateData(TRUE))
        return;
    if (Validate())
        EndDialog(IDOK);
}

void CDlgCruiseSet::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(192, 192, 192));
    CPen light(PS_SOLID, 1, RGB(0xBE, 0xBE, 0xBE)), dark(PS_SOLID, 1, RGB(0xA8, 0xA8, 0xA8));
    for (UINT id : {IDC_CRUISE_FRAME_NAME, IDC_CRUISE_FRAME_POINTS}) {
        CWnd* frame = GetDlgItem(id);
        if (!frame)
            continue;
        CRect r;
        frame->GetWindowRect(&r);
        ScreenToClient(&r);
        // Each frame is drawn as a dark rounded outline and a light one a pixel further in, with a
        // null brush so that RoundRect leaves the inside alone. The old pen goes back because
        // light and dark are destroyed before dc and must not be selected in it then.
        CPen* old = dc.SelectObject(&dark);
        dc.SelectStockObject(NULL_BRUSH);
        dc.RoundRect(&r, CPoint(8, 8));
        dc.SelectObject(&light);
        r.DeflateRect(1, 1);
        dc.RoundRect(&r, CPoint(8, 8));
        dc.SelectObject(old);
    }
}

HBRUSH CDlgCruiseSet::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_EDIT)
        return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
    if (ctlColor == CTLCOLOR_DLG || (wnd && (wnd->GetDlgCtrlID() == IDOK || wnd->GetDlgCtrlID() == IDCANCEL)))
        return static_cast<HBRUSH>(m_brushBack.GetSafeHandle());
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brushCtl.GetSafeHandle());
}

// WM_DESTROY reaches the dialog while its child windows still exist, so the scroll skin is taken
// off a live list.
void CDlgCruiseSet::OnDestroy() {
    if (m_pScroll)
        UnSkinWndScrol(&m_points);
    m_pScroll = nullptr;
    CDlgUI::OnDestroy();
}
