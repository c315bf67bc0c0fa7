/*
 * Builds mail messages in memory, as a header string and a body string, either plain or MIME
 * multipart with file attachments. Recipients and parts are collected first; Compose then writes
 * the header and finishes the body. For a MIME message, the body text itself becomes a part, and
 * the body is rebuilt from a preamble, the delimited parts and a closing delimiter. Part bodies
 * come from agents held in one process-wide registry, looked up by content type number. Header
 * text outside printable ASCII is written as GBK encoded words, and names or addresses holding
 * line breaks are refused before they reach a header.
 */
#include "netsvc/mail_message.h"

#include "server/protocol/digest.h"
#include "platform/win32/file.h"
#include "platform/win32/sync.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifndef TIME_ZONE_ID_INVALID
// This is the value GetTimeZoneInformation returns on failure; WriteHeader compares against it to
// decide whether the date gets a zone.
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu
#endif

namespace {

// Compares explicit characters instead of calling isspace, which has undefined behaviour for the
// negative char values that GBK bytes take where char is signed.
bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsWhite(text[begin]))
        ++begin;
    // The end > begin test stops an all-blank string at begin, so the result is empty and the
    // length cannot wrap below zero.
    while (end > begin && IsWhite(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool EndsWithCrLf(const std::string& text) {
    // The size test must come first: size() - 2 is unsigned and would wrap for shorter strings.
    return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

// Every line end (CR LF, bare LF, bare CR) becomes CR LF.
std::string NormaliseLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Skips the LF of a CR LF pair so that it is not counted as a second line end. For
            // example, CR CR LF gives two line ends, not three.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string FileNameOf(const std::string& path) {
    // Accepts both separators, so "C:\dir/a.txt" gives "a.txt". A path without a separator is
    // returned whole, and one ending in a separator gives an empty name.
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A parameter value that may stand bare (RFC 2045 token): printable ASCII without space and
// without the special characters.
bool IsMimeToken(const std::string& text) {
    if (text.empty())
        return false;
    for (unsigned char c : text) {
        // The range tests come before strchr because strchr also matches the terminating zero; a
        // zero byte is already refused by c <= 0x20.
        if (c <= 0x20 || c >= 0x7F || std::strchr("()<>@,;:\\\"/[]?=", c))
            return false;
    }
    return true;
}

} // namespace

std::string CBase64Part::Encode(const void* data, std::size_t size) {
    if (!data || !size)
        return {};
    return netproto::Base64Encode(data, size);
}

// Returns the number of bytes written, or 0 for empty input and for a character outside the
// alphabet. The output buffer must hold strlen(text) + 1 bytes, since that much is cleared before
// decoding, although the decoded data is shorter.
int CBase64Part::Decode(const char* text, BYTE* output) {
    if (!text || !output || !*text)
        return 0;
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    int table[128];
    for (int& t : table)
        t = -2;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    table['='] = -1;
    const size_t length = std::strlen(text);
    std::memset(output, 0, length + 1);
    std::uint32_t store = 0;
    int held = 0, written = 0;
    for (size_t i = 0; i < length; ++i) {
        const int v = table[static_cast<unsigned char>(text[i]) & 0x7F];
        if (v == -2)
            return 0;
        // Padding adds no bits, so "TQ==" collects 12 bits, writes one byte and leaves the last 4
        // bits unused.
        if (v == -1)
            continue;
        store = (store << 6) | std::uint32_t(v);
        held += 6;
        // Whole bytes are taken from the top of the held bits. For "TWFu" the count runs 6, 12
        // (write, 4 left), 10 (write, 2 left), 8 (write, 0 left), giving three bytes. Older bits
        // still in store are cut off by the BYTE cast.
        while (held > 7) {
            output[written++] = BYTE(store >> (held - 8));
            held -= 8;
        }
    }
    return written;
}

std::string CMimeAttachmentAgent::NameParameter(const std::string& name) const {
    if (!m_bQuoteName && IsMimeToken(name))
        return name;
    // A GBK name goes as encoded words inside the quotes, as mail readers decode it; the words stay
    // on the parameter's line (a quoted string may not be folded).
    std::string words = CMailMessage::EncodeHeaderText(name);
    // EncodeHeaderText returns printable ASCII unchanged, so a difference means the name was
    // encoded. Base64 words contain no quote or backslash, so they need no escaping here, unlike
    // the plain name below.
    if (words != name) {
        for (size_t fold = words.find("\r\n "); fold != std::string::npos; fold = words.find("\r\n ", fold))
            words.replace(fold, 3, " ");
        return "\"" + words + "\"";
    }
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// An empty result means the name was refused; AppendPart relies on this, as an accepted name gives
// a non-empty header. Just the file name, without its directories, is shown to the recipient. The
// closing blank line ends the part's header.
std::string CMimeAttachmentAgent::BuildPartHeader(const char* path, const char*, int, BOOL pathFlag) {
    const std::string name = FileNameOf(path ? path : "");
    if (CMailMessage::HasLineBreak(name))
        return {};
    const std::string shown = NameParameter(name);
    std::string header = "Content-Type: " + GetContentTypeString();
    if (pathFlag)
        header += "; name=" + shown;
    header += "\r\nContent-Transfer-Encoding: base64\r\n";
    header += "Content-Disposition: attachment; filename=" + shown + "\r\n\r\n";
    return header;
}

void CMimeAttachmentAgent::AttachFile(HANDLE file, int, std::string& destination) {
    if (!file || file == INVALID_HANDLE_VALUE)
        return;
    CBase64Part coder;
    BYTE buffer[60];
    DWORD got = 0;
    // Reads 54 bytes at a time: a multiple of three, so a full block becomes 72 base64 characters
    // with no padding in mid-stream. A short read ends the loop. A 108-byte file takes a third
    // read of 0 bytes, which adds just an empty line.
    do {
        got = 0;
        if (!ReadFile(file, buffer, 54, &got, nullptr))
            break;
        destination += coder.Encode(buffer, got) + "\r\n";
    } while (got == 54);
    destination += "\r\n";
}

// The destination is touched only after the name has been accepted and the file opened, so a FALSE
// return leaves it as it was.
BOOL CMimeAttachmentAgent::AppendPart(const char* content, const char* parameters, int encoding, BOOL,
                                      std::string& destination) {
    if (!content || !*content)
        return FALSE;
    // A line break in the name would end the header line and start one of the file's choosing.
    const std::string header = BuildPartHeader(content, parameters, encoding, TRUE);
    if (header.empty())
        return FALSE;
    HANDLE file = CreateFile(content, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    destination += header;
    AttachFile(file, 4, destination);
    CloseHandle(file);
    return TRUE;
}

CMimeAgentRegistry::CMimeAgentRegistry() {
    // One pair serves every message: the text part wrapped at 76 characters and the attachments.
    m_agents.push_back(std::make_unique<CTextPlainAgent>(0, 76));
    m_agents.push_back(std::make_unique<CMimeAttachmentAgent>(1));
}

CMimeAgentRegistry& CMimeAgentRegistry::Instance() {
    // The local static is built on first use, and C++ guarantees that concurrent first calls
    // construct it once.
    static CMimeAgentRegistry registry;
    return registry;
}

void CMimeAgentRegistry::Register(std::unique_ptr<CMimeContentAgent> agent) {
    if (!agent)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    m_agents.push_back(std::move(agent));
}

// The first match in registration order wins, so the built-in pair takes precedence over agents
// registered later for the same type. The registry keeps ownership of the returned agent. The lock
// covers the search but not the use of the agent, so an agent shared by messages on several
// threads must not keep per-message state.
CMimeContentAgent* CMimeAgentRegistry::FindAgent(int contentType) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& agent : m_agents) {
        if (agent->QueryType(contentType))
            return agent.get();
    }
    return nullptr;
}

CMailMessage::CMailMessage() = default;

bool CMailMessage::HasLineBreak(const std::string& text) {
    // The explicit length 3 keeps the zero byte in the search set; without it the literal would
    // end at the terminator and a zero byte would pass.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// FALSE means a line break or zero byte in the address or name. A list number outside TO to BCC
// stores nothing and still returns TRUE.
BOOL CMailMessage::PutRecipient(const char* address, const char* name, int list) {
    const std::string a = address ? address : "", n = name ? name : "";
    if (HasLineBreak(a) || HasLineBreak(n))
        return FALSE;
    if (list >= TO && list <= BCC)
        m_lists[list].push_back({a, n});
    return TRUE;
}

// Splits on semicolons. "Ann <x>;y" stores address x with the name "Ann ", then address y without
// a name. Blanks are kept as given, and entries stored before a malformed one stay in the list.
BOOL CMailMessage::AddMultipleRecipients(const char* recipients, int list) {
    const std::string text = recipients ? recipients : "";
    size_t start = 0;
    while (true) {
        // find returns npos after the last semicolon; min turns that into the text's length, which
        // also ends the loop below.
        const size_t end = std::min(text.find(';', start), text.size());
        const std::string piece = text.substr(start, end - start);
        const size_t open = piece.find('<');
        BOOL ok;
        if (open == std::string::npos) {
            ok = PutRecipient(piece.c_str(), "", list);
        } else {
            const size_t close = piece.find('>');
            if (close == std::string::npos || close < open)
                return FALSE;
            ok = PutRecipient(piece.substr(open + 1, close - open - 1).c_str(), piece.substr(0, open).c_str(),
                              list);
        }
        if (!ok)
            return FALSE;
        if (end >= text.size())
            return TRUE;
        start = end + 1;
    }
}

// On FALSE the two output strings are left unchanged.
BOOL CMailMessage::RecipientAt(int index, std::string& address, std::string& name, int list) const {
    if (list < TO || list > BCC || index < 0 || index >= int(m_lists[list].size()))
        return FALSE;
    address = m_lists[list][size_t(index)].address;
    name = m_lists[list][size_t(index)].name;
    return TRUE;
}

int CMailMessage::RecipientCount(int list) const {
    return list >= TO && list <= BCC ? int(m_lists[list].size()) : 0;
}

// The order matters: BeginHeader drops the header of an earlier run, and EndHeader adds the blank
// line that separates header from body, so no header line may follow it.
void CMailMessage::Compose() {
    BeginHeader();
    WriteHeader();
    EndHeader();
    WriteBody();
}

void CMailMessage::BeginHeader() {
    m_sHeader.clear();
}

void CMailMessage::AppendHeaderLine(const std::string& line) {
    m_sHeader += line + "\r\n";
}

void CMailMessage::EndHeader() {
    m_sHeader += "\r\n";
}

std::string CMailMessage::EncodeHeaderText(const std::string& text) {
    bool plain = true;
    for (unsigned char c : text) {
        // Control characters count as not plain, so a CR or LF in a subject is hidden inside
        // base64 and cannot start a new header line.
        if (c < 0x20 || c >= 0x7F)
            plain = false;
    }
    if (plain)
        return text;
    // Encoded words of at most 45 bytes (60 base64 characters), folded onto continuation lines.
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[end]);
            // A GBK lead byte is taken together with its trail byte, so a character is not split
            // between two words. With 23 double-byte characters the first word stops at 44 bytes,
            // because 46 would pass the limit, and the second word holds the last one.
            const size_t step = (c >= 0x81 && c <= 0xFE && end + 1 < text.size()) ? 2 : 1;
            if (end + step - at > 45)
                break;
            end += step;
        }
        if (!out.empty())
            out += "\r\n ";
        out += "=?GBK?B?" + netproto::Base64Encode(text.data() + at, end - at) + "?=";
        at = end;
    }
    return out;
}

