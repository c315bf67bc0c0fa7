/*
 * Edits the actions linked to alarm inputs, camera detections and exceptions. CDlgTrigger copies
 * the cached records into its own entries, its tab pages load from the current entry, and their
 * content is written back to that entry before another source is shown. SaveToServer then sends
 * the records that differ from the cache and updates the cache once the server accepts them. The
 * pages share one entry, so each must change its own fields and action bits and leave the others
 * as they are.
 */
#include "farconf/pages/linkage.h"

#include "farconf/kit/msgboxex.h"
#include "farconf/pages/areadlg.h"
#include "farconf/pages/mailpage.h"
#include "farconf/pages/ptzlink.h"
#include "farconf/pages/syspage.h"

#include <algorithm>
#include <cstring>

namespace farconf {

namespace {

enum { kTemplate = 1011, kType = 1217, kSource = 1097, kDetection = 1098, kSourceLabel = 1427 };
enum { kDetectionLabel = 1471, kPageArea = 1550, kApply = 3, kCopyTo = 1225, kAreaButton = 1101 };
enum { kCopyTemplate = 1344, kCopyList = 1330, kCopyAll = 1377, kCopyNone = 1332, kCopyGuard = 1461 };
// The copy dialog's option boxes and their action bits.
const struct {
    UINT id;
    DWORD bit;
} kCopyBoxes[] = {{1462, LINK_RECORD},      {1467, LINK_SOUND},     {1468, LINK_MAIL},   {1465, LINK_RELAY},
                  {1464, LINK_POPUP_VIDEO}, {1466, LINK_POPUP_MAP}, {1670, LINK_UPLOAD}, {1469, LINK_SMS}};
// Tabs and pages: guard, record, PTZ, alarm output, other; an exception has the last two only.
enum { kTabs = 5, kFirstExceptionTab = 3 };
// Tab t shows page t, so this order has to match m_pages in the CDlgTrigger constructor.
const UINT kTabIds[kTabs] = {1661, 1749, 1001, 1750, 1751};
enum { kGuardGrid = 1115, kGuardDelete = 1094, kGuardDeleteAll = 1293 };
enum { kGuardFromDay = 1239, kGuardToDay = 1238, kGuardCopyDay = 1377 };
enum {
    kRecOn = 1601,
    kRecList = 1602,
    kRecPre = 1603,
    kRecPost = 1604,
    kRecPreSpin = 1299,
    kRecPostSpin = 1300
};
enum { kTickAll = 1440, kTickNone = 1441 };
enum { kRelayOn = 1611, kRelayList = 1612, kRelayTime = 1613, kRelayType = 1492, kRelayUnit = 1496 };
enum { kRelayAdvanced = 1442 };
enum { kSoundOn = 1621, kSound = 1622, kMailOn = 1623, kUploadOn = 1624, kMapOn = 1625, kSmsOn = 1626 };
enum { kMailCamera = 1221, kMailSet = 1544 };
enum { kPopupOn = 1627, kPopupSet = 1545, kPopupNames = 1647, kMaxPopups = 4 };
enum { kPopTemplate = 1306, kPopList = 1330, kPopOk = 1033, kPopCancel = 1732 };
// Text ids by source kind; FillDetectionList reads slots 2 to 4, the three camera detections.
const UINT kKindNames[6] = {0, 1361, 1358, 1359, 1360, 1236};

// Lets TriggerSourceCamera ask about the open editor without being handed a pointer. The
// constructor sets it, and the destructor clears it only if it still names that editor.
CDlgTrigger* g_pTrigDlg = nullptr;

// The tamper record keeps its area as x, y, width and height.
void StoreTamperArea(const TamperAreaItem& t, CfgCamTamper& r) {
    r.HideAlarmAreaTopLeftX = t.left;
    r.HideAlarmAreaTopLeftY = t.top;
    r.HideAlarmAreaWidth = static_cast<WORD>(t.right - t.left);
    r.HideAlarmAreaHeight = static_cast<WORD>(t.bottom - t.top);
}
// The grid's callback gets no object, so GridNotify finds its page here. The destructor clears it
// only while it still names that page.
CDlgTrigGuard* g_guardPage = nullptr;

// The common filter for the camera lists. The camera number must be within the array; code that
// takes numbers from a stored record checks the range first.
bool Listed(const CFarconfApp& app, int camera) {
    const CfgCamBase& b = app.m_camCfg[camera].Base;
    return b.IsUsed && !b.StateBit7;
}

// Reads the cache, not the working entry, so that SaveToServer can compare the two. For tamper the
// value is more than on or off: OnAreaSetting keeps the sensitivity in the same field.
DWORD CachedEnable(const CFarconfApp& app, int kind, int index) {
    switch (kind) {
    case SRC_ALARMIN:
        return app.m_alarmInCfg[index].Enable;
    case SRC_VIDEOLOSS:
        return app.m_camCfg[index].VideoLoss.Enable;
    case SRC_MOTION:
        return app.m_camCfg[index].Motion.Enable;
    case SRC_TAMPER:
        return app.m_camCfg[index].Tamper.EnableHideAlarm;
    case SRC_EXCEPTION:
        return app.m_excptCfg[index].Enable;
    }
    return 0;
}

// The part of a linkage that an exception record carries.
void FromException(CfgAlarmLinkage& l, const CfgExceptionRecord& r) {
    std::memset(static_cast<void*>(&l), 0, sizeof l);
    l.EnableHandle = r.EnableHandle;
    l.HandleType = r.HandleType;
    l.AttachImageIdx = r.AttachImageIdx;
    l.AudioIndex = r.AudioIndex;
    std::memcpy(l.PopChan, r.PopChan, sizeof l.PopChan);
    std::memcpy(l.RelayOut, r.RelayOut, sizeof l.RelayOut);
    std::memcpy(l.RelayOutClose, r.RelayOutClose, sizeof l.RelayOutClose);
    l.RelayOutTime = r.RelayOutTime;
}

void ToException(CfgExceptionRecord& r, const CfgAlarmLinkage& l) {
    r.EnableHandle = l.EnableHandle;
    r.HandleType = l.HandleType;
    r.AttachImageIdx = l.AttachImageIdx;
    r.AudioIndex = l.AudioIndex;
    std::memcpy(r.PopChan, l.PopChan, sizeof r.PopChan);
    std::memcpy(r.RelayOut, l.RelayOut, sizeof r.RelayOut);
    std::memcpy(r.RelayOutClose, l.RelayOutClose, sizeof r.RelayOutClose);
    r.RelayOutTime = l.RelayOutTime;
}

} // namespace

// ---- the guard schedule page ----

CDlgTrigGuard::CDlgTrigGuard() : CTrigPage(1052) {}

CDlgTrigGuard::~CDlgTrigGuard() {
    if (g_guardPage == this)
        g_guardPage = nullptr;
}

BOOL CDlgTrigGuard::OnInitDialog() {
    CTrigPage::OnInitDialog();
    g_guardPage = this;
    m_grid.SubclassDlgItem(kGuardGrid, this);
    m_grid.SetBkColor(RGB(192, 192, 192));
    m_grid.SetPaintType(SEG_GUARD);
    m_grid.SetPaintMode(1);
    m_grid.SetTitle(FcString(1418));
    m_grid.SetNotifyCallback(&CDlgTrigGuard::GridNotify);
    m_buttons[0].SubclassDlgItem(kGuardDelete, this);
    m_buttons[1].SubclassDlgItem(kGuardDeleteAll, this);
    m_buttons[2].SubclassDlgItem(kGuardCopyDay, this);
    FillDayCopyLists(this, kGuardFromDay, kGuardToDay);
    return TRUE;
}

// AlarmTime holds 7 days of 8 segments of 4 bytes, and m_guard must have the same size for this
// copy. The grid is cleared first so that no segment of the previous source stays on it.
void CDlgTrigGuard::LoadFromEntry(const LinkageEntry& entry) {
    std::memcpy(m_guard, entry.linkage.AlarmTime, sizeof m_guard);
    SCHEDULE_SEGMENT block[WEEK_SLOTS] = {};
    GuardToGrid(m_guard, block);
    m_grid.ClearAll();
    m_grid.SetSchedule(block);
}

// The grid is read rather than m_guard, because the delete buttons change the grid alone and leave
// m_guard behind.
bool CDlgTrigGuard::SaveToEntry(LinkageEntry& entry) {
    SCHEDULE_SEGMENT block[WEEK_SLOTS] = {};
    m_grid.GetSchedule(block);
    GridToGuard(block, entry.linkage.AlarmTime);
    return true;
}

// Runs one change over the whole week: the grid is read into m_guard, the change is applied to the
// bytes, and the result is drawn again. Reading the grid first matters because m_guard does not
// follow edits made on the grid itself.
void CDlgTrigGuard::EditWeek(const std::function<void(BYTE (&guard)[7][8][4])>& change) {
    SCHEDULE_SEGMENT block[WEEK_SLOTS] = {};
    m_grid.GetSchedule(block);
    GridToGuard(block, m_guard);
    change(m_guard);
    GuardToGrid(m_guard, block);
    m_grid.ClearAll();
    m_grid.SetSchedule(block);
}

void CDlgTrigGuard::GridNotify(int kind, int day, int) {
    CDlgTrigGuard* page = g_guardPage;
    if (!page || day < 0 || day >= WEEK_DAYS)
        return;
    // Notification kind 0 guards the whole day; the other kinds only move the copy's start day.
    if (kind == 0)
        page->EditWeek([day](BYTE(&guard)[7][8][4]) { GuardWholeDay(guard, day); });
    // The day clicked is the one a copy starts from.
    DlgCombo{page, kGuardFromDay}.Select(day);
}

BOOL CDlgTrigGuard::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kGuardDelete) {
        m_grid.DeleteSelSeg();
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kGuardDeleteAll) {
        m_grid.ClearAll();
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kGuardCopyDay) {
        const int from = DlgCombo{this, kGuardFromDay}.Selection(),
                  to = DlgCombo{this, kGuardToDay}.Selection();
        EditWeek([from, to](BYTE(&guard)[7][8][4]) { GuardCopyDay(guard, from, to); });
        return TRUE;
    }
    return CTrigPage::OnCommand(wParam, lParam);
}

