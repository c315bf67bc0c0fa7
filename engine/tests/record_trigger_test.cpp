// Record causes, their precedence, pre-record and post-record, against a store double.
#include "fakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

constexpr LONG kSlot = 3;
bool g_haveHeader = true;
int g_manualEnds = 0;

int TestHeader(LONG, LONG, BYTE* buffer, LONG* length) {
    *length = 0;
    if (!g_haveHeader)
        return -1;
    std::memset(buffer, 0x48, 40);
    *length = 40;
    return 0;
}

class RecordTrigger : public ::testing::Test {
protected:
    void SetUp() override {
        theApp.ResetConfig();
        g_haveHeader = true;
        g_manualEnds = 0;
        FakeStoreLibrary::current = &store;
        pf.Store().SetLibrary(FakeStoreLibrary::Library());
        savedHeader = pf.GetHeaderSource();
        pf.SetHeaderSource(&TestHeader);
        pf.SetManualEndHook([](LONG, LONG) { ++g_manualEnds; });
        BYTE params[52]{1};
        ASSERT_EQ(pf.OpenStore(params), 1);
        ASSERT_EQ(pf.Start(INFINITE), 1);
        theApp.m_Dev[kSlot].IsUsed = 1;
        node = pf.CompoundAlarm(kSlot, 0);
        ASSERT_GE(node, 0);
        theApp.m_Dev[kSlot].Camera.RecordNode = node;
        theApp.m_PosBasic[0].ConnectCamera1 = 1u << kSlot;
        theApp.m_PosBasic[0].POSDataDisplay = 5;
    }
    void TearDown() override {
        pf.Stop();
        pf.SetHeaderSource(savedHeader);
        pf.SetManualEndHook(nullptr);
        theApp.ResetConfig();
    }
    // Waits for the session opens under way (each runs on a thread of its own).
    void Settle() { ASSERT_TRUE(pf.WaitOpens(60000)); }
    void Feed(int count) {
        for (int i = 0; i < count; ++i, ++clock) {
            BYTE packet[64];
            std::memset(packet, static_cast<BYTE>(clock), sizeof packet);
            CPulseFilter::OnStreamData(kSlot, 0, 0, packet, sizeof packet, clock % 25 == 0 ? 1 : 2, clock, 0,
                                       0);
        }
    }

    CPulseFilter& pf = theApp.m_sys.m_PulseFilter;
    CPulseFilter::HeaderSource savedHeader = nullptr;
    FakeStore store;
    LONG node = -1;
    DWORD clock = 1000;
};

// One step of a case: an operation and the record type expected after it.
struct Step {
    char op; // F feed a packets, S schedule value a, M/m motion on/off, H/h manual on/off, A/a alarm on/off,
             // T a ticks with a packet of the stream each, Q a ticks of a silent stream, P POS text of a
             // lines in an overlay b pixels high, D POS display seconds a, N no stream header from now on, Y
             // the header again, R the store refuses the next a opens, K feed the packets before the next key
             // frame
    LONG a = 0;
    LONG b = 0;
    LONG type = -1; // expected GetRecordType, -1: not checked
};
struct Case {
    const char* name;
    std::vector<Step> steps;
    int writes = -1; // media writes at the end, -1: not checked
    int manualEnds = 0;
};

