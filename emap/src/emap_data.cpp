/*
 * Keeps the maps and their elements in memory, in step with the tables behind a store interface.
 * InitData walks the tree from parent 0 and fills the cache through AddMap, after which the name
 * checks, lists and lookups work on the cache alone. Saving and deleting go through the store,
 * which is either the program's database or a pair of vectors that stands in for the two tables.
 * What an element is follows from its icon number through EmapKindOfType, and the deletions and
 * link checks rely on that.
 */
#include "emap/emap_data.h"

#include "db/database.h"
#include "engine/config_owner.h"
#include "platform/win32/win32.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

LONG EmapKindOfType(LONG type) {
    if (type >= 593 && type <= 596)
        return EMAP_KIND_CAMERA;
    if (type >= 597 && type <= 601)
        return EMAP_KIND_ALARM;
    if (type >= 602 && type <= 605)
        return EMAP_KIND_LINK;
    return -1;
}

LONG EmapDefaultIcon(LONG kind) {
    LONG first = -1, last = -1;
    EmapIconRange(kind, &first, &last);
    return first;
}

void EmapIconRange(LONG kind, LONG* first, LONG* last) {
    switch (kind) {
    case EMAP_KIND_CAMERA:
        *first = 593, *last = 596;
        break;
    case EMAP_KIND_ALARM:
        *first = 597, *last = 601;
        break;
    case EMAP_KIND_LINK:
        *first = 602, *last = 605;
        break;
    default:
        *first = *last = -1;
    }
}

void EmapAlarmKeyInit(EMAP_ALARM_KEY* key) {
    if (key)
        *key = EMAP_ALARM_KEY{};
}

