// CNetServer: the remote access server. Remote clients speak the device protocol on TCP: one request
// per connection, each checked against a login session and the account's rights, except the live
// stream requests, whose connections carry the stream afterwards.
#pragma once

#include "core/lock.h"
#include "server/pool_share.h"
#include "server/protocol/login_guard.h"
#include "server/protocol/net_protocol.h"
#include "platform/win32/win32.h"
#include "platform/net/server.h"
#include "platform/net/winsock_peer.h"
#include "platform/win32/winsock.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CNetLiveChannel;
class CDiskClass;
class CVykAudioTalk;
struct CompressInfo;
struct StoreSegment;

// The 0-based channel of a channel command (word 8 is 1-based); any word gives a value, the
// out-of-range ones negative or past the channels.
inline int ChannelIndex(const netproto::NetRequest& request) {
    return static_cast<int>(request.Channel() - 1u);
}

enum { NET_SESSIONS = 128, NET_MAX_CHANNELS = 64, NET_CHANNEL_SLOTS = 6 };

struct NetSession {
    BYTE inUse = 0;
    DWORD number = 0; // the session number given at login (see NewSession)
    DWORD ended = 0;  // the number of the session that last ended in this slot
    BYTE repackage = 0;
    LONG keepAlive = 0;
    LONG accountId = -1; // -1 until login and after the session ends: no rights
    char userName[64]{};
    DWORD peer = 0;        // the socket peer the session logged in from (network byte order)
    ULONGLONG lastUse = 0; // tick of its login or its last request
    bool administrator = false;
};
// Sessions one account holds at once; a further login of it takes over its least recently used one.
constexpr int NET_SESSIONS_PER_ACCOUNT = 32;
// Sessions that operators' accounts together leave to administrators.
constexpr int NET_ADMIN_SESSIONS = 16;

struct NetLiveClient {
    LONG channel = -1;
    BYTE slot = 255;
    BYTE repackage = 0;
    BYTE sendFailed = 0;
    SOCKET dataSocket = INVALID_SOCKET; // UDP socket; INVALID_SOCKET free, 0 taken (TCP or being set up)
    SOCKET requestSocket = INVALID_SOCKET;
    LONG transport = 0;   // 0 TCP, 1 UDP
    DWORD clientAddr = 0; // the socket peer (host order)
    std::atomic<LONG> stop{0};
    LONG mainStream = 1;
    std::atomic<LONG> udpClosed{0};
    DWORD userId = 0; // the session the stream was started for, and the peer it logged in from
    DWORD sessionPeer = 0;
};

struct NetChannelState {
    LONG count = 0;
    BYTE slots = 0;
    DWORD peer[NET_CHANNEL_SLOTS]{};
    DWORD stated[NET_CHANNEL_SLOTS]{};
    netsrv::PoolHolder holder[NET_CHANNEL_SLOTS]{};
    BYTE extra[NET_CHANNEL_SLOTS][6]{};
    LiveLock lock;
};

// One entry of the connection list: the client's address (host order) and channel.
struct NetClientInfo {
    DWORD addr;
    BYTE channel;
    BYTE flag;
};

class CNetServer {
public:
    CNetServer();
    ~CNetServer();
    CNetServer(const CNetServer&) = delete;
    CNetServer& operator=(const CNetServer&) = delete;

    void SetChannelCount(int count);
    void SetMaxConnections(int count);
    // Dotted address the listener binds (empty: every local address); before Start.
    void SetListenAddress(const char* address);
    [[nodiscard]] BOOL Start(int port, int unused = 80);
    BOOL Stop();
    int Port() const { return m_port; }

