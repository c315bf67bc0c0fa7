// Recorders writing into the real record store on a prepared folder, and g_StreamMag reading the
// recordings back: header, data, pause, seek to a key frame and the move to the next record file.
#include "engine/quarvane_store.h"
#include "engine/stream_mag.h"
#include "fakes.h"

#include "quarvane/quarvane.h"
#include "platform/win32/test_clock.h"
#include "platform/win32/test_drives.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

constexpr LONG kSlot = 5;
constexpr time_t kT0 = 1700000000;
constexpr int kPerSecond = 10; // packets per second, a key frame first in each second
BYTE g_headerFill = 0x48;

int TestHeader(LONG, LONG, BYTE* buffer, LONG* length) {
    std::memset(buffer, g_headerFill, 40);
    *length = 40;
    return 0;
}

// A packet: 0xA5, key flag, sequence number (4 bytes), length (2 bytes), then filler.
std::vector<BYTE> Packet(DWORD seq) {
    const bool key = seq % kPerSecond == 0;
    std::vector<BYTE> p(key ? 3000 : 700 + seq % 50, static_cast<BYTE>(seq));
    p[0] = 0xA5;
    p[1] = key ? 1 : 0;
    std::memcpy(&p[2], &seq, 4);
    const WORD len = static_cast<WORD>(p.size());
    std::memcpy(&p[6], &len, 2);
    return p;
}

struct Delivery {
    LONG kind;
    std::vector<BYTE> data;
};
std::mutex g_lock;
std::vector<Delivery> g_got;

void Collect(LONG, LONG kind, const BYTE* buffer, LONG length, LONG) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_got.push_back({kind, std::vector<BYTE>(buffer, buffer + length)});
}

// The packets in delivered data, skipping the stream headers that begin a segment's data.
std::vector<DWORD> Sequence(const std::vector<BYTE>& data) {
    std::vector<DWORD> seqs;
    size_t at = 0;
    while (at < data.size()) {
        if (data[at] != 0xA5) {
            if (at + 40 > data.size())
                break;
            at += 40;
            continue;
        }
        if (at + 8 > data.size())
            break;
        DWORD seq;
        WORD len;
        std::memcpy(&seq, &data[at + 2], 4);
        std::memcpy(&len, &data[at + 6], 2);
        if (at + len > data.size())
            break; // the rest has not come yet
        if (Packet(seq) != std::vector<BYTE>(data.begin() + at, data.begin() + at + len)) {
            ADD_FAILURE() << "damaged packet at " << at;
            break;
        }
        seqs.push_back(seq);
        at += len;
    }
    return seqs;
}

