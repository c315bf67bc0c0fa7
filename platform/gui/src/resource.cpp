// Resource lookup over the compiled tables of the modules: the registered tables of a module, or the
// table a loaded resource-only library exports.
#include "platform/gui/resource.h"

#include "platform/win32/codepage.h"
#include "platform/win32/error.h"
#include "platform/win32/process.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace gui {
namespace {

// Answers Win32-style lookups of strings, menus, dialogs, pictures and raw data from compiled
// tables, without copying the entries. A lookup turns the caller's name into a Key, asks Tables
// for the module's tables and searches those; a module with nothing registered is asked for its
// exported table. Data missing from an exported table is looked for again in the program's own
// tables, while strings, menus and dialogs are not. The registry is shared and used only under
// this lock, which is released before a lookup searches the tables.
std::mutex g_lock;
// Built on first use, so static initialisers in other source files can register tables in whatever
// order they run. Callers hold g_lock while they use the reference.
std::map<HINSTANCE, std::vector<const ResourceTable*>>& Registered() {
    static std::map<HINSTANCE, std::vector<const ResourceTable*>> tables;
    return tables;
}

// Applied both when storing and when looking up, so that null and the program's real handle lead
// to the same registry entry.
HINSTANCE Normal(HINSTANCE module) {
    return module != nullptr ? module : GetModuleHandle(nullptr);
}

// The tables of a module: those registered for it, else the one its library exports. The export is
// asked for each time rather than remembered, so that a freed library leaves nothing behind.
std::vector<const ResourceTable*> Tables(HINSTANCE module, bool* library = nullptr) {
    module = Normal(module);
    if (library != nullptr) {
        *library = false;
    }
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = Registered().find(module);
        if (it != Registered().end()) {
            // The list is returned as a copy, so callers can walk it without the lock while
            // another thread registers a table.
            return it->second;
        }
    }
    // A missing export is an ordinary case here, but GetProcAddress sets the last error for it;
    // restoring the value keeps the probe invisible to the caller.
    const DWORD error = GetLastError();
    auto function = reinterpret_cast<ResourceTableFunction>(GetProcAddress(module, TAVO_RESOURCE_EXPORT));
    SetLastError(error);
    const ResourceTable* table = function != nullptr ? function() : nullptr;
    if (table == nullptr || table->version != TAVO_RESOURCE_TABLE_VERSION) {
        return {};
    }
    if (library != nullptr) {
        *library = true;
    }
    return {table};
}

// A resource name or type: a number (MAKEINTRESOURCE or "#123") or an upper-cased name.
struct Key {
    // Counts only while name is empty.
    WORD id = 0;
    std::string name;
};

