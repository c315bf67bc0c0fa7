/*
 * Plays the server side of an RTSP conversation on loopback. One thread accepts control
 * connections and starts a thread for each, which cuts the incoming bytes into requests, records
 * them and answers with the test's script or the default reply. The test's own thread reads the
 * record, waits for it to grow, and sends media to the port that the client named in its SETUP.
 * One mutex guards the record, the script and the lists of connections and threads.
 */
#include "stub.h"

#include "media/streamformat/stream_header.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Binding to port 0 lets the system pick a free port, and getsockname reads back which one it was.
// A datagram socket is only bound, since listening applies to streams.
int Listen(int type, unsigned short* port) {
    const int s = socket(AF_INET, type, 0);
    sockaddr_in a = Loopback(0);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (type == SOCK_STREAM)
        listen(s, 4);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return s;
}

} // namespace

std::string StubRequest::Header(const std::string& name) const {
    // The line break in front keeps the request line from matching, and the optional space accepts
    // both "Scale:-2" and "Scale: 2".
    const std::regex re("\r\n" + name + ":[ ]?([^\r]*)\r\n");
    std::smatch m;
    return std::regex_search(text, m, re) ? m[1].str() : std::string("<none>");
}

DialectStub::DialectStub(bool tcpMedia) : tcpMedia_(tcpMedia) {
    control_ = Listen(SOCK_STREAM, &port_);
    media_ = tcpMedia ? Listen(SOCK_STREAM, &mediaPort_) : Listen(SOCK_DGRAM, &mediaPort_);
    const auto h = streamformat::MakeCurrentHeader(1, 0x100, 0x2001, 1, 16, 8000, 16000);
    header.assign(reinterpret_cast<const BYTE*>(&h), reinterpret_cast<const BYTE*>(&h) + sizeof h);
    // Started last: the session threads read the media port and the header without the lock, so
    // both must be set by now.
    thread_ = std::thread([this] { Serve(); });
}

DialectStub::~DialectStub() {
    stop_ = true;
    // Wakes the accept that Serve blocks in. Serve has to be joined before the lists are walked,
    // because it is what adds to them.
    shutdown(control_, SHUT_RDWR);
    close(control_);
    thread_.join();
    for (int c : conns_)
        shutdown(c, SHUT_RDWR);
    // The shutdown above ends the blocked recv calls. The descriptors are closed only after these
    // joins, so no session can use a number that was already given to another socket.
    for (std::thread& t : sessions_)
        t.join();
    for (int c : conns_)
        close(c);
    if (mediaConn_ >= 0)
        close(mediaConn_);
    close(media_);
}

void DialectStub::SetScript(Script s) {
    std::lock_guard<std::mutex> g(lock_);
    script_ = std::move(s);
}

StubReply DialectStub::Default(const StubRequest& r) {
    std::string head = "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(r.cseq) + "\r\n";
    if (r.method == "SETUP") {
        // Repeats the client's transport and adds the media ports: port 40000 is announced as
        // "40000-40001", though only the first has a socket. The length is fixed at 40, so a test
        // that replaces the header must keep that size.
        head += "Session: 1234;timeout=60\r\nTransport: " + r.Header("Transport") +
                ";server_port=" + std::to_string(mediaPort_) + "-" + std::to_string(mediaPort_ + 1) +
                "\r\ntimestamp: 1700000000\r\nContent-Length: 40\r\n\r\n";
        return StubReply{head + std::string(header.begin(), header.end())};
    }
    if (r.method == "OPTIONS")
        head += "bri: 10\r\ncon: 20\r\nsat: 30\r\nhue: 40\r\n";
    if (r.Header("Scale") != "<none>")
        head += "Scale: " + r.Header("Scale") + "\r\n";
    return StubReply{head + "\r\n"};
}

std::vector<StubRequest> DialectStub::Requests() {
    // Hands out a copy, so callers can walk it while sessions go on recording.
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

std::vector<std::string> DialectStub::Methods() {
    std::vector<std::string> m;
    for (const auto& r : Requests())
        m.push_back(r.method);
    return m;
}

StubRequest DialectStub::Last(const std::string& method) {
    const auto all = Requests();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->method == method)
            return *it;
    }
    // Without a match the caller gets an empty request with cseq 0.
    return {};
}

