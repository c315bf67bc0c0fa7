// A lost session's re-logins: the pauses between refused ones, and the refusals that end them.
#include "../src/relogin_pace.h"
#include "sdk/ombra/net_io.h"
#include "sdk/ombra/ombra_sdk.h"
#include "server/protocol/net_protocol.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

using namespace netproto;

namespace {

using ombra_sdk::ReloginPace;

// The pauses on a clock of the test's own: each refusal doubles the pause from the first one up to
// the largest, which is longer than the station keeps an address's failures (15 minutes); a login
// that gets in starts again from the first.
TEST(ReloginPace, RefusalsDoubleThePauseUpToItsLimitAndASuccessStartsAgain) {
    ReloginPace pace;
    std::int64_t now = 1'000'000;
    EXPECT_TRUE(pace.Due(now));
    std::vector<std::int64_t> pauses;
    for (int i = 0; i < 16; ++i) {
        pace.Refused(now, 5000);
        EXPECT_FALSE(pace.Due(now));
        EXPECT_FALSE(pace.Due(pace.Next() - 1));
        EXPECT_TRUE(pace.Due(pace.Next()));
        pauses.push_back(pace.Next() - now);
        now = pace.Next();
    }
    EXPECT_EQ(pauses[0], 5000);
    EXPECT_EQ(pauses[1], 10000);
    EXPECT_EQ(pauses[2], 20000);
    EXPECT_EQ(pauses.back(), ReloginPace::kMaxPauseMs);
    EXPECT_GT(ReloginPace::kMaxPauseMs, 15 * 60000);
    for (std::size_t i = 1; i < pauses.size(); ++i)
        EXPECT_GE(pauses[i], pauses[i - 1]);
    pace.Accepted();
    EXPECT_TRUE(pace.Due(now));
    pace.Refused(now, 5000);
    EXPECT_EQ(pace.Next() - now, 5000);
}

// A station that forgets its sessions (a restart) and answers the logins as told: `refusals`
// statuses first, then success. Any other request with a number it did not give answers 30.
class Station {
public:
    Station() {
        listener_ = ombra_net::Listen("127.0.0.1", 0, port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~Station() {
        stop_ = true;
        thread_.join();
    }
    std::uint16_t Port() const { return port_; }
    void Forget(std::vector<DWORD> refusals) {
        std::lock_guard<std::mutex> lock(m_);
        valid_ = 0;
        refusals_ = std::move(refusals);
    }
    int Logins() {
        std::lock_guard<std::mutex> lock(m_);
        return logins_;
    }
    std::vector<std::chrono::steady_clock::time_point> LoginTimes() {
        std::lock_guard<std::mutex> lock(m_);
        return times_;
    }
    int StaleRequests() { return stale_; }

private:
    void Serve() {
        while (!stop_) {
            ombra_net::Socket s = ombra_net::Accept(listener_, 50);
            if (!s.Valid())
                continue;
            BYTE buf[2048] = {};
            if (ombra_net::RecvExact(s.Fd(), buf, 4, 2000) != 4)
                continue;
            const DWORD length = GetBE32(buf);
            if (length < 24 || length > sizeof buf ||
                ombra_net::RecvExact(s.Fd(), buf + 4, length - 4, 2000) != length - 4)
                continue;
            auto send = [&](const auto& bytes) { ombra_net::SendAll(s.Fd(), bytes.data(), bytes.size()); };
            if (GetBE32(buf + 12) == cmd::Login) {
                send(EncodeChallengeMessage(MakeChallenge("relogin")));
                if (ombra_net::RecvExact(s.Fd(), buf, kLoginRequestSize, 2000) != kLoginRequestSize)
                    continue;
                NetLoginAnswer a;
                a.version = NetProtocolVersion;
                {
                    std::lock_guard<std::mutex> lock(m_);
                    ++logins_;
                    times_.push_back(std::chrono::steady_clock::now());
                    if (!refusals_.empty()) {
                        a.status = refusals_.front();
                        refusals_.erase(refusals_.begin());
                    } else {
                        a.status = status::Ok;
                        a.userId = valid_ = 0x12345680u + DWORD(logins_); // a station's number
                    }
                }
                send(EncodeLoginAnswer(a));
            } else {
                DWORD valid;
                {
                    std::lock_guard<std::mutex> lock(m_);
                    valid = valid_;
                }
                const bool known = GetBE32(buf + 20) == valid && valid != 0;
                stale_ += known ? 0 : 1;
                send(EncodeShortAnswer(known ? status::Ok : status::NotLoggedIn));
            }
            ombra_net::WaitReadable(s.Fd(), 1000); // the client closes
        }
    }

    ombra_net::Socket listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex m_;
    std::vector<DWORD> refusals_;
    DWORD valid_ = 0;
    int logins_ = 0;
    std::vector<std::chrono::steady_clock::time_point> times_;
    std::atomic<int> stale_{0};
};

std::atomic<int> g_finalRefusals{0};
void CountFinal(uint32_t type, int32_t, int32_t, void*) {
    if (type == OMBRA_EXCEPTION_RELOGIN_REFUSED)
        ++g_finalRefusals;
}

class Relogins : public ::testing::Test {
protected:
    static constexpr int kReconnectMs = 100;
    void SetUp() override {
        g_finalRefusals = 0;
        ASSERT_TRUE(OMBRA_Init());
        OMBRA_SetConnectTime(2000, 1);
        OMBRA_SetReconnect(kReconnectMs, 1);
        OMBRA_SetExceptionCallBack_V30(0, nullptr, CountFinal, nullptr);
        login_ = OMBRA_Login("127.0.0.1", station_.Port(), "admin", "12345", &info_);
        ASSERT_GE(login_, 0) << OMBRA_GetLastError();
    }
    void TearDown() override { OMBRA_Cleanup(); }
    bool Works() { return OMBRA_MakeKeyFrame(login_, 1) != 0; }

    Station station_;
    OMBRA_DEVICE_INFO info_{};
    int32_t login_ = -1;
};

// The station restarted during an attack on the account: its first answers refuse the right
// password (as "wrong name or password" and as a back-off). The handle's keeper tries again by
// itself after growing pauses and gets in, with no request of the caller and no new login; nothing
// goes out with the old number in between, and the caller is not told to log in anew.
TEST_F(Relogins, RefusalsNotSaidFinalAreTriedAgainAfterGrowingPauses) {
    ASSERT_TRUE(Works());
    station_.Forget({status::ChallengeRefused, status::LoginBackedOff, status::ChallengeRefused});
    EXPECT_FALSE(Works()); // finds the session lost; the re-login is refused
    const int staleBefore = station_.StaleRequests();
    ASSERT_TRUE(tavo::test::WaitFor([&] { return station_.Logins() == 5; })) << station_.Logins();
    const auto times = station_.LoginTimes();
    ASSERT_EQ(times.size(), 5u);
    // The SDK's clock counts whole milliseconds: a pause may end up to one early.
    using std::chrono::milliseconds;
    EXPECT_GE(times[2] - times[1], milliseconds(kReconnectMs - 1));
    EXPECT_GE(times[3] - times[2], milliseconds(2 * kReconnectMs - 1));
    EXPECT_GE(times[4] - times[3], milliseconds(4 * kReconnectMs - 1));
    EXPECT_TRUE(Works());
    EXPECT_EQ(station_.StaleRequests(), staleBefore); // the old number was not sent again
    EXPECT_EQ(station_.Logins(), 5);
    EXPECT_EQ(g_finalRefusals.load(), 0);
}

// The station says the refusal is final (the account was deleted): told once, never tried again,
// and every request of the handle fails as "account gone".
TEST_F(Relogins, AFinalRefusalIsToldOnceAndNeverTriedAgain) {
    ASSERT_TRUE(Works());
    station_.Forget({status::AccountGone});
    EXPECT_FALSE(Works());
    EXPECT_EQ(OMBRA_GetLastError(), std::uint32_t(OMBRA_ACCOUNT_GONE));
    EXPECT_EQ(station_.Logins(), 2);
    EXPECT_EQ(g_finalRefusals.load(), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(Works());
        EXPECT_EQ(OMBRA_GetLastError(), std::uint32_t(OMBRA_ACCOUNT_GONE));
    }
    EXPECT_EQ(station_.Logins(), 2) << "the refused account was tried again";
    EXPECT_EQ(g_finalRefusals.load(), 1);
}

} // namespace