// biasMinutes follows the Windows convention, positive west of UTC. A bias of -330 gives " +0530"
// and 210 gives " -0330". With zoneKnown false the date ends after the seconds.
std::string CMailMessage::FormatDate(const SYSTEMTIME& local, LONG biasMinutes, bool zoneKnown) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // The remainders keep the table indexes in range: month 1 maps to 0 and 12 to 11. The year is
    // written with two digits.
    std::snprintf(text, sizeof text, "%s, %02u %s %02u %02u:%02u:%02u", kDays[local.wDayOfWeek % 7],
                  unsigned(local.wDay), kMonths[(local.wMonth + 11) % 12], unsigned(local.wYear % 100),
                  unsigned(local.wHour), unsigned(local.wMinute), unsigned(local.wSecond));
    std::string date = text;
    if (zoneKnown) {
        // Local = UTC - bias: the zone is -bias, with its minutes kept (half-hour zones).
        const LONG offset = -biasMinutes;
        // The sign is printed separately, so the division and remainder must work on a positive
        // number; otherwise both fields would carry a minus.
        const LONG magnitude = offset < 0 ? -offset : offset;
        std::snprintf(text, sizeof text, " %c%02ld%02ld", offset < 0 ? '-' : '+', long(magnitude / 60),
                      long(magnitude % 60));
        date += text;
    }
    return date;
}

