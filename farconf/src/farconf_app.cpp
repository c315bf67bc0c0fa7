/*
 * Runs one configuration session with a recording station: it keeps the login, a cache of the
 * records read so far, and the client object that talks to the station. Farconf_Show takes the
 * login through BeginSession, copies the user name and admin flag to two globals, and hands the
 * application object to the registered window function. OpenSession must follow BeginSession,
 * since it connects with the address, user and password stored there. The getters and setters then
 * forward to the client and report failure when there is none.
 */
#include "farconf/farconf_app.h"

#include "config/files/monitor_mgr.h"
#include "farconf/kit/msgboxex.h"

#include <cstring>

CFarconfApp theFarconfApp;
std::string g_loginUser;
LONG g_notAdmin = 1;
CFarconfApp::MessageFunc CFarconfApp::s_message = nullptr;

namespace {

// The position in this table is the protocol number, so entries must keep their order: number 0 is
// YOULI and number 3 is PELCO_P. The constructor copies the same order into m_ptzProtocolNames.
const char* const kPtzProtocols[FARCONF_PTZ_PROTOCOLS] = {
    "YOULI",
    "LILIN_1016",
    "LILIN_820",
    "PELCO_P",
    "DM_QUICKBALL",
    "HD600",
    "JC4116",
    "PELCO_DWX",
    "PELCO_D",
    "VCOM_VC_2000",
    "NETSTREAMER",
    "SAE",
    "SAMSUNG",
    "KALATEL_KTD_312",
    "CELOTEX",
    "TLPELCO_P",
    "TL_HHX2000",
    "BBV",
    "RM110",
    "KC3360S",
    "ACES",
    "ALSON",
    "INV3609HD",
    "HOWELL",
    "TC_PELCO_P",
    "TC_PELCO_D",
    "AUTO_M",
    "AUTO_H",
    "ANTEN",
    "CHANGLIN",
    "DELTADOME",
    "XYM_12",
    "ADR8060",
    "EVI",
    "Demo_Speed",
    "DM_PELCO_D",
    "ST_832",
    "LC_D2104",
    "HUNTER",
    "A01",
    "TECHWIN",
    "WEIHAN",
    "LG",
    "D_MAX",
    "PANASONIC",
    "KTD_348",
    "INFINOVA",
    "LILIN",
    "IDOME_IVIEW_LCU",
    "DENNARD_DOME",
    "PHLIPS",
    "SAMPLE",
    "PLD",
    "PARCO",
    "HY",
    "NAIJIE",
    "CAT_KING",
    "YH_06",
    "SP9096X",
    "M_PANEL",
    "M_MV2050",
    "SAE_QUICKBALL",
    "PEARMAIN",
    "NKO8G",
    "DAHUA",
    "TX_CONTROL_232",
    "VCL_SPEED_DOME",
    "ST_2C160",
    "TIANDI",
    "TWHC",
    "USNT",
    "KALLATE_NVD2200PS",
    "VIDO_B01",
    "LG_MULTIX",
    "ENKEL",
    "YT_PELCOD",
    "VYKMARINE",
    "PE60",
    "LiAo",
    "NK16",
    "DaLi",
    "HN_4304",
    "VIDEOTEC",
    "HNDCB",
    "Lion_2007",
    "LG_LVC_C372",
    "Gold_Video",
    "NVD1600PS",
};

FarconfWindowFunc g_window = nullptr;

// Takes the record by reference so that sizeof gives the whole object. The bytes are overwritten
// without running constructors, so R must not own memory, as a std::string member would.
template <class R> void Zero(R& record) {
    std::memset(static_cast<void*>(&record), 0, sizeof record);
}

const UINT kCamerasFailedText = 1375; // "取得攝影機參數失敗!"

} // namespace

const char* PtzProtocolName(int number) {
    return number >= 0 && number < FARCONF_PTZ_PROTOCOLS ? kPtzProtocols[number] : nullptr;
}

// Trims blanks from both ends of the caller's string, then tells whether the rest is free of ' and
// %. The trimming stays even when the answer is false: " a%b " becomes "a%b" and is refused. Text
// of blanks alone becomes empty and is accepted.
bool CheckTextChars(std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    text = text.substr(begin, end - begin);
    return text.find_first_of("'%") == std::string::npos;
}

