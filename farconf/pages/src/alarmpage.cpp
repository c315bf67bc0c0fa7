/*
 * Shows the alarm sources whose linkage is on as an indented list, and lets the user add, modify
 * and delete them. The list is rebuilt from the application's cached records, and a row's item
 * data packs its row type, source kind and index, so later handlers work from that code instead of
 * the row text. Adding goes through a tree of the sources that are off, whose checks become byte
 * marks passed on to the trigger editor. Deleting switches a source's enable flag off at the
 * server and changes the cache after success. A list of greyed rows runs parallel to the list
 * control and must be rebuilt together with it.
 */
#include "farconf/pages/alarmpage.h"

#include "farconf/kit/msgboxex.h"
#include "farconf/pages/linkage.h"
#include "farconf/pages/recpage.h"
#include "farconf/pages/syspage.h"

#include "platform/win32/win32.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace farconf {

namespace {

enum { kPageTemplate = 1167, kList = 1048, kTitle = 1047 };
enum { kAdd = 1266, kModify = 1268, kDelete = 1085 };
enum { kAddTemplate = 1166, kAddList = 1487, kType = 1644 };
// Indexed by source kind: entries 2 to 4 name video loss, motion and tamper. The zeros belong to
// kinds that have no fixed text, as alarm inputs and exceptions are shown by the names in their
// records.
const UINT kKindNames[6] = {0, 0, 1041, 1040, 1043, 0};
// Action columns 1..9 and their bits.
const DWORD kColumnBits[9] = {LINK_RECORD, LINK_PTZ,   LINK_RELAY, LINK_POPUP_MAP,  LINK_SMS,
                              LINK_UPLOAD, LINK_SOUND, LINK_MAIL,  LINK_POPUP_VIDEO};

// Null for an unused camera slot, which callers skip. The index is not checked, so it must lie in
// 0..FARCONF_CAMERAS-1.
const CfgCamBase* ListedCamera(const CFarconfApp& app, int camera) {
    const CfgCamBase& base = app.m_camCfg[camera].Base;
    return base.IsUsed ? &base : nullptr;
}

} // namespace

// The result points into the cache itself, so a write through it changes the cached record without
// sending anything. Null means an index out of range or a kind without a linkage block here.
// Exceptions fall under the latter: their records carry HandleType directly.
CfgAlarmLinkage* CachedLinkage(CFarconfApp& app, int kind, int index) {
    if (kind == SRC_ALARMIN && index >= 0 && index < FARCONF_ALARM_INPUTS)
        return &app.m_alarmInCfg[index].Linkage;
    // An alarm input index that failed its own range also comes through here. If it happens to be
    // a valid camera number it passes this test, and the switch, which has no alarm input case,
    // then returns null.
    if (index < 0 || index >= FARCONF_CAMERAS)
        return nullptr;
    CfgCameraRecord& c = app.m_camCfg[index];
    switch (kind) {
    case SRC_VIDEOLOSS:
        return &c.VideoLoss.Linkage;
    case SRC_MOTION:
        return &c.Motion.Linkage;
    case SRC_TAMPER:
        return &c.Tamper.Linkage;
    }
    return nullptr;
}

// Alarm input and exception indexes are range-checked and give false when outside. For the camera
// kinds the caller must pass a valid camera index. Tamper has its own flag name, EnableHideAlarm,
// but plays the same part as Enable.
bool SourceEnabled(const CFarconfApp& app, int kind, int index) {
    switch (kind) {
    case SRC_ALARMIN:
        return index >= 0 && index < FARCONF_ALARM_INPUTS && app.m_alarmInCfg[index].Enable;
    case SRC_VIDEOLOSS:
        return app.m_camCfg[index].VideoLoss.Enable != 0;
    case SRC_MOTION:
        return app.m_camCfg[index].Motion.Enable != 0;
    case SRC_TAMPER:
        return app.m_camCfg[index].Tamper.EnableHideAlarm != 0;
    case SRC_EXCEPTION:
        return index >= 0 && index < FARCONF_EXCEPTIONS && app.m_excptCfg[index].Enable;
    }
    return false;
}

