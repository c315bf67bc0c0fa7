// The exports, the player slots behind them and the manager of indices and client ports.
#include "media/client/StreamClient.h"

#include "port_pool.h"
#include "rtsp_session.h"
#include "trace.h"
#include "platform/win32/win32.h"
#include "platform/win32/winsock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace client {

// Appends the newline itself, because OutputDebugString writes the text as it is and consecutive
// traces would run together.
void Trace(const char* text) {
    std::string line = text;
    line += '\n';
    OutputDebugString(line.c_str());
}

void TraceNumber(unsigned value) {
    Trace(std::to_string(value).c_str());
}

// Fills the pool with every second port from `first` up to, but not including, `end`: Init(10000,
// 10200) queues 10000, 10002 and so on to 10198, 100 entries. The counter is wider than WORD, so a
// range ending near 65535 cannot wrap to 0 and loop forever.
void CPortPool::Init(WORD first, WORD end) {
    std::lock_guard<std::mutex> g(lock_);
    first_ = first;
    end_ = end;
    ports_.clear();
    for (unsigned p = first; p < end; p += 2)
        ports_.push_back(WORD(p));
}

// Returns 0 when no port is left, so callers must test for it. Ports leave at the front and come
// back at the back, so one just returned is reused after those already waiting.
WORD CPortPool::Take() {
    std::lock_guard<std::mutex> g(lock_);
    if (ports_.empty())
        return 0;
    const WORD port = ports_.front();
    ports_.pop_front();
    return port;
}

// A port must be given back once per Take: the queue is not searched for duplicates, and a second
// Give would let two takers hold the same port.
void CPortPool::Give(WORD port) {
    std::lock_guard<std::mutex> g(lock_);
    ports_.push_back(port);
}

size_t CPortPool::Size() const {
    std::lock_guard<std::mutex> g(lock_);
    return ports_.size();
}

// Constructed on first use and empty until CStreamClientMgr::Init fills it; before that Take
// returns 0.
CPortPool& ClientPorts() {
    static CPortPool pool;
    return pool;
}

