/*
 * Formats the requests of an RTSP control connection and turns received bytes into messages whose
 * headers are looked up by name. Outgoing text is either a fixed format written straight into the
 * caller's buffer or a CRtspRequest that collects headers and is copied out by ToBuffer.
 * CRtspParser::Parse gathers the header block line by line, picks request or reply from the first
 * line, sorts the headers into values and parameters, and takes the body last. It keeps no state
 * between calls: an incomplete message uses no bytes, and the caller tries again once more have
 * arrived.
 */
#include "rtsp_message.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace client {

namespace {

// The position of a name is its RtspMethod value, so both lists must keep the same order.
const char* const kMethods[kMethodCount] = {"SETUP",         "TEARDOWN",      "PLAY",     "PAUSE",
                                            "RECORD",        "DESCRIBE",      "ANNOUNCE", "OPTIONS",
                                            "SET_PARAMETER", "GET_PARAMETER", "RESPONSE", "UNKNOWN"};

struct Status {
    const char* code;
    const char* reason;
};
// A status is handled as its row number here: "200" is row 1, which kStatusOk names, and the error
// codes start at row 10 with "400". The session compares against both, so a row added in the
// middle shifts what counts as an error.
const Status kStatus[kStatusCount] = {
    {"100", "Continue"},
    {"200", "OK"},
    {"201", "Created"},
    {"250", "Low On Storage Space"},
    {"300", "Multiple Choices"},
    {"301", "Moved Permanently"},
    {"302", "Moved Temporarily"},
    {"303", "See Other"},
    {"304", "Not Modified"},
    {"305", "Use Proxy"},
    {"400", "Bad Request"},
    {"401", "Unauthorized"},
    {"402", "Payment Required"},
    {"403", "Forbidden"},
    {"404", "Not Found"},
    {"405", "Method Not Allowed"},
    {"406", "Not Acceptable"},
    {"407", "Proxy Authentication Required"},
    {"408", "Request Time-out"},
    {"409", "Conflict"},
    {"410", "Gone"},
    {"411", "Length Required"},
    {"412", "Precondition Failed"},
    {"413", "Request Entity Too Large"},
    {"414", "Request-URI Too Large"},
    {"415", "Unsupported Media Type"},
    {"451", "Parameter Not Understood"},
    {"452", "Conference Not Found"},
    {"453", "Not Enough Bandwidth"},
    {"454", "Session Not Found"},
    {"455", "Method Not Valid In This State"},
    {"456", "Header Field Not Valid For Resource"},
    {"457", "Invalid Range"},
    {"458", "Parameter Is Read-Only"},
    {"459", "Aggregate Operation Not Allowed"},
    {"460", "Only Aggregate Operation Allowed"},
    {"461", "Unsupported Transport"},
    {"462", "Destination Unreachable"},
    {"500", "Internal Server Error"},
    {"501", "Not Implemented"},
    {"502", "Bad Gateway"},
    {"503", "Service Unavailable"},
    {"504", "Gateway Time-out"},
    {"505", "RTSP Version not supported"},
    {"551", "Option not supported"},
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Splits at every occurrence of `sep`.
std::vector<std::string> Split(const std::string& s, char sep) {
    // The part after the last separator is always added, so the result is never empty: "" gives
    // one empty part and "a,,b" gives three.
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = s.find(sep, from);
        parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

// Times are kept far below the range of long long: a day count beyond this is no time.
constexpr double kMaxTimeMs = 1e15;

// Rounds to whole milliseconds, or gives -1. The negated >= also refuses NaN, for which the
// comparison is false, and the upper limit keeps llround within its range.
long long ClampMs(double ms) {
    if (!(ms >= 0) || ms > kMaxTimeMs)
        return -1;
    return static_cast<long long>(std::llround(ms));
}

// Accepts digits of at most 20 characters, with one dot when fraction is set: "12.5" passes,
// "1.2.3" fails at the second dot because dots is then 2. Signs, exponents and blanks are refused
// here because strtod would take them.
bool ReadNumber(const std::string& text, bool fraction, double* value) {
    if (text.empty() || text.size() > 20)
        return false;
    int dots = 0;
    for (char c : text) {
        if (c == '.' && fraction && ++dots == 1)
            continue;
        if (c < '0' || c > '9')
            return false;
    }
    *value = std::strtod(text.c_str(), nullptr);
    return true;
}

// Reads "RTSP/1.0" as major 1, minor 0. A token in another form leaves both at 0 instead of the
// message's default 1.0.
void ParseVersion(const std::string& token, CRtspMessage* m) {
    m->major = m->minor = 0;
    if (token.compare(0, 5, "RTSP/") != 0)
        return;
    const std::string rest = token.substr(5);
    const size_t dot = rest.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= rest.size() || rest.size() > 12)
        return;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (i != dot && (rest[i] < '0' || rest[i] > '9'))
            return;
    }
    m->major = std::atoi(rest.substr(0, dot).c_str());
    m->minor = std::atoi(rest.substr(dot + 1).c_str());
}

std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        if (i > start)
            tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// Turns "npt=10-" into a span from 10000 ms to -1, since the empty end parses as -1. Text without
// a dash is a start with an open end. A unit other than npt and smpte adds no value to the header.
void AddRange(CRtspMessage* m, const std::string& text, std::unique_ptr<CRtspHeader>& header) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos)
        return;
    const std::string kind = Trim(text.substr(0, eq));
    const std::string span = Trim(text.substr(eq + 1));
    const size_t dash = span.find('-');
    const std::string start = Trim(span.substr(0, dash));
    const std::string end = dash == std::string::npos ? std::string() : Trim(span.substr(dash + 1));
    if (kind == "npt") {
        header->values.push_back(
            std::make_unique<CRtspRangeValue>(CRtspRangeValue::NPT, ParseNptTime(start), ParseNptTime(end)));
    } else if (kind == "smpte") {
        header->values.push_back(std::make_unique<CRtspRangeValue>(
            CRtspRangeValue::SMPTE, ParseSmpteTime(start), ParseSmpteTime(end)));
    }
}

