// Shared by the parts of the device network SDK: the error of the calling thread, the settings,
// the login sessions, the handle tables and the request helpers every call goes through.
#pragma once

#include "sdk/ombra/ombra_sdk.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "relogin_pace.h"
#include "sdk/ombra/net_io.h"
#include "server/protocol/net_protocol.h"

namespace ombra_sdk {

using namespace netproto;
using ombra_net::Socket;
using Clock = std::chrono::steady_clock;

constexpr int kRealPlayHandles = 128;
constexpr int kAlarmHandleBase = 1000;
constexpr int kVoiceHandleBase = 3000;
constexpr int kAnswerWaitMs = 10000;
constexpr int kLiveKeepAliveMs = 4000;     // the device ends a stream after 10 s of silence
constexpr int kAlarmSilenceMs = 12000;     // the device sends {8, 2} every 4 s
constexpr int kSessionKeepAliveMs = 60000; // the device ends a session 300..600 s after the last
constexpr std::size_t kMaxPicture = 3840000;

// The last error of the calling thread. SetError sets it and returns 0.
extern thread_local std::uint32_t t_lastError;
int SetError(std::uint32_t e);
std::uint32_t ErrorForStatus(DWORD st);

// Interruptible sleep shared by the worker threads.
struct Stopper {
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
    // False when stopped during the wait.
    bool Sleep(int ms) {
        std::unique_lock lk(m);
        return !cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return stop; });
    }
    void Set() {
        {
            std::lock_guard lk(m);
            stop = true;
        }
        cv.notify_all();
    }
    // As Sleep, but a Wake during the wait (or since the last one) ends it early.
    bool SleepOrWake(int ms) {
        std::unique_lock lk(m);
        cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return stop || woken; });
        woken = false;
        return !stop;
    }
    void Wake() {
        {
            std::lock_guard lk(m);
            woken = true;
        }
        cv.notify_all();
    }
    bool woken = false;
    bool Stopped() {
        std::lock_guard lk(m);
        return stop;
    }
};

void JoinOrDetach(std::thread& t);

struct Globals {
    std::mutex m;
    bool initialised = false;
    int connectMs = 5000;
    int connectTries = 3;
    int reconnectMs = 5000;
    bool reconnect = true;
    OMBRA_MessageCallback messageCb = nullptr;
    OMBRA_ExceptionCallback exceptionCb = nullptr;
    void* exceptionUser = nullptr;
    int nextLogin = 0;
    int nextAlarm = kAlarmHandleBase;
    int nextVoice = kVoiceHandleBase;
    int nextUpgrade = 0;
};

extern Globals g;

void RaiseException(DWORD type, int login, int handle);

struct Login {
    int id = -1;
    std::string address;
    std::uint16_t port = 0;
    std::string user, password;
    std::mutex m; // guards userId, info, clientIp and serialises re-logins
    DWORD userId = 0;
    DWORD clientIp = 0;
    OMBRA_DEVICE_INFO info{};
    std::atomic<int> alarmHandle{-1};
    // The device answered "not logged in" and the session is not renewed yet: no request goes out
    // with the old number before a login succeeds.
    bool lost = false;
    // The pauses between refused re-logins (under m).
    ReloginPace pace;
    // The device said its refusal of the stored name and password on a re-login is final (the
    // account was deleted): no further attempt is made with them.
    std::atomic<bool> refused{false};
    Stopper stopper;
    std::thread keeper;

    DWORD UserId() {
        std::lock_guard lk(m);
        return userId;
    }
    DWORD ClientIp() {
        std::lock_guard lk(m);
        return clientIp;
    }
    bool Lost() {
        std::lock_guard lk(m);
        return lost;
    }
    int FirstChannel() {
        std::lock_guard lk(m);
        return info.firstChannel;
    }
    // The 1-based channel of the wire from the SDK's device channel.
    DWORD WireChannel(int channel) {
        int first = FirstChannel();
        return DWORD(channel - first + 1);
    }
};

// Set on the reconnecting worker threads: their connects make one short try, so that stopping a
// stream or a channel during an outage does not wait for the caller's full connect time.
extern thread_local bool t_backgroundConnect;

// The login exchange on a fresh connection. Returns 0 or an SDK error; `final` (when given) tells
// whether the device said a refusal is final (the account is gone).
std::uint32_t DoLogin(const std::string& address, std::uint16_t port, const std::string& user,
                      const std::string& password, DWORD& userId, DWORD& clientIp, OMBRA_DEVICE_INFO& info,
                      bool* final = nullptr);
// Milliseconds of the steady clock.
std::int64_t NowMs();
bool ReconnectEnabled();
int ReconnectMs();

using RequestBuilder = std::function<std::vector<BYTE>(DWORD userId, DWORD clientIp)>;

// Connects, sends the request built for the current session and reads the first 16 bytes of the
// answer. A "not logged in" status renews the session once and repeats. Returns 0 or an SDK error.
std::uint32_t Open(Login& l, const RequestBuilder& build, Socket& out, BYTE* head16);
// One request and its whole answer (head included) in `answer`; answers longer than maxAnswer
// are refused. Returns the status, or 0 with the error set.
DWORD Exchange(Login& l, const RequestBuilder& build, std::vector<BYTE>& answer,
               std::size_t maxAnswer = 2048);
