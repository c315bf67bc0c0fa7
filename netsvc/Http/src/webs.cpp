// Requests: accepting a connection, reading the request, parsing it and writing the answers that
// are not files.
#include "webs_internal.h"
#include "webs_memory.h"

#include <algorithm>
#include <new>
#include <cctype>
#include <cstring>

namespace webs {

// Slots of this table hold Request pointers and can be null once a connection has ended, so loops
// up to g_requestMax test each slot. A request's index is its slot here, which hAddEntry gives out
// and hFree takes back, adjusting g_requestMax.
void** g_requests = nullptr;
int g_requestMax = 0;
Settings g_settings;

namespace {

// Counted from wp->timeMark, which websAccept and websReadEvent refresh, so a sender that keeps
// delivering data is not cut off by it.
constexpr int kIdleTimeoutMs = 10000;
constexpr int kCloseDeadlineMs = 10000;
constexpr long long kHeaderBytesMax = 65536; // all header lines of one request together
constexpr const char* kServerName = "Vykmarine-Webs";
constexpr const char* kServerVersion = "2.1.8";

int g_listenSid = -1;
// Counts nested websOpenServer calls; websCloseServer tears things down only when the count falls
// back to zero.
int g_serverOpens = 0;
int g_portInUse = 0;
std::string g_hostUrl, g_ipAddrUrl;
// Grows by one for each accepted connection. Table slots are reused, so the serial, not the index,
// tells Evict which request is older.
uint64_t g_serial = 0;
int g_mimeTable = -1; // symbol table of 251 buckets: extension with its dot -> content type

// Searched from the top by websErrorMsg; a code that is missing here gets an empty text in the
// status line and the error page.
const std::pair<int, const char*> kStatus[] = {
    {200, "Data follows"},  {204, "No Content"},      {301, "Redirect"},
    {302, "Redirect"},      {304, "Use local copy"},  {400, "Page not found"},
    {401, "Unauthorized"},  {403, "Forbidden"},       {404, "Site or Page Not Found"},
    {405, "Access Denied"}, {411, "Length Required"}, {413, "Request Entity Too Large"},
    {500, "Web Error"},     {501, "Not Implemented"}, {503, "Site Temporarily Unavailable. Try again."},
};

// Extensions stay in lower case with their dot, because websUrlParse hands over the extension in
// that form. The type texts are literals, so websOpenServer enters them as borrowed cells and
// symClose has nothing of theirs to free.
const std::pair<const char*, const char*> kMime[] = {
    {".class", "application/java"},
    {".jar", "application/java"},
    {".asp", "text/html"},
    {".htm", "text/html"},
    {".html", "text/html"},
    {".xml", "text/xml"},
    {".gif", "image/gif"},
    {".jpg", "image/jpeg"},
    {".css", "text/css"},
    {".txt", "text/plain"},
    {".js", "application/x-javascript"},
    {".swf", "application/x-shockwave-flash"},
};

// Names the server sets; a query or form field never replaces them.
bool ServerVariable(const std::string& name) {
    static const char* const kNames[] = {
        "REQUEST_METHOD",    "CONTENT_LENGTH",  "CONTENT_TYPE",    "QUERY_STRING",
        "GATEWAY_INTERFACE", "SERVER_HOST",     "SERVER_NAME",     "SERVER_URL",
        "REMOTE_HOST",       "REMOTE_ADDR",     "PATH_INFO",       "SERVER_PORT",
        "SERVER_ADDR",       "SERVER_SOFTWARE", "SERVER_PROTOCOL", "PATH_TRANSLATED"};
    // The whole prefix is reserved, so a form field such as HTTP_COOKIE is dropped even when the
    // browser sent no such header and no read-only variable of that name exists.
    if (name.compare(0, 5, "HTTP_") == 0) {
        return true;
    }
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; });
}

// The timer is not moved on every read; it checks the time mark when it fires and sleeps for the
// remainder. With data last seen 4 seconds ago, elapsed is 4000 and the timer is set again for
// 6000 ms. The websError and websDone calls free the request, so wp must not be touched after
// them.
void IdleTimeout(Request* wp, int id) {
    const long long elapsed = (long long)(Now() - wp->timeMark) * 1000;
    if (elapsed >= kIdleTimeoutMs) {
        TimerCancel(id);
        wp->timeout = -1;
        // A request begun but never ended (no line end, or a body without a length whose sender
        // never closed) is told so; a connection that sent nothing closes without an answer.
        if (wp->state == kPost2) {
            websError(wp, 411, "Length required");
        } else if (wp->state == kHeader || wp->state == kPostClen || SocketPendingLine(wp->sid)) {
            websError(wp, 400, "Request incomplete");
        } else {
            websDone(wp, 404);
        }
    } else {
        TimerReschedule(id, int(kIdleTimeoutMs - elapsed));
    }
}

