// A server on a loopback port with an accounts list, and a raw protocol client over POSIX sockets.
#pragma once

#include "engine/app_object.h"
#include "server/protocol/digest.h"
#include "server/protocol/net_protocol.h"
#include "server/net_buffer.h"
#include "server/net_server.h"
#include "config/system/user_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace harness {

using namespace netproto;

// A TCP connection to the server, optionally from a given loopback source address.
class Conn {
public:
    Conn() = default;
    Conn(int port, const char* from = nullptr) { Open(port, from); }
    ~Conn() { Close(); }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;
    // The source is left at INVALID_SOCKET so that its destructor does not close the socket that
    // now belongs here.
    Conn(Conn&& o) noexcept : fd_(o.fd_) { o.fd_ = INVALID_SOCKET; }

    // Makes up to 100 tries with 50 ms between them, about 5 s of pauses, so a server that is
    // still starting can be reached. Each try needs a new socket, as the failed one was closed.
    // Call it only on a Conn that holds no socket: fd_ is overwritten at once.
    bool Open(int port, const char* from = nullptr) {
        for (int tries = 0; tries < 100; ++tries) {
            fd_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            if (from) {
                sockaddr_in local{};
                local.sin_family = AF_INET;
                local.sin_addr.s_addr = inet_addr(from);
                bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
            }
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<USHORT>(port));
            a.sin_addr.s_addr = inet_addr("127.0.0.1");
            if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                return true;
            Close();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void Close() {
        if (fd_ != INVALID_SOCKET)
            closesocket(fd_);
        fd_ = INVALID_SOCKET;
    }
    SOCKET fd() const { return fd_; }
    // Ends only the sending half: the server reads the end of the stream while Recv can still take
    // its last answer.
    void ShutdownSend() { shutdown(fd_, SD_SEND); }
    bool Send(const void* data, size_t n) {
        return send(fd_, static_cast<const char*>(data), static_cast<int>(n), 0) == static_cast<int>(n);
    }
    template <class C> bool Send(const C& bytes) { return Send(bytes.data(), bytes.size()); }
    // Exactly n bytes within the time, else what came.
    std::vector<BYTE> Recv(size_t n, int ms = 15000) {
        std::vector<BYTE> out;
        // The deadline is set once, so data that trickles in shares a single time budget instead
        // of restarting the wait with each piece.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out.size() < n) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            fd_set set;
            set.fd_count = 1;
            set.fd_array[0] = fd_;
            // The time left is split into seconds and microseconds: 1500 ms becomes 1 s and 500000
            // us.
            timeval tv{static_cast<long>(left.count() / 1000), static_cast<long>(left.count() % 1000) * 1000};
            if (select(0, &set, nullptr, nullptr, &tv) != 1)
                break;
            static thread_local char buf[65536];
            // Asks for no more than is still missing, so the bytes of a following frame stay in
            // the socket for the next Recv; Login depends on this when it reads 16 bytes first and
            // the rest later.
            const int got = recv(fd_, buf, static_cast<int>(std::min(sizeof buf, n - out.size())), 0);
            if (got <= 0)
                break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }
    // True when the server closed the connection without sending anything.
    bool ClosedSilently(int ms = 15000) { return Recv(1, ms).empty(); }

private:
    SOCKET fd_ = INVALID_SOCKET;
};

// Binding to port 0 lets the system choose, and getsockname reads the number back. The socket is
// closed before returning so the server can bind the port; nothing reserves it in between.
inline int FreePort() {
    SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    closesocket(fd);
    return ntohs(a.sin_port);
}

inline NvrUserRecord Account(WORD id, const char* name, const char* password) {
    NvrUserRecord u;
    u.UserID = id;
    std::strcpy(u.cUserName, name);
    std::strcpy(u.cPassword, password);
    return u;
}

// answered separates a refusal, which carries a status, from a reply that never came or did not
// decode, where the fields stay 0.
struct LoginResultFrame {
    DWORD status = 0;
    DWORD version = 0;
    DWORD userId = 0;
    bool answered = false;
};

// Challenge form when `version` >= NetProtocolVersion, else plain; the digests or encodings of
// `user` and `password`.
inline LoginResultFrame Login(int port, const std::string& user, const std::string& password,
                              DWORD version = NetProtocolVersion, const char* from = nullptr,
                              BYTE marker = kLoginMarker, const BYTE* mac = nullptr, BYTE repackage = 0) {
    LoginResultFrame result;
    Conn c(port, from);
    NetLoginRequest req;
    req.version = version;
    req.repackage = repackage;
    if (mac)
        std::memcpy(req.mac, mac, 6);
    if (version < NetProtocolVersion)
        FillPlainCredentials(req, user, password);
    auto first = EncodeLoginRequest(req);
    // Overwritten after encoding, so a test can send a marker of its own; the second request of
    // the challenge form keeps the encoder's.
    first[4] = marker;
    c.Send(first);
    auto head = c.Recv(16);
    if (head.size() < 16)
        return result;
    // The first four bytes tell the replies apart: the challenge's size means more must be
    // exchanged, and anything else is read as the start of the login answer. On the challenge path
    // head is replaced by the next 16 bytes, so the code below handles both forms alike.
    if (GetBE32(head.data()) == kChallengeSize) {
        auto rest = c.Recv(kChallengeSize - 16);
        head.insert(head.end(), rest.begin(), rest.end());
        auto challenge = DecodeChallengeMessage(head.data(), head.size());
        if (!challenge)
            return result;
        FillChallengeCredentials(req, *challenge, user, password);
        c.Send(EncodeLoginRequest(req));
        head = c.Recv(16);
        if (head.size() < 16)
            return result;
    }
    auto rest = c.Recv(kLoginAnswerSize - 16);
    head.insert(head.end(), rest.begin(), rest.end());
    auto answer = DecodeLoginAnswer(head.data(), head.size());
    if (!answer || !ChecksumValid(head.data(), head.size()))
        return result;
    result.answered = true;
    result.status = answer->status;
    result.version = answer->version;
    result.userId = answer->userId;
    return result;
}

// One request; the short answer's status, or 0 when the connection closed without one.
inline DWORD Ask(int port, const std::vector<BYTE>& request, const char* from = nullptr) {
    // Each request gets its own connection, so the session is known by the number inside the
    // request and not by the socket.
    Conn c(port, from);
    c.Send(request);
    auto head = c.Recv(16);
    auto st = DecodeShortAnswer(head.data(), head.size());
    return st ? *st : 0;
}

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        NvrUserRecord admin = Account(0, "admin", "80613");
        admin.UserType = 0;
        for (int t = 0; t < 4; ++t)
            admin.NVRRight[t][0] = admin.NVRRight[t][1] = 0xFFFFFFFFu;
        admin.NVRRight[4][0] = 0xFFFFFFFFu;
        NvrUserRecord viewer = Account(1, "viewer", "pw"); // preview of 0..63, rights 402..409
        viewer.NVRRight[0][0] = 0xFFFFFFFEu;               // but not channel 0
        NvrUserRecord locked = Account(2, "locked", "pw");
        locked.UserLock = 1;
        NvrUserRecord ipBound = Account(3, "ipbound", "pw");
        ipBound.IPAddr = 0x7F000009; // 127.0.0.9
        NvrUserRecord macBound = Account(4, "macbound", "pw");
        macBound.macAddr[0] = 2;
        users_.SetUserList({admin, viewer, locked, ipBound, macBound});
        guard_.SetFreeWrongNumbers(1000); // the tests of wrong numbers set their own
        port_ = FreePort();
        StartServer();
    }
    void StartServer() {
        server_ = std::make_unique<CNetServer>();
        server_->SetListenAddress("127.0.0.1");
        server_->SetChannelCount(64);
        server_->SetMaxConnections(128);
        // The guard belongs to the fixture, so its counts outlive RestartServer. A test that
        // installs a local guard must put this one back before its own goes out of scope.
        server_->SetLoginGuard(&guard_);
        server_->SetLoginBackoff(1000);
        server_->SetSweepInterval(3600000); // the tests sweep by hand
        ASSERT_TRUE(server_->Start(port_));
    }
    // The station restarted: a new server on the same port, which knows no session.
    void RestartServer() {
        server_->Stop();
        server_.reset();
        StartServer();
    }
    void TearDown() override {
        server_->Stop();
        server_.reset();
    }
    DWORD LoginAdmin(const char* from = nullptr) {
        auto r = Login(port_, "admin", "80613", NetProtocolVersion, from);
        EXPECT_EQ(r.status, status::Ok);
        return r.userId;
    }
    std::vector<BYTE> Request(DWORD command, DWORD userId, std::vector<DWORD> words = {}) {
        return BuildRequest(command, 0x7F000001, userId, words);
    }

    CUserManager users_;
    // Declared before server_, and so destroyed after it: the server is given a pointer to the
    // guard.
    netproto::LoginGuard guard_;
    int port_ = 0;
    std::unique_ptr<CNetServer> server_;
};

} // namespace harness
