#include "server_harness.h"

#include "tests/support/pump.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

using namespace harness;

namespace {

int OpenDescriptors() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

} // namespace

TEST_F(ServerTest, FrameLimitsAndDropRules) {
    const DWORD uid = LoginAdmin();
    struct {
        size_t length;
        DWORD command;
        DWORD userId;
        DWORD expected; // 0: closed without an answer
    } cases[] = {
        {23, 0x123456, uid, 0},
        {2049, 0x123456, uid, 0},
        {24, 0x123456, uid, status::UnknownCommand},
        {2048, 0x123456, uid, status::UnknownCommand},
        {32, 0x123456, 0x80000000, 0},
        {32, 0x123456, 0xFFFF, 0},
        {32, 0x123456, 0x1007F, status::NotLoggedIn},
        {32, 0x123456, 0x7FFFFFFF, status::NotLoggedIn},
        {32, 0x10010, uid, 0},
        {32, 0x30500, uid, 0},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> req(std::max<size_t>(c.length, 32), 0);
        PutBE32(req.data(), static_cast<DWORD>(c.length));
        PutBE32(req.data() + 12, c.command);
        PutBE32(req.data() + 20, c.userId);
        req.resize(std::min<size_t>(req.size(), std::max<size_t>(c.length, 24)));
        EXPECT_EQ(Ask(port_, req), c.expected) << c.length << " " << std::hex << c.command << " " << c.userId;
    }
    // Short answers carry a valid checksum.
    Conn c(port_);
    c.Send(Request(0x123456, uid));
    auto answer = c.Recv(16);
    ASSERT_EQ(answer.size(), 16u);
    EXPECT_TRUE(ChecksumValid(answer.data(), answer.size()));
    // A request that stops short reads as zeros after what came.
    Conn partial(port_);
    auto req = Request(cmd::KeepAlive, uid);
    PutBE32(req.data(), 100);
    partial.Send(req);
    partial.ShutdownSend();
    auto st = partial.Recv(16);
    ASSERT_EQ(st.size(), 16u);
    EXPECT_EQ(GetBE32(st.data() + 8), status::Ok);
}

