/*
 * Runs the settings page for the SMS modem, the local PTZ port and the tree of alarm inputs and
 * outputs. Edits collect in m_copies: GetParameter loads them, ShowParameter puts them on screen,
 * TakeControls checks the controls and takes them back, and SaveParameter stores them.
 * ApplyParameter is the way back, dropping the edits by loading again. A tree row carries a code
 * whose low byte is its kind, and Modify and Delete act on that code. The controls must be
 * subclassed before they are filled or moved, which is what m_bInited guards.
 */
#include "config/alarm/periph_pages.h"
#include "scroll_skin.h"

#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "config/system/small_dlgs.h"
#include "engine/app_object.h"
#include "ui/skinscroll.h"
#include "ui/toolkit.h"
#include "ui/trees.h"

#include <cstring>
#include <string>

// The page constructed last, or null once that page is destroyed.
CDlgCfgDevice* g_pDlgCfgDevice = nullptr;

namespace {

constexpr LONG kLogPeripherals = 353;
constexpr UINT kTextOpen = 1236, kTextClosed = 1235, kDeleteAsk = 1628;
constexpr UINT kPhoneIds[3] = {CDlgCfgDevice::IDC_PHONE1, CDlgCfgDevice::IDC_PHONE2,
                               CDlgCfgDevice::IDC_PHONE3};

// Builds the data of one tree row: the text, the code that SelectedCode later reads back, and the
// state for the second column. The object is handed to the tree and is not deleted in this code.
CItemInfo* Row(const CString& text, DWORD code, const CString& state) {
    auto* info = new CItemInfo;
    info->SetItemText(text, -1);
    info->SetNodeId(static_cast<int>(code));
    info->AddSubItemText(state, -1);
    return info;
}

// A name may fill all 32 bytes without a terminator, so the length is bounded by the array instead
// of being left to the string constructor.
CString Field(const char (&text)[32]) {
    return CString(text, static_cast<int>(strnlen(text, sizeof text)));
}

// With the "---" entry in front, entry n is COMn; without it every port would sit one place lower
// and the index arithmetic in ShowParameter would no longer fit.
void FillComChooser(CComboBox& combo, bool none) {
    combo.ResetContent();
    if (none)
        combo.AddString("---");
    for (int i = 1; i <= 10; ++i)
        combo.AddString(("COM" + std::to_string(i)).c_str());
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgCfgDevice, CDialog)
ON_WM_CTLCOLOR()
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_BN_CLICKED(CDlgCfgDevice::IDC_SAVE, OnBtnSave)
ON_BN_CLICKED(CDlgCfgDevice::IDC_CANCEL, OnBtnCancel)
ON_BN_CLICKED(CDlgCfgDevice::IDC_TEST, OnBtnTest)
ON_BN_CLICKED(CDlgCfgDevice::IDC_ADD_NET, OnBtnAddNetDevice)
ON_BN_CLICKED(CDlgCfgDevice::IDC_ADD_BOX, OnBtnAddAlarmBox)
ON_BN_CLICKED(CDlgCfgDevice::IDC_MODIFY, OnBtnModify)
ON_BN_CLICKED(CDlgCfgDevice::IDC_DELETE, OnBtnDelete)
ON_BN_CLICKED(CDlgCfgDevice::IDC_SMS_SET, OnBtnSmsSet)
ON_NOTIFY(NM_DBLCLK, CDlgCfgDevice::IDC_TREE, OnDblclkDeviceList)
END_MESSAGE_MAP()

CDlgCfgDevice::CDlgCfgDevice() : CDialog(IDD) {
    InitSysEquip(&m_copies.equip);
    g_pDlgCfgDevice = this;
}

CDlgCfgDevice::~CDlgCfgDevice() {
    // Another page may have been constructed since; its pointer must survive the destruction of
    // this one.
    if (g_pDlgCfgDevice == this)
        g_pDlgCfgDevice = nullptr;
}

// Prepares the controls and loads the copies, but shows no values: OnShowWindow does that when the
// page appears.
BOOL CDlgCfgDevice::OnInitDialog() {
    CDialog::OnInitDialog();
    m_panelTitle.SubclassDlgItem(IDC_TITLE, this);
    m_panelTitle.SetTitle(SystemText(1013), SystemText(1014));
    m_listDevice.SubclassDlgItem(IDC_TREE, this);
    m_listDevice.SubclassHeader();
    m_listDevice.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_listDevice.SetBkColors(RGB(0xD2, 0xD2, 0xD2), RGB(0xF0, 0xF0, 0xF0));
    m_listDevice.SetItemBkColor(RGB(0xF0, 0xF0, 0xF0));
    m_images.Create(IDB_LIST_ICONS, 16, 0, kSkinKey);
    m_listDevice.SetImageList(&m_images, LVSIL_SMALL);
    m_listDevice.InsertColumn(0, SystemText(1350), LVCFMT_LEFT, 400);
    m_listDevice.InsertColumn(1, SystemText(1351), LVCFMT_LEFT, 100);
    m_cmbSmsCom.SubclassDlgItem(IDC_SMS_COM, this);
    m_cmbPtzCom.SubclassDlgItem(IDC_PTZ_COM, this);
    FillComChooser(m_cmbSmsCom, true);
    FillComChooser(m_cmbPtzCom, true);
    const UINT ids[8] = {IDC_TEST,   IDC_ADD_NET, IDC_ADD_BOX, IDC_MODIFY,
                         IDC_DELETE, IDC_SMS_SET, IDC_SAVE,    IDC_CANCEL};
    for (int i = 0; i < 8; ++i) {
        m_buttons[i].SubclassDlgItem(ids[i], this);
        SkinDialogButton(m_buttons[i]);
    }
    for (int i = 0; i < 3; ++i) {
        // 31 characters leave room for the terminator in the 32-byte phone fields.
        SendDlgItemMessage(kPhoneIds[i], EM_LIMITTEXT, 31, 0);
        SetUpTipEdit(m_editPhone[i], this, static_cast<int>(kPhoneIds[i]), 1915);
    }
    GetParameter();
    // Set only now because OnSize and OnShowWindow use the subclassed controls and can be called
    // while the dialog is still being created.
    m_bInited = TRUE;
    // The local PTZ row is kept but not shown: the alarm devices' label takes its place.
    CRect label;
    GetDlgItem(IDC_PTZ_LABEL)->GetWindowRect(&label);
    ScreenToClient(&label);
    GetDlgItem(IDC_DEVICES_LABEL)->MoveWindow(&label);
    for (UINT id : {IDC_PTZ_LABEL, IDC_PTZ_USE, IDC_PTZ_COM, IDC_PTZ_LINE})
        GetDlgItem(id)->ShowWindow(SW_HIDE);
    // The buttons keep their size and horizontal place and move to 10 pixels below the label's new
    // position. OnSize later hangs the list under them, so their bottom edge decides where the
    // list starts.
    for (UINT id : {IDC_ADD_NET, IDC_ADD_BOX, IDC_MODIFY, IDC_DELETE}) {
        CRect r;
        GetDlgItem(id)->GetWindowRect(&r);
        ScreenToClient(&r);
        GetDlgItem(id)->MoveWindow(r.left, label.bottom + 10, r.Width(), r.Height());
    }
    SkinWndScrol(&m_listDevice, AlarmScrollSkin());
    return TRUE;
}

// Overwrites the copies, so edits not saved before this call are lost.
void CDlgCfgDevice::GetParameter() {
    LoadPeriphCopies(&m_copies);
}

// A stored port counts from 0 and 255 means none, while the choosers have "---" at 0. Port 2
// therefore selects entry 3, COM3, and 255 selects entry 0.
void CDlgCfgDevice::ShowParameter() {
    const SysEquipRecord& e = m_copies.equip;
    m_cmbSmsCom.SetCurSel(e.smsComPort == 255 ? 0 : e.smsComPort + 1);
    m_cmbPtzCom.SetCurSel(e.ptzComPort == 255 ? 0 : e.ptzComPort + 1);
    SetDlgItemText(IDC_PHONE1, Field(e.smsPhoneNum1));
    SetDlgItemText(IDC_PHONE2, Field(e.smsPhoneNum2));
    SetDlgItemText(IDC_PHONE3, Field(e.smsPhoneNum3));
    SetDlgItemText(IDC_SMS_CENTRE, Field(e.smsCenter));
    FillDeviceTree();
}

// Rebuilds the whole tree from m_copies, not from the stored records, so unsaved additions and
// deletions show. The group rows are inserted even when they have no ports. Before the list window
// exists the call does nothing.
void CDlgCfgDevice::FillDeviceTree() {
    if (!m_listDevice.m_hWnd)
        return;
    m_listDevice.SetRedraw(FALSE);
    m_listDevice.DeleteAllItems();
    m_listDevice.SetRootNode(Row(SystemText(1352), 0, ""));
    CTreeNode* root = m_listDevice.GetRootNode();
    CTreeNode* net = m_listDevice.InsertNode(root, Row(SystemText(1353), ROW_NET, ""), TRUE);
    CTreeNode* netIn = m_listDevice.InsertNode(net, Row(SystemText(1220), ROW_NET_INPUTS, ""), TRUE);
    CTreeNode* netOut = m_listDevice.InsertNode(net, Row(SystemText(1120), ROW_NET_OUTPUTS, ""), TRUE);
    CTreeNode* box = m_listDevice.InsertNode(root, Row(SystemText(1168), ROW_BOX, ""), TRUE);
    CTreeNode* boxIn = m_listDevice.InsertNode(box, Row(SystemText(1220), ROW_BOX_INPUTS, ""), TRUE);
    CTreeNode* boxOut = m_listDevice.InsertNode(box, Row(SystemText(1120), ROW_BOX_OUTPUTS, ""), TRUE);
    // One port row: box ports show no state, network ports their normally-open or -closed mode.
    auto port = [&](bool local, CTreeNode* boxGroup, CTreeNode* netGroup, const char(&name)[32],
                    DWORD boxKind, DWORD netKind, int index, BYTE mode) {
        // Mode 1 is the closed text and every other value the open one.
        const CString state = local ? CString("------") : SystemText(mode == 1 ? kTextClosed : kTextOpen);
        m_listDevice.InsertNode(
            local ? boxGroup : netGroup,
            Row(ShownDefaultName(Field(name)), PeriphRowCode(local ? boxKind : netKind, index), state), TRUE);
    };
    // An entry's position in the array goes into its row code, so unused entries are skipped
    // without renumbering the rest.
    for (int i = 0; i < PERIPH_ENTRIES; ++i) {
        const SensorDeviceItem& in = m_copies.sensors[i];
        if (in.IsUsed)
            port(in.IsLocal, boxIn, netIn, in.SensorName, ROW_BOX_INPUT, ROW_NET_INPUT, i, in.Mode);
    }
    for (int i = 0; i < PERIPH_ENTRIES; ++i) {
        const RelayDeviceRecord& out = m_copies.relays[i];
        if (out.IsUsed)
            port(out.IsLocal, boxOut, netOut, out.RelayName, ROW_BOX_OUTPUT, ROW_NET_OUTPUT, i, out.Mode);
    }
    m_listDevice.SetRedraw(TRUE);
    m_listDevice.Invalidate();
}

// Gives -1 when no row is selected or the row has no data. The root row gives 0, so callers test
// for a negative value, not for zero.
LONG CDlgCfgDevice::SelectedCode() {
    const int row = m_listDevice.GetSelectedRow();
    CTreeNode* node = row >= 0 ? m_listDevice.GetNodeAt(row) : nullptr;
    return node && node->m_lpNodeInfo ? node->m_lpNodeInfo->GetNodeId() : -1;
}

// Looks through the rows for the code and selects the first match; a code without a row leaves the
// selection as it is.
void CDlgCfgDevice::SelectCode(DWORD code) {
    for (int row = 0; row < m_listDevice.GetItemCount(); ++row) {
        CTreeNode* node = m_listDevice.GetNodeAt(row);
        if (node && node->m_lpNodeInfo && DWORD(node->m_lpNodeInfo->GetNodeId()) == code) {
            m_listDevice.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            return;
        }
    }
}

// Reads the controls as they stand, without checking. TakeControls and CheckParameter both start
// from this form, so they judge the same input.
PeriphForm CDlgCfgDevice::ControlsForm() {
    PeriphForm form;
    form.smsChooser = m_cmbSmsCom.GetCurSel();
    form.ptzChooser = m_cmbPtzCom.GetCurSel();
    CString text;
    for (int i = 0; i < 3; ++i) {
        GetDlgItemText(kPhoneIds[i], text);
        form.phones[i] = static_cast<LPCSTR>(text);
    }
    GetDlgItemText(IDC_SMS_CENTRE, text);
    form.centre = static_cast<LPCSTR>(text);
    return form;
}

// On a refusal the message is shown and the focus goes to the phone edit numbered by field, 0 to
// 2, or to the SMS port chooser for anything else.
BOOL CDlgCfgDevice::TakeControls() {
    const PeriphForm form = ControlsForm();
    int field = -1;
    if (const unsigned refusal = TakePeriphForm(m_copies, form, &field)) {
        InfoBox(refusal);
        if (field >= 0 && field < 3)
            GetDlgItem(kPhoneIds[field])->SetFocus();
        else
            m_cmbSmsCom.SetFocus();
        return FALSE;
    }
    return TRUE;
}

// Takes the controls, stores the copies, then makes the serial equipment reload. FALSE can also
// mean that storing worked and only the reload failed.
BOOL CDlgCfgDevice::SaveParameter() {
    if (!TakeControls())
        return FALSE;
    std::vector<PeriphNotice> notices;
    const int stored = SavePeriphCopies(m_copies, &notices);
    // Posted before the result is looked at, so the notices collected up to a failure still go
    // out.
    for (const PeriphNotice& n : notices)
        theApp.m_sys.m_MainWndMsgQueue.PostMsg(n.message, n.wParam, n.lParam);
    if (stored < 0) {
        InfoBox(3792);
        return FALSE;
    }
    // The engine runs the stored equipment from now on; a test's modem settings are settled.
    m_bSmsTested = FALSE;
    QueueOperationLog(kLogPeripherals);
    // By now the records are stored; a failure here is reported but does not undo them.
    if (ReloadSerialEquipment(theApp.m_sysEquip, false) != 0) {
        InfoBox(3793);
        return FALSE;
    }
    return TRUE;
}

// Tells whether the page holds unsaved changes. The form is applied to a scratch copy, so asking
// the question leaves m_copies untouched.
BOOL CDlgCfgDevice::CheckParameter() {
    PeriphCopies probe = m_copies;
    const PeriphForm form = ControlsForm();
    // A form that would be refused differs from what is stored.
    if (TakePeriphForm(probe, form) != 0)
        return TRUE;
    return PeriphChanged(probe);
}

// Drops the unsaved edits: puts the SMS service back on the stored settings after a test, handles
// the inputs marked as modified, and loads the copies again.
BOOL CDlgCfgDevice::ApplyParameter() {
    if (m_bSmsTested) {
        m_bSmsTested = FALSE;
        if (theApp.m_sys.m_Services) {
            theApp.m_sys.m_Services->StopSms();
            // 255 means no port is configured, in which case the service stays stopped.
            if (theApp.m_sysEquip.smsComPort != 255)
                theApp.m_sys.m_Services->StartSms(theApp.m_sysEquip);
        }
    }
    // The marks live in m_copies, so they are used up before GetParameter refills it.
    for (int i = 0; i < PERIPH_ENTRIES; ++i)
        if (m_copies.inModified[i])
            theApp.m_sys.SysArmAlarmIn(i, -1);
    std::memset(m_copies.inModified, 0, sizeof m_copies.inModified);
    GetParameter();
    // A hidden page needs no redraw, since OnShowWindow loads and shows it when it appears again.
    if (IsWindowVisible())
        ShowParameter();
    return TRUE;
}

void CDlgCfgDevice::OnBtnSave() {
    if (SaveParameter())
        ShowParameter();
}

void CDlgCfgDevice::OnBtnCancel() {
    ApplyParameter();
    ShowParameter();
}

// Sends a test message with the settings on screen, before they are saved. The checks run from the
// port to the numbers, and only then are the controls taken into m_copies.
void CDlgCfgDevice::OnBtnTest() {
    const int sms = m_cmbSmsCom.GetCurSel();
    // Entry 0 is "---" and -1 is no selection; neither names a port to test.
    if (sms <= 0) {
        InfoBox(1732);
        return;
    }
    bool anyNumber = false;
    CString text;
    for (UINT id : kPhoneIds) {
        GetDlgItemText(id, text);
        // Trimming first makes a number of blanks only count as empty.
        anyNumber = anyNumber || !text.Trim().IsEmpty();
    }
    if (const unsigned clash = CheckPeriphPorts(m_copies.equip, sms, m_cmbPtzCom.GetCurSel())) {
        InfoBox(clash);
        return;
    }
    if (!anyNumber) {
        InfoBox(1739);
        return;
    }
    if (!TakeControls())
        return;
    IAlarmServices* services = theApp.m_sys.m_Services;
    if (!services) {
        InfoBox(1740);
        return;
    }
    // The running service is stopped before it is started with the edited settings. The flag is
    // set ahead of the start, so that ApplyParameter restores the stored settings even when the
    // start fails.
    services->StopSms();
    m_bSmsTested = TRUE;
    if (!services->StartSms(m_copies.equip) || !services->SmsReady()) {
        InfoBox(1740);
        return;
    }
    const CString message = SystemText(1354);
    for (const char* phone :
         {m_copies.equip.smsPhoneNum1, m_copies.equip.smsPhoneNum2, m_copies.equip.smsPhoneNum3})
        if (*phone)
            services->QueueSms(phone, message);
}

// The mode selects what the dialog edits: 0 adds a network device, 1 adds the alarm box, 2 is for
// network inputs, 3 for network outputs and 4 for the box. The tree is refilled whatever the
// dialog returned.
void CDlgCfgDevice::RunDeviceDialog(int mode) {
    CDlgAddIOMain dialog(this);
    dialog.m_nMode = mode;
    dialog.DoModal();
    FillDeviceTree();
}

void CDlgCfgDevice::OnBtnAddNetDevice() {
    RunDeviceDialog(0);
}

void CDlgCfgDevice::OnBtnAddAlarmBox() {
    // There is room for one alarm box only; boxIsAdd is 1 while it is present.
    if (m_copies.equip.boxIsAdd == 1) {
        InfoBox(1735);
        return;
    }
    RunDeviceDialog(1);
}

void CDlgCfgDevice::OnBtnModify() {
    const LONG code = SelectedCode();
    if (code < 0)
        return;
    // The low byte is the kind and the port index lies above it. Group rows and port rows of one
    // direction open the same dialog, and the network device row itself opens none.
    const DWORD kind = DWORD(code) & 0xFF;
    if (kind == ROW_NET_INPUTS || kind == ROW_NET_INPUT)
        RunDeviceDialog(2);
    else if (kind == ROW_NET_OUTPUTS || kind == ROW_NET_OUTPUT)
        RunDeviceDialog(3);
    else if (kind >= ROW_BOX && kind <= ROW_BOX_OUTPUT) {
        if (m_copies.equip.boxIsAdd != 1) {
            InfoBox(1733);
            return;
        }
        RunDeviceDialog(4);
    }
}

// The page and its labels, boxes and frames on the grey brush; edits and the title panel keep
// their own colours.
HBRUSH CDlgCfgDevice::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    if (kind == CTLCOLOR_EDIT || (wnd && wnd->m_hWnd == m_panelTitle.m_hWnd))
        return CDialog::OnCtlColor(dc, wnd, kind);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brGrey.GetSafeHandle());
}

