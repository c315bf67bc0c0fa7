/*
 * Lets the user build or change a preview group by choosing a screen layout and dragging cameras
 * from a tree into its cells. RunGroupEditor drives the whole path: it picks a slot, LoadGroupEdit
 * fills the dialog's members before any window exists, the dialog runs modally, and StoreGroupEdit
 * saves the result if it was confirmed. The cells hold the cameras being edited, and they pass
 * drops to the dialog so that it can keep a camera from showing twice. The shared group table is
 * read under each slot's lock when loading, checking names and storing, and changes go out only
 * through the editor services.
 */
#include "liveview/editors/group_editor.h"

#include "db/pool.h"
#include "liveview/editors/editor_env.h"
#include "engine/app_object.h"
#include "liveview/widgets/escfull.h"
#include "liveview/widgets/msgboxex.h"
#include "liveview/panes/live_env.h"
#include "ui/skinscroll.h"

#include <cstring>
#include <string>

namespace {
struct LayoutButton {
    UINT id;
    int layout;
    int hover, normal;
};
// The position in this table is also the index into m_btnLayout, so both must keep the same order
// and length. Layout numbers do not follow the button ids: 1533 selects layout 3, while 1535
// selects layout 2.
const LayoutButton kLayoutButtons[7] = {
    {1531, 0, 1239, 1238}, {1532, 1, 1241, 1240}, {1533, 3, 1243, 1242}, {1534, 7, 1245, 1244},
    {1535, 2, 1247, 1246}, {1536, 8, 1249, 1248}, {1537, 4, 1237, 1250},
};

void SkinTextButton(CButtonST* b) {
    b->SetBitmapIds(495, RGB(255, 0, 255), 494, RGB(255, 0, 255));
    b->SetTransparentBk();
    b->SetDrawBorder(FALSE);
    b->SetImageAlign(1);
    b->SetStateColor(CButtonST::BTNST_COLOR_FG_FOCUS, RGB(0, 0, 255));
    b->FitToImage();
}
} // namespace

int GroupLayoutOfButton(UINT id) {
    for (const LayoutButton& b : kLayoutButtons)
        if (b.id == id)
            return b.layout;
    // The message map routes a whole id range here, so an id without a table entry needs an answer
    // that OnLayoutButton can ignore.
    return -1;
}

// ---- cell ----

BEGIN_MESSAGE_MAP(CdlgGroupPane, CDialog)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_GROUPPANE_DELETE, OnDelete)
ON_MESSAGE(WM_OLE_DROPEX, OnDropEx)
ON_MESSAGE(WM_OLE_DRAGENTER, OnDragOther)
ON_MESSAGE(WM_OLE_DRAGOVER, OnDragOther)
ON_MESSAGE(WM_OLE_DROP, OnDragOther)
ON_MESSAGE(WM_OLE_DRAGLEAVE, OnDragOther)
END_MESSAGE_MAP()

int CdlgGroupPane::OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1)
        return -1;
    // A drop target can only be registered for an existing window, hence after the base class has
    // created it.
    m_dropTarget.Register(this);
    return 0;
}

BOOL CdlgGroupPane::OnInitDialog() {
    CDialog::OnInitDialog();
    m_brBlack.CreateSolidBrush(RGB(0, 0, 0));
    m_btnDelete.SubclassDlgItem(IDC_GROUPPANE_DELETE, this);
    m_btnDelete.SetBitmapIds(743, RGB(255, 255, 0), 744, RGB(255, 255, 0));
    m_btnDelete.SetDrawBorder(FALSE);
    m_btnDelete.FitToImage();
    m_btnDelete.SetTipTextId(IDS_GROUPPANE_DELETE_TIP);
    m_btnDelete.ShowWindow(m_nDevice >= 0 ? SW_SHOW : SW_HIDE);
    return TRUE;
}

