// Record search in its two forms, playback of a record file by name and download by time: each
// request opens its own read session on the engine's record store and streams what it finds in data
// frames on the request's connection.
#include "server/net_server.h"

#include "engine/app_object.h"
#include "engine/disk_class.h"
#include "engine/span_plan.h"
#include "net_internal.h"
#include "platform/net/gather.h"
#include "platform/net/socket.h"
#include "config/system/user_manager.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

using namespace netproto;
using netsrv::SendAll;

namespace {

constexpr DWORD kReadBufferSize = 262144;
constexpr DWORD kMaxFrameData = kMaxDataFrame - 8;
constexpr int kControlWaitMs = 60000;
constexpr DWORD kAllTypes = 255;

// The store's record type for a file type code of a request.
DWORD StoreTypeOfCode(DWORD code) {
    switch (code) {
    case 0:
        return RecTypeSchedule;
    case 1:
        return RecTypeMotion;
    case 2:
        return RecTypeAlarm;
    case 6:
        return RecTypeManual;
    default:
        return kAllTypes;
    }
}

// The file type code an entry reports for a segment of the given record type.
DWORD CodeOfStoreType(DWORD type) {
    switch (type) {
    case RecTypeMotion:
        return 1;
    case RecTypeManual:
        return 6;
    case RecTypeAlarm:
        return 2;
    default:
        return 0;
    }
}

// The record type that a record file name's type code plays back.
BYTE PlaybackTypeOfCode(int code) {
    switch (code) {
    case 0:
        return RecTypeSchedule;
    case 1:
        return RecTypeMotion;
    case 2:
    case 3:
    case 4:
        return RecTypeAlarm;
    case 5:
    case 6:
        return RecTypeManual;
    default:
        return RecTypeSchedule;
    }
}

// The calling thread's read buffer for its transfers, kept for the next one: a connection thread
// runs one transfer at a time and is kept for later connections, so that a transfer neither maps
// nor first touches (and the end of it unmaps) pages of its own. nullptr when memory is short.
BYTE* ThreadReadBuffer() {
    thread_local std::unique_ptr<BYTE[]> buffer;
    if (!buffer)
        buffer.reset(new (std::nothrow) BYTE[kReadBufferSize]);
    return buffer.get();
}

template <size_t N> bool SendFrame(SOCKET s, const std::array<BYTE, N>& frame) {
    return SendAll(s, frame);
}

// A read session that is closed on every way out.
class ReadSession {
public:
    ReadSession(CDiskClass* store, DWORD session) : m_store(store), m_session(session) {}
    ~ReadSession() {
        if (m_session)
            m_store->CloseReadSession(m_session);
    }
    ReadSession(const ReadSession&) = delete;
    ReadSession& operator=(const ReadSession&) = delete;
    DWORD Id() const { return m_session; }
    // The segment list, copied under the store's guard: a release of the store may free its own.
    bool Segments(std::vector<StoreSegment>& out) {
        LONGLONG first = 0, last = 0;
        return m_session && m_store->CopySegmentList(m_session, &out, &first, &last) > 0;
    }

private:
    CDiskClass* m_store;
    DWORD m_session;
};

// A read call of the store, repeated while it reports a new stream header (a read that meets the
// start of a file with another header reports it first) or a store busy writing (given a moment).
template <class Read> int StoreRead(Read read) {
    int result = 0;
    for (int tries = 0; tries < 500; ++tries) {
        result = read();
        if (result == StoreReadNewHeader)
            continue;
        if (result != StoreReadBusy)
            break;
        Sleep(10);
    }
    return result;
}

int ReadData(CDiskClass* store, DWORD session, DWORD segment, DWORD position, BYTE* buffer, DWORD size) {
    return StoreRead([&] { return store->ReadVideoData(session, segment, 1, position, buffer, size); });
}

// The record file of the segment being sent, when the store hands it out: each chunk is then read
// from the file in one call instead of through the store's read session.
struct SegmentFile {
    StoreFileSpan span;  // the file offset of the segment's data at 0
    DWORD available = 0; // bytes of the segment's data the file holds
    SegmentFile() = default;
    SegmentFile(const SegmentFile&) = delete;
    SegmentFile& operator=(const SegmentFile&) = delete;
    ~SegmentFile() { Close(); }
    bool Open() const { return span.file != INVALID_HANDLE_VALUE; }
    // Reads `size` bytes of the segment's data from offset `at`; false unless all of them came.
    bool Read(DWORD at, BYTE* buffer, DWORD size) const {
        if (at + ULONGLONG(size) > available)
            return false;
        const ULONGLONG offset = span.offset + at;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(offset);
        where.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD done = 0;
        return ReadFile(span.file, buffer, size, &done, &where) && done == size;
    }
    void Close() {
        if (Open())
            CloseHandle(span.file);
        span = StoreFileSpan{};
        available = 0;
    }
};

} // namespace

