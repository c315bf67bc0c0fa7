// IP server: one thread accepts registrations one at a time, answers each and reports it.
#include "sdk/ipsolo/ipsolo.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "sdk/ipsolo/registration.h"
#include "sdk/ombra/net_io.h"

namespace {

constexpr int kReadWaitMs = 2000;
// Registrations kept for queries, by serial; further serials are not kept once it is full.
constexpr std::size_t kMaxKnown = 4096;

struct State {
    std::mutex m;
    bool initialised = false;
    IPSOLO_NewConnectionCallback newConnection = nullptr;
    IPSOLO_GetDeviceIPCallback getDeviceIp = nullptr;
    ombra_net::Socket registration, query;
    std::uint16_t ports[2] = {};
    std::thread thread;
    std::atomic<bool> running{false};
    std::map<std::string, ipsolo::Registration> known; // under m
};
State s;

// The address announced is the sender's: the one in the message is not taken (any host could name
// another's).
void Serve(ombra_net::Socket c, std::uint32_t peer) {
    std::uint8_t buf[ipsolo::kMaxRegistration];
    if (ombra_net::RecvExact(c.Fd(), buf, 4, kReadWaitMs) != 4)
        return;
    std::uint32_t length = std::uint32_t(buf[0]) | std::uint32_t(buf[1]) << 8 | std::uint32_t(buf[2]) << 16 |
                           std::uint32_t(buf[3]) << 24;
    if (length < 17 || length > sizeof buf)
        return; // not a registration: dropped unread
    if (ombra_net::RecvExact(c.Fd(), buf + 4, length - 4, kReadWaitMs) != length - 4)
        return;
    auto r = ipsolo::DecodeRegistration(buf, length);
    auto reply = ipsolo::EncodeRegistrationReply(r.has_value());
    ombra_net::SendAll(c.Fd(), reply.data(), reply.size());
    if (!r)
        return;
    r->address = peer;
    IPSOLO_NewConnectionCallback cb;
    {
        std::lock_guard lk(s.m);
        cb = s.newConnection;
        if (s.known.size() < kMaxKnown || s.known.count(r->identity))
            s.known[r->identity] = *r;
    }
    if (cb) {
        std::string address = ombra_net::FormatIPv4(r->address);
        cb(0, address.c_str(), 0, r->identity.c_str(), 0, r->port);
    }
}

// One query: the last registration whose serial and name match the given ones (an empty one
// matches any).
void ServeQuery(ombra_net::Socket c) {
    std::uint8_t buf[ipsolo::kMaxRegistration];
    if (ombra_net::RecvExact(c.Fd(), buf, 4, kReadWaitMs) != 4)
        return;
    const std::uint32_t length = std::uint32_t(buf[0]) | std::uint32_t(buf[1]) << 8 |
                                 std::uint32_t(buf[2]) << 16 | std::uint32_t(buf[3]) << 24;
    if (length < 13 || length > sizeof buf ||
        ombra_net::RecvExact(c.Fd(), buf + 4, length - 4, kReadWaitMs) != length - 4)
        return;
    const auto q = ipsolo::DecodeQuery(buf, length);
    if (!q)
        return; // not a query: closed unanswered
    ipsolo::QueryReply reply;
    {
        std::lock_guard lk(s.m);
        for (const auto& [serial, r] : s.known)
            if ((q->serial.empty() || q->serial == serial) && (q->name.empty() || q->name == r.name)) {
                reply = {true, r.address, r.port};
                break;
            }
    }
    const auto bytes = ipsolo::EncodeQueryReply(reply);
    ombra_net::SendAll(c.Fd(), bytes.data(), bytes.size());
}

void Loop() {
    while (s.running) {
        std::uint32_t peer = 0;
        ombra_net::Socket c = ombra_net::Accept(s.registration, 100, &peer);
        if (c.Valid())
            Serve(std::move(c), peer);
        ombra_net::Socket q = ombra_net::Accept(s.query, 0);
        if (q.Valid())
            ServeQuery(std::move(q));
    }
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
    s.known.clear();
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

int StartServer(uint16_t registrationPort, uint16_t queryPort) {
    std::lock_guard lk(s.m);
    if (!s.initialised || s.running || s.registration.Valid())
        return 0;
    s.registration = ombra_net::Listen("0.0.0.0", registrationPort, s.ports[0]);
    s.query = ombra_net::Listen("0.0.0.0", queryPort, s.ports[1]);
    if (!s.registration.Valid() || !s.query.Valid()) {
        s.registration.Close();
        s.query.Close();
        s.ports[0] = s.ports[1] = 0;
        return 0;
    }
    return 1;
}

int RunServer(void) {
    std::lock_guard lk(s.m);
    if (!s.registration.Valid() || s.running)
        return 0;
    s.running = true;
    s.thread = std::thread(Loop);
    return 1;
}

int StopServer(void) {
    std::thread t;
    {
        std::lock_guard lk(s.m);
        s.running = false;
        t = std::move(s.thread);
    }
    if (t.joinable())
        t.join();
    std::lock_guard lk(s.m);
    s.registration.Close();
    s.query.Close();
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