// ---- the ticked mask pages ----

CTrigMaskPage::CTrigMaskPage(UINT templateId, UINT listId, UINT checkId, const CFarconfApp& app)
    : CTrigPage(templateId), m_listId(listId), m_checkId(checkId), m_app(app) {}

void CTrigMaskPage::DoDataExchange(CDataExchange* dx) {
    CTrigPage::DoDataExchange(dx);
    DDX_Control(dx, m_listId, m_list);
    DDX_Control(dx, kTickAll, m_btnAll);
    DDX_Control(dx, kTickNone, m_btnNone);
}

// Items that do not exist get no row, so row numbers and item numbers drift apart and each row
// keeps its number as item data. With items 0, 2 and 5 present, row 2 carries 5. The limit of 128
// is the capacity of the mask, four DWORDs of 32 bits.
BOOL CTrigMaskPage::OnInitDialog() {
    CTrigPage::OnInitDialog();
    m_list.Setup(400);
    for (int n = 0; n < 128; ++n)
        if (Exists(n))
            m_list.AddItem(Name(n), n, false);
    return TRUE;
}

// Reads the check box, so loading code has to set the box before calling this. The derived pages
// call this version first and then handle their own extra controls.
void CTrigMaskPage::EnableControls() {
    const bool on = IsDlgButtonChecked(m_checkId) != 0;
    for (UINT id : {m_listId, UINT(kTickAll), UINT(kTickNone)})
        GetDlgItem(id)->EnableWindow(on);
}

// Ticks the rows from the mask and then cuts the mask down to the items that have a row. If bits 0
// and 7 are set and item 7 no longer exists, only bit 0 remains, so a save cannot name an item the
// user does not see.
void CTrigMaskPage::ShowRows() {
    DWORD shown[4]{};
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        const int n = static_cast<int>(m_list.GetItemData(row));
        m_list.SetTicked(row, MaskBit(m_mask, n));
        SetMaskBit(shown, n, MaskBit(m_mask, n));
    }
    std::memcpy(m_mask, shown, sizeof m_mask);
}

// Used after all rows change at once; a single click updates just its own bit in OnNotify.
void CTrigMaskPage::MaskFromRows() {
    std::memset(m_mask, 0, sizeof m_mask);
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        SetMaskBit(m_mask, static_cast<int>(m_list.GetItemData(row)), m_list.Ticked(row));
}

BOOL CTrigMaskPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
    if (nm && nm->idFrom == m_listId && nm->code == NM_CLICK) {
        // ToggleSelected gives a negative row when the click hit none, and the mask then stays as
        // it is.
        const int row = m_list.ToggleSelected();
        if (row >= 0)
            SetMaskBit(m_mask, static_cast<int>(m_list.GetItemData(row)), m_list.Ticked(row));
        *result = 0;
        return TRUE;
    }
    return CTrigPage::OnNotify(wParam, lParam, result);
}

BOOL CTrigMaskPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        const UINT id = LOWORD(wParam);
        if (id == kTickAll || id == kTickNone) {
            m_list.TickAll(id == kTickAll);
            MaskFromRows();
            return TRUE;
        }
        if (id == m_checkId) {
            // Clearing the box only greys the list. The mask is kept, so ticking the box again
            // brings back the same choice.
            EnableControls();
            return TRUE;
        }
    }
    return CTrigPage::OnCommand(wParam, lParam);
}

// ---- the record page ----

CDlgTrigRec::CDlgTrigRec(const CFarconfApp& app) : CTrigMaskPage(1053, kRecList, kRecOn, app) {}

BOOL CDlgTrigRec::OnInitDialog() {
    CTrigMaskPage::OnInitDialog();
    m_editPre.SubclassDlgItem(kRecPre, this);
    m_editPost.SubclassDlgItem(kRecPost, this);
    // Two digits still let 31 to 99 be typed, which is why SaveToEntry checks the pre-record time
    // again. Three digits cannot exceed the other limit of 999.
    LimitEdit(this, kRecPre, 2);
    LimitEdit(this, kRecPost, 3);
    SetUpSpin(m_spinPre, this, kRecPreSpin, &m_editPre, 30);
    SetUpSpin(m_spinPost, this, kRecPostSpin, &m_editPost, 999);
    m_editPre.SetTipText(FcString(1209), TRUE);
    m_editPost.SetTipText(FcString(1210), TRUE);
    // Shown until LoadFromEntry puts in the values of a source.
    SetDlgItemInt(kRecPre, 3, FALSE);
    SetDlgItemInt(kRecPost, 5, FALSE);
    EnableControls();
    return TRUE;
}

void CDlgTrigRec::EnableControls() {
    CTrigMaskPage::EnableControls();
    const bool on = IsDlgButtonChecked(kRecOn) != 0;
    for (UINT id : {kRecPre, kRecPost, kRecPreSpin, kRecPostSpin})
        GetDlgItem(id)->EnableWindow(on);
}

bool CDlgTrigRec::Exists(int n) const {
    return n < FARCONF_CAMERAS && Listed(m_app, n);
}

CString CDlgTrigRec::Name(int n) const {
    return FieldText(m_app.m_camCfg[n].Base.CameraName);
}

void CDlgTrigRec::LoadFromEntry(const LinkageEntry& entry) {
    // RecordChannel is copied by its own size, so the mask is cleared first to leave nothing of
    // the previous source beyond it.
    std::memset(m_mask, 0, sizeof m_mask);
    std::memcpy(m_mask, entry.linkage.RecordChannel, sizeof entry.linkage.RecordChannel);
    CheckDlgButton(kRecOn, (entry.linkage.HandleType & LINK_RECORD) ? BST_CHECKED : BST_UNCHECKED);
    // The spins are held to their ranges but the edits show the stored number as it is: a stored
    // 45 leaves the spin at 30 and the edit at 45. The edits are written after the spins so that a
    // spin setting its edit cannot leave the limited value there.
    m_spinPre.SetPos32(std::min<int>(entry.linkage.PreRecordTime, 30));
    m_spinPost.SetPos32(std::min<int>(entry.linkage.PostRecordTime, 999));
    SetDlgItemInt(kRecPre, entry.linkage.PreRecordTime, FALSE);
    SetDlgItemInt(kRecPost, entry.linkage.PostRecordTime, FALSE);
    ShowRows();
    EnableControls();
}