void SetFarconfWindow(FarconfWindowFunc window) {
    g_window = window;
}

CFarconfApp::CFarconfApp() {
    ClearCache();
    for (int i = 0; i < FARCONF_PTZ_PROTOCOLS; ++i)
        m_ptzProtocolNames[i] = kPtzProtocols[i];
}

// Empties the cached records, the server address and the password, but leaves the login id, the
// user names and any open client as they are.
void CFarconfApp::ClearCache() {
    for (auto& c : m_camCfg)
        Zero(c);
    Zero(m_mailCfg);
    for (auto& e : m_excptCfg)
        Zero(e);
    Zero(m_netCfg);
    Zero(m_devCfg);
    for (auto& t : m_recTemplates)
        Zero(t);
    for (auto& o : m_alarmOutCfg)
        Zero(o);
    for (auto& a : m_alarmInCfg)
        Zero(a);
    for (auto& u : m_userCfg)
        Zero(u);
    std::memset(m_szServerIp, 0, sizeof m_szServerIp);
    // The session's password leaves memory with the cache.
    std::fill(m_password.begin(), m_password.end(), '\0');
    m_password.clear();
}

// Takes over a new login without connecting. ClearCache has to run before the address and password
// are stored, because it wipes both. The name and password fields are measured with strnlen, so a
// field filled to its last byte without a terminator is still read within bounds.
void CFarconfApp::BeginSession(const CfgLoginInfo& login) {
    const std::string user(login.szUserName, strnlen(login.szUserName, sizeof login.szUserName));
    // The match is exact and case-sensitive: "admin" gives 0, while "Admin" gives 1.
    m_bNotAdmin = user == "admin" ? 0 : 1;
    ClearCache();
    m_bEnglish = login.byLanguage;
    m_byStartChan = 1;
    m_lLoginID = login.lUserID;
    m_strLoginUser = m_strCurUser = user;
    std::memcpy(m_szServerIp, login.szServerIP, sizeof m_szServerIp);
    // An address that fills the whole array loses its last character here, so that the array ends
    // in a terminator for OpenSession.
    m_szServerIp[sizeof m_szServerIp - 1] = 0;
    m_password.assign(login.szPassword, strnlen(login.szPassword, sizeof login.szPassword));
}

// Replaces any open client with a new one. The pointer is stored only after Init succeeds, so a
// client that failed to open is not left behind. The old client is closed first, so a failed
// attempt leaves no session at all.
bool CFarconfApp::OpenSession(DWORD port) {
    CloseSession();
    auto* client =
        new (std::nothrow) CPulickFun(m_szServerIp, port, m_strLoginUser.c_str(), m_password.c_str());
    if (!client)
        return false;
    if (!client->Init()) {
        delete client;
        return false;
    }
    // A save over values another client changed since they were read here is sent only on a yes.
    client->SetOverwriteQuestion(
        [] { return farconf::FcMessageBox(1907, farconf::MBEX_SKINNED | MB_OKCANCEL) == IDOK; });
    m_pPulickFun = client;
    return true;
}

void CFarconfApp::CloseSession() {
    if (!m_pPulickFun)
        return;
    m_pPulickFun->Fini();
    delete m_pPulickFun;
    m_pPulickFun = nullptr;
}

// ---- live previews ----

bool CFarconfApp::StartPreview(int camera, HWND window, farconf::CfgDrawFunc draw, DWORD_PTR user) {
    return m_pPreviewMgr && m_pPreviewMgr->StartPreview(camera, window, draw, user);
}

bool CFarconfApp::StopPreview(int camera) {
    return m_pPreviewMgr && m_pPreviewMgr->StopPreview(camera);
}

bool CFarconfApp::SetPreviewMonitor(int camera, int monitor) {
    return m_pPreviewMgr && m_pPreviewMgr->SetPreviewMonitor(camera, monitor);
}

// The monitor table is built on first use: it sets up the player's display devices.
LONG CFarconfApp::MonitorIndexOf(HWND window) {
    static CMonitorMgr monitors;
    return window ? monitors.GetMonitorNo(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)) : -1;
}