struct CNetServer::Transfer {
    CDiskClass* store = nullptr;
    DWORD session = 0;
    bool playback = true;
    // The login session it serves and the channel whose playback right it needs.
    DWORD userId = 0;
    DWORD peer = 0;
    int channel = 0;
    std::vector<StoreSegment> segments;
    std::vector<DWORD> limits;                 // bytes of each segment to send
    std::vector<std::array<BYTE, 40>> headers; // download: the file's stream header, per segment
    std::vector<bool> headerDue;               // download: a file-header frame precedes the data
    ULONGLONG total = 0;                       // playback: bytes of all segments
    size_t index = 0;                          // current segment
    DWORD sent = 0;                            // bytes of it sent
    bool headerPending = false;
    bool paused = false;
    BYTE* buffer = nullptr; // the thread's read buffer
    // The chunk of the segment (offsets) held in the buffer, one read buffer long, that the frames
    // are cut from; `sent` lies in it.
    DWORD chunkBegin = 0, chunkEnd = 0;
    SegmentFile file;
    size_t fileIndex = SIZE_MAX; // the segment whose file was asked for

    void Enter(size_t i, DWORD at) {
        if (i != index)
            FileOf(SIZE_MAX);
        index = i;
        sent = at;
        headerPending = i < headerDue.size() && headerDue[i];
        chunkBegin = chunkEnd = 0;
    }
    // Asks the store once for the file of segment i (SIZE_MAX: none); false when it hands none out.
    bool FileOf(size_t i) {
        if (fileIndex == i)
            return file.Open();
        file.Close();
        fileIndex = i;
        if (i >= segments.size())
            return false;
        const int got =
            StoreRead([&] { return store->OpenFileSpan(session, segments[i].id, 0, limits[i], &file.span); });
        if (got > 0)
            file.available = DWORD(got);
        else
            file.Close();
        return file.Open();
    }
    // False once the store has taken the open file for new recordings: what it holds now is not the
    // segment's data.
    bool FileStillStored() const {
        return !file.Open() || store->SegmentStillStored(session, segments[fileIndex].id) == 1;
    }
    // Playback positions by a byte offset into the list's data; false when it lies past the data.
    bool PositionAt(ULONGLONG offset) {
        if (offset == 0) {
            Enter(0, 0);
            return true;
        }
        ULONGLONG sum = 0;
        for (size_t i = 0; i < segments.size(); ++i) {
            sum += limits[i];
            if (sum == offset) {
                Enter(i + 1, 0);
                return true;
            }
            if (sum > offset) {
                Enter(i, static_cast<DWORD>(limits[i] - (sum - offset)));
                return true;
            }
        }
        return false;
    }
};

// Sends the buffered bytes in data frames, as many as the socket takes now, in one gathered send
// straight from the read buffer (each frame's head beside its data, nothing copied first). A frame
// the socket takes only in part is finished at once (a peer that takes nothing more for 60 s ends
// the transfer, as the loop's wait does), so that control messages, marks and answers always follow
// whole frames. The data bytes sent go into `sent`; false when a send fails.
static bool SendFrames(SOCKET s, const BYTE* data, DWORD size, DWORD* sent) {
    constexpr size_t kFrames = (kReadBufferSize + kMaxFrameData - 1) / kMaxFrameData;
    std::array<std::array<BYTE, 8>, kFrames> heads;
    std::array<net::Piece, 2 * kFrames> pieces;
    size_t frames = 0;
    for (DWORD at = 0; at < size && frames < kFrames; ++frames) {
        const DWORD d = std::min<DWORD>(kMaxFrameData, size - at);
        heads[frames] = EncodeDataHead(d);
        pieces[2 * frames] = {heads[frames].data(), heads[frames].size()};
        pieces[2 * frames + 1] = {data + at, d};
        at += d;
    }
    size_t taken = 0;
    if (net::SendSome(int(s), pieces.data(), 2 * frames, &taken) != net::Status::Ok)
        return false;
    *sent = 0;
    for (size_t i = 0; i < frames && taken > 0; ++i) {
        const size_t frame = pieces[2 * i].size + pieces[2 * i + 1].size;
        if (taken < frame &&
            net::SendPieces(int(s), &pieces[2 * i], 2, taken, net::Idle(kControlWaitMs)) != net::Status::Ok)
            return false;
        taken -= std::min(taken, frame);
        *sent += DWORD(pieces[2 * i + 1].size);
    }
    return true;
}

