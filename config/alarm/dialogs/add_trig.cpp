/*
 * Lets the operator tick alarm sources that exist but are not enabled yet, and hands the ticked
 * ones to the caller. The combo's position decides which branches FillTree builds, and each source
 * row carries its kind and index packed into its item data. On OK, Collect unpacks the ticked rows
 * into three flag arrays, and Selection turns those arrays into a list. Selection reads members
 * and no controls, so the caller can still ask for it after DoModal has returned.
 */
#include "config/alarm/alarm_dialogs.h"

#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "engine/app_object.h"
#include "ui/toolkit.h"

#include <cstring>

namespace {

// Item data of the tree: the source, or a group (kind 0).
LPARAM ItemValue(LONG kind, LONG index) {
    // Bit 0 marks a source, bits 8 to 15 hold the kind and the bits from 16 up the index, so a
    // kind must stay below 256. Kind 2 with index 3 gives 0x30201, which Collect splits again into
    // 2 and 3. Group rows store a plain 0, and the clear bit 0 makes Collect pass over them.
    return static_cast<LPARAM>((kind << 8) | (index << 16) | 1);
}

// The icons of the tree and the combo (index: picture), white transparent; the pictures the live
// view's trees share are drawn on their green key.
constexpr UINT kIcons[15] = {1124, 510,  1185, 473,  514,  510,  519, 523,
                             521,  1188, 1187, 1186, 1182, 1183, 1184};
// Positions in kIcons: OnInitDialog adds the pictures in array order, so moving an entry there
// means changing the number here.
enum : int {
    ICON_ALL = 0,
    ICON_INPUTS = 1,
    ICON_CHANNELS = 2,
    ICON_EXCEPTIONS = 3,
    ICON_CAMERA = 4,
    ICON_INPUT = 5,
    ICON_VIDEO_LOSS = 6, // then motion, tamper
    ICON_EXCEPTION = 10, // + the exception's position
};
// The source types of the combo: text, icon, indent.
struct SourceType {
    UINT text;
    int icon, indent;
};
// The position in this table is also the type FillTree switches on, so the rows here and the cases
// there must keep the same order.
constexpr SourceType kSourceTypes[7] = {{1340, ICON_ALL, 0},
                                        {1341, ICON_INPUTS, 1},
                                        {1342, ICON_CHANNELS, 1},
                                        {1221, ICON_VIDEO_LOSS, 2},
                                        {1222, ICON_VIDEO_LOSS + 1, 2},
                                        {1223, ICON_VIDEO_LOSS + 2, 2},
                                        {1224, 9, 1}};
constexpr COLORREF kBack = RGB(0xC0, 0xC0, 0xC0), kControlBack = RGB(0xA8, 0xA8, 0xA8);

// Decides the mask colour for the image list: a picture drawn on green would keep a green surround
// if it were masked with white.
bool OnGreenKey(UINT picture) {
    for (UINT id : {510u, 514u, 519u, 521u, 523u, 1124u})
        if (picture == id)
            return true;
    return false;
}

// The kind is tested before the device lookup because index is a camera slot for the camera kinds
// alone; the position of an input or exception must not reach Device().
bool Offered(const AlarmSource& s) {
    if (!AlarmSourceExists(s) || AlarmSourceEnabled(s))
        return false;
    // A disabled camera is never offered.
    return s.kind == AlarmKindInput || IsExceptionKind(s.kind) || !ConfigOwner().Device(s.index).IsDisabled;
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgAddTrig, CDlgUI)
ON_CBN_SELCHANGE(IDC_SRCTYPE, OnSelChangeSrcType)
ON_WM_PAINT()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CDlgAddTrig::OnInitDialog() {
    CDlgUI::OnInitDialog();
    // OnCtlColor hands out these two brushes, so they are members and live as long as the dialog
    // object.
    m_brBack.CreateSolidBrush(kBack);
    m_brCtrl.CreateSolidBrush(kControlBack);
    m_imgList.Create(16, 16, ILC_COLOR16 | ILC_MASK, 15, 1);
    for (UINT id : kIcons) {
        // The image list copies the pixels, so the bitmap may go away at the end of each pass.
        CBitmap picture;
        picture.LoadBitmap(id);
        m_imgList.Add(&picture, OnGreenKey(id) ? RGB(0, 255, 0) : RGB(255, 255, 255));
    }
    m_imgState.Create(940, 13, 1, RGB(255, 0, 255));
    m_tree.SubclassDlgItem(IDC_TREE, this);
    m_tree.SetNotifyFlag(FALSE);
    m_tree.SetImageList(&m_imgState, TVSIL_STATE);
    m_tree.SetImageList(&m_imgList, TVSIL_NORMAL);
    m_cmbSrcType.SubclassDlgItem(IDC_SRCTYPE, this);
    m_cmbSrcType.SetImageList(&m_imgList);
    for (int i = 0; i < 7; ++i) {
        // item.pszText points into this string, so it must live until InsertItem has returned.
        const CString text = SystemText(kSourceTypes[i].text);
        COMBOBOXEXITEM item{};
        item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT | CBEIF_LPARAM;
        item.iItem = i;
        item.pszText = const_cast<LPSTR>(static_cast<LPCSTR>(text));
        item.iImage = item.iSelectedImage = kSourceTypes[i].icon;
        item.iIndent = kSourceTypes[i].indent;
        item.lParam = i;
        m_cmbSrcType.InsertItem(&item);
    }
    m_cmbSrcType.SetCurSel(0);
    m_btnNext.SubclassDlgItem(IDOK, this);
    m_btnCancel.SubclassDlgItem(IDCANCEL, this);
    SkinDialogButton(m_btnNext);
    SkinDialogButton(m_btnCancel);
    // Setting the combo's selection from code sends no CBN_SELCHANGE, so the first tree is built
    // by hand for position 0.
    FillTree(0);
    return TRUE;
}

// Rebuilds the tree for one combo position and drops the ticks made before. A group is finished
// after its children are in, because finish looks for children to decide about the box.
void CDlgAddTrig::FillTree(int type) {
    m_tree.DeleteAllItems();
    auto add = [&](const CString& text, HTREEITEM parent, LPARAM data, int icon) {
        HTREEITEM item = m_tree.InsertItem(text, icon, icon, parent);
        m_tree.SetItemData(item, static_cast<DWORD_PTR>(data));
        // The mask confines the change to the state image bits, so flags such as expanded or
        // selected stay as they are.
        m_tree.SetItemState(item, INDEXTOSTATEIMAGEMASK(TREE_UNCHECKED), TVIS_STATEIMAGEMASK, 0);
        return item;
    };
    // A branch without anything to tick below it gets no box.
    auto finish = [&](HTREEITEM item) {
        if (!m_tree.ItemHasChildren(item))
            m_tree.SetItemState(item, INDEXTOSTATEIMAGEMASK(TREE_NO_BOX), TVIS_STATEIMAGEMASK, 0);
        m_tree.Expand(item, TVE_EXPAND);
    };
    auto inputs = [&](HTREEITEM parent) {
        for (LONG i = 0; i < MAX_ALARM_INPUTS; ++i)
            if (Offered({AlarmKindInput, i}))
                add(SourceText({AlarmKindInput, i}), parent, ItemValue(AlarmKindInput, i), ICON_INPUT);
    };
    auto cameras = [&](HTREEITEM parent) {
        for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
            // The camera's row is created when its first offered kind turns up, so a camera with
            // nothing to offer leaves no empty branch.
            HTREEITEM camera = nullptr;
            for (LONG kind : {AlarmKindVideoLoss, AlarmKindMotion, AlarmKindTamper}) {
                if (!Offered({kind, slot}))
                    continue;
                if (!camera)
                    camera = add(SourceText({kind, slot}), parent, 0, ICON_CAMERA);
                add(SystemText(kind == AlarmKindVideoLoss ? 1221
                               : kind == AlarmKindMotion  ? 1222
                                                          : 1223),
                    camera, ItemValue(kind, slot),
                    ICON_VIDEO_LOSS + static_cast<int>(kind - AlarmKindVideoLoss));
            }
            if (camera)
                finish(camera);
        }
    };
    auto kindOnly = [&](HTREEITEM parent, LONG kind) {
        for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot)
            if (Offered({kind, slot}))
                add(SourceText({kind, slot}), parent, ItemValue(kind, slot), ICON_CAMERA);
    };
    auto exceptions = [&](HTREEITEM parent) {
        for (LONG e = 0; e < MAX_EXCEPTIONS; ++e) {
            const AlarmSource s{ExceptionKindAt(e), e};
            // Positions that map to no exception kind are left out before Offered is asked.
            if (IsExceptionKind(s.kind) && Offered(s))
                add(SourceText(s), parent, ItemValue(s.kind, e), ICON_EXCEPTION + static_cast<int>(e));
        }
    };
    HTREEITEM root = nullptr;
    switch (type) {
    case 0: {
        root = add(SystemText(1340), TVI_ROOT, 0, ICON_ALL);
        HTREEITEM g1 = add(SystemText(1341), root, 0, ICON_INPUTS);
        inputs(g1);
        finish(g1);
        HTREEITEM g2 = add(SystemText(1342), root, 0, ICON_CHANNELS);
        cameras(g2);
        finish(g2);
        HTREEITEM g3 = add(SystemText(1224), root, 0, ICON_EXCEPTIONS);
        exceptions(g3);
        finish(g3);
        // The root has three children in any case, so finish would leave it a box; it loses the
        // box here if none of the branches has one.
        if (m_tree.GetCheckValue(g1) == TREE_NO_BOX && m_tree.GetCheckValue(g2) == TREE_NO_BOX &&
            m_tree.GetCheckValue(g3) == TREE_NO_BOX)
            m_tree.SetItemState(root, INDEXTOSTATEIMAGEMASK(TREE_NO_BOX), TVIS_STATEIMAGEMASK, 0);
        m_tree.Expand(root, TVE_EXPAND);
        return;
    }
    case 1:
        root = add(SystemText(1341), TVI_ROOT, 0, ICON_INPUTS);
        inputs(root);
        break;
    case 2:
        root = add(SystemText(1342), TVI_ROOT, 0, ICON_CHANNELS);
        cameras(root);
        break;
    case 3:
    case 4:
    case 5:
        // Text, icon and kind are computed from the type: type 4 gives text 1222, icon 7 and kind
        // 3. This needs the video loss, motion and tamper kinds to be 2, 3 and 4.
        root = add(SystemText(1218 + type), TVI_ROOT, 0, ICON_VIDEO_LOSS + type - 3);
        kindOnly(root, type - 1);
        break;
    default:
        root = add(SystemText(1224), TVI_ROOT, 0, ICON_EXCEPTIONS);
        exceptions(root);
        break;
    }
    finish(root);
}

