/*
 * Sends and receives frames over TCP, a 4-byte big-endian length followed by that many payload
 * bytes, and runs a login on top of them. The public overloads differ in how they bound waiting: a
 * timeout for each wait, or one deadline for the whole frame. Either becomes a Bound, which the
 * helpers ask for limits before each socket call. The login sends a request, answers the challenge
 * that comes back and reads a short status, in that order on one socket.
 */
#include "farconf/wire/cfg_link.h"

#include "platform/net/socket.h"
#include "server/protocol/net_protocol.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace cfglink {

using namespace netproto;

namespace {

// The limits of the next call: each wait `idleMs`, or all that is left until a deadline.
struct Bound {
    int idleMs = net::kForever;
    // When set, idleMs is ignored. The pointee must outlive the Bound; the overloads below point
    // it at their own by-value parameter.
    const Deadline* by = nullptr;
    // False once the deadline has passed.
    bool Next(net::Limits* limits) const {
        if (!by) {
            *limits = net::Idle(idleMs);
            return true;
        }
        // Worked out anew for each call, so the reads of one frame share a single deadline. The
        // cast truncates: with 0.4 ms left the deadline already counts as passed.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*by - std::chrono::steady_clock::now())
                .count();
        *limits = net::Total(static_cast<int>(left));
        return left > 0;
    }
};

bool SendWithin(SOCKET s, const void* data, std::size_t size, const Bound& bound) {
    std::vector<char> message(4 + size);
    PutBE32(reinterpret_cast<BYTE*>(message.data()), static_cast<DWORD>(size));
    if (size)
        std::memcpy(message.data() + 4, data, size);
    net::Limits limits;
    return bound.Next(&limits) &&
           net::SendAll(int(s), message.data(), message.size(), limits) == net::Status::Ok;
}

bool RecvExactWithin(SOCKET s, void* buffer, std::size_t count, const Bound& bound) {
    net::Limits limits;
    return bound.Next(&limits) && net::RecvExact(int(s), buffer, count, limits) == net::Status::Ok;
}

// Returns the bytes stored in `buffer`, or -1. With capacity 100, limit 5000 and a 2500-byte frame
// it stores 100, drops 2400, returns 100 and sets *fullSize to 2500. An empty frame returns 0.
int RecvFrameWithin(SOCKET s, void* buffer, std::size_t capacity, std::size_t limit, const Bound& bound,
                    std::size_t* fullSize) {
    BYTE head[4];
    if (!RecvExactWithin(s, head, 4, bound))
        return -1;
    const std::size_t size = GetBE32(head);
    if (fullSize)
        *fullSize = size;
    // *fullSize is already set here, so the caller can still learn the refused length. The payload
    // stays unread, so the next read would not start at a frame header.
    if (size > limit)
        return -1;
    const std::size_t kept = size < capacity ? size : capacity;
    if (kept && !RecvExactWithin(s, buffer, kept, bound))
        return -1;
    char sink[1024];
    // The excess has to be read off the socket to leave the stream at the next header; 2400 bytes
    // go as 1024, 1024 and 352.
    for (std::size_t left = size - kept; left > 0;) {
        const std::size_t n = left < sizeof sink ? left : sizeof sink;
        if (!RecvExactWithin(s, sink, n, bound))
            return -1;
        left -= n;
    }
    return static_cast<int>(kept);
}

} // namespace

bool SendFrame(SOCKET s, const void* data, std::size_t size) {
    return SendWithin(s, data, size, Bound{kReplyTimeoutMs});
}

bool SendFrame(SOCKET s, const void* data, std::size_t size, Deadline by) {
    return SendWithin(s, data, size, Bound{net::kForever, &by});
}

bool RecvExact(SOCKET s, void* buffer, std::size_t count, int timeoutMs) {
    return RecvExactWithin(s, buffer, count, Bound{timeoutMs});
}

int RecvFrame(SOCKET s, void* buffer, std::size_t capacity, std::size_t limit, int timeoutMs,
              std::size_t* fullSize) {
    return RecvFrameWithin(s, buffer, capacity, limit, Bound{timeoutMs}, fullSize);
}

// Capacity equals limit, so an oversized frame fails and is never cut short.
int RecvFrame(SOCKET s, void* buffer, std::size_t limit, Deadline by) {
    return RecvFrameWithin(s, buffer, limit, limit, Bound{net::kForever, &by}, nullptr);
}

SOCKET ConnectTimed(const char* address, int port, int timeoutMs) {
    const ULONG host = address ? inet_addr(address) : INADDR_NONE;
    if (host == INADDR_NONE || port <= 0 || port > 65535)
        return INVALID_SOCKET;
    net::Socket s;
    if (net::ConnectTcp(net::Endpoint{host, htons(static_cast<USHORT>(port))}, net::Idle(timeoutMs), &s) !=
        net::Status::Ok)
        return INVALID_SOCKET;
    return SOCKET(s.Release());
}

// Returns the decoded status, or 0 when any step fails. `timeoutMs` bounds only the connection's
// reads; the sends use kReplyTimeoutMs. The socket is left open on failure.
DWORD ClientLogin(SOCKET s, const std::string& user, const std::string& password, DWORD clientIp,
                  const BYTE* clientMac, int timeoutMs) {
    NetLoginRequest request;
    request.version = NetProtocolVersion;
    request.clientIp = clientIp;
    if (clientMac)
        std::memcpy(request.mac, clientMac, 6);
    const auto first = EncodeLoginRequest(request);
    if (!SendFrame(s, first.data(), first.size()))
        return 0;
    BYTE challenge[kChallengeSize];
    if (RecvFrame(s, challenge, sizeof challenge, sizeof challenge, timeoutMs) !=
        static_cast<int>(kChallengeSize))
        return 0;
    const auto text = DecodeChallengeMessage(challenge, sizeof challenge);
    if (!text)
        return 0;
    // The same request is reused, so the second message repeats the version, address and MAC of
    // the first and adds the credentials.
    FillChallengeCredentials(request, *text, user, password);
    const auto answer = EncodeLoginRequest(request);
    if (!SendFrame(s, answer.data(), answer.size()))
        return 0;
    BYTE status[kShortAnswerSize];
    if (RecvFrame(s, status, sizeof status, sizeof status, timeoutMs) != static_cast<int>(kShortAnswerSize))
        return 0;
    const auto value = DecodeShortAnswer(status, sizeof status);
    return value ? *value : 0;
}

} // namespace cfglink