bool CNetServer::SlotValid(int index) const {
    if (index < 0 || index >= m_channelCount)
        return false;
    const NvrDevSlot& dev = theApp.m_Dev[index];
    return dev.IsUsed && !dev.IsDisabled;
}

int CNetServer::OnFileSearch(SOCKET s, const NetRequest& request, const sockaddr_in&, bool newer) {
    const int channel = ChannelIndex(request);
    const DWORD code = request.Word(9);
    const DWORD listFlag = request.Word(newer ? 11 : 10);
    const int timeWord = newer ? 17 : 16;
    const std::size_t entrySize = newer ? kSearchEntryExSize : kSearchEntrySize;
    if (SendShortAnswer(s, status::Ok) <= 0)
        return 0;
    if (listFlag != 0 || (newer && code >= 3 && code <= 5))
        return SendFrame(s, EncodeMark(frame::ListEnd)) ? 1 : 0;
    LONGLONG start = 0, end = 0;
    const bool timesOk = netsrv::RequestTimeToUtc(request, timeWord, &start) &&
                         netsrv::RequestTimeToUtc(request, timeWord + 6, &end);
    if (!SendFrame(s, EncodeMark(frame::ListBegin)))
        return 0;
    CDiskClass* store = m_store;
    if (!timesOk || !SlotValid(channel) || !store || !store->IsOpen())
        return SendFrame(s, EncodeMark(frame::ListEnd)) ? 1 : 0;
    if (newer)
        store->FlushData(static_cast<WORD>(channel));
    const DWORD type = StoreTypeOfCode(code);
    std::vector<StoreSegment> segments;
    {
        ReadSession session(
            store, store->OpenReadSession(static_cast<WORD>(channel), static_cast<BYTE>(type), start, end));
        if (!session.Segments(segments))
            return SendFrame(s, EncodeMark(frame::ListEnd)) ? 1 : 0;
    }
    // One entry a record file (first form: consecutive segments with one file toggle) or a segment.
    // A file that a crash and a restart left with a gap between its segments is listed as one entry
    // each side of the gap: a client plays an entry as one stretch of time.
    std::vector<std::array<BYTE, kSearchEntryExSize>> entries;
    for (size_t i = 0; i < segments.size();) {
        size_t last = i;
        ULONGLONG size = segments[i].length;
        while (!newer && last + 1 < segments.size() &&
               segments[last + 1].fileToggle == segments[i].fileToggle &&
               segments[last + 1].start <= segments[last].end + 1) {
            ++last;
            size += segments[last].length;
        }
        const DWORD entryCode = code == kAllTypes ? CodeOfStoreType(segments[last].type) : code;
        FileSearchEntry e;
        const std::string name = RecordFileName(channel, static_cast<std::int32_t>(segments[i].start),
                                                segments[last].end, static_cast<int>(entryCode));
        std::strncpy(e.name, name.c_str(), sizeof e.name - 1);
        e.localStart = static_cast<DWORD>(netsrv::LocalSeconds(segments[i].start));
        e.localEnd = static_cast<DWORD>(netsrv::LocalSeconds(segments[last].end));
        e.size = static_cast<DWORD>(size);
        std::array<BYTE, kSearchEntryExSize> bytes{};
        const auto encoded = EncodeSearchEntry(e);
        std::memcpy(bytes.data(), encoded.data(), encoded.size());
        entries.push_back(bytes);
        i = last + 1;
    }
    for (size_t i = 0; i < entries.size(); i += kMaxBatchEntries) {
        const size_t n = std::min<size_t>(kMaxBatchEntries, entries.size() - i);
        if (!SendFrame(s, EncodeBatchHead(static_cast<DWORD>(n), entrySize)))
            return 0;
        for (size_t k = i; k < i + n; ++k)
            if (!SendAll(s, entries[k].data(), entrySize))
                return 0;
    }
    return SendFrame(s, EncodeMark(frame::ListEnd)) ? 1 : 0;
}

