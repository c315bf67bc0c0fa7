// engine-run: the station's engine without its windows, on a demo configuration. It reads the
// configuration from "sys.mdb" in the program folder (creating it, with four simulated devices, when
// it is missing or holds none), starts those four device simulators on 127.0.0.x, logs in, records
// every camera by hand (with the one second of pre-record the program uses) for a while onto a
// prepared demo drive, then exports the first minute of one camera's recording into a file: the
// recorded stream format from its 40-byte header, from the key frame at or before the start of the
// recording up to the first key frame after the minute.
#include "db/database.h"
#include "db/pool.h"
#include "tools/devsim/simulator.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "engine/quarvane_store.h"
#include "engine/startup.h"
#include "engine/store_clip.h"
#include "sdk/ombra/ombra_sdk.h"
#include "quarvane/quarvane.h"
#include "alarms.h"
#include "serve.h"
#include "platform/win32/drives.h"
#include "platform/win32/paths.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kCameras = 4;
constexpr LONG kExportSeconds = 60;

struct Options {
    int seconds = 60;
    std::string output;
    std::string net = "127.0.0"; // simulators at <net>.2 to <net>.5
    int port = 8000;
    int camera = 0;
    char drive = 'R';
    int driveMb = 4096;
    std::string serve; // [address:]port of the remote access server, empty: none
    std::string tap;
    int configPort = 65535; // of the remote configuration server (with --serve)
    bool alarms = false;
    AlarmMailOptions mail;
    bool setupDemo = false;
    int clientPort = 8100;   // of the operator program's remote access server (with --setup-demo)
    int devices = kCameras;  // simulated devices of --setup-demo
    bool unrecorded = false; // --setup-demo adds them without a recording schedule
    bool subStream = false;  // --setup-demo marks them as having a sub stream
    bool motionEmap = false; // --setup-demo links the first camera's motion to the e-map
    bool printLog = false;   // --operation-log prints the sub-types of the operation log rows
    // The operator program's services written by --setup-demo (empty or 0: left as they are).
    int httpPort = 0;
    std::string alarmCentre; // H:P
    std::string ddns;        // H:P of a DynDNS-style update server
    int smsCom = 0;          // the modem's COM port number
    bool motionServices = false;
};

