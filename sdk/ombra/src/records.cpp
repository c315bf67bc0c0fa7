// Record search, log search and download by file name: list replies of marks and batches, and a
// transfer of data frames written to a file on an SDK thread.
#include "internal.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace ombra_sdk {

namespace {

void PutTime(std::vector<DWORD>& words, const OMBRA_TIME* t) {
    const OMBRA_TIME zero{};
    const OMBRA_TIME& v = t ? *t : zero;
    for (int32_t x : {v.year, v.month, v.day, v.hour, v.minute, v.second})
        words.push_back(static_cast<DWORD>(x));
}

// Reads a list reply after its short answer: list-begin (optional), batches of `entrySize` entries,
// list-end. Each entry goes to `take`. Returns 0 or an SDK error.
template <class F> std::uint32_t ReadList(int fd, std::size_t entrySize, F take) {
    std::vector<BYTE> frame;
    while (true) {
        BYTE head[12];
        if (ombra_net::RecvExact(fd, head, 8, kAnswerWaitMs) != 8)
            return OMBRA_TIMEOUT;
        std::size_t have = 8;
        if (GetBE32(head + 4) == frame::Batch) {
            if (ombra_net::RecvExact(fd, head + 8, 4, kAnswerWaitMs) != 4)
                return OMBRA_TIMEOUT;
            have = 12;
        }
        ReplyFrame f;
        if (ParseReplyFrame(head, have, entrySize, f) != FrameResult::Ok)
            return OMBRA_BAD_DATA;
        if (f.kind == frame::ListEnd)
            return 0;
        if (f.kind == frame::ListBegin)
            continue;
        if (f.kind != frame::Batch)
            return OMBRA_BAD_DATA;
        frame.resize(f.count * entrySize);
        if (ombra_net::RecvExact(fd, frame.data(), frame.size(), kAnswerWaitMs) != frame.size())
            return OMBRA_TIMEOUT;
        for (DWORD i = 0; i < f.count; ++i)
            take(frame.data() + i * entrySize);
    }
}

struct Download {
    std::shared_ptr<Login> login;
    std::string name, file;
    Socket sock;
    std::mutex sockMutex;
    std::atomic<int> pos{0};
    std::atomic<bool> stop{false};
    std::thread thread;
    ~Download() { JoinOrDetach(thread); }
};

std::mutex g_downloadsLock;
std::map<int, std::shared_ptr<Download>> g_downloads;
int g_nextDownload = 0;

void DownloadThread(std::shared_ptr<Download> d) {
    int fd;
    {
        std::lock_guard lk(d->sockMutex);
        fd = d->sock.Fd();
    }
    BYTE rest[kPlaybackHeaderSize - 16];
    // The playback header's remaining 56 bytes: total, then the stream header at 32.
    BYTE head[kPlaybackHeaderSize];
    auto fail = [&] { d->pos = 200; };
    if (ombra_net::RecvExact(fd, rest, sizeof rest, kAnswerWaitMs) != sizeof rest)
        return fail();
    std::memcpy(head + 16, rest, sizeof rest);
    const DWORD total = GetBE32(head + 16);
    std::ofstream out(d->file, std::ios::binary | std::ios::trunc);
    if (!out)
        return fail();
    out.write(reinterpret_cast<const char*>(head + 32), kStreamHeaderSize);
    const auto start = EncodeTransferControl(cmd::TransferStart, 0);
    if (!ombra_net::SendAll(fd, start.data(), start.size()))
        return fail();
    std::uint64_t received = 0;
    std::vector<BYTE> data(kMaxDataFrame);
    while (!d->stop) {
        BYTE mark[8];
        if (ombra_net::RecvExact(fd, mark, 8, 60000) != 8)
            return fail();
        ReplyFrame f;
        if (ParseReplyFrame(mark, 8, 0, f) != FrameResult::Ok)
            return fail();
        if (f.kind == frame::TransferEnd)
            break;
        if (f.kind != frame::Data)
            return fail();
        const std::size_t n = f.length - 8;
        if (ombra_net::RecvExact(fd, data.data(), n, 60000) != n)
            return fail();
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(n));
        received += n;
        if (total > 0)
            d->pos = static_cast<int>(std::min<std::uint64_t>(99, received * 100 / total));
    }
    out.close();
    if (!d->stop)
        d->pos = out ? 100 : 200;
}

} // namespace

} // namespace ombra_sdk

using namespace ombra_sdk;

