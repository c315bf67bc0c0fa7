/*
 * Runs the dialogs in which a camera's weekly recording plan is painted on a grid and the shared
 * plan templates are edited. CSchedEditDialog holds the common part: it moves a week between the
 * grid and the array behind Week(), while CDlgCfgRecSchedule and CDlgRecTemplate each name the
 * week being edited in EditedWeek. Edits stay in working copies, m_work for cameras and m_tplEdit
 * for templates. The view must be stored before the current camera or template index moves, since
 * storing writes to the entry at that index. ApplySchedules then sends the changed parts camera by
 * camera.
 */
#include "farconf/kit/msgboxex.h"
#include "farconf/pages/areadlg.h"
#include "farconf/pages/campage.h"
#include "farconf/pages/recpage.h"
#include "farconf/pages/streamdlg.h"
#include "farconf/pages/syspage.h"

#include <cstring>

namespace farconf {

namespace {

enum { kSchedTemplate = 1012, kGrid = 1226, kCamera = 1097, kKind = 1217, kPre = 1243, kPost = 1079 };
enum { kTemplate = 1237, kEditTemplates = 1376, kTplPre = 1430, kTplPost = 1431, kCopyCameras = 1225 };
enum { kPreSpin = 1071, kPostSpin = 1072, kTplPreSpin = 1299, kTplPostSpin = 1300 };
enum { kApply = 3, kMotion = 1095, kSchedule = 1295, kDeleteSeg = 1094, kDeleteAll = 1293 };
enum { kMotionAreas = 1387, kRecordParams = 1388 };
enum { kFromDay = 1239, kToDay = 1238, kCopyDay = 1377 };
enum { kTplTemplate = 1062, kTplGrid = 1115, kTplList = 1092, kRename = 1008, kTplName = 1429 };

// Controls of the own-schedule view and of the template view.
const UINT kOwnView[] = {kDeleteSeg, kDeleteAll, kMotion, kSchedule, 1585,  1586,     kFromDay, kToDay,
                         kCopyDay,   1174,       1175,    kPre,      kPost, kPreSpin, kPostSpin};
const UINT kTemplateView[] = {kTemplate, kEditTemplates, 1587, 1588, kTplPre, kTplPost};

// The grid callback is a static function that gets no object pointer, so the dialog that should
// receive grid events is kept here. With nested dialogs it must follow the one on top.
CSchedEditDialog* g_schedDialog = nullptr;

} // namespace

// ---- the shared grid dialog ----

CSchedEditDialog::CSchedEditDialog(UINT templateId, UINT gridId)
    : CGreyPopup(templateId, RGB(192, 192, 192)), m_gridId(gridId) {}

// Serves both dialog templates, so the grid id comes from the constructor and controls that one
// template lacks are skipped below.
BOOL CSchedEditDialog::OnInitDialog() {
    CGreyPopup::OnInitDialog();
    g_schedDialog = this;
    m_grid.SubclassDlgItem(m_gridId, this);
    m_grid.SetBkColor(RGB(192, 192, 192));
    m_grid.SetPaintType(SEG_SCHEDULE);
    m_grid.SetNotifyCallback(&CSchedEditDialog::GridNotify);
    const UINT ids[] = {IDOK,     IDCANCEL,     kApply,       kDeleteSeg,   kDeleteAll,
                        kCopyDay, kMotion,      kSchedule,    kCopyCameras, kEditTemplates,
                        kRename,  kMotionAreas, kRecordParams};
    // m_buttons is filled by position in ids, so a new id needs one more element there.
    static_assert(sizeof ids / sizeof ids[0] == sizeof m_buttons / sizeof m_buttons[0]);
    for (int i = 0; i < static_cast<int>(sizeof ids / sizeof ids[0]); ++i)
        if (GetDlgItem(ids[i]))
            m_buttons[i].SubclassDlgItem(ids[i], this);
    FillDayCopyLists(this, kFromDay, kToDay);
    // The plain captions must be read before SetPaintType runs, because it rewrites the button
    // texts with a tick; read later, the tick would become part of the stored caption.
    GetDlgItemText(kSchedule, m_strTypeText[0]);
    GetDlgItemText(kMotion, m_strTypeText[1]);
    SetPaintType(SEG_SCHEDULE);
    return TRUE;
}

// With no editable week the grid is left as it is; a template shown read-only is drawn by
// ShowTemplate instead.
void CSchedEditDialog::LoadSegments() {
    if (!Week())
        return;
    SCHEDULE_SEGMENT block[WEEK_SLOTS] = {};
    RecSchedToGrid(*Week(), block);
    m_grid.ClearAll();
    m_grid.SetSchedule(block);
}

// The grid holds the newest edits and the week array lags behind it until this runs. Code that
// changes the array directly therefore saves first and loads afterwards.
void CSchedEditDialog::SaveSegments() {
    if (!Week())
        return;
    SCHEDULE_SEGMENT block[WEEK_SLOTS] = {};
    m_grid.GetSchedule(block);
    GridToRecSched(block, *Week());
}

// Sets the type used for new painting in the grid and for whole-day fills in GridNotify. Captions
// are rebuilt from m_strTypeText each time, so ticks don't pile up.
void CSchedEditDialog::SetPaintType(BYTE type) {
    m_byPaintType = type;
    m_grid.SetPaintType(type);
    // The chosen type's button carries a tick before its text.
    const UINT ids[2] = {kSchedule, kMotion};
    for (int i = 0; i < 2; ++i)
        if (CWnd* button = GetDlgItem(ids[i]))
            button->SetWindowText(
                (type == (i ? SEG_MOTION : SEG_SCHEDULE) ? CString("\xa1\xcc ") : CString()) +
                m_strTypeText[i]);
}

// The text limits only bound the digits: 45 fits the two characters of the first field but is
// above 30, so ReadTimes still checks the range.
void CSchedEditDialog::AttachTimeEdits(UINT pre, UINT post, UINT preSpin, UINT postSpin) {
    m_editPre.SubclassDlgItem(pre, this);
    m_editPost.SubclassDlgItem(post, this);
    m_editPre.SetLimitText(2);
    m_editPost.SetLimitText(3);
    SetUpSpin(m_spinPre, this, preSpin, &m_editPre, 30);
    SetUpSpin(m_spinPost, this, postSpin, &m_editPost, 999);
    m_editPre.SetTipText(FcString(1209));
    m_editPost.SetTipText(FcString(1210));
}

// Kind 0 fills the whole day with the current paint type; any kind with a valid day also selects
// that day as the source for copying.
void CSchedEditDialog::GridNotify(int kind, int day, int) {
    CSchedEditDialog* dialog = g_schedDialog;
    if (!dialog || day < 0 || day >= WEEK_DAYS)
        return;
    // A disabled grid is showing a template, which must not be changed from the camera's view.
    if (kind == 0 && dialog->Week() && dialog->m_grid.IsWindowEnabled()) {
        // WholeDay works on the week array, so unsaved grid edits of the other days go there
        // first; without this, LoadSegments would replace them with old data.
        dialog->SaveSegments();
        WholeDay(*dialog->Week(), day, dialog->m_byPaintType);
        dialog->LoadSegments();
    }
    DlgCombo{dialog, kFromDay}.Select(day);
}

// Accepts whole numbers from 0 to 30 and from 0 to 999. An empty or non-numeric field clears its
// ok flag and is refused like a value out of range. preValue and postValue are written only on
// success, so callers can test the result before touching their data.
bool CSchedEditDialog::ReadTimes(UINT pre, UINT post, int& preValue, int& postValue, UINT refusal) {
    BOOL preOk = FALSE, postOk = FALSE;
    const UINT p = GetDlgItemInt(pre, &preOk, FALSE);
    const UINT q = GetDlgItemInt(post, &postOk, FALSE);
    if (!preOk || !postOk || p > 30 || q > 999) {
        FcMessageBox(refusal);
        if (CWnd* edit = GetDlgItem(pre))
            edit->SetFocus();
        return false;
    }
    preValue = static_cast<int>(p);
    postValue = static_cast<int>(q);
    return true;
}

BOOL CSchedEditDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kMotion:
            SetPaintType(SEG_MOTION);
            return TRUE;
        case kSchedule:
            SetPaintType(SEG_SCHEDULE);
            return TRUE;
        case kDeleteSeg:
            m_grid.DeleteSelSeg();
            return TRUE;
        case kDeleteAll:
            m_grid.ClearAll();
            return TRUE;
        // Same save, change, load order as in GridNotify, so that the copied day includes what was
        // just painted.
        case kCopyDay:
            if (Week()) {
                SaveSegments();
                CopyDay(*Week(), DlgCombo{this, kFromDay}.Selection(), DlgCombo{this, kToDay}.Selection());
                LoadSegments();
            }
            return TRUE;
        }
    }
    return CGreyPopup::OnCommand(wParam, lParam);
}

