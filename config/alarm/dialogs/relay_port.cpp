/*
 * Lets the operator rename the alarm outputs in use and set each one to normally open or normally
 * closed. The list itself holds the pending edits, with the name and mode as column text and the
 * output index as item data. The edit and the combo show one row, m_nCurItem, and SavePortItem
 * must write them back before another row is shown or the dialog is confirmed. OnOK then gathers
 * all rows, stores them in one call and announces the names that changed.
 */
#include "config/alarm/periph_dialogs.h"
#include "scroll_skin.h"

#include "config/alarm/relay_ports.h"
#include "config/system/dialog_kit.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "ui/skinscroll.h"

#include <cstring>
#include <string>

namespace {

enum : UINT { kTextOpen = 1236, kTextClosed = 1235, kWmRelayNameChanged = 3038 };

} // namespace

BEGIN_MESSAGE_MAP(CDlgSetRelayPort, CDlgUI)
ON_NOTIFY(NM_CLICK, CDlgSetRelayPort::IDC_LIST, OnClickPortList)
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CDlgSetRelayPort::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_btnOk.SubclassDlgItem(IDOK, this);
    m_btnCancel.SubclassDlgItem(IDCANCEL, this);
    SkinDialogButton(m_btnOk);
    SkinDialogButton(m_btnCancel);
    m_listPort.SubclassDlgItem(IDC_LIST, this);
    // Leaves room for the terminator in the 32-byte name field.
    SendDlgItemMessage(IDC_NAME, EM_LIMITTEXT, 31, 0);
    FillPortList();
    SkinWndScrol(&m_listPort, AlarmScrollSkin());
    return TRUE;
}

void CDlgSetRelayPort::FillPortList() {
    m_images.Create(16, 16, ILC_COLOR16 | ILC_MASK, 1, 1);
    CBitmap bitmap;
    if (bitmap.LoadBitmap(512))
        m_images.Add(&bitmap, RGB(0xB9, 0xB9, 0xBA));
    m_listPort.SetImageList(&m_images, LVSIL_SMALL);
    m_listPort.SetExtendedStyle(m_listPort.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_listPort.InsertColumn(0, "", LVCFMT_LEFT, 18);
    m_listPort.InsertColumn(1, SystemText(1181), LVCFMT_LEFT, 290);
    m_listPort.InsertColumn(2, SystemText(1246), LVCFMT_LEFT, 110);
    SendDlgItemMessage(IDC_STATE, CB_RESETCONTENT, 0, 0);
    // Open is entry 0 and closed entry 1; ShowPortItem and SavePortItem depend on this order.
    for (UINT text : {kTextOpen, kTextClosed})
        SendDlgItemMessage(IDC_STATE, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(static_cast<LPCSTR>(SystemText(text))));
    SendDlgItemMessage(IDC_STATE, CB_SETCURSEL, 0, 0);
    for (int i = 0; i < MAX_ALARM_OUTPUTS; ++i) {
        const RelayDeviceRecord r = ConfigOwner().Relay(i);
        if (!r.IsUsed)
            continue;
        // Unused outputs get no row, so a row number is not an output index. With outputs 0 and 2
        // in use, row 1 carries item data 2, and OnOK stores by that data.
        const int row =
            m_listPort.InsertItem(LVIF_IMAGE | LVIF_PARAM, m_listPort.GetItemCount(), "", 0, 0, 0, i);
        m_listPort.SetItemText(
            row, 1, CString(r.RelayName, static_cast<int>(strnlen(r.RelayName, sizeof r.RelayName))));
        m_listPort.SetItemText(row, 2, SystemText(r.Mode == 1 ? kTextClosed : kTextOpen));
    }
    if (m_listPort.GetItemCount() > 0) {
        m_listPort.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        // Set directly, not through the click handler, since there is no earlier row to write
        // back.
        m_nCurItem = 0;
        ShowPortItem(0);
    }
}

void CDlgSetRelayPort::ShowPortItem(int row) {
    SetDlgItemText(IDC_NAME, m_listPort.GetItemText(row, 1));
    // The mode is recognised by its text, so the column must be filled with exactly the same
    // system texts.
    const bool open = m_listPort.GetItemText(row, 2) == SystemText(kTextOpen);
    SendDlgItemMessage(IDC_STATE, CB_SETCURSEL, open ? 0 : 1, 0);
}

// Moves the edit controls into the row. A refused name leaves the row unchanged and puts the focus
// on the name; the caller then has to stay on this row.
BOOL CDlgSetRelayPort::SavePortItem(int row) {
    CString text;
    GetDlgItemText(IDC_NAME, text);
    std::string name = static_cast<LPCSTR>(text);
    if (const unsigned refusal = RelayPortNameCheck(name)) {
        InfoBox(refusal);
        GetDlgItem(IDC_NAME)->SetFocus();
        return FALSE;
    }
    m_listPort.SetItemText(row, 1, name.c_str());
    const bool closed = SendDlgItemMessage(IDC_STATE, CB_GETCURSEL, 0, 0) == 1;
    m_listPort.SetItemText(row, 2, SystemText(closed ? kTextClosed : kTextOpen));
    return TRUE;
}

void CDlgSetRelayPort::OnClickPortList(NMHDR*, LRESULT* result) {
    *result = 0;
    const int row = m_listPort.GetNextItem(-1, LVNI_SELECTED);
    // A click beside the rows, or on the row already shown, must not reload the controls, because
    // that would discard what was typed.
    if (row < 0 || row == m_nCurItem)
        return;
    if (m_nCurItem != -1 && !SavePortItem(m_nCurItem)) {
        // The click has already moved the selection, so it is set back to the row whose name was
        // refused.
        m_listPort.SetItemState(m_nCurItem, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        return;
    }
    m_nCurItem = row;
    ShowPortItem(row);
}

void CDlgSetRelayPort::OnOK() {
    // The row on screen is not in the list yet; without this step its last edit would be lost. An
    // empty list leaves m_nCurItem at -1.
    if (m_nCurItem != -1 && !SavePortItem(m_nCurItem))
        return;
    std::vector<RelayPortEdit> edits;
    const CString closed = SystemText(kTextClosed);
    for (int row = 0; row < m_listPort.GetItemCount(); ++row)
        edits.push_back({static_cast<int>(m_listPort.GetItemData(row)),
                         static_cast<LPCSTR>(m_listPort.GetItemText(row, 1)),
                         static_cast<BYTE>(m_listPort.GetItemText(row, 2) == closed ? 1 : 0)});
    std::vector<int> renamed;
    const int stored = StoreRelayPorts(edits, &renamed);
    // The names that did reach the database are announced, also when a later write failed.
    for (int index : renamed)
        theApp.m_sys.m_MainWndMsgQueue.PostMsg(kWmRelayNameChanged, static_cast<DWORD>(index), 0);
    // The dialog stays open with the edits in the list, so the operator can try again.
    if (stored < 0) {
        InfoBox(1707);
        return;
    }
    CDlgUI::OnOK();
}

void CDlgSetRelayPort::OnDestroy() {
    UnSkinWndScrol(&m_listPort);
    CDlgUI::OnDestroy();
}

BOOL CDlgSetRelayPort::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
