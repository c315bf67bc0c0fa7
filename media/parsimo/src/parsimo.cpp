/*
 * Implements the exported calls that describe a recorded stream file, hand out its packets one by
 * one and jump between key frames. An analysis reads the stream header, builds a reader and a
 * parser for its format, scans the start and the tail of the file, then rewinds it. From there
 * packets come from the parser, and the reader feeds it another piece of the file whenever it runs
 * out of complete frames. A jump needs the key frame index, which is built on the first request
 * for it. The exported calls take the one lock first, and those given a handle check its mark
 * before using it.
 */
#include "handle.h"

#include "media/streamformat/stream_header.h"
#include "platform/win32/win32.h"

#include <cstring>

namespace parsimo {

using namespace streamformat;

namespace {

constexpr size_t kParserBuffer = 1u << 20;
constexpr size_t kScanBuffer = 1u << 20;
// Much smaller than the parser's buffer, so one read adds little to what is already waiting there.
constexpr size_t kReadPiece = 16u << 10;
constexpr uint64_t kMinFileSize = 1024;
// Exclusive limit: 4294967295 bytes is the largest size accepted, so a file offset fits the 32-bit
// fileOffset of an index entry.
constexpr uint64_t kMaxFileSize = 1ull << 32;

// The library's one lock, serialising every call of every handle.
struct LibraryLock {
    CRITICAL_SECTION section;
    LibraryLock() { InitializeCriticalSection(&section); }
    ~LibraryLock() { DeleteCriticalSection(&section); }
};
LibraryLock g_lock;

// Holds the lock for a scope. The exported calls declare one before they validate the handle, so
// each return path releases it.
struct Locked {
    Locked() { EnterCriticalSection(&g_lock.section); }
    ~Locked() { LeaveCriticalSection(&g_lock.section); }
};

// Returns nullptr for a null handle or a wrong mark, and callers turn that into PARSIVA_E_HANDLE.
// The null test has to come first, because the mark is read through the pointer.
Handle* Validate(PARSIMO_HANDLE h) {
    auto* handle = static_cast<Handle*>(h);
    if (handle == nullptr || handle->mark != kHandleMark)
        return nullptr;
    return handle;
}

// Copies the description but not the bytes: data points at the frame's own memory, so a packet
// owns nothing. The 64-bit time is split over two fields, and 72000000 ms gives low 72000000 and
// high 0.
void FillPacket(const StreamFrame& f, StreamPacket* p) {
    p->type = f.kind;
    p->data = const_cast<BYTE*>(f.data);
    p->length = DWORD(f.size);
    p->year = f.wallClock.year;
    p->month = f.wallClock.month;
    p->day = f.wallClock.day;
    p->hour = f.wallClock.hour;
    p->minute = f.wallClock.minute;
    p->second = f.wallClock.second;
    p->timeStampLow = DWORD(f.timestampMs);
    p->timeStampHigh = DWORD(f.timestampMs >> 32);
    p->frameNumber = f.frameNumber;
    p->frameRate = f.frameRate;
    p->width = f.width;
    p->height = f.height;
}

// Works out the last frame from group fields alone. A group of 3 blocks with first number 36, time
// 1000 ms and rate 25 gives number 38 and time 1000 + 40 * 2 = 1080 ms.
class PrivateStreamReader final : public StreamReader {
    void OnEndScanFrame(const StreamFrame& f) override {
        if (f.audioGroup)
            audioSeen_ = true;
        // The group fields cover all blocks of the group, so its first block is enough.
        if (!f.videoGroup || f.blockIndex != 0)
            return;
        // Whole milliseconds, so a rate of 30 counts as 33 ms. A rate of 0 adds no time and avoids
        // a division by zero.
        const int64_t frameTime = f.groupRate != 0 ? 1000 / f.groupRate : 0;
        last_.number = f.groupFirstNumber + DWORD(f.blockCount - 1);
        last_.timeMs = uint64_t(int64_t(f.groupTimeMs) + frameTime * (f.blockCount - 1));
        last_.clock = f.wallClock;
        haveLast_ = true;
    }
};

class ProgramStreamReader final : public StreamReader {
    void OnEndScanFrame(const StreamFrame& f) override {
        auto remember = [&](DWORD number, uint64_t ms) {
            last_.number = number;
            last_.timeMs = ms;
            last_.clock = f.wallClock;
            haveLast_ = true;
        };
        switch (f.kind) {
        case PACKET_I_FRAME:
            remember(DWORD(f.frameNumber), f.timestampMs);
            counter_ = 0;
            break;
        case PACKET_P_FRAME:
            if (f.bFrameCount == 0) {
                remember(DWORD(f.frameNumber), f.timestampMs);
                counter_ = 0;
            } else {
                counter_ = 1;
            }
            break;
        case PACKET_B_FRAME:
            // With bFrameCount 2 the P frame sets the counter to 1 and the B frames raise it to 2
            // and 3, which completes the run. B frames met while it is 0, as when the tail window
            // opens inside a run, are passed over. The time is in units of 1/45 ms and the
            // interval in 1/90 ms, so half of an interval of 3600 adds 1800 / 45 = 40 ms.
            if (counter_ > 0 && ++counter_ == f.bFrameCount + 1) {
                // The P frame shown after this run of B frames.
                remember(DWORD(f.frameNumber + f.bFrameCount),
                         (uint64_t(f.pts45) + f.frameInterval90k / 2) / 45);
                counter_ = 0;
            }
            break;
        case PACKET_AUDIO:
            audioSeen_ = true;
            counter_ = 0;
            break;
        default:
            counter_ = 0;
            break;
        }
    }
    // 0 while no run is being counted, otherwise 1 plus the B frames seen since the P frame.
    int counter_ = 0;
};

} // namespace

// ---- parser ----

LONG StreamParser::Init(int systemFormat, const BYTE* header40) {
    // Copied because the caller's array is a local, while GetPacket hands out this memory later as
    // the first packet.
    std::memcpy(header_, header40, sizeof header_);
    DemuxOptions options;
    options.capacity = kParserBuffer;
    demux_ = StreamDemuxer::Create(systemFormat, header_, options);
    return demux_ ? PARSIVA_OK : PARSIVA_E_SUPPORT;
}

LONG StreamParser::InputData(const BYTE* data, size_t size) {
    return demux_->Input(data, size) ? PARSIVA_OK : PARSIVA_E_OVERFLOW;
}

// False means that no complete frame is waiting and more input is needed; it is not an error. The
// first call succeeds without any input, since it delivers the stored header.
bool StreamParser::GetPacket(StreamPacket* packet) {
    // Reset leaves this flag alone, so the header comes once per analysis. A jump made before the
    // first packet is still followed by the header.
    if (!headerDelivered_) {
        headerDelivered_ = true;
        StreamFrame header;
        header.kind = PACKET_HEADER;
        header.data = header_;
        header.size = sizeof header_;
        header.frameNumber = -1;
        header.frameRate = -1;
        header.wallClock = {};
        *packet = StreamPacket{};
        FillPacket(header, packet);
        return true;
    }
    StreamFrame frame;
    if (!demux_->Next(&frame))
        return false;
    FillPacket(frame, packet);
    return true;
}

// The offset must be the file position of the next input, so StreamReader::Seek moves the file to
// the same place first.
void StreamParser::Reset(uint64_t streamOffset) {
    demux_->Reset(streamOffset);
}

// ---- reader ----

std::unique_ptr<StreamReader> MakeReader(int systemFormat) {
    // Another format yields nullptr, which PARSIMO_AnalyzeFile reports as PARSIVA_E_NEW.
    if (systemFormat == SYSTEM_PRIVATE) {
        auto r = std::make_unique<PrivateStreamReader>();
        return r;
    }
    if (systemFormat == SYSTEM_PROGRAM)
        return std::make_unique<ProgramStreamReader>();
    return nullptr;
}

LONG StreamReader::Init(int systemFormat, const BYTE* header40) {
    systemFormat_ = systemFormat;
    std::memcpy(header_, header40, sizeof header_);
    tailWindow_ = systemFormat == SYSTEM_PRIVATE ? (4ull << 20) : (8ull << 20);
    readBuffer_.resize(kReadPiece);
    return PARSIVA_OK;
}

// Runs a demuxer of its own over the file, so the packet parser is not disturbed, but it does move
// the position of the file it is given. The visitor returns false to stop. The result is false
// only if the demuxer or the first seek fails; the end of the file counts as success.
bool StreamReader::Walk(StreamFile& file, uint64_t from, bool waitForKey,
                        const std::function<bool(const StreamFrame&)>& visit) {
    DemuxOptions options;
    options.capacity = kScanBuffer;
    options.waitForKeyGroup = waitForKey;
    auto demux = StreamDemuxer::Create(systemFormat_, header_, options);
    if (!demux || !file.Seek(from))
        return false;
    demux->Reset(from);
    std::vector<BYTE> piece(kScanBuffer);
    StreamFrame frame;
    for (;;) {
        while (demux->Next(&frame))
            if (!visit(frame))
                return true;
        // Complete frames have been drained by now, so what is still buffered is an unfinished
        // one. Reading no more than the free room keeps Input within the buffer.
        const size_t room = demux->Capacity() - demux->Buffered();
        if (room == 0)
            return true; // a frame larger than the buffer ends the walk
        const size_t got = file.Read(piece.data(), room);
        if (got == 0)
            return true;
        demux->Input(piece.data(), got);
    }
}

// Needs Init first, for the header and the tail window. The two scans fill first_, last_ and
// audioSeen_, and the description is then put together from these and the header. A failure closes
// the reader again.
LONG StreamReader::Open(const char* path, StreamFileInfo* info) {
    Close();
    if (!file_.Open(path))
        return PARSIVA_E_FILE;
    path_ = path;
    const uint64_t size = file_.Size();
    auto fail = [&](LONG code) {
        Close();
        return code;
    };
    if (size < kMinFileSize || size >= kMaxFileSize)
        return fail(PARSIVA_E_FILE);

    // Start scan: the first key frame.
    bool found = false;
    Walk(file_, 0, true, [&](const StreamFrame& f) {
        if (f.kind == PACKET_AUDIO)
            audioSeen_ = true;
        if (!f.keyFrame)
            return true;
        first_.number = DWORD(f.frameNumber);
        first_.timeMs = f.timestampMs; // 64-bit throughout: no wrap after 18.6 h of stamps
        first_.clock = f.wallClock;
        found = true;
        return false;
    });
    // A file without a key frame is refused, as numbers and times in the index count from the
    // first one.
    if (!found)
        return fail(PARSIVA_E_FILE);

    // End scan: the last video frame, within the tail window.
    const uint64_t from = size > tailWindow_ ? size - tailWindow_ : 0;
    // Does not wait for a key frame, because the window may open in the middle of a group whose
    // frames still count. Later frames overwrite last_, so the final one stands. A 10 MiB private
    // stream is scanned from 6 MiB on.
    Walk(file_, from, false, [&](const StreamFrame& f) {
        OnEndScanFrame(f);
        return true;
    });
    if (!haveLast_)
        last_ = first_;
    // The scans left the position near the end, and ReadNext reads on from wherever the file
    // stands.
    if (!file_.Seek(0))
        return fail(PARSIVA_E_FILE);

    StreamHeaderInfo h;
    ParseStreamHeader(header_, sizeof header_, &h);
    *info = StreamFileInfo{};
    info->systemFormat = DWORD(h.systemFormat);
    info->videoFormat = h.videoFormat;
    // The header's audio fields are reported only if a scan met an audio frame; otherwise they
    // stay zero.
    if (audioSeen_) {
        info->audioFormat = h.audioFormat;
        info->audioChannels = h.audioChannels;
        info->audioBitsPerSample = h.audioBitsPerSample;
        info->audioSampleRate = h.audioSampleRate;
        info->audioBitRate = h.audioBitRate;
    }
    info->firstFrameNumber = first_.number;
    info->lastFrameNumber = last_.number;
    info->firstTimeStamp = DWORD(first_.timeMs);
    info->lastTimeStamp = DWORD(last_.timeMs);
    const WallClock& a = first_.clock;
    const WallClock& b = last_.clock;
    // The loop below writes seven consecutive DWORDs from each of these, so av and bv must keep
    // the field order of StreamFileInfo.
    DWORD* fw = &info->firstYear;
    DWORD* lw = &info->lastYear;
    const int av[7] = {a.year, a.month, a.day, a.hour, a.minute, a.second, a.millisecond};
    const int bv[7] = {b.year, b.month, b.day, b.hour, b.minute, b.second, b.millisecond};
    for (int i = 0; i < 7; ++i) {
        fw[i] = DWORD(av[i]);
        lw[i] = DWORD(bv[i]);
    }
    return PARSIVA_OK;
}

// Feeds one piece to the parser. The end of the file and input the parser refuses both give
// PARSIVA_E_FAIL.
LONG StreamReader::ReadNext() {
    const size_t got = file_.Read(readBuffer_.data(), readBuffer_.size());
    if (got == 0)
        return PARSIVA_E_FAIL;
    return parser_->InputData(readBuffer_.data(), got) == PARSIVA_OK ? PARSIVA_OK : PARSIVA_E_FAIL;
}

LONG StreamReader::GetFileIndex(KeyFrameIndexEntry* first, DWORD* count) {
    // Built once and then reused. If the file cannot be opened the flag stays false, and the next
    // call tries again.
    if (!indexBuilt_) {
        // A second opening of the file, so that the packet walk keeps its position.
        StreamFile file;
        if (!file.Open(path_.c_str()))
            return PARSIVA_E_FILE;
        index_.clear();
        Walk(file, 0, true, [&](const StreamFrame& f) {
            if (!f.keyFrame)
                return true;
            KeyFrameIndexEntry e{};
            e.fileOffset = DWORD(f.offset);
            // Counted from the first key frame of the start scan, so the first entry reads 0 for
            // time and frame. Seek expects its values on the same scale.
            e.relativeTime = DWORD(f.timestampMs - first_.timeMs);
            e.relativeFrame = DWORD(f.frameNumber) - first_.number;
            const WallClock& c = f.wallClock;
            e.year = DWORD(c.year);
            e.month = DWORD(c.month);
            e.day = DWORD(c.day);
            e.hour = DWORD(c.hour);
            e.minute = DWORD(c.minute);
            e.second = DWORD(c.second);
            e.millisecond = DWORD(c.millisecond);
            index_.push_back(e);
            return true;
        });
        file.Close();
        // Linked only after the last push_back, because a growing vector moves its entries and
        // would leave these pointers dangling.
        for (size_t i = 0; i < index_.size(); ++i) {
            index_[i].prev = i > 0 ? &index_[i - 1] : nullptr;
            index_[i].next = i + 1 < index_.size() ? &index_[i + 1] : nullptr;
        }
        indexBuilt_ = true;
    }
    // The caller gets a copy whose next pointer leads into index_. With an empty index it is left
    // untouched and the count is 0.
    if (first != nullptr && !index_.empty())
        *first = index_.front();
    if (count != nullptr)
        *count = DWORD(index_.size());
    return PARSIVA_OK;
}

// Takes the first entry at or above the value, and steps back one unless it matches exactly. With
// keys at 0, 50 and 100, a value of 75 stops at 100 and returns 50, while 101 finds nothing and
// fails. An index not yet built is empty, so it fails too.
LONG StreamReader::Seek(DWORD value, DWORD whence, KeyFrameIndexEntry* entry) {
    const KeyFrameIndexEntry* found = nullptr;
    for (size_t i = 0; i < index_.size(); ++i) {
        const DWORD key = whence == PARSIMO_SEEK_FRAME ? index_[i].relativeFrame : index_[i].relativeTime;
        if (key < value)
            continue;
        if (key == value)
            found = &index_[i];
        else if (i > 0)
            found = &index_[i - 1];
        break;
    }
    if (found == nullptr || !file_.Seek(found->fileOffset))
        return PARSIVA_E_FAIL;
    if (entry != nullptr)
        *entry = *found;
    // Comes after the file has moved, so a failed jump leaves the parser as it was.
    parser_->Reset(found->fileOffset);
    return PARSIVA_OK;
}

// ---- handle ----

Handle::~Handle() {
    ResetAnalysis();
    mark = 0;
}

// The reader holds a plain pointer to the parser, so it is cleared before the parser goes. Also
// works on a handle that holds no analysis.
void Handle::ResetAnalysis() {
    if (reader)
        reader->SetParser(nullptr);
    parser.reset();
    reader.reset();
    header.reset();
    systemFormat = 0;
}

} // namespace parsimo

