// IP server: the registration and query ports are served by the socket library's accepting server,
// a bounded number of connections at once (and of one address, the slowest making room for a new
// one), each message within a deadline however its sender paces its bytes. Accepted registrations are
// reported to the new-connection callback on one reporting thread, so that a slow callback holds up no port.
#include "sdk/ipsolo/ipsolo.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/net/server.h"
#include "sdk/ipsolo/registration.h"
#include "sdk/ipsolo/registration_table.h"
#include "sdk/ombra/net_io.h"

namespace {

using Clock = std::chrono::steady_clock;

// A client's wait for the server's answer to its query.
constexpr int kReadWaitMs = 2000;
// A registration or query arrives whole, and its answer leaves, within this of the connection.
constexpr int kMessageMs = 3000;
// Connections served at once on each port, and of one address.
constexpr int kMaxConnections = 32;
constexpr int kMaxConnectionsPerAddress = 4;
// Registrations waiting for the callback (the latest of each serial from each address, accepted or
// refused); further ones are not reported (the device registers again).
constexpr std::size_t kMaxPendingReports = 64;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// The connections being served on one port, at most kMaxConnectionsPerAddress of one address. When
// kMaxConnections are being served, a new one shuts down the one served longest: a registration or a
// query is one short message, so that is the slowest sender, and slow senders from many addresses
// cannot keep the port to themselves. The accepting server bounds the connections whose threads
// still run at twice that.
class Served {
public:
    bool Admit(std::uint32_t address) {
        std::lock_guard lk(m_);
        int& n = perAddress_[address];
        if (n >= kMaxConnectionsPerAddress)
            return false;
        ++n;
        if (serving_.size() >= std::size_t(kMaxConnections)) {
            ::shutdown(serving_.front(), SHUT_RDWR);
            serving_.pop_front();
        }
        return true;
    }
    // The handler's socket stays open while it is listed.
    void Begin(int fd) {
        std::lock_guard lk(m_);
        serving_.push_back(fd);
    }
    void End(int fd, std::uint32_t address) {
        std::lock_guard lk(m_);
        const auto it = std::find(serving_.begin(), serving_.end(), fd);
        if (it != serving_.end())
            serving_.erase(it);
        LeaveLocked(address);
    }
    void Dropped(std::uint32_t address) {
        std::lock_guard lk(m_);
        LeaveLocked(address);
    }

private:
    void LeaveLocked(std::uint32_t address) {
        auto it = perAddress_.find(address);
        if (it != perAddress_.end() && --it->second <= 0)
            perAddress_.erase(it);
    }

    std::mutex m_;
    std::map<std::uint32_t, int> perAddress_;
    std::deque<int> serving_; // oldest first
};

struct Report {
    std::string address, serial;
    std::uint16_t port = 0;
    bool refused = false;
    std::string holder; // of a refused one: the address holding the serial, or empty
};

struct State {
    std::mutex m;
    bool initialised = false;
    IPSOLO_NewConnectionCallback newConnection = nullptr;
    IPSOLO_GetDeviceIPCallback getDeviceIp = nullptr;
    IPSOLO_CurrentAddressCallback currentAddress = nullptr;
    IPSOLO_RefusedRegistrationCallback refused = nullptr;
    net::Server registration, query;
    Served registrationServed, queryServed;
    std::uint16_t ports[2] = {};
    bool started = false;
    std::atomic<bool> running{false};
    ipsolo::RegistrationTable known; // under m
    // The reporting thread and its queue, under m.
    std::thread reporter;
    std::condition_variable reportReady;
    std::deque<Report> reports;
};
State s;

// The limits of a transfer that must end by `end`.
net::Limits Until(Clock::time_point end) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return net::Total(static_cast<int>(std::max<long long>(ms, 0)));
}

// Reads one message whose total length (little-endian, its first 4 bytes) lies between `least` and
// the buffer's size, all of it before `end`; its length, or 0.
std::size_t ReadMessage(int fd, std::uint8_t (&buf)[ipsolo::kMaxRegistration], std::uint32_t least,
                        Clock::time_point end) {
    if (net::RecvExact(fd, buf, 4, Until(end)) != net::Status::Ok)
        return 0;
    const std::uint32_t length = std::uint32_t(buf[0]) | std::uint32_t(buf[1]) << 8 |
                                 std::uint32_t(buf[2]) << 16 | std::uint32_t(buf[3]) << 24;
    if (length < least || length > sizeof buf ||
        net::RecvExact(fd, buf + 4, length - 4, Until(end)) != net::Status::Ok)
        return 0;
    return length;
}

