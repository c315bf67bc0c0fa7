// The alarm path under load (release build): 64 simulated cameras recording, first alone (the
// main-road run), then while two device simulators (separate processes) report alarms at about 100
// pulses a second: 48 alarm inputs and motion, video loss and tamper on 16 channels of one device,
// whose linkage records, logs and lists them; and 16 probe inputs of the other device, each linked to
// its own relay output. A probe is raised every 500 ms and the time until the simulator's relay
// switches is measured (median, 99th percentile). Engine CPU per camera in both runs, side by side.
// usage: engine_alarms [seconds]   (default 60, or ENGINE_BENCH_SECONDS)
#include "camera_feed.h"

#include "engine/config_owner.h"
#include "sdk/ombra/ombra_sdk.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Feeds the same simulated cameras to the engine twice, first alone and then under alarm load, and
// prints the CPU cost of both runs with the probe latencies. Between the runs, main starts the two
// simulators, logs in to them, writes sensor, relay and channel records straight into theApp,
// publishes them and starts the alarm modules. Only then does it raise alarms over the simulators'
// control connections. CountPulses counts the alarm messages on their way to the engine. During
// the second run device A's control connection belongs to the probe thread alone, because Ask
// takes no lock.
constexpr int kCameras = 64, kFps = 25, kWidth = 1600, kHeight = 1200;
// Start passes the channel count to the simulator as a literal 16, which has to agree with
// kChannels. The probes are tested as bits of one 32-bit relay mask, so kProbes cannot exceed 32.
constexpr int kProbes = 16, kBoxInputs = 48, kChannels = 16;

// One simulator process with its control connection.
struct Device {
    std::string address;
    int port = 0;
    pid_t pid = -1;
    // Stays -1 until Start has connected; Stop relies on this to know whether there is a socket to
    // close.
    int control = -1;
    // Bytes received beyond the last line handed out, kept for the next Ask.
    std::string pending;