// Also works before the window exists: LoadGroupEdit calls it on bare cells, so the button and the
// repaint are guarded by their handles. A negative device means an empty cell, which hides the
// delete button.
void CdlgGroupPane::SetCamera(LONG device, LONG channel) {
    m_nDevice = device;
    m_nChannel = channel;
    if (m_btnDelete.m_hWnd)
        m_btnDelete.ShowWindow(device >= 0 ? SW_SHOW : SW_HIDE);
    if (m_hWnd)
        Invalidate();
}

void CdlgGroupPane::OnDelete() {
    Clear();
}

BOOL CdlgGroupPane::TakeDrop(const COleDataObject* data) {
    CameraDragItem item;
    // The tree's root can be dragged too, but carries another kind and is refused here.
    if (!ReadCameraDragItem(data, &item) || item.kind != CAMERA_ITEM_CAMERA)
        return FALSE;
    // The owner must handle the drop, since only it sees the other cells and can clear the same
    // camera elsewhere. A cell without an owner just takes the camera.
    if (m_pOwner)
        m_pOwner->DropCamera(this, item.device, item.channel);
    else
        SetCamera(item.device, item.channel);
    return TRUE;
}

LRESULT CdlgGroupPane::OnDropEx(WPARAM info, LPARAM) {
    auto* drop = reinterpret_cast<COleDropInfo*>(info);
    return drop && TakeDrop(drop->m_pDataObject) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

LRESULT CdlgGroupPane::OnDragOther(WPARAM, LPARAM) {
    return 0;
}

void CdlgGroupPane::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Paints the entire client area, which is why OnEraseBkgnd can skip erasing and so avoid
    // flicker.
    dc.FillSolidRect(&client, RGB(0, 0, 0));
    if (m_nDevice < 0 || m_nDevice >= MAX_DEV_SLOTS)
        return;
    CString name;
    const NvrDevRecord dev = ConfigOwner().Device(m_nDevice);
    // The length is bounded by the array, so a name that fills it without a terminating zero is
    // still read correctly.
    name = CString(dev.Camera.CameraName,
                   static_cast<int>(strnlen(dev.Camera.CameraName, sizeof dev.Camera.CameraName)));
    CFont* old = dc.SelectObject(GetFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 0));
    dc.DrawText(name, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The old font goes back before the device context is released, so the cell's font is not left
    // selected in it.
    dc.SelectObject(old);
}

void CdlgGroupPane::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // WM_SIZE can arrive during creation, before OnInitDialog has attached the button.
    if (!m_btnDelete.m_hWnd)
        return;
    CRect button;
    m_btnDelete.GetWindowRect(&button);
    // Keeps the button in the top right corner: in a cell 200 wide, a button 16 wide starts at x =
    // 184.
    m_btnDelete.MoveWindow(cx - button.Width(), 0, button.Width(), button.Height());
}

BOOL CdlgGroupPane::OnEraseBkgnd(CDC*) {
    return TRUE;
}

HBRUSH CdlgGroupPane::OnCtlColor(CDC*, CWnd*, UINT) {
    return static_cast<HBRUSH>(m_brBlack.GetSafeHandle());
}

// ---- tree ----

BEGIN_MESSAGE_MAP(CGroupCameraTree, CTreeCtrlEx)
ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDragItem)
END_MESSAGE_MAP()

void CGroupCameraTree::OnBeginDragItem(NMHDR* nm, LRESULT* result) {
    *result = 0;
    // The item data is the value packed by MakeItemData in the dialog's OnInitDialog. It carries
    // kind, device and channel, so the receiving cell needs no access to the tree.
    DragCameraItem(static_cast<DWORD>(GetItemData(reinterpret_cast<NMTREEVIEW*>(nm)->itemNew.hItem)));
}

// ---- editor ----

BEGIN_MESSAGE_MAP(CDlgGroupSet, CDlgUI)
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
ON_COMMAND_RANGE(IDC_GROUP_LAYOUT1, IDC_GROUP_LAYOUT16, OnLayoutButton)
ON_BN_CLICKED(IDC_GROUP_KEYBOARD, OnKeyboard)
END_MESSAGE_MAP()