    // Connection manager.
    int GetClientList(std::list<NetClientInfo>* list);
    int GetLinkCount();
    // Connections being served (their requests read, answered or drained).
    int Connections() const { return m_server.Connections(); }
    // Transfer requests waiting for a place.
    int TransferWaits() const { return m_transferWaits; }
    // Blacklist values are IPv4 addresses in network byte order, as a socket address holds them.
    int SetBlackList(const std::vector<DWORD>& list);
    int GetBlackList(std::vector<DWORD>& list);
    int ClearBlackList();
    int AddToBlackList(DWORD address);
    int RemoveFromBlackList(DWORD address);
    bool IsBlackListed(DWORD address);

    // Sessions. A session number (the protocol's user id) names one login: 31 bits from the system's
    // random source, at least kLowestNumber (so never 0x10000 + slot, the numbers of earlier
    // versions), and none that a slot holds or last ended with; a map gives its slot. A number from
    // before a restart or of a session that ended answers "not logged in". Every request that names
    // a number which is no live session of its address counts as a wrong number of the address (the
    // login guard's WrongNumber, apart from its logins): beyond a few, the address's requests that
    // name a number are refused unchecked ("not logged in") while its back-off runs; an address that
    // holds a session is counted even when the guard's table is full. NewSession
    // returns -1 when every session is taken, kNoRandom when the random source fails.
    static constexpr DWORD kLowestNumber = 0x800000;
    static constexpr LONG kNoRandom = -2;
    LONG NewSession(LONG accountId, const char* name, BYTE repackage, DWORD peer, bool administrator = false);
    // The random source of the session numbers (default: the system's), for tests.
    void SetSessionRandom(netproto::LoginGuard::RandomSource random);
    // Whether a request's user id may be a session number at all (others are dropped unanswered).
    static bool SessionNumberShape(DWORD userId) {
        return userId >= netproto::kFirstUserId && userId <= 0x7FFFFFFFu;
    }
    // The number of the session in a slot, 0 when the slot is free (tests and fuzzing).
    DWORD SessionNumber(int slot);
    bool EndSession(DWORD userId, DWORD peer);
    void EndAllSessions();
    bool KeepSession(DWORD userId, DWORD peer);
    // The account of a live session logged in from `peer`, else -1.
    LONG SessionAccount(DWORD userId, DWORD peer);
    // SessionAccount for a request: a number that is no live session of the address counts as a
    // wrong number of the address, and while the address's back-off for wrong numbers runs no
    // number of it is looked up (-1).
    LONG RequestAccount(DWORD userId, DWORD peer);
    // The session still exists and its account still holds the right (type, number): what a stream
    // or transfer checks as it goes.
    bool StillAllowed(DWORD userId, DWORD peer, int type, int number);
    static constexpr DWORD kSessionCheckMs = 500;
    // Who holds the places the session takes in the shared pools (account -1 when it is no session).
    netsrv::PoolHolder SessionHolder(DWORD userId, DWORD peer);
    // The shares of a channel's live places and of the transfers (playback and download). A transfer
    // holds one of the store's read sessions, so the transfers are as many as the store has (16
    // while it tells none).
    static constexpr netsrv::PoolShare kLiveShare{NET_CHANNEL_SLOTS, 4, 3, 1};
    static netsrv::PoolShare TransferShare(DWORD readSessions);
    // How long a transfer request waits for a place while its own session holds one: a client that
    // stops a playback and starts the next at once finds the old transfer still winding down.
    static constexpr DWORD kTransferPlaceWaitMs = 3000;
    // Whether the session asked at login for repackaged live streams.
    bool SessionRepackages(DWORD userId, DWORD peer);
    // The account and user name of a live session logged in from `peer`; false when there is none.
    bool SessionUser(DWORD userId, DWORD peer, LONG* account, char (&name)[64]);
    // One round of the sweep: sessions without a keep-alive since the last round end.
    void SweepSessions();