// The checks come before the first write, so a refusal leaves the entry unchanged, names the
// problem and puts the focus on the field concerned.
bool CDlgTrigRec::SaveToEntry(LinkageEntry& entry) {
    BOOL preOk = FALSE, postOk = FALSE;
    const UINT pre = GetDlgItemInt(kRecPre, &preOk, FALSE);
    const UINT post = GetDlgItemInt(kRecPost, &postOk, FALSE);
    // An empty field fails the conversion. When both fail, the pre-record time is reported first.
    if (!preOk || !postOk) {
        FcMessageBox(preOk ? 1210 : 1209);
        GetDlgItem(preOk ? kRecPost : kRecPre)->SetFocus();
        return false;
    }
    const bool on = IsDlgButtonChecked(kRecOn) != 0;
    // Only a recording that is on is held to the pre-record range.
    if (on && pre > 30) {
        FcMessageBox(1213);
        GetDlgItem(kRecPre)->SetFocus();
        return false;
    }
    CfgAlarmLinkage& l = entry.linkage;
    // The cameras and times are stored even with recording off, so they are there when it is
    // switched on again.
    std::memcpy(l.RecordChannel, m_mask, sizeof l.RecordChannel);
    l.PreRecordTime = static_cast<WORD>(pre);
    l.PostRecordTime = static_cast<WORD>(post);
    // Two DWORDs cover cameras 0 to 63. With no camera ticked the action bit is cleared even
    // though the box is checked, so the page loads as off next time.
    const bool any = (m_mask[0] | m_mask[1]) != 0;
    l.HandleType = on && any ? (l.HandleType | LINK_RECORD) : (l.HandleType & ~LINK_RECORD);
    return true;
}

// ---- the alarm output page ----

CDlgTrigRelayOut::CDlgTrigRelayOut(const CFarconfApp& app) : CTrigMaskPage(1055, kRelayList, kRelayOn, app) {}

BOOL CDlgTrigRelayOut::OnInitDialog() {
    CTrigMaskPage::OnInitDialog();
    m_btnAdvanced.SubclassDlgItem(kRelayAdvanced, this);
    DlgCombo type{this, kRelayType};
    type.Add(FcString(1229));
    type.Add(FcString(1230));
    type.Select(0);
    // The order has to match kUnit in SaveToEntry, where the positions stand for 1, 60 and 3600
    // seconds.
    DlgCombo unit{this, kRelayUnit};
    for (UINT text : {1231, 1110, 1232})
        unit.Add(FcString(text));
    unit.Select(0);
    m_editDelay.SubclassDlgItem(kRelayTime, this);
    LimitEdit(this, kRelayTime, 5);
    m_editDelay.SetTipText(FcString(1344), TRUE);
    SetDlgItemInt(kRelayTime, 15, FALSE);
    EnableControls();
    return TRUE;
}

// Besides the check box this depends on the type list, so it runs again when the type changes and
// after an entry is loaded.
void CDlgTrigRelayOut::EnableControls() {
    CTrigMaskPage::EnableControls();
    const bool on = IsDlgButtonChecked(kRelayOn) != 0;
    GetDlgItem(kRelayType)->EnableWindow(on);
    GetDlgItem(kRelayAdvanced)->EnableWindow(on);
    // The number and unit only count for a delay.
    const bool delay = on && DlgCombo{this, kRelayType}.Selection() == 1;
    GetDlgItem(kRelayTime)->EnableWindow(delay);
    GetDlgItem(kRelayUnit)->EnableWindow(delay);
}

BOOL CDlgTrigRelayOut::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == kRelayType) {
        EnableControls();
        return TRUE;
    }
    return CTrigMaskPage::OnCommand(wParam, lParam);
}

bool CDlgTrigRelayOut::Exists(int n) const {
    return n < FARCONF_ALARM_OUTS && m_app.m_alarmOutCfg[n].Valid;
}

CString CDlgTrigRelayOut::Name(int n) const {
    return ShownSourceName(FieldText(m_app.m_alarmOutCfg[n].RelayName));
}

void CDlgTrigRelayOut::LoadFromEntry(const LinkageEntry& entry) {
    const CfgAlarmLinkage& l = entry.linkage;
    std::memcpy(m_mask, l.RelayOut, sizeof m_mask);
    CheckDlgButton(kRelayOn, (l.HandleType & LINK_RELAY) ? BST_CHECKED : BST_UNCHECKED);
    // 0xFFFF stays on; a new source's 0 shows as staying on with 30; else the largest whole unit.
    const WORD hold = l.RelayOutTime;
    DlgCombo{this, kRelayType}.Select(hold == 0xFFFF || hold == 0 ? 0 : 1);
    if (hold == 0xFFFF || hold == 0) {
        SetDlgItemInt(kRelayTime, hold == 0 ? 30 : 0, FALSE);
    } else {
        long value = 0;
        int unit = 0;
        // 7200 seconds show as 2 with unit 2, while 90 is not a whole number of minutes and stays
        // 90 with unit 0.
        DwellUnits(hold, value, unit);
        SetDlgItemInt(kRelayTime, static_cast<UINT>(value), FALSE);
        DlgCombo{this, kRelayUnit}.Select(unit);
    }
    ShowRows();
    EnableControls();
}

// With the outputs on, type 0 stores 0xFFFF, which stands for staying on, and type 1 stores the
// delay in seconds. With the outputs off, the stored time is left as it was.
bool CDlgTrigRelayOut::SaveToEntry(LinkageEntry& entry) {
    CfgAlarmLinkage& l = entry.linkage;
    if (IsDlgButtonChecked(kRelayOn)) {
        WORD hold = 0xFFFF;
        if (DlgCombo{this, kRelayType}.Selection() == 1) {
            static const long kUnit[3] = {1, 60, 3600};
            BOOL ok = FALSE;
            const UINT value = GetDlgItemInt(kRelayTime, &ok, FALSE);
            const int unit = std::max(0, DlgCombo{this, kRelayUnit}.Selection());
            // The edit takes at most 5 digits, so even 99999 hours is 359996400 seconds and fits a
            // long. A failed conversion counts as 0 and is refused below.
            const long seconds = ok ? static_cast<long>(value) * kUnit[std::min(unit, 2)] : 0;
            // 18 hours make exactly 64800 and pass, while 19 hours make 68400 and are refused. The
            // limit keeps the value within a WORD and clear of 0xFFFF.
            if (seconds < 1 || seconds > 64800) {
                FcMessageBox(1233);
                GetDlgItem(kRelayTime)->SetFocus();
                return false;
            }
            hold = static_cast<WORD>(seconds);
        }
        l.RelayOutTime = hold;
        // An action without a ticked output is stored as off.
        const bool any = (m_mask[0] | m_mask[1] | m_mask[2] | m_mask[3]) != 0;
        l.HandleType = any ? (l.HandleType | LINK_RELAY) : (l.HandleType & ~LINK_RELAY);
    } else {
        l.HandleType &= ~LINK_RELAY;
    }
    // The ticks are kept also with the outputs off; switch-off outputs are not used.
    std::memcpy(l.RelayOut, m_mask, sizeof m_mask);
    std::memset(l.RelayOutClose, 0, sizeof l.RelayOutClose);
    return true;
}

// ---- the other actions page ----

namespace {
// The boxes that map straight to an action bit. Mail, pop-up and sound depend on further data and
// are handled one by one in LoadFromEntry and SaveToEntry.
const struct {
    UINT id;
    DWORD bit;
} kOtherFlags[] = {{kUploadOn, LINK_UPLOAD}, {kMapOn, LINK_POPUP_MAP}, {kSmsOn, LINK_SMS}};

INT_PTR RunAddMail(CFarconfApp& app) {
    CDlgAddMail dialog(app);
    return dialog.DoModal();
}
} // namespace

// OnCommand opens the mail settings through this pointer, so another function can stand in for the
// modal dialog without touching the page.
INT_PTR (*CDlgTrigOther::s_pfnRunMail)(CFarconfApp&) = RunAddMail;

CDlgTrigOther::CDlgTrigOther(CFarconfApp& app) : CTrigPage(1056), m_app(app) {}

void CDlgTrigOther::DoDataExchange(CDataExchange* dx) {
    CTrigPage::DoDataExchange(dx);
    DDX_Control(dx, kPopupSet, m_btnPopupSet);
    DDX_Control(dx, kMailSet, m_btnMailSet);
}

