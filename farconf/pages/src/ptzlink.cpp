/*
 * Edits what PTZ cameras do when an alarm fires: go to a preset, run a cruise or a track, and
 * optionally return to a preset after a dwell time. The page keeps a working copy of the linkage,
 * loaded by LoadFromEntry and written back by SaveToEntry. Its dialog edits another copy, which
 * replaces the page's on OK. Changes from the dialog and from Delete go through StorePtz, which
 * checks them and keeps the masks and the per-camera arrays in step.
 */
#include "farconf/pages/ptzlink.h"

#include "farconf/kit/msgboxex.h"
#include "farconf/pages/syspage.h"

#include <cstring>

namespace farconf {

namespace {

enum { kPage = 1054, kEnable = 1124, kAdd = 1051, kModify = 1093, kDelete = 1242, kList = 1485 };
enum { kSub = 1070, kCamera = 1452, kAction = 1220, kNumberLabel = 1427, kNumber = 1449 };
enum { kDwell = 1310, kUnit = 1481, kBack = 1482 };
// Indexed by the position in the unit list: seconds, minutes, hours.
const long kUnitSeconds[3] = {1, 60, 3600};
// Per action: its list text, the number's name and how many numbers it has.
const struct {
    // The rows are indexed by the action value, so their order must match the PTZ_ values and the
    // action list of the dialog. The row with count 0 stands for no action.
    UINT action;
    UINT number;
    int count;
} kActions[4] = {{1347, 0, 0}, {1103, 1106, 64}, {1104, 1138, 16}, {1105, 1139, 16}};

// Numbers are stored from 0 and shown from 1 with two digits: 0 reads "01" and 15 reads "16".
CString Numbered(UINT name, int number) {
    CString text;
    text.Format("%s%02d", FcString(name).GetString(), number + 1);
    return text;
}

bool Usable(const CFarconfApp& app, int camera) {
    const CfgCamBase& b = app.m_camCfg[camera].Base;
    return b.IsUsed && !b.StateBit7;
}

} // namespace

// If several masks hold the camera's bit, the preset wins over the cruise and the cruise over the
// track.
int PtzAction(const CfgAlarmLinkage& l, int c) {
    if (MaskBit(l.EnablePreset, c))
        return PTZ_PRESET;
    if (MaskBit(l.EnableCruise, c))
        return PTZ_CRUISE;
    if (MaskBit(l.EnableTrack, c))
        return PTZ_TRACK;
    return PTZ_NONE;
}

// Repairs one camera's stored link in place and tells whether it still has an action worth
// showing.
bool CleanPtz(CfgAlarmLinkage& l, int c) {
    const int action = PtzAction(l, c);
    if (action == PTZ_NONE)
        return false;
    // Also catches 0xFF, the mark for no number. A cruise numbered 20 fails as well, since cruises
    // run from 0 to 15; its mask bit is cleared and the number reset.
    if (l.Preset[c] >= kActions[action].count) {
        // A reference to the two-word mask itself, so clearing the bit changes the linkage.
        DWORD(&mask)
        [2] = action == PTZ_PRESET ? l.EnablePreset : action == PTZ_CRUISE ? l.EnableCruise : l.EnableTrack;
        SetMaskBit(mask, c, false);
        l.Preset[c] = 0xFF;
        return false;
    }
    // Values above 63 name no preset. They become 0xFF, which means no return, and the dwell goes
    // with them.
    if (l.BackToPreset[c] > 63) {
        l.BackToPreset[c] = 0xFF;
        l.PresetRemainTime[c] = 0;
    }
    return true;
}

// Returns 0 when stored, otherwise the text id of the refusal. All checks come before the first
// write, so a refused call leaves the linkage unchanged. PTZ_NONE skips the checks and clears the
// camera's link.
UINT StorePtz(CfgAlarmLinkage& l, int c, int action, int number, int back, long dwell, int sourceCamera) {
    if (action != PTZ_NONE) {
        // The camera that raises the alarm cannot be its own target. Delete passes -1 as the
        // source, which matches no camera index.
        if (c == sourceCamera)
            return 1332;
        if (number < 0 || number >= kActions[action].count)
            return 1333;
        // The limit is 18 hours, 18 * 3600 = 64800 seconds, which still fits the 16-bit field. The
        // dwell is checked only when the camera is to return.
        if (back != 0xFF && dwell > 64800)
            return 1334;
        if (back != 0xFF && dwell <= 0)
            return 1335;
    }
    // All three masks are written each time, so setting one action removes the bit of the previous
    // one.
    SetMaskBit(l.EnablePreset, c, action == PTZ_PRESET);
    SetMaskBit(l.EnableCruise, c, action == PTZ_CRUISE);
    SetMaskBit(l.EnableTrack, c, action == PTZ_TRACK);
    // Without a return preset the dwell is stored as 0, whatever was typed.
    const bool back_ = action != PTZ_NONE && back != 0xFF;
    l.Preset[c] = action == PTZ_NONE ? 0xFF : static_cast<BYTE>(number);
    l.BackToPreset[c] = back_ ? static_cast<BYTE>(back) : 0xFF;
    l.PresetRemainTime[c] = back_ ? static_cast<WORD>(dwell) : 0;
    return 0;
}

// Picks the largest unit that divides the time evenly: 7200 gives 2 hours, 120 gives 2 minutes and
// 90 stays 90 seconds. Zero comes out as 0 hours.
void DwellUnits(long seconds, long& value, int& unit) {
    unit = seconds % 3600 == 0 ? 2 : seconds % 60 == 0 ? 1 : 0;
    value = seconds / kUnitSeconds[unit];
}

// ---- the dialog ----

CDlgTrigPtzSub::CDlgTrigPtzSub(const CFarconfApp& app) : CGreyPopup(kSub, RGB(192, 192, 192)), m_app(app) {}

// Goes by m_nCurCamItem, not by the selection of the list, because the selection already points to
// the new camera when a change is reported. Returns -1 when the list has no such item.
int CDlgTrigPtzSub::CurrentCamera() const {
    const DlgCombo cameras{const_cast<CDlgTrigPtzSub*>(this), kCamera};
    return m_nCurCamItem < cameras.Count() ? static_cast<int>(cameras.Data(m_nCurCamItem)) : -1;
}

BOOL CDlgTrigPtzSub::OnInitDialog() {
    CGreyPopup::OnInitDialog();
    m_btnOK.SubclassDlgItem(IDOK, this);
    m_btnCancel.SubclassDlgItem(IDCANCEL, this);
    m_editDwell.SubclassDlgItem(kDwell, this);
    DlgCombo actions{this, kAction}, units{this, kUnit}, cameras{this, kCamera};
    // The position in this list is used as the action value, so the order must stay that of
    // kActions.
    for (UINT choice : {1347u, 1106u, 1107u, 1108u})
        actions.Add(FcString(choice));
    // Same order as kUnitSeconds, which is indexed with the selection.
    for (UINT unit : {1231u, 1110u, 1232u})
        units.Add(FcString(unit));
    units.Select(0);
    LimitEdit(this, kDwell, 5);
    m_editDwell.SetTipText(FcString(1344));
    for (int c = 0; c < FARCONF_CAMERAS; ++c) {
        const bool has = PtzAction(m_link, c) != PTZ_NONE;
        // Mode 1 edits and lists the cameras that already have an action; otherwise the list holds
        // usable cameras without one.
        if (m_nMode == 1 ? has : (!has && Usable(m_app, c))) {
            const int item = cameras.Add(FieldText(m_app.m_camCfg[c].Base.CameraName), c);
            if (m_nMode == 1 && c == m_nEditCamera)
                m_nCurCamItem = item;
        }
    }
    // With no camera to offer nothing is shown, and OK closes the dialog without storing.
    if (cameras.Count() > 0) {
        cameras.Select(m_nCurCamItem);
        ShowCamera(CurrentCamera(), PtzAction(m_link, CurrentCamera()));
    }
    return TRUE;
}

// The action is passed in separately because the user may have just picked another one that m_link
// does not hold yet. The number list is rebuilt for it, and the stored number is selected if the
// list has it.
void CDlgTrigPtzSub::ShowCamera(int c, int action) {
    DlgCombo numbers{this, kNumber}, back{this, kBack}, units{this, kUnit};
    numbers.Send(CB_RESETCONTENT, 0, 0);
    DlgCombo{this, kAction}.Select(action);
    if (action != PTZ_NONE) {
        SetDlgItemText(kNumberLabel, FcString(kActions[action].number));
        for (int n = 0; n < kActions[action].count; ++n)
            numbers.Add(Numbered(kActions[action].number, n), n);
        numbers.SelectData(m_link.Preset[c]);
    }
    // A camera without a stored dwell starts with 30 seconds.
    long value = 30;
    int unit = 0;
    if (m_link.PresetRemainTime[c])
        DwellUnits(m_link.PresetRemainTime[c], value, unit);
    SetDlgItemInt(kDwell, static_cast<UINT>(value), FALSE);
    units.Select(unit);
    back.Send(CB_RESETCONTENT, 0, 0);
    // Entry 0 carries 0xFF and means no return, so a selection above 0 is a real preset. The dwell
    // fields are enabled by that test.
    back.Add("-------------------", 0xFF);
    for (int n = 0; n < 64; ++n)
        back.Add(Numbered(1106, n), n);
    if (!back.SelectData(m_link.BackToPreset[c]))
        back.Select(0);
    const bool returns = back.Selection() > 0;
    GetDlgItem(kDwell)->EnableWindow(returns);
    GetDlgItem(kUnit)->EnableWindow(returns);
}

// Returns true when the input was stored or there is no camera, and false after telling the user
// why it was refused, so callers must then keep the camera on screen.
bool CDlgTrigPtzSub::StoreCamera(int c) {
    if (c < 0)
        return true;
    DlgCombo numbers{this, kNumber}, back{this, kBack}, units{this, kUnit};
    BOOL ok = FALSE;
    const long value = static_cast<long>(GetDlgItemInt(kDwell, &ok, FALSE));
    const int action = DlgCombo{this, kAction}.Selection();
    const int number = numbers.Selection() >= 0 ? static_cast<int>(numbers.Data(numbers.Selection())) : -1;
    const int backPreset = back.Selection() >= 0 ? static_cast<int>(back.Data(back.Selection())) : 0xFF;
    const int unit = units.Selection() >= 0 ? units.Selection() : 0;
    // An unreadable dwell matters only when an action and a return preset are chosen; otherwise
    // StorePtz ignores it.
    if (!ok && backPreset != 0xFF && action != PTZ_NONE) {
        FcMessageBox(1335);
        return false;
    }
    // The dwell goes over in seconds: 2 with the hour unit becomes 7200. A missing number is
    // passed as -1 and refused with 1333.
    const UINT refused = StorePtz(m_link, c, action < 0 ? PTZ_NONE : action, number, backPreset,
                                  value * kUnitSeconds[unit], m_nSourceCamera);
    if (refused) {
        FcMessageBox(refused);
        if (CWnd* focus = GetDlgItem(refused == 1333 ? kNumber : kDwell))
            focus->SetFocus();
        return false;
    }
    return true;
}

void CDlgTrigPtzSub::OnOK() {
    if (StoreCamera(CurrentCamera()))
        CGreyPopup::OnOK();
}

BOOL CDlgTrigPtzSub::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == CBN_SELCHANGE) {
        const UINT id = LOWORD(wParam);
        if (id == kCamera) {
            // The controls hold the input of the camera shown before: it stays shown while that input
            // is stored, and while a refusal of it is told.
            DlgCombo cameras{this, kCamera};
            const int item = cameras.Selection();
            cameras.Select(m_nCurCamItem);
            if (!StoreCamera(CurrentCamera()))
                return TRUE;
            // Moved on only after the store succeeded, since CurrentCamera must name the old
            // camera until then.
            m_nCurCamItem = item;
            cameras.Select(item);
            ShowCamera(CurrentCamera(), PtzAction(m_link, CurrentCamera()));
            return TRUE;
        }
        if (id == kAction) {
            // Only the controls change here; the linkage keeps the old action until StoreCamera
            // runs.
            ShowCamera(CurrentCamera(), DlgCombo{this, kAction}.Selection());
            return TRUE;
        }
        if (id == kBack) {
            const bool returns = DlgCombo{this, kBack}.Selection() > 0;
            GetDlgItem(kDwell)->EnableWindow(returns);
            GetDlgItem(kUnit)->EnableWindow(returns);
            return TRUE;
        }
    }
    return CGreyPopup::OnCommand(wParam, lParam);
}

