/*
 * Edits the recording plans of the cameras and lists the cameras that have one. The page part
 * shows one row per scheduled slot and opens the editor for adding or modifying, then rebuilds its
 * list. The editor takes copies of each wanted slot's plan, stream and motion settings when it
 * opens; its handlers change those copies, and SaveSchedule hands the differences to the
 * configuration owner. One grid serves both a channel's own plan and a shared template, so the
 * screen has to be stored into the copies before another channel or mode is shown.
 */
#include "config/device/rec_sched.h"

#include "config/device/copy_to.h"
#include "config/device/rec_template.h"
#include "config/device/stream_dlg.h"
#include "config/system/cfg_center.h"
#include "page_kit.h"
#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "db/database.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "liveview/editors/area_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr COLORREF kPageBack = RGB(0xC0, 0xC0, 0xC0);
// The open editor, set in OnInitDialog and cleared in OnDestroy. The grid's callback is a plain
// function without a dialog argument and finds its dialog through this pointer.
CDlgCfgRecSchedule* g_pDlgCfgRecSchedule = nullptr;

// Text from a fixed-size record field. The length stops at the first zero byte or at the end of
// the field, so a name that fills the whole array without a terminator is not read past its end.
CString Field(const char* text, size_t size) {
    return CString(text, static_cast<int>(strnlen(text, size)));
}

// The default runner behind the s_pfnRun pointers below. Handlers open their dialogs through those
// pointers, so the way a dialog is run can be replaced without touching the handlers.
template <class Dialog> INT_PTR RunModal(Dialog& dialog) {
    return dialog.DoModal();
}

} // namespace

// ---- schedule editor ----

INT_PTR (*CDlgCfgRecSchedule::s_pfnRunStream)(CDlgConfigCamStream&) = &RunModal<CDlgConfigCamStream>;
INT_PTR (*CDlgCfgRecSchedule::s_pfnRunCopy)(CDlgCopy&) = &RunModal<CDlgCopy>;
INT_PTR (*CDlgCfgRecSchedule::s_pfnRunArea)(CDlgSetArea&) = &RunModal<CDlgSetArea>;
// Belongs to the page, but the editor's OnEditTemplate runs the template dialog through the same
// pointer.
INT_PTR (*CDlgCfgRecord::s_pfnRunTemplates)(CDlgRecTemplate&) = &RunModal<CDlgRecTemplate>;

