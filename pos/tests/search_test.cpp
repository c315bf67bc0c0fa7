// POS meta records in the real record store: paging of the search, the keyword filter, and a
// receipt from a serial server recorded through the engine and found again.
#include "engine/app_object.h"
#include "engine/quarvane_store.h"
#include "pos/pos_app.h"
#include "pos/pos_search.h"
#include "tests/support/pos_fixture.h"
#include "quarvane/quarvane.h"
#include "platform/win32/test_clock.h"

namespace {

constexpr time_t kT0 = 1700000000;
constexpr WORD kCamera = 5;

void SetClock(time_t t) {
    win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(t)));
}

std::vector<BYTE> MetaRecord(BYTE posId, LONGLONG time, const std::string& text) {
    std::vector<BYTE> r(POS_META_HEADER + text.size(), 0);
    r[0] = posId;
    memcpy(&r[4], &time, 8);
    const DWORD mask1 = 1u << kCamera, mask2 = 1;
    memcpy(&r[12], &mask1, 4);
    memcpy(&r[16], &mask2, 4);
    const LONG n = static_cast<LONG>(text.size());
    memcpy(&r[20], &n, 4);
    memcpy(&r[24], text.data(), text.size());
    return r;
}

bool PrepareDrive(win32::testing::TempProgramFolder& folder) {
    folder.MapFolder('E', "capacity=1025 alloc=sparse");
    if (FormatDisk('E', 0) != 1)
        return false;
    for (int i = 0; i < 6000 && GetFormatProgress('E') != 100; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return GetFormatProgress('E') == 100;
}

SERVICE_PARAM StoreParams() {
    SERVICE_PARAM p{};
    p.diskNum = 1;
    p.diskLetters[0] = 'E';
    p.maxRecordTasks = 8;
    p.maxPlaybackTasks = 8;
    return p;
}

class PosSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PrepareDrive(home));
        theApp.ResetConfig();
        theApp.m_Dev[kCamera].IsUsed = 1; // the search flushes the cameras in use
        store.SetLibrary(QuarvaneStoreLibrary());
        const SERVICE_PARAM params = StoreParams();
        ASSERT_EQ(store.Init(&params), 1);
        std::vector<BYTE> header(40, 0x48);
        SetClock(kT0);
        ASSERT_EQ(store.OpenWriteSession(kCamera, header.data(), 40), 1);
    }
    void TearDown() override {
        store.Release();
        theApp.ResetConfig();
    }
    // Writes count records of POS 2 at the times the function gives, with texts of the other.
    void Write(int count, const std::function<time_t(int)>& at, const std::function<std::string(int)>& text) {
        for (int i = 0; i < count; ++i) {
            SetClock(at(i));
            const auto r = MetaRecord(2, at(i), text(i));
            ASSERT_EQ(store.WriteMetaData(kCamera, r.data(), DWORD(r.size()), POS_META_MAJOR, POS_META_MINOR),
                      1);
        }
        // A record of another POS is never found by a search for POS 2 (it also closes the file,
        // which has no video to give it an end time otherwise).
        const auto other = MetaRecord(3, at(0), "other");
        store.WriteMetaData(kCamera, other.data(), DWORD(other.size()), POS_META_MAJOR, POS_META_MINOR);
    }
    // The numbers in the texts of the page.
    std::vector<int> Rows(CPosSearch& search) {
        std::vector<int> rows;
        for (int i = 0; i < search.Page().Count(); ++i)
            rows.push_back(std::atoi(search.Page().GetNode(i)->Text + 5));
        return rows;
    }
    static std::vector<int> Range(int from, int to) {
        std::vector<int> v;
        for (int i = from; i <= to; ++i)
            v.push_back(i);
        return v;
    }

    win32::testing::TempProgramFolder home;
    win32::testing::ScopedClockReset clocks;
    CDiskClass store;
};

