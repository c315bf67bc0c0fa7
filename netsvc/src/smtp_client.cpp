/*
 * Sends mail over SMTP, one command and one reply at a time. Connect reads the greeting and
 * introduces the client, Send checks, composes and transmits a message, and Disconnect ends the
 * session. ReadReply compares each reply with the code expected at that point and leaves the
 * outcome in shared members: the lines for the AUTH check, the code for the fallback to HELO, the
 * error text for the caller. Bytes that arrive beyond the end of a reply wait in m_sPending for
 * the next one.
 */
#include "netsvc/smtp_client.h"

#include "netsvc/net_util.h"
#include "platform/net/socket.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

struct ReplyRow {
    int code;
    const char* error;
};
// Expected reply and the error text when another one comes.
const ReplyRow kRows[] = {
    {250, "SMTP server error"},
    {220, "SMTP server not available"},
    {354, "SMTP server not ready for data"},
    {221, "SMTP server didn't terminate session"},
    {334, "UserName or PassWord is not correct"},
    {235, " Authentication failed"},
};
// These values index kRows, so both must keep the same order: ROW_DATA is 2 and selects 354.
enum { ROW_OK, ROW_GREETING, ROW_DATA, ROW_QUIT, ROW_AUTH, ROW_AUTH_DONE };

// A reply longer than this is not an SMTP reply.
constexpr size_t kMaxReply = 64 * 1024;

} // namespace

CSmtpClient::CSmtpClient(const std::string& host, UINT port) : m_nPort(port), m_sHost(host) {
    WSADATA data;
    WSAStartup(0x0202, &data);
}

CSmtpClient::~CSmtpClient() {
    Disconnect();
    CloseSocket();
}

void CSmtpClient::SetServer(const char* host, UINT port) {
    // An empty host leaves the old host and port in place.
    if (!host || !*host)
        return;
    m_sHost = host;
    m_nPort = port;
}

void CSmtpClient::CloseSocket() {
    // The exchange hands the socket to one caller only, so it cannot be closed twice.
    const SOCKET s = m_socket.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET)
        closesocket(s);
    // Leftover bytes belong to the old connection and would be taken for replies on the next.
    m_sPending.clear();
}

// Shuts down both directions but leaves the handle in m_socket, so that a blocked receive returns
// and CloseSocket still does the closing.
void CSmtpClient::Abort() {
    const SOCKET s = m_socket.load();
    if (s != INVALID_SOCKET)
        shutdown(s, 2);
}

BOOL CSmtpClient::SendText(const std::string& text) {
    if (netsvc::SendAll(m_socket.load(), text.data(), text.size()))
        return TRUE;
    // Transmit compares with this exact text to recognise a broken connection.
    m_sLastError = "Socket Error";
    return FALSE;
}

// Collects a whole reply, then compares its code with the given row. FALSE means either another
// code or a failed connection; in the second case m_nLastCode keeps its earlier value.
BOOL CSmtpClient::ReadReply(int row) {
    // Lines "NNN-text" continue the reply; "NNN text" (or a bare "NNN") ends it.
    std::string line;
    m_replyLines.clear();
    while (true) {
        const size_t end = m_sPending.find("\r\n");
        if (end != std::string::npos) {
            line = m_sPending.substr(0, end);
            m_sPending.erase(0, end + 2);
            m_replyLines.push_back(line);
            if (line.size() < 4 || line[3] != '-')
                break;
            continue;
        }
        // Tested only while no complete line is waiting, so it bounds a line that never ends.
        if (m_sPending.size() > kMaxReply) {
            m_sLastError = "Socket Error";
            return FALSE;
        }
        char buffer[1024];
        std::size_t n = 0; // the socket's own receive time-out bounds the wait
        if (net::RecvSome(int(m_socket.load()), buffer, sizeof buffer, &n) != net::Status::Ok) {
            m_sLastError = "Socket Error";
            return FALSE;
        }
        m_sPending.append(buffer, n);
    }
    int code = 0;
    bool numeric = line.size() >= 3;
    // Builds the number digit by digit: "250 OK" gives 2, 25, 250.
    for (size_t i = 0; i < 3 && i < line.size(); ++i) {
        if (line[i] < '0' || line[i] > '9')
            numeric = false;
        else
            code = code * 10 + (line[i] - '0');
    }
    m_nLastCode = numeric ? code : 0;
    if (numeric && code == kRows[row].code)
        return TRUE;
    // The row's text and what the server said, so that the operator sees why.
    char text[160];
    // A refusal reads, for example, "550:SMTP server error (550 No such user)".
    std::snprintf(text, sizeof text, "%d:%s", m_nLastCode, kRows[row].error);
    m_sLastError = text;
    std::string said;
    for (const std::string& l : m_replyLines)
        said += (said.empty() ? "" : " ") + l;
    if (!said.empty())
        m_sLastError += " (" + said.substr(0, 200) + ")";
    return FALSE;
}