// Waits for the start command of a transfer; its body word 8, or false.
static bool WaitTransferStart(SOCKET s, DWORD* argument) {
    if (netsrv::WaitReadable(s, kControlWaitMs) != 1)
        return false;
    BYTE control[kTransferControlSize];
    if (CNetServer::RecvTimed(s, reinterpret_cast<char*>(control), sizeof control, 10) !=
        static_cast<int>(sizeof control))
        return false;
    if (GetBE32(control + 12) != cmd::TransferStart)
        return false;
    *argument = GetBE32(control + 32);
    return true;
}

// The transfer's send buffer: room for several passes of frames (the kernel doubles it), so that
// the transfer wakes once for several of the peer's reads and the peer acknowledges at once. With
// less than two full segments in flight a send stalls on the peer's delayed acknowledgements. A
// pass's frames go out in one gathered send (see SendFrames).
constexpr int kSendBufferSize = 524288;
static void SetSendBuffer(SOCKET s) {
    const int size = kSendBufferSize;
    if (setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof size) != 0)
        OutputDebugString("setopt sendbuf failed");
    const int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

netsrv::PoolShare CNetServer::TransferShare(DWORD readSessions) {
    const int total = readSessions ? static_cast<int>(std::min<DWORD>(readSessions, 1024)) : 16;
    return {total, std::min(8, total), std::min(4, total), total / 4};
}

bool CNetServer::BeginTransfer(const netsrv::PoolHolder& holder) {
    CDiskClass* store = m_store;
    const netsrv::PoolShare share = TransferShare(store ? store->ReadSessions() : 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTransferPlaceWaitMs);
    std::unique_lock<std::mutex> lock(m_transferLock);
    const auto ownsOne = [&] {
        return std::any_of(m_transfers.begin(), m_transfers.end(),
                           [&](const netsrv::PoolHolder& h) { return h.session == holder.session; });
    };
    while (!netsrv::MayTakePlace(share, m_transfers, holder)) {
        if (!ownsOne() || WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0)
            return false;
        ++m_transferWaits;
        const bool timedOut = m_transferEnded.wait_until(lock, until) == std::cv_status::timeout;
        --m_transferWaits;
        if (timedOut && !netsrv::MayTakePlace(share, m_transfers, holder))
            return false;
    }
    m_transfers.push_back(holder);
    return true;
}

void CNetServer::EndTransfer(const netsrv::PoolHolder& holder) {
    {
        std::lock_guard<std::mutex> lock(m_transferLock);
        for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it)
            if (it->session == holder.session && it->account == holder.account) {
                m_transfers.erase(it);
                break;
            }
    }
    m_transferEnded.notify_all();
}

// A place among the transfers, held while the handler runs.
class CNetServer::TransferPlace {
public:
    TransferPlace(CNetServer& server, const netsrv::PoolHolder& holder)
        : m_server(server), m_holder(holder), m_taken(server.BeginTransfer(holder)) {}
    ~TransferPlace() {
        if (m_taken)
            m_server.EndTransfer(m_holder);
    }
    TransferPlace(const TransferPlace&) = delete;
    TransferPlace& operator=(const TransferPlace&) = delete;
    bool Taken() const { return m_taken; }

private:
    CNetServer& m_server;
    const netsrv::PoolHolder m_holder;
    const bool m_taken;
};

