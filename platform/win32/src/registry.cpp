/*
 * Implements the Win32 registry calls on top of a text file plus keys computed from the PC's
 * state. A call first resolves its handle to a root and a path. Reads go through WithKey, which
 * refreshes the cached tree and merges it with freshly built live keys; changes go through Mutate,
 * which parses the file again under the file lock, edits the result and writes it back. One mutex
 * guards the process-wide cache, and Refresh must run before the cached tree is used. Changes to
 * values of a Run key are also mirrored as desktop autostart entries.
 */
#include "platform/win32/registry.h"
#include "platform/win32/codepage.h"
#include "platform/win32/error.h"
#include "platform/win32/kernel_object.h"
#include "platform/win32/paths.h"
#include "platform/win32/process.h"
#include "platform/win32/serial.h"

#include "config_file.h"
#include "net_adapters.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// The store file, "registry.dat", is text:
//   tavo registry 1
//   [HKEY_CURRENT_USER\softWare\Mirax-Server]
//   "AppPath"=1:433a5c00
// one "[path]" line per key, followed by its values as "name"=type:hexadecimal data. Bytes below
// 0x20 and the characters % " [ ] \ = in names are written as %XX.

namespace {

using win32::detail::EqualNoCase;
using win32::detail::FoldCase;

constexpr int kRootCount = 7;
constexpr int kLocalMachine = 2;
constexpr int kDynData = 6;
// Indexed by the root number that Resolve derives from a predefined handle, so the order must
// follow the handle values. Parse compares these names case-sensitively, which makes their
// spelling part of the file format.
const char* const kRootNames[kRootCount] = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
const char kHeader[] = "tavo registry 1";

using Path = std::vector<std::string>;

// One named value. `data` holds the raw bytes, including the terminating zero of a string if the
// caller passed one. The empty name is the key's default value.
struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
    std::function<std::string()> live; // computed at each read
    std::string Data() const { return live ? live() : data; }
};

// A node that owns its subkeys. Values stay in the order they were first set, which is also the
// order they are enumerated in.
struct Key {
    std::string name;
    std::vector<Value> values;
    std::map<std::string, std::unique_ptr<Key>> children; // by folded name, so alphabetical

    Key* Child(std::string_view child) const {
        auto it = children.find(FoldCase(child));
        return it == children.end() ? nullptr : it->second.get();
    }
    // Finds or creates the subkey, so repeated calls give the same node. The key keeps the
    // spelling it was created with, although it is found by its folded name.
    Key& Ensure(std::string_view child) {
        auto& slot = children[FoldCase(child)];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = child;
        }
        return *slot;
    }
    Value* FindValue(std::string_view value) {
        for (Value& v : values) {
            if (EqualNoCase(v.name, value)) {
                return &v;
            }
        }
        return nullptr;
    }
    // Overwrites in place, so an existing value keeps its position and spelling. The returned
    // reference points into the vector and must not be kept across a later insertion or removal.
    Value& SetValue(std::string_view value, DWORD type, std::string data) {
        Value* v = FindValue(value);
        if (v == nullptr) {
            values.push_back(Value{std::string(value), type, {}, {}});
            v = &values.back();
        }
        v->type = type;
        v->data = std::move(data);
        return *v;
    }
};

struct Tree {
    Key roots[kRootCount];
};

