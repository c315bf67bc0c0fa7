// Log search: a list reply of marks and batches.
#include "internal.h"

#include <algorithm>
#include <cstring>

namespace ombra_sdk {

namespace {

// Appends six words in any case; a null time becomes six zeros, so the words after it keep their
// place in the request.
void PutTime(std::vector<DWORD>& words, const OMBRA_TIME* t) {
    const OMBRA_TIME zero{};
    const OMBRA_TIME& v = t ? *t : zero;
    for (DWORD x : {v.year, v.month, v.day, v.hour, v.minute, v.second})
        words.push_back(x);
}

// Reads a list reply after its short answer: list-begin (optional), batches of `entrySize` entries,
// list-end. Each entry goes to `take`. Returns 0 or an SDK error.
template <class F> std::uint32_t ReadList(int fd, std::size_t entrySize, F take) {
    std::vector<BYTE> frame;
    while (true) {
        BYTE head[12];
        // Only a batch has a third head word. Asking for 12 bytes at once would make a list-end
        // wait for 4 bytes that do not belong to it.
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
        // The only successful way out: a connection that ends before list-end is reported as an
        // error, even if batches have arrived.
        if (f.kind == frame::ListEnd)
            return 0;
        if (f.kind == frame::ListBegin)
            continue;
        if (f.kind != frame::Batch)
            return OMBRA_BAD_DATA;
        // Three entries of 68 bytes make 204. The batch is read completely before the first entry
        // is handed on.
        frame.resize(f.count * entrySize);
        if (ombra_net::RecvExact(fd, frame.data(), frame.size(), kAnswerWaitMs) != frame.size())
            return OMBRA_TIMEOUT;
        // The pointer given to `take` is good only during the call, as the next batch reuses the
        // buffer.
        for (DWORD i = 0; i < f.count; ++i)
            take(frame.data() + i * entrySize);
    }
}

} // namespace

} // namespace ombra_sdk

using namespace ombra_sdk;

extern "C" {

int32_t OMBRA_FindLogList(int32_t login, int32_t majorType, int32_t minorType, const OMBRA_TIME* start,
                          const OMBRA_TIME* end, OMBRA_LOG* out, uint32_t max) {
    if (!Initialised())
        return -1;
    auto l = FindLogin(login);
    if (!l)
        return -1;
    // A null `out` is accepted with a `max` of 0, since nothing is written then.
    if (!out && max)
        return SetError(OMBRA_PARAMETER_ERROR), -1;
    Socket s;
    // The list follows the short answer on the same connection, so `s` must stay open until
    // ReadList is done.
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
        // Entries beyond `max` are still read and counted but not stored, so the list is followed
        // to its end: with 25 entries and a `max` of 10, the call returns 10.
        if (static_cast<uint32_t>(found) < max) {
            OMBRA_LOG& d = out[found];
            d.time = GetBE32(e);
            d.majorType = GetBE32(e + 4);
            d.minorType = GetBE32(e + 8);
            const std::string a = FieldText(e + 12, 16), b = FieldText(e + 28, 16);
            // Clearing the field and copying at most its size less one keeps a terminating zero,
            // even for a name that fills all 16 bytes.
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
    // If the list breaks off, the entries already stored stay in `out`, but the caller gets -1 and
    // no count.
    if (err)
        return SetError(err), -1;
    t_lastError = 0;
    return std::min<int32_t>(found, static_cast<int32_t>(max));
}

} // extern "C"