// The index is read before the delete because it lives inside the request. Pointers to the request
// are dead afterwards; code that may still hold one asks websValid first.
void FreeRequest(Request* wp) {
    const int index = wp->index;
    delete RequestAt(index);
    g_requestMax = hFree(&g_requests, index);
}

// Makes room for one more connection: ends the unfinished request that came first (`abort`: its
// descriptor goes at once, without waiting for the browser's close).
bool Evict(bool abort = false) {
    Request* oldest = nullptr;
    for (int i = 0; i < g_requestMax; ++i) {
        Request* r = RequestAt(i);
        // A request in kProcessing is passed over: its answer is being produced, so it is not a
        // candidate however old it is. Among the others the lowest serial wins.
        if (r && r->state != kProcessing && (oldest == nullptr || r->serial < oldest->serial)) {
            oldest = r;
        }
    }
    if (oldest == nullptr) {
        return false;
    }
    if (abort) {
        SocketAbortConnection(oldest->sid);
    }
    // This also frees the request and its table slot, so a caller that loops on Evict makes
    // progress with each true result.
    websDone(oldest, 0);
    return true;
}

// Puts the form text behind the URL's query so that websSetEnv can split both as one list. Only
// the first chunk gets a joining "&": with query "a=1" and chunks "b=2" and "3", the result is
// "a=1&b=23". The kPostData flag marks that the body has begun, since later chunks may start in
// the middle of a field.
void JoinBody(Request* wp, const std::string& chunk) {
    if (!wp->query.empty() && !(wp->flags & kPostData)) {
        wp->query += "&" + chunk;
    } else {
        wp->query += chunk;
    }
    wp->flags |= kPostData;
}

} // namespace

// Compares the pointer with the table entries and never follows it, so it may be asked about a
// request that was already freed. Handlers depend on this after calling anything that can end in
// websDone.
bool websValid(Request* wp) {
    if (wp == nullptr) {
        return false;
    }
    for (int i = 0; i < g_requestMax; ++i) {
        if (RequestAt(i) == wp) {
            return true;
        }
    }
    return false;
}

const char* websErrorMsg(int code) {
    for (const auto& [c, text] : kStatus) {
        if (c == code) {
            return text;
        }
    }
    return "";
}

const std::string& websHostUrl() {
    return g_hostUrl;
}

int websPortInUse() {
    return g_portInUse;
}

namespace {

void CloseMimeTable() {
    if (g_mimeTable >= 0) {
        symClose(g_mimeTable);
        g_mimeTable = -1;
    }
}

} // namespace

// Only the first call opens anything; later calls return the port already in use. Ports are tried
// from `port` up to and including `port + retries`, so 8080 with 2 retries tries 8080, 8081 and
// 8082. Port 0 gets a single attempt without the check against the other servers' ports.
int websOpenServer(int port, int retries) {
    if (g_serverOpens++ > 0) {
        return g_portInUse;
    }
    g_mimeTable = symOpen(256);
    for (const auto& [ext, type] : kMime) {
        if (g_mimeTable >= 0 && !symEnter(g_mimeTable, ext, valueString(type, 0), 0)) {
            CloseMimeTable(); // out of memory: every type is then text/plain
        }
    }
    websUrlHandlerOpen();
    // A port another of the station's servers is configured for stays free for it, busy or not.
    const std::vector<int> others = g_settings.otherPorts ? g_settings.otherPorts() : std::vector<int>();
    for (int p = port; p <= port + retries; ++p) {
        if (port != 0 && std::find(others.begin(), others.end(), p) != others.end()) {
            continue;
        }
        g_listenSid = SocketOpenServer(g_settings.bindAddress, p, websAccept, 0);
        if (g_listenSid >= 0) {
            break;
        }
        if (port == 0) {
            break;
        }
    }
    if (g_listenSid < 0) {
        return -1; // "Couldn't open a socket on ports %d - %d"
    }
    // Asked of the socket, not taken from the loop variable, since with port 0 the number is only
    // known once the socket is open.
    g_portInUse = SocketPort(g_listenSid);
    return g_portInUse;
}

