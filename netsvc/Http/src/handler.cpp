// URL handlers and file serving: the dispatch by URL prefix, the home handler, the mapping of a
// URL path onto the web root and the streaming of files.
#include "webs_internal.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace webs {

namespace {

struct UrlHandler {
    UrlHandlerRoutine routine;
    std::string dir;
    std::string prefix;
    int arg = 0;
    int flags = 0;
};

std::vector<UrlHandler> g_handlers;
int g_handlerOpens = 0;
std::string g_defaultPage;
std::string g_defaultDir;
std::string g_rootReal; // the web root with every link resolved

// Small files served lately, by the path under the web root that a URL names: where the file
// really lies and its bytes. Every request looks at the file again (its size and times), so a
// changed, replaced or removed file, or a link that now leads elsewhere, is opened and checked
// afresh; what has not changed is served without opening it.
struct CachedFile {
    std::string real;
    FILETIME written{}, changed{};
    ULONGLONG size = 0;
    std::shared_ptr<const std::string> content;
};
std::unordered_map<std::string, CachedFile> g_files;
size_t g_filesBytes = 0;
constexpr ULONGLONG kCachedFileMax = 64 * 1024;
constexpr size_t kCachedBytesMax = 4 * 1024 * 1024;
constexpr int64_t kSettledSeconds = 2;

void ForgetFiles() {
    g_files.clear();
    g_filesBytes = 0;
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// The cached file when the file at `local` is still the one it was read from.
const CachedFile* FindCached(const std::string& local) {
    const auto it = g_files.find(local);
    if (it == g_files.end()) {
        return nullptr;
    }
    WIN32_FILE_ATTRIBUTE_DATA now{};
    const CachedFile& f = it->second;
    if (!GetFileAttributesEx(local.c_str(), GetFileExInfoStandard, &now) ||
        (now.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (ULONGLONG(now.nFileSizeHigh) << 32 | now.nFileSizeLow) != f.size ||
        !SameTime(now.ftLastWriteTime, f.written) || !SameTime(now.ftCreationTime, f.changed)) {
        g_filesBytes -= f.content->size();
        g_files.erase(it);
        return nullptr;
    }
    return &f;
}

// Reads a small file that was just checked into memory; its content, or null when it is too large
// or cannot be read whole (it is then streamed from its handle).
std::shared_ptr<const std::string> CacheFile(const std::string& local, const std::string& real, HANDLE file,
                                             const BY_HANDLE_FILE_INFORMATION& info) {
    const ULONGLONG size = ULONGLONG(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    // File times advance in coarse steps: a file changed a moment ago could change again without
    // its times moving, so only files left alone for a few seconds are held.
    const int64_t touched =
        std::max(win32::FileTimeToTime(info.ftLastWriteTime), win32::FileTimeToTime(info.ftCreationTime));
    if (size > kCachedFileMax || touched + kSettledSeconds > int64_t(Now())) {
        return nullptr;
    }
    auto content = std::make_shared<std::string>(size_t(size), '\0');
    DWORD got = 0;
    if (!ReadFile(file, content->data(), DWORD(size), &got, nullptr) || got != size) {
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        return nullptr;
    }
    if (g_filesBytes + size > kCachedBytesMax) {
        ForgetFiles(); // bounded: start over rather than track what was used last
    }
    if (const auto old = g_files.find(local); old != g_files.end()) {
        g_filesBytes -= old->second.content->size();
    }
    g_files[local] = CachedFile{real, info.ftLastWriteTime, info.ftCreationTime, size, content};
    g_filesBytes += size_t(size);
    return content;
}

// Of two prefixes the greater comes first, and of equal beginnings the longer.
bool Before(const UrlHandler& a, const UrlHandler& b) {
    const size_t n = std::min(a.prefix.size(), b.prefix.size());
    const int c = a.prefix.compare(0, n, b.prefix, 0, n);
    return c != 0 ? c > 0 : a.prefix.size() > b.prefix.size();
}

std::string Collapse(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '/' && !out.empty() && out.back() == '/') {
            continue;
        }
        out += c;
    }
    return out;
}

// Opens a file or folder and names it with every link resolved; the handle stays open when
// `keep` is given (and the path is not a folder).
// The resolved path of a file or folder; empty when it cannot be opened (`starved`: for want of
// descriptors or memory).
std::string RealPath(const std::string& path, bool* directory, HANDLE* keep = nullptr,
                     BY_HANDLE_FILE_INFORMATION* info = nullptr, bool* starved = nullptr) {
    const auto open = [&path] {
        return CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    };
    HANDLE h = open();
    // Out of descriptors: a reserved one, else the oldest idle connection's, serves the page.
    while (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_TOO_MANY_OPEN_FILES &&
           (SocketReserveTake() || websShedIdle())) {
        h = open();
    }
    if (h == INVALID_HANDLE_VALUE) {
        if (starved) {
            *starved =
                GetLastError() == ERROR_TOO_MANY_OPEN_FILES || GetLastError() == ERROR_NOT_ENOUGH_MEMORY;
        }
        return {};
    }
    char buffer[4096];
    BY_HANDLE_FILE_INFORMATION local{};
    BY_HANDLE_FILE_INFORMATION& i = info ? *info : local;
    const DWORD n = GetFinalPathNameByHandle(h, buffer, sizeof buffer, FILE_NAME_NORMALIZED);
    if (n == 0 || n >= sizeof buffer || !GetFileInformationByHandle(h, &i)) {
        CloseHandle(h);
        return {};
    }
    *directory = (i.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (keep && !*directory) {
        *keep = h;
    } else {
        CloseHandle(h);
    }
    return std::string(buffer, n);
}

void WriteFileData(Request* wp) {
    wp->timeMark = Now();
    char buffer[16384];
    bool failed = false;
    for (;;) {
        if (SocketOutputSpace(wp->sid) <= 0) {
            break;
        }
        // No more than the announced length: the answer ends there even if the file grew.
        DWORD got = 0;
        const DWORD want = DWORD(std::min<long long>(std::min<int>(sizeof buffer, SocketOutputSpace(wp->sid)),
                                                     wp->numbytes - wp->written));
        if (want == 0 || !ReadFile(wp->docfd, buffer, want, &got, nullptr) || got == 0) {
            wp->written = wp->numbytes;
            break;
        }
        const int taken = websWriteDataNonBlock(wp, buffer, int(got));
        if (taken < 0) {
            failed = true;
            break;
        }
        wp->written += taken;
        if (DWORD(taken) < got) {
            SetFilePointer(wp->docfd, -LONG(got - DWORD(taken)), nullptr, FILE_CURRENT);
            break;
        }
    }
    if (failed || wp->written >= wp->numbytes) {
        websDone(wp, 200);
    }
}

// The file that a URL names was found under the root: what the request keeps of it.
bool Validated(Request* wp, const std::string& real, bool directory) {
    wp->lpath = real;
    websSetVar(wp, "PATH_TRANSLATED", real, true);
    // Whether the file is a script page follows from the name of the file itself.
    const size_t slash = real.rfind('/');
    const std::string name = real.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (!directory && dot != std::string::npos && Lower(name.substr(dot)) == ".asp") {
        wp->flags |= kAsp;
        wp->type = "text/html";
    } else {
        wp->flags &= ~uint32_t(kAsp);
    }
    return true;
}

} // namespace

int websUrlHandlerOpen() {
    if (g_handlerOpens++ == 0) {
        websAspOpen();
        g_handlers.clear();
    }
    return 0;
}

void websUrlHandlerClose() {
    if (g_handlerOpens == 0 || --g_handlerOpens > 0) {
        return;
    }
    websAspClose();
    g_handlers.clear();
    g_defaultPage.clear();
    g_defaultDir.clear();
    g_rootReal.clear();
    ForgetFiles();
}

int websUrlHandlerDefine(const std::string& prefix, const std::string& dir, int arg,
                         UrlHandlerRoutine routine, int flags) {
    g_handlers.push_back(UrlHandler{std::move(routine), dir, prefix, arg, flags});
    std::stable_sort(g_handlers.begin(), g_handlers.end(), [](const UrlHandler& a, const UrlHandler& b) {
        const bool aFirst = a.flags & kHandlerFirst, bFirst = b.flags & kHandlerFirst;
        const bool aLast = a.flags & kHandlerLast, bLast = b.flags & kHandlerLast;
        if (aFirst != bFirst) {
            return aFirst;
        }
        if (aLast != bLast) {
            return bLast;
        }
        return Before(a, b);
    });
    return 0;
}

void websSetDefaultPage(const std::string& page) {
    g_defaultPage = page;
}

void websSetDefaultDir(const std::string& dir) {
    g_defaultDir = dir;
    bool directory = false;
    g_rootReal = RealPath(dir, &directory);
    ForgetFiles(); // they were checked against the old root
}

const std::string& websGetDefaultDir() {
    return g_defaultDir;
}

int websUrlHandlerRequest(Request* wp) {
    SocketDeleteHandler(wp->sid);
    if (wp->path.empty() || wp->path[0] != '/' || wp->path.find('\\') != std::string::npos) {
        websError(wp, 400, "Bad request");
        return 1;
    }
    wp->state = kProcessing;
    wp->dir = g_defaultDir;
    wp->path = Collapse(wp->path);
    wp->url = Collapse(wp->url);
    for (const UrlHandler& h : std::vector<UrlHandler>(g_handlers)) {
        if (!h.routine || wp->path.compare(0, h.prefix.size(), h.prefix) != 0) {
            continue;
        }
        if (h.routine(wp, h.prefix, h.dir, h.arg, wp->url, wp->path, wp->query)) {
            return 1;
        }
        if (!websValid(wp)) {
            return 1; // "webs: handler %s called websDone, but didn't return 1"
        }
    }
    websError(wp, 200, "No handler for this URL");
    return 0;
}

int websHomePageHandler(Request* wp, const std::string&, const std::string&, int, const std::string& url,
                        const std::string&, const std::string&) {
    if (url.empty() || url == "/") {
        websRedirect(wp, g_defaultPage);
        return 1;
    }
    return 0;
}

bool websValidateUrl(Request* wp, const std::string& path, int& code, const char*& message) {
    code = 400;
    message = "Bad request";
    if (wp->dir.empty() || g_rootReal.empty()) {
        code = 500;
        message = "Invalid URL";
        return false;
    }
    // The path was decoded once when the request line was parsed; it is not decoded again.
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string segment = path.substr(start, end - start);
        start = end + 1;
        if (segment.empty()) {
            continue;
        }
        if (segment == "." || segment == "..") {
            return false;
        }
        for (unsigned char c : segment) {
            if (c < 0x20 || c == 0x7F || c == '\\') {
                return false;
            }
        }
        segments.push_back(std::move(segment));
        if (segments.size() > 64) {
            code = 500;
            message = "Invalid URL";
            return false;
        }
    }
    std::string local = wp->dir;
    for (const std::string& s : segments) {
        local += "/" + s;
    }
    if (const CachedFile* hit = FindCached(local)) {
        if (!path.empty() && path.back() == '/') { // "page.asp/" names no folder
            code = 404;
            message = "Cannot open URL";
            return false;
        }
        wp->content = hit->content;
        wp->numbytes = (long long)hit->size;
        wp->modified = hit->written;
        return Validated(wp, hit->real, false);
    }
    // Links may point anywhere: the file that would be served must lie under the root.
    bool directory = false;
    HANDLE file = INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION info{};
    bool starved = false;
    const std::string real = RealPath(local, &directory, &file, &info, &starved);
    if (starved) {
        code = 503;
        message = "Insufficient resources";
        return false;
    }
    if (real.empty() || !(real == g_rootReal || (real.size() > g_rootReal.size() &&
                                                 real.compare(0, g_rootReal.size(), g_rootReal) == 0 &&
                                                 real[g_rootReal.size()] == '/'))) {
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
        code = 404;
        message = "Cannot open URL";
        return false;
    }
    if (!directory && !path.empty() && path.back() == '/') { // "page.asp/" names no folder
        CloseHandle(file);
        code = 404;
        message = "Cannot open URL";
        return false;
    }
    wp->docfd = file; // none for a folder
    wp->numbytes = directory ? 0 : (long long)(ULONGLONG(info.nFileSizeHigh) << 32 | info.nFileSizeLow);
    wp->modified = info.ftLastWriteTime;
    if (!directory) {
        wp->content = CacheFile(local, real, file, info);
        if (wp->content) {
            CloseHandle(file);
            wp->docfd = INVALID_HANDLE_VALUE;
        }
    }
    return Validated(wp, real, directory);
}

int websDefaultHandler(Request* wp, const std::string&, const std::string&, int, const std::string&,
                       const std::string& path, const std::string&) {
    int code;
    const char* message;
    if (!websValidateUrl(wp, path, code, message)) {
        websError(wp, code, "%s", message);
        return 1;
    }
    if (wp->docfd == INVALID_HANDLE_VALUE && !wp->content) { // a folder: its default page
        std::string p = wp->path;
        if (!p.empty() && p.back() == '/') {
            p.pop_back();
        }
        websRedirect(wp, p + "/" + g_defaultPage);
        return 1;
    }
    const bool asp = (wp->flags & kAsp) != 0;
    std::string head;
    head.reserve(512);
    const std::string date = DateText(nullptr);
    if (!date.empty()) {
        head += "HTTP/1.0 200 OK\r\nDate: " + date + "\r\nServer: Vykmarine-Webs\r\n";
    }
    if (asp) {
        head += "Pragma: no-cache\r\nCache-Control: no-cache\r\n";
    } else {
        const time_t mtime = time_t(win32::FileTimeToTime(wp->modified));
        head += "Last-modified: " + DateText(&mtime) + "\r\n";
        if (wp->numbytes != 0) {
            head += "Content-length: " + std::to_string(wp->numbytes) + "\r\n";
        }
    }
    head += "Content-type: " + wp->type + "\r\n"; // a type is at most 63 characters
    // The browser's session: refreshed when its cookie names one, otherwise a new cookie, which only
    // script pages hand out (scripts never read it: HttpOnly).
    const std::string cookie = (wp->flags & kCookie) ? CookieValue(wp->cookie) : std::string();
    if ((cookie.empty() || SessionRefresh(cookie, Now()) != 0) && asp) {
        const std::string fresh = NewSessionCookie();
        if (!fresh.empty() && SessionCreate(fresh, wp->ipaddr, Now()) == 0) {
            wp->pageCookie = fresh; // sent with the held answer, unless a login renews it
        }
    }
    wp->flags |= kHeaderDone;
    if (asp) {
        // A script page's answer is held until the page ends: a login on it renews the cookie.
        wp->heldHead = std::move(head);
        wp->flags |= kHeld;
        if (wp->flags & kHead) {
            websDone(wp, 200);
            return 1;
        }
        if (websAspRequest(wp, wp->lpath) >= 0 && websValid(wp)) {
            websDone(wp, 200);
        }
        return 1;
    }
    head += "\r\n";
    // The header waits in the output buffer so that a small file leaves with it in one piece.
    if (SocketWriteAll(wp->sid, head.data(), int(head.size())) < 0) {
        websDone(wp, 0);
        return 1;
    }
    if (wp->flags & kHead) {
        websDone(wp, SocketFlush(wp->sid) < 0 ? 0 : 200);
        return 1;
    }
    if (wp->content) { // small: it goes with the header, all at once
        if (SocketWriteAll(wp->sid, wp->content->data(), int(wp->content->size())) < 0) {
            websDone(wp, 0);
            return 1;
        }
        websDone(wp, 200);
        return 1;
    }
    websSetWriteReady(wp, WriteFileData);
    WriteFileData(wp); // the socket can nearly always take the first part at once
    return 1;
}

} // namespace webs