// ---- the record schedule dialog ----

CDlgCfgRecSchedule::CDlgCfgRecSchedule(CFarconfApp& app, const CamRecordItem* items,
                                       CfgRecTemplate* templates)
    : CSchedEditDialog(kSchedTemplate, kGrid), m_app(app), m_pTemplates(templates) {
    // Copies the whole array, so items must hold as many entries as m_work. m_pTemplates is only
    // borrowed: it must outlive the dialog, and OnEditTemplates writes through it.
    std::memcpy(static_cast<void*>(m_work), items, sizeof m_work);
}

// Clears the pointer only if it still names this object. The template editor is destroyed after
// OnEditTemplates has set the pointer back to its own dialog, and that value has to survive.
CSchedEditDialog::~CSchedEditDialog() {
    if (g_schedDialog == this)
        g_schedDialog = nullptr;
}

// Null while the camera follows a template, so that the template on display isn't written into the
// camera's own schedule.
SchedWeek* CDlgCfgRecSchedule::EditedWeek() {
    return m_bUseTemplate ? nullptr : &m_work[m_nCurCam].recSched.Sched;
}

BOOL CDlgCfgRecSchedule::OnInitDialog() {
    CSchedEditDialog::OnInitDialog();
    DlgCombo kind{this, kKind}, tpl{this, kTemplate}, cameras{this, kCamera};
    kind.Add(FcString(1020));
    kind.Add(FcString(1055));
    for (int t = 0; t < REC_TEMPLATES; ++t)
        tpl.Add(FieldText(m_pTemplates[t].TemplateName), m_pTemplates[t].TemplateID);
    SetTitle(FcString(m_nMode == 0 ? 1219 : 1221));
    for (int n = 0; n < FARCONF_CAMERAS; ++n) {
        const CamRecordItem& item = m_work[n];
        if (!item.IsUsed || item.IsDisabled)
            continue;
        // Mode 0 lists the cameras picked in m_bSelCam; otherwise those already set to record are
        // listed.
        if (m_nMode == 0 ? !m_bSelCam[n] : !item.recSched.IsRecord)
            continue;
        cameras.Add(FieldText(m_app.m_camCfg[n].Base.CameraName), n);
    }
    // Mode 0 starts at the first listed camera; in the other mode m_nCurCam keeps the value it had
    // before the dialog opened.
    if (m_nMode == 0 && cameras.Count() > 0)
        m_nCurCam = static_cast<int>(cameras.Data(0));
    cameras.SelectData(m_nCurCam);
    AttachTimeEdits(kPre, kPost, kPreSpin, kPostSpin);
    // The template's times are shown for information here; they can be changed only in the
    // template editor, which uses the same control ids.
    SendDlgItemMessage(kTplPre, EM_SETREADONLY, TRUE, 0);
    SendDlgItemMessage(kTplPost, EM_SETREADONLY, TRUE, 0);
    ShowCamera(m_nCurCam);
    return TRUE;
}