// Only a double click on a row opens its dialog; one beside the rows opens nothing.
void CDlgCfgDevice::OnDblclkDeviceList(NMHDR* nm, LRESULT* result) {
    *result = 0;
    if (reinterpret_cast<const NMITEMACTIVATE*>(nm)->iItem >= 0)
        OnBtnModify();
}

void CDlgCfgDevice::OnBtnDelete() {
    const LONG code = SelectedCode();
    if (code < 0)
        return;
    if ((DWORD(code) & 0xFF) == ROW_BOX) {
        if (m_copies.equip.boxIsAdd != 1) {
            InfoBox(1733);
            return;
        }
        if (AfxMessageBox(SystemText(1734), MB_YESNO | MB_ICONQUESTION | 0x80000) != IDYES)
            return;
        // Works on the copies only, so Cancel can still bring the box back.
        RemoveAlarmBox(m_copies);
    } else {
        // Ports are deleted on the copies, and from the linkages that name them on save; asked first,
        // as every delete of the program is. The root row deletes nothing.
        const DWORD kind = DWORD(code) & 0xFF;
        if (kind >= ROW_NET && kind <= ROW_BOX_OUTPUT &&
            AfxMessageBox(SystemText(kDeleteAsk), MB_YESNO | MB_ICONQUESTION | 0x80000) != IDYES)
            return;
        DeletePeriphRow(m_copies, DWORD(code));
    }
    FillDeviceTree();
}