CDlgGroupSet::CDlgGroupSet(CWnd* parent) : CDlgUI(IDD_GROUPSET, parent) {
    // Set at construction, so every cell knows its dialog before it can receive a drop.
    for (CdlgGroupPane& cell : m_Panes)
        cell.m_pOwner = this;
}

void CDlgGroupSet::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, IDC_GROUP_TREE, m_tree);
    DDX_Control(dx, IDC_GROUP_DWELL, m_editDwell);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_GROUP_KEYBOARD, m_btnKeyboard);
    for (int i = 0; i < 7; ++i)
        DDX_Control(dx, kLayoutButtons[i].id, m_btnLayout[i]);
    DDX_Text(dx, IDC_GROUP_NAME, m_strName);
    // The same limit of 31 is set on the edit control in OnInitDialog. This one also covers text
    // that reaches the field by other means.
    DDV_MaxChars(dx, m_strName, 31);
    DDX_Text(dx, IDC_GROUP_DWELL, m_nStopTime);
}

BOOL CDlgGroupSet::OnInitDialog() {
    CDlgUI::OnInitDialog();
    for (int i = 0; i < 7; ++i) {
        CButtonST& b = m_btnLayout[i];
        b.SetBitmapIds(kLayoutButtons[i].hover, RGB(255, 255, 0), kLayoutButtons[i].normal, RGB(255, 255, 0));
        for (int state :
             {CButtonST::BTNST_COLOR_BK_IN, CButtonST::BTNST_COLOR_BK_OUT, CButtonST::BTNST_COLOR_BK_FOCUS})
            b.SetStateColor(state, RGB(0xA8, 0xA8, 0xA8));
        b.FitToImage();
    }
    SkinTextButton(&m_btnOK);
    SkinTextButton(&m_btnCancel);
    m_btnKeyboard.ShowWindow(SW_HIDE);
    m_tree.SetBkColor(RGB(0xB9, 0xB9, 0xBA));
    // The tree does not take ownership of the list, so it has to be a member that lives as long as
    // the control.
    m_images.Create(514, 16, 1, RGB(0, 255, 0)); // the picture's transparent colour
    m_tree.SetImageList(&m_images, TVSIL_NORMAL);
    CString root;
    root.LoadString(IDS_GROUP_TREE_ROOT);
    HTREEITEM rootItem = m_tree.InsertItem(root, 0, 0);
    m_tree.SetItemData(rootItem, MakeItemData(0, 0, 0, CAMERA_ITEM_EDITOR_ROOT));
    for (int d = 0; d < MAX_DEV_SLOTS; ++d) {
        // A local copy of the record, so the test and the loop below work on the same values.
        const NvrDevRecord slot = ConfigOwner().Device(d);
        if (!slot.IsUsed || slot.IsDisabled)
            continue;
        for (int j = 0; j < slot.CameraNum; ++j) {
            HTREEITEM item = m_tree.InsertItem(slot.Camera.CameraName, 0, 0, rootItem);
            // Channel j and device d go into the item, and come back out as the drag item's
            // channel and device when it is dropped on a cell.
            m_tree.SetItemData(item, MakeItemData(j, d, 0, CAMERA_ITEM_CAMERA));
        }
    }
    m_tree.Expand(rootItem, TVE_EXPAND);
    SkinWndScrol(&m_tree, ScrollSkinBitmap());
    // The same range that CheckInput enforces. The spin control does not stop other values from
    // being typed.
    if (CWnd* spin = GetDlgItem(IDC_GROUP_SPIN))
        spin->SendMessage(UDM_SETRANGE32, 5, 900);
    for (CdlgGroupPane& cell : m_Panes) {
        // LoadGroupEdit has already stored the cameras. They are read before the window is created
        // and set again after it, so that the button and the picture match them.
        const LONG device = cell.m_nDevice, channel = cell.m_nChannel;
        cell.Create(IDD_GROUPPANE, this);
        cell.SetCamera(device, channel);
    }
    CRect area;
    GetDlgItem(IDC_GROUP_AREA)->GetWindowRect(&area);
    // The cells are children of the dialog, so the area is converted from screen to dialog
    // coordinates before the layout divides it.
    ScreenToClient(&area);
    area.DeflateRect(3, 3);
    m_Layout.SetClientRect(area.left, area.top, area.right, area.bottom);
    m_nCellCount = m_Layout.SelectLayout(m_nLayout);
    // Only now do the cells have windows and the layout its rectangle. Earlier, there would be
    // nothing to move.
    ArrangePanes();
    // Three digits are enough for 900, but still admit 2 or 999, which CheckInput turns away.
    m_editDwell.LimitText(3);
    CString tip;
    tip.LoadString(IDS_GROUP_DWELL_TIP);
    m_editDwell.SetTipText(tip);
    SendDlgItemMessage(IDC_GROUP_NAME, EM_LIMITTEXT, 31, 0);
    return TRUE;
}