void websCloseServer() {
    if (g_serverOpens == 0 || --g_serverOpens > 0) {
        return;
    }
    if (g_listenSid >= 0) {
        SocketCloseConnection(g_listenSid);
        g_listenSid = -1;
    }
    g_portInUse = 0;
    // Runs from the top down because hFree returns a new g_requestMax, which may shrink while
    // entries are removed; slots below the current one are still in range.
    for (int i = g_requestMax; i-- > 0;) {
        if (Request* r = RequestAt(i)) {
            if (r->docfd != INVALID_HANDLE_VALUE) {
                CloseHandle(r->docfd);
            }
            SocketCloseConnection(r->sid);
            delete r;
            g_requestMax = hFree(&g_requests, i);
        }
    }
    CloseMimeTable();
    websUrlHandlerClose();
}

// Builds on g_portInUse, so it has to follow a successful websOpenServer. Port 80 is left out as
// the default for http: "host" stays "host" there, while port 8080 gives "host:8080".
void websSetHostUrl(const std::string& hostName, const std::string& address) {
    g_hostUrl = g_portInUse == 80 ? hostName : hostName + ":" + std::to_string(g_portInUse);
    g_ipAddrUrl = g_portInUse == 80 ? address : address + ":" + std::to_string(g_portInUse);
}

// Returns 0 when the connection is taken and -1 when it is refused. Room is made first, then the
// request is put in the table, and only then are the handler and the idle timer set, since both
// callbacks need a request that websValid can find.
int websAccept(int sid, const std::string& address, int port, int listenSid) {
    if (hUsed(g_requests) >= g_settings.maxConnections && !Evict()) {
        return -1;
    }
    // The descriptors held back for pages come first: without them the oldest idle connections go,
    // and without one to shed the new connection is refused.
    while (!SocketReserveFill()) {
        if (!Evict(true)) {
            return -1;
        }
    }
    Request* wp = new (std::nothrow) Request;
    // The variable table is checked before the request gets a slot; a request whose table could
    // not be opened is deleted here without ever being visible to websValid. Deleting null is
    // harmless when the allocation itself failed.
    const int index = wp && wp->vars.IsOpen() ? hAddEntry(&g_requests, &g_requestMax, wp) : -1;
    if (index < 0) {
        delete wp;
        return -1;
    }
    wp->index = index;
    wp->serial = ++g_serial;
    wp->sid = sid;
    wp->listenSid = listenSid;
    wp->ipaddr = address.substr(0, 31);
    wp->ifaddr = SocketLocalAddress(sid);
    if (wp->ifaddr.empty()) {
        // From here on the request sits in the table, so a failure must release the slot as well
        // as the object.
        FreeRequest(wp);
        return -1;
    }
    wp->timeMark = Now();
    SocketCreateHandler(sid, kReadable, [wp](int, int mask) {
        if (!websValid(wp)) {
            return;
        }
        if (mask & kReadable) {
            websReadEvent(wp);
        }
        // Validity is tested again because websReadEvent may have finished and freed the request.
        // The routine is copied before the call, since it may end the request and so destroy the
        // stored function while it is running.
        if (websValid(wp) && (mask & kWritable) && wp->writeReady) {
            auto routine = wp->writeReady;
            routine(wp);
        }
    });
    wp->timeout = TimerSchedule(kIdleTimeoutMs, [wp](int id) { IdleTimeout(wp, id); });
    return 0;
}

bool websShedIdle() {
    return Evict(true);
}

// The one way out for a request while the server runs; a second call for a freed request returns
// at once. The order matters: held output has to enter the socket's queue before
// SocketCloseAfterFlush, the timer must be gone before its captured pointer dies, and FreeRequest
// comes last.
void websDone(Request* wp, int code) {
    if (!websValid(wp)) {
        return;
    }
    SocketDeleteHandler(wp->sid);
    (void)websReleaseHeld(wp); // the close sends what the socket took, or ends it
    if (wp->docfd != INVALID_HANDLE_VALUE) {
        CloseHandle(wp->docfd);
        wp->docfd = INVALID_HANDLE_VALUE;
    }
    TimerCancel(wp->timeout);
    wp->timeout = -1;
    // What is still queued goes out without holding the server: the socket layer sends it as the
    // browser takes it and closes the connection at the latest after the deadline.
    SocketCloseAfterFlush(wp->sid, kCloseDeadlineMs);
    FreeRequest(wp);
}

