/*
 * Lists the cameras that have recording switched on and lets the user add, change or remove them
 * and edit the schedule templates. The page works on m_items and m_templates, its own copies
 * beside the application's cache. Adding and modifying run a schedule dialog on these copies and
 * then rebuild the items from the cache. Deleting and saving templates send the change first and
 * update page and cache once it is accepted. The small dialog at the end picks the cameras to add.
 */
#include "farconf/pages/recpage.h"

#include "farconf/kit/msgboxex.h"
#include "farconf/pages/campage.h"
#include "farconf/pages/syspage.h"

#include <cstring>

namespace farconf {

namespace {

enum { kPageTemplate = 1145, kList = 1043, kTitle = 1044 };
enum { kAdd = 1263, kModify = 1084, kDelete = 1083, kTemplates = 1085 };
enum { kAddTemplate = 1146, kAddList = 1330, kAll = 1440, kNone = 1441 };
const COLORREF kGrey = RGB(192, 192, 192);

CString IpText(DWORD ip) {
    // Kept in network byte order: the first octet is the first byte in memory.
    const BYTE* b = reinterpret_cast<const BYTE*>(&ip);
    CString text;
    text.Format("%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

} // namespace

// Fills FARCONF_CAMERAS items, so the array must be that long. An unused camera becomes all zero,
// which clears IsUsed and keeps it out of the list.
void ItemsFromCache(const CFarconfApp& app, CamRecordItem* items) {
    for (int i = 0; i < FARCONF_CAMERAS; ++i) {
        const CfgCameraRecord& c = app.m_camCfg[i];
        CamRecordItem& item = items[i];
        if (!c.Base.IsUsed) {
            std::memset(static_cast<void*>(&item), 0, sizeof item);
            continue;
        }
        RecordItemFrom(c, item);
    }
}

// Tells which parts of an item differ from the cache, one bit a part, so 0 means nothing to send.
// A change of Sensitivity alone gives REC_SEND_MOTION. The blocks are compared byte by byte.
unsigned RecordChanges(const CamRecordItem& item, const CfgCameraRecord& cached) {
    unsigned what = 0;
    if (std::memcmp(&item.recSched, &cached.Record, sizeof item.recSched))
        what |= REC_SEND_SCHED;
    if (item.Sensitivity != cached.Motion.Sensitivity || item.MovePercent != cached.Motion.MovePercent ||
        std::memcmp(item.area, cached.Motion.Area, sizeof item.area))
        what |= REC_SEND_MOTION;
    if (std::memcmp(&item.compress, &cached.Compress, sizeof item.compress))
        what |= REC_SEND_COMPRESS;
    return what;
}

// Joins the names with commas and appends the message once, as in "A, B" followed by the text. No
// cameras give an empty string, which DeleteSelected uses to tell that there is nothing to report.
CString CameraReport(const CFarconfApp& app, const std::vector<int>& cameras, UINT message) {
    CString text;
    for (int camera : cameras) {
        if (!text.IsEmpty())
            text += ", ";
        text += FieldText(app.m_camCfg[camera].Base.CameraName);
    }
    if (!text.IsEmpty())
        text += " " + FcString(message);
    return text;
}

// ---- the page ----

BEGIN_MESSAGE_MAP(CDlgCfgRecord, CCfgPageDialog)
ON_BN_CLICKED(kAdd, OnAdd)
ON_BN_CLICKED(kModify, OnModify)
ON_BN_CLICKED(kDelete, OnDelete)
ON_BN_CLICKED(kTemplates, OnTemplates)
ON_NOTIFY(NM_CLICK, kList, OnListClick)
ON_NOTIFY(NM_RCLICK, kList, OnListClick)
ON_NOTIFY(NM_DBLCLK, kList, OnListDblClick)
ON_NOTIFY(LVN_KEYDOWN, kList, OnListKeyDown)
ON_WM_SIZE()
END_MESSAGE_MAP()

CDlgCfgRecord::CDlgCfgRecord(CFarconfApp& app) : CCfgPageDialog(kPageTemplate), m_app(app) {
    // Zeroed items count as unused, so the FillList call in OnInitDialog gives an empty list when
    // nothing has been loaded yet.
    std::memset(static_cast<void*>(m_items), 0, sizeof m_items);
}

void CDlgCfgRecord::DoDataExchange(CDataExchange* dx) {
    CCfgPageDialog::DoDataExchange(dx);
    DDX_Control(dx, kList, m_list);
    DDX_Control(dx, kAdd, m_btnAdd);
    DDX_Control(dx, kModify, m_btnModify);
    DDX_Control(dx, kDelete, m_btnDelete);
    DDX_Control(dx, kTemplates, m_btnTemplate);
}

BOOL CDlgCfgRecord::OnInitDialog() {
    CCfgPageDialog::OnInitDialog();
    SetUpTitle(kTitle, 1214, 1215);
    // Picture 0: the camera records by a template; 1: by its own schedule (the same picture).
    if (m_images.Create(16, 16, ILC_COLOR16 | ILC_MASK, 2, 1)) {
        for (int i = 0; i < 2; ++i) {
            CBitmap picture;
            picture.LoadBitmap(1147);
            m_images.Add(&picture, RGB(255, 255, 255));
        }
        m_list.SetImageList(&m_images, LVSIL_SMALL);
    }
    m_list.SetItemBkColors(0xD2D2D2, 0xF0F0F0);
    UseFarconfListHeader(m_list);
    const struct {
        UINT text;
        int width;
    } columns[] = {{0, 20}, {1191, 200}, {1216, 160}, {1217, 100}};
    for (int i = 0; i < 4; ++i)
        m_list.InsertColumn(i, columns[i].text ? FcString(columns[i].text) : CString(), LVCFMT_CENTER,
                            columns[i].width);
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB);
    FillList(-1);
    // Lets OnSize lay out the list from now on; size messages can arrive before the controls are
    // attached.
    m_bInited = TRUE;
    return TRUE;
}

// The argument is a camera index, not a row; -1 selects nothing, and so does a camera that has no
// row.
void CDlgCfgRecord::FillList(int select) {
    m_list.DeleteAllItems();
    // Colours are kept by row position and would otherwise stick to whatever camera lands on that
    // row.
    m_list.ClearRowColors();
    for (int n = 0; n < FARCONF_CAMERAS; ++n) {
        const CamRecordItem& item = m_items[n];
        if (!item.IsUsed || !item.recSched.IsRecord)
            continue;
        const CfgCamBase& base = m_app.m_camCfg[n].Base;
        // An index from 0 to REC_TEMPLATES - 1 names a template. Other values mean the camera's
        // own schedule, shown with text 1020.
        const LONG t = item.recSched.UseTemplete;
        const int row = m_list.InsertItem(m_list.GetItemCount(), "", t >= 0 && t < REC_TEMPLATES ? 0 : 1);
        m_list.SetItemText(row, 1, FieldText(base.CameraName));
        // A local camera gets dashes in place of an IP address.
        m_list.SetItemText(row, 2, base.IsLocal == 1 ? CString("------") : IpText(base.DevIP));
        m_list.SetItemText(
            row, 3, t >= 0 && t < REC_TEMPLATES ? FieldText(m_templates[t].TemplateName) : FcString(1020));
        // The camera index goes with the row, because cameras that do not record are skipped.
        m_list.SetItemData(row, n);
        if (item.IsDisabled)
            m_list.SetRowColor(row, 0x808080, 0xBAB9B9);
        else
            m_list.SetRowColor(row, 0, 0xFFFFFF);
        if (n == select)
            m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    m_list.Invalidate(TRUE);
}

// Refilling drops the selection, so Modify and Delete have nothing to act on and are switched off.
bool CDlgCfgRecord::RefreshPage() {
    FillList(-1);
    m_btnModify.EnableWindow(FALSE);
    m_btnDelete.EnableWindow(FALSE);
    return true;
}

bool CDlgCfgRecord::LoadFromServer() {
    // Both requests run even if the first fails. The page's templates are replaced only when both
    // succeed, while m_items is handed straight to the first request.
    const bool cameras = m_app.GetAllCamRecordCfg(m_items);
    const bool templates = m_app.GetRecTemplateCfg();
    if (!cameras || !templates)
        return false;
    std::memcpy(static_cast<void*>(m_templates), m_app.m_recTemplates, sizeof m_templates);
    return true;
}

void CDlgCfgRecord::EnableCtrls(bool enable) {
    EnableIds({kList, kAdd, kModify, kDelete, kTemplates}, enable);
    // Enabling the ids switches on Modify and Delete regardless of the selection; this sets them
    // right again.
    if (enable)
        UpdateButtons();
}

void CDlgCfgRecord::UpdateButtons() {
    bool any = false, modify = false;
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_list.GetNextItem(row, LVNI_SELECTED)) {
        any = true;
        modify = !m_app.m_camCfg[m_list.GetItemData(row)].Base.StateBit7;
    }
    m_btnDelete.EnableWindow(any);
    m_btnModify.EnableWindow(any && modify);
}

void CDlgCfgRecord::OnListClick(NMHDR*, LRESULT* result) {
    UpdateButtons();
    *result = 0;
}

// The arrow keys step the selection (the list moves it after this notice): a row they reach enables
// Modify and Delete.
void CDlgCfgRecord::OnListKeyDown(NMHDR* nm, LRESULT* result) {
    *result = 0;
    const WORD key = reinterpret_cast<const NMLVKEYDOWN*>(nm)->wVKey;
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    // Other keys give the current row. At the ends of the list the step leaves the range, such as
    // row 0 with the up key giving -1, and the buttons stay as they are.
    const int next = row + (key == VK_DOWN ? 1 : key == VK_UP ? -1 : 0);
    if (next >= 0 && next < m_list.GetItemCount()) {
        m_btnModify.EnableWindow(TRUE);
        m_btnDelete.EnableWindow(TRUE);
    }
}

void CDlgCfgRecord::OnListDblClick(NMHDR*, LRESULT* result) {
    OnModify();
    *result = 0;
}

// The schedule dialog is given m_items itself. Rebuilding from the cache afterwards removes edits
// that were not taken over there.
void CDlgCfgRecord::ResyncItems() {
    ItemsFromCache(m_app, m_items);
}

// Works in two steps: the first dialog marks the cameras, the second sets the schedule for them.
// Cancelling the first ends it with nothing changed.
void CDlgCfgRecord::OnAdd() {
    CDlgAddRecSched add(m_app);
    if (add.DoModal() != IDOK)
        return;
    CDlgCfgRecSchedule dialog(m_app, m_items, m_templates);
    dialog.m_nMode = 0;
    std::memcpy(dialog.m_bSelCam, add.m_bMark, sizeof dialog.m_bSelCam);
    const INT_PTR result = dialog.DoModal();
    ResyncItems();
    // Changes may already have been applied before the user cancelled, so the list is refilled in
    // that case too.
    if (result == IDOK || dialog.m_bApplied)
        FillList(0);
    UpdateButtons();
}

void CDlgCfgRecord::OnModify() {
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    const int n = static_cast<int>(m_list.GetItemData(row));
    // A double click also ends up here without regard to the button state, so a disabled camera
    // has to be refused again.
    if (n < 0 || n >= FARCONF_CAMERAS || m_items[n].IsDisabled)
        return;
    // Ends like OnAdd: the items are rebuilt first, then the list, with the same camera selected.
    CDlgCfgRecSchedule dialog(m_app, m_items, m_templates);
    dialog.m_nMode = 1;
    dialog.m_nCurCam = n;
    const INT_PTR result = dialog.DoModal();
    ResyncItems();
    if (result == IDOK || dialog.m_bApplied)
        FillList(n);
    m_list.Invalidate(TRUE);
    UpdateButtons();
}

// Takes cameras out of recording by clearing IsRecord; the rest of their schedule is sent
// unchanged.
void CDlgCfgRecord::DeleteSelected() {
    std::vector<int> rows;
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_list.GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    if (rows.empty())
        return;
    if (FcMessageBox(1218, MBEX_SKINNED | MB_OKCANCEL) == IDCANCEL)
        return;
    std::vector<int> badCamera, failed;
    bool declined = false; // a camera the user kept as another client saved it: not a failure
    // Going from the last row up keeps the row numbers still to be handled valid while rows are
    // deleted.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int n = static_cast<int>(m_list.GetItemData(*it));
        // The item and the cache change only when the server took the change.
        CfgCamRecord off = m_items[n].recSched;
        off.IsRecord = 0;
        const int result = m_app.SetCamRecordCfg(n, &off);
        // A missing right would stop the remaining cameras as well, so the loop ends. Failures
        // collected so far are still reported below.
        if (result == CFG_NO_RIGHT) {
            FcMessageBox(1326);
            break;
        }
        if (result != CFG_OK && m_app.SaveDeclined()) {
            declined = true;
            continue;
        }
        if (result != CFG_OK) {
            std::vector<int>& list = result == CFG_BAD_CAMERA ? badCamera : failed;
            // The rows run backwards, so inserting at the front restores list order: failures in
            // rows 4 and then 1 are reported as 1, 4.
            list.insert(list.begin(), n);
            continue;
        }
        m_items[n].recSched.IsRecord = 0;
        // The cache must follow the item, or the next ResyncItems would bring the camera back into
        // the list.
        m_app.m_camCfg[n].Record.IsRecord = 0;
        m_list.DeleteItem(*it);
    }
    CString report = CameraReport(m_app, badCamera, 1327);
    const CString other = CameraReport(m_app, failed, 5701);
    // The second group starts on a new line only if the first one has text.
    if (!other.IsEmpty())
        report += (report.IsEmpty() ? "" : "\r\n") + other;
    if (!report.IsEmpty())
        FcMessageBox(report);
    // Row colours follow rows by position: rebuild them for the rows that stay; after a declined save
    // the page shows the station's values.
    if (declined && LoadFromServer())
        RefreshPage();
    else
        FillList(-1);
    UpdateButtons();
    Invalidate(TRUE);
}

// The editor changes its own m_tplEdit. The cache and the page's copy take it over only after the
// server accepted it, so they stay equal.
void CDlgCfgRecord::OnTemplates() {
    CDlgRecTemplate editor(m_app);
    editor.m_nFirstTemplate = 0;
    if (editor.DoModal() == IDOK) {
        if (m_app.SetRecTemplateCfg(editor.m_tplEdit)) {
            std::memcpy(static_cast<void*>(m_app.m_recTemplates), editor.m_tplEdit, sizeof m_templates);
            std::memcpy(static_cast<void*>(m_templates), editor.m_tplEdit, sizeof m_templates);
        } else if (!m_app.SaveDeclined()) {
            // After a plain failure both copies keep the old templates and the edits are dropped.
            FcMessageBox(1007);
        } else if (m_app.GetRecTemplateCfg()) { // the station's templates instead
            std::memcpy(static_cast<void*>(m_templates), m_app.m_recTemplates, sizeof m_templates);
        }
    }
    m_list.Invalidate(TRUE);
}

void CDlgCfgRecord::OnSize(UINT type, int cx, int cy) {
    CCfgPageDialog::OnSize(type, cx, cy);
    if (m_bInited && m_list.m_hWnd)
        FitToPage(m_list, cx, cy);
}

// ---- the add dialog ----

BEGIN_MESSAGE_MAP(CDlgAddRecSched, CGreyPopup)
ON_NOTIFY(NM_CLICK, kAddList, OnListClick)
ON_BN_CLICKED(kAll, OnAll)
ON_BN_CLICKED(kNone, OnNone)
END_MESSAGE_MAP()

CDlgAddRecSched::CDlgAddRecSched(const CFarconfApp& app) : CGreyPopup(kAddTemplate, kGrey), m_app(app) {}

void CDlgAddRecSched::DoDataExchange(CDataExchange* dx) {
    CGreyPopup::DoDataExchange(dx);
    DDX_Control(dx, kAddList, m_list);
    DDX_Control(dx, IDOK, m_btnNext);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, kAll, m_btnAll);
    DDX_Control(dx, kNone, m_btnNone);
}