bool DialectStub::WaitRequests(size_t n, int seconds) {
    std::unique_lock<std::mutex> g(lock_);
    // The condition is tested before waiting, so requests that are already recorded return at
    // once; a timeout gives false.
    return cv_.wait_for(g, std::chrono::seconds(seconds), [&] { return requests_.size() >= n; });
}

int DialectStub::ClientPort() {
    for (const auto& r : Requests()) {
        const size_t at = r.text.find("client_port=");
        // Skips the 12 characters of "client_port=", and atoi stops at the dash: "10000-10001"
        // gives 10000. The first SETUP that names a port decides, and 0 means there is none yet.
        if (r.method == "SETUP" && at != std::string::npos)
            return std::atoi(r.text.c_str() + at + 12);
    }
    return 0;
}

bool DialectStub::SendMedia(const std::vector<BYTE>& bytes) {
    if (tcpMedia_) {
        // Blocks until the client has opened its second connection, which then serves later blocks
        // too.
        if (mediaConn_ < 0)
            mediaConn_ = accept(media_, nullptr, nullptr);
        return mediaConn_ >= 0 &&
               send(mediaConn_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Sent from the bound media socket, so the source port is the one announced in the SETUP
    // reply. The client must have sent its SETUP before.
    sockaddr_in to = Loopback(ClientPort());
    return sendto(media_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           ssize_t(bytes.size());
}

bool DialectStub::SendStray(const std::vector<BYTE>& bytes) {
    // Never bound, so the system gives it a source port of its own.
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = Loopback(ClientPort());
    const bool ok = sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                    ssize_t(bytes.size());
    close(s);
    return ok;
}

void DialectStub::Serve() {
    while (!stop_) {
        const int c = accept(control_, nullptr, nullptr);
        if (c < 0)
            return;
        std::lock_guard<std::mutex> g(lock_);
        conns_.push_back(c);
        sessions_.emplace_back([this, c] { Converse(c); });
    }
}

void DialectStub::Converse(int c) {
    std::string held;
    char buf[4096];
    for (;;) {
        const ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        held.append(buf, size_t(n));
        size_t end;
        // One recv may bring part of a request or several at once, so whole ones are cut off at
        // the empty line and the rest is held. Request bodies are not expected: bytes after the
        // empty line would start the next request.
        while ((end = held.find("\r\n\r\n")) != std::string::npos) {
            StubRequest r;
            r.text = held.substr(0, end + 4);
            held.erase(0, end + 4);
            const size_t sp = r.text.find(' ');
            r.method = r.text.substr(0, sp);
            r.uri = r.text.substr(sp + 1, r.text.find(' ', sp + 1) - sp - 1);
            r.cseq = std::atoi(r.Header("CSeq").c_str());
            Script script;
            {
                // The script is copied here and run after the lock is released, because it may
                // call methods of the stub that take the same lock. Recording comes before
                // replying, so a test that has seen the reply finds the request.
                std::lock_guard<std::mutex> g(lock_);
                requests_.push_back(r);
                script = script_;
            }
            cv_.notify_all();
            const StubReply reply = script ? script(r, *this) : Default(r);
            Reply(c, reply);
        }
    }
}

void DialectStub::Reply(int c, const StubReply& reply) {
    if (reply.text.empty())
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
    // A cut at 0 pauses before sending anything; one at or past the end sends the text whole.
    if (reply.cutAt >= 0 && size_t(reply.cutAt) < reply.text.size()) {
        send(c, reply.text.data(), size_t(reply.cutAt), MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(reply.cutPauseMs));
        send(c, reply.text.data() + reply.cutAt, reply.text.size() - size_t(reply.cutAt), MSG_NOSIGNAL);
    } else {
        send(c, reply.text.data(), reply.text.size(), MSG_NOSIGNAL);
    }
}

int BlockUdpPort(unsigned short port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    // The address stays zero, which means all local interfaces, so the port is taken on loopback
    // as well. The result is -1 if the port cannot be bound.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        close(s);
        return -1;
    }
    return s;
}

void UnblockPort(int s) {
    close(s);
}
