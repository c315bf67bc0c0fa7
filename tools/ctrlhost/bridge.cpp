#include "bridge.h"
#include "farconf_window.h"

#include "controls/shared/dispatch.h"
#include "controls/shared/registry.h"

#include "platform/gui/user.h"
#include "platform/mfc/mfc.h"
#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace ctlhost {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> g_stop{false};

constexpr std::size_t kMaxHead = 16 * 1024;
constexpr std::size_t kMaxBody = 1024 * 1024;
constexpr int kMaxControls = 64;
constexpr int kMaxSide = 4096;

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::vector<std::string> Lines(const std::string& body) {
    std::vector<std::string> out;
    std::istringstream in(body);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

std::string Encode(const ctl::Variant& v) {
    switch (v.type) {
    case ctl::VT::Int:
        return "i:" + std::to_string(v.i);
    case ctl::VT::Bool:
        return std::string("b:") + (v.i ? "1" : "0");
    case ctl::VT::Text:
        return "s:" + PercentEncode(v.s);
    default:
        return "e:";
    }
}

// A value from a page, turned into the type the member takes where the two differ the way a
// script's values do (a number given as text, a number where text is taken).
bool Decode(const std::string& text, ctl::VT want, ctl::Variant& out) {
    if (text.size() < 2 || text[1] != ':')
        return false;
    const std::string value = text.substr(2);
    std::string s;
    long long n = 0;
    bool numeric = false;
    switch (text[0]) {
    case 'i':
    case 'b': {
        char* end = nullptr;
        n = std::strtoll(value.c_str(), &end, 10);
        if (value.empty() || *end)
            return false;
        numeric = true;
        s = value;
        break;
    }
    case 's':
        s = PercentDecode(value);
        break;
    case 'e':
        break;
    default:
        return false;
    }
    switch (want) {
    case ctl::VT::Text:
        out = ctl::Variant::Text(s);
        return true;
    case ctl::VT::Int:
    case ctl::VT::Bool:
        if (!numeric) {
            char* end = nullptr;
            n = std::strtoll(s.c_str(), &end, 10);
            if (s.empty() || *end)
                return false;
        }
        if (n < INT32_MIN || n > INT32_MAX)
            return false;
        out = want == ctl::VT::Int ? ctl::Variant::Int(static_cast<std::int32_t>(n))
                                   : ctl::Variant::Bool(n != 0);
        return true;
    default:
        out = {};
        return true;
    }
}

std::string OriginOf(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return {};
    const auto path = url.find('/', scheme + 3);
    return path == std::string::npos ? url : url.substr(0, path);
}

struct Hosted : ctl::IEventSink {
    int id = 0;
    std::string origin;
    std::unique_ptr<CWnd> window;
    ctl::HostedControl control;
    std::deque<std::string> events;
    Clock::time_point lastSeen = Clock::now();
    int width = 0, height = 0;
    bool attached = false;

    void OnEvent(int dispid, const std::vector<ctl::Variant>& args) override {
        std::string line = "?";
        for (const auto& e : control->Table().events)
            if (e.dispid == dispid)
                line = e.name;
        for (const auto& a : args)
            line += "\t" + Encode(a);
        if (events.size() < 1000)
            events.push_back(line);
    }
    ~Hosted() override {
        if (control) {
            control->Destroy();
            control.reset();
        }
        if (window && window->m_hWnd)
            window->DestroyWindow();
    }
};

struct Request {
    std::string method, path, query, origin, body;
};

struct Response {
    int status = 200;
    std::string type = "text/plain; charset=utf-8";
    std::string body;
};

class Bridge {
public:
    explicit Bridge(const BridgeOptions& o) : m_o(o) {
        m_frames = std::filesystem::temp_directory_path() / ("ctrlhost-frames-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_frames);
    }
    ~Bridge() {
        m_controls.clear();
        std::error_code ec;
        std::filesystem::remove_all(m_frames, ec);
    }

    Response Handle(const Request& r) {
        if (r.method == "POST" && r.path == "/create")
            return Create(r);
        if (r.method == "POST" && r.path == "/call")
            return Call(r);
        if (r.method == "GET" && r.path == "/events")
            return Events(r);
        if (r.method == "GET" && r.path == "/frame")
            return Frame(r);
        if (r.method == "POST" && r.path == "/input")
            return Input(r);
        if (r.method == "POST" && r.path == "/attach")
            return Attach(r);
        if (r.method == "POST" && r.path == "/resize")
            return ResizeControl(r);
        if (r.method == "POST" && r.path == "/destroy") {
            if (Hosted* h = Find(r, Lines(r.body).empty() ? "" : Lines(r.body)[0]))
                m_controls.erase(h->id);
            return {200, "text/plain", "ok"};
        }
        return {404, "text/plain", "no such request"};
    }

    // A turn of the loop: the controls' posted events, and controls whose page is gone.
    void Turn() {
        for (auto& [id, h] : m_controls)
            h->control->Pump();
        const auto now = Clock::now();
        for (auto it = m_controls.begin(); it != m_controls.end();) {
            if (now - it->second->lastSeen > std::chrono::seconds(m_o.idleSeconds)) {
                std::printf("control %d: its page is gone\n", it->first);
                it = m_controls.erase(it);
            } else {
                ++it;
            }
        }
    }

    void Clear() { m_controls.clear(); }

private:
    Hosted* Find(const Request& r, const std::string& idText) {
        const auto it = m_controls.find(std::atoi(idText.c_str()));
        // A control answers only the origin that created it.
        if (it == m_controls.end() || it->second->origin != r.origin)
            return nullptr;
        it->second->lastSeen = Clock::now();
        return it->second.get();
    }

    Hosted* FindByQuery(const Request& r) {
        const auto at = r.query.find("id=");
        return at == std::string::npos ? nullptr : Find(r, r.query.substr(at + 3));
    }

    Response Create(const Request& r) {
        const auto lines = Lines(r.body);
        if (lines.size() < 3)
            return {400, "text/plain", "create: class id, width and height"};
        if (static_cast<int>(m_controls.size()) >= kMaxControls)
            return {503, "text/plain", "too many controls"};
        std::string clsid = lines[0];
        if (clsid.rfind("clsid:", 0) == 0 || clsid.rfind("CLSID:", 0) == 0)
            clsid = clsid.substr(6);
        if (clsid.empty() || clsid.front() != '{')
            clsid = "{" + clsid + "}";
        char progid[256] = "";
        GetPrivateProfileString(clsid.c_str(), "ProgID", "", progid, sizeof progid, m_o.registry.c_str());
        const int width = std::atoi(lines[1].c_str()), height = std::atoi(lines[2].c_str());
        if (!*progid)
            return {404, "text/plain", "not a registered control"};
        if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
            return {400, "text/plain", "bad size"};

        auto h = std::make_unique<Hosted>();
        h->id = ++m_lastId;
        h->origin = r.origin;
        h->window = std::make_unique<CWnd>();
        if (!h->window->CreateEx(0, nullptr, progid, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                                 height, nullptr, nullptr))
            return {500, "text/plain", "no window"};
        ctl::HostSite site;
        site.configFolder = m_o.configFolder;
        site.moduleFolder = m_o.moduleFolder;
        site.trustedOrigin = true; // only allowed origins reach here
        site.parentWindow = h->window->m_hWnd;
        site.messageBox = [id = h->id](const std::string& caption, const std::string& text) {
            std::printf("control %d message %s: %s\n", id, caption.c_str(), text.c_str());
        };
        // Files a control saves go to the download folder, as a browser saves without asking.
        site.askFileName = [](const std::string& suggested) {
            const auto dot = suggested.rfind('.');
            char stamp[32];
            const std::time_t now = std::time(nullptr);
            std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", std::localtime(&now));
            return std::string("C:\\OCXDownloadFiles\\") + suggested.substr(0, dot) + stamp +
                   (dot == std::string::npos ? "" : suggested.substr(dot));
        };
        h->control = ctl::CreateControlByProgId(m_o.registry, progid, site);
        if (!h->control)
            return {404, "text/plain", "control does not load"};
        h->control->Advise(h.get());
        h->width = width;
        h->height = height;
        std::string out = std::to_string(h->id) + "\n";
        for (const auto& m : h->control->Table().members)
            out += std::string(m.property ? "p " : "m ") + m.name + "\n";
        for (const auto& e : h->control->Table().events)
            out += std::string("e ") + e.name + "\n";
        std::printf("control %d: %s for %s\n", h->id, progid, r.origin.c_str());
        std::fflush(stdout);
        m_controls[h->id] = std::move(h);
        return {200, "text/plain", out};
    }

    // The page's script has run: the control builds its windows now, with what the script set
    // (language, paths), as a control's window is made when the page is shown.
    Response Attach(const Request& r) {
        Hosted* h = Find(r, Lines(r.body).empty() ? "" : Lines(r.body)[0]);
        if (!h)
            return {404, "text/plain", "no such control"};
        if (!h->attached) {
            h->attached = true;
            h->control->AttachWindow();
            h->control->Resize(h->width, h->height);
        }
        return {200, "text/plain", "ok"};
    }

    Response Call(const Request& r) {
        const auto lines = Lines(r.body);
        if (lines.size() < 3)
            return {400, "text/plain", "call: id, kind and member"};
        Hosted* h = Find(r, lines[0]);
        if (!h)
            return {404, "text/plain", "no such control"};
        const auto& kind = lines[1];
        const ctl::Member* member = h->control->Table().Find(lines[2]);
        if (!member)
            return {404, "text/plain", "unknown member " + lines[2]};
        std::vector<ctl::Variant> args;
        for (std::size_t i = 3; i < lines.size(); ++i) {
            const ctl::VT want = kind == "put"                   ? member->result
                                 : i - 3 < member->params.size() ? member->params[i - 3]
                                                                 : ctl::VT::Empty;
            ctl::Variant v;
            if (!Decode(lines[i], want, v))
                return {400, "text/plain", "bad argument " + std::to_string(i - 2)};
            args.push_back(std::move(v));
        }
        ctl::Variant result;
        ctl::InvokeResult res = ctl::InvokeResult::BadArguments;
        if (kind == "call")
            res = h->control->Invoke(member->dispid, args, result);
        else if (kind == "get")
            res = h->control->GetProperty(member->dispid, result);
        else if (kind == "put" && args.size() == 1)
            res = h->control->PutProperty(member->dispid, args[0]);
        switch (res) {
        case ctl::InvokeResult::Ok:
            return {200, "text/plain", Encode(result)};
        case ctl::InvokeResult::UnknownMember:
            return {404, "text/plain", "unknown member"};
        case ctl::InvokeResult::Refused:
            return {403, "text/plain", "refused for this page"};
        default:
            return {400, "text/plain", "bad arguments"};
        }
    }

    Response Events(const Request& r) {
        Hosted* h = FindByQuery(r);
        if (!h)
            return {404, "text/plain", "no such control"};
        std::string out;
        for (; !h->events.empty(); h->events.pop_front())
            out += h->events.front() + "\n";
        return {200, "text/plain", out};
    }

    Response Frame(const Request& r) {
        Hosted* h = FindByQuery(r);
        if (!h)
            return {404, "text/plain", "no such control"};
        const auto file = m_frames / (std::to_string(h->id) + ".png");
        // A control whose panel went full screen has left its window: its picture is the screen's.
        const bool full = h->attached && !::GetWindow(h->window->m_hWnd, GW_CHILD);
        if (!(full ? gui::SaveDesktopPng(file.c_str()) : gui::SaveWindowPng(h->window->m_hWnd, file.c_str())))
            return {500, "text/plain", "no picture"};
        std::ifstream in(file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in)
            return {500, "text/plain", "no picture"};
        return {200, "image/png", bytes.str()};
    }

    // Mouse input at a point of the control's window: "move", "down", "up", "rdown", "rup",
    // "dblclick" or "wheel" (the delta in place of x).
    Response Input(const Request& r) {
        const auto lines = Lines(r.body);
        if (lines.size() < 4)
            return {400, "text/plain", "input: id, kind, x, y"};
        Hosted* h = Find(r, lines[0]);
        if (!h)
            return {404, "text/plain", "no such control"};
        const HWND hwnd = h->window->m_hWnd;
        // The controls' windows lie one above the other: the one the page points at goes on top.
        ::SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        const std::string& kind = lines[1];
        const int a = std::atoi(lines[2].c_str()), b = std::atoi(lines[3].c_str());
        if (kind == "wheel") {
            gui::InjectMouseWheel(a);
            return {200, "text/plain", "ok"};
        }
        POINT p{a, b};
        ::ClientToScreen(hwnd, &p);
        gui::InjectMouseMove(p.x, p.y);
        if (kind == "down" || kind == "up")
            gui::InjectMouseButton(gui::MouseButton::Left, kind == "down");
        else if (kind == "rdown" || kind == "rup")
            gui::InjectMouseButton(gui::MouseButton::Right, kind == "rdown");
        else if (kind == "dblclick")
            for (int i = 0; i < 2; ++i) {
                gui::InjectMouseButton(gui::MouseButton::Left, true);
                gui::InjectMouseButton(gui::MouseButton::Left, false);
            }
        else if (kind != "move")
            return {400, "text/plain", "unknown input"};
        return {200, "text/plain", "ok"};
    }

    Response ResizeControl(const Request& r) {
        const auto lines = Lines(r.body);
        if (lines.size() < 3)
            return {400, "text/plain", "resize: id, width, height"};
        Hosted* h = Find(r, lines[0]);
        const int width = std::atoi(lines[1].c_str()), height = std::atoi(lines[2].c_str());
        if (!h)
            return {404, "text/plain", "no such control"};
        if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
            return {400, "text/plain", "bad size"};
        h->window->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
        h->width = width;
        h->height = height;
        if (h->attached)
            h->control->Resize(width, height);
        return {200, "text/plain", "ok"};
    }

    const BridgeOptions& m_o;
    std::filesystem::path m_frames;
    std::map<int, std::unique_ptr<Hosted>> m_controls;
    int m_lastId = 0;
};

bool ReadRequest(int fd, Request& r, std::string& error) {
    std::string data;
    char buffer[8192];
    std::size_t headEnd = std::string::npos;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHead) {
            error = "request head too long";
            return false;
        }
        std::size_t n = 0;
        if (net::RecvSome(fd, buffer, sizeof buffer, &n) != net::Status::Ok) {
            error = "request ended early";
            return false;
        }
        data.append(buffer, n);
    }
    std::istringstream head(data.substr(0, headEnd));
    std::string line, target, version;
    std::getline(head, line);
    std::istringstream first(line);
    first >> r.method >> target >> version;
    if (r.method.empty() || target.empty() || target[0] != '/') {
        error = "bad request line";
        return false;
    }
    const auto q = target.find('?');
    r.path = target.substr(0, q);
    r.query = q == std::string::npos ? "" : target.substr(q + 1);
    std::size_t length = 0;
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon), value = line.substr(colon + 1);
        for (auto& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        value.erase(0, value.find_first_not_of(" \t"));
        if (name == "origin")
            r.origin = value;
        else if (name == "content-length") {
            char* end = nullptr;
            const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
            if (value.empty() || *end || n > kMaxBody) {
                error = "bad content length";
                return false;
            }
            length = static_cast<std::size_t>(n);
        }
    }
    r.body = data.substr(headEnd + 4);
    while (r.body.size() < length) {
        std::size_t n = 0;
        if (net::RecvSome(fd, buffer, sizeof buffer, &n) != net::Status::Ok) {
            error = "request body ended early";
            return false;
        }
        r.body.append(buffer, n);
    }
    r.body.resize(length);
    return true;
}

