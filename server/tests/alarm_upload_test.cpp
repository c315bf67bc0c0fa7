#include "server/net_alarm_upload.h"
#include "server_harness.h"

#include "platform/net/socket.h"
#include "tests/support/pump.h"

#include <functional>

using namespace harness;

namespace {

NetAlarmEvent Input(int n) {
    NetAlarmEvent e;
    e.SetType(0);
    e.SetInput(n);
    e.SetLinkedOutput(n % 64);
    return e;
}
NetAlarmEvent Motion(int channel) {
    NetAlarmEvent e;
    e.SetType(3);
    e.SetChannel(channel);
    return e;
}

// A listening socket the test accepts on: the alarm centre.
struct Centre {
    SOCKET listener;
    int port = 0;
    Centre() {
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr("127.0.0.1");
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener, 4);
        int n = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~Centre() { closesocket(listener); }
    // One upload: the header and the events, then a quiet close.
    std::vector<BYTE> Take(int ms = 20000) {
        fd_set set;
        set.fd_count = 1;
        set.fd_array[0] = listener;
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        if (select(0, &set, nullptr, nullptr, &tv) != 1)
            return {};
        SOCKET s = accept(listener, nullptr, nullptr);
        std::vector<BYTE> out;
        char buf[4096];
        for (;;) {
            fd_set r;
            r.fd_count = 1;
            r.fd_array[0] = s;
            timeval t{5, 0};
            if (select(0, &r, nullptr, nullptr, &t) != 1)
                break;
            const int n = recv(s, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            out.insert(out.end(), buf, buf + n);
            if (out.size() >= 4 && out.size() >= GetLE32(out.data()))
                break;
        }
        closesocket(s);
        return out;
    }
};

} // namespace

TEST(NetAlarmUpload, FoldsEventsPerInputAndPerType) {
    CNetAlarmUpload upload;
    std::vector<BYTE> out(104 * 100);
    // Two alarms on input 5 give one event; 5 and 70 give two, 5 first.
    upload.InputAlarm(Input(5), 1);
    upload.InputAlarm(Input(5), 1);
    upload.InputAlarm(Input(70), 1);
    ASSERT_EQ(upload.CollectEvents(out.data()), 2);
    EXPECT_EQ(GetBE32(out.data()), 0u);
    EXPECT_EQ(out[4], 1 << 5);
    EXPECT_EQ(out[52], 1 << 5); // its linked outputs
    EXPECT_EQ(out[100 + 4 + 8], 1 << 6);
    EXPECT_EQ(upload.CollectEvents(out.data()), 0); // the cycle cleared everything
    // Motion on channels 1 and 3 gives one type-3 event with both bits; the upload flag 0 nothing.
    upload.InputAlarm(Motion(1), 1);
    upload.InputAlarm(Motion(3), 1);
    EXPECT_EQ(upload.InputAlarm(Motion(9), 0), 0);
    ASSERT_EQ(upload.CollectEvents(out.data()), 1);
    EXPECT_EQ(GetBE32(out.data()), 3u);
    EXPECT_EQ(out[68], (1 << 1) | (1 << 3));
    EXPECT_EQ(out[69], 0);
    // Types 7 and 8 only mark themselves; a type above 8 is not folded.
    NetAlarmEvent disk;
    disk.SetType(9);
    upload.InputAlarm(disk, 1);
    EXPECT_EQ(upload.CollectEvents(out.data()), 0);
}

TEST_F(ServerTest, AlarmChannelThirtyClientsAndTheCentre) {
    CNetAlarmUpload upload;
    upload.SetTimings(300, 2000);
    ASSERT_TRUE(upload.Start());
    Centre centre; // set only below: until then the cycles keep folding

    std::vector<std::unique_ptr<Conn>> clients;
    for (int i = 0; i < 30; ++i) {
        const DWORD uid = LoginAdmin();
        auto c = std::make_unique<Conn>(port_);
        ASSERT_TRUE(c->Send(Request(i % 2 ? cmd::AlarmChannel : cmd::AlarmChannelEx, uid)));
        auto answer = c->Recv(16);
        ASSERT_EQ(answer.size(), 16u) << i;
        EXPECT_EQ(GetBE32(answer.data() + 8), status::Ok);
        clients.push_back(std::move(c));
    }
    // The 31st is closed without an answer; without a session nobody gets in.
    Conn extra(port_);
    extra.Send(Request(cmd::AlarmChannel, LoginAdmin()));
    EXPECT_TRUE(extra.ClosedSilently());
    EXPECT_EQ(Ask(port_, Request(cmd::AlarmChannel, 0x10070)), status::NotLoggedIn);
    EXPECT_EQ(upload.ClientCount(), 30);

    // One alarm reaches every client at once as a 108-byte message (keep-alive marks skipped).
    upload.InputAlarm(Input(5), 0); // not for upload: nobody sees it
    upload.InputAlarm(Motion(2), 1);
    for (auto& c : clients) {
        std::vector<BYTE> m;
        for (int tries = 0; tries < 5; ++tries) {
            m = c->Recv(8);
            if (m.size() == 8 && GetBE32(m.data()) == 108) {
                auto rest = c->Recv(100);
                m.insert(m.end(), rest.begin(), rest.end());
                break;
            }
        }
        ASSERT_EQ(m.size(), 108u);
        EXPECT_EQ(GetBE32(m.data() + 4), 104u);
        EXPECT_EQ(GetBE32(m.data() + 8), 3u);
        EXPECT_EQ(m[12 + 64], 1 << 2); // event byte 68
    }
    // The centre gets the cycle's folded events after the 132-byte header.
    upload.InputAlarm(Input(70), 1);
    upload.SetCenter(0x7F000001, static_cast<DWORD>(centre.port));
    const std::vector<BYTE> got = centre.Take();
    ASSERT_GE(got.size(), 132u + 200u);
    EXPECT_EQ(GetLE32(got.data()), 332u);
    EXPECT_EQ(got[6], 18);
    EXPECT_EQ(GetBE32(got.data() + 8), NetProtocolVersion);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data() + 12)), "Tavo-2000");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data() + 44)), "KWZQT58316947");
    EXPECT_EQ(GetBE16(got.data() + 116), 8000);
    EXPECT_EQ(GetBE32(got.data() + 132), 0u); // input 70 first
    EXPECT_EQ(got[132 + 4 + 8], 1 << 6);
    EXPECT_EQ(GetBE32(got.data() + 232), 3u);

    // Keep-alives {8, 2} come every 4 s.
    auto mark = clients[0]->Recv(8, 10000);
    while (mark.size() == 8 && GetBE32(mark.data()) == 108) {
        clients[0]->Recv(100);
        mark = clients[0]->Recv(8, 10000);
    }
    ASSERT_EQ(mark.size(), 8u);
    EXPECT_EQ(GetBE32(mark.data()), 8u);
    EXPECT_EQ(GetBE32(mark.data() + 4), 2u);
    // A client that goes is dropped (and closed once) by its keep-alive thread.
    clients[5].reset();
    for (int i = 0; i < 200 && upload.ClientCount() != 29; ++i)
        Sleep(50);
    EXPECT_EQ(upload.ClientCount(), 29);
    server_->Stop();
    upload.Stop();
}

