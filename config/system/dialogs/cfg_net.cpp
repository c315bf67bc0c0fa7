/*
 * Shows the network and DDNS settings on one dialog page, checks what the operator typed and
 * stores it. ShowNetParam loads both records into m_net and m_ddns and fills the controls from
 * them. Save goes the other way: ReadControls gathers plain input structs, the CfgCheck functions
 * look for a reason to refuse them, and the CfgMake functions build new records on top of the
 * loaded ones. Each record goes to ConfigOwner first and to theApp.m_sys only after it was
 * accepted. m_net and m_ddns are therefore the base of the next save: unshown network fields, a
 * blank password and the restart question all depend on them being current.
 */
#include "config/system/cfg_net.h"

#include "config/system/cfg_rules.h"
#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "db/database.h"
#include "db/pool.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "engine/startup.h"
#include "ui/small.h"

#include <algorithm>
#include <cstring>

namespace {

// Log sub-type of a saved change of the network parameters.
constexpr LONG kLogNetModified = 352;
// Text ids for SystemText, apart from kDatabaseRefused, which goes to InfoBox.
constexpr UINT kTitle = 1003, kTitleSecond = 1004, kOn = 1022, kOff = 1024, kNoSync = 1037, kTipPort = 1907,
               kTipClientPort = 1908, kTipMaxConnect = 1910, kRestartAsk = 1685, kDatabaseRefused = 9302;
// Texts the rules hand back. All are refusals except kPortsChanged and kMaxConnectChanged, which
// CfgNetRestartText returns and Save joins with kRestartAsk to form one question.
constexpr UINT kNameIllegal = 1774, kNameEmpty = 1775, kClientPortRange = 1675, kMaxConnectRange = 1748,
               kHttpPortRange = 1776, kAlarmPortRange = 1749, kServerIllegal = 1602, kUserIllegal = 1613,
               kUserEmpty = 1614, kPasswordIllegal = 1615, kDomainIllegal = 1603, kDomainEmpty = 1604,
               kDdnsPortRange = 1677, kPortsChanged = 1750, kMaxConnectChanged = 1751, kPortTaken = 1779;
// The value kept in dnsIndex and as item data of the combo box. It is not the list position:
// PeanutHull is the second entry, so its index is 1 while its value is 2.
constexpr int kProtocolPeanutHull = 2;

// Both ends belong to the range: with 2000 to 65534, 2000 and 65534 pass while 1999 and 65535 do
// not.
bool InRange(long value, long low, long high) {
    return value >= low && value <= high;
}

// Gives -1 (CB_ERR) when nothing is selected, so a caller that uses the index as a value has to
// deal with the negative case, as ReadControls does.
int Selection(CWnd* dlg, int id) {
    return static_cast<int>(dlg->SendDlgItemMessage(id, CB_GETCURSEL, 0, 0));
}

// CB_SETCURSEL sends no CBN_SELCHANGE, so the change handlers do not run for a selection made
// here. ShowNetParam enables and disables the dependent controls itself for that reason.
void Select(CWnd* dlg, int id, int index) {
    dlg->SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// The order of the texts matters, because the rest of the page works with the index: for the
// on/off lists, entry 0 is "on" and entry 1 is "off".
void Fill(CWnd* dlg, int id, std::initializer_list<CString> texts) {
    dlg->SendDlgItemMessage(id, CB_RESETCONTENT, 0, 0);
    for (const CString& t : texts)
        dlg->SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(t)));
}

std::string Text(CWnd* dlg, int id) {
    CString text;
    dlg->GetDlgItemText(id, text);
    return std::string(text);
}

// A digits-only edit: FALSE when it is empty (it cannot be read).
BOOL Number(CWnd* dlg, int id, long& value) {
    // value is left untouched on this path, so a caller must look at the result before using it.
    if (Text(dlg, id).empty())
        return FALSE;
    BOOL ok = FALSE;
    // Read as unsigned. The five or fewer digits allowed by OnInitDialog keep a typed number at
    // 99999 at most, which fits a long; ok turns FALSE if the text does not convert.
    value = static_cast<long>(dlg->GetDlgItemInt(id, &ok, FALSE));
    return ok;
}

} // namespace

