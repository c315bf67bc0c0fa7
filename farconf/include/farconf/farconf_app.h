// CFarconfApp: the library's application object: the configuration cache of the server being
// edited (host byte order), the session's login values and protocol client, and one thin wrapper
// per protocol command that the pages call. Everything runs on the thread of Farconf_Show.
#pragma once

#include "farconf/wire/cfg_records.h"
#include "farconf/preview_mgr.h"
#include "farconf/pulick_fun.h"

#include <string>

// The per-camera item of the record page.
struct CamRecordItem {
    DWORD channel;
    BYTE IsUsed;
    BYTE IsDisabled;
    BYTE Reserved6[2];
    CfgCamRecord recSched;
    BYTE Sensitivity;
    BYTE MovePercent;
    BYTE Reserved474[2];
    CfgRect area[8];
    CfgCamCompress compress;
};
static_assert(sizeof(CamRecordItem) == 592 && offsetof(CamRecordItem, recSched) == 8);
static_assert(offsetof(CamRecordItem, Sensitivity) == 472 && offsetof(CamRecordItem, area) == 476);
static_assert(offsetof(CamRecordItem, compress) == 540);
// The record page's item of one cached camera: its schedule, motion areas and streams.
void RecordItemFrom(const CfgCameraRecord& camera, CamRecordItem& item);

enum { FARCONF_CAMERAS = 64, FARCONF_ALARM_INPUTS = 160, FARCONF_PTZ_PROTOCOLS = 88 };

class CFarconfApp {
public:
    CFarconfApp();
    ~CFarconfApp() { CloseSession(); }
    CFarconfApp(const CFarconfApp&) = delete;
    CFarconfApp& operator=(const CFarconfApp&) = delete;

    // What a session starts with (the steps of Farconf_Show before its window): the cache cleared,
    // the login values stored.
    void BeginSession(const CfgLoginInfo& login);
    // What the main window does when it opens and closes: the protocol client for the login's
    // server on `port` (the protocol's 65535 unless a test names another). False when it cannot be
    // created or initialised.
    bool OpenSession(DWORD port = 65535);
    void CloseSession();
    void ClearCache();

    // ---- get and set wrappers: "code" results are the client's, bool results true on 1 only ----
    int GetDeviceCfg(CfgDeviceRecord* record);
    int SetDeviceCfg(const CfgDeviceRecord* record);
    int GetNetworkCfg(CfgNetworkRecord* record);
    int SetNetworkCfg(const CfgNetworkRecord* record);
    bool LoadAllCameras();
    bool GetAllCamRecordCfg(CamRecordItem* items);
    bool GetCameraCfg(int camera);
    int SetCamBaseCfg(int camera, const CfgCamBase* record);
    int SetCamRecordCfg(int camera, const CfgCamRecord* record);
    int SetCamCompressCfg(int camera, const CfgCamCompress* record);
    int SetCamPTZCfg(int camera, const CfgCamPTZ* record);
    int SetCamMotionCfg(int camera, const CfgCamMotion* record);
    int SetCamVideoLossCfg(int camera, const CfgCamVideoLoss* record);
    int SetCamTamperCfg(int camera, const CfgCamTamper* record);
    bool GetAlarmInCfg(int input);
    int SetAlarmInCfg(int input, const CfgAlarmInRecord* record);
    bool GetExceptionCfg();
    int SetExceptionCfg(const CfgExceptionRecord records[5]);
    bool GetAlarmOutCfg();
    bool GetRecTemplateCfg();
    bool SetRecTemplateCfg(const CfgRecTemplate records[10]);
    bool GetUserCfg();
    bool SetUserCfg(const CfgUserRecord records[16]);
    bool GetMailCfg();
    bool SetMailCfg(const CfgMailRecord* record);
    // The last save was not sent because the user kept the values another client had saved since
    // the page read them (the overwrite question's Cancel): no failure to report; the page shows the
    // station's values again.
    bool SaveDeclined() const;
    // The result of the last save (the station's result code; 0 when the exchange failed, -1 when
    // there was no protocol client).
    int SaveResult() const;

    // ---- live previews of the session (the main window creates the manager) ----
    bool StartPreview(int camera, HWND window, farconf::CfgDrawFunc draw, DWORD_PTR user);
    bool StopPreview(int camera);
    bool SetPreviewMonitor(int camera, int monitor);
    // The number of the monitor nearest to the window, -1 when unknown.
    LONG MonitorIndexOf(HWND window);

    // Shows a message (string id) through the message hook; the window layer installs one.
    typedef void (*MessageFunc)(UINT stringId);
    static void SetMessageFunc(MessageFunc func) { s_message = func; }

    CPulickFun* m_pPulickFun = nullptr;
    farconf::CCfgPreviewMgr* m_pPreviewMgr = nullptr;
    CfgDeviceRecord m_devCfg;
    CfgNetworkRecord m_netCfg;
    BYTE m_byStartChan = 0;
    LONG m_lLoginID = -1;
    CfgCameraRecord m_camCfg[FARCONF_CAMERAS];
    CfgRecTemplate m_recTemplates[10];
    CfgAlarmInRecord m_alarmInCfg[FARCONF_ALARM_INPUTS];
    CfgExceptionRecord m_excptCfg[5];
    CfgMailRecord m_mailCfg;
    const char* m_ptzProtocolNames[FARCONF_PTZ_PROTOCOLS];
    CfgAlarmOutRow m_alarmOutCfg[96];
    CfgUserRecord m_userCfg[16];
    std::string m_strLoginUser;
    LONG m_bNotAdmin = 1;
    std::string m_strCurUser;
    LONG m_bEnglish = 0;
    char m_szServerIp[16]{};
    std::string m_password; // of the login record, for the session's challenge login

private:
    bool FetchCameras(bool showFailure, DWORD mask[2]);
    static MessageFunc s_message;
};

extern CFarconfApp theFarconfApp;
// The login user name of the session, and whether it is anybody but "admin" (set by Farconf_Show).
extern std::string g_loginUser;
extern LONG g_notAdmin;

// The PTZ protocol name of a number, null outside 0..87.
const char* PtzProtocolName(int number);
// Trims white space at both ends in place; false when the text then holds ' or %.
bool CheckTextChars(std::string& text);

// Runs the main configuration window of a session; installed by the window layer. Without one,
// Farconf_Show returns once the session values are stored.
typedef void (*FarconfWindowFunc)(CFarconfApp& app);
void SetFarconfWindow(FarconfWindowFunc window);

extern "C" bool Farconf_Show(const CfgLoginInfo* info);
