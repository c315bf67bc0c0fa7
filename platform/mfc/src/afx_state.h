// Per-thread state of the class library: the message being handled, the window being created and
// the temporary objects made for unknown handles.
#pragma once

#include "platform/mfc/wnd.h"

#include "platform/gui/imagelist.h"

#include <map>
#include <mutex>
#include <unordered_map>

class CDC;
class CGdiObject;
class CMenu;
class CImageList;
class CWinThread;

struct AfxThreadState {
    MSG lastSent{};
    CWnd* pWndInit = nullptr;
    CWinThread* thread = nullptr;
    std::unordered_map<HWND, CWnd*> tempWnds;
    std::map<std::pair<HWND, CWnd* (*)()>, CWnd*> tempTypedWnds; // by handle and wrapper class
    std::unordered_map<HDC, CDC*> tempDCs;
    std::unordered_map<HGDIOBJ, CGdiObject*> tempGdi;
    std::unordered_map<HMENU, CMenu*> tempMenus;
    std::unordered_map<HIMAGELIST, CImageList*> tempImageLists;

    AfxThreadState() = default;
    AfxThreadState(const AfxThreadState&) = delete;
    AfxThreadState& operator=(const AfxThreadState&) = delete;
    ~AfxThreadState() { DeleteTemps(); } // a thread that never went idle frees its temporaries here
    void DeleteTemps();
};

AfxThreadState& AfxState();

// The temporary object for a handle in one of the thread's maps (handle is the object's field).
template <typename Object, typename Handle>
Object* AfxTempObject(std::unordered_map<Handle, Object*>& map, Handle value, Handle Object::*handle) {
    Object*& temp = map[value];
    if (!temp) {
        temp = new Object;
        temp->*handle = value;
    }
    return temp;
}

// Frees the temporary objects of one map; release first takes the handles off them (they do not
// own them).
template <typename Object, typename Handle, typename Release>
void AfxDropTemps(std::unordered_map<Handle, Object*>& map, Release release) {
    for (auto& [value, object] : map) {
        release(*object);
        delete object;
    }
    map.clear();
}
// Frees the temporary window, DC, GDI and menu objects of the calling thread.
void AfxDeleteTempMaps();

// Process-wide map from handles to the objects attached to them.
template <typename Handle, typename Object> class AfxHandleMap {
public:
    Object* Find(Handle handle) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_map.find(handle);
        return it == m_map.end() ? nullptr : it->second;
    }
    bool Add(Handle handle, Object* object) {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_map.emplace(handle, object).second;
    }
    void Remove(Handle handle, Object* object) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_map.find(handle);
        if (it != m_map.end() && it->second == object)
            m_map.erase(it);
    }
    // The first object for which match(handle) holds.
    template <typename Match> Object* FindIf(Match match) {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& [handle, object] : m_map)
            if (match(handle))
                return object;
        return nullptr;
    }

private:
    std::mutex m_lock;
    std::unordered_map<Handle, Object*> m_map;
};