BOOL CDlgTrigOther::OnInitDialog() {
    CTrigPage::OnInitDialog();
    // The server's named sounds; with none the sound action can be ticked but names nothing.
    DlgCombo sound{this, kSound};
    // Empty names are skipped, so the list position is not the sound number; the number is kept as
    // the item's data and that is what gets stored.
    for (int i = 0; i < 16; ++i)
        if (m_app.m_devCfg.SoundNames[i][0])
            sound.Add(FieldText(m_app.m_devCfg.SoundNames[i]), i);
    sound.Select(0);
    DlgCombo camera{this, kMailCamera};
    // The first item means no snapshot camera, and its data 0xFF is what SaveToEntry writes for
    // it.
    camera.Add("------------", 0xFF);
    for (int c = 0; c < FARCONF_CAMERAS; ++c)
        if (Listed(m_app, c))
            camera.Add(FieldText(m_app.m_camCfg[c].Base.CameraName), c);
    camera.Select(0);
    // Read while the page is being created, so the editor has to set m_bException before it calls
    // CreatePage.
    if (m_bException)
        GetDlgItem(kMapOn)->EnableWindow(FALSE);
    return TRUE;
}

// Stops after four cameras in camera order, the same rule SaveToEntry follows, so the text names
// what will be stored. With cameras 1, 3, 5, 8 and 9 chosen, 9 is neither shown nor stored.
void CDlgTrigOther::ShowPopupNames() {
    CString names;
    int shown = 0;
    for (int c = 0; c < FARCONF_CAMERAS && shown < kMaxPopups; ++c)
        if (m_byPopupSel[c]) {
            names += FieldText(m_app.m_camCfg[c].Base.CameraName) + ";";
            ++shown;
        }
    SetDlgItemText(kPopupNames, names);
}

void CDlgTrigOther::EnablePopupChoice(bool enable) {
    for (UINT id : {kPopupSet, kPopupNames})
        GetDlgItem(id)->EnableWindow(enable);
}

void CDlgTrigOther::LoadFromEntry(const LinkageEntry& entry) {
    const CfgAlarmLinkage& l = entry.linkage;
    // Mail: a snapshot camera that is gone, or a mail that is off, shows no camera.
    const bool mail = (l.HandleType & LINK_MAIL) != 0;
    CheckDlgButton(kMailOn, mail ? BST_CHECKED : BST_UNCHECKED);
    DlgCombo camera{this, kMailCamera};
    camera.Select(0);
    if (mail && l.AttachImageIdx < FARCONF_CAMERAS && Listed(m_app, l.AttachImageIdx))
        camera.SelectData(l.AttachImageIdx);
    // The slots that name a camera still usable on the server, names in stored order; with none
    // the pop-up is off.
    std::memset(m_byPopupSel, 0, sizeof m_byPopupSel);
    CString names;
    // The choice is kept as one flag per camera, so the slot order is not remembered. Slots FF,
    // FF, FF, 2 are written back by SaveToEntry as 2, FF, FF, FF.
    for (BYTE c : l.PopChan)
        if (c < FARCONF_CAMERAS && Listed(m_app, c)) {
            names += FieldText(m_app.m_camCfg[c].Base.CameraName) + ";";
            m_byPopupSel[c] = 1;
        }
    // Both the action bit and at least one usable camera are needed, and the same value decides
    // whether the choice is enabled.
    const bool popup = (l.HandleType & LINK_POPUP_VIDEO) && !names.IsEmpty();
    CheckDlgButton(kPopupOn, popup ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(kPopupNames, names);
    EnablePopupChoice(popup);
    for (const auto& c : kOtherFlags)
        CheckDlgButton(c.id, (l.HandleType & c.bit) ? BST_CHECKED : BST_UNCHECKED);
    // Sound: a sound the server no longer names shows the action off.
    DlgCombo sound{this, kSound};
    sound.Select(0);
    // SelectData both looks for the sound and selects it, and runs only when the first two tests
    // pass. When it finds nothing, the first sound is selected again below.
    const bool soundOn =
        (l.HandleType & LINK_SOUND) && l.AudioIndex != 0xFF && sound.SelectData(l.AudioIndex);
    if (!soundOn)
        sound.Select(0);
    CheckDlgButton(kSoundOn, soundOn ? BST_CHECKED : BST_UNCHECKED);
    GetDlgItem(kSound)->EnableWindow(soundOn);
    GetDlgItem(kMailCamera)->EnableWindow(mail);
}

// Unlike the record and output pages, this one changes the entry before its only check, so a
// refusal for a missing mailbox leaves the first flags written. That touches the working entry
// only; nothing is sent until StoreCurrentEntry succeeds.
bool CDlgTrigOther::SaveToEntry(LinkageEntry& entry) {
    CfgAlarmLinkage& l = entry.linkage;
    for (const auto& c : kOtherFlags)
        l.HandleType = IsDlgButtonChecked(c.id) ? (l.HandleType | c.bit) : (l.HandleType & ~c.bit);
    if (IsDlgButtonChecked(kMailOn)) {
        // A mail needs the server's mailbox; the flags above are already taken.
        if (!m_app.m_mailCfg.SMTPAdr[0]) {
            FcMessageBox(1346);
            return false;
        }
        l.HandleType |= LINK_MAIL;
    } else {
        l.HandleType &= ~LINK_MAIL;
    }
    DlgCombo camera{this, kMailCamera};
    l.AttachImageIdx = camera.Selection() >= 0 ? static_cast<WORD>(camera.Data(camera.Selection())) : 0xFF;
    // The first four chosen cameras in camera order; the pop-up without a camera is off.
    std::memset(l.PopChan, 0xFF, sizeof l.PopChan);
    int slot = 0;
    for (int c = 0; c < FARCONF_CAMERAS && slot < kMaxPopups; ++c)
        if (m_byPopupSel[c])
            l.PopChan[slot++] = static_cast<BYTE>(c);
    const bool popup = IsDlgButtonChecked(kPopupOn) && slot > 0;
    l.HandleType = popup ? (l.HandleType | LINK_POPUP_VIDEO) : (l.HandleType & ~LINK_POPUP_VIDEO);
    l.HandleType = IsDlgButtonChecked(kSoundOn) ? (l.HandleType | LINK_SOUND) : (l.HandleType & ~LINK_SOUND);
    DlgCombo sound{this, kSound};
    // When there is no sound to select, 0xFF is stored, which LoadFromEntry shows as the action
    // being off.
    l.AudioIndex = sound.Selection() >= 0 ? static_cast<WORD>(sound.Data(sound.Selection())) : 0xFF;
    return true;
}

// Ticking the box opens the camera choice at once. If that is cancelled with no camera chosen, the
// box stays ticked, but SaveToEntry stores the pop-up as off.
void CDlgTrigOther::OnPopupChanged() {
    const bool on = IsDlgButtonChecked(kPopupOn) != 0;
    EnablePopupChoice(on);
    if (on)
        OnChoosePopupCameras();
}

void CDlgTrigOther::OnChoosePopupCameras() {
    // The dialog works on its own copy of the flags, which comes back only after OK, so Cancel
    // leaves both the choice and the names as they were.
    CDlgTrigOtherPopChan dialog(m_app);
    std::memcpy(dialog.m_byPopCamera, m_byPopupSel, sizeof m_byPopupSel);
    if (dialog.DoModal() != IDOK)
        return;
    std::memcpy(m_byPopupSel, dialog.m_byPopCamera, sizeof m_byPopupSel);
    ShowPopupNames();
}

BOOL CDlgTrigOther::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kPopupOn:
            OnPopupChanged();
            return TRUE;
        case kPopupSet:
            OnChoosePopupCameras();
            return TRUE;
        case kSoundOn:
            GetDlgItem(kSound)->EnableWindow(IsDlgButtonChecked(kSoundOn) != 0);
            return TRUE;
        case kMailOn:
            GetDlgItem(kMailCamera)->EnableWindow(IsDlgButtonChecked(kMailOn) != 0);
            return TRUE;
        case kMailSet:
            s_pfnRunMail(m_app);
            return TRUE;
        }
    }
    return CTrigPage::OnCommand(wParam, lParam);
}

// ---- the pop-up camera selection ----

CDlgTrigOtherPopChan::CDlgTrigOtherPopChan(const CFarconfApp& app)
    : CGreyPopup(kPopTemplate, 0xC0C0C0), m_app(app) {}

void CDlgTrigOtherPopChan::DoDataExchange(CDataExchange* dx) {
    CGreyPopup::DoDataExchange(dx);
    DDX_Control(dx, kPopList, m_list);
    DDX_Control(dx, kPopOk, m_buttons[0]);
    DDX_Control(dx, kPopCancel, m_buttons[1]);
}