bool ShortCommand(Login& l, DWORD command, std::vector<DWORD> words);
// A request whose answer is a short answer after which the connection stays open.
std::uint32_t OpenHeld(Login& l, const RequestBuilder& build, Socket& out);

struct RealPlay {
    int handle = -1;
    std::shared_ptr<Login> login;
    DWORD channel = 0; // wire, 1-based
    bool sub = false;
    bool udp = false;
    Socket udpSock; // UDP data socket of a UDP stream (owned by the stream's thread once it runs)
    std::recursive_mutex cbMutex; // held while a callback runs: one call at a time per handle
    OMBRA_RealDataCallback cb = nullptr;
    void* user = nullptr;
    BYTE header[kStreamHeaderSize] = {};
    bool headerPending = false;
    std::mutex sockMutex;
    Socket sock;
    Stopper stopper;
    std::thread thread;
    // Sends the stream's keep-alives: a callback that takes its time (the caller's own wait) holds the
    // receiving thread, never the keep-alives, so the device does not end the stream meanwhile.
    std::thread keepAlive;
    // The gap between frames, in seconds, the caller says the camera is set to (see StallWatch).
    std::atomic<LONG> frameInterval{0};
    std::atomic<std::uint32_t> effect{0x05050505}; // brightness, contrast, saturation, hue levels 1..10

    void Deliver(DWORD type, BYTE* data, std::size_t size) {
        std::lock_guard lk(cbMutex);
        if (!cb)
            return;
        if (headerPending) {
            headerPending = false;
            cb(handle, OMBRA_DATA_HEADER, header, kStreamHeaderSize, user);
        }
        if (data)
            cb(handle, type, data, DWORD(size), user);
    }
};

struct AlarmChan {
    int handle = -1;
    std::shared_ptr<Login> login;
    std::mutex sockMutex;
    Socket sock;
    Stopper stopper;
    std::thread thread;
};

struct VoiceTalk {
    int handle = -1;
    std::shared_ptr<Login> login;
    Socket sock;
    Stopper stopper;
    std::thread thread;
    // Set: the caller codes the audio; the device's frames go to the callback and the caller's go
    // out through OMBRA_VoiceComSendData. Null: the talk sends silence and drops what arrives.
    OMBRA_VoiceDataCallback callback = nullptr;
    uint32_t user = 0;
    std::mutex sendMutex;
};

struct Upgrade {
    int handle = -1;
    std::shared_ptr<Login> login;
    std::string file;
    std::atomic<int> state{OMBRA_UPGRADE_RUNNING};
    Stopper stopper;
    std::thread thread;
};

struct Tables {
    std::mutex m;
    std::map<int, std::shared_ptr<Login>> logins;
    std::shared_ptr<RealPlay> plays[kRealPlayHandles];
    std::map<int, std::shared_ptr<AlarmChan>> alarms;
    std::map<int, std::shared_ptr<VoiceTalk>> voices;
    std::map<int, std::shared_ptr<Upgrade>> upgrades;
};

extern Tables t;

// The login or live stream of a handle; null (and the error set) when it is unknown.
std::shared_ptr<Login> FindLogin(int id);
std::shared_ptr<RealPlay> FindPlay(int h);

// The item of a handle, left in its table; null (and the error set) when it is unknown.
template <class T> std::shared_ptr<T> Lookup(std::map<int, std::shared_ptr<T>>& table, int handle) {
    std::lock_guard lk(t.m);
    auto it = table.find(handle);
    if (it == table.end()) {
        SetError(OMBRA_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

// Removes a handle from its table; null (and the error set) when it is unknown.
template <class T> std::shared_ptr<T> Take(std::map<int, std::shared_ptr<T>>& table, int handle) {
    std::lock_guard lk(t.m);
    auto it = table.find(handle);
    if (it == table.end()) {
        SetError(OMBRA_INVALID_HANDLE);
        return nullptr;
    }
    auto item = it->second;
    table.erase(it);
    return item;
}

// Gives an item the next handle of its range and enters it in its table.
template <class T>
int Register(std::map<int, std::shared_ptr<T>>& table, int& next, int first, int end,
             const std::shared_ptr<T>& item) {
    std::lock_guard lk(t.m);
    std::lock_guard gl(g.m);
    item->handle = next;
    next = next + 1 >= end ? first : next + 1;
    table[item->handle] = item;
    return item->handle;
}

// False (and the error set) before OMBRA_Init.
bool Initialised();

// Each stops its worker thread and waits for it.
void StopPlay(const std::shared_ptr<RealPlay>& rp);
void StopAlarm(const std::shared_ptr<AlarmChan>& ac);
void StopVoice(const std::shared_ptr<VoiceTalk>& vt);
void StopUpgrade(const std::shared_ptr<Upgrade>& up);
// Ends every search, playback and download (OMBRA_Cleanup).
void StopTransfers();

} // namespace ombra_sdk
