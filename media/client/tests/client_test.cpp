// The exports against the dialect stub, with the player's call-recording stand-in behind the display.
#include "media/client/StreamClient.h"

#include "port_pool.h"
#include "sdk/reelctl/fake.h"
#include "timings.h"
#include "platform/win32/sync.h"
#include "stub.h"

#include "platform/gui/user.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <condition_variable>
#include <cstring>
#include <mutex>

using namespace client;

namespace {

struct Events {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::pair<LONG, LONG>> messages; // code, param1
    std::vector<std::vector<BYTE>> headers;
    std::atomic<int> blocks{0};
    std::atomic<long> bytes{0};

    // Searches all messages since the test began, so one that arrived before the call counts too.
    // A timeout returns false and leaves the failure to the caller's assertion.
    bool WaitMessage(LONG code, int seconds = 20) {
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, std::chrono::seconds(seconds), [&] {
            return std::any_of(messages.begin(), messages.end(), [&](auto& m) { return m.first == code; });
        });
    }
    // The count runs from the start of the test, not from this call: after waiting for 5, one more
    // block is awaited with 6.
    bool WaitBlocks(int n, int seconds = 20) {
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, std::chrono::seconds(seconds), [&] { return blocks >= n; });
    }
};
// The callbacks are plain functions, so they find the current test's record here. It must be set
// before a player can call back.
Events* g_events = nullptr;

void CALLBACK OnMessage(LONG, LONG code, LONG p1, LONG) {
    std::lock_guard<std::mutex> g(g_events->lock);
    g_events->messages.push_back({code, p1});
    g_events->cv.notify_all();
}

void CALLBACK OnData(LONG, DWORD user, LONG kind, BYTE* data, LONG length) {
    std::lock_guard<std::mutex> g(g_events->lock);
    if (kind == STREAM_DATA_HEADER) {
        g_events->headers.emplace_back(data, data + length);
    } else {
        // Anything but a header counts as media. Both totals change under the lock, so a waiter
        // that sees the fifth block also sees its bytes.
        ++g_events->blocks;
        g_events->bytes += length;
    }
    g_events->cv.notify_all();
}

// Counts the block before throwing, so a test can tell that the callback was entered. The byte
// total stays untouched, and a header passes without a throw.
void CALLBACK ThrowingData(LONG, DWORD, LONG kind, BYTE*, LONG) {
    if (kind == STREAM_DATA_STREAM) {
        {
            std::lock_guard<std::mutex> g(g_events->lock);
            ++g_events->blocks;
            g_events->cv.notify_all();
        }
        throw std::runtime_error("caller fault");
    }
}

// The player's port equals the client index, so filtering by port keeps two players of one test
// apart.
size_t CountCalls(const std::string& function, LONG port) {
    const auto calls = reelctl_fake::CallsOf(function);
    return size_t(std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.port == port; }));
}

class Client : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs for each test while TearDown has no matching Fini, so a repeated initialisation
        // must return 0 as well.
        ASSERT_EQ(InitStreamClientLib(), 0);
        g_events = &events;
        Timings() = ClientTimings{};
        Timings().keepAliveInterval = 60000; // no keep-alive unless a test asks
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "ClientTestPane";
        RegisterClass(&wc);
        window = CreateWindowEx(0, "ClientTestPane", "video", WS_POPUP | WS_VISIBLE, 0, 0, 176, 144, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        reelctl_fake::ClearCalls();
    }
    void TearDown() override {
        // The stub is a local of the test body and is already destroyed here, so a session still
        // open is closed without its server. The events record, a fixture member, is still alive
        // for late callbacks.
        for (LONG i : open)
            StreamClient_Destroy(i);
        DestroyWindow(window);
        Timings() = ClientTimings{};
    }
    LONG Create(HWND w, bool udp) {
        const LONG i = StreamClient_CreatePlayer(nullptr, w, OnData, OnMessage, udp);
        open.push_back(i);
        return i;
    }
    // Uses EXPECT because gtest's fatal assertions only work in functions returning void. A failed
    // open is therefore reported, and the index is still returned.
    LONG OpenPlaying(DialectStub& stub, bool udp, HWND w) {
        const LONG i = Create(w, udp);
        EXPECT_EQ(StreamClient_OpenURL(i, stub.Url().c_str(), 77), 1);
        EXPECT_EQ(StreamClient_Play(i), 1);
        return i;
    }

    Events events;
    HWND window = nullptr;
    std::vector<LONG> open;
};

} // namespace