void CDlgAddTrig::OnSelChangeSrcType() {
    const int type = m_cmbSrcType.GetCurSel();
    m_tree.SetRedraw(FALSE);
    // GetCurSel gives -1 when nothing is chosen, which is treated as the full tree.
    FillTree(type < 0 ? 0 : type);
    m_tree.SetRedraw(TRUE);
    m_tree.Invalidate();
}

// Walks the siblings from item on and goes down into the children of each, so a call with the root
// item covers the tree; a null item ends the recursion. A tick on a group adds nothing by itself,
// since each source row is judged by its own box.
void CDlgAddTrig::Collect(HTREEITEM item) {
    for (; item; item = m_tree.GetNextSiblingItem(item)) {
        const DWORD value = static_cast<DWORD>(m_tree.GetItemData(item));
        if ((value & 1) && m_tree.GetCheckValue(item) == TREE_CHECKED) {
            const LONG kind = static_cast<LONG>((value >> 8) & 0xFF), index = static_cast<LONG>(value >> 16);
            // The kind chooses the array, and the index is checked against that array's size
            // before the write. A value that fits no branch is dropped.
            if (kind == AlarmKindInput && index < MAX_ALARM_INPUTS)
                m_bySelAlarmIn[index] = 1;
            else if (kind >= AlarmKindVideoLoss && kind <= AlarmKindTamper && index < MAX_DEV_SLOTS)
                m_bySelCam[index][kind - AlarmKindVideoLoss] = 1;
            else if (IsExceptionKind(kind) && index < MAX_EXCEPTIONS)
                m_bySelExcpt[index] = 1;
        }
        Collect(m_tree.GetChildItem(item));
    }
}