class QuarvaneStore : public ::testing::Test {
protected:
    void SetUp() override {
        theApp.ResetConfig();
        g_got.clear();
        g_headerFill = 0x48;
        drive = home.MapFolder('E', "capacity=1025 alloc=" + alloc);
        ASSERT_EQ(FormatDisk('E', 0), 1);
        ASSERT_TRUE(WaitFor([] { return GetFormatProgress('E') == 100; }, std::chrono::seconds(60)));
        pf.Store().SetLibrary(QuarvaneStoreLibrary());
        savedHeader = pf.GetHeaderSource();
        pf.SetHeaderSource(&TestHeader);
        SERVICE_PARAM params{};
        params.diskNum = 1;
        params.maxRecordTasks = 8;
        params.maxPlaybackTasks = 8;
        params.diskLetters[0] = 'E';
        ASSERT_EQ(pf.OpenStore(&params), 1);
        ASSERT_EQ(pf.Start(INFINITE), 1);
        theApp.m_Dev[kSlot].IsUsed = 1;
        node = pf.CompoundAlarm(kSlot, 0);
        ASSERT_GE(node, 0);
        theApp.m_Dev[kSlot].Camera.RecordNode = node;
    }
    void TearDown() override {
        pf.Stop();
        pf.CloseStore();
        pf.SetHeaderSource(savedHeader);
        theApp.ResetConfig();
    }
    // Records `seconds` seconds of packets from `second` on, the wall clock following them.
    void Record(int second, int seconds) {
        for (int s = second; s < second + seconds; ++s) {
            for (int i = 0; i < kPerSecond; ++i) {
                const DWORD seq = DWORD(s * kPerSecond + i);
                win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(kT0 + s)) +
                                             i * 1000000ULL);
                const auto p = Packet(seq);
                CPulseFilter::OnStreamData(kSlot, 0, 0, p.data(), DWORD(p.size()), i == 0 ? 1 : 3,
                                           DWORD(kT0 + s), 0, 0);
            }
        }
    }
    static std::vector<Delivery> Got() {
        std::lock_guard<std::mutex> guard(g_lock);
        return g_got;
    }
    static std::vector<BYTE> Data(const std::vector<Delivery>& got, size_t from = 0) {
        std::vector<BYTE> all;
        for (size_t i = from; i < got.size(); ++i)
            if (got[i].kind != StreamMagHeader)
                all.insert(all.end(), got[i].data.begin(), got[i].data.end());
        return all;
    }

    win32::testing::ScopedClockReset clocks;
    win32::testing::TempProgramFolder home;
    CPulseFilter& pf = theApp.m_sys.m_PulseFilter;
    CPulseFilter::HeaderSource savedHeader = nullptr;
    LONG node = -1;
    std::string alloc = "sparse"; // how drive E: gives its record files their space
    std::string drive;            // the folder of drive E:
};