// ---- wrappers ----

int CFarconfApp::GetDeviceCfg(CfgDeviceRecord* r) {
    // Without a client the answer is 0, which differs from CFG_OK, so callers see it as a failed
    // exchange.
    return m_pPulickFun ? m_pPulickFun->GetDevice(r) : 0;
}
int CFarconfApp::SetDeviceCfg(const CfgDeviceRecord* r) {
    return m_pPulickFun ? m_pPulickFun->SetDevice(r) : 0;
}
int CFarconfApp::GetNetworkCfg(CfgNetworkRecord* r) {
    return m_pPulickFun ? m_pPulickFun->GetNetwork(r) : 0;
}
int CFarconfApp::SetNetworkCfg(const CfgNetworkRecord* r) {
    return m_pPulickFun ? m_pPulickFun->SetNetwork(r) : 0;
}

// Refreshes the camera cache from the station: first the device record for the bit mask of cameras
// in use, then one read per set bit. On failure mask is not written, and cameras read before the
// failing one already hold their new values.
bool CFarconfApp::FetchCameras(bool showFailure, DWORD mask[2]) {
    CfgDeviceRecord device;
    // This also covers a missing client: GetDeviceCfg then answers 0, so m_pPulickFun is known to
    // be set for the reads below.
    if (GetDeviceCfg(&device) != CFG_OK) {
        if (showFailure && s_message)
            s_message(kCamerasFailedText);
        return false;
    }
    // Each mask word holds 32 cameras: camera 37 is bit 5 of word 1.
    for (int i = 0; i < FARCONF_CAMERAS; ++i) {
        // A camera the server no longer has leaves nothing of itself in the cache.
        if (!(device.UsedDevMask[i / 32] & (1u << (i % 32)))) {
            std::memset(static_cast<void*>(&m_camCfg[i]), 0, sizeof m_camCfg[i]);
            continue;
        }
        if (m_pPulickFun->GetCamera(i, &m_camCfg[i]) != CFG_OK) {
            if (showFailure && s_message)
                s_message(kCamerasFailedText);
            return false;
        }
    }
    mask[0] = device.UsedDevMask[0];
    mask[1] = device.UsedDevMask[1];
    return true;
}

bool CFarconfApp::LoadAllCameras() {
    DWORD mask[2];
    return FetchCameras(true, mask);
}

// Reads the cameras without showing a message on failure. Items of cameras not in use are left
// untouched, so the caller has to initialise the array beforehand to tell them apart.
bool CFarconfApp::GetAllCamRecordCfg(CamRecordItem* items) {
    DWORD mask[2];
    if (!items || !FetchCameras(false, mask))
        return false;
    for (int i = 0; i < FARCONF_CAMERAS; ++i) {
        if (!(mask[i / 32] & (1u << (i % 32))))
            continue;
        RecordItemFrom(m_camCfg[i], items[i]);
    }
    return true;
}

void RecordItemFrom(const CfgCameraRecord& c, CamRecordItem& item) {
    item.channel = c.Channel;
    item.IsUsed = c.Base.IsUsed;
    item.IsDisabled = c.Base.StateBit7;
    item.recSched = c.Record;
    item.Sensitivity = c.Motion.Sensitivity;
    item.MovePercent = c.Motion.MovePercent;
    std::memcpy(item.area, c.Motion.Area, sizeof item.area);
    item.compress = c.Compress;
}

bool CFarconfApp::GetCameraCfg(int camera) {
    if (camera < 0 || camera >= FARCONF_CAMERAS || !m_pPulickFun)
        return false;
    return m_pPulickFun->GetCamera(camera, &m_camCfg[camera]) == CFG_OK;
}

// The camera sets name the camera by its number: the cached channel word is 0 for a camera never
// fetched.
#define FARCONF_CHANNEL_SET(Name, Type, Call)                                                                \
    int CFarconfApp::Name(int camera, const Type* r) {                                                       \
        if (!m_pPulickFun || camera < 0 || camera >= FARCONF_CAMERAS)                                        \
            return -1;                                                                                       \
        return m_pPulickFun->Call(camera, r);                                                                \
    }
