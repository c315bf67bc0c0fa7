#include "farconf/pages/ptzdlg.h"

#include "farconf/kit/msgboxex.h"

#include <cstdlib>

namespace farconf {

const PtzProtocolEntry kPtzProtocolList[FARCONF_PTZ_PROTOCOLS] = {{"VYKMARINE", 76},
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
                                                                  {"Pelco-d QV", 7},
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
                                                                  {"YT_PELCOD", 75}

};

namespace {

enum { kTemplate = 1031, kProtocol = 1262, kAddress = 1290, kReverse = 1711 };
enum { kBaud = 1238, kParity = 1240, kDataBits = 1256, kStopBits = 1259, kFlow = 1261 };

} // namespace

CDlgCfgCamPTZ::CDlgCfgCamPTZ() : CGreyDialog(kTemplate) {}

void CDlgCfgCamPTZ::DoDataExchange(CDataExchange* dx) {
    CGreyDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CDlgCfgCamPTZ::OnInitDialog() {
    CGreyDialog::OnInitDialog();
    const DlgCombo protocols{this, kProtocol};
    for (const PtzProtocolEntry& p : kPtzProtocolList)
        protocols.Add(p.name, static_cast<DWORD_PTR>(p.number));
    protocols.SelectData(m_ptzCfg.Type);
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
    return TRUE;
}

void CDlgCfgCamPTZ::OnOK() {
    CString text;
    GetDlgItemText(kAddress, text);
    const long address = std::strtol(text, nullptr, 10);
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