TEST_F(QuarvaneStore, RecordedSpanReadsBackAcrossFilesWithPauseAndSeek) {
    win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(kT0)));
    pf.TriggerRecord(node, TRUE, RecordManual, 0, -1, nullptr, 0);
    ASSERT_TRUE(pf.WaitOpens(60000)); // the session opens on a thread of its own
    ASSERT_EQ(pf.GetRecordType(node), RecordManual);
    ASSERT_EQ(pf.Node(node)->SessionOpen(), 1);
    Record(0, 10);
    // The device's stream restarts with another header: the store begins the next record file.
    g_headerFill = 0x49;
    {
        BYTE header[40];
        std::memset(header, 0x49, sizeof header);
        win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(kT0 + 10)));
        CPulseFilter::OnStreamData(kSlot, 0, 0, header, sizeof header, 0, 0, 0, 0);
    }
    Record(10, 10);
    pf.RemoveNode(node); // closes the write session
    const DWORD total = 20 * kPerSecond;
    // The store finishes a closed file's index in the background.
    CDiskClass& disk = pf.Store();
    ASSERT_TRUE(WaitFor([&] {
        const DWORD session = disk.OpenReadSession(kSlot, 0xFF, kT0 - 5, kT0 + 60);
        StoreSegment* segments = nullptr;
        LONGLONG first = 0, last = 0;
        const int n = session ? disk.GetSegmentList(session, &segments, &first, &last) : 0;
        if (session)
            disk.CloseReadSession(session);
        return n >= 2;
    }));

    // The open store reports its prepared space and the free record files, 256 MB each.
    double space = 0, free = -1;
    EXPECT_TRUE(disk.GetSpaceInfo(&space, &free));
    EXPECT_GT(space, 0.0);
    EXPECT_GE(free, 0.0);
    EXPECT_EQ(std::fmod(free, 256.0), 0.0);

    CStreamMag mag(&pf.Store());
    const LONG slot = mag.OpenStream(kSlot, 0xFF, &Collect, 0);
    ASSERT_GE(slot, 0);
    StoreSegment* list = nullptr;
    ASSERT_GE(mag.OpenSegment(slot, 0xFF, LONG(kT0 - 5), LONG(kT0 + 60), &list), 0) << [&] {
        std::ifstream log(home.Path() + "/Quarvane001.log");
        return std::string(std::istreambuf_iterator<char>(log), {});
    }();
    ASSERT_TRUE(list);
    int segments = 0;
    for (StoreSegment* s = list; s; s = s->next) {
        ++segments;
        EXPECT_EQ(s->type, DWORD(RecordManual));
    }
    EXPECT_GE(segments, 2);
    ASSERT_EQ(mag.StartRead(slot), 1);
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto seqs = Sequence(Data(Got()));
            return !seqs.empty() && seqs.back() == total - 1;
        },
        std::chrono::seconds(60)));
    auto got = Got();
    ASSERT_EQ(got.front().kind, StreamMagHeader);
    EXPECT_EQ(got.front().data, std::vector<BYTE>(40, 0x48));
    // The second file's header comes as a new header between the two files' data.
    size_t second = 0;
    for (size_t i = 1; i < got.size(); ++i)
        if (got[i].kind == StreamMagHeader && got[i].data == std::vector<BYTE>(40, 0x49))
            second = i;
    ASSERT_GT(second, 0u);
    const auto before = Sequence(Data(std::vector<Delivery>(got.begin(), got.begin() + LONG(second))));
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back(), DWORD(10 * kPerSecond - 1));
    const auto seqs = Sequence(Data(got));
    ASSERT_EQ(seqs.size(), total);
    for (DWORD i = 0; i < total; ++i)
        ASSERT_EQ(seqs[i], i);
    EXPECT_EQ(mag.ReadFailures(slot), 0);

    // Paused, nothing more comes; a seek into the second file starts at the key frame of that second.
    ASSERT_EQ(mag.PauseRead(slot), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const size_t paused = Got().size();
    ASSERT_EQ(mag.SeekTime(slot, LONG(kT0 + 15)), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Got().size(), paused);
    ASSERT_EQ(mag.StartRead(slot), 1);
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto seqs = Sequence(Data(Got(), paused));
            return !seqs.empty() && seqs.back() == total - 1;
        },
        std::chrono::seconds(60)));
    got = Got();
    size_t firstData = paused;
    while (firstData < got.size() && got[firstData].kind == StreamMagHeader)
        ++firstData;
    ASSERT_LT(firstData, got.size());
    EXPECT_EQ(got[firstData].kind, StreamMagSeekData);
    const auto afterSeek = Sequence(Data(got, paused));
    ASSERT_FALSE(afterSeek.empty());
    EXPECT_EQ(afterSeek.front() % kPerSecond, 0u); // a key frame
    EXPECT_GE(afterSeek.front(), DWORD(14 * kPerSecond));
    EXPECT_LE(afterSeek.front(), DWORD(15 * kPerSecond));
    for (size_t i = 1; i < afterSeek.size(); ++i)
        ASSERT_EQ(afterSeek[i], afterSeek[i - 1] + 1);
    EXPECT_EQ(mag.CloseStream(slot), 1);
}

// Key frames through the wrapper: the one at or after a time, then the next ones forward; a wrapper
// without an open store reads none.
TEST_F(QuarvaneStore, KeyFramesReadForwardFromATime) {
    win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(kT0)));
    pf.TriggerRecord(node, TRUE, RecordManual, 0, -1, nullptr, 0);
    ASSERT_TRUE(pf.WaitOpens(60000));
    Record(0, 6);
    pf.RemoveNode(node);
    CDiskClass& disk = pf.Store();
    DWORD session = 0;
    ASSERT_TRUE(WaitFor([&] {
        if (session)
            disk.CloseReadSession(session);
        session = disk.OpenReadSession(kSlot, 0xFF, kT0 - 5, kT0 + 60);
        StoreSegment* segments = nullptr;
        LONGLONG first = 0, last = 0;
        return session && disk.GetSegmentList(session, &segments, &first, &last) >= 1;
    }));
    std::vector<BYTE> buffer(8192);
    for (DWORD second : {2u, 3u, 4u}) {
        DWORD length = DWORD(buffer.size());
        const int got = second == 2 ? disk.ReadIFrameData(session, 0, kT0 + 2, buffer.data(), &length)
                                    : disk.ReadNextIFrameData(session, buffer.data(), &length);
        const auto want = Packet(second * kPerSecond);
        ASSERT_EQ(got, int(want.size())) << "second " << second;
        EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + got), want) << "second " << second;
    }
    EXPECT_EQ(disk.CloseReadSession(session), 1);

    CDiskClass closed;
    DWORD length = DWORD(buffer.size());
    EXPECT_EQ(closed.ReadIFrameData(1, 0, kT0, buffer.data(), &length), 0);
    EXPECT_EQ(closed.ReadNextIFrameData(1, buffer.data(), &length), 0);
}

