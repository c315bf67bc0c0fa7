// Module state and routines shared by the web server's source files. Everything here runs on the
// server's one thread.
#pragma once

#include "netsvc/Http/webs.h"
#include "platform/win32/winsock.h"
#include "sym.h"
#include "webs_memory.h"

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace webs {

// ---- misc: formatting, escaping, decoding ----

// printf-style text bounded as the server's formatter bounds it: at most 64 x (limit / 64) - 1
// characters (959 for 1,000, 255 for 256, 4,095 for 4,096; 63 for limits up to 64). "%n" is not
// supported: a format holding it gives the empty text.
std::string Format(int limit, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string FormatV(int limit, const char* format, va_list args);
std::string HtmlEscape(const std::string& text); // & < > " '
// "+" becomes a space, "%" and two hex digits that byte; other "%" stay.
std::string UrlDecode(const std::string& text);
// Percent-encodes everything outside unreserved characters and "/".
std::string UrlEncodePath(const std::string& text);
std::string DateText(const time_t* when); // HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"); now when null
time_t Now();
std::string Lower(std::string text);
int CaselessCompare(const char* a, const char* b);

// ---- timers (websuemf) ----
using TimerRoutine = std::function<void(int id)>;
int TimerSchedule(int delayMs, TimerRoutine routine); // -> id or -1
void TimerReschedule(int id, int delayMs);
void TimerCancel(int id);
void TimerRunOne(); // runs at most one due event
void TimerCloseAll();

// ---- socket layer (sock, sockGen) ----
enum SocketEvent { kReadable = 0x2, kWritable = 0x4, kException = 0x8 };
enum SocketFlag { kSocketBlock = 0x1, kSocketListening = 0x2 };
using AcceptRoutine = std::function<int(int sid, const std::string& address, int port, int listenSid)>;
using EventRoutine = std::function<void(int sid, int mask)>;

int SocketOpenTable();
void SocketCloseTable();
// Listens on the address (empty = any) and port; non-blocking; -> socket id or -1.
int SocketOpenServer(const std::string& address, int port, AcceptRoutine accept, int flags);
void SocketCloseConnection(int sid);
void SocketAbortConnection(int sid); // reset: the descriptor goes at once
// Stops events for the socket, sends what is queued within the deadline, then closes it.
void SocketCloseAfterFlush(int sid, int deadlineMs);
bool SocketValid(int sid);
// The owner read the whole request: when nothing more arrived, the close needs no lingering.
void SocketInputDone(int sid);
void SocketCreateHandler(int sid, int mask, EventRoutine routine);
void SocketDeleteHandler(int sid);
void SocketSetMask(int sid, int mask);
[[nodiscard]] int SocketRead(int sid, char* buffer, int count); // bytes, 0 nothing/eof, -1 error
int SocketGets(int sid, std::string& line);                     // length, -1 no line yet, -2 too long / error
[[nodiscard]] int SocketWrite(int sid, const char* data,
                              int count); // bytes taken into the output buffer, -1 error
// Queues all of the bytes (up to the large output limit); -1 when they do not fit or on error.
[[nodiscard]] int SocketWriteAll(int sid, const char* data, int count);
[[nodiscard]] int SocketFlush(int sid);
bool SocketEof(int sid);
bool SocketPendingLine(int sid); // part of a line arrived without its end
// Descriptors held back from connections, for the pages to open when the process's descriptors
// ran out. Fill tops the reserve up (false: the descriptors ran out, shed a connection); Take gives
// one back (false: none was left).
constexpr int kDescriptorReserve = 4;
[[nodiscard]] bool SocketReserveFill();
[[nodiscard]] bool SocketReserveTake();
int SocketInputBuffered(int sid);
int SocketOutputSpace(int sid);
int SocketPort(int sid);
std::string SocketLocalAddress(int sid);
bool SocketReady(); // an event is pending on some socket
int SocketSelect(int waitMs);
void SocketProcess();
int SocketCount(); // live connections and listeners
// Sizes, kept small: a request is read line by line and files are streamed.
constexpr int kLineMax = 8192;
constexpr int kOutputSpace = 65536;       // what a streaming write may fill
constexpr int kOutputLimit = 1024 * 1024; // what a page's output may queue at most

// ---- requests (webs) ----
enum RequestFlag : uint32_t {
    kPost = 0x1,
    kHead = 0x2,
    kAsp = 0x4,
    kClen = 0x8,
    kPostData = 0x10,
    kCookie = 0x20,
    kHeaderDone = 0x40,
    kFinished = 0x80,
    kEmptyBody = 0x100, // "Content-Length: 0": the body is complete with the header
    kCoded = 0x200,     // a "Transfer-Encoding" header
    kHeld = 0x400,      // a script page's answer is held until it ends (heldHead, held)
};
enum RequestState { kBegin, kHeader, kPostClen, kPost2, kProcessing };

struct Request {
    Request() = default;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    ~Request() { ringqClose(&header); }

    ringq_t header;         // header lines joined by "\n"; opened with the request line, bounded (kHeader*)
    std::string headerText; // the header lines once the header ended
    size_t headerBytes = 0;
    VarTable vars;
    time_t timeMark = 0;
    int timeout = -1;
    std::string ipaddr, ifaddr, type;
    std::string dir, path, url, host, lpath, query, cookie, userAgent, protocol, protoVersion;
    int sid = -1, listenSid = -1, port = 0;
    int state = kBegin;
    uint32_t flags = 0;
    long long clen = 0;
    long long bodyBytes = 0;
    int index = -1;
    uint64_t serial = 0; // accept order
    HANDLE docfd = INVALID_HANDLE_VALUE;
    std::shared_ptr<const std::string> content; // a small file's bytes, held in memory instead of docfd
    long long numbytes = 0, written = 0;
    FILETIME modified{};
    std::function<void(Request*)> writeReady;
    // A script page's header lines (without the blank line) and what the page wrote, held so that a
    // login on the page can still give the browser its session's new cookie (renewedCookie).
    std::string heldHead, held, renewedCookie;
    // The cookie of the slot a script page was given because the browser's named none (sent with
    // the held answer unless a login renews it): a login on the page goes on in that slot when page
    // loads took the one its login page gave.
    std::string pageCookie;
};
// A script page that writes more than this before it ends sends what it holds and the rest as it
// comes (a login after that point cannot renew its cookie and is refused).
constexpr size_t kHeldLimit = 64 * 1024;
// Sends a held answer's header (with the renewed cookie) and what the page wrote so far; the rest
// goes out as it is written. Negative when the socket refused it.
int websReleaseHeld(Request* wp);
// The header store starts at 1,024 bytes and grows to 2,048 and then 6,144, which holds 6,143
// bytes of header text; what does not fit is dropped.
constexpr int kHeaderOpenSize = 512;
constexpr int kHeaderGrowLimit = 5120;
constexpr int kHeaderCapacity = 6143;

// The request table: a handle list of the server's pool, and one more than its highest slot in use.
extern void** g_requests;
extern int g_requestMax;
inline Request* RequestAt(int index) {
    return index >= 0 && index < g_requestMax ? static_cast<Request*>(g_requests[index]) : nullptr;
}
extern Settings g_settings;

bool websValid(Request* wp);
void websDone(Request* wp, int code);
// Ends the oldest connection whose request is still being read; false when there is none.
bool websShedIdle();
int websOpenServer(int port, int retries);
void websCloseServer();
int websAccept(int sid, const std::string& address, int port, int listenSid);
void websReadEvent(Request* wp);
int websParseFirst(Request* wp, const std::string& line);
// Takes the header's fields the server acts on; their variables wait for websSetEnv.
// The header's fields into the request; 0, or the status that refuses it (400, 411).
[[nodiscard]] int websParseRequest(Request* wp);
void StoreHeaderLine(Request* wp, const std::string& line); // appends to the header store
// The variables a script page reads: the header's, the server's, the query's and the form's.
void websSetEnv(Request* wp);
// False when the variable could not be stored (the pool is exhausted).
bool websSetVar(Request* wp, const std::string& name, const std::string& value, bool readOnly = false);
std::string websGetVar(Request* wp, const std::string& name, const std::string& def);
bool websTestVar(Request* wp, const std::string& name);
int websWriteBlock(Request* wp, const char* data, int count);
int websWrite(Request* wp, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[nodiscard]] int websWriteDataNonBlock(Request* wp, const char* data, int count);
void websResponse(Request* wp, int code, const std::string& message, const char* redirect);
void websRedirect(Request* wp, const std::string& target);
void websError(Request* wp, int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
const char* websErrorMsg(int code);
void websSetRequestWritten(Request* wp, long long n);
void websSetWriteReady(Request* wp, std::function<void(Request*)> routine);
std::string websUrlType(const std::string& url);
bool websUrlParse(const std::string& url, std::string& host, std::string& portText, std::string& path,
                  std::string& query, std::string& ext);
const std::string& websHostUrl();
int websPortInUse();
void websSetHostUrl(const std::string& hostName, const std::string& address);
extern std::string g_hostName;

// ---- URL handlers and files (handler, default, page) ----
using UrlHandlerRoutine =
    std::function<int(Request* wp, const std::string& prefix, const std::string& dir, int arg,
                      const std::string& url, const std::string& path, const std::string& query)>;
enum UrlHandlerFlag { kHandlerFirst = 0x1, kHandlerLast = 0x2 };
int websUrlHandlerOpen();
void websUrlHandlerClose();
int websUrlHandlerDefine(const std::string& prefix, const std::string& dir, int arg,
                         UrlHandlerRoutine routine, int flags);
int websUrlHandlerRequest(Request* wp);
int websDefaultHandler(Request* wp, const std::string& prefix, const std::string& dir, int arg,
                       const std::string& url, const std::string& path, const std::string& query);
int websHomePageHandler(Request* wp, const std::string& prefix, const std::string& dir, int arg,
                        const std::string& url, const std::string& path, const std::string& query);
void websSetDefaultPage(const std::string& page);
void websSetDefaultDir(const std::string& dir);
const std::string& websGetDefaultDir();
// Maps the decoded URL path onto the web root; false when it is refused. `code` and `message`
// tell the answer.
bool websValidateUrl(Request* wp, const std::string& path, int& code, const char*& message);

// ---- script pages (asp) ----
using AspProcedure = std::function<int(int eid, Request* wp, std::vector<std::string>& argv)>;
int websAspOpen();
void websAspClose();
int websAspDefine(const std::string& name, AspProcedure routine);
[[nodiscard]] int websAspRequest(Request* wp, const std::string& lpath);

// ---- sessions and procedures (httpd) ----
constexpr int kSessionSlots = 32;
constexpr int kSessionLifetime = 120;
constexpr int kUnconfirmedPerClient = 4; // slots one address holds before it logs in
// Logged-in sessions: one account holds at most kSessionsPerAccount, the operators' accounts at one
// address kSessionsPerAddress; kAdminRoom places are left to administrators, and kPageRoom to page
// loads, which so always find a slot to log in from.
constexpr int kSessionsPerAccount = 8;
constexpr int kSessionsPerAddress = 16;
constexpr int kAdminRoom = 4;
constexpr int kPageRoom = 4;
constexpr const char* kCookieName = "_vykwebSessionId";
struct WebSession {
    int32_t loggedIn = 0;
    int32_t number = 0;
    int32_t lastAccess = 0;
    char cookie[100] = {};
    char second[32] = {}; // the password field: never kept, never shown
    char third[128] = {};
    char first[32] = {};
    // Not part of the record: who asked for the slot, and the account a login gave it.
    char client[32] = {};
    int32_t account = -1;
    int32_t administrator = 0;
};
extern WebSession g_sessions[kSessionSlots];
void SessionsReset();
int SessionFind(const std::string& cookieHeader, int* index); // 0, 10 or 20
int SessionCreate(const std::string& cookie, const std::string& client, time_t now);
int SessionRefresh(const std::string& cookieHeader, time_t now); // 0, or 20 when no slot matches
// Logs the slot in for the account: where a share is full the account's own least recently used
// session ends (one at the slot's address first; for an administrator beyond the whole, another
// administrator's). 0, or 10 when the login finds no room (nothing changed then).
int SessionLogIn(int slot, const LoginAccount& account, time_t now);
std::string NewSessionCookie();                           // "_vykwebSessionId=<32 hex digits>"
std::string CookieValue(const std::string& cookieHeader); // the session cookie's "name=value" or ""
void RegisterProcedures();

// The pieces of WebServerMain: start-up, one pass of the loop (wait at most `waitMs` for an
// event), shut-down.
int ServerOpen(int port, const char* root, const char* defaultPage);
void ServerPass(int waitMs);
void ServerClose();

} // namespace webs

// ---- the script interpreter (ejlex, ejparse) ----
namespace ej {

using Procedure = std::function<int(int eid, void* user, std::vector<std::string>& argv)>;

// The script procedures: a symbol table of 127 buckets from name to the routine's number.
class ProcedureTable : public webs::SymTable {
public:
    ProcedureTable() : SymTable(128) {}
    // Defines or replaces a procedure; false when the table is not open or the pool is exhausted.
    bool Define(const std::string& name, Procedure routine);
    // The routine, held so that it outlives a redefinition during its call; null when not defined.
    std::shared_ptr<const Procedure> Find(const std::string& name) const;

private:
    std::vector<std::shared_ptr<const Procedure>> routines_;
};

// With null tables the engine makes its own. -1 when the pool is exhausted.
int OpenEngine(webs::VarTable* globals, ProcedureTable* procedures);
void CloseEngine(int eid);
// Runs the script in a new block table; the result text, or nothing with the error in `error`.
std::optional<std::string> Eval(int eid, const std::string& script, std::string* error);
// The same for a script whose tokens are remembered across runs (a page held in memory).
class TokenMemo;
std::optional<std::string> Eval(int eid, TokenMemo& script, std::string* error);
void SetUserHandle(int eid, void* user);
void SetResult(int eid, const std::string& text);
void SetStepBudget(int eid, long budget);
int GetVar(int eid, const std::string& name, std::string* value);
// "%s" and "%d" targets from the argument texts; -> number of targets filled.
int Args(const std::vector<std::string>& argv, const char* format, ...);

} // namespace ej
