/*
 * Drives one motion alarm through the engine and checks its effects from both ends, the engine's
 * state and the simulator's outputs. AlarmsPrepare puts a counting writer before the database's
 * log writer and NoteReport before the engine's report handler, and gives the core the shared
 * g_services. AlarmsRun then writes a linkage into the slot's settings in memory, raises and
 * clears the alarm, and polls for each effect with a time limit. AlarmsStop detaches all this
 * again, and has to come after the run.
 */
#include "alarms.h"

#include "db/database.h"
#include "engine/app_object.h"
#include "netsvc/alarm_services/alarm_services.h"
#include "sdk/ombra/ombra_sdk.h"
#include "platform/win32/paths.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// What linkage hands to subsystems outside the engine: mail, SMS and the address registration
// through the network services, configured from the database's records.
CNetAlarmServices g_services;

// The system log: rows counted on their way to the database.
std::atomic<int> g_logRows{0};
std::atomic<int> g_alarmRows{0};
// The real writer, to which the counting writer in AlarmsPrepare forwards; it is filled before
// that one is installed.
SysLogWriter g_database;

// The time of the last alarm report the SDK delivered.
std::atomic<long long> g_lastReportMs{0};
// Milliseconds of the steady clock: good for differences between two calls, but not comparable
// with the store's wall-clock times.
long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}
// Stamps the arrival of an alarm report, then passes every report on unchanged; without that call
// the engine would see no alarm at all.
int NoteReport(int32_t command, char* address, char* buffer, uint32_t length) {
    if (command == OMBRA_COMM_ALARM)
        g_lastReportMs = NowMs();
    return CDevAlarmChan::MessageCallBack(command, address, buffer, length);
}

// Polls about every 20 ms. The check after the deadline catches a condition that came true during
// the last sleep, and makes a limit of 0 a single test.
template <class F> bool WaitUntil(F done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// Writes a WAV file of 16-bit mono PCM at 8000 Hz: 20000 ms give 8000 * 2 * 20000 / 1000 = 320000
// data bytes. The product is formed in 32 bits before the division, so ms must not exceed 268435.
void WriteSilence(const std::string& path, int ms) {
    const uint32_t rate = 8000, bytes = rate * 2 * uint32_t(ms) / 1000;
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // The RIFF size leaves out its own first 8 bytes, hence 36 for the rest of the 44-byte header
    // plus the data.
    std::ofstream(path, std::ios::binary) << "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) +
                                                 u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16) +
                                                 "data" + u32(bytes) + std::string(bytes, '\0');
}

// Hands the result back, so that a caller can print a step and add it to its total in one
// expression.
bool Report(bool ok, const char* what) {
    std::printf("engine-run: alarm %s: %s\n", ok ? "ok" : "FAILED", what);
    return ok;
}

} // namespace

bool StoreMailServer(const std::string& server) {
    // The mail record in the database names the server; the account comes from the
    // environment, so that no password stands on the command line.
    MailInfoRecord record;
    // The stored record is read first, so fields not set below keep their values.
    g_NvrDatabase.GetNVRMailInfo(record);
    // The last colon parts host and port: "localhost:2525" gives "localhost" and 2525. Without a
    // colon the whole text is the host and the record's port stays.
    const size_t colon = server.rfind(':');
    std::snprintf(record.SMTPAdr, sizeof record.SMTPAdr, "%s", server.substr(0, colon).c_str());
    if (colon != std::string::npos)
        record.SMTPPort = static_cast<DWORD>(std::atoi(server.c_str() + colon + 1));
    if (!record.Mailfrom[0])
        std::strcpy(record.Mailfrom, "station@localhost");
    if (!record.Mailto[0])
        std::strcpy(record.Mailto, "operator@localhost");
    if (const char* user = std::getenv("TAVO_MAIL_USER"))
        std::snprintf(record.Mailname, sizeof record.Mailname, "%s", user);
    if (const char* password = std::getenv("TAVO_MAIL_PASSWORD"))
        std::snprintf(record.Mailpassword, sizeof record.Mailpassword, "%s", password);
    if (g_NvrDatabase.SetNVRMailInfo(record) < 0) {
        std::fprintf(stderr, "engine-run: the mail record was not written\n");
        return false;
    }
    return true;
}