void ReportLoop() {
    std::unique_lock lk(s.m);
    for (;;) {
        s.reportReady.wait(lk, [] { return !s.reports.empty() || !s.running; });
        if (!s.running)
            return;
        const Report r = std::move(s.reports.front());
        s.reports.pop_front();
        const IPSOLO_NewConnectionCallback accepted = s.newConnection;
        const IPSOLO_RefusedRegistrationCallback refused = s.refused;
        lk.unlock();
        if (r.refused && refused)
            refused(r.address.c_str(), r.serial.c_str(), r.port, r.holder.c_str());
        else if (!r.refused && accepted)
            accepted(0, r.address.c_str(), 0, r.serial.c_str(), 0, r.port);
        lk.lock();
    }
}

// The address announced is the sender's: the one in the message is not taken (any host could name
// another's). A serial registered from another address is refused until that entry expires, unless
// the station knows the sender's address as the device's own (where it has the device, or where it
// last reached it before registrations moved it): the device takes its serial back. A refusal is
// reported too, with the address that holds the serial: two hosts claim it, and the station says so.
bool ServeRegistration(int fd, const net::Endpoint& peer) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kMessageMs);
    std::uint8_t buf[ipsolo::kMaxRegistration];
    const std::size_t length = ReadMessage(fd, buf, 17, end);
    if (length == 0)
        return true; // not a registration, or not in time: dropped unanswered
    auto r = ipsolo::DecodeRegistration(buf, length);
    bool accepted = false;
    std::uint32_t holder = 0;
    if (r) {
        r->address = ntohl(peer.address);
        IPSOLO_CurrentAddressCallback current;
        {
            std::lock_guard lk(s.m);
            current = s.currentAddress;
        }
        const bool owner =
            current && current(r->identity.c_str(), ombra_net::FormatIPv4(r->address).c_str()) != 0;
        std::lock_guard lk(s.m);
        const std::int64_t now = NowMs();
        accepted = s.known.Register(*r, now, owner);
        if (!accepted)
            holder = s.known.Holder(r->identity, now);
    }
    const auto reply = ipsolo::EncodeRegistrationReply(accepted);
    (void)net::SendAll(fd, reply.data(), reply.size(), Until(end)); // the table holds it all the same
    if (!r)
        return true;
    Report report{ombra_net::FormatIPv4(r->address), r->identity, r->port, !accepted,
                  holder ? ombra_net::FormatIPv4(holder) : std::string()};
    std::lock_guard lk(s.m);
    auto pending = std::find_if(s.reports.begin(), s.reports.end(), [&](const Report& p) {
        return p.serial == report.serial && p.address == report.address && p.refused == report.refused;
    });
    if (pending != s.reports.end())
        *pending = std::move(report);
    else if (s.reports.size() < kMaxPendingReports)
        s.reports.push_back(std::move(report));
    s.reportReady.notify_one();
    return true;
}

// One query: the registration whose serial and name match the given ones (an empty one matches
// any).
bool ServeQuery(int fd, const net::Endpoint&) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kMessageMs);
    std::uint8_t buf[ipsolo::kMaxRegistration];
    const std::size_t length = ReadMessage(fd, buf, 13, end);
    const auto q = length ? ipsolo::DecodeQuery(buf, length) : std::nullopt;
    if (!q)
        return true; // not a query: closed unanswered
    ipsolo::QueryReply reply;
    {
        std::lock_guard lk(s.m);
        reply = s.known.Find(*q, NowMs());
    }
    const auto bytes = ipsolo::EncodeQueryReply(reply);
    (void)net::SendAll(fd, bytes.data(), bytes.size(), Until(end)); // nothing to tell of a failure
    return true;
}

// Starts one port: its connections are admitted only while the server runs, within the bounds.
bool StartPort(net::Server& server, Served& served, std::uint16_t port,
               bool (*serve)(int, const net::Endpoint&)) {
    net::Server::Options options;
    options.maxConnections = 2 * kMaxConnections;
    options.admit = [&served](const net::Endpoint& peer) { return s.running && served.Admit(peer.address); };
    options.dropped = [&served](const net::Endpoint& peer) { served.Dropped(peer.address); };
    return server.Start(net::Endpoint{0, htons(port)}, options,
                        [&served, serve](int fd, const net::Endpoint& peer) {
                            served.Begin(fd);
                            const bool done = serve(fd, peer);
                            served.End(fd, peer.address);
                            return done;
                        }) == net::Status::Ok;
}

} // namespace