// Swaps the two groups of controls. Disabling the grid also blocks the whole-day fill, as
// GridNotify tests for it.
void CDlgCfgRecSchedule::SetCustomView(bool own) {
    for (UINT id : kOwnView)
        if (CWnd* c = GetDlgItem(id))
            c->ShowWindow(own ? SW_SHOW : SW_HIDE);
    for (UINT id : kTemplateView)
        if (CWnd* c = GetDlgItem(id))
            c->ShowWindow(own ? SW_HIDE : SW_SHOW);
    m_grid.EnableWindow(own);
}

// Draws from the copy in m_tplView and bypasses LoadSegments, which does nothing while a template
// is in use. An index out of range, such as -1 for no selection, leaves the view unchanged.
void CDlgCfgRecSchedule::ShowTemplate(int t) {
    if (t < 0 || t >= REC_TEMPLATES)
        return;
    std::memcpy(m_tplView, m_pTemplates[t].Sched, sizeof m_tplView);
    SCHEDULE_SEGMENT block[WEEK_SLOTS] = {};
    RecSchedToGrid(m_tplView, block);
    m_grid.ClearAll();
    m_grid.SetSchedule(block);
    SetDlgItemInt(kTplPre, m_pTemplates[t].PreRecordTime, FALSE);
    SetDlgItemInt(kTplPost, m_pTemplates[t].postRecordTime, FALSE);
}

