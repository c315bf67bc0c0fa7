/*
 * Shows the cameras the user may watch and the preview groups as a tree, and turns double clicks,
 * drags and menu choices on its rows into requests to the panes. Facts come from the source and
 * actions go out through the host, so Init has to set both before the tree is used; the host may
 * be null, the source may not. Camera, group and branch rows carry a packed value as node id,
 * which the searches, the drag and the activation all decode. A one-second timer compares the
 * network cameras with per-device caches and redraws only on a change, so a cache entry and the
 * picture it describes must change together.
 */
#include "liveview/widgets/cameratree.h"

#include "liveview/widgets/liveapp.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr COLORREF kGrey = 0x808080;
constexpr UINT kImages[18] = {514, 515, 524, 559, 866, 523,  513,  519,  520,
                              324, 517, 521, 522, 320, 1204, 1275, 1273, 1274};
// The one tool of the row tooltip; its rectangle follows the row under the mouse.
constexpr UINT IDS_ROOT = 4001, IDS_ANALOG = 4002, IDS_IP = 4003, IDS_GROUPS = 4004;

CString Formatted(UINT id, int count) {
    CString format, text;
    format.LoadString(id);
    text.Format(format, count);
    return text;
}

CString Loaded(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

// Children of a node, copied so that the caller may change the tree while walking them.
std::vector<CTreeNode*> Children(CTreeNode* node) {
    std::vector<CTreeNode*> out;
    if (!node)
        return out;
    POSITION pos = node->m_listChild.GetHeadPosition();
    while (pos)
        out.push_back(static_cast<CTreeNode*>(node->m_listChild.GetNext(pos)));
    return out;
}

} // namespace

// Each type is matched as a whole value, not as a set of bits: a type of 3 gives -1, which leaves
// the cell without a picture.
int RecordTypeImage(LONG type) {
    switch (type) {
    case 1:
        return CAM_IMG_RECORD_SCHEDULE;
    case 2:
        return CAM_IMG_RECORD_MOTION;
    case 4:
        return CAM_IMG_RECORD_MANUAL;
    case 8:
        return CAM_IMG_RECORD_ALARM;
    default:
        return -1;
    }
}

// The lowest set bit decides: 3 shows the bit 0 picture, 6 the bit 1 picture and 4 the remaining
// one. No bits give -1, no picture.
int AlarmBitsImage(LONG bits) {
    if (bits == 0)
        return -1;
    if (bits & 1)
        return CAM_IMG_ALARM_BIT0;
    if (bits & 2)
        return CAM_IMG_ALARM_BIT1;
    return CAM_IMG_ALARM_OTHER;
}

BEGIN_MESSAGE_MAP(CCameraTree, CSuperGridCtrl)
ON_NOTIFY_REFLECT(LVN_BEGINDRAG, OnBeginDragRow)
ON_NOTIFY_REFLECT(NM_DBLCLK, OnDblClk)
ON_NOTIFY_REFLECT(NM_RCLICK, OnRClick)
ON_WM_TIMER()
END_MESSAGE_MAP()

CCameraTree::CCameraTree() {
    ::InitializeCriticalSection(&m_csCameraTree);
    for (int d = 0; d < kCameraItemSlots; ++d)
        ResetCaches(d);
}

CCameraTree::~CCameraTree() {
    ::DeleteCriticalSection(&m_csCameraTree);
}

// Describes a row as it looks when freshly inserted for a network camera: offline, with no record
// or alarm picture. The type 240 is the value RefreshStatus never draws, so any drawable type
// differs from it.
void CCameraTree::ResetCaches(int device) {
    m_online[device] = 0;
    m_recordIcon[device] = 0;
    m_recordType[device] = 240;
    m_alarm[device] = 0;
}

BOOL CCameraTree::MayWatch(int device) {
    return LiveServices().UserHasRight(LIVE_RIGHT_VIEW, device);
}

