// The dispatch contract of the web-client controls: each control is a class behind invoke by
// dispatch id, id of a name, property get and put, events to one sink, attach-window, resize and
// destroy. One declarative table per control (identity, members, events) drives the dispatcher,
// the registration and the tests. Each control module is a shared library exporting the C factory
// below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ctl {

class CVidmesh23;

enum class VT { Empty, Int, Bool, Text };

struct Variant {
    VT type = VT::Empty;
    std::int32_t i = 0;
    std::string s;
    static Variant Int(std::int32_t v) { return {VT::Int, v, {}}; }
    static Variant Bool(bool v) { return {VT::Bool, v ? 1 : 0, {}}; }
    static Variant Text(std::string v) { return {VT::Text, 0, std::move(v)}; }
};

// A member of a control's dispatch interface.
struct Member {
    int dispid;
    const char* name;
    bool property;          // read/write property (get and put), else a method
    VT result;              // the property's type for properties
    std::vector<VT> params; // methods only
    bool guarded = false;   // logs in, sets a path or writes files: only pages of the station itself
};

struct EventDef {
    int dispid;
    const char* name;
    std::vector<VT> params;
};

struct ControlTable {
    const char* name; // "Livara"
    const char* clsid;
    const char* progid;
    const char* typelib;
    const char* pageClsid;
    const char* pageProgid;
    std::vector<Member> members;
    std::vector<EventDef> events;
    const Member* Find(int dispid) const;
    const Member* Find(const std::string& name) const;
};

class IEventSink {
public:
    virtual ~IEventSink() = default;
    virtual void OnEvent(int dispid, const std::vector<Variant>& args) = 0;
};

// What the host gives a control: where its settings live, whether the page's origin is the
// station's own, the folders that paths set from a page must lie under, and the maker of the
// Vidmesh instances (the real client of the device protocol when none is given).
struct HostSite {
    std::string configFolder;       // the user's configuration folder (native path)
    std::string moduleFolder;       // the folder of the control modules (language tables)
    bool trustedOrigin = false;     // the page was served by the station itself
    std::vector<std::string> roots; // Windows paths; empty: "C:\"
    // The host's window that the control's windows go into (a window of the window layer; the host
    // program exports the window layer so that the modules share its desktop); null: window-less.
    void* parentWindow = nullptr;
    std::function<std::unique_ptr<CVidmesh23>()> makeVidmesh;
    std::function<void(const std::string& caption, const std::string& text)> messageBox;
    // A line of the control's warning list, for a host that shows the list itself (the web page
    // does); null: the control's own list window shows it.
    std::function<void(const std::string& caption, const std::string& line)> warning;
    // The Save As dialog: the chosen Windows path, "" when cancelled.
    std::function<std::string(const std::string& suggested)> askFileName;
    // Where a file the control has begun to save goes (a folder or a file, Windows path), for a host
    // that tells the user; null: nobody is told.
    std::function<void(const std::string& path)> savedTo;
};

enum class InvokeResult { Ok, UnknownMember, BadArguments, Refused };

class Control {
public:
    explicit Control(const ControlTable& table, HostSite site);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const ControlTable& Table() const { return m_table; }
    // -1 when the name is not a member.
    int IdOfName(const std::string& name) const;
    // Checks the member, the argument count and types and, for guarded members, the page's origin.
    InvokeResult Invoke(int dispid, const std::vector<Variant>& args, Variant& result);
    InvokeResult GetProperty(int dispid, Variant& value);
    InvokeResult PutProperty(int dispid, const Variant& value);
    void Advise(IEventSink* sink) { m_sink = sink; }
    // The host's window is ready: the control builds its panel and reads what it reads then.
    virtual void AttachWindow() {}
    virtual void Resize(int width, int height) {}
    // The window goes: ends the session and stops workers.
    virtual void Destroy() {}
    // A turn of the host's message loop: events that workers posted to the control's window are
    // fired here, on the host's thread.
    virtual void Pump() {}
    // The About box (the AboutBox method) and the property page (the host's properties verb), modal
    // over the host's window; the module's windows do them (CModuleControl).
    virtual void AboutBox() {}
    virtual void ShowPropertyPages() {}

protected:
    virtual Variant Call(int dispid, const std::vector<Variant>& args) = 0;
    virtual Variant Get(int dispid) { return {}; }
    virtual void Put(int dispid, const Variant& value) {}
    void Fire(int dispid, std::vector<Variant> args = {});
    const HostSite& Site() const { return m_site; }
    std::unique_ptr<CVidmesh23> MakeVidmesh() const;
    // A path set from a page: absolute, without "..", under one of the configured roots.
    bool PathAllowed(const std::string& path) const;
    void Message(const std::string& caption, const std::string& text) const;
    // Hands a warning-list line to the host; false when the host leaves the list to the control.
    bool Warning(const std::string& caption, const std::string& line) const;
    // Tells the host where a file the control saves goes.
    void SavedTo(const std::string& path) const;

private:
    const ControlTable& m_table;
    HostSite m_site;
    IEventSink* m_sink = nullptr;
};

// Shared members of every control.
constexpr int kDispAboutBox = -552;

} // namespace ctl

// The C factory of a control module.
extern "C" {
typedef const ctl::ControlTable* (*TavoControlTableFn)(void);
typedef ctl::Control* (*TavoCreateControlFn)(const ctl::HostSite* site);
}
#define TAVO_CONTROL_EXPORT extern "C" __attribute__((visibility("default")))