// ---- the page ----

CDlgTrigPTZ::CDlgTrigPTZ(const CFarconfApp& app) : CTrigPage(kPage), m_app(app) {}

void CDlgTrigPTZ::DoDataExchange(CDataExchange* dx) {
    CTrigPage::DoDataExchange(dx);
    DDX_Control(dx, kList, m_list);
    DDX_Control(dx, kAdd, m_btnAdd);
    DDX_Control(dx, kModify, m_btnModify);
    DDX_Control(dx, kDelete, m_btnDelete);
}

BOOL CDlgTrigPTZ::OnInitDialog() {
    CTrigPage::OnInitDialog();
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB);
    m_list.SetItemBkColors(RGB(210, 210, 210), RGB(240, 240, 240));
    UseFarconfListHeader(m_list);
    const struct {
        UINT text;
        int width;
    } columns[] = {{0, 20}, {1191, 100}, {1348, 100}, {1349, 100}, {1350, 80}, {1351, 100}};
    for (int i = 0; i < 6; ++i)
        m_list.InsertColumn(i, columns[i].text ? FcString(columns[i].text) : CString(), LVCFMT_CENTER,
                            columns[i].width);
    SkinFarconfScrollBars(m_list);
    return TRUE;
}

void CDlgTrigPTZ::FillList() {
    m_list.DeleteAllItems();
    for (int c = 0; c < FARCONF_CAMERAS; ++c) {
        // CleanPtz stands first so that the links of unusable cameras are repaired too, even
        // though they get no row.
        if (!CleanPtz(m_link, c) || !Usable(m_app, c))
            continue;
        const int action = PtzAction(m_link, c);
        const int row = m_list.InsertItem(m_list.GetItemCount(), "");
        // Rows skip cameras, so the row number is not the camera index; Edit and Delete read it
        // from here.
        m_list.SetItemData(row, c);
        m_list.SetItemText(row, 1, FieldText(m_app.m_camCfg[c].Base.CameraName));
        m_list.SetItemText(row, 2, FcString(kActions[action].action));
        m_list.SetItemText(row, 3, Numbered(kActions[action].number, m_link.Preset[c]));
        if (m_link.BackToPreset[c] == 0xFF) {
            m_list.SetItemText(row, 4, "--------------");
            m_list.SetItemText(row, 5, "--------------");
            continue;
        }
        long value = 0;
        int unit = 0;
        // 5400 seconds read as 90 minutes, as they are no whole number of hours.
        DwellUnits(m_link.PresetRemainTime[c], value, unit);
        CString dwell;
        dwell.Format("%ld %s", value, FcString(unit == 2 ? 1232 : unit == 1 ? 1110 : 1231).GetString());
        m_list.SetItemText(row, 4, Numbered(1106, m_link.BackToPreset[c]));
        m_list.SetItemText(row, 5, dwell);
    }
}