TEST_F(ServerTest, LoginFormsAndTheirStatuses) {
    const BYTE mac[6] = {2, 0, 0, 0, 0, 0};
    const BYTE otherMac[6] = {2, 0, 0, 0, 0, 1};
    struct {
        const char* user;
        const char* password;
        DWORD version;
        const char* from;
        BYTE marker;
        const BYTE* mac;
        DWORD status;
        DWORD answerVersion;
    } cases[] = {
        {"admin", "80613", NetProtocolVersion, nullptr, kLoginMarker, nullptr, status::Ok,
         NetProtocolVersion},
        {"admin", "80613", NetProtocolVersion + 5, nullptr, kLoginMarker, nullptr, status::Ok,
         NetProtocolVersion},
        {"admin", "80613", 0x03001000, nullptr, kLoginMarker, nullptr, status::Ok, 0x03001000},
        {"admin", "wrong", NetProtocolVersion, nullptr, kLoginMarker, nullptr, status::ChallengeRefused,
         NetProtocolVersion},
        {"nobody", "80613", NetProtocolVersion, nullptr, kLoginMarker, nullptr, status::ChallengeRefused,
         NetProtocolVersion},
        {"locked", "pw", NetProtocolVersion, nullptr, kLoginMarker, nullptr, status::ChallengeRefused,
         NetProtocolVersion},
        {"admin", "wrong", 0x03001000, nullptr, kLoginMarker, nullptr, status::PlainRefused, 0},
        {"nobody", "80613", 0x03001000, nullptr, kLoginMarker, nullptr, status::PlainRefused, 0},
        {"admin", "80613", NetProtocolVersion, nullptr, 0x5B, nullptr, status::LoginMalformed, 0},
        // Bindings: the socket's peer address counts, not what the client states.
        {"ipbound", "pw", NetProtocolVersion, nullptr, kLoginMarker, nullptr, status::BoundToOtherIp,
         NetProtocolVersion},
        {"ipbound", "pw", NetProtocolVersion, "127.0.0.9", kLoginMarker, nullptr, status::Ok,
         NetProtocolVersion},
        {"ipbound", "pw", 0x03001000, nullptr, kLoginMarker, nullptr, status::PlainRefused, 0},
        {"macbound", "pw", NetProtocolVersion, nullptr, kLoginMarker, otherMac, status::BoundToOtherMac,
         NetProtocolVersion},
        {"macbound", "pw", NetProtocolVersion, nullptr, kLoginMarker, nullptr, status::BoundToOtherMac,
         NetProtocolVersion},
        {"macbound", "pw", NetProtocolVersion, nullptr, kLoginMarker, mac, status::Ok, NetProtocolVersion},
        // From outside the binding a wrong password gets the same answer as the right one.
        {"ipbound", "bad", NetProtocolVersion, nullptr, kLoginMarker, nullptr, status::BoundToOtherIp,
         NetProtocolVersion},
        {"macbound", "bad", NetProtocolVersion, nullptr, kLoginMarker, otherMac, status::BoundToOtherMac,
         NetProtocolVersion},
        {"ipbound", "bad", NetProtocolVersion, "127.0.0.9", kLoginMarker, nullptr, status::ChallengeRefused,
         NetProtocolVersion},
    };
    // The plain form is off unless the settings turn it on.
    EXPECT_EQ(Login(port_, "admin", "80613", 0x03001000).status, status::PlainRefused);
    server_->SetPlainLoginAllowed(true);
    for (const auto& c : cases) {
        auto r = Login(port_, c.user, c.password, c.version, c.from, c.marker, c.mac);
        ASSERT_TRUE(r.answered) << c.user;
        EXPECT_EQ(r.status, c.status) << c.user << " " << std::hex << c.version;
        EXPECT_EQ(r.version, c.answerVersion) << c.user;
        if (c.status == status::Ok)
            EXPECT_TRUE(CNetServer::SessionNumberShape(r.userId));
        else
            EXPECT_EQ(r.userId, 0u);
    }

    // The plain form can be switched off.
    server_->SetPlainLoginAllowed(false);
    EXPECT_EQ(Login(port_, "admin", "80613", 0x03001000).status, status::PlainRefused);
    server_->SetPlainLoginAllowed(true);

    // A client that leaves after the challenge gets status 5 and no session.
    Conn c(port_);
    NetLoginRequest req;
    c.Send(EncodeLoginRequest(req));
    auto challenge = c.Recv(kChallengeSize);
    ASSERT_EQ(challenge.size(), kChallengeSize);
    auto text = DecodeChallengeMessage(challenge.data(), challenge.size());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 32u);
    c.ShutdownSend();
    auto answer = c.Recv(kLoginAnswerSize);
    ASSERT_EQ(answer.size(), kLoginAnswerSize);
    EXPECT_EQ(GetBE32(answer.data() + 8), status::LoginExchangeFailed);

    // Two challenges differ.
    Conn a(port_), b(port_);
    a.Send(EncodeLoginRequest(req));
    b.Send(EncodeLoginRequest(req));
    auto ca = a.Recv(kChallengeSize), cb = b.Recv(kChallengeSize);
    EXPECT_NE(ca, cb);
}