// The size must be at least 1, since size - 1 would wrap at 0. The rest of the field is zeroed, so
// the text is terminated: ten characters into a field of 8 leave 7 and a zero.
void EmapCopyText(char* field, size_t size, const std::string& text) {
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

namespace {

EmapStringLoader g_loader = nullptr;

template <size_t N> std::string FieldText(const char (&field)[N]) {
    // strnlen stops at the field's end, so a field filled to its last byte without a terminator is
    // still read within its bounds.
    return std::string(field, strnlen(field, N));
}

// A record read from the table (or restored from a backup into it) before it enters the cache:
// texts end inside their fields, positions lie on the picture.
void Sanitise(EMAP_ELEMENT_INFO* e) {
    e->ElementName[sizeof e->ElementName - 1] = 0;
    e->szTemp1[sizeof e->szTemp1 - 1] = 0;
    e->szTemp2[sizeof e->szTemp2 - 1] = 0;
    // Positions run from 0 to 1000 on both axes: 1200 becomes 1000 and -5 becomes 0.
    e->xPos = std::clamp<LONG>(e->xPos, 0, 1000);
    e->yPos = std::clamp<LONG>(e->yPos, 0, 1000);
}

// The tables of the program's database, written through the configuration owner.
class DatabaseStore : public IEmapStore {
public:
    bool AddMap(EMAP_INFO* map) override { return ConfigOwner().AddEmap(*map) == ConfigStatus::Ok; }
    bool SetMap(const EMAP_INFO& map) override { return ConfigOwner().SetEmap(map) == ConfigStatus::Ok; }
    bool AddElement(EMAP_ELEMENT_INFO* element) override {
        return ConfigOwner().AddEmapElement(*element) == ConfigStatus::Ok;
    }
    bool SetElement(const EMAP_ELEMENT_INFO& element) override {
        return ConfigOwner().SetEmapElement(element) == ConfigStatus::Ok;
    }
    std::vector<EMAP_INFO> MapsOf(LONG parent) override {
        std::vector<EMAP_INFO> out;
        EmapListNode* list = g_NvrDatabase.GetEmapListByHighLsh(parent);
        for (EmapListNode* n = list; n; n = n->pNext)
            out.push_back(n->Node.Info);
        // The records were copied into the vector above, so the database's list can be freed
        // before returning.
        FreeNodeList(list);
        return out;
    }
    std::vector<EMAP_ELEMENT_INFO> ElementsOf(LONG map) override {
        std::vector<EMAP_ELEMENT_INFO> out;
        EmapElementListNode* list = g_NvrDatabase.GetMapElementListByHighLsh(map);
        for (EmapElementListNode* n = list; n; n = n->pNext)
            out.push_back(n->Node.Info);
        FreeNodeList(list);
        return out;
    }
    bool DeleteMap(LONG map) override { return ConfigOwner().DeleteEmap(map) == ConfigStatus::Ok; }
    bool DeleteElement(LONG map, LONG element) override {
        return ConfigOwner().DeleteEmapElement(map, element) == ConfigStatus::Ok;
    }
    int MapCount() override { return g_NvrDatabase.GetNVREmapCount(); }
};

} // namespace

IEmapStore& EmapDatabaseStore() {
    static DatabaseStore store;
    return store;
}

void SetEmapStringLoader(EmapStringLoader loader) {
    g_loader = loader;
}

// The name makers use these texts as printf formats, so each holds one %d for the number. The
// defaults are GBK bytes written as escapes, which keeps them independent of the source file's
// encoding. Without a loader, an id not listed here gives an empty string.
std::string EmapStr(UINT id) {
    if (g_loader)
        return g_loader(id);
    switch (id) {
    case 2001:
        return "\xD0\xC2\xB5\xD8\xCD\xBC%d"; // 新地图%d
    case 2002:
        return "\xD0\xC2\xBC\xE0\xBF\xD8\xB5\xE3%d"; // 新监控点%d
    case 2003:
        return "\xD0\xC2\xB1\xA8\xBE\xAF\xB5\xE3%d"; // 新报警点%d
    case 2004:
        return "\xD0\xC2\xB5\xD8\xCD\xBC\xC1\xB4\xBD\xD3%d"; // 新地图链接%d
    default:
        return std::string();
    }
}

CEmapData::CEmapData(IEmapStore* store) : m_store(store) {}

CEmapData& EmapData() {
    // Made without a store, so Store() falls back to the program's database until SetStore names
    // another.
    static CEmapData data;
    return data;
}

void CEmapData::InitData() {
    // Must come before loading: LoadChildren skips ids that are already cached, so without it
    // nothing would be read again. It also ends the life of every pointer that AddMap, SaveMap or
    // SaveElement returned.
    m_maps.clear();
    LoadChildren(0, 0);
}

void CEmapData::LoadChildren(LONG parent, int depth) {
    // The top level has depth 0, so 65 levels are loaded; maps below that stay in the table but do
    // not enter the cache.
    if (depth > 64)
        return; // a chain this deep is not a tree a user made
    for (const EMAP_INFO& map : Store().MapsOf(parent)) {
        // Skips rows without a valid id, a map that is its own parent, and an id already cached.
        // The first row found for an id wins, and repeated ids cannot make the walk go round in
        // circles.
        if (map.Maplsh <= 0 || map.Maplsh == parent || m_maps.count(map.Maplsh))
            continue;
        if (!AddMap(map)) {
            OutputDebugStringA("QV-TRACE CEmapData::InitData() Failed!");
            return;
        }
        LoadChildren(map.Maplsh, depth + 1);
    }
}

CEmapMapData* CEmapData::AddMap(const EMAP_INFO& map) {
    if (map.Maplsh <= 0)
        return nullptr;
    auto found = m_maps.find(map.Maplsh);
    const bool fresh = found == m_maps.end();
    // Nodes of a std::map do not move, so this reference and the returned pointer stay valid while
    // other maps are added, until this map is erased or the cache is cleared.
    CEmapMapData& entry = fresh ? m_maps[map.Maplsh] : found->second;
    entry.Maplsh = map.Maplsh;
    entry.Highlsh = map.Highlsh;
    entry.MapName = FieldText(map.MapName);
    entry.SavePath = FieldText(map.SavePath);
    entry.PosWid = map.PosWid;
    entry.PosHeit = map.PosHeit;
    // Elements are read only when the map is new to the cache. Saving a map again therefore
    // refreshes its name, path and size without another read of its elements.
    if (fresh) {
        for (EMAP_ELEMENT_INFO e : Store().ElementsOf(map.Maplsh)) {
            if (e.ElementLsh <= 0)
                continue;
            Sanitise(&e);
            // The owner is set from the map being loaded, so a cached element's MapBelongLsh
            // agrees with the entry that holds it.
            e.MapBelongLsh = map.Maplsh;
            entry.Elements[e.ElementLsh] = e;
        }
    }
    return &entry;
}

CEmapMapData* CEmapData::SaveMap(EMAP_INFO* map) {
    if (!map)
        return nullptr;
    // The insert writes the new id into the caller's record. AddMap needs it there, because it
    // refuses a record whose Maplsh is not positive.
    const bool ok = map->Maplsh > 0 ? Store().SetMap(*map) : Store().AddMap(map);
    if (!ok)
        return nullptr;
    return AddMap(*map);
}

// Tries 1, 2, 3 and so on: with numbers 1 and 2 in use it gives 3, and once the map with 1 is
// renamed or deleted, 1 is given again. The loop ends only on an unused name, so the format must
// hold a %d that falls within the 63 bytes kept.
void CEmapData::MakeMapName(std::string* out) const {
    const std::string format = EmapStr(2001);
    for (int n = 1;; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, format.c_str(), n);
        if (!IsMapNameUsed(name, -1)) {
            *out = name;
            return;
        }
    }
}