bool SendAll(int fd, const std::string& data) {
    return net::SendAll(fd, data.data(), data.size()) == net::Status::Ok;
}

const char* StatusText(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

void Answer(int fd, const Response& res, const std::string& allowOrigin) {
    std::string head = "HTTP/1.1 " + std::to_string(res.status) + " " + StatusText(res.status) + "\r\n";
    if (!allowOrigin.empty())
        head +=
            "Access-Control-Allow-Origin: " + allowOrigin +
            "\r\nAccess-Control-Allow-Methods: GET, POST\r\nAccess-Control-Allow-Headers: Content-Type\r\n"
            "Access-Control-Allow-Private-Network: true\r\n";
    head += "Vary: Origin\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Type: " + res.type +
            "\r\nContent-Length: " + std::to_string(res.body.size()) + "\r\n\r\n";
    if (!SendAll(fd, head + res.body))
        std::fprintf(stderr, "ctrlhost: an answer could not be sent\n");
}

void ServeConnection(Bridge& bridge, int fd, const BridgeOptions& o) {
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    Request r;
    std::string error;
    if (!ReadRequest(fd, r, error)) {
        Answer(fd, {400, "text/plain", error}, {});
        return;
    }
    // Only the station's own pages drive a control: a request without an allowed origin is refused
    // before anything is done for it (and its page cannot read the answer).
    if (r.origin.empty() || r.origin != OriginOf(r.origin + "/") ||
        !ctl::OriginAllowed(r.origin + "/", o.allow)) {
        std::printf("refused a request of %s from %s\n", r.path.c_str(),
                    r.origin.empty() ? "a page without origin" : r.origin.c_str());
        std::fflush(stdout);
        Answer(fd, {403, "text/plain", "this page may not drive the controls"}, {});
        return;
    }
    if (r.method == "OPTIONS") {
        Answer(fd, {204, "text/plain", ""}, r.origin);
        return;
    }
    Answer(fd, bridge.Handle(r), r.origin);
}

void OnSignal(int) {
    g_stop = true;
}

// Starts the browser on the page in an application window of its own; its process id, or -1.
pid_t OpenBrowser(const std::string& page, int port) {
    const char* program = std::getenv("TAVO_BROWSER");
    const std::string url =
        page + (page.find('?') == std::string::npos ? "?" : "&") + "ctlport=" + std::to_string(port);
    const std::string app = "--app=" + url;
    const std::string browser = program && *program ? program : "chromium";
    char* const argv[] = {const_cast<char*>(browser.c_str()), const_cast<char*>(app.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, browser.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

} // namespace

std::string PercentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int hi = 0, lo = 0;
        if (text[i] == '%' && i + 2 < text.size() && (hi = HexValue(text[i + 1])) >= 0 &&
            (lo = HexValue(text[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string PercentEncode(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

int Serve(const BridgeOptions& o) {
    net::Socket listening;
    std::uint32_t host = 0;
    std::uint16_t port = 0;
    if (!net::ParseAddress(o.bind, &host) ||
        net::Listen(net::Endpoint{host, htons(static_cast<uint16_t>(o.port))}, 16, &listening, &port) !=
            net::Status::Ok) {
        std::fprintf(stderr, "ctrlhost: cannot listen on %s:%d: %s\n", o.bind.c_str(), o.port,
                     std::strerror(errno));
        return 1;
    }
    const int listener = listening.Fd();
    gui::SetDesktopSize(o.screenWidth, o.screenHeight);
    AfxWinInit();
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::printf("control host on port %d\n", port);
    std::fflush(stdout);
    pid_t browser = -1;
    if (!o.open.empty() && (browser = OpenBrowser(o.open, port)) < 0) {
        std::fprintf(stderr, "ctrlhost: cannot start the browser for %s\n", o.open.c_str());
        return 1;
    }
    FarconfWindows windows(o.moduleFolder + "/farconf-host", o.configPort);
    ctl::SetFarconfOpener([&windows](const ctl::FarconfLogin& login) { return windows.Open(login); });
    {
        Bridge bridge(o);
        const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(o.seconds * 1000));
        while (!g_stop && (o.seconds <= 0 || Clock::now() < end)) {
            if (browser > 0 && ::waitpid(browser, nullptr, WNOHANG) == browser) {
                std::printf("the browser was closed\n");
                break;
            }
            net::Socket connection;
            if (net::Accept(listener, net::Idle(10), &connection) == net::Status::Ok)
                ServeConnection(bridge, connection.Fd(), o);
            MSG msg;
            while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessage(&msg);
            }
            bridge.Turn();
            windows.Turn();
        }
        bridge.Clear();
    }
    ctl::SetFarconfOpener(nullptr);
    listening.Close();
    std::printf("control host ended\n");
    return 0;
}

} // namespace ctlhost