Path Split(LPCSTR text) {
    Path path;
    if (text == nullptr) {
        return path;
    }
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t slash = rest.find('\\');
        std::string_view part = rest.substr(0, slash);
        if (!part.empty()) {
            path.emplace_back(part);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    return path;
}

// Returns null as soon as a part is missing. A count of 0 gives the root, so an empty path finds a
// key in any tree; RegDeleteKey passes size() - 1 to reach the parent.
Key* Walk(Key& root, const Path& path, size_t count) {
    Key* key = &root;
    for (size_t i = 0; i < count && key != nullptr; ++i) {
        key = key->Child(path[i]);
    }
    return key;
}

Key* Walk(Key& root, const Path& path) {
    return Walk(root, path, path.size());
}

// ---- the store file ----

std::string Escape(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        // The range test comes before strchr because strchr also matches the string's terminator,
        // so a zero byte has to be caught first. Escaping % itself keeps the result reversible:
        // a=b% becomes a%3Db%25.
        if (c < 0x20 || c == 0x7F || std::strchr("%\"[]\\=", c) != nullptr) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

// Returns 0 to 15, or -1 for anything else. Both letter cases are needed: Escape writes upper
// case, SerializeKey lower case.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A sequence is decoded when both digits lie inside the text and are valid; otherwise the
        // % is kept. So %5C gives a backslash, while a trailing %5 or a %zz is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size() + 0 && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out += char(HexDigit(text[i + 1]) << 4 | HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Writes the key line even when there are no values, since that line is what lets an empty key
// survive a reload. `path` must already be escaped.
void SerializeKey(const Key& key, const std::string& path, std::string& out) {
    out += "[" + path + "]\n";
    static const char digits[] = "0123456789abcdef";
    for (const Value& v : key.values) {
        out += "\"" + Escape(v.name) + "\"=" + std::to_string(v.type) + ":";
        for (unsigned char c : v.data) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        out += "\n";
    }
    for (const auto& [folded, child] : key.children) {
        SerializeKey(*child, path + "\\" + Escape(child->name), out);
    }
}

// Gives the same bytes for the same tree, because subkeys are sorted and values keep their order;
// Mutate relies on this to notice edits that changed nothing. Roots with neither values nor
// subkeys are left out.
std::string Serialize(const Tree& tree) {
    std::string out = std::string(kHeader) + "\n";
    for (int r = 0; r < kRootCount; ++r) {
        const Key& root = tree.roots[r];
        if (!root.values.empty() || !root.children.empty()) {
            SerializeKey(root, kRootNames[r], out);
        }
    }
    return out;
}

// Lines that do not parse are skipped: a damaged line loses that key or value, not the store.
void Parse(std::string_view content, Tree& tree) {
    // The key that the following value lines belong to. It is null before the first key line and
    // after one with an unknown root, so values there are skipped. The header matches neither form
    // of line and is passed over unchecked.
    Key* current = nullptr;
    std::istringstream in{std::string(content)};
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF line end, which would hide the closing
        // bracket of a key line or spoil the hexadecimal data.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = nullptr;
            const std::string inner = line.substr(1, line.size() - 2);
            // Splitting comes before Unescape, so a %5C inside a name does not act as a separator.
            Path parts = Split(inner.c_str());
            if (parts.empty()) {
                continue;
            }
            for (int r = 0; r < kRootCount; ++r) {
                if (parts[0] == kRootNames[r]) {
                    current = &tree.roots[r];
                }
            }
            // Missing parents are created on the way, so a key survives the loss of its parent's
            // line, and a key listed twice is merged.
            for (size_t i = 1; current != nullptr && i < parts.size(); ++i) {
                current = &current->Ensure(Unescape(parts[i]));
            }
        } else if (current != nullptr && line.size() >= 2 && line.front() == '"') {
            // In "AppPath"=1:433a5c00 the closing quote is at 8 and the colon at 11, so the type
            // is the one character at 10. The first quote after the opening one ends the name,
            // since Escape leaves no raw quote inside it.
            const size_t quote = line.find('"', 1);
            const size_t colon = line.find(':', quote);
            // The npos tests must come first: compare throws when its position lies beyond the end
            // of the line.
            if (quote == std::string::npos || colon == std::string::npos ||
                line.compare(quote, 2, "\"=") != 0) {
                continue;
            }
            const std::string type = line.substr(quote + 2, colon - quote - 2);
            const std::string hex = line.substr(colon + 1);
            // A type that is not a whole 32-bit number (a damaged digit run) loses the value.
            uint32_t typeValue = 0;
            const auto [end, error] = std::from_chars(type.data(), type.data() + type.size(), typeValue);
            // from_chars stops at the first non-digit without an error, so `end` is checked too:
            // 1x stops after the 1 and is refused, while 4294967296 fails as out of range.
            if (type.empty() || error != std::errc() || end != type.data() + type.size() ||
                hex.size() % 2 != 0) {
                continue;
            }
            std::string data;
            bool ok = true;
            // Two digits make one byte: 433a5c00 becomes C, :, a backslash and a zero. The even
            // length checked above keeps hex[i + 1] inside the string, and one bad digit drops the
            // whole value rather than storing part of it.
            for (size_t i = 0; i < hex.size(); i += 2) {
                const int high = HexDigit(hex[i]);
                const int low = HexDigit(hex[i + 1]);
                ok = ok && high >= 0 && low >= 0;
                data += char(high << 4 | low);
            }
            if (ok) {
                current->SetValue(Unescape(line.substr(1, quote - 1)), DWORD(typeValue), std::move(data));
            }
        }
    }
}

// The parsed store, shared by the threads of this process. Hold `lock` while using the other
// fields or any pointer into `tree`: Refresh replaces the tree and leaves older pointers dangling.
struct Cache {
    std::mutex lock;
    std::string path;
    std::string content; // the file as last parsed
    bool valid = false;
    Tree tree;
};

Cache& TheCache() {
    static Cache* cache = new Cache; // kept for threads that outlive static teardown
    return *cache;
}

std::string StorePath() {
    return win32::ProgramFolder() + "/registry.dat";
}

// Brings the cached tree up to date with the file, which another process may have replaced. The
// file is small: it is read every time and parsed again only when its bytes changed (file times
// are too coarse to tell two quick writes apart). Called with the cache lock held.
void Refresh(Cache& cache) {
    const std::string path = StorePath();
    std::string content;
    win32::detail::ReadWholeFile(path, content); // a missing file is an empty store
    if (cache.valid && cache.path == path && cache.content == content) {
        return;
    }
    cache.tree = Tree();
    Parse(content, cache.tree);
    cache.path = path;
    // Moved only now because Parse still needed to read the same string.
    cache.content = std::move(content);
    cache.valid = true;
}