std::string Sale(int i) {
    return "sale " + std::to_string(i) + (i % 10 == 0 ? " MILK" : " bread");
}

TEST_F(PosSearchTest, PagesOfAHundred) {
    Write(
        250, [](int i) { return kT0 + i; }, Sale);
    CPosSearch search(store);
    struct Step {
        int (CPosSearch::*move)();
        std::vector<int> rows;
        bool more, prev;
    };
    ASSERT_EQ(search.Search(2, kT0, kT0 + 1000, false, ""), 100);
    EXPECT_EQ(Rows(search), Range(0, 99));
    EXPECT_TRUE(search.More());
    EXPECT_FALSE(search.PrevEnabled());
    const std::vector<Step> steps = {
        {&CPosSearch::NextPage, Range(100, 199), true, true},
        {&CPosSearch::NextPage, Range(200, 249), false, true},
        {&CPosSearch::PrevPage, Range(100, 199), true, true}, // the request of page 2 again
        {&CPosSearch::PrevPage, Range(0, 99), true, false},
    };
    for (const Step& s : steps) {
        (search.*s.move)();
        EXPECT_EQ(Rows(search), s.rows);
        EXPECT_EQ(search.More(), s.more);
        EXPECT_EQ(search.PrevEnabled(), s.prev);
    }
    const POS_PLAY_NODE* node = search.Page().GetNode(7);
    EXPECT_EQ(node->Time, DWORD(kT0 + 7));
    EXPECT_EQ(node->PosId, 2);
    EXPECT_EQ(node->CameraMask, (1ull << 32) | (1u << kCamera));
    CPosPlayList played;
    EXPECT_EQ(search.CopyPage(played), 100);
    EXPECT_STREQ(played.GetNode(99)->Text, "sale 99 bread");
}

