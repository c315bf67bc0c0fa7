// The buffered, event-driven socket layer of the web server over Winsock. A socket id carries the
// slot's generation in its upper bits, so an id kept after its connection closed never reaches a
// later connection in the same slot.
#include "webs_internal.h"
#include "webs_memory.h"

#include "platform/net/socket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace webs {

namespace {

// The rings take their memory from the server's pool when first used, so an idle connection holds
// none.
struct Socket {
    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        ringqClose(&in);
        ringqClose(&out);
    }
    SOCKET os = INVALID_SOCKET;
    uint32_t generation = 0;
    ringq_t in;       // received, not yet taken
    std::string line; // the line being assembled
    ringq_t out;      // queued for sending
    AcceptRoutine accept;
    EventRoutine handler;
    int mask = 0;
    int currentEvents = 0;
    int flags = 0;
    int port = 0;
    uint32_t localAddress = 0; // a listener's or its connection's address when bound to one, else 0
    bool eof = false;
    bool reset = false;
    bool closing = false;   // closed by its owner; sends what is queued, then goes
    bool lingering = false; // sent everything and shut its sending side; reads what still comes
    bool inputDone = false; // the owner read all the peer meant to send
    bool noDelay = false;   // small sends go out at once (set before the first send that is not the last)
    time_t closeDeadline = 0;

    size_t Received() const { return size_t(ringqLen(&in)); }
    size_t Buffered() const { return Received() + line.size(); }
    size_t Queued() const { return size_t(ringqLen(&out)); }
};

constexpr int kIdBits = 16;
constexpr int kIndexMask = (1 << kIdBits) - 1;
// A receive takes at most this much (the input ring's size less its one free byte).
constexpr int kReceiveChunk = 16384;
// The output ring starts at this size and grows as a page needs.
constexpr int kOutputStart = 8192;
// How long a closed connection waits for the browser's close, reading what it still sends.
constexpr int kLingerSeconds = 2;

// The socket table: a handle list, and one more than the highest slot in use.
void** g_socketList = nullptr;
int g_socketMax = 0;
uint32_t g_generation = 0;
int g_tableOpens = 0;

Socket* At(size_t index) {
    return index < size_t(g_socketMax) ? static_cast<Socket*>(g_socketList[index]) : nullptr;
}

Socket* Lookup(int sid) {
    if (sid < 0) {
        return nullptr;
    }
    Socket* sp = At(size_t(sid & kIndexMask));
    return sp && uint32_t(sid >> kIdBits) == sp->generation ? sp : nullptr;
}

int Alloc(SOCKET os, int port, AcceptRoutine accept, int flags) {
    Socket* sp = new (std::nothrow) Socket;
    const int index = sp ? hAddEntry(&g_socketList, &g_socketMax, sp) : -1;
    if (index < 0 || index > kIndexMask) {
        if (index >= 0) {
            g_socketMax = hFree(&g_socketList, index);
        }
        delete sp;
        return -1;
    }
    sp->os = os;
    sp->port = port;
    sp->accept = std::move(accept);
    sp->flags = flags;
    g_generation = (g_generation + 1) & 0x7FFF;
    sp->generation = g_generation;
    return index | int(g_generation << kIdBits);
}

void Free(int sid) {
    const int index = sid & kIndexMask;
    delete At(size_t(index));
    g_socketMax = hFree(&g_socketList, index);
}

void SetBlocking(Socket* sp, bool on) {
    ULONG nonBlocking = on ? 0 : 1;
    ioctlsocket(sp->os, FIONBIO, &nonBlocking);
    sp->flags = on ? (sp->flags | kSocketBlock) : (sp->flags & ~kSocketBlock);
}

// Receives once into the input buffer; false on error or end of input.
bool Receive(Socket* sp) {
    if (sp->in.buf == nullptr && ringqOpen(&sp->in, kReceiveChunk - 1, -1) < 0) {
        sp->reset = sp->eof = true; // no memory for the connection
        return false;
    }
    if (sp->Received() == 0) {
        ringqFlush(&sp->in); // the whole ring is one contiguous space again
    }
    const int room = ringqPutBlkMax(&sp->in);
    if (room <= 0) {
        return true; // still full: the caller takes from it first
    }
    std::size_t n = 0;
    const net::Status received = net::RecvSome(int(sp->os), sp->in.endp, std::size_t(room), &n);
    if (received == net::Status::Ok) {
        ringqPutBlkAdj(&sp->in, int(n));
        return true;
    }
    if (received == net::Status::TimedOut) {
        return false; // nothing there yet
    }
    sp->reset = received == net::Status::Closed && errno == ECONNRESET;
    sp->eof = true;
    return false;
}