TEST_F(Client, OpensPlaysAndDeliversOverUdp) {
    DialectStub stub;
    const LONG i = Create(window, true);
    ASSERT_GE(i, 0);
    ASSERT_EQ(StreamClient_OpenURL(i, stub.Url().c_str(), 77), 1);
    // The SETUP exchange has run to its end: start time, then connect, and the header.
    ASSERT_GE(events.messages.size(), 2u);
    EXPECT_EQ(events.messages[0], std::make_pair(LONG(STREAM_MSG_STARTTIME), LONG(1700000000)));
    EXPECT_EQ(events.messages[1], std::make_pair(LONG(STREAM_MSG_CONNECT), LONG(1)));
    ASSERT_EQ(events.headers.size(), 1u);
    EXPECT_EQ(events.headers[0], stub.header);
    BYTE header[64];
    // The header has 40 bytes. A buffer of 39 is refused instead of being filled in part, and a
    // larger one yields the length, 40.
    EXPECT_EQ(StreamClient_GetHeader(i, header, 39), -1);
    ASSERT_EQ(StreamClient_GetHeader(i, header, sizeof header), 40);
    EXPECT_EQ(0, std::memcmp(header, stub.header.data(), 40));
    // The player's stream is opened by OpenURL already, before Play is called.
    EXPECT_EQ(CountCalls("Reelix_OpenStream", i), 1u);
    const std::string setup = stub.Requests().at(0).text;
    EXPECT_NE(setup.find("Transport: RTP/AVP/UDP;unicast;client_port="), std::string::npos) << setup;
    // By RTP convention the media port is even and the odd one above it belongs to RTCP.
    EXPECT_EQ(stub.ClientPort() % 2, 0);

    ASSERT_EQ(StreamClient_Play(i), 1);
    EXPECT_EQ(StreamClient_Play(i), -1) << "playing twice";
    EXPECT_EQ(CountCalls("Reelix_Play", i), 1u);
    const StubRequest play = stub.Last("PLAY");
    EXPECT_EQ(play.Header("Session"), "1234");
    EXPECT_EQ(play.Header("Range"), "npt=0.0-");

    // The sizes 1000 to 1004 add up to 5010. Because they differ, one block lost and another
    // doubled would change the sum even though the count stays 5.
    for (int n = 0; n < 5; ++n)
        ASSERT_TRUE(stub.SendMedia(std::vector<BYTE>(1000 + n, BYTE(n))));
    ASSERT_TRUE(events.WaitBlocks(5));
    EXPECT_EQ(events.bytes, 5 * 1000 + 10);
    // A datagram from another sender than the server's media port is not taken.
    ASSERT_TRUE(stub.SendStray(std::vector<BYTE>(10, 1)));
    // Sent after the stray, so the wait for a sixth block tests both. Had the stray been taken,
    // the total would be 5020 or 5040 instead of 5030.
    ASSERT_TRUE(stub.SendMedia(std::vector<BYTE>(20, 2)));
    ASSERT_TRUE(events.WaitBlocks(6));
    EXPECT_EQ(events.bytes, 5 * 1000 + 10 + 20);
    // At least 6, not exactly 6: a block that the player refuses is offered again, and each try is
    // recorded.
    EXPECT_GE(CountCalls("Reelix_InputData", i), 6u);

    ASSERT_EQ(StreamClient_Pause(i), 1);
    EXPECT_TRUE(reelctl_fake::Paused(i));
    ASSERT_EQ(StreamClient_Resume(i), 1);
    EXPECT_FALSE(reelctl_fake::Paused(i));
    ASSERT_EQ(StreamClient_RandomPlay(i, 42), 1);
    EXPECT_EQ(stub.Last("PLAY").Header("Range"), "npt=42.0-");

    // Success is 0 here, while OpenURL, Play, Pause, Resume and RandomPlay report it as 1.
    ASSERT_EQ(StreamClient_Stop(i), 0);
    // Stop has released the index, so TearDown must not destroy it again.
    open.clear();
    EXPECT_EQ(stub.Last("TEARDOWN").method, "TEARDOWN");
    EXPECT_EQ(StreamClient_Play(i), -1) << "the index is released";
}