using namespace parsimo;

PARSIMO_API PARSIMO_HANDLE PARSIMO_CreateHandle() {
    Locked lock;
    return new (std::nothrow) Handle();
}

// Bad arguments are refused before the earlier analysis is dropped. After that point a failure
// leaves the handle empty, and packet calls answer PARSIVA_E_PRECONDITION.
PARSIMO_API LONG PARSIMO_AnalyzeFile(PARSIMO_HANDLE h, const char* path, StreamFileInfo* info) {
    Locked lock;
    Handle* handle = Validate(h);
    if (handle == nullptr)
        return PARSIVA_E_HANDLE;
    if (path == nullptr || info == nullptr)
        return PARSIVA_E_PARAMETER;
    handle->ResetAnalysis();

    BYTE header[kStreamHeaderSize];
    {
        StreamFile file;
        if (!file.Open(path) || file.Read(header, sizeof header) != sizeof header)
            return PARSIVA_E_FILE;
    }
    StreamHeaderInfo h40;
    if (!ParseStreamHeader(header, sizeof header, &h40))
        return PARSIVA_E_SUPPORT;

    auto fail = [&](LONG code) {
        handle->ResetAnalysis();
        return code;
    };
    handle->header.reset(new (std::nothrow) BYTE[kStreamHeaderSize]);
    auto reader = MakeReader(h40.systemFormat);
    auto parser = std::make_unique<StreamParser>();
    if (!handle->header || !reader)
        return fail(PARSIVA_E_NEW);
    std::memcpy(handle->header.get(), header, sizeof header);
    if (LONG rc = reader->Init(h40.systemFormat, header); rc != PARSIVA_OK)
        return fail(rc);
    if (LONG rc = parser->Init(h40.systemFormat, header); rc != PARSIVA_OK)
        return fail(rc);
    // The moves below hand over ownership but leave the parser at its address, so this pointer
    // stays valid.
    reader->SetParser(parser.get());
    handle->systemFormat = h40.systemFormat;
    handle->reader = std::move(reader);
    handle->parser = std::move(parser);
    if (LONG rc = handle->reader->Open(path, info); rc != PARSIVA_OK)
        return fail(rc);
    return PARSIVA_OK;
}