BOOL CCameraTree::Init(CCameraTreeSource* source, CCameraTreeHost* host) {
    m_source = source;
    m_host = host;
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    InsertColumn(0, "", LVCFMT_LEFT, 160);
    InsertColumn(1, "", LVCFMT_LEFT, 20);
    InsertColumn(2, "", LVCFMT_LEFT, 20);
    SetBkColor(0xBAB9B9);
    // The pictures are loaded once, even if Init runs again.
    if (!m_imgCamera.GetSafeHandle()) {
        m_imgCamera.Create(16, 16, ILC_COLOR16 | ILC_MASK, 14, 1);
        // The order of kImages sets the image indexes that the rows refer to, so entries must not
        // be moved.
        for (UINT id : kImages) {
            CBitmap bitmap;
            bitmap.LoadBitmap(id);
            m_imgCamera.Add(&bitmap, RGB(0, 255, 0));
        }
    }
    SetImageList(&m_imgCamera, LVSIL_SMALL);
    const BOOL built = Build();
    // The timer starts even if the build failed; RefreshStatus returns at once while there is no
    // network branch.
    SetTimer(TIMER_CAMERA_STATUS, 1000, nullptr);
    return built;
}

// Returns the branch if it exists, otherwise creates it under the root and stores it through the
// pointer. The count goes into the text only at creation, so later changes need CountBranches; the
// groups branch shows no count. Null means that memory ran out.
CTreeNode* CCameraTree::MakeBranch(CTreeNode** branch, UINT textId, int count, int image, int kind) {
    if (*branch)
        return *branch;
    auto* info = new (std::nothrow) CItemInfo;
    if (!info) {
        ::OutputDebugString("QV-TRACE CDlgPrimView::AddCamera new lpItemRemoteCam Failed !");
        return nullptr;
    }
    info->SetItemText(textId == IDS_GROUPS ? Loaded(textId) : Formatted(textId, count), image);
    // Device and channel stay 0, as IsValidCameraDragItem demands of a branch; otherwise
    // ActivateRow would ignore the row.
    info->SetNodeId(static_cast<int>(MakeItemData(0, 0, 0, kind)));
    *branch = InsertNode(GetRootNode(), info, TRUE);
    return *branch;
}

// The flag is what blocks a drag in OnBeginDragRow; the grey text only shows it.
void CCameraTree::SetRowLook(CTreeNode* node, BOOL locked) {
    node->m_lpNodeInfo->SetFlag(locked ? 1 : 0);
    node->m_lpNodeInfo->SetTextColor(locked ? kGrey : 0);
}

// Adds one row under the analog or the network branch, creating the branch when this is its first
// row. It checks neither the user's right nor whether the row already exists; both are up to the
// caller.
CTreeNode* CCameraTree::InsertCameraRow(int device, int camera, int image) {
    const CameraSlotView slot = m_source->Slot(device);
    CTreeNode* parent =
        slot.local
            ? MakeBranch(&m_pAnalogRoot, IDS_ANALOG, m_source->AnalogChannels(), 0, CAMERA_ITEM_ANALOG_BRANCH)
            : MakeBranch(&m_pIpRoot, IDS_IP, m_source->IpChannels(), 0, CAMERA_ITEM_IP_BRANCH);
    if (!parent)
        return nullptr;
    auto* info = new (std::nothrow) CItemInfo;
    if (!info) {
        ::OutputDebugString("QV-TRACE CDlgPrimView::AddCamera new pItem Failed !");
        return nullptr;
    }
    // A disabled local camera gets its own picture; a disabled network camera keeps the caller's
    // picture and is marked only by the grey text.
    info->SetItemText(slot.name, slot.local && slot.disabled ? CAM_IMG_DISABLED : image);
    // The two empty cells have to exist for RefreshStatus, which puts the record picture in the
    // first and the alarm picture in the second.
    info->AddSubItemText("", -1);
    info->AddSubItemText("", -1);
    // The camera number comes first and the device second: camera 0 of device 5 has 0x0500 in its
    // low half.
    info->SetNodeId(static_cast<int>(MakeItemData(camera, device, 0, CAMERA_ITEM_CAMERA)));
    CTreeNode* node = InsertNode(parent, info, TRUE);
    SetRowLook(node, slot.disabled);
    return node;
}