// Applies `edit` to the current store under the file lock and writes the result. Called with the
// cache lock held.
LONG Mutate(Cache& cache, const std::function<LONG(Tree&)>& edit) {
    LONG result = ERROR_SUCCESS;
    const DWORD io = win32::detail::UpdateFileLocked(StorePath(), [&](bool, std::string& content) {
        // Starts from the content handed over under the file lock, not from the cached tree, which
        // may lack a change another process has made since the last Refresh.
        Tree tree;
        Parse(content, tree);
        result = edit(tree);
        // On failure `content` stays untouched and the tree is thrown away, so an edit may stop
        // halfway without leaving a partial change.
        if (result != ERROR_SUCCESS) {
            return false;
        }
        std::string out = Serialize(tree);
        if (out == content) {
            return false;
        }
        content = std::move(out);
        return true;
    });
    // The cached tree does not contain the edit, so the next Refresh has to parse again even if
    // the file looks familiar. Below, a file error takes precedence over the result of the edit.
    cache.valid = false;
    return io != ERROR_SUCCESS ? LONG(io) : result;
}

// ---- keys answered from the PC's state ----

const char kNetClass[] = "{4D36E972-E325-11CE-BFC1-08002BE10318}";

// A branch computed on demand instead of stored. `build` starts at the top of the root and creates
// the whole path itself. It can run more than once on the same root, so it has to be repeatable.
struct LiveArea {
    int root;
    Path prefix;
    void (*build)(Key& root);
};

// Registry strings carry their terminating zero in the data, so COM1 takes 5 bytes.
std::string Sz(std::string_view text) {
    return std::string(text) + '\0';
}