// "#12" gives id 12, while "#12a" and a lone "#" are taken as names. Null would pass as the number
// 0, so FindData and FindNamed turn it away first.
Key MakeKey(LPCSTR text) {
    Key key;
    if (IS_INTRESOURCE(text)) {
        key.id = LOWORD(reinterpret_cast<ULONG_PTR>(text));
    } else if (text[0] == '#' && text[1] != '\0' &&
               std::strspn(text + 1, "0123456789") == std::strlen(text + 1)) {
        key.id = WORD(std::strtoul(text + 1, nullptr, 10));
    } else {
        key.name = text;
        for (char& c : key.name) {
            // The cast is needed because toupper is undefined for negative values, which bytes
            // above 127 have where char is signed.
            c = char(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return key;
}

// Numbers match only unnamed entries and names only named ones. The comparison is exact and the
// key is upper-cased, so names in the tables must be upper case to be found.
bool Matches(const Key& key, WORD id, const char* name) {
    return key.name.empty() ? name == nullptr && id == key.id : name != nullptr && key.name == name;
}

bool MatchesType(const Key& type, const ResourceData& entry) {
    if (!type.name.empty()) {
        return entry.typeName != nullptr && type.name == entry.typeName;
    }
    // An icon or cursor is asked for as the group or as the single picture: both give the file.
    WORD id = type.id;
    // Only the requested type is translated: a request for RT_ICON (3) looks for entries filed
    // under RT_GROUP_ICON (14), so tables must file pictures under the group type.
    if (id == LOWORD(reinterpret_cast<ULONG_PTR>(RT_ICON))) {
        id = LOWORD(reinterpret_cast<ULONG_PTR>(RT_GROUP_ICON));
    } else if (id == LOWORD(reinterpret_cast<ULONG_PTR>(RT_CURSOR))) {
        id = LOWORD(reinterpret_cast<ULONG_PTR>(RT_GROUP_CURSOR));
    }
    return entry.typeName == nullptr && entry.typeId == id;
}

const ResourceData* FindIn(const std::vector<const ResourceTable*>& tables, const Key& key,
                           const Key& typeKey) {
    // The first match wins, so a table registered earlier hides equal entries of a later one.
    for (const ResourceTable* table : tables) {
        for (DWORD i = 0; i < table->dataCount; ++i) {
            const ResourceData& entry = table->data[i];
            if (MatchesType(typeKey, entry) && Matches(key, entry.id, entry.name)) {
                return &entry;
            }
        }
    }
    return nullptr;
}

// Pictures and data hold no language: what a language library lacks comes from the program.
const ResourceData* FindData(HINSTANCE module, LPCSTR name, LPCSTR type) {
    if (name == nullptr || type == nullptr) {
        return nullptr;
    }
    const Key key = MakeKey(name);
    const Key typeKey = MakeKey(type);
    bool library = false;
    const ResourceData* entry = FindIn(Tables(module, &library), key, typeKey);
    // The second search happens only if the first table came from an export; a module with
    // registered tables gets no fallback.
    return entry == nullptr && library ? FindIn(Tables(nullptr), key, typeKey) : entry;
}

// A resource handle is valid only when it points into a table of the module (or of the program,
// for a language library).
bool Within(const std::vector<const ResourceTable*>& tables, const ResourceData* entry) {
    return std::any_of(tables.begin(), tables.end(), [&](const ResourceTable* table) {
        // The entry may point outside this array, where a plain < between pointers has no
        // specified result; std::less still gives a total order.
        const std::less<const ResourceData*> before;
        return table->dataCount != 0 && !before(entry, table->data) &&
               before(entry, table->data + table->dataCount);
    });
}

const ResourceData* CheckedData(HINSTANCE module, HRSRC resource) {
    const auto* entry = reinterpret_cast<const ResourceData*>(resource);
    bool library = false;
    // Accepts the program's tables for a library too, because FindData may have handed out an
    // entry from there under the library's module.
    return Within(Tables(module, &library), entry) || (library && Within(Tables(nullptr), entry)) ? entry
                                                                                                  : nullptr;
}

const ResourceString* FindString(HINSTANCE module, UINT id) {
    for (const ResourceTable* table : Tables(module)) {
        const ResourceString* end = table->strings + table->stringCount;
        // The binary search relies on each table's strings being sorted by ascending id.
        const ResourceString* it = std::lower_bound(
            table->strings, end, id, [](const ResourceString& s, UINT value) { return s.id < value; });
        if (it != end && it->id == id) {
            return it;
        }
    }
    return nullptr;
}

// A menu or dialog by name, from the module's tables.
template <class T>
const T* FindNamed(HINSTANCE module, LPCSTR name, const T* ResourceTable::*list,
                   DWORD ResourceTable::*count) {
    if (name == nullptr) {
        return nullptr;
    }
    const Key key = MakeKey(name);
    for (const ResourceTable* table : Tables(module)) {
        for (DWORD i = 0; i < table->*count; ++i) {
            // The two member pointers pick the array and its count, so one search serves both
            // menus and dialogs; they must belong together.
            const T& entry = (table->*list)[i];
            if (Matches(key, entry.id, entry.name)) {
                return &entry;
            }
        }
    }
    return nullptr;
}

// Pictures for LoadBitmap/LoadIcon/LoadCursor/LoadImage. A null module names the system's pictures,
// which the window layer draws itself.
bool FindPicture(HINSTANCE module, LPCSTR name, LPCSTR type, const void** data, size_t* size) {
    if (module == nullptr) {
        return false;
    }
    const ResourceData* entry = FindData(module, name, type);
    if (entry == nullptr) {
        return false;
    }
    *data = entry->data;
    *size = entry->size;
    return true;
}

} // namespace

void InstallResourceFinder() {
    SetResourceFinder(&FindPicture);
}

// Keeps the pointer, not a copy, so the table must stay alive until UnregisterResources. A null
// table or one of another version is ignored.
void RegisterResources(HINSTANCE module, const ResourceTable* table) {
    if (table == nullptr || table->version != TAVO_RESOURCE_TABLE_VERSION) {
        return;
    }
    module = Normal(module);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto& tables = Registered()[module];
        // Registering the same table twice leaves a single entry.
        if (std::find(tables.begin(), tables.end(), table) == tables.end()) {
            tables.push_back(table);
        }
    }
    InstallResourceFinder();
}

// Drops all tables of the module at once; afterwards Tables asks the module for its export again.
void UnregisterResources(HINSTANCE module) {
    std::lock_guard<std::mutex> guard(g_lock);
    Registered().erase(Normal(module));
}

// Hands out a pointer into the table with its length, and leaves both outputs untouched when the
// id is missing.
bool FindStringResource(HINSTANCE module, UINT id, const char** text, size_t* length) {
    const ResourceString* entry = FindString(module, id);
    if (entry == nullptr) {
        return false;
    }
    *text = entry->text;
    *length = entry->length;
    return true;
}

const ResourceDialog* FindDialogResource(HINSTANCE module, LPCSTR name) {
    return FindNamed(module, name, &ResourceTable::dialogs, &ResourceTable::dialogCount);
}

} // namespace gui