BOOL CCameraTree::Build() {
    auto* root = new (std::nothrow) CItemInfo;
    if (!root) {
        ::OutputDebugString("QV-TRACE CDlgPrimView::OnInitDialog new CItemInfo Failed !");
        return FALSE;
    }
    root->SetItemText(Loaded(IDS_ROOT), CAM_IMG_ONLINE);
    // The flag keeps the root row from being dragged.
    root->SetFlag(1);
    SetRootNode(root);
    // MakeBranch returns any pointer that is not null, so the pointers are cleared to have the
    // branches created under the new root.
    m_pAnalogRoot = m_pIpRoot = m_pGroupRoot = nullptr;
    // The network branch appears as soon as such channels exist, even if the user may watch none
    // of them; the analog branch comes only with its first row.
    if (m_source->IpChannels() >= 1)
        MakeBranch(&m_pIpRoot, IDS_IP, m_source->IpChannels(), 0, CAMERA_ITEM_IP_BRANCH);
    if (m_source->GroupCount() >= 1)
        MakeBranch(&m_pGroupRoot, IDS_GROUPS, 0, CAM_IMG_GROUPS, CAMERA_ITEM_GROUP_BRANCH);
    for (int d = 0; d < kCameraItemSlots; ++d) {
        const CameraSlotView slot = m_source->Slot(d);
        if (!slot.used || !MayWatch(d))
            continue;
        // Network cameras start offline to match their caches, and the timer turns them online.
        // Local ones start online because the timer does not visit their branch.
        for (int c = 0; c < slot.cameras; ++c)
            if (!InsertCameraRow(d, c, slot.local ? CAM_IMG_ONLINE : CAM_IMG_OFFLINE))
                return FALSE;
    }
    for (int g = 0; g < kCameraItemSlots; ++g)
        if (m_source->Group(g).used && OnSetGroup_NewGroup(g) < 0)
            return FALSE;
    return TRUE;
}

// Looks through both camera branches for a device's row; a negative camera number accepts the
// first row of the device. A missing branch counts as empty.
CTreeNode* CCameraTree::FindCamera(int device, int camera) {
    for (CTreeNode* branch : {m_pAnalogRoot, m_pIpRoot})
        for (CTreeNode* node : Children(branch)) {
            const DWORD value = static_cast<DWORD>(node->m_lpNodeInfo->GetNodeId());
            if (static_cast<int>((value >> 8) & 0xFF) == device &&
                (camera < 0 || static_cast<int>(value & 0xFF) == camera))
                return node;
        }
    return nullptr;
}

// Group rows keep the group number in the byte where camera rows keep the device.
CTreeNode* CCameraTree::FindGroup(int group) {
    for (CTreeNode* node : Children(m_pGroupRoot))
        if (static_cast<int>((static_cast<DWORD>(node->m_lpNodeInfo->GetNodeId()) >> 8) & 0xFF) == group)
            return node;
    return nullptr;
}

void CCameraTree::RemoveNode(CTreeNode* node) {
    // Under a collapsed ancestor the row is not in the list control, so only the node is deleted.
    // The search starts at the parent, as the node's own collapsed state does not hide it.
    for (CTreeNode* a = node->m_pParent; a; a = a->m_pParent)
        if (a->m_bHideChildren) {
            DeleteNode(node, TRUE);
            return;
        }
    // Redrawing is off while the row goes and the items are updated, so no half-changed list is
    // painted.
    SetRedraw(FALSE);
    DeleteItemEx(node, NodeToIndex(node));
    UpdateAllItems();
    SetRedraw(TRUE);
    Invalidate();
}

// The counts come from the source and not from the rows, so they include cameras that the user may
// not watch.
void CCameraTree::CountBranches() {
    if (m_pAnalogRoot)
        m_pAnalogRoot->m_lpNodeInfo->SetItemText(Formatted(IDS_ANALOG, m_source->AnalogChannels()),
                                                 m_pAnalogRoot->m_lpNodeInfo->GetImage());
    if (m_pIpRoot)
        m_pIpRoot->m_lpNodeInfo->SetItemText(Formatted(IDS_IP, m_source->IpChannels()),
                                             m_pIpRoot->m_lpNodeInfo->GetImage());
}

void CCameraTree::AddCamera(int device, int camera) {
    if (device < 0 || camera < 0 || device >= kCameraItemSlots)
        return;
    // Counted before the rights check, since the totals change even when the new camera gets no
    // row.
    CountBranches();
    if (MayWatch(device))
        InsertCameraRow(device, camera, CAM_IMG_OFFLINE);
    Invalidate();
}