void AddRtpInfo(const std::string& text, std::unique_ptr<CRtspHeader>& header) {
    // Entries begin at each "url=" that follows a ",".
    std::vector<std::string> entries;
    // from marks the start of the entry being gathered. A comma not followed by "url=", such as
    // one inside a URL, leaves it in place, so the entry runs on to the next real boundary.
    size_t from = 0;
    for (size_t at = text.find(",", 0); at != std::string::npos; at = text.find(",", at + 1)) {
        if (Trim(text.substr(at + 1)).compare(0, 4, "url=") == 0) {
            entries.push_back(text.substr(from, at - from));
            from = at + 1;
        }
    }
    entries.push_back(text.substr(from));
    for (const std::string& e : entries) {
        if (e.find(";seq=") != std::string::npos || e.find(";rtptime=") != std::string::npos)
            header->values.push_back(std::make_unique<CRtspHeaderValue>());
    }
}

// Commas separate values and semicolons parameters: "RTP/AVP/TCP;unicast;server_port=5000-5001"
// becomes one value with three parameters, the last named server_port with the value 5000-5001.
// Only the first "=" divides a parameter; later ones stay in its value.
void AddPlainValues(const std::string& text, std::unique_ptr<CRtspHeader>& header) {
    for (const std::string& v : Split(text, ',')) {
        auto value = std::make_unique<CRtspHeaderValue>();
        for (const std::string& raw : Split(v, ';')) {
            const std::string p = Trim(raw);
            if (p.empty())
                break; // a value ends at its first empty parameter
            const size_t eq = p.find('=');
            CRtspParam param;
            param.name = Trim(p.substr(0, eq));
            if (eq != std::string::npos)
                param.value = Trim(p.substr(eq + 1));
            value->params.push_back(std::move(param));
        }
        if (!value->params.empty())
            header->values.push_back(std::move(value));
    }
}

