// Record search, playback and download against a record store that the engine's recorder filled:
// two record files, the first with an alarm and a manual segment, the second with a manual segment.
#include "server_harness.h"

#include "engine/quarvane_store.h"
#include "quarvane/quarvane.h"
#include "platform/win32/test_clock.h"
#include "platform/win32/test_drives.h"

#include <algorithm>

using namespace harness;

namespace {

constexpr LONG kSlot = 5;
constexpr time_t kT0 = 1700000000;
constexpr int kPerSecond = 10; // packets a second, a key frame first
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

// The whole packets in stream data, in order, past the stream header that begins a file's data.
std::vector<DWORD> Sequence(const std::vector<BYTE>& data) {
    std::vector<DWORD> seqs;
    size_t at = 0;
    while (at + 8 <= data.size()) {
        if (data[at] != 0xA5) {
            at += 40;
            continue;
        }
        DWORD seq;
        WORD len;
        std::memcpy(&seq, &data[at + 2], 4);
        std::memcpy(&len, &data[at + 6], 2);
        if (at + len > data.size())
            break;
        seqs.push_back(seq);
        at += len;
    }
    return seqs;
}

// The six request words of a UTC time: local calendar time.
std::vector<DWORD> TimeWords(LONGLONG utc) {
    const FILETIME universal = win32::TimeToFileTime(utc);
    FILETIME local;
    SYSTEMTIME st;
    FileTimeToLocalFileTime(&universal, &local);
    FileTimeToSystemTime(&local, &st);
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

LONGLONG LocalSecondsOf(LONGLONG utc) {
    const FILETIME universal = win32::TimeToFileTime(utc);
    FILETIME local;
    FileTimeToLocalFileTime(&universal, &local);
    return win32::FileTimeToTime(local);
}

struct Frame {
    DWORD kind = 0;
    DWORD count = 0; // batches: entries; file headers: byte limit
    std::vector<BYTE> body;
};

// Frames until a list-end or transfer-end mark, a short answer status (kind 0, count = status), or
// the connection's end.
std::vector<Frame> ReadFrames(Conn& c, size_t entrySize) {
    std::vector<Frame> frames;
    for (;;) {
        auto head = c.Recv(8);
        if (head.size() < 8)
            return frames;
        Frame f;
        const DWORD length = GetBE32(head.data());
        f.kind = GetBE32(head.data() + 4);
        if (length == 16 || length == kDownloadReplySize) { // a status answer: the kind word is the checksum
            auto rest = c.Recv(length - 8);
            f.kind = 0;
            f.count = GetBE32(rest.data());
            frames.push_back(f);
            return frames;
        }
        if (f.kind == frame::Batch) {
            f.count = GetBE32(c.Recv(4).data());
            f.body = c.Recv(f.count * entrySize);
        } else if (f.kind == frame::FileHeader) {
            auto rest = c.Recv(56);
            f.count = GetBE32(rest.data());
            f.body.assign(rest.begin() + 16, rest.end());
        } else if (length > 8) {
            f.body = c.Recv(length - 8);
        }
        frames.push_back(f);
        if (f.kind == frame::ListEnd || f.kind == frame::TransferEnd)
            return frames;
    }
}

std::vector<BYTE> DataOf(const std::vector<Frame>& frames) {
    std::vector<BYTE> all;
    for (const Frame& f : frames)
        if (f.kind == frame::Data)
            all.insert(all.end(), f.body.begin(), f.body.end());
    return all;
}

class RecordTest : public ServerTest {
protected:
    void SetUp() override {
        theApp.ResetConfig();
        home_.MapFolder('E', "capacity=1025 alloc=sparse");
        ASSERT_EQ(FormatDisk('E', 0), 1);
        ASSERT_TRUE(WaitUntil([] { return GetFormatProgress('E') == 100; }));
        pf_.Store().SetLibrary(QuarvaneStoreLibrary());
        savedHeader_ = pf_.GetHeaderSource();
        pf_.SetHeaderSource(&TestHeader);
        SERVICE_PARAM params{};
        params.diskNum = 1;
        params.maxRecordTasks = 8;
        params.maxPlaybackTasks = 8;
        params.diskLetters[0] = 'E';
        ASSERT_EQ(pf_.OpenStore(&params), 1);
        ASSERT_EQ(pf_.Start(INFINITE), 1);
        theApp.m_Dev[kSlot].IsUsed = 1;
        const LONG node = pf_.CompoundAlarm(kSlot, 0);
        ASSERT_GE(node, 0);
        theApp.m_Dev[kSlot].Camera.RecordNode = node;

        // File 1: 10 s alarm, then 10 s manual (which outranks it); file 2 (a new stream header): 10 s
        // manual.
        g_headerFill = 0x48;
        win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(kT0)));
        pf_.TriggerRecord(node, TRUE, RecordAlarm, 0, -1, nullptr, 0);
        ASSERT_TRUE(pf_.WaitOpens(60000)); // the session opens on a thread of its own
        Record(0, 10);
        pf_.TriggerRecord(node, TRUE, RecordManual, 0, -1, nullptr, 0);
        Record(10, 10);
        g_headerFill = 0x49;
        BYTE header[40];
        std::memset(header, 0x49, sizeof header);
        CPulseFilter::OnStreamData(kSlot, 0, 0, header, sizeof header, 0, 0, 0, 0);
        Record(20, 10);
        pf_.RemoveNode(node);
        ASSERT_TRUE(WaitUntil([&] { return Segments().size() >= 3; })) << Segments().size();
        segments_ = Segments();
        ASSERT_EQ(segments_.size(), 3u);
        for (const StoreSegment& s : segments_)
            data_.push_back(Read(s));
        ServerTest::SetUp();
        uid_ = LoginAdmin();
    }
    void TearDown() override {
        ServerTest::TearDown();
        pf_.Stop();
        pf_.CloseStore();
        pf_.SetHeaderSource(savedHeader_);
        theApp.ResetConfig();
    }
    template <class F> static bool WaitUntil(F f) {
        for (int i = 0; i < 6000; ++i) {
            if (f())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return f();
    }
    void Record(int second, int seconds) {
        for (int s = second; s < second + seconds; ++s) {
            for (int i = 0; i < kPerSecond; ++i) {
                win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(kT0 + s)) +
                                             i * 1000000ULL);
                const auto p = Packet(DWORD(s * kPerSecond + i));
                CPulseFilter::OnStreamData(kSlot, 0, 0, p.data(), DWORD(p.size()), i == 0 ? 1 : 3,
                                           DWORD(kT0 + s), 0, 0);
            }
        }
    }
    // The store's segments of the camera, read directly.
    std::vector<StoreSegment> Segments() {
        CDiskClass& disk = pf_.Store();
        std::vector<StoreSegment> out;
        const DWORD session = disk.OpenReadSession(kSlot, 0xFF, kT0 - 5, kT0 + 60);
        StoreSegment* list = nullptr;
        LONGLONG first = 0, last = 0;
        if (session && disk.GetSegmentList(session, &list, &first, &last) > 0)
            for (StoreSegment* s = list; s; s = s->next)
                out.push_back(*s);
        if (session)
            disk.CloseReadSession(session);
        return out;
    }
    std::vector<BYTE> Read(const StoreSegment& segment) {
        CDiskClass& disk = pf_.Store();
        const DWORD session = disk.OpenReadSession(kSlot, 0xFF, segment.start, segment.end);
        StoreSegment* list = nullptr;
        LONGLONG first = 0, last = 0;
        std::vector<BYTE> out(segment.length);
        if (session && disk.GetSegmentList(session, &list, &first, &last) > 0) {
            for (StoreSegment* s = list; s; s = s->next) {
                if (s->start != segment.start || s->length != segment.length)
                    continue;
                int got;
                do
                    got = disk.ReadVideoData(session, s->id, 1, 0, out.data(), segment.length);
                while (got == StoreReadNewHeader);
                EXPECT_EQ(got, int(segment.length));
            }
        }
        if (session)
            disk.CloseReadSession(session);
        return out;
    }
    std::vector<BYTE> Search(DWORD command, DWORD type, LONGLONG from, LONGLONG to, DWORD flag = 0) {
        std::vector<DWORD> words = {kSlot + 1, type, command == cmd::FileSearch ? flag : 0};
        if (command == cmd::FileSearchEx)
            words.push_back(flag);
        words.resize(command == cmd::FileSearch ? 8 : 9, 0);
        for (DWORD w : TimeWords(from))
            words.push_back(w);
        for (DWORD w : TimeWords(to))
            words.push_back(w);
        return BuildRequest(command, 0x7F000001, uid_, words);
    }
    // Search frames: the short answer's status first, then the list's frames.
    std::vector<Frame> Ask(const std::vector<BYTE>& request, size_t entrySize) {
        Conn c(port_);
        c.Send(request);
        auto head = c.Recv(16);
        EXPECT_EQ(DecodeShortAnswer(head.data(), head.size()).value_or(0), status::Ok);
        return ReadFrames(c, entrySize);
    }
    static std::vector<FileSearchEntry> Entries(const std::vector<Frame>& frames, size_t entrySize) {
        std::vector<FileSearchEntry> out;
        for (const Frame& f : frames)
            if (f.kind == frame::Batch)
                for (DWORD i = 0; i < f.count; ++i)
                    out.push_back(DecodeSearchEntry(f.body.data() + i * entrySize));
        return out;
    }
    std::vector<BYTE> Concat(size_t from, size_t to) const {
        std::vector<BYTE> all;
        for (size_t i = from; i < to; ++i)
            all.insert(all.end(), data_[i].begin(), data_[i].end());
        return all;
    }
    std::string FileName(size_t first, size_t last, int type) const {
        return RecordFileName(kSlot, int32_t(segments_[first].start), segments_[last].end, type);
    }
    // Opens a playback of a record file; the header's total, 0 when refused (`status` its answer).
    DWORD Play(Conn& c, const std::string& name, DWORD* st = nullptr, DWORD user = 0) {
        AskPlay(c, name, user);
        return PlayAnswer(c, st);
    }
    void AskPlay(Conn& c, const std::string& name, DWORD user = 0) {
        std::vector<BYTE> request(64, 0);
        auto head = BuildRequest(cmd::PlayByName, 0x7F000001, user ? user : uid_, {}, 64);
        std::memcpy(request.data(), head.data(), 32);
        std::memcpy(request.data() + 32, name.data(), name.size());
        c.Open(port_);
        c.Send(request);
    }
    DWORD PlayAnswer(Conn& c, DWORD* st = nullptr) {
        auto a = c.Recv(16);
        if (a.size() < 16)
            return 0;
        if (st)
            *st = GetBE32(a.data() + 8);
        if (GetBE32(a.data()) != kPlaybackHeaderSize)
            return 0;
        auto rest = c.Recv(kPlaybackHeaderSize - 16);
        a.insert(a.end(), rest.begin(), rest.end());
        EXPECT_TRUE(ChecksumValid(a.data(), a.size()));
        EXPECT_EQ(std::vector<BYTE>(a.begin() + 32, a.end()), std::vector<BYTE>(40, 0x48));
        return GetBE32(a.data() + 16);
    }
    void Control(Conn& c, const std::vector<std::pair<DWORD, DWORD>>& messages) {
        std::vector<BYTE> all;
        for (auto [command, argument] : messages) {
            auto m = EncodeTransferControl(command, argument);
            all.insert(all.end(), m.begin(), m.end());
        }
        c.Send(all);
    }

    win32::testing::ScopedClockReset clocks_;
    win32::testing::TempProgramFolder home_;
    CPulseFilter& pf_ = theApp.m_sys.m_PulseFilter;
    CPulseFilter::HeaderSource savedHeader_ = nullptr;
    std::vector<StoreSegment> segments_;
    std::vector<std::vector<BYTE>> data_;
    DWORD uid_ = 0;
};