TEST_F(Client, SecondTcpConnectionCarriesTheMedia) {
    DialectStub stub(true);
    // With the udp flag false the request asks for RTP/AVP/TCP but still names a client_port.
    const LONG i = OpenPlaying(stub, false, window);
    EXPECT_NE(stub.Requests().at(0).text.find("Transport: RTP/AVP/TCP;unicast;client_port="),
              std::string::npos);
    ASSERT_TRUE(stub.SendMedia(std::vector<BYTE>(3000, 7)));
    ASSERT_TRUE(events.WaitBlocks(1));
    ASSERT_TRUE(stub.SendMedia(std::vector<BYTE>(12000, 8)));
    std::unique_lock<std::mutex> g(events.lock);
    // TCP keeps no block boundaries, so 12000 bytes may arrive in several pieces. The test waits
    // for the sum 3000 + 12000 = 15000 instead of a block count.
    ASSERT_TRUE(events.cv.wait_for(g, std::chrono::seconds(20), [&] { return events.bytes == 15000; }));
    // Released before Stop, because a data callback waiting for this mutex would hold up the
    // thread it runs on.
    g.unlock();
    EXPECT_EQ(StreamClient_Stop(i), 0);
    open.clear();
}

TEST_F(Client, ScaleStepsFollowTheReplies) {
    DialectStub stub;
    const LONG i = OpenPlaying(stub, true, window);
    // Scales 2, 4 and 8 bring the player to speeds 1, 2 and 3, 16 leaves it at 3, and -8 after
    // that gives 2. The rows share one session, so their order matters: each starts from the speed
    // the previous one left.
    struct Step {
        LONG scale;
        int speed; // the player's speed after the reply
    } steps[] = {{2, 1}, {4, 2}, {8, 3}, {16, 3}, {-8, 2}};
    for (const Step& s : steps) {
        ASSERT_EQ(StreamClient_ChangeRate(i, s.scale), 0);
        EXPECT_EQ(stub.Last("PLAY").Header("Scale"), std::to_string(s.scale));
        EXPECT_EQ(reelctl_fake::Speed(i), s.speed) << "after Scale " << s.scale;
    }
}