int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Emptied before the lookup, so a missing string leaves an empty buffer rather than old text.
    buffer[0] = '\0';
    const gui::ResourceString* text = gui::FindString(module, id);
    if (text == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Cut at a character boundary: a lead byte whose trail byte would not fit is left out.
    int length = 0;
    while (length < text->length) {
        // One byte is kept for the terminator. With size 3, a one-byte character followed by a
        // two-byte one stops at length 1, since 1 + 2 exceeds 2; with size 4 both fit.
        const int step = IsDBCSLeadByte(BYTE(text->text[length])) && length + 1 < text->length ? 2 : 1;
        if (length + step > size - 1) {
            break;
        }
        length += step;
    }
    std::memcpy(buffer, text->text, size_t(length));
    buffer[length] = '\0';
    return length;
}

HRSRC FindResource(HINSTANCE module, LPCSTR name, LPCSTR type) {
    const gui::ResourceData* entry = gui::FindData(module, name, type);
    if (entry == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The handle is the address of the table entry itself, which is what CheckedData later tests.
    return reinterpret_cast<HRSRC>(const_cast<gui::ResourceData*>(entry));
}

HGLOBAL LoadResource(HINSTANCE module, HRSRC resource) {
    const gui::ResourceData* entry = gui::CheckedData(module, resource);
    if (entry == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Nothing is allocated: this is the table's own constant data with const cast away for the
    // signature, so callers must not write to it.
    return const_cast<unsigned char*>(entry->data);
}

LPVOID LockResource(HGLOBAL data) {
    return data;
}

DWORD SizeofResource(HINSTANCE module, HRSRC resource) {
    const gui::ResourceData* entry = gui::CheckedData(module, resource);
    if (entry == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return entry->size;
}

// There is nothing to release, and FALSE is the Win32 result for success.
BOOL FreeResource(HGLOBAL) {
    return FALSE;
}

HMENU LoadMenu(HINSTANCE module, LPCSTR name) {
    const gui::ResourceMenu* resource =
        gui::FindNamed(module, name, &gui::ResourceTable::menus, &gui::ResourceTable::menuCount);
    if (resource == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    HMENU menu = CreateMenu();
    std::vector<HMENU> levels{menu};
    for (DWORD i = 0; i < resource->count; ++i) {
        const gui::ResourceMenuItem& item = resource->items[i];
        // An item may sit at most one level below the popup just opened. A deeper one has no
        // parent, so the half-built menu is destroyed and the load fails.
        if (item.depth >= levels.size()) {
            DestroyMenu(menu);
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
            return nullptr;
        }
        // levels[d] is the menu that takes items of depth d. After a popup at depth 0 the list is
        // {bar, popup}; an item of depth 1 goes into the popup, and the next one of depth 0 cuts
        // the list back to {bar}.
        levels.resize(item.depth + 1u);
        HMENU parent = levels.back();
        if (item.flags & MF_POPUP) {
            HMENU popup = CreatePopupMenu();
            AppendMenu(parent, item.flags, reinterpret_cast<UINT_PTR>(popup), item.text);
            levels.push_back(popup);
        } else if (item.flags & MF_SEPARATOR) {
            AppendMenu(parent, item.flags, 0, nullptr);
        } else {
            AppendMenu(parent, item.flags, item.id, item.text);
        }
    }
    return menu;
}