BOOL CDlgTrigOtherPopChan::OnInitDialog() {
    CGreyPopup::OnInitDialog();
    CRect r;
    m_list.GetClientRect(&r);
    // Leaves room for a vertical scroll bar beside the column.
    m_list.Setup(r.Width() - ::GetSystemMetrics(SM_CXVSCROLL));
    m_list.SetBkColor(0xDCDCDC);
    m_list.SetTextBkColor(0xDCDCDC);
    for (int c = 0; c < FARCONF_CAMERAS; ++c)
        if (Listed(m_app, c))
            m_list.AddItem(FieldText(m_app.m_camCfg[c].Base.CameraName), c, m_byPopCamera[c] == 1);
    return TRUE;
}

BOOL CDlgTrigOtherPopChan::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
    if (nm && nm->idFrom == kPopList && nm->code == NM_CLICK) {
        const int row = m_list.ToggleSelected();
        // The row's data is the camera number; rows alone would be wrong once an unused camera has
        // been skipped.
        if (row >= 0)
            m_byPopCamera[m_list.GetItemData(row)] = m_list.Ticked(row) ? 1 : 0;
        *result = 0;
        return TRUE;
    }
    return CGreyPopup::OnNotify(wParam, lParam, result);
}

BOOL CDlgTrigOtherPopChan::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The template's two buttons do not use IDOK and IDCANCEL, so they are passed on to the
    // standard handlers by hand.
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kPopOk) {
        OnOK();
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kPopCancel) {
        OnCancel();
        return TRUE;
    }
    return CGreyPopup::OnCommand(wParam, lParam);
}

// ---- the copy dialog ----

CDlgTrigCopy::CDlgTrigCopy(const CFarconfApp& app) : CGreyPopup(kCopyTemplate, 0xC0C0C0), m_app(app) {}

void CDlgTrigCopy::DoDataExchange(CDataExchange* dx) {
    CGreyPopup::DoDataExchange(dx);
    DDX_Control(dx, kCopyList, m_list);
    DDX_Control(dx, IDOK, m_buttons[0]);
    DDX_Control(dx, IDCANCEL, m_buttons[1]);
    DDX_Control(dx, kCopyAll, m_buttons[2]);
    DDX_Control(dx, kCopyNone, m_buttons[3]);
}

// The source kind must be set before DoModal, as it decides the title, the rows and which options
// are open. Each row carries its source number as data, which OnOK uses to fill m_byTarget.
BOOL CDlgTrigCopy::OnInitDialog() {
    CGreyPopup::OnInitDialog();
    m_list.Setup(400);
    m_list.SetBkColor(0xDCDCDC);
    m_list.SetTextBkColor(0xDCDCDC);
    GetDlgItem(1463)->EnableWindow(FALSE); // PTZ settings are never copied
    if (m_nSourceKind == SRC_ALARMIN) {
        SetTitle(FcString(1353));
        for (int n = 0; n < FARCONF_ALARM_INPUTS; ++n)
            if (m_app.m_alarmInCfg[n].Valid)
                m_list.AddItem(ShownSourceName(FieldText(m_app.m_alarmInCfg[n].SensorName)), n, false);
    } else if (m_nSourceKind >= SRC_VIDEOLOSS && m_nSourceKind <= SRC_TAMPER) {
        const UINT titles[3] = {1355, 1356, 1357};
        SetTitle(FcString(titles[m_nSourceKind - SRC_VIDEOLOSS]));
        for (int c = 0; c < FARCONF_CAMERAS; ++c)
            if (Listed(m_app, c))
                m_list.AddItem(FieldText(m_app.m_camCfg[c].Base.CameraName), c, false);
    } else if (m_nSourceKind >= SRC_EXCEPTION) {
        SetTitle(FcString(1354));
        for (int k = 0; k < FARCONF_EXCEPTIONS; ++k)
            m_list.AddItem(ShownSourceName(FieldText(m_app.m_excptCfg[k].ExceptionName)), k, false);
        // An exception has no recording or guard schedule, and its output linkage is its own.
        for (UINT id : {1462u, 1465u, static_cast<UINT>(kCopyGuard)})
            GetDlgItem(id)->EnableWindow(FALSE);
    }
    return TRUE;
}

BOOL CDlgTrigCopy::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
    if (nm && nm->idFrom == kCopyList && nm->code == NM_CLICK) {
        m_list.ToggleSelected();
        *result = 0;
        return TRUE;
    }
    return CGreyPopup::OnNotify(wParam, lParam, result);
}

BOOL CDlgTrigCopy::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == kCopyAll || LOWORD(wParam) == kCopyNone)) {
        m_list.TickAll(LOWORD(wParam) == kCopyAll);
        return TRUE;
    }
    return CGreyPopup::OnCommand(wParam, lParam);
}

void CDlgTrigCopy::OnOK() {
    std::memset(m_byTarget, 0, sizeof m_byTarget);
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        m_byTarget[m_list.GetItemData(row)] = m_list.Ticked(row) ? 1 : 0;
    // A box that was disabled for this kind does not count, even if its template starts it ticked.
    m_bCopyGuard = IsDlgButtonChecked(kCopyGuard) && GetDlgItem(kCopyGuard)->IsWindowEnabled();
    m_dwCopyMask = 0;
    for (const auto& box : kCopyBoxes)
        if (IsDlgButtonChecked(box.id) && GetDlgItem(box.id)->IsWindowEnabled())
            m_dwCopyMask |= box.bit;
    CGreyPopup::OnOK();
}

// ---- the editor ----

int TriggerSourceCamera() {
    // Gives the camera only while an editor exists and shows a motion source; otherwise -1.
    return g_pTrigDlg && g_pTrigDlg->CurrentKind() == SRC_MOTION ? g_pTrigDlg->m_nCurIndex : -1;
}

// m_pages holds plain pointers to pages owned by other members, in tab order. It reads m_ptz.get()
// while being initialised, so the class has to declare m_ptz before m_pages.
CDlgTrigger::CDlgTrigger(CFarconfApp& app)
    : CGreyPopup(kTemplate, 0xBBB9B9), m_app(app), m_rec(app), m_relay(app), m_other(app),
      m_ptz(std::make_unique<CDlgTrigPTZ>(app)), m_pages{&m_guard, &m_rec, m_ptz.get(), &m_relay, &m_other} {
    g_pTrigDlg = this;
}

CDlgTrigger::~CDlgTrigger() {
    if (g_pTrigDlg == this)
        g_pTrigDlg = nullptr;
}

// Searches by source number because unused sources have no entry, so position and number can
// differ. The pointer leads into the list itself and does not survive a new BuildEntries.
LinkageEntry* CDlgTrigger::Entry(int kind, int index) {
    if (kind < SRC_ALARMIN || kind > SRC_EXCEPTION)
        return nullptr;
    for (LinkageEntry& e : m_entries[kind])
        if (e.wSrcIndex == index)
            return &e;
    return nullptr;
}