    // Settings (read from the program's settings at construction).
    void SetPlainLoginAllowed(bool allowed) { m_plainLogin = allowed; }
    // NetconnectEnable of the Net settings: non-zero refuses every connection. Start takes the
    // stored value; whoever changes the setting afterwards tells the server.
    void SetNetconnectEnable(BYTE refuse) { m_refuseAll = refuse != 0; }
    void SetConnectionLimit(int total, int perPeer);
    // The login policy (default: the process's remote one, which the server's constructor gives its
    // refusal log). Failed logins a peer may make before each further one waits out a back-off.
    void SetLoginGuard(netproto::LoginGuard* guard) { m_loginGuard = guard; }
    void SetLoginBackoff(int freeFailures) { m_loginGuard.load()->SetFreeFailures(freeFailures); }
    void SetSweepInterval(DWORD milliseconds) { m_sweepMs = milliseconds; }
    // Silence that ends a voice talk (10 s).
    void SetVoiceIdleTimeout(DWORD milliseconds) { m_talkIdleMs = milliseconds; }
    // The live view's PTZ panel: gets the PTZ messages 1131, 1132 and 1133 (wparam, lparam) to post to
    // its window. Without one the server performs them on the channel's device itself.
    typedef void (*PtzPanelSink)(UINT message, DWORD wparam, DWORD lparam);
    void SetPtzPanel(PtzPanelSink sink) { m_ptzPanel = sink; }
    // The record store that searches, playback and download read (Start takes the engine's).
    void SetRecordStore(CDiskClass* store) { m_store = store; }

    [[nodiscard]] static int SendShortAnswer(SOCKET s, DWORD status);
    // `count` bytes within `seconds` in all (not per piece); the count received.
    [[nodiscard]] static int RecvTimed(SOCKET s, char* buffer, int count, int seconds);
    // A new connection's first byte is due within this.
    static constexpr int kFirstByteMs = 2000;
    // The UDP data port offset of a port.
    int UdpPortOffset(int port, int channel1) const { return port - m_port - 6 * channel1 - 200; }