std::string DwordBytes(DWORD value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

void BuildSerialPorts(Key& root) {
    Key& key = root.Ensure("HARDWARE").Ensure("DEVICEMAP").Ensure("SERIALCOMM");
    for (int port : win32::SerialPortNumbers()) {
        // Devices count from 0 and ports from 1: port 1 yields the value \Device\Serial0 with the
        // data COM1.
        key.SetValue("\\Device\\Serial" + std::to_string(port - 1), REG_SZ, Sz("COM" + std::to_string(port)));
    }
}

// Fills two areas at once and is listed for both in LiveAreas, so a lookup of a common parent such
// as SYSTEM runs it twice on one root. The second run finds the same keys through Ensure and
// overwrites their values, as long as the adapters come in the same order.
void BuildAdapters(Key& root) {
    Key& control = root.Ensure("SYSTEM").Ensure("CurrentControlSet");
    Key& adapters = control.Ensure("Control").Ensure("Class").Ensure(kNetClass);
    Key& interfaces = control.Ensure("Services").Ensure("Tcpip").Ensure("Parameters").Ensure("Interfaces");
    const DWORD nameServer = win32::detail::FirstNameServer();
    int number = 0;
    for (const auto& adapter : win32::detail::EthernetAdapters()) {
        char id[16];
        std::snprintf(id, sizeof id, "%04d", number++);
        Key& entry = adapters.Ensure(id);
        entry.SetValue("DriverDesc", REG_SZ, Sz(adapter.description));
        // The adapter's key under Interfaces has this same name, so a caller can go from the
        // numbered entry (0000, 0001, ...) to its address settings.
        entry.SetValue("NetCfgInstanceID", REG_SZ, Sz(adapter.name));
        Key& ndi = entry.Ensure("Ndi").Ensure("Interfaces");
        ndi.SetValue("LowerRange", REG_SZ, Sz("ethernet"));
        ndi.SetValue("UpperRange", REG_SZ, Sz("ndis5"));

        std::string addresses, masks;
        for (const auto& [address, mask] : adapter.addresses) {
            addresses += Sz(win32::detail::DottedText(address));
            masks += Sz(win32::detail::DottedText(mask));
        }
        if (addresses.empty()) {
            addresses = masks = Sz("0.0.0.0");
        }
        Key& tcpip = interfaces.Ensure(adapter.name);
        tcpip.SetValue("EnableDHCP", REG_DWORD, DwordBytes(0));
        tcpip.SetValue("IPAddress", REG_MULTI_SZ, addresses + '\0');
        tcpip.SetValue("SubnetMask", REG_MULTI_SZ, masks + '\0');
        tcpip.SetValue("DefaultGateway", REG_MULTI_SZ,
                       adapter.gateway ? Sz(win32::detail::DottedText(adapter.gateway)) + '\0'
                                       : std::string(1, '\0'));
        tcpip.SetValue("NameServer", REG_SZ, Sz(nameServer ? win32::detail::DottedText(nameServer) : ""));
    }
}

// Processor load in percent since the previous query (since start-up for the first one).
DWORD CpuUsagePercent() {
    // The baseline is shared by all callers in the process. Each accepted sample moves it, so two
    // readers polling in turn each get the load since the other's query.
    static std::mutex lock;
    static unsigned long long previousBusy = 0, previousTotal = 0;
    static DWORD last = 0;
    std::ifstream in("/proc/stat");
    std::string cpu;
    unsigned long long fields[8] = {};
    in >> cpu;
    for (auto& field : fields) {
        in >> field;
    }
    // Fields 3 and 4 of the cpu line are idle and I/O wait time; the rest counts as busy.
    const unsigned long long idle = fields[3] + fields[4];
    unsigned long long total = 0;
    for (auto field : fields) {
        total += field;
    }
    std::lock_guard<std::mutex> guard(lock);
    // Without a cpu line, or when no time has passed, the previous answer is repeated. This keeps
    // deltaTotal above 0 for the division below and covers a thread that read older numbers before
    // waiting for the lock.
    if (cpu != "cpu" || total <= previousTotal) {
        return last;
    }
    const unsigned long long busy = total - idle;
    const unsigned long long deltaTotal = total - previousTotal;
    // The idle counters can make busy time appear to shrink; the test keeps the unsigned
    // difference from wrapping to a huge number.
    const unsigned long long deltaBusy = busy >= previousBusy ? busy - previousBusy : 0;
    // Adding half the divisor rounds to the nearest percent: 1 busy tick out of 8 gives (100 + 4)
    // / 8 = 13.
    last = DWORD(std::min<unsigned long long>(100, (deltaBusy * 100 + deltaTotal / 2) / deltaTotal));
    previousBusy = busy;
    previousTotal = total;
    return last;
}

void BuildPerfStats(Key& root) {
    Key& stats = root.Ensure("PerfStats");
    for (const char* name : {"StartStat", "StatData", "StopStat"}) {
        // `live` is set through the reference SetValue returns. The load is sampled when Data() is
        // called, not when the tree is built, so merely opening a key does not move the baseline.
        // The backslash belongs to the value's name and is not a path separator.
        stats.Ensure(name).SetValue("KERNEL\\CPUUsage", REG_DWORD, {}).live = [] {
            return DwordBytes(CpuUsagePercent());
        };
    }
}

const std::vector<LiveArea>& LiveAreas() {
    static const std::vector<LiveArea> areas = {
        {kLocalMachine, {"HARDWARE", "DEVICEMAP", "SERIALCOMM"}, BuildSerialPorts},
        {kLocalMachine, {"SYSTEM", "CurrentControlSet", "Control", "Class", kNetClass}, BuildAdapters},
        {kLocalMachine,
         {"SYSTEM", "CurrentControlSet", "Services", "Tcpip", "Parameters", "Interfaces"},
         BuildAdapters},
        {kDynData, {"PerfStats"}, BuildPerfStats},
    };
    return areas;
}

// Whether the shorter of the two paths is a prefix of the longer.
bool Related(const Path& a, const Path& b) {
    // Covers both directions: SYSTEM is related to the adapter area because it lies on the way
    // there, a key below Interfaces because it lies inside. An empty path is related to every area
    // of its root.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (!EqualNoCase(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

// Keys at or under a live area are read-only.
bool InLiveArea(int root, const Path& path) {
    for (const LiveArea& area : LiveAreas()) {
        // The length test leaves out the keys on the way to an area: SYSTEM does not count as
        // live, its Interfaces key and everything below does.
        if (area.root == root && path.size() >= area.prefix.size() && Related(area.prefix, path)) {
            return true;
        }
    }
    return false;
}

// A key as callers see it: the stored key merged with the live one of the same path.
struct View {
    // Owns the keys that `live` points into; being on the heap, they stay put when the View is
    // returned. `stored` points into the cached tree, so a View is good only while the cache lock
    // is held.
    std::unique_ptr<Key> liveRoot;
    Key* stored = nullptr;
    Key* live = nullptr;

    bool Exists() const { return stored != nullptr || live != nullptr; }

    std::vector<const Value*> Values() const {
        std::vector<const Value*> values;
        // Stored values come first, so FindValue prefers a stored value to a live one of the same
        // name.
        for (const Key* key : {stored, live}) {
            if (key != nullptr) {
                for (const Value& v : key->values) {
                    values.push_back(&v);
                }
            }
        }
        return values;
    }

    const Value* FindValue(std::string_view name) const {
        for (const Value* v : Values()) {
            if (EqualNoCase(v->name, name)) {
                return v;
            }
        }
        return nullptr;
    }

    std::vector<std::string> SubkeyNames() const {
        std::map<std::string, std::string> names;
        for (const Key* key : {stored, live}) {
            if (key != nullptr) {
                for (const auto& [folded, child] : key->children) {
                    // emplace keeps the first entry, so a subkey present on both sides is listed
                    // once, in its stored spelling.
                    names.emplace(folded, child->name);
                }
            }
        }
        std::vector<std::string> out;
        for (auto& [folded, name] : names) {
            out.push_back(name);
        }
        return out;
    }
};

View Look(Cache& cache, int root, const Path& path) {
    View view;
    view.stored = Walk(cache.tree.roots[root], path);
    for (const LiveArea& area : LiveAreas()) {
        // Related also accepts paths above an area, so its parent keys can be opened and
        // enumerated even when the store is empty. Areas are built anew for each View and show the
        // PC's state at that moment.
        if (area.root == root && Related(area.prefix, path)) {
            if (!view.liveRoot) {
                view.liveRoot = std::make_unique<Key>();
            }
            area.build(*view.liveRoot);
        }
    }
    if (view.liveRoot) {
        view.live = Walk(*view.liveRoot, path);
    }
    return view;
}

// ---- handles ----

class RegKeyObject : public win32::KernelObject {
public:
    // A handle keeps a path, not a pointer to a Key, so it outlives reloads of the tree. If the
    // key is deleted meanwhile, WithKey and EditKey answer ERROR_KEY_DELETED; once the key is
    // created again, the handle works again.
    RegKeyObject(int root, Path path, REGSAM access) : root_(root), path_(std::move(path)), access_(access) {}
    int root_;
    Path path_;
    REGSAM access_;
};

// The defaults describe a predefined root: empty path and full access. Resolve leaves those two
// fields alone for such handles, so it needs a fresh Target.
struct Target {
    int root = 0;
    Path path;
    REGSAM access = KEY_ALL_ACCESS;
};

LONG Resolve(HKEY key, Target& target) {
    const auto value = reinterpret_cast<ULONG_PTR>(key);
    // Predefined handles are plain numbers, not objects: 0x80000002 gives root 2,
    // HKEY_LOCAL_MACHINE.
    if (value >= 0x80000000u && value < 0x80000000u + kRootCount) {
        target.root = int(value - 0x80000000u);
        return ERROR_SUCCESS;
    }
    auto object = win32::Lookup<RegKeyObject>(reinterpret_cast<HANDLE>(key));
    if (!object) {
        return ERROR_INVALID_HANDLE;
    }
    target.root = object->root_;
    target.path = object->path_;
    target.access = object->access_;
    return ERROR_SUCCESS;
}

Path Join(Path base, LPCSTR subKey) {
    for (auto& part : Split(subKey)) {
        base.push_back(std::move(part));
    }
    return base;
}

HKEY NewHandle(int root, Path path, REGSAM access) {
    return reinterpret_cast<HKEY>(
        InsertHandle(std::make_shared<RegKeyObject>(root, std::move(path), access)));
}

LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD size) {
    if (size == nullptr || buffer == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    // On input the size includes the terminating zero, on output it does not: AppPath needs at
    // least 8 and gives back 7. A buffer that is too small leaves the size as it was.
    if (*size <= name.size()) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = DWORD(name.size());
    return ERROR_SUCCESS;
}

LONG CopyData(const std::string& data, LPBYTE buffer, LPDWORD size) {
    // A null buffer asks for the size; if the size pointer is null too, the call just tells
    // whether the value exists. Unlike CopyName, a short buffer below reports the size needed.
    if (buffer == nullptr) {
        if (size != nullptr) {
            *size = DWORD(data.size());
        }
        return ERROR_SUCCESS;
    }
    if (size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (*size < data.size()) {
        *size = DWORD(data.size());
        return ERROR_MORE_DATA;
    }
    if (!data.empty()) {
        std::memcpy(buffer, data.data(), data.size());
    }
    *size = DWORD(data.size());
    return ERROR_SUCCESS;
}

// Runs `read` on the key of a handle as callers see it, under the store lock.
template <class Read> LONG WithKey(HKEY key, Read read) {
    // `read` runs with the non-recursive cache lock held, so it must not call anything that takes
    // the lock again, such as RegQueryValueEx. It has to copy out what it needs, since the View
    // ends with this call.
    Target target;
    if (LONG rc = Resolve(key, target); rc != ERROR_SUCCESS) {
        return rc;
    }
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    Refresh(cache);
    View view = Look(cache, target.root, target.path);
    if (!view.Exists()) {
        return ERROR_KEY_DELETED;
    }
    return read(view);
}

// ---- the desktop session's autostart ----

// Values of "Software\Microsoft\Windows\CurrentVersion\Run" under the current user or the local
// machine start programs at logon. Each value is mirrored as the desktop session's autostart entry
// "<value name>.desktop" in $XDG_CONFIG_HOME/autostart (~/.config/autostart): the program named by
// the value's command line is started with this program folder as TAVO_HOME.
bool IsRunKey(int root, const Path& path) {
    static const char* const run[] = {"Software", "Microsoft", "Windows", "CurrentVersion", "Run"};
    // Root 1 is HKEY_CURRENT_USER. The length must be exactly 5, so subkeys of Run do not count.
    if ((root != 1 && root != kLocalMachine) || path.size() != 5) {
        return false;
    }
    for (size_t i = 0; i < 5; ++i) {
        if (!EqualNoCase(path[i], run[i])) {
            return false;
        }
    }
    return true;
}

std::filesystem::path AutostartFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && *config == '/') {
        return std::filesystem::path(config) / "autostart";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/") / ".config" / "autostart";
}

// One argument of an Exec line: in double quotes with the characters the format reserves escaped,
// then with the escapes of a desktop-entry string value.
std::string ExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        // The second pass below doubles every backslash again and writes % as %%. A $ thus becomes
        // \$ and then \\$, a single backslash ends up as four, and 5% as 5%%.
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        out += c == '\\' ? "\\\\" : c == '%' ? "%%" : std::string(1, c);
    }
    return out;
}

