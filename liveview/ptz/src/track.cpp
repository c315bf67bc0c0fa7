// The track page. Recording and replaying are the camera's state (TrackRecording, TrackRunning,
// TrackNo), so they block or steer only that camera's actions.
#include "engine/config_owner.h"
#include "liveview/ptz/inputname.h"
#include "liveview/ptz/ptzpages.h"

#include <algorithm>
#include <cstring>
#include <iterator>

BEGIN_MESSAGE_MAP(CDlgPTZTrack, CPtzPageBase)
ON_NOTIFY(NM_CLICK, IDC_TRACK_LIST, OnListClick)
ON_NOTIFY(NM_DBLCLK, IDC_TRACK_LIST, OnListDblClk)
ON_NOTIFY(NM_RCLICK, IDC_TRACK_LIST, OnListRClick)
ON_BN_CLICKED(IDC_TRACK_RECORD, OnBtnRecord)
ON_BN_CLICKED(IDC_TRACK_CALL, OnBtnCall)
ON_BN_CLICKED(IDC_TRACK_ADD, OnBtnAdd)
ON_BN_CLICKED(IDC_TRACK_MODIFY, OnBtnModify)
ON_BN_CLICKED(IDC_TRACK_DELETE, OnBtnDelete)
END_MESSAGE_MAP()

CDlgPTZTrack::CDlgPTZTrack(CWnd* parent) : CPtzPageBase(IDD_PTZ_TRACK, parent) {
    m_rightToLeft = {&m_btnDelete, &m_btnModify, &m_btnAdd, &m_btnCall, &m_btnRecord};
}

void CDlgPTZTrack::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_TRACK_LIST, m_list);
    DDX_Control(dx, IDC_TRACK_RECORD, m_btnRecord);
    DDX_Control(dx, IDC_TRACK_CALL, m_btnCall);
    DDX_Control(dx, IDC_TRACK_ADD, m_btnAdd);
    DDX_Control(dx, IDC_TRACK_MODIFY, m_btnModify);
    DDX_Control(dx, IDC_TRACK_DELETE, m_btnDelete);
}

BOOL CDlgPTZTrack::OnInitDialog() {
    CDialog::OnInitDialog();
    // 4012 and 4013 are also the texts FillList puts in column 2 for a replaying and a recording
    // track.
    SetupList(4010, {4008, 4012, 4013});
    SetupButton(m_btnRecord, 406, 415, 4726);
    SetupButton(m_btnCall, 389, 388, 4728);
    SetupButton(m_btnAdd, 209, 208, 4729);
    SetupButton(m_btnModify, 134, 212, 4727);
    SetupButton(m_btnDelete, 211, 210, 4730);
    UpdateRowButtons();
    const PtzCam cam = PtzCam::Current();
    FillList(cam.device, cam.channel);
    return TRUE;
}

void CDlgPTZTrack::ShowButtons(const PtzCam& cam) {
    // FillList and the actions call this too, so it has to do nothing while the buttons have no
    // windows.
    if (!m_btnCall.m_hWnd)
        return;
    const bool calling = cam.Valid() && cam.TrackRunning();
    const bool recording = cam.Valid() && cam.TrackRecording();
    SetButtonFace(m_btnCall, calling ? 924 : 389, calling ? 925 : 388, calling ? 4778 : 4728);
    SetButtonFace(m_btnRecord, recording ? 916 : 406, recording ? 919 : 415, recording ? 4777 : 4726);
}

// Rebuilds the list from the stored settings and the camera's live state. An invalid camera leaves
// it empty, with the buttons showing their idle faces.
void CDlgPTZTrack::FillList(LONG device, LONG channel) {
    m_list.DeleteAllItems();
    const PtzCam cam = PtzCam::Of(device, channel);
    if (cam.Valid()) {
        const ChanParam param = cam.Param();
        for (int slot = 0; slot < PTZ_TRACKS; ++slot) {
            const PtzTrack& t = param.Track[slot];
            if (!t.IsUsed)
                continue;
            CString number;
            number.Format("%d", slot + 1);
            const int row = m_list.InsertItem(m_list.GetItemCount(), number);
            if (t.TrackName[0])
                m_list.SetItemText(row, 1, t.TrackName);
            // Rows skip unused slots, so a row index is not a slot: with slots 0 and 3 used, row 1
            // stands for slot 3 and shows number 4. The actions read the slot back from here.
            m_list.SetItemData(row, static_cast<DWORD_PTR>(slot));
            if (cam.TrackRunning() && cam.TrackNo() == slot)
                m_list.SetItemText(row, 2, PtzText(4012));
            else if (cam.TrackRecording() && cam.TrackNo() == slot)
                m_list.SetItemText(row, 2, PtzText(4013));
        }
    }
    ShowButtons(cam);
    UpdateRowButtons();
}

