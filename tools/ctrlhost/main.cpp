// A scripted host of the web-client controls: registers and unregisters control modules in a
// registry file and runs scripts that create controls by ProgID and call their members, printing
// results and events. Devices are reached through the real Vidmesh client.
//
//   ctrlhost register REGISTRY LIBRARY...      ctrlhost unregister REGISTRY LIBRARY...
//   ctrlhost run REGISTRY SCRIPT [--page URL] [--allow ORIGINS] [--window WIDTHxHEIGHT]
//
// Script lines: "create PROGID", "call MEMBER ARG...", "get PROPERTY", "put PROPERTY VALUE",
// "pump" and "destroy". Arguments are integers or "quoted texts" (\" and \\ inside).
// With --window the controls' windows go into a page window of that size (on the display when there
// is one) and these lines serve too: "wait SECONDS" runs the message loop that long, "waitfor
// SECONDS MEMBER ARG..." calls a member until it answers something other than FALSE, 0, -1, "" or
// "null" (or the time is up), "click X Y" clicks a point of the page window, "clickfor SECONDS EVENT X
// Y" clicks it again every 2 s until the control fires EVENT (or the time is up: a control busy
// starting may not take the first click), "region X Y" prints the
// colour count and a checksum of the picture of the window at that point ("regionfor SECONDS X Y"
// twice: first and once it changed), "snapshot FILE" writes the page window as PNG.
//
//   ctrlhost serve REGISTRY --allow ORIGINS [--port N] [--bind ADDRESS] [--seconds S] [--screen WxH] [--open
//   PAGE] [--config-port N]
// runs the control host of the web client (see bridge.h): the station's pages drive the controls
// through it from the browser; with --open PAGE it opens the page in a browser window of its own and
// ends when that window is closed. Without --port it listens on 17890, where the pages look for it
// (--port 0: any free port). The live view control's configuration window reaches the
// station's configuration server on the --config-port (65535 by default).
#include "bridge.h"
#include "controls/shared/dispatch.h"
#include "controls/shared/registry.h"

#include "platform/gui/user.h"
#include "platform/mfc/mfc.h"
#include "platform/win32/codepage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The control modules carry their own copy of the window layer, which this program's exported copy
// interposes so that all share one desktop: the same globals are met once per module, which the
// sanitizer's one-definition check would take for a fault.
extern "C" const char* __asan_default_options() {
    return "detect_odr_violation=0";
}

namespace {

std::string Show(const ctl::Variant& v) {
    switch (v.type) {
    case ctl::VT::Int:
        return std::to_string(v.i);
    case ctl::VT::Bool:
        return v.i ? "TRUE" : "FALSE";
    case ctl::VT::Text:
        return "\"" + v.s + "\"";
    default:
        return "(nothing)";
    }
}

struct Printer : ctl::IEventSink {
    const ctl::ControlTable* table = nullptr;
    std::multiset<std::string> fired;
    void OnEvent(int dispid, const std::vector<ctl::Variant>& args) override {
        const char* name = "?";
        for (const auto& e : table->events)
            if (e.dispid == dispid)
                name = e.name;
        fired.insert(name);
        std::printf("event %s(", name);
        for (std::size_t i = 0; i < args.size(); ++i)
            std::printf("%s%s", i ? ", " : "", Show(args[i]).c_str());
        std::printf(")\n");
    }
};

std::vector<ctl::Variant> ParseArgs(std::istream& in) {
    std::vector<ctl::Variant> out;
    while (in >> std::ws && !in.eof()) {
        if (in.peek() == '"') {
            in.get();
            std::string text;
            for (int c; (c = in.get()) != EOF && c != '"';) {
                if (c == '\\' && in.peek() != EOF)
                    c = in.get();
                text += static_cast<char>(c);
            }
            out.push_back(ctl::Variant::Text(text));
        } else {
            std::string word;
            in >> word;
            out.push_back(ctl::Variant::Int(std::atoi(word.c_str())));
        }
    }
    return out;
}

std::string ConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string folder = xdg && *xdg ? xdg : std::string(home ? home : ".") + "/.config";
    folder += "/tavo-controls";
    std::filesystem::create_directories(folder);
    return folder;
}

// Runs the message loop of the page window for a while.
void RunLoop(std::chrono::milliseconds span, ctl::Control* control) {
    const auto end = std::chrono::steady_clock::now() + span;
    do {
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
        if (control)
            control->Pump();
        ::Sleep(10);
    } while (std::chrono::steady_clock::now() < end);
}

bool Answered(const ctl::Variant& v) {
    return !(v.type == ctl::VT::Empty ||
             ((v.type == ctl::VT::Int || v.type == ctl::VT::Bool) && (v.i == 0 || v.i == -1)) ||
             (v.type == ctl::VT::Text && (v.s.empty() || v.s == "null")));
}