TEST_F(ServerTest, RepeatedFailuresBackOffPerPeerWithTheirOwnStatusAndAreLogged) {
    std::vector<std::pair<std::string, int>> log;
    std::mutex logLock;
    guard_.SetBackOffLog([&](const netproto::LoginGuard::BackOff& b) {
        std::lock_guard<std::mutex> lock(logLock);
        EXPECT_EQ(b.peer, htonl(0x7F000001));
        log.emplace_back(b.user, b.failures);
    });
    server_->SetLoginBackoff(2);
    EXPECT_EQ(Login(port_, "admin", "bad").status, status::ChallengeRefused);
    EXPECT_EQ(Login(port_, "admin", "bad").status, status::ChallengeRefused);
    EXPECT_EQ(Login(port_, "admin", "bad").status, status::ChallengeRefused); // starts the back-off
    // The right password while it lasts: refused with a status of its own, not "wrong password".
    EXPECT_EQ(Login(port_, "admin", "80613").status, status::LoginBackedOff);
    server_->SetPlainLoginAllowed(true);
    EXPECT_EQ(Login(port_, "admin", "80613", 0x03001000).status, status::LoginBackedOff);
    EXPECT_EQ(Login(port_, "admin", "80613", NetProtocolVersion, "127.0.0.3").status,
              status::Ok); // others not
    std::lock_guard<std::mutex> lock(logLock);
    const std::vector<std::pair<std::string, int>> expected = {{"admin", 3}}; // one row per back-off
    EXPECT_EQ(log, expected);
}

// An account guessed from several addresses is backed off with a notice of its own for the
// operator: the account, its failures, the last address and the wait.
TEST_F(ServerTest, AnAccountsBackOffLeavesANoticeForTheOperator) {
    netproto::LoginGuard& remote = netproto::RemoteLoginGuard(); // its back-off log is the station's
    remote.Clear();                                              // no failures of an earlier test
    remote.SetAccountFreeFailures(2);
    (void)TakeLoginBackOffNotices();
    for (std::uint32_t host : {0x0A000001u, 0x0A000002u, 0x0A000003u})
        remote.Failed(htonl(host), "guessed");
    remote.SetAccountFreeFailures(netproto::LoginGuard::kDefaultAccountFreeFailures);
    const auto notices = TakeLoginBackOffNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].user, "guessed");
    EXPECT_EQ(notices[0].address, 0x0A000003u);
    EXPECT_EQ(notices[0].failures, 3);
    EXPECT_GE(notices[0].waitSeconds, 1u);
    EXPECT_TRUE(TakeLoginBackOffNotices().empty()); // taken once
}

// Guesses at the administrator from other addresses keep it out neither from the address it logged
// in from before nor by telling a fresh address which names exist: there the backed-off account is
// refused as an unknown name is.
TEST_F(ServerTest, AnAccountsBackOffSparesItsHolderAndTellsNamesNotApart) {
    const DWORD before = LoginAdmin();
    ASSERT_NE(before, 0u);
    guard_.SetAccountFreeFailures(2);
    for (std::uint32_t host = 0x0A000001; host <= 0x0A00000A; ++host)
        guard_.Failed(htonl(host), "admin"); // a back-off of a minute
    EXPECT_NE(LoginAdmin(), 0u);             // from 127.0.0.1, where it logged in before
    for (const char* name : {"admin", "nobody"})
        EXPECT_EQ(Login(port_, name, "80613", NetProtocolVersion, "127.0.0.5").status,
                  status::ChallengeRefused)
            << name;
}