// Each case edits a copy of the record, sends it, and puts the copy into the cache after CFG_OK. A
// refused save therefore leaves the cache, and the list built from it, as they were. The linkage
// settings themselves stay in the record; just the enable flag changes. The index must be valid
// for the kind.
int DisableSource(CFarconfApp& app, int kind, int index) {
    int result = 0;
    switch (kind) {
    case SRC_ALARMIN: {
        CfgAlarmInRecord r = app.m_alarmInCfg[index];
        r.Enable = 0;
        if ((result = app.SetAlarmInCfg(index, &r)) == CFG_OK)
            app.m_alarmInCfg[index] = r;
        break;
    }
    case SRC_VIDEOLOSS: {
        CfgCamVideoLoss r = app.m_camCfg[index].VideoLoss;
        r.Enable = 0;
        if ((result = app.SetCamVideoLossCfg(index, &r)) == CFG_OK)
            app.m_camCfg[index].VideoLoss = r;
        break;
    }
    case SRC_MOTION: {
        CfgCamMotion r = app.m_camCfg[index].Motion;
        r.Enable = 0;
        if ((result = app.SetCamMotionCfg(index, &r)) == CFG_OK)
            app.m_camCfg[index].Motion = r;
        break;
    }
    case SRC_TAMPER: {
        CfgCamTamper r = app.m_camCfg[index].Tamper;
        r.EnableHideAlarm = 0;
        if ((result = app.SetCamTamperCfg(index, &r)) == CFG_OK)
            app.m_camCfg[index].Tamper = r;
        break;
    }
    case SRC_EXCEPTION: {
        // Exceptions are sent as one table, so the copy has to hold the other entries as well;
        // switching off one entry resends its neighbours unchanged.
        CfgExceptionRecord r[FARCONF_EXCEPTIONS];
        std::memcpy(static_cast<void*>(r), app.m_excptCfg, sizeof r);
        r[index].Enable = 0;
        if ((result = app.SetExceptionCfg(r)) == CFG_OK)
            std::memcpy(static_cast<void*>(app.m_excptCfg), r, sizeof r);
        break;
    }
    }
    return result;
}

// ---- the page ----

BEGIN_MESSAGE_MAP(CDlgCfgAlarm, CCfgPageDialog)
ON_BN_CLICKED(kAdd, OnAddSource)
ON_BN_CLICKED(kModify, OnModifySource)
ON_BN_CLICKED(kDelete, OnDeleteSource)
ON_NOTIFY(NM_CLICK, kList, OnRowClick)
ON_NOTIFY(NM_RCLICK, kList, OnRowClick)
ON_NOTIFY(NM_DBLCLK, kList, OnRowDblClick)
ON_WM_SIZE()
END_MESSAGE_MAP()

CDlgCfgAlarm::CDlgCfgAlarm(CFarconfApp& app) : CCfgPageDialog(kPageTemplate), m_app(app) {}

// The controls are attached to their members here, so m_list and the buttons can be used only
// after this exchange has run.
void CDlgCfgAlarm::DoDataExchange(CDataExchange* dx) {
    CCfgPageDialog::DoDataExchange(dx);
    DDX_Control(dx, kList, m_list);
    DDX_Control(dx, kAdd, m_btnAdd);
    DDX_Control(dx, kModify, m_btnModify);
    DDX_Control(dx, kDelete, m_btnDelete);
}

// Replaces a default name given by the station with the window's own text and returns a name it
// doesn't recognise unchanged. Numbered defaults keep their bracketed prefix: "[x]报警输入07" becomes
// "[x]" followed by text 5815 formatted with 7. The literals are converted to GBK first because
// the stored names are compared byte by byte in that encoding.
CString ShownSourceName(const CString& name) {
    // The station's default names (its string table, GBK) and the window's texts for them.
    static const struct {
        const char* station;
        UINT text;
    } kExceptions[] = {{"硬盘满", 5810},
                       {"硬盘读写错误", 5811},
                       {"网络非法访问", 5812},
                       {"对讲异常", 5813},
                       {"预览异常", 5814}};
    static const struct {
        const char* station;
        UINT format;
    } kNumbered[] = {{"报警输入", 5815}, {"报警输出", 5816}};
    std::string stored = static_cast<LPCSTR>(name);
    // For an empty or all-blank name find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // trimmed text is simply empty.
    const std::string trimmed = stored.substr(0, stored.find_last_not_of(' ') + 1);
    for (const auto& e : kExceptions)
        if (trimmed == win32::Utf8ToGbk(e.station))
            return FcString(e.text);
    // "[address]" + word + a two-digit number.
    const std::size_t word = stored.rfind(']') == std::string::npos ? 0 : stored.rfind(']') + 1;
    // Text before a ']' counts as a prefix only when the name opens with '['; a name such as "a]b"
    // is taken as the user's own.
    if (word > 0 && stored[0] != '[')
        return name;
    for (const auto& n : kNumbered) {
        const std::string station = win32::Utf8ToGbk(n.station);
        // The min keeps substr from throwing when the name is shorter than the prefix plus the
        // station's word; the number is then empty and the entry is skipped.
        const std::string number = stored.substr(std::min(stored.size(), word + station.size()));
        // Exactly two digits must follow the word. A name ending in "7" or "123" does not match
        // and is shown as stored.
        if (stored.compare(word, station.size(), station) != 0 || number.size() != 2 ||
            number.find_first_not_of("0123456789") != std::string::npos)
            continue;
        CString shown;
        shown.Format(FcString(n.format), std::atoi(number.c_str()));
        return CString(stored.substr(0, word).c_str()) + shown;
    }
    return name;
}