// Compares exactly, case included, and over the whole tree rather than one parent. Passing a map's
// own id lets it keep its name; -1 excepts none, as cached ids are positive.
bool CEmapData::IsMapNameUsed(const char* name, LONG exceptMap) const {
    for (const auto& [id, map] : m_maps)
        if (id != exceptMap && map.MapName == name)
            return true;
    return false;
}

std::string CEmapData::GetMapName(LONG map) const {
    auto it = m_maps.find(map);
    return it == m_maps.end() ? std::string() : it->second.MapName;
}

static EMAP_INFO InfoOf(const CEmapMapData& m) {
    EMAP_INFO info;
    info.Maplsh = m.Maplsh;
    info.Highlsh = m.Highlsh;
    info.PosWid = m.PosWid;
    info.PosHeit = m.PosHeit;
    EmapCopyText(info.MapName, sizeof info.MapName, m.MapName);
    EmapCopyText(info.SavePath, sizeof info.SavePath, m.SavePath);
    return info;
}

bool CEmapData::GetMapInfoByLsh(LONG map, EMAP_INFO* out) const {
    auto it = m_maps.find(map);
    if (it == m_maps.end())
        return false;
    *out = InfoOf(it->second);
    return true;
}

// The result is in ascending Maplsh, the order of the cache, whatever order the store delivered.
std::vector<EMAP_INFO> CEmapData::GetMapListByHighLsh(LONG parent) const {
    std::vector<EMAP_INFO> out;
    for (const auto& [id, map] : m_maps)
        if (map.Highlsh == parent)
            out.push_back(InfoOf(map));
    return out;
}

std::vector<EMAP_INFO> CEmapData::GetMapList() const {
    std::vector<EMAP_INFO> out;
    for (const auto& [id, map] : m_maps)
        out.push_back(InfoOf(map));
    return out;
}

// Returns copies, so a caller may delete elements while it walks the list. An unknown map gives
// the same empty list as a map without elements.
std::vector<EMAP_ELEMENT_INFO> CEmapData::GetElementList(LONG map) const {
    std::vector<EMAP_ELEMENT_INFO> out;
    auto it = m_maps.find(map);
    if (it != m_maps.end())
        for (const auto& [id, e] : it->second.Elements)
            out.push_back(e);
    return out;
}

bool CEmapData::MakeElementName(LONG map, std::string* out, LONG kind) const {
    if (!m_maps.count(map))
        return false;
    // Every kind other than an alarm point or a map link gets the text of a camera.
    const std::string format = EmapStr(kind == EMAP_KIND_ALARM ? 2003 : kind == EMAP_KIND_LINK ? 2004 : 2002);
    for (int n = 1;; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, format.c_str(), n);
        if (!IsElementNameUsed(map, name, -1)) {
            *out = name;
            return true;
        }
    }
}

// Names need to be unique only within one map; the same name on another map does not count.
bool CEmapData::IsElementNameUsed(LONG map, const char* name, LONG exceptElement) const {
    auto it = m_maps.find(map);
    if (it == m_maps.end())
        return false;
    for (const auto& [id, e] : it->second.Elements)
        if (id != exceptElement && FieldText(e.ElementName) == name)
            return true;
    return false;
}