// Loops over everything the socket has ready, as a state machine: kBegin takes the request line,
// kHeader the header lines up to a blank one, then kPostClen reads a counted body or kPost2 reads
// lines until the sender closes. Each path that answers or hands the request on returns at once,
// because wp may be freed by then.
void websReadEvent(Request* wp) {
    wp->timeMark = Now();
    for (;;) {
        if (!websValid(wp)) {
            return;
        }
        std::string unit;
        int len;
        if (wp->state == kPostClen) {
            char chunk[256];
            // A counted body need not end in a line break, so it is read as raw bytes, and never
            // beyond what is still owed: with clen 300 the first read asks for 256 bytes, and
            // after a full read the next asks for 44.
            len = SocketRead(wp->sid, chunk, int(std::min<long long>(wp->clen, sizeof chunk)));
            if (len < 0 || (len == 0 && SocketEof(wp->sid))) {
                websDone(wp, 0);
                return;
            }
            if (len == 0) {
                return;
            }
            unit.assign(chunk, size_t(len));
        } else {
            len = SocketGets(wp->sid, unit);
            if (len == -2) {
                websError(wp, 413, "Request line too long");
                return;
            }
            if (len < 0) {
                // No complete line is there. At the end of input this completes a body without a
                // length, while an unfinished request line or header is dropped without an answer;
                // otherwise the next readable event continues in the same state.
                if (SocketEof(wp->sid)) {
                    if (wp->state == kPost2) {
                        websUrlHandlerRequest(wp);
                    } else {
                        websDone(wp, 0);
                    }
                }
                return;
            }
            // The added one stands for the line end that SocketGets leaves out of the unit. Blank
            // lines count too, so a sender cannot go on forever with empty lines before the
            // request line.
            wp->headerBytes += size_t(len) + 1;
            if (wp->state != kPost2 && (long long)wp->headerBytes > kHeaderBytesMax) {
                websError(wp, 413, "Request header too large");
                return;
            }
            if (len == 0) {
                if (wp->state != kHeader) {
                    continue; // blank lines before the request line
                }
                // The stored header lines are evaluated only now, and this sets the flags tested
                // below: kClen, kEmptyBody or neither decides how the body is read.
                if (const int refused = websParseRequest(wp)) {
                    websError(wp, refused, refused == 411 ? "Length required" : "Bad Content-Length");
                    return;
                }
                if (!(wp->flags & kPost)) {
                    if (!(wp->flags & kClen)) {
                        SocketInputDone(wp->sid); // a body sent with it is never read
                    }
                    websUrlHandlerRequest(wp);
                    return;
                }
                if (wp->flags & kEmptyBody) {
                    SocketInputDone(wp->sid);
                    websUrlHandlerRequest(wp);
                    return;
                }
                if (wp->flags & kClen) {
                    // Checked against the announced length before any of the body is read or
                    // stored. The kPost2 branch has no such number and checks its running total
                    // after each line.
                    if (wp->clen > g_settings.maxBody) {
                        websError(wp, 413, "Request body too large");
                        return;
                    }
                    wp->state = kPostClen;
                } else {
                    wp->state = kPost2;
                    wp->clen = 1;
                }
                continue;
            }
        }
        switch (wp->state) {
        case kBegin:
            if (websParseFirst(wp, unit) < 0) {
                return;
            }
            wp->state = kHeader;
            break;
        case kHeader:
            StoreHeaderLine(wp, unit);
            break;
        case kPostClen:
            JoinBody(wp, unit);
            wp->clen -= len;
            if (wp->clen <= 0) {
                SocketInputDone(wp->sid);
                websUrlHandlerRequest(wp);
                return;
            }
            break;
        case kPost2:
            // The total counts the text of the lines without their line ends.
            wp->bodyBytes += len;
            if (wp->bodyBytes > g_settings.maxBody) {
                websError(wp, 413, "Request body too large");
                return;
            }
            // Every line of the body counts: each joins what came before as further fields.
            if (!wp->query.empty()) {
                wp->query += "&";
            }
            wp->query += unit;
            wp->flags |= kPostData;
            continue;
        default:
            websError(wp, 404, "Bad state");
            return;
        }
    }
}