// A client that keeps logging in with a deleted account's name and password (a session keeper's
// relogin) guesses nothing: it is told the refusal is final, its address is never backed off, and
// the administrator logs in from there. Other passwords with that name, and names no account had, back an
// address off as before.
TEST_F(ServerTest, ADeletedAccountsReloginsNeverBackOffItsAddress) {
    guard_.SetFreeFailures(netproto::LoginGuard::kDefaultFreeFailures);
    std::mutex lock;
    std::vector<netproto::LoginGuard::BackOff> backOffs;
    guard_.SetBackOffLog([&](const netproto::LoginGuard::BackOff& b) {
        std::lock_guard<std::mutex> hold(lock);
        backOffs.push_back(b);
    });
    const auto backedOff = [&](const char* from) {
        std::lock_guard<std::mutex> hold(lock);
        return std::count_if(backOffs.begin(), backOffs.end(), [&](const netproto::LoginGuard::BackOff& b) {
            return !b.account && b.peer == inet_addr(from);
        });
    };
    users_.SetStore([](const std::vector<NvrUserRecord>&) { return true; });
    ASSERT_EQ(Login(port_, "viewer", "pw", NetProtocolVersion, "127.0.0.7").status, status::Ok);
    std::vector<NvrUserRecord> list;
    users_.GetUserList(list);
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const NvrUserRecord& u) { return std::strcmp(u.cUserName, "viewer") == 0; }),
               list.end());
    ASSERT_EQ(users_.ReplaceUsers(list), UserStatus::Ok);

    for (int i = 0; i < 3 * netproto::LoginGuard::kDefaultFreeFailures; ++i)
        EXPECT_EQ(Login(port_, "viewer", "pw", NetProtocolVersion, "127.0.0.7").status, status::AccountGone)
            << i;
    EXPECT_EQ(backedOff("127.0.0.7"), 0);
    EXPECT_NE(LoginAdmin("127.0.0.7"), 0u);

    const struct {
        const char* user;
        const char* from;
    } guesses[] = {{"viewer", "127.0.0.8"}, {"nobody", "127.0.0.9"}};
    for (const auto& g : guesses) {
        for (int i = 0; i <= netproto::LoginGuard::kDefaultFreeFailures; ++i) {
            const std::string password = "pw" + std::to_string(i);
            EXPECT_EQ(Login(port_, g.user, password.c_str(), NetProtocolVersion, g.from).status,
                      status::ChallengeRefused)
                << g.user << " " << i;
        }
        EXPECT_EQ(backedOff(g.from), 1) << g.user;
    }
}

// A wrong guess at a name backed off for a moment is answered as soon as one at an unknown name: a
// wait would tell a guesser that the name exists. Only the right password waits the back-off out,
// and then gets in.
TEST_F(ServerTest, ABackedOffNameAnswersAWrongGuessWithoutAWait) {
    std::atomic<int> waits{0};
    guard_.SetSleeper([&](std::uint64_t ms) {
        ++waits;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    });
    guard_.SetAccountFreeFailures(0);
    guard_.Failed(htonl(0x0A000001), "admin"); // a back-off of a second
    EXPECT_EQ(Login(port_, "admin", "80613", NetProtocolVersion, "127.0.0.6").status, status::Ok);
    EXPECT_LE(waits.load(), 1); // none when the second was over before the login came
    for (std::uint32_t p = 2; p <= 4; ++p)
        guard_.Failed(htonl(0x0A000000 + p), "admin"); // then 2, 4 and 8 seconds
    ASSERT_TRUE(guard_.BackedOff(htonl(0x7F000005), "admin"));
    const int before = waits.load();
    for (const char* user : {"admin", "nobody"})
        EXPECT_EQ(Login(port_, user, "wrong", NetProtocolVersion, "127.0.0.5").status,
                  status::ChallengeRefused)
            << user;
    EXPECT_EQ(waits.load(), before);
}

// Connections count against the caps until their sockets close: answered connections that are
// left open and silent ones from many addresses hold no more than the caps' sockets, and make room
// for logins, those of an address that logged in before and those of a new one alike.
TEST_F(ServerTest, IdleAndAnsweredConnectionsStayWithinTheCapsAndMakeRoom) {
    ASSERT_NE(LoginAdmin(), 0u);
    server_->SetConnectionLimit(8, 8);
    const int before = OpenDescriptors();
    std::vector<std::unique_ptr<Conn>> held;
    const std::vector<BYTE> unknown = Request(cmd::KeepAlive, kFirstUserId + 5);
    for (int i = 0; i < 40; ++i) { // answered, then left open for the drain
        const std::string from = "127.0.0." + std::to_string(2 + i % 8);
        held.push_back(std::make_unique<Conn>(port_, from.c_str()));
        // Answered; or, while the places it would take are still being given up, closed at once.
        if (held.back()->Send(unknown))
            (void)held.back()->Recv(16);
    }
    // The server's own sockets: the caps' 8 and the 2 being shut down to make room, at most.
    EXPECT_LE(OpenDescriptors() - before - 40, 8 + 2 + 1);
    for (int i = 0; i < 16; ++i) { // connected, nothing sent
        const std::string from = "127.0.0." + std::to_string(2 + i % 8);
        held.push_back(std::make_unique<Conn>(port_, from.c_str()));
    }
    // Those shut down to make room end on their own time: wait for them, not for a while.
    EXPECT_TRUE(tavo::test::WaitFor([&] { return server_->Connections() <= 8; }));
    EXPECT_NE(LoginAdmin(), 0u);             // from where it logged in before
    EXPECT_NE(LoginAdmin("127.0.0.30"), 0u); // and from a new address
}

