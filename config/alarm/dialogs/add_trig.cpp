#include "config/alarm/alarm_dialogs.h"

#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "engine/app_object.h"
#include "ui/toolkit.h"

#include <cstring>

namespace {

// Item data of the tree: the source, or a group (kind 0).
LPARAM ItemValue(LONG kind, LONG index) {
    return static_cast<LPARAM>((kind << 8) | (index << 16) | 1);
}

bool Offered(const AlarmSource& s) {
    if (!AlarmSourceExists(s) || AlarmSourceEnabled(s))
        return false;
    // A disabled camera is never offered.
    return s.kind == AlarmKindInput || IsExceptionKind(s.kind) || !ConfigOwner().Device(s.index).IsDisabled;
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgAddTrig, CDlgUI)
ON_CBN_SELCHANGE(IDC_SRCTYPE, OnSelChangeSrcType)
END_MESSAGE_MAP()

BOOL CDlgAddTrig::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_tree.SubclassDlgItem(IDC_TREE, this);
    m_tree.SetNotifyFlag(FALSE);
    m_checks.Create(IDB_TREE_CHECKS, 16, 0, kSkinKey);
    m_tree.SetImageList(&m_checks, TVSIL_STATE);
    for (UINT id : {1340u, 1341u, 1342u, 1221u, 1222u, 1223u, 1224u})
        SendDlgItemMessage(IDC_SRCTYPE, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(static_cast<LPCSTR>(SystemText(id))));
    SendDlgItemMessage(IDC_SRCTYPE, CB_SETCURSEL, 0, 0);
    m_btnNext.SubclassDlgItem(IDOK, this);
    m_btnCancel.SubclassDlgItem(IDCANCEL, this);
    SkinDialogButton(m_btnNext);
    SkinDialogButton(m_btnCancel);
    FillTree(0);
    return TRUE;
}

void CDlgAddTrig::FillTree(int type) {
    m_tree.DeleteAllItems();
    auto add = [&](const CString& text, HTREEITEM parent, LPARAM data) {
        HTREEITEM item = m_tree.InsertItem(text, parent);
        m_tree.SetItemData(item, static_cast<DWORD_PTR>(data));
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
                add(SourceText({AlarmKindInput, i}), parent, ItemValue(AlarmKindInput, i));
    };
    auto cameras = [&](HTREEITEM parent) {
        for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
            HTREEITEM camera = nullptr;
            for (LONG kind : {AlarmKindVideoLoss, AlarmKindMotion, AlarmKindTamper}) {
                if (!Offered({kind, slot}))
                    continue;
                if (!camera)
                    camera = add(SourceText({kind, slot}), parent, 0);
                add(SystemText(kind == AlarmKindVideoLoss ? 1221
                               : kind == AlarmKindMotion  ? 1222
                                                          : 1223),
                    camera, ItemValue(kind, slot));
            }
            if (camera)
                finish(camera);
        }
    };
    auto kindOnly = [&](HTREEITEM parent, LONG kind) {
        for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot)
            if (Offered({kind, slot}))
                add(SourceText({kind, slot}), parent, ItemValue(kind, slot));
    };
    auto exceptions = [&](HTREEITEM parent) {
        for (LONG e = 0; e < MAX_EXCEPTIONS; ++e) {
            const AlarmSource s{ExceptionKindAt(e), e};
            if (IsExceptionKind(s.kind) && Offered(s))
                add(SourceText(s), parent, ItemValue(s.kind, e));
        }
    };
    HTREEITEM root = nullptr;
    switch (type) {
    case 0: {
        root = add(SystemText(1340), TVI_ROOT, 0);
        HTREEITEM g1 = add(SystemText(1341), root, 0);
        inputs(g1);
        finish(g1);
        HTREEITEM g2 = add(SystemText(1342), root, 0);
        cameras(g2);
        finish(g2);
        HTREEITEM g3 = add(SystemText(1224), root, 0);
        exceptions(g3);
        finish(g3);
        if (m_tree.GetCheckValue(g1) == TREE_NO_BOX && m_tree.GetCheckValue(g2) == TREE_NO_BOX &&
            m_tree.GetCheckValue(g3) == TREE_NO_BOX)
            m_tree.SetItemState(root, INDEXTOSTATEIMAGEMASK(TREE_NO_BOX), TVIS_STATEIMAGEMASK, 0);
        m_tree.Expand(root, TVE_EXPAND);
        return;
    }
    case 1:
        root = add(SystemText(1341), TVI_ROOT, 0);
        inputs(root);
        break;
    case 2:
        root = add(SystemText(1342), TVI_ROOT, 0);
        cameras(root);
        break;
    case 3:
    case 4:
    case 5:
        root = add(SystemText(1218 + type), TVI_ROOT, 0);
        kindOnly(root, type - 1);
        break;
    default:
        root = add(SystemText(1224), TVI_ROOT, 0);
        exceptions(root);
        break;
    }
    finish(root);
}

void CDlgAddTrig::OnSelChangeSrcType() {
    const int type = static_cast<int>(SendDlgItemMessage(IDC_SRCTYPE, CB_GETCURSEL, 0, 0));
    m_tree.SetRedraw(FALSE);
    FillTree(type < 0 ? 0 : type);
    m_tree.SetRedraw(TRUE);
    m_tree.Invalidate();
}

void CDlgAddTrig::Collect(HTREEITEM item) {
    for (; item; item = m_tree.GetNextSiblingItem(item)) {
        const DWORD value = static_cast<DWORD>(m_tree.GetItemData(item));
        if ((value & 1) && m_tree.GetCheckValue(item) == TREE_CHECKED) {
            const LONG kind = static_cast<LONG>((value >> 8) & 0xFF), index = static_cast<LONG>(value >> 16);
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
    std::memset(m_bySelCam, 0, sizeof m_bySelCam);
    std::memset(m_bySelAlarmIn, 0, sizeof m_bySelAlarmIn);
    std::memset(m_bySelExcpt, 0, sizeof m_bySelExcpt);
    Collect(m_tree.GetRootItem());
    if (Selection().empty()) {
        AfxMessageBox(SystemText(1724), MB_OK | MB_ICONINFORMATION | MB_RIGHT | 0x80000);
        return;
    }
    EndDialog(IDOK);
}

BOOL CDlgAddTrig::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg) || PassWheelToWindowUnder(m_hWnd, msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
