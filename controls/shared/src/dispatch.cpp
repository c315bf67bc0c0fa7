/*
 * Checks calls made on a control by numeric id against its member table, then passes them to Call,
 * Get or Put. The host takes part through HostSite, whose unset callbacks are either replaced by a
 * fallback or skipped. The second half works on an INI file that maps program ids to class ids and
 * library paths: RegisterControlModule has to write a control's entries before
 * CreateControlByProgId can find and load it. Paths and page origins are compared in lower case
 * against lists of permitted ones.
 */
#include "controls/shared/dispatch.h"
#include "controls/shared/registry.h"
#include "controls/shared/vidmesh.h"

#include "platform/win32/win32.h"

#include <algorithm>
#include <cctype>

namespace ctl {

// The result points into `members`, so it must not outlive the table. With duplicate ids the first
// entry wins.
const Member* ControlTable::Find(int dispid) const {
    for (const Member& m : members) {
        if (m.dispid == dispid)
            return &m;
    }
    return nullptr;
}

// The match is exact, including case.
const Member* ControlTable::Find(const std::string& name) const {
    for (const Member& m : members) {
        if (name == m.name)
            return &m;
    }
    return nullptr;
}

Control::Control(const ControlTable& table, HostSite site) : m_table(table), m_site(std::move(site)) {}

Control::~Control() = default;

int Control::IdOfName(const std::string& name) const {
    const Member* m = m_table.Find(name);
    return m ? m->dispid : -1;
}

// Int and Bool are interchangeable here, so a Bool parameter accepts an Int argument and the
// receiver has to cope with values other than 0 and 1. Text is accepted only for Text.
static bool Fits(VT want, const Variant& v) {
    if (want == VT::Text)
        return v.type == VT::Text;
    return v.type == VT::Int || v.type == VT::Bool;
}

// Checks run in a fixed order: member, argument count, argument types, then the guard. `result` is
// written only when the answer is Ok.
InvokeResult Control::Invoke(int dispid, const std::vector<Variant>& args, Variant& result) {
    const Member* m = m_table.Find(dispid);
    if (!m || m->property)
        return InvokeResult::UnknownMember;
    if (args.size() != m->params.size())
        return InvokeResult::BadArguments;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!Fits(m->params[i], args[i]))
            return InvokeResult::BadArguments;
    }
    // A guarded member needs the trustedOrigin flag from the host site. A call with wrong
    // arguments has already been answered with BadArguments at this point.
    if (m->guarded && !m_site.trustedOrigin)
        return InvokeResult::Refused;
    // The about box is handled here and never reaches Call, but its id must still be in the table,
    // because the lookup above comes first.
    if (dispid == kDispAboutBox) {
        AboutBox();
        result = Variant{};
    } else {
        result = Call(dispid, args);
    }
    return InvokeResult::Ok;
}

InvokeResult Control::GetProperty(int dispid, Variant& value) {
    const Member* m = m_table.Find(dispid);
    if (!m || !m->property)
        return InvokeResult::UnknownMember;
    value = Get(dispid);
    return InvokeResult::Ok;
}

InvokeResult Control::PutProperty(int dispid, const Variant& value) {
    const Member* m = m_table.Find(dispid);
    if (!m || !m->property)
        return InvokeResult::UnknownMember;
    // For a property, `result` is the type it holds, so the same field checks the value being
    // written.
    if (!Fits(m->result, value))
        return InvokeResult::BadArguments;
    Put(dispid, value);
    return InvokeResult::Ok;
}

// Without a sink the event is dropped.
void Control::Fire(int dispid, std::vector<Variant> args) {
    if (m_sink)
        m_sink->OnEvent(dispid, args);
}

std::unique_ptr<CVidmesh23> Control::MakeVidmesh() const {
    return m_site.makeVidmesh ? m_site.makeVidmesh() : MakeVidmeshClient();
}

void Control::Message(const std::string& caption, const std::string& text) const {
    if (m_site.messageBox)
        m_site.messageBox(caption, text);
    else
        OutputDebugString((caption + ": " + text).c_str());
}