// The order of the pictures is a contract with the callers, which use bare indexes: 0 the root, 1
// to 3 the tree's groups, 4 a camera, 5 an alarm input, 6 to 8 the three detections, 9 the list's
// exception group and from 10 on the exceptions. On false the callers carry on without an image
// list.
bool LoadSourcePictures(CImageList& images) {
    if (!images.Create(16, 16, ILC_COLOR16 | ILC_MASK, 16, 1))
        return false;
    const UINT pictures[16] = {1168, 1169, 1151, 1152, 1170, 1169, 1154, 1155,
                               1156, 1158, 1159, 1161, 1162, 1163, 1164, 1171};
    for (UINT id : pictures) {
        CBitmap picture;
        // The camera is the camera list's picture, drawn on that list's mask colour.
        if (!picture.LoadBitmap(id) ||
            images.Add(&picture, id == 1170 ? RGB(205, 205, 207) : RGB(255, 255, 255)) < 0)
            return false;
    }
    return true;
}

// The columns must exist before FillList runs, because AddRow writes into the action columns 1 to
// 9. Their headings are the consecutive texts 1241 to 1249, in the order of kColumnBits.
BOOL CDlgCfgAlarm::OnInitDialog() {
    CCfgPageDialog::OnInitDialog();
    SetUpTitle(kTitle, 1238, 1239);
    if (LoadSourcePictures(m_images))
        m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.SetItemBkColors(0xD2D2D2, 0xF0F0F0);
    UseFarconfListHeader(m_list);
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, FcString(1240), LVCFMT_LEFT, 200);
    for (int c = 1; c <= 9; ++c)
        m_list.InsertColumn(c, FcString(1240 + c), LVCFMT_CENTER, 52);
    FitColumnsToHeaders(m_list);
    SkinFarconfScrollBars(m_list);
    FillList();
    return TRUE;
}

// Appends one row and its entry in m_rowDisabled. The depth becomes the item's indent, and the
// code is what the handlers later read back. Rows without a linkage of their own, such as groups
// and cameras, pass null actions and leave the nine action cells blank.
int CDlgCfgAlarm::AddRow(const CString& text, int depth, int image, DWORD code, const DWORD* actions,
                         bool disabled) {
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT;
    item.iItem = m_list.GetItemCount();
    item.pszText = const_cast<LPSTR>(text.GetString());
    item.iImage = image;
    item.iIndent = depth;
    // Inserting at the current count puts the row last, which keeps the row number equal to its
    // position in m_rowDisabled. Sorting the list or inserting in the middle would break that
    // pairing.
    const int row = m_list.InsertItem(&item);
    m_list.SetItemData(row, code);
    if (actions)
        for (int c = 0; c < 9; ++c)
            m_list.SetItemText(row, c + 1, (*actions & kColumnBits[c]) ? "\xa1\xcc" : "");
    m_list.SetRowColor(row, disabled ? 0x808080 : 0, disabled ? 0xBAB9B9 : 0xFFFFFF);
    m_rowDisabled.push_back(disabled);
    return row;
}