void CCameraTree::DeleteCamera(int device, int camera) {
    if (device < 0 || camera < 0 || device >= kCameraItemSlots)
        return;
    ::EnterCriticalSection(&m_csCameraTree);
    // The slot is free by now: both branches are counted again, whichever held the camera.
    CountBranches();
    if (CTreeNode* node = FindCamera(device, camera))
        RemoveNode(node);
    // Without the reset, a new camera in this slot would start with an offline picture but a
    // cached online state of 1, and RefreshStatus would never switch its picture to online.
    ResetCaches(device);
    ::LeaveCriticalSection(&m_csCameraTree);
    // The host is called after the critical section is left, so stopping panes does not hold up
    // other users of the lock.
    if (m_host) {
        m_host->RemoveFromGroups(device);
        m_host->StopCameraInPanes(device, camera);
    }
}

// Only camera 0 of the device is renamed, in the tree and in the panes. The result is 1 in every
// case, even for a device out of range.
BOOL CCameraTree::OnCameraRenamed(int device) {
    if (device < 0 || device >= kCameraItemSlots)
        return 1;
    const CameraSlotView slot = m_source->Slot(device);
    if (CTreeNode* node = FindCamera(device, 0))
        node->m_lpNodeInfo->SetItemText(slot.name, node->m_lpNodeInfo->GetImage());
    Invalidate();
    if (m_host)
        m_host->RenameInPanes(device, 0, slot.name);
    return 1;
}

void CCameraTree::OnCameraDisabled(int device) {
    if (device < 0 || device >= kCameraItemSlots)
        return;
    // The -1 takes whichever camera row of the device comes first.
    if (CTreeNode* node = FindCamera(device, -1))
        SetRowLook(node, m_source->Slot(device).disabled);
    Invalidate();
}

void CCameraTree::ApplyRightsToTree() {
    // Rows of cameras the user may no longer watch go; rows of those he now may come.
    SetRedraw(FALSE);
    for (int d = 0; d < kCameraItemSlots; ++d) {
        const CameraSlotView slot = m_source->Slot(d);
        const BOOL listed = slot.used && MayWatch(d);
        // A slot that reports no cameras is still looked at once, so that a leftover row for
        // camera 0 is found and removed.
        for (int c = 0; c < std::max(slot.cameras, 1); ++c) {
            CTreeNode* node = FindCamera(d, c);
            if (node && !listed) {
                RemoveNode(node);
                // If the right comes back, the row is inserted afresh, so the caches must describe
                // a fresh row by then.
                ResetCaches(d);
            } else if (!node && listed && c < slot.cameras) {
                InsertCameraRow(d, c, slot.local ? CAM_IMG_ONLINE : CAM_IMG_OFFLINE);
            } else if (node) {
                // A row that stays may still have been enabled or disabled in the meantime.
                SetRowLook(node, slot.disabled);
            }
        }
    }
    SetRedraw(TRUE);
    Invalidate();
}

// Returns -1 for a number out of range, 0 when the branch or the row could not be created and 1
// when the row was added. It does not look for an existing row, so a second call for the same
// group adds a second one.
int CCameraTree::OnSetGroup_NewGroup(int group) {
    if (group < 0 || group >= kCameraItemSlots)
        return -1;
    const GroupView view = m_source->Group(group);
    if (!MakeBranch(&m_pGroupRoot, IDS_GROUPS, 0, CAM_IMG_GROUPS, CAMERA_ITEM_GROUP_BRANCH))
        return 0;
    auto* info = new (std::nothrow) CItemInfo;
    if (!info) {
        ::OutputDebugString("QV-TRACE CDlgPrimView::OnSetGroup_NewGroup new pItem Failed !");
        return 0;
    }
    info->SetItemText(view.name, view.flag ? CAM_IMG_GROUP_FLAGGED : CAM_IMG_GROUP);
    info->AddSubItemText("", -1);
    info->AddSubItemText("", -1);
    info->SetNodeId(static_cast<int>(MakeItemData(0, group, 0, CAMERA_ITEM_GROUP)));
    InsertNode(m_pGroupRoot, info, TRUE);
    return 1;
}