bool websUrlParse(const std::string& url, std::string& host, std::string& portText, std::string& path,
                  std::string& query, std::string& ext) {
    std::string rest = url;
    if (rest.compare(0, 7, "http://") == 0) {
        rest = rest.substr(7);
        const size_t end = rest.find_first_of(":/");
        host = rest.substr(0, end);
        rest = end == std::string::npos ? std::string() : rest.substr(end);
        if (!rest.empty() && rest[0] == ':') {
            const size_t slash = rest.find('/');
            // The count leaves out the colon: in ":8080/a" the slash is at 5, so four characters
            // from position 1 give "8080".
            portText = rest.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
            rest = slash == std::string::npos ? std::string() : rest.substr(slash);
        }
        if (rest.empty()) {
            rest = "/";
        }
    } else {
        host = "localhost";
        portText = std::to_string(g_portInUse);
    }
    const size_t q = rest.find('?');
    if (q != std::string::npos) {
        query = rest.substr(q + 1);
        rest.resize(q);
        const size_t hash = query.find('#');
        if (hash != std::string::npos) {
            query.resize(hash);
        }
    } else {
        query.clear();
        const size_t hash = rest.find('#');
        if (hash != std::string::npos) {
            rest.resize(hash);
        }
    }
    // Decoded before the extension is taken, so "/a%2Easp" is recognised as ".asp" just like
    // "/a.asp".
    path = UrlDecode(rest);
    // The extension: from the last "." when only "/" or "\" follow the name after it.
    ext = ".htm";
    // A dot in a directory name does not count: "/v1.2/page" yields the candidate ".2/page", which
    // holds a slash, and the default ".htm" stays. "/x.ASP/" loses its trailing slash and becomes
    // ".asp".
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos) {
        size_t end = path.size();
        while (end > dot && (path[end - 1] == '/' || path[end - 1] == '\\')) {
            --end;
        }
        const std::string candidate = path.substr(dot, end - dot);
        if (candidate.find_first_of("/\\") == std::string::npos) {
            ext = Lower(candidate);
        }
    }
    return true;
}

// Looks up the type by extension. A URL without an extension counts as ".htm" and so as text/html,
// while an unlisted extension, an empty URL or a missing table gives text/plain.
std::string websUrlType(const std::string& url) {
    std::string host, port, path, query, ext;
    if (url.empty() || !websUrlParse(url, host, port, path, query, ext)) {
        return "text/plain";
    }
    const sym_t* sp = g_mimeTable >= 0 ? symLookup(g_mimeTable, ext.c_str()) : nullptr;
    return sp ? sp->content.string : "text/plain";
}

// Takes the request line apart and fills in the request. On -1 the error answer has already gone
// through websError and wp is freed, so the caller must return without touching it.
int websParseFirst(Request* wp, const std::string& line) {
    size_t pos = 0;
    // Cuts the next word off at a separator and skips the blanks after it, leaving pos at the
    // following word. "GET  /a HTTP/1.0" gives "GET", "/a" and "HTTP/1.0" in three calls; at the
    // end of the line pos equals the line's size.
    auto token = [&](const char* separators) {
        const size_t start = pos;
        const size_t end = line.find_first_of(separators, start);
        std::string t = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        pos = end == std::string::npos ? line.size() : end + 1;
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) {
            ++pos;
        }
        return t;
    };
    const std::string method = token(" \t");
    if (method.empty()) {
        websError(wp, 400, "Bad HTTP request");
        return -1;
    }
    if (method == "POST") {
        wp->flags |= kPost;
    } else if (method == "HEAD") {
        wp->flags |= kHead;
    } else if (method != "GET") {
        websError(wp, 400, "Bad request type");
        return -1;
    }
    const std::string url = token(" \t\n");
    if (url.empty()) {
        websError(wp, 400, "Bad HTTP request");
        return -1;
    }
    const std::string version = pos < line.size() ? token(" \t\n") : std::string();
    std::string host, portText, path, query, ext;
    if (!websUrlParse(url, host, portText, path, query, ext)) {
        websError(wp, 400, "Bad URL format");
        return -1;
    }
    wp->url = url;
    wp->path = path;
    wp->query = query;
    wp->host = host;
    wp->protocol = "http";
    wp->protoVersion = version;
    // The port of the listening socket takes precedence; the port written in the URL is used only
    // when the socket cannot tell.
    wp->port = SocketPort(wp->listenSid);
    if (wp->port < 0) {
        wp->port = std::atoi(portText.c_str());
    }
    if (ext == ".asp") {
        wp->flags |= kAsp;
    }
    wp->type = websUrlType(url).substr(0, 63);
    // The header store must exist before the state becomes kHeader, since StoreHeaderLine ignores
    // lines when there is no buffer.
    if (!wp->header.buf && ringqOpen(&wp->header, kHeaderOpenSize, kHeaderGrowLimit) < 0) {
        websError(wp, 503, "Insufficient memory");
        return -1;
    }
    ringqFlush(&wp->header);
    return 0;
}

