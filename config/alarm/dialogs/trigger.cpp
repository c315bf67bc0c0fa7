/*
 * Edits what an alarm source sets off: guard times, recording, PTZ actions, relay outputs, and
 * sound, mail, pop-up, map, upload and SMS. The main dialog keeps a working copy of each source in
 * m_items; SelectItem hands the current one to the five tabs through ShowParameter, and SaveCur
 * collects it again through their SaveParameter. Nothing is stored until SaveAll runs from OK or
 * Apply. The tabs share the check lists and combo helpers at the top, which keep the slot or
 * output index as item data. Switched-off cameras are not offered for new choices, but links to
 * them are preserved.
 */
#include "config/alarm/alarm_dialogs.h"
#include "scroll_skin.h"
#include "config/alarm/periph_dialogs.h"

#include "config/alarm/trig_rules.h"
#include "config/system/cfg_other.h"
#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "ui/skinscroll.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

// ---- check lists ----

void FillCheckList(CListCtrl& list, const std::vector<std::pair<CString, LONG>>& rows) {
    // Replaces the rows, all unticked; each keeps its slot, input or output index as item data,
    // because row numbers say nothing about it.
    list.DeleteAllItems();
    int row = 0;
    for (const auto& [text, data] : rows) {
        // InsertItem returns where the row really went, which in a sorted list can differ from the
        // position asked for.
        const int i = list.InsertItem(row++, text);
        list.SetItemData(i, static_cast<DWORD_PTR>(data));
        SetCheckRow(list, i, false);
    }
}

void SetCheckRow(CListCtrl& list, int row, bool on) {
    // State picture 1 is the empty box and 2 the ticked one, in the order PrepareCheckList sets
    // up. Picture 0 would show no box.
    list.SetItemState(row, INDEXTOSTATEIMAGEMASK(on ? 2 : 1), LVIS_STATEIMAGEMASK);
}

bool CheckRow(CListCtrl& list, int row) {
    // The state picture number sits in bits 12 to 15: a ticked row has 0x2000 there, which shifts
    // down to 2.
    return ((list.GetItemState(row, LVIS_STATEIMAGEMASK) >> 12) & 0xF) == 2;
}

// Returns the data of the ticked rows in row order; an empty list or one without ticks gives an
// empty result.
std::vector<LONG> CheckedData(CListCtrl& list) {
    std::vector<LONG> data;
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (CheckRow(list, i))
            data.push_back(static_cast<LONG>(list.GetItemData(i)));
    return data;
}

void CheckAll(CListCtrl& list, bool on) {
    for (int i = 0; i < list.GetItemCount(); ++i)
        SetCheckRow(list, i, on);
}

// Sets every row, so rows missing from data lose their tick. Values in data that have no row are
// ignored, and callers must carry those along themselves if they matter.
static void CheckData(CListCtrl& list, const std::vector<LONG>& data) {
    for (int i = 0; i < list.GetItemCount(); ++i)
        SetCheckRow(list, i,
                    std::find(data.begin(), data.end(), static_cast<LONG>(list.GetItemData(i))) !=
                        data.end());
}

CString SourceText(const AlarmSource& source) {
    const std::string name = AlarmSourceName(source);
    // Only exceptions without a name go on to the built-in texts; any other source takes whatever
    // ShownDefaultName makes of its name, even an empty one.
    if (!name.empty() || !IsExceptionKind(source.kind))
        return ShownDefaultName(name.c_str());
    // The order must match the system texts from 4306 on: AlarmKindIllegalAccess stands at
    // position 2 and so takes text 4308. A kind outside this table gives an empty text.
    const LONG kinds[5] = {AlarmKindDiskFull, AlarmKindDiskError, AlarmKindIllegalAccess,
                           AlarmKindTalkException, AlarmKindPreviewException};
    for (UINT i = 0; i < 5; ++i)
        if (kinds[i] == source.kind)
            return SystemText(4306 + i);
    return "";
}

// Lists the cameras that are in use and switched on, with the slot as data. Slots may have gaps,
// so the position in the result is not the slot.
std::vector<std::pair<CString, LONG>> CameraRows() {
    std::vector<std::pair<CString, LONG>> rows;
    for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        const NvrDevRecord dev = ConfigOwner().Device(slot);
        if (dev.IsUsed && !dev.IsDisabled)
            rows.push_back({SourceText({AlarmKindMotion, slot}), slot});
    }
    return rows;
}

// A camera a stored linkage keeps naming: one that exists, switched on or off. The choosers list
// only the switched-on ones, so a switched-off camera stays linked as stored.
static bool CameraKept(LONG slot) {
    // The range is tested first, so an index outside the slots never reaches Device().
    return slot >= 0 && slot < MAX_DEV_SLOTS && ConfigOwner().Device(slot).IsUsed;
}

// The check lists tick with the pictures of bitmap 314 (a ticked box, then an empty one, on white).
static void PrepareCheckList(CListCtrl& list, CImageList& ticks, CWnd* parent, int id) {
    list.SubclassDlgItem(id, parent);
    // The checkbox style makes the list install its own state pictures, so it has to come before
    // SetImageList below. If loading fails, those standard pictures remain.
    list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    // State picture 1 is the unticked one and 2 the ticked one: the bitmap twice less its first box.
    CBitmap pictures;
    // Adding the strip twice gives ticked, empty, ticked, empty; without the first that is empty,
    // ticked, empty. State pictures count from 1, so 1 becomes empty and 2 ticked.
    if (pictures.LoadBitmap(314) && ticks.Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 0) &&
        ticks.Add(&pictures, RGB(0xFF, 0xFF, 0xFF)) >= 0 &&
        ticks.Add(&pictures, RGB(0xFF, 0xFF, 0xFF)) >= 0 && ticks.Remove(0))
        list.SetImageList(&ticks, LVSIL_STATE);
    CRect r;
    list.GetClientRect(&r);
    // One column without text, 20 pixels narrower than the list to leave space at the side, but at
    // least 60 wide.
    list.InsertColumn(0, "", LVCFMT_LEFT, std::max(60, r.Width() - 20));
}

// Turns a bit mask into ascending indexes, 32 to a word. For example, 0x5 in the second word gives
// 32 and 34.
static std::vector<LONG> MaskSlots(const DWORD* mask, int words) {
    std::vector<LONG> slots;
    for (int w = 0; w < words; ++w)
        for (int b = 0; b < 32; ++b)
            if (mask[w] & (1u << b))
                slots.push_back(w * 32 + b);
    return slots;
}

namespace {
void AddComboEntry(CWnd* dialog, UINT id, const CString& text, LONG data) {
    // The data is attached at the position the combo reports, so it stays with its text even if
    // the combo sorts.
    const LRESULT at =
        dialog->SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text)));
    dialog->SendDlgItemMessage(id, CB_SETITEMDATA, WPARAM(at), LPARAM(data));
}
LONG ComboData(CWnd* dialog, UINT id) {
    // Without a selection the result is -1, which callers turn into their own value for none.
    const LRESULT sel = dialog->SendDlgItemMessage(id, CB_GETCURSEL, 0, 0);
    return sel < 0 ? -1 : LONG(dialog->SendDlgItemMessage(id, CB_GETITEMDATA, WPARAM(sel), 0));
}
// Selects the first entry with this data. When there is none the old selection stays, so a caller
// that needs a defined state must set one beforehand, as SelectDataOrFirst does.
void SelectData(CWnd* dialog, UINT id, LONG data) {
    const LRESULT count = dialog->SendDlgItemMessage(id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        if (LONG(dialog->SendDlgItemMessage(id, CB_GETITEMDATA, WPARAM(i), 0)) == data) {
            dialog->SendDlgItemMessage(id, CB_SETCURSEL, WPARAM(i), 0);
            return;
        }
}
} // namespace

// Reads a plain decimal number of one to five digits. Empty text, signs, blanks and longer input
// set ok to false and give 0. The length limit also keeps atoi within the range of int, as 99999
// is the largest value.
static int EditNumber(CWnd* dlg, int id, bool* ok) {
    CString text;
    dlg->GetDlgItemText(id, text);
    const std::string s(text);
    *ok = !s.empty() && s.size() <= 5 &&
          std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    return *ok ? std::atoi(s.c_str()) : 0;
}

BOOL CTrigTab::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// ---- guard time tab ----

namespace {
CDlgTrigGuard* g_guardTab = nullptr; // the grid's callback carries no context
} // namespace

BEGIN_MESSAGE_MAP(CDlgTrigGuard, CDialog)
ON_BN_CLICKED(IDC_COPY, OnCopy)
ON_BN_CLICKED(IDC_DELETE, OnDelete)
ON_BN_CLICKED(IDC_DELETE_ALL, OnDeleteAll)
END_MESSAGE_MAP()

CDlgTrigGuard::~CDlgTrigGuard() {
    // Clears the pointer only when it still names this tab, so a tab created later keeps receiving
    // the grid's calls.
    if (g_guardTab == this)
        g_guardTab = nullptr;
}