namespace {

// A new player starts CLOSED, OpenURL moves it to OPENED, Play to PLAYING, and Pause and Resume
// switch between PLAYING and PAUSED. Stop and Destroy set CLOSED again just before they release
// the player, so an index that opened successfully needs a new CreatePlayer for its next address.
enum PlayerState { STATE_OPENED = 0, STATE_PLAYING = 1, STATE_PAUSED = 2, STATE_CLOSED = 3 };

constexpr int kCapacity = STREAM_MAX_PLAYERS;
constexpr WORD kBasePort = 10000;
constexpr size_t kMaxPath = 1023;
// Every request carries the address once; longer addresses would not leave room for the rest of
// the longest request in its 1024-byte buffer.
constexpr size_t kMaxAddress = 800;

// Keeps what CreatePlayer was given until OpenURL passes it on to a session. `lock` guards the
// fields that change later, above all `state` and `session`, and is taken after the export lock of
// the index.
struct CClientPlayer {
    HWND window = nullptr;
    StreamDataCallBack data = nullptr;
    IStreamSink* sink = nullptr;
    StreamMsgCallBack msg = nullptr;
    std::mutex lock;
    int index = -1;
    DWORD user = 0;
    // Ended through its own Stop or Destroy, after which the keep-alive thread frees it; the
    // pointer must then be cleared and not deleted.
    CRtspSession* session = nullptr;
    int state = STATE_CLOSED;
    BOOL useUdp = FALSE;
    // The path part of the address as OpenURL parsed it, which the picture and PTZ calls test for
    // a live stream.
    char path[kMaxPath + 1] = {};
};

// Owns the players and hands out their indices. After Init, `used_` plus the length of `free_`
// equals `capacity_`, and an index is either in `free_` or a key of `players_`.
class CStreamClientMgr {
public:
    // Gives the pool two port numbers per player: capacity 100 and base 10000 make the range 10000
    // to 10200, which yields 100 even ports, one for each index.
    void Init(int capacity, WORD basePort) {
        std::lock_guard<std::mutex> g(lock_);
        capacity_ = capacity;
        free_.clear();
        for (int i = 0; i < capacity; ++i)
            free_.push_back(i);
        // One pool serves both transports, so that no port is handed to two players.
        ClientPorts().Init(basePort, WORD(basePort + 2 * capacity));
    }
    int CreatePlayer(IStreamSink* sink, HWND window, StreamDataCallBack data, StreamMsgCallBack msg,
                     BOOL udp) {
        std::lock_guard<std::mutex> g(lock_);
        // Before Init both the capacity and the queue are empty, so this test also refuses players
        // while the library is not started.
        if (used_ >= capacity_ || free_.empty())
            return -1;
        // Freed indices queue up at the back: after 0 and 1 are created and 0 is released, the
        // next player gets 2, and 0 returns only after the other waiting indices.
        const int index = free_.front();
        free_.pop_front();
        ++used_;
        auto* p = new CClientPlayer;
        p->index = index;
        p->window = window;
        p->data = data;
        p->sink = sink;
        p->msg = msg;
        p->useUdp = udp;
        players_[index] = p;
        return index;
    }
    // The pointer stays valid only while the caller holds the export lock of this index, since
    // Stop and Destroy release the player under that lock.
    CClientPlayer* FindPlayer(int index) {
        std::lock_guard<std::mutex> g(lock_);
        auto it = players_.find(index);
        return it == players_.end() ? nullptr : it->second;
    }
    // The caller must have ended the session and let go of the player's lock, because deleting the
    // player does neither. An unknown index is ignored, which keeps it from entering the free
    // queue twice.
    void ReleasePlayer(int index) {
        CClientPlayer* p = nullptr;
        {
            std::lock_guard<std::mutex> g(lock_);
            auto it = players_.find(index);
            if (it == players_.end())
                return;
            p = it->second;
            players_.erase(it);
            free_.push_back(index);
            --used_;
        }
        // Deleted outside the manager lock; the player has already left the map, so no new lookup
        // can reach it.
        delete p;
    }

private:
    int used_ = 0;
    int capacity_ = 0;
    std::map<int, CClientPlayer*> players_;
    std::deque<int> free_;
    std::mutex lock_;
};

struct Library {
    std::atomic<bool> started{false};
    std::mutex startLock;
    // Kept here and not in the player, so that a lock can still be held, and others can wait on
    // it, while its player is deleted.
    std::array<std::mutex, kCapacity> exportLocks;
    std::array<std::array<char, 1025>, kCapacity> snapshotPaths{};
    std::array<std::atomic<SHORT>, kCapacity> snapshotFormats{};
    // Set by the display callback and polled by GrabPic without a common lock, hence atomic.
    std::array<std::atomic<bool>, kCapacity> snapshotDone{};
    CStreamClientMgr mgr;
};

Library& Lib() {
    static Library* lib = new Library; // lives until the library is unloaded; threads may outlast exit
    return *lib;
}

bool IsLiveAddress(const char* path) {
    return IsLiveText(path);
}

// Writes one displayed picture to the path GrabPic stored, then unregisters itself. The port
// doubles as the player index because InitStreamClientLib reserved the low ports. Format 0 gives a
// BMP and 1 a JPEG; another value writes no file but still ends the wait.
void CALLBACK SnapshotCallBack(LONG port, char* buffer, LONG size, LONG width, LONG height, LONG, LONG type,
                               LONG) {
    if (port < 0 || port >= kCapacity)
        return;
    Library& lib = Lib();
    const char* path = lib.snapshotPaths[size_t(port)].data();
    if (path[0] != 0) {
        if (lib.snapshotFormats[size_t(port)] == 0)
            Reelix_ConvertToBmpFile(buffer, size, width, height, type, path);
        else if (lib.snapshotFormats[size_t(port)] == 1)
            Reelix_ConvertToJpegFile(buffer, size, width, height, type, path);
    }
    // Unregistering comes before the done flag: once the flag is set, GrabPic may return and a new
    // call register again, and a later reset here would remove that registration.
    Reelix_SetDisplayCallBack(port, nullptr);
    lib.snapshotDone[size_t(port)] = true;
}

// The common prologue: a started library, an index in range, its export lock and its player.
class Call {
public:
    // On an early return the guard stays empty and the player null, so the object tests false. The
    // range is checked before the index reaches the lock array.
    explicit Call(LONG index) {
        Library& lib = Lib();
        if (!lib.started || index < 0 || index >= kCapacity)
            return;
        // Locking before the lookup matters: otherwise another thread could release the player
        // between FindPlayer and its first use.
        guard_ = std::unique_lock<std::mutex>(lib.exportLocks[size_t(index)]);
        player_ = lib.mgr.FindPlayer(index);
    }
    CClientPlayer* operator->() const { return player_; }
    explicit operator bool() const { return player_ != nullptr; }
    CClientPlayer* Player() const { return player_; }
    std::unique_lock<std::mutex>& Guard() { return guard_; }

private:
    std::unique_lock<std::mutex> guard_;
    CClientPlayer* player_ = nullptr;
};

// Runs a session call with the player lock held when the player has a session in one of the states.
template <typename F> LONG WithSession(LONG index, std::initializer_list<int> states, F f) {
    // Declared before the player lock so that it is destroyed after it: the player's mutex is
    // unlocked while the export lock still keeps the player alive.
    Call c(index);
    if (!c)
        return -1;
    std::lock_guard<std::mutex> g(c->lock);
    if (c->session == nullptr)
        return -1;
    // An empty list accepts every state, though a session is still required. A missing player, a
    // missing session and a wrong state all give the same -1.
    if (states.size() > 0 && std::find(states.begin(), states.end(), c->state) == states.end())
        return -1;
    return f(c.Player(), c->session);
}

constexpr std::initializer_list<int> kAnyState = {};

} // namespace
} // namespace client

