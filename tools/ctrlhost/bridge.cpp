#include "bridge.h"
#include "farconf_window.h"

#include "controls/shared/dispatch.h"
#include "controls/shared/registry.h"

#include "platform/gui/user.h"
#include "platform/gui/window_picture.h"
#include "platform/mfc/mfc.h"
#include "platform/net/socket.h"
#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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
constexpr int kMaxConnections = 32;
constexpr auto kEndingLimit = std::chrono::seconds(10);
constexpr UINT kRequestMessage = WM_APP + 1;
constexpr UINT kLaterMessage = WM_APP + 2;
constexpr UINT_PTR kTurnTimer = 1;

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

// The controls' texts are GBK; the pages' are UTF-8. Values cross here, and only here, in either way.
std::string Encode(const ctl::Variant& v) {
    switch (v.type) {
    case ctl::VT::Int:
        return "i:" + std::to_string(v.i);
    case ctl::VT::Bool:
        return std::string("b:") + (v.i ? "1" : "0");
    case ctl::VT::Text:
        return "s:" + PercentEncode(win32::GbkToUtf8(v.s));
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
        s = win32::Utf8ToGbk(PercentDecode(value));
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
    int busy = 0;        // requests of this control under way (a modal loop may nest them)
    bool doomed = false; // its page let it go while it was busy: it goes once it is free

    // What the control tells the user (a message box, a warning-list line) goes to its page with the
    // events, as a line whose name starts with "!", in UTF-8: the page shows it as a dialog of its own.
    void Tell(const char* kind, const std::string& caption, const std::string& text) {
        const std::string line = std::string("!") + kind + "\t" + Encode(ctl::Variant::Text(caption)) + "\t" +
                                 Encode(ctl::Variant::Text(text));
        if (events.size() < 1000)
            events.push_back(line);
        std::printf("control %d %s %s: %s\n", id, kind, win32::GbkToUtf8(caption).c_str(),
                    win32::GbkToUtf8(text).c_str());
        std::fflush(stdout);
    }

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

// The control a request is for: the first line of a posted body or "id=" of the query; 0 for none.
int ControlIdOf(const Request& r) {
    if (r.path == "/create")
        return 0;
    if (r.method == "GET") {
        const auto at = r.query.find("id=");
        return at == std::string::npos ? 0 : std::atoi(r.query.c_str() + at + 3);
    }
    return std::atoi(r.body.c_str());
}

// A request on its way from the thread of its connection to the controls' thread and back.
struct Job {
    enum class State { Waiting, Running, Done, Abandoned };
    Request request;
    Response response;
    State state = State::Waiting;
};

// The hand-over between the connection threads and the controls' thread. A connection waits a
// bounded time for its answer; a request whose connection gave up is not carried out later, except
// mouse input, whose order (a button-down, then its button-up) a window relies on.
class Exchange {
public:
    void SetWindow(HWND window) {
        std::lock_guard lock(m_mutex);
        m_window = window;
    }

    // On a connection's thread: the answer, or an error when the controls do not answer in time.
    Response Submit(const Request& request, std::chrono::milliseconds limit) {
        auto job = std::make_shared<Job>();
        job->request = request;
        std::unique_lock lock(m_mutex);
        if (m_closed || !m_window)
            return {503, "text/plain", "the control host is ending"};
        if (const int id = ControlIdOf(request))
            m_heard[id] = Clock::now();
        m_jobs.push_back(job);
        if (!::PostMessage(m_window, kRequestMessage, 0, 0)) {
            m_jobs.pop_back();
            return {503, "text/plain", "the control host is ending"};
        }
        m_done.wait_for(lock, limit, [&] { return job->state == Job::State::Done || m_closed; });
        if (job->state == Job::State::Done)
            return std::move(job->response);
        job->state = Job::State::Abandoned;
        return {503, "text/plain",
                m_closed ? "the control host is ending" : "the control did not answer in time: it is busy"};
    }

    // On the controls' thread: the next request to carry out, null when there is none.
    std::shared_ptr<Job> Take() {
        std::lock_guard lock(m_mutex);
        while (!m_jobs.empty()) {
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            if (job->state == Job::State::Waiting) {
                job->state = Job::State::Running;
                return job;
            }
            if (job->request.path == "/input")
                return job;
        }
        return nullptr;
    }

    void Finish(const std::shared_ptr<Job>& job, Response response) {
        std::lock_guard lock(m_mutex);
        if (job->state == Job::State::Running) {
            job->response = std::move(response);
            job->state = Job::State::Done;
        }
        m_done.notify_all();
    }

    // When the page last asked for the control, as its connection saw it.
    Clock::time_point Heard(int id) {
        std::lock_guard lock(m_mutex);
        const auto it = m_heard.find(id);
        return it == m_heard.end() ? Clock::time_point{} : it->second;
    }
    void Forget(int id) {
        std::lock_guard lock(m_mutex);
        m_heard.erase(id);
    }

    // No more requests: waiting connections are answered that the host ends.
    void Close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_window = nullptr;
        m_jobs.clear();
        m_done.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<std::shared_ptr<Job>> m_jobs;
    std::map<int, Clock::time_point> m_heard;
    HWND m_window = nullptr;
    bool m_closed = false;
};

class Bridge {
public:
    Bridge(const BridgeOptions& o, Exchange& exchange) : m_o(o), m_exchange(exchange) {
        m_frames = std::filesystem::temp_directory_path() / ("ctrlhost-frames-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_frames);
    }
    ~Bridge() {
        m_controls.clear();
        std::error_code ec;
        std::filesystem::remove_all(m_frames, ec);
    }

    // Carries out a request. A control's own loop (a modal box, a menu, a window being moved) may
    // carry out further requests inside this one: a control stays while a request of it is under way.
    Response Handle(const Request& r) {
        if (r.method == "POST" && r.path == "/destroy") {
            if (Hosted* h = Find(r, Lines(r.body).empty() ? "" : Lines(r.body)[0])) {
                if (h->busy > 0)
                    h->doomed = true;
                else
                    Erase(h->id);
            }
            return {200, "text/plain", "ok"};
        }
        Hosted* h = nullptr;
        if (const int id = ControlIdOf(r)) {
            const auto it = m_controls.find(id);
            if (it != m_controls.end() && it->second->origin == r.origin)
                h = it->second.get();
        }
        if (h)
            ++h->busy;
        const auto began = Clock::now();
        Response res = Dispatch(r);
        const auto now = Clock::now();
        if (h) {
            --h->busy;
            h->lastSeen = now;
        }
        // A page waits for a slow answer without asking for its other controls meanwhile.
        if (now - began > std::chrono::seconds(1))
            for (auto& [id, other] : m_controls)
                if (other->origin == r.origin)
                    other->lastSeen = std::max(other->lastSeen, now);
        return res;
    }

    // A turn of the loop: the controls' posted events, and controls whose page is gone.
    void Turn() {
        if (m_turning)
            return;
        m_turning = true;
        for (auto& [id, h] : m_controls) {
            ++h->busy;
            h->control->Pump();
            --h->busy;
        }
        const auto now = Clock::now();
        // While a request of a page is under way (a modal box of its call is open), the page is there.
        std::set<std::string> waiting;
        for (auto& [id, h] : m_controls)
            if (h->busy > 0)
                waiting.insert(h->origin);
        for (auto it = m_controls.begin(); it != m_controls.end();) {
            Hosted& h = *it->second;
            const auto seen = std::max(h.lastSeen, m_exchange.Heard(h.id));
            const bool gone = now - seen > std::chrono::seconds(m_o.idleSeconds) && !waiting.count(h.origin);
            if (h.busy > 0 || !(h.doomed || gone)) {
                ++it;
                continue;
            }
            if (!h.doomed) {
                std::printf("control %d: its page is gone\n", it->first);
                std::fflush(stdout);
            }
            m_exchange.Forget(h.id);
            it = m_controls.erase(it);
        }
        m_turning = false;
    }

    void Clear() {
        m_later.clear();
        m_controls.clear();
    }

    // Where the members that show a box are run after their call was answered.
    void SetWindow(HWND window) { m_window = window; }

    // Runs the members whose calls were answered before they ran. A box of one runs its own loop, in
    // which further requests (the box's clicks among them) and later members are carried out.
    void RunLater() {
        while (!m_later.empty()) {
            const Later later = m_later.front();
            m_later.pop_front();
            const auto it = m_controls.find(later.id);
            if (it == m_controls.end() || it->second->doomed)
                continue;
            Hosted& h = *it->second;
            ++h.busy;
            ctl::Variant ignored;
            (void)h.control->Invoke(later.dispid, {}, ignored); // its call was answered already
            --h.busy;
        }
    }

private:
    Response Dispatch(const Request& r) {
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
        return {404, "text/plain", "no such request"};
    }

    void Erase(int id) {
        m_exchange.Forget(id);
        m_controls.erase(id);
    }

    Hosted* Find(const Request& r, const std::string& idText) {
        const auto it = m_controls.find(std::atoi(idText.c_str()));
        // A control answers only the origin that created it.
        if (it == m_controls.end() || it->second->origin != r.origin || it->second->doomed)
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
        Hosted* told = h.get();
        site.messageBox = [told](const std::string& caption, const std::string& text) {
            told->Tell("message", caption, text);
        };
        site.warning = [told](const std::string& caption, const std::string& line) {
            told->Tell("warning", caption, line);
        };
        // Files a control saves go to the download folder, as a browser saves without asking; the
        // page is told where (the control's path and the file on this computer).
        site.askFileName = [told](const std::string& suggested) {
            const auto dot = suggested.rfind('.');
            char stamp[32];
            const std::time_t now = std::time(nullptr);
            std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", std::localtime(&now));
            const std::string path = std::string("C:\\OCXDownloadFiles\\") + suggested.substr(0, dot) +
                                     stamp + (dot == std::string::npos ? "" : suggested.substr(dot));
            told->Tell("saved", path, win32::NativePath(path.c_str()));
            return path;
        };
        // So do captures and downloads, into the folders the control keeps.
        site.savedTo = [told](const std::string& path) {
            told->Tell("saved", path, win32::NativePath(path.c_str()));
        };
        h->control = m_o.makeControl ? m_o.makeControl(progid, site)
                                     : ctl::CreateControlByProgId(m_o.registry, progid, site);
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
        // A member that shows a box and answers nothing (the About box) is answered at once and shown
        // afterwards: the page goes on, and its clicks reach the box.
        if (kind == "call" && member->dispid == ctl::kDispAboutBox && args.empty() && m_window) {
            m_later.push_back({h->id, member->dispid});
            if (!::PostMessage(m_window, kLaterMessage, 0, 0)) {
                m_later.pop_back();
                return {503, "text/plain", "the control host is ending"};
            }
            return {200, "text/plain", Encode(ctl::Variant{})};
        }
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
        // Otherwise it is the window's with what the control's windows own over it (the volume
        // pop-up, tooltips), which lie on the host's desktop, not in the window.
        const bool full = h->attached && !::GetWindow(h->window->m_hWnd, GW_CHILD);
        if (!(full ? gui::SaveDesktopPng(file.c_str())
                   : gui::SaveWindowWithOwnedPng(h->window->m_hWnd, file.c_str())))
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

    struct Later {
        int id, dispid;
    };
    const BridgeOptions& m_o;
    Exchange& m_exchange;
    HWND m_window = nullptr;
    std::deque<Later> m_later;
    bool m_turning = false;
    std::filesystem::path m_frames;
    std::map<int, std::unique_ptr<Hosted>> m_controls;
    int m_lastId = 0;
};

// Receives what has come of a request, within what is left of its time.
net::Status RecvPart(int fd, char* buffer, std::size_t size, std::size_t* got, Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0)
        return net::Status::TimedOut;
    return net::RecvSome(fd, buffer, size, got, net::Total(static_cast<int>(left), &g_stop));
}

// The whole request must arrive by `end`: a slow or silent peer holds only its own connection.
bool ReadRequest(int fd, Request& r, std::string& error, Clock::time_point end) {
    std::string data;
    char buffer[8192];
    std::size_t headEnd = std::string::npos;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHead) {
            error = "request head too long";
            return false;
        }
        std::size_t n = 0;
        if (RecvPart(fd, buffer, sizeof buffer, &n, end) != net::Status::Ok) {
            error = "request ended early or too slowly";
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
        if (RecvPart(fd, buffer, sizeof buffer, &n, end) != net::Status::Ok) {
            error = "request body ended early or too slowly";
            return false;
        }
        r.body.append(buffer, n);
    }
    r.body.resize(length);
    return true;
}

std::chrono::milliseconds Millis(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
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

void Answer(int fd, const Response& res, const std::string& allowOrigin, const BridgeOptions& o) {
    std::string head = "HTTP/1.1 " + std::to_string(res.status) + " " + StatusText(res.status) + "\r\n";
    if (!allowOrigin.empty())
        head +=
            "Access-Control-Allow-Origin: " + allowOrigin +
            "\r\nAccess-Control-Allow-Methods: GET, POST\r\nAccess-Control-Allow-Headers: Content-Type\r\n"
            "Access-Control-Allow-Private-Network: true\r\n";
    head += "Vary: Origin\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Type: " + res.type +
            "\r\nContent-Length: " + std::to_string(res.body.size()) + "\r\n\r\n";
    const std::string data = head + res.body;
    if (net::SendAll(fd, data.data(), data.size(),
                     net::Total(static_cast<int>(Millis(o.readSeconds).count()))) != net::Status::Ok)
        std::fprintf(stderr, "ctrlhost: an answer could not be sent\n");
}

// How long a request waits for the controls: the host's limit, or less when the page asks for less
// ("wait=SECONDS" in the query: a page's script that waits for the answer stands still meanwhile).
std::chrono::milliseconds AnswerLimit(const Request& r, const BridgeOptions& o) {
    const auto at = r.query.find("wait=");
    const double asked = at == std::string::npos ? 0 : std::atof(r.query.c_str() + at + 5);
    return Millis(asked > 0 && asked < o.answerSeconds ? asked : o.answerSeconds);
}

// On the connection's own thread: reads the request, checks its origin and hands it to the
// controls' thread.
void ServeConnection(Exchange& exchange, int fd, const BridgeOptions& o) {
    Request r;
    std::string error;
    if (!ReadRequest(fd, r, error, Clock::now() + Millis(o.readSeconds))) {
        Answer(fd, {400, "text/plain", error}, {}, o);
        return;
    }
    // Only the station's own pages drive a control: a request without an allowed origin is refused
    // before anything is done for it (and its page cannot read the answer).
    if (r.origin.empty() || r.origin != OriginOf(r.origin + "/") ||
        !ctl::OriginAllowed(r.origin + "/", o.allow)) {
        std::printf("refused a request of %s from %s\n", r.path.c_str(),
                    r.origin.empty() ? "a page without origin" : r.origin.c_str());
        std::fflush(stdout);
        Answer(fd, {403, "text/plain", "this page may not drive the controls"}, {}, o);
        return;
    }
    if (r.method == "OPTIONS") {
        Answer(fd, {204, "text/plain", ""}, r.origin, o);
        return;
    }
    Answer(fd, exchange.Submit(r, AnswerLimit(r, o)), r.origin, o);
}

// Accepts connections and serves each on a thread of its own, at most kMaxConnections at once.
class Listener {
public:
    Listener(int fd, Exchange& exchange, const BridgeOptions& o) : m_fd(fd), m_exchange(exchange), m_o(o) {}
    ~Listener() { Stop(); }

    bool Start() {
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    // Ends accepting and waits for the connections (the exchange is closed first, so none waits long).
    void Stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void Run() {
        Clock::time_point asked{};
        while (!m_stop) {
            // A control that never returns to the loop does not keep the host from ending.
            if (g_stop && asked == Clock::time_point{})
                asked = Clock::now();
            if (g_stop && Clock::now() - asked > kEndingLimit) {
                std::fprintf(stderr, "ctrlhost: a control does not return; ending without it\n");
                std::_Exit(1);
            }
            Reap(false);
            net::Socket socket;
            if (net::Accept(m_fd, net::Idle(net::kStopSliceMs, &m_stop), &socket) != net::Status::Ok)
                continue;
            if (m_connections.size() >= kMaxConnections) {
                net::CloseHard(socket.Release());
                continue;
            }
            auto& c = m_connections.emplace_back();
            auto owned = std::make_shared<net::Socket>(std::move(socket));
            try {
                c.thread = std::thread([this, &c, owned] {
                    ServeConnection(m_exchange, owned->Fd(), m_o);
                    owned->Close();
                    c.done = true;
                });
            } catch (const std::system_error&) {
                m_connections.pop_back();
            }
        }
        Reap(true);
    }

    void Reap(bool all) {
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (all || it->done) {
                it->thread.join();
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }

    int m_fd;
    Exchange& m_exchange;
    const BridgeOptions& m_o;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::list<Connection> m_connections;
};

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

namespace {

// What the host's message window works with while Serve runs.
struct Serving {
    const BridgeOptions* options = nullptr;
    Exchange* exchange = nullptr;
    Bridge* bridge = nullptr;
    FarconfWindows* windows = nullptr;
    Clock::time_point end;
    pid_t browser = -1;
    bool turning = false;
};
Serving* g_serving = nullptr;

// The host's own window: requests arrive as its messages, and its timer runs the turns. Both come
// through any loop that runs on the thread, a control's modal loop too.
LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Serving* s = g_serving;
    if (s && message == kRequestMessage) {
        while (auto job = s->exchange->Take())
            s->exchange->Finish(job, s->bridge->Handle(job->request));
        return 0;
    }
    if (s && message == kLaterMessage) {
        s->bridge->RunLater();
        return 0;
    }
    if (s && message == WM_TIMER && wParam == kTurnTimer) {
        if (s->turning)
            return 0;
        s->turning = true;
        bool end = g_stop || (s->options->seconds > 0 && Clock::now() >= s->end);
        if (!end && s->browser > 0 && ::waitpid(s->browser, nullptr, WNOHANG) == s->browser) {
            std::printf("the browser was closed\n");
            end = true;
        }
        if (end)
            ::PostQuitMessage(0);
        s->bridge->Turn();
        s->windows->Turn();
        s->turning = false;
        return 0;
    }
    return ::DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace

void StopServing() {
    g_stop = true;
}

int Serve(const BridgeOptions& o) {
    g_stop = false;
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
    gui::SetDesktopSize(o.screenWidth, o.screenHeight);
    AfxWinInit();
    WNDCLASS wc{};
    wc.lpfnWndProc = HostWindowProc;
    wc.lpszClassName = "TavoControlHost";
    ::RegisterClass(&wc);
    const HWND hostWindow = ::CreateWindowEx(0, "TavoControlHost", "", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE,
                                             nullptr, nullptr, nullptr);
    if (!hostWindow || !::SetTimer(hostWindow, kTurnTimer, 20, nullptr)) {
        std::fprintf(stderr, "ctrlhost: no window for the host\n");
        return 1;
    }
    const auto previousTerm = std::signal(SIGTERM, OnSignal);
    const auto previousInt = std::signal(SIGINT, OnSignal);
    std::printf("control host on port %d\n", port);
    std::fflush(stdout);
    if (o.listening)
        o.listening(port);
    Serving serving;
    serving.options = &o;
    serving.end = Clock::now() + Millis(o.seconds);
    if (!o.open.empty() && (serving.browser = OpenBrowser(o.open, port)) < 0) {
        std::fprintf(stderr, "ctrlhost: cannot start the browser for %s\n", o.open.c_str());
        std::signal(SIGTERM, previousTerm);
        std::signal(SIGINT, previousInt);
        ::DestroyWindow(hostWindow);
        return 1;
    }
    FarconfWindows windows(o.moduleFolder + "/farconf-host", o.configPort);
    ctl::SetFarconfOpener([&windows](const ctl::FarconfLogin& login) { return windows.Open(login); });
    Exchange exchange;
    int result = 0;
    {
        Bridge bridge(o, exchange);
        serving.exchange = &exchange;
        serving.bridge = &bridge;
        serving.windows = &windows;
        g_serving = &serving;
        exchange.SetWindow(hostWindow);
        bridge.SetWindow(hostWindow);
        Listener listener(listening.Fd(), exchange, o);
        if (listener.Start()) {
            MSG msg;
            while (::GetMessage(&msg, nullptr, 0, 0)) {
                ::TranslateMessage(&msg);
                ::DispatchMessage(&msg);
            }
        } else {
            std::fprintf(stderr, "ctrlhost: cannot start the listener\n");
            result = 1;
        }
        exchange.Close();
        listener.Stop();
        g_serving = nullptr;
        ::KillTimer(hostWindow, kTurnTimer);
        ::DestroyWindow(hostWindow);
        bridge.Clear();
    }
    ctl::SetFarconfOpener(nullptr);
    listening.Close();
    std::signal(SIGTERM, previousTerm);
    std::signal(SIGINT, previousInt);
    std::printf("control host ended\n");
    std::fflush(stdout);
    return result;
}

} // namespace ctlhost
