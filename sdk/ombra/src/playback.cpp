// Record search, playback by name and download by time (see PROTOCOL.md).
#include "internal.h"
#include "platform/net/socket.h"
#include "platform/win32/paths.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>
#include <ctime>

namespace ombra_sdk {
namespace {

constexpr int kFindHandleBase = 4000;
constexpr int kTransferHandleBase = 5000;
constexpr int kTransferSilenceMs = 65000; // the device ends a transfer after 60 s without readiness

struct Find {
    std::vector<OMBRA_FIND_DATA> entries;
    size_t next = 0;
};

struct Transfer {
    int handle = -1;
    std::shared_ptr<Login> login;
    bool download = false;
    OMBRA_PlayDataCallback cb = nullptr;
    void* user = nullptr;
    FILE* file = nullptr;
    bool headerWritten = false;
    bool headerKnown = true; // the header came with the reply (by name), else with the data (by time)
    BYTE header[kStreamHeaderSize] = {};
    // A download by name writes the reply's header first; the data of a record file's start carries
    // the same header again, so its first bytes are held until they show whether they are that copy.
    bool leadPending = false;
    std::vector<BYTE> lead;
    DWORD total = 0;
    std::mutex sendMutex;
    Socket sock;
    std::atomic<bool> started{false};
    std::atomic<int> pos{0};
    std::atomic<unsigned long long> received{0};
    Stopper stopper;
    std::thread thread;
    // Stops the thread and closes the file; a handle never stopped (or still listed when the program
    // ends) does so when it goes.
    void End() {
        stopper.Set();
        sock.Shutdown();
        JoinOrDetach(thread);
        if (file) {
            std::fclose(file);
            file = nullptr;
        }
    }
    ~Transfer() { End(); }
};

std::mutex g_lock;
std::map<int, std::shared_ptr<Find>> g_finds;
std::map<int, std::shared_ptr<Transfer>> g_transfers;
int g_nextFind = kFindHandleBase;
int g_nextTransfer = kTransferHandleBase;

std::vector<DWORD> TimeWords(const OMBRA_TIME& t) {
    return {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

// Local seconds (the device's wall-clock time taken as UTC) as a calendar time.
OMBRA_TIME FromLocalSeconds(DWORD seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {DWORD(tm.tm_year + 1900), DWORD(tm.tm_mon + 1), DWORD(tm.tm_mday),
            DWORD(tm.tm_hour),        DWORD(tm.tm_min),     DWORD(tm.tm_sec)};
}

std::shared_ptr<Transfer> FindTransfer(int handle) {
    std::lock_guard lk(g_lock);
    auto it = g_transfers.find(handle);
    if (it == g_transfers.end()) {
        SetError(OMBRA_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

int Register(const std::shared_ptr<Transfer>& tr) {
    std::lock_guard lk(g_lock);
    tr->handle = g_nextTransfer;
    g_nextTransfer = g_nextTransfer + 1 >= kFindHandleBase + 2000 ? kTransferHandleBase : g_nextTransfer + 1;
    g_transfers[tr->handle] = tr;
    return tr->handle;
}

// The transfer's incoming bytes, received in large pieces: each frame is handed out where it
// arrived (the receive is its one copy). Before each receive the part of a frame not yet whole
// (less than a frame) moves to the buffer's front, so that every receive has room for a full
// read buffer of the device's frames instead of the buffer's tail.
class Incoming {
public:
    explicit Incoming(Transfer& tr) : tr_(tr), buffer_(new BYTE[kCapacity]) {}
    // The next `size` bytes (at most a frame), valid until the next call; null once the transfer
    // is stopped, the device closes or stays silent.
    BYTE* Take(size_t size) {
        if (end_ - begin_ < size && !Fill(size))
            return nullptr;
        BYTE* bytes = buffer_.get() + begin_;
        begin_ += size;
        return bytes;
    }

private:
    static constexpr size_t kCapacity = 262144 + kMaxDataFrame;
    bool Fill(size_t size) {
        if (begin_ > 0) {
            std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        int silent = 0;
        while (end_ - begin_ < size) {
            if (tr_.stopper.Stopped())
                return false;
            size_t got = 0;
            const net::Status status =
                net::RecvSome(tr_.sock.Fd(), buffer_.get() + end_, kCapacity - end_, &got, net::Idle(200));
            if (status == net::Status::TimedOut) {
                silent += 200;
                if (silent >= kTransferSilenceMs)
                    return false;
                continue;
            }
            if (status != net::Status::Ok)
                return false; // closed or failed
            end_ += got;
            silent = 0;
        }
        return true;
    }

    Transfer& tr_;
    std::unique_ptr<BYTE[]> buffer_;
    size_t begin_ = 0, end_ = 0;
};

// Writes the held lead of a download by name, without the copy of the header already written.
void WriteLead(Transfer& tr) {
    tr.leadPending = false;
    const bool copy =
        tr.lead.size() >= kStreamHeaderSize && std::memcmp(tr.lead.data(), tr.header, kStreamHeaderSize) == 0;
    const size_t skip = copy ? kStreamHeaderSize : 0;
    if (tr.file && tr.lead.size() > skip)
        std::fwrite(tr.lead.data() + skip, 1, tr.lead.size() - skip, tr.file);
    tr.lead.clear();
}

void Deliver(Transfer& tr, DWORD type, BYTE* data, size_t size) {
    if (tr.download && tr.leadPending) {
        const size_t take = std::min(size, kStreamHeaderSize - tr.lead.size());
        tr.lead.insert(tr.lead.end(), data, data + take);
        data += take;
        size -= take;
        if (tr.lead.size() < kStreamHeaderSize)
            return;
        WriteLead(tr);
    }
    if (tr.download) {
        if (tr.file && size)
            std::fwrite(data, 1, size, tr.file);
    } else if (tr.cb) {
        tr.cb(tr.handle, type, data, DWORD(size), tr.user);
    }
}

// Reads the transfer's frames until its end mark, a refusal, a stop or a broken connection.
void TransferThread(std::shared_ptr<Transfer> tr) {
    Incoming in(*tr);
    for (;;) {
        const BYTE* head = in.Take(8);
        if (!head)
            break;
        const DWORD length = GetBE32(head);
        const DWORD kind = GetBE32(head + 4);
        if (kind == frame::TransferEnd && length == 8) {
            if (tr->leadPending)
                WriteLead(*tr);
            if (tr->file)
                std::fflush(tr->file);
            tr->pos = 100;
            return;
        }
        if (kind == frame::Data && length > 8 && length <= kMaxDataFrame) {
            BYTE* data = in.Take(length - 8);
            if (!data)
                break;
            tr->received += length - 8;
            Deliver(*tr, OMBRA_DATA_STREAM, data, length - 8);
            if (tr->total > 0) // known for a file by name, not for a span by time
                tr->pos = int(std::min<unsigned long long>(99, tr->received * 100 / tr->total));
            continue;
        }
        if (kind == frame::FileHeader && length == kFileHeaderFrameSize) {
            BYTE* rest = in.Take(kFileHeaderFrameSize - 8);
            if (!rest)
                break;
            // The file begins with the first stream header; the data of later record files carries
            // theirs.
            if (!tr->headerWritten) {
                tr->headerWritten = true;
                Deliver(*tr, OMBRA_DATA_HEADER, rest + 16, kStreamHeaderSize);
            }
            continue;
        }
        break; // a refusal (short answer or download reply) or a frame of another shape
    }
    tr->pos = 200;
}

int StopHandle(int32_t handle) {
    std::shared_ptr<Transfer> tr;
    {
        std::lock_guard lk(g_lock);
        auto it = g_transfers.find(handle);
        if (it == g_transfers.end())
            return SetError(OMBRA_INVALID_HANDLE);
        tr = it->second;
        g_transfers.erase(it);
    }
    tr->End();
    return 1;
}

bool SendControl(Transfer& tr, DWORD command, DWORD argument) {
    const auto m = EncodeTransferControl(command, argument);
    std::lock_guard lk(tr.sendMutex);
    return ombra_net::SendAll(tr.sock.Fd(), m.data(), m.size());
}

} // namespace

void StopTransfers() {
    std::vector<std::shared_ptr<Transfer>> all;
    {
        std::lock_guard lk(g_lock);
        for (auto& [h, tr] : g_transfers)
            all.push_back(tr);
        g_transfers.clear();
        g_finds.clear();
    }
    for (auto& tr : all)
        tr->End();
}

} // namespace ombra_sdk

using namespace ombra_sdk;

int32_t OMBRA_FindFile(int32_t login, int32_t channel, uint32_t fileType, const OMBRA_TIME* start,
                       const OMBRA_TIME* stop) {
    if (!Initialised())
        return -1;
    auto l = FindLogin(login);
    if (!l)
        return -1;
    if (!start || !stop) {
        SetError(OMBRA_PARAMETER_ERROR);
        return -1;
    }
    const DWORD wire = l->WireChannel(channel);
    Socket s;
    BYTE head[16];
    auto build = [&](DWORD uid, DWORD ip) {
        std::vector<DWORD> words = {wire, fileType, 0, 0, 0, 0, 0, 0};
        for (DWORD w : TimeWords(*start))
            words.push_back(w);
        for (DWORD w : TimeWords(*stop))
            words.push_back(w);
        return BuildRequest(cmd::FileSearch, ip, uid, words);
    };
    if (std::uint32_t err = Open(*l, build, s, head)) {
        SetError(err);
        return -1;
    }
    if (GetBE32(head + 8) != status::Ok) {
        SetError(ErrorForStatus(GetBE32(head + 8)));
        return -1;
    }
    auto find = std::make_shared<Find>();
    for (;;) {
        BYTE frame[12];
        if (ombra_net::RecvExact(s.Fd(), frame, 8, kAnswerWaitMs) != 8) {
            SetError(OMBRA_TIMEOUT);
            return -1;
        }
        const DWORD kind = GetBE32(frame + 4);
        if (kind == frame::ListEnd)
            break;
        if (kind == frame::ListBegin)
            continue;
        if (kind != frame::Batch || ombra_net::RecvExact(s.Fd(), frame + 8, 4, kAnswerWaitMs) != 4) {
            SetError(OMBRA_BAD_DATA);
            return -1;
        }
        const DWORD n = GetBE32(frame + 8);
        if (n < 1 || n > kMaxBatchEntries || GetBE32(frame) != 12 + n * kSearchEntrySize) {
            SetError(OMBRA_BAD_DATA);
            return -1;
        }
        for (DWORD i = 0; i < n; ++i) {
            BYTE entry[kSearchEntrySize];
            if (ombra_net::RecvExact(s.Fd(), entry, sizeof entry, kAnswerWaitMs) != sizeof entry) {
                SetError(OMBRA_TIMEOUT);
                return -1;
            }
            const FileSearchEntry e = DecodeSearchEntry(entry);
            OMBRA_FIND_DATA d{};
            std::memcpy(d.fileName, e.name, sizeof d.fileName);
            d.startTime = FromLocalSeconds(e.localStart);
            d.stopTime = FromLocalSeconds(e.localEnd);
            d.fileSize = e.size;
            find->entries.push_back(d);
        }
    }
    std::lock_guard lk(g_lock);
    const int handle = g_nextFind;
    g_nextFind = g_nextFind + 1 >= kTransferHandleBase ? kFindHandleBase : g_nextFind + 1;
    g_finds[handle] = find;
    t_lastError = 0;
    return handle;
}

int OMBRA_FindNextFile(int32_t handle, OMBRA_FIND_DATA* data) {
    std::lock_guard lk(g_lock);
    auto it = g_finds.find(handle);
    if (it == g_finds.end())
        return SetError(OMBRA_INVALID_HANDLE) - 1;
    if (!data)
        return SetError(OMBRA_PARAMETER_ERROR) - 1;
    Find& f = *it->second;
    if (f.entries.empty())
        return OMBRA_FILE_NOFIND;
    if (f.next >= f.entries.size())
        return OMBRA_NOMOREFILE;
    *data = f.entries[f.next++];
    return OMBRA_FILE_SUCCESS;
}

int OMBRA_FindClose(int32_t handle) {
    std::lock_guard lk(g_lock);
    return g_finds.erase(handle) ? 1 : SetError(OMBRA_INVALID_HANDLE);
}

namespace {

// Opens the playback of a found file: the reply carries the data's size and its stream header.
std::shared_ptr<Transfer> OpenByName(int32_t login, const char* fileName) {
    if (!Initialised())
        return nullptr;
    auto l = FindLogin(login);
    if (!l)
        return nullptr;
    if (!fileName || !*fileName || std::strlen(fileName) >= 32) {
        SetError(OMBRA_PARAMETER_ERROR);
        return nullptr;
    }
    auto tr = std::make_shared<Transfer>();
    tr->login = l;
    BYTE head[16];
    auto build = [&](DWORD uid, DWORD ip) {
        std::vector<BYTE> r = BuildRequest(cmd::PlayByName, ip, uid, {}, 64);
        std::memcpy(r.data() + 32, fileName, std::strlen(fileName));
        return r;
    };
    if (std::uint32_t err = Open(*l, build, tr->sock, head)) {
        SetError(err);
        return nullptr;
    }
    if (GetBE32(head) != kPlaybackHeaderSize) {
        SetError(ErrorForStatus(GetBE32(head + 8)));
        return nullptr;
    }
    BYTE rest[kPlaybackHeaderSize - 16];
    if (ombra_net::RecvExact(tr->sock.Fd(), rest, sizeof rest, kAnswerWaitMs) != sizeof rest) {
        SetError(OMBRA_TIMEOUT);
        return nullptr;
    }
    tr->total = GetBE32(rest);
    std::memcpy(tr->header, rest + 16, kStreamHeaderSize);
    return tr;
}

} // namespace

int32_t OMBRA_PlayBackByName(int32_t login, const char* fileName, OMBRA_PlayDataCallback callback,
                             void* user) {
    auto tr = OpenByName(login, fileName);
    if (!tr)
        return -1;
    tr->cb = callback;
    tr->user = user;
    t_lastError = 0;
    return Register(tr);
}

int32_t OMBRA_GetFileByName(int32_t login, const char* fileName, const char* saveFile) {
    if (!saveFile || !*saveFile) {
        SetError(OMBRA_PARAMETER_ERROR);
        return -1;
    }
    auto tr = OpenByName(login, fileName);
    if (!tr)
        return -1;
    tr->download = true;
    tr->file = std::fopen(win32::NativePath(saveFile).c_str(), "wb");
    if (!tr->file || std::fwrite(tr->header, 1, kStreamHeaderSize, tr->file) != kStreamHeaderSize) {
        if (tr->file)
            std::fclose(tr->file);
        SetError(OMBRA_FILE_ERROR);
        return -1;
    }
    tr->headerWritten = true;
    tr->leadPending = true;
    const int handle = Register(tr);
    if (!OMBRA_PlayBackControl(handle, OMBRA_PLAYSTART, 0, nullptr)) {
        StopHandle(handle);
        return -1;
    }
    t_lastError = 0;
    return handle;
}

namespace {

// Opens a transfer of a span by time (the download command): the station starts it at the key frame
// it finds at or before the start, and each record file's stream header comes in a file-header frame.
std::shared_ptr<Transfer> OpenByTime(int32_t login, int32_t channel, const OMBRA_TIME* start,
                                     const OMBRA_TIME* stop) {
    if (!Initialised())
        return nullptr;
    auto l = FindLogin(login);
    if (!l)
        return nullptr;
    if (!start || !stop) {
        SetError(OMBRA_PARAMETER_ERROR);
        return nullptr;
    }
    auto tr = std::make_shared<Transfer>();
    tr->login = l;
    const DWORD wire = l->WireChannel(channel);
    BYTE head[16];
    auto build = [&](DWORD uid, DWORD ip) {
        std::vector<DWORD> words = {wire};
        for (DWORD w : TimeWords(*start))
            words.push_back(w);
        for (DWORD w : TimeWords(*stop))
            words.push_back(w);
        return BuildRequest(cmd::DownloadByTime, ip, uid, words);
    };
    if (std::uint32_t err = Open(*l, build, tr->sock, head)) {
        SetError(err);
        return nullptr;
    }
    const DWORD length = GetBE32(head);
    BYTE rest[kDownloadReplySize - 16];
    if (length == kDownloadReplySize &&
        ombra_net::RecvExact(tr->sock.Fd(), rest, sizeof rest, kAnswerWaitMs) != sizeof rest) {
        SetError(OMBRA_TIMEOUT);
        return nullptr;
    }
    if (GetBE32(head + 8) != status::Ok || length != kDownloadReplySize) {
        SetError(ErrorForStatus(GetBE32(head + 8)));
        return nullptr;
    }
    return tr;
}

} // namespace

int32_t OMBRA_GetFileByTime(int32_t login, int32_t channel, const OMBRA_TIME* start, const OMBRA_TIME* stop,
                            const char* saveFile) {
    if (!saveFile) {
        SetError(OMBRA_PARAMETER_ERROR);
        return -1;
    }
    auto tr = OpenByTime(login, channel, start, stop);
    if (!tr)
        return -1;
    tr->download = true;
    tr->file = std::fopen(win32::NativePath(saveFile).c_str(), "wb");
    if (!tr->file) {
        SetError(OMBRA_FILE_ERROR);
        return -1;
    }
    t_lastError = 0;
    return Register(tr);
}

int32_t OMBRA_PlayBackByTime(int32_t login, int32_t channel, const OMBRA_TIME* start, const OMBRA_TIME* stop,
                             OMBRA_PlayDataCallback callback, void* user) {
    auto tr = OpenByTime(login, channel, start, stop);
    if (!tr)
        return -1;
    tr->cb = callback;
    tr->user = user;
    tr->headerKnown = false; // it comes with the first file-header frame
    t_lastError = 0;
    return Register(tr);
}

int OMBRA_PlayBackControl(int32_t handle, uint32_t command, uint32_t in, uint32_t* out) {
    auto tr = FindTransfer(handle);
    if (!tr)
        return 0;
    switch (command) {
    case OMBRA_PLAYSTART: {
        if (tr->started.exchange(true))
            return SetError(OMBRA_PARAMETER_ERROR);
        if (!tr->download && tr->cb && tr->headerKnown)
            tr->cb(tr->handle, OMBRA_DATA_HEADER, tr->header, kStreamHeaderSize, tr->user);
        if (!SendControl(*tr, cmd::TransferStart, in))
            return SetError(OMBRA_SEND_FAILED);
        tr->thread = std::thread(TransferThread, tr);
        return 1;
    }
    case OMBRA_PLAYPAUSE:
        return SendControl(*tr, cmd::TransferPause, 0) ? 1 : SetError(OMBRA_SEND_FAILED);
    case OMBRA_PLAYRESTART:
        return SendControl(*tr, cmd::TransferResume, 0) ? 1 : SetError(OMBRA_SEND_FAILED);
    case OMBRA_PLAYSETPOS:
        if (tr->download || in > 100)
            return SetError(OMBRA_PARAMETER_ERROR);
        return SendControl(*tr, cmd::TransferSeek, in) ? 1 : SetError(OMBRA_SEND_FAILED);
    case OMBRA_PLAYGETPOS:
        if (!out)
            return SetError(OMBRA_PARAMETER_ERROR);
        *out = uint32_t(tr->pos.load());
        return 1;
    default:
        return SetError(OMBRA_PARAMETER_ERROR);
    }
}

int OMBRA_StopPlayBack(int32_t handle) {
    return StopHandle(handle);
}

int OMBRA_StopGetFile(int32_t handle) {
    return StopHandle(handle);
}

int OMBRA_GetDownloadPos(int32_t handle) {
    auto tr = FindTransfer(handle);
    return tr ? tr->pos.load() : -1;
}