// Cuts at the first colon, so colons in the value, as in a URL, survive. A line without a colon is
// skipped and the rest of the message still counts.
void AddHeaderLine(CRtspMessage* m, const std::string& line) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return;
    auto header = std::make_unique<CRtspHeader>();
    header->name = Trim(line.substr(0, colon));
    if (header->name.empty())
        return; // a line without a name is skipped
    const std::string text = Trim(line.substr(colon + 1));
    const std::string& n = header->name;
    if (n == "Range") {
        AddRange(m, text, header);
    } else if (n == "WWW-Authenticate" || n == "Authenticate" || n == "Authorization" || n == "Location" ||
               n == "Content-base") {
        // Commas, semicolons and equals signs belong to the text of these headers, so it is kept
        // whole as the name of a single parameter.
        if (!text.empty()) {
            auto value = std::make_unique<CRtspHeaderValue>();
            value->params.push_back(CRtspParam{text, {}});
            header->values.push_back(std::move(value));
        }
    } else if (n == "RTP-Info") {
        AddRtpInfo(text, header);
    } else {
        AddPlainValues(text, header);
    }
    // A header without values is still stored: FindHeader returns it while HeaderText reports
    // false.
    m->headers.push_back(std::move(header));
}

// One line of the header block from `pos`: its text (folded lines joined) and the position after its
// end. False when the data ends before the line has surely ended. The byte 0xFF ends the text.
bool NextLine(const BYTE* bytes, int held, int* pos, std::string* line) {
    line->clear();
    int i = *pos;
    for (;;) {
        while (i < held && bytes[i] != '\r' && bytes[i] != '\n' && bytes[i] != 0xFF)
            line->push_back(char(bytes[i++]));
        if (i >= held || bytes[i] == 0xFF)
            return false;
        // CR LF, LF CR, a single CR or a single LF. A lone CR at the end may be the first half of CR LF.
        const BYTE first = bytes[i++];
        if (i >= held && first == '\r')
            return false;
        // The second byte belongs to the same line end only when it differs from the first: in LF
        // LF the second LF is already the empty line that closes the block.
        if (i < held && (bytes[i] == '\r' || bytes[i] == '\n') && bytes[i] != first)
            ++i;
        // Waiting for one more byte here would stall on a reply without a body, whose last bytes
        // are this empty line.
        if (line->empty())
            break; // an empty line is returned at once
        if (i >= held)
            return false; // a folded continuation may still follow
        if (!IsBlank(char(bytes[i])))
            break;
        // A fold becomes one space whatever its indent, and the outer loop goes on adding to the
        // same line: "a: 1", CR LF, tab, "2" is returned as "a: 1 2".
        line->push_back(' ');
        while (i < held && IsBlank(char(bytes[i])))
            ++i;
    }
    *pos = i;
    return true;
}

} // namespace

const char* MethodName(int index) {
    return index >= 0 && index < kMethodCount ? kMethods[index] : nullptr;
}

int FindMethod(const std::string& name) {
    for (int i = 0; i < kMethodCount; ++i) {
        if (name == kMethods[i])
            return i;
    }
    return -1;
}

const char* StatusCode(int index) {
    return index >= 0 && index < kStatusCount ? kStatus[index].code : "";
}

const char* StatusReason(int index) {
    return index >= 0 && index < kStatusCount ? kStatus[index].reason : "";
}

// Returns the row, not the code as a number: "404" gives 14. A code outside the table gives -1,
// for which StatusCode and StatusReason return empty strings.
int FindStatus(const std::string& code) {
    for (int i = 0; i < kStatusCount; ++i) {
        if (code == kStatus[i].code)
            return i;
    }
    return -1;
}

std::string CRtspHeaderValue::ToString() const {
    std::string s;
    for (size_t i = 0; i < params.size(); ++i) {
        if (i > 0)
            s += ';';
        s += params[i].ToString();
    }
    return s;
}

// Formats the span once, into the name of a single parameter: 10000 and -1 as NPT become "10-".
// Later changes to startMs or endMs do not reach the printed text.
CRtspRangeValue::CRtspRangeValue(Kind kind, long long startMs, long long endMs)
    : kind(kind), startMs(startMs), endMs(endMs) {
    auto time = [&](long long ms) {
        return ms < 0 ? std::string() : kind == NPT ? FormatNptTime(ms) : FormatSmpteTime(ms);
    };
    params.push_back(CRtspParam{time(startMs) + "-" + time(endMs), {}});
}

std::string CRtspRangeValue::ToString() const {
    if (params.empty())
        return {};
    return (kind == NPT ? "npt=" : "smpte=") + params[0].ToString();
}