// Rebuilds the whole list from the cache without asking the server. The indent tells the levels
// apart: 0 for the root, 1 for groups, 2 for inputs, cameras and exceptions, 3 for a camera's
// detections. The order matters too, since the other methods find the children of a row by walking
// down from it.
void CDlgCfgAlarm::FillList() {
    // Deleting the rows drops the selection, so both buttons that depend on it are switched off
    // first.
    m_btnModify.EnableWindow(FALSE);
    m_btnDelete.EnableWindow(FALSE);
    m_list.DeleteAllItems();
    m_list.ClearRowColors();
    m_rowDisabled.clear();
    AddRow(FcString(1234), 0, 0, 0xFFFFFFFF, nullptr, false);
    AddRow(FcString(1235), 1, 1, ROW_ALARMIN_GROUP, nullptr, false);
    for (int n = 0; n < FARCONF_ALARM_INPUTS; ++n) {
        const CfgAlarmInRecord& r = m_app.m_alarmInCfg[n];
        if (r.Valid && r.Enable)
            AddRow(ShownSourceName(FieldText(r.SensorName)), 2, 5, AlarmRowCode(ROW_ALARMIN, SRC_ALARMIN, n),
                   &r.Linkage.HandleType, false);
    }
    AddRow(FcString(1228), 1, 2, ROW_CAMERA_GROUP, nullptr, false);
    for (int c = 0; c < FARCONF_CAMERAS; ++c) {
        const CfgCamBase* base = ListedCamera(m_app, c);
        if (!base)
            continue;
        const CfgCameraRecord& r = m_app.m_camCfg[c];
        const bool on[3] = {r.VideoLoss.Enable != 0, r.Motion.Enable != 0, r.Tamper.EnableHideAlarm != 0};
        // A camera with none of its three detections on gets no row, so a listed camera row is
        // directly followed by at least one detection row. OnModifySource builds on this.
        if (!on[0] && !on[1] && !on[2])
            continue;
        // The rows of such a camera are greyed, and SelectedCode refuses them, so they can be seen
        // but not modified or deleted.
        const bool disabled = base->StateBit7 != 0;
        AddRow(FieldText(base->CameraName), 2, 4, AlarmRowCode(ROW_CAMERA, 0, c), nullptr, disabled);
        const DWORD* actions[3] = {&r.VideoLoss.Linkage.HandleType, &r.Motion.Linkage.HandleType,
                                   &r.Tamper.Linkage.HandleType};
        // k + 2 is the source kind. For k = 1, motion, the row takes text kKindNames[3] (1040),
        // picture 7 and kind 3.
        for (int k = 0; k < 3; ++k)
            if (on[k])
                AddRow(FcString(kKindNames[k + 2]), 3, 6 + k, AlarmRowCode(ROW_CAMERA_ALARM, k + 2, c),
                       actions[k], disabled);
    }
    AddRow(FcString(1236), 1, 9, ROW_EXCEPTION_GROUP, nullptr, false);
    for (int k = 0; k < FARCONF_EXCEPTIONS; ++k) {
        const CfgExceptionRecord& r = m_app.m_excptCfg[k];
        // The kind part of this code is the low byte of the record's own type, not SRC_EXCEPTION.
        // DeleteSelected and OnModifySource both allow for it; the index part is what identifies
        // the record.
        if (r.Enable)
            AddRow(ShownSourceName(FieldText(r.ExceptionName)), 2, 10 + k,
                   AlarmRowCode(ROW_EXCEPTION, static_cast<int>(r.type & 0xFF), k), &r.HandleType, false);
    }
    m_list.Invalidate(TRUE);
}

bool CDlgCfgAlarm::RefreshPage() {
    FillList();
    return true;
}

// Reads the device record first because its masks decide which cameras and alarm inputs are
// fetched. The first failure stops the remaining reads and shows one message; records fetched
// before it are not put back. The list is not rebuilt here, so the caller has to do that.
bool CDlgCfgAlarm::LoadFromServer() {
    bool ok = m_app.GetDeviceCfg(&m_app.m_devCfg) == CFG_OK;
    for (int c = 0; ok && c < FARCONF_CAMERAS; ++c)
        if (MaskBit(m_app.m_devCfg.UsedDevMask, c))
            ok = m_app.GetCameraCfg(c);
    for (int n = 0; ok && n < FARCONF_ALARM_INPUTS; ++n)
        if (MaskBit(m_app.m_devCfg.AlarmInMask, n))
            ok = m_app.GetAlarmInCfg(n);
    ok = ok && m_app.GetExceptionCfg() && m_app.GetAlarmOutCfg() && m_app.GetMailCfg();
    if (!ok)
        FcMessageBox(1140);
    return ok;
}