TEST_F(RecordTest, SearchFormsListFilesAndSegmentsByType) {
    ASSERT_EQ(segments_[0].type, DWORD(RecordAlarm));
    ASSERT_EQ(segments_[1].type, DWORD(RecordManual));
    ASSERT_EQ(segments_[0].fileToggle, segments_[1].fileToggle);
    ASSERT_NE(segments_[1].fileToggle, segments_[2].fileToggle);
    const LONGLONG from = kT0 - 60, to = kT0 + 120;

    // First form, all types: one entry a record file, its code from the file's last segment.
    auto frames = Ask(Search(cmd::FileSearch, 255, from, to), kSearchEntrySize);
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames.front().kind, frame::ListBegin);
    EXPECT_EQ(frames.back().kind, frame::ListEnd);
    auto entries = Entries(frames, kSearchEntrySize);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(std::string(entries[0].name), FileName(0, 1, 6));
    EXPECT_EQ(entries[0].size, segments_[0].length + segments_[1].length);
    EXPECT_EQ(entries[0].localStart, DWORD(LocalSecondsOf(segments_[0].start)));
    EXPECT_EQ(entries[0].localEnd, DWORD(LocalSecondsOf(segments_[1].end)));
    EXPECT_EQ(std::string(entries[1].name), FileName(2, 2, 6));

    // Second form: one entry a segment, 80 bytes each.
    entries = Entries(Ask(Search(cmd::FileSearchEx, 255, from, to), kSearchEntryExSize), kSearchEntryExSize);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(std::string(entries[0].name), FileName(0, 0, 2));
    EXPECT_EQ(std::string(entries[1].name), FileName(1, 1, 6));
    EXPECT_EQ(entries[1].size, segments_[1].length);

    // By type: alarm finds the first segment, manual the two others (of two files); code 4 lists
    // every type labelled 4 in the first form and ends the list at once in the second.
    entries = Entries(Ask(Search(cmd::FileSearch, 2, from, to), kSearchEntrySize), kSearchEntrySize);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(std::string(entries[0].name), FileName(0, 0, 2));
    entries = Entries(Ask(Search(cmd::FileSearch, 6, from, to), kSearchEntrySize), kSearchEntrySize);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(std::string(entries[0].name), FileName(1, 1, 6));
    entries = Entries(Ask(Search(cmd::FileSearch, 4, from, to), kSearchEntrySize), kSearchEntrySize);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(std::string(entries[1].name), FileName(2, 2, 4));
    frames = Ask(Search(cmd::FileSearchEx, 4, from, to), kSearchEntryExSize);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].kind, frame::ListEnd);

    // By time: a span of the second file only; a span without recordings; the list flag.
    entries =
        Entries(Ask(Search(cmd::FileSearch, 255, kT0 + 22, kT0 + 25), kSearchEntrySize), kSearchEntrySize);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(std::string(entries[0].name), FileName(2, 2, 6));
    frames = Ask(Search(cmd::FileSearch, 255, kT0 + 3600, kT0 + 7200), kSearchEntrySize);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].kind, frame::ListBegin);
    EXPECT_EQ(frames[1].kind, frame::ListEnd);
    for (DWORD command : {cmd::FileSearch, cmd::FileSearchEx}) {
        frames = Ask(Search(command, 255, from, to, 1), kSearchEntrySize);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].kind, frame::ListEnd);
    }
}