void CDlgCfgRecSchedule::ShowCamera(int camera) {
    if (camera < 0 || camera >= FARCONF_CAMERAS)
        return;
    const CfgCamRecord& r = m_work[camera].recSched;
    // An index inside the template range means the camera follows that template; anything else,
    // such as the -1 written by StoreCurrent, means its own schedule.
    const LONG t = r.UseTemplete;
    if (t >= 0 && t < REC_TEMPLATES) {
        m_bUseTemplate = TRUE;
        m_nCurTemplate = t;
        DlgCombo{this, kTemplate}.Select(t);
        SetCustomView(false);
        ShowTemplate(t);
    } else {
        // Must be set before LoadSegments, which finds no week as long as the flag says a template
        // is in use.
        m_bUseTemplate = FALSE;
        m_nCurTemplate = 0;
        DlgCombo{this, kTemplate}.Select(0);
        SetDlgItemInt(kPre, r.PreRecordTime, FALSE);
        SetDlgItemInt(kPost, r.postRecordTime, FALSE);
        LoadSegments();
        SetCustomView(true);
    }
    DlgCombo{this, kKind}.Select(m_bUseTemplate ? 1 : 0);
}

// The current camera's view into its item: the own schedule and times, or the template chosen.
bool CDlgCfgRecSchedule::StoreCurrent() {
    CfgCamRecord& r = m_work[m_nCurCam].recSched;
    // Only the template index is written; the camera's own schedule and times stay in the item and
    // reappear if the user switches back.
    if (m_bUseTemplate) {
        r.UseTemplete = DlgCombo{this, kTemplate}.Selection();
        return true;
    }
    int pre = 0, post = 0;
    // Nothing in the item has changed yet at this point, so a refused time leaves it whole.
    if (!ReadTimes(kPre, kPost, pre, post))
        return false;
    r.PreRecordTime = static_cast<DWORD>(pre);
    r.postRecordTime = static_cast<DWORD>(post);
    SaveSegments();
    r.UseTemplete = -1;
    return true;
}

void CDlgCfgRecSchedule::OnCameraChange() {
    DlgCombo cameras{this, kCamera};
    const int selected = cameras.Selection();
    if (selected < 0)
        return;
    // The list skips cameras, so a position isn't a camera number: with only cameras 0 and 3
    // listed, position 1 carries 3 as its data.
    const int camera = static_cast<int>(cameras.Data(selected));
    if (camera == m_nCurCam)
        return;
    if (!StoreCurrent()) {
        // The combo has already moved to the new camera, so it is put back to the one whose times
        // were refused.
        cameras.SelectData(m_nCurCam);
        return;
    }
    m_nCurCam = camera;
    ShowCamera(camera);
}

void CDlgCfgRecSchedule::OnKindChange() {
    const int k = DlgCombo{this, kKind}.Selection();
    if (k < 0 || k == (m_bUseTemplate ? 1 : 0))
        return;
    // Runs while m_bUseTemplate still has the old kind, because StoreCurrent uses it to decide
    // which view to read.
    if (!StoreCurrent()) {
        DlgCombo{this, kKind}.Select(m_bUseTemplate ? 1 : 0);
        return;
    }
    CfgCamRecord& r = m_work[m_nCurCam].recSched;
    if (k == 0) {
        m_bUseTemplate = FALSE;
        SetDlgItemInt(kPre, r.PreRecordTime, FALSE);
        SetDlgItemInt(kPost, r.postRecordTime, FALSE);
        LoadSegments();
        SetCustomView(true);
    } else {
        m_bUseTemplate = TRUE;
        DlgCombo{this, kTemplate}.Select(m_nCurTemplate);
        SetCustomView(false);
        ShowTemplate(m_nCurTemplate);
    }
    Invalidate(FALSE);
}