// A store whose segment list call waits until the test lets it go, and which notes a read session
// closed while a call is inside it.
class GatedStore : public IVykStore {
public:
    int Initialize(const SERVICE_PARAM*) override { return 1; }
    BOOL Release() override { return TRUE; }
    int OpenWriteSession(WORD, const BYTE*, DWORD) override { return 0; }
    int WriteMediaData(WORD, const BYTE*, DWORD, DWORD, BYTE) override { return 0; }
    int WriteMetaData(WORD, const BYTE*, DWORD, DWORD, DWORD) override { return 0; }
    int SwitchSegment(WORD) override { return 0; }
    BOOL FlushData(WORD) override { return FALSE; }
    BOOL CloseWriteSession(WORD) override { return FALSE; }
    BOOL CheckVideoByDate(const STOR_DATE*) override { return FALSE; }
    HREADSESSION OpenReadSession(WORD, BYTE, INT64, INT64) override { return 7; }
    int GetSegmentList(HREADSESSION, SEGMENT_READ_INFO** list, INT64* start, INT64* end) override {
        std::unique_lock<std::mutex> lock(m);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return letGo; });
        inside = false;
        *list = &segment;
        *start = *end = 0;
        return 1;
    }
    int ReadVideoData(HREADSESSION, SEGMENT_READ_INFO*, DWORD, DWORD, BYTE*, DWORD) override { return -1; }
    BOOL SeekVideoByTime(HREADSESSION, INT64, SEGMENT_READ_INFO**, DWORD*) override { return FALSE; }
    int ReadIFrameData(HREADSESSION, DWORD, INT64, BYTE*, DWORD*) override { return -1; }
    int ReadNextIFrameData(HREADSESSION, BYTE*, DWORD*) override { return -1; }
    BOOL CloseReadSession(HREADSESSION) override {
        std::lock_guard<std::mutex> lock(m);
        closedWhileInside = inside;
        closed = true;
        changed.notify_all();
        return TRUE;
    }
    HREADSESSION OpenReadMetaSession(const META_QUERY_PARAM*) override { return 0; }
    int GetMetaList(HREADSESSION, EXINFO**, int*) override { return 0; }
    BOOL CloseReadMetaSession(HREADSESSION) override { return FALSE; }
    DWORD GetLoopRecordFiles() override { return 0; }
    void GetDiskSpace(double* total, double* blank) override { *total = *blank = 0; }
    UINT64 GetTimeMark() override { return 0; }
    void SetDiskFullAlarm(DWORD) override {}
    int OpenVideoFile(HREADSESSION, SEGMENT_READ_INFO*, DWORD, DWORD, HANDLE*, UINT64*) override {
        return -1;
    }
    BOOL SegmentStillStored(HREADSESSION, SEGMENT_READ_INFO*) override { return FALSE; }

    std::mutex m;
    std::condition_variable changed;
    bool inside = false, letGo = false, closed = false, closedWhileInside = false;
    SEGMENT_READ_INFO segment{};
};