void CDlgCfgAlarm::EnableCtrls(bool enable) {
    EnableIds({kList, kAdd, kModify, kDelete}, enable);
    // Enabling turns on the buttons regardless of the selection, so UpdateButtons then narrows
    // Modify and Delete to what the selected row permits.
    if (enable)
        UpdateButtons();
}

// False when nothing is selected or the row is greyed, and code then keeps the caller's value. The
// row number is written in either case.
bool CDlgCfgAlarm::SelectedCode(DWORD& code, int& row) const {
    row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || row >= static_cast<int>(m_rowDisabled.size()) || m_rowDisabled[row])
        return false;
    code = static_cast<DWORD>(m_list.GetItemData(row));
    return true;
}

// Modify needs a row that stands for a source or a camera. Delete also accepts a group, provided
// it has rows below it. The root row, with code 0xFFFFFFFF, permits neither.
void CDlgCfgAlarm::UpdateButtons() {
    DWORD code = 0;
    int row = -1;
    bool modify = false, remove = false;
    if (SelectedCode(code, row) && code != 0xFFFFFFFF) {
        const int type = RowType(code);
        const bool group =
            type == ROW_ALARMIN_GROUP || type == ROW_CAMERA_GROUP || type == ROW_EXCEPTION_GROUP;
        // A group row has children when the next row is deeper.
        const bool children = row + 1 < m_list.GetItemCount() &&
                              RowType(static_cast<DWORD>(m_list.GetItemData(row + 1))) > ROW_EXCEPTION_GROUP;
        // The child test relies on the group types being numbered up to ROW_EXCEPTION_GROUP and
        // the other types above it. An empty alarm input group is followed by the camera group,
        // whose type is not above that limit, so Delete stays off.
        modify = !group;
        remove = !group || children;
    }
    m_btnModify.EnableWindow(modify);
    m_btnDelete.EnableWindow(remove);
}

void CDlgCfgAlarm::OnSize(UINT type, int cx, int cy) {
    CCfgPageDialog::OnSize(type, cx, cy);
    // A size message can arrive before the list control is attached, when there is nothing to fit
    // yet.
    if (m_list.m_hWnd)
        FitToPage(m_list, cx, cy);
}

void CDlgCfgAlarm::OnRowClick(NMHDR*, LRESULT* result) {
    UpdateButtons();
    *result = 0;
}

void CDlgCfgAlarm::OnRowDblClick(NMHDR*, LRESULT* result) {
    OnModifySource();
    *result = 0;
}

// Runs two dialogs in turn: the first collects which sources to add, the second edits the linkage
// for them in mode 0. The marks are copied by the size of the editor's arrays, so both dialogs
// must declare these arrays alike.
void CDlgCfgAlarm::OnAddSource() {
    CDlgAddTrig add(m_app);
    if (add.DoModal() != IDOK)
        return;
    CDlgTrigger editor(m_app);
    editor.m_nMode = 0;
    std::memcpy(editor.m_bySelCamera, add.m_bySelCamera, sizeof editor.m_bySelCamera);
    std::memcpy(editor.m_bySelAlarmIn, add.m_bySelAlarmIn, sizeof editor.m_bySelAlarmIn);
    std::memcpy(editor.m_bySelException, add.m_bySelException, sizeof editor.m_bySelException);
    // The list is also rebuilt when the editor was left without OK but has m_bApplied set.
    if (editor.DoModal() == IDOK || editor.m_bApplied)
        FillList();
}