// One operator's account takes its share of the alarm-channel places, one session less, never the
// whole: the administrator still gets one. The same rule shares a channel's live places and the
// transfers.
TEST_F(ServerTest, OneAccountTakesItsShareOfTheAlarmChannelPlaces) {
    CNetAlarmUpload upload;
    upload.SetTimings(300, 2000);
    ASSERT_TRUE(upload.Start());
    std::vector<std::unique_ptr<Conn>> clients;
    const DWORD first = Login(port_, "viewer", "pw").userId;
    int taken = 0;
    for (int i = 0; i < 30; ++i) {
        const DWORD uid = i < 5 ? first : Login(port_, "viewer", "pw").userId;
        auto c = std::make_unique<Conn>(port_);
        ASSERT_TRUE(c->Send(Request(cmd::AlarmChannel, uid)));
        taken += c->Recv(16).size() == 16 ? 1 : 0;
        clients.push_back(std::move(c));
    }
    const netsrv::PoolShare share = CNetAlarmUpload::kClientShare;
    EXPECT_EQ(taken, share.perAccount);
    EXPECT_LT(share.perAccount, share.total - share.adminRoom);
    EXPECT_EQ(share.perSession, 2);
    Conn admin(port_);
    ASSERT_TRUE(admin.Send(Request(cmd::AlarmChannel, LoginAdmin())));
    EXPECT_EQ(admin.Recv(16).size(), 16u);
    server_->Stop();
    upload.Stop();
}