const EMAP_ELEMENT_INFO* CEmapData::SaveElement(LONG map, EMAP_ELEMENT_INFO* element) {
    auto it = m_maps.find(map);
    if (!element || it == m_maps.end())
        return nullptr;
    // Set on the caller's record before the store sees it, so the row belongs to this map whatever
    // the record said. It stays set even when the save fails.
    element->MapBelongLsh = map;
    const bool ok = element->ElementLsh > 0 ? Store().SetElement(*element) : Store().AddElement(element);
    // An insert has to have given the record its id, since the cache files the element under it.
    if (!ok || element->ElementLsh <= 0)
        return nullptr;
    EMAP_ELEMENT_INFO copy = *element;
    // Only the cached copy is corrected: the store and the caller's record keep the values passed
    // in, so an xPos of 1200 is cached as 1000. The returned pointer shows the cached copy and
    // lasts until the element or its map leaves the cache.
    Sanitise(&copy);
    return &(it->second.Elements[copy.ElementLsh] = copy);
}

bool CEmapData::GetElementInfoByLsh(LONG map, LONG element, EMAP_ELEMENT_INFO* out) const {
    auto it = m_maps.find(map);
    if (it == m_maps.end())
        return false;
    auto e = it->second.Elements.find(element);
    if (e == it->second.Elements.end())
        return false;
    *out = e->second;
    return true;
}

// The walk goes by ascending id, so of several elements with the same name the lowest ElementLsh
// is returned. elementType is left untouched when nothing is found.
LONG CEmapData::FindElementByName(LONG map, const char* name, LONG* elementType) const {
    auto it = m_maps.find(map);
    if (it == m_maps.end() || !name)
        return -1;
    for (const auto& [id, e] : it->second.Elements)
        if (FieldText(e.ElementName) == name) {
            if (elementType)
                *elementType = e.ElementType;
            return id;
        }
    return -1;
}

int CEmapData::DeleteMap(LONG map, std::vector<EMAP_ELEMENT_INFO>* removedLinks) {
    // A map that is not cached counts as already deleted, so the answer is success and the store
    // is not asked.
    if (!m_maps.count(map))
        return 1;
    // The subtree, parents before children.
    std::vector<LONG> subtree{map};
    // The list grows while it is walked: with 2 under 1 and 3 under 2 it goes from {1} to {1, 2}
    // to {1, 2, 3}. An index is used because push_back may move the vector's storage. The search
    // for ids already listed keeps a ring of parents from running forever.
    for (size_t i = 0; i < subtree.size(); ++i)
        for (const auto& [id, m] : m_maps)
            if (m.Highlsh == subtree[i] && id != subtree[i] &&
                std::find(subtree.begin(), subtree.end(), id) == subtree.end())
                subtree.push_back(id);
    // Children first, so that a failure leaves a tree whose remaining maps still hang together.
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        // With the subtree {1, 2, 3} the order is 3, 2, 1. If 2 fails, 3 is gone from both table
        // and cache, while 1 and 2 remain in both.
        if (!Store().DeleteMap(*it))
            return 0;
        m_maps.erase(*it);
    }
    // Map links elsewhere that pointed into the deleted subtree would open nothing.
    const std::set<LONG> gone(subtree.begin(), subtree.end());
    // Links held inside the subtree went with their maps, so only the surviving maps are searched.
    for (auto& [id, m] : m_maps) {
        for (auto e = m.Elements.begin(); e != m.Elements.end();) {
            if (EmapKindOfType(e->second.ElementType) == EMAP_KIND_LINK &&
                gone.count(e->second.LinkObjectLsh)) {
                if (!Store().DeleteElement(id, e->first))
                    return 0;
                // Copied before the erase below, which destroys the element that e points to.
                if (removedLinks)
                    removedLinks->push_back(e->second);
                // erase returns the next element, so e advances here or in the else branch, never
                // in both.
                e = m.Elements.erase(e);
            } else {
                ++e;
            }
        }
    }
    return 1;
}

// 0 stands for an unknown map, an unknown element and a refused deletion alike; in each of these
// the cache is unchanged.
int CEmapData::DeleteElement(LONG map, LONG element) {
    auto it = m_maps.find(map);
    if (it == m_maps.end() || !it->second.Elements.count(element))
        return 0;
    if (!Store().DeleteElement(map, element))
        return 0;
    it->second.Elements.erase(element);
    return 1;
}

