// The e-map's records and its process-wide map cache. The cache mirrors the tables EmapInfo and
// EmapElementInfo so that the e-map windows never query the database while they draw or react to
// alarms. Every change goes to the table first and reaches the cache only when the table took it.
// Everything here runs on the user-interface thread.
#pragma once

#include "core/settings_records.h"
#include "core/stored_time.h"

#include <map>
#include <string>
#include <vector>

// Element kinds; an element's ElementType (its icon's resource id) decides its kind.
enum EmapKind : LONG {
    EMAP_KIND_MAP = 1,
    EMAP_KIND_CAMERA = 101,
    EMAP_KIND_LINK = 102,
    EMAP_KIND_ALARM = 103
};
// 101 for 593..596, 103 for 597..601, 102 for 602..605, -1 otherwise.
LONG EmapKindOfType(LONG elementType);
// The kind's default icon (593, 602, 597), -1 for another kind.
LONG EmapDefaultIcon(LONG kind);
// The icons a kind offers: first and last resource id.
void EmapIconRange(LONG kind, LONG* first, LONG* last);

// One active alarm shown on the maps (in memory only).
struct EMAP_ALARM_KEY {
    LONG lLinkLsh = -1;
    LONG lLinkTemp = -1;
    LONG iType = -1;
    bool operator==(const EMAP_ALARM_KEY& o) const {
        return lLinkLsh == o.lLinkLsh && lLinkTemp == o.lLinkTemp && iType == o.iType;
    }
};
void EmapAlarmKeyInit(EMAP_ALARM_KEY* key);

// The details of one alarm the engine hands to the e-map (in memory only).
struct EMAP_ALARM_INFO {
    LONG kind = 0;    // 1 alarm input, 2 video loss, 3 motion, 4 tampering
    LONG source = -1; // alarm-input slot, or device slot
    LONG channel = -1;
    StoredOleTime time;
};
static_assert(sizeof(EMAP_ALARM_INFO) == 24);

// The table operations the cache uses; the program's is the database (EmapDatabaseStore).
class IEmapStore {
public:
    virtual ~IEmapStore() = default;
    // Insert gives the record its id (max + 1 over the table).
    virtual bool AddMap(EMAP_INFO* map) = 0;
    virtual bool SetMap(const EMAP_INFO& map) = 0;
    virtual bool AddElement(EMAP_ELEMENT_INFO* element) = 0;
    virtual bool SetElement(const EMAP_ELEMENT_INFO& element) = 0;
    // Maps of a parent, largest Maplsh first; elements of a map, ascending ElementLsh.
    virtual std::vector<EMAP_INFO> MapsOf(LONG parent) = 0;
    virtual std::vector<EMAP_ELEMENT_INFO> ElementsOf(LONG map) = 0;
    // The map's row and all its element rows.
    virtual bool DeleteMap(LONG map) = 0;
    virtual bool DeleteElement(LONG map, LONG element) = 0;
    virtual int MapCount() = 0;
};
IEmapStore& EmapDatabaseStore();

// The two tables in memory (tests and the gallery); with `fail` set every write fails.
class EmapMemoryStore : public IEmapStore {
public:
    std::vector<EMAP_INFO> maps;
    std::vector<EMAP_ELEMENT_INFO> elements;
    bool fail = false;

    bool AddMap(EMAP_INFO* map) override;
    bool SetMap(const EMAP_INFO& map) override;
    bool AddElement(EMAP_ELEMENT_INFO* element) override;
    bool SetElement(const EMAP_ELEMENT_INFO& element) override;
    std::vector<EMAP_INFO> MapsOf(LONG parent) override;
    std::vector<EMAP_ELEMENT_INFO> ElementsOf(LONG map) override;
    bool DeleteMap(LONG map) override;
    bool DeleteElement(LONG map, LONG element) override;
    int MapCount() override { return static_cast<int>(maps.size()); }
};

// One cached map with copies of its elements, keyed by their full 32-bit ids.
struct CEmapMapData {
    virtual ~CEmapMapData() = default;
    LONG Maplsh = -1;
    LONG Highlsh = -1;
    std::string MapName;
    std::string SavePath;
    std::map<LONG, EMAP_ELEMENT_INFO> Elements;
    LONG PosWid = -1;
    LONG PosHeit = -1;
};

class CEmapData {
public:
    explicit CEmapData(IEmapStore* store = nullptr);
    void SetStore(IEmapStore* store) { m_store = store; }

    // Empties the cache and loads every map reachable from the top of the tree with its elements.
    void InitData();
    // Into the cache only; an existing entry keeps its elements. Null for a record without an id.
    CEmapMapData* AddMap(const EMAP_INFO& map);
    // To the table (insert when Maplsh <= 0, giving it its id), then the cache; null on failure.
    CEmapMapData* SaveMap(EMAP_INFO* map);
    void MakeMapName(std::string* out) const;
    bool IsMapNameUsed(const char* name, LONG exceptMap) const;
    std::string GetMapName(LONG map) const;
    bool GetMapInfoByLsh(LONG map, EMAP_INFO* out) const;
    std::vector<EMAP_INFO> GetMapListByHighLsh(LONG parent) const;
    std::vector<EMAP_INFO> GetMapList() const;
    std::vector<EMAP_ELEMENT_INFO> GetElementList(LONG map) const;
    // Text of the kind's default-name string with the lowest free n; false when the map is unknown.
    bool MakeElementName(LONG map, std::string* out, LONG kind) const;
    bool IsElementNameUsed(LONG map, const char* name, LONG exceptElement) const;
    // To the table (insert when ElementLsh <= 0), then the cache; null on failure.
    const EMAP_ELEMENT_INFO* SaveElement(LONG map, EMAP_ELEMENT_INFO* element);
    bool GetElementInfoByLsh(LONG map, LONG element, EMAP_ELEMENT_INFO* out) const;
    // ElementLsh of the element of that name (-1 when none) and its ElementType.
    LONG FindElementByName(LONG map, const char* name, LONG* elementType) const;
    // Deletes the map, its elements and its whole subtree from the tables and the cache, and the map
    // links of other maps that pointed into the deleted subtree (they are listed in removedLinks).
    // 0 when a table operation failed (the cache then keeps what the table kept).
    int DeleteMap(LONG map, std::vector<EMAP_ELEMENT_INFO>* removedLinks = nullptr);
    // 1 when the element existed and its row was deleted.
    int DeleteElement(LONG map, LONG element);
    // Deletes every element of the kind standing for the slot (a removed device or alarm-input slot).
    std::vector<EMAP_ELEMENT_INFO> DeleteLinkedElements(LONG kind, LONG slot);
    // True when some element of any map other than the excepted one stands for the object.
    bool IsLinked(LONG kind, LONG linkLsh, LONG exceptElement, LONG linkTemp) const;
    bool HasMap(LONG map) const { return m_maps.count(map) != 0; }
    size_t MapCount() const { return m_maps.size(); }
    int TableMapCount() const;

private:
    void LoadChildren(LONG parent, int depth);
    IEmapStore& Store() const { return m_store ? *m_store : EmapDatabaseStore(); }
    IEmapStore* m_store;
    std::map<LONG, CEmapMapData> m_maps;
};

// The program's cache.
CEmapData& EmapData();

// The string table texts the cache uses for default names; the program sets the loader (the
// application's LoadStr); without one the Chinese texts are used.
using EmapStringLoader = std::string (*)(UINT id);
void SetEmapStringLoader(EmapStringLoader loader);
std::string EmapStr(UINT id);

// The map's record as the windows use it: texts cut at their field size.
void EmapCopyText(char* field, size_t size, const std::string& text);