// The program of a command line: the file named (without ".exe" when only that exists), or this
// executable when the name is this program's as the program folder shows it.
std::string AutostartProgram(const std::string& windowsPath) {
    std::string program = win32::NativePath(windowsPath.c_str());
    std::error_code ec;
    const std::string bare =
        program.size() > 4 && EqualNoCase(std::string_view(program).substr(program.size() - 4), ".exe")
            ? program.substr(0, program.size() - 4)
            : program;
    if (std::filesystem::is_regular_file(bare, ec)) {
        return bare;
    }
    if (std::filesystem::is_regular_file(program, ec)) {
        return program;
    }
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The folder is compared with ProgramFolder(), not with the executable's own, since the two
    // may differ. If this fails as well, the bare path is returned although no such file was
    // found.
    if (!ec && std::filesystem::path(bare).parent_path() == std::filesystem::path(win32::ProgramFolder()) &&
        std::filesystem::path(bare).filename() == self.filename()) {
        return self.string();
    }
    return bare;
}

// Writes or (with a null command) removes the entry of one value. Failures leave the stored value
// as set: the entry is a mirror of it.
void MirrorAutostart(const std::string& name, const std::string* command) {
    // The name becomes a file name in the autostart folder, so the unnamed default value and names
    // with a slash get no entry.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        return;
    }
    std::error_code ec;
    const std::filesystem::path entry = AutostartFolder() / (win32::GbkToUtf8(name) + ".desktop");
    if (command == nullptr) {
        std::filesystem::remove(entry, ec);
        return;
    }
    const std::string text(command->c_str()); // up to the terminating zero
    const std::vector<std::string> words = win32::SplitCommandLine(text);
    // A blank command starts nothing, so an entry left by an earlier command is removed.
    if (words.empty()) {
        std::filesystem::remove(entry, ec);
        return;
    }
    // env sets TAVO_HOME without a shell in between. The first word becomes a native path; the
    // others are converted to UTF-8 and otherwise passed on as they are.
    std::string exec = "env " + ExecArgument("TAVO_HOME=" + win32::ProgramFolder()) + " " +
                       ExecArgument(AutostartProgram(words[0]));
    for (size_t i = 1; i < words.size(); ++i) {
        exec += " " + ExecArgument(win32::GbkToUtf8(words[i]));
    }
    std::filesystem::create_directories(entry.parent_path(), ec);
    std::ofstream out(entry, std::ios::binary | std::ios::trunc);
    out << "[Desktop Entry]\nType=Application\nName=" << win32::GbkToUtf8(name) << "\nExec=" << exec
        << "\nX-GNOME-Autostart-enabled=true\n";
}