TEST_F(RecordTrigger, CausesPrecedencePreAndPostRecord) {
    const Case cases[] = {
        {"motion outside a motion segment does nothing",
         {{'S', 0, 0, 240}, {'M', 5, 10, 240}, {'S', 1, 0, 1}, {'M', 5, 10, 1}}},
        {"motion in a motion segment flushes its pre-record seconds back to their key frame first",
         {{'K'}, {'F', 20}, {'S', 2, 0, 240}, {'M', 5, 10, 2}, {'F', 1}},
         20 + 1},
        {"a schedule start writes the stream from its last key frame first",
         {{'K'}, {'F', 20}, {'S', 1, 0, 1}, {'F', 1}},
         20 + 1},
        {"manual without end records until off", {{'H', 5, -1, 4}, {'T', 100, 0, 4}, {'h', 0, 0, 240}}},
        {"manual with post 30 ends after 30 ticks and tells the live view",
         {{'H', 0, 30, 4}, {'T', 30, 0, 4}, {'T', 1, 0, 240}},
         -1,
         1},
        {"an alarm during manual keeps 4, then 8 while the alarm lasts",
         {{'H', 0, 30, 4},
          {'A', 0, 10, 4},
          {'T', 31, 0, 8},
          {'a', 0, 10, 8},
          {'T', 10, 0, 8},
          {'T', 1, 0, 240}},
         -1,
         1},
        {"manual switched off during an alarm falls back to the alarm",
         {{'A', 0, 5, 8}, {'H', 0, -1, 4}, {'h', 0, 0, 8}, {'a', 0, 5, 8}, {'T', 5, 0, 8}, {'T', 1, 0, 240}}},
        {"a manual countdown ending under the schedule falls back to the schedule",
         {{'S', 1, 0, 1}, {'H', 0, 3, 4}, {'T', 3, 0, 4}, {'T', 1, 0, 1}},
         -1,
         1},
        {"an alarm ending under the schedule falls back to the schedule",
         {{'S', 1, 0, 1}, {'A', 0, 2, 8}, {'a', 0, 2, 8}, {'T', 2, 0, 8}, {'T', 1, 0, 1}}},
        {"two alarm starts need two ends",
         {{'A', 0, 5, 8},
          {'A', 0, 5, 8},
          {'a', 0, 5, 8},
          {'T', 20, 0, 8},
          {'a', 0, 5, 8},
          {'T', 5, 0, 8},
          {'T', 1, 0, 240}}},
        {"leaving the motion segment ends motion at the next tick",
         {{'S', 2}, {'M', 0, 30, 2}, {'S', 0, 0, 2}, {'T', 1, 0, 240}}},
        {"a motion segment after a timed one stops the schedule recording",
         {{'S', 1, 0, 1}, {'S', 2, 0, 240}, {'S', 1, 0, 1}}},
        {"POS text of 25 lines, 10 per screen, 5 s per screen records 15 s",
         {{'P', 25, 160, 8}, {'T', 15, 0, 8}, {'T', 1, 0, 240}}},
        {"POS display seconds 0 records 60 s",
         {{'D', 0}, {'P', 1, 160, 8}, {'T', 60, 0, 8}, {'T', 1, 0, 240}}},
        {"a POS overlay lower than 16 px shows one line per screen",
         {{'P', 3, 10, 8}, {'T', 15, 0, 8}, {'T', 1, 0, 240}}},
        {"a stream silent for ten seconds is not recording; its next key frame records again",
         {{'S', 1, 0, 1},
          {'F', 30, 0, 1},
          {'Q', 9, 0, 1},
          {'Q', 1, 0, 240},
          {'K', 0, 0, 240},
          {'F', 1, 0, 1}}},
        {"manual on a stream that never delivers is not recording",
         {{'H', 0, -1, 4},
          {'Q', 10, 0, 240},
          {'K', 0, 0, 240},
          {'F', 1, 0, 4},
          {'Q', 10, 0, 240},
          {'h', 0, 0, 240}}},
        {"without a stream header no cause starts",
         {{'N'}, {'H', 0, -1, 240}, {'A', 0, 5, 240}, {'S', 1, 0, 240}}},
        {"a schedule set before the stream brought its header records from its first key frame",
         {{'N'}, {'S', 1, 0, 240}, {'Y'}, {'K', 0, 0, 240}, {'F', 1, 0, 1}},
         1},
        {"an open the store refused is tried again at the next key frame",
         {{'K'}, {'F', 1}, {'R', 1}, {'H', 0, -1, 240}, {'F', 1, 0, 240}, {'K', 0, 0, 240}, {'F', 1, 0, 4}},
         1},
        {"a schedule start the store refused twice records from the key frame after",
         {{'K'},
          {'F', 1},
          {'R', 2},
          {'S', 1, 0, 240},
          {'K', 0, 0, 240},
          {'F', 1, 0, 240},
          {'K', 0, 0, 240},
          {'F', 1, 0, 1}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        store.ResetWrites();
        SetUp();
        int stepNo = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(stepNo++);
            switch (s.op) {
            case 'F':
                Feed(s.a);
                break;
            case 'S':
                pf.SetSchedState(node, s.a);
                break;
            case 'M':
                pf.TriggerRecord(node, TRUE, RecordMotion, s.a, s.b, nullptr, 0);
                break;
            case 'm':
                pf.TriggerRecord(node, FALSE, RecordMotion, s.a, s.b, nullptr, 0);
                break;
            case 'H':
                pf.TriggerRecord(node, TRUE, RecordManual, s.a, s.b, nullptr, 0);
                break;
            case 'h':
                pf.TriggerRecord(node, FALSE, RecordManual, s.a, s.b, nullptr, 0);
                break;
            case 'A':
                pf.TriggerRecord(node, TRUE, RecordAlarm, s.a, s.b, nullptr, 0);
                break;
            case 'a':
                pf.TriggerRecord(node, FALSE, RecordAlarm, s.a, s.b, nullptr, 0);
                break;
            case 'T':
                for (int i = 0; i < s.a; ++i) {
                    Feed(1);
                    pf.TickAll();
                }
                break;
            case 'Q':
                for (int i = 0; i < s.a; ++i)
                    pf.TickAll();
                break;
            case 'P': {
                theApp.m_PosDisplay.RegionTop = 100;
                theApp.m_PosDisplay.RegionBottom = 100 + s.b;
                std::string text;
                for (int i = 0; i < s.a; ++i)
                    text += "item\n";
                pf.PosRecord(0, text.c_str(), static_cast<LONG>(text.size()));
                break;
            }
            case 'D':
                theApp.m_PosBasic[0].POSDataDisplay = s.a;
                break;
            case 'N':
                g_haveHeader = false;
                break;
            case 'Y':
                g_haveHeader = true;
                break;
            case 'R':
                store.refuseOpens = s.a;
                break;
            case 'K':
                while (clock % 25 != 0)
                    Feed(1);
                break;
            }
            Settle();
            if (s.type >= 0)
                EXPECT_EQ(pf.GetRecordType(node), s.type);
        }
        if (c.writes >= 0) {
            EXPECT_EQ(static_cast<int>(store.writes.size()), c.writes);
            if (!store.writes.empty())
                EXPECT_EQ(store.writes.back().recordType, pf.GetRecordType(node));
        }
        EXPECT_EQ(g_manualEnds, c.manualEnds);
    }
}

TEST_F(RecordTrigger, PreRecordWritesTheHeaderThenTheWindowFromItsKeyFrameWithTheRecordType) {
    BYTE header[40];
    std::memset(header, 0x48, sizeof header);
    CPulseFilter::OnStreamData(kSlot, 0, 0, header, sizeof header, 0, 0, 0, 0);
    Feed(40); // key frames at 1000 and 1025
    pf.SetSchedState(node, 2);
    pf.TriggerRecord(node, TRUE, RecordMotion, 5, 10, nullptr, 0);
    Settle();
    Feed(1);
    ASSERT_EQ(store.writes.size(), 1u + 15u + 1u);
    EXPECT_EQ(store.writes[0].dataType, StoreDataHeader);
    EXPECT_EQ(store.writes[1].data[0], static_cast<BYTE>(1025));
    EXPECT_EQ(store.writes[1].dataType, StoreDataKeyFrame);
    EXPECT_EQ(store.writes[16].data[0], static_cast<BYTE>(1040));
    for (const StoreWrite& w : store.writes) {
        EXPECT_EQ(w.recordType, RecordMotion);
        EXPECT_EQ(w.camera, kSlot);
    }
}

TEST_F(RecordTrigger, PosTextIsStoredOnceAndCutAt32KiB) {
    theApp.m_PosBasic[0].ConnectCamera1 |= 1u << 4;
    theApp.m_Dev[4].IsUsed = 1;
    const LONG second = pf.CompoundAlarm(4, 0);
    ASSERT_GE(second, 0);
    theApp.m_Dev[4].Camera.RecordNode = second;
    const std::string text(40000, 'x');
    pf.PosRecord(0, text.c_str(), static_cast<LONG>(text.size()));
    Settle();
    ASSERT_EQ(store.metas.size(), 1u);
    ASSERT_EQ(store.metas[0].size(), 24u + 32768u);
    DWORD length;
    std::memcpy(&length, &store.metas[0][20], 4);
    EXPECT_EQ(length, 32768u);
    EXPECT_EQ(store.metas[0][12], (1u << kSlot) | (1u << 4));
    EXPECT_EQ(pf.GetRecordType(second), RecordAlarm);
}

// Every camera of the source records each transaction and ends post seconds after it, not only the
// one that stores the text.
TEST_F(RecordTrigger, EveryLinkedCameraStartsAndEndsWithTheTransaction) {
    theApp.m_PosBasic[0].ConnectCamera1 |= 1u << 4 | 1u << 6;
    LONG nodes[3] = {node, -1, -1};
    for (int i : {1, 2}) {
        const LONG camera = i == 1 ? 4 : 6;
        theApp.m_Dev[camera].IsUsed = 1;
        nodes[i] = pf.CompoundAlarm(camera, 0);
        ASSERT_GE(nodes[i], 0);
        theApp.m_Dev[camera].Camera.RecordNode = nodes[i];
    }
    theApp.m_PosDisplay.RegionTop = 100;
    theApp.m_PosDisplay.RegionBottom = 260; // ten lines a screen: one text line records 5 s
    const std::string text = "item\n";
    for (int transaction = 0; transaction < 2; ++transaction) {
        SCOPED_TRACE(transaction);
        pf.PosRecord(0, text.c_str(), static_cast<LONG>(text.size()));
        Settle();
        for (LONG n : nodes)
            EXPECT_EQ(pf.GetRecordType(n), RecordAlarm) << n;
        for (int i = 0; i < 5; ++i)
            pf.TickAll();
        for (LONG n : nodes)
            EXPECT_EQ(pf.GetRecordType(n), RecordAlarm) << n;
        pf.TickAll();
        for (LONG n : nodes)
            EXPECT_EQ(pf.GetRecordType(n), 240) << n;
    }
    EXPECT_EQ(store.metas.size(), 2u); // the text once per transaction
}

TEST_F(RecordTrigger, CamerasWithoutEntryAndDisabledNodes) {
    EXPECT_EQ(pf.GetRecordType(-1), 240);
    EXPECT_EQ(pf.GetRecordType(40), 240);
    EXPECT_EQ(pf.TriggerRecord(-1, TRUE, RecordManual, 0, -1, nullptr, 0), -1);

    // A stalled stream disables the node: the cause stays, the session waits for the stream.
    pf.SetEnable(node, FALSE);
    pf.TriggerRecord(node, TRUE, RecordManual, 0, -1, nullptr, 0);
    EXPECT_EQ(pf.GetRecordType(node), 240);
    EXPECT_EQ(pf.IsManualRecording(node), 0);
    pf.SetEnable(node, TRUE);
    Settle();
    EXPECT_EQ(pf.GetRecordType(node), RecordManual);
    EXPECT_EQ(pf.IsManualRecording(node), 1);
}

// A camera counts as recording while the store takes its writes: refused writes (a failing or full
// disk) take it out of the count at once. A store that resumes after a failure takes writes before
// it knows whether they reach the disk (and refuses them again when they do not, every few seconds on
// a full disk): the camera counts again only after three seconds of taken writes. Feed gives each
// packet the next second.
TEST_F(RecordTrigger, RecordingShowsWhatTheStoreTakes) {
    const NvrCamRecord& cam = theApp.m_Dev[kSlot].Camera;
    pf.TriggerRecord(node, TRUE, RecordManual, 0, -1, nullptr, 0);
    Settle();
    EXPECT_EQ(cam.IsRecording, 1);
    Feed(2);
    EXPECT_EQ(cam.IsRecording, 1);
    const struct {
        int result; // what the store answers the packets
        int packets;
        LONG recording; // IsRecording afterwards
    } timeline[] = {
        {-20, 2, 0}, // the disk fails
        {1, 3, 0},   // the store resumes: taken for two seconds
        {-20, 1, 0}, // refused again: the full disk
        {1, 3, 0},   // resumes again
        {1, 1, 1},   // taken for three seconds
        {1, 5, 1},
    };
    int step = 0;
    for (const auto& t : timeline) {
        store.writeResult = t.result;
        Feed(t.packets);
        EXPECT_EQ(cam.IsRecording, t.recording) << step;
        EXPECT_EQ(pf.GetRecordType(node), t.recording ? RecordManual : 240) << step;
        ++step;
    }
}

// A stream that stops delivering (a device gone silent, or moved to a host that sends nothing) ends
// the recording, whatever its cause: the store closes the session, and the stream's next key frame
// opens another, so that the gap separates two recordings.
TEST_F(RecordTrigger, SilentStreamEndsTheSessionAndTheNextKeyFrameOpensAnother) {
    const NvrCamRecord& cam = theApp.m_Dev[kSlot].Camera;
    const struct {
        const char* name;
        std::function<void()> start;
    } causes[] = {
        {"schedule", [&] { pf.SetSchedState(node, 1); }},
        {"manual", [&] { pf.TriggerRecord(node, TRUE, RecordManual, 0, -1, nullptr, 0); }},
        {"alarm", [&] { pf.TriggerRecord(node, TRUE, RecordAlarm, 0, 5, nullptr, 0); }},
    };
    for (const auto& cause : causes) {
        SCOPED_TRACE(cause.name);
        TearDown();
        store.ResetWrites();
        SetUp();
        cause.start();
        Settle();
        Feed(30);
        ASSERT_EQ(store.opens, 1);
        for (int second = 0; second < 9; ++second)
            pf.TickAll();
        EXPECT_EQ(cam.IsRecording, 1);
        pf.TickAll();
        EXPECT_EQ(cam.IsRecording, 0);
        EXPECT_EQ(store.closes, 1);
        Feed(1); // not a key frame
        EXPECT_EQ(store.opens, 1);
        while (clock % 25 != 0)
            Feed(1);
        Feed(1);
        Settle();
        EXPECT_EQ(store.opens, 2);
        EXPECT_EQ(cam.IsRecording, 1);
    }
}

// The record plan sets the schedule state while the program stops the recorders (an end early in the
// start): the plan either finds the node whole or finds none.
TEST_F(RecordTrigger, ScheduleStateMeetsTheEndOfTheRecorders) {
    for (int round = 0; round < 50; ++round) {
        if (round > 0) {
            BYTE params[52]{1};
            ASSERT_EQ(pf.OpenStore(params), 1);
            ASSERT_EQ(pf.Start(INFINITE), 1);
            AutoLock chan(theApp.m_Dev[kSlot].ChanLock.get());
            node = theApp.m_Dev[kSlot].Camera.RecordNode = pf.CompoundAlarm(kSlot, 0);
            ASSERT_GE(node, 0);
        }
        std::atomic<int> passes{0};
        std::atomic<bool> stop{false};
        std::thread plan([&] {
            for (LONG v = 0; !stop; v = (v + 1) % 3, ++passes) {
                AutoLock chan(theApp.m_Dev[kSlot].ChanLock.get());
                pf.SetSchedState(theApp.m_Dev[kSlot].Camera.RecordNode, v);
            }
        });
        while (passes < 10)
            std::this_thread::yield();
        pf.Stop();
        stop = true;
        plan.join();
        EXPECT_EQ(pf.GetRecordType(node), RecordNone);
    }
}

// Streams at slow frame rates and long key-frame gaps, started the way the station starts them: the
// stream connects with a key frame (frame 0), then a cause starts. Every frame from the key frame at or
// before the recording's start (its pre-record seconds before) reaches the store, the recording starts
// with that key frame, and a camera sending a frame every 16 s is one recording that stays on.
TEST_F(RecordTrigger, SlowStreamsAreRecordedWholeFromTheKeyFrameBeforeTheStart) {
    struct Rate {
        const char* name;
        LONG seconds;    // between frames
        LONG setSeconds; // the gap the camera is set to (0: the stream's own only)
    };
    const Rate rates[] = {{"1/16 fps", 16, 16}, {"1/2 fps", 2, 2}, {"1 fps", 1, 0}};
    const LONG keyGaps[] = {1, 4, 15, 25};
    struct Cause {
        const char* name;
        LONG startFrame; // the cause starts just after this frame's second
        LONG pre;        // pre-record seconds
    };
    const Cause causes[] = {{"schedule", 0, 0}, {"alarm with 5 s pre-record", 30, 5}};
    constexpr LONG kFrames = 100;
    for (const Cause& cause : causes) {
        for (const Rate& rate : rates) {
            for (LONG keyGap : keyGaps) {
                SCOPED_TRACE(std::string(cause.name) + ", " + rate.name + ", a key frame every " +
                             std::to_string(keyGap));
                TearDown();
                store.ResetWrites();
                SetUp();
                pf.Node(node)->SetFrameInterval(rate.setSeconds);
                const NvrCamRecord& cam = theApp.m_Dev[kSlot].Camera;
                const DWORD t0 = 5000;
                const DWORD start = t0 + DWORD(cause.startFrame * rate.seconds) + 1;
                LONG sent = 0, offTicks = 0;
                for (DWORD now = t0; sent < kFrames; ++now) {
                    if (now == start) {
                        if (cause.pre > 0)
                            pf.TriggerRecord(node, TRUE, RecordAlarm, cause.pre, 1000, nullptr, 0);
                        else
                            pf.SetSchedState(node, 1);
                        Settle();
                    }
                    if ((now - t0) % DWORD(rate.seconds) == 0) {
                        BYTE packet[64]{};
                        std::memcpy(packet, &sent, sizeof sent);
                        CPulseFilter::OnStreamData(kSlot, 0, 0, packet, sizeof packet,
                                                   sent % keyGap == 0 ? 1 : 2, now, 0, 0);
                        ++sent;
                    }
                    pf.TickAll();
                    if (now >= start && !cam.IsRecording)
                        ++offTicks;
                }
                // The frames the recording holds: those from its first key frame on.
                std::vector<LONG> recorded;
                for (const StoreWrite& w : store.writes) {
                    if (w.dataType == StoreDataHeader ||
                        (recorded.empty() && w.dataType != StoreDataKeyFrame))
                        continue;
                    LONG number;
                    std::memcpy(&number, w.data.data(), sizeof number);
                    recorded.push_back(number);
                }
                // The key frame at or before the pre-record's first second.
                const LONG preFrames = (cause.pre + rate.seconds - 1) / rate.seconds;
                const LONG wanted = std::max<LONG>(0, cause.startFrame - preFrames) / keyGap * keyGap;
                ASSERT_FALSE(recorded.empty());
                EXPECT_EQ(recorded.front(), wanted);
                EXPECT_EQ(LONG(recorded.size()), kFrames - wanted);
                for (size_t i = 1; i < recorded.size(); ++i)
                    ASSERT_EQ(recorded[i], recorded[i - 1] + 1)
                        << "a frame lost after frame " << recorded[i - 1];
                EXPECT_EQ(store.opens, 1) << "the recording was cut";
                EXPECT_EQ(offTicks, 0) << "seconds not counted as recording";
            }
        }
    }
}

TEST(DiskClass, FailedInitializeGivesTheManagerBackAndClosedCallsAreHarmless) {
    FakeStore store;
    store.initResult = -5;
    FakeStoreLibrary::current = &store;
    FakeStoreLibrary::created = FakeStoreLibrary::deleted = 0;
    CDiskClass disk;
    disk.SetLibrary(FakeStoreLibrary::Library());
    BYTE none[52]{};
    EXPECT_EQ(disk.Init(none), 0);
    EXPECT_EQ(FakeStoreLibrary::created, 0);
    BYTE params[52]{2};
    EXPECT_EQ(disk.Init(params), -5);
    EXPECT_EQ(FakeStoreLibrary::deleted, 1);
    EXPECT_FALSE(disk.IsOpen());
    BYTE data[4]{};
    EXPECT_EQ(disk.WriteMediaData(1, data, 4, StoreDataFrame, RecordManual), 0);
    EXPECT_TRUE(store.writes.empty());
    double total = -1, free = -1;
    EXPECT_FALSE(disk.GetSpaceInfo(&total, &free));
    EXPECT_EQ(total + free, 0.0);
    EXPECT_EQ(disk.GetLastOverwriteTime(), 0);

    store.initResult = 1;
    EXPECT_EQ(disk.Init(params), 1);
    EXPECT_EQ(disk.Init(params), 0); // already open: no second manager
    EXPECT_EQ(FakeStoreLibrary::created, 2);
    EXPECT_EQ(disk.Release(), 1);
    EXPECT_EQ(FakeStoreLibrary::deleted, 2);
}

} // namespace