extern "C" {

int InitIpsoloLib(void) {
    std::lock_guard lk(s.m);
    s.initialised = true;
    return 1;
}

int FiniIpsoloLib(void) {
    StopServer();
    std::lock_guard lk(s.m);
    s.initialised = false;
    s.newConnection = nullptr;
    s.getDeviceIp = nullptr;
    s.currentAddress = nullptr;
    s.refused = nullptr;
    s.known.Clear();
    return 1;
}

int SetNewConnectionCallBack(IPSOLO_NewConnectionCallback callback) {
    std::lock_guard lk(s.m);
    s.newConnection = callback;
    return 1;
}

int SetGetDeviceIPCallBack(IPSOLO_GetDeviceIPCallback callback) {
    std::lock_guard lk(s.m);
    s.getDeviceIp = callback;
    return 1;
}

int SetCurrentAddressCallBack(IPSOLO_CurrentAddressCallback callback) {
    std::lock_guard lk(s.m);
    s.currentAddress = callback;
    return 1;
}

int SetRefusedRegistrationCallBack(IPSOLO_RefusedRegistrationCallback callback) {
    std::lock_guard lk(s.m);
    s.refused = callback;
    return 1;
}

int StartServer(uint16_t registrationPort, uint16_t queryPort) {
    std::unique_lock lk(s.m);
    if (!s.initialised || s.started)
        return 0;
    if (!StartPort(s.registration, s.registrationServed, registrationPort, ServeRegistration))
        return 0;
    if (!StartPort(s.query, s.queryServed, queryPort, ServeQuery)) {
        lk.unlock(); // a server is stopped with no lock held
        (void)s.registration.Stop(net::kForever);
        return 0;
    }
    s.started = true;
    s.ports[0] = s.registration.Port();
    s.ports[1] = s.query.Port();
    return 1;
}

int RunServer(void) {
    std::lock_guard lk(s.m);
    if (!s.started || s.running)
        return 0;
    s.running = true;
    s.reporter = std::thread(ReportLoop);
    return 1;
}

int StopServer(void) {
    std::thread reporter;
    {
        std::lock_guard lk(s.m);
        s.running = false;
        s.reports.clear();
        s.reportReady.notify_all();
        reporter = std::move(s.reporter);
    }
    if (reporter.joinable())
        reporter.join();
    // Every connection thread ends within its message deadline, its socket shut down at once.
    (void)s.registration.Stop(net::kForever);
    (void)s.query.Stop(net::kForever);
    std::lock_guard lk(s.m);
    s.started = false;
    s.ports[0] = s.ports[1] = 0;
    return 1;
}

uint16_t GetServerPort(int which) {
    std::lock_guard lk(s.m);
    return (which == 0 || which == 1) ? s.ports[which] : 0;
}

int QueryDeviceAddress(const char* server, uint16_t port, const char* name, const char* serial, char* address,
                       uint32_t size, uint16_t* devicePort) {
    std::uint32_t ip = 0;
    ipsolo::Query query{name ? name : "", serial ? serial : ""};
    if (!server || !ombra_net::ParseIPv4(server, ip) || port == 0 || !address || size < 16 ||
        (query.name.empty() && query.serial.empty()) || query.name.size() > ipsolo::kMaxName ||
        query.serial.size() > ipsolo::kMaxIdentity)
        return -1;
    ombra_net::Socket c = ombra_net::Connect(server, port, kReadWaitMs);
    if (!c.Valid())
        return -1;
    const auto request = ipsolo::EncodeQuery(query);
    std::uint8_t bytes[ipsolo::kQueryReplySize];
    if (!ombra_net::SendAll(c.Fd(), request.data(), request.size()) ||
        ombra_net::RecvExact(c.Fd(), bytes, sizeof bytes, kReadWaitMs) != sizeof bytes)
        return -1;
    const auto reply = ipsolo::DecodeQueryReply(bytes, sizeof bytes);
    if (!reply)
        return -1;
    if (!reply->found)
        return 0;
    const std::string text = ombra_net::FormatIPv4(reply->address);
    std::memcpy(address, text.c_str(), text.size() + 1);
    if (devicePort)
        *devicePort = reply->port;
    return 1;
}

} // extern "C"