// Runs `edit` on the stored key of a handle opened for setting values, under the store lock.
template <class Edit> LONG EditKey(HKEY key, Edit edit) {
    Target target;
    if (LONG rc = Resolve(key, target); rc != ERROR_SUCCESS) {
        return rc;
    }
    // Checked before the file is touched. A handle opened with just KEY_QUERY_VALUE is refused
    // here.
    if ((target.access & KEY_SET_VALUE) == 0 || InLiveArea(target.root, target.path)) {
        return ERROR_ACCESS_DENIED;
    }
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    return Mutate(cache, [&](Tree& tree) -> LONG {
        // The key is looked up in the tree Mutate has just parsed, because changes to the cached
        // tree would not reach the file. `edit` runs under the cache lock and must not take it
        // again.
        Key* k = Walk(tree.roots[target.root], target.path);
        return k == nullptr ? ERROR_KEY_DELETED : edit(*k);
    });
}

} // namespace

namespace {

// Opens the key, or with `create` creates it and the keys on its way first.
LONG OpenKey(HKEY key, LPCSTR subKey, REGSAM access, PHKEY result, bool create, LPDWORD disposition) {
    Target base;
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (LONG rc = Resolve(key, base); rc != ERROR_SUCCESS) {
        return rc;
    }
    Path path = Join(base.path, subKey);
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    Refresh(cache);
    // Changes below as soon as one part of the path has to be created. If another process made the
    // key after the Refresh, nothing is missing and the answer stays "opened".
    DWORD how = REG_OPENED_EXISTING_KEY;
    if (!Look(cache, base.root, path).Exists()) {
        if (!create) {
            return ERROR_FILE_NOT_FOUND;
        }
        // Reached only for a missing key. Existing live keys are opened like others, and EditKey
        // refuses changes to their values.
        if (InLiveArea(base.root, path)) {
            return ERROR_ACCESS_DENIED;
        }
        const bool baseIsLive = !base.path.empty() && InLiveArea(base.root, base.path);
        LONG rc = Mutate(cache, [&](Tree& tree) -> LONG {
            Key& root = tree.roots[base.root];
            // A handle to a deleted key must not bring that key back by creating a child. The
            // second test admits a base that exists merely as a parent of a live area; the loop
            // below then stores it as a real key.
            if (!baseIsLive && Walk(root, base.path) == nullptr &&
                !Look(cache, base.root, base.path).Exists()) {
                return ERROR_KEY_DELETED;
            }
            Key* key = &root;
            for (const std::string& part : path) {
                if (key->Child(part) == nullptr) {
                    how = REG_CREATED_NEW_KEY;
                }
                key = &key->Ensure(part);
            }
            return ERROR_SUCCESS;
        });
        if (rc != ERROR_SUCCESS) {
            return rc;
        }
    }
    if (disposition != nullptr) {
        *disposition = how;
    }
    *result = NewHandle(base.root, std::move(path), access);
    return ERROR_SUCCESS;
}

} // namespace

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
    return OpenKey(key, subKey, access, result, false, nullptr);
}