int CNetServer::OnPlayByName(SOCKET s, const NetRequest& request, const sockaddr_in& peer) {
    BYTE* const buffer = ThreadReadBuffer();
    if (!buffer)
        return SendShortAnswer(s, status::TransferFailed) > 0 ? 1 : 0;
    const auto name = ParseRecordFileName(
        std::string_view(reinterpret_cast<const char*>(request.bytes.data() + kHeaderSize), 32));
    LONG account = -1;
    char user[64] = {};
    SessionUser(request.UserId(), peer.sin_addr.s_addr, &account, user);
    const int channel = name && name->channel0 < NET_MAX_CHANNELS ? name->channel0 : -1;
    CUserManager* users = GetUserManager();
    if (channel < 0 || !users || !users->CheckUserRightByID(account, RT_PLAYBACK, channel))
        return SendShortAnswer(s, channel < 0 ? status::TransferFailed : status::NoRight) > 0 ? 1 : 0;
    CDiskClass* store = m_store;
    if (!SlotValid(channel) || !store || !store->IsOpen())
        return SendShortAnswer(s, status::TransferFailed) > 0 ? 1 : 0;
    const TransferPlace place(*this, SessionHolder(request.UserId(), peer.sin_addr.s_addr));
    if (!place.Taken())
        return SendShortAnswer(s, status::TransferFailed) > 0 ? 1 : 0;
    Transfer t;
    t.store = store;
    t.playback = true;
    t.userId = request.UserId();
    t.peer = peer.sin_addr.s_addr;
    t.channel = channel;
    ReadSession session(store,
                        store->OpenReadSession(static_cast<WORD>(channel), PlaybackTypeOfCode(name->type),
                                               name->start, name->end));
    BYTE header[kStreamHeaderSize] = {};
    if (!session.Segments(t.segments) ||
        store->ReadVideoData(session.Id(), t.segments.front().id, 0, 0, header, sizeof header) <= 0)
        return SendShortAnswer(s, status::TransferFailed) > 0 ? 1 : 0;
    t.session = session.Id();
    for (const StoreSegment& segment : t.segments) {
        t.limits.push_back(segment.length);
        t.total += segment.length;
    }
    LogRemote(3, 127, user, peer.sin_addr.s_addr);
    if (!SendFrame(s, EncodePlaybackHeader(static_cast<DWORD>(t.total), header)))
        return 0;
    SetSendBuffer(s);
    DWORD offset = 0;
    if (!WaitTransferStart(s, &offset))
        return 0;
    if (!t.PositionAt(offset))
        t.Enter(t.segments.size(), 0); // past the data: nothing to send
    t.buffer = buffer;
    switch (RunTransfer(s, t)) {
    case TransferEnd::Finished:
        return SendFrame(s, EncodeMark(frame::TransferEnd)) ? 1 : 0;
    case TransferEnd::ReadFailed:
        return SendShortAnswer(s, status::MediaFailed) > 0 ? 1 : 0;
    default:
        return 0;
    }
}

int CNetServer::OnDownloadByTime(SOCKET s, const NetRequest& request, const sockaddr_in& peer) {
    auto reply = [s](DWORD st) { return SendFrame(s, EncodeDownloadReply(st)) ? 1 : 0; };
    const int channel = ChannelIndex(request);
    if (request.Channel() < 1)
        return reply(status::BadChannel);
    LONG account = -1;
    char user[64] = {};
    SessionUser(request.UserId(), peer.sin_addr.s_addr, &account, user);
    CUserManager* users = GetUserManager();
    if (channel >= NET_MAX_CHANNELS || !users || !users->CheckUserRightByID(account, RT_PLAYBACK, channel))
        return reply(channel >= NET_MAX_CHANNELS ? status::BadChannel : status::NoRight);
    BYTE* const buffer = ThreadReadBuffer();
    if (!buffer)
        return reply(status::TransferFailed);
    LONGLONG start = 0, end = 0;
    if (!netsrv::RequestTimeToUtc(request, 9, &start) || !netsrv::RequestTimeToUtc(request, 15, &end))
        return reply(status::TransferFailed);
    if (!SlotValid(channel))
        return reply(status::BadChannel);
    CDiskClass* store = m_store;
    if (!store || !store->IsOpen())
        return reply(status::TransferFailed);
    const TransferPlace place(*this, SessionHolder(request.UserId(), peer.sin_addr.s_addr));
    if (!place.Taken())
        return reply(status::TransferFailed);
    Transfer t;
    t.store = store;
    t.playback = false;
    t.userId = request.UserId();
    t.peer = peer.sin_addr.s_addr;
    t.channel = channel;
    ReadSession session(store, store->OpenReadSession(static_cast<WORD>(channel), kAllTypes, start, end));
    SpanPlan plan;
    if (!PlanSpan(store, session.Id(), start, end, SpanEnd::KeyFrameBefore, &plan))
        return reply(status::TransferFailed);
    t.session = session.Id();
    // Each record file's stream header, read before anything is promised.
    for (const SpanPiece& piece : plan.pieces) {
        std::array<BYTE, 40> header{};
        if (piece.fileStart) {
            if (store->ReadVideoData(t.session, piece.segment.id, 0, 0, header.data(), 40) <= 0)
                return reply(status::TransferFailed);
        } else {
            header = t.headers.back();
        }
        t.segments.push_back(piece.segment);
        t.headers.push_back(header);
        t.headerDue.push_back(piece.fileStart);
        t.limits.push_back(piece.to);
    }
    if (!SendFrame(s, EncodeDownloadReply(status::Ok)))
        return 0;
    SetSendBuffer(s);
    DWORD ignored = 0;
    if (!WaitTransferStart(s, &ignored))
        return 0;
    LogRemote(3, 128, user, peer.sin_addr.s_addr);
    t.Enter(0, plan.pieces.front().from);
    t.buffer = buffer;
    switch (RunTransfer(s, t)) {
    case TransferEnd::Finished:
        return SendFrame(s, EncodeMark(frame::TransferEnd)) ? 1 : 0;
    case TransferEnd::ReadFailed:
        return reply(status::MediaFailed);
    default:
        return 0;
    }
}