// Edits a copy of the templates in a nested dialog. The result reaches m_pTemplates and the
// application only after SetRecTemplateCfg succeeds; on failure it is dropped with the editor.
void CDlgCfgRecSchedule::OnEditTemplates() {
    CDlgRecTemplate editor(m_app);
    editor.m_nFirstTemplate = DlgCombo{this, kTemplate}.Selection();
    // The editor's OnInitDialog points this at itself. It is given back after DoModal, or grid
    // events would no longer reach this dialog.
    g_schedDialog = nullptr;
    const INT_PTR result = editor.DoModal();
    g_schedDialog = this;
    if (result != IDOK)
        return;
    if (!m_app.SetRecTemplateCfg(editor.m_tplEdit)) {
        if (!m_app.SaveDeclined()) // declined: the edits are not sent, and nothing failed
            FcMessageBox(1007);
        return;
    }
    DlgCombo tpl{this, kTemplate};
    tpl.Send(CB_RESETCONTENT, 0, 0);
    for (int t = 0; t < REC_TEMPLATES; ++t) {
        // The borrowed array must be current before ShowTemplate below, which reads from it.
        m_pTemplates[t] = editor.m_tplEdit[t];
        tpl.Add(FieldText(m_pTemplates[t].TemplateName), m_pTemplates[t].TemplateID);
    }
    m_nCurTemplate = editor.m_nCurTemplate;
    tpl.Select(m_nCurTemplate);
    ShowTemplate(m_nCurTemplate);
    std::memcpy(static_cast<void*>(m_app.m_recTemplates), m_pTemplates,
                sizeof(CfgRecTemplate) * REC_TEMPLATES);
}

// Copies the whole record settings, times, template choice and record flag included, but only
// inside m_work; the next apply sends them.
void CDlgCfgRecSchedule::CopyToCameras(const std::vector<int>& cameras) {
    // Set before the loop so that the copies carry the record flag too.
    if (m_nMode == 0)
        m_work[m_nCurCam].recSched.IsRecord = 1;
    for (int camera : cameras)
        if (camera >= 0 && camera < FARCONF_CAMERAS && camera != m_nCurCam && m_work[camera].IsUsed)
            m_work[camera].recSched = m_work[m_nCurCam].recSched;
}

void CDlgCfgRecSchedule::OnCopyToCameras() {
    if (!StoreCurrent())
        return;
    CDlgCopyTo copy(m_app);
    copy.m_nSource = m_nCurCam;
    if (copy.DoModal() != IDOK)
        return;
    CopyToCameras(copy.m_result);
}

void CDlgCfgRecSchedule::OnMotionAreas() {
    if (m_nCurCam < 0 || m_nCurCam >= FARCONF_CAMERAS || DlgCombo{this, kCamera}.Selection() < 0)
        return;
    CamRecordItem& item = m_work[m_nCurCam];
    // The editor is handed the item's own fields, so its changes land directly in m_work, while
    // OnRecordParameters works on a copy taken over on OK.
    EditMotionAreas(m_app, m_nCurCam, item.Sensitivity, &item.MovePercent, item.area);
}

void CDlgCfgRecSchedule::OnRecordParameters() {
    if (m_nCurCam < 0 || m_nCurCam >= FARCONF_CAMERAS || DlgCombo{this, kCamera}.Selection() < 0)
        return;
    CDlgConfigCamStream dialog(m_app, m_nCurCam);
    dialog.m_compress = m_work[m_nCurCam].compress;
    if (dialog.DoModal() == IDOK)
        m_work[m_nCurCam].compress = dialog.m_compress;
}