extern "C" {

int32_t OMBRA_FindFileList(int32_t login, int32_t channel, uint32_t fileType, const OMBRA_TIME* start,
                           const OMBRA_TIME* end, OMBRA_FIND_DATA* out, uint32_t max) {
    if (!Initialised())
        return -1;
    auto l = FindLogin(login);
    if (!l)
        return -1;
    if (!out && max)
        return SetError(OMBRA_PARAMETER_ERROR), -1;
    Socket s;
    const DWORD wire = l->WireChannel(channel);
    std::uint32_t err = OpenHeld(
        *l,
        [&](DWORD uid, DWORD ip) {
            std::vector<DWORD> words = {wire, fileType, 0, 0, 0, 0, 0, 0};
            PutTime(words, start);
            PutTime(words, end);
            return BuildRequest(cmd::FileSearch, ip, uid, words);
        },
        s);
    if (err)
        return SetError(err), -1;
    int32_t found = 0;
    err = ReadList(s.Fd(), kSearchEntrySize, [&](const BYTE* e) {
        if (static_cast<uint32_t>(found) < max) {
            const FileSearchEntry entry = DecodeSearchEntry(e);
            OMBRA_FIND_DATA& d = out[found];
            std::memcpy(d.fileName, entry.name, sizeof d.fileName);
            d.fileName[sizeof d.fileName - 1] = 0;
            d.start = entry.localStart;
            d.end = entry.localEnd;
            d.size = entry.size;
        }
        ++found;
    });
    if (err)
        return SetError(err), -1;
    t_lastError = 0;
    return std::min<int32_t>(found, static_cast<int32_t>(max));
}

int32_t OMBRA_FindLogList(int32_t login, int32_t majorType, int32_t minorType, const OMBRA_TIME* start,
                          const OMBRA_TIME* end, OMBRA_LOG* out, uint32_t max) {
    if (!Initialised())
        return -1;
    auto l = FindLogin(login);
    if (!l)
        return -1;
    if (!out && max)
        return SetError(OMBRA_PARAMETER_ERROR), -1;
    Socket s;
    std::uint32_t err = OpenHeld(
        *l,
        [&](DWORD uid, DWORD ip) {
            std::vector<DWORD> words = {static_cast<DWORD>(majorType), static_cast<DWORD>(minorType)};
            PutTime(words, start);
            PutTime(words, end);
            return BuildRequest(cmd::LogSearch, ip, uid, words);
        },
        s);
    if (err)
        return SetError(err), -1;
    constexpr std::size_t kLogEntrySize = 68;
    int32_t found = 0;
    err = ReadList(s.Fd(), kLogEntrySize, [&](const BYTE* e) {
        if (static_cast<uint32_t>(found) < max) {
            OMBRA_LOG& d = out[found];
            d.time = GetBE32(e);
            d.majorType = GetBE32(e + 4);
            d.minorType = GetBE32(e + 8);
            const std::string a = FieldText(e + 12, 16), b = FieldText(e + 28, 16);
            std::memset(d.operatorA, 0, sizeof d.operatorA);
            std::memset(d.operatorB, 0, sizeof d.operatorB);
            std::memcpy(d.operatorA, a.data(), std::min(a.size(), sizeof d.operatorA - 1));
            std::memcpy(d.operatorB, b.data(), std::min(b.size(), sizeof d.operatorB - 1));
            // On the wire the octets of a.b.c.d stand as d, c, b, a.
            d.clientAddress = DWORD(e[47]) << 24 | DWORD(e[46]) << 16 | DWORD(e[45]) << 8 | e[44];
            d.channel = GetBE32(e + 52);
            d.alarmInput = GetBE32(e + 60);
        }
        ++found;
    });
    if (err)
        return SetError(err), -1;
    t_lastError = 0;
    return std::min<int32_t>(found, static_cast<int32_t>(max));
}

int32_t OMBRA_GetFileByName(int32_t login, const char* fileName, const char* saveFile) {
    if (!Initialised())
        return -1;
    auto l = FindLogin(login);
    if (!l)
        return -1;
    if (!fileName || !*fileName || std::strlen(fileName) >= 32 || !saveFile || !*saveFile)
        return SetError(OMBRA_PARAMETER_ERROR), -1;
    auto d = std::make_shared<Download>();
    d->login = l;
    d->name = fileName;
    d->file = saveFile;
    BYTE head[16];
    std::uint32_t err = Open(
        *l,
        [&](DWORD uid, DWORD ip) {
            std::vector<BYTE> req = BuildRequest(cmd::PlayByName, ip, uid, {}, 64);
            std::memcpy(req.data() + 32, d->name.data(), d->name.size());
            return req;
        },
        d->sock, head);
    if (err)
        return SetError(err), -1;
    if (GetBE32(head) != kPlaybackHeaderSize || GetBE32(head + 8) != status::Ok)
        return SetError(GetBE32(head + 8) == status::Ok ? OMBRA_BAD_DATA : ErrorForStatus(GetBE32(head + 8))),
               -1;
    int handle;
    {
        std::lock_guard lk(g_downloadsLock);
        handle = g_nextDownload++ & 0xFFFFF;
        g_downloads[handle] = d;
    }
    d->thread = std::thread(DownloadThread, d);
    t_lastError = 0;
    return handle;
}

int32_t OMBRA_GetDownloadPos(int32_t handle) {
    std::lock_guard lk(g_downloadsLock);
    auto it = g_downloads.find(handle);
    if (it == g_downloads.end())
        return SetError(OMBRA_INVALID_HANDLE), -1;
    return it->second->pos.load();
}

int OMBRA_StopGetFile(int32_t handle) {
    std::shared_ptr<Download> d;
    {
        std::lock_guard lk(g_downloadsLock);
        auto it = g_downloads.find(handle);
        if (it == g_downloads.end())
            return SetError(OMBRA_INVALID_HANDLE);
        d = it->second;
        g_downloads.erase(it);
    }
    d->stop = true;
    {
        std::lock_guard lk(d->sockMutex);
        d->sock.Shutdown();
    }
    if (d->thread.joinable())
        d->thread.join();
    t_lastError = 0;
    return 1;
}

} // extern "C"