PARSIMO_API LONG PARSIMO_GetPacket(PARSIMO_HANDLE h, StreamPacket* packet) {
    Locked lock;
    Handle* handle = Validate(h);
    if (handle == nullptr)
        return PARSIVA_E_HANDLE;
    if (packet == nullptr)
        return PARSIVA_E_PARAMETER;
    if (!handle->reader || !handle->parser)
        return PARSIVA_E_PRECONDITION;
    // Tries the parser first and reads only when it has nothing. A 40 KiB frame takes at least
    // three pieces of 16 KiB. At the end of the file further calls keep returning PARSIVA_E_FAIL.
    for (;;) {
        if (handle->parser->GetPacket(packet))
            return PARSIVA_OK;
        if (handle->reader->ReadNext() != PARSIVA_OK)
            return PARSIVA_E_FAIL;
    }
}

PARSIMO_API LONG PARSIMO_GetFileIndex(PARSIMO_HANDLE h, KeyFrameIndexEntry* first, DWORD* count) {
    Locked lock;
    Handle* handle = Validate(h);
    if (handle == nullptr)
        return PARSIVA_E_HANDLE;
    if (!handle->reader || !handle->parser)
        return PARSIVA_E_PRECONDITION;
    return handle->reader->GetFileIndex(first, count);
}

PARSIMO_API LONG PARSIMO_SetKeyFramePos(PARSIMO_HANDLE h, DWORD value, DWORD whence,
                                        KeyFrameIndexEntry* entry) {
    Locked lock;
    Handle* handle = Validate(h);
    if (handle == nullptr)
        return PARSIVA_E_HANDLE;
    if (!handle->reader || !handle->parser)
        return PARSIVA_E_PRECONDITION;
    // The value is unsigned, so this one test leaves just frame and time as choices.
    if (whence > PARSIMO_SEEK_TIME)
        return PARSIVA_E_PARAMETER;
    return handle->reader->Seek(value, whence, entry);
}

// The deletion happens under the lock, so no other thread is halfway through a call on the same
// handle.
PARSIMO_API LONG PARSIMO_DestroyHandle(PARSIMO_HANDLE h) {
    Locked lock;
    Handle* handle = Validate(h);
    if (handle == nullptr)
        return PARSIVA_E_HANDLE;
    delete handle;
    return PARSIVA_OK;
}