void CDlgPTZTrack::EnableButtons(BOOL enable) {
    m_bEnable = enable;
    for (CButtonST* b : {&m_btnModify, &m_btnRecord})
        if (b->m_hWnd)
            b->EnableWindow(enable);
}

// Add is left out because it needs no selected row.
void CDlgPTZTrack::UpdateRowButtons() {
    const BOOL any = SelectedRow() >= 0;
    for (CButtonST* b : {&m_btnModify, &m_btnDelete, &m_btnCall, &m_btnRecord})
        if (b->m_hWnd)
            b->EnableWindow(any);
}

// A text id of 0 empties the cell. The track is looked up by slot, so this works whatever row is
// selected, and does nothing if the slot isn't listed.
void CDlgPTZTrack::SetStateText(LONG slot, UINT textId) {
    const int row = RowOfData(static_cast<DWORD_PTR>(slot));
    if (row >= 0)
        m_list.SetItemText(row, 2, textId ? PtzText(textId) : CString());
}

void CDlgPTZTrack::OnListClick(NMHDR*, LRESULT* result) {
    UpdateRowButtons();
    *result = 0;
}

void CDlgPTZTrack::OnListDblClk(NMHDR*, LRESULT* result) {
    OnCallTrack();
    *result = 0;
}

void CDlgPTZTrack::OnListRClick(NMHDR*, LRESULT* result) {
    *result = 0;
    CPoint cursor;
    int row = -1;
    CMenu menu;
    CMenu* popup = ListMenuAtCursor(menu, IDM_PTZ_TRACK_MENU, &cursor, &row);
    if (!popup)
        return;
    const PtzCam cam = PtzCam::Current();
    const bool recording = cam.Valid() && cam.TrackRecording();
    const bool calling = cam.Valid() && cam.TrackRunning();
    auto grey = [popup](UINT id) { popup->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED); };
    auto check = [popup](UINT id) { popup->CheckMenuItem(id, MF_BYCOMMAND | MF_CHECKED); };
    // A checked item stays enabled because choosing it again is how the recording or replay is
    // stopped. The opposite action is greyed, since both handlers refuse to start while the other
    // one is active.
    if (row >= 0) {
        if (recording) {
            check(ID_TRACK_RECORD);
            grey(ID_TRACK_CALL);
        }
        if (calling) {
            check(ID_TRACK_CALL);
            grey(ID_TRACK_RECORD);
        }
    } else {
        grey(ID_TRACK_MODIFY);
        grey(ID_TRACK_DELETE);
        // Off the rows there is no track to start, so the item is usable only to stop what is
        // already active.
        recording ? check(ID_TRACK_RECORD) : grey(ID_TRACK_RECORD);
        calling ? check(ID_TRACK_CALL) : grey(ID_TRACK_CALL);
    }
    // TPM_RETURNCMD hands back the chosen id instead of sending a command message; a dismissed
    // menu returns 0 and falls to the default. The prompts get the position where the menu was
    // opened.
    switch (popup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, this)) {
    case ID_TRACK_ADD:
        OnAdd(cursor);
        break;
    case ID_TRACK_MODIFY:
        OnModify(cursor);
        break;
    case ID_TRACK_DELETE:
        OnDelete();
        break;
    case ID_TRACK_RECORD:
        OnRecordTrack();
        break;
    case ID_TRACK_CALL:
        OnCallTrack();
        break;
    default:
        break;
    }
}

void CDlgPTZTrack::OnBtnAdd() {
    CPoint cursor;
    ::GetCursorPos(&cursor);
    OnAdd(cursor);
}

void CDlgPTZTrack::OnBtnModify() {
    CPoint cursor;
    ::GetCursorPos(&cursor);
    OnModify(cursor);
}