// Opens the trigger editor in mode 1 for one source. Groups, the root, greyed rows and a missing
// selection just cause a repaint.
void CDlgCfgAlarm::OnModifySource() {
    DWORD code = 0;
    int row = -1;
    if (!SelectedCode(code, row)) {
        m_list.Invalidate(TRUE);
        return;
    }
    int kind = 0, index = 0;
    switch (RowType(code)) {
    case ROW_ALARMIN:
    case ROW_CAMERA_ALARM:
    case ROW_EXCEPTION:
        kind = RowKind(code);
        index = RowIndex(code);
        break;
    case ROW_CAMERA: {
        const DWORD child =
            row + 1 < m_list.GetItemCount() ? static_cast<DWORD>(m_list.GetItemData(row + 1)) : 0;
        // A camera row has no linkage of its own, so the first detection listed under it is
        // opened. The next row must be a detection of the same camera, otherwise nothing happens.
        if (RowType(child) != ROW_CAMERA_ALARM || RowIndex(child) != RowIndex(code))
            return;
        kind = RowKind(child);
        index = RowIndex(child);
        break;
    }
    default:
        m_list.Invalidate(TRUE);
        return;
    }
    CDlgTrigger editor(m_app);
    editor.m_nMode = 1;
    // An exception row carries the record's type byte as its kind, which may be larger than
    // SRC_EXCEPTION. Such values are brought back to SRC_EXCEPTION, and the row index selects the
    // record.
    editor.m_nSourceKind = kind > SRC_EXCEPTION ? SRC_EXCEPTION : kind;
    editor.m_nSourceIndex = index;
    if (editor.DoModal() == IDOK || editor.m_bApplied)
        FillList();
    m_list.Invalidate(TRUE);
}

// Gathers the sources first, asks once, then switches them off one by one. Each save stands on its
// own, so a later refusal does not undo earlier ones. Refused sources are named together in one
// message after the list has been rebuilt.
void CDlgCfgAlarm::DeleteSelected() {
    DWORD code = 0;
    int row = -1;
    if (!SelectedCode(code, row) || code == 0xFFFFFFFF)
        return;
    // The sources under the selected row: the row itself, or the rows below it that are deeper.
    std::vector<DWORD> sources;
    // Group and camera rows are ignored here, as their detections are collected from their own
    // rows. Exceptions get a new code with SRC_EXCEPTION, because DisableSource picks its case by
    // the kind and the row holds the record's type byte instead.
    auto collect = [&](DWORD c) {
        const int type = RowType(c);
        if (type == ROW_ALARMIN || type == ROW_CAMERA_ALARM)
            sources.push_back(c);
        else if (type == ROW_EXCEPTION)
            sources.push_back(AlarmRowCode(type, SRC_EXCEPTION, RowIndex(c)));
    };
    const int type = RowType(code);
    if (type == ROW_ALARMIN || type == ROW_CAMERA_ALARM || type == ROW_EXCEPTION) {
        collect(code);
    } else {
        for (int r = row + 1; r < m_list.GetItemCount(); ++r) {
            const DWORD c = static_cast<DWORD>(m_list.GetItemData(r));
            const int t = RowType(c);
            // The walk ends at the next group, or at the next camera when a single camera was
            // selected. With a camera group selected, it passes over the camera rows and takes the
            // detections of them all.
            if (t <= ROW_EXCEPTION_GROUP || (type == ROW_CAMERA && t == ROW_CAMERA))
                break;
            if (!m_rowDisabled[r])
                collect(c);
        }
    }
    if (sources.empty())
        return;
    if (FcMessageBox(1250, MBEX_SKINNED | MB_OKCANCEL) == IDCANCEL)
        return;
    CString failed;
    bool declined = false; // a source the user kept as another client saved it: not a failure
    for (DWORD c : sources) {
        const int kind = RowKind(c), index = RowIndex(c);
        // The index still fits although rows may be out of date by now, since the codes refer to
        // records and not to list positions.
        const int result = DisableSource(m_app, kind, index);
        if (result == CFG_OK)
            continue;
        if (m_app.SaveDeclined()) {
            declined = true;
            continue;
        }
        if (!failed.IsEmpty())
            failed += ", ";
        if (kind == SRC_ALARMIN)
            failed += ShownSourceName(FieldText(m_app.m_alarmInCfg[index].SensorName));
        else if (kind == SRC_EXCEPTION)
            failed += ShownSourceName(FieldText(m_app.m_excptCfg[index].ExceptionName));
        else
            failed += FieldText(m_app.m_camCfg[index].Base.CameraName) + " " + FcString(kKindNames[kind]);
        // Without the right to save, the remaining sources are not tried and do not appear in the
        // message.
        if (result == CFG_NO_RIGHT)
            break;
    }
    // The list shows the cache: sources the server refused keep their rows; after a declined save it
    // shows the station's values.
    if (!declined || !LoadFromServer())
        FillList();
    else
        RefreshPage();
    if (!failed.IsEmpty())
        FcMessageBox(failed + " " + FcString(5802));
}