TEST_F(PosSearchTest, NextPageStartsOneSecondAfterTheLastRecordRead) {
    // Two records a second: the one that shares the second of a page's last record is skipped.
    Write(
        250, [](int i) { return kT0 + (i + 1) / 2; }, Sale);
    CPosSearch search(store);
    EXPECT_EQ(search.Search(2, kT0, kT0 + 1000, false, ""), 100);
    EXPECT_EQ(Rows(search), Range(0, 99));
    search.NextPage();
    EXPECT_EQ(Rows(search), Range(101, 200));
    search.NextPage();
    EXPECT_EQ(Rows(search), Range(201, 249));
    EXPECT_FALSE(search.More());

    // With the keyword, pages show fewer rows while more follow, and go on after the last record read.
    EXPECT_EQ(search.Search(2, kT0, kT0 + 1000, true, "MILK"), 10);
    EXPECT_EQ(Rows(search), (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_TRUE(search.More());
    search.NextPage();
    EXPECT_EQ(Rows(search).front(), 110);
    EXPECT_EQ(search.Search(2, kT0, kT0 + 1000, true, "milk"), 0); // the keyword's case counts
    EXPECT_EQ(search.Search(5, kT0, kT0 + 1000, false, ""), 0);
}

TEST(PosEndToEnd, ReceiptIsRecordedAndFoundByKeyword) {
    PosHome home;
    ASSERT_TRUE(home.ready);
    win32::testing::ScopedClockReset clocks;
    ASSERT_TRUE(PrepareDrive(home.folder));
    theApp.ResetConfig();
    CPulseFilter& pf = theApp.m_sys.m_PulseFilter;
    pf.Store().SetLibrary(QuarvaneStoreLibrary());
    const CPulseFilter::HeaderSource savedHeader = pf.GetHeaderSource();
    pf.SetHeaderSource([](LONG, LONG, BYTE* buffer, LONG* length) {
        memset(buffer, 0x48, 40);
        *length = 40;
        return 0;
    });
    const SERVICE_PARAM params = StoreParams();
    ASSERT_EQ(pf.OpenStore(&params), 1);
    ASSERT_EQ(pf.Start(INFINITE), 1);
    theApp.m_Dev[kCamera].IsUsed = 1;
    const LONG node = pf.CompoundAlarm(kCamera, 0);
    ASSERT_GE(node, 0);
    theApp.m_Dev[kCamera].Camera.RecordNode = node;

    // A rule and a network source bound to the camera, stored as the set-up would store them.
    RULE_PARAM rule;
    rule.RuleID = 0;
    strcpy(rule.RuleName, "shop");
    rule.Used = 1;
    ASSERT_EQ(g_PosRuleTable.AddRule(
                  PosRuleArgs{&rule, {Item(3, "SALE"), Item(4, "TOTAL"), Item(0, "|")}, nullptr, nullptr}),
              ConfigStatus::Ok);
    SerialServerPeer server;
    POS_BASIC pos;
    pos.POSID = 4;
    pos.Used = 1;
    strcpy(pos.POSName, "till 4");
    pos.Connection.ConnectType = 1;
    strcpy(pos.Connection.IOServerIP, "127.0.0.1");
    pos.Connection.Port = server.port;
    pos.ConnectCamera1 = 1u << kCamera;
    pos.POSDataDisplay = 3;
    pos.RuleID = 0;
    ASSERT_TRUE(g_NvrDatabase.AddNVRPOSBasic(pos)); // stored before the start-up loads it

    PosPaneOverlay pane;
    pane.camera = kCamera;
    PosSetPaneOverlay(17, &pane);
    static std::atomic<int> requests{0};
    requests = 0; // this run's requests only
    PosSetTimerRequest([](int p, LONG id) { requests += p == 17 && id == 4; });

    InitPosModule();
    EXPECT_EQ(theApp.m_PosDisplay.RegionBottom, 288); // the defaults were stored on first use
    EXPECT_EQ(FindPosByCamera(kCamera), 4);
    EXPECT_EQ(FindPosByCamera(kCamera + 1), -1);
    const time_t before = time(nullptr);
    ASSERT_TRUE(server.Accept());
    server.Send("xx SALE 7|2 x COFFEE 3.00|TOTAL 6.00");
    for (int i = 0; i < 2000 && requests == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(requests, 1);
    pane.pager.Tick(3, 9);
    EXPECT_EQ(pane.pager.Page(), "SALE 7\n2 x COFFEE 3.00\nTOTAL");
    ASSERT_TRUE(pf.WaitOpens(60000));               // the session opens on a thread of its own
    EXPECT_EQ(pf.GetRecordType(node), RecordAlarm); // the POS recording is on
    // The camera's video goes on into the recording that holds the receipt.
    for (DWORD i = 0; i < 5; ++i) {
        std::vector<BYTE> packet(800, static_cast<BYTE>(i));
        CPulseFilter::OnStreamData(kCamera, 0, 0, packet.data(), DWORD(packet.size()), i == 0 ? 1 : 2, i, 0,
                                   0);
    }
    const time_t after = time(nullptr);

    CPosSearch search(pf.Store());
    int found = 0;
    for (int i = 0; i < 200 && found == 0; ++i) {
        found = search.Search(4, before - 1, after + 1, true, "COFFEE");
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(found, 1);
    const POS_PLAY_NODE* receipt = search.Page().GetNode(0);
    EXPECT_STREQ(receipt->Text, "SALE 7\n2 x COFFEE 3.00\nTOTAL");
    EXPECT_GE(time_t(receipt->Time), before);
    EXPECT_LE(time_t(receipt->Time), after);
    EXPECT_EQ(receipt->CameraMask, 1ull << kCamera);
    EXPECT_EQ(search.Search(4, before - 1, after + 1, true, "TEA"), 0);

    ExitPosModule();
    PosSetPaneOverlay(17, nullptr);
    PosSetTimerRequest(nullptr);
    pf.Stop();
    pf.CloseStore();
    pf.SetHeaderSource(savedHeader);
    theApp.ResetConfig();
}

} // namespace
