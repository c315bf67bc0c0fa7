// devsim: one simulated network video recorder per process.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "tools/devsim/discovery.h"
#include "tools/devsim/simulator.h"
#include "sdk/ombra/net_io.h"

namespace {

// Printed by --help. The ranges quoted here are enforced separately by the IntArg calls in main,
// and the commands by Simulator::Command, so a change to an option or a command has to be made in
// both places.
const char kHelp[] =
    "Usage: devsim [options]\n"
    "Simulates one network video recorder that speaks the device protocol, for the demo and the\n"
    "end-to-end tests. Run one process per device, each on its own loopback address.\n"
    "\n"
    "Options:\n"
    "  --address A        address to serve on (default 127.0.0.2)\n"
    "  --port P           protocol port (default 8000; 0 picks a free port and prints it)\n"
    "  --channels N       video channels, 1..16 (default 4)\n"
    "  --type T           device type reported at login (default 41; 253 is refused by the station)\n"
    "  --inputs N         alarm inputs (default 4)\n"
    "  --outputs N        alarm outputs / relays (default 2)\n"
    "  --accounts LIST    accepted accounts as user:password[,user:password...]\n"
    "                     (default admin:12345; also read from DEVSIM_ACCOUNTS)\n"
    "  --serial TEXT      serial number text (default SIM-<address>)\n"
    "  --fps N            frames per second of every stream (default 25)\n"
    "  --ip-server A[:P]  announce the device (address, serial, port) to the IP server at A,\n"
    "                     port P (default 7070), at start and every 185 s\n"
    "  --discovery-port P answer discovery on UDP P (every address) with the serial, MAC, address,\n"
    "                     mask, type, port and channel count, and take a new address, mask and port\n"
    "                     by MAC from a change authenticated with the admin password; the device\n"
    "                     then serves at the new address\n"
    "  --announce-channels N  the channel count discovery answers with (0..4294967295), whatever\n"
    "                     the device has\n"
    "  --control-port P   also accept the commands below on TCP P of the same address, one per line\n"
    "  --help             this text\n"
    "\n"
    "Once the device, discovery and control ports all take connections it prints \"listening\".\n"
    "\n"
    "Behaviour: both login forms (plain and challenge), live streams over TCP with the 40-byte\n"
    "stream header and a frame per group (a key frame at start, every I-frame interval of the\n"
    "compression settings and on request), the alarm channel, configuration blocks starting\n"
    "from the defaults for a device that was never configured, PTZ and relay state, JPEG\n"
    "capture, voice talk (silence), reboot and firmware upgrade. The video is H.264 in the\n"
    "private system stream (type 1), at the main-stream resolution of the compression settings\n"
    "and CIF for the sub stream: a two-second loop per picture size, encoded once at start and\n"
    "replayed with fresh frame numbers and time stamps, so that many channels cost little CPU.\n"
    "\n"
    "Commands (stdin or the control port):\n"
    "  alarm input|videoloss|motion|tamper N on|off\n"
    "                     start or end an alarm (N counts from 1). An active alarm is reported\n"
    "                     every second on every alarm channel, when the input's or channel's\n"
    "                     settings enable it and ask for upload to the alarm host.\n"
    "  pulse              report the active alarms now rather than at the next second\n"
    "  drop               close every connection at once\n"
    "  stall on|off       keep live connections open but send no video\n"
    "  refuse-login on|off  refuse every login (user or password refused)\n"
    "  reboot S           drop every connection and session; refuse connections for S seconds\n"
    "  upgrade ok|rejected|language|break  result of the next firmware upgrade\n"
    "  upgrade-delay MS   time the device takes to apply a received firmware file\n"
    "  block C N          configuration block of get command C, index N, in hex\n"
    "  block-set C N HEX  replaces that block (same size)\n"
    "  unsupported C on|off  answers get/set of block C as unknown\n"
    "  status             one line of state\n";

// Set by the signal handler and tested by both the main loop and ControlServer, whose waits for
// input are cut to 200 ms so that they notice it soon.
std::atomic<bool> g_quit{false};
// Only stores the flag: a signal can interrupt the program anywhere, so stopping the device and
// joining threads is left to the end of main.
void OnSignal(int) {
    g_quit = true;
}

// Accepts a whole decimal number only: strtol must stop at the terminator, so "12x" is refused.
// The range is tested while the value is still a long, before the narrowing to int. A bad value
// ends the process with code 2, so callers need no error path.
int IntArg(const char* v, int lo, int hi, const char* name) {
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (!end || *end || n < lo || n > hi) {
        std::fprintf(stderr, "devsim: %s must be %d..%d\n", name, lo, hi);
        std::exit(2);
    }
    return int(n);
}

// Takes the listener by value, so the socket lives as long as this thread. One client is served at
// a time; the next is accepted once the current one closes or fails. Commands go through the same
// Simulator::Command as those from stdin, one reply line for each.
void ControlServer(devsim::Simulator& sim, ombra_net::Socket listener) {
    while (!g_quit) {
        ombra_net::Socket c = ombra_net::Accept(listener, 200);
        if (!c.Valid())
            continue;
        // A new client starts with an empty line, so a command left unfinished by the previous one
        // cannot run into its first.
        std::string line;
        char ch;
        while (!g_quit) {
            int r = ombra_net::WaitReadable(c.Fd(), 200);
            if (r < 0)
                break;
            if (r == 0)
                continue;
            // One byte per read leaves the rest in the socket, where the next WaitReadable still
            // sees it; bytes kept in a local buffer would not make the descriptor readable.
            if (::read(c.Fd(), &ch, 1) != 1)
                break;
            if (ch == '\n') {
                std::string reply = sim.Command(line) + "\n";
                if (!ombra_net::SendAll(c.Fd(), reply.data(), reply.size()))
                    break;
                line.clear();
            } else if (ch != '\r' && line.size() < 256) {
                // A carriage return is dropped, so lines ending in CR LF work too. Characters
                // beyond the first 256 of a line are discarded, which bounds the memory a line
                // takes.
                line.push_back(ch);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    devsim::SimConfig cfg;
    // -1 means that the option was not given. 0 cannot serve for that here, since it is a real
    // value that asks for a free control port.
    int controlPort = -1;
    int discoveryPort = -1;
    // The option's value is masked to 32 bits, so it lies in 0..4294967295 and cannot be mistaken
    // for this -1.
    long long announcedChannels = -1;
    // The environment is read before the command line, and ParseAccounts empties the list first,
    // so --accounts replaces these accounts rather than adding to them.
    if (const char* env = std::getenv("DEVSIM_ACCOUNTS")) {
        if (!devsim::ParseAccounts(env, cfg.accounts)) {
            std::fprintf(stderr, "devsim: DEVSIM_ACCOUNTS must be user:password[,...]\n");
            return 2;
        }
    }
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        // From here on an option takes exactly one value, which is consumed by advancing i. An
        // unknown name in last place is therefore reported as lacking a value.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "devsim: %s needs a value (see --help)\n", a.c_str());
            return 2;
        }
        const char* v = argv[++i];
        if (a == "--address")
            cfg.address = v;
        else if (a == "--port")
            cfg.port = std::uint16_t(IntArg(v, 0, 65535, "--port"));
        else if (a == "--channels")
            cfg.channels = IntArg(v, 1, 16, "--channels");
        else if (a == "--type")
            cfg.deviceType = IntArg(v, 0, 255, "--type");
        else if (a == "--inputs")
            cfg.alarmInputs = IntArg(v, 0, 96, "--inputs");
        else if (a == "--outputs")
            cfg.alarmOutputs = IntArg(v, 0, 96, "--outputs");
        else if (a == "--serial")
            cfg.serial = v;
        else if (a == "--fps")
            cfg.frameRate = IntArg(v, 1, 30, "--fps");
        else if (a == "--ip-server") {
            std::string host = v;
            std::size_t colon = host.find(':');
            if (colon != std::string::npos) {
                cfg.ipServerPort =
                    std::uint16_t(IntArg(host.substr(colon + 1).c_str(), 1, 65535, "--ip-server port"));
                host.resize(colon);
            }
            // The parsed number serves only as a check; the text is kept, and RegisterOnce parses
            // it again at each registration.
            std::uint32_t ip;
            if (!ombra_net::ParseIPv4(host, ip)) {
                std::fprintf(stderr, "devsim: --ip-server needs a dotted address\n");
                return 2;
            }
            cfg.ipServer = host;
        } else if (a == "--discovery-port")
            discoveryPort = IntArg(v, 1, 65535, "--discovery-port");
        else if (a == "--announce-channels")
            announcedChannels = std::strtoll(v, nullptr, 10) & 0xFFFFFFFFLL;
        else if (a == "--control-port")
            controlPort = IntArg(v, 0, 65535, "--control-port");
        else if (a == "--accounts") {
            if (!devsim::ParseAccounts(v, cfg.accounts)) {
                std::fprintf(stderr, "devsim: --accounts must be user:password[,...]\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "devsim: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    std::uint32_t ip;
    if (!ombra_net::ParseIPv4(cfg.address, ip)) {
        std::fprintf(stderr, "devsim: bad address %s\n", cfg.address.c_str());
        return 2;
    }
    // Installed before the device starts: a signal that arrives while the video is being encoded
    // is remembered, and the main loop then ends at its first test.
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    // Without this, writing to a connection that the peer has closed would kill the process; with
    // it the write just fails.
    signal(SIGPIPE, SIG_IGN);
    devsim::Simulator sim(cfg);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("serving %s:%u channels %d\n", cfg.address.c_str(), sim.Port(), sim.Config().channels);
    // Output to a pipe is buffered in blocks, so a starter reading it would not see the line
    // without the flush.
    std::fflush(stdout);
    std::unique_ptr<devsim::Simulator> moved; // the device after a change of address by discovery
    // Declared after sim and moved, which StartDiscovery receives by reference: locals are
    // destroyed in reverse order, so on an early return the responder goes before the devices it
    // works on.
    std::unique_ptr<devsim::DiscoveryResponder> discovery;
    if (discoveryPort > 0) {
        discovery = devsim::StartDiscovery(sim, moved, std::uint16_t(discoveryPort), announcedChannels);
        if (!discovery)
            return 1;
    }
    // A joinable std::thread must not be destroyed, so once it has started no early return may
    // follow; the way out leads through the join at the end.
    std::thread control;
    if (controlPort >= 0) {
        std::uint16_t bound = 0;
        ombra_net::Socket listener = ombra_net::Listen(cfg.address, std::uint16_t(controlPort), bound);
        if (!listener.Valid()) {
            std::fprintf(stderr, "devsim: cannot listen for control on %s:%d\n", cfg.address.c_str(),
                         controlPort);
            sim.Stop();
            return 1;
        }
        std::printf("control %s:%u\n", cfg.address.c_str(), bound);
        control = std::thread(ControlServer, std::ref(sim), std::move(listener));
    }
    // Every port of the device takes connections now: starters wait for this line rather than a
    // fixed time (encoding the video loops at start takes long on a busy machine).
    std::printf("listening\n");
    std::fflush(stdout);
    std::string line;
    bool stdinOpen = true;
    while (!g_quit) {
        // The end of stdin does not end the device, which serves on until a signal. The descriptor
        // is no longer polled, since at end of input it reports ready at once and the loop would
        // spin.
        if (!stdinOpen) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        if (!std::getline(std::cin, line)) {
            stdinOpen = false;
            continue;
        }
        if (!line.empty())
            std::printf("%s\n", sim.Command(line).c_str());
        std::fflush(stdout);
    }
    // Discovery stops first because a change of address makes it fill moved; only then is it
    // settled which devices need stopping. The control thread may call sim.Command until it sees
    // g_quit, so sim has to exist until the join.
    if (discovery)
        discovery->Stop();
    if (moved)
        moved->Stop();
    sim.Stop();
    if (control.joinable())
        control.join();
    return 0;
}