// A client that sends its request a few bytes a second does not keep its connection: the request
// has a deadline as a whole (5 s for the head, 5 s for the rest), then the answer and the drain.
TEST_F(ServerTest, ATricklingRequestIsCutOffByItsDeadline) {
    Conn c(port_);
    std::vector<BYTE> request(kMaxRequest, 0);
    PutBE32(request.data(), static_cast<DWORD>(kMaxRequest));
    const auto start = std::chrono::steady_clock::now();
    bool closed = false;
    const auto giveUp = start + std::chrono::seconds(30);
    for (std::size_t at = 0; at < request.size() && !closed && std::chrono::steady_clock::now() < giveUp;
         ++at) {
        if (send(c.fd(), reinterpret_cast<const char*>(&request[at]), 1, 0) != 1) {
            closed = true;
            break;
        }
        // A byte every 100 ms; whatever the server answers is read until it closes.
        fd_set set;
        set.fd_count = 1;
        set.fd_array[0] = c.fd();
        timeval tv{0, 100000};
        while (select(0, &set, nullptr, nullptr, &tv) == 1) {
            char sink[64];
            if (recv(c.fd(), sink, sizeof sink, 0) <= 0) {
                closed = true;
                break;
            }
            tv = timeval{0, 0};
        }
    }
    // Sent in full the request would take more than 200 s.
    EXPECT_TRUE(closed);
}

TEST_F(ServerTest, AFailingRandomSourceFailsTheLogin) {
    guard_.SetRandomSource([](std::uint8_t*, std::size_t) { return false; });
    const auto r = Login(port_, "admin", "80613");
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.status, status::LoginExchangeFailed);
}

