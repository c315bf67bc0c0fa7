// The system-log search in its two forms and its empty continuation command.
#include "server/net_server.h"

#include "core/records.h"
#include "db/database.h"
#include "db/log_query.h"
#include "engine/app_object.h"
#include "net_internal.h"

#include <cstring>
#include <vector>

using namespace netproto;
using netsrv::SendAll;

namespace {

// Answers a client's system-log search by streaming the matching entries over its socket. The
// search handler accepts the request, turns its type and time words into a query, and sends each
// record found as a fixed-size big-endian entry behind a batch head. An end mark closes the list,
// even an empty one. Handlers return 0 once a send fails and 1 otherwise.
constexpr std::size_t kLogEntrySize = 68;
constexpr std::size_t kLogEntryExSize = 92;

// A log type of a request: 255 and above ask for any type.
LONG LogType(DWORD word) {
    // The cast is signed, so 0xFFFFFFFF is already -1 here and passes the test below unchanged.
    const LONG v = static_cast<LONG>(word);
    return v >= 255 ? -1 : v;
}

std::array<BYTE, kLogEntrySize> EncodeLogEntry(const RemoteLogEntry& e) {
    std::array<BYTE, kLogEntrySize> out{};
    PutBE32(out.data(), e.LogTime);
    PutBE32(out.data() + 4, e.MajorType);
    PutBE32(out.data() + 8, e.MinorType);
    // Both names are fixed 16-byte fields; no terminator is added here.
    std::memcpy(out.data() + 12, e.LocalOperator, 16);
    std::memcpy(out.data() + 28, e.Operator, 16);
    // The address's octets stand in memory in dotted order; on the wire they go last octet first.
    PutBE32(out.data() + 44, e.RemoteHost);
    PutBE32(out.data() + 48, e.ParamType);
    PutBE32(out.data() + 52, e.Channel);
    PutBE32(out.data() + 56, e.DiskNumber);
    PutBE32(out.data() + 60, e.AlarmInPort);
    PutBE32(out.data() + 64, e.AlarmOutPort);
    return out;
}

std::array<BYTE, kLogEntryExSize> EncodeLogEntryEx(const RemoteLogEntry& e) {
    const auto first = EncodeLogEntry(e);
    // Zero-filled because bytes 48 to 67 and 88 to 91 are never written below.
    std::array<BYTE, kLogEntryExSize> out{};
    std::memcpy(out.data(), first.data(), 48);
    // The last five words move up by 20 bytes: ParamType goes from 48 to 68, AlarmOutPort from 64
    // to 84.
    std::memcpy(out.data() + 68, first.data() + 48, 4);
    std::memcpy(out.data() + 72, first.data() + 52, 4);
    std::memcpy(out.data() + 76, first.data() + 56, 4);
    std::memcpy(out.data() + 80, first.data() + 60, 4);
    std::memcpy(out.data() + 84, first.data() + 64, 4);
    return out;
}

} // namespace

int CNetServer::OnLogSearch(SOCKET s, const NetRequest& request, const sockaddr_in&, bool newer) {
    LogQueryParam param;
    param.MajorType = LogType(request.Word(8));
    param.SubType = LogType(request.Word(9));
    if (SendShortAnswer(s, status::Ok) <= 0)
        return 0;
    SYSTEMTIME start, end;
    // Success is already sent, so a time that cannot be read widens the range instead of refusing:
    // from 1 August 2008, or up to now.
    if (!netsrv::RequestTime(request, 10, &start)) {
        start = SYSTEMTIME{};
        start.wYear = 2008;
        start.wMonth = 8;
        start.wDay = 1;
    }
    if (!netsrv::RequestTime(request, 16, &end))
        GetLocalTime(&end);
    param.Start = MakeStoredOleTime(start);
    param.End = MakeStoredOleTime(end);
    std::vector<RemoteLogEntry> entries;
    param.RemoteResult = &entries;
    // The records still queued are written first, so that the answer holds what just happened.
    theApp.m_sys.m_SysLogQueue.Flush();
    g_NvrDatabase.QueryLog(param);
    if (newer) {
        for (const RemoteLogEntry& e : entries) {
            const auto bytes = EncodeLogEntryEx(e);
            // In this form every entry travels as its own batch of one.
            if (!SendAll(s, EncodeBatchHead(1, kLogEntryExSize)) || !SendAll(s, bytes))
                return 0;
        }
    } else {
        for (size_t i = 0; i < entries.size(); i += kMaxBatchEntries) {
            // The last batch holds only the remainder, and its head must announce exactly the
            // entries that follow.
            const size_t n = std::min<size_t>(kMaxBatchEntries, entries.size() - i);
            if (!SendAll(s, EncodeBatchHead(static_cast<DWORD>(n), kLogEntrySize)))
                return 0;
            for (size_t k = i; k < i + n; ++k)
                if (!SendAll(s, EncodeLogEntry(entries[k])))
                    return 0;
        }
    }
    return SendAll(s, EncodeMark(frame::ListEnd)) ? 1 : 0;
}

// Keeps no search position: the search itself has already sent its whole result, so a continuation
// is always an empty list.
int CNetServer::OnLogSearchNext(SOCKET s, const NetRequest&, const sockaddr_in&) {
    if (SendShortAnswer(s, status::Ok) <= 0)
        return 0;
    return SendAll(s, EncodeMark(frame::ListEnd)) ? 1 : 0;
}