FARCONF_CHANNEL_SET(SetCamBaseCfg, CfgCamBase, SetCamBase)
FARCONF_CHANNEL_SET(SetCamCompressCfg, CfgCamCompress, SetCamCompress)
FARCONF_CHANNEL_SET(SetCamPTZCfg, CfgCamPTZ, SetCamPTZ)
FARCONF_CHANNEL_SET(SetCamMotionCfg, CfgCamMotion, SetCamMotion)
FARCONF_CHANNEL_SET(SetCamVideoLossCfg, CfgCamVideoLoss, SetCamVideoLoss)
FARCONF_CHANNEL_SET(SetCamTamperCfg, CfgCamTamper, SetCamTamper)

int CFarconfApp::SetCamRecordCfg(int camera, const CfgCamRecord* r) {
    return m_pPulickFun ? m_pPulickFun->SetCamRecord(camera, r) : -1;
}

bool CFarconfApp::GetAlarmInCfg(int input) {
    return input >= 0 && input < FARCONF_ALARM_INPUTS && m_pPulickFun &&
           m_pPulickFun->GetAlarmIn(input, &m_alarmInCfg[input]) == CFG_OK;
}
// The input number is ignored, since the record's own Index says which input is saved.
int CFarconfApp::SetAlarmInCfg(int, const CfgAlarmInRecord* r) {
    return m_pPulickFun ? m_pPulickFun->SetAlarmIn(r) : 0;
}
bool CFarconfApp::GetExceptionCfg() {
    return m_pPulickFun && m_pPulickFun->GetExceptions(m_excptCfg) == CFG_OK;
}
int CFarconfApp::SetExceptionCfg(const CfgExceptionRecord r[5]) {
    return m_pPulickFun ? m_pPulickFun->SetExceptions(r) : 0;
}
bool CFarconfApp::GetAlarmOutCfg() {
    return m_pPulickFun && m_pPulickFun->GetAlarmOuts(m_alarmOutCfg) == CFG_OK;
}
bool CFarconfApp::GetRecTemplateCfg() {
    return m_pPulickFun && m_pPulickFun->GetRecTemplates(m_recTemplates) == CFG_OK;
}
bool CFarconfApp::SetRecTemplateCfg(const CfgRecTemplate r[10]) {
    return m_pPulickFun && m_pPulickFun->SetRecTemplates(r) == CFG_OK;
}
bool CFarconfApp::GetUserCfg() {
    return m_pPulickFun && m_pPulickFun->GetUsers(m_userCfg) == CFG_OK;
}
bool CFarconfApp::SetUserCfg(const CfgUserRecord r[16]) {
    return m_pPulickFun && m_pPulickFun->SetUsers(r) == CFG_OK;
}
// Tells a save that stopped because the station's values had changed from one that failed, which
// the bool setters cannot show.
bool CFarconfApp::SaveDeclined() const {
    return m_pPulickFun && m_pPulickFun->LastSaveDeclined();
}
int CFarconfApp::SaveResult() const {
    return m_pPulickFun ? m_pPulickFun->LastSaveResult() : -1;
}
bool CFarconfApp::GetMailCfg() {
    return m_pPulickFun && m_pPulickFun->GetMail(&m_mailCfg) == CFG_OK;
}
bool CFarconfApp::SetMailCfg(const CfgMailRecord* r) {
    return m_pPulickFun && m_pPulickFun->SetMail(r) == CFG_OK;
}

// Exported with C linkage so that a host can look it up by its plain name. It does not connect,
// and true means only that a login was given.
extern "C" __attribute__((visibility("default"))) bool Farconf_Show(const CfgLoginInfo* info) {
    if (!info)
        return false;
    theFarconfApp.BeginSession(*info);
    // Copied after BeginSession has set them and before the window function runs, so the window
    // already finds the new user here.
    g_loginUser = theFarconfApp.m_strLoginUser;
    g_notAdmin = theFarconfApp.m_bNotAdmin;
    if (g_window)
        g_window(theFarconfApp);
    return true;
}