void Usage() {
    std::printf(
        "usage: engine-run [--seconds N] [--output FILE] [--net A.B.C] [--port P] [--camera 0-3] [--drive "
        "L]\n"
        "  Records the four demo cameras for N seconds (default 60) onto the demo drive L (default R,\n"
        "  a sparse folder of the drive table), then exports the first minute of camera 0-3's recording\n"
        "  (from the key frame at or before its start up to the first key frame after the minute) into\n"
        "  FILE (default export.mp4 in the program folder). The file holds the\n"
        "  recorded stream format (40-byte header, then the stream), as the station's .mp4 clips do;\n"
        "  it is not an MP4 container. SIGUSR1 ends the recording before N seconds; the export follows.\n"
        "  Simulators listen on <net>.2 to <net>.5 (default 127.0.0), port P (default 8000).\n"
        "  The program folder is TAVO_HOME, else the folder of the program.\n"
        "  --serve [A:]P runs the remote access server on address A (default all), port P meanwhile\n"
        "  (P becomes the network record's client port, which remote configuration shows);\n"
        "  --config-port P moves the remote configuration server of --serve from port 65535 to P;\n"
        "  --http-port P with --serve makes P the network record's web server port (where a web server\n"
        "  beside it, such as web-run, serves the pages), which remote configuration shows;\n"
        "  --tap DIR also writes each camera's received main and sub stream to DIR/ch<N>-main|sub.bin.\n"
        "  --alarms also raises a motion alarm on the second camera while the others record, and reports\n"
        "  what its linkage did: alarm recording with pre-record, PTZ preset and return, relay output on\n"
        "  and off after its hold, the alarm sound, system-log rows, mail and e-map hooks.\n"
        "  --mail H:P with --alarms writes SMTP server H, port P into the database's mail record, so the\n"
        "  alarm mail with its snapshot goes there (account from TAVO_MAIL_USER, TAVO_MAIL_PASSWORD);\n"
        "  --mail-tick-ms N makes the mail sender's ticker second N ms (a mail 600 ticks after a notice).\n"
        "  --setup-demo only prepares the operator program's demo configuration and ends: the database\n"
        "  with the four simulated devices (added without a login, recorded all day by schedule), the\n"
        "  demo drive as its recording disk and the remote access server on --client-port P (default\n"
        "  8100); a database that holds devices is left as it is.\n"
        "  --devices N with --setup-demo adds N devices (1-64, default 4) at <net>.2 to <net>.(N+1);\n"
        "  --unrecorded with --setup-demo gives them no recording schedule; --sub-stream marks them as\n"
        "  devices with a sub stream, which the live view's small panes play; --motion-emap switches\n"
        "  the first device's motion detection on with a linkage that shows the alarm on the e-map.\n"
        "  With --setup-demo: --http-port P sets the web server's port; --alarm-centre H:P the alarm\n"
        "  centre; --ddns H:P a DynDNS-style update server with a demo account (host demo.station);\n"
        "  --sms-com N the SMS modem on COMN with phone 13800000000; --mail H:P the mail server;\n"
        "  --motion-services links the first device's motion to mail with its snapshot, SMS, e-map\n"
        "  and alarm-centre upload.\n"
        "  --operation-log prints the sub-types of the system log's operation rows (major type 3) and\n"
        "  ends.\n");
}

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "engine-run: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        const char* v = nullptr;
        if (a == "--help" || a == "-h") {
            Usage();
            std::exit(0);
        } else if (a == "--seconds" && (v = value("--seconds"))) {
            o.seconds = std::atoi(v);
        } else if (a == "--output" && (v = value("--output"))) {
            o.output = v;
        } else if (a == "--net" && (v = value("--net"))) {
            o.net = v;
        } else if (a == "--port" && (v = value("--port"))) {
            o.port = std::atoi(v);
        } else if (a == "--camera" && (v = value("--camera"))) {
            o.camera = std::atoi(v);
        } else if (a == "--serve" && (v = value("--serve"))) {
            o.serve = v;
        } else if (a == "--config-port" && (v = value("--config-port"))) {
            o.configPort = std::atoi(v);
        } else if (a == "--setup-demo") {
            o.setupDemo = true;
            continue;
        } else if (a == "--devices" && (v = value("--devices"))) {
            o.devices = std::atoi(v);
        } else if (a == "--unrecorded") {
            o.unrecorded = true;
            continue;
        } else if (a == "--sub-stream") {
            o.subStream = true;
            continue;
        } else if (a == "--motion-emap") {
            o.motionEmap = true;
            continue;
        } else if (a == "--http-port" && (v = value("--http-port"))) {
            o.httpPort = std::atoi(v);
        } else if (a == "--alarm-centre" && (v = value("--alarm-centre"))) {
            o.alarmCentre = v;
        } else if (a == "--ddns" && (v = value("--ddns"))) {
            o.ddns = v;
        } else if (a == "--sms-com" && (v = value("--sms-com"))) {
            o.smsCom = std::atoi(v);
        } else if (a == "--motion-services") {
            o.motionServices = true;
            continue;
        } else if (a == "--operation-log") {
            o.printLog = true;
            continue;
        } else if (a == "--client-port" && (v = value("--client-port"))) {
            o.clientPort = std::atoi(v);
        } else if (a == "--alarms") {
            o.alarms = true;
            continue;
        } else if (a == "--mail" && (v = value("--mail"))) {
            o.mail.server = v;
        } else if (a == "--mail-tick-ms" && (v = value("--mail-tick-ms"))) {
            o.mail.tickMs = static_cast<unsigned>(std::max(1, std::atoi(v)));
        } else if (a == "--tap" && (v = value("--tap"))) {
            o.tap = v;
        } else if (a == "--drive" && (v = value("--drive"))) {
            o.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
        } else {
            if (!v)
                std::fprintf(stderr, "engine-run: unknown option %s\n", a.c_str());
            Usage();
            return false;
        }
    }
    if (o.clientPort < 1 || o.clientPort > 65535 || o.seconds < 1 || o.seconds > 86400 || o.camera < 0 ||
        o.camera >= kCameras || o.port < 1 || o.port > 65535 || o.httpPort < 0 || o.httpPort > 65535 ||
        o.configPort < 1 || o.configPort > 65535 || o.drive < 'D' || o.drive > 'Z' || o.devices < 1 ||
        o.devices > MAX_DEV_SLOTS) {
        std::fprintf(stderr, "engine-run: an option is out of range\n");
        return false;
    }
    return true;
}

std::string SimAddress(const Options& o, int i) {
    return o.net + "." + std::to_string(i + 2);
}