    // Forks the simulator and then tries its control port, one above the device port, every 100 ms
    // up to 100 times, about 10 s in all. A failed exec is not noticed directly: the child leaves
    // with 127 and the parent runs out of tries.
    bool Start(const std::string& devsim, int inputs, int outputs) {
        pid = fork();
        if (pid == 0) {
            const std::string p = std::to_string(port), c = std::to_string(port + 1),
                              in = std::to_string(inputs), out = std::to_string(outputs);
            freopen("/dev/null", "w", stdout);
            execl(devsim.c_str(), devsim.c_str(), "--address", address.c_str(), "--port", p.c_str(),
                  "--channels", "16", "--inputs", in.c_str(), "--outputs", out.c_str(), "--control-port",
                  c.c_str(), nullptr);
            // _exit rather than exit, so that the child neither flushes the stdio buffers copied
            // from the parent nor runs its exit handlers.
            _exit(127);
        }
        for (int i = 0; i < 100 && control < 0; ++i) {
            usleep(100000);
            // Each try takes a new socket; one whose connect was refused is closed.
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(uint16_t(port + 1));
            inet_pton(AF_INET, address.c_str(), &to.sin_addr);
            if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
                control = fd;
            else
                close(fd);
        }
        return control >= 0;
    }
    // Sends one command and blocks until a whole reply line has arrived. Replies are matched to
    // commands by order alone, so two threads must not use the same Device at once. A failed
    // write, a read error or a closed connection gives an empty string.
    std::string Ask(const std::string& line) {
        const std::string out = line + "\n";
        if (write(control, out.data(), out.size()) != ssize_t(out.size()))
            return std::string();
        for (;;) {
            const size_t nl = pending.find('\n');
            if (nl != std::string::npos) {
                std::string reply = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                return reply;
            }
            char buffer[512];
            const ssize_t n = read(control, buffer, sizeof buffer);
            if (n <= 0)
                return std::string();
            pending.append(buffer, size_t(n));
        }
    }
    // Reads the relay mask from the status line: "relays 0x5" gives 5, outputs 0 and 2 on. Without
    // the field the result is 0, which looks the same as all relays off.
    unsigned Relays() {
        const std::string s = Ask("status");
        const size_t at = s.find("relays 0x");
        return at == std::string::npos ? 0 : unsigned(std::stoul(s.substr(at + 9), nullptr, 16));
    }
    void Stop() {
        if (control >= 0)
            close(control);
        // The test matters: kill with -1 would signal every process it may, and with 0 the whole
        // process group. waitpid then reaps the child.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Atomic, as the message callback adds to it while main resets and reads it.
std::atomic<long> g_pulses{0};
// Counts what a message reports and passes it on unchanged, counted or not. Type 0 counts as one
// pulse; any other type counts one for each flagged channel, so flags on channels 0 and 3 give 2.
int CountPulses(int32_t command, char* address, char* buffer, uint32_t length) {
    if (command == OMBRA_COMM_ALARM && length >= sizeof(OMBRA_ALARM_INFO)) {
        // Copied out because a char buffer promises no alignment for the structure.
        OMBRA_ALARM_INFO info;
        std::memcpy(&info, buffer, sizeof info);
        long n = info.alarmType == 0 ? 1 : 0;
        for (int c = 0; c < 16 && info.alarmType != 0; ++c)
            n += info.channelFlag[c] ? 1 : 0;
        g_pulses += n;
    }
    return CDevAlarmChan::MessageCallBack(command, address, buffer, length);
}

// The percentage divides by the measured time, the milliseconds by the nominal seconds, so the two
// drift apart when a run takes longer than asked. With 38.4 s of CPU, 64 cameras and 60 s for
// both, they are 1.000 % and 10.00 ms.
void Print(const char* name, const CameraFeed& f, int seconds) {
    std::printf("%-28s engine CPU %6.3f %% per camera (%6.2f ms per camera-second), %ld late pictures\n",
                name, f.engineCpu * 100.0 / kCameras / f.elapsed, f.engineCpu * 1000.0 / kCameras / seconds,
                f.late);
}

} // namespace

int main(int argc, char** argv) {
    const char* env = std::getenv("ENGINE_BENCH_SECONDS");
    // The argument wins over the environment. Text that is no number becomes 0 and, like any value
    // below 5, falls back to 60.
    int seconds = argc > 1 ? std::atoi(argv[1]) : env ? std::atoi(env) : 60;
    if (seconds < 5)
        seconds = 60;
    // A simulator that dies would otherwise kill the benchmark on the next write to its control
    // connection; now Ask sees a failed write. The simulators inherit the ignored signal through
    // exec.
    signal(SIGPIPE, SIG_IGN);
    std::string self = argv[0];
    // The simulator is looked for beside this program. Without a slash, find_last_of gives npos,
    // npos + 1 wraps to 0, and the name is plain "devsim" in the current directory, as execl does
    // not search PATH.
    const std::string devsim = self.substr(0, self.find_last_of('/') + 1) + "devsim";

    win32::testing::TempProgramFolder home;
    // An empty string means success. Recording started here serves both runs and is stopped only
    // by m_PulseFilter.Stop near the end.
    const std::string error = StartRecording(home, kCameras, kWidth, kHeight, kFps);
    if (!error.empty()) {
        std::fprintf(stderr, "engine_alarms: %s\n", error.c_str());
        return 1;
    }
    // The main-road run: recording alone.
    const CameraFeed alone = FeedCameras(kCameras, kWidth, kHeight, kFps, seconds, g_feedHeader);

    // The devices: probes on A, the alarm load on B.
    const unsigned pid = unsigned(getpid());
    const std::string net =
        "127." + std::to_string(150 + pid % 50) + "." + std::to_string(pid / 50 % 250 + 1);
    Device a, b;
    a.address = net + ".2";
    b.address = net + ".3";
    a.port = b.port = 30000 + int(pid % 10000) * 2;
    // If A fails, B is never started; its pid is still -1 and its Stop does nothing.
    if (!a.Start(devsim, kProbes, kProbes) || !b.Start(devsim, kBoxInputs, 2)) {
        std::fprintf(stderr, "engine_alarms: the device simulators did not start (%s)\n", devsim.c_str());
        a.Stop();
        b.Stop();
        return 1;
    }
    CSysCore& core = theApp.m_sys;
    core.m_SysLogQueue.SetWriter(SysLogWriter());
    OMBRA_Init();
    OMBRA_SetConnectTime(3000, 1);
    OMBRA_SetDVRMessCallBack(&CountPulses);
    OMBRA_DEVICE_INFO info{};
    const LONG loginA = OMBRA_Login(a.address.c_str(), uint16_t(a.port), "admin", "12345", &info);
    const LONG loginB = OMBRA_Login(b.address.c_str(), uint16_t(b.port), "admin", "12345", &info);
    if (loginA < 0 || loginB < 0) {
        std::fprintf(stderr, "engine_alarms: login failed\n");
        a.Stop();
        b.Stop();
        return 1;
    }
    // Sensor and relay records hold the device address as a number, the m_Dev slots as text, so
    // both forms are needed.
    DWORD ipA = 0, ipB = 0;
    ConvertIPAddress(const_cast<char*>(a.address.c_str()), &ipA, 1);
    ConvertIPAddress(const_cast<char*>(b.address.c_str()), &ipB, 1);
    // Probe k: input 32 + k of device A, output 32 + k (A's output k), relay hold 0.
    for (int k = 0; k < kProbes; ++k) {
        SensorDeviceRecord& in = theApp.m_Sensor[32 + k];
        in.IsUsed = in.HasAdded = 1;
        in.Enable = 1;
        in.byIndex = BYTE(k);
        in.DevIP = ipA;
        in.Handle = loginA;
        in.Trig.EnableHandle = 1;
        in.Trig.HandleType = 0x10;
        // The mask is indexed by the global relay number, not by the device's output: k = 5 is
        // relay 37, word 1, bit 5. The relay record below maps it back to output 5.
        in.Trig.RelayOut[(32 + k) / 32] = 1u << ((32 + k) % 32);
        in.Trig.RelayOutTime = 0;
        RelayDeviceRecord& out = theApp.m_Relay[32 + k];
        out.IsUsed = out.HasAdded = 1;
        out.byIndex = BYTE(k);
        out.DevIP = ipA;
        out.Handle = loginA;
        core.SysSetDevAlarmInCfg(loginA, k, nullptr);
    }
    // The load: B's inputs and its channels' motion (recording the camera), video loss and tamper.
    for (int k = 0; k < kBoxInputs; ++k) {
        // Entries 48 to 95, directly after the 16 probes.
        SensorDeviceRecord& in = theApp.m_Sensor[32 + kProbes + k];
        in.IsUsed = in.HasAdded = 1;
        in.Enable = 1;
        in.byIndex = BYTE(k);
        in.DevIP = ipB;
        in.Trig.EnableHandle = 1;
        in.Trig.HandleType = 0;
        core.SysSetDevAlarmInCfg(loginB, k, nullptr);
    }
    for (int c = 0; c < kChannels; ++c) {
        NvrDevSlot& dev = theApp.m_Dev[c];
        std::snprintf(dev.DevIP, sizeof dev.DevIP, "%s", b.address.c_str());
        dev.Camera.CameraIndex = c;
        ChanParam& p = dev.Camera.Param;
        p.MoveDetect.Enable = p.VLDetect.Enable = p.ShelterDetect.EnableHideAlarm = 1;
        p.MoveDetect.Trig.EnableHandle = 1;
        p.MoveDetect.Trig.HandleType = 1;
        // Bit c selects camera c itself, one of those already recording: c = 3 sets the mask to 8.
        p.MoveDetect.Trig.RecordChannel[0] = 1u << c;
        p.VLDetect.Trig.EnableHandle = p.ShelterDetect.Trig.EnableHandle = 1;
        core.SysSetDevPicCfg(loginB, 1 + c, nullptr);
    }
    // The inputs were written into memory directly: the alarm callbacks read the published copy.
    ConfigOwner().PublishAlarmConfig();
    // Slot 16 carries A's login and slot 0 stands for B, whose address the loop above stored
    // there. Handles and addresses are in place before AddDevice is given the slot numbers.
    theApp.m_Dev[kChannels].LoginHandle = loginA;
    std::snprintf(theApp.m_Dev[kChannels].DevIP, 16, "%s", a.address.c_str());
    theApp.m_Dev[0].LoginHandle = loginB;
    core.m_DevAlarmChan.Start(&CSysCore::SysDevMsgCallBack, &CSysCore::SysDevExceptionCallBack);
    core.m_DevAlarmChan.AddDevice(kChannels);
    core.m_DevAlarmChan.AddDevice(0);
    core.SysAlarmModuleInit();
    // The control commands number inputs and channels from 1, while byIndex counts from 0. These
    // alarms are not switched off again, so they last for the whole loaded run.
    for (int k = 1; k <= kBoxInputs; ++k)
        b.Ask("alarm input " + std::to_string(k) + " on");
    for (const char* kind : {"motion", "videoloss", "tamper"})
        for (int c = 1; c <= kChannels; ++c)
            b.Ask(std::string("alarm ") + kind + " " + std::to_string(c) + " on");

    // The probes, on a thread of their own whose CPU is not the engine's.
    std::atomic<bool> done{false};
    std::atomic<long long> probeNs{0};
    // latencies and missed are plain variables: the probe thread alone touches them until join,
    // and main reads them after it.
    std::vector<double> latencies;
    long missed = 0;
    // Drops the pulses that came in during the set-up, before the timed run.
    g_pulses = 0;
    std::thread probe([&] {
        const double c0 = ThreadCpuSeconds();
        for (int n = 0; !done; ++n) {
            // Set anew from the current time, so a probe that waits its full 2 s delays the later
            // ones instead of causing a burst to catch up.
            const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            const int k = n % kProbes;
            // A relay still on from its last turn, 16 probes or about 8 s ago, would read as an
            // instant answer. Such a turn is skipped and counts neither as a latency nor as
            // missed.
            if (!(a.Relays() & (1u << k))) {
                a.Ask("alarm input " + std::to_string(k + 1) + " on");
                // The clock starts after the input command was answered. The latency thus includes
                // the round trips of "pulse" and of the status query that first shows the relay
                // on.
                const auto t0 = std::chrono::steady_clock::now();
                a.Ask("pulse");
                bool on = false;
                // Polls without a pause, so the resolution is one control round trip; the CPU this
                // burns is why the thread's own time is subtracted later.
                while (!on && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(2))
                    on = (a.Relays() & (1u << k)) != 0;
                if (on)
                    latencies.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                            .count());
                else
                    ++missed;
                a.Ask("alarm input " + std::to_string(k + 1) + " off");
            }
            std::this_thread::sleep_until(next);
        }
        probeNs = static_cast<long long>((ThreadCpuSeconds() - c0) * 1e9);
    });
    const auto t0 = std::chrono::steady_clock::now();
    const CameraFeed loaded = FeedCameras(kCameras, kWidth, kHeight, kFps, seconds, g_feedHeader);
    const double loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The probe thread finishes its current turn before it sees the flag.
    done = true;
    probe.join();
    // The probe thread's own CPU is not the engine's.
    const double engineLoaded = loaded.engineCpu - double(probeNs.load()) / 1e9;
    const long pulses = g_pulses;