BEGIN_MESSAGE_MAP(CDlgCfgRecSchedule, CDlgUI)
ON_BN_CLICKED(CDlgCfgRecSchedule::IDC_APPLY, OnApply)
ON_BN_CLICKED(CDlgCfgRecSchedule::IDC_PAINT_SCHEDULED, OnPaintScheduled)
ON_BN_CLICKED(CDlgCfgRecSchedule::IDC_PAINT_MOTION, OnPaintMotion)
ON_BN_CLICKED(CDlgCfgRecSchedule::IDC_DELETE, OnDeleteSegment)
ON_BN_CLICKED(CDlgCfgRecSchedule::IDC_DELETE_ALL, OnDeleteAll)
ON_BN_CLICKED(CDlgCfgRecSchedule::IDC_STREAM_PARAM, OnStreamParam)
ON_BN_CLICKED(CDlgCfgRecSchedule::IDC_COPY_TO, OnCopyTo)
ON_BN_CLICKED(CDlgCfgRecSchedule::IDC_COPY_DAY, OnCopyDay)
ON_CBN_SELCHANGE(CDlgCfgRecSchedule::IDC_CHANNEL, OnChannelChanged)
ON_CBN_SELCHANGE(CDlgCfgRecSchedule::IDC_MODE, OnModeChanged)
ON_CBN_SELCHANGE(CDlgCfgRecSchedule::IDC_TEMPLATE, OnTemplateChanged)
ON_BN_CLICKED(CDlgCfgRecSchedule::IDC_EDIT_TEMPLATE, OnEditTemplate)
ON_BN_CLICKED(CDlgCfgRecSchedule::IDC_MOTION_AREA, OnMotionArea)
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CDlgCfgRecSchedule::OnInitDialog() {
    // The base call comes first, as the controls have to exist before they can be subclassed
    // below.
    CDlgUI::OnInitDialog();
    g_pDlgCfgRecSchedule = this;
    for (auto [button, id] : {std::pair{&m_btnOk, int(IDOK)},
                              {&m_btnCancel, int(IDCANCEL)},
                              {&m_btnApply, int(IDC_APPLY)},
                              {&m_btnScheduled, int(IDC_PAINT_SCHEDULED)},
                              {&m_btnMotion, int(IDC_PAINT_MOTION)},
                              {&m_btnDelete, int(IDC_DELETE)},
                              {&m_btnDeleteAll, int(IDC_DELETE_ALL)},
                              {&m_btnStream, int(IDC_STREAM_PARAM)},
                              {&m_btnCopyTo, int(IDC_COPY_TO)},
                              {&m_btnMotionArea, int(IDC_MOTION_AREA)},
                              {&m_btnEditTemplate, int(IDC_EDIT_TEMPLATE)},
                              {&m_btnCopyDay, int(IDC_COPY_DAY)}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    m_grid.SubclassDlgItem(IDC_GRID, this);
    // Paint type 1 is scheduled recording and 2 is motion recording, the same numbers that
    // OnPaintScheduled and OnPaintMotion set.
    m_grid.SetPaintMode(0);
    m_grid.SetPaintType(1);
    m_grid.SetNotifyCallback(&CDlgCfgRecSchedule::OnGridNotify);
    SetWindowText(SystemText(m_nEditMode == 0 ? 1171 : 1172));
    m_editPre.SubclassDlgItem(IDC_PRE_RECORD, this);
    m_editPost.SubclassDlgItem(IDC_POST_RECORD, this);
    // Two digits still let 99 be typed where 30 is the highest pre-record time, so
    // StoreCustomSchedule checks the value again.
    m_editPre.SetLimitText(2);
    m_editPost.SetLimitText(3);
    SetUpTimeSpin(m_spinPre, this, IDC_PRE_SPIN, &m_editPre, 30);
    SetUpTimeSpin(m_spinPost, this, IDC_POST_SPIN, &m_editPost, 999);
    m_editPre.SetTipText(SystemText(1913));
    m_editPost.SetTipText(SystemText(1914));
    FillDayCopyLists(this, IDC_COPY_FROM, IDC_COPY_DAY_TO);
    m_brScheduled.CreateSolidBrush(RGB(105, 176, 254));
    m_brMotion.CreateSolidBrush(RGB(254, 216, 45));
    // The order of the two entries is their meaning: index 0 is the channel's own plan, index 1 a
    // template. ShowChannel and OnModeChanged rely on it.
    for (UINT text : {1055u, 1338u})
        SendDlgItemMessage(IDC_MODE, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(static_cast<LPCSTR>(SystemText(text))));
    // The template list has to be filled before ShowChannel selects an entry in it.
    FillTemplates();
    // Three parallel lists: entry i of each belongs to the same slot, so entries are added to all
    // three together. The channel box uses the same index, which needs it to keep the order of
    // insertion.
    m_plans.clear();
    m_compress.clear();
    m_motion.clear();
    for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        const NvrDevRecord s = ConfigOwner().Device(slot);
        // Modify: every scheduled channel, so that the operator can go from one to the next.
        const bool wanted = m_nEditMode == 0
                                ? m_bAddChannel[slot] != 0
                                : slot == m_nEditChannel || s.Camera.Param.RecSched.IsRecord != 0;
        // A disabled channel is not scheduled from here.
        if (!s.IsUsed || s.IsDisabled || !wanted)
            continue;
        m_plans.push_back({slot, s.Camera.Param.RecSched});
        m_compress.push_back(s.Camera.Param.Compress);
        m_motion.push_back(s.Camera.Param.MoveDetect);
        // Every channel being added gets a plan of its own, shown or not.
        if (m_nEditMode == 0) {
            // These changes are in the copy alone. Saving then finds a plan that differs from a
            // stored one without recording and stores it; the segments and times start from what
            // the slot had. Index -1 means no template.
            m_plans.back().second.IsRecord = 1;
            m_plans.back().second.TemplateIndex = -1;
        }
        const int item =
            static_cast<int>(SendDlgItemMessage(IDC_CHANNEL, CB_ADDSTRING, 0,
                                                reinterpret_cast<LPARAM>(static_cast<LPCSTR>(Field(
                                                    s.Camera.CameraName, sizeof s.Camera.CameraName)))));
        SendDlgItemMessage(IDC_CHANNEL, CB_SETITEMDATA, item, slot);
    }
    // With no plans m_nCurSel has nothing to point at, so the dialog stops here, and the handlers
    // that index the lists check for this case themselves.
    if (m_plans.empty()) {
        // Without a channel nothing may act on one.
        for (int id : {int(IDOK), int(IDC_APPLY), int(IDC_STREAM_PARAM), int(IDC_COPY_TO),
                       int(IDC_MOTION_AREA), int(IDC_EDIT_TEMPLATE), int(IDC_TEMPLATE)})
            GetDlgItem(id)->EnableWindow(FALSE);
        EnableCustom(FALSE);
        return TRUE;
    }
    // Stays 0 when channels are being added, or when the channel to edit was left out by the loop
    // above, for instance because it is disabled.
    int first = 0;
    for (size_t i = 0; i < m_plans.size(); ++i)
        if (m_nEditMode != 0 && m_plans[i].first == m_nEditChannel)
            first = static_cast<int>(i);
    ShowChannel(first);
    return TRUE;
}

void CDlgCfgRecSchedule::OnDestroy() {
    // Cleared only while it still points here, so that destroying one editor does not cut off
    // another that has registered since.
    if (g_pDlgCfgRecSchedule == this)
        g_pDlgCfgRecSchedule = nullptr;
    CDlgUI::OnDestroy();
}

// Loads entry `index` of the copies into the controls. It stores nothing, so whoever leaves a
// channel calls StoreShown first; an index out of range, such as the -1 of an empty selection,
// changes nothing.
void CDlgCfgRecSchedule::ShowChannel(int index) {
    if (index < 0 || index >= static_cast<int>(m_plans.size()))
        return;
    // Set before SwitchMode, which reads the plan of the current entry.
    m_nCurSel = index;
    const RecSchedInfo& plan = m_plans[index].second;
    SendDlgItemMessage(IDC_CHANNEL, CB_SETCURSEL, index, 0);
    const LONG t = plan.TemplateIndex;
    // An index outside the template table counts as the channel's own plan: -1 gives custom mode
    // with template 0 preselected, while 0 gives template mode with the first template.
    m_bTemplate = t >= 0 && t < MAX_SCHED_TEMPLATES;
    m_nTemplateSel = m_bTemplate ? static_cast<int>(t) : 0;
    SendDlgItemMessage(IDC_TEMPLATE, CB_SETCURSEL, m_nTemplateSel, 0);
    SendDlgItemMessage(IDC_MODE, CB_SETCURSEL, m_bTemplate ? 1 : 0, 0);
    // Selecting an entry by message sends no change notification, so OnModeChanged does not run
    // and the controls are switched directly.
    SwitchMode(m_bTemplate ? 1 : 0);
}

// Shows the controls of one mode and loads its data, 0 for the channel's own plan and anything
// else for the selected template. The grid is overwritten either way, so unsaved drawing must
// already be in m_plans.
void CDlgCfgRecSchedule::SwitchMode(int mode) {
    EnableCustom(mode == 0);
    if (mode != 0) {
        ShowTemplate(m_nTemplateSel);
        return;
    }
    // The channel's own plan, kept while a template was shown.
    const RecSchedInfo& plan = m_plans[m_nCurSel].second;
    // Seven days with eight segments each, passed to the grid as one flat block starting at the
    // first element.
    SCHEDULE_SEGMENT grid[7][8];
    PlanToGrid(plan.Sched, grid);
    m_grid.ClearAll();
    m_grid.SetSchedule(&grid[0][0]);
    // A negative stored time is shown as 0; cast straight to unsigned, -1 would appear as
    // 4294967295.
    SetDlgItemInt(IDC_PRE_RECORD, static_cast<UINT>(std::max<LONG>(plan.PreRecordTime, 0)), FALSE);
    SetDlgItemInt(IDC_POST_RECORD, static_cast<UINT>(std::max<LONG>(plan.PostRecordTime, 0)), FALSE);
}

// Display only. The template's times go to their own pair of controls, but its segments go to the
// grid shared with the custom plan.
void CDlgCfgRecSchedule::ShowTemplate(int index) {
    if (index < 0 || index >= MAX_SCHED_TEMPLATES)
        return;
    const RecSchedTemplateInfo& t = theApp.m_SchedTemplate[index];
    SCHEDULE_SEGMENT grid[7][8];
    PlanToGrid(t.Sched, grid);
    m_grid.ClearAll();
    m_grid.SetSchedule(&grid[0][0]);
    SetDlgItemInt(IDC_TPL_PRE_RECORD, static_cast<UINT>(std::max<LONG>(t.PreRecordTime, 0)), FALSE);
    SetDlgItemInt(IDC_TPL_POST_RECORD, static_cast<UINT>(std::max<LONG>(t.PostRecordTime, 0)), FALSE);
}

// Switches between two groups of controls, one shown while the other is hidden. The grid is in
// neither group: it stays visible for a template too, but disabled, so that a shared template
// cannot be drawn on from here.
void CDlgCfgRecSchedule::EnableCustom(BOOL custom) {
    for (int id :
         {int(IDC_PRE_RECORD), int(IDC_POST_RECORD), int(IDC_PRE_SPIN), int(IDC_POST_SPIN), int(IDC_GRID)})
        GetDlgItem(id)->EnableWindow(custom);
    for (int id : {int(IDC_DELETE), int(IDC_DELETE_ALL), int(IDC_PAINT_MOTION), int(IDC_PAINT_SCHEDULED),
                   int(IDC_PRE_LABEL), int(IDC_POST_LABEL), int(IDC_PRE_RECORD), int(IDC_POST_RECORD),
                   int(IDC_PRE_SPIN), int(IDC_POST_SPIN), int(IDC_COPY_FROM), int(IDC_COPY_DAY_TO),
                   int(IDC_COPY_DAY), int(IDC_COPY_FROM_LABEL), int(IDC_COPY_DAY_TO_LABEL)})
        GetDlgItem(id)->ShowWindow(custom ? SW_SHOW : SW_HIDE);
    for (int id :
         {int(IDC_TEMPLATE), int(IDC_EDIT_TEMPLATE), int(IDC_LEGEND_SCHEDULED), int(IDC_LEGEND_MOTION),
          int(IDC_LEGEND_SCHEDULED_TEXT), int(IDC_LEGEND_MOTION_TEXT), int(IDC_TPL_PRE_LABEL),
          int(IDC_TPL_POST_LABEL), int(IDC_TPL_PRE_RECORD), int(IDC_TPL_POST_RECORD)})
        GetDlgItem(id)->ShowWindow(custom ? SW_HIDE : SW_SHOW);
    // The places of the hidden controls are painted over by the dialog.
    Invalidate();
}

// Emptying the box also drops its selection, so callers select an entry afterwards. The entries
// follow the order of m_SchedTemplate, and the box's index is used as the template index.
void CDlgCfgRecSchedule::FillTemplates() {
    SendDlgItemMessage(IDC_TEMPLATE, CB_RESETCONTENT, 0, 0);
    for (const RecSchedTemplateInfo& t : theApp.m_SchedTemplate) {
        const int item =
            static_cast<int>(SendDlgItemMessage(IDC_TEMPLATE, CB_ADDSTRING, 0,
                                                reinterpret_cast<LPARAM>(static_cast<LPCSTR>(ShownDefaultName(
                                                    Field(t.TemplateName, sizeof t.TemplateName))))));
        SendDlgItemMessage(IDC_TEMPLATE, CB_SETITEMDATA, item, t.TemplateID);
    }
}

// Takes what is on screen into the current entry of m_plans; nothing reaches the configuration
// owner yet. FALSE means an entry was refused and the user has been told, so the caller must stay
// on this channel.
BOOL CDlgCfgRecSchedule::StoreShown() {
    if (m_plans.empty())
        return TRUE;
    RecSchedInfo& plan = m_plans[m_nCurSel].second;
    if (m_bTemplate) {
        // Only the reference is set. The plan's own segments and times stay as they were, so a
        // return to custom mode brings them back.
        plan.TemplateIndex = m_nTemplateSel;
        plan.IsRecord = 1;
        return TRUE;
    }
    if (!StoreCustomSchedule())
        return FALSE;
    plan.TemplateIndex = -1;
    plan.IsRecord = 1;
    return TRUE;
}

// Reads the grid and the two times into the current plan without touching its template index, so
// OnModeChanged can use it to park the custom plan.
BOOL CDlgCfgRecSchedule::StoreCustomSchedule() {
    if (m_plans.empty())
        return TRUE;
    BOOL read = FALSE;
    const UINT pre = GetDlgItemInt(IDC_PRE_RECORD, &read, FALSE);
    // Checked before anything is written, so a refused value leaves the plan unchanged. Empty text
    // counts as unreadable: 30 passes, 31 and an empty field are refused.
    if (!read || pre > 30) {
        InfoBox(1652);
        GetDlgItem(IDC_PRE_RECORD)->SetFocus();
        return FALSE;
    }
    const UINT post = GetDlgItemInt(IDC_POST_RECORD, &read, FALSE);
    RecSchedInfo& plan = m_plans[m_nCurSel].second;
    SCHEDULE_SEGMENT grid[7][8];
    m_grid.GetSchedule(&grid[0][0]);
    GridToPlan(grid, plan.Sched);
    plan.PreRecordTime = static_cast<LONG>(pre);
    // The post-record time is corrected rather than refused: an empty field becomes 0 and anything
    // above 999 becomes 999.
    plan.PostRecordTime = read ? static_cast<LONG>(std::min(post, 999u)) : 0;
    return TRUE;
}

// Stores the shown channel first, then compares every entry with the owner's present record and
// writes just the parts that differ. A failure does not stop the loop; the remaining channels are
// still tried, and one message at the end covers all failures.
BOOL CDlgCfgRecSchedule::SaveSchedule() {
    if (!StoreShown())
        return FALSE;
    BOOL ok = TRUE;
    // The devices whose audio setting changed, each address once in a row: they need a restart.
    CString restart, lastAddress;
    for (size_t i = 0; i < m_plans.size(); ++i) {
        const LONG slot = m_plans[i].first;
        CConfigOwner& owner = ConfigOwner();
        // Copied before any setter runs, so the three comparisons below are made against the state
        // from before this save.
        const NvrDevRecord dev = owner.Device(slot);
        const CompressInfo& streams = dev.Camera.Param.Compress;
        if (!SameStreams(streams, m_compress[i])) {
            if (AudioChanged(streams, m_compress[i])) {
                const CString address(dev.DevIP, static_cast<int>(strnlen(dev.DevIP, sizeof dev.DevIP)));
                // Compared with the previous address alone. Channels of one device that follow
                // each other give one entry, but the order A, A, B, A gives "A,B,A,".
                if (restart.IsEmpty() || address != lastAddress)
                    restart += address + ",";
                lastAddress = address;
            }
            // A camera that is not logged in counts as stored once the owner has accepted the
            // record; the push to the device is left out.
            if (!StoreCameraRecord(slot, &CConfigOwner::SetCompress, m_compress[i], 4))
                ok = FALSE;
        }
        const MoveDetectCfg& motion = dev.Camera.Param.MoveDetect;
        if (std::memcmp(&motion, &m_motion[i], sizeof motion) != 0) {
            // The motion row only: the alarm linkage of the record stays as stored.
            MoveDetectCfg pushed = m_motion[i];
            // The device is sent the motion settings only after the owner has accepted them, so a
            // refused record does not reach the camera.
            if (owner.SetMoveDetect(slot, m_motion[i], true) != ConfigStatus::Ok) {
                ok = FALSE;
            } else {
                // The login state comes from the copy taken at the start of this round. A negative
                // handle means not logged in, and that is no failure.
                if (dev.LoginHandle >= 0 &&
                    !theApp.m_sys.SysSetChanConfig({slot, 0, 1, &pushed, sizeof pushed}))
                    ok = FALSE;
            }
        }
        const RecSchedInfo& plan = m_plans[i].second;
        const RecSchedInfo& stored = dev.Camera.Param.RecSched;
        // The plan goes to the owner alone, with no push to the device as for the other two
        // records. An unchanged plan causes no write.
        if (std::memcmp(&stored, &plan, sizeof plan) != 0 &&
            owner.SetRecSchedule(slot, plan) != ConfigStatus::Ok)
            ok = FALSE;
    }
    if (!restart.IsEmpty())
        AfxMessageBox(restart + SystemText(1686), MB_OK | MB_ICONINFORMATION | 0x80000);
    if (!ok)
        InfoBox(1633);
    return ok;
}

void CDlgCfgRecSchedule::OnChannelChanged() {
    const int index = static_cast<int>(SendDlgItemMessage(IDC_CHANNEL, CB_GETCURSEL, 0, 0));
    // Choosing the current channel again must not reload it, as that would throw away drawing not
    // yet stored.
    if (index == m_nCurSel)
        return;
    // The old channel is stored while m_nCurSel still points at it. When its values are refused,
    // the box goes back to that channel, so that box and controls keep showing the same one.
    if (!StoreShown()) {
        SendDlgItemMessage(IDC_CHANNEL, CB_SETCURSEL, m_nCurSel, 0);
        return;
    }
    ShowChannel(index);
}

void CDlgCfgRecSchedule::OnGridNotify(int kind, int day, int) {
    // A callback that arrives when no editor is open is ignored.
    if (CDlgCfgRecSchedule* self = g_pDlgCfgRecSchedule)
        WeekGridDayClicked(self, self->m_grid, kind, day, self->m_nPaintType, IDC_COPY_FROM);
}

void CDlgCfgRecSchedule::OnCopyDay() {
    // In template mode the grid holds the template's segments, which are not edited here.
    if (!m_plans.empty() && !m_bTemplate)
        CopyWeekGridDay(this, m_grid, IDC_COPY_FROM, IDC_COPY_DAY_TO);
}

void CDlgCfgRecSchedule::OnPaintScheduled() {
    // Kept beside the grid's own setting because OnGridNotify passes it on when a click on a day's
    // label fills the whole day.
    m_nPaintType = 1;
    m_grid.SetPaintType(1);
}

void CDlgCfgRecSchedule::OnPaintMotion() {
    m_nPaintType = 2;
    m_grid.SetPaintType(2);
}

void CDlgCfgRecSchedule::OnDeleteSegment() {
    m_grid.DeleteSelSeg();
}

void CDlgCfgRecSchedule::OnDeleteAll() {
    m_grid.ClearAll();
}

void CDlgCfgRecSchedule::OnStreamParam() {
    if (m_plans.empty())
        return;
    // The dialog works on a copy of the stream settings. OK puts them back into m_compress, and
    // they are written when the schedule is saved; Cancel leaves the entry as it was.
    CDlgConfigCamStream dialog(this);
    dialog.m_nSlot = m_plans[m_nCurSel].first;
    dialog.m_compress = m_compress[m_nCurSel];
    if (s_pfnRunStream(dialog) == IDOK)
        m_compress[m_nCurSel] = dialog.m_compress;
}

void CDlgCfgRecSchedule::OnCopyTo() {
    // The screen is stored first, so the copied plan includes changes just made.
    if (m_plans.empty() || !StoreShown())
        return;
    CDlgCopy dialog(this);
    if (s_pfnRunCopy(dialog) != IDOK)
        return;
    // A copy, not a reference: the push_back below may move the list's storage while the plan is
    // still needed.
    const RecSchedInfo plan = m_plans[m_nCurSel].second;
    const LONG from = m_plans[m_nCurSel].first;
    for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        if (!dialog.m_bySelected[slot] || slot == from)
            continue;
        const NvrDevRecord s = ConfigOwner().Device(slot);
        if (!s.IsUsed || s.IsDisabled)
            continue;
        // A channel outside the edited ones takes the plan too; it is stored with the others.
        auto it =
            std::find_if(m_plans.begin(), m_plans.end(), [slot](const auto& p) { return p.first == slot; });
        if (it == m_plans.end()) {
            // The new entry goes into all three lists to keep their indexes aligned. It has no
            // line in the channel box and lies behind the entries that do, so their indexes do not
            // shift.
            m_plans.push_back({slot, s.Camera.Param.RecSched});
            m_compress.push_back(s.Camera.Param.Compress);
            m_motion.push_back(s.Camera.Param.MoveDetect);
            it = m_plans.end() - 1;
        }
        // The whole plan is taken over, including its template choice and times. Stream and motion
        // settings of the target stay its own.
        it->second = plan;
    }
}

