/*
 * Edits the PTZ control settings of a camera: protocol, address, serial line values and the
 * reverse flag. OnInitDialog fills the lists and selects the entries that m_ptzCfg names, and OnOK
 * writes the choices back into the same structure. The protocol is stored by its code, the serial
 * values by their position in the list.
 */
#include "farconf/pages/ptzdlg.h"

#include "farconf/kit/msgboxex.h"
#include "panturo/protocol_list.h"

#include <cstdlib>

namespace farconf {

namespace {

enum { kTemplate = 1031, kProtocol = 1262, kAddress = 1290, kReverse = 1711 };
enum { kBaud = 1238, kParity = 1240, kDataBits = 1256, kStopBits = 1259, kFlow = 1261 };

} // namespace

CDlgCfgCamPTZ::CDlgCfgCamPTZ() : CGreyDialog(kTemplate) {}

void CDlgCfgCamPTZ::DoDataExchange(CDataExchange* dx) {
    CGreyDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, kAddress, m_editAddress);
}

BOOL CDlgCfgCamPTZ::OnInitDialog() {
    CGreyDialog::OnInitDialog();
    const DlgCombo protocols{this, kProtocol};
    for (int i = 0; i < panturo::kProtocolListSize; ++i) {
        const panturo::ProtocolListItem p = panturo::ProtocolListAt(i, "Pelco-d QV");
        // The code travels as item data, so the order of the protocols on screen has no effect on
        // what is stored.
        protocols.Add(p.name, static_cast<DWORD_PTR>(p.code));
    }
    protocols.SelectData(m_ptzCfg.Type);
    // The stored byte is the position in this list, so 9600 is kept as 9. Reordering or inserting
    // entries would change the meaning of saved settings.
    for (const char* baud : {"50", "75", "110", "150", "300", "600", "1200", "2400", "4800", "9600", "19200",
                             "38400", "57600", "76800", "115.2K"})
        DlgCombo{this, kBaud}.Add(baud);
    for (UINT text = 1194; text <= 1196; ++text)
        DlgCombo{this, kParity}.Add(FcString(text));
    for (const char* bits : {"5", "6", "7", "8"})
        DlgCombo{this, kDataBits}.Add(bits);
    for (const char* bits : {"1", "2"})
        DlgCombo{this, kStopBits}.Add(bits);
    for (UINT text = 1197; text <= 1199; ++text)
        DlgCombo{this, kFlow}.Add(FcString(text));
    DlgCombo{this, kBaud}.Select(m_ptzCfg.Baudrate);
    DlgCombo{this, kParity}.Select(m_ptzCfg.Parity);
    DlgCombo{this, kDataBits}.Select(m_ptzCfg.Databits);
    DlgCombo{this, kStopBits}.Select(m_ptzCfg.Stopbits);
    DlgCombo{this, kFlow}.Select(m_ptzCfg.Flowctrl);
    CheckDlgButton(kReverse, m_ptzCfg.bReverse ? BST_CHECKED : BST_UNCHECKED);
    CString address;
    address.Format("%u", m_ptzCfg.Address);
    SetDlgItemText(kAddress, address);
    LimitEdit(this, kAddress, 3);
    m_editAddress.SetTipText(FcString(1906), TRUE);
    return TRUE;
}

void CDlgCfgCamPTZ::OnOK() {
    CString text;
    GetDlgItemText(kAddress, text);
    // Text without leading digits, including an empty field, gives 0, which passes as an address;
    // "12a" gives 12.
    const long address = std::strtol(text, nullptr, 10);
    // The address has to fit one byte. The check comes before the first write, so a refusal leaves
    // m_ptzCfg as it was and the dialog open.
    if (address < 0 || address > 255) {
        FcMessageBox(1192);
        GetDlgItem(kAddress)->SetFocus();
        return;
    }
    // A list without a selection keeps its byte.
    auto store = [this](UINT id, BYTE& field) {
        const int entry = DlgCombo{this, id}.Selection();
        if (entry >= 0)
            field = static_cast<BYTE>(entry);
    };
    const DlgCombo protocols{this, kProtocol};
    // Here the item data is stored, not the position, which is why the store helper is not used.
    if (protocols.Selection() >= 0)
        m_ptzCfg.Type = static_cast<BYTE>(protocols.Data(protocols.Selection()));
    m_ptzCfg.Address = static_cast<BYTE>(address);
    m_ptzCfg.bReverse = IsDlgButtonChecked(kReverse) ? 1 : 0;
    store(kBaud, m_ptzCfg.Baudrate);
    store(kParity, m_ptzCfg.Parity);
    store(kDataBits, m_ptzCfg.Databits);
    store(kStopBits, m_ptzCfg.Stopbits);
    store(kFlow, m_ptzCfg.Flowctrl);
    CGreyDialog::OnOK();
}

} // namespace farconf