TEST(PoolShare, AccountsSessionsAndTheAdministratorsRoom) {
    using netsrv::PoolHolder;
    const netsrv::PoolShare share{6, 3, 2, 1};
    const PoolHolder a1{1, 0x10001, false}, a2{1, 0x10002, false}, b{2, 0x10003, false},
        admin{0, 0x10004, true};
    const struct {
        const char* what;
        std::vector<PoolHolder> held;
        PoolHolder who;
        bool may;
    } cases[] = {
        {"an empty pool", {}, a1, true},
        {"the session's share", {a1, a1}, a1, false},
        {"another session of the account", {a1, a1}, a2, true},
        {"the account's share", {a1, a1, a2}, a2, false},
        {"the operators' share", {a1, a1, a2, b, b}, b, false},
        {"the administrators' room", {a1, a1, a2, b, b}, admin, true},
        {"an administrator's session beyond the operators' shares",
         {admin, admin, admin, a1, a1},
         admin,
         true},
        {"a full pool", {a1, a1, a2, b, b, admin}, admin, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(netsrv::MayTakePlace(share, c.held, c.who), c.may) << c.what;
}

// The alarm channel lasts as long as its session: a logout, or the account locked or deleted, closes
// it before its next keep-alive mark (due 4 s after it opened).
TEST_F(ServerTest, AnAlarmChannelEndsWithItsSession) {
    CNetAlarmUpload upload;
    ASSERT_TRUE(upload.Start());
    std::vector<NvrUserRecord> accounts;
    users_.GetUserList(accounts);
    struct {
        const char* what;
        std::function<void(DWORD uid)> end;
    } cases[] = {
        {"logout", [this](DWORD uid) { Ask(port_, Request(cmd::Logout, uid)); }},
        {"locked",
         [&](DWORD) {
             auto list = accounts;
             list[1].UserLock = 1;
             users_.SetUserList(list);
         }},
        {"deleted",
         [&](DWORD) {
             auto list = accounts;
             list.erase(list.begin() + 1);
             users_.SetUserList(list);
         }},
    };
    for (const auto& c : cases) {
        users_.SetUserList(accounts);
        const DWORD uid = Login(port_, "viewer", "pw").userId;
        ASSERT_TRUE(CNetServer::SessionNumberShape(uid)) << c.what;
        Conn channel(port_);
        ASSERT_TRUE(channel.Send(Request(cmd::AlarmChannel, uid)));
        const auto answer = channel.Recv(16);
        ASSERT_EQ(answer.size(), 16u) << c.what;
        ASSERT_EQ(GetBE32(answer.data() + 8), status::Ok) << c.what;
        c.end(uid);
        EXPECT_TRUE(channel.ClosedSilently()) << c.what;
        EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, uid)), status::NotLoggedIn) << c.what;
    }
    server_->Stop();
    upload.Stop();
}