std::vector<EMAP_ELEMENT_INFO> CEmapData::DeleteLinkedElements(LONG kind, LONG slot) {
    std::vector<EMAP_ELEMENT_INFO> removed;
    // Without this, a slot of -1 would match and delete elements whose LinkObjectLsh is -1.
    if (slot < 0)
        return removed;
    for (auto& [id, m] : m_maps)
        for (auto e = m.Elements.begin(); e != m.Elements.end();) {
            // The store is asked last, so only matching rows are deleted. A refusal keeps that
            // element cached and the walk goes on, whereas DeleteMap stops at the first one.
            // LinkObjectTemp is not compared: for alarm slot 2, points 2/0 and 2/1 both go.
            if (EmapKindOfType(e->second.ElementType) == kind && e->second.LinkObjectLsh == slot &&
                Store().DeleteElement(id, e->first)) {
                removed.push_back(e->second);
                e = m.Elements.erase(e);
            } else {
                ++e;
            }
        }
    return removed;
}

bool CEmapData::IsLinked(LONG kind, LONG linkLsh, LONG exceptElement, LONG linkTemp) const {
    // This also turns away -1, which EmapKindOfType gives for unknown icons and which would
    // otherwise match elements with such icons.
    if (kind != EMAP_KIND_CAMERA && kind != EMAP_KIND_LINK && kind != EMAP_KIND_ALARM)
        return false;
    for (const auto& [id, m] : m_maps)
        for (const auto& [eid, e] : m.Elements) {
            if (e.LinkObjectLsh != linkLsh || eid == exceptElement || EmapKindOfType(e.ElementType) != kind)
                continue;
            // Only alarm points need the second number too: an alarm point for 2/1 does not answer
            // for 2/3, while a camera or map link matches on LinkObjectLsh alone.
            if (kind == EMAP_KIND_ALARM && e.LinkObjectTemp != linkTemp)
                continue;
            return true;
        }
    return false;
}

// Asks the table, so the number can exceed MapCount() when rows cannot be reached from the top of
// the tree.
int CEmapData::TableMapCount() const {
    return Store().MapCount();
}

// ---- the tables in memory ----

bool EmapMemoryStore::AddMap(EMAP_INFO* m) {
    if (fail)
        return false;
    // Starting from 0 gives the first map id 1; ids 1 and 4 give 5, so gaps are not filled.
    LONG top = 0;
    for (auto& x : maps)
        top = std::max(top, x.Maplsh);
    m->Maplsh = top + 1;
    maps.push_back(*m);
    return true;
}
bool EmapMemoryStore::SetMap(const EMAP_INFO& m) {
    // An id that is not in the table fails just as a refused write does; no row is added.
    for (auto& x : maps)
        if (x.Maplsh == m.Maplsh && !fail)
            return x = m, true;
    return false;
}
bool EmapMemoryStore::AddElement(EMAP_ELEMENT_INFO* e) {
    if (fail)
        return false;
    // The highest id is sought over the elements of all maps, so an ElementLsh is unique in the
    // whole table, not just within its map.
    LONG top = 0;
    for (auto& x : elements)
        top = std::max(top, x.ElementLsh);
    e->ElementLsh = top + 1;
    elements.push_back(*e);
    return true;
}
bool EmapMemoryStore::SetElement(const EMAP_ELEMENT_INFO& e) {
    for (auto& x : elements)
        if (x.ElementLsh == e.ElementLsh && !fail)
            return x = e, true;
    return false;
}
std::vector<EMAP_INFO> EmapMemoryStore::MapsOf(LONG parent) {
    std::vector<EMAP_INFO> out;
    for (auto& x : maps)
        if (x.Highlsh == parent)
            out.push_back(x);
    return out;
}
std::vector<EMAP_ELEMENT_INFO> EmapMemoryStore::ElementsOf(LONG map) {
    std::vector<EMAP_ELEMENT_INFO> out;
    for (auto& x : elements)
        if (x.MapBelongLsh == map)
            out.push_back(x);
    return out;
}
bool EmapMemoryStore::DeleteMap(LONG map) {
    if (fail)
        return false;
    std::erase_if(maps, [&](auto& x) { return x.Maplsh == map; });
    // The elements must go too: after the map with the highest id is deleted, the next AddMap
    // hands out that id again, and the new map would take over the rows left behind.
    std::erase_if(elements, [&](auto& x) { return x.MapBelongLsh == map; });
    return true;
}
bool EmapMemoryStore::DeleteElement(LONG map, LONG element) {
    if (fail)
        return false;
    // Both ids have to match. When no row does, the answer is still true, since nothing is left to
    // delete.
    std::erase_if(elements, [&](auto& x) { return x.MapBelongLsh == map && x.ElementLsh == element; });
    return true;
}