void CDlgCfgRecSchedule::OnModeChanged() {
    const int mode = static_cast<int>(SendDlgItemMessage(IDC_MODE, CB_GETCURSEL, 0, 0));
    // A missing selection and the mode already shown are both ignored; reloading the same mode
    // would lose what has been drawn.
    if (m_plans.empty() || mode < 0 || mode == (m_bTemplate ? 1 : 0))
        return;
    // Leaving custom mode keeps the channel's own plan while the template is shown.
    if (!m_bTemplate && !StoreCustomSchedule()) {
        SendDlgItemMessage(IDC_MODE, CB_SETCURSEL, 0, 0);
        return;
    }
    // Going back to custom needs no storing, as the chosen template stays in m_nTemplateSel. The
    // flag is set first so that it agrees with the controls SwitchMode shows.
    m_bTemplate = mode == 1;
    SwitchMode(mode);
}

void CDlgCfgRecSchedule::OnTemplateChanged() {
    const int index = static_cast<int>(SendDlgItemMessage(IDC_TEMPLATE, CB_GETCURSEL, 0, 0));
    if (index < 0 || index >= MAX_SCHED_TEMPLATES)
        return;
    // Only the choice is remembered here; StoreShown writes it into the plan.
    m_nTemplateSel = index;
    ShowTemplate(index);
}