// ---- rules ----

CfgRefusal CfgCheckNetInput(NetPageInput& in) {
    // The first broken rule wins, so the operator gets one message and one field at a time. An
    // empty CfgRefusal means the input is accepted, and Save tests it as a condition.
    if (!IsSafeSqlText(in.name))
        return {kNameIllegal, CDlgCfgNet::IDC_NAME};
    if (in.name.empty())
        return {kNameEmpty, CDlgCfgNet::IDC_NAME};
    if (!InRange(in.clientPort, 2000, 65534))
        return {kClientPortRange, CDlgCfgNet::IDC_CLIENTPORT};
    if (!InRange(in.maxConnect, 5, 128))
        return {kMaxConnectRange, CDlgCfgNet::IDC_MAXCONNECT};
    if (!InRange(in.httpPort, 1, 65534))
        return {kHttpPortRange, CDlgCfgNet::IDC_HTTPPORT};
    if (!InRange(in.alarmPort, 1, 65534))
        return {kAlarmPortRange, CDlgCfgNet::IDC_ALARMPORT};
    // Runs after the range checks, so both ports compared here are already valid numbers.
    // otherPorts holds the ports ReadControls collected from the rest of the program.
    switch (CfgNetPortClash(in.clientPort, in.httpPort, in.otherPorts)) {
    case CfgPortClash::ClientPort:
        return {kPortTaken, CDlgCfgNet::IDC_CLIENTPORT};
    case CfgPortClash::HttpPort:
        return {kPortTaken, CDlgCfgNet::IDC_HTTPPORT};
    case CfgPortClash::None:
        break;
    }
    return {};
}

CfgRefusal CfgCheckDdnsInput(DdnsPageInput& in) {
    // With DDNS switched off the other fields are not looked at, since CfgMakeDdnsRecord does not
    // use them in that case either. Half-filled DDNS fields therefore do not block saving the
    // network settings.
    if (in.enable != 1)
        return {};
    if (!IsSafeSqlText(in.server))
        return {kServerIllegal, CDlgCfgNet::IDC_SERVER};
    if (!IsSafeSqlText(in.user))
        return {kUserIllegal, CDlgCfgNet::IDC_USER};
    if (in.user.empty())
        return {kUserEmpty, CDlgCfgNet::IDC_USER};
    // An empty password is no refusal here, unlike an empty user or domain: it means the stored
    // one is kept.
    if (!IsSafeSqlText(in.password))
        return {kPasswordIllegal, CDlgCfgNet::IDC_PASSWORD};
    if (!IsSafeSqlText(in.domain))
        return {kDomainIllegal, CDlgCfgNet::IDC_DOMAIN};
    if (in.domain.empty())
        return {kDomainEmpty, CDlgCfgNet::IDC_DOMAIN};
    if (!InRange(in.port, 1, 65534))
        return {kDdnsPortRange, CDlgCfgNet::IDC_DDNSPORT};
    return {};
}

NetRecord CfgMakeNetRecord(const NetPageInput& in, const NetRecord& stored) {
    // Starts from the stored record so that fields without a control on the page survive the save.
    NetRecord r = stored;
    CfgPutField(r.DvrName, sizeof r.DvrName, in.name);
    r.ClientPort = static_cast<DWORD>(in.clientPort);
    // A negative time becomes 0, the "no sync" entry, because the cast to DWORD would otherwise
    // turn -1 into 4294967295.
    r.CheckTime = static_cast<DWORD>(in.checkTime < 0 ? 0 : in.checkTime);
    r.NetconnectEnable = static_cast<BYTE>(in.connect == 1 ? 1 : 0);
    r.MaxConnect = static_cast<DWORD>(in.maxConnect);
    r.HttpPort = static_cast<DWORD>(in.httpPort);
    r.AlarmIP = in.alarmIp;
    r.AlarmPort = static_cast<DWORD>(in.alarmPort);
    return r;
}