// Returns false when the host has no warning callback, so the caller can tell that nothing was
// shown.
bool Control::Warning(const std::string& caption, const std::string& line) const {
    if (!m_site.warning)
        return false;
    m_site.warning(caption, line);
    return true;
}

void Control::SavedTo(const std::string& path) const {
    if (m_site.savedTo)
        m_site.savedTo(path);
}

static std::string Lower(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for the negative values
    // that high bytes have in a signed char.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Accepts only a full drive path such as "C:\Videos", shorter than MAX_PATH, that lies in or under
// one of the roots.
bool Control::PathAllowed(const std::string& path) const {
    if (path.size() < 3 || path.size() >= MAX_PATH || !std::isalpha(static_cast<unsigned char>(path[0])) ||
        path[1] != ':' || path[2] != '\\')
        return false;
    for (unsigned char c : path) {
        if (c < 0x20 || c == '/' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            return false;
    }
    // The added backslash lets one search catch dot parts at the end too: "C:\a\.." becomes
    // "C:\a\..\", which contains "\..\". It also lets a path equal to a root match that root.
    std::string p = path + "\\";
    if (p.find("\\..\\") != std::string::npos || p.find("\\.\\") != std::string::npos)
        return false;
    // With no roots configured, the whole C: drive counts as the root.
    const std::vector<std::string> roots =
        m_site.roots.empty() ? std::vector<std::string>{"C:\\"} : m_site.roots;
    for (std::string root : roots) {
        // Ending the root in a backslash keeps the comparison on folder borders: root "C:\Vid"
        // must not match "C:\Video\x".
        if (!root.empty() && root.back() != '\\')
            root += '\\';
        if (Lower(p).compare(0, root.size(), Lower(root)) == 0)
            return true;
    }
    return false;
}

// ---- the registry file ----

namespace {

struct Module {
    HMODULE handle = nullptr;
    const ControlTable* table = nullptr;
};

// On success the caller owns the handle and must free it. On failure both fields are null, so
// testing `table` is enough.
Module LoadModule(const std::string& library) {
    Module m;
    m.handle = LoadLibrary(library.c_str());
    if (!m.handle)
        return m;
    const auto fn = reinterpret_cast<TavoControlTableFn>(GetProcAddress(m.handle, "TavoControlTable"));
    m.table = fn ? fn() : nullptr;
    if (!m.table) {
        FreeLibrary(m.handle);
        m.handle = nullptr;
    }
    return m;
}

} // namespace

bool RegisterControlModule(const std::string& registryFile, const std::string& library) {
    Module m = LoadModule(library);
    if (!m.table)
        return false;
    const char* f = registryFile.c_str();
    const ControlTable& t = *m.table;
    auto describe = [f](const char* category, const char* description) {
        // Only the first character matters, so a description cut to 7 characters still counts as
        // present and is not overwritten.
        char present[8] = {};
        GetPrivateProfileString("Component Categories", category, "", present, sizeof present, f);
        return *present || WritePrivateProfileString("Component Categories", category, description, f);
    };
    // The chain stops at the first failed write, and entries written before it stay in the file.
    const bool ok =
        describe(kCategorySafeForScripting, "Controls that are safely scriptable") &&
        describe(kCategorySafeForInitializing, "Controls safely initializable from persistent data") &&
        WritePrivateProfileString(t.pageClsid, "ProgID", t.pageProgid, f) &&
        WritePrivateProfileString(t.pageClsid, "Library", library.c_str(), f) &&
        WritePrivateProfileString("ProgID", t.pageProgid, t.pageClsid, f) &&
        WritePrivateProfileString(t.clsid, "ProgID", t.progid, f) &&
        WritePrivateProfileString(t.clsid, "Name", t.name, f) &&
        WritePrivateProfileString(t.clsid, "TypeLib", t.typelib, f) &&
        WritePrivateProfileString(t.clsid, "Library", library.c_str(), f) &&
        WritePrivateProfileString(t.clsid, "PropPage", t.pageClsid, f) &&
        WritePrivateProfileString(t.clsid, "PropPageProgID", t.pageProgid, f) &&
        WritePrivateProfileString(t.clsid, "SafeForScripting", "1", f) &&
        WritePrivateProfileString(t.clsid, "SafeForInitializing", "1", f) &&
        WritePrivateProfileString("ProgID", t.progid, t.clsid, f);
    // The table belongs to the module, so the library may be released only after the last use of
    // `t`.
    FreeLibrary(m.handle);
    return ok;
}

bool UnregisterControlModule(const std::string& registryFile, const std::string& library) {
    Module m = LoadModule(library);
    if (!m.table)
        return false;
    const char* f = registryFile.c_str();
    const ControlTable& t = *m.table;
    // A null key deletes the whole section, a null value deletes one key. The category
    // descriptions stay in the file.
    const bool ok = WritePrivateProfileString(t.clsid, nullptr, nullptr, f) &&
                    WritePrivateProfileString("ProgID", t.progid, nullptr, f) &&
                    WritePrivateProfileString(t.pageClsid, nullptr, nullptr, f) &&
                    WritePrivateProfileString("ProgID", t.pageProgid, nullptr, f);
    FreeLibrary(m.handle);
    return ok;
}

// The control goes first: its destructor may be code inside the module, which must still be loaded
// while it runs.
void ControlDeleter::operator()(Control* control) const {
    delete control;
    if (module)
        FreeLibrary(static_cast<HMODULE>(module));
}

HostedControl CreateControlByProgId(const std::string& registryFile, const std::string& progid,
                                    const HostSite& site) {
    const char* f = registryFile.c_str();
    char clsid[64] = {}, library[MAX_PATH] = {}, safe[8] = {};
    GetPrivateProfileString("ProgID", progid.c_str(), "", clsid, sizeof clsid, f);
    if (!*clsid)
        return nullptr;
    GetPrivateProfileString(clsid, "Library", "", library, sizeof library, f);
    // The default "0" means that a class without this entry is refused before its library is
    // loaded.
    GetPrivateProfileString(clsid, "SafeForScripting", "0", safe, sizeof safe, f);
    if (!*library || std::string(safe) != "1")
        return nullptr;
    HMODULE module = LoadLibrary(library);
    if (!module)
        return nullptr;
    const auto create = reinterpret_cast<TavoCreateControlFn>(GetProcAddress(module, "TavoCreateControl"));
    const auto table = reinterpret_cast<TavoControlTableFn>(GetProcAddress(module, "TavoControlTable"));
    // The library must report the same class id as the registry file, ignoring case. This rejects
    // a library that now holds a different control.
    Control* control = create && table && Lower(table()->clsid) == Lower(clsid) ? create(&site) : nullptr;
    if (!control) {
        FreeLibrary(module);
        return nullptr;
    }
    return HostedControl(control, ControlDeleter{module});
}

static std::string OriginOf(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return {};
    std::size_t end = url.find_first_of("/?#", scheme + 3);
    if (end == std::string::npos)
        end = url.size();
    std::string host = url.substr(scheme + 3, end - scheme - 3);
    if (host.empty() || host.find('@') != std::string::npos)
        return {};
    return Lower(url.substr(0, scheme)) + "://" + Lower(host);
}

bool OriginAllowed(const std::string& pageUrl, const std::string& allowList) {
    const std::string origin = OriginOf(pageUrl);
    if (origin.empty())
        return false;
    std::size_t p = 0;
    // The last item sets `e` to the list size and so `p` to one more, which ends the loop. Doubled
    // separators give empty items, which are skipped.
    while (p <= allowList.size()) {
        std::size_t e = allowList.find_first_of(", ;", p);
        if (e == std::string::npos)
            e = allowList.size();
        const std::string item = allowList.substr(p, e - p);
        if (!item.empty() && OriginOf(item + "/") == origin)
            return true;
        p = e + 1;
    }
    return false;
}

} // namespace ctl
