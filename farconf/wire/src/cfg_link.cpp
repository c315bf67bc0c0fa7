#include "farconf/wire/cfg_link.h"

#include "server/protocol/net_protocol.h"

#include <cstring>
#include <vector>

namespace cfglink {

using namespace netproto;

static bool WaitFor(SOCKET s, bool write, int timeoutMs) {
    fd_set set;
    set.fd_count = 1;
    set.fd_array[0] = s;
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &tv) == 1;
}

bool SendFrame(SOCKET s, const void* data, std::size_t size) {
    std::vector<char> message(4 + size);
    PutBE32(reinterpret_cast<BYTE*>(message.data()), static_cast<DWORD>(size));
    if (size)
        std::memcpy(message.data() + 4, data, size);
    std::size_t sent = 0;
    while (sent < message.size()) {
        if (!WaitFor(s, true, kReplyTimeoutMs))
            return false;
        const int n = send(s, message.data() + sent, static_cast<int>(message.size() - sent), 0);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool RecvExact(SOCKET s, void* buffer, std::size_t count, int timeoutMs) {
    char* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < count) {
        if (!WaitFor(s, false, timeoutMs))
            return false;
        const int n = recv(s, p + got, static_cast<int>(count - got), 0);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

int RecvFrame(SOCKET s, void* buffer, std::size_t capacity, std::size_t limit, int timeoutMs,
              std::size_t* fullSize) {
    BYTE head[4];
    if (!RecvExact(s, head, 4, timeoutMs))
        return -1;
    const std::size_t size = GetBE32(head);
    if (fullSize)
        *fullSize = size;
    if (size > limit)
        return -1;
    const std::size_t kept = size < capacity ? size : capacity;
    if (kept && !RecvExact(s, buffer, kept, timeoutMs))
        return -1;
    char sink[1024];
    for (std::size_t left = size - kept; left > 0;) {
        const std::size_t n = left < sizeof sink ? left : sizeof sink;
        if (!RecvExact(s, sink, n, timeoutMs))
            return -1;
        left -= n;
    }
    return static_cast<int>(kept);
}

SOCKET ConnectTimed(const char* address, int port, int timeoutMs) {
    const ULONG host = address ? inet_addr(address) : INADDR_NONE;
    if (host == INADDR_NONE || port <= 0 || port > 65535)
        return INVALID_SOCKET;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return s;
    unsigned long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<USHORT>(port));
    a.sin_addr.s_addr = host;
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (!ok && WSAGetLastError() == WSAEWOULDBLOCK && WaitFor(s, true, timeoutMs)) {
        int error = 0;
        int size = sizeof error;
        ok = getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 && error == 0;
    }
    unsigned long off = 0;
    ioctlsocket(s, FIONBIO, &off);
    if (!ok) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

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