template <class F> bool WaitUntil(F done, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// Adds a drive line for a thin folder of the program folder (sparse record files, no space reserved
// ahead), named relative to it so that the program folder can be copied or moved with its drives;
// false when the table cannot be written.
bool AddDemoFolderDrive(char letter, const std::string& name, unsigned long long capacityMb) {
    const std::string folder = win32::ProgramFolder() + "/" + name;
    std::filesystem::create_directories(folder);
    std::string error;
    if (!win32::AddDriveLine(std::string(1, letter) + ": \"" + name +
                                 "\" capacity=" + std::to_string(capacityMb) + " alloc=thin",
                             &error)) {
        std::fprintf(stderr, "engine-run: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Why a preparation that FormatDisk refused (its result) did not start.
std::string FormatRefusal(int result) {
    switch (result) {
    case 3:
        return "the letter names no disk that can be prepared";
    case 4:
        return "the drive is neither a fixed nor a network drive";
    case 5:
        return "a preparation of the drive is already running";
    case 6:
        return "the drive has not enough free space (more than 1 GB is needed)";
    case 7:
        return "the preparation could not be started";
    case 8:
        return "the drive is used by an open record store";
    default:
        return "the preparation was refused (result " + std::to_string(result) + ")";
    }
}

// Maps the demo drive to a sparse folder of the program folder when the drive table lacks it, and
// repairs a damaged store on it or prepares it for recording when it holds none.
bool PrepareDemoDrive(const Options& o) {
    if (!win32::FindDrive(o.drive)) {
        const std::string name = std::string("demo-drive-") + char(std::tolower(o.drive));
        if (!AddDemoFolderDrive(o.drive, name, o.driveMb)) {
            return false;
        }
        std::printf("engine-run: demo drive %c: is the sparse folder %s of the program folder\n", o.drive,
                    name.c_str());
    }
    // A drive whose folder, device or image is not there cannot be prepared: the cause is named.
    if (const std::string missing = win32::MissingDriveCause(o.drive); !missing.empty()) {
        std::fprintf(stderr, "engine-run: %s\n", missing.c_str());
        return false;
    }
    // A damaged store is repaired as the program's start-up does; only a drive without a store is
    // prepared, so that recordings are never formatted away.
    // A store with a part that cannot be written can neither record nor be repaired: it is named, and
    // left as it is.
    if (const std::string part = UnwritableStorePart(o.drive); !part.empty()) {
        std::fprintf(stderr,
                     "engine-run: the store on demo drive %c: cannot be written (%s: read-only or no "
                     "rights); it is left as it is\n",
                     o.drive, part.c_str());
        return false;
    }
    const int state = RepairRecordDisk(o.drive, 600000);
    if (state == 2)
        return true;
    if (state == 3) {
        std::fprintf(stderr, "engine-run: the store on demo drive %c: is open in another program\n", o.drive);
        return false;
    }
    if (state != 0) {
        std::fprintf(
            stderr,
            "engine-run: the store on demo drive %c: is damaged and could not be repaired (disk check "
            "%d, repair result %d); it is left as it is\n",
            o.drive, state, GetFixError(o.drive));
        return false;
    }
    std::printf("engine-run: preparing demo drive %c: for recording\n", o.drive);
    if (const int result = FormatDisk(o.drive, 0); result != 1) {
        std::fprintf(stderr, "engine-run: demo drive %c: %s\n", o.drive, FormatRefusal(result).c_str());
        return false;
    }
    if (!WaitUntil([&] { return GetFormatProgress(o.drive) == 100; }, 600)) {
        std::fprintf(stderr, "engine-run: demo drive %c: the preparation did not end within 10 minutes\n",
                     o.drive);
        return false;
    }
    if (const int check = CheckDisk(o.drive); check != 2) {
        const std::string part = UnwritableStorePart(o.drive);
        std::fprintf(
            stderr, "engine-run: demo drive %c: the preparation did not complete (disk check %d): %s\n",
            o.drive, check,
            !part.empty() ? (part + " cannot be written").c_str()
                          : "a file of the store could not be created or written (see the store's log)");
        return false;
    }
    return true;
}

// Maps a drive letter that the demo's settings name (snapshots, clips, backups) to a folder of the
// program folder when the drive table lacks it, so that those folders can be made.
void MapDemoFolderDrive(char letter) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (letter < 'C' || letter > 'Z' || win32::FindDrive(letter))
        return;
    const std::string name = std::string("demo-files-") + char(std::tolower(letter));
    if (AddDemoFolderDrive(letter, name, 4096)) {
        std::printf("engine-run: drive %c: of the demo's folders is the folder %s of the program folder\n",
                    letter, name.c_str());
    }
}

// The operator program's demo: the simulated devices (four, or --devices) recorded all day by schedule
// onto the demo drive (or, --unrecorded, not at all). Devices are added without a login (the
// simulators need not run yet).
int SetupDemo(const Options& o) {
    theApp.ResetConfig();
    theApp.LoadConfig();
    // The folders of the settings (snapshots, clips) and the backup dialog's first folder "D:\Record".
    MapDemoFolderDrive(theApp.m_SysParam.CappicPath[0]);
    MapDemoFolderDrive(theApp.m_SysParam.CutPath[0]);
    MapDemoFolderDrive('D');
    int used = 0;
    for (int s = 0; s < MAX_DEV_SLOTS; ++s)
        used += theApp.m_Dev[s].IsUsed ? 1 : 0;
    if (used > 0) {
        std::printf("engine-run: the database holds %d devices; left as it is\n", used);
        return 0;
    }
    for (int i = 0; i < o.devices; ++i) {
        AddCameraRequest r;
        std::snprintf(r.CameraName, sizeof r.CameraName, "Demo %d", i + 1);
        std::strcpy(r.CameraIdPrefix, "DEMO");
        std::snprintf(r.Address, sizeof r.Address, "%s", SimAddress(o, i).c_str());
        r.Port = o.port;
        r.Login = 0;
        r.LargeStream = o.subStream ? 1 : 0;
        std::strcpy(r.User, "admin");
        std::strcpy(r.Password, "12345");
        LONG slot = -1;
        r.SlotOut = &slot;
        if (ConfigOwner().AddCamera(r) != ConfigStatus::Ok) {
            std::fprintf(stderr, "engine-run: adding the device %s failed\n", r.Address);
            return 1;
        }
        if ((o.motionEmap || o.motionServices) && i == 0) {
            MoveDetectCfg& motion = theApp.m_Dev[slot].Camera.Param.MoveDetect;
            motion.Enable = 1;
            InitTrigParam(&motion.Trig);
            motion.Trig.EnableHandle = 1;
            motion.Trig.HandleType = 0x80;
            if (o.motionServices) {
                motion.Trig.HandleType |= 0x8 | 0x100 | 0x200; // mail, alarm-centre upload, SMS
                motion.Trig.AttachImageIdx = static_cast<WORD>(slot);
            }
            if (g_NvrDatabase.SetNVRMoveDetect(slot, 0, motion) != 1) {
                std::fprintf(stderr, "engine-run: storing the motion linkage failed\n");
                return 1;
            }
        }
        if (o.unrecorded) {
            std::printf("engine-run: demo device %s in slot %ld, not recorded\n", r.Address,
                        static_cast<long>(slot));
            continue;
        }
        RecSchedInfo sched;
        sched.IsRecord = 1;
        sched.TemplateIndex = -1;
        for (auto& day : sched.Sched) {
            day[0].StartHour = 0;
            day[0].StartMin = 0;
            day[0].EndHour = 23;
            day[0].EndMin = 59;
            day[0].RecType = 1;
        }
        theApp.m_Dev[slot].Camera.Param.RecSched = sched;
        if (g_NvrDatabase.SetNVRRecSchedule(slot, 0, sched) != 1) {
            std::fprintf(stderr, "engine-run: storing the recording schedule failed\n");
            return 1;
        }
        std::printf("engine-run: demo device %s in slot %ld, recorded all day\n", r.Address,
                    static_cast<long>(slot));
    }
    if (g_NvrDatabase.DelNVRSysDisk() != 1 || g_NvrDatabase.AddNVRSysDisk(o.drive) != 1) {
        std::fprintf(stderr, "engine-run: storing the recording disk failed\n");
        return 1;
    }
    NetRecord net;
    g_NvrDatabase.GetNVRNet(net);
    net.ClientPort = static_cast<DWORD>(o.clientPort);
    if (o.httpPort > 0)
        net.HttpPort = static_cast<DWORD>(o.httpPort);
    auto split = [](const std::string& where, std::string& host, int& port) {
        const size_t colon = where.rfind(':');
        host = where.substr(0, colon);
        port = colon == std::string::npos ? 0 : std::atoi(where.c_str() + colon + 1);
        return !host.empty() && port > 0 && port < 65536;
    };
    std::string host;
    int hostPort = 0;
    if (!o.alarmCentre.empty()) {
        DWORD ip = 0;
        if (split(o.alarmCentre, host, hostPort))
            ConvertIPAddress(host.data(), &ip, 1);
        if (ip == 0 || ip == 0xFFFFFFFF) {
            std::fprintf(stderr, "engine-run: --alarm-centre needs A.B.C.D:P\n");
            return 1;
        }
        net.AlarmIP = ip;
        net.AlarmPort = static_cast<DWORD>(hostPort);
    }
    if (g_NvrDatabase.SetNVRNet(net) != 1) {
        std::fprintf(stderr, "engine-run: the network record was not written\n");
        return 1;
    }
    if (!o.ddns.empty()) {
        if (!split(o.ddns, host, hostPort)) {
            std::fprintf(stderr, "engine-run: --ddns needs H:P\n");
            return 1;
        }
        DdnsConfig ddns;
        ddns.dnsEnable = 1;
        ddns.dnsIndex = 1;
        ddns.dnsPort = static_cast<WORD>(hostPort);
        std::snprintf(ddns.dnsServDomain, sizeof ddns.dnsServDomain, "%s", host.c_str());
        std::strcpy(ddns.dnsUser, "demo");
        std::strcpy(ddns.dnsPassword, "demo");
        std::strcpy(ddns.dnsTavoDomain, "demo.station");
        if (g_NvrDatabase.SetNVRDDNS(ddns) < 0) {
            std::fprintf(stderr, "engine-run: the DDNS record was not written\n");
            return 1;
        }
    }
    if (o.smsCom > 0) {
        SysEquipRecord equip = theApp.m_sysEquip;
        equip.smsComPort = static_cast<BYTE>(o.smsCom - 1);
        std::strcpy(equip.smsPhoneNum1, "13800000000");
        if (!g_NvrDatabase.SetNVRSysEquip(equip)) {
            std::fprintf(stderr, "engine-run: the equipment record was not written\n");
            return 1;
        }
    }
    if (!o.mail.server.empty() && !StoreMailServer(o.mail.server))
        return 1;
    return 0;
}

// The export file: the stream header, then the span's data. Written on the main thread.
struct Export {
    FILE* file = nullptr;
    ULONGLONG bytes = 0;
    int writeError = 0; // errno of the first write that failed (a full disk, a file size limit)
};
Export g_export;

bool ExportData(const BYTE* data, DWORD length) {
    errno = 0;
    if (std::fwrite(data, 1, length, g_export.file) != length) {
        g_export.writeError = errno != 0 ? errno : EIO;
        return false;
    }
    g_export.bytes += length;
    return true;
}

// A time as the local clock shows it, hh:mm:ss.
std::string ClockText(LONG time) {
    const std::time_t t = time;
    std::tm local{};
    char text[16] = "?";
    if (localtime_r(&t, &local))
        std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// The record store's last disk error, which tells why writes fail.
struct StoreError {
    std::mutex lock;
    int code = 0;
    std::string text; // the drive letter or the file the store names
};
StoreError g_storeError;

void OnStoreError(IVykStore*, DWORD, int, int code, const char* text) {
    std::lock_guard<std::mutex> guard(g_storeError.lock);
    g_storeError.code = code;
    g_storeError.text = text ? text : "";
}

std::string StoreErrorText() {
    std::lock_guard<std::mutex> guard(g_storeError.lock);
    const std::string where = g_storeError.text.empty() ? std::string() : " (" + g_storeError.text + ")";
    switch (g_storeError.code) {
    case 0:
        return "no disk error reported: see the store's log";
    case STOR_DISK_FULL:
        return "the disk is full" + where;
    case STOR_DISK_ERROR:
        return "a disk error" + where;
    default:
        return "store error " + std::to_string(g_storeError.code) + where;
    }
}

// SIGTERM and SIGINT end the run in order: recording stops, the store closes, the program ends with 0.
// SIGUSR1 ends the recording before its time: the export follows as after the full time.
std::atomic<bool> g_stopRequested{false};
std::atomic<bool> g_recordingEndRequested{false};

void OnStopSignal(int) {
    g_stopRequested = true;
}

void OnRecordingEndSignal(int) {
    g_recordingEndRequested = true;
}

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    struct sigaction recordingEnd {};
    recordingEnd.sa_handler = OnRecordingEndSignal;
    sigemptyset(&recordingEnd.sa_mask);
    sigaction(SIGUSR1, &recordingEnd, nullptr);
}

// The watchdog is told the program ends on every way out, so that its thread never outlives main.
struct WatchdogScope {
    bool open = false;
    void Close() {
        if (open) {
            theApp.m_WatchDog.SendExit();
            theApp.m_WatchDog.Close();
            open = false;
        }
    }
    ~WatchdogScope() { Close(); }
};

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o))
        return 2;
    const std::string home = win32::ProgramFolder();
    if (o.output.empty())
        o.output = home + "/export.mp4";
    const std::string dbPath = home + "/sys.mdb";
    // The crash log beside the program and the watchdog (the board of TAVO_WATCHDOG_DEVICE, or one
    // that only keeps its state), as the station keeps them.
    CExpLog crashLog;
    CatchStopSignals();
    WatchdogScope watchdog;
    watchdog.open = theApp.m_WatchDog.Open(10);
    std::printf("engine-run: watchdog %s\n", watchdog.open ? "opened with a time-out of 10 s" : "not opened");
    std::printf("engine-run: program folder %s\n", home.c_str());

    // A drive table with lines that are no drive is refused: the demo drive could land elsewhere.
    if (const auto errors = win32::DriveTableErrors(); !errors.empty()) {
        for (const auto& e : errors)
            std::fprintf(stderr, "engine-run: %s\n", e.c_str());
        return 1;
    }
    std::string error;
    if (!std::filesystem::exists(dbPath)) {
        if (!CreateDatabase(dbPath, DbPassword(), &error)) {
            std::fprintf(stderr, "engine-run: cannot create %s: %s\n", dbPath.c_str(), error.c_str());
            return 1;
        }
        std::printf("engine-run: created %s\n", dbPath.c_str());
    }
    if (DbPool::Open() != 1) {
        std::fprintf(stderr, "engine-run: cannot open %s: %s\n", dbPath.c_str(), DbPool::LastError().c_str());
        return 1;
    }
    if (!PrepareDemoDrive(o))
        return 1; // the cause is named

    if (o.printLog) {
        LogNodeList rows;
        LogQueryParam q;
        q.MajorType = 3;
        SYSTEMTIME from{}, to{};
        from.wYear = 2000, from.wMonth = 1, from.wDay = 1;
        to.wYear = 2100, to.wMonth = 1, to.wDay = 1;
        q.Start = MakeStoredOleTime(from);
        q.End = MakeStoredOleTime(to);
        q.Result = &rows;
        g_NvrDatabase.QueryLog(q);
        std::printf("engine-run: operation log:");
        for (LogNode* n = rows.Head(); n; n = n->pNext)
            std::printf(" %ld", static_cast<long>(n->Record.SubLogType));
        std::printf("\n");
        DbPool::Shutdown();
        return 0;
    }
    if (o.setupDemo) {
        const int result = SetupDemo(o);
        DbPool::Shutdown();
        return result;
    }

    // The four simulated devices.
    std::vector<std::unique_ptr<devsim::Simulator>> sims;
    for (int i = 0; i < kCameras; ++i) {
        devsim::SimConfig cfg;
        cfg.address = SimAddress(o, i);
        cfg.port = static_cast<std::uint16_t>(o.port);
        cfg.channels = 1;
        sims.push_back(std::make_unique<devsim::Simulator>(cfg));
        if (!sims.back()->Start(&error)) {
            std::fprintf(stderr, "engine-run: simulator %s:%d: %s\n", cfg.address.c_str(), o.port,
                         error.c_str());
            return 1;
        }
    }
    std::printf("engine-run: simulators on %s to %s, port %d\n", SimAddress(o, 0).c_str(),
                SimAddress(o, kCameras - 1).c_str(), o.port);

    CSysCore& core = theApp.m_sys;
    CPulseFilter& recorders = core.m_PulseFilter;
    OMBRA_Init();
    OMBRA_SetConnectTime(3000, 1);
    recorders.Store().SetLibrary(QuarvaneStoreLibrary());
    SERVICE_PARAM params{};
    params.diskNum = 1;
    params.diskLetters[0] = o.drive;
    params.maxRecordTasks = 64;
    params.maxPlaybackTasks = 16;
    params.pErrorCb = &OnStoreError;
    if (recorders.OpenStore(&params) != 1) {
        std::fprintf(stderr, "engine-run: the record store on %c: did not open\n", o.drive);
        return 1;
    }
    recorders.Start();
    core.SysSetRecordDataCallBack(&CPulseFilter::OnStreamData);

    if (!o.serve.empty())
        ServePrepare();
    if (o.alarms)
        AlarmsPrepare(o.mail);
    // Configuration: the database's devices; the demo devices are added when it holds none.
    theApp.ResetConfig();
    theApp.LoadConfig();
    int used = 0;
    for (int s = 0; s < MAX_DEV_SLOTS; ++s)
        used += theApp.m_Dev[s].IsUsed ? 1 : 0;
    if (used == 0) {
        for (int i = 0; i < kCameras; ++i) {
            AddCameraRequest r;
            std::snprintf(r.CameraName, sizeof r.CameraName, "Demo %d", i + 1);
            std::strcpy(r.CameraIdPrefix, "DEMO");
            std::snprintf(r.Address, sizeof r.Address, "%s", SimAddress(o, i).c_str());
            r.Port = o.port;
            std::strcpy(r.User, "admin");
            std::strcpy(r.Password, "12345");
            LONG slot = -1;
            r.SlotOut = &slot;
            int result = -1;
            if (ConfigOwner().AddCamera(r, &result) != ConfigStatus::Ok || result != 0) {
                std::fprintf(stderr, "engine-run: adding the device %s failed\n", r.Address);
                return 1;
            }
            std::printf("engine-run: added device %s as slot %ld\n", r.Address, static_cast<long>(slot));
        }
    } else {
        std::printf("engine-run: %d devices in %s; logging in\n", used, dbPath.c_str());
        std::fflush(stdout);
    }
    // The device thread logs in to the database's devices at once; a stop signal ends the wait for
    // them below, and the thread's stop ends its pass after the login under way.
    core.SysStartDeviceThreads(10000, 1000);

    // Record every connected camera by hand for the given time.
    std::vector<LONG> slots;
    for (LONG s = 0; s < MAX_DEV_SLOTS; ++s)
        if (theApp.m_Dev[s].IsUsed)
            slots.push_back(s);
    // A recording opens only once the camera's stream header is kept.
    auto headerKept = [&](LONG s) {
        LONG row;
        {
            AutoLock chan(theApp.m_Dev[s].ChanLock.get());
            row = theApp.m_Dev[s].Camera.MainConnRow;
        }
        BYTE header[64];
        LONG length = 0;
        return row >= 0 && core.SysGetStreamHead(row, 0, header, &length) == 0 && length > 0 ? row : -1;
    };
    // A stop signal ends the wait: devices that do not answer must not hold the run.
    WaitUntil(
        [&] {
            if (g_stopRequested)
                return true;
            for (LONG s : slots)
                if (headerKept(s) < 0)
                    return false;
            return true;
        },
        30);
    const LONG start = static_cast<LONG>(std::time(nullptr));
    int recording = 0, streaming = 0;
    // With --alarms the second camera records only what its alarm asks for.
    const LONG alarmSlot = o.alarms && slots.size() > 1 ? slots[1] : -1;
    // The cameras whose manual recording started (their write sessions open). Whether the store takes
    // their writes is told by the write tallies below: a camera whose writes are refused no longer
    // counts as recording, but stays among these.
    std::vector<LONG> recorded, started;
    for (LONG s : slots) {
        if (s == alarmSlot)
            continue;
        const LONG row = headerKept(s);
        streaming += row >= 0 ? 1 : 0;
        if (row >= 0 && core.SysSetConnRecord(row, RecordManual, TRUE, 1, -1) == 0)
            started.push_back(s);
    }
    // The write sessions open on threads of their own.
    core.m_PulseFilter.WaitOpens(60000);
    for (LONG s : started) {
        if (core.m_PulseFilter.IsManualRecording(theApp.m_Dev[s].Camera.RecordNode)) {
            ++recording;
            recorded.push_back(s);
        }
    }
    if (recording == 0 && !g_stopRequested) {
        if (streaming == 0)
            std::fprintf(stderr, "engine-run: no camera is streaming\n");
        else
            std::fprintf(
                stderr,
                "engine-run: %d cameras stream, but the record store on %c: recorded none of them (a "
                "full or failing disk: see the store's log)\n",
                streaming, o.drive);
        return 1;
    }
    // Only the first writes tell whether the disk takes the recordings: once each camera has written a
    // key frame (its data and its index entry), they are pushed to the disk, and the writes that
    // follow show whether the store refused them.
    bool nothingRecords = false;
    auto tally = [&](LONG s) { return recorders.GetWriteTally(theApp.m_Dev[s].Camera.RecordNode); };
    auto writes = [&](LONG s) {
        const CRecordNode::WriteTally t = tally(s);
        return t.taken + t.refused;
    };
    WaitUntil(
        [&] {
            return g_stopRequested || std::all_of(recorded.begin(), recorded.end(), [&](LONG s) {
                       const CRecordNode::WriteTally t = tally(s);
                       return t.refused > 0 || t.keyFrames > 0;
                   });
        },
        30);
    std::vector<LONG> flushed(recorded.size());
    for (size_t i = 0; i < recorded.size(); ++i) {
        (void)recorders.Store().FlushData(
            static_cast<WORD>(recorded[i])); // a refused flush shows in the writes
        flushed[i] = writes(recorded[i]);
    }
    constexpr LONG kWritesAfterFlush = 75; // three seconds of frames
    WaitUntil(
        [&] {
            for (size_t i = 0; i < recorded.size(); ++i)
                if (tally(recorded[i]).refused == 0 && writes(recorded[i]) < flushed[i] + kWritesAfterFlush)
                    return g_stopRequested.load();
            return true;
        },
        30);
    if (!g_stopRequested) {
        recording = 0;
        for (LONG s : recorded) {
            const CRecordNode::WriteTally t = tally(s);
            if (t.refused == 0 && t.taken > 0) {
                ++recording;
                continue;
            }
            const std::string why = t.refused > 0
                                        ? "the store refused its writes (result " +
                                              std::to_string(t.lastRefusal) + "; " + StoreErrorText() + ")"
                                        : std::string("no write reached the store");
            std::fprintf(stderr, "engine-run: camera %ld does not record: %s\n", static_cast<long>(s),
                         why.c_str());
        }
        if (recording == 0 && !recorded.empty()) {
            std::fprintf(stderr,
                         "engine-run: no camera records: every write to the record store on %c: failed\n",
                         o.drive);
            nothingRecords = true; // the run ends in order, without an export
        }
    }
    if (!nothingRecords && !o.serve.empty() && !ServeStart(o.serve, o.tap, o.configPort, o.httpPort))
        return 1;
    if (!nothingRecords)
        std::printf("engine-run: recording %d cameras for %d s\n", recording, o.seconds);
    std::fflush(stdout);
    bool alarmsOk = true;
    const auto recordingStart = std::chrono::steady_clock::now();
    if (alarmSlot >= 0 && !nothingRecords) {
        alarmsOk = AlarmsRun(*sims[1], alarmSlot);
        std::printf("engine-run: alarm demo %s\n", alarmsOk ? "passed" : "FAILED");
        std::fflush(stdout);
    }
    const auto recordingEnd = recordingStart + std::chrono::seconds(o.seconds);
    while (!nothingRecords && !g_stopRequested && !g_recordingEndRequested &&
           std::chrono::steady_clock::now() < recordingEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (o.alarms)
        AlarmsStop();
    if (!o.serve.empty() && !nothingRecords)
        ServeStop();
    core.SysStopDeviceThreads();
    core.SysDisconnectAll();
    for (LONG s : slots)
        recorders.RemoveNode(theApp.m_Dev[s].Camera.RecordNode); // closes the write sessions
    std::printf("engine-run: recording stopped\n");
    const bool stopped = g_stopRequested;

    // Export a minute of one camera by time: the minute from the start of the recording, its
    // pre-record second included, from the key frame at or before that start up to the first key
    // frame after its end.
    const LONG camera = o.camera < static_cast<int>(slots.size()) ? slots[o.camera] : slots.front();
    const LONG from = start - 1;
    const LONG to = from + kExportSeconds;
    int openError = 0;
    StoreSpanCopy copy = StoreSpanCopy::Cancelled;
    if (!stopped && !nothingRecords) {
        g_export.file = std::fopen(o.output.c_str(), "wb");
        openError = g_export.file ? 0 : errno;
    }
    if (g_export.file) {
        copy = CopyStoreSpan(&recorders.Store(), static_cast<WORD>(camera), from, to, &ExportData,
                             g_stopRequested);
        errno = 0;
        if (std::fclose(g_export.file) != 0 && g_export.writeError == 0)
            g_export.writeError = errno != 0 ? errno : EIO;
        g_export.file = nullptr;
    }
    recorders.Stop();
    OMBRA_Cleanup();
    for (auto& sim : sims)
        sim->Stop();
    DbPool::Shutdown();
    watchdog.Close();
    if (stopped || g_stopRequested) {
        std::printf("engine-run: ended by a signal: recording stopped and the record store closed%s\n",
                    stopped ? ", no export made" : ", the export left unfinished");
        return 0;
    }
    if (nothingRecords)
        return 1;
    if (openError != 0) {
        std::fprintf(stderr, "engine-run: cannot write %s: %s\n", o.output.c_str(), std::strerror(openError));
        return 1;
    }
    if (g_export.writeError != 0) {
        std::fprintf(stderr, "engine-run: export of camera %ld into %s failed after %llu bytes: %s\n",
                     static_cast<long>(camera), o.output.c_str(),
                     static_cast<unsigned long long>(g_export.bytes), std::strerror(g_export.writeError));
        return 1;
    }
    if (copy == StoreSpanCopy::NothingRecorded) {
        std::fprintf(stderr, "engine-run: export of camera %ld: nothing recorded from %s to %s\n",
                     static_cast<long>(camera), ClockText(from).c_str(), ClockText(to).c_str());
        return 1;
    }
    if (copy != StoreSpanCopy::Copied) {
        std::fprintf(stderr,
                     "engine-run: export of camera %ld incomplete after %llu bytes (see the engine's log)\n",
                     static_cast<long>(camera), static_cast<unsigned long long>(g_export.bytes));
        return 1;
    }
    if (!alarmsOk)
        return 1;
    std::printf("engine-run: exported camera %ld from %s to %s (from the key frame at or before the start to "
                "the first after the end), %llu bytes of recorded stream (not an MP4 container), into %s\n",
                static_cast<long>(camera), ClockText(from).c_str(), ClockText(to).c_str(),
                static_cast<unsigned long long>(g_export.bytes), o.output.c_str());
    return 0;
}
