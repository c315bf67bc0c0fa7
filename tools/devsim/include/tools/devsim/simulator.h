// A network video recorder that serves the device protocol on one address and port: logins in both
// forms, live streams, alarm channel, configuration blocks, PTZ and relay state, capture, voice
// talk, reboot and upgrade, with injectable alarms and faults.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace devsim {

struct Account {
    std::string user;
    std::string password;
};

struct SimConfig {
    std::string address = "127.0.0.2";
    std::uint16_t port = 8000; // 0 picks a free port (kept across Stop/Start)
    int channels = 4;          // 1..16
    int deviceType = 41;       // not 253, which is the station itself
    int alarmInputs = 4;
    int alarmOutputs = 2;
    std::vector<Account> accounts{{"admin", "12345"}};
    std::string serial; // empty: derived from the address
    int frameRate = 25;
    // IP server to announce the device to (address, port and serial as identity) at start and then
    // every registerIntervalMs; empty: none.
    std::string ipServer;
    std::uint16_t ipServerPort = 7070;
    int registerIntervalMs = 185000;
};

// Parses "user:password,user2:password2". False when an entry has no ':' or an empty name.
bool ParseAccounts(const std::string& text, std::vector<Account>& out);

enum class UpgradeOutcome { Ok, Rejected, LanguageMismatch, ConnectionBreak };

class Simulator {
public:
    explicit Simulator(SimConfig config);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds and starts serving. Sessions start empty, as after a power cycle.
    bool Start(std::string* error = nullptr);
    // Closes every connection and stops serving.
    void Stop();
    std::uint16_t Port() const;
    const SimConfig& Config() const;

    // Alarm sources. type 0: alarm input `index` (0-based); 2 video loss, 3 motion, 6 tamper: channel
    // `index` (0-based). While active the alarm is reported every second on every alarm channel (when
    // the source's configuration enables it and asks for upload).
    void SetAlarm(int type, int index, bool active);
    // Reports the active alarms now instead of at the next second (the second count starts again).
    void PulseAlarms();
    // Switches output `index` (0..31) as the device itself does (a local alarm, its own panel), also
    // while the simulator is stopped: it keeps its outputs across Stop and Start.
    void SetAlarmOutput(int index, bool on);
    // Faults.
    void DropConnections();
    void SetStall(bool stalled);
    // While on, a live request is taken and left unanswered (a device that accepts the stream
    // connection and stays silent) until it is turned off, the device stops or the client gives up.
    void SetHoldLive(bool hold);
    // Live requests held unanswered now, their clients still waiting.
    int HeldLiveRequests() const;
    void SetRefuseLogin(bool refuse);
    // While on, every login is refused as final, as a station refuses the last password of an
    // account it deleted ("account gone").
    void SetAccountGone(bool gone);
    // Logins refused for their name or password (or SetRefuseLogin) since the start.
    int LoginsRefused() const;
    // Configuration reads are answered with an error, as when a read times out.
    void SetRefuseConfigReads(bool refuse);
    void Reboot(int downMs);
    // A configuration block by its get command and index (channel from 1, or 0): a copy, empty when
    // there is none; replaced whole by one of the same size.
    std::vector<std::uint8_t> ConfigBlock(std::uint32_t getCommand, int index) const;
    bool SetConfigBlock(std::uint32_t getCommand, int index, const std::vector<std::uint8_t>& block);
    // Gets and sets of a block answered as by a device that does not know it.
    void SetConfigUnsupported(std::uint32_t getCommand, bool unsupported);
    void SetUpgradeOutcome(UpgradeOutcome outcome);
    // How long the device applies a received firmware file before it answers (default 0).
    void SetUpgradeDelay(int milliseconds);
    // The firmware transfer in progress or last made: bytes received of the announced total, and
    // the number of files taken since the start.
    struct UpgradeProgress {
        std::uint32_t received = 0, total = 0;
        int applied = 0;
    };
    UpgradeProgress GetUpgradeProgress() const;

    // State for tests and the status command.
    std::uint32_t AlarmOutputBits() const;
    int LiveClients() const;
    // Keep-alives received on live streams since the start.
    int LiveKeepAlives() const;
    // Logins in force: sessions not ended by a logout.
    int Sessions() const;
    // The alarm channels open to it.
    int AlarmClients() const;
    std::string LastPtz(int channel0) const;
    // The channel's PTZ requests in arrival order (the last kPtzLogLength), each as LastPtz words it.
    static constexpr std::size_t kPtzLogLength = 4096;
    std::vector<std::string> PtzLog(int channel0) const;
    void ClearPtzLog();
    // The payloads (80 coded bytes each) of the voice talk frames heard so far; each is sent back.
    std::vector<std::vector<std::uint8_t>> VoiceHeard() const;
    // Outcome of the last IP-server registration: 0 none yet, 1 accepted, 2 failed or refused.
    int RegistrationStatus() const;

    // One text command (see --help); returns the reply line.
    std::string Command(const std::string& line);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace devsim