// Brings the name and the picture of an existing group row up to date, for instance when the
// group's flag has changed; it adds no row. A group without a row still gives 1.
int CCameraTree::OnAddCameraToView(int group) {
    if (group < 0 || group >= kCameraItemSlots)
        return 0;
    if (!MakeBranch(&m_pGroupRoot, IDS_GROUPS, 0, CAM_IMG_GROUPS, CAMERA_ITEM_GROUP_BRANCH))
        return 0;
    const GroupView view = m_source->Group(group);
    if (CTreeNode* node = FindGroup(group))
        node->m_lpNodeInfo->SetItemText(view.name, view.flag ? CAM_IMG_GROUP_FLAGGED : CAM_IMG_GROUP);
    Invalidate();
    return 1;
}

// The result is 1 once there is a groups branch, whether or not the group had a row.
int CCameraTree::OnDeleteGroup(int group) {
    if (group < 0 || !m_pGroupRoot)
        return 0;
    if (CTreeNode* node = FindGroup(group))
        RemoveNode(node);
    return 1;
}

// Updates the rows of the network branch from the source and returns whether anything changed.
// Pictures are set only where the state differs from the caches, so a quiet second costs no
// repaint.
BOOL CCameraTree::RefreshStatus() {
    if (LiveApp().m_bExiting || !m_pIpRoot)
        return FALSE;
    BOOL changed = FALSE;
    ::EnterCriticalSection(&m_csCameraTree);
    for (CTreeNode* node : Children(m_pIpRoot)) {
        CItemInfo* info = node->m_lpNodeInfo;
        const DWORD value = static_cast<DWORD>(info->GetNodeId());
        const int d = static_cast<int>((value >> 8) & 0xFF);
        // The device byte can hold up to 255, while the cache arrays have only kCameraItemSlots
        // entries.
        if (d >= kCameraItemSlots)
            continue;
        const CameraSlotView slot = m_source->Slot(d);
        if (slot.connected && m_online[d] == 0) {
            info->SetItemText(slot.name, CAM_IMG_ONLINE);
            m_online[d] = 1;
            changed = TRUE;
        } else if (!slot.connected && m_online[d] == 1) {
            info->SetItemText(slot.name, CAM_IMG_OFFLINE);
            m_online[d] = 0;
            changed = TRUE;
        }
        if (slot.recordOn) {
            const LONG type = LiveServices().RecordType(d);
            // A type of 240 leaves the last picture in place. Otherwise a picture is set once per
            // change: type 1 shows the schedule picture, a further 1 does nothing, and a 2
            // switches to motion.
            if (type != 240 && type != m_recordType[d]) {
                info->SetSubItemText(0, "", RecordTypeImage(type));
                m_recordIcon[d] = 1;
                m_recordType[d] = type;
                changed = TRUE;
            }
        } else if (m_recordIcon[d] == 1) {
            info->SetSubItemText(0, "", -1);
            m_recordIcon[d] = 0;
            // Going back to 240 makes the next recording count as a change even if it has the same
            // type as the last one.
            m_recordType[d] = 240;
            changed = TRUE;
        }
        // The whole bit set is compared, not the picture: going from 1 to 3 updates the cache and
        // repaints, although the bit 0 picture stays.
        if (slot.alarmBits != 0 && slot.alarmBits != m_alarm[d]) {
            info->SetSubItemText(1, "", AlarmBitsImage(slot.alarmBits));
            m_alarm[d] = slot.alarmBits;
            changed = TRUE;
        } else if (slot.alarmBits == 0 && m_alarm[d] != 0) {
            info->SetSubItemText(1, "", -1);
            m_alarm[d] = 0;
            changed = TRUE;
        }
    }
    ::LeaveCriticalSection(&m_csCameraTree);
    // One repaint covers all changed rows, after the lock has been released.
    if (changed)
        Invalidate();
    return changed;
}

void CCameraTree::OnTimer(UINT_PTR id) {
    if (id == TIMER_CAMERA_STATUS)
        RefreshStatus();
    else
        CSuperGridCtrl::OnTimer(id);
}

CString CCameraTree::RowTipText(int row) {
    CTreeNode* node = row >= 0 ? GetNodeAt(row) : nullptr;
    return node && node->m_lpNodeInfo ? node->m_lpNodeInfo->GetItemText() : CString();
}