// Fills the working entries and tells whether there is anything to edit. In mode 0 the caller's
// selection flags name the sources to add; otherwise the flags are rebuilt from the enabled
// sources of the kind being modified. Once one source of a group is selected, all its usable
// sources get an entry, because those not selected can still be targets of a copy.
bool CDlgTrigger::BuildEntries() {
    for (auto& list : m_entries)
        list.clear();
    const bool add = m_nMode == 0;
    auto fill = [&](int kind, int index, const char* name, bool selected) {
        LinkageEntry e;
        std::memcpy(e.szName, name, sizeof e.szName - 1);
        e.wSrcIndex = static_cast<WORD>(index);
        const DWORD enable = CachedEnable(m_app, kind, index);
        // Only a source chosen for adding is forced on. The others keep the cached value, so an
        // entry nobody touches compares equal in SaveToServer and is not sent.
        e.dwEnable = add && selected ? 1 : enable;
        if (kind == SRC_EXCEPTION)
            FromException(e.linkage, m_app.m_excptCfg[index]);
        else if (!(add && selected && !enable))
            e.linkage = *CachedLinkage(m_app, kind, index);
        // A source being switched on starts from the record's defaults (constructed above), not
        // from what the station keeps for a source that is off.
        if (add && selected && kind != SRC_ALARMIN && kind != SRC_EXCEPTION) {
            CfgAlarmLinkage& l = e.linkage;
            // A newly chosen camera source pops up its own camera, and motion also records it. For
            // motion on camera 3 the slots become FF, FF, FF, 3 and bit 3 of RecordChannel is set.
            l.HandleType |= LINK_POPUP_VIDEO | LINK_POPUP_MAP;
            l.PopChan[0] = l.PopChan[1] = l.PopChan[2] = 0xFF;
            l.PopChan[3] = static_cast<BYTE>(index);
            if (kind == SRC_MOTION) {
                l.HandleType |= LINK_RECORD;
                SetMaskBit(l.RecordChannel, index, true);
            }
            l.EnableHandle = 1;
        }
        if (add && selected && kind == SRC_ALARMIN)
            for (auto& day : e.linkage.AlarmTime) {
                // A segment is start hour, start minute, end hour and end minute, so the first
                // segment of each day becomes 00:00 to 23:59. The other segments are left alone.
                day[0][0] = day[0][1] = 0;
                day[0][2] = 23;
                day[0][3] = 59;
            }
        m_entries[kind].push_back(e);
    };
    const int modifyKind = m_nSourceKind;
    // Clearing all three arrays leaves only the modified kind's flags, so the other groups get no
    // entries.
    if (!add) {
        std::memset(m_bySelAlarmIn, 0, sizeof m_bySelAlarmIn);
        std::memset(m_bySelCamera, 0, sizeof m_bySelCamera);
        std::memset(m_bySelException, 0, sizeof m_bySelException);
    }
    bool anyIn = false, anyCam = false, anyExc = false;
    for (int i = 0; i < FARCONF_ALARM_INPUTS; ++i) {
        if (!add && modifyKind == SRC_ALARMIN && m_app.m_alarmInCfg[i].Valid)
            m_bySelAlarmIn[i] = m_app.m_alarmInCfg[i].Enable ? 1 : 0;
        anyIn = anyIn || (m_bySelAlarmIn[i] && m_app.m_alarmInCfg[i].Valid);
    }
    for (int c = 0; c < FARCONF_CAMERAS; ++c) {
        if (!Listed(m_app, c))
            continue;
        // Each camera has three flags in a row, for kinds 2, 3 and 4. The flag for kind 3 of
        // camera 4 is at 4 * 3 + 1 = 13.
        for (int k = 0; k < 3; ++k) {
            if (!add && modifyKind >= SRC_VIDEOLOSS && modifyKind <= SRC_TAMPER)
                m_bySelCamera[c * 3 + k] = CachedEnable(m_app, k + 2, c) ? 1 : 0;
            anyCam = anyCam || m_bySelCamera[c * 3 + k];
        }
    }
    for (int k = 0; k < FARCONF_EXCEPTIONS; ++k) {
        if (!add && modifyKind == SRC_EXCEPTION)
            m_bySelException[k] = m_app.m_excptCfg[k].Enable ? 1 : 0;
        anyExc = anyExc || m_bySelException[k];
    }
    if (anyIn)
        for (int i = 0; i < FARCONF_ALARM_INPUTS; ++i)
            if (m_app.m_alarmInCfg[i].Valid)
                fill(SRC_ALARMIN, i, m_app.m_alarmInCfg[i].SensorName, m_bySelAlarmIn[i] != 0);
    // The areas are kept per camera beside the entries, since a linkage has no place for them.
    // OnAreaSetting edits these copies and SaveToServer compares them with the cache.
    for (int c = 0; c < FARCONF_CAMERAS; ++c) {
        const CfgCamMotion& motion = m_app.m_camCfg[c].Motion;
        const CfgCamTamper& tamper = m_app.m_camCfg[c].Tamper;
        std::memcpy(m_motionAreas[c].areas, motion.Area, sizeof motion.Area);
        m_motionAreas[c].bySensitivity = motion.Sensitivity;
        // Width and height become right and bottom: x 100 and width 50 give a right of 150.
        // StoreTamperArea turns them back before a save.
        m_tamperAreas[c] =
            TamperAreaItem{tamper.HideAlarmAreaTopLeftX, tamper.HideAlarmAreaTopLeftY,
                           static_cast<WORD>(tamper.HideAlarmAreaTopLeftX + tamper.HideAlarmAreaWidth),
                           static_cast<WORD>(tamper.HideAlarmAreaTopLeftY + tamper.HideAlarmAreaHeight)};
    }
    if (anyCam)
        for (int kind = SRC_VIDEOLOSS; kind <= SRC_TAMPER; ++kind)
            for (int c = 0; c < FARCONF_CAMERAS; ++c)
                if (Listed(m_app, c))
                    fill(kind, c, m_app.m_camCfg[c].Base.CameraName, m_bySelCamera[c * 3 + kind - 2] != 0);
    if (anyExc)
        for (int k = 0; k < FARCONF_EXCEPTIONS; ++k)
            fill(SRC_EXCEPTION, k, m_app.m_excptCfg[k].ExceptionName, m_bySelException[k] != 0);
    if (add)
        return anyIn || anyCam || anyExc;
    // The source to modify must be one the editor lists.
    const LinkageEntry* e = Entry(modifyKind, m_nSourceIndex);
    return e && e->dwEnable;
}

// Turns the type list's choice into a source kind. Type 1 covers the camera detections, so there
// the detection list decides.
int CDlgTrigger::CurrentKind() const {
    return m_nCurType == 0 ? SRC_ALARMIN : m_nCurType == 1 ? m_nCurSubKind : SRC_EXCEPTION;
}

LinkageEntry* CDlgTrigger::CurrentEntry() {
    return Entry(CurrentKind(), m_nCurIndex);
}