// Lists the flagged sources in a fixed order: inputs, then cameras slot by slot with their three
// kinds, then exceptions. Adding k to AlarmKindVideoLoss undoes the subtraction made in Collect.
std::vector<AlarmSource> CDlgAddTrig::Selection() const {
    std::vector<AlarmSource> picked;
    for (LONG i = 0; i < MAX_ALARM_INPUTS; ++i)
        if (m_bySelAlarmIn[i])
            picked.push_back({AlarmKindInput, i});
    for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot)
        for (LONG k = 0; k < 3; ++k)
            if (m_bySelCam[slot][k])
                picked.push_back({AlarmKindVideoLoss + k, slot});
    for (LONG e = 0; e < MAX_EXCEPTIONS; ++e)
        if (m_bySelExcpt[e])
            picked.push_back({ExceptionKindAt(e), e});
    return picked;
}

void CDlgAddTrig::OnOK() {
    // Collect sets flags but clears none, so they start from zero at each press of OK.
    std::memset(m_bySelCam, 0, sizeof m_bySelCam);
    std::memset(m_bySelAlarmIn, 0, sizeof m_bySelAlarmIn);
    std::memset(m_bySelExcpt, 0, sizeof m_bySelExcpt);
    Collect(m_tree.GetRootItem());
    // With nothing ticked the dialog stays open after the message, so a caller that gets IDOK has
    // at least one source.
    if (Selection().empty()) {
        AfxMessageBox(SystemText(1724), MB_OK | MB_ICONINFORMATION | MB_RIGHT | 0x80000);
        return;
    }
    EndDialog(IDOK);
}

void CDlgAddTrig::OnPaint() {
    // Creating the CPaintDC also validates the window; without it Windows would keep sending
    // WM_PAINT.
    CPaintDC dc(this);
    DrawCtrlFrame(this, &dc, IDC_TYPE_FRAME);
    DrawCtrlFrame(this, &dc, IDC_TREE_FRAME);
}

// Edit fields keep the base class's colours, the dialog and its two buttons get the lighter brush
// and other controls the darker one. The dialog goes on owning both brushes.
HBRUSH CDlgAddTrig::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_EDIT)
        return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkMode(TRANSPARENT);
    const int id = wnd ? wnd->GetDlgCtrlID() : 0;
    if (ctlColor == CTLCOLOR_DLG || id == IDOK || id == IDCANCEL)
        return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
    return static_cast<HBRUSH>(m_brCtrl.GetSafeHandle());
}

BOOL CDlgAddTrig::PreTranslateMessage(MSG* msg) {
    // A message taken by either filter counts as handled and is not dispatched; the base class
    // gets the rest.
    if (FilterDialogInput(msg) || PassWheelToWindowUnder(m_hWnd, msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