// The list stays usable; OnNotify looks at the Modify button before it lets a double click edit.
void CDlgTrigPTZ::EnableButtons() {
    const bool on = IsDlgButtonChecked(kEnable) != 0;
    m_btnAdd.EnableWindow(on);
    m_btnModify.EnableWindow(on);
    m_btnDelete.EnableWindow(on);
}

void CDlgTrigPTZ::LoadFromEntry(const LinkageEntry& entry) {
    m_link = entry.linkage;
    CheckDlgButton(kEnable, (m_link.HandleType & LINK_PTZ) ? BST_CHECKED : BST_UNCHECKED);
    EnableButtons();
    FillList();
}

bool CDlgTrigPTZ::SaveToEntry(LinkageEntry& entry) {
    // Only the PTZ fields: the other pages save theirs into the same entry.
    CfgAlarmLinkage& l = entry.linkage;
    std::memcpy(l.EnablePreset, m_link.EnablePreset, sizeof l.EnablePreset);
    std::memcpy(l.EnableCruise, m_link.EnableCruise, sizeof l.EnableCruise);
    std::memcpy(l.EnableTrack, m_link.EnableTrack, sizeof l.EnableTrack);
    std::memcpy(l.Preset, m_link.Preset, sizeof l.Preset);
    std::memcpy(l.BackToPreset, m_link.BackToPreset, sizeof l.BackToPreset);
    std::memcpy(l.PresetRemainTime, m_link.PresetRemainTime, sizeof l.PresetRemainTime);
    // The PTZ flag needs both the tick and at least one row. The other bits of HandleType belong
    // to other linkages and are kept.
    const bool on = IsDlgButtonChecked(kEnable) && m_list.GetItemCount() > 0;
    l.HandleType = on ? (l.HandleType | LINK_PTZ) : (l.HandleType & ~DWORD(LINK_PTZ));
    return true;
}