TEST_F(Client, PictureSettingsAndPtzOnLiveAddresses) {
    DialectStub stub;
    const LONG i = OpenPlaying(stub, true, window);
    int b = 0, c = 0, s = 0, h = 0;
    ASSERT_EQ(StreamClient_GetVideoParams(i, &b, &c, &s, &h), 0);
    EXPECT_EQ(std::vector<int>({b, c, s, h}), std::vector<int>({10, 20, 30, 40}));
    // A single value of 256 refuses the whole call even though the other three are in range. The
    // next line does the same with an index this test never created.
    EXPECT_EQ(StreamClient_SetVideoParams(i, 256, 1, 1, 1), -1);
    EXPECT_EQ(StreamClient_SetVideoParams(99, 256, 1, 1, 1), -1);
    ASSERT_EQ(StreamClient_SetVideoParams(i, 1, 2, 3, 4), 0);
    StubRequest set = stub.Last("OPTIONS");
    EXPECT_EQ(set.method, "OPTIONS");
    // Joining the four values into one string also catches a swapped pair: brightness and contrast
    // exchanged would read 2134.
    EXPECT_EQ(set.Header("bri") + set.Header("con") + set.Header("sat") + set.Header("hue"), "1234");
    const PtzZoomArea area{-1, 2, 3, 4};
    ASSERT_TRUE(StreamClient_PTZSelZoomIn(i, &area));
    StubRequest ptz = stub.Last("OPTIONS");
    EXPECT_EQ(ptz.Header("command"), "71");
    // The area's first field is -1 and travels as an unsigned 32-bit number: 2^32 - 1 =
    // 4294967295.
    EXPECT_EQ(ptz.Header("param1"), "4294967295");

    // A recorded-file address takes no picture or PTZ commands.
    const LONG rec = Create(window, true);
    ASSERT_EQ(StreamClient_OpenURL(rec, stub.Url("/record/file1").c_str(), 0), 1);
    ASSERT_EQ(StreamClient_Play(rec), 1);
    // The session is open and playing at this point, so the refusal comes from the kind of address
    // and not from a missing session.
    EXPECT_EQ(StreamClient_PTZControl(rec, 1, 0, 0, 0, 0), -1);
    EXPECT_EQ(CountCalls("Reelix_SetStreamOpenMode", rec), 1u);
}

TEST_F(Client, LateCutAndOversizedReplies) {
    DialectStub stub;
    // The withheld PAUSE reply then costs 300 ms instead of the default 8 seconds.
    Timings().replyWait = 300;
    // Atomic because the stub runs the script on another thread while the test thread is blocked
    // in a client call.
    std::atomic<int> mode{0};
    std::string late;
    stub.SetScript([&](const StubRequest& r, DialectStub& s) {
        StubReply reply = s.Default(r);
        // The last 40 bytes are the stream header carried as the body. The client thus sees a
        // complete header block first and has to keep reading for the rest.
        if (r.method == "SETUP")
            reply.cutAt = int(reply.text.size()) - 40; // header block first, body later
        if (r.method == "PAUSE" && mode == 0) {
            late = reply.text; // held back until after the client gave up
            return StubReply{};
        }
        // Puts the held reply in front of the current one, so the client meets an outdated answer
        // before the one it is waiting for.
        if (!late.empty()) {
            reply.text = late + reply.text;
            late.clear();
        }
        // A reply without a body ends in two CRLFs. Inserting 2 characters before the end lands
        // between them, so the padding becomes one more header line and the closing blank line
        // survives.
        if (r.method == "OPTIONS" && mode == 1)
            reply.text.insert(reply.text.size() - 2, "X-Pad: " + std::string(20000, 'p') + "\r\n");
        // 20000 bytes of padding must pass and 70000 must fail, so the reply cap has to stay
        // between these sizes.
        if (r.method == "OPTIONS" && mode == 2)
            reply.text.insert(reply.text.size() - 2, "X-Pad: " + std::string(70000, 'p') + "\r\n");
        return reply;
    });
    const LONG i = OpenPlaying(stub, true, window);
    EXPECT_EQ(events.headers.size(), 1u) << "the cut SETUP reply was joined";

    EXPECT_EQ(StreamClient_Pause(i), -1) << "no reply in time";
    // The late PAUSE reply must not answer the next request: the scale reply is the one handled.
    ASSERT_EQ(StreamClient_ChangeRate(i, 2), 0);
    // Speed 1 shows that the scale reply was handled, and the unpaused player on the next line
    // shows that the late PAUSE reply had no effect.
    EXPECT_EQ(reelctl_fake::Speed(i), 1);
    EXPECT_FALSE(reelctl_fake::Paused(i));

    mode = 1;
    int b = 0, c = 0, s = 0, h = 0;
    EXPECT_EQ(StreamClient_GetVideoParams(i, &b, &c, &s, &h), 0) << "a reply larger than 1024 bytes";
    EXPECT_EQ(h, 40);
    mode = 2;
    EXPECT_EQ(StreamClient_GetVideoParams(i, &b, &c, &s, &h), -1) << "a reply beyond the cap fails cleanly";
}