BOOL CSmtpClient::Connect() {
    if (m_bConnected)
        return TRUE;
    m_sPending.clear();
    // A host that cannot be resolved gives INADDR_NONE, which TcpConnect rejects, so both failures
    // end in the same error.
    const SOCKET s = netsvc::TcpConnect(netsvc::ResolveAddress(m_sHost), USHORT(m_nPort), m_nTimeout);
    if (s == INVALID_SOCKET) {
        m_sLastError = "Unable to connect to server";
        return FALSE;
    }
    m_socket = s;

    if (!ReadReply(ROW_GREETING)) {
        m_sLastError = "Server didn't respond.";
        CloseSocket();
        return FALSE;
    }
    char local[81] = {};
    gethostname(local, 80);
    // A line break in the name would split the EHLO command in two.
    if (!local[0] || CMailMessage::HasLineBreak(local))
        std::strcpy(local, "localhost");
    // Servers that offer AUTH only after EHLO are the common case; HELO serves the old ones.
    bool greeted = SendText(std::string("EHLO ") + local + "\r\n") && ReadReply(ROW_OK);
    // Evaluated before HELO is tried, because the next ReadReply clears the lines.
    m_bAuthOffered = greeted && OffersAuthLogin(m_replyLines);
    // If the connection broke during EHLO, the code is still 220 from the greeting and HELO is not
    // tried.
    if (!greeted && m_nLastCode >= 500)
        greeted = SendText(std::string("HELO ") + local + "\r\n") && ReadReply(ROW_OK);
    if (!greeted) {
        CloseSocket();
        return FALSE;
    }
    m_bConnected = TRUE;
    return TRUE;
}

BOOL CSmtpClient::Send(CMailMessage& message) {
    if (!m_bConnected) {
        m_sLastError = "Must be connected";
        return FALSE;
    }
    return PrepareMessage(message) && Transmit(message);
}

BOOL CSmtpClient::PrepareMessage(CMailMessage& message) {
    if (message.RecipientCount(CMailMessage::TO) < 1) {
        m_sLastError = "No Recipients";
        return FALSE;
    }
    // A line break here would end the MAIL FROM command early.
    if (CMailMessage::HasLineBreak(message.m_sFrom)) {
        m_sLastError = "Invalid sender address";
        return FALSE;
    }
    message.Compose();
    return TRUE;
}

BOOL CSmtpClient::Transmit(CMailMessage& message) {
    if (!m_bConnected) {
        m_sLastError = "Must be connected";
        return FALSE;
    }
    // AUTH LOGIN takes the user and the password as separate Base64 lines: 334 asks for each and
    // 235 confirms. A refusal at any step ends the attempt before MAIL FROM.
    CBase64Part coder;
    const std::string& user = message.m_sUserName;
    const std::string& password = message.m_sPassword;
    // Log in only where the server offers it and a user is given; a server that needs it and
    // does not offer it refuses the sender, and its reply says so.
    if (m_bAuthOffered && !user.empty() &&
        !(SendText("AUTH LOGIN\r\n") && ReadReply(ROW_AUTH) &&
          SendText(coder.Encode(user.data(), user.size()) + "\r\n") && ReadReply(ROW_AUTH) &&
          SendText(coder.Encode(password.data(), password.size()) + "\r\n") && ReadReply(ROW_AUTH_DONE)))
        return FALSE;
    if (!SendText("MAIL FROM: <" + message.m_sFrom + ">\r\n") || !ReadReply(ROW_OK))
        return FALSE;
    for (int list = CMailMessage::TO; list <= CMailMessage::BCC; ++list) {
        std::string address, name;
        for (int i = 0; message.RecipientAt(i, address, name, list); ++i) {
            // A refused recipient does not stop the mail; a broken connection does.
            if (!SendText("RCPT TO: <" + address + ">\r\n"))
                return FALSE;
            // ReadReply returns FALSE for a refusal too, so only the error text tells the two
            // cases apart.
            if (!ReadReply(ROW_OK) && m_sLastError == "Socket Error")
                return FALSE;
        }
    }
    if (!SendText("DATA\r\n") || !ReadReply(ROW_DATA))
        return FALSE;
    if (!SendText(message.m_sHeader) || !SendText(StuffDots(message.m_sBody)) || !SendText("\r\n.\r\n"))
        return FALSE;
    return ReadReply(ROW_OK);
}

BOOL CSmtpClient::Disconnect() {
    if (!m_bConnected)
        return TRUE;
    const BOOL result = SendText("QUIT\r\n") && ReadReply(ROW_QUIT);
    // The socket is closed whatever the server says to QUIT; its answer decides only the result.
    CloseSocket();
    m_bConnected = FALSE;
    return result;
}

BOOL CSmtpClient::OffersAuthLogin(const std::vector<std::string>& ehloLines) {
    // A line "250-AUTH PLAIN LOGIN" (or the old "250-AUTH=LOGIN") names the mechanisms.
    for (const std::string& line : ehloLines) {
        // Drops the code and its separator, leaving "AUTH=LOGIN" of "250-AUTH=LOGIN".
        std::string words = line.size() > 4 ? line.substr(4) : std::string();
        for (char& c : words)
            c = c == '=' ? ' ' : char(std::toupper(static_cast<unsigned char>(c)));
        // The added blank lets " LOGIN " match the last word too, while a longer word containing
        // LOGIN does not.
        words += ' ';
        if (words.compare(0, 5, "AUTH ") == 0 && words.find(" LOGIN ") != std::string::npos)
            return TRUE;
    }
    return FALSE;
}

// Doubles a dot at the start of a line, because a line with a single dot ends the mail; the
// receiver removes the extra one. ".a" becomes "..a", while "a.b" stays unchanged.
std::string CSmtpClient::StuffDots(const std::string& body) {
    std::string out;
    out.reserve(body.size() + 16);
    bool lineStart = true;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}