// A read session closed while another thread lists its segments is freed by the store only after
// the list call returned.
TEST(QuarvaneManager, AReadSessionIsClosedOnlyAfterTheCallInItReturned) {
    GatedStore store;
    std::unique_ptr<IStoreManager> manager = WrapVykStore(store);
    const DWORD session = manager->OpenReadSession(kSlot, 0xFF, 0, 100);
    ASSERT_NE(session, 0u);
    std::thread lister([&] {
        StoreSegment* list = nullptr;
        LONGLONG first = 0, last = 0;
        EXPECT_EQ(manager->GetSegmentList(session, &list, &first, &last), 1);
    });
    std::unique_lock<std::mutex> lock(store.m);
    store.changed.wait(lock, [&] { return store.inside; });
    lock.unlock();
    std::thread closer([&] { EXPECT_EQ(manager->CloseReadSession(session), 1); });
    // A close that does not wait reaches the store at once; one that waits, not before the list call
    // is let go.
    lock.lock();
    store.changed.wait_for(lock, std::chrono::seconds(1), [&] { return store.closed; });
    store.letGo = true;
    store.changed.notify_all();
    lock.unlock();
    lister.join();
    closer.join();
    EXPECT_TRUE(store.closed);
    EXPECT_FALSE(store.closedWhileInside);
    StoreSegment* list = nullptr;
    LONGLONG first = 0, last = 0;
    EXPECT_EQ(manager->GetSegmentList(session, &list, &first, &last), 0); // closed
}

// A 25 fps camera records on a thin drive that fills up. The frames are numbered; a P frame's size
// may be chosen.
class QuarvaneStoreFull : public QuarvaneStore {
protected:
    QuarvaneStoreFull() { alloc = "thin"; }

    // Frame `seq`, a key frame first in each second, in the packet layout above.
    static std::vector<BYTE> Frame(DWORD seq, DWORD size = 0) {
        const bool key = seq % 25 == 0;
        std::vector<BYTE> p(size  ? size
                            : key ? 24000 + seq % 997
                                  : 1500 + seq * 37 % 3100,
                            static_cast<BYTE>(seq * 3));
        p[0] = 0xA5;
        p[1] = key ? 1 : 0;
        std::memcpy(&p[2], &seq, 4);
        const WORD len = static_cast<WORD>(p.size());
        std::memcpy(&p[6], &len, 2);
        return p;
    }
    // Sends the next frame, 40 ms after the one before on the tick and wall clocks.
    void Send(DWORD size = 0) {
        const DWORD seq = DWORD(sent.size());
        win32::testing::AdvanceTicks(40);
        win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(kT0 + seq / 25)) +
                                     (seq % 25) * 400000ULL);
        sent.push_back(Frame(seq, size));
        CPulseFilter::OnStreamData(kSlot, 0, 0, sent.back().data(), DWORD(sent.back().size()),
                                   seq % 25 == 0 ? 1 : 3, DWORD(kT0 + seq / 25), 0, 0);
    }
    // How many of the frames sent follow one another whole in `data` from `at`.
    DWORD WholeFrames(const std::vector<BYTE>& data, size_t at) const {
        DWORD n = 0;
        for (; n < sent.size(); at += sent[n++].size()) {
            const auto& f = sent[n];
            if (at + f.size() > data.size() || !std::equal(f.begin(), f.end(), data.begin() + long(at)))
                break;
        }
        return n;
    }
    // The frames the store lists for the camera, read through the engine's wrapper after pushing
    // its newest data to the files, as the record list and the copies do.
    DWORD Listed() {
        CDiskClass& disk = pf.Store();
        (void)disk.FlushData(kSlot);
        const DWORD session = disk.OpenReadSession(kSlot, 0xFF, kT0 - 5, kT0 + 3600);
        if (session == 0)
            return 0;
        std::vector<StoreSegment> segments;
        LONGLONG first = 0, last = 0;
        disk.CopySegmentList(session, &segments, &first, &last);
        std::vector<BYTE> data;
        for (const StoreSegment& seg : segments) {
            std::vector<BYTE> bytes(seg.length);
            int read;
            while ((read = disk.ReadVideoData(session, seg.id, 1, 0, bytes.data(), seg.length)) ==
                   StoreReadNewHeader) {
            }
            data.insert(data.end(), bytes.begin(), bytes.begin() + std::max(read, 0));
        }
        disk.CloseReadSession(session);
        return WholeFrames(data, data.size() >= 40 && data[0] != 0xA5 ? 40 : 0); // after the header
    }
    // The frames whole in the camera's record file, listed or not.
    DWORD OnDisk() const {
        for (int i = 0; i < 4; ++i) {
            std::ifstream in(drive + "/_NVR_DIR_/Package000/Rec0000" + std::to_string(i) + ".mp4",
                             std::ios::binary);
            std::vector<BYTE> data(4 << 20);
            in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
            data.resize(size_t(in.gcount()));
            if (data.size() >= 40 && data[0] == 0x48)
                return WholeFrames(data, 40);
        }
        return 0;
    }
    // Where the camera's stream data ends in its record file.
    size_t End() const {
        size_t end = 40;
        for (const auto& f : sent)
            end += f.size();
        return end;
    }

    std::vector<std::vector<BYTE>> sent;
};