// Hides the cells, moves those the layout uses, then shows them, so none is seen at an old
// position. Cells beyond the layout stay hidden but keep their cameras, which return if a larger
// layout is chosen again.
void CDlgGroupSet::ArrangePanes() {
    for (CdlgGroupPane& cell : m_Panes)
        if (cell.m_hWnd && cell.IsWindowVisible())
            cell.ShowWindow(SW_HIDE);
    int count = 0;
    RECT r;
    // A nonzero result from the layout marks the end of its cells. The test against kGroupCells
    // comes first, to keep the index inside m_Panes.
    while (count < kGroupCells && m_Layout.GetWindowRect(count, &r) == 0) {
        CRect cell(r);
        // Leaves a margin for the background between cells: a rectangle of 0, 0, 100, 80 becomes
        // 2, 2, 98, 78.
        cell.DeflateRect(2, 2);
        if (m_Panes[count].m_hWnd)
            m_Panes[count].MoveWindow(&cell);
        ++count;
    }
    for (int i = 0; i < count; ++i)
        if (m_Panes[i].m_hWnd)
            m_Panes[i].ShowWindow(SW_SHOW);
}

void CDlgGroupSet::SelectLayout(int layout) {
    m_nLayout = layout;
    m_nCellCount = m_Layout.SelectLayout(layout);
    ArrangePanes();
}

void CDlgGroupSet::OnLayoutButton(UINT id) {
    const int layout = GroupLayoutOfButton(id);
    if (layout >= 0)
        SelectLayout(layout);
}

// Dropping a camera that another cell of the current layout shows moves it: if cell 0 has device
// 3, channel 0 and the same camera lands on cell 2, cell 0 is emptied first. The target is left
// out of the search.
void CDlgGroupSet::DropCamera(CdlgGroupPane* cell, LONG device, LONG channel) {
    for (int i = 0; i < m_nCellCount && i < kGroupCells; ++i)
        if (&m_Panes[i] != cell && m_Panes[i].m_nDevice == device && m_Panes[i].m_nChannel == channel)
            m_Panes[i].Clear();
    cell->SetCamera(device, channel);
}

namespace {

// Whether a group other than `self` already carries the name; the lists tell groups apart by it.
bool NameTaken(const CString& name, int self) {
    for (int i = 0; i < MAX_PREVIEW_GROUPS; ++i) {
        // Lets an existing group keep its own name. A new group has -1 here, so it is compared
        // with every used slot.
        if (i == self)
            continue;
        PrwGroupSlot& slot = theApp.m_PrwGroup[i];
        // Held for one slot at a time, and released before the next is locked.
        AutoLock lock(slot.Lock.get());
        if (slot.Used && std::strncmp(slot.GroupName, name.GetString(), sizeof slot.GroupName) == 0)
            return true;
    }
    return false;
}

} // namespace