// Sends what is queued as far as the network takes it: 0, or -1 on an error. `last`: nothing more
// is queued before the close, whose end of stream may then leave with the last bytes.
int Drain(Socket* sp, bool last = false) {
    if (!last && !sp->noDelay && sp->Queued() > 0) {
        // An answer sent in parts: the piece before a wait for room must not wait for an ack.
        net::SetNoDelay(int(sp->os));
        sp->noDelay = true;
    }
    while (sp->Queued() > 0) {
        std::size_t n = 0;
        const void* data = sp->out.servp;
        const std::size_t size = std::size_t(std::min(ringqGetBlkMax(&sp->out), 1 << 20));
        const net::Status sent = last ? net::SendBeforeClose(int(sp->os), data, size, &n)
                                      : net::SendSome(int(sp->os), data, size, &n);
        if (sent == net::Status::Ok && n > 0) {
            ringqGetBlkAdj(&sp->out, int(n));
            continue;
        }
        return sent == net::Status::Ok || sent == net::Status::TimedOut ? 0 : -1; // full: wait for room
    }
    ringqFlush(&sp->out);
    return 0;
}

// Reads and drops what the peer still sends: true once it closed its side (or the connection
// failed), false while it may send more.
bool Discard(Socket* sp) {
    char drain[4096];
    for (int i = 0; i < 16; ++i) {
        std::size_t n = 0;
        const net::Status received = net::RecvSome(int(sp->os), drain, sizeof drain, &n);
        if (received == net::Status::Ok) {
            continue;
        }
        return received != net::Status::TimedOut;
    }
    return false;
}

enum class Close {
    kLinger, // shut the sending side and wait for the peer's close
    kAbort,  // drop what is unsent and reset the connection
    kNow,    // close at once (the server stops)
};

// True when closing the socket at once cannot reset the connection: the peer closed its side, or
// it sent all it meant to and every byte of it was read.
bool NothingUnread(Socket* sp) {
    return sp->eof || (sp->inputDone && sp->Buffered() == 0 && net::BytesWaiting(int(sp->os)) == 0);
}

// Closes the connection. `kAbort` keeps nothing for a peer that stopped reading. `kLinger` shuts
// the sending side first and keeps the socket until the peer closes too (or a short deadline
// passes): closing a socket with unread input resets the connection, and the peer would lose the
// end of the answer. Where nothing is unread the socket closes at once.
void CloseNow(int sid, Close how = Close::kLinger) {
    Socket* sp = Lookup(sid);
    if (sp == nullptr) {
        return;
    }
    if (how == Close::kAbort) {
        const linger reset{1, 0};
        setsockopt(sp->os, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
    } else if (how == Close::kLinger && !sp->lingering && !sp->reset && !(sp->flags & kSocketListening) &&
               !NothingUnread(sp)) {
        if (sp->flags & kSocketBlock) {
            SetBlocking(sp, false);
        }
        // The peer has rarely closed yet: its close wakes the socket in the next wait.
        if (shutdown(sp->os, SD_SEND) == 0) {
            sp->lingering = true;
            g_generation = (g_generation + 1) & 0x7FFF;
            sp->generation = g_generation; // the owner's id no longer reaches it
            sp->closing = false;
            sp->handler = nullptr;
            sp->mask = 0;
            sp->currentEvents = 0;
            sp->closeDeadline = Now() + kLingerSeconds;
            ringqClose(&sp->in); // a lingering socket holds no buffers
            ringqClose(&sp->out);
            sp->line.clear();
            sp->line.shrink_to_fit();
            return;
        }
    }
    closesocket(sp->os);
    Free(sid);
}

int IdOf(size_t index) {
    return int(index) | int(At(index)->generation << kIdBits);
}

// Queues bytes for sending, opening the output ring on first use; the bytes stored.
int Queue(Socket* sp, const char* data, int count) {
    if (sp->out.buf == nullptr && ringqOpen(&sp->out, kOutputStart - 1, -1) < 0) {
        return 0;
    }
    return ringqPutBlk(&sp->out, reinterpret_cast<const unsigned char*>(data), count);
}

std::vector<SOCKET> g_reserve;

void ReserveClose() {
    for (SOCKET s : g_reserve) {
        closesocket(s);
    }
    g_reserve.clear();
}

void AcceptConnections(int listenSid) {
    // Takes what is waiting (a bounded number per pass, so one listener cannot starve the rest).
    for (int n = 0; n < 64; ++n) {
        Socket* lp = Lookup(listenSid);
        if (lp == nullptr) {
            return;
        }
        net::Socket accepted;
        net::Endpoint peer;
        if (net::Accept(int(lp->os), {}, &accepted, &peer, !(lp->flags & kSocketBlock)) != net::Status::Ok) {
            // Out of descriptors: a reserved one makes room to take the connection, and the owner
            // then sheds its oldest idle connection (or this one) to fill the reserve again.
            if ((errno == EMFILE || errno == ENFILE) && SocketReserveTake()) {
                continue;
            }
            return;
        }
        const SOCKET os = SOCKET(accepted.Release());
        AcceptRoutine accept = lp->accept;
        const uint32_t localAddress = lp->localAddress;
        const int sid = Alloc(os, lp->port, accept, lp->flags & ~kSocketListening);
        if (sid < 0) {
            closesocket(os);
            return;
        }
        // Accepted from a non-blocking listener, the connection is non-blocking as well.
        Lookup(sid)->localAddress = localAddress;
        in_addr from{};
        from.s_addr = peer.address;
        if (accept && accept(sid, inet_ntoa(from), ntohs(peer.port), listenSid) < 0) {
            CloseNow(sid, Close::kNow); // refused: nothing is answered
        } else if (Socket* sp = Lookup(sid)) {
            sp->currentEvents = kReadable; // the request often came with the connection: no wait for it
        }
    }
}

} // namespace