// Works as a toggle: a running replay is stopped, otherwise the selected track is started. The
// stop comes before the selection check, because it takes the track from the camera's state and
// needs no selected row.
void CDlgPTZTrack::OnCallTrack() {
    const PtzCam cam = PtzCam::Current();
    if (!cam.Ready())
        return;
    if (cam.TrackRecording()) {
        PtzMessage(4424, MB_PTZ_WARN);
        return;
    }
    if (cam.TrackRunning()) {
        // The replay is ended by a move command, left with its stop flag set to 1, not by a Track
        // code.
        PtzEngine().Control(cam.Row(), PTZ_LEFT, 1, 4);
        cam.SetTrackRunning(0);
        ShowButtons(cam);
        SetStateText(cam.TrackNo(), 0);
        return;
    }
    const int row = SelectedRow();
    if (row < 0)
        return;
    const LONG slot = static_cast<LONG>(m_list.GetItemData(row));
    if (CWnd* panel = GetParent()) {
        // SendMessage returns only after the panel has handled the request, so the auto scan and
        // the cruise are dealt with before the track is started.
        if (cam.AutoScanOn())
            panel->SendMessage(WM_PTZPANEL_STOPRUN, 1, 0);
        if (cam.CruiseRunning())
            panel->SendMessage(WM_PTZPANEL_STOPRUN, 2, 0);
    }
    // The device counts tracks from 1, so slot 3 is sent as 4. State, button and row change only
    // after the engine accepts, so a refusal leaves them as they were.
    if (!PtzEngine().Track(cam.Row(), PTZ_TRACK_RUN, slot + 1)) {
        PtzMessage(IDS_PTZ_DEVICE_FAILED, MB_PTZ_WARN);
        return;
    }
    cam.SetTrackRunning(1);
    cam.SetTrackNo(slot);
    ShowButtons(cam);
    m_list.SetItemText(row, 2, PtzText(4012));
    PtzEngine().Log(519, -1, -1);
}

// The counterpart of OnCallTrack, also a toggle: the first call records into the selected track,
// the next ends the recording whatever row is selected by then.
void CDlgPTZTrack::OnRecordTrack() {
    const PtzCam cam = PtzCam::Current();
    if (!cam.Ready())
        return;
    if (cam.TrackRunning()) {
        PtzMessage(4425, MB_PTZ_WARN);
        return;
    }
    if (cam.TrackRecording()) {
        // Read before SetTrackNo(-1) below, as the stop command and the clearing of the row's text
        // both need the old slot.
        const LONG slot = cam.TrackNo();
        if (!PtzEngine().Track(cam.Row(), PTZ_TRACK_STOP_RECORD, slot + 1))
            PtzMessage(IDS_PTZ_DEVICE_FAILED, MB_PTZ_WARN);
        // Reached after a refused stop as well: the operator is warned, and the page still leaves
        // the recording state.
        cam.SetTrackRecording(0);
        cam.SetTrackNo(-1);
        ShowButtons(cam);
        SetStateText(slot, 0);
        return;
    }
    const int row = SelectedRow();
    if (row < 0)
        return;
    const LONG slot = static_cast<LONG>(m_list.GetItemData(row));
    if (!PtzEngine().Track(cam.Row(), PTZ_TRACK_RECORD, slot + 1)) {
        PtzMessage(IDS_PTZ_DEVICE_FAILED, MB_PTZ_WARN);
        return;
    }
    cam.SetTrackRecording(1);
    cam.SetTrackNo(slot);
    ShowButtons(cam);
    m_list.SetItemText(row, 2, PtzText(4013));
    PtzEngine().Log(517, -1, -1);
}

void CDlgPTZTrack::OnAdd(CPoint cursor) {
    const PtzCam cam = PtzCam::Current();
    if (!cam.Ready())
        return;
    // Looked up before the prompt, so a full table is reported without asking for a name first.
    const int slot = FreeTrackSlot(cam.Param());
    if (slot < 0) {
        PtzMessage(4413, MB_PTZ_INFO);
        return;
    }
    CDlgForInputName prompt(this);
    prompt.m_nMode = CDlgForInputName::ModeTrack;
    prompt.m_nDevice = cam.device;
    prompt.m_nChannel = cam.channel;
    // The slot goes to the prompt so its name check can tell this track from the others.
    prompt.m_nIndex = slot;
    prompt.m_pt = cursor;
    if (RunPtzModal(prompt) != IDOK)
        return;
    // SetPtzTracks takes the whole table, so one track is changed in a full copy. The settings are
    // read again after the prompt, which keeps changes made to other tracks while it was open.
    PtzTrack tracks[PTZ_TRACKS];
    const ChanParam param = cam.Param();
    std::copy(std::begin(param.Track), std::end(param.Track), tracks);
    PtzTrack& t = tracks[slot];
    t.IsUsed = 1;
    t.TrackID = static_cast<WORD>(slot);
    // Zeroing first and copying at most size - 1 bytes keeps the name terminated; a longer name is
    // cut.
    std::memset(t.TrackName, 0, sizeof t.TrackName);
    std::strncpy(t.TrackName, prompt.m_strName, sizeof t.TrackName - 1);
    // Returning before the list is touched keeps the rows in step with what is stored.
    if (ConfigOwner().SetPtzTracks(cam.device, tracks) != ConfigStatus::Ok) {
        PtzMessage(IDS_PTZ_SAVE_FAILED, MB_PTZ_WARN);
        return;
    }
    CString number;
    number.Format("%d", slot + 1);
    // Added at the end, even when a low slot is reused: after deleting track 1 of three, a new
    // track 1 is placed below 2 and 3 until FillList runs again.
    const int row = m_list.InsertItem(m_list.GetItemCount(), number);
    m_list.SetItemText(row, 1, t.TrackName);
    m_list.SetItemData(row, static_cast<DWORD_PTR>(slot));
    PtzEngine().Log(521, -1, -1);
}