void CDlgCfgRecSchedule::OnEditTemplate() {
    CDlgRecTemplate dialog(this);
    // The template dialog edits copies, so Cancel there leaves the program's templates alone. OK
    // stores them at once, and cancelling the schedule editor afterwards does not take them back.
    std::copy(std::begin(theApp.m_SchedTemplate), std::end(theApp.m_SchedTemplate), dialog.m_templates);
    dialog.m_nInitTemplate = m_nTemplateSel;
    if (CDlgCfgRecord::s_pfnRunTemplates(dialog) != IDOK)
        return;
    // A refused save keeps the templates the engine plans with.
    if (ConfigOwner().SetSchedTemplates(dialog.m_templates) != ConfigStatus::Ok)
        InfoBox(1633);
    FillTemplates();
    // Continues with the template last shown in the dialog. The edit button is hidden in custom
    // mode, so reloading the grid here cannot overwrite a custom plan being drawn.
    m_nTemplateSel = std::clamp(dialog.m_nCurTemplate, 0, MAX_SCHED_TEMPLATES - 1);
    SendDlgItemMessage(IDC_TEMPLATE, CB_SETCURSEL, m_nTemplateSel, 0);
    ShowTemplate(m_nTemplateSel);
}

void CDlgCfgRecSchedule::OnMotionArea() {
    if (m_plans.empty())
        return;
    // The entry in m_motion is passed for editing, and SaveSchedule later finds the change by
    // comparing it with the stored record.
    EditMotionCopy(this, m_plans[m_nCurSel].first, m_motion[m_nCurSel], s_pfnRunArea);
}