// Reads the controls and reports the first problem found, with the focus on the field at fault.
// The dialog stays open until this returns TRUE, so StoreGroupEdit receives only input that
// passed.
BOOL CDlgGroupSet::CheckInput() {
    if (!UpdateData(TRUE))
        return FALSE;
    std::string name(m_strName.GetString());
    const int safe = IsSafeSqlText(name);
    // The string is copied back to the member and the control after the check, so that the user
    // sees, and the group stores, the text that was judged.
    m_strName = name.c_str();
    SetDlgItemText(IDC_GROUP_NAME, m_strName);
    UINT problem = 0, focus = IDC_GROUP_NAME;
    if (!safe)
        problem = IDS_GROUP_BAD_NAME;
    else if (m_strName.IsEmpty())
        problem = IDS_GROUP_NO_NAME;
    else if (NameTaken(m_strName, m_nGroup))
        problem = IDS_GROUP_SAME_NAME;
    else if (static_cast<unsigned>(m_nStopTime) < 5 || static_cast<unsigned>(m_nStopTime) > 900)
        problem = IDS_GROUP_BAD_DWELL, focus = IDC_GROUP_DWELL;
    if (problem) {
        EditorServices().Message(problem, MB_SKINNED | MB_ICONINFORMATION);
        GetDlgItem(focus)->SetFocus();
        return FALSE;
    }
    return TRUE;
}

void CDlgGroupSet::OnOK() {
    // The base class OnOK is not called. CheckInput has already moved the fields into the members.
    if (CheckInput())
        EndDialog(IDOK);
}

void CDlgGroupSet::OnKeyboard() {
    ::ShellExecute(nullptr, "open", "Osk.exe", nullptr, nullptr, SW_SHOWNORMAL);
}

void CDlgGroupSet::OnPaint() {
    CPaintDC dc(this);
    for (UINT id : {IDC_GROUP_AREA, IDC_GROUP_FRAME1, IDC_GROUP_FRAME2}) {
        CWnd* control = GetDlgItem(id);
        if (!control)
            continue;
        CRect r;
        control->GetWindowRect(&r);
        ScreenToClient(&r);
        // Dark on the top and left, light on the bottom and right, which makes the frames look
        // sunken.
        dc.Draw3dRect(&r, RGB(0x5F, 0x5F, 0x5F), RGB(0xBC, 0xBC, 0xBC));
    }
}

HBRUSH CDlgGroupSet::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    HBRUSH brush = CDlgUI::OnCtlColor(dc, wnd, ctlColor);
    // Edit fields keep the base class colours; the other controls get the grey background.
    if (ctlColor == CTLCOLOR_EDIT)
        return brush;
    // Created on first use and kept in a member, because Windows paints with the returned brush
    // after this method has ended. OnDestroy frees it.
    if (!m_brBack.GetSafeHandle())
        m_brBack.CreateSolidBrush(RGB(192, 192, 192));
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}

void CDlgGroupSet::OnDestroy() {
    if (m_brBack.GetSafeHandle())
        m_brBack.DeleteObject();
    // Done while the tree window still exists, as a parent receives WM_DESTROY before its
    // children.
    UnSkinWndScrol(&m_tree);
    // Keep the cells' cameras for the caller, which reads them after the windows are gone.
    CDlgUI::OnDestroy();
}

