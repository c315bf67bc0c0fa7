/*
 * Shows, checks and saves the station's network record: name, connection ports, alarm address,
 * check time and dynamic DNS. Two copies are kept: m_app.m_netCfg is the last record the server
 * gave or accepted, and m_netCfg is the working copy behind the controls. RefreshPage writes the
 * working copy to the controls, and CollectControls rebuilds it from the cache plus the controls.
 * Saving from the page runs ValidateInput, then CollectControls, then SaveToServer, which updates
 * the cache only on success. Comparing the two copies tells whether there is anything to save.
 */
#include "farconf/pages/netpage.h"

#include "farconf/kit/msgboxex.h"
#include "config/system/cfg_rules.h"
#include "farconf/pages/syspage.h"
#include "farconf/pulick_fun.h"
#include "farconf/tcp_cmd_link.h"
#include "ui/small.h"

#include <cstdlib>
#include <vector>

namespace farconf {

namespace {

enum {
    kTemplate = 1142,
    kName = 1151,
    kConnect = 1235,
    kClientPort = 1236,
    kMaxConnect = 1237,
    kHttpPort = 1266,
    kAlarmIp = 1238,
    kAlarmPort = 1239,
    kCheckTime = 1240,
    kDdns = 1242,
    kDdnsKind = 1243,
    kDomain = 1244,
    kDdnsServer = 1245,
    kDdnsPort = 1246,
    kDdnsUser = 1107,
    kDdnsPassword = 1127,
    kSave = 1186,
    kCancel = 1264,
};

// "Another service of this station uses this port."
constexpr UINT kPortTakenText = 1426;

// Compares raw bytes, so bytes behind a text's terminator count as well. CollectControls begins
// with a copy of the cached record, which keeps fields without a control identical on both sides.
bool SameRecord(const CfgNetworkRecord& a, const CfgNetworkRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A trimmed copy of a text is free of ' and %.
bool SafeText(const CString& text) {
    std::string copy(text);
    return CheckTextChars(copy);
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgCfgNetwork, CCfgPageDialog)
ON_BN_CLICKED(kSave, OnSave)
ON_BN_CLICKED(kCancel, OnCancelEdits)
ON_CBN_SELCHANGE(kConnect, OnConnectChanged)
ON_CBN_SELCHANGE(kDdns, OnDdnsChanged)
ON_CBN_SELCHANGE(kDdnsKind, OnDdnsChanged)
END_MESSAGE_MAP()

CDlgCfgNetwork::CDlgCfgNetwork(CFarconfApp& app) : CCfgPageDialog(kTemplate), m_app(app) {
    std::memset(static_cast<void*>(&m_netCfg), 0, sizeof m_netCfg);
}

void CDlgCfgNetwork::DoDataExchange(CDataExchange* dx) {
    CCfgPageDialog::DoDataExchange(dx);
    DDX_Control(dx, kSave, m_btnSave);
    DDX_Control(dx, kCancel, m_btnCancel);
    DDX_Control(dx, kClientPort, m_editClientPort);
    DDX_Control(dx, kMaxConnect, m_editMaxConnect);
    DDX_Control(dx, kHttpPort, m_editHttpPort);
    DDX_Control(dx, kAlarmPort, m_editAlarmPort);
    DDX_Control(dx, kDdnsPort, m_editDdnsPort);
}

BOOL CDlgCfgNetwork::OnInitDialog() {
    CCfgPageDialog::OnInitDialog();
    SetUpTitle(1265, 1310, 1311);
    // Both boxes get the same two entries, but the records behind them run opposite ways: the
    // connection box stores its index as it is, while the DDNS box means enabled at index 0 and
    // disabled at index 1.
    for (UINT id : {kConnect, kDdns}) {
        DlgCombo{this, id}.Add(FcString(1298));
        DlgCombo{this, id}.Add(FcString(1299));
    }
    // The extra entry ahead of the hours shifts them by one, and the index itself is what
    // CheckTime stores: 0 is the extra entry, 1 is midnight, 3 is 02:00 and 24 is 23:00.
    const DlgCombo hours{this, kCheckTime};
    hours.Add(FcString(1425));
    for (int hour = 0; hour < 24; ++hour) {
        CString text;
        text.Format(hour == 8 ? "%02d::00" : "%02d:00", hour);
        hours.Add(text);
    }
    DlgCombo{this, kDdnsKind}.Add("DYN DNS");
    DlgCombo{this, kDdnsKind}.Add("PeanuHull");
    const struct {
        UINT id;
        int chars;
    } limits[] = {{kName, 31},   {kClientPort, 5},  {kMaxConnect, 3}, {kHttpPort, 5},  {kAlarmPort, 5},
                  {kDomain, 63}, {kDdnsServer, 63}, {kDdnsPort, 5},   {kDdnsUser, 31}, {kDdnsPassword, 15}};
    for (const auto& l : limits)
        LimitEdit(this, l.id, l.chars);
    m_editClientPort.SetTipText(FcString(1312), TRUE);
    m_editMaxConnect.SetTipText(FcString(1314), TRUE);
    for (CToolTipEdit* edit : {&m_editHttpPort, &m_editAlarmPort, &m_editDdnsPort})
        edit->SetTipText(FcString(1313), TRUE);
    return TRUE;
}

CString CDlgCfgNetwork::Text(UINT id) const {
    CString text;
    GetDlgItemText(id, text);
    return text;
}

// An empty or non-numeric text gives 0, which lies below the lower bounds in ValidateInput and is
// therefore refused there.
DWORD CDlgCfgNetwork::Number(UINT id) const {
    return static_cast<DWORD>(std::strtoul(Text(id), nullptr, 10));
}

void CDlgCfgNetwork::EnableConnection(bool enable) {
    EnableIds({kClientPort, kHttpPort, kMaxConnect}, enable);
}

// Switches the whole group first and then narrows it, so the order matters. Entry 1 of the kind
// box takes no server or port of its own, and those two fields are greyed again.
void CDlgCfgNetwork::EnableDdns(bool enable) {
    EnableIds({kDdnsKind, kDomain, kDdnsServer, kDdnsPort, kDdnsUser, kDdnsPassword}, enable);
    if (enable)
        EnableIds({kDdnsServer, kDdnsPort}, DlgCombo{this, kDdnsKind}.Selection() != 1);
}

// Fills the controls from m_netCfg, not from the cache, so callers must have set the working copy
// first, as LoadFromServer and OnCancelEdits do.
bool CDlgCfgNetwork::RefreshPage() {
    const CfgNetworkRecord& n = m_netCfg;
    SetDlgItemText(kName, FieldText(n.DvrName));
    DlgCombo{this, kConnect}.Select(n.NetconnectEnable ? 1 : 0);
    auto number = [this](UINT id, DWORD value) {
        CString text;
        text.Format("%d", static_cast<int>(value));
        SetDlgItemText(id, text);
    };
    number(kClientPort, n.ClientPort);
    number(kMaxConnect, n.MaxConnect);
    number(kHttpPort, n.HttpPort);
    number(kAlarmPort, n.AlarmPort);
    number(kDdnsPort, n.dnsPort);
    SendDlgItemMessage(kAlarmIp, IPM_SETADDRESS, 0, static_cast<LPARAM>(n.AlarmIP));
    // A value above 24 has no entry in the box, so the selection is left as it was.
    if (n.CheckTime <= 24)
        DlgCombo{this, kCheckTime}.Select(n.CheckTime);
    DlgCombo{this, kDdns}.Select(n.dnsEnable ? 0 : 1);
    // The record counts the kinds from 1 and the box from 0. A stored 0 asks for index -1, and
    // CollectControls turns -1 back into 0.
    DlgCombo{this, kDdnsKind}.Select(static_cast<int>(n.dnsIndex) - 1);
    SetDlgItemText(kDomain, FieldText(n.dnsTavoDomain));
    SetDlgItemText(kDdnsServer, FieldText(n.dnsServDomain));
    SetDlgItemText(kDdnsUser, FieldText(n.dnsUser));
    SetDlgItemText(kDdnsPassword, FieldText(n.dnsPassword));
    // Selecting an entry from code sends no change notification, so the greying is done here. It
    // comes after the kind box is set because EnableDdns reads that box.
    EnableConnection(n.NetconnectEnable == 0);
    EnableDdns(n.dnsEnable != 0);
    return true;
}

// Overwrites the working copy without checking anything. Fields that do not apply keep their
// cached values: the three connection numbers unless entry 0 is chosen, and the DDNS details while
// DDNS is off.
void CDlgCfgNetwork::CollectControls() {
    CfgNetworkRecord& n = m_netCfg;
    n = m_app.m_netCfg;
    SetFieldText(n.DvrName, Text(kName));
    const int connect = DlgCombo{this, kConnect}.Selection();
    // With nothing selected the index is -1, which must not be stored in a byte; the cached value
    // stays.
    if (connect >= 0)
        n.NetconnectEnable = static_cast<BYTE>(connect);
    if (connect == 0) {
        n.ClientPort = Number(kClientPort);
        n.MaxConnect = Number(kMaxConnect);
        n.HttpPort = Number(kHttpPort);
    }
    DWORD alarmIp = 0;
    SendDlgItemMessage(kAlarmIp, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&alarmIp));
    n.AlarmIP = alarmIp;
    n.AlarmPort = Number(kAlarmPort);
    const int hour = DlgCombo{this, kCheckTime}.Selection();
    if (hour >= 0)
        n.CheckTime = static_cast<BYTE>(hour);
    n.dnsEnable = DlgCombo{this, kDdns}.Selection() == 0 ? 1 : 0;
    if (n.dnsEnable) {
        n.dnsIndex = static_cast<BYTE>(DlgCombo{this, kDdnsKind}.Selection() + 1);
        SetFieldText(n.dnsTavoDomain, Text(kDomain));
        SetFieldText(n.dnsServDomain, Text(kDdnsServer));
        n.dnsPort = static_cast<WORD>(Number(kDdnsPort));
        SetFieldText(n.dnsUser, Text(kDdnsUser));
        SetFieldText(n.dnsPassword, Text(kDdnsPassword));
    }
}

// Sends the working copy and returns true only if the station accepted it. A taken port leaves the
// typed values in place for correction, while a declined save replaces them with the station's
// record.
bool CDlgCfgNetwork::SaveToServer() {
    const int result = m_app.SetNetworkCfg(&m_netCfg);
    if (result == CFG_PORT_TAKEN) {
        // The station's other servers hold ports this session does not know (the IP server's).
        FcMessageBox(kPortTakenText);
        if (CWnd* field = GetDlgItem(kHttpPort))
            field->SetFocus();
        return false;
    }
    if (result != CFG_OK) {
        if (!m_app.SaveDeclined())
            FcMessageBox(1173);
        else if (LoadFromServer()) // the station's values instead
            RefreshPage();
        return false;
    }
    // This is a reference to the cache, not a copy, so the cache may be overwritten only after
    // both notices have been decided.
    const CfgNetworkRecord& before = m_app.m_netCfg;
    if (m_netCfg.ClientPort != before.ClientPort || m_netCfg.HttpPort != before.HttpPort)
        FcMessageBox(1008);
    if (m_netCfg.MaxConnect != before.MaxConnect)
        FcMessageBox(1027);
    m_app.m_netCfg = m_netCfg;
    return true;
}

// The cache is replaced only after a successful read. On failure it keeps the last known record,
// although the working copy has already been cleared.
bool CDlgCfgNetwork::LoadFromServer() {
    std::memset(static_cast<void*>(&m_netCfg), 0, sizeof m_netCfg);
    if (m_app.GetNetworkCfg(&m_netCfg) != CFG_OK) {
        FcMessageBox(1159);
        return false;
    }
    m_app.m_netCfg = m_netCfg;
    return true;
}

// Collects the edits before comparing, so m_netCfg already holds them when the answer is 1.
// Unchanged values give 0 without a question.
int CDlgCfgNetwork::AskSaveChanges() {
    CollectControls();
    if (SameRecord(m_netCfg, m_app.m_netCfg))
        return 0;
    return FcMessageBox(1174, MBEX_SKINNED | MB_OKCANCEL) == IDOK ? 1 : 0;
}

// Checks the controls themselves rather than m_netCfg, so it can run before CollectControls. It
// stops at the first refusal, shows its message and moves the focus there; a focus of 0 moves
// nothing.
bool CDlgCfgNetwork::ValidateInput() {
    auto refuse = [this](UINT message, UINT focus) {
        FcMessageBox(message);
        // The window may have gone while the message was shown.
        if (CWnd* field = focus ? GetDlgItem(focus) : nullptr)
            field->SetFocus();
        return false;
    };
    CString name = Text(kName);
    if (!SafeText(name))
        return refuse(1161, kName);
    // Trims only the local copy, so a name of blanks is refused but the text in the control stays
    // as typed.
    if (name.Trim().IsEmpty())
        return refuse(1160, kName);
    if (DlgCombo{this, kConnect}.Selection() != 0) {
        SetDlgItemText(kClientPort, "8000");
        SetDlgItemText(kMaxConnect, "128");
    } else {
        const DWORD client = Number(kClientPort), most = Number(kMaxConnect), http = Number(kHttpPort);
        if (client < 2000 || client > 65534)
            return refuse(1162, kClientPort);
        if (most < 5 || most > 128)
            return refuse(1163, kMaxConnect);
        if (http < 1 || http > 65534)
            return refuse(1424, kHttpPort);
        // The station's rule: its servers need a port each. This session knows the configuration
        // server's; the station refuses the others.
        std::vector<long> others;
        // Without a link there is no known server port to add, and the list stays empty.
        if (m_app.m_pPulickFun && m_app.m_pPulickFun->Link())
            others.push_back(static_cast<long>(m_app.m_pPulickFun->Link()->Port()));
        switch (CfgNetPortClash(static_cast<long>(client), static_cast<long>(http), others)) {
        case CfgPortClash::ClientPort:
            // The client port kept and the HTTP port moved onto it: the HTTP port is what is refused.
            return refuse(kPortTakenText,
                          client == http && client == m_app.m_netCfg.ClientPort ? kHttpPort : kClientPort);
        case CfgPortClash::HttpPort:
            return refuse(kPortTakenText, kHttpPort);
        case CfgPortClash::None:
            break;
        }
    }
    DWORD alarmIp = 0;
    // Only a half-filled address is refused. The value read here is not kept; CollectControls asks
    // the control again.
    if (ReadAddressField(m_hWnd, kAlarmIp, &alarmIp) == AddressEntry::Incomplete)
        return refuse(1193, kAlarmIp);
    const DWORD alarmPort = Number(kAlarmPort);
    if (alarmPort < 1 || alarmPort > 65534)
        return refuse(1164, kAlarmPort);
    if (DlgCombo{this, kDdns}.Selection() == 0) {
        const CString domain = Text(kDomain);
        if (domain.IsEmpty())
            return refuse(1165, kDomain);
        if (!SafeText(domain))
            return refuse(1166, kDomain);
        // Server and port are demanded only for entry 0. For entry 1 EnableDdns has greyed both
        // fields, so the user could not correct them.
        if (DlgCombo{this, kDdnsKind}.Selection() == 0) {
            const CString server = Text(kDdnsServer);
            if (server.IsEmpty())
                return refuse(1167, kDdnsServer);
            if (!SafeText(server))
                return refuse(1168, kDdnsServer);
            const DWORD port = Number(kDdnsPort);
            if (port < 1 || port > 65534)
                return refuse(1169, kDdnsPort);
        }
        const CString user = Text(kDdnsUser);
        if (user.IsEmpty())
            return refuse(1170, kDdnsUser);
        if (!SafeText(user))
            return refuse(1171, kDdnsUser);
        if (!SafeText(Text(kDdnsPassword)))
            return refuse(1374, 0);
    }
    return true;
}

void CDlgCfgNetwork::EnableCtrls(bool enable) {
    EnableIds({kName, kConnect, kClientPort, kMaxConnect, kHttpPort, kAlarmIp, kAlarmPort, kCheckTime, kDdns,
               kDdnsKind, kDomain, kDdnsServer, kDdnsPort, kDdnsUser, kDdnsPassword, kSave, kCancel},
              enable);
}

// Validation comes first because CollectControls would put unchecked numbers into the working
// copy. An unchanged record is not sent.
void CDlgCfgNetwork::OnSave() {
    if (!ValidateInput())
        return;
    CollectControls();
    if (!SameRecord(m_netCfg, m_app.m_netCfg))
        SaveToServer();
}

// Drops the edits by going back to the cached record; the station is not asked.
void CDlgCfgNetwork::OnCancelEdits() {
    m_netCfg = m_app.m_netCfg;
    RefreshPage();
}

void CDlgCfgNetwork::OnConnectChanged() {
    EnableConnection(DlgCombo{this, kConnect}.Selection() == 0);
}

// Serves both the on/off box and the kind box. EnableDdns reads the kind itself, so a change in
// either one gives the right greying.
void CDlgCfgNetwork::OnDdnsChanged() {
    EnableDdns(DlgCombo{this, kDdns}.Selection() == 0);
}

} // namespace farconf