HBRUSH CDlgCfgRecSchedule::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // The legend's colour squares are the grid's colours of the two record types.
    const int id = wnd ? wnd->GetDlgCtrlID() : 0;
    // The brushes are members because the window still paints with the returned handle after this
    // function has ended.
    if (id == IDC_LEGEND_SCHEDULED)
        return static_cast<HBRUSH>(m_brScheduled.GetSafeHandle());
    if (id == IDC_LEGEND_MOTION)
        return static_cast<HBRUSH>(m_brMotion.GetSafeHandle());
    return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
}

void CDlgCfgRecSchedule::OnApply() {
    // The page reads m_bApplied after the dialog closes: changes applied before a Cancel still
    // have to show in its list.
    if (SaveSchedule())
        m_bApplied = TRUE;
}

void CDlgCfgRecSchedule::OnOK() {
    // A refused value or a failed write keeps the dialog open, with the edited copies intact.
    if (SaveSchedule())
        EndDialog(IDOK);
}

BOOL CDlgCfgRecSchedule::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

// ---- page ----

INT_PTR (*CDlgCfgRecord::s_pfnRunAdd)(CDlgAddRecSched&) = &RunModal<CDlgAddRecSched>;
INT_PTR (*CDlgCfgRecord::s_pfnRunEditor)(CDlgCfgRecSchedule&) = &RunModal<CDlgCfgRecSchedule>;