// ---- the add dialog ----

BEGIN_MESSAGE_MAP(CDlgAddTrig, CGreyPopup)
ON_CBN_SELCHANGE(kType, OnTypeChange)
END_MESSAGE_MAP()

CDlgAddTrig::CDlgAddTrig(const CFarconfApp& app) : CGreyPopup(kAddTemplate, 0xC0C0C0), m_app(app) {}

void CDlgAddTrig::DoDataExchange(CDataExchange* dx) {
    CGreyPopup::DoDataExchange(dx);
    DDX_Control(dx, kAddList, m_tree);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

// The position of each entry in the type list, 0 to 6, is also its data and the argument of
// FillTree. Leading blanks show the hierarchy: none for the root, two for the families 1, 2 and 6,
// four for the camera detections 3 to 5.
BOOL CDlgAddTrig::OnInitDialog() {
    CGreyPopup::OnInitDialog();
    // The check marks: 0 none, 1 unchecked, 2 partly checked, 3 checked.
    if (m_stateImages.Create(1165, 13, 1, RGB(255, 0, 255)))
        m_tree.SetImageList(&m_stateImages, TVSIL_STATE);
    if (LoadSourcePictures(m_images))
        m_tree.SetImageList(&m_images, TVSIL_NORMAL);
    m_tree.SetNotifyFlag(FALSE);
    DlgCombo types{this, kType};
    const UINT names[7] = {1234, 1235, 1228, 1041, 1040, 1043, 1236};
    for (int t = 0; t < 7; ++t)
        types.Add(CString(' ', t == 0 ? 0 : (t >= 3 && t <= 5 ? 4 : 2)) + FcString(names[t]), t);
    types.Select(0);
    FillTree(0);
    return TRUE;
}

// Finds the byte that stands for a source in the three selection arrays, or null for groups and
// cameras. Detections lie three to a camera, starting at kind 2: camera 4 with kind 3 is byte 4 *
// 3 + 3 - 2 = 13.
BYTE* CDlgAddTrig::Mark(DWORD code) {
    const int type = RowType(code), kind = RowKind(code), index = RowIndex(code);
    if (type == ROW_ALARMIN)
        return &m_bySelAlarmIn[index];
    if (type == ROW_CAMERA_ALARM)
        return &m_bySelCamera[index * 3 + kind - 2];
    if (type == ROW_EXCEPTION)
        return &m_bySelException[index];
    return nullptr;
}

// An item with an unchecked box.
HTREEITEM CDlgAddTrig::AddItem(HTREEITEM parent, const CString& text, int image, DWORD code) {
    HTREEITEM item = m_tree.InsertItem(text, image, image, parent ? parent : TVI_ROOT, TVI_LAST);
    m_tree.SetItemData(item, code);
    m_tree.SetItemState(item, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK, FALSE);
    return item;
}

// The sources whose linkage is off, under their groups; a type narrows the tree to one family or
// one camera detection. Checks do not survive a change of type.
void CDlgAddTrig::FillTree(int type) {
    m_tree.DeleteAllItems();
    // Only the full tree has a root item. For a single type this stays null, and AddItem then
    // makes the group itself the top item.
    HTREEITEM root = type == 0 ? AddItem(nullptr, FcString(1234), 0, 0xFFFFFFFF) : nullptr;
    if (type == 0 || type == 1) {
        HTREEITEM group = AddItem(root, FcString(1235), 1, ROW_ALARMIN_GROUP);
        for (int n = 0; n < FARCONF_ALARM_INPUTS; ++n) {
            const CfgAlarmInRecord& r = m_app.m_alarmInCfg[n];
            if (r.Valid && !r.Enable)
                AddItem(group, ShownSourceName(FieldText(r.SensorName)), 5,
                        AlarmRowCode(ROW_ALARMIN, SRC_ALARMIN, n));
        }
    }
    if (type == 0 || type == 2 || (type >= 3 && type <= 5)) {
        // For types 3 to 5 the kind is type - 1. Type 3 therefore takes the name kKindNames[2],
        // picture 6 and the video loss sources.
        HTREEITEM group = AddItem(root, FcString(type >= 3 ? kKindNames[type - 1] : 1228),
                                  type >= 3 ? type + 3 : 2, ROW_CAMERA_GROUP);
        for (int c = 0; c < FARCONF_CAMERAS; ++c) {
            const CfgCamBase* base = ListedCamera(m_app, c);
            if (!base || base->StateBit7)
                continue;
            if (type >= 3) {
                // One kind: the camera item stands for its detection.
                if (!SourceEnabled(m_app, type - 1, c))
                    AddItem(group, FieldText(base->CameraName), 4,
                            AlarmRowCode(ROW_CAMERA_ALARM, type - 1, c));
                continue;
            }
            HTREEITEM camera = nullptr;
            for (int kind = SRC_VIDEOLOSS; kind <= SRC_TAMPER; ++kind)
                if (!SourceEnabled(m_app, kind, c)) {
                    // The camera item is made when its first disabled detection turns up, so a
                    // camera whose detections are all on does not appear as an empty branch.
                    if (!camera)
                        camera =
                            AddItem(group, FieldText(base->CameraName), 4, AlarmRowCode(ROW_CAMERA, 0, c));
                    AddItem(camera, FcString(kKindNames[kind]), kind + 4,
                            AlarmRowCode(ROW_CAMERA_ALARM, kind, c));
                }
        }
    }
    if (type == 0 || type == 6) {
        HTREEITEM group = AddItem(root, FcString(1236), 3, ROW_EXCEPTION_GROUP);
        for (int k = 0; k < FARCONF_EXCEPTIONS; ++k)
            if (!m_app.m_excptCfg[k].Enable)
                AddItem(group, ShownSourceName(FieldText(m_app.m_excptCfg[k].ExceptionName)), 10 + k,
                        AlarmRowCode(ROW_EXCEPTION, SRC_EXCEPTION, k));
    }
    // A heading without sources has no box.
    HTREEITEM top = m_tree.GetRootItem();
    m_tree.Expand(top, TVE_EXPAND);
    // With the full tree the groups are the root's children; with a narrowed one the top item is
    // the group, so the same loop covers both.
    for (HTREEITEM group = type == 0 ? m_tree.GetChildItem(top) : top; group;
         group = m_tree.GetNextSiblingItem(group))
        if (!m_tree.ItemHasChildren(group))
            m_tree.SetItemState(group, 0, TVIS_STATEIMAGEMASK, FALSE);
}

// Clears the marks before collecting, so an earlier attempt leaves nothing behind. The order in
// which the stack visits the items has no effect, because each mark's place comes from the item's
// code. False means that no source was checked.
bool CDlgAddTrig::CollectChecked() {
    std::memset(m_bySelCamera, 0, sizeof m_bySelCamera);
    std::memset(m_bySelAlarmIn, 0, sizeof m_bySelAlarmIn);
    std::memset(m_bySelException, 0, sizeof m_bySelException);
    bool any = false;
    // Depth first over the whole tree.
    std::vector<HTREEITEM> stack;
    for (HTREEITEM item = m_tree.GetRootItem(); item; item = m_tree.GetNextSiblingItem(item))
        stack.push_back(item);
    while (!stack.empty()) {
        HTREEITEM item = stack.back();
        stack.pop_back();
        // Partly checked parents need no handling: groups and cameras have no mark, and their
        // checked children are reached by the walk.
        if (BYTE* mark = Mark(static_cast<DWORD>(m_tree.GetItemData(item)));
            mark && m_tree.GetCheckValue(item) == 3) {
            *mark = 1;
            any = true;
        }
        for (HTREEITEM child = m_tree.GetChildItem(item); child; child = m_tree.GetNextSiblingItem(child))
            stack.push_back(child);
    }
    return any;
}

void CDlgAddTrig::OnTypeChange() {
    DlgCombo types{this, kType};
    // Redrawing is held back while the tree is emptied and refilled. Turning it on again does not
    // repaint by itself, hence the Invalidate.
    m_tree.SetRedraw(FALSE);
    FillTree(static_cast<int>(types.Data(types.Selection())));
    m_tree.SetRedraw(TRUE);
    m_tree.Invalidate(TRUE);
}

// With nothing checked the dialog stays open and shows a message, so OnAddSource can count on at
// least one mark after IDOK.
void CDlgAddTrig::OnOK() {
    if (CollectChecked()) {
        CGreyPopup::OnOK();
        return;
    }
    FcMessageBox(1237);
}

} // namespace farconf