// Takes up to four fields, days:hours:minutes:seconds, matched to their units from the right, so
// "1:30" is 1 * 60 + 30 seconds and gives 90000. Only the last field may have a fraction, and one
// bad field makes the whole time -1.
long long ParseNptTime(const std::string& text) {
    const std::vector<std::string> fields = Split(text, ':');
    if (text.empty() || fields.size() > 4)
        return -1;
    static const double kUnits[4] = {1, 60, 3600, 86400};
    double seconds = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        double v = 0;
        if (!ReadNumber(fields[i], i + 1 == fields.size(), &v))
            return -1;
        seconds += v * kUnits[fields.size() - 1 - i];
    }
    return ClampMs(seconds * 1000);
}

// Takes hh:mm:ss with an optional frame number after a dot, each frame counting 33.367 ms:
// "00:01:10.15" is 70000 + 500.505, rounded to 70501. A frame number of 30 or more counts as 0 and
// does not fail the time.
long long ParseSmpteTime(const std::string& text) {
    const size_t dot = text.find('.');
    const std::vector<std::string> fields = Split(text.substr(0, dot), ':');
    if (text.empty() || fields.size() != 3)
        return -1;
    double h = 0, m = 0, s = 0, frames = 0;
    if (!ReadNumber(fields[0], false, &h) || !ReadNumber(fields[1], false, &m) ||
        !ReadNumber(fields[2], false, &s))
        return -1;
    if (dot != std::string::npos && !ReadNumber(text.substr(dot + 1), false, &frames))
        return -1;
    if (frames >= 30)
        frames = 0;
    return ClampMs((h * 3600 + m * 60 + s) * 1000 + frames * 33.367);
}

// Expects a time that is not negative; the range constructor leaves an open side empty without
// calling this. 90000 gives "90" and 1500 gives "1.500000".
std::string FormatNptTime(long long ms) {
    char text[48];
    const long long seconds = ms / 1000;
    const int micro = int(ms % 1000) * 1000;
    if (micro != 0)
        std::snprintf(text, sizeof text, "%lld.%06d", seconds, micro);
    else
        std::snprintf(text, sizeof text, "%lld", seconds);
    return text;
}

// Counterpart of ParseSmpteTime: 70501 leaves 501 ms, which is 15 whole frames, and prints
// "00:01:10.15". The remainder is at most 999 ms, so the frame number never exceeds 29.
std::string FormatSmpteTime(long long ms) {
    char text[64];
    const long long seconds = ms / 1000;
    const int frames = int(double(ms % 1000) / 33.367);
    int n = std::snprintf(text, sizeof text, "%02lld:%02d:%02d", seconds / 3600, int(seconds / 60 % 60),
                          int(seconds % 60));
    if (frames > 0)
        std::snprintf(text + n, sizeof text - size_t(n), ".%02d", frames);
    return text;
}

std::string CRtspHeader::ToString() const {
    std::string s;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            s += ',';
        s += values[i]->ToString();
    }
    return s + "\r\n";
}

// The number becomes the name of a parameter with an empty value, which prints without an "=".
void CRtspMessage::AddHeader(const char* name, int number) {
    auto header = std::make_unique<CRtspHeader>();
    header->name = name;
    auto value = std::make_unique<CRtspHeaderValue>();
    value->params.push_back(CRtspParam{std::to_string(number), {}});
    header->values.push_back(std::move(value));
    headers.push_back(std::move(header));
}

// Kept apart from the int form so that large values stay unsigned: 4294967295 prints as such and
// not as -1.
void CRtspMessage::AddHeader(const char* name, DWORD number) {
    auto header = std::make_unique<CRtspHeader>();
    header->name = name;
    auto value = std::make_unique<CRtspHeaderValue>();
    value->params.push_back(CRtspParam{std::to_string(number), {}});
    header->values.push_back(std::move(value));
    headers.push_back(std::move(header));
}

// The first header of that name wins. The message keeps ownership, so the pointer must not outlive
// it.
const CRtspHeader* CRtspMessage::FindHeader(const char* name) const {
    for (const auto& h : headers) {
        if (h->name == name)
            return h.get();
    }
    return nullptr;
}

bool CRtspMessage::HeaderText(const char* name, std::string* text) const {
    const CRtspHeader* h = FindHeader(name);
    if (h == nullptr || h->values.empty())
        return false;
    *text = h->values[0]->ToString();
    return true;
}