BOOL CDlgTrigger::OnInitDialog() {
    CGreyPopup::OnInitDialog();
    m_btnOK.SubclassDlgItem(IDOK, this);
    m_btnCancel.SubclassDlgItem(IDCANCEL, this);
    m_btnApply.SubclassDlgItem(kApply, this);
    m_btnCopy.SubclassDlgItem(kCopyTo, this);
    m_btnArea.SubclassDlgItem(kAreaButton, this);
    for (int t = 0; t < kTabs; ++t) {
        m_tabs[t].SubclassDlgItem(kTabIds[t], this);
        // The original places are noted because ShowCurrentEntry moves tabs into them and back.
        m_tabs[t].GetWindowRect(&m_rcTabs[t]);
        ScreenToClient(&m_rcTabs[t]);
    }
    // Comes before the pages are created, because whether the other page is set up for an
    // exception depends on the entries.
    if (!BuildEntries()) {
        FcMessageBox(5801);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    if (m_nMode == 0)
        SetTitle(FcString(1331));
    CRect area;
    GetDlgItem(kPageArea)->GetWindowRect(&area);
    ScreenToClient(&area);
    // The first source shown is an exception when only exceptions are offered.
    m_other.m_bException = m_nMode == 0
                               ? m_entries[SRC_ALARMIN].empty() && m_entries[SRC_VIDEOLOSS].empty() &&
                                     m_entries[SRC_MOTION].empty() && m_entries[SRC_TAMPER].empty() &&
                                     !m_entries[SRC_EXCEPTION].empty()
                               : m_nSourceKind == SRC_EXCEPTION;
    for (CTrigPage* page : m_pages) {
        page->CreatePage(this);
        page->MoveWindow(area, FALSE);
        page->ShowWindow(SW_HIDE);
    }
    // The order matters: the type decides the sources, the source decides the detections, and
    // ShowCurrentEntry needs all of them to find the entry.
    FillTypeList();
    FillSourceList();
    ShowCurrentEntry();
    return TRUE;
}

// When adding, every type that has entries is offered; when modifying, just the type of the given
// source.
void CDlgTrigger::FillTypeList() {
    DlgCombo types{this, kType};
    const bool any[3] = {!m_entries[SRC_ALARMIN].empty(),
                         !m_entries[SRC_VIDEOLOSS].empty() || !m_entries[SRC_MOTION].empty() ||
                             !m_entries[SRC_TAMPER].empty(),
                         !m_entries[SRC_EXCEPTION].empty()};
    const UINT names[3] = {1361, 1228, 1236};
    for (int t = 0; t < 3; ++t) {
        const bool wanted = m_nMode == 0 ? any[t]
                                         : t == (m_nSourceKind == SRC_ALARMIN     ? 0
                                                 : m_nSourceKind == SRC_EXCEPTION ? 2
                                                                                  : 1);
        if (wanted)
            types.Add(FcString(names[t]), t);
    }
    types.Select(0);
    // The type is taken from the item's data, since skipped types shift the rows: with only
    // exceptions, row 0 stands for type 2.
    m_nCurType = static_cast<int>(types.Data(0));
}

// Lists the detections selected for the current camera and keeps the current one if this camera
// has it. Coming from kind 3 to a camera with only 2 and 4, the choice falls to 2.
void CDlgTrigger::FillDetectionList() {
    DlgCombo detections{this, kDetection};
    detections.Send(CB_RESETCONTENT, 0, 0);
    for (int k = 0; k < 3; ++k)
        if (m_bySelCamera[m_nCurIndex * 3 + k])
            detections.Add(FcString(kKindNames[k + 2]), k + 2);
    if (!detections.SelectData(m_nCurSubKind)) {
        detections.Select(0);
        m_nCurSubKind = static_cast<int>(detections.Data(0));
    }
}

// Offers only the selected sources of the current type, although the entries also hold the others.
// It then sets m_nCurIndex from the selected row, and for cameras goes on to the detections.
void CDlgTrigger::FillSourceList() {
    DlgCombo sources{this, kSource};
    sources.Send(CB_RESETCONTENT, 0, 0);
    if (m_nCurType == 0) {
        for (const LinkageEntry& e : m_entries[SRC_ALARMIN])
            if (m_bySelAlarmIn[e.wSrcIndex])
                sources.Add(ShownSourceName(FieldText(e.szName)), e.wSrcIndex);
        SetDlgItemText(kSourceLabel, FcString(1362));
    } else if (m_nCurType == 1) {
        for (int c = 0; c < FARCONF_CAMERAS; ++c)
            if (Listed(m_app, c) &&
                (m_bySelCamera[c * 3] || m_bySelCamera[c * 3 + 1] || m_bySelCamera[c * 3 + 2]))
                sources.Add(FieldText(m_app.m_camCfg[c].Base.CameraName), c);
        SetDlgItemText(kSourceLabel, FcString(1191));
    } else {
        for (int k = 0; k < FARCONF_EXCEPTIONS; ++k)
            if (m_bySelException[k])
                sources.Add(ShownSourceName(FieldText(m_app.m_excptCfg[k].ExceptionName)), k);
        SetDlgItemText(kSourceLabel, FcString(1363));
    }
    const bool modifyThis = m_nMode == 1;
    if (!(modifyThis && sources.SelectData(m_nSourceIndex)))
        sources.Select(0);
    m_nCurIndex = static_cast<int>(sources.Data(sources.Selection()));
    if (m_nCurType == 1) {
        // 0 matches no detection, so when adding, FillDetectionList falls back to the first one
        // offered.
        m_nCurSubKind = modifyThis ? m_nSourceKind : 0;
        FillDetectionList();
    }
}

void CDlgTrigger::ShowTab(int tab) {
    m_nTab = tab;
    for (int t = 0; t < kTabs; ++t) {
        m_pages[t]->ShowWindow(t == tab ? SW_SHOW : SW_HIDE);
        // BM_SETSTATE only draws the button pressed or released; it does not send a click.
        m_tabs[t].SendMessage(BM_SETSTATE, t == tab, 0);
    }
}

// Brings the whole dialog in line with the current selection and reloads the pages, overwriting
// what they showed. Edits must therefore be stored before the selection changes.
void CDlgTrigger::ShowCurrentEntry() {
    const bool camera = m_nCurType == 1;
    GetDlgItem(kDetection)->ShowWindow(camera ? SW_SHOW : SW_HIDE);
    GetDlgItem(kDetectionLabel)->ShowWindow(camera ? SW_SHOW : SW_HIDE);
    const bool areas = camera && (m_nCurSubKind == SRC_MOTION || m_nCurSubKind == SRC_TAMPER);
    m_btnArea.ShowWindow(areas ? SW_SHOW : SW_HIDE);
    LinkageEntry* entry = CurrentEntry();
    if (!entry)
        return;
    const bool exception = m_nCurType == 2;
    // An exception has no guard schedule or recording: only the output and other pages.
    for (int t = 0; t < kFirstExceptionTab; ++t)
        m_tabs[t].ShowWindow(exception ? SW_HIDE : SW_SHOW);
    // An exception's two tabs take the first two places.
    for (int t = kFirstExceptionTab; t < kTabs; ++t)
        m_tabs[t].MoveWindow(m_rcTabs[exception ? t - kFirstExceptionTab : t], TRUE);
    // Pages without a tab keep the previous source's content. StoreCurrentEntry starts at the same
    // tab, so that content never reaches an exception.
    for (int t = exception ? kFirstExceptionTab : 0; t < kTabs; ++t)
        m_pages[t]->LoadFromEntry(*entry);
    ShowTab(exception ? kFirstExceptionTab : 0);
}

// Collects the pages into the current entry and stops at the first page that refuses, which has
// then shown its own message. Pages before it have already written their part, but only to the
// working entry. Without an entry there is nothing to store and the answer is true.
bool CDlgTrigger::StoreCurrentEntry() {
    LinkageEntry* entry = CurrentEntry();
    if (!entry)
        return true;
    for (int t = m_nCurType == 2 ? kFirstExceptionTab : 0; t < kTabs; ++t)
        if (!m_pages[t]->SaveToEntry(*entry))
            return false;
    // Done after the loop, when the pages have finished changing the action bits.
    SyncEnableHandle(entry->linkage);
    return true;
}

// Changes working entries only; the server sees them at the next save. The current source and
// numbers without an entry are passed over. The enable value is copied along whatever the mask
// says, but the source list is not extended, since it goes by the selection flags.
void CDlgTrigger::CopyToEntries(const std::vector<int>& targets, DWORD mask, bool guard) {
    const LinkageEntry* current = CurrentEntry();
    if (!current)
        return;
    const LinkageEntry source = *current;
    for (int index : targets)
        if (LinkageEntry* e = Entry(CurrentKind(), index); e && index != m_nCurIndex) {
            CopyLinkage(e->linkage, source.linkage, mask, guard);
            e->dwEnable = source.dwEnable;
        }
}

void CDlgTrigger::OnCopyTo() {
    // The copy is taken from the entry, not from the pages, so what is on screen has to be stored
    // first; invalid input stops the copy.
    if (!StoreCurrentEntry())
        return;
    CDlgTrigCopy copy(m_app);
    copy.m_nSourceKind = CurrentKind();
    if (copy.DoModal() != IDOK)
        return;
    std::vector<int> targets;
    for (int i = 0; i < FARCONF_ALARM_INPUTS; ++i)
        if (copy.m_byTarget[i])
            targets.push_back(i);
    CopyToEntries(targets, copy.m_dwCopyMask, copy.m_bCopyGuard != 0);
}

void CDlgTrigger::OnAreaSetting() {
    const int kind = CurrentKind();
    LinkageEntry* entry = CurrentEntry();
    if (!entry || (kind != SRC_MOTION && kind != SRC_TAMPER) || m_nCurIndex < 0 ||
        m_nCurIndex >= FARCONF_CAMERAS)
        return;
    if (kind == SRC_MOTION) {
        // Motion areas and sensitivity live beside the entry, and SaveToServer finds a change by
        // comparing them with the cached record.
        MotionAreaItem& item = m_motionAreas[m_nCurIndex];
        EditMotionAreas(m_app, m_nCurIndex, item.bySensitivity, nullptr, item.areas);
        return;
    }
    TamperAreaItem& item = m_tamperAreas[m_nCurIndex];
    CDlgSetArea editor(m_app);
    editor.m_nCamera = m_nCurIndex;
    editor.m_bTamper = 1;
    // For tamper the enable value doubles as the sensitivity. The editor starts from it, and its
    // answer goes back into the entry and from there unreduced into EnableHideAlarm.
    editor.m_nSensitivity = static_cast<int>(entry->dwEnable);
    editor.m_rcArea[0] = CRect(item.left, item.top, item.right, item.bottom);
    if (editor.DoModal() != IDOK)
        return;
    entry->dwEnable = static_cast<DWORD>(editor.m_nSensitivity);
    const CRect& r = editor.m_rcArea[0];
    item = TamperAreaItem{static_cast<WORD>(r.left), static_cast<WORD>(r.top), static_cast<WORD>(r.right),
                          static_cast<WORD>(r.bottom)};
}

// Sends the changed records one by one and returns true only if none was refused or declined. Each
// record starts as a copy of the cached one with the edits laid over it, and the cache takes it
// over only after CFG_OK. A record that failed therefore still differs and is sent again by the
// next save, while those already accepted are not.
bool CDlgTrigger::SaveToServer() {
    // A source whose save the user declined to send over another client's keeps the edits here,
    // unsaved and without a failure: the dialog stays open with them.
    bool declined = false;
    std::vector<CString> reports[5];
    auto report = [&](int kind, const char* name) { reports[kind].push_back(ShownSourceName(name)); };
    auto motionDiffers = [this](int camera) {
        const CfgCamMotion& r = m_app.m_camCfg[camera].Motion;
        const MotionAreaItem& item = m_motionAreas[camera];
        return item.bySensitivity != r.Sensitivity || std::memcmp(item.areas, r.Area, sizeof r.Area) != 0;
    };
    auto tamperDiffers = [this](int camera) {
        // The area is written into a copy of the cached record, so any difference found comes from
        // the area alone.
        CfgCamTamper r = m_app.m_camCfg[camera].Tamper;
        StoreTamperArea(m_tamperAreas[camera], r);
        return std::memcmp(&r, &m_app.m_camCfg[camera].Tamper, sizeof r) != 0;
    };
    for (int kind = SRC_ALARMIN; kind <= SRC_TAMPER; ++kind)
        for (const LinkageEntry& e : m_entries[kind]) {
            const int n = e.wSrcIndex;
            const CfgAlarmLinkage* cached = CachedLinkage(m_app, kind, n);
            const bool linkDiffers = std::memcmp(&e.linkage, cached, sizeof e.linkage) != 0;
            const bool enableDiffers = e.dwEnable != CachedEnable(m_app, kind, n);
            const bool areasDiffer = kind == SRC_MOTION   ? motionDiffers(n)
                                     : kind == SRC_TAMPER ? tamperDiffers(n)
                                                          : false;
            // Sources that were listed but not edited cause no request.
            if (!linkDiffers && !enableDiffers && !areasDiffer)
                continue;
            int result = 0;
            if (kind == SRC_ALARMIN) {
                CfgAlarmInRecord r = m_app.m_alarmInCfg[n];
                r.Linkage = e.linkage;
                r.Enable = static_cast<BYTE>(e.dwEnable ? 1 : 0);
                if ((result = m_app.SetAlarmInCfg(n, &r)) == CFG_OK)
                    m_app.m_alarmInCfg[n] = r;
            } else if (kind == SRC_VIDEOLOSS) {
                CfgCamVideoLoss r = m_app.m_camCfg[n].VideoLoss;
                r.Linkage = e.linkage;
                r.Enable = e.dwEnable ? 1 : 0;
                if ((result = m_app.SetCamVideoLossCfg(n, &r)) == CFG_OK)
                    m_app.m_camCfg[n].VideoLoss = r;
            } else if (kind == SRC_MOTION) {
                CfgCamMotion r = m_app.m_camCfg[n].Motion;
                r.Linkage = e.linkage;
                r.Enable = e.dwEnable ? 1 : 0;
                r.Sensitivity = m_motionAreas[n].bySensitivity;
                std::memcpy(r.Area, m_motionAreas[n].areas, sizeof r.Area);
                if ((result = m_app.SetCamMotionCfg(n, &r)) == CFG_OK)
                    m_app.m_camCfg[n].Motion = r;
            } else {
                CfgCamTamper r = m_app.m_camCfg[n].Tamper;
                r.Linkage = e.linkage;
                r.EnableHideAlarm = e.dwEnable;
                StoreTamperArea(m_tamperAreas[n], r);
                if ((result = m_app.SetCamTamperCfg(n, &r)) == CFG_OK)
                    m_app.m_camCfg[n].Tamper = r;
            }
            if (result == CFG_OK)
                continue;
            // Asked before the result codes are looked at, because a declined save also returns
            // something other than CFG_OK and would otherwise be reported as an error.
            if (m_app.SaveDeclined()) {
                declined = true;
                continue;
            }
            // Missing rights end the save at once. Records accepted before this point stay saved.
            if (result == CFG_NO_RIGHT) {
                FcMessageBox(1364);
                return false;
            }
            // The server refusing one source does not stop the others; its name is collected for
            // the message at the end.
            if (result == (kind == SRC_ALARMIN ? CFG_BAD_ALARM_IN : CFG_BAD_CAMERA)) {
                report(kind, e.szName);
                continue;
            }
            FcMessageBox(1419);
            return false;
        }
    if (!m_entries[SRC_EXCEPTION].empty()) {
        // Exceptions are sent as one table. It starts from the cached records, so fields the
        // entries do not carry go back unchanged, and it is sent only if something differs.
        CfgExceptionRecord records[FARCONF_EXCEPTIONS];
        std::memcpy(static_cast<void*>(records), m_app.m_excptCfg, sizeof records);
        for (const LinkageEntry& e : m_entries[SRC_EXCEPTION]) {
            ToException(records[e.wSrcIndex], e.linkage);
            records[e.wSrcIndex].Enable = e.dwEnable ? 1 : 0;
        }
        if (std::memcmp(records, m_app.m_excptCfg, sizeof records)) {
            const int result = m_app.SetExceptionCfg(records);
            if (result != CFG_OK && !m_app.SaveDeclined()) {
                FcMessageBox(result == CFG_NO_RIGHT ? 1364 : 1419);
                return false;
            }
            if (result == CFG_OK)
                std::memcpy(static_cast<void*>(m_app.m_excptCfg), records, sizeof records);
            else
                declined = true;
        }
    }
    // Indexed by source kind; slot 0 has no kind.
    const UINT messages[5] = {0, 1365, 1150, 1367, 1151};
    CString text;
    for (int kind = SRC_ALARMIN; kind <= SRC_TAMPER; ++kind) {
        if (reports[kind].empty())
            continue;
        CString line;
        // Each kind gives one line: the refused names joined by commas, then the text for that
        // kind.
        for (const CString& name : reports[kind])
            line += (line.IsEmpty() ? "" : ", ") + name;
        text += (text.IsEmpty() ? "" : "\r\n") + line + " " + FcString(messages[kind]);
    }
    // With nothing to report, a declined save alone still returns false, which keeps OnOK from
    // closing the dialog.
    if (text.IsEmpty())
        return !declined;
    FcMessageBox(text);
    return false;
}

// The dialog closes only when the pages were stored and everything was accepted. Otherwise it
// stays open with the edits.
void CDlgTrigger::OnOK() {
    if (StoreCurrentEntry() && SaveToServer())
        CGreyPopup::OnOK();
}

BOOL CDlgTrigger::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == CBN_SELCHANGE && (id == kType || id == kSource || id == kDetection)) {
        DlgCombo list{this, id};
        const int data = static_cast<int>(list.Data(list.Selection()));
        // A reference to the member behind the list that changed, so the steps below serve all
        // three lists.
        int& current = id == kType ? m_nCurType : id == kSource ? m_nCurIndex : m_nCurSubKind;
        if (data == current)
            return TRUE;
        // The entry is found through the current members, so it must be stored before they change;
        // later the pages' content would land in the new source. If a page refuses, the list is
        // set back to the old choice.
        if (!StoreCurrentEntry()) {
            list.SelectData(current);
            return TRUE;
        }
        current = data;
        // A new type needs new sources, which also renews the detections. A new camera needs its
        // own detections, and a new detection needs no list refilled.
        if (id == kType)
            FillSourceList();
        else if (id == kSource && m_nCurType == 1)
            FillDetectionList();
        ShowCurrentEntry();
        return TRUE;
    }
    if (code == BN_CLICKED) {
        for (int t = 0; t < kTabs; ++t)
            if (id == kTabIds[t]) {
                ShowTab(t);
                return TRUE;
            }
        if (id == kCopyTo) {
            OnCopyTo();
            return TRUE;
        }
        if (id == kAreaButton) {
            OnAreaSetting();
            return TRUE;
        }
        if (id == kApply) {
            // The same steps as OnOK, but the dialog stays open. The flag remembers that a save
            // went through, even if the dialog is cancelled later.
            if (StoreCurrentEntry() && SaveToServer())
                m_bApplied = TRUE;
            return TRUE;
        }
    }
    return CGreyPopup::OnCommand(wParam, lParam);
}

} // namespace farconf