// The bottom-left corner of the row's label, one pixel right and one down.
CPoint CCameraTree::RowTipPlace(int row) {
    CRect label;
    GetItemRect(row, &label, LVIR_LABEL);
    CPoint at(label.left + 1, label.bottom + 1);
    // The label rectangle is in client coordinates, while the caller gets a screen position.
    ClientToScreen(&at);
    return at;
}

int CCameraTree::TipRowAt(CPoint client) {
    LVHITTESTINFO hit{};
    hit.pt = client;
    SubItemHitTest(&hit);
    return (hit.flags & 0x0E) ? hit.iItem : -1;
}

// Finds the row for clicks. It differs from TipRowAt in the accepted hit flags: 0x40 counts here
// and 0x08 does not. The result is -1 when no accepted flag is set.
int CCameraTree::HitRow(CPoint client) {
    LVHITTESTINFO hit{};
    hit.pt = client;
    SubItemHitTest(&hit);
    return (hit.flags & (0x02 | 0x04 | 0x40)) ? hit.iItem : -1;
}

// Turns a row into a message to the preview panel, with the row's packed value as its parameter.
// Rows whose value does not pass CameraDragFromValue do nothing.
void CCameraTree::ActivateRow(int row) {
    CTreeNode* node = row >= 0 ? GetNodeAt(row) : nullptr;
    if (!node || !m_host)
        return;
    CameraDragItem item;
    const DWORD value = static_cast<DWORD>(node->m_lpNodeInfo->GetNodeId());
    if (!CameraDragFromValue(value, &item))
        return;
    switch (item.kind) {
    case CAMERA_ITEM_CAMERA: {
        // Asked at the moment of the click, because the camera may have been disabled or the right
        // withdrawn since the row was drawn.
        if (m_source->Slot(item.device).disabled || !MayWatch(item.device))
            return;
        const int pane = m_host->CurrentPane();
        // Pane numbers from 64 up set the first argument: pane 63 passes FALSE and pane 64 TRUE.
        // The number itself is sent unchanged.
        m_host->PostToPanel(pane >= 64, WM_PANEL_SHOW_CAMERA, static_cast<WPARAM>(pane),
                            static_cast<LPARAM>(value));
        return;
    }
    case CAMERA_ITEM_GROUP:
        m_host->PostToPanel(FALSE, WM_PANEL_SHOW_GROUPS, 0, static_cast<LPARAM>(value));
        return;
    case CAMERA_ITEM_ANALOG_BRANCH:
        m_host->PostToPanel(FALSE, WM_PANEL_SHOW_ANALOG, 0, static_cast<LPARAM>(value));
        return;
    case CAMERA_ITEM_IP_BRANCH:
        m_host->PostToPanel(FALSE, WM_PANEL_SHOW_IP, 0, static_cast<LPARAM>(value));
        return;
    default:
        return;
    }
}

void CCameraTree::OnDblClk(NMHDR*, LRESULT* result) {
    *result = 0;
    CPoint p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    ActivateRow(HitRow(p));
}

void CCameraTree::OnBeginDragRow(NMHDR* nm, LRESULT* result) {
    *result = 0;
    CTreeNode* node = GetNodeAt(reinterpret_cast<NMLISTVIEW*>(nm)->iItem);
    if (!node || !node->m_lpNodeInfo || node->m_lpNodeInfo->GetFlag())
        return; // the root and greyed rows are not dragged
    // Camera rows are not singled out here, so a group row can be dragged too; DragCameraItem
    // rejects values that are not valid.
    DragCameraItem(static_cast<DWORD>(node->m_lpNodeInfo->GetNodeId()));
}

// Gathers the four facts behind the camera menu. A disabled camera can be neither previewed nor
// recorded, yet its shown and recording marks still tell the actual state. The shown mark is asked
// for camera 0 of the device.
void CCameraTree::MenuStates(int device, BOOL* shown, BOOL* canPreview, BOOL* recording, BOOL* canRecord) {
    CLiveServices& services = LiveServices();
    const BOOL disabled = m_source->Slot(device).disabled;
    *shown = m_host && m_host->IsShown(device, 0);
    *canPreview = !disabled && MayWatch(device);
    *recording = services.IsManualRecording(device);
    *canRecord = !disabled && services.UserHasRight(LIVE_RIGHT_RECORD, device);
}