// A logout, the session sweep, a withdrawn right or a locked or deleted account ends the transfer
// within a second, as it ends a live stream.
CNetServer::TransferEnd CNetServer::RunTransfer(SOCKET s, Transfer& t) {
    DWORD lastCheck = GetTickCount(), lastReady = lastCheck;
    for (;;) {
        if (GetTickCount() - lastCheck >= kSessionCheckMs) {
            lastCheck = GetTickCount();
            if (!StillAllowed(t.userId, t.peer, RT_PLAYBACK, t.channel))
                return TransferEnd::Silent;
        }
        // Past the segments that are done; a file header not yet sent goes with the next segment.
        while (t.index < t.segments.size() && t.sent >= t.limits[t.index]) {
            const bool carried = t.headerPending;
            t.Enter(t.index + 1, 0);
            t.headerPending = t.headerPending || carried;
        }
        if (t.index >= t.segments.size())
            return TransferEnd::Finished;
        if (WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0 || m_refuseAll)
            return TransferEnd::Silent;
        // A control message first; data only while not paused and the socket has room.
        // The wait is cut into slices so that the session check runs while the peer is quiet.
        net::Waited waited{int(s),
                           static_cast<unsigned char>(t.paused ? net::kRead : net::kRead | net::kWrite)};
        const net::Status ready = net::Wait(&waited, 1, net::Idle(int(kSessionCheckMs)));
        if (ready == net::Status::TimedOut && GetTickCount() - lastReady < DWORD(kControlWaitMs))
            continue;
        if (ready != net::Status::Ok)
            return TransferEnd::Silent;
        lastReady = GetTickCount();
        if (waited.ready & net::kRead) {
            BYTE control[kTransferControlSize];
            if (RecvTimed(s, reinterpret_cast<char*>(control), sizeof control, 10) !=
                static_cast<int>(sizeof control))
                return TransferEnd::Silent;
            const DWORD argument = GetBE32(control + 32);
            switch (GetBE32(control + 12)) {
            case cmd::TransferPause:
                t.paused = true;
                break;
            case cmd::TransferResume:
                t.paused = false;
                break;
            case cmd::TransferSeek:
                if (!t.playback)
                    break;
                if (argument == 100)
                    return TransferEnd::Finished;
                if (argument == 0)
                    t.Enter(0, 0);
                else if (argument < 100)
                    t.PositionAt(static_cast<ULONGLONG>(static_cast<double>(t.total) * argument / 100.0));
                break;
            default:
                break;
            }
            continue;
        }
        if (!(waited.ready & net::kWrite))
            continue;
        if (t.headerPending) {
            t.headerPending = false;
            if (!SendFrame(s, EncodeFileHeaderFrame(t.limits[t.index], t.headers[t.index].data())))
                return TransferEnd::Silent;
            continue;
        }
        // A chunk read from the segment's file counts only if the store still held the recording
        // after the read: a file taken for new recordings since may hold other data.
        if (t.sent >= t.chunkEnd) {
            const DWORD count = std::min<DWORD>(kReadBufferSize, t.limits[t.index] - t.sent);
            const bool read = t.FileOf(t.index) ? t.file.Read(t.sent, t.buffer, count) && t.FileStillStored()
                                                : ReadData(t.store, t.session, t.segments[t.index].id, t.sent,
                                                           t.buffer, count) == static_cast<int>(count);
            if (!read)
                return TransferEnd::ReadFailed;
            t.chunkBegin = t.sent;
            t.chunkEnd = t.sent + count;
        }
        DWORD sent = 0;
        if (!SendFrames(s, t.buffer + (t.sent - t.chunkBegin), t.chunkEnd - t.sent, &sent))
            return TransferEnd::Silent;
        t.sent += sent;
    }
}