int SocketOpenTable() {
    if (g_tableOpens == 0 && bopen(nullptr, B_SERVER_MEM, B_USE_MALLOC) < 0) {
        return -1;
    }
    ++g_tableOpens;
    return 0;
}

void SocketCloseTable() {
    if (g_tableOpens == 0 || --g_tableOpens > 0) {
        return;
    }
    ReserveClose();
    for (size_t i = size_t(g_socketMax); i-- > 0;) {
        if (At(i)) {
            CloseNow(IdOf(i), Close::kNow);
        }
    }
    bclose(); // every socket and its rings went back above
}

int SocketOpenServer(const std::string& addressText, int port, AcceptRoutine accept, int flags) {
    if (port < 0 || port > 65535) {
        return -1;
    }
    net::Endpoint at{htonl(INADDR_ANY), htons(USHORT(port))};
    net::Socket listener;
    std::uint16_t bound = 0;
    if ((!addressText.empty() && !net::ParseAddress(addressText, &at.address)) ||
        net::Listen(at, SOMAXCONN, &listener, &bound) != net::Status::Ok) {
        return -1;
    }
    const SOCKET os = SOCKET(listener.Release());
    const int sid = Alloc(os, bound, std::move(accept), flags | kSocketListening);
    if (sid < 0) {
        closesocket(os);
        return -1;
    }
    Socket* sp = Lookup(sid);
    SetBlocking(sp, (flags & kSocketBlock) != 0);
    sp->mask = kReadable;
    sp->localAddress = at.address;
    return sid;
}

void SocketCloseConnection(int sid) {
    CloseNow(sid);
}

void SocketAbortConnection(int sid) {
    CloseNow(sid, Close::kAbort);
}

void SocketCloseAfterFlush(int sid, int deadlineMs) {
    Socket* sp = Lookup(sid);
    if (sp == nullptr) {
        return;
    }
    sp->handler = nullptr;
    sp->mask = 0;
    if (Drain(sp, true) < 0 || sp->Queued() == 0) {
        CloseNow(sid);
        return;
    }
    sp->closing = true;
    sp->closeDeadline = Now() + (deadlineMs + 999) / 1000;
    sp->mask = kWritable;
}

bool SocketValid(int sid) {
    return Lookup(sid) != nullptr;
}

void SocketInputDone(int sid) {
    if (Socket* sp = Lookup(sid)) {
        sp->inputDone = true;
    }
}

void SocketCreateHandler(int sid, int mask, EventRoutine routine) {
    if (Socket* sp = Lookup(sid)) {
        sp->handler = std::move(routine);
        sp->mask = mask;
    }
}

void SocketDeleteHandler(int sid) {
    if (Socket* sp = Lookup(sid)) {
        sp->handler = nullptr;
        sp->mask = 0;
    }
}