using namespace client;

STREAMCLIENT_API LONG InitStreamClientLib() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> g(lib.startLock);
    // A repeated call succeeds without a second WSAStartup and without resetting indices and ports
    // that players may be using. After a failed start the flag is still false, so the call can be
    // tried again.
    if (lib.started)
        return 0;
    WSADATA data;
    if (WSAStartup(0x0202, &data) != 0) {
        Trace("Error at WSAStartup");
        return -1;
    }
    for (int i = 0; i < kCapacity; ++i) {
        lib.snapshotFormats[size_t(i)] = 0;
        lib.snapshotDone[size_t(i)] = false;
        lib.snapshotPaths[size_t(i)].fill(0);
    }
    // The display ports are the player indices: the player library hands its ports out lowest first,
    // so taking them now keeps 0..99 for the players.
    for (int i = 0; i < kCapacity; ++i) {
        LONG port = -1;
        if (!Reelix_GetPort(&port))
            break;
        // A port at or above the capacity matches no player index, so it goes back and the
        // reservation ends; with 100 players that is port 100.
        if (port >= kCapacity) {
            Reelix_FreePort(port);
            break;
        }
    }
    lib.mgr.Init(kCapacity, kBasePort);
    // Set last, because Call reads the flag without the start lock and must not see it before the
    // manager is filled.
    lib.started = true;
    return 0;
}

// Leaves the started flag set, so existing players go on working and a later InitStreamClientLib
// returns 0 at once.
STREAMCLIENT_API LONG FiniStreamClientLib() {
    return 0;
}

STREAMCLIENT_API LONG StreamClient_CreatePlayer(IStreamSink* pSink, HWND window, StreamDataCallBack pDataFunc,
                                                StreamMsgCallBack pMsgFunc, BOOL bUseUdp) {
    // Checked here because the session gets both pointers later, in OpenURL; one of the two is
    // enough.
    if (pSink == nullptr && pMsgFunc == nullptr) {
        Trace("pSink and pMsgFunc can not both be null!");
        return -1;
    }
    const int index = Lib().mgr.CreatePlayer(pSink, window, pDataFunc, pMsgFunc, bUseUdp);
    if (index < 0)
        Trace("CreatePlayer CreatePlayer failed!");
    return index;
}

namespace {
bool AddressAcceptable(const char* url) {
    if (url == nullptr)
        return false;
    const size_t length = std::strlen(url);
    if (length > kMaxAddress)
        return false;
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, so that bytes from 0x80 up pass: as a signed char, 0xC3 would be negative and
        // fall under the 0x20 test.
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (c < 0x20 || c == 0x7F || c == ' ')
            return false; // a control character or a blank would end the request line or inject a header
    }
    return true;
}
} // namespace