    // What a handler returns when another thread owns the connection's socket from now on; any other
    // value makes the dispatcher close it.
    static constexpr int kHandedOver = -0x48414E44;
    // Runs one request (the dispatcher's work after the request was read): a test entry point too.
    // Returns what the dispatcher does next: kHandedOver the socket was handed over to live or
    // alarm threads, a positive value drain and close, anything else close at once.
    [[nodiscard]] int HandleRequest(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    // Serves one accepted connection on the calling thread, as a dispatcher thread would (the
    // connection is closed or handed to live threads afterwards).
    void ServeConnection(SOCKET s, const sockaddr_in& peer);

private:
    static DWORD WINAPI SweepThread(LPVOID parameter);
    static DWORD WINAPI LiveWatchThread(LPVOID parameter);
    static DWORD WINAPI LiveSendThread(LPVOID parameter);
    // Reads and runs one request; true when the caller is to close the socket, false when it was
    // handed over.
    bool DispatchClient(SOCKET s, const sockaddr_in& peer);
    void Drain(SOCKET s);
    // Marks the connection idle (it may make room for a new one) or busy.
    void SetIdle(SOCKET s, bool idle);
    void ThreadStarted();
    void ThreadEnded();
    void TrackSocket(SOCKET s, bool open);

    // Handlers: (socket, request, peer) -> kHandedOver, a positive value drains and closes, anything
    // else closes at once.
    [[nodiscard]] int OnLogin(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    [[nodiscard]] int OnLogout(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    [[nodiscard]] int OnKeepAlive(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    [[nodiscard]] int OnChannelInfo(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    [[nodiscard]] int OnLiveRequest(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer,
                                    int transport);
    [[nodiscard]] int OnMakeKeyFrame(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    [[nodiscard]] int OnCheckChannel(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    [[nodiscard]] int OnWorkStatus(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer,
                                   int size);
    // Alarm channel (net_alarm_channel.cpp): the connection stays open, owned by its keep-alive thread.
    [[nodiscard]] int OnAlarmChannel(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    static DWORD WINAPI AlarmChannelKeepAlive(LPVOID parameter);

    // Record search, playback and download.
    [[nodiscard]] int OnFileSearch(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer,
                                   bool newer);
    [[nodiscard]] int OnPlayByName(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    [[nodiscard]] int OnDownloadByTime(SOCKET s, const netproto::NetRequest& request,
                                       const sockaddr_in& peer);
    struct Transfer;
    class TransferPlace;
    enum class TransferEnd { Finished, Silent, ReadFailed };
    TransferEnd RunTransfer(SOCKET s, Transfer& t);
    // A place among the transfers for the session (false: its share is taken); given back by
    // EndTransfer. While the session itself holds a place, waits up to kTransferPlaceWaitMs for one.
    bool BeginTransfer(const netsrv::PoolHolder& holder);
    void EndTransfer(const netsrv::PoolHolder& holder);
    bool SlotValid(int index) const;

    // Control commands.
    [[nodiscard]] int OnCapturePicture(SOCKET s, const netproto::NetRequest& request,
                                       const sockaddr_in& peer);
    [[nodiscard]] int OnPtzControl(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer,
                                   bool newer);
    [[nodiscard]] int OnPtzSelZoom(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    [[nodiscard]] int OnManualRecord(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer,
                                     bool start);
    [[nodiscard]] int OnSetAlarmOut(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    [[nodiscard]] int OnGetAlarmOut(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    [[nodiscard]] int OnExitRequest(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    void PtzToPanel(UINT message, DWORD wparam, DWORD lparam);
    bool HasRight(const netproto::NetRequest& request, const sockaddr_in& peer, int type, int number);
    std::string SessionName(const netproto::NetRequest& request, const sockaddr_in& peer);

    // Configuration commands; false when the command is not one of them.
    [[nodiscard]] bool ConfigCommand(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer,
                                     int* result);
    [[nodiscard]] int OnGetDeviceInfo(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    [[nodiscard]] int OnGetVideoColor(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    [[nodiscard]] int OnSetVideoColor(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    [[nodiscard]] int OnGetChannelName(SOCKET s, const netproto::NetRequest& request,
                                       const sockaddr_in& peer);
    [[nodiscard]] int OnGetCompression(SOCKET s, const netproto::NetRequest& request,
                                       const sockaddr_in& peer);
    [[nodiscard]] int OnSetCompression(SOCKET s, const netproto::NetRequest& request,
                                       const sockaddr_in& peer);
    [[nodiscard]] int OnGetRecordSchedule(SOCKET s, const netproto::NetRequest& request,
                                          const sockaddr_in& peer);
    [[nodiscard]] int OnSetRecordSchedule(SOCKET s, const netproto::NetRequest& request,
                                          const sockaddr_in& peer);
    [[nodiscard]] int OnGetIpChannels(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    [[nodiscard]] int OnSetIpChannel(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    [[nodiscard]] int OnGetIpcProtocols(SOCKET s, const netproto::NetRequest& request,
                                        const sockaddr_in& peer);
    [[nodiscard]] bool StoreCompression(int channel, CompressInfo compress);
    static int CountPhysicalDisks();

    // Voice talk.
    [[nodiscard]] int OnVoiceTalk(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);
    static void OnVoiceTalkCapture(const BYTE* pcm, DWORD size, void* user);

    // Log search.
    [[nodiscard]] int OnLogSearch(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer,
                                  bool newer);
    [[nodiscard]] int OnLogSearchNext(SOCKET s, const netproto::NetRequest& request, const sockaddr_in& peer);

    // Login.
    DWORD PlainLogin(const netproto::NetLoginRequest& r, DWORD peer, netproto::NetLoginAnswer& answer);
    DWORD ChallengeLogin(SOCKET s, const netproto::NetLoginRequest& r, DWORD peer,
                         netproto::NetLoginAnswer& answer);
    void FillLoginAnswer(DWORD userId, bool challengeForm, netproto::NetLoginAnswer& answer);
    // count: the events the row stands for (PresetNum), -1 for one.
    static void LogRemote(LONG major, LONG sub, const char* user, DWORD peer, LONG device = -1,
                          LONG camera = -1, LONG count = -1);

    // Live clients.
    bool ChannelValid(int index) const;
    int TakeChannelSlot(int channel, DWORD peer, const netproto::NetRequest& request,
                        const netsrv::PoolHolder& holder);
    void GiveChannelSlot(int channel, int slot);
    NetLiveClient* TakeLiveClient(int channel, int slot, DWORD peer);
    void FreeLiveClient(NetLiveClient* client);
    // header: the stored 40-byte header of the client's stream, as the source sends it.
    void LiveSend(NetLiveClient* client, const BYTE* header);
    // The client's session still exists and still holds the preview right on its channel.
    bool LiveStillAllowed(const NetLiveClient* client);
    void LiveWatch(NetLiveClient* client);

    // The slot of the live session `userId` names, logged in from `peer` (0: any peer); -1 when
    // there is none. Under m_sessionLock.
    int LiveSlot(DWORD userId, DWORD peer) const;
    // Ends the session of a slot (its number is remembered as the slot's ended one). Under
    // m_sessionLock.
    void EndSlot(int slot);

    int m_channelCount = 0;
    NetSession m_sessions[NET_SESSIONS];
    std::map<DWORD, int> m_sessionSlots; // the live sessions' numbers and their slots; under m_sessionLock
    netproto::LoginGuard::RandomSource m_sessionRandom;
    std::unique_ptr<NetLiveClient[]> m_pNetConnects;
    int m_liveCount = 0;
    std::unique_ptr<NetChannelState[]> m_channels;
    std::string m_listenAddress;
    int m_port = 8000;
    int m_maxConnections = 128;
    std::atomic<bool> m_running{false};
    HANDLE m_sweepThread = nullptr;
    LiveLock m_sessionLock;
    LiveLock m_liveClientLock;
    HANDLE m_stopEvent = nullptr;
    LiveLock m_blackListLock;
    std::vector<DWORD> m_blackList;
    CDiskClass* m_store = nullptr;
    std::atomic<PtzPanelSink> m_ptzPanel{nullptr};
    std::unique_ptr<CVykAudioTalk> m_talk;
    std::atomic<SOCKET> m_talkSocket{INVALID_SOCKET}; // the one voice talk's connection, or none
    std::mutex m_transferLock;
    std::condition_variable m_transferEnded;
    std::vector<netsrv::PoolHolder> m_transfers; // the holders of the running transfers
    std::atomic<int> m_transferWaits{0};
    std::atomic<DWORD> m_talkIdleMs{10000};

    // Connection bookkeeping: the listener, open sockets (shut down by Stop), running threads
    // (joined by Stop) and the connections' caps, in all and per peer, are the accepting server's.
    net::Server m_server;
    int m_connLimit = 256;
    int m_peerLimit = 64;

    // Login settings and the failed-login back-off per peer.
    std::atomic<bool> m_plainLogin{false};
    std::atomic<bool> m_refuseAll{false};
    std::atomic<netproto::LoginGuard*> m_loginGuard{&netproto::RemoteLoginGuard()};
    DWORD m_sweepMs = 300000;
};

// The one server of the process (set by its constructor).
CNetServer* GetNetServer();

// An account whose remote logins wait after failures from any addresses: the operator's notice.
struct LoginBackOffNotice {
    std::string user;
    DWORD address = 0; // host byte order: the address of the last failure
    int failures = 0;
    unsigned waitSeconds = 0;
};
// Main-window message that tells of waiting back-off notices.
constexpr UINT kLoginBackOffMessage = 0x7F11;
// Keeps a notice for the main window (the oldest goes when 32 wait) and posts kLoginBackOffMessage.
void PostLoginBackOffNotice(const netproto::LoginGuard::BackOff& backOff);
// The notices waiting, oldest first; they are taken.
std::vector<LoginBackOffNotice> TakeLoginBackOffNotices();
