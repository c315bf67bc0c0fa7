// A scripted host of the web-client controls: registers and unregisters control modules in a
// registry file and runs scripts that create controls by ProgID and call their members, printing
// results and events. Devices are reached through the real Vidmesh client.
//
//   ctrlhost register REGISTRY LIBRARY...      ctrlhost unregister REGISTRY LIBRARY...
//   ctrlhost run REGISTRY SCRIPT [--page URL] [--allow ORIGINS]
//
// Script lines: "create PROGID", "call MEMBER ARG...", "get PROPERTY", "put PROPERTY VALUE",
// "pump" and "destroy". Arguments are integers or "quoted texts" (\" and \\ inside).
#include "controls/shared/dispatch.h"
#include "controls/shared/registry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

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
    void OnEvent(int dispid, const std::vector<ctl::Variant>& args) override {
        const char* name = "?";
        for (const auto& e : table->events)
            if (e.dispid == dispid)
                name = e.name;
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

int Run(const std::string& registry, const std::string& script, const std::string& page,
        const std::string& allow) {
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
        std::printf("message %s: %s\n", caption.c_str(), text.c_str());
    };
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
            std::printf("created %s\n", control->Table().name);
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
        for (std::size_t i = 3; i + 1 < a.size(); i += 2) {
            if (a[i] == "--page")
                page = a[i + 1];
            else if (a[i] == "--allow")
                allow = a[i + 1];
        }
        return Run(std::filesystem::absolute(a[1]), a[2], page, allow);
    }
    std::fprintf(stderr, "usage: ctrlhost register|unregister REGISTRY LIBRARY...\n"
                         "       ctrlhost run REGISTRY SCRIPT [--page URL] [--allow ORIGINS]\n");
    return 2;
}