BOOL CDlgTrigGuard::OnInitDialog() {
    CDialog::OnInitDialog();
    // Set before the callback is installed, because GridNotify finds its tab through this pointer
    // alone.
    g_guardTab = this;
    m_grid.SubclassDlgItem(IDC_GRID, this);
    m_grid.SetNotifyCallback(&CDlgTrigGuard::GridNotify);
    m_grid.SetPaintMode(1);
    m_grid.SetBkColor(RGB(192, 192, 192));
    m_grid.SetPaintType(3);
    // The target combo gets one extra entry in front, meaning all days. Day d is therefore entry d
    // in IDC_FROM but d + 1 in IDC_TO, which OnCopy takes into account.
    SendDlgItemMessage(IDC_TO, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(static_cast<LPCSTR>(SystemText(1339))));
    for (UINT id = 1030; id <= 1036; ++id)
        for (int combo : {IDC_TO, IDC_FROM})
            SendDlgItemMessage(combo, CB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(static_cast<LPCSTR>(SystemText(id))));
    SendDlgItemMessage(IDC_TO, CB_SETCURSEL, 0, 0);
    SendDlgItemMessage(IDC_FROM, CB_SETCURSEL, 0, 0);
    for (auto [button, id] :
         {std::pair{&m_btnCopy, IDC_COPY}, {&m_btnDelete, IDC_DELETE}, {&m_btnDeleteAll, IDC_DELETE_ALL}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    return TRUE;
}

// Lays the seven days of eight periods out as one flat block for the grid: day 2, period 3 goes to
// element 19. Every segment gets type 3, also the empty ones.
void CDlgTrigGuard::ShowParameter(const TrigParam& trig) {
    SCHEDULE_SEGMENT block[7 * 8] = {};
    for (int d = 0; d < 7; ++d)
        for (int p = 0; p < 8; ++p) {
            const GuardPeriod& g = trig.GuardTime[d][p];
            block[d * 8 + p] = {g.StartHour, g.StartMin, g.EndHour, g.EndMin, 3};
        }
    // Cleared first so that nothing of the source shown before remains in the grid.
    m_grid.ClearAll();
    m_grid.SetSchedule(block);
}

// The reverse of ShowParameter. A segment whose type is 0 is not set and is written as an empty
// period, so old times do not linger in the record. This tab never refuses.
BOOL CDlgTrigGuard::SaveParameter(TrigParam& trig) {
    SCHEDULE_SEGMENT block[7 * 8] = {};
    m_grid.GetSchedule(block);
    for (int d = 0; d < 7; ++d)
        for (int p = 0; p < 8; ++p) {
            const SCHEDULE_SEGMENT& s = block[d * 8 + p];
            trig.GuardTime[d][p] =
                s.RecType ? GuardPeriod{s.StartHour, s.StartMin, s.EndHour, s.EndMin} : GuardPeriod{};
        }
    return TRUE;
}

// Called by the grid without an object, so it works on g_guardTab and ignores the call when there
// is no tab or the day is outside 0 to 6.
void CDlgTrigGuard::GridNotify(int kind, int day, int) {
    CDlgTrigGuard* tab = g_guardTab;
    if (!tab || day < 0 || day > 6)
        return;
    if (kind == 0) {
        // A day label arms the whole day.
        TrigParam trig;
        // The grid holds the only current state of the week. It is read whole, one day is replaced
        // by the single period 0:00 to 23:59, and it is shown again, so the other days keep their
        // unsaved edits.
        tab->SaveParameter(trig);
        std::memset(trig.GuardTime[day], 0, sizeof trig.GuardTime[day]);
        trig.GuardTime[day][0] = GuardPeriod{0, 0, 23, 59};
        tab->ShowParameter(trig);
    }
    // Whatever was clicked, its day becomes the source for the next copy.
    tab->SendDlgItemMessage(IDC_FROM, CB_SETCURSEL, static_cast<WPARAM>(day), 0);
}

// Copies one day's periods to another day or to all days, working on the grid's present contents;
// nothing is stored here.
void CDlgTrigGuard::OnCopy() {
    TrigParam trig;
    SaveParameter(trig);
    const int from = static_cast<int>(SendDlgItemMessage(IDC_FROM, CB_GETCURSEL, 0, 0));
    const int to = static_cast<int>(SendDlgItemMessage(IDC_TO, CB_GETCURSEL, 0, 0));
    // Also catches the -1 of a combo without a selection, which must not be used as an index.
    if (from < 0 || from > 6 || to < 0 || to > 7)
        return;
    // Target 0 means every other day, and target n means day n - 1. From day 1 to target 4, only
    // day 3 is overwritten.
    for (int d = 0; d < 7; ++d)
        if (d != from && (to == 0 || to - 1 == d))
            std::memcpy(trig.GuardTime[d], trig.GuardTime[from], sizeof trig.GuardTime[d]);
    ShowParameter(trig);
}

void CDlgTrigGuard::OnDelete() {
    m_grid.DeleteSelSeg();
}

void CDlgTrigGuard::OnDeleteAll() {
    // Empties the grid alone; the source's record follows when SaveParameter reads the grid.
    m_grid.ClearAll();
    m_grid.Invalidate();
}

// ---- record tab ----

BEGIN_MESSAGE_MAP(CDlgTrigRec, CDialog)
ON_BN_CLICKED(IDC_ENABLE, OnEnable)
ON_BN_CLICKED(IDC_ALL, OnAll)
ON_BN_CLICKED(IDC_NONE, OnNone)
END_MESSAGE_MAP()

BOOL CDlgTrigRec::OnInitDialog() {
    CDialog::OnInitDialog();
    PrepareCheckList(m_list, m_ticks, this, IDC_LIST);
    for (auto [button, id] : {std::pair{&m_btnAll, IDC_ALL}, {&m_btnNone, IDC_NONE}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    m_editPre.SubclassDlgItem(IDC_PRE, this);
    m_editDelay.SubclassDlgItem(IDC_DELAY, this);
    // The limits match the ranges of the spins: two digits for a maximum of 30, three for a
    // maximum of 999.
    m_editPre.SetLimitText(2);
    m_editDelay.SetLimitText(3);
    SetUpTimeSpin(m_spinDelay, this, IDC_DELAY_SPIN, &m_editDelay, 999);
    SetUpTimeSpin(m_spinPre, this, IDC_PRE_SPIN, &m_editPre, 30);
    m_editPre.SetTipText(SystemText(1913));
    m_editDelay.SetTipText(SystemText(1914));
    // Starting values only; ShowParameter replaces them when a source is selected.
    SetDlgItemInt(IDC_PRE, 3, FALSE);
    SetDlgItemInt(IDC_DELAY, 5, FALSE);
    EnableControls();
    return TRUE;
}

void CDlgTrigRec::EnableControls() {
    const BOOL on = IsDlgButtonChecked(IDC_ENABLE) == BST_CHECKED;
    for (int id : {IDC_LIST, IDC_PRE, IDC_PRE_SPIN, IDC_DELAY, IDC_DELAY_SPIN, IDC_ALL, IDC_NONE})
        GetDlgItem(id)->EnableWindow(on);
}

void CDlgTrigRec::ShowParameter(const TrigParam& trig) {
    // Cameras no longer in use have no row; the next save drops their bits. A switched-off camera has
    // no row either but stays linked: its bit is kept as stored.
    FillCheckList(m_list, CameraRows());
    // The ticks can be set only after the rows exist, hence the fill before this.
    const std::vector<LONG> linked = MaskSlots(trig.RecordChannel, 2);
    CheckData(m_list, linked);
    // Cleared for each source, otherwise the kept cameras of the source shown before would be
    // saved into this one.
    m_keptRecord[0] = m_keptRecord[1] = 0;
    for (LONG slot : linked)
        if (CameraKept(slot) && ConfigOwner().Device(slot).IsDisabled)
            m_keptRecord[slot / 32] |= 1u << (slot % 32);
    CheckDlgButton(IDC_ENABLE, (trig.HandleType & TrigRecord) ? BST_CHECKED : BST_UNCHECKED);
    // The spins start from the stored values; the edits show them as stored (a pre-record time
    // above 30 stays until a save with recording on refuses it).
    m_spinPre.SetPos32(std::min<int>(trig.RecordTime[0], 30));
    m_spinDelay.SetPos32(std::min<int>(trig.RecordTime[1], 999));
    SetDlgItemInt(IDC_PRE, trig.RecordTime[0], FALSE);
    SetDlgItemInt(IDC_DELAY, trig.RecordTime[1], FALSE);
    EnableControls();
}

// Checks everything before it writes, so a refusal leaves trig untouched. Both times must be
// numbers even with recording off, since they are stored in either case.
BOOL CDlgTrigRec::SaveParameter(TrigParam& trig) {
    bool ok = false;
    const int pre = EditNumber(this, IDC_PRE, &ok);
    if (!ok) {
        InfoBox(1913);
        GetDlgItem(IDC_PRE)->SetFocus();
        return FALSE;
    }
    // The edit holds three digits; a longer number put there is not one the field can hold.
    const int delay = EditNumber(this, IDC_DELAY, &ok);
    if (!ok || delay > 999) {
        InfoBox(1914);
        GetDlgItem(IDC_DELAY)->SetFocus();
        return FALSE;
    }
    const bool enabled = IsDlgButtonChecked(IDC_ENABLE) == BST_CHECKED;
    // Only a recording that is on is held to the pre-record range.
    if (enabled && pre > 30) {
        InfoBox(1652);
        GetDlgItem(IDC_PRE)->SetFocus();
        return FALSE;
    }
    // Starts from the switched-off cameras that have no row and adds the ticked ones. Slot 37, for
    // example, is bit 5 of the second word.
    DWORD mask[2] = {m_keptRecord[0], m_keptRecord[1]};
    for (LONG slot : CheckedData(m_list))
        mask[slot / 32] |= 1u << (slot % 32);
    trig.RecordChannel[0] = mask[0];
    trig.RecordChannel[1] = mask[1];
    trig.RecordTime[0] = static_cast<WORD>(pre);
    trig.RecordTime[1] = static_cast<WORD>(delay);
    // The record flag needs the tick and at least one camera, ticked or kept. Cameras and times
    // are stored without it too, so switching recording back on finds them again.
    const bool on = enabled && (mask[0] | mask[1]);
    trig.HandleType = on ? (trig.HandleType | TrigRecord) : (trig.HandleType & ~TrigRecord);
    return TRUE;
}

void CDlgTrigRec::OnEnable() {
    EnableControls();
}

void CDlgTrigRec::OnAll() {
    CheckAll(m_list, true);
}

void CDlgTrigRec::OnNone() {
    CheckAll(m_list, false);
}

// ---- PTZ tab ----

BEGIN_MESSAGE_MAP(CDlgTrigPTZ, CDialog)
ON_BN_CLICKED(CDlgTrigPTZ::IDC_ENABLE, OnEnable)
ON_BN_CLICKED(CDlgTrigPTZ::IDC_ADD, OnBtnAdd)
ON_BN_CLICKED(CDlgTrigPTZ::IDC_MODIFY, OnBtnModify)
ON_BN_CLICKED(CDlgTrigPTZ::IDC_DELETE, OnBtnDelete)
ON_NOTIFY(NM_DBLCLK, CDlgTrigPTZ::IDC_LIST, OnDblClkList)
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {
const char kDashes[] = "--------------";

// Uses the largest unit that divides the time evenly: 7200 seconds shows as 2 hours, 5400 as 90
// minutes and 90 as 90 seconds. Zero passes the first test and shows as 0 hours.
CString WaitText(int seconds) {
    CString text;
    if (seconds % 3600 == 0)
        text.Format(SystemText(1237), seconds / 3600);
    else if (seconds % 60 == 0)
        text.Format(SystemText(1239), seconds / 60);
    else
        text.Format(SystemText(1238), seconds);
    return text;
}

// The name of a cruise or track, or its numbered default.
CString PtzEntryName(int kind, int index, const std::string& name) {
    // A preset is shown with the name it has, even an empty one. Cruises and tracks without a name
    // get a numbered text that counts from 1, so index 0 becomes number 1.
    if (kind == TrigPtzPreset || !name.empty())
        return name.c_str();
    CString text;
    text.Format(SystemText(kind == TrigPtzCruise ? 4014 : 4015), index + 1);
    return text;
}
} // namespace

BOOL CDlgTrigPTZ::OnInitDialog() {
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_LIST, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // The pictures are added in the order of the action kinds, because FillPtzList uses the kind
    // less one as the picture index.
    m_images.Create(16, 16, ILC_COLOR16 | ILC_MASK, 3, 1);
    // Preset, cruise, track: a dot, a ring and a line.
    for (int kind = 0; kind < 3; ++kind)
        AddDrawnIcon(m_images, [kind](CDC& dc) {
            CBrush brush(RGB(0x30, 0x60, 0xB0));
            CBrush* old = dc.SelectObject(&brush);
            if (kind == 0)
                dc.Ellipse(4, 4, 12, 12);
            else if (kind == 1)
                dc.Ellipse(2, 2, 14, 14);
            else
                dc.Rectangle(2, 7, 14, 10);
            dc.SelectObject(old);
        });
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    const UINT heads[6] = {0, 1244, 1267, 1268, 1270, 1269};
    const int widths[6] = {20, 100, 100, 100, 80, 100};
    for (int c = 0; c < 6; ++c)
        m_list.InsertColumn(c, c ? SystemText(heads[c]) : CString(), LVCFMT_CENTER, widths[c]);
    const UINT ids[3] = {IDC_ADD, IDC_MODIFY, IDC_DELETE};
    for (int i = 0; i < 3; ++i) {
        m_buttons[i].SubclassDlgItem(ids[i], this);
        SkinDialogButton(m_buttons[i]);
    }
    SkinWndScrol(&m_list, AlarmScrollSkin());
    return TRUE;
}

// Rebuilds the rows from m_trig. The item data is the camera slot, which is how Modify and Delete
// find the action behind a row.
void CDlgTrigPTZ::FillPtzList() {
    m_list.DeleteAllItems();
    static const UINT kindTexts[4] = {0, 4721, 4725, 4728};
    for (const TrigPtzRow& r : TrigPtzRows(m_trig)) {
        const int row = m_list.InsertItem(LVIF_IMAGE | LVIF_PARAM, m_list.GetItemCount(), "", 0, 0,
                                          r.kind - 1, static_cast<LPARAM>(r.slot));
        m_list.SetItemText(row, 1, SourceText({AlarmKindMotion, r.slot}));
        m_list.SetItemText(row, 2, SystemText(kindTexts[r.kind]));
        m_list.SetItemText(row, 3, PtzEntryName(r.kind, r.number, r.name));
        // 0xFF means the camera does not return to a preset; the waiting time has no meaning then
        // and is dashed out too.
        m_list.SetItemText(row, 4, r.back == 0xFF ? CString(kDashes) : CString(r.backName.c_str()));
        m_list.SetItemText(row, 5, r.back == 0xFF ? CString(kDashes) : WaitText(r.wait));
    }
}

void CDlgTrigPTZ::EnableButtons() {
    const BOOL on = IsDlgButtonChecked(IDC_ENABLE) == BST_CHECKED;
    for (CButtonST& b : m_buttons)
        b.EnableWindow(on);
}

void CDlgTrigPTZ::ShowParameter(const TrigParam& trig) {
    // The tab works on its own copy of the parameters. Adding, changing and deleting actions touch
    // only this copy until SaveParameter passes them on.
    m_trig = trig;
    CheckDlgButton(IDC_ENABLE, (trig.HandleType & TrigPtz) ? BST_CHECKED : BST_UNCHECKED);
    EnableButtons();
    FillPtzList();
}

void CDlgTrigPTZ::OnEnable() {
    EnableButtons();
}

// A slot of 0 or more opens the editor on that camera's action, a negative one opens it for
// adding. The editor gets a copy of the parameters, and its changes are taken over only when it
// ends with OK.
void CDlgTrigPTZ::RunEditor(int modifySlot) {
    CDlgTrigPtzSub editor(this);
    editor.m_TrigParam = m_trig;
    editor.m_nEditMode = modifySlot >= 0 ? 1 : 0;
    editor.m_nModifySlot = modifySlot;
    // Carried over so the editor can refuse an action on the motion source's own camera.
    editor.m_nForbidSlot = m_nForbidSlot;
    if (editor.DoModal() != IDOK)
        return;
    m_trig = editor.m_TrigParam;
    FillPtzList();
}

void CDlgTrigPTZ::OnBtnModify() {
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row >= 0)
        RunEditor(static_cast<int>(m_list.GetItemData(row)));
}

// A double click on a row changes that row's action; one beside the rows opens nothing.
void CDlgTrigPTZ::OnDblClkList(NMHDR* nm, LRESULT* result) {
    *result = 0;
    const int row = reinterpret_cast<const NMITEMACTIVATE*>(nm)->iItem;
    if (row >= 0 && row < m_list.GetItemCount())
        RunEditor(static_cast<int>(m_list.GetItemData(row)));
}

void CDlgTrigPTZ::OnBtnDelete() {
    if (m_list.GetNextItem(-1, LVNI_SELECTED) < 0)
        return;
    if (AfxMessageBox(SystemText(1628), MB_YESNO | MB_ICONQUESTION | 0x80000) == IDNO)
        return;
    // Goes from the last row to the first, because deleting a row moves the ones after it up and a
    // forward loop would skip some.
    for (int row = m_list.GetItemCount() - 1; row >= 0; --row)
        if (m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) {
            // Clears the action in the working copy as well; removing the row alone would let it
            // come back with the next fill.
            TrigSetPtz(m_trig, static_cast<int>(m_list.GetItemData(row)), TrigPtzNone, 0, 0xFF, 0);
            m_list.DeleteItem(row);
        }
    m_list.Invalidate();
}

void CDlgTrigPTZ::OnDestroy() {
    UnSkinWndScrol(&m_list);
    CDialog::OnDestroy();
}

BOOL CDlgTrigPTZ::SaveParameter(TrigParam& trig) {
    // Actions of cameras no longer in use are dropped; a switched-off camera keeps its action.
    bool used[MAX_DEV_SLOTS] = {};
    for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot)
        used[slot] = CameraKept(slot);
    // Unused cameras are dropped from a copy, so m_trig still matches the rows on screen.
    TrigParam ptz = m_trig;
    TrigDropUnusedPtz(ptz, used);
    // Only the PTZ fields are copied. The rest of m_trig dates from when the source was shown, and
    // copying it whole would overwrite what the other tabs have just put into trig.
    std::memcpy(trig.EnablePreset, ptz.EnablePreset, sizeof trig.EnablePreset);
    std::memcpy(trig.EnableCruise, ptz.EnableCruise, sizeof trig.EnableCruise);
    std::memcpy(trig.EnableTrack, ptz.EnableTrack, sizeof trig.EnableTrack);
    std::memcpy(trig.Preset, ptz.Preset, sizeof trig.Preset);
    std::memcpy(trig.BackToPreset, ptz.BackToPreset, sizeof trig.BackToPreset);
    std::memcpy(trig.PresetRemainTime, ptz.PresetRemainTime, sizeof trig.PresetRemainTime);
    // A switched-off camera's action has no row but keeps the linkage on.
    bool kept = false;
    for (int slot = 0; slot < MAX_DEV_SLOTS && !kept; ++slot)
        kept = TrigPtzKind(ptz, slot) != TrigPtzNone && ConfigOwner().Device(slot).IsDisabled;
    // Ticked but without an action, the linkage is stored as off.
    const bool on = IsDlgButtonChecked(IDC_ENABLE) == BST_CHECKED && (m_list.GetItemCount() > 0 || kept);
    trig.HandleType = on ? (trig.HandleType | TrigPtz) : (trig.HandleType & ~TrigPtz);
    return TRUE;
}

// ---- PTZ action editor ----

BEGIN_MESSAGE_MAP(CDlgTrigPtzSub, CDlgUI)
ON_CBN_SELCHANGE(CDlgTrigPtzSub::IDC_CAMERA, OnSelCamera)
ON_CBN_SELCHANGE(CDlgTrigPtzSub::IDC_KIND, OnSelKind)
ON_CBN_SELCHANGE(CDlgTrigPtzSub::IDC_BACK, OnSelBack)
END_MESSAGE_MAP()

BOOL CDlgTrigPtzSub::OnInitDialog() {
    CDlgUI::OnInitDialog();
    // The entries stand in the order of the kind values, from none through preset and cruise to
    // track, so the selected index is used directly as the kind.
    for (UINT text : {4024, 4016, 4021, 4022})
        SendDlgItemMessage(IDC_KIND, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(static_cast<LPCSTR>(SystemText(text))));
    // The selected position is the unit number that TrigWaitSplit delivers and TrigWaitSeconds
    // takes, so the order matters.
    for (UINT text : {1019, 1020, 4023})
        SendDlgItemMessage(IDC_UNIT, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(static_cast<LPCSTR>(SystemText(text))));
    SendDlgItemMessage(IDC_UNIT, CB_SETCURSEL, 0, 0);
    SendDlgItemMessage(IDC_WAITTIME, EM_LIMITTEXT, 5, 0);
    SetUpTipEdit(m_editWait, this, IDC_WAITTIME, 1911);
    int firstFree = -1;
    for (int slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        const bool has = TrigPtzKind(m_TrigParam, slot) != TrigPtzNone;
        const NvrDevRecord dev = ConfigOwner().Device(slot);
        const bool usable = dev.IsUsed && !dev.IsDisabled;
        // Modify lists the cameras that already have an action, including switched-off ones. Add
        // lists the switched-on cameras that have none.
        if (m_nEditMode == 1 ? has : (!has && usable)) {
            const int row = static_cast<int>(SendDlgItemMessage(IDC_CAMERA, CB_GETCOUNT, 0, 0));
            // Modify starts on its row; add on the first camera that may get an action, so that a
            // motion source's own camera is never the one the kind chosen first applies to.
            if (m_nEditMode == 1 ? slot == m_nModifySlot : (firstFree < 0 && slot != m_nForbidSlot))
                firstFree = m_nCurChanIndex = row;
            AddComboEntry(this, IDC_CAMERA, SourceText({AlarmKindMotion, slot}), slot);
        }
    }
    // With no camera to offer the controls stay unfilled, and CurrentSlot gives -1, which
    // StoreChannel accepts as nothing to store.
    if (SendDlgItemMessage(IDC_CAMERA, CB_GETCOUNT, 0, 0) > 0) {
        SendDlgItemMessage(IDC_CAMERA, CB_SETCURSEL, WPARAM(m_nCurChanIndex), 0);
        LoadChannel(CurrentSlot());
    }
    m_btnOk.SubclassDlgItem(IDOK, this);
    m_btnCancel.SubclassDlgItem(IDCANCEL, this);
    SkinDialogButton(m_btnOk);
    SkinDialogButton(m_btnCancel);
    GetDlgItem(IDC_KEYBOARD)->ShowWindow(SW_HIDE);
    return TRUE;
}

int CDlgTrigPtzSub::CurrentSlot() {
    return static_cast<int>(ComboData(this, IDC_CAMERA));
}

// Shows a camera with its stored kind, in contrast to OnSelKind, which fills the controls for a
// kind that is not stored yet.
void CDlgTrigPtzSub::LoadChannel(int slot) {
    FillControls(slot, TrigPtzKind(m_TrigParam, slot));
}

// Fills the number, return and waiting controls for a camera and a kind. It only reads
// m_TrigParam, so a kind being tried out changes nothing until StoreChannel runs.
void CDlgTrigPtzSub::FillControls(int slot, int kind) {
    SendDlgItemMessage(IDC_NUMBER, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessage(IDC_KIND, CB_SETCURSEL, WPARAM(kind), 0);
    if (slot < 0 || slot >= MAX_DEV_SLOTS)
        return;
    // The same field holds the number for presets, cruises and tracks; the kind decides how it is
    // read.
    const BYTE number = m_TrigParam.Preset[slot];
    std::vector<std::pair<CString, LONG>> presets;
    {
        const NvrDevRecord dev = ConfigOwner().Device(slot);
        const ChanParam& p = dev.Camera.Param;
        // Collected for every kind, because the camera may return to a preset after a cruise or
        // track as well.
        for (const PtzPreset& r : p.Preset)
            if (r.IsUsed)
                presets.push_back({CString(r.PstName, static_cast<int>(strnlen(r.PstName, 32))), r.PstID});
        if (kind == TrigPtzPreset) {
            SetDlgItemText(IDC_NUMBER_LABEL, SystemText(4016));
            for (const auto& [name, id] : presets)
                AddComboEntry(this, IDC_NUMBER, name, id);
        } else if (kind != TrigPtzNone) {
            SetDlgItemText(IDC_NUMBER_LABEL, SystemText(kind == TrigPtzCruise ? 4017 : 4018));
            // The data is the position among the 16 and not the row, so gaps left by undefined
            // cruises or tracks do not shift the stored number.
            for (int j = 0; j < 16; ++j) {
                const bool defined = kind == TrigPtzCruise ? p.Cruise[j].IsUsed != 0 : p.Track[j].IsUsed != 0;
                const char* name = kind == TrigPtzCruise ? p.Cruise[j].CruName : p.Track[j].TrackName;
                if (defined)
                    AddComboEntry(this, IDC_NUMBER,
                                  PtzEntryName(kind, j, std::string(name, strnlen(name, 32))), j);
            }
        }
    }
    const LRESULT count = SendDlgItemMessage(IDC_NUMBER, CB_GETCOUNT, 0, 0);
    // If the stored number is not offered for this kind, nothing is selected and ComboData later
    // reports -1.
    for (LRESULT i = 0; i < count; ++i)
        if (LONG(SendDlgItemMessage(IDC_NUMBER, CB_GETITEMDATA, WPARAM(i), 0)) == number) {
            SendDlgItemMessage(IDC_NUMBER, CB_SETCURSEL, WPARAM(i), 0);
            break;
        }
    int value = 0, unit = 0;
    TrigWaitSplit(m_TrigParam.PresetRemainTime[slot], &value, &unit);
    SendDlgItemMessage(IDC_BACK, CB_RESETCONTENT, 0, 0);
    AddComboEntry(this, IDC_BACK, "-------------------", 255);
    // Row 0 is the entry for no return. If the third preset matches, the combo has four entries at
    // that moment and the row becomes 3. A stored preset that no longer exists falls back to row
    // 0.
    int backRow = 0;
    for (const auto& [name, id] : presets) {
        AddComboEntry(this, IDC_BACK, name, id);
        if (backRow == 0 && id == m_TrigParam.BackToPreset[slot])
            backRow = static_cast<int>(SendDlgItemMessage(IDC_BACK, CB_GETCOUNT, 0, 0)) - 1;
    }
    SendDlgItemMessage(IDC_BACK, CB_SETCURSEL, WPARAM(backRow), 0);
    // Without a return there is nothing to wait for, so the time shows as 0 and its controls are
    // disabled.
    SetDlgItemInt(IDC_WAITTIME, backRow == 0 ? 0 : value, FALSE);
    SendDlgItemMessage(IDC_UNIT, CB_SETCURSEL, WPARAM(unit), 0);
    GetDlgItem(IDC_WAITTIME)->EnableWindow(backRow != 0);
    GetDlgItem(IDC_UNIT)->EnableWindow(backRow != 0);
}

// Checks the controls and writes them as the slot's action. On a refusal m_TrigParam is unchanged,
// the focus goes to the field concerned, and the caller must keep this camera selected.
BOOL CDlgTrigPtzSub::StoreChannel(int slot) {
    if (slot < 0)
        return TRUE;
    // No selection comes back as -1 and counts as kind 0, no action.
    const int kind = std::max(0, static_cast<int>(SendDlgItemMessage(IDC_KIND, CB_GETCURSEL, 0, 0)));
    const int number = static_cast<int>(ComboData(this, IDC_NUMBER));
    const int back = static_cast<int>(ComboData(this, IDC_BACK));
    bool ok = false;
    const int value = EditNumber(this, IDC_WAITTIME, &ok);
    const int unit = static_cast<int>(SendDlgItemMessage(IDC_UNIT, CB_GETCURSEL, 0, 0));
    // No return gives a wait of 0, and so does text that is not a number; the check below sees
    // that 0.
    const int wait = back == 255 || back < 0 ? 0 : ok ? TrigWaitSeconds(value, unit) : 0;
    if (const UINT refusal = TrigPtzCheck(slot, kind, number, back < 0 ? 0xFF : back, wait, m_nForbidSlot)) {
        InfoBox(refusal);
        // Refusals 1711 and 1712 lead to the waiting time, all others to the number.
        GetDlgItem(refusal == 1711 || refusal == 1712 ? IDC_WAITTIME : IDC_NUMBER)->SetFocus();
        return FALSE;
    }
    TrigSetPtz(m_TrigParam, slot, kind, number, back < 0 ? 0xFF : back, wait);
    return TRUE;
}

// The combo already shows the new camera when this runs, so the one being left is found through
// m_nCurChanIndex. Its controls are still on screen and must be stored before they are filled
// again.
void CDlgTrigPtzSub::OnSelCamera() {
    const int slot = CurrentSlot();
    const int previous =
        static_cast<int>(SendDlgItemMessage(IDC_CAMERA, CB_GETITEMDATA, WPARAM(m_nCurChanIndex), 0));
    // A kind chosen before the camera: the camera left offers nothing of that kind, so it keeps no
    // action and the kind goes on to the camera chosen now, instead of holding the operator on a
    // camera that can never take it.
    const int kind = std::max(0, static_cast<int>(SendDlgItemMessage(IDC_KIND, CB_GETCURSEL, 0, 0)));
    const bool nothingOffered = kind != TrigPtzNone && SendDlgItemMessage(IDC_NUMBER, CB_GETCOUNT, 0, 0) == 0;
    if (nothingOffered) {
        TrigSetPtz(m_TrigParam, previous, TrigPtzNone, 0, 0xFF, 0);
    } else if (!StoreChannel(previous)) {
        // The old camera's input was refused, so the combo goes back to it and its controls stay
        // as typed.
        SendDlgItemMessage(IDC_CAMERA, CB_SETCURSEL, WPARAM(m_nCurChanIndex), 0);
        return;
    }
    m_nCurChanIndex = static_cast<int>(SendDlgItemMessage(IDC_CAMERA, CB_GETCURSEL, 0, 0));
    // The kind is carried over only to a camera without an action of its own and never to the
    // forbidden one; every other camera shows what it has stored.
    if (nothingOffered && TrigPtzKind(m_TrigParam, slot) == TrigPtzNone && slot != m_nForbidSlot)
        FillControls(slot, kind);
    else
        LoadChannel(slot);
}

void CDlgTrigPtzSub::OnSelKind() {
    const int slot = CurrentSlot();
    // The choice is only displayed here. It is written when the camera is left or the dialog is
    // confirmed.
    int kind = std::max(0, static_cast<int>(SendDlgItemMessage(IDC_KIND, CB_GETCURSEL, 0, 0)));
    // The camera and the kind are checked together when they are paired, not later when another
    // camera is chosen: the refusal then names the camera on screen and the choice stays free.
    if (kind != TrigPtzNone && slot == m_nForbidSlot) {
        InfoBox(1699);
        kind = TrigPtzNone;
    }
    FillControls(slot, kind);
}

void CDlgTrigPtzSub::OnSelBack() {
    // 255 is the data of the entry for no return.
    const bool back = ComboData(this, IDC_BACK) != 255;
    GetDlgItem(IDC_WAITTIME)->EnableWindow(back);
    GetDlgItem(IDC_UNIT)->EnableWindow(back);
    if (!back)
        SetDlgItemInt(IDC_WAITTIME, 0, FALSE);
}

void CDlgTrigPtzSub::OnOK() {
    // The camera on screen is stored first; the search below must see its action too.
    if (!StoreChannel(CurrentSlot()))
        return;
    // Adding lists only cameras without an action: when none of them got one, there is nothing to add,
    // and the operator is asked to choose rather than left with a dialog that closed doing nothing.
    if (m_nEditMode == 0) {
        const int count = static_cast<int>(SendDlgItemMessage(IDC_CAMERA, CB_GETCOUNT, 0, 0));
        // An empty camera list counts as done, since there is nothing the operator could choose.
        bool added = count == 0;
        for (int i = 0; i < count && !added; ++i)
            added = TrigPtzKind(m_TrigParam, static_cast<int>(SendDlgItemMessage(
                                                 IDC_CAMERA, CB_GETITEMDATA, WPARAM(i), 0))) != TrigPtzNone;
        if (!added) {
            InfoBox(1710);
            GetDlgItem(IDC_KIND)->SetFocus();
            return;
        }
    }
    CDialog::OnOK();
}

BOOL CDlgTrigPtzSub::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

// ---- relay output tab ----

BEGIN_MESSAGE_MAP(CDlgTrigRelayOut, CDialog)
ON_BN_CLICKED(CDlgTrigRelayOut::IDC_ENABLE, OnEnable)
ON_CBN_SELCHANGE(CDlgTrigRelayOut::IDC_DELAY_TYPE, OnSelDelayType)
ON_BN_CLICKED(CDlgTrigRelayOut::IDC_ALL, OnAll)
ON_BN_CLICKED(CDlgTrigRelayOut::IDC_NONE, OnNone)
ON_BN_CLICKED(CDlgTrigRelayOut::IDC_ADVANCED, OnBtnAdvanced)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CDlgTrigRelayOut::OnInitDialog() {
    CDialog::OnInitDialog();
    m_brush.CreateSolidBrush(RGB(0xC7, 0xC7, 0xC9));
    PrepareCheckList(m_list, m_ticks, this, IDC_LIST);
    for (auto [button, id] :
         {std::pair{&m_btnAll, IDC_ALL}, {&m_btnNone, IDC_NONE}, {&m_btnAdvanced, IDC_ADVANCED}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    // These combos are read by position, so their data is just 0: delay type 1 is the timed one,
    // and the unit's position is passed on as the unit.
    for (UINT text : {1290, 1291})
        AddComboEntry(this, IDC_DELAY_TYPE, SystemText(text), 0);
    for (UINT text : {1019, 1020, 4023})
        AddComboEntry(this, IDC_UNIT, SystemText(text), 0);
    SendDlgItemMessage(IDC_DELAY_TYPE, CB_SETCURSEL, 0, 0);
    SendDlgItemMessage(IDC_UNIT, CB_SETCURSEL, 0, 0);
    m_editDelay.SubclassDlgItem(IDC_DELAY, this);
    // Five digits is also the most that EditNumber accepts.
    m_editDelay.SetLimitText(5);
    m_editDelay.SetTipText(SystemText(1911));
    SetDlgItemInt(IDC_DELAY, 15, FALSE);
    EnableControls();
    return TRUE;
}

HBRUSH CDlgTrigRelayOut::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // Edits keep their own background, and until the brush has been created everything takes the
    // base class colours.
    if (ctlColor == CTLCOLOR_EDIT || !m_brush.GetSafeHandle())
        return CDialog::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

void CDlgTrigRelayOut::EnableControls() {
    const BOOL on = IsDlgButtonChecked(IDC_ENABLE) == BST_CHECKED;
    for (int id : {IDC_DELAY_TYPE, IDC_LIST, IDC_ALL, IDC_NONE, IDC_ADVANCED})
        GetDlgItem(id)->EnableWindow(on);
    // The number and unit only count for a delay.
    const BOOL delay = on && SendDlgItemMessage(IDC_DELAY_TYPE, CB_GETCURSEL, 0, 0) == 1;
    for (int id : {IDC_DELAY, IDC_UNIT})
        GetDlgItem(id)->EnableWindow(delay);
}

// Lists the outputs in use with their index as data and ticks those in ticked. It takes indexes
// rather than rows, as the list may have changed since the ticks were read.
void CDlgTrigRelayOut::FillOutputs(const std::vector<LONG>& ticked) {
    std::vector<std::pair<CString, LONG>> rows;
    for (LONG i = 0; i < MAX_ALARM_OUTPUTS; ++i) {
        const RelayDeviceRecord r = ConfigOwner().Relay(i);
        if (r.IsUsed)
            rows.push_back(
                {CString(r.RelayName, static_cast<int>(strnlen(r.RelayName, sizeof r.RelayName))), i});
    }
    // Outputs no longer in use have no row; the next save drops their bits.
    FillCheckList(m_list, rows);
    CheckData(m_list, ticked);
}

void CDlgTrigRelayOut::OnBtnAdvanced() {
    // Remembered before the dialog opens, because refilling the list to show new names clears
    // every tick.
    const std::vector<LONG> ticked = CheckedData(m_list);
    CDlgSetRelayPort ports(this);
    if (ports.DoModal() == IDOK)
        FillOutputs(ticked);
}

void CDlgTrigRelayOut::ShowParameter(const TrigParam& trig) {
    // The outputs come first, but EnableControls must stay last: it reads both the tick and the
    // delay type set below.
    FillOutputs(MaskSlots(trig.RelayOut, 3));
    CheckDlgButton(IDC_ENABLE, (trig.HandleType & TrigRelay) ? BST_CHECKED : BST_UNCHECKED);
    const TrigRelayDelay d = TrigRelayDelayOf(trig.RelayOutTime);
    SendDlgItemMessage(IDC_DELAY_TYPE, CB_SETCURSEL, WPARAM(d.type), 0);
    SetDlgItemInt(IDC_DELAY, static_cast<UINT>(d.value), FALSE);
    // A negative unit means there is none to show, so the combo keeps its present one.
    if (d.unit >= 0)
        SendDlgItemMessage(IDC_UNIT, CB_SETCURSEL, WPARAM(d.unit), 0);
    EnableControls();
}

BOOL CDlgTrigRelayOut::SaveParameter(TrigParam& trig) {
    DWORD mask[4] = {0, 0, 0, 0};
    for (LONG out : CheckedData(m_list))
        mask[out / 32] |= 1u << (out % 32);
    // The hold time is checked and written only while the linkage is on. With it off, an unusable
    // number does not block saving and the stored time stays.
    if (IsDlgButtonChecked(IDC_ENABLE) == BST_CHECKED) {
        const int type = static_cast<int>(SendDlgItemMessage(IDC_DELAY_TYPE, CB_GETCURSEL, 0, 0));
        bool ok = true;
        const int value = type == 1 ? EditNumber(this, IDC_DELAY, &ok) : 0;
        const int unit = static_cast<int>(SendDlgItemMessage(IDC_UNIT, CB_GETCURSEL, 0, 0));
        // Text that is not a number is turned into -1, so it gets the same refusal as a time
        // TrigRelayHoldTime rejects. The number counts for type 1 only.
        const int hold = ok ? TrigRelayHoldTime(type == 1 ? 1 : 0, value, unit) : -1;
        if (hold < 0) {
            InfoBox(1713);
            GetDlgItem(IDC_DELAY)->SetFocus();
            return FALSE;
        }
        trig.RelayOutTime = static_cast<WORD>(hold);
        // Ticked without an output, the linkage is stored as off.
        const bool any = (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
        trig.HandleType = any ? (trig.HandleType | TrigRelay) : (trig.HandleType & ~TrigRelay);
    } else {
        trig.HandleType &= ~TrigRelay;
    }
    // The ticks are kept also with the linkage off; switch-off outputs are not used.
    std::memcpy(trig.RelayOut, mask, sizeof mask);
    std::memset(trig.RelayOutClose, 0, sizeof trig.RelayOutClose);
    return TRUE;
}

void CDlgTrigRelayOut::OnEnable() {
    EnableControls();
}

void CDlgTrigRelayOut::OnSelDelayType() {
    EnableControls();
}

void CDlgTrigRelayOut::OnAll() {
    CheckAll(m_list, true);
}

void CDlgTrigRelayOut::OnNone() {
    CheckAll(m_list, false);
}

// ---- other actions tab ----

BEGIN_MESSAGE_MAP(CDlgTrigOther, CDialog)
ON_BN_CLICKED(CDlgTrigOther::IDC_SOUND, OnSound)
ON_BN_CLICKED(CDlgTrigOther::IDC_MAIL, OnMail)
ON_BN_CLICKED(CDlgTrigOther::IDC_POPUP, OnPopup)
ON_BN_CLICKED(CDlgTrigOther::IDC_SOUND_SET, OnBtnSoundSet)
ON_BN_CLICKED(CDlgTrigOther::IDC_MAIL_SET, OnBtnMailSet)
ON_BN_CLICKED(CDlgTrigOther::IDC_POPUP_SET, OnBtnPopChanSet)
END_MESSAGE_MAP()

namespace {
// The actions that are nothing but a tick. ShowParameter and SaveParameter both walk this table,
// so another action of this sort needs only an entry here.
const std::pair<int, DWORD> kOtherFlags[] = {{CDlgTrigOther::IDC_MAP, TrigMap},
                                             {CDlgTrigOther::IDC_UPLOAD, TrigUpload},
                                             {CDlgTrigOther::IDC_SMS, TrigSms}};

INT_PTR RunSoundList(CWnd* parent) {
    CDlgAudioFileConfig dialog(parent);
    return dialog.DoModal();
}

INT_PTR RunMailText(CWnd* parent) {
    CDlgAddMail dialog(parent);
    return dialog.DoModal();
}

// The chooser works on its own array, and select is changed only when it ends with OK.
INT_PTR RunPopChooser(CWnd* parent, BYTE select[MAX_DEV_SLOTS]) {
    CDlgTrigOtherPopChan chooser(parent);
    std::memcpy(chooser.m_bySelect, select, sizeof chooser.m_bySelect);
    const INT_PTR result = chooser.DoModal();
    if (result == IDOK)
        std::memcpy(select, chooser.m_bySelect, sizeof chooser.m_bySelect);
    return result;
}

// Selects the entry with the data, else position 0; whether the data was found.
bool SelectDataOrFirst(CWnd* dialog, UINT id, LONG data) {
    // Position 0 is selected first because SelectData leaves the old selection when the data is
    // missing. Reading the selection back then tells whether it was found.
    SendMessage(dialog->GetDlgItem(id)->m_hWnd, CB_SETCURSEL, 0, 0);
    SelectData(dialog, id, data);
    return ComboData(dialog, id) == data;
}
} // namespace

// The buttons run their dialogs through these pointers, so replacing one changes it for every
// instance of the tab.
INT_PTR (*CDlgTrigOther::s_pfnRunSoundList)(CWnd*) = RunSoundList;
INT_PTR (*CDlgTrigOther::s_pfnRunMailText)(CWnd*) = RunMailText;
INT_PTR (*CDlgTrigOther::s_pfnRunPopChooser)(CWnd*, BYTE*) = RunPopChooser;

BOOL CDlgTrigOther::OnInitDialog() {
    CDialog::OnInitDialog();
    FillSounds(-1);
    FillMailCameras(0xFF);
    // Exceptions have no map position and are not uploaded; the boxes keep this state whatever
    // source the editor shows later.
    if (m_bExceptionAtCreate) {
        GetDlgItem(IDC_MAP)->EnableWindow(FALSE);
        GetDlgItem(IDC_UPLOAD)->EnableWindow(FALSE);
    }
    for (auto [button, id] :
         {std::pair{&m_btnSound, IDC_SOUND_SET}, {&m_btnMail, IDC_MAIL_SET}, {&m_btnPop, IDC_POPUP_SET}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    return TRUE;
}

// Refills the sounds and selects the one with keepId. It goes by file id because positions shift
// when a sound is added or deleted. If the list cannot be read, the combo stays empty.
void CDlgTrigOther::FillSounds(LONG keepId) {
    SendDlgItemMessage(IDC_SOUND_FILE, CB_RESETCONTENT, 0, 0);
    CToolList sounds;
    if (GetAudioFileList(&sounds) != 0)
        return;
    for (int i = 0; i < sounds.GetCount(); ++i)
        if (const ToolListNode* node = sounds.GetNode(i); node && node->m_pbuf) {
            const auto* r = static_cast<const AudioFileRecord*>(node->m_pbuf);
            AddComboEntry(this, IDC_SOUND_FILE,
                          CString(r->FileName, static_cast<int>(strnlen(r->FileName, sizeof r->FileName))),
                          r->FileID);
        }
    SelectDataOrFirst(this, IDC_SOUND_FILE, keepId);
}

void CDlgTrigOther::FillMailCameras(LONG linked) {
    // "None" and the switched-on cameras, plus the linked camera when it is switched off: it stays
    // the snapshot camera until another is chosen.
    SendDlgItemMessage(IDC_MAIL_CAMERA, CB_RESETCONTENT, 0, 0);
    AddComboEntry(this, IDC_MAIL_CAMERA, "------------", 0xFF);
    for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot)
        if (CameraKept(slot) && (slot == linked || !ConfigOwner().Device(slot).IsDisabled))
            AddComboEntry(this, IDC_MAIL_CAMERA, SourceText({AlarmKindMotion, slot}), slot);
    // A linked value of 0xFF matches the first entry, none. A camera without an entry ends there
    // as well.
    SelectDataOrFirst(this, IDC_MAIL_CAMERA, linked);
}

void CDlgTrigOther::ShowPopNames() {
    // The names of the cameras that pop up: the first four chosen, in slot order.
    CString names;
    int shown = 0;
    // Stops after four names, the same limit and order SaveParameter uses, so the text shows what
    // will be stored.
    for (LONG slot = 0; slot < MAX_DEV_SLOTS && shown < 4; ++slot)
        if (m_byPopChan[slot] && CameraKept(slot)) {
            names += SourceText({AlarmKindMotion, slot}) + ";";
            ++shown;
        }
    SetDlgItemText(IDC_POPUP_NAMES, names);
}

void CDlgTrigOther::ShowParameter(const TrigParam& trig) {
    // Cleared for each source; the cameras of the one shown before must not be saved into this
    // one.
    std::memset(m_byPopChan, 0, sizeof m_byPopChan);
    // Mail: a snapshot camera no longer in use, or a mail that is off, shows no camera.
    const bool mail = (trig.HandleType & TrigMail) != 0;
    CheckDlgButton(IDC_MAIL, mail ? BST_CHECKED : BST_UNCHECKED);
    FillMailCameras(mail && CameraKept(trig.AttachImageIdx) ? LONG(trig.AttachImageIdx) : 0xFF);
    // Pop-up video: the stored cameras that still exist, switched on or off, the names in stored order.
    CString names;
    // Four slots are packed a byte each, lowest first, with 0xFF for an empty place. 0xFFFF0502
    // names the cameras in slots 2 and 5.
    for (BYTE slot : {BYTE(trig.PopChan & 0xFF), BYTE(trig.PopChan >> 8), BYTE(trig.PopChan >> 16),
                      BYTE(DWORD(trig.PopChan) >> 24)})
        if (slot != 0xFF && CameraKept(slot)) {
            names += SourceText({AlarmKindMotion, slot}) + ";";
            m_byPopChan[slot] = 1;
        }
    // With none of the stored cameras left, the pop-up is shown as off whatever the flag says.
    const bool popup = (trig.HandleType & TrigPopup) && !names.IsEmpty();
    CheckDlgButton(IDC_POPUP, popup ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(IDC_POPUP_NAMES, names);
    for (auto [id, bit] : kOtherFlags)
        CheckDlgButton(id, (trig.HandleType & bit) ? BST_CHECKED : BST_UNCHECKED);
    // Sound: a sound whose record was deleted shows the action off.
    const bool sound = (trig.HandleType & TrigSound) && trig.AudioIndex != 0xFF &&
                       SelectDataOrFirst(this, IDC_SOUND_FILE, trig.AudioIndex);
    // Also reached when the action is off and the search was not run, so the selection of the
    // source shown before does not stay.
    if (!sound)
        SendDlgItemMessage(IDC_SOUND_FILE, CB_SETCURSEL, 0, 0);
    CheckDlgButton(IDC_SOUND, sound ? BST_CHECKED : BST_UNCHECKED);
    GetDlgItem(IDC_SOUND_FILE)->EnableWindow(sound);
    GetDlgItem(IDC_MAIL_CAMERA)->EnableWindow(mail);
    GetDlgItem(IDC_POPUP_NAMES)->EnableWindow(popup);
    GetDlgItem(IDC_POPUP_SET)->EnableWindow(popup);
}

// Writes into trig step by step, so a refusal leaves it partly filled. CDlgTrigger::SaveCur passes
// a scratch copy for that reason and drops it on FALSE.
BOOL CDlgTrigOther::SaveParameter(TrigParam& trig) {
    for (auto [id, bit] : kOtherFlags)
        trig.HandleType =
            IsDlgButtonChecked(id) == BST_CHECKED ? (trig.HandleType | bit) : (trig.HandleType & ~bit);
    if (IsDlgButtonChecked(IDC_MAIL) == BST_CHECKED) {
        // A mail needs a mailbox; the flags above are already taken.
        if (!ConfigOwner().Mail().SMTPAdr[0]) {
            InfoBox(1764);
            return FALSE;
        }
        trig.HandleType |= TrigMail;
    } else {
        trig.HandleType &= ~TrigMail;
    }
    const LONG camera = ComboData(this, IDC_MAIL_CAMERA);
    // The camera is written even when the mail is off; 0xFF stands for no snapshot.
    trig.AttachImageIdx = static_cast<WORD>(camera < 0 ? 0xFF : camera);
    // The first four chosen cameras in slot order; a pop-up without a camera is off.
    std::vector<LONG> pop;
    // More than four may be ticked in the chooser, but only four fit. Slots 1, 3, 7, 9 and 12 are
    // stored as 1, 3, 7 and 9.
    for (LONG slot = 0; slot < MAX_DEV_SLOTS && pop.size() < 4; ++slot)
        if (m_byPopChan[slot])
            pop.push_back(slot);
    TrigSetPopupSlots(trig, pop.data(), static_cast<int>(pop.size()));
    const bool popup = IsDlgButtonChecked(IDC_POPUP) == BST_CHECKED && !pop.empty();
    trig.HandleType = popup ? (trig.HandleType | TrigPopup) : (trig.HandleType & ~TrigPopup);
    trig.HandleType = IsDlgButtonChecked(IDC_SOUND) == BST_CHECKED ? (trig.HandleType | TrigSound)
                                                                   : (trig.HandleType & ~TrigSound);
    // An empty sound list has no selection and is stored as 0xFF, which ShowParameter treats as no
    // sound.
    const LONG sound = ComboData(this, IDC_SOUND_FILE);
    trig.AudioIndex = static_cast<WORD>(sound < 0 ? 0xFF : sound);
    return TRUE;
}

void CDlgTrigOther::OnSound() {
    GetDlgItem(IDC_SOUND_FILE)->EnableWindow(IsDlgButtonChecked(IDC_SOUND) == BST_CHECKED);
}

void CDlgTrigOther::OnMail() {
    GetDlgItem(IDC_MAIL_CAMERA)->EnableWindow(IsDlgButtonChecked(IDC_MAIL) == BST_CHECKED);
}

void CDlgTrigOther::OnPopup() {
    const BOOL on = IsDlgButtonChecked(IDC_POPUP) == BST_CHECKED;
    GetDlgItem(IDC_POPUP_NAMES)->EnableWindow(on);
    GetDlgItem(IDC_POPUP_SET)->EnableWindow(on);
    // Ticking it asks for the cameras at once; the choice is kept while it is off.
    if (on)
        OnBtnPopChanSet();
}

void CDlgTrigOther::OnBtnSoundSet() {
    // Remembered by id before the list dialog runs, since refilling the combo clears its
    // selection.
    const LONG keep = ComboData(this, IDC_SOUND_FILE);
    if (s_pfnRunSoundList(this) == IDOK)
        FillSounds(keep);
}

void CDlgTrigOther::OnBtnMailSet() {
    s_pfnRunMailText(this);
}

void CDlgTrigOther::OnBtnPopChanSet() {
    BYTE select[MAX_DEV_SLOTS];
    // The chooser gets a copy, so cancelling it leaves the tab's own choice as it was.
    std::memcpy(select, m_byPopChan, sizeof select);
    if (s_pfnRunPopChooser(this, select) != IDOK)
        return;
    std::memcpy(m_byPopChan, select, sizeof m_byPopChan);
    ShowPopNames();
}

// ---- pop-up camera chooser ----

BEGIN_MESSAGE_MAP(CDlgTrigOtherPopChan, CDlgUI)
ON_BN_CLICKED(CDlgTrigOtherPopChan::IDC_OK, OnBtnOk)
ON_BN_CLICKED(CDlgTrigOtherPopChan::IDC_CANCEL, OnBtnCancel)
END_MESSAGE_MAP()

BOOL CDlgTrigOtherPopChan::OnInitDialog() {
    CDlgUI::OnInitDialog();
    PrepareCheckList(m_list, m_ticks, this, IDC_LIST);
    m_list.SetBkColor(RGB(220, 220, 220));
    m_list.SetTextBkColor(RGB(220, 220, 220));
    FillCheckList(m_list, CameraRows());
    // The array is indexed by slot, which is the item data; the row number would hit the wrong
    // camera as soon as a slot is skipped.
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        SetCheckRow(m_list, row, m_bySelect[m_list.GetItemData(row)] != 0);
    for (auto [button, id] : {std::pair{&m_btnOk, IDC_OK}, {&m_btnCancel, IDC_CANCEL}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    return TRUE;
}

void CDlgTrigOtherPopChan::OnOK() {
    // Only the listed cameras change; any number may be chosen.
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        m_bySelect[m_list.GetItemData(row)] = CheckRow(m_list, row) ? 1 : 0;
    EndDialog(IDOK);
}

BOOL CDlgTrigOtherPopChan::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

// ---- copy dialog ----

const std::pair<int, DWORD> CDlgTrigCopy::kOptions[9] = {
    {1462, TrigRecord}, {1463, TrigPtz}, {1467, TrigSound},  {1468, TrigMail}, {1465, TrigRelay},
    {1464, TrigPopup},  {1466, TrigMap}, {1670, TrigUpload}, {1469, TrigSms},
};

BEGIN_MESSAGE_MAP(CDlgTrigCopy, CDlgUI)
ON_BN_CLICKED(IDC_ALL, OnAll)
ON_BN_CLICKED(IDC_NONE, OnNone)
END_MESSAGE_MAP()

BOOL CDlgTrigCopy::OnInitDialog() {
    CDlgUI::OnInitDialog();
    PrepareCheckList(m_list, m_ticks, this, IDC_LIST);
    const int ids[4] = {IDOK, IDCANCEL, IDC_ALL, IDC_NONE};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i].SubclassDlgItem(ids[i], this);
        SkinDialogButton(m_buttons[i]);
    }
    // Kind 1 is an alarm input, 2 to 4 are the camera alarms and 5 stands for all exceptions. The
    // clamp keeps both the title, 1059 to 1063, and the choice of rows in range.
    const int kind = std::clamp(m_nSourceKind, 1, 5);
    SetWindowText(SystemText(1058 + kind));
    std::vector<std::pair<CString, LONG>> rows;
    if (kind == 1) {
        for (LONG i = 0; i < MAX_ALARM_INPUTS; ++i)
            if (AlarmSourceExists({AlarmKindInput, i}))
                rows.push_back({SourceText({AlarmKindInput, i}), i});
    } else if (kind == 5) {
        // Exceptions are listed by position, and OnOK turns the position back into a kind with
        // ExceptionKindAt.
        for (LONG e = 0; e < MAX_EXCEPTIONS; ++e) {
            const AlarmSource s{ExceptionKindAt(e), e};
            if (AlarmSourceExists(s))
                rows.push_back({SourceText(s), e});
        }
    } else {
        rows = CameraRows();
    }
    FillCheckList(m_list, rows);
    // The PTZ linkage is not copied; exceptions copy neither guard time, recording nor alarm outputs.
    GetDlgItem(1463)->EnableWindow(FALSE);
    if (kind == 5)
        for (int id : {int(IDC_GUARD), 1462, 1465})
            GetDlgItem(id)->EnableWindow(FALSE);
    return TRUE;
}

// Leaves the choice in m_targets, m_dwCopyFlags and m_bCopyGuard for the editor to act on; nothing
// is copied here.
void CDlgTrigCopy::OnOK() {
    const int kind = std::clamp(m_nSourceKind, 1, 5);
    m_dwCopyFlags = 0;
    // A disabled box does not count even if it is ticked, which keeps PTZ out, and recording and
    // relays for exceptions.
    for (auto [id, bit] : kOptions)
        if (GetDlgItem(id)->IsWindowEnabled() && IsDlgButtonChecked(id) == BST_CHECKED)
            m_dwCopyFlags |= bit;
    m_bCopyGuard = GetDlgItem(IDC_GUARD)->IsWindowEnabled() && IsDlgButtonChecked(IDC_GUARD) == BST_CHECKED;
    m_targets.clear();
    // Except for exceptions, the targets have the source's own kind, so a motion linkage goes to
    // the motion alarms of the chosen cameras and not to their other alarms.
    for (LONG index : CheckedData(m_list)) {
        if (kind == 5)
            m_targets.push_back({ExceptionKindAt(index), index});
        else
            m_targets.push_back({kind, index});
    }
    EndDialog(IDOK);
}

void CDlgTrigCopy::OnAll() {
    CheckAll(m_list, true);
}

void CDlgTrigCopy::OnNone() {
    CheckAll(m_list, false);
}

BOOL CDlgTrigCopy::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

// ---- the editor ----

BEGIN_MESSAGE_MAP(CDlgTrigger, CDlgUI)
ON_BN_CLICKED(IDC_APPLY, OnApply)
ON_CBN_SELCHANGE(IDC_SRCTYPE, OnSelSrcType)
ON_CBN_SELCHANGE(IDC_CHANNEL, OnSelChannel)
ON_CBN_SELCHANGE(IDC_SUBTYPE, OnSelSubType)
ON_CONTROL_RANGE(BN_CLICKED, IDC_TAB_REC, IDC_TAB_OTHER, OnTab)
ON_BN_CLICKED(IDC_TAB_GUARD, OnTabGuard)
ON_BN_CLICKED(IDC_TAB_PTZ, OnTabPtz)
ON_BN_CLICKED(IDC_COPYTO, OnCopyTo)
ON_BN_CLICKED(IDC_AREA, OnArea)
ON_NOTIFY(TCN_SELCHANGE, IDC_TAB, OnSelChangeTab)
END_MESSAGE_MAP()

INT_PTR (*CDlgTrigger::s_pfnEditMotion)(CWnd*, LONG, MoveDetectCfg&) = nullptr;
INT_PTR (*CDlgTrigger::s_pfnEditTamper)(CWnd*, LONG, ShelterDetectCfg&) = nullptr;

namespace {
// The source types of the editor's first combo: 0 alarm input, 1 channel alarm, 2 exception.
int SourceType(LONG kind) {
    return kind == AlarmKindInput ? 0 : IsExceptionKind(kind) ? 2 : 1;
}

// A new working copy of a source: its switch, linkage and, for a camera, its detection settings.
TrigSrcItem NewItem(const AlarmSource& s) {
    TrigSrcItem item;
    item.source = s;
    item.enable = AlarmSourceEnabled(s) ? 1 : 0;
    item.trig = AlarmSourceTrig(s);
    // Other kinds have no detection area, and their index need not be a camera slot, so Device is
    // not asked for them.
    if (s.kind == AlarmKindMotion || s.kind == AlarmKindTamper) {
        const NvrDevRecord dev = ConfigOwner().Device(s.index);
        item.motion = dev.Camera.Param.MoveDetect;
        item.tamper = dev.Camera.Param.ShelterDetect;
    }
    return item;
}
} // namespace

BOOL CDlgTrigger::OnInitDialog() {
    CDlgUI::OnInitDialog();
    if (!m_bModify)
        SetWindowText(SystemText(1178));
    m_items.clear();
    // Modify mode offers every switched-on source of the modified one's group, the modified one
    // first among them.
    std::vector<AlarmSource> sources = m_bModify ? std::vector<AlarmSource>{m_modify} : m_added;
    if (m_bModify)
        for (const AlarmSource& s : AllAlarmSources())
            if (!(s == m_modify) && SourceType(s.kind) == SourceType(m_modify.kind) && AlarmSourceEnabled(s))
                sources.push_back(s);
    for (const AlarmSource& s : sources) {
        // A source may have been removed since it was chosen; it is left out rather than edited.
        if (!AlarmSourceExists(s))
            continue;
        TrigSrcItem item = NewItem(s);
        if (!m_bModify) {
            // A new camera alarm pops its own camera up and marks the map; a motion source records
            // itself. Alarm inputs and exceptions switch on with their linkage as stored.
            item.enable = 1;
            // Relies on the camera alarm kinds lying together from AlarmKindVideoLoss to
            // AlarmKindTamper.
            if (s.kind >= AlarmKindVideoLoss && s.kind <= AlarmKindTamper) {
                item.trig.HandleType |= TrigPopup | TrigMap;
                // Replaces whatever pop-up cameras were stored with this source's own.
                const LONG own = s.index;
                TrigSetPopupSlots(item.trig, &own, 1);
            }
            if (s.kind == AlarmKindMotion) {
                item.trig.HandleType |= TrigRecord;
                item.trig.RecordChannel[s.index / 32] |= 1u << (s.index % 32);
            }
            // Worked out last, because it depends on the actions just switched on.
            item.trig.EnableHandle = TrigEnableHandle(item.trig);
        }
        m_items.push_back(item);
    }
    m_tab.SubclassDlgItem(IDC_TAB, this);
    CRect area;
    GetDlgItem(IDC_PAGE_AREA)->GetWindowRect(&area);
    ScreenToClient(&area);
    // Has to be set before the tabs are created, as CDlgTrigOther::OnInitDialog reads it to
    // disable the map and upload boxes.
    m_dlgOther.m_bExceptionAtCreate = !m_items.empty() && IsExceptionKind(m_items[0].source.kind);
    // All five tabs are created up front over the same area. SelectItem fills their controls, so
    // they must exist before it runs.
    for (CTrigTab* tab : Tabs()) {
        tab->Create(this);
        tab->MoveWindow(&area, FALSE);
    }
    // Positions 3 to 7 are the tab buttons in the order of Tabs(); ShowTab finds a tab's button by
    // adding 3.
    const int ids[10] = {IDOK,        IDCANCEL,      IDC_APPLY,     IDC_TAB_GUARD, IDC_TAB_REC,
                         IDC_TAB_PTZ, IDC_TAB_RELAY, IDC_TAB_OTHER, IDC_COPYTO,    IDC_AREA};
    for (int i = 0; i < 10; ++i) {
        m_buttons[i].SubclassDlgItem(ids[i], this);
        SkinDialogButton(m_buttons[i]);
    }
    FillSourceCombos(m_items.empty() ? -1 : 0);
    SelectItem(m_items.empty() ? -1 : 0);
    return TRUE;
}

// Finds a working copy by source type and index, or gives -1. The kind matters only for camera
// alarms, where one camera can have several; a negative kind accepts the first of them.
int CDlgTrigger::FindItem(int type, LONG index, LONG kind) const {
    for (size_t i = 0; i < m_items.size(); ++i) {
        const AlarmSource& s = m_items[i].source;
        if (SourceType(s.kind) == type && s.index == index && (type != 1 || kind < 0 || s.kind == kind))
            return static_cast<int>(i);
    }
    return -1;
}

// Rebuilds the three combos so that they show the given item. It leaves m_nCur alone, so it can
// also put the combos back after a refused change. With -1 only the type combo is filled.
void CDlgTrigger::FillSourceCombos(int item) {
    SendDlgItemMessage(IDC_SRCTYPE, CB_RESETCONTENT, 0, 0);
    static const UINT typeTexts[3] = {1287, 1342, 1224};
    // A type without a single source in m_items is not offered.
    for (int type = 0; type < 3; ++type)
        if (std::any_of(m_items.begin(), m_items.end(),
                        [&](const TrigSrcItem& i) { return SourceType(i.source.kind) == type; }))
            AddComboEntry(this, IDC_SRCTYPE, SystemText(typeTexts[type]), type);
    if (item < 0)
        return;
    const AlarmSource& cur = m_items[item].source;
    const int type = SourceType(cur.kind);
    SelectData(this, IDC_SRCTYPE, type);
    static const UINT labels[3] = {1064, 1244, 1243};
    SetDlgItemText(IDC_CHANNEL_LABEL, SystemText(labels[type]));
    SendDlgItemMessage(IDC_CHANNEL, CB_RESETCONTENT, 0, 0);
    // The sources of the type in index order (inputs, camera slots, exception positions).
    std::vector<LONG> listed;
    // A camera with motion, tamper and video loss has three items but must appear once, so indexes
    // already listed are skipped.
    for (const TrigSrcItem& i : m_items)
        if (SourceType(i.source.kind) == type &&
            std::find(listed.begin(), listed.end(), i.source.index) == listed.end())
            listed.push_back(i.source.index);
    std::sort(listed.begin(), listed.end());
    for (LONG index : listed) {
        const AlarmSource& s = m_items[static_cast<size_t>(FindItem(type, index, -1))].source;
        // A camera is named through its motion source whatever alarm it is listed for, so its name
        // is the same throughout.
        AddComboEntry(this, IDC_CHANNEL, SourceText({type == 1 ? AlarmKindMotion : s.kind, index}), index);
    }
    SelectData(this, IDC_CHANNEL, cur.index);
    SendDlgItemMessage(IDC_SUBTYPE, CB_RESETCONTENT, 0, 0);
    if (type == 1) {
        // Only the alarms this camera really has among the items are offered.
        for (LONG kind : {AlarmKindVideoLoss, AlarmKindMotion, AlarmKindTamper})
            if (FindItem(1, cur.index, kind) >= 0)
                AddComboEntry(this, IDC_SUBTYPE,
                              SystemText(kind == AlarmKindVideoLoss ? 1288
                                         : kind == AlarmKindMotion  ? 1289
                                                                    : 1219),
                              kind);
        SelectData(this, IDC_SUBTYPE, cur.kind);
    }
    for (UINT id : {UINT(IDC_SUBTYPE), UINT(IDC_SUBTYPE_LABEL)})
        GetDlgItem(id)->ShowWindow(type == 1 ? SW_SHOW : SW_HIDE);
    const bool area = cur.kind == AlarmKindMotion || cur.kind == AlarmKindTamper;
    GetDlgItem(IDC_AREA)->ShowWindow(area ? SW_SHOW : SW_HIDE);
}

// Changes to another item, or puts the combos back when the choice leads nowhere or to the item
// already shown.
void CDlgTrigger::ChooseItem(int item) {
    if (item < 0 || item == m_nCur) {
        FillSourceCombos(m_nCur);
        return;
    }
    // The current source's tabs are taken first; a refusal keeps it current.
    if (!SaveCur()) {
        FillSourceCombos(m_nCur);
        return;
    }
    // Comes after SaveCur, since the current item has to be complete before the tabs are filled
    // with the next.
    FillSourceCombos(item);
    SelectItem(item);
}

void CDlgTrigger::OnSelSrcType() {
    const int type = static_cast<int>(ComboData(this, IDC_SRCTYPE));
    int item = -1;
    // The first item of the chosen type is taken, in the order of m_items.
    for (size_t i = 0; i < m_items.size() && item < 0; ++i)
        if (SourceType(m_items[i].source.kind) == type)
            item = static_cast<int>(i);
    ChooseItem(item);
}

void CDlgTrigger::OnSubTypeOrChannel() {
    const int type = static_cast<int>(ComboData(this, IDC_SRCTYPE));
    const LONG index = ComboData(this, IDC_CHANNEL);
    // The alarm combo counts only for cameras; for other types it is hidden, and -1 accepts any
    // kind.
    const LONG kind = type == 1 ? ComboData(this, IDC_SUBTYPE) : -1;
    int item = FindItem(type, index, kind);
    if (item < 0)
        item = FindItem(type, index, -1); // another camera without the shown kind: its first kind
    ChooseItem(item);
}

std::array<CTrigTab*, 5> CDlgTrigger::Tabs() {
    // This order is the tab number used everywhere: 0 guard, 1 record, 2 PTZ, 3 relay, 4 other.
    return {&m_dlgGuard, &m_dlgRec, &m_dlgPTZ, &m_dlgRelayOut, &m_dlgOther};
}

void CDlgTrigger::ShowTab(int tab) {
    // Exceptions have no guard, record or PTZ tab.
    const bool exception = m_nCur >= 0 && IsExceptionKind(m_items[m_nCur].source.kind);
    if (exception && tab < 3)
        tab = 3;
    // Buttons 3 to 5 belong to the guard, record and PTZ tabs, the ones exceptions do not have.
    for (int i = 3; i <= 5; ++i)
        m_buttons[i].ShowWindow(exception ? SW_HIDE : SW_SHOW);
    const auto tabs = Tabs();
    for (int i = 0; i < 5; ++i) {
        tabs[i]->ShowWindow(i == tab ? SW_SHOW : SW_HIDE);
        m_buttons[3 + i].SetStateColor(CButtonST::BTNST_COLOR_BK_OUT,
                                       i == tab ? RGB(0x4E, 0x6A, 0x8C) : RGB(0x3A, 0x36, 0x34), TRUE);
    }
}

// Makes an item current and fills the tabs from it. Whatever the tabs held is overwritten, so
// ChooseItem calls SaveCur beforehand.
void CDlgTrigger::SelectItem(int item) {
    m_nCur = item;
    if (item < 0)
        return;
    const AlarmSource& s = m_items[item].source;
    // A motion source must not move its own camera. Other sources have no such limit and pass -1,
    // which matches no slot.
    m_dlgPTZ.m_nForbidSlot = s.kind == AlarmKindMotion ? static_cast<int>(s.index) : -1;
    for (CTrigTab* tab : Tabs())
        tab->ShowParameter(m_items[item].trig);
    // For an exception ShowTab turns this into the relay tab.
    ShowTab(0);
}

BOOL CDlgTrigger::SaveCur() {
    if (m_nCur < 0)
        return TRUE;
    // The tabs write into a copy, and m_items receives it only when all of them have accepted, so
    // a refusal leaves the item as it was.
    TrigParam trig = m_items[m_nCur].trig;
    const bool exception = IsExceptionKind(m_items[m_nCur].source.kind);
    // For exceptions the guard, record and PTZ tabs are skipped: their stored parts stay as they
    // are, and a refusal could not be put right on a hidden tab.
    for (CTrigTab* tab : Tabs())
        if ((!exception || (tab != &m_dlgGuard && tab != &m_dlgRec && tab != &m_dlgPTZ)) &&
            !tab->SaveParameter(trig))
            return FALSE;
    trig.EnableHandle = TrigEnableHandle(trig);
    m_items[m_nCur].trig = trig;
    return TRUE;
}

// IDC_TAB_OTHER must follow IDC_TAB_RELAY directly, so that the difference is 1 and leads to tab
// 4.
void CDlgTrigger::OnTab(UINT id) {
    // Record, then (after the PTZ tab) alarm output and other.
    ShowTab(id == IDC_TAB_REC ? 1 : 3 + static_cast<int>(id - IDC_TAB_RELAY));
}

void CDlgTrigger::OnTabPtz() {
    ShowTab(2);
}

void CDlgTrigger::OnTabGuard() {
    ShowTab(0);
}

// Stores every working copy, changed or not. A failure is counted but does not stop the rest, so
// some sources may be stored even when the result is FALSE.
BOOL CDlgTrigger::SaveAll() {
    m_nFailed = 0;
    bool refused = false;
    for (const TrigSrcItem& item : m_items) {
        bool pushFailed = false;
        // The detection area is written only if it was edited, and only after the source itself
        // was stored.
        if (StoreAlarmSource(item.source, item.enable, item.trig) < 0 ||
            (item.areaEdited && StoreAlarmSourceArea(item.source, item.motion, item.tamper, &pushFailed) < 0))
            ++m_nFailed;
        refused = refused || pushFailed;
    }
    if (m_nFailed) {
        InfoBox(1725);
        return FALSE;
    }
    // Stored, but the camera keeps its old area until it takes the settings again.
    if (refused)
        InfoBox(1727);
    return TRUE;
}

void CDlgTrigger::OnArea() {
    if (m_nCur < 0)
        return;
    // A reference, so the area dialog edits the working copy directly. SaveAll stores it later
    // because of areaEdited.
    TrigSrcItem& item = m_items[m_nCur];
    const LONG slot = item.source.index;
    // Without an installed editor function the button does nothing.
    if (item.source.kind == AlarmKindMotion && s_pfnEditMotion) {
        if (s_pfnEditMotion(this, slot, item.motion) == IDOK)
            item.areaEdited = true;
    } else if (item.source.kind == AlarmKindTamper && s_pfnEditTamper) {
        // The tamper level is the source's switch: level 0 switches it off.
        if (s_pfnEditTamper(this, slot, item.tamper) == IDOK) {
            item.areaEdited = true;
            item.enable = item.tamper.EnableHideAlarm ? 1 : 0;
        }
    }
}

// Copies parts of the current linkage to other sources. Only the working copies change, so
// cancelling the editor still discards it.
void CDlgTrigger::CopyToSources(const std::vector<AlarmSource>& targets, DWORD parts, bool guard) {
    if (m_nCur < 0)
        return;
    // Taken by value: the push_back below may move the elements of m_items, and a reference into
    // it would then dangle.
    const TrigSrcItem cur = m_items[m_nCur];
    for (const AlarmSource& target : targets) {
        if (target == cur.source || !AlarmSourceExists(target))
            continue;
        auto it = std::find_if(m_items.begin(), m_items.end(),
                               [&](const TrigSrcItem& item) { return item.source == target; });
        // A target that is not being edited yet joins the items, so that SaveAll stores it too.
        if (it == m_items.end()) {
            m_items.push_back(NewItem(target));
            // The push_back may have invalidated the iterator, so it is taken anew from the last
            // element.
            it = m_items.end() - 1;
        }
        // The copy is acted on: its EnableHandle follows its actions, and it takes the switch.
        CopyTrigParts(&it->trig, cur.trig, parts, guard);
        it->enable = cur.enable;
    }
    // Items may have been added, and the combos have to offer them; the current one stays
    // selected.
    FillSourceCombos(m_nCur);
}

void CDlgTrigger::OnCopyTo() {
    // Saved first, so that the copy takes what the tabs show now and not the state in which the
    // source was opened.
    if (m_nCur < 0 || !SaveCur())
        return;
    const AlarmSource cur = m_items[m_nCur].source;
    CDlgTrigCopy copy;
    copy.m_pParentWnd = this; // owned by the editor, which it disables while it runs
    copy.m_nSourceKind = IsExceptionKind(cur.kind) ? 5 : static_cast<int>(cur.kind);
    if (copy.DoModal() != IDOK)
        return;
    CopyToSources(copy.m_targets, copy.m_dwCopyFlags, copy.m_bCopyGuard != FALSE);
}

void CDlgTrigger::OnOK() {
    // Stays open when a tab refuses or storing fails, so nothing typed is lost.
    if (!SaveCur() || !SaveAll())
        return;
    EndDialog(IDOK);
}

void CDlgTrigger::OnApply() {
    if (!SaveCur())
        return;
    if (SaveAll())
        m_bApplied = TRUE;
}

void CDlgTrigger::OnCancel() {
    // Drops the working copies. What an earlier Apply has stored stays stored.
    EndDialog(IDCANCEL);
}

BOOL CDlgTrigger::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