// Clients that reset right after reading the challenge: every connection is closed, so the
// process's descriptors come back to where they were.
TEST_F(ServerTest, ClientsResettingAfterTheChallengeLeakNoSocket) {
    const int before = OpenDescriptors();
    NetLoginRequest req;
    const auto hello = EncodeLoginRequest(req);
    for (int i = 0; i < 1000; ++i) {
        Conn c(port_);
        ASSERT_TRUE(c.Send(hello)) << i;
        ASSERT_EQ(c.Recv(kChallengeSize).size(), kChallengeSize) << i;
        const linger reset{1, 0};
        setsockopt(c.fd(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
    }
    // The dispatcher threads finish on their own time: wait for the count, not for a while.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int after = OpenDescriptors();
    while (after > before + 4 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        after = OpenDescriptors();
    }
    EXPECT_LE(after, before + 4);
    EXPECT_EQ(Login(port_, "admin", "80613").status, status::Ok); // and the server still serves
}

// One account logging in without logging out takes over its own oldest session and leaves the
// others theirs; a table that others filled answers "too many clients".
TEST_F(ServerTest, SessionsPerAccountAreBoundedAndAFullTableSaysSo) {
    std::vector<DWORD> mine;
    for (int i = 0; i < NET_SESSIONS; ++i) {
        const auto r = Login(port_, "viewer", "pw");
        ASSERT_EQ(r.status, status::Ok) << i;
        mine.push_back(r.userId);
        if (i == NET_SESSIONS_PER_ACCOUNT) // the first one was taken over, under another number
            EXPECT_EQ(server_->SessionAccount(mine.front(), htonl(0x7F000001)), -1);
    }
    std::set<DWORD> held;
    for (DWORD id : mine)
        if (server_->SessionAccount(id, htonl(0x7F000001)) == 1)
            held.insert(id);
    EXPECT_EQ(held.size(), std::size_t(NET_SESSIONS_PER_ACCOUNT));
    EXPECT_EQ(held.count(mine.back()), 1u);
    const auto admin = Login(port_, "admin", "80613");
    ASSERT_EQ(admin.status, status::Ok);
    std::vector<LONG> ids;
    for (int i = 0; i < NET_SESSIONS; ++i)
        ids.push_back(server_->NewSession(10 + i / NET_SESSIONS_PER_ACCOUNT, "x", 0, htonl(0x7F000001)));
    EXPECT_EQ(ids.back(), -1);
    // Operators' accounts leave the administrators' share: the administrator still logs in.
    server_->SetPlainLoginAllowed(true);
    EXPECT_EQ(Login(port_, "admin", "80613").status, status::Ok);
    EXPECT_EQ(Login(port_, "admin", "80613", 0x03001000).status, status::Ok);
    EXPECT_EQ(server_->SessionAccount(admin.userId, htonl(0x7F000001)), 0); // still there
}

// Operators and other administrators fill every slot: an administrator's login takes over the least
// recently used session of an operator, never another administrator's.
TEST_F(ServerTest, AnAdministratorsLoginTakesAnOperatorsSessionWhenTheTableIsFull) {
    const DWORD peer = htonl(0x7F000001);
    std::vector<LONG> operators, administrators;
    for (int i = 0; i < NET_SESSIONS - NET_ADMIN_SESSIONS; ++i)
        operators.push_back(server_->NewSession(10 + i / 28, "op", 0, peer));
    for (int i = 0; i < NET_ADMIN_SESSIONS; ++i)
        administrators.push_back(server_->NewSession(20, "boss", 0, peer, true));
    ASSERT_GT(*std::min_element(administrators.begin(), administrators.end()), 0);
    ASSERT_GT(*std::min_element(operators.begin(), operators.end()), 0);
    auto account = [&](LONG number) { // the accounts 10.. and 20 are not in the list: not checked
        LONG id = -1;
        char name[64] = {};
        return server_->SessionUser(DWORD(number), peer, &id, name) ? id : -1;
    };
    const auto admin = Login(port_, "admin", "80613");
    ASSERT_EQ(admin.status, status::Ok);
    EXPECT_EQ(account(LONG(admin.userId)), 0);
    EXPECT_EQ(account(operators.front()), -1);
    for (std::size_t i = 1; i < operators.size(); ++i)
        EXPECT_GE(account(operators[i]), 10) << i;
    for (LONG id : administrators)
        EXPECT_EQ(account(id), 20);
}

// A session belongs to its account, not to the account's number: an account given the number of a
// deleted one does not inherit its session.
TEST_F(ServerTest, ASessionEndsWithItsAccountEvenWhenItsNumberIsGivenAgain) {
    const DWORD viewer = Login(port_, "viewer", "pw").userId;
    ASSERT_EQ(server_->SessionAccount(viewer, htonl(0x7F000001)), 1);
    NvrUserRecord admin = Account(0, "admin", "80613");
    admin.UserType = 0;
    users_.SetUserList({admin, Account(1, "newcomer", "pw")});
    EXPECT_EQ(server_->SessionAccount(viewer, htonl(0x7F000001)), -1);
}

TEST_F(ServerTest, SessionsKeepAliveSweepLogoutAndPeerBinding) {
    const DWORD kept = LoginAdmin();
    const DWORD idle = LoginAdmin();
    const DWORD other = LoginAdmin("127.0.0.2");
    EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, kept)), status::Ok);
    EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, other)), status::NotLoggedIn); // bound to 127.0.0.2
    EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, other), "127.0.0.2"), status::Ok);
    server_->SweepSessions();
    EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, kept)), status::Ok);
    server_->SweepSessions();
    EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, idle)), status::NotLoggedIn);
    EXPECT_EQ(server_->SessionAccount(idle, htonl(0x7F000001)), -1);
    EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, kept)), status::Ok);
    EXPECT_EQ(Ask(port_, Request(cmd::Logout, kept)), status::Ok);
    EXPECT_EQ(Ask(port_, Request(cmd::Logout, kept)), status::NotLoggedIn);
    EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, kept)), status::NotLoggedIn);
}