// Sends one part of one camera. False means a missing right and stops the whole apply; other
// failures are noted in failed and return true, so the remaining parts and cameras are still
// tried.
bool CDlgCfgRecSchedule::Send(int n, unsigned what, std::vector<int>& failed) {
    int result = 0;
    UINT noRight = 0;
    if (what == REC_SEND_SCHED) {
        result = m_app.SetCamRecordCfg(n, &m_work[n].recSched);
        // The application's copy follows each success, so that it matches what was sent when
        // RecordChanges is next given both.
        if (result == CFG_OK)
            m_app.m_camCfg[n].Record = m_work[n].recSched;
        noRight = 1329;
    } else if (what == REC_SEND_MOTION) {
        // Starts from the current settings so that motion fields not edited here are sent back
        // unchanged.
        CfgCamMotion motion = m_app.m_camCfg[n].Motion;
        motion.Sensitivity = m_work[n].Sensitivity;
        motion.MovePercent = m_work[n].MovePercent;
        std::memcpy(motion.Area, m_work[n].area, sizeof motion.Area);
        result = m_app.SetCamMotionCfg(n, &motion);
        if (result == CFG_OK)
            m_app.m_camCfg[n].Motion = motion;
        noRight = 1421;
    } else {
        result = m_app.SetCamCompressCfg(n, &m_work[n].compress);
        if (result == CFG_OK)
            m_app.m_camCfg[n].Compress = m_work[n].compress;
        noRight = 1420;
    }
    if (result == CFG_NO_RIGHT) {
        FcMessageBox(noRight);
        return false;
    }
    // A refused or failed set is reported with the camera and tried again by the next apply.
    if (result != CFG_OK && !m_app.SaveDeclined()) // declined: kept for the next apply, not a failure
        failed.push_back(n);
    return true;
}

bool CDlgCfgRecSchedule::ApplySchedules() {
    if (!StoreCurrent())
        return false;
    std::vector<int> failed[3];
    for (int n = 0; n < FARCONF_CAMERAS; ++n) {
        const CfgCamBase& base = m_app.m_camCfg[n].Base;
        if (!base.IsUsed || base.StateBit7)
            continue;
        // Selected cameras get the record flag even if they were never shown in the dialog.
        if (m_nMode == 0 && m_bSelCam[n])
            m_work[n].recSched.IsRecord = 1;
        const unsigned what = RecordChanges(m_work[n], m_app.m_camCfg[n]);
        // k is both the bit number in what and the index into failed and messages. A value of 5
        // (bits 0 and 2) sends the first and third parts and skips the second.
        for (int k = 0; k < 3; ++k)
            if ((what & (1u << k)) && !Send(n, 1u << k, failed[k]))
                return false;
    }
    const UINT messages[3] = {1328, 1422, 1423};
    CString report;
    for (int k = 0; k < 3; ++k) {
        const CString line = CameraReport(m_app, failed[k], messages[k]);
        if (!line.IsEmpty())
            report += (report.IsEmpty() ? "" : "\r\n") + line;
    }
    if (!report.IsEmpty()) {
        // Any reported failure keeps the dialog open, as OnOK closes it only on true.
        FcMessageBox(report);
        return false;
    }
    m_bApplied = TRUE;
    return true;
}

void CDlgCfgRecSchedule::OnOK() {
    if (ApplySchedules())
        CSchedEditDialog::OnOK();
}

BOOL CDlgCfgRecSchedule::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == CBN_SELCHANGE) {
        if (id == kCamera)
            OnCameraChange();
        else if (id == kKind)
            OnKindChange();
        else if (id == kTemplate) {
            // Only the view changes here; the choice reaches the camera's item when StoreCurrent
            // reads the combo.
            m_nCurTemplate = DlgCombo{this, kTemplate}.Selection();
            ShowTemplate(m_nCurTemplate);
        }
        if (id == kCamera || id == kKind || id == kTemplate)
            return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case kApply:
            ApplySchedules();
            return TRUE;
        case kEditTemplates:
            OnEditTemplates();
            return TRUE;
        case kCopyCameras:
            OnCopyToCameras();
            return TRUE;
        case kMotionAreas:
            OnMotionAreas();
            return TRUE;
        case kRecordParams:
            OnRecordParameters();
            return TRUE;
        }
    }
    return CSchedEditDialog::OnCommand(wParam, lParam);
}

// ---- the template editor ----

CDlgRecTemplate::CDlgRecTemplate(const CFarconfApp& app)
    : CSchedEditDialog(kTplTemplate, kTplGrid), m_app(app) {
    // The editor works on its own copy, so cancelling leaves the application's templates
    // untouched.
    std::memcpy(static_cast<void*>(m_tplEdit), app.m_recTemplates, sizeof m_tplEdit);
}

SchedWeek* CDlgRecTemplate::EditedWeek() {
    return &m_tplEdit[m_nCurTemplate].Sched;
}

