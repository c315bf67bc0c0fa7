// CTcpCmdLink: the transport object of one configuration session. It binds the server's address,
// port and account once; each exchange is one connection: connect (5 s), the challenge login, the
// request, the reply (15 s for each step). It keeps no connection between exchanges.
#pragma once

#include "platform/win32/win32.h"

#include <string>

class CTcpCmdLink {
public:
    CTcpCmdLink(const char* serverIp, DWORD port);
    void SetAccount(const char* user, const char* password);
    void SetClientAddress(DWORD ip, const BYTE* mac);
    // Time-outs of the connect and of every wait for the server (tests shorten them).
    void SetTimeouts(int connectMs, int replyMs);

    // Nothing to set up or tear down for a connection-per-exchange transport; true.
    bool Open();
    bool Close();
    // One exchange. Non-zero when a reply arrived: `replyLength` then holds the bytes written, at most
    // `replyCapacity` (a longer reply is cut). 0 when the connection, the login or the reply failed.
    BYTE SendWithReply(const BYTE* request, DWORD requestLength, BYTE* reply, DWORD replyCapacity,
                       DWORD* replyLength);
    // The station's configuration port.
    DWORD Port() const { return m_nPort; }
    // The status of the last exchange's login (1 logged in, 3 refused, 4 the account lacks the
    // configuration right, 0 no answer or no connection).
    DWORD LastLoginStatus() const { return m_lastLogin; }

private:
    char m_szServerIp[16]{};
    DWORD m_nPort = 0;
    std::string m_user;
    std::string m_password;
    DWORD m_clientIp = 0;
    BYTE m_clientMac[6]{};
    int m_connectMs;
    int m_replyMs;
    DWORD m_lastLogin = 0;
};