TEST_F(ServerTest, EveryCommandWithoutASessionAnswers30) {
    const DWORD commands[] = {cmd::Logout,
                              cmd::KeepAlive,
                              cmd::DeviceInfo,
                              cmd::ChannelName,
                              0x20001,
                              0x20a07,
                              cmd::ColourGet,
                              cmd::ColourSet,
                              0x110020,
                              0x110021,
                              0x110040,
                              0x110041,
                              0x110150,
                              0x110151,
                              cmd::Capture,
                              cmd::FileSearch,
                              cmd::FileSearchEx,
                              cmd::PlayByName,
                              cmd::DownloadByTime,
                              cmd::Ptz,
                              cmd::PtzEx,
                              cmd::PtzSelZoom,
                              cmd::AlarmChannel,
                              cmd::AlarmChannelEx,
                              cmd::SetAlarmOut,
                              cmd::GetAlarmOut,
                              0x30700,
                              0x30900,
                              0x30a00,
                              cmd::ManualRecordStart,
                              cmd::ManualRecordStop,
                              cmd::LogSearch,
                              cmd::LogSearchEx,
                              0x111001,
                              cmd::VoiceTalk,
                              cmd::WorkStatus,
                              0x111070,
                              cmd::MakeKeyFrame,
                              cmd::CheckChannel,
                              0x110010,
                              0x40200,
                              0x111010,
                              0x123456};
    const DWORD loggedOut = LoginAdmin();
    ASSERT_EQ(Ask(port_, Request(cmd::Logout, loggedOut)), status::Ok);
    for (DWORD command : commands)
        for (DWORD uid : {kFirstUserId + 100, loggedOut})
            EXPECT_EQ(Ask(port_, Request(command, uid, {1, 0})), status::NotLoggedIn) << std::hex << command;
    // No answer at all, session or not.
    for (DWORD command : {0x10010u, 0x30002u, 0x30003u, 0x30500u})
        EXPECT_EQ(Ask(port_, Request(command, kFirstUserId)), 0u) << std::hex << command;
}

TEST_F(ServerTest, RightsRefusalsAnswer4) {
    const DWORD viewer = Login(port_, "viewer", "pw").userId;
    ASSERT_TRUE(CNetServer::SessionNumberShape(viewer));
    theApp.m_Dev[0].IsUsed = 1;
    theApp.m_Dev[0].Camera.MainConnRow = 100; // a stream connection (never touched here)
    struct {
        DWORD command;
        DWORD channel;
    } refused[] = {{cmd::FileSearch, 1},  {cmd::FileSearchEx, 1}, {cmd::Capture, 1},
                   {cmd::ColourSet, 2},   {0x110020, 2},          {cmd::SetAlarmOut, 1},
                   {cmd::GetAlarmOut, 1}, {cmd::VoiceTalk, 1},    {cmd::LiveTcp, 1}};
    for (const auto& r : refused)
        EXPECT_EQ(Ask(port_, Request(r.command, viewer, {r.channel, 0})), status::NoRight)
            << std::hex << r.command;
    theApp.m_Dev[0].IsUsed = 0;
    theApp.m_Dev[0].Camera.MainConnRow = -1;
}

