/*
 * Shows the enabled alarm sources as a tree in a grid, with a tick for each linked action, and
 * opens the dialogs that add, change or delete them. InitList rebuilds the whole tree from the
 * current settings; it runs at the start, when the page is shown, after an edit or deletion and
 * after a remote change. Each row carries its row kind, alarm kind and index packed into a node
 * id. RowSource and SourcesBelow turn the selected row back into the sources the buttons act on.
 */
#include "config/alarm/alarm_dialogs.h"

#include "config/alarm/trig_rules.h"
#include "config/system/cfg_center.h"
#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "engine/app_object.h"
#include "ui/skinscroll.h"
#include "ui/toolkit.h"

#include <functional>

namespace {

// Operation log sub-types of the alarm linkage.
constexpr LONG kLogLinkageAdded = 337, kLogLinkageModified = 338, kLogLinkageDeleted = 339;
// Messages of the remote configuration server after a remote change of alarm settings.
constexpr UINT kRemoteMotion = 3029, kRemoteVideoLoss = 3030, kRemoteTamper = 3031, kRemoteInput = 3036,
               kRemoteException = 3037, kIgnored = 3369;
constexpr COLORREF kGreyText = RGB(0x80, 0x80, 0x80);

// The low byte is the row kind, the next byte the alarm kind and the bits above it the index: kind
// 3 with index 5 adds 0x50300 to the row kind. The readers mask kind and index to eight bits each,
// so neither may exceed 255.
int NodeValue(int rowKind, LONG kind = 0, LONG index = 0) {
    return rowKind | (static_cast<int>(kind) << 8) | (static_cast<int>(index) << 16);
}

// The grid's icons (index: picture), white transparent; the pictures the live view's trees share are
// drawn on their green key.
constexpr UINT kIcons[CDlgCfgAlarm::IMG_COUNT] = {1198, 1197, 1185, 473,  1196, 1197, 519,  523,
                                                  521,  1188, 1187, 1186, 1182, 1183, 1184, 1205};
// Positions in kIcons, which OnInitDialog adds to the image list in array order.
enum : int {
    ICON_ALL = 0,
    ICON_INPUTS = 1,
    ICON_CHANNELS = 2,
    ICON_CAMERA = 4,
    ICON_INPUT = 5,
    ICON_VIDEO_LOSS = 6, // then motion, tamper
    ICON_EXCEPTIONS = 9,
    ICON_EXCEPTION = 10, // + the exception's position
};

// Makes a row with a cell for each action column, ticked or not, so that the cells stay in line
// with the headers. Rows that stand for no source pass false and get no tick, whatever handleType
// holds.
CItemInfo* Row(const CString& text, int image, int value, DWORD handleType, bool source) {
    auto* info = new CItemInfo;
    info->SetItemText(text, image);
    info->SetNodeId(value);
    // The tick in each action column whose bit the source's linkage has.
    for (const TrigActionColumn& c : kTrigActionColumns)
        info->AddSubItemText("", source && (handleType & c.bit) ? CDlgCfgAlarm::IMG_TICK : -1);
    return info;
}

// A kind other than video loss and motion gets the tamper text, so this is meant for the camera
// kinds alone.
UINT KindText(LONG kind) {
    return kind == AlarmKindVideoLoss ? 1221 : kind == AlarmKindMotion ? 1222 : 1223;
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgCfgAlarm, CDialog)
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_BN_CLICKED(IDC_ADD, OnBtnAdd)
ON_BN_CLICKED(IDC_MODIFY, OnBtnModify)
ON_BN_CLICKED(IDC_DELETE, OnBtnDelete)
ON_BN_CLICKED(IDC_MAIL, OnBtnMail)
ON_BN_CLICKED(IDC_SOUND, OnBtnSound)
ON_NOTIFY(NM_CLICK, IDC_GRID, OnClickList)
ON_NOTIFY(NM_DBLCLK, IDC_GRID, OnDblClkList)
ON_MESSAGE(kRemoteMotion, OnRemoteChange)
ON_MESSAGE(kRemoteVideoLoss, OnRemoteChange)
ON_MESSAGE(kRemoteTamper, OnRemoteChange)
ON_MESSAGE(kRemoteInput, OnRemoteChange)
ON_MESSAGE(kRemoteException, OnRemoteChange)
ON_MESSAGE(kIgnored, OnIgnored)
END_MESSAGE_MAP()

BOOL CDlgCfgAlarm::OnInitDialog() {
    CDialog::OnInitDialog();
    m_panelTitle.SubclassDlgItem(IDC_TITLE, this);
    m_panelTitle.SetTitle(SystemText(1011), SystemText(1012));
    m_gridAlarm.SubclassDlgItem(IDC_GRID, this);
    m_gridAlarm.SubclassHeader();
    m_gridAlarm.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_gridAlarm.SetBkColors(RGB(0xD2, 0xD2, 0xD2), RGB(0xF0, 0xF0, 0xF0));
    m_gridAlarm.SetItemBkColor(RGB(0xF0, 0xF0, 0xF0));
    m_imgList.Create(16, 16, ILC_COLOR16 | ILC_MASK, IMG_COUNT, 1);
    for (UINT id : kIcons) {
        CBitmap picture;
        picture.LoadBitmap(id);
        const bool green = id == 519 || id == 521 || id == 523;
        m_imgList.Add(&picture, green ? RGB(0, 255, 0) : RGB(255, 255, 255));
    }
    m_gridAlarm.SetImageList(&m_imgList, LVSIL_SMALL);
    // Column 0 holds the tree, and action c goes to column c + 1, in the order in which Row adds
    // its cells.
    m_gridAlarm.InsertColumn(0, SystemText(1319), LVCFMT_LEFT, 190);
    for (int c = 0; c < 9; ++c)
        m_gridAlarm.InsertColumn(c + 1, SystemText(kTrigActionColumns[c].textId), LVCFMT_CENTER, 62);
    // English action names are longer than the Chinese ones: each column as wide as its header.
    FitColumnsToSkinHeader(m_gridAlarm);
    m_pScrollWnd = SkinWndScrol(&m_gridAlarm, ScrollSkinBitmap());
    for (auto [button, id] : {std::pair{&m_btnAdd, IDC_ADD},
                              {&m_btnModify, IDC_MODIFY},
                              {&m_btnDelete, IDC_DELETE},
                              {&m_btnMail, IDC_MAIL},
                              {&m_btnSound, IDC_SOUND}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    // OnSize and OnShowWindow do nothing until this is set, because they use the controls
    // subclassed above.
    m_bInited = TRUE;
    InitList();
    return TRUE;
}

// Discards all rows and builds them again from the settings. The selection goes with them, so
// Modify and Delete are disabled until the next click on the grid. Does nothing while the grid has
// no window.
void CDlgCfgAlarm::InitList() {
    if (!m_gridAlarm.m_hWnd)
        return;
    m_btnModify.EnableWindow(FALSE);
    m_btnDelete.EnableWindow(FALSE);
    // Redrawing is held back while rows come and go, and the grid is painted once at the end.
    m_gridAlarm.SetRedraw(FALSE);
    m_gridAlarm.DeleteAllItems();
    m_gridAlarm.SetRootNode(Row(SystemText(1340), ICON_ALL, NodeValue(ROW_ROOT), 0, false));
    CTreeNode* root = m_gridAlarm.GetRootNode();
    // The three group rows are inserted even when no source ends up below them.
    CTreeNode* inputs = m_gridAlarm.InsertNode(
        root, Row(SystemText(1341), ICON_INPUTS, NodeValue(ROW_INPUTS), 0, false), TRUE);
    for (LONG i = 0; i < MAX_ALARM_INPUTS; ++i) {
        const AlarmSource s{AlarmKindInput, i};
        if (AlarmSourceEnabled(s))
            m_gridAlarm.InsertNode(inputs,
                                   Row(SourceText(s), ICON_INPUT, NodeValue(ROW_INPUT, s.kind, i),
                                       AlarmSourceTrig(s).HandleType, true),
                                   TRUE);
    }
    CTreeNode* cameras = m_gridAlarm.InsertNode(
        root, Row(SystemText(1342), ICON_CHANNELS, NodeValue(ROW_CAMERAS), 0, false), TRUE);
    for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        // The enabled kinds are gathered first, so that a camera without any gets no row.
        std::vector<LONG> kinds;
        for (LONG kind : {AlarmKindVideoLoss, AlarmKindMotion, AlarmKindTamper})
            if (AlarmSourceEnabled({kind, slot}))
                kinds.push_back(kind);
        if (kinds.empty())
            continue;
        // A disabled camera with a linkage stays listed in grey and can still be modified or
        // deleted, while the dialog for adding does not offer its sources.
        const bool disabled = ConfigOwner().Device(slot).IsDisabled != 0;
        CItemInfo* info =
            Row(SourceText({AlarmKindMotion, slot}), ICON_CAMERA, NodeValue(ROW_CAMERA, 0, slot), 0, false);
        if (disabled)
            info->SetTextColor(kGreyText);
        CTreeNode* camera = m_gridAlarm.InsertNode(cameras, info, TRUE);
        // The order is fixed as video loss, motion, tamper, and the first one inserted is what
        // RowSource returns for the camera's row.
        for (LONG kind : kinds) {
            CItemInfo* row =
                Row(SystemText(KindText(kind)), ICON_VIDEO_LOSS + static_cast<int>(kind - AlarmKindVideoLoss),
                    NodeValue(ROW_KIND, kind, slot), AlarmSourceTrig({kind, slot}).HandleType, true);
            if (disabled)
                row->SetTextColor(kGreyText);
            m_gridAlarm.InsertNode(camera, row, TRUE);
        }
    }
    CTreeNode* excpt = m_gridAlarm.InsertNode(
        root, Row(SystemText(1224), ICON_EXCEPTIONS, NodeValue(ROW_EXCEPTIONS), 0, false), TRUE);
    for (LONG e = 0; e < MAX_EXCEPTIONS; ++e) {
        // The position gives the kind, serves as the index and picks the icon: position 2 uses
        // icon 12.
        const AlarmSource s{ExceptionKindAt(e), e};
        if (AlarmSourceEnabled(s))
            m_gridAlarm.InsertNode(excpt,
                                   Row(SourceText(s), ICON_EXCEPTION + static_cast<int>(e),
                                       NodeValue(ROW_EXCEPTION, s.kind, e), AlarmSourceTrig(s).HandleType,
                                       true),
                                   TRUE);
    }
    m_gridAlarm.SetRedraw(TRUE);
    m_gridAlarm.Invalidate();
}

// Gives -1 for a negative row number and for a row without a node or node data, so that callers
// can compare without a check of their own.
int CDlgCfgAlarm::RowKind(int row) {
    CTreeNode* node = row >= 0 ? m_gridAlarm.GetNodeAt(row) : nullptr;
    return node && node->m_lpNodeInfo ? (node->m_lpNodeInfo->GetNodeId() & 0xFF) : -1;
}

// Finds the source the editor opens for. Input, kind and exception rows name theirs directly; a
// camera's row stands for its first child, so a camera with motion and tamper gives motion. Other
// rows give an empty source, which the callers recognise by kind 0.
AlarmSource CDlgCfgAlarm::RowSource(int row) {
    CTreeNode* node = row >= 0 ? m_gridAlarm.GetNodeAt(row) : nullptr;
    if (!node || !node->m_lpNodeInfo)
        return {};
    const int value = node->m_lpNodeInfo->GetNodeId();
    const int kind = value & 0xFF;
    if (kind == ROW_INPUT || kind == ROW_KIND || kind == ROW_EXCEPTION)
        return {(value >> 8) & 0xFF, (value >> 16) & 0xFF};
    if (kind == ROW_CAMERA && m_gridAlarm.NodeHasChildren(node)) {
        const int first = m_gridAlarm.GetFirstChild(node)->m_lpNodeInfo->GetNodeId();
        return {(first >> 8) & 0xFF, (first >> 16) & 0xFF};
    }
    return {};
}

// Collects the source of the row itself and of the rows below it, so a source row gives one entry,
// a camera its enabled kinds and a group all it contains. Without a valid row the list is empty.
std::vector<AlarmSource> CDlgCfgAlarm::SourcesBelow(int row) {
    std::vector<AlarmSource> sources;
    CTreeNode* node = row >= 0 ? m_gridAlarm.GetNodeAt(row) : nullptr;
    if (!node)
        return sources;
    // A lambda held by auto could not call itself by name, hence the std::function.
    std::function<void(CTreeNode*)> walk = [&](CTreeNode* n) {
        const int value = n->m_lpNodeInfo ? n->m_lpNodeInfo->GetNodeId() : 0;
        const int kind = value & 0xFF;
        if (kind == ROW_INPUT || kind == ROW_KIND || kind == ROW_EXCEPTION)
            sources.push_back({(value >> 8) & 0xFF, (value >> 16) & 0xFF});
        for (POSITION pos = m_gridAlarm.GetChildHeadPos(n); pos;)
            walk(m_gridAlarm.GetNextChildNode(n, pos));
    };
    walk(node);
    return sources;
}

// Modify needs a row that leads to one source, so the root and the groups are out. Delete also
// takes a group or camera with at least one source below it, but not the root, which would clear
// the whole grid.
void CDlgCfgAlarm::UpdateButtons() {
    const int row = m_gridAlarm.GetSelectedRow();
    const int kind = RowKind(row);
    const bool group = kind == ROW_INPUTS || kind == ROW_CAMERAS || kind == ROW_EXCEPTIONS;
    m_btnModify.EnableWindow(row >= 0 && kind != ROW_ROOT && !group && RowSource(row).kind != 0);
    m_btnDelete.EnableWindow(row >= 0 && kind != ROW_ROOT && !SourcesBelow(row).empty());
}

void CDlgCfgAlarm::OnClickList(NMHDR*, LRESULT* result) {
    UpdateButtons();
    *result = 0;
}

// Only a double click on a row opens that row's editor: the list reports double clicks on its
// empty area too, and a row chosen earlier is not what the operator pointed at.
void CDlgCfgAlarm::OnDblClkList(NMHDR* nm, LRESULT* result) {
    *result = 0;
    const int row = reinterpret_cast<const NMITEMACTIVATE*>(nm)->iItem;
    if (row >= 0)
        ModifyRow(row);
}

void CDlgCfgAlarm::OnBtnAdd() {
    if (m_bEditing)
        return;
    const EditorOpen open(m_bEditing);
    // The page's own window owns the dialogs, so that a configuration window shown outside the
    // main window is disabled while they are open.
    CDlgAddTrig wizard;
    wizard.m_pParentWnd = this;
    // Leaving the first dialog without OK changes nothing, so there is no log entry and no
    // rebuild.
    if (wizard.DoModal() != IDOK)
        return;
    CDlgTrigger editor;
    editor.m_pParentWnd = this;
    editor.m_added = wizard.Selection();
    const INT_PTR result = editor.DoModal();
    // m_bApplied makes a close by another way than OK count as a change too. One entry is logged
    // however many sources were added, and the grid is rebuilt in either case.
    if (result == IDOK || editor.m_bApplied)
        QueueOperationLog(kLogLinkageAdded);
    InitList();
}

void CDlgCfgAlarm::OnBtnModify() {
    ModifyRow(m_gridAlarm.GetSelectedRow());
}

// One editor at a time: clicks that reach the page while an editor is open open no second one.
void CDlgCfgAlarm::ModifyRow(int row) {
    // Copied out of the row before the dialog runs, since a remote change can rebuild the grid
    // while the editor is open.
    const AlarmSource source = RowSource(row);
    if (source.kind == 0 || m_bEditing)
        return;
    const EditorOpen open(m_bEditing);
    CDlgTrigger editor;
    editor.m_pParentWnd = this;
    editor.m_bModify = TRUE;
    editor.m_modify = source;
    const INT_PTR result = editor.DoModal();
    if (result == IDOK || editor.m_bApplied)
        QueueOperationLog(kLogLinkageModified);
    InitList();
}

// The hidden buttons: the alarm mail text and the alarm sound list, each as a modal dialog.
void CDlgCfgAlarm::OnBtnMail() {
    // Both buttons call through static function pointers of CDlgTrigOther, which must be set
    // before the first click.
    CDlgTrigOther::s_pfnRunMailText(this);
}

void CDlgCfgAlarm::OnBtnSound() {
    CDlgTrigOther::s_pfnRunSoundList(this);
}

void CDlgCfgAlarm::OnBtnDelete() {
    // Taken before the question is asked: the message box lets other messages through, and a
    // rebuild in the meantime would lose the selection.
    const std::vector<AlarmSource> sources = SourcesBelow(m_gridAlarm.GetSelectedRow());
    if (sources.empty())
        return;
    if (AfxMessageBox(SystemText(1720), MB_YESNO | MB_ICONEXCLAMATION | MB_RIGHT | 0x80000) != IDYES)
        return;
    bool failed = false;
    // A failure does not stop the loop: the remaining sources are still tried, and one message at
    // the end stands for all failures. A result of 1 is logged, once for each source; 0 is neither
    // logged nor reported.
    for (const AlarmSource& s : sources) {
        const int stored = DeleteAlarmSource(s);
        if (stored == 1)
            QueueOperationLog(kLogLinkageDeleted);
        failed = failed || stored < 0;
    }
    // Done before the message, so that the grid behind it already shows what is left.
    InitList();
    if (failed)
        InfoBox(1725);
}

void CDlgCfgAlarm::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // Settings may have changed while the page was hidden, so each showing reads them again.
    if (show && m_bInited)
        InitList();
}

void CDlgCfgAlarm::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (!m_bInited)
        return;
    StretchPageTitle(this, m_panelTitle, cx - 10);
    CWnd& grid = SkinScrollPlaceOf(m_gridAlarm); // the grid's skinned scroll frame stands in its place
    CRect r;
    grid.GetWindowRect(&r);
    ScreenToClient(&r);
    CRect button;
    // The size of the Add button is used for the other two as well.
    m_btnAdd.GetWindowRect(&button);
    ScreenToClient(&button);
    // The buttons keep 10 pixels from the bottom and the grid 10 from the buttons. With a height
    // of 500, buttons 24 high and the grid's top at 60, the buttons go to 466 and the grid gets
    // 396. In a very low window the bounds of 40 keep the grid from shrinking to nothing.
    const int buttonsTop = std::max(r.top + 40, cy - button.Height() - 10);
    grid.MoveWindow(r.left, r.top, std::max(40, cx - 10 - r.left), std::max(40, buttonsTop - 10 - r.top));
    int x = cx - 10;
    // Placed from right to left with 12 pixels between them: at a width of 800 and with buttons 80
    // wide, Delete stands at 710, Modify at 618 and Add at 526.
    for (CButtonST* b : {&m_btnDelete, &m_btnModify, &m_btnAdd}) {
        x -= button.Width();
        b->MoveWindow(x, buttonsTop, button.Width(), button.Height());
        x -= 12;
    }
    // The page's picture stays at the left end of the button row.
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        // The same style bits mean other things in other window classes, so the id is tested too.
        // Just its low word is compared, because the id of a plain static control may come back as
        // -1 or as 65535.
        if ((child->GetStyle() & SS_TYPEMASK) != SS_BITMAP || (child->GetDlgCtrlID() & 0xFFFF) != 0xFFFF)
            continue;
        CRect picture;
        child->GetWindowRect(&picture);
        // Centred on the button row: a picture 16 high beside buttons of 24 is set 4 pixels lower.
        child->SetWindowPos(nullptr, r.left, buttonsTop + (button.Height() - picture.Height()) / 2, 0, 0,
                            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    }
}

// The five remote messages share this handler: the whole grid is read again whatever has changed,
// so the parameters are not needed.
LRESULT CDlgCfgAlarm::OnRemoteChange(WPARAM, LPARAM) {
    InitList();
    return 1;
}

BOOL CDlgCfgAlarm::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    // While the system is locked, presses on the title bar and frame are swallowed, so they can
    // neither drag nor close the window.
    if (IsSystemLocked() && (msg->message == WM_NCLBUTTONDOWN || msg->message == WM_NCLBUTTONDBLCLK))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
