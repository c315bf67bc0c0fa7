/*
 * Runs the dialog that edits one serial PTZ record. OnInitDialog fills the combo boxes and then
 * selects entries from m_ptzRecord, so the record must be filled in before the dialog opens. OnOK
 * validates first and writes the record afterwards. Apart from the protocol, which is stored as a
 * code, each combo choice is stored as its list position, so the order of the entries is part of
 * the data format.
 */
#include "config/device/cam_ptz.h"

#include "config/system/dialog_kit.h"
#include "panturo/protocol_list.h"

namespace {

// The record stores the position and not the rate: position 9 means "9600". Inserting or
// reordering entries would change the meaning of records already stored.
const char* const kBaudRates[15] = {"50",   "75",   "110",   "150",   "300",   "600",   "1200",  "2400",
                                    "4800", "9600", "19200", "38400", "57600", "76800", "115.2K"};

void Fill(CWnd* dlg, int id, std::initializer_list<CString> texts) {
    for (const CString& t : texts)
        dlg->SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(t)));
}

// Yields CB_ERR, which is -1, when nothing is selected; OnOK relies on that negative value.
int Selection(CWnd* dlg, int id) {
    return static_cast<int>(dlg->SendDlgItemMessage(id, CB_GETCURSEL, 0, 0));
}

} // namespace

PtzProtocolItem PtzProtocolAt(int index) {
    const panturo::ProtocolListItem item = panturo::ProtocolListAt(index, "Pelco-d WX");
    return {item.name, item.code};
}

int PtzProtocolIndex(int code) {
    return panturo::ProtocolListIndex(code);
}

BOOL CDlgCfgCamPTZ::OnInitDialog() {
    CDlgUI::OnInitDialog();
    for (auto [button, id] : {std::pair{&m_btnOk, int(IDOK)}, {&m_btnCancel, int(IDCANCEL)}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    for (int i = 0; i < panturo::kProtocolListSize; ++i) {
        const PtzProtocolItem p = PtzProtocolAt(i);
        const int item = static_cast<int>(
            SendDlgItemMessage(IDC_PROTOCOL, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name)));
        // The code travels as item data, so OnOK can read it back without mapping the list
        // position again.
        SendDlgItemMessage(IDC_PROTOCOL, CB_SETITEMDATA, item, p.code);
    }
    for (const char* rate : kBaudRates)
        SendDlgItemMessage(IDC_BAUD, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rate));
    Fill(this, IDC_DATABITS, {"5", "6", "7", "8"});
    Fill(this, IDC_STOPBITS, {"1", "2"});
    Fill(this, IDC_PARITY, {SystemText(1271), SystemText(1272), SystemText(1273)});
    Fill(this, IDC_FLOW, {SystemText(1274), SystemText(1275), SystemText(1276)});
    const PTZSerialCfg& r = m_ptzRecord;
    SendDlgItemMessage(IDC_PROTOCOL, CB_SETCURSEL, static_cast<WPARAM>(PtzProtocolIndex(r.Type)), 0);
    SendDlgItemMessage(IDC_BAUD, CB_SETCURSEL, r.Baudrate, 0);
    SendDlgItemMessage(IDC_PARITY, CB_SETCURSEL, r.Parity, 0);
    SendDlgItemMessage(IDC_DATABITS, CB_SETCURSEL, r.Databits, 0);
    SendDlgItemMessage(IDC_STOPBITS, CB_SETCURSEL, r.Stopbits, 0);
    SendDlgItemMessage(IDC_FLOW, CB_SETCURSEL, r.Flowctrl, 0);
    CheckDlgButton(IDC_REVERSE, r.bReverse ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemInt(IDC_ADDRESS, r.Address, FALSE);
    // Three characters still allow 256 to 999, so OnOK checks the range again.
    SendDlgItemMessage(IDC_ADDRESS, EM_LIMITTEXT, 3, 0);
    SetUpTipEdit(m_editAddress, this, IDC_ADDRESS, 1906);
    return TRUE;
}

void CDlgCfgCamPTZ::OnOK() {
    BOOL read = FALSE;
    const UINT address = GetDlgItemInt(IDC_ADDRESS, &read, FALSE);
    // The read flag stays FALSE for empty or non-numeric text, which tells a typed 0 apart from no
    // number. The upper limit keeps the later cast to BYTE lossless.
    if (!read || address > 255) {
        InfoBox(1631);
        GetDlgItem(IDC_ADDRESS)->SetFocus();
        return;
    }
    // A protocol must be chosen: without one the record would carry no valid code.
    const int protocol = Selection(this, IDC_PROTOCOL);
    if (protocol < 0) {
        InfoBox(1632);
        GetDlgItem(IDC_PROTOCOL)->SetFocus();
        return;
    }
    PTZSerialCfg& r = m_ptzRecord;
    r.Type = static_cast<BYTE>(SendDlgItemMessage(IDC_PROTOCOL, CB_GETITEMDATA, protocol, 0));
    r.Address = static_cast<BYTE>(address);
    r.bReverse = IsDlgButtonChecked(IDC_REVERSE) == BST_CHECKED ? 1 : 0;
    const int lists[5] = {IDC_BAUD, IDC_PARITY, IDC_DATABITS, IDC_STOPBITS, IDC_FLOW};
    BYTE* fields[5] = {&r.Baudrate, &r.Parity, &r.Databits, &r.Stopbits, &r.Flowctrl};
    // A list without a selection leaves its field at the previous value, instead of storing -1 as
    // 255. Both arrays must keep the same order.
    for (int i = 0; i < 5; ++i)
        if (const int sel = Selection(this, lists[i]); sel >= 0)
            *fields[i] = static_cast<BYTE>(sel);
    EndDialog(IDOK);
}

BOOL CDlgCfgCamPTZ::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