TEST_F(RecordTest, PlaybackFromOffsetsWithPauseResumeAndReposition) {
    // A name of manual recordings over both files: the manual segments of the span, one in each.
    const std::string name = FileName(0, 2, 6);
    const std::vector<BYTE> file = Concat(1, 3);
    struct Case {
        const char* what;
        std::vector<std::pair<DWORD, DWORD>> control;
        DWORD from; // where in the file's data the transfer starts
    };
    const DWORD first = segments_[1].length;
    const DWORD mid = first + 1000;
    const DWORD half = DWORD(double(file.size()) * 40 / 100.0);
    const DWORD end = DWORD(file.size());
    const std::vector<Case> cases = {
        {"from the start", {{cmd::TransferStart, 0}}, 0},
        {"from the end of the first segment", {{cmd::TransferStart, first}}, first},
        {"from inside a segment", {{cmd::TransferStart, mid}}, mid},
        {"past the data", {{cmd::TransferStart, end}}, end},
        {"reposition to 0 %",
         {{cmd::TransferStart, mid},
          {cmd::TransferPause, 0},
          {cmd::TransferSeek, 0},
          {cmd::TransferResume, 0}},
         0},
        {"reposition to 40 %",
         {{cmd::TransferStart, 0},
          {cmd::TransferPause, 0},
          {cmd::TransferSeek, 40},
          {cmd::TransferResume, 0}},
         half},
        {"reposition to 100 %", {{cmd::TransferStart, 0}, {cmd::TransferSeek, 100}}, end},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Conn c;
        ASSERT_EQ(Play(c, name), file.size());
        Control(c, k.control);
        const auto frames = ReadFrames(c, 0);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().kind, frame::TransferEnd);
        // Byte for byte: each segment's rest (one read of the store) in frames of 16376 data bytes,
        // the last of the segment shorter.
        std::vector<size_t> want, got;
        for (DWORD at = 0, i = 1; i < 3; at += segments_[i].length, ++i) {
            for (DWORD left =
                     at + segments_[i].length - std::max(at, std::min(k.from, at + segments_[i].length));
                 left > 0;) {
                want.push_back(std::min<DWORD>(left, kMaxDataFrame - 8));
                left -= DWORD(want.back());
            }
        }
        for (const Frame& f : frames)
            if (f.kind == frame::Data)
                got.push_back(f.body.size());
        EXPECT_EQ(got, want);
        EXPECT_TRUE(DataOf(frames) == std::vector<BYTE>(file.begin() + k.from, file.end()))
            << DataOf(frames).size() << " of " << file.size() - k.from;
    }

    // Paused, nothing comes until the resume.
    Conn c;
    ASSERT_EQ(Play(c, name), file.size());
    Control(c, {{cmd::TransferStart, 0}, {cmd::TransferPause, 0}});
    EXPECT_TRUE(c.Recv(1, 300).empty());
    Control(c, {{cmd::TransferResume, 0}});
    EXPECT_TRUE(DataOf(ReadFrames(c, 0)) == file);

    // A wrong start command ends the playback silently; a user without the playback right is refused.
    Conn wrong;
    ASSERT_EQ(Play(wrong, name), file.size());
    Control(wrong, {{cmd::TransferPause, 0}});
    EXPECT_TRUE(wrong.ClosedSilently());
    const DWORD viewer = Login(port_, "viewer", "pw").userId;
    DWORD st = 0;
    Conn refused;
    EXPECT_EQ(Play(refused, name, &st, viewer), 0u);
    EXPECT_EQ(st, status::NoRight);
    Conn missing;
    EXPECT_EQ(Play(missing, RecordFileName(kSlot + 1, int32_t(kT0), kT0 + 30, 0), &st), 0u);
    EXPECT_EQ(st, status::TransferFailed);
}