// Returns 1 on success, -1 when refused here, or the session's own nonzero result when Open fails.
// A failure leaves the player CLOSED and without a session, so the call can be repeated.
STREAMCLIENT_API LONG StreamClient_OpenURL(LONG index, const char* url, DWORD user) {
    Call c(index);
    if (!c) {
        if (Lib().started && index >= 0 && index < kCapacity)
            Trace("OpenURL player is not existed!");
        Trace("OpenURL failed2");
        return -1;
    }
    std::lock_guard<std::mutex> g(c->lock);
    auto failed = [] {
        Trace("OpenURL failed2");
        return LONG(-1);
    };
    if (c->state != STATE_CLOSED)
        return failed();
    if (c->session != nullptr) {
        // What an earlier failed opening left behind is ended before a new session starts.
        c->session->Destroy();
        c->session = nullptr;
    }
    CRtspUrl address;
    // A null address is parsed as empty text, since a std::string cannot be built from null;
    // AddressAcceptable then refuses it.
    address.Parse(url != nullptr ? url : "");
    if (address.path.size() > kMaxPath || !AddressAcceptable(url))
        return failed();
    // The size test above makes this fit: at most 1023 characters plus the terminating zero in
    // 1024 bytes.
    std::memcpy(c->path, address.path.c_str(), address.path.size() + 1);
    c->user = user;
    if (address.kind != CRtspUrl::RTSP)
        return failed();
    auto* session = new CRtspSession;
    if (session->Prepare(index, user, c->window, c->sink, c->data, c->msg, c->useUdp) != 0) {
        // The one place that deletes a session directly. Once Prepare has succeeded, a session
        // must be ended through Destroy or Stop instead.
        delete session;
        return failed();
    }
    c->session = session;
    const int result = session->Open(url);
    if (result != 0) {
        // A session whose opening failed is ended at once rather than left running until Destroy.
        session->Destroy();
        c->session = nullptr;
        Trace("OpenURL failed2");
        return result;
    }
    c->state = STATE_OPENED;
    return 1;
}

STREAMCLIENT_API LONG StreamClient_Play(LONG index) {
    Call c(index);
    if (!c) {
        Trace("Play player is not existed!");
        return -1;
    }
    std::lock_guard<std::mutex> g(c->lock);
    if (c->session == nullptr || c->state != STATE_OPENED) {
        Trace("state is wrong!");
        return -1;
    }
    const int result = c->session->Play();
    if (result != 0)
        return result;
    // Changed only after the session accepted the request, so a failed Play leaves the player
    // OPENED and can be repeated.
    c->state = STATE_PLAYING;
    return 1;
}

// Leaves the state alone: a paused player stays PAUSED, so Resume is still accepted afterwards and
// Pause is not.
STREAMCLIENT_API LONG StreamClient_RandomPlay(LONG index, DWORD startSecond) {
    return WithSession(index, {STATE_PLAYING, STATE_PAUSED}, [&](CClientPlayer*, CRtspSession* s) {
        const int r = s->RandomPlay(startSecond);
        return r == 0 ? 1 : r;
    });
}

STREAMCLIENT_API LONG StreamClient_Pause(LONG index) {
    return WithSession(index, {STATE_PLAYING}, [&](CClientPlayer* p, CRtspSession* s) {
        const int r = s->Pause();
        if (r != 0)
            return r;
        p->state = STATE_PAUSED;
        return 1;
    });
}

STREAMCLIENT_API LONG StreamClient_Resume(LONG index) {
    return WithSession(index, {STATE_PAUSED}, [&](CClientPlayer* p, CRtspSession* s) {
        const int r = s->Resume();
        if (r != 0)
            return r;
        p->state = STATE_PLAYING;
        return 1;
    });
}