TEST_F(Client, RefusedSetupReportsAndReleases) {
    DialectStub stub;
    stub.SetScript([](const StubRequest& r, DialectStub& s) {
        // Echoes the request's CSeq so that the refusal counts as the answer to this SETUP.
        if (r.method == "SETUP")
            return StubReply{"RTSP/1.0 454 Session Not Found\r\nCSeq: " + std::to_string(r.cseq) +
                             "\r\n\r\n"};
        return s.Default(r);
    });
    // Read before the player exists, so the later comparison covers ports taken by creation as
    // well as by opening.
    const size_t ports = ClientPorts().Size();
    const LONG i = Create(window, true);
    EXPECT_EQ(StreamClient_OpenURL(i, stub.Url().c_str(), 0), -1);
    // A refused opening sends exactly one message, connect with 0, and no start time before it.
    ASSERT_EQ(events.messages.size(), 1u);
    EXPECT_EQ(events.messages[0], std::make_pair(LONG(STREAM_MSG_CONNECT), LONG(0)));
    EXPECT_EQ(ClientPorts().Size(), ports) << "the failed session gave its port back";
    // A failed opening leaves nothing running: no keep-alive reaches the server.
    Timings().keepAliveInterval = 10;
    // Longer than the default keepAliveSleep of 200 ms.
    Sleep(300);
    for (const auto& m : stub.Methods())
        EXPECT_NE(m, "ANNOUNCE");
    // The player can open again.
    stub.SetScript(nullptr);
    EXPECT_EQ(StreamClient_OpenURL(i, stub.Url().c_str(), 0), 1);
}

TEST_F(Client, UnansweredKeepAlivesReportDisconnect) {
    DialectStub stub;
    stub.SetScript([](const StubRequest& r, DialectStub& s) {
        // The client does get an answer, but a 405 does not count as a sign of life, so the
        // disconnect is still due.
        if (r.method == "ANNOUNCE")
            return StubReply{"RTSP/1.0 405 Method Not Allowed\r\nCSeq: " + std::to_string(r.cseq) +
                             "\r\n\r\n"};
        return s.Default(r);
    });
    // At the default interval of 4000 ms, six keep-alives would need about 24 seconds and outlast
    // the 20 seconds of WaitMessage.
    Timings().keepAliveInterval = 20;
    Timings().keepAliveSleep = 10;
    OpenPlaying(stub, true, window);
    ASSERT_TRUE(events.WaitMessage(STREAM_MSG_DISCONNECT));
    // The report came when the sixth unanswered one was sent.
    ASSERT_TRUE(stub.WaitRequests(2 + 6));
    const auto methods = stub.Methods();
    EXPECT_GE(std::count(methods.begin(), methods.end(), "ANNOUNCE"), 6);
    EXPECT_EQ(stub.Last("ANNOUNCE").Header("Accept"), "application/sdp");
}

