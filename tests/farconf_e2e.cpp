// The remote configuration client, headless, against engine-run --serve: it logs in, gets and sets
// every record, and checks each set in the server's answers, in "sys.mdb" and (compression) on the
// simulated device; a wrong password and an account without the configuration right are refused.
// usage: farconf-e2e SERVER_IP CONFIG_PORT SIM_ADDRESS SIM_PORT   (TAVO_HOME: the server's folder)
#include "db/database.h"
#include "farconf/farconf_app.h"
#include "sdk/ombra/ombra_sdk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int g_failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok)
        ++g_failures;
}

CfgLoginInfo Login(const char* ip, const char* user, const char* password) {
    CfgLoginInfo login;
    std::snprintf(login.szServerIP, sizeof login.szServerIP, "%s", ip);
    std::snprintf(login.szUserName, sizeof login.szUserName, "%s", user);
    std::snprintf(login.szPassword, sizeof login.szPassword, "%s", password);
    return login;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: farconf-e2e SERVER_IP CONFIG_PORT SIM_ADDRESS SIM_PORT CLIENT_PORT HTTP_PORT\n");
        return 2;
    }
    const char* ip = argv[1];
    const DWORD port = static_cast<DWORD>(std::atoi(argv[2]));
    if (DbPool::Open() != 1) {
        std::fprintf(stderr, "farconf-e2e: cannot open sys.mdb: %s\n", DbPool::LastError().c_str());
        return 1;
    }
    CFarconfApp& app = theFarconfApp;
    app.BeginSession(Login(ip, "admin", "80613"));
    Check(app.OpenSession(port), "session opened");

    // Cameras: every camera of the device record's mask.
    Check(app.LoadAllCameras(), "device record and every camera fetched");
    int camera = -1;
    for (int i = 0; i < 64 && camera < 0; ++i)
        if (app.m_camCfg[i].Base.IsUsed)
            camera = i;
    Check(camera >= 0, "a camera in use");
    if (camera < 0)
        return 1;
    CfgCameraRecord cam = app.m_camCfg[camera];
    std::strcpy(cam.Base.CameraName, "Gate");
    Check(app.SetCamBaseCfg(camera, &cam.Base) == 1, "camera base set");
    cam.Record.IsRecord = 1;
    cam.Record.Sched[2][0] = {8, 0, 18, 30, 1, {}};
    Check(app.SetCamRecordCfg(camera, &cam.Record) == 1, "camera schedule set");
    cam.Compress.Main.Resolution = 3;
    cam.Compress.Main.VideoBitrate = 0x80000000u | (1280u << 10);
    cam.Compress.Main.VideoFrameRate = 12;
    Check(app.SetCamCompressCfg(camera, &cam.Compress) == 1, "camera compression set");
    cam.PTZ.IsUsed = 1;
    cam.PTZ.Type = 8;
    cam.PTZ.Baudrate = 9;
    Check(app.SetCamPTZCfg(camera, &cam.PTZ) == 1, "camera PTZ set");
    cam.Motion.Enable = 1;
    cam.Motion.Sensitivity = 4;
    cam.Motion.Linkage.HandleType = LINK_RECORD | LINK_UPLOAD;
    Check(app.SetCamMotionCfg(camera, &cam.Motion) == 1, "camera motion set");
    cam.VideoLoss.Enable = 1;
    Check(app.SetCamVideoLossCfg(camera, &cam.VideoLoss) == 1, "camera video loss set");
    cam.Tamper.EnableHideAlarm = 1;
    cam.Tamper.HideAlarmAreaWidth = 100;
    Check(app.SetCamTamperCfg(camera, &cam.Tamper) == 1, "camera tamper set");
    Check(app.GetCameraCfg(camera), "camera fetched again");
    const CfgCameraRecord& back = app.m_camCfg[camera];
    Check(std::strcmp(back.Base.CameraName, "Gate") == 0 && back.Record.Sched[2][0].StopMin == 30 &&
              back.Compress.Main.Resolution == 3 && back.PTZ.Type == 8 && back.Motion.Sensitivity == 4 &&
              back.VideoLoss.Enable == 1 && back.Tamper.HideAlarmAreaWidth == 100,
          "the server's engine holds every camera set");
    NvrCamRecord camRow;
    CompressInfo compress;
    RecSchedInfo sched;
    PTZSerialCfg ptz;
    MoveDetectCfg motion;
    ShelterDetectCfg tamper;
    g_NvrDatabase.GetNVRCameraInfo(camera, 0, camRow);
    g_NvrDatabase.GetNVRCompress(camera, 0, compress);
    g_NvrDatabase.GetNVRRecSchedule(camera, 0, sched);
    g_NvrDatabase.GetNVRChanPTZCfg(camera, 0, ptz);
    g_NvrDatabase.GetNVRMoveDetect(camera, 0, motion);
    g_NvrDatabase.GetNVRShelterDetect(camera, 0, tamper);
    Check(std::strcmp(camRow.CameraName, "Gate") == 0, "sys.mdb: camera name");
    Check(compress.Main.Resolution == 3 && compress.Main.VideoFrameRate == 12, "sys.mdb: compression");
    Check(sched.IsRecord == 1 && sched.Sched[2][0].EndHour == 18, "sys.mdb: schedule");
    Check(ptz.Type == 8 && ptz.Baudrate == 9, "sys.mdb: PTZ");
    Check(motion.Enable == 1 && motion.Trig.HandleType == (LINK_RECORD | LINK_UPLOAD), "sys.mdb: motion");
    Check(tamper.HideAlarmAreaWidth == 100, "sys.mdb: tamper");
    // The compression reached the simulated device.
    OMBRA_Init();
    const int32_t device =
        OMBRA_Login(argv[3], static_cast<uint16_t>(std::atoi(argv[4])), "admin", "12345", nullptr);
    BYTE block[36] = {};
    uint32_t got = 0;
    const bool read = device >= 0 && OMBRA_GetDVRConfig(device, 204, 1, block, sizeof block, &got);
    Check(read && std::memcmp(block + 4, &cam.Compress.Main, 16) == 0, "simulator: main stream compression");
    if (device >= 0)
        OMBRA_Logout(device);
    OMBRA_Cleanup();

    // Device and network records.
    CfgDeviceRecord dev;
    Check(app.GetDeviceCfg(&dev) == 1, "device record fetched");
    dev.urgentRecTime = 90;
    Check(app.SetDeviceCfg(&dev) == 1, "device record set");
    SystemParamRecord system;
    g_NvrDatabase.GetNVRSystem(system);
    Check(system.urgentRecTime == 90, "sys.mdb: system");
    CfgNetworkRecord net;
    Check(app.GetNetworkCfg(&net) == 1, "network record fetched");
    Check(net.ClientPort == static_cast<DWORD>(std::atoi(argv[5])), "the client port is the one served");
    Check(net.HttpPort == static_cast<DWORD>(std::atoi(argv[6])), "the web port is the one given");
    net.HttpPort = 8081;
    Check(app.SetNetworkCfg(&net) == 1, "network record set");
    NetRecord netRow;
    g_NvrDatabase.GetNVRNet(netRow);
    Check(netRow.HttpPort == 8081, "sys.mdb: network");
    // Templates, mail, exceptions, alarm inputs and outputs.
    Check(app.GetRecTemplateCfg(), "templates fetched");
    CfgRecTemplate templates[10];
    std::memcpy(static_cast<void*>(templates), app.m_recTemplates, sizeof templates);
    std::strcpy(templates[1].TemplateName, "night");
    Check(app.SetRecTemplateCfg(templates), "templates set");
    RecSchedTemplateInfo templateRows[10];
    g_NvrDatabase.GetNVRRecSchedTemplate(templateRows);
    Check(std::strcmp(templateRows[1].TemplateName, "night") == 0, "sys.mdb: templates");
    Check(app.GetMailCfg(), "mail fetched");
    CfgMailRecord mail = app.m_mailCfg;
    std::strcpy(mail.SMTPAdr, "smtp.example");
    Check(app.SetMailCfg(&mail), "mail set");
    MailInfoRecord mailRow;
    g_NvrDatabase.GetNVRMailInfo(mailRow);
    Check(std::strcmp(mailRow.SMTPAdr, "smtp.example") == 0, "sys.mdb: mail");
    Check(app.GetExceptionCfg(), "exceptions fetched");
    CfgExceptionRecord exceptions[5];
    std::memcpy(static_cast<void*>(exceptions), app.m_excptCfg, sizeof exceptions);
    exceptions[0].Enable = 1;
    exceptions[0].HandleType = LINK_SOUND;
    Check(app.SetExceptionCfg(exceptions) == 1, "exceptions set");
    ExcptInfoRecord excptRow;
    g_NvrDatabase.GetNVRExcptInfo(static_cast<int>(exceptions[0].type), excptRow);
    Check(excptRow.Enable == 1 && excptRow.Trig.HandleType == LINK_SOUND, "sys.mdb: exceptions");
    Check(app.GetAlarmOutCfg(), "alarm outputs fetched");
    CfgAlarmInRecord input;
    Check(app.m_pPulickFun->GetAlarmIn(0, &input) == CFG_BAD_ALARM_IN, "alarm input 0 does not exist: 3");
    Check(app.SetAlarmInCfg(0, &input) == CFG_BAD_ALARM_IN, "alarm input set refused: 3");

    // Users: a new account without the configuration right.
    Check(app.GetUserCfg(), "users fetched");
    CfgUserRecord users[16];
    std::memcpy(static_cast<void*>(users), app.m_userCfg, sizeof users);
    int free = -1;
    for (int i = 0; i < 16 && free < 0; ++i)
        if (users[i].UserID == 0xFFFF)
            free = i;
    users[free] = CfgUserRecord();
    users[free].UserID = static_cast<WORD>(free);
    std::strcpy(users[free].cUserName, "viewer");
    std::strcpy(users[free].cPassword, "pw");
    Check(app.SetUserCfg(users), "users set");
    std::vector<NvrUserRecord> userRows;
    g_NvrDatabase.GetNVRUserInfo(userRows);
    Check(userRows.size() == 2 && std::strcmp(userRows[1].cUserName, "viewer") == 0, "sys.mdb: users");
    app.CloseSession();

    // Refusals: a wrong password, and an account without right 412.
    CFarconfApp other;
    other.BeginSession(Login(ip, "admin", "wrong"));
    other.OpenSession(port);
    CfgDeviceRecord refused;
    Check(other.GetDeviceCfg(&refused) == 0 && other.m_pPulickFun->Link()->LastLoginStatus() == 3,
          "wrong password refused");
    other.BeginSession(Login(ip, "viewer", "pw"));
    other.OpenSession(port);
    Check(other.GetDeviceCfg(&refused) == CFG_NO_RIGHT, "account without the right: get refused (2)");
    Check(!other.SetMailCfg(&mail) && other.m_pPulickFun->SetMail(&mail) == CFG_NO_RIGHT,
          "account without the right: set refused (2)");
    other.CloseSession();
    DbPool::Shutdown();
    std::printf("farconf-e2e: %d failures\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