BOOL CDlgAddRecSched::OnInitDialog() {
    CGreyPopup::OnInitDialog();
    m_list.Setup(330);
    m_list.SetBkColor(RGB(220, 220, 220));
    m_list.SetTextBkColor(RGB(220, 220, 220));
    for (int n = 0; n < FARCONF_CAMERAS; ++n) {
        const CfgCameraRecord& c = m_app.m_camCfg[n];
        // Offers cameras in use that are not recording yet and have StateBit7 clear; those already
        // recording are changed through Modify.
        if (c.Base.IsUsed && !c.Base.StateBit7 && !c.Record.IsRecord)
            m_list.AddItem(FieldText(c.Base.CameraName), n, false);
    }
    // No row is ticked at the start, so there is nothing to go on with; UpdateNext enables the
    // button later.
    m_btnNext.EnableWindow(FALSE);
    if (m_list.GetItemCount() == 0) {
        m_btnAll.EnableWindow(FALSE);
        m_btnNone.EnableWindow(FALSE);
    }
    return TRUE;
}

// The marks follow the list's ticks.
void CDlgAddRecSched::UpdateNext() {
    // The marks are indexed by camera, not by row: a ticked row 0 that holds camera 5 sets
    // m_bMark[5]. OnAdd copies the array to the schedule dialog.
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        m_bMark[m_list.GetItemData(row)] = m_list.Ticked(row);
    m_btnNext.EnableWindow(m_list.AnyTicked());
}

void CDlgAddRecSched::Toggle(int row) {
    // A click beside the rows can leave no selection, which arrives here as -1.
    if (row < 0 || row >= m_list.GetItemCount())
        return;
    m_list.SetTicked(row, !m_list.Ticked(row));
    UpdateNext();
}

void CDlgAddRecSched::TickAll(bool tick) {
    m_list.TickAll(tick);
    UpdateNext();
}

void CDlgAddRecSched::OnListClick(NMHDR*, LRESULT* result) {
    // The tick follows the selected row, so a click that selects a row toggles it without having
    // to hit the box.
    Toggle(m_list.GetNextItem(-1, LVNI_SELECTED));
    *result = 0;
}

} // namespace farconf