// Releases the player whatever the result: -1 for a player that was not open still means that the
// index is no longer valid.
STREAMCLIENT_API LONG StreamClient_Stop(LONG index) {
    Call c(index);
    if (!c)
        return -1;
    LONG result = -1;
    {
        // The inner block ends the player lock before ReleasePlayer deletes the mutex with its
        // player; the export lock held by `c` lives in Library and outlasts both.
        std::lock_guard<std::mutex> g(c->lock);
        if (c->session != nullptr && c->state != STATE_CLOSED) {
            c->state = STATE_CLOSED;
            c->session->Stop();
            c->session = nullptr;
            result = 0;
        } else if (c->session != nullptr) {
            // A session left by a failed opening must not outlive its player.
            c->session->Destroy();
            c->session = nullptr;
        }
    }
    Lib().mgr.ReleasePlayer(index);
    return result;
}

// Unlike Stop, returns 0 for any existing player, whether or not it had a session.
STREAMCLIENT_API LONG StreamClient_Destroy(LONG index) {
    Call c(index);
    if (!c)
        return -1;
    {
        std::lock_guard<std::mutex> g(c->lock);
        if (c->session != nullptr) {
            c->state = STATE_CLOSED;
            c->session->Destroy();
            c->session = nullptr;
        }
    }
    Lib().mgr.ReleasePlayer(index);
    return 0;
}

STREAMCLIENT_API LONG StreamClient_GetCurTime(LONG index, DWORD* time) {
    return WithSession(index, {STATE_PLAYING}, [&](CClientPlayer*, CRtspSession* s) {
        if (time == nullptr)
            return -1;
        const int r = s->GetCurTime(time);
        if (r == 0 && *time != 0)
            *time = DWORD(*time * 64u) / 1000u;
        return r;
    });
}

// Passes the session's result through unchanged, without turning 0 into 1 as RandomPlay does.
STREAMCLIENT_API LONG StreamClient_ChangeRate(LONG index, LONG scale) {
    return WithSession(index, {STATE_PLAYING},
                       [&](CClientPlayer*, CRtspSession* s) { return s->ChangeRate(int(scale)); });
}

STREAMCLIENT_API LONG StreamClient_SetVolume(LONG index, WORD volume) {
    return WithSession(index, {STATE_OPENED, STATE_PLAYING, STATE_PAUSED},
                       [&](CClientPlayer*, CRtspSession* s) { return s->SetVolume(volume); });
}

STREAMCLIENT_API LONG StreamClient_GetVideoParams(LONG index, int* brightness, int* contrast, int* saturation,
                                                  int* hue) {
    return WithSession(index, {STATE_PLAYING}, [&](CClientPlayer* p, CRtspSession* s) {
        // Refuses recordings and null pointers before the session is asked, so all four outputs
        // are needed even when one value is of interest.
        if (!IsLiveAddress(p->path) || !brightness || !contrast || !saturation || !hue)
            return -1;
        return s->GetVideoParams(brightness, contrast, saturation, hue);
    });
}

STREAMCLIENT_API LONG StreamClient_SetVideoParams(LONG index, int brightness, int contrast, int saturation,
                                                  int hue) {
    // Checked before a lock is taken. Values outside 0 to 255 are refused, not clamped: one 256
    // fails the whole call.
    for (int v : {brightness, contrast, saturation, hue}) {
        if (v < 0 || v > 255)
            return -1;
    }
    return WithSession(index, {STATE_PLAYING}, [&](CClientPlayer* p, CRtspSession* s) {
        if (!IsLiveAddress(p->path))
            return -1;
        return s->SetVideoParams(brightness, contrast, saturation, hue);
    });
}

STREAMCLIENT_API LONG StreamClient_PTZControl(LONG index, LONG command, LONG param1, LONG param2, LONG param3,
                                              LONG param4) {
    return WithSession(index, {STATE_PLAYING}, [&](CClientPlayer* p, CRtspSession* s) {
        if (!IsLiveAddress(p->path))
            return -1;
        // The casts keep the bit pattern, so a parameter of -1 reaches the session as 0xFFFFFFFF.
        return s->PTZ(DWORD(command), DWORD(param1), DWORD(param2), DWORD(param3), DWORD(param4));
    });
}

STREAMCLIENT_API LONG StreamClient_ThrowBFrameNum(LONG index, DWORD count) {
    return WithSession(index, kAnyState,
                       [&](CClientPlayer*, CRtspSession* s) { return s->ThrowBFrameNum(count); });
}