// Renames the selected track. Only TrackName changes in the copied table; the slot, and with it
// the number shown, stays.
void CDlgPTZTrack::OnModify(CPoint cursor) {
    const PtzCam cam = PtzCam::Current();
    if (!cam.Ready())
        return;
    const int row = SelectedRow();
    if (row < 0)
        return;
    const int slot = static_cast<int>(m_list.GetItemData(row));
    // The item data is about to index tracks, so a value outside the table ends the action here.
    if (slot < 0 || slot >= PTZ_TRACKS)
        return;
    CDlgForInputName prompt(this);
    prompt.m_nMode = CDlgForInputName::ModeTrack;
    prompt.m_strName = m_list.GetItemText(row, 1);
    prompt.m_nDevice = cam.device;
    prompt.m_nChannel = cam.channel;
    prompt.m_nIndex = slot;
    prompt.m_pt = cursor;
    if (RunPtzModal(prompt) != IDOK)
        return;
    PtzTrack tracks[PTZ_TRACKS];
    const ChanParam param = cam.Param();
    std::copy(std::begin(param.Track), std::end(param.Track), tracks);
    PtzTrack& t = tracks[slot];
    std::memset(t.TrackName, 0, sizeof t.TrackName);
    std::strncpy(t.TrackName, prompt.m_strName, sizeof t.TrackName - 1);
    if (ConfigOwner().SetPtzTracks(cam.device, tracks) != ConfigStatus::Ok) {
        PtzMessage(IDS_PTZ_SAVE_FAILED, MB_PTZ_WARN);
        return;
    }
    m_list.SetItemText(row, 1, t.TrackName);
    PtzEngine().Log(518, -1, -1);
}

// Frees the slot in the stored table, where FreeTrackSlot can find it again. No track command goes
// to the camera.
void CDlgPTZTrack::OnDelete() {
    const PtzCam cam = PtzCam::Current();
    if (!cam.Ready())
        return;
    const int row = SelectedRow();
    if (row < 0)
        return;
    const int slot = static_cast<int>(m_list.GetItemData(row));
    if (slot < 0 || slot >= PTZ_TRACKS)
        return;
    // Refused while any track of this camera is recording or replaying, not just the selected one,
    // because the camera's state still refers to a slot by number.
    if (cam.TrackRecording()) {
        PtzMessage(4426, MB_PTZ_WARN);
        return;
    }
    if (cam.TrackRunning()) {
        PtzMessage(4427, MB_PTZ_WARN);
        return;
    }
    if (PtzMessage(4414, MB_PTZ_WARN_YESNO) != IDYES)
        return;
    PtzTrack tracks[PTZ_TRACKS];
    const ChanParam param = cam.Param();
    std::copy(std::begin(param.Track), std::end(param.Track), tracks);
    tracks[slot].IsUsed = 0;
    tracks[slot].TrackID = kNoPreset; // only used tracks are stored
    std::memset(tracks[slot].TrackName, 0, sizeof tracks[slot].TrackName);
    if (ConfigOwner().SetPtzTracks(cam.device, tracks) != ConfigStatus::Ok) {
        PtzMessage(IDS_PTZ_SAVE_FAILED, MB_PTZ_WARN);
        return;
    }
    m_list.DeleteItem(row);
    // The deleted row was the selected one, so the row buttons have to be brought up to date.
    UpdateRowButtons();
    PtzEngine().Log(520, -1, -1);
}