void AlarmsPrepare(const AlarmMailOptions& mail) {
    CSysCore& core = theApp.m_sys;
    if (!mail.server.empty())
        StoreMailServer(mail.server);
    g_services.Mail().tickMilliseconds = mail.tickMs;
    g_database = DatabaseSysLogWriter();
    SysLogWriter counting;
    // The lambda captures nothing and reaches the counters and g_database as globals. Rows are
    // counted before they are written, so the counts include rows whose write fails.
    counting.WriteBatch = [](void*, SysLogRecord* records, int count) {
        g_logRows += count;
        for (int i = 0; i < count; ++i)
            g_alarmRows += records[i].MajorLogType == LogMajorAlarm ? 1 : 0;
        return g_database.WriteBatch(nullptr, records, count);
    };
    counting.MarkOld = g_database.MarkOld;
    core.m_SysLogQueue.SetWriter(counting);
    core.SysSetAlarmServices(&g_services);
    // DDNS from its record, as the engine's start does.
    core.SysSetDdnsService(&g_services);
    core.SysSetDDNSConfig(theApp.m_Ddns);
    core.SysStartDDNS();
    OMBRA_SetDVRMessCallBack(&NoteReport);
    core.m_DevAlarmChan.Start(&CSysCore::SysDevMsgCallBack, &CSysCore::SysDevExceptionCallBack);
    core.SysAlarmModuleInit();
}