TEST_F(Client, WindowLaterAndThrowingCallback) {
    DialectStub stub;
    const LONG i = StreamClient_CreatePlayer(nullptr, nullptr, ThrowingData, OnMessage, TRUE);
    // Created without the fixture's helper because of the other data callback, so the index must
    // be listed by hand for TearDown.
    open.push_back(i);
    ASSERT_EQ(StreamClient_OpenURL(i, stub.Url().c_str(), 0), 1);
    ASSERT_EQ(StreamClient_Play(i), 1);
    EXPECT_EQ(CountCalls("Reelix_OpenStream", i), 0u) << "no window, no display";
    ASSERT_TRUE(stub.SendMedia(std::vector<BYTE>(100, 1)));
    ASSERT_TRUE(events.WaitBlocks(1));
    ASSERT_TRUE(stub.SendMedia(std::vector<BYTE>(100, 1)));
    ASSERT_TRUE(events.WaitBlocks(2)) << "a throwing callback does not end the receive thread";
    EXPECT_EQ(CountCalls("Reelix_InputData", i), 0u);

    ASSERT_EQ(StreamClient_ResetWndHandle(i, window), 0);
    // Play was called while there was no window. The window makes up for it: the player is started
    // now, without a second StreamClient_Play.
    EXPECT_EQ(CountCalls("Reelix_Play", i), 1u);
    // The default of 100 polls at 200 ms would take 20 seconds; two polls take about 400 ms.
    Timings().snapshotPolls = 2; // no picture comes: a short wait
    EXPECT_EQ(StreamClient_GrabPic(i, "/tmp/never.bmp", 0), 0) << "the player has a window now";
    ASSERT_EQ(StreamClient_ResetDataCallBack(i, OnData), 0);
    ASSERT_TRUE(stub.SendMedia(std::vector<BYTE>(100, 1)));
    std::unique_lock<std::mutex> g(events.lock);
    // Expects 100 and not 300, because the two earlier blocks went to ThrowingData, which adds no
    // bytes.
    ASSERT_TRUE(events.cv.wait_for(g, std::chrono::seconds(20), [&] { return events.bytes == 100; }));
    g.unlock();
    EXPECT_GE(CountCalls("Reelix_InputData", i), 1u);
}

TEST_F(Client, GrabPicWritesTheShownPicture) {
    DialectStub stub;
    const LONG i = OpenPlaying(stub, true, window);
    const LONG blind = Create(nullptr, true);
    EXPECT_EQ(StreamClient_GrabPic(blind, "/tmp/x.bmp", 0), -1);
    const std::string path = "/tmp/client-grab-" + std::to_string(getpid()) + ".jpg";
    // GrabPic blocks the test thread while it waits for a picture, so the picture must come from a
    // second thread. That thread first waits until the display callback has been registered, as a
    // picture shown earlier would reach nobody.
    std::thread show([&] {
        while (reelctl_fake::CallsOf("Reelix_SetDisplayCallBack").empty())
            Sleep(5);
        reelctl_fake::ShowPicture(i, 64, 48, 0);
    });
    EXPECT_EQ(StreamClient_GrabPic(i, path.c_str(), 1), 0);
    show.join();
    EXPECT_EQ(reelctl_fake::CallsOf("Reelix_ConvertToJpegFile").size(), 1u);
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    std::remove(path.c_str());
}

TEST_F(Client, AddressesThatAreRefused) {
    DialectStub stub;
    const LONG i = Create(window, true);
    // In order: two foreign schemes, a path that is too long, a line break that would smuggle an
    // extra header into the request, a host name instead of a numeric address, and a port that is
    // not the stub's.
    const std::string cases[] = {
        "http://127.0.0.1/av_stream",
        "file://127.0.0.1/av_stream",
        "rtsp://127.0.0.1:" + std::to_string(stub.Port()) + "/" + std::string(1024, 'p'),
        "rtsp://127.0.0.1:" + std::to_string(stub.Port()) + "/av_stream\r\nX-Injected: 1",
        "rtsp://localhost:" + std::to_string(stub.Port()) + "/av_stream",
        "rtsp://127.0.0.1:1/av_stream",
    };
    // All cases use the same player, so each refusal must leave it fit for the next opening; the
    // valid address at the end confirms this.
    for (const std::string& url : cases)
        EXPECT_EQ(StreamClient_OpenURL(i, url.c_str(), 0), -1) << url;
    EXPECT_TRUE(stub.Requests().empty()) << "nothing reached the server";
    EXPECT_EQ(StreamClient_OpenURL(i, stub.Url().c_str(), 0), 1);
}