void CCameraTree::RunMenuCommand(UINT command, int device, int camera) {
    BOOL shown = FALSE, canPreview = FALSE, recording = FALSE, canRecord = FALSE;
    // The states are read again and not taken from the menu, since rights and recording may have
    // changed while it was open.
    MenuStates(device, &shown, &canPreview, &recording, &canRecord);
    if (command == ID_CAMERA_PREVIEW && canPreview && m_host)
        m_host->TogglePreview(device, camera);
    else if (command == ID_CAMERA_RECORD && canRecord)
        LiveServices().SetManualRecord(device, !recording);
}

void CCameraTree::OnRClick(NMHDR*, LRESULT* result) {
    *result = 0;
    CPoint p;
    ::GetCursorPos(&p);
    // Two positions are needed: the hit test takes client coordinates, the menu takes screen
    // coordinates.
    CPoint client = p;
    ScreenToClient(&client);
    CTreeNode* node = GetNodeAt(HitRow(client));
    CameraDragItem item;
    if (!node || !CameraDragFromValue(static_cast<DWORD>(node->m_lpNodeInfo->GetNodeId()), &item) ||
        item.kind != CAMERA_ITEM_CAMERA)
        return;
    CMenu menu;
    if (!menu.LoadMenu(IDR_CAMERA_MENU))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    BOOL shown = FALSE, canPreview = FALSE, recording = FALSE, canRecord = FALSE;
    MenuStates(item.device, &shown, &canPreview, &recording, &canRecord);
    popup->CheckMenuItem(ID_CAMERA_PREVIEW, MF_BYCOMMAND | (shown ? MF_CHECKED : MF_UNCHECKED));
    popup->EnableMenuItem(ID_CAMERA_PREVIEW, MF_BYCOMMAND | (canPreview ? MF_ENABLED : MF_GRAYED));
    popup->CheckMenuItem(ID_CAMERA_RECORD, MF_BYCOMMAND | (recording ? MF_CHECKED : MF_UNCHECKED));
    popup->EnableMenuItem(ID_CAMERA_RECORD, MF_BYCOMMAND | (canRecord ? MF_ENABLED : MF_GRAYED));
    // With TPM_RETURNCMD the choice comes back as the return value instead of a WM_COMMAND
    // message; 0 means the menu was dismissed.
    const UINT command = static_cast<UINT>(
        popup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN, p.x, p.y, this));
    if (command)
        RunMenuCommand(command, item.device, item.channel);
}

void CCameraTree::OnSelectCurrentCamera(int device, BOOL local) {
    CTreeNode* branch = local ? m_pAnalogRoot : m_pIpRoot;
    if (!branch)
        return;
    // The rows of a collapsed branch are not on display, so the branch itself is selected in place
    // of the camera.
    if (IsCollapsed(branch)) {
        SelectNode(branch);
        return;
    }
    ::EnterCriticalSection(&m_csCameraTree);
    if (CTreeNode* node = FindCamera(device, -1))
        SelectNode(node);
    ::LeaveCriticalSection(&m_csCameraTree);
}

// Starts the camera in a free pane, or keeps it waiting if there is none. A device that is already
// waiting or shown is left alone, so each device waits at most once. Without a host the camera
// goes straight to the waiting list.
void CCameraTree::QueueCamera(DWORD value, int device) {
    if (device < 0 || device >= kCameraItemSlots || m_waitingCameras.count(device) ||
        (m_host && m_host->IsShown(device, 0)))
        return;
    if (m_host && m_host->StartInFreePane(device))
        return;
    m_waitingCameras[device] = value;
}

// Removes the first entry of the map and returns its device, or -1 when nothing waits. Entries are
// keyed by device, so this need not be the one that has waited longest; the stored row value is
// dropped.
int CCameraTree::PopQueuedCamera() {
    if (m_waitingCameras.empty())
        return -1;
    const int device = m_waitingCameras.begin()->first;
    m_waitingCameras.erase(m_waitingCameras.begin());
    return device;
}