BEGIN_MESSAGE_MAP(CDlgCfgRecord, CDialog)
ON_BN_CLICKED(CDlgCfgRecord::IDC_TEMPLATES, OnBtnTemplates)
ON_BN_CLICKED(CDlgCfgRecord::IDC_ADD, OnBtnAdd)
ON_BN_CLICKED(CDlgCfgRecord::IDC_MODIFY, OnBtnModify)
ON_BN_CLICKED(CDlgCfgRecord::IDC_DELETE, OnBtnDelete)
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_WM_CTLCOLOR()
ON_MESSAGE(CDlgCfgRecord::WM_RECSCHED_CHANGED, OnRecSchedChanged)
END_MESSAGE_MAP()

BOOL CDlgCfgRecord::OnInitDialog() {
    CDialog::OnInitDialog();
    m_brush.CreateSolidBrush(kPageBack);
    // Column 0 is the narrow picture column, so the three columns given here are 1 to 3, the
    // numbers RefreshList fills.
    m_pListScroll = SetUpListPage(this, m_titlePanel, m_listRecord, {IDC_TITLE, 1009, 1010, IDC_LIST},
                                  {{1244, 200}, {1050, 160}, {1041, 140}});
    for (auto [button, id] : {std::pair{&m_btnAdd, IDC_ADD},
                              {&m_btnModify, IDC_MODIFY},
                              {&m_btnDelete, IDC_DELETE},
                              {&m_btnTemplates, IDC_TEMPLATES}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    RefreshList(-1);
    m_bInitDone = TRUE;
    return TRUE;
}

// Rebuilds the list from the owner's records and selects the row of slot `select`; -1 matches no
// slot and leaves nothing selected. Selection and row colours are lost in the rebuild, so the
// buttons are updated at the end.
void CDlgCfgRecord::RefreshList(LONG select) {
    // The page can be shown before its list is subclassed, and then there is nothing to fill.
    if (!m_listRecord.m_hWnd)
        return;
    m_listRecord.SetRedraw(FALSE);
    m_listRecord.DeleteAllItems();
    m_listRecord.ClearRowColors();
    for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        const NvrDevRecord s = ConfigOwner().Device(slot);
        const RecSchedInfo& plan = s.Camera.Param.RecSched;
        // A disabled camera with a plan stays in the list, in grey, so that its plan can still be
        // deleted.
        if (!s.IsUsed || !plan.IsRecord)
            continue;
        const int row = m_listRecord.InsertItem(m_listRecord.GetItemCount(), "");
        m_listRecord.SetItemText(row, 1, Field(s.Camera.CameraName, sizeof s.Camera.CameraName));
        m_listRecord.SetItemText(row, 2, Field(s.DevIP, sizeof s.DevIP));
        const LONG t = plan.TemplateIndex;
        m_listRecord.SetItemText(row, 3,
                                 t >= 0 && t < MAX_SCHED_TEMPLATES
                                     ? ShownDefaultName(Field(theApp.m_SchedTemplate[t].TemplateName,
                                                              sizeof theApp.m_SchedTemplate[t].TemplateName))
                                     : SystemText(1055));
        // Row and slot numbers differ: with plans on slots 2 and 5 alone, rows 0 and 1 carry 2 and
        // 5. The other methods find the slot through this value.
        m_listRecord.SetItemData(row, static_cast<DWORD_PTR>(slot));
        if (s.IsDisabled)
            m_listRecord.SetRowColor(row, RGB(0x80, 0x80, 0x80), RGB(0xB9, 0xB9, 0xBA));
        if (slot == select)
            m_listRecord.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    m_listRecord.SetRedraw(TRUE);
    m_listRecord.Invalidate();
    UpdateButtons();
}

void CDlgCfgRecord::UpdateButtons() {
    if (!m_btnModify.m_hWnd)
        return;
    int last = -1;
    // The search returns -1 after the last selected row, so `last` stays -1 when nothing is
    // selected.
    for (int row = m_listRecord.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_listRecord.GetNextItem(row, LVNI_SELECTED))
        last = row;
    m_btnDelete.EnableWindow(last >= 0);
    m_btnModify.EnableWindow(
        last >= 0 && !ConfigOwner().Device(m_listRecord.GetItemData(last) % MAX_DEV_SLOTS).IsDisabled);
}

BOOL CDlgCfgRecord::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (ListNotice(lParam, IDC_LIST)) {
    case 1:
        UpdateButtons();
        break;
    case 2:
        OnBtnModify();
        break;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

void CDlgCfgRecord::OnBtnAdd() {
    CDlgAddRecSched add;
    if (s_pfnRunAdd(add) != IDOK)
        return;
    CDlgCfgRecSchedule editor;
    // The mode and the chosen channels have to be set before the dialog runs, because its
    // OnInitDialog builds the plan list from them.
    editor.m_nEditMode = 0;
    std::copy(std::begin(add.m_bChosen), std::end(add.m_bChosen), editor.m_bAddChannel);
    // Cancel ends the matter only if nothing was applied; otherwise the list is refreshed and the
    // change logged as after OK.
    if (s_pfnRunEditor(editor) != IDOK && !editor.m_bApplied)
        return;
    RefreshList(0);
    QueueOperationLog(kLogSchedAdded);
    std::fprintf(stderr, "Tavo-2000: record schedules: added\n");
}

void CDlgCfgRecord::OnBtnModify() {
    const int row = m_listRecord.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    const LONG slot = static_cast<LONG>(m_listRecord.GetItemData(row) % MAX_DEV_SLOTS);
    // A double click comes here without passing through the button, so the greyed Modify button
    // alone would not keep a disabled camera out.
    if (ConfigOwner().Device(slot).IsDisabled)
        return;
    CDlgCfgRecSchedule editor;
    editor.m_nEditMode = 1;
    editor.m_nEditChannel = slot;
    if (s_pfnRunEditor(editor) != IDOK && !editor.m_bApplied)
        return;
    RefreshList(slot);
    QueueOperationLog(kLogSchedModified);
    std::fprintf(stderr, "Tavo-2000: record schedules: modified\n");
}

void CDlgCfgRecord::OnBtnDelete() {
    if (m_listRecord.GetNextItem(-1, LVNI_SELECTED) < 0)
        return;
    if (AfxMessageBox(SystemText(1721), MB_YESNO | MB_ICONWARNING | 0x80000) != IDYES)
        return;
    DeleteSelected();
}

void CDlgCfgRecord::DeleteSelected() {
    // The slots are collected before anything is cleared, because the rebuild at the end discards
    // the rows that hold them.
    std::vector<LONG> slots;
    for (int row = m_listRecord.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_listRecord.GetNextItem(row, LVNI_SELECTED))
        slots.push_back(static_cast<LONG>(m_listRecord.GetItemData(row) % MAX_DEV_SLOTS));
    int deleted = 0;
    bool failed = false;
    for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
        // The rows go and the plan in memory says so too, so that memory and the tables agree.
        if (ConfigOwner().ClearRecSchedule(static_cast<int>(*it)) != ConfigStatus::Ok) {
            // One refusal does not stop the rest. Of three selected plans with one refused, two
            // are cleared, one log entry is queued and one message reports the failure.
            failed = true;
            continue;
        }
        ++deleted;
    }
    RefreshList(-1);
    if (deleted > 0)
        QueueOperationLog(kLogSchedDeleted);
    if (failed)
        InfoBox(1633);
}

LRESULT CDlgCfgRecord::OnRecSchedChanged(WPARAM, LPARAM) {
    RefreshList(-1);
    return 1;
}

void CDlgCfgRecord::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    if (show)
        RefreshList(-1);
}

void CDlgCfgRecord::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // Size messages can arrive while the dialog is still being created, before the title and list
    // are set up.
    if (!m_bInitDone)
        return;
    StretchListPage(this, m_titlePanel, m_listRecord, cx, cy);
}

HBRUSH CDlgCfgRecord::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // A null brush means the helper leaves this control to the default colours.
    if (HBRUSH brush = ListPageColor(dc, wnd, ctlColor, m_titlePanel, m_brush))
        return brush;
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CDlgCfgRecord::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CDlgCfgRecord::OnBtnTemplates() {
    CDlgRecTemplate dialog(this);
    // Edited as a copy and handed to the owner after OK. The log entry comes from the template
    // dialog's own OnOK.
    std::copy(std::begin(theApp.m_SchedTemplate), std::end(theApp.m_SchedTemplate), dialog.m_templates);
    if (s_pfnRunTemplates(dialog) != IDOK)
        return;
    // The engine reads the templates at its next plan evaluation.
    if (ConfigOwner().SetSchedTemplates(dialog.m_templates) != ConfigStatus::Ok)
        InfoBox(1633);
}
