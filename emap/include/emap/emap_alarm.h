// The alarm side of the e-map without windows: the list of active alarm keys with the test that
// decides which elements of a map are in alarm, and the blink state of one element.
#pragma once

#include "emap/emap_data.h"

#include <vector>

class CEmapAlarmKeys {
public:
    // Appends the key unless it is held already or no element of any map stands for its object;
    // true when the list changed.
    bool Add(const EMAP_ALARM_KEY& key, const CEmapData& data);
    // Removes the last equal key; true when one was removed.
    bool Remove(const EMAP_ALARM_KEY& key);
    void Clear() { m_keys.clear(); }
    bool Has(const EMAP_ALARM_KEY& key) const;
    bool Empty() const { return m_keys.empty(); }
    const std::vector<EMAP_ALARM_KEY>& Keys() const { return m_keys; }

    // A camera or alarm point is in alarm when its own key is held; a map link when a camera or
    // alarm point of the linked map is (one level only).
    bool InAlarm(const CEmapData& data, const EMAP_ELEMENT_INFO& element) const;
    // The keys that clearing the element removes (a map link: those of the linked map's points).
    std::vector<EMAP_ALARM_KEY> KeysOf(const CEmapData& data, const EMAP_ELEMENT_INFO& element) const;

private:
    std::vector<EMAP_ALARM_KEY> m_keys;
};

// The alarm blink of one element: red toggles every period while the alarm runs.
class CEmapBlink {
public:
    static constexpr DWORD kPeriod = 500;
    // From idle: running with red on; true when it started.
    bool Start(DWORD now);
    // Back to idle, red off; true when it was running.
    bool Stop();
    // Catches up with the clock; true when red changed.
    bool Tick(DWORD now);
    bool Running() const { return m_running; }
    bool Red() const { return m_red; }

private:
    bool m_running = false;
    bool m_red = false;
    DWORD m_last = 0;
};

// The element kind of an engine alarm kind: 1 (alarm input) gives 103, 2..4 give 101, else -1.
LONG EmapKindOfAlarm(LONG alarmKind);