// A paused playback ends once its account is locked, as a live stream does: the transfer checks
// its session as it goes, also while the peer is quiet.
TEST_F(RecordTest, APlaybackEndsWhenItsAccountIsLocked) {
    Conn c;
    ASSERT_EQ(Play(c, FileName(0, 2, 6)), Concat(1, 3).size());
    Control(c, {{cmd::TransferStart, 0}, {cmd::TransferPause, 0}});
    NvrUserRecord admin = Account(0, "admin", "80613");
    admin.UserLock = 1;
    users_.SetUserList({admin});
    win32::testing::AdvanceTicks(CNetServer::kSessionCheckMs);
    // What was sent before the pause comes first; then the server closes (false: 15 s passed
    // without a byte or the close).
    auto closes = [&c] {
        for (;;) {
            fd_set set;
            set.fd_count = 1;
            set.fd_array[0] = c.fd();
            timeval tv{15, 0};
            if (select(0, &set, nullptr, nullptr, &tv) != 1)
                return false;
            static char sink[65536];
            if (recv(c.fd(), sink, sizeof sink, 0) <= 0)
                return true;
        }
    };
    EXPECT_TRUE(closes());
}

// A playback whose peer goes mid-transfer ends and frees its connection: with room for one
// connection only, the next playback gets in.
TEST_F(RecordTest, PlaybackEndsWhenThePeerStopsReadingOrGoes) {
    const std::string name = FileName(0, 2, 6);
    const DWORD total = DWORD(Concat(1, 3).size());
    enum class Peer { ReadsAFrameThenCloses, NeverReadsThenResets, StopsReadingThenHalfCloses };
    server_->SetConnectionLimit(1, 1);
    for (Peer peer :
         {Peer::ReadsAFrameThenCloses, Peer::NeverReadsThenResets, Peer::StopsReadingThenHalfCloses}) {
        SCOPED_TRACE(int(peer));
        {
            Conn c; // the connection of the case before may still hold the one place for a moment
            ASSERT_TRUE(WaitUntil([&] {
                c.Close();
                return Play(c, name) == total;
            }));
            Control(c, {{cmd::TransferStart, 0}});
            switch (peer) {
            case Peer::ReadsAFrameThenCloses: {
                const auto head = c.Recv(8);
                ASSERT_EQ(head.size(), 8u);
                EXPECT_EQ(GetBE32(head.data() + 4), frame::Data);
                EXPECT_EQ(c.Recv(GetBE32(head.data()) - 8).size(), GetBE32(head.data()) - 8);
                break;
            }
            case Peer::NeverReadsThenResets: {
                const linger hard{1, 0};
                setsockopt(c.fd(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
                break;
            }
            case Peer::StopsReadingThenHalfCloses:
                c.ShutdownSend();
                EXPECT_TRUE(WaitUntil([&] {
                    Conn other;
                    return Play(other, name) == total;
                }));
                break;
            }
        }
        EXPECT_TRUE(WaitUntil([&] {
            Conn next;
            return Play(next, name) == total;
        }));
    }
}

// The transfers are as many as the store's read sessions (8 here). A client that stops one playback
// and asks for the next at once, while the old transfer still holds its place, waits for that place
// instead of being refused; with no place coming free the request is refused after a short wait.
TEST_F(RecordTest, ThePlaybackAfterAnEndingOneWaitsForItsPlace) {
    const std::string name = FileName(0, 2, 6);
    const DWORD total = DWORD(Concat(1, 3).size());
    server_->SetConnectionLimit(64, 16);
    std::vector<Conn> held(8);
    for (Conn& c : held) {
        ASSERT_EQ(Play(c, name), total);
        Control(c, {{cmd::TransferStart, 0}, {cmd::TransferPause, 0}});
    }
    DWORD st = 0;
    Conn full;
    EXPECT_EQ(Play(full, name, &st), 0u);
    EXPECT_EQ(st, status::TransferFailed);

    Conn next;
    AskPlay(next, name);
    const auto answered = [&next] {
        fd_set set;
        set.fd_count = 1;
        set.fd_array[0] = next.fd();
        timeval none{0, 0};
        return select(0, &set, nullptr, nullptr, &none) == 1;
    };
    ASSERT_TRUE(WaitUntil([&] { return server_->TransferWaits() == 1 || answered(); }));
    held.front().Close(); // the client ends its last playback
    EXPECT_EQ(PlayAnswer(next, &st), total) << st;
}

// The store takes the oldest record files for new recordings while a playback of them is paused:
// on resume the playback ends with the media failure and sends none of the new recordings' bytes.
TEST_F(RecordTest, PlaybackOfARecycledFileEndsWithTheMediaFailure) {
    Conn c;
    ASSERT_EQ(Play(c, FileName(0, 2, 6), nullptr), Concat(1, 3).size());
    Control(c, {{cmd::TransferStart, 0}, {cmd::TransferPause, 0}});
    // Another camera records straight into the store, a new file (stream header) at a time, until the
    // store has taken both of the playback's files for it (the disk holds four).
    CDiskClass& disk = pf_.Store();
    const WORD other = WORD(kSlot + 1);
    const std::vector<BYTE> key(3000, 0x77);
    std::vector<BYTE> header(40, 0x50);
    ASSERT_EQ(disk.OpenWriteSession(other, header.data(), 40), 1);
    int second = 100;
    ASSERT_TRUE(WaitUntil([&] {
        win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(kT0 + ++second)));
        std::fill(header.begin(), header.end(), BYTE(second));
        // Refused while no file is free (the fixture's recording may still be giving its file back).
        (void)disk.WriteMediaData(other, header.data(), 40, StoreDataHeader, RecTypeManual);
        (void)disk.WriteMediaData(other, key.data(), DWORD(key.size()), StoreDataKeyFrame, RecTypeManual);
        (void)disk.FlushData(other);
        const auto now = Segments();
        return std::none_of(now.begin(), now.end(), [&](const StoreSegment& s) {
            return s.start == segments_[1].start || s.start == segments_[2].start;
        });
    }));
    EXPECT_EQ(disk.CloseWriteSession(other), 1);
    Control(c, {{cmd::TransferResume, 0}});
    const auto frames = ReadFrames(c, 0);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().kind, 0u);
    EXPECT_EQ(frames.back().count, status::MediaFailed);
    EXPECT_TRUE(DataOf(frames).empty());
}