void SocketSetMask(int sid, int mask) {
    if (Socket* sp = Lookup(sid)) {
        sp->mask = mask;
    }
}

int SocketRead(int sid, char* buffer, int count) {
    Socket* sp = Lookup(sid);
    if (sp == nullptr) {
        return -1;
    }
    if (sp->Received() == 0 && !sp->eof) {
        Receive(sp);
    }
    const int n = count > 0 ? ringqGetBlk(&sp->in, reinterpret_cast<unsigned char*>(buffer), count) : 0;
    if (n == 0 && sp->reset) {
        return -1;
    }
    return n;
}

int SocketGets(int sid, std::string& line) {
    Socket* sp = Lookup(sid);
    if (sp == nullptr) {
        return -2;
    }
    for (;;) {
        if (sp->Received() == 0) {
            if (sp->eof || !Receive(sp)) {
                if (sp->eof && !sp->line.empty()) {
                    break; // the end of input ends the last line
                }
                return -1;
            }
        }
        const char* start = reinterpret_cast<const char*>(sp->in.servp);
        const size_t available = size_t(ringqGetBlkMax(&sp->in));
        const void* lf = std::memchr(start, '\n', available);
        const size_t take = lf ? size_t(static_cast<const char*>(lf) - start) : available;
        for (size_t i = 0; i < take;) { // the line without its carriage returns
            const void* cr = std::memchr(start + i, '\r', take - i);
            const size_t end = cr ? size_t(static_cast<const char*>(cr) - start) : take;
            sp->line.append(start + i, end - i);
            i = end + (cr ? 1 : 0);
        }
        ringqGetBlkAdj(&sp->in, int(take + (lf ? 1 : 0)));
        if (sp->line.size() > size_t(kLineMax)) {
            return -2;
        }
        if (lf) {
            break;
        }
    }
    line.swap(sp->line);
    sp->line.clear();
    return int(line.size());
}

bool SocketReserveFill() {
    while (g_reserve.size() < size_t(kDescriptorReserve)) {
        const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
        if (s == INVALID_SOCKET) {
            return false;
        }
        g_reserve.push_back(s);
    }
    return true;
}

bool SocketReserveTake() {
    if (g_reserve.empty()) {
        return false;
    }
    closesocket(g_reserve.back());
    g_reserve.pop_back();
    return true;
}

bool SocketPendingLine(int sid) {
    const Socket* sp = Lookup(sid);
    return sp != nullptr && (!sp->line.empty() || sp->Received() > 0);
}

int SocketWrite(int sid, const char* data, int count) {
    Socket* sp = Lookup(sid);
    if (sp == nullptr || count < 0) {
        return -1;
    }
    if (sp->Queued() >= size_t(kOutputSpace) && Drain(sp) < 0) {
        return -1;
    }
    const int space =
        int(std::max<size_t>(0, size_t(kOutputSpace) - std::min(sp->Queued(), size_t(kOutputSpace))));
    const int n = std::min(space, count);
    return n > 0 ? (Queue(sp, data, n) == n ? n : -1) : 0;
}

int SocketWriteAll(int sid, const char* data, int count) {
    Socket* sp = Lookup(sid);
    if (sp == nullptr || count < 0) {
        return -1;
    }
    if (sp->Queued() + size_t(count) > size_t(kOutputLimit)) {
        if (Drain(sp) < 0 || sp->Queued() + size_t(count) > size_t(kOutputLimit)) {
            return -1;
        }
    }
    return count == 0 || Queue(sp, data, count) == count ? count : -1;
}

int SocketFlush(int sid) {
    Socket* sp = Lookup(sid);
    if (sp == nullptr) {
        return -1;
    }
    return Drain(sp);
}

bool SocketEof(int sid) {
    Socket* sp = Lookup(sid);
    return sp == nullptr || (sp->eof && sp->Received() == 0);
}

int SocketInputBuffered(int sid) {
    Socket* sp = Lookup(sid);
    if (sp == nullptr || (sp->eof && sp->Buffered() == 0)) {
        return -1;
    }
    return int(sp->Received());
}

int SocketOutputSpace(int sid) {
    Socket* sp = Lookup(sid);
    return sp ? int(size_t(kOutputSpace) - std::min(sp->Queued(), size_t(kOutputSpace))) : -1;
}

int SocketPort(int sid) {
    Socket* sp = Lookup(sid);
    return sp ? sp->port : -1;
}