// The header store keeps what fits; the rest of the header text is dropped.
void StoreHeaderLine(Request* wp, const std::string& line) {
    ringq_t* rq = &wp->header;
    if (!rq->buf) {
        return;
    }
    // The separator goes in front of every line but the first; ForEachHeader splits the text at
    // these newlines again.
    if (ringqLen(rq) > 0 && ringqPutc(rq, '\n') < 0) {
        return;
    }
    ringqPutBlk(rq, reinterpret_cast<const unsigned char*>(line.data()), int(line.size()));
    ringqAddNull(rq);
}

namespace {

// Calls `field` with each header line's name in lower case and its value.
template <class Field> void ForEachHeader(const std::string& header, Field field) {
    size_t start = 0;
    while (start <= header.size()) {
        size_t end = header.find('\n', start);
        if (end == std::string::npos) {
            end = header.size();
        }
        const std::string line = header.substr(start, end - start);
        start = end + 1;
        // A name ends at a colon or a blank, whichever comes first. "Host: abc" gives "host" and
        // "abc"; a line with a name alone gives an empty value, and a line that starts with a
        // separator is skipped.
        const size_t keyEnd = line.find_first_of(": \t");
        const std::string key = Lower(line.substr(0, keyEnd));
        if (key.empty()) {
            continue;
        }
        size_t v = keyEnd == std::string::npos ? line.size() : keyEnd + 1;
        while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) {
            ++v;
        }
        field(key, line.substr(v));
    }
}

long long ContentLength(const std::string& value) {
    return std::strtoll(value.c_str(), nullptr, 10);
}

// The request line's and the header's variables, read-only: REQUEST_METHOD, "HTTP_" and each
// header name in capitals with "_" for "-", and CONTENT_LENGTH and CONTENT_TYPE.
void SetHeaderVars(Request* wp) {
    websSetVar(wp, "REQUEST_METHOD",
               (wp->flags & kPost)   ? "POST"
               : (wp->flags & kHead) ? "HEAD"
                                     : "GET",
               true);
    // Defined as empty first, so pages find the variable even without such a header. A real
    // Authorization header replaces it below, because websSetVar overwrites read-only variables
    // too.
    websSetVar(wp, "HTTP_AUTHORIZATION", "", true);
    ForEachHeader(wp->headerText, [wp](const std::string& key, const std::string& value) {
        std::string name = "HTTP_";
        for (char c : key) {
            name += c == '-' ? '_' : char(std::toupper(static_cast<unsigned char>(c)));
        }
        websSetVar(wp, name, value, true);
        if (key == "content-length" && ContentLength(value) >= 1) {
            websSetVar(wp, "CONTENT_LENGTH", value, true);
        } else if (key == "content-type") {
            websSetVar(wp, "CONTENT_TYPE", value, true);
        }
    });
}

} // namespace

// Moves the stored header lines into wp->headerText, which SetHeaderVars reads again later, and
// sets the flags that steer the body. Returns 0, or the status with which websReadEvent refuses
// the request.
int websParseRequest(Request* wp) {
    std::string& header = wp->headerText;
    header.assign(size_t(ringqLen(&wp->header)), '\0');
    header.resize(size_t(
        ringqGetBlk(&wp->header, reinterpret_cast<unsigned char*>(header.data()), int(header.size()))));
    std::string length; // the first "Content-Length" value
    int refused = 0;
    ForEachHeader(header, [wp, &length, &refused](const std::string& key, const std::string& value) {
        if (key == "user-agent") {
            wp->userAgent = value;
        } else if (key == "content-length") {
            // Digits only, and every copy of the header the same: a body whose end is unclear would
            // leave the request waiting for bytes that never come.
            std::string digits = value;
            while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) {
                digits.pop_back();
            }
            // At most 18 digits keeps the number within 64 bits. Copies are compared as text: "5"
            // twice passes, while "5" and "05" are refused although they are equal as numbers.
            if (digits.empty() || digits.size() > 18 ||
                digits.find_first_not_of("0123456789") != std::string::npos ||
                (!length.empty() && digits != length)) {
                refused = 400;
                return;
            }
            length = digits;
            const long long bytes = ContentLength(digits);
            if (bytes >= 1) {
                wp->clen = bytes;
                wp->flags |= kClen;
            } else {
                wp->flags |= kEmptyBody; // no body follows: nothing to wait for
            }
        } else if (key == "transfer-encoding") {
            wp->flags |= kCoded;
        } else if (key == "cookie") {
            wp->cookie = value;
            wp->flags |= kCookie;
        }
    });
    if (refused == 0 && (wp->flags & kCoded) && (wp->flags & kPost)) {
        refused = 411; // a coded (chunked) body is not read: its length must be given
    }
    return refused;
}