// The serial settings go into the copies on OK. A test uses them at once; the stored record
// changes only with SaveParameter.
void CDlgCfgDevice::OnBtnSmsSet() {
    CDlgCfgSmsCom dialog(this);
    SysEquipRecord& e = m_copies.equip;
    dialog.m_nBaudRate = e.smsBaudRate;
    dialog.m_nParity = e.smsParity;
    dialog.m_nDataBits = e.smsDataBit;
    dialog.m_nStopBits = e.smsStopBit;
    if (dialog.DoModal() != IDOK)
        return;
    e.smsBaudRate = dialog.m_nBaudRate;
    e.smsParity = dialog.m_nParity;
    e.smsDataBit = dialog.m_nDataBits;
    e.smsStopBit = dialog.m_nStopBits;
}

void CDlgCfgDevice::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // Showing the page reloads it, so edits left unsaved when it was hidden are gone.
    if (show && m_bInited) {
        GetParameter();
        ShowParameter();
    }
}

void CDlgCfgDevice::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (!m_bInited || theApp.m_sys.m_Quitting)
        return;
    StretchPageTitle(this, m_panelTitle, cx - 10);
    // The list moves with its skinned scroll frame, when it has one.
    CWnd* frame = SkinScrollFrameOf(m_listDevice.m_hWnd);
    CWnd* list = frame ? frame : &m_listDevice;
    CRect rect, button;
    list->GetWindowRect(&rect);
    ScreenToClient(&rect);
    GetDlgItem(IDC_ADD_NET)->GetWindowRect(&button);
    ScreenToClient(&button);
    // With the button's bottom at 130 and a page height of 500, the list starts at 140 and is 350
    // high. The floor of 40 keeps the height positive on a very small page.
    const int top = static_cast<int>(button.bottom) + 10;
    list->MoveWindow(rect.left, top, rect.Width(), std::max(40, cy - 10 - top));
}

void CDlgCfgDevice::OnDestroy() {
    // The parent gets WM_DESTROY while its child windows still exist, so the list can be unskinned
    // here.
    UnSkinWndScrol(&m_listDevice);
    CDialog::OnDestroy();
}

BOOL CDlgCfgDevice::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