// No space is put between name and "<"; a blank typed there by the sender is still at the end of
// the stored name.
std::string CMailMessage::RecipientLine(const std::vector<MailRecipient>& list) const {
    std::string line;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i)
            line += ",";
        line += EncodeHeaderText(list[i].name) + "<" + list[i].address + ">";
    }
    return line;
}

void CMailMessage::WriteHeader() {
    AppendHeaderLine("From: " + m_sFrom);
    // To and Cc are listed, but Bcc is left out so that recipients do not see it; those entries
    // remain readable through RecipientAt.
    AppendHeaderLine("To: " + RecipientLine(m_lists[TO]));
    AppendHeaderLine("Cc: " + RecipientLine(m_lists[CC]));
    SYSTEMTIME local{};
    GetLocalTime(&local);
    TIME_ZONE_INFORMATION zone{};
    const DWORD zoneResult = GetTimeZoneInformation(&zone);
    // Bias excludes summer time, so DaylightBias is added while it is in force: -60 and -60 give
    // -120, written as +0200.
    LONG bias = zone.Bias;
    if (zoneResult == TIME_ZONE_ID_DAYLIGHT)
        bias += zone.DaylightBias;
    AppendHeaderLine("Date: " + FormatDate(local, bias, zoneResult != TIME_ZONE_ID_INVALID));
    AppendHeaderLine("Subject: " + EncodeHeaderText(m_sSubject));
    AppendHeaderLine("X-Mailer: " + m_sMailerName);
}

