// SMTP client: delivers one composed message with AUTH LOGIN. EHLO first, HELO when the server
// refuses EHLO; replies are read up to their last line ("NNN "), commands end with CR LF, every
// body line that starts with '.' is stuffed, and every connect, send and receive has a time-out.
#pragma once

#include "netsvc/mail_message.h"
#include "platform/win32/winsock.h"

#include <atomic>
#include <string>
#include <vector>

class CSmtpClient {
public:
    CSmtpClient(const std::string& host, UINT port);
    virtual ~CSmtpClient();
    CSmtpClient(const CSmtpClient&) = delete;
    CSmtpClient& operator=(const CSmtpClient&) = delete;

    void SetServer(const char* host, UINT port);
    const std::string& ServerHost() const { return m_sHost; }
    UINT ServerPort() const { return m_nPort; }
    const std::string& LastError() const { return m_sLastError; }
    // Bound of every connect, send and receive (30 s by default).
    void SetTimeout(DWORD milliseconds) { m_nTimeout = milliseconds; }

    [[nodiscard]] BOOL Connect();
    [[nodiscard]] BOOL Send(CMailMessage& message);
    BOOL Disconnect();
    // Ends a dialogue in progress on another thread at once: its socket call fails.
    void Abort();

    // Every line of the body that starts with '.' gets one more '.' in front.
    static std::string StuffDots(const std::string& body);
    // Whether the lines of an EHLO reply offer AUTH with the LOGIN mechanism.
    static BOOL OffersAuthLogin(const std::vector<std::string>& ehloLines);

protected:
    [[nodiscard]] virtual BOOL PrepareMessage(CMailMessage& message);
    [[nodiscard]] virtual BOOL Transmit(CMailMessage& message);
    [[nodiscard]] BOOL ReadReply(int row);
    [[nodiscard]] BOOL SendText(const std::string& text);
    void CloseSocket();

private:
    std::string m_sLastError = "OK";
    BOOL m_bConnected = FALSE;
    UINT m_nPort;
    std::string m_sHost;
    std::atomic<SOCKET> m_socket{INVALID_SOCKET};
    std::string m_sPending; // bytes received after the last reply line
    int m_nLastCode = 0;
    std::vector<std::string> m_replyLines; // the lines of the last reply
    BOOL m_bAuthOffered = FALSE;           // the EHLO reply names AUTH with LOGIN
    DWORD m_nTimeout = 30000;
};