bool websSetVar(Request* wp, const std::string& name, const std::string& value, bool readOnly) {
    return wp->vars.Set(name, value, readOnly);
}

std::string websGetVar(Request* wp, const std::string& name, const std::string& def) {
    const char* value = wp->vars.Find(name);
    return value ? value : def;
}

bool websTestVar(Request* wp, const std::string& name) {
    return wp->vars.Find(name) != nullptr;
}

// Sets the server's own variables before the fields are split, so that the read-only test below
// protects them from query and form input.
void websSetEnv(Request* wp) {
    SetHeaderVars(wp);
    websSetVar(wp, "QUERY_STRING", UrlDecode(wp->query), true);
    websSetVar(wp, "GATEWAY_INTERFACE", "CGI/1.1", true);
    websSetVar(wp, "SERVER_HOST", g_hostName, true);
    websSetVar(wp, "SERVER_NAME", g_hostName, true);
    websSetVar(wp, "SERVER_URL", g_hostUrl, true);
    websSetVar(wp, "REMOTE_HOST", wp->ipaddr, true);
    websSetVar(wp, "REMOTE_ADDR", wp->ipaddr, true);
    websSetVar(wp, "PATH_INFO", wp->path, true);
    websSetVar(wp, "SERVER_PORT", std::to_string(g_portInUse), true);
    websSetVar(wp, "SERVER_ADDR", wp->ifaddr, true);
    websSetVar(wp, "SERVER_SOFTWARE", std::string(kServerName) + "/" + kServerVersion, true);
    websSetVar(wp, "SERVER_PROTOCOL", wp->protoVersion, true);
    // Each field of the raw query and form text is decoded once, after splitting, so an encoded
    // "&" or "=" stays inside its value.
    size_t start = 0;
    const std::string& q = wp->query;
    while (start <= q.size()) {
        size_t end = q.find('&', start);
        if (end == std::string::npos) {
            end = q.size();
        }
        const std::string piece = q.substr(start, end - start);
        start = end + 1;
        const size_t eq = piece.find('=');
        const std::string name = UrlDecode(piece.substr(0, eq));
        const std::string value = eq == std::string::npos ? std::string() : UrlDecode(piece.substr(eq + 1));
        if (name.empty() || ServerVariable(name)) {
            continue;
        }
        bool readOnly = false;
        const char* old = wp->vars.Find(name, &readOnly);
        if (readOnly) {
            continue;
        }
        // A repeated field is joined to its earlier value by a space: "a=1&a=2" leaves "1 2" in a.
        websSetVar(wp, name, old ? Format(256, "%s %s", old, value.c_str()) : value);
    }
}

// Sends the head kept back with the page, so the cookie can still be chosen at this late point; a
// renewed cookie goes before the page's own. The blank line ending the head is added here.
// Clearing kHeld first makes a second call return 0 and lets later writes go straight to the
// socket.
int websReleaseHeld(Request* wp) {
    if (!(wp->flags & kHeld)) {
        return 0;
    }
    wp->flags &= ~kHeld;
    std::string answer = std::move(wp->heldHead);
    const std::string& cookie = wp->renewedCookie.empty() ? wp->pageCookie : wp->renewedCookie;
    if (!cookie.empty()) {
        answer += "Set-Cookie: " + cookie + ";path=/;HttpOnly\r\n";
    }
    answer += "\r\n";
    answer += wp->held;
    wp->held.clear();
    wp->held.shrink_to_fit();
    return SocketWriteAll(wp->sid, answer.data(), int(answer.size()));
}