TEST_F(RecordTest, DownloadCarriesFileHeadersAndEndsInsideASegment) {
    // From second 3 (in the first file) to second 25 (inside the second file's segment).
    std::vector<DWORD> words = {kSlot + 1};
    for (DWORD w : TimeWords(kT0 + 3))
        words.push_back(w);
    for (DWORD w : TimeWords(kT0 + 25))
        words.push_back(w);
    Conn c(port_);
    c.Send(BuildRequest(cmd::DownloadByTime, 0x7F000001, uid_, words));
    auto reply = c.Recv(kDownloadReplySize);
    ASSERT_EQ(reply.size(), kDownloadReplySize);
    EXPECT_TRUE(ChecksumValid(reply.data(), reply.size()));
    EXPECT_EQ(GetBE32(reply.data() + 8), status::Ok);
    Control(c, {{cmd::TransferStart, 0}});
    const auto frames = ReadFrames(c, 0);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().kind, frame::TransferEnd);

    // A file-header frame before the data of each record file, the first included.
    std::vector<size_t> headers;
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].kind == frame::FileHeader)
            headers.push_back(i);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0], 0u);
    EXPECT_EQ(frames[0].body, std::vector<BYTE>(40, 0x48));
    EXPECT_EQ(frames[headers[1]].body, std::vector<BYTE>(40, 0x49));
    EXPECT_EQ(frames[0].count, segments_[0].length);

    // The data: from the key frame at or before second 3 to the end offset found inside the last
    // segment, byte for byte as the store holds it.
    const auto firstPart = DataOf({frames.begin(), frames.begin() + LONG(headers[1])});
    const auto secondPart = DataOf({frames.begin() + LONG(headers[1]), frames.end()});
    const auto head = Concat(0, 2);
    ASSERT_LE(firstPart.size(), head.size());
    EXPECT_TRUE(std::equal(firstPart.begin(), firstPart.end(), head.end() - LONG(firstPart.size())));
    ASSERT_LT(secondPart.size(), data_[2].size());
    EXPECT_EQ(frames[headers[1]].count, secondPart.size());
    EXPECT_TRUE(std::equal(secondPart.begin(), secondPart.end(), data_[2].begin()));
    const auto seqs = Sequence(firstPart);
    ASSERT_FALSE(seqs.empty());
    EXPECT_EQ(seqs.front() % kPerSecond, 0u);
    EXPECT_LE(seqs.front(), DWORD(3 * kPerSecond));
    EXPECT_GE(seqs.front(), DWORD(2 * kPerSecond));
    const auto tail = Sequence(secondPart);
    ASSERT_FALSE(tail.empty());
    // The end offset is the key frame the store finds for second 25: within a second or two of it.
    EXPECT_GE(tail.back(), DWORD(23 * kPerSecond));
    EXPECT_LT(tail.back(), DWORD(26 * kPerSecond));

    // Refusals come in the download reply's form.
    struct Refusal {
        DWORD channel;
        DWORD user;
        DWORD status;
    };
    const DWORD viewer = Login(port_, "viewer", "pw").userId;
    for (const Refusal& r :
         {Refusal{0, uid_, status::BadChannel}, Refusal{kSlot + 2, uid_, status::BadChannel},
          Refusal{kSlot + 1, viewer, status::NoRight}}) {
        words[0] = r.channel;
        Conn refused(port_);
        refused.Send(BuildRequest(cmd::DownloadByTime, 0x7F000001, r.user, words));
        auto a = refused.Recv(kDownloadReplySize);
        ASSERT_EQ(a.size(), kDownloadReplySize);
        EXPECT_EQ(GetBE32(a.data() + 8), r.status);
    }
}

} // namespace