    // The engine's alarm and recording parts stop before the logouts, and the simulators go last,
    // so that the logouts still have a peer.
    core.SysAlarmModuleExit();
    core.m_DevAlarmChan.Stop();
    core.m_PulseFilter.Stop();
    OMBRA_Logout(loginA);
    OMBRA_Logout(loginB);
    OMBRA_Cleanup();
    a.Stop();
    b.Stop();

    std::sort(latencies.begin(), latencies.end());
    // Takes the element at q times the size, rounded down: of 120 sorted latencies, 0.99 gives
    // index 118. Missed probes are not among them, so the percentiles describe answered probes
    // only.
    auto at = [&](double q) {
        return latencies.empty() ? 0.0
                                 : latencies[std::min(latencies.size() - 1, size_t(q * latencies.size()))];
    };
    // Only the CPU figure is replaced; elapsed time and late pictures stay those of the loaded
    // run.
    CameraFeed adjusted = loaded;
    adjusted.engineCpu = engineLoaded;
    std::printf("64 cameras %dx%d at %d fps recording for %d s each run\n", kWidth, kHeight, kFps, seconds);
    Print("recording alone (main road)", alone, seconds);
    Print("recording + alarms", adjusted, seconds);
    const double added = alone.engineCpu > 0 ? (engineLoaded - alone.engineCpu) * 100.0 / alone.engineCpu : 0;
    std::printf("alarm pulses: %.1f per second; the alarm path adds %.1f %% engine CPU\n",
                pulses / loadSeconds, added);
    std::printf("alarm to relay: %zu probes, median %.1f ms, p99 %.1f ms, max %.1f ms, %ld missed\n",
                latencies.size(), at(0.5), at(0.99), latencies.empty() ? 0.0 : latencies.back(), missed);
    return 0;
}