// Results are gathered with &=, which does not short-circuit: a failed step is reported and the
// later ones still run.
bool AlarmsRun(devsim::Simulator& sim, long slot) {
    CSysCore& core = theApp.m_sys;
    NvrDevSlot& dev = theApp.m_Dev[slot];
    core.m_DevAlarmChan.AddDevice(slot);
    // The services read the records the configuration loaded.
    g_services.Start(core.SysGetMailPictureFolder() + " (mail)");
    // The sound.
    const std::string wav = win32::ProgramFolder() + "/alarm.wav";
    WriteSilence(wav, 20000); // plays on while the other steps are checked
    CToolList sounds;
    auto* sound = static_cast<AudioFileRecord*>(std::malloc(sizeof(AudioFileRecord)));
    new (sound) AudioFileRecord();
    std::snprintf(sound->FilePath, sizeof sound->FilePath, "%s", wav.c_str());
    std::strcpy(sound->FileName, "alarm");
    sound->FileID = 1;
    sounds.AddNode(nullptr, 0, 0, 0, 0, 0, sound, nullptr);
    LoadAudioFileList(&sounds);
    // The relay: the device's first output.
    LONG relay = -1;
    DWORD ip = 0;
    ConvertIPAddress(dev.DevIP, &ip, 1);
    // Takes the first used relay entry past the alarm box outputs that has this device's address
    // and index 0. If there is none, relay stays -1 and the check for the relay switching on
    // fails.
    for (LONG i = theApp.m_AlarmBoxOutputs; i < MAX_ALARM_OUTPUTS && relay < 0; ++i)
        if (theApp.m_Relay[i].IsUsed && theApp.m_Relay[i].DevIP == ip && theApp.m_Relay[i].byIndex == 0)
            relay = i;
    // The motion linkage of the camera.
    MoveDetectCfg& motion = dev.Camera.Param.MoveDetect;
    motion.Enable = 1;
    TrigParam& t = motion.Trig;
    // Comes before the assignments below, which are laid over what it sets.
    InitTrigParam(&t);
    t.EnableHandle = 1;
    t.HandleType = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x80;
    // Channel sets are arrays of 32-bit words: slot 35 is bit 3 of word 1. EnablePreset and
    // RelayOut are filled the same way.
    t.RecordChannel[slot / 32] = 1u << (slot % 32);
    t.RecordTime[0] = 3;
    t.RecordTime[1] = 2;
    t.EnablePreset[slot / 32] = 1u << (slot % 32);
    t.Preset[slot] = 5;
    t.BackToPreset[slot] = 1;
    t.PresetRemainTime[slot] = 1;
    t.AudioIndex = 1;
    // The test is needed because an index of -1 would make the shift count negative, which is
    // undefined.
    if (relay >= 0)
        t.RelayOut[relay / 32] = 1u << (relay % 32);
    t.RelayOutTime = 2;
    t.AttachImageIdx = static_cast<WORD>(slot); // the mail carries the camera's snapshot
    // Motion reports start motion recording too: a schedule without motion segments keeps the
    // recording the alarm's own.
    dev.Camera.Param.RecSched.IsRecord = 0;
    bool ok = true;
    std::printf("engine-run: alarm: motion on camera %ld (%s), relay output %ld, preset 5\n", slot + 1,
                dev.DevIP, static_cast<long>(relay));
    std::fflush(stdout);

    // A few seconds in, the motion starts; it lasts 3 s.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // Taken before the alarm is raised, so the printed delay covers the whole way from simulator
    // to engine state.
    const long long raised = NowMs();
    sim.SetAlarm(3, 0, true);
    ok &=
        Report(WaitUntil([&] { return (dev.Camera.EngineState & 1) != 0; }, 5000), "the motion alarm began");
    const long long began = NowMs();
    std::printf("engine-run: alarm: began %lld ms after the simulator raised it\n", began - raised);
    ok &= Report(WaitUntil([&] { return core.m_SoundPlayer.Playing() > 0; }, 5000), "the alarm sound plays");
    ok &= Report(
        WaitUntil([&] { return core.m_PulseFilter.GetRecordType(dev.Camera.RecordNode) == RecordAlarm; },
                  3000),
        "alarm recording started");
    ok &= Report(WaitUntil([&] { return (sim.AlarmOutputBits() & 1u) != 0; }, 3000),
                 "relay output switched on");
    ok &= Report(WaitUntil([&] { return sim.LastPtz(0).find(" 5") != std::string::npos; }, 3000),
                 ("PTZ went to preset 5 (" + sim.LastPtz(0) + ")").c_str());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    sim.SetAlarm(3, 0, false);
    ok &=
        Report(WaitUntil([&] { return (dev.Camera.EngineState & 1) == 0; }, 10000), "the motion alarm ended");
    // The end is measured from the last report received, not from the moment SetAlarm cleared the
    // alarm. With a last report at 10000 ms and the end seen at 15900 ms, after is 5.9 and passes.
    const long long ended = NowMs(), last = g_lastReportMs;
    const double after = (ended - last) / 1000.0;
    std::printf("engine-run: alarm: ended %.1f s after the last pulse\n", after);
    ok &= Report(after >= 5.3 && after <= 7.0, "the end came 5.5 to 6.5 s after the last pulse");
    ok &= Report(WaitUntil([&] { return (sim.AlarmOutputBits() & 1u) == 0; }, 6000),
                 "relay output switched off");
    std::printf("engine-run: alarm: relay off %.1f s after the end (hold 2 s)\n", (NowMs() - ended) / 1000.0);
    ok &= Report(WaitUntil([&] { return sim.LastPtz(0).find(" 1") != std::string::npos; }, 6000),
                 ("PTZ returned to preset 1 (" + sim.LastPtz(0) + ")").c_str());
    ok &= Report(
        WaitUntil([&] { return core.m_PulseFilter.GetRecordType(dev.Camera.RecordNode) != RecordAlarm; },
                  8000),
        "alarm recording ended after its post-record");
    // The recording holds the pre-record seconds from before the begin.
    CDiskClass& store = core.m_PulseFilter.Store();
    // The store is asked in wall-clock seconds. The waits and the sleep since the alarm was raised
    // add up to about 52 s at most, so 120 s back takes in the whole alarm.
    const LONGLONG now = static_cast<LONGLONG>(std::time(nullptr));
    StoreSegment* segments = nullptr;
    LONGLONG first = 0, lastTime = 0;
    const DWORD session = store.OpenReadSession(static_cast<WORD>(slot), RecordAlarm, now - 120, now);
    // A session that did not open counts as no segments, which fails the check below.
    const int count = session ? store.GetSegmentList(session, &segments, &first, &lastTime) : 0;
    if (session)
        store.CloseReadSession(session);
    // Carries the steady-clock begin over to wall time: 24600 ms ago becomes now - 24, as the
    // division drops the fraction.
    const LONGLONG beganWall = now - (NowMs() - began) / 1000;
    std::printf("engine-run: alarm: %d recorded segment(s) of type alarm, from %lld s before the begin (the "
                "pre-record)\n",
                count, static_cast<long long>(beganWall - first));
    ok &= Report(count > 0, "the alarm recording is in the store");
    // Pushes queued rows towards the writer, where g_alarmRows is counted, before the wait for two
    // of them.
    core.m_SysLogQueue.Flush();
    ok &= Report(WaitUntil([&] { return g_alarmRows >= 2; }, 5000),
                 "system-log rows written (motion begin and end)");
    std::printf(
        "engine-run: alarm: %d system-log rows, mail notices %d, e-map marks %d, alarm-centre events %d\n",
        g_logRows.load(), g_services.mails.load(), g_services.emapMarks.load(), g_services.uploads.load());
    return ok;
}

// The centre set here stays in use until another call or AlarmsStop, which sets it back to null.
void AlarmsUseCentre(IAlarmCentre* centre) {
    g_services.SetAlarmCentre(centre);
}

// The alarm module and the report channel stop first, and the core lets go of g_services before
// the services themselves are stopped, so it never holds stopped ones.
void AlarmsStop() {
    CSysCore& core = theApp.m_sys;
    core.SysAlarmModuleExit();
    core.m_DevAlarmChan.Stop();
    core.SysStopDDNS();
    core.SysSetDdnsService(nullptr);
    core.SysSetAlarmServices(nullptr);
    g_services.SetAlarmCentre(nullptr);
    g_services.Stop();
}