// Mode 0 adds and mode 1 modifies the first selected row.
void CDlgTrigPTZ::Edit(int mode) {
    CDlgTrigPtzSub dialog(m_app);
    dialog.m_nMode = mode;
    if (mode == 1) {
        const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
        if (row < 0)
            return;
        dialog.m_nEditCamera = static_cast<int>(m_list.GetItemData(row));
    }
    dialog.m_nSourceCamera = TriggerSourceCamera();
    // The dialog gets its own copy, so Cancel also drops what it stored while the user stepped
    // through several cameras.
    dialog.m_link = m_link;
    if (dialog.DoModal() != IDOK)
        return;
    m_link = dialog.m_link;
    FillList();
}

void CDlgTrigPTZ::Delete() {
    std::vector<int> rows;
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_list.GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    if (rows.empty() || FcMessageBox(1352, MBEX_SKINNED | MB_OKCANCEL) == IDCANCEL)
        return;
    // Deleting from the bottom keeps the remaining row numbers valid: with rows 1 and 3 selected,
    // removing 3 first leaves row 1 in place.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        StorePtz(m_link, static_cast<int>(m_list.GetItemData(*it)), PTZ_NONE, 0, 0xFF, 0, -1);
        m_list.DeleteItem(*it);
    }
    Invalidate(TRUE);
}

BOOL CDlgTrigPTZ::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kEnable:
            EnableButtons();
            return TRUE;
        case kAdd:
            Edit(0);
            return TRUE;
        case kModify:
            Edit(1);
            return TRUE;
        case kDelete:
            Delete();
            return TRUE;
        }
    }
    return CTrigPage::OnCommand(wParam, lParam);
}

BOOL CDlgTrigPTZ::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
    if (nm && nm->idFrom == kList && nm->code == NM_DBLCLK) {
        if (m_btnModify.IsWindowEnabled())
            Edit(1);
        *result = 0;
        return TRUE;
    }
    return CTrigPage::OnNotify(wParam, lParam, result);
}

} // namespace farconf