LONG RegOpenKey(HKEY key, LPCSTR subKey, PHKEY result) {
    return RegOpenKeyEx(key, subKey, 0, KEY_ALL_ACCESS, result);
}

LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES,
                    PHKEY result, LPDWORD disposition) {
    return OpenKey(key, subKey, access, result, true, disposition);
}

LONG RegCreateKey(HKEY key, LPCSTR subKey, PHKEY result) {
    return RegCreateKeyEx(key, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, result, nullptr);
}

LONG RegCloseKey(HKEY key) {
    const auto value = reinterpret_cast<ULONG_PTR>(key);
    if (value >= 0x80000000u && value < 0x80000000u + kRootCount) {
        return ERROR_SUCCESS;
    }
    // Predefined roots have no object and stay usable after being closed. For the rest, the lookup
    // confirms that the handle is a registry key before it is removed.
    if (!win32::Lookup<RegKeyObject>(reinterpret_cast<HANDLE>(key))) {
        return ERROR_INVALID_HANDLE;
    }
    win32::RemoveHandle(reinterpret_cast<HANDLE>(key));
    return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key) {
    Target target;
    return Resolve(key, target); // every change is on disk when its call returns
}

LONG RegDeleteKey(HKEY key, LPCSTR subKey) {
    Target base;
    if (LONG rc = Resolve(key, base); rc != ERROR_SUCCESS) {
        return rc;
    }
    const Path path = Join(base.path, subKey);
    // An empty path is a predefined root, which cannot be deleted; the test also keeps size() - 1
    // and back() below valid. With an empty subKey on any other handle, the path is that of the
    // handle's own key.
    if (path.empty() || InLiveArea(base.root, path)) {
        return ERROR_ACCESS_DENIED;
    }
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    return Mutate(cache, [&](Tree& tree) -> LONG {
        Key* parent = Walk(tree.roots[base.root], path, path.size() - 1);
        Key* target = parent ? parent->Child(path.back()) : nullptr;
        if (target == nullptr) {
            return ERROR_FILE_NOT_FOUND;
        }
        // A key with subkeys is refused, so a branch has to be removed from its leaves upward.
        if (!target->children.empty()) {
            return ERROR_ACCESS_DENIED;
        }
        parent->children.erase(FoldCase(path.back()));
        return ERROR_SUCCESS;
    });
}

LONG RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    return WithKey(key, [&](const View& view) -> LONG {
        const Value* value = view.FindValue(name == nullptr ? "" : name);
        if (value == nullptr) {
            return ERROR_FILE_NOT_FOUND;
        }
        if (type != nullptr) {
            *type = value->type;
        }
        // Data() runs once per call, so asking for the size of a live value and then for its data
        // takes two samples.
        return CopyData(value->Data(), data, dataSize);
    });
}

LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
    if (data == nullptr && dataSize != 0) {
        return ERROR_NOACCESS;
    }
    // Copied up front because the bytes are used twice: in the store and, after the lock is
    // released, as the command for MirrorAutostart.
    const std::string bytes =
        data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data), dataSize);
    const LONG rc = EditKey(key, [&](Key& k) -> LONG {
        k.SetValue(name == nullptr ? "" : name, type, bytes);
        return ERROR_SUCCESS;
    });
    Target target;
    // The mirror follows a successful edit and runs outside the cache lock. A type that is not a
    // string passes null, which removes the entry an earlier string may have left.
    if (rc == ERROR_SUCCESS && Resolve(key, target) == ERROR_SUCCESS && IsRunKey(target.root, target.path)) {
        MirrorAutostart(name == nullptr ? "" : name,
                        type == REG_SZ || type == REG_EXPAND_SZ ? &bytes : nullptr);
    }
    return rc;
}

