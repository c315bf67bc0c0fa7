/*
 * Carries one request and its reply over a TCP connection of its own, logging in anew for each
 * exchange. The setters store what SendWithReply later uses, so they take effect from the next
 * exchange.
 */
#include "farconf/tcp_cmd_link.h"

#include "farconf/wire/cfg_link.h"

#include <cstring>

CTcpCmdLink::CTcpCmdLink(const char* serverIp, DWORD port)
    : m_nPort(port), m_connectMs(cfglink::kConnectTimeoutMs), m_replyMs(cfglink::kReplyTimeoutMs) {
    // Copies at most one byte less than the array and writes no terminator, so the array must be
    // zeroed beforehand.
    if (serverIp)
        std::memcpy(m_szServerIp, serverIp, strnlen(serverIp, sizeof m_szServerIp - 1));
}

void CTcpCmdLink::SetAccount(const char* user, const char* password) {
    m_user = user ? user : "";
    m_password = password ? password : "";
}

void CTcpCmdLink::SetClientAddress(DWORD ip, const BYTE* mac) {
    m_clientIp = ip;
    if (mac)
        std::memcpy(m_clientMac, mac, sizeof m_clientMac);
}

void CTcpCmdLink::SetTimeouts(int connectMs, int replyMs) {
    m_connectMs = connectMs;
    m_replyMs = replyMs;
}

// Nothing to open, as SendWithReply connects by itself.
bool CTcpCmdLink::Open() {
    return true;
}

bool CTcpCmdLink::Close() {
    return true;
}

BYTE CTcpCmdLink::SendWithReply(const BYTE* request, DWORD requestLength, BYTE* reply, DWORD replyCapacity,
                                DWORD* replyLength) {
    if (replyLength)
        *replyLength = 0;
    // Cleared first, so a failure before the login leaves 0 and not the previous exchange's
    // result.
    m_lastLogin = 0;
    if (!request || !reply || requestLength > cfglink::kMaxRequest)
        return 0;
    SOCKET s = cfglink::ConnectTimed(m_szServerIp, static_cast<int>(m_nPort), m_connectMs);
    if (s == INVALID_SOCKET)
        return 0;
    BYTE ok = 0;
    m_lastLogin = cfglink::ClientLogin(s, m_user, m_password, m_clientIp, m_clientMac, m_replyMs);
    if (m_lastLogin == 1 && cfglink::SendFrame(s, request, requestLength)) {
        const int got = cfglink::RecvFrame(s, reply, replyCapacity, cfglink::kMaxReply, m_replyMs);
        // An empty reply still counts as success; a negative count means the receive failed.
        if (got >= 0) {
            if (replyLength)
                *replyLength = static_cast<DWORD>(got);
            ok = 1;
        }
    }
    closesocket(s);
    return ok;
}
