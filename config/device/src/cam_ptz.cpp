#include "config/device/cam_ptz.h"

#include "config/system/dialog_kit.h"

namespace {

const char* const kBaudRates[15] = {"50",   "75",   "110",   "150",   "300",   "600",   "1200",  "2400",
                                    "4800", "9600", "19200", "38400", "57600", "76800", "115.2K"};

void Fill(CWnd* dlg, int id, std::initializer_list<CString> texts) {
    for (const CString& t : texts)
        dlg->SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(t)));
}

int Selection(CWnd* dlg, int id) {
    return static_cast<int>(dlg->SendDlgItemMessage(id, CB_GETCURSEL, 0, 0));
}

} // namespace

const PtzProtocolItem kPtzProtocols[88] = {{"VYKMARINE", 76},
                                           {"A01", 39},
                                           {"ACES", 20},
                                           {"ADR8060", 32},
                                           {"ALSON", 21},
                                           {"ANTEN", 28},
                                           {"AUTO-H", 27},
                                           {"AUTO-M", 26},
                                           {"BBV", 17},
                                           {"CAT_KING", 56},
                                           {"CELOTEX", 14},
                                           {"CHANGLIN", 29},
                                           {"DaLi", 80},
                                           {"DeltaDome", 30},
                                           {"DEMO-SPEED", 34},
                                           {"DennardDome", 49},
                                           {"DH_CC440", 64},
                                           {"D-MAX", 43},
                                           {"DM-DynaColor", 4},
                                           {"DM-PELCO-D", 35},
                                           {"ENKEL", 74},
                                           {"EVI-D30", 33},
                                           {"Gold_Video", 86},
                                           {"HD600", 5},
                                           {"HN_4304", 81},
                                           {"HNDCB", 83},
                                           {"Howell", 23},
                                           {"HUNTER", 38},
                                           {"HY", 54},
                                           {"Infinova", 46},
                                           {"INV3609HD", 22},
                                           {"JC-4116", 6},
                                           {"Kalatel_312", 13},
                                           {"KC3360S", 19},
                                           {"KLT_NVD2200PS", 71},
                                           {"KTD-348", 45},
                                           {"LC-D2104", 37},
                                           {"LCU", 48},
                                           {"LG", 42},
                                           {"LG_LVC_C372", 85},
                                           {"LG_MULTIX", 73},
                                           {"LiAo", 78},
                                           {"LiLin", 1},
                                           {"LiLin-820", 2},
                                           {"Lion_2007", 84},
                                           {"M_MV2050", 60},
                                           {"M_PANEL", 59},
                                           {"NAIJIE", 55},
                                           {"NetStreamer", 10},
                                           {"NKO8G", 63},
                                           {"NK16", 79},
                                           {"NVD1600PS", 87},
                                           {"Panasonic", 44},
                                           {"PARCO", 53},
                                           {"PE60", 77},
                                           {"Pelco-D", 8},
                                           {"Pelco-d WX", 7},
                                           {"Pelco-P", 3},
                                           {"Philips", 50},
                                           {"PIH-7625", 47},
                                           {"PLD", 52},
                                           {"RED_APPLE", 62},
                                           {"RM110", 18},
                                           {"SAE/YAAN", 11},
                                           {"SAE_QUICK", 61},
                                           {"Sample", 51},
                                           {"Samsung", 12},
                                           {"SP9096X", 58},
                                           {"ST_2C160", 67},
                                           {"ST_832", 36},
                                           {"Tc Pelco D", 25},
                                           {"TC Pelco P", 24},
                                           {"TDWY", 68},
                                           {"TECHWIN", 40},
                                           {"TLHHX-2000", 16},
                                           {"TLPelco-p", 15},
                                           {"TWHC", 69},
                                           {"TX_CONTROL_232", 65},
                                           {"USNT", 70},
                                           {"VCL_SPEED_DOME", 66},
                                           {"VCOM-VC-2000", 9},
                                           {"VIDEOTEC", 82},
                                           {"VIDO_B01", 72},
                                           {"WEIHAN", 41},
                                           {"XYM-12", 31},
                                           {"YH-06", 57},
                                           {"YouLi", 0},
                                           {"YT_PELCOD", 75}};

int PtzProtocolIndex(int code) {
    for (int i = 0; i < 88; ++i)
        if (kPtzProtocols[i].code == code)
            return i;
    return -1;
}

BOOL CDlgCfgCamPTZ::OnInitDialog() {
    CDlgUI::OnInitDialog();
    for (auto [button, id] : {std::pair{&m_btnOk, int(IDOK)}, {&m_btnCancel, int(IDCANCEL)}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    for (const PtzProtocolItem& p : kPtzProtocols) {
        const int item = static_cast<int>(
            SendDlgItemMessage(IDC_PROTOCOL, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name)));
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
    SendDlgItemMessage(IDC_ADDRESS, EM_LIMITTEXT, 3, 0);
    return TRUE;
}

void CDlgCfgCamPTZ::OnOK() {
    BOOL read = FALSE;
    const UINT address = GetDlgItemInt(IDC_ADDRESS, &read, FALSE);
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