LONG RegDeleteValue(HKEY key, LPCSTR name) {
    std::string erased;
    const LONG rc = EditKey(key, [&](Key& k) -> LONG {
        for (auto it = k.values.begin(); it != k.values.end(); ++it) {
            if (EqualNoCase(it->name, name == nullptr ? "" : name)) {
                // Copied before the erase destroys it. The stored spelling matters because the
                // match ignores case while the entry's file name is built from the name.
                erased = it->name;
                k.values.erase(it);
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
    Target target;
    if (rc == ERROR_SUCCESS && Resolve(key, target) == ERROR_SUCCESS && IsRunKey(target.root, target.path)) {
        MirrorAutostart(erased, nullptr);
    }
    return rc;
}

LONG RegQueryValue(HKEY key, LPCSTR subKey, LPSTR value, PLONG valueSize) {
    HKEY sub = nullptr;
    LONG rc = RegOpenKeyEx(key, subKey, 0, KEY_QUERY_VALUE, &sub);
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    DWORD size = valueSize ? DWORD(*valueSize) : 0;
    rc = RegQueryValueEx(sub, nullptr, nullptr, nullptr, reinterpret_cast<LPBYTE>(value),
                         valueSize ? &size : nullptr);
    if (rc == ERROR_FILE_NOT_FOUND) { // a key without a default value reads as ""
        // The empty string needs 1 byte for its terminator. A null `value` just asks for that
        // size; otherwise the buffer must have room for it.
        size = 1;
        rc = value == nullptr ? ERROR_SUCCESS
                              : (valueSize && *valueSize >= 1 ? ERROR_SUCCESS : ERROR_MORE_DATA);
        if (rc == ERROR_SUCCESS && value != nullptr) {
            value[0] = '\0';
        }
    }
    // Written back on failure too, so after ERROR_MORE_DATA the caller finds the size needed.
    if (valueSize != nullptr) {
        *valueSize = LONG(size);
    }
    RegCloseKey(sub);
    return rc;
}

LONG RegSetValue(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD) {
    if (type != REG_SZ || data == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    HKEY sub = nullptr;
    LONG rc = RegCreateKeyEx(key, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &sub, nullptr);
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    rc = RegSetValueEx(sub, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                       DWORD(std::strlen(data) + 1));
    RegCloseKey(sub);
    return rc;
}

LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                  LPDWORD dataSize) {
    return WithKey(key, [&](const View& view) -> LONG {
        const auto values = view.Values();
        if (index >= values.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        const Value& value = *values[index];
        // The name is copied first, so a short data buffer is reported with the name and its
        // length already filled in. A loop over the indexes has to reset both sizes before each
        // call.
        if (LONG rc = CopyName(value.name, name, nameSize); rc != ERROR_SUCCESS) {
            return rc;
        }
        if (type != nullptr) {
            *type = value.type;
        }
        return CopyData(value.Data(), data, dataSize);
    });
}

LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR keyClass,
                  LPDWORD classSize, PFILETIME lastWriteTime) {
    return WithKey(key, [&](const View& view) -> LONG {
        const auto names = view.SubkeyNames();
        // The index is a position in the sorted list as it is now. Deleting key 0 moves key 1 to
        // 0, so a loop that deletes should keep asking for 0 or count downward.
        if (index >= names.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        if (LONG rc = CopyName(names[index], name, nameSize); rc != ERROR_SUCCESS) {
            return rc;
        }
        // The store keeps neither classes nor write times, so the class reads as empty and the
        // time as zero.
        if (keyClass != nullptr && classSize != nullptr && *classSize > 0) {
            keyClass[0] = '\0';
            *classSize = 0;
        }
        if (lastWriteTime != nullptr) {
            *lastWriteTime = FILETIME{};
        }
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKey(HKEY key, DWORD index, LPSTR name, DWORD nameSize) {
    // `nameSize` is a local copy, so the length written back does not reach the caller.
    return RegEnumKeyEx(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
}

LONG RegQueryInfoKey(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD, LPDWORD subKeys,
                     LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                     LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptor,
                     PFILETIME lastWriteTime) {
    return WithKey(key, [&](const View& view) -> LONG {
        const auto names = view.SubkeyNames();
        const auto all = view.Values();
        // Name lengths leave out the terminating zero that CopyName needs room for: a longest key
        // of 7 calls for a buffer of 8. Data lengths include stored terminators.
        DWORD longestKey = 0, longestName = 0, longestData = 0;
        for (const auto& n : names) {
            longestKey = std::max(longestKey, DWORD(n.size()));
        }
        for (const Value* v : all) {
            longestName = std::max(longestName, DWORD(v->name.size()));
            // Calling Data() here would move the baseline of CpuUsagePercent and distort the next
            // reading. The fixed size fits as long as live values are DWORDs.
            longestData =
                std::max(longestData, DWORD(v->live ? sizeof(DWORD) : v->data.size())); // no sample taken
        }
        if (keyClass != nullptr && classSize != nullptr && *classSize > 0) {
            keyClass[0] = '\0';
        }
        if (classSize != nullptr) {
            *classSize = 0;
        }
        auto put = [](LPDWORD out, DWORD value) {
            if (out != nullptr) {
                *out = value;
            }
        };
        put(subKeys, DWORD(names.size()));
        put(maxSubKeyLength, longestKey);
        put(maxClassLength, 0);
        put(values, DWORD(all.size()));
        put(maxValueNameLength, longestName);
        put(maxValueLength, longestData);
        put(securityDescriptor, 0);
        if (lastWriteTime != nullptr) {
            *lastWriteTime = FILETIME{};
        }
        return ERROR_SUCCESS;
    });
}