TEST_F(Client, IndicesAndChecks) {
    // The message callback is required. The data callback is optional, as the loop below creates
    // its players without one.
    EXPECT_EQ(StreamClient_CreatePlayer(nullptr, window, OnData, nullptr, TRUE), -1);
    EXPECT_EQ(StreamClient_Play(-1), -1);
    EXPECT_EQ(StreamClient_Play(100), -1);
    std::vector<LONG> all;
    // Valid indices are 0 to 99, so 100 players fill the table and the next creation must fail.
    // This only works when no earlier test left a player behind.
    for (int n = 0; n < 100; ++n) {
        const LONG i = StreamClient_CreatePlayer(nullptr, window, nullptr, OnMessage, TRUE);
        ASSERT_GE(i, 0);
        all.push_back(i);
    }
    EXPECT_EQ(StreamClient_CreatePlayer(nullptr, window, nullptr, OnMessage, TRUE), -1);
    EXPECT_EQ(StreamClient_Stop(all[5]), -1) << "closed, but released";
    // Index all[5] is the only free one, so it must be handed out again. The list then still names
    // 100 live players, and the loop below destroys each once.
    EXPECT_EQ(StreamClient_CreatePlayer(nullptr, window, nullptr, OnMessage, TRUE), all[5]);
    for (LONG i : all)
        EXPECT_EQ(StreamClient_Destroy(i), 0);
    EXPECT_EQ(StreamClient_Destroy(all[0]), -1);
    EXPECT_EQ(VYKS_Destroy(all[0]), -1);
    EXPECT_EQ(FiniStreamClientLib(), 0);
}

TEST_F(Client, PortsAreTakenOnceAndBoundBeforeAnnounced) {
    DialectStub a, b;
    // Another program holds the next port of the pool: it is skipped, not announced. (Tests running
    // beside this one may hold ports too: rotate the pool to one that this test can hold.)
    WORD next = 0;
    int blocker = -1;
    // Tries each pool port at most once. The rotation relies on Take serving the front and Give
    // appending at the back, so a port that cannot be blocked moves behind the others.
    for (size_t n = ClientPorts().Size(); n > 0 && blocker < 0; --n) {
        next = ClientPorts().Take();
        blocker = BlockUdpPort(next);
        if (blocker >= 0) {
            // The blocked port must be the next one offered. With A blocked and B, C left, the
            // pool is emptied until Take returns 0 and refilled as A, B, C.
            std::deque<WORD> rest;
            for (WORD p = ClientPorts().Take(); p != 0; p = ClientPorts().Take())
                rest.push_back(p);
            ClientPorts().Give(next);
            for (WORD p : rest)
                ClientPorts().Give(p);
        } else {
            ClientPorts().Give(next);
        }
    }
    ASSERT_GE(blocker, 0);
    const LONG i = Create(window, true);
    ASSERT_EQ(StreamClient_OpenURL(i, a.Url().c_str(), 0), 1);
    EXPECT_NE(a.ClientPort(), next);
    const LONG j = Create(window, false);
    ASSERT_EQ(StreamClient_OpenURL(j, b.Url().c_str(), 0), 1);
    EXPECT_NE(b.ClientPort(), a.ClientPort()) << "TCP and UDP players never share a port";
    UnblockPort(blocker);
}

// An open, playing session waits while no media comes: over three seconds the whole test program
// spends far less than a quarter of a core (a thread that polls without waiting takes a whole one,
// and still most of one on a busy machine; an idle session costs well under 1 %).
TEST_F(Client, IdleSessionCost) {
    DialectStub stub;
    OpenPlaying(stub, true, window);
    auto cpu = [] {
        rusage u{};
        // Counts user and system time of the whole process, so the stub's threads are included in
        // the share.
        getrusage(RUSAGE_SELF, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    const auto since = std::chrono::steady_clock::now();
    const double before = cpu();
    Sleep(3000);
    // Divides by the measured time, since Sleep may overrun on a busy machine. For example, 0.03 s
    // of processor time over 3 s gives 0.01, printed as 1.00 %.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    const double share = (cpu() - before) / seconds;
    std::printf("idle session: %.2f %% of a core\n", share * 100.0);
    EXPECT_LT(share, 0.25);
}