DdnsConfig CfgMakeDdnsRecord(const DdnsPageInput& in, const DdnsConfig& stored) {
    if (in.enable != 1) {
        // Switching off changes the flag alone. User, password, domain and server stay as stored,
        // so they are there again when DDNS is switched back on; texts typed before switching off
        // are dropped.
        DdnsConfig off = stored;
        off.dnsEnable = 0;
        return off;
    }
    DdnsConfig r;
    // Save compares this record with the loaded one by memcmp, so every byte needs a defined
    // value, including unused bytes behind short texts. A field not set below ends up as 0.
    std::memset(&r, 0, sizeof r);
    r.dnsEnable = 1;
    // Any protocol other than 2 is stored as 1, so an enabled record does not carry index 0.
    r.dnsIndex = static_cast<BYTE>(in.protocol == kProtocolPeanutHull ? 2 : 1);
    r.dnsPort = static_cast<WORD>(in.port);
    CfgPutField(r.dnsUser, sizeof r.dnsUser, in.user);
    if (in.password.empty())
        std::memcpy(r.dnsPassword, stored.dnsPassword, sizeof r.dnsPassword);
    else
        CfgPutField(r.dnsPassword, sizeof r.dnsPassword, in.password);
    CfgPutField(r.dnsTavoDomain, sizeof r.dnsTavoDomain, in.domain);
    CfgPutField(r.dnsServDomain, 64, in.server);
    return r;
}

UINT CfgNetRestartText(const NetRecord& before, const NetRecord& after) {
    // Ports come before the connection limit: if both changed, only the port text is returned, as
    // one restart covers both. 0 means no question; a new name, alarm address or sync time does
    // not ask for a restart.
    if (before.ClientPort != after.ClientPort || before.HttpPort != after.HttpPort)
        return kPortsChanged;
    if (before.MaxConnect != after.MaxConnect)
        return kMaxConnectChanged;
    return 0;
}

// ---- page ----

BEGIN_MESSAGE_MAP(CDlgCfgNet, CDialog)
ON_BN_CLICKED(IDC_SAVE, OnSave)
ON_BN_CLICKED(IDC_CANCEL, OnCancelEdits)
ON_BN_CLICKED(IDC_SYNCNOW, OnSyncNow)
ON_CBN_SELCHANGE(IDC_DDNS, OnDdnsChanged)
ON_CBN_SELCHANGE(IDC_PROTOCOL, OnProtocolChanged)
ON_CBN_SELCHANGE(IDC_CONNECT, OnConnectChanged)
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_MESSAGE(WM_NET_CHANGED, OnNetChanged)
END_MESSAGE_MAP()