BOOL CDlgRecTemplate::OnInitDialog() {
    CSchedEditDialog::OnInitDialog();
    // The caller passes a combo selection, which can be -1 when nothing is selected; the first
    // template is used then.
    if (m_nFirstTemplate < 0 || m_nFirstTemplate >= REC_TEMPLATES)
        m_nFirstTemplate = 0;
    m_nCurTemplate = m_nFirstTemplate;
    FillNames();
    AttachTimeEdits(kTplPre, kTplPost, kTplPreSpin, kTplPostSpin);
    LoadTemplate(m_nCurTemplate);
    return TRUE;
}

void CDlgRecTemplate::FillNames() {
    DlgCombo list{this, kTplList};
    list.Send(CB_RESETCONTENT, 0, 0);
    for (const CfgRecTemplate& t : m_tplEdit)
        list.Add(FieldText(t.TemplateName), t.TemplateID);
    list.Select(m_nCurTemplate);
}

void CDlgRecTemplate::LoadTemplate(int t) {
    m_strName = FieldText(m_tplEdit[t].TemplateName);
    SetDlgItemText(kTplName, m_strName);
    SetDlgItemInt(kTplPre, m_tplEdit[t].PreRecordTime, FALSE);
    SetDlgItemInt(kTplPost, m_tplEdit[t].postRecordTime, FALSE);
    LoadSegments();
}

// Tests a copy, so m_strName changes only when the name passes. The current template is left out
// of the duplicate test, or keeping its name would be refused.
bool CDlgRecTemplate::CheckName() {
    CString name = m_strName;
    bool empty = false;
    if (!CDlgForInputName::AcceptName(name, &empty)) {
        FcMessageBox(empty ? 1181 : 1185);
        return false;
    }
    for (int t = 0; t < REC_TEMPLATES; ++t)
        if (t != m_nCurTemplate && FieldText(m_tplEdit[t].TemplateName) == name) {
            FcMessageBox(1212);
            return false;
        }
    m_strName = name;
    return true;
}

// Both checks come before the first write, so a refusal leaves the template as it was.
// SaveSegments writes to the template at m_nCurTemplate, so this must run before that index moves.
bool CDlgRecTemplate::StoreTemplate(UINT refusal) {
    int pre = 0, post = 0;
    if (!ReadTimes(kTplPre, kTplPost, pre, post, refusal) || !CheckName())
        return false;
    CfgRecTemplate& t = m_tplEdit[m_nCurTemplate];
    SetFieldText(t.TemplateName, m_strName);
    t.PreRecordTime = static_cast<DWORD>(pre);
    t.postRecordTime = static_cast<DWORD>(post);
    SaveSegments();
    return true;
}

// Changes m_strName and the list entry only; the name is checked and written to the template by
// StoreTemplate.
void CDlgRecTemplate::RenameCurrent(const CString& name) {
    // The entry at the current position takes the name: a search by text could find another
    // template whose name merely begins with the same letters.
    m_strName = name;
    DlgCombo list{this, kTplList};
    const DWORD_PTR data = list.Data(m_nCurTemplate);
    list.Delete(m_nCurTemplate);
    list.Insert(m_nCurTemplate, name, data);
    list.Select(m_nCurTemplate);
}

void CDlgRecTemplate::OnOK() {
    if (StoreTemplate())
        CSchedEditDialog::OnOK();
}

BOOL CDlgRecTemplate::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == CBN_SELCHANGE && id == kTplList) {
        const int selected = DlgCombo{this, kTplList}.Selection();
        if (selected >= 0 && selected != m_nCurTemplate) {
            if (StoreTemplate(1211)) {
                m_nCurTemplate = selected;
                LoadTemplate(selected);
            }
            // Refilled after success and refusal alike: it shows the stored names and selects
            // m_nCurTemplate, which is the new template after a store and still the old one after
            // a refusal.
            FillNames();
        }
        return TRUE;
    }
    if (code == BN_CLICKED && id == kRename) {
        CDlgForInputName prompt;
        prompt.m_nKind = 1;
        prompt.m_strName = m_strName;
        CPoint p;
        ::GetCursorPos(&p);
        prompt.m_anchor = CPoint(p.x - 200, p.y + 200);
        if (prompt.DoModal() == IDOK)
            RenameCurrent(prompt.m_strName);
        return TRUE;
    }
    return CSchedEditDialog::OnCommand(wParam, lParam);
}

} // namespace farconf