// strtol stops at the first character that is no digit, so "60;x" gives 60. When the header is
// missing or has no value, the caller's number is left untouched.
bool CRtspMessage::HeaderNumber(const char* name, long* number) const {
    std::string text;
    if (!HeaderText(name, &text))
        return false;
    *number = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

void CRtspMessage::AppendHeaders(std::string* text) const {
    for (const auto& h : headers) {
        *text += h->name;
        *text += ": ";
        *text += h->ToString();
    }
    *text += "\r\n";
}

// Nothing is written unless text and body both fit. No terminating zero is added, so a caller that
// needs one must keep a byte back.
int CRtspMessage::CopyOut(const std::string& text, char* bytes, int capacity) const {
    const size_t total = text.size() + body.size();
    if (bytes == nullptr || capacity < 0 || total > size_t(capacity))
        return -1;
    std::memcpy(bytes, text.data(), text.size());
    if (!body.empty())
        std::memcpy(bytes + text.size(), body.data(), body.size());
    return int(total);
}

void CRtspRequest::ToString(std::string* text) const {
    const char* name = MethodName(method);
    *text += name != nullptr ? name : "";
    *text += ' ';
    *text += uri;
    *text += " RTSP/" + std::to_string(major) + "." + std::to_string(minor) + "\r\n";
    AppendHeaders(text);
}

int CRtspRequest::ToBuffer(char* bytes, int capacity) const {
    std::string text;
    ToString(&text);
    return CopyOut(text, bytes, capacity);
}

void CRtspResponse::ToString(std::string* text) const {
    *text += "RTSP/" + std::to_string(major) + "." + std::to_string(minor) + " " + StatusCode(status) + " " +
             StatusReason(status) + "\r\n";
    AppendHeaders(text);
}

int CRtspResponse::ToBuffer(char* bytes, int capacity) const {
    std::string text;
    ToString(&text);
    return CopyOut(text, bytes, capacity);
}

// length goes in as the bytes held and comes out as the bytes used; it is cleared first so that
// each early return reports none. Leading line ends and blanks are skipped but count as used,
// because pos is measured from the start of the buffer.
std::unique_ptr<CRtspMessage> CRtspParser::Parse(const BYTE* bytes, int* length) {
    const int held = *length;
    *length = 0;
    if (bytes == nullptr || held <= 0)
        return nullptr;
    int pos = 0;
    while (pos < held && (bytes[pos] == '\r' || bytes[pos] == '\n' || IsBlank(char(bytes[pos]))))
        ++pos;
    std::vector<std::string> lines;
    std::string line;
    for (;;) {
        if (!NextLine(bytes, held, &pos, &line))
            return nullptr; // the header block has not ended yet
        if (line.empty())
            break;
        lines.push_back(line);
    }
    if (lines.empty())
        return nullptr;
    const int headerBlock = pos;

    std::unique_ptr<CRtspMessage> message;
    const std::vector<std::string> first = Tokens(lines[0]);
    // A reply starts with the protocol version, a request with its method. first[0] exists here
    // because the line begins with "RTSP/".
    if (lines[0].compare(0, 5, "RTSP/") == 0) {
        auto reply = std::make_unique<CRtspResponse>();
        ParseVersion(first[0], reply.get());
        reply->status = first.size() > 1 ? FindStatus(first[1]) : -1;
        message = std::move(reply);
    } else {
        auto request = std::make_unique<CRtspRequest>();
        request->method = first.empty() ? -1 : FindMethod(first[0]);
        if (request->method == RTSP_METHOD_RESPONSE) // a name, not a request of the table
            request->method = RTSP_METHOD_UNKNOWN;
        if (first.size() > 1)
            request->uri = first[1];
        ParseVersion(first.size() > 2 ? first[2] : std::string(), request.get());
        message = std::move(request);
    }
    for (size_t i = 1; i < lines.size(); ++i)
        AddHeaderLine(message.get(), lines[i]);

    // cseq stays 0 without the header; a caller that must tell the two apart asks FindHeader, as
    // the session does.
    long number = 0;
    if (message->HeaderNumber("CSeq", &number))
        message->cseq = int(number);
    long bodyLength = 0;
    if (message->HeaderNumber("Content-Length", &bodyLength) && bodyLength > 0) {
        // The length is compared with what is left, not added to headerBlock, so a huge number
        // cannot overflow. With a block of 60 bytes and a length of 40, 90 held bytes give 40 > 30
        // and null; at 100 the message is whole and *length becomes 100.
        if (bodyLength > held - headerBlock)
            return nullptr; // the body has not fully arrived
        message->body.assign(bytes + headerBlock, bytes + headerBlock + bodyLength);
        *length = headerBlock + int(bodyLength);
    } else {
        *length = headerBlock;
    }
    return message;
}

namespace {
// snprintf returns the length the full text would have. A result equal to the capacity is cut
// short too, since the terminating zero needs a byte: with 100 bytes, 99 fits and 100 gives -1.
int Bounded(const RequestText& r, int n) {
    return n < 0 || n >= r.capacity ? -1 : n;
}
} // namespace

// Both formats take the same arguments in the same order, so they must be changed together. The
// port pair is the client port and its successor, for example 5000-5001.
int FormatSetup(const RequestText& r, bool tcp, unsigned clientPort) {
    return Bounded(r, std::snprintf(r.buffer, size_t(r.capacity),
                                    tcp ? "SETUP %s RTSP/1.0\r\nCSeq: %u\r\nTransport: "
                                          "RTP/AVP/TCP;unicast;client_port=%u-%u\r\nUser-agent: %s\r\n\r\n"
                                        : "SETUP %s RTSP/1.0\r\nCSeq: %u\r\nTransport: "
                                          "RTP/AVP/UDP;unicast;client_port=%u-%u\r\nUser-agent: %s\r\n\r\n",
                                    r.uri, r.cseq, clientPort, clientPort + 1, r.userAgent));
}

// The range has an open end: second 90 gives "npt=90.0-". Play passes 0, RandomPlay the wanted
// second.
int FormatPlayFrom(const RequestText& r, const char* session, DWORD second) {
    return Bounded(
        r, std::snprintf(r.buffer, size_t(r.capacity),
                         "PLAY %s RTSP/1.0\r\nCSeq: %u\r\nSession:%s\r\nRange: npt=%u.0-\r\nUser-agent: "
                         "%s\r\n\r\n",
                         r.uri, r.cseq, session, second, r.userAgent));
}

// The Scale in the server's reply, not the one sent here, decides whether the display changes its
// rate.
int FormatPlayScale(const RequestText& r, const char* session, int scale) {
    return Bounded(r, std::snprintf(r.buffer, size_t(r.capacity),
                                    "PLAY %s RTSP/1.0\r\nCSeq: %u\r\nSession:%s\r\nScale:%d\r\nRange: "
                                    "npt=%u.0-\r\nUser-agent: %s\r\n\r\n",
                                    r.uri, r.cseq, session, scale, 0u, r.userAgent));
}

int FormatKeepAlive(const RequestText& r) {
    return Bounded(r,
                   std::snprintf(r.buffer, size_t(r.capacity),
                                 "ANNOUNCE %s RTSP/1.0\r\nCSeq: %u\r\nAccept: application/sdp\r\nUser-agent: "
                                 "%s\r\n\r\n",
                                 r.uri, r.cseq, r.userAgent));
}

int FormatPause(const RequestText& r) {
    return Bounded(r, std::snprintf(r.buffer, size_t(r.capacity),
                                    "PAUSE %s RTSP/1.0\r\nCSeq: %u\r\nUser-agent: %s\r\n\r\n", r.uri, r.cseq,
                                    r.userAgent));
}

// Has no Range header, in contrast to FormatPlayFrom, so a paused stream goes on from where it
// stopped.
int FormatResume(const RequestText& r) {
    return Bounded(r, std::snprintf(r.buffer, size_t(r.capacity),
                                    "PLAY %s RTSP/1.0\r\nCSeq: %u\r\nUser-agent: %s\r\n\r\n", r.uri, r.cseq,
                                    r.userAgent));
}

int FormatTeardown(const RequestText& r) {
    return Bounded(r, std::snprintf(r.buffer, size_t(r.capacity),
                                    "TEARDOWN %s RTSP/1.0\r\nCSeq: %u\r\nUser-agent: %s\r\n\r\n", r.uri,
                                    r.cseq, r.userAgent));
}

} // namespace client