std::string SocketLocalAddress(int sid) {
    Socket* sp = Lookup(sid);
    if (sp == nullptr) {
        return {};
    }
    if (sp->localAddress != htonl(INADDR_ANY)) { // bound to one address: the connection came to it
        in_addr bound{};
        bound.s_addr = sp->localAddress;
        return inet_ntoa(bound);
    }
    sockaddr_in address{};
    int length = sizeof address;
    if (getsockname(sp->os, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return {};
    }
    return inet_ntoa(address.sin_addr);
}

bool SocketReady() {
    for (size_t i = 0; i < size_t(g_socketMax); ++i) {
        Socket* sp = At(i);
        if (sp == nullptr) {
            continue;
        }
        if (sp->lingering) {
            continue;
        }
        if (sp->reset && !sp->closing) {
            CloseNow(IdOf(i)); // the request keeps a stale id that no longer acts
            return false;
        }
        if ((sp->currentEvents & sp->mask) != 0) {
            return true;
        }
        if ((sp->mask & kReadable) && sp->Received() > 0) {
            sp->currentEvents |= kReadable;
            return true;
        }
    }
    return false;
}

int SocketSelect(int waitMs) {
    // Kept between passes (one server thread): the loop allocates nothing in the steady state.
    static std::vector<net::Waited> fds;
    static std::vector<size_t> owners;
    fds.clear();
    owners.clear();
    const time_t now = Now();
    for (size_t i = 0; i < size_t(g_socketMax); ++i) {
        Socket* sp = At(i);
        if (sp == nullptr) {
            continue;
        }
        if ((sp->closing || sp->lingering) && now >= sp->closeDeadline) {
            // A reader too slow for the close deadline, or a peer that never closed its side.
            CloseNow(IdOf(i), sp->closing ? Close::kAbort : Close::kNow);
            continue;
        }
        unsigned char want = 0;
        if (sp->lingering) {
            want |= net::kRead;
        }
        if (sp->mask & kReadable) {
            want |= net::kRead;
            if (sp->Received() > 0) {
                waitMs = 0;
            }
        }
        if ((sp->mask & kWritable) || sp->Queued() > 0) {
            want |= net::kWrite;
        }
        if (want != 0) {
            fds.push_back(net::Waited{int(sp->os), want});
            owners.push_back(i);
        }
    }
    if (fds.empty()) {
        Sleep(DWORD(std::max(waitMs, 0)));
        return 0;
    }
    if (net::Wait(fds.data(), fds.size(), net::Idle(waitMs)) != net::Status::Ok) {
        return 0;
    }
    int ready = 0;
    for (size_t n = 0; n < fds.size(); ++n) {
        Socket* sp = At(owners[n]);
        int events = 0;
        if ((fds[n].ready & net::kRead) || fds[n].failed || sp->Received() > 0) {
            events |= kReadable;
        }
        if (fds[n].ready & net::kWrite) {
            events |= kWritable;
        }
        if (fds[n].failed && !(sp->flags & kSocketListening)) {
            sp->reset = true;
        }
        sp->currentEvents = events;
        ready += events != 0;
    }
    return ready;
}

void SocketProcess() {
    for (size_t i = 0; i < size_t(g_socketMax); ++i) {
        Socket* sp = At(i);
        if (sp == nullptr || sp->currentEvents == 0) {
            continue;
        }
        const int sid = IdOf(i);
        if ((sp->currentEvents & kReadable) && (sp->flags & kSocketListening)) {
            sp->currentEvents = 0;
            AcceptConnections(sid);
            continue;
        }
        if (sp->lingering) {
            sp->currentEvents = 0;
            if (Discard(sp)) {
                closesocket(sp->os);
                Free(sid);
            }
            continue;
        }
        if (sp->closing) {
            if (Drain(sp, true) < 0 || sp->Queued() == 0) {
                CloseNow(sid);
            } else {
                sp->currentEvents = 0;
            }
            continue;
        }
        if ((sp->currentEvents & kWritable) && sp->Queued() > 0 && Drain(sp) < 0) {
            sp->reset = true;
        }
        const int events = sp->currentEvents & sp->mask;
        if (sp->handler && events != 0) {
            EventRoutine handler = sp->handler;
            handler(sid, events);
        }
        if (Socket* still = Lookup(sid)) {
            still->currentEvents = 0;
        }
    }
}

int SocketCount() {
    return hUsed(g_socketList);
}

} // namespace webs