int Run(const std::string& registry, const std::string& script, const std::string& page,
        const std::string& allow, int width, int height) {
    std::ifstream in(script);
    if (!in) {
        std::fprintf(stderr, "ctrlhost: cannot read %s\n", script.c_str());
        return 1;
    }
    ctl::HostSite site;
    site.configFolder = ConfigFolder();
    site.moduleFolder = std::filesystem::canonical("/proc/self/exe").parent_path();
    site.trustedOrigin = !page.empty() && ctl::OriginAllowed(page, allow);
    site.messageBox = [](const std::string& caption, const std::string& text) {
        std::printf("message %s: %s\n", win32::GbkToUtf8(caption).c_str(), win32::GbkToUtf8(text).c_str());
    };
    CWnd window;
    if (width > 0 && height > 0) {
        AfxWinInit();
        gui::StartDisplay();
        if (!window.CreateEx(0, nullptr, "ctrlhost", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                             height, nullptr, nullptr)) {
            std::fprintf(stderr, "ctrlhost: no page window\n");
            return 1;
        }
        site.parentWindow = window.m_hWnd;
    }
    Printer printer;
    ctl::HostedControl control;
    std::string line;
    int failures = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string verb, name;
        words >> verb;
        if (verb.empty() || verb[0] == '#')
            continue;
        if (verb == "create") {
            words >> name;
            control = ctl::CreateControlByProgId(registry, name, site);
            if (!control) {
                std::printf("create %s: not registered or not loadable\n", name.c_str());
                ++failures;
                continue;
            }
            printer.table = &control->Table();
            control->Advise(&printer);
            control->AttachWindow();
            if (window.m_hWnd)
                control->Resize(width, height);
            std::printf("created %s\n", control->Table().name);
            continue;
        }
        if (verb == "wait") {
            double seconds = 0;
            words >> seconds;
            RunLoop(std::chrono::milliseconds(static_cast<long>(seconds * 1000)), control.get());
            continue;
        }
        if (verb == "click" || verb == "clickfor") { // a left click at a point of the page window
            double seconds = 0;
            std::string event;
            if (verb == "clickfor")
                words >> seconds >> event;
            int x = 0, y = 0;
            words >> x >> y;
            POINT p{x, y};
            ::ClientToScreen(window.m_hWnd, &p);
            const std::size_t before = printer.fired.count(event);
            const auto end =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
            for (;;) {
                gui::InjectMouseMove(p.x, p.y);
                gui::InjectMouseButton(gui::MouseButton::Left, true);
                gui::InjectMouseButton(gui::MouseButton::Left, false);
                RunLoop(std::chrono::milliseconds(100), control.get());
                for (int i = 0; i < 19 && printer.fired.count(event) == before && !event.empty(); ++i)
                    RunLoop(std::chrono::milliseconds(100), control.get());
                if (event.empty() || printer.fired.count(event) > before ||
                    std::chrono::steady_clock::now() >= end)
                    break;
            }
            continue;
        }
        if (verb == "region" || verb == "regionfor") {
            // The picture of the window at a point: its colours and a checksum. "regionfor SECONDS X
            // Y" looks until a picture (over 20 colours) changes, or the time is up, and prints the
            // first and the last look.
            double seconds = 0;
            if (verb == "regionfor")
                words >> seconds;
            POINT p{0, 0};
            words >> p.x >> p.y;
            ::ClientToScreen(window.m_hWnd, &p);
            const auto look = [&] {
                const HWND at = ::WindowFromPoint(p);
                CRect r;
                ::GetClientRect(at, &r);
                CClientDC dc(CWnd::FromHandle(at));
                std::set<COLORREF> colours;
                unsigned long long sum = 0;
                for (int y = 0; y < 24; ++y)
                    for (int x = 0; x < 24; ++x) {
                        const COLORREF c = dc.GetPixel(r.left + (2 * x + 1) * r.Width() / 48,
                                                       r.top + (2 * y + 1) * r.Height() / 48);
                        colours.insert(c);
                        sum = sum * 31 + c;
                    }
                return std::make_pair(colours.size(), sum);
            };
            const auto print = [&](const std::pair<std::size_t, unsigned long long>& seen) {
                std::printf("region %ld %ld colours %zu sum %llx\n", p.x, p.y, seen.first, seen.second);
            };
            auto first = look();
            if (verb == "regionfor") {
                const auto end =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
                auto last = first;
                while (std::chrono::steady_clock::now() < end) {
                    RunLoop(std::chrono::milliseconds(200), control.get());
                    last = look();
                    if (first.first <= 20)
                        first = last; // no picture yet
                    else if (last.first > 20 && last.second != first.second)
                        break;
                }
                print(first);
                first = last;
            }
            print(first);
            continue;
        }
        if (verb == "snapshot") {
            words >> name;
            const bool saved = window.m_hWnd && gui::SaveWindowPng(window.m_hWnd, name.c_str());
            std::printf("snapshot %s: %s\n", name.c_str(), saved ? "written" : "failed");
            failures += !saved;
            continue;
        }
        if (!control) {
            std::printf("%s: no control\n", verb.c_str());
            ++failures;
            continue;
        }
        ctl::Variant result;
        ctl::InvokeResult r = ctl::InvokeResult::Ok;
        if (verb == "call") {
            words >> name;
            r = control->Invoke(control->IdOfName(name), ParseArgs(words), result);
        } else if (verb == "get") {
            words >> name;
            r = control->GetProperty(control->IdOfName(name), result);
        } else if (verb == "put") {
            words >> name;
            const auto args = ParseArgs(words);
            r = args.size() == 1 ? control->PutProperty(control->IdOfName(name), args[0])
                                 : ctl::InvokeResult::BadArguments;
        } else if (verb == "waitfor") {
            double seconds = 0;
            words >> seconds >> name;
            const auto args = ParseArgs(words);
            const auto end =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
            while ((r = control->Invoke(control->IdOfName(name), args, result)) == ctl::InvokeResult::Ok &&
                   !Answered(result) && std::chrono::steady_clock::now() < end)
                RunLoop(std::chrono::milliseconds(250), control.get());
        } else if (verb == "pump") {
            control->Pump();
            continue;
        } else if (verb == "destroy") {
            control->Destroy();
            control.reset();
            continue;
        } else {
            std::printf("%s: unknown command\n", verb.c_str());
            ++failures;
            continue;
        }
        static const char* const kResults[] = {"", "unknown member", "bad arguments",
                                               "refused for this page"};
        if (r != ctl::InvokeResult::Ok) {
            std::printf("%s %s: %s\n", verb.c_str(), name.c_str(), kResults[static_cast<int>(r)]);
            ++failures;
        } else {
            std::printf("%s %s = %s\n", verb.c_str(), name.c_str(), Show(result).c_str());
        }
    }
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() >= 3 && (a[0] == "register" || a[0] == "unregister")) {
        int failures = 0;
        for (std::size_t i = 2; i < a.size(); ++i) {
            const std::string library = std::filesystem::absolute(a[i]);
            const bool ok = a[0] == "register" ? ctl::RegisterControlModule(a[1], library)
                                               : ctl::UnregisterControlModule(a[1], library);
            std::printf("%s %s: %s\n", a[0].c_str(), library.c_str(), ok ? "ok" : "failed");
            failures += !ok;
        }
        return failures ? 1 : 0;
    }
    if (a.size() >= 3 && a[0] == "run") {
        std::string page, allow;
        int width = 0, height = 0;
        for (std::size_t i = 3; i + 1 < a.size(); i += 2) {
            if (a[i] == "--page")
                page = a[i + 1];
            else if (a[i] == "--allow")
                allow = a[i + 1];
            else if (a[i] == "--window")
                std::sscanf(a[i + 1].c_str(), "%dx%d", &width, &height);
        }
        const int code = Run(std::filesystem::absolute(a[1]), a[2], page, allow, width, height);
        gui::StopDisplay(); // started by a run with a window: its thread ends before the process
        return code;
    }
    if (a.size() >= 2 && a[0] == "serve") {
        ctlhost::BridgeOptions o;
        o.registry = std::filesystem::absolute(a[1]);
        o.configFolder = ConfigFolder();
        o.moduleFolder = std::filesystem::canonical("/proc/self/exe").parent_path();
        for (std::size_t i = 2; i + 1 < a.size(); i += 2) {
            if (a[i] == "--port")
                o.port = std::atoi(a[i + 1].c_str());
            else if (a[i] == "--allow")
                o.allow = a[i + 1];
            else if (a[i] == "--bind")
                o.bind = a[i + 1];
            else if (a[i] == "--seconds")
                o.seconds = std::atof(a[i + 1].c_str());
            else if (a[i] == "--open")
                o.open = a[i + 1];
            else if (a[i] == "--config-port")
                o.configPort = std::atoi(a[i + 1].c_str());
            else if (a[i] == "--screen")
                std::sscanf(a[i + 1].c_str(), "%dx%d", &o.screenWidth, &o.screenHeight);
        }
        if (o.allow.empty()) {
            std::fprintf(stderr, "ctrlhost serve: --allow names the station's origins\n");
            return 2;
        }
        return ctlhost::Serve(o);
    }
    std::fprintf(stderr,
                 "usage: ctrlhost register|unregister REGISTRY LIBRARY...\n"
                 "       ctrlhost serve REGISTRY --allow ORIGINS [--port N] [--bind ADDRESS] [--seconds S] "
                 "[--screen WxH] [--config-port N]\n"
                 "       ctrlhost run REGISTRY SCRIPT [--page URL] [--allow ORIGINS] [--window WxH]\n");
    return 2;
}