void CMailMessage::WriteBody() {
    if (!EndsWithCrLf(m_sBody))
        m_sBody += "\r\n";
}

CMIMEMessage::CMIMEMessage() = default;

BOOL CMIMEMessage::AddPart(const char* content, int contentType, const char* parameters, int encoding,
                           BOOL path) {
    MimePartEntry entry;
    entry.encoding = encoding;
    entry.contentType = contentType;
    entry.parameters = parameters ? parameters : "";
    entry.path = path;
    // Trimming applies to file paths and text alike, so blank lines around a text part are lost.
    entry.content = Trim(content ? content : "");
    // Type 0, which WriteBody uses for the message text, goes to the front so that it precedes
    // attachments added earlier.
    if (contentType == 0)
        m_parts.push_front(std::move(entry));
    else
        m_parts.push_back(std::move(entry));
    return TRUE;
}

void CMIMEMessage::WriteHeader() {
    CMailMessage::WriteHeader();
    AppendHeaderLine("MIME-Version: 1.0");
    AppendHeaderLine("Content-Type: " + m_sContentType + "; boundary=" + m_sBoundary);
}

// In MIME the line end before a delimiter belongs to the delimiter, so one is added if the text
// lacks it. AppendParts passes an empty string, so its delimiters start with CR LF.
void CMIMEMessage::AppendBoundary(std::string& text) const {
    if (!EndsWithCrLf(text))
        text += "\r\n";
    text += "--" + m_sBoundary + "\r\n";
}

void CMIMEMessage::AppendClosingBoundary(std::string& text) const {
    if (!EndsWithCrLf(text))
        text += "\r\n";
    text += "--" + m_sBoundary + "--\r\n";
}

void CMIMEMessage::AppendParts() {
    for (const MimePartEntry& part : m_parts) {
        CMimeContentAgent* agent = CMimeAgentRegistry::Instance().FindAgent(part.contentType);
        if (!agent)
            continue;
        // A part the agent refuses (no such file, a name that would break the header) leaves no
        // empty part behind.
        std::string text;
        AppendBoundary(text);
        if (agent->AppendPart(part.content.c_str(), part.parameters.c_str(), part.encoding, part.path, text))
            m_sBody += text;
    }
}

// Changes m_sBody from the plain text to the full multipart body. The text must be stored as a
// part before m_sBody is overwritten with the preamble, and the closing delimiter must follow the
// last part.
void CMIMEMessage::WriteBody() {
    // Line ends of the text become CR LF, so that the wrapping and the SMTP stream see whole lines.
    if (!m_sBody.empty())
        AddPart(NormaliseLineEnds(m_sBody).c_str(), 0, "", 0, FALSE);
    m_sBody = m_sPreamble + "\r\n\r\n";
    AppendParts();
    AppendClosingBoundary(m_sBody);
    CMailMessage::WriteBody();
}
