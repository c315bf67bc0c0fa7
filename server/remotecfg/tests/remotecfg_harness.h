// A configuration server on a loopback port over a fresh database, a recording host, accounts, and
// a raw client of the transport.
#pragma once

#include "tests/support/temp_db.h"
#include "engine/app_object.h"
#include "farconf/wire/cfg_link.h"
#include "farconf/wire/cfg_records.h"
#include "server/protocol/net_protocol.h"
#include "server/protocol/login_guard.h"
#include "server/remotecfg/remote_cfg_server.h"
#include "config/system/user_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using tavo::test::TempDatabase;

namespace rcfg {

using netproto::GetBE32;
using netproto::PutBE32;

// Runs a real configuration server for each test and reaches it in two ways: over a socket, or by
// calling its request handler directly. Request and Body build the bytes, Ask or Handle carries
// them to the server, and both return an Exchange whose reply Decode turns back into host-order
// records. Calls the server makes on its host end up in the lists and the counter here, where a
// test can check them. The fixture resets the global configuration and installs the accounts
// before it starts the server.
struct RecordingHost : IRemoteCfgHost {
    struct Push {
        int slot;
        LONG kind;
        std::vector<BYTE> block;
    };
    // Held while pages, mains, pushes and logs grow, so a test that reads those four while the
    // server runs should take it too.
    std::mutex lock;
    std::vector<std::pair<UINT, DWORD>> pages, mains;
    std::vector<Push> pushes;
    std::vector<LONG> alarmsEnded;
    std::vector<int> armed, serialPtz;
    std::vector<SysLogRecord> logs;
    int ddns = 0;
    void PostPageMessage(UINT m, DWORD w) override {
        std::lock_guard<std::mutex> g(lock);
        pages.push_back({m, w});
    }
    void PostMainMessage(UINT m, DWORD w) override {
        std::lock_guard<std::mutex> g(lock);
        mains.push_back({m, w});
    }
    void PushChanConfig(int slot, LONG kind, const void* block, DWORD size) override {
        std::lock_guard<std::mutex> g(lock);
        const BYTE* p = static_cast<const BYTE*>(block);
        // The bytes are copied, so the recorded push stays valid after the caller's block is gone.
        pushes.push_back({slot, kind, std::vector<BYTE>(p, p + size)});
    }
    void LoadSerialPtz(int slot, const PTZSerialCfg&) override { serialPtz.push_back(slot); }
    void ArmAlarmIn(int input) override { armed.push_back(input); }
    void EndAlarm(LONG key) override { alarmsEnded.push_back(key); }
    void SetDdns(const DdnsConfig&) override { ++ddns; }
    void AddLog(const SysLogRecord& r) override {
        std::lock_guard<std::mutex> g(lock);
        logs.push_back(r);
    }
};

inline int FreePort() {
    SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port stays 0, which makes bind pick an unused one; getsockname then tells which, and
    // closing the socket releases it for the server.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    closesocket(fd);
    return ntohs(a.sin_port);
}

// Both strings must fit their record fields with the terminating zero, since strcpy checks no
// length. The rights mask goes into the first word of row 4.
inline NvrUserRecord Account(WORD id, const char* name, const char* password, BYTE type, DWORD otherRights) {
    NvrUserRecord u;
    u.UserID = id;
    u.UserType = type;
    std::strcpy(u.cUserName, name);
    std::strcpy(u.cPassword, password);
    u.NVRRight[4][0] = otherRights;
    return u;
}

// A request: the 56-byte header, the index word when given, then the body.
inline std::vector<BYTE> Request(DWORD command, std::vector<BYTE> body = {}, long index = -2) {
    std::vector<BYTE> r(kCfgHeaderSize);
    PutCfgHeader(r.data(), command, "admin", 0, nullptr);
    // -2 stands for no index word, so -1 can still be sent, as 0xFFFFFFFF.
    if (index != -2) {
        r.resize(kCfgIndexPrefix);
        PutBE32(r.data() + 56, static_cast<DWORD>(index));
    }
    r.insert(r.end(), body.begin(), body.end());
    return r;
}
template <class R> std::vector<BYTE> Body(const R* records, int count = 1) {
    std::vector<BYTE> out;
    for (int i = 0; i < count; ++i) {
        // The conversion works on a copy, so the caller's records stay in host order and can be
        // compared with a later reply.
        R copy = records[i];
        copy.ToNetwork();
        const BYTE* p = reinterpret_cast<const BYTE*>(&copy);
        out.insert(out.end(), p, p + sizeof copy);
    }
    return out;
}
template <class R> void Decode(const std::vector<BYTE>& reply, R* records, int count = 1) {
    // A short reply fails the test but returns only from this function, leaving the records as
    // they were. Record i starts at 16 + i * sizeof(R), behind the 16-byte reply header.
    ASSERT_GE(reply.size(), 16 + sizeof(R) * count);
    for (int i = 0; i < count; ++i) {
        std::memcpy(static_cast<void*>(&records[i]), reply.data() + 16 + i * sizeof(R), sizeof(R));
        records[i].ToHost();
    }
}

struct Exchange {
    DWORD login = 0;         // status of the login
    bool answered = false;   // a reply frame came
    std::vector<BYTE> reply; // the reply frame
    // A missing or short reply gives 0, which is what tests of refused logins expect.
    DWORD Result() const { return reply.size() >= 16 ? GetBE32(reply.data() + 8) : 0; }
    DWORD Length() const { return reply.size() >= 16 ? GetBE32(reply.data()) : 0; }
};

// Each call makes its own connection and closes it. When the connection fails, login stays 0; when
// the login is refused, the request is not sent.
inline Exchange Ask(int port, const std::vector<BYTE>& request, const char* user = "admin",
                    const char* password = "80613") {
    Exchange e;
    SOCKET s = cfglink::ConnectTimed("127.0.0.1", port, 5000);
    if (s == INVALID_SOCKET)
        return e;
    e.login = cfglink::ClientLogin(s, user, password, 0, nullptr, 15000);
    if (e.login == 1 && cfglink::SendFrame(s, request.data(), request.size())) {
        e.reply.resize(cfglink::kMaxReply);
        const int n = cfglink::RecvFrame(s, e.reply.data(), e.reply.size(), cfglink::kMaxReply, 15000);
        // An empty frame still counts as an answer; only a negative length means that none came.
        e.answered = n >= 0;
        e.reply.resize(n > 0 ? n : 0);
    }
    closesocket(s);
    return e;
}

class RemoteCfgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db_.Ready());
        theApp.ResetConfig();
        users_.SetStore(tavo::test::DatabaseUserStore());
        // Bit 12 of the mask is the configuration right: 1u << 12 grants it alone, while 1020 sets
        // bits 2 to 9 and so leaves the viewer without it.
        users_.SetUserList({Account(0, "admin", "80613", 0, 0xFFFFFFFFu), Account(1, "viewer", "pw", 1, 1020),
                            Account(2, "config", "pw2", 1, 1u << 12)});
        port_ = FreePort();
        server_ = std::make_unique<CRemoteCfgServer>(&host_);
        server_->SetLoginGuard(&guard_);
        server_->SetListenAddress("127.0.0.1");
        server_->SetChannelCount(16);
        ASSERT_TRUE(server_->Start(port_));
    }
    void TearDown() override {
        // The server stops before the global configuration it works on is reset.
        server_->Stop();
        server_.reset();
        theApp.ResetConfig();
    }
    // The reply the server makes to `request` on a connection logged in to account `id` from the
    // loopback address: what a connection gets whose account lost a right after its login.
    Exchange Handle(LONG id, const std::vector<BYTE>& request) {
        // No socket or login is involved: the caller's identity is filled in by hand, so login and
        // answered are simply set.
        CfgCaller caller;
        caller.accountId = id;
        caller.peer = htonl(INADDR_LOOPBACK);
        Exchange e;
        e.login = 1;
        e.answered = true;
        e.reply.resize(cfglink::kMaxReply);
        int length = 0;
        server_->OnRemoteCfgRequest(caller, request.data(), static_cast<int>(request.size()), e.reply.data(),
                                    &length);
        e.reply.resize(static_cast<std::size_t>(length));
        return e;
    }
    // A network camera in a slot: device address, port, name.
    void AddCamera(int slot, const char* ip, LONG port = 8000, const char* name = "cam") {
        // Writes straight into the global configuration, which TearDown resets.
        NvrDevSlot& d = theApp.m_Dev[slot];
        d.IsUsed = 1;
        std::strcpy(d.DevIP, ip);
        d.ServPort = port;
        std::strcpy(d.cUserName, "admin");
        std::strcpy(d.cPassword, "devpw");
        std::strcpy(d.Camera.CameraName, name);
        d.Camera.CameraIndex = 0;
    }

    TempDatabase db_;
    CUserManager users_;
    RecordingHost host_;
    netproto::LoginGuard guard_;
    int port_ = 0;
    // Declared last, so it is destroyed before the host and guard it holds pointers to.
    std::unique_ptr<CRemoteCfgServer> server_;
};

} // namespace rcfg