BOOL CDlgGroupSet::PreTranslateMessage(MSG* msg) {
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

// ---- the caller's side ----

void LoadGroupEdit(CDlgGroupSet* editor, int group, BOOL isNew, int rowCount) {
    // Slot numbers start at 0, so -1 can stand for a group that has no slot of its own yet.
    editor->m_nGroup = isNew ? -1 : group;
    if (isNew) {
        CString prefix;
        prefix.LoadString(IDS_GROUP_DEFAULT_NAME);
        // Only a suggestion: with four rows in the list it ends in 5. CheckInput still tests it
        // for duplicates.
        editor->m_strName.Format("%s%d", prefix.GetString(), rowCount + 1);
        return;
    }
    PrwGroupSlot& slot = theApp.m_PrwGroup[group];
    AutoLock lock(slot.Lock.get());
    editor->m_strName = slot.GroupName;
    editor->m_nStopTime = slot.StopTime;
    editor->m_nLayout = slot.Layout;
    // The group stores just a device number per cell, so the channel is rebuilt as 0 for a filled
    // cell and -1 for an empty one. Both bounds matter, as the stored count may differ from the
    // number of cells.
    for (int i = 0; i < slot.WndCount && i < kGroupCells; ++i)
        editor->m_Panes[i].SetCamera(slot.Wnd[i], slot.Wnd[i] >= 0 ? 0 : -1);
}

// Builds the new record on a copy of the slot and hands it to the services, so fields the editor
// does not handle keep their values. The lock covers only the copying and is released before the
// save.
BOOL StoreGroupEdit(const CDlgGroupSet& editor, int group, BOOL isNew) {
    if (group < 0 || group >= MAX_PREVIEW_GROUPS)
        return FALSE;
    PrwGroupSlot& slot = theApp.m_PrwGroup[group];
    CPrwGroup after;
    {
        AutoLock lock(slot.Lock.get());
        after = slot.Record();
    }
    if (isNew) {
        after.Used = 1;
        after.GroupID = group;
    }
    after.Layout = editor.m_nLayout;
    after.StopTime = editor.m_nStopTime;
    after.WndCount = editor.m_nCellCount;
    // Zeroed first and filled to one byte less than its size, so the name is terminated and no
    // part of a longer old name remains.
    std::memset(after.GroupName, 0, sizeof after.GroupName);
    std::strncpy(after.GroupName, editor.m_strName.GetString(), sizeof after.GroupName - 1);
    LONG cameras = 0;
    for (int i = 0; i < kGroupCells; ++i) {
        // Hidden cells may still hold cameras from a larger layout. With a cell count of 4, cells
        // 4 and up are stored as -1 whatever they hold.
        after.Wnd[i] = i < editor.m_nCellCount ? editor.m_Panes[i].m_nDevice : -1;
        cameras += after.Wnd[i] >= 0;
    }
    after.HasCameras = cameras > 0;
    // Saved, the live view takes the group; refused, it keeps the group it had.
    if (EditorServices().SavePrevGroup(group, after) < 0) {
        EditorServices().Message(IDS_EDITOR_SAVE_FAILED, MB_SKINNED | MB_ICONINFORMATION);
        return FALSE;
    }
    // Posted only after a successful save, and without waiting for the page to handle it.
    if (HWND page = LiveApp().m_hPage)
        ::PostMessage(page, WM_PAGE_GROUPCHANGED, static_cast<WPARAM>(group), 0);
    // Only changes to an existing group are logged here. The two -1 values say that no device or
    // channel is involved.
    if (!isNew)
        EditorServices().AddLog(LOG_MINOR_GROUP_CHANGED, -1, -1);
    return TRUE;
}

int RunGroupEditor(CWnd* parent, int group, int rowCount) {
    // Must be fixed before the search below, which replaces the negative number with a free slot.
    const BOOL isNew = group < 0;
    if (isNew) {
        // Takes the lowest unused slot; the loop stops as soon as group is no longer negative.
        for (int g = 0; g < MAX_PREVIEW_GROUPS && group < 0; ++g)
            if (!theApp.m_PrwGroup[g].Used)
                group = g;
        if (group < 0) {
            CString format, text;
            format.LoadString(IDS_GROUP_TOO_MANY);
            text.Format(format, MAX_PREVIEW_GROUPS);
            SkinnedMessageBox(text, MB_SKINNED | MB_ICONINFORMATION, parent);
            return -1;
        }
    } else if (group >= MAX_PREVIEW_GROUPS) {
        return -1;
    }
    CDlgGroupSet editor(parent);
    LoadGroupEdit(&editor, group, isNew, rowCount);
    if (editor.DoModal() != IDOK)
        return -1;
    // The windows are gone by now, but the editor object still holds the layout, name, dwell time
    // and cameras. The caller gets the slot number, or -1 if the save was refused, just as for a
    // cancelled dialog.
    return StoreGroupEdit(editor, group, isNew) ? group : -1;
}