// The drive fills while frames wait in the store's buffers. Their hand-over to the disk rewrites the
// block the data written last ends in, which the file already has, and fails for the next block: the
// frames that block holds whole (small P frames here) are on disk and listed while the store runs,
// after the camera stopped and at the next start.
TEST_F(QuarvaneStoreFull, FramesThatReachedAFullDiskAreListed) {
    win32::testing::FixTicks(GetTickCount64());
    win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(kT0)));
    pf.TriggerRecord(node, TRUE, RecordManual, 0, -1, nullptr, 0);
    ASSERT_TRUE(pf.WaitOpens(60000));
    ASSERT_EQ(pf.Node(node)->SessionOpen(), 1);
    struct stat st {};
    ASSERT_EQ(::stat(drive.c_str(), &st), 0);
    const size_t block = size_t(st.st_blksize); // the blocks the drive's file system gives files
    for (int i = 0; i < 25 * 6 + 7; ++i)
        Send();
    // On disk up to the last frame, with room for two small frames in its last block.
    while (block - End() % block < 400)
        Send();
    ASSERT_EQ(pf.Store().FlushData(kSlot), 1);
    const DWORD before = DWORD(sent.size());
    ASSERT_EQ(OnDisk(), before);
    const DWORD small = DWORD(block - End() % block) / 3;
    {
        win32::testing::FullFolder full(drive);
        Send(small);
        Send(small);
        while (sent.size() % 25 != 0)
            Send(small);
        for (int i = 0; i < 25 * 2; ++i) // a key frame that needs blocks of its own, and more
            Send();
        // The camera goes on sending while the store hears of the failed hand-over.
        EXPECT_TRUE(WaitFor([&] {
            Send();
            return Listed() == OnDisk();
        })) << "while the store runs: "
            << Listed() << " frames listed, " << OnDisk() << " on disk";
        const DWORD onDisk = OnDisk();
        EXPECT_GE(onDisk, before + 2);
        pf.RemoveNode(node);
        EXPECT_EQ(Listed(), onDisk) << "after the camera stopped";
        ASSERT_EQ(pf.CloseStore(), 1);
        EXPECT_EQ(OnDisk(), onDisk);
    }
    const DWORD onDisk = OnDisk();
    SERVICE_PARAM params{};
    params.diskNum = 1;
    params.maxRecordTasks = 8;
    params.maxPlaybackTasks = 8;
    params.diskLetters[0] = 'E';
    ASSERT_EQ(pf.OpenStore(&params), 1);
    EXPECT_EQ(Listed(), onDisk) << "at the next start";
}

} // namespace