// While the answer is held, data only gathers in memory. Once it exceeds kHeldLimit, everything so
// far, this block included, is released and the following blocks go to the socket. Returns count,
// or -1 when the request is gone or the socket fails.
int websWriteBlock(Request* wp, const char* data, int count) {
    if (websValid(wp) && (wp->flags & kHeld)) {
        wp->held.append(data, size_t(count));
        if (wp->held.size() <= kHeldLimit) {
            return count;
        }
        return websReleaseHeld(wp) < 0 ? -1 : count;
    }
    if (!websValid(wp) || SocketWriteAll(wp->sid, data, count) < 0) {
        return -1;
    }
    // Small pieces gather into one send; the end of the request sends the rest.
    if (SocketOutputSpace(wp->sid) == 0 && SocketFlush(wp->sid) < 0) {
        return -1;
    }
    return count;
}

int websWrite(Request* wp, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(1000, format, args);
    va_end(args);
    return websWriteBlock(wp, text.data(), int(text.size()));
}

// Returns what SocketWrite reports, which the caller must compare with count before moving on, or
// -1 when the flush fails.
int websWriteDataNonBlock(Request* wp, const char* data, int count) {
    const int n = SocketWrite(wp->sid, data, count);
    if (n >= 0 && SocketFlush(wp->sid) < 0) {
        return -1;
    }
    return n;
}

// Writes a complete answer and ends the request, so wp is gone on return. The head is written only
// once, guarded by kHeaderDone; a HEAD request gets no message body.
void websResponse(Request* wp, int code, const std::string& message, const char* redirect) {
    if (!(wp->flags & kHeaderDone)) {
        wp->flags |= kHeaderDone;
        // One request per connection, closed after the answer: every status line says HTTP/1.0.
        std::string head = Format(1000, "HTTP/1.0 %d %s\r\n", code, websErrorMsg(code));
        head += Format(1000, "Server: %s\r\n", kServerName);
        head += Format(1000, "Date: %s\r\n", DateText(nullptr).c_str());
        head += "Pragma: no-cache\r\nCache-Control: no-cache\r\n";
        head += "Content-Type: text/html\r\n";
        if (redirect) {
            head += Format(4096, "Location: %s\r\n", redirect);
        }
        head += "\r\n";
        websWriteBlock(wp, head.data(), int(head.size()));
    }
    if (!(wp->flags & kHead) && !message.empty()) {
        const std::string body = message + "\r\n";
        websWriteBlock(wp, body.data(), int(body.size()));
    }
    websDone(wp, code);
}

void websRedirect(Request* wp, const std::string& target) {
    // The browser is sent to a path on this server: the Host header never chooses where it goes.
    std::string location = target;
    if (location.find("http://") == std::string::npos) {
        std::string path = location;
        if (!path.empty() && path[0] == '/') {
            path.erase(0, 1);
        }
        location = "/" + UrlEncodePath(path);
    }
    // The body places the address inside an href attribute, so it needs HTML escaping there; the
    // Location header takes the unescaped form.
    const std::string escaped = HtmlEscape(location);
    const std::string body =
        Format(4096,
               "<html><head></head><body>\r\n\t\tThis document has moved to a new <a "
               "href=\"%s\">location</a>.\r\n\t\tPlease update your documents to reflect "
               "the new location.\r\n\t\t</body></html>\r\n",
               escaped.c_str());
    websResponse(wp, 302, body, location.c_str());
}

// The message is escaped after formatting, so text inserted through the arguments cannot become
// markup. Like websResponse it ends the request, and callers return right after it.
void websError(Request* wp, int code, const char* format, ...) {
    wp->url = HtmlEscape(wp->url);
    va_list args;
    va_start(args, format);
    const std::string message = HtmlEscape(FormatV(1000, format, args));
    va_end(args);
    const std::string page =
        Format(1000,
               "<html><head><title>Document Error: %s</title></head>\r\n\t\t<body><h2>Access "
               "Error: %s</h2>\r\n\t\t<p>%s</p></body></html>\r\n",
               websErrorMsg(code), websErrorMsg(code), message.c_str());
    websResponse(wp, code, page, nullptr);
}

void websSetRequestWritten(Request* wp, long long n) {
    wp->written = n;
}

void websSetWriteReady(Request* wp, std::function<void(Request*)> routine) {
    wp->writeReady = std::move(routine);
    SocketCreateHandler(wp->sid, kWritable, [wp](int, int mask) {
        if (websValid(wp) && (mask & kWritable) && wp->writeReady) {
            // Copied for the same reason as in websAccept: the routine may call websDone, which
            // deletes the request along with its writeReady.
            auto routine = wp->writeReady;
            routine(wp);
        }
    });
}

} // namespace webs
