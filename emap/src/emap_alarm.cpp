/*
 * Keeps the list of active alarm keys, works out from it which map elements show an alarm, and
 * times the blinking of one element. Add asks the map cache whether an element stands for the
 * key's object, so the maps must be loaded before alarms are added. InAlarm looks up the keys that
 * KeysOf builds, so showing and clearing an alarm agree on what belongs to an element. The blink
 * owns no timer and moves only when its caller passes the clock to Tick.
 */
#include "emap/emap_alarm.h"

#include <algorithm>

bool CEmapAlarmKeys::Has(const EMAP_ALARM_KEY& key) const {
    return std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end();
}

bool CEmapAlarmKeys::Add(const EMAP_ALARM_KEY& key, const CEmapData& data) {
    if (Has(key) || !data.IsLinked(key.iType, key.lLinkLsh, -1, key.lLinkTemp))
        return false;
    m_keys.push_back(key);
    return true;
}

bool CEmapAlarmKeys::Remove(const EMAP_ALARM_KEY& key) {
    auto it = std::find(m_keys.rbegin(), m_keys.rend(), key);
    if (it == m_keys.rend())
        return false;
    // A reverse iterator's base() lies one past its element, hence the step first: for the last of
    // three keys it gives index 2, not end().
    m_keys.erase(std::next(it).base());
    return true;
}

static EMAP_ALARM_KEY KeyOfPoint(const EMAP_ELEMENT_INFO& e, LONG kind) {
    EMAP_ALARM_KEY key;
    key.lLinkLsh = e.LinkObjectLsh;
    key.lLinkTemp = e.LinkObjectTemp;
    key.iType = kind;
    return key;
}

std::vector<EMAP_ALARM_KEY> CEmapAlarmKeys::KeysOf(const CEmapData& data, const EMAP_ELEMENT_INFO& e) const {
    std::vector<EMAP_ALARM_KEY> out;
    const LONG kind = EmapKindOfType(e.ElementType);
    if (kind == EMAP_KIND_CAMERA || kind == EMAP_KIND_ALARM) {
        out.push_back(KeyOfPoint(e, kind));
    } else if (kind == EMAP_KIND_LINK) {
        // An unknown map gives an empty list and so no keys. Links inside the linked map are
        // skipped, so two maps linking to each other cannot recurse.
        for (const EMAP_ELEMENT_INFO& inner : data.GetElementList(e.LinkObjectLsh)) {
            const LONG k = EmapKindOfType(inner.ElementType);
            if (k == EMAP_KIND_CAMERA || k == EMAP_KIND_ALARM)
                out.push_back(KeyOfPoint(inner, k));
        }
    }
    return out;
}

bool CEmapAlarmKeys::InAlarm(const CEmapData& data, const EMAP_ELEMENT_INFO& e) const {
    for (const EMAP_ALARM_KEY& key : KeysOf(data, e))
        if (Has(key))
            return true;
    return false;
}

bool CEmapBlink::Start(DWORD now) {
    if (m_running)
        return false;
    m_running = true;
    m_red = true;
    m_last = now;
    return true;
}

bool CEmapBlink::Stop() {
    if (!m_running)
        return false;
    m_running = false;
    m_red = false;
    return true;
}

bool CEmapBlink::Tick(DWORD now) {
    if (!m_running)
        return false;
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFF00 to 300 is 556 ms, one
    // period.
    const DWORD periods = (now - m_last) / kPeriod;
    if (periods == 0)
        return false;
    // Moves on by whole periods to keep the rhythm: started at 1000 and ticked at 1700, the next
    // change is due at 2000, not 2200.
    m_last += periods * kPeriod;
    // An even number of missed periods ends on the same colour, so nothing needs redrawing.
    if (periods % 2 == 0)
        return false;
    m_red = !m_red;
    return true;
}

LONG EmapKindOfAlarm(LONG alarmKind) {
    if (alarmKind == 1)
        return EMAP_KIND_ALARM;
    if (alarmKind >= 2 && alarmKind <= 4)
        return EMAP_KIND_CAMERA;
    return -1;
}