BOOL CDlgCfgNet::OnInitDialog() {
    CDialog::OnInitDialog();
    m_title.SubclassDlgItem(IDC_TITLE, this);
    m_title.SetTitle(SystemText(kTitle), SystemText(kTitleSecond));
    for (auto [button, id] : {std::pair{&m_btnSave, int(IDC_SAVE)},
                              {&m_btnCancel, int(IDC_CANCEL)},
                              {&m_btnSync, int(IDC_SYNCNOW)}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    const CString on = SystemText(kOn), off = SystemText(kOff);
    Fill(this, IDC_CONNECT, {on, off});
    Fill(this, IDC_DDNS, {on, off});
    Fill(this, IDC_PROTOCOL, {"DYN DNS", "PeanutHull"});
    // The item data carries the protocol number, as list positions start at 0 and protocol numbers
    // at 1. ReadControls reads the number back from here.
    SendDlgItemMessage(IDC_PROTOCOL, CB_SETITEMDATA, 0, 1);
    SendDlgItemMessage(IDC_PROTOCOL, CB_SETITEMDATA, 1, kProtocolPeanutHull);
    SendDlgItemMessage(IDC_CHECKTIME, CB_RESETCONTENT, 0, 0);
    const CString none = SystemText(kNoSync);
    SendDlgItemMessage(IDC_CHECKTIME, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(none)));
    // Entry 0 is "no sync", so the hour h stands at index h + 1 and the index is what CheckTime
    // stores: 3 selects " 02:00" and 24 selects " 23:00".
    for (int hour = 0; hour < 24; ++hour) {
        char text[16];
        std::snprintf(text, sizeof text, " %02d:00", hour);
        SendDlgItemMessage(IDC_CHECKTIME, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // The digit limits only stop typing that is too long: five digits still admit 99999, which the
    // range rules refuse later.
    struct Limit {
        CToolTipEdit* edit;
        int id;
        int digits;
        UINT tip;
    };
    for (const Limit& l : {Limit{&m_editClientPort, IDC_CLIENTPORT, 5, kTipClientPort},
                           Limit{&m_editHttpPort, IDC_HTTPPORT, 5, kTipPort},
                           Limit{&m_editMaxConnect, IDC_MAXCONNECT, 3, kTipMaxConnect},
                           Limit{&m_editAlarmPort, IDC_ALARMPORT, 5, kTipPort},
                           Limit{&m_editDdnsPort, IDC_DDNSPORT, 5, kTipPort}}) {
        l.edit->SubclassDlgItem(l.id, this);
        l.edit->SetTipText(SystemText(l.tip));
        SendDlgItemMessage(l.id, EM_LIMITTEXT, l.digits, 0);
    }
    // Fields with their NUL: name and user 32 bytes, password 16, domain and server 64.
    SendDlgItemMessage(IDC_NAME, EM_LIMITTEXT, 31, 0);
    SendDlgItemMessage(IDC_USER, EM_LIMITTEXT, 31, 0);
    SendDlgItemMessage(IDC_PASSWORD, EM_LIMITTEXT, 15, 0);
    SendDlgItemMessage(IDC_DOMAIN, EM_LIMITTEXT, 63, 0);
    SendDlgItemMessage(IDC_SERVER, EM_LIMITTEXT, 63, 0);
    ShowNetParam();
    // From here on OnShowWindow reloads the page. A WM_SHOWWINDOW that comes earlier would find
    // controls that are not filled yet.
    m_bInitialised = TRUE;
    return TRUE;
}

void CDlgCfgNet::ShowNetParam() {
    // m_net and m_ddns become the records the page was filled from. Calling this drops whatever
    // the operator typed and did not save.
    m_net = ConfigOwner().NetParam();
    SetDlgItemText(IDC_NAME, CfgFieldText(m_net.DvrName, sizeof m_net.DvrName).c_str());
    // The list index is the stored value here, 0 for the first entry and 1 for the second. The
    // DDNS list is the reverse: entry 0 is shown for a non-zero dnsEnable.
    Select(this, IDC_CONNECT, m_net.NetconnectEnable <= 1 ? m_net.NetconnectEnable : 0);
    SetDlgItemInt(IDC_CLIENTPORT, m_net.ClientPort, FALSE);
    SetDlgItemInt(IDC_HTTPPORT, m_net.HttpPort, FALSE);
    SetDlgItemInt(IDC_MAXCONNECT, m_net.MaxConnect, FALSE);
    SetDlgItemInt(IDC_ALARMPORT, m_net.AlarmPort, FALSE);
    SendDlgItemMessage(IDC_ALARMIP, IPM_SETADDRESS, 0, static_cast<LPARAM>(m_net.AlarmIP));
    Select(this, IDC_CHECKTIME, m_net.CheckTime <= 24 ? static_cast<int>(m_net.CheckTime) : 0);
    EnablePorts(m_net.NetconnectEnable == 0);

    theApp.m_sys.SysGetNetCfg(&m_ddns);
    // The protocol has to be selected before EnableDdnsCtrls runs at the end, since that reads the
    // combo box to decide about server and port.
    Select(this, IDC_PROTOCOL, m_ddns.dnsIndex == kProtocolPeanutHull ? 1 : 0);
    SetDlgItemText(IDC_DOMAIN, CfgFieldText(m_ddns.dnsTavoDomain, sizeof m_ddns.dnsTavoDomain).c_str());
    SetDlgItemText(IDC_SERVER, CfgFieldText(m_ddns.dnsServDomain, sizeof m_ddns.dnsServDomain).c_str());
    SetDlgItemText(IDC_USER, CfgFieldText(m_ddns.dnsUser, sizeof m_ddns.dnsUser).c_str());
    // The stored password is never shown: an empty edit keeps it.
    SetDlgItemText(IDC_PASSWORD, "");
    SetDlgItemInt(IDC_DDNSPORT, m_ddns.dnsPort, FALSE);
    Select(this, IDC_DDNS, m_ddns.dnsEnable ? 0 : 1);
    m_bDdnsOn = m_ddns.dnsEnable != 0;
    EnableDdnsCtrls(m_bDdnsOn);
}

void CDlgCfgNet::EnablePorts(BOOL on) {
    for (int id : {IDC_CLIENTPORT, IDC_MAXCONNECT, IDC_HTTPPORT})
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(on);
}

void CDlgCfgNet::EnableDdnsCtrls(BOOL on) {
    for (int id : {IDC_PROTOCOL, IDC_USER, IDC_PASSWORD, IDC_DOMAIN})
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(on);
    // The PeanutHull service takes no server and no port from the operator.
    const BOOL serverToo = on && Selection(this, IDC_PROTOCOL) != 1;
    for (int id : {IDC_SERVER, IDC_DDNSPORT})
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(serverToo);
}

void CDlgCfgNet::OnDdnsChanged() {
    m_bDdnsOn = Selection(this, IDC_DDNS) == 0;
    EnableDdnsCtrls(m_bDdnsOn);
}

void CDlgCfgNet::OnProtocolChanged() {
    // The protocol list is enabled only while DDNS is on, so a change by the operator implies that
    // DDNS is on and TRUE can be passed.
    EnableDdnsCtrls(TRUE);
}

void CDlgCfgNet::OnConnectChanged() {
    EnablePorts(Selection(this, IDC_CONNECT) == 0);
}

// Fills both inputs from the controls without judging them. FALSE means there is no window or a
// number edit could not be read; the inputs are then incomplete and must not be used.
BOOL CDlgCfgNet::ReadControls(NetPageInput& net, DdnsPageInput& ddns) {
    if (!m_hWnd)
        return FALSE;
    net.name = Text(this, IDC_NAME);
    net.connect = Selection(this, IDC_CONNECT) == 1 ? 1 : 0;
    // No selection (-1) counts as entry 0, "no sync".
    net.checkTime = std::max(0, Selection(this, IDC_CHECKTIME));
    DWORD ip = 0;
    SendDlgItemMessage(IDC_ALARMIP, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&ip));
    net.alarmIp = ip;
    ddns.enable = Selection(this, IDC_DDNS) == 0 ? 1 : 0;
    const int protocol = Selection(this, IDC_PROTOCOL);
    ddns.protocol =
        protocol < 0 ? 1 : static_cast<int>(SendDlgItemMessage(IDC_PROTOCOL, CB_GETITEMDATA, protocol, 0));
    ddns.domain = Text(this, IDC_DOMAIN);
    ddns.server = Text(this, IDC_SERVER);
    ddns.user = Text(this, IDC_USER);
    ddns.password = Text(this, IDC_PASSWORD);
    net.otherPorts = {RemoteConfigPort(), theApp.m_sys.m_IpsoloPorts[0], theApp.m_sys.m_IpsoloPorts[1]};
    // The chain stops at the first number that cannot be read, leaving the later ones unset. Texts
    // and selections were all read before it.
    return Number(this, IDC_CLIENTPORT, net.clientPort) && Number(this, IDC_MAXCONNECT, net.maxConnect) &&
           Number(this, IDC_HTTPPORT, net.httpPort) && Number(this, IDC_ALARMPORT, net.alarmPort) &&
           Number(this, IDC_DDNSPORT, ddns.port);
}

// Returns -1 when the controls could not be read, 0 when something was refused, failed or needs a
// restart, and 1 when all is stored and no restart is needed. So 0 does not mean that nothing was
// saved: *stored is TRUE from the moment the network record is accepted.
int CDlgCfgNet::Save(BOOL* stored) {
    *stored = FALSE;
    NetPageInput net;
    DdnsPageInput ddns;
    if (!ReadControls(net, ddns))
        return -1;
    auto refuse = [this](const CfgRefusal& refusal) {
        InfoBox(refusal.text);
        if (CWnd* field = GetDlgItem(refusal.focus))
            field->SetFocus();
        return 0;
    };
    DWORD alarmIp = 0;
    if (ReadAddressField(m_hWnd, IDC_ALARMIP, &alarmIp) == AddressEntry::Incomplete)
        return refuse({9531, IDC_ALARMIP});
    if (CfgRefusal refusal = CfgCheckNetInput(net)) {
        // The client port kept and the HTTP port moved onto it: the HTTP port is what is refused.
        if (refusal.text == kPortTaken && net.clientPort == net.httpPort &&
            net.clientPort == static_cast<long>(m_net.ClientPort))
            refusal.focus = IDC_HTTPPORT;
        // A number out of range: the edit shows the stored value again.
        const std::pair<int, DWORD> stored[] = {{IDC_CLIENTPORT, m_net.ClientPort},
                                                {IDC_MAXCONNECT, m_net.MaxConnect},
                                                {IDC_HTTPPORT, m_net.HttpPort},
                                                {IDC_ALARMPORT, m_net.AlarmPort}};
        // Covers a taken port as well, since that refusal names a port field too. With 80 stored
        // and 70000 typed as HTTP port, the edit shows 80 again. Inside this block "stored" is the
        // array, not the output parameter.
        for (const auto& [id, value] : stored)
            if (refusal.focus == id)
                SetDlgItemInt(id, value, FALSE);
        return refuse(refusal);
    }
    if (const CfgRefusal refusal = CfgCheckDdnsInput(ddns))
        return refuse(refusal);
    // The rules take their input by non-const reference, so the edit is set to the name exactly as
    // it goes into the record.
    SetDlgItemText(IDC_NAME, net.name.c_str());

    // The database first: theApp and the running services take the records once they are stored.
    const NetRecord before = m_net;
    const NetRecord record = CfgMakeNetRecord(net, m_net);
    // On failure m_net still holds the old record and the edits keep the typed values, so the
    // operator can press save again.
    if (ConfigOwner().SetNetParam(record) != ConfigStatus::Ok) {
        InfoBox(kDatabaseRefused);
        return 0;
    }
    m_net = record;
    *stored = TRUE;
    theApp.m_sys.SysSetAlarmCentre(record.AlarmIP, record.AlarmPort);

    // The DDNS record is stored before any restart question, so that a restart keeps it too.
    const DdnsConfig fresh = CfgMakeDdnsRecord(ddns, m_ddns);
    // An unchanged record with DDNS on is skipped, which spares a running service a restart. With
    // DDNS off the record is stored and the service stopped on every save.
    if (ddns.enable != 1 || std::memcmp(&fresh, &m_ddns, sizeof fresh) != 0) {
        if (ConfigOwner().SetDdns(fresh) != ConfigStatus::Ok) {
            InfoBox(kDatabaseRefused);
            return 0;
        }
        CSysCore& core = theApp.m_sys;
        // The configuration is handed over before the service starts again. The stop comes first
        // in both cases, and only an enabled record is followed by a start.
        core.SysSetDDNSConfig(fresh);
        core.SysStopDDNS();
        if (fresh.dnsEnable)
            core.SysStartDDNS();
        m_ddns = fresh;
    }
    // Empties the password edit again after a save, so that the next one keeps the stored
    // password.
    SetDlgItemText(IDC_PASSWORD, "");

    // Compares with the copy taken before m_net was replaced. Answering Cancel undoes nothing: the
    // records are stored already and only the restart is left out.
    if (const UINT change = CfgNetRestartText(before, record)) {
        const CString question = SystemText(change) + SystemText(kRestartAsk);
        if (AfxMessageBox(question, MB_OKCANCEL | MB_ICONWARNING | 0x80000) == IDOK)
            RestartProgram();
        return 0;
    }
    return 1;
}

int CDlgCfgNet::SaveNetParam() {
    BOOL stored = FALSE;
    return Save(&stored);
}

int CDlgCfgNet::IsNetParamChanged() {
    NetPageInput net;
    DdnsPageInput ddns;
    if (!ReadControls(net, ddns))
        return 0;
    // Compared with the records in force now rather than m_net and m_ddns, so a change stored from
    // elsewhere since the page was filled also counts as a difference.
    const NetRecord s = ConfigOwner().NetParam();
    DdnsConfig d{};
    theApp.m_sys.SysGetNetCfg(&d);
    // A stored index of 0 is shown as the first protocol, whose item data is 1. Without this
    // mapping an untouched page would report a change.
    const int storedProtocol = d.dnsIndex == 0 ? 1 : d.dnsIndex;
    return net.name != CfgFieldText(s.DvrName, sizeof s.DvrName) || net.connect != s.NetconnectEnable ||
           net.clientPort != static_cast<long>(s.ClientPort) ||
           net.checkTime != static_cast<int>(s.CheckTime) ||
           net.maxConnect != static_cast<long>(s.MaxConnect) || net.alarmIp != s.AlarmIP ||
           net.alarmPort != static_cast<long>(s.AlarmPort) || net.httpPort != static_cast<long>(s.HttpPort) ||
           ddns.enable != (d.dnsEnable ? 1 : 0) || ddns.protocol != storedProtocol ||
           ddns.port != static_cast<long>(d.dnsPort) ||
           ddns.domain != CfgFieldText(d.dnsTavoDomain, sizeof d.dnsTavoDomain) ||
           ddns.server != CfgFieldText(d.dnsServDomain, sizeof d.dnsServDomain) ||
           ddns.user != CfgFieldText(d.dnsUser, sizeof d.dnsUser) ||
           (!ddns.password.empty() && ddns.password != CfgFieldText(d.dnsPassword, sizeof d.dnsPassword));
}

void CDlgCfgNet::OnSave() {
    // The save tells the operator why it refused or failed; the button's press is logged either way.
    BOOL stored = FALSE;
    Save(&stored);
    QueueOperationLog(kLogNetModified);
}

void CDlgCfgNet::OnCancelEdits() {
    ShowNetParam();
}

void CDlgCfgNet::OnSyncNow() {
    theApp.m_sys.SysRequestTimeSync();
}

// Each time the page appears it is filled afresh, so edits left unsaved on an earlier visit are
// gone.
void CDlgCfgNet::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    if (show && m_bInitialised)
        ShowNetParam();
}

void CDlgCfgNet::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    StretchPageTitle(this, m_title, cx);
}

// WM_NET_CHANGED says the record was changed outside this page. The page is refilled, discarding
// open edits, and the alarm centre gets the address and port that now apply.
LRESULT CDlgCfgNet::OnNetChanged(WPARAM, LPARAM) {
    ShowNetParam();
    const NetRecord net = ConfigOwner().NetParam();
    theApp.m_sys.SysSetAlarmCentre(net.AlarmIP, net.AlarmPort);
    return 1;
}

BOOL CDlgCfgNet::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