TEST_F(ServerTest, BlacklistUsesThePeerAddress) {
    const DWORD uid = LoginAdmin("127.0.0.4");
    server_->AddToBlackList(htonl(0x7F000004));
    Conn c(port_, "127.0.0.4");
    c.Send(Request(cmd::KeepAlive, uid));
    EXPECT_TRUE(c.ClosedSilently());
    // Stating the blacklisted address in word 4 changes nothing for another peer.
    const DWORD mine = LoginAdmin();
    auto req = BuildRequest(cmd::KeepAlive, 0x7F000004, mine);
    EXPECT_EQ(Ask(port_, req), status::Ok);
    server_->RemoveFromBlackList(htonl(0x7F000004));
    EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, uid), "127.0.0.4"), status::Ok);
    std::vector<DWORD> list;
    server_->SetBlackList({1, 2});
    server_->GetBlackList(list);
    EXPECT_EQ(list, (std::vector<DWORD>{1, 2}));
    EXPECT_EQ(server_->ClearBlackList(), 1);
}

TEST_F(ServerTest, NetconnectEnableRefusesEveryConnection) {
    server_->SetNetconnectEnable(1);
    Conn c(port_);
    NetLoginRequest req;
    c.Send(EncodeLoginRequest(req));
    EXPECT_TRUE(c.ClosedSilently());
    server_->SetNetconnectEnable(0);
}

TEST_F(ServerTest, ChannelInfoAndSmallChannelCommands) {
    const DWORD uid = LoginAdmin();
    theApp.m_Dev[1].IsUsed = 1;
    theApp.m_Dev[1].IsLocal = 1;
    std::strcpy(theApp.m_Dev[1].Camera.CameraName, "Gate");
    theApp.m_Dev[1].Camera.Param.CameraView.Contrast = 60;
    theApp.m_Dev[1].Camera.Param.CameraView.Hue = 0;
    for (DWORD channel : {0u, 65u, 3u, 0x80000000u})
        EXPECT_EQ(Ask(port_, Request(0x110010, uid, {channel})), status::BadChannel) << channel;
    Conn c(port_);
    c.Send(Request(0x110010, uid, {2}));
    auto info = c.Recv(1984);
    ASSERT_EQ(info.size(), 1984u);
    EXPECT_TRUE(ChecksumValid(info.data(), info.size()));
    EXPECT_EQ(GetBE32(info.data() + 16), 1968u);
    EXPECT_STREQ(reinterpret_cast<const char*>(info.data() + 20), "Gate");
    EXPECT_EQ(info[57], 120); // contrast doubled for a capture-card channel
    EXPECT_EQ(info[59], 128); // hue 0 sent as 128
    EXPECT_EQ(Ask(port_, Request(cmd::CheckChannel, uid, {2})), status::Ok);
    EXPECT_EQ(Ask(port_, Request(cmd::CheckChannel, uid, {3})), status::BadChannel);
    EXPECT_EQ(Ask(port_, Request(cmd::MakeKeyFrame, uid, {65})), status::BadChannel);
    Conn w(port_);
    w.Send(Request(0x111070, uid));
    auto work = w.Recv(11720);
    ASSERT_EQ(work.size(), 11720u);
    EXPECT_EQ(GetBE32(work.data() + 8), status::Ok);
    theApp.m_Dev[1].Record() = NvrDevRecord();
}

TEST(ServerTables, MaxConnectionsAndChannelCountAreClamped) {
    CNetServer s;
    s.SetMaxConnections(2);
    EXPECT_EQ(s.GetLinkCount(), 0);
    std::list<NetClientInfo> list;
    EXPECT_EQ(s.GetClientList(nullptr), 0);
    EXPECT_EQ(s.GetClientList(&list), 1);
    EXPECT_TRUE(list.empty());
    s.SetChannelCount(80);
    EXPECT_EQ(s.UdpPortOffset(8207, 1), 1);
}

TEST_F(ServerTest, AStartOnATakenPortFailsAndASecondStartIsRefused) {
    CNetServer other;
    other.SetListenAddress("127.0.0.1");
    EXPECT_FALSE(other.Start(port_)); // the fixture's server holds it
    EXPECT_FALSE(server_->Start(port_));
    // The refused starts left the running server serving.
    LoginAdmin();
}