TEST(NetAlarmUpload, ACentreThatNeverAnswersHoldsNothingUp) {
    Centre centre; // accepts (through the backlog) and never answers nor closes
    CNetAlarmUpload upload;
    upload.SetTimings(100, 300);
    ASSERT_TRUE(upload.Start());
    upload.SetCenter(0x7F000001, static_cast<DWORD>(centre.port));
    upload.InputAlarm(Input(1), 1);
    Sleep(1000);
    upload.InputAlarm(Input(2), 1);
    const ULONGLONG before = GetTickCount64();
    upload.Stop();
    EXPECT_LT(GetTickCount64() - before, 5000u);
}

// The engine's events reach the uploader with the same bytes: an alarm input's bit and linked
// record channels, a camera's bit; the engine's upload flag 0 is dropped.
TEST(NetAlarmUpload, EngineEventsKeepTheirLayout) {
    CNetAlarmCentre centre;
    AlarmCentreEvent input;
    input.type = 0;
    input.inputMask[1] = 1u << 6; // input 38
    input.recordMask[0] = 0x81;
    input.upload = 1;
    centre.InputEvent(input);
    AlarmCentreEvent motion;
    motion.type = 3;
    motion.cameraMask[1] = 1u << 1; // camera 33
    motion.upload = 1;
    centre.InputEvent(motion);
    motion.cameraMask[1] = 1u << 2;
    motion.upload = 0;
    centre.InputEvent(motion);
    std::vector<BYTE> out(104 * 100);
    ASSERT_EQ(centre.Upload().CollectEvents(out.data()), 2);
    EXPECT_EQ(GetBE32(out.data()), 0u);
    EXPECT_EQ(out[4 + 38 / 8], 1 << (38 % 8));
    EXPECT_EQ(out[52], 0x81);
    EXPECT_EQ(GetBE32(out.data() + 100), 3u);
    EXPECT_EQ(out[100 + 68 + 33 / 8], 1 << (33 % 8));
}

// The engine starts the upload once; a later start (a saved network page) only moves it to the new
// centre.
TEST(NetAlarmUpload, ASecondStartMovesTheUploadToTheNewCentre) {
    Centre first, second;
    CNetAlarmCentre centre;
    centre.Upload().SetTimings(50, 2000);
    AlarmCentreEvent motion;
    motion.type = 3;
    motion.cameraMask[0] = 1;
    motion.upload = 1;
    centre.StartCentre(0x7F000001, DWORD(first.port));
    centre.InputEvent(motion);
    EXPECT_EQ(first.Take().size(), CNetAlarmUpload::kCenterHeaderSize + 100);
    centre.StartCentre(0x7F000001, DWORD(second.port));
    centre.InputEvent(motion);
    EXPECT_EQ(second.Take().size(), CNetAlarmUpload::kCenterHeaderSize + 100);
    centre.StopCentre();
}

TEST(NetAlarmUpload, AClientThatClosedIsDroppedAtTheNextAlarmAndTheOthersGetIt) {
    net::Socket listener;
    std::uint16_t port = 0;
    ASSERT_EQ(net::Listen(net::Endpoint{htonl(INADDR_LOOPBACK), 0}, 4, &listener, &port), net::Status::Ok);
    net::Socket clients[2], served[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(
            net::ConnectTcp(net::Endpoint{htonl(INADDR_LOOPBACK), htons(port)}, net::Idle(5000), &clients[i]),
            net::Status::Ok);
        ASSERT_EQ(net::Accept(listener.Fd(), net::Idle(5000), &served[i]), net::Status::Ok);
    }
    CNetAlarmUpload upload;
    ASSERT_TRUE(upload.Start());
    ASSERT_TRUE(upload.AddClient(SOCKET(served[0].Fd()), nullptr, 0));
    ASSERT_TRUE(upload.AddClient(SOCKET(served[1].Fd()), nullptr, 0));
    // The first sends a byte the upload must leave alone; the second closes. A send to it would
    // still succeed, so only the probe finds it gone.
    ASSERT_EQ(net::SendAll(clients[0].Fd(), "k", 1), net::Status::Ok);
    clients[1].Close();
    ASSERT_EQ(net::WaitReadable(served[1].Fd(), net::Idle(30000)), net::Status::Ok);

    upload.InputAlarm(Motion(2), 1);
    std::vector<BYTE> m(108);
    ASSERT_EQ(net::RecvExact(clients[0].Fd(), m.data(), m.size(), net::Idle(30000)), net::Status::Ok);
    EXPECT_EQ(GetBE32(m.data()), 108u);
    EXPECT_TRUE(tavo::test::WaitFor([&] { return upload.ClientCount() == 1; }));
    char k = 0;
    EXPECT_EQ(net::RecvExact(served[0].Fd(), &k, 1, net::Idle(0)), net::Status::Ok);
    EXPECT_EQ(k, 'k');
    upload.Stop();
}