STREAMCLIENT_API LONG StreamClient_OpenSound(LONG index, DWORD flag) {
    return WithSession(index, kAnyState, [&](CClientPlayer*, CRtspSession* s) { return s->OpenSound(flag); });
}

STREAMCLIENT_API LONG StreamClient_CloseSound(LONG index) {
    return WithSession(index, kAnyState, [&](CClientPlayer*, CRtspSession* s) { return s->CloseSound(); });
}

STREAMCLIENT_API LONG StreamClient_GrabPic(LONG index, const char* path, SHORT format) {
    // 1024 characters and the terminating zero just fill the 1025-byte slot that strcpy writes
    // below.
    if (path == nullptr || std::strlen(path) > 1024)
        return -1;
    Call c(index);
    if (!c)
        return -1;
    Library& lib = Lib();
    std::strcpy(lib.snapshotPaths[size_t(index)].data(), path);
    lib.snapshotFormats[size_t(index)] = format;
    {
        std::lock_guard<std::mutex> g(c->lock);
        if (c->window == nullptr)
            return -1;
    }
    // Cleared before the callback is registered; the other way round, a picture arriving at once
    // would have its flag wiped and the wait would run to its limit.
    lib.snapshotDone[size_t(index)] = false;
    if (!Reelix_SetDisplayCallBack(index, SnapshotCallBack))
        return -1;
    // The picture is awaited without the export lock, so that other calls on the player go on.
    c.Guard().unlock();
    // Uses only the library's arrays, because after the unlock another thread may release the
    // player. Running out of polls also returns 0, so the result does not prove that a file was
    // written.
    for (int i = 0; i < Timings().snapshotPolls && !lib.snapshotDone[size_t(index)]; ++i)
        Sleep(Timings().snapshotPoll);
    return 0;
}

STREAMCLIENT_API LONG StreamClient_ResetWndHandle(LONG index, HWND window) {
    return WithSession(index, kAnyState, [&](CClientPlayer* p, CRtspSession* s) {
        // Reached only with a session; without one the call returns -1 and the player keeps its
        // former window.
        p->window = window;
        return s->ResetWnd(window);
    });
}

STREAMCLIENT_API LONG StreamClient_ResetDataCallBack(LONG index, StreamDataCallBack pDataFunc) {
    Call c(index);
    if (!c)
        return -1;
    std::lock_guard<std::mutex> g(c->lock);
    // Stored before the session test: without a session the call returns -1, yet the next OpenURL
    // uses the new callback.
    c->data = pDataFunc;
    if (c->session == nullptr)
        return -1;
    return c->session->ResetDataCallBack(pDataFunc);
}

STREAMCLIENT_API LONG StreamClient_GetHeader(LONG index, BYTE* buffer, LONG size) {
    return WithSession(index, kAnyState,
                       [&](CClientPlayer*, CRtspSession* s) { return s->GetHeader(buffer, int(size)); });
}

STREAMCLIENT_API LONG StreamClient_RefreshPlay(LONG index) {
    return WithSession(index, kAnyState, [&](CClientPlayer*, CRtspSession* s) { return s->RefreshPlay(); });
}

// Goes through PTZControl and so needs a playing live stream. Any result other than -1 counts as
// TRUE.
STREAMCLIENT_API BOOL StreamClient_PTZSelZoomIn(LONG index, const PtzZoomArea* area) {
    if (area == nullptr)
        return FALSE;
    return StreamClient_PTZControl(index, 71, area->x1, area->y1, area->x2, area->y2) != -1;
}

// Defines a VYKS_ export that forwards to the StreamClient_ function of the same name. `params`
// and `args` arrive with their own parentheses, and their order must match, since `args` is pasted
// straight behind the function name.
#define STREAM_CLIENT_FORWARD(result, name, params, args)                                                    \
    STREAMCLIENT_API result VYKS_##name params {                                                             \
        return StreamClient_##name args;                                                                     \
    }
// Takes no semicolon, as the list expands to complete function definitions. An export gets its
// VYKS_ twin only through an entry in this list.
STREAM_CLIENT_EXPORTS(STREAM_CLIENT_FORWARD)