// A client that stops reading holds up neither the other clients' alarms nor a new client, and no
// alarm is dropped for them; the stuck client keeps its place until its send time runs out.
TEST(NetAlarmUpload, AClientThatStopsReadingHoldsUpNoOtherClient) {
    net::Socket listener;
    std::uint16_t port = 0;
    ASSERT_EQ(net::Listen(net::Endpoint{htonl(INADDR_LOOPBACK), 0}, 4, &listener, &port), net::Status::Ok);
    net::Socket clients[3], served[3];
    // Small buffers on the stuck client (set before it connects), so that its socket fills after
    // a few hundred alarms.
    const int small = 4096;
    clients[0] = net::Socket(int(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)));
    setsockopt(SOCKET(clients[0].Fd()), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small),
               sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    ASSERT_EQ(connect(SOCKET(clients[0].Fd()), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_EQ(net::Accept(listener.Fd(), net::Idle(5000), &served[0]), net::Status::Ok);
    setsockopt(SOCKET(served[0].Fd()), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small),
               sizeof small);
    for (int i = 1; i < 3; ++i) {
        ASSERT_EQ(
            net::ConnectTcp(net::Endpoint{htonl(INADDR_LOOPBACK), htons(port)}, net::Idle(5000), &clients[i]),
            net::Status::Ok);
        ASSERT_EQ(net::Accept(listener.Fd(), net::Idle(5000), &served[i]), net::Status::Ok);
    }
    CNetAlarmUpload upload;
    upload.SetTimings(5000, 5000, 600000); // the stuck client is never given up during the test
    ASSERT_TRUE(upload.Start());
    ASSERT_TRUE(upload.AddClient(SOCKET(served[0].Fd()), nullptr, 0));
    ASSERT_TRUE(upload.AddClient(SOCKET(served[1].Fd()), nullptr, 0));

    constexpr int kAlarms = 1000;
    std::vector<BYTE> all(108 * kAlarms);
    for (int i = 0; i < kAlarms; ++i)
        ASSERT_EQ(upload.InputAlarm(Motion(i % 64), 1), 1) << i;
    ASSERT_EQ(net::RecvExact(clients[1].Fd(), all.data(), all.size(), net::Idle(30000)), net::Status::Ok);
    for (int i = 0; i < kAlarms; ++i)
        ASSERT_EQ(all[i * 108 + 12 + 64 + (i % 64) / 8], 1 << (i % 8)) << i;
    // A new client joins while the stuck one still waits, and gets the next alarm.
    ASSERT_TRUE(upload.AddClient(SOCKET(served[2].Fd()), nullptr, 0));
    EXPECT_EQ(upload.ClientCount(), 3);
    ASSERT_EQ(upload.InputAlarm(Motion(7), 1), 1);
    std::vector<BYTE> m(108);
    ASSERT_EQ(net::RecvExact(clients[2].Fd(), m.data(), m.size(), net::Idle(30000)), net::Status::Ok);
    EXPECT_EQ(m[12 + 64], 1 << 7);
    upload.Stop();
}
