/*
 * Collects received bytes, cuts them into transactions at a start and an end marker, and passes
 * text to up to three callbacks. AppendData adds a chunk to m_work; InputData then shows the
 * buffer to the raw slot, looks for the markers and has Deliver filter a copy of each complete
 * transaction for the display and record slots. An unfinished transaction waits in m_work, with
 * m_open, for the next call. The parser lock covers buffer and rules, and during delivery a slot's
 * own lock is taken inside it.
 */
#include "pos/parse_pos_data.h"

#include "pos/pos_rule_table.h"

#include <cstring>

CParsePosData::CParsePosData() {
    InitPosDataBuf(&m_work);
    InitPosDataBuf(&m_transaction);
    memset(&m_startMarker, 0, sizeof m_startMarker);
    memset(&m_endMarker, 0, sizeof m_endMarker);
}

CParsePosData::~CParsePosData() = default;

BOOL CParsePosData::SetCallback(int slot, POS_TEXT_CALLBACK callback, void* user) {
    if (slot < 0 || slot >= POS_SLOTS)
        return TRUE;
    // CallSlot holds this same lock while a callback runs, so a replacement waits for a call under
    // way on another thread.
    AutoLock lock(m_slotLocks[slot].get());
    m_callbacks[slot] = callback;
    m_user = user;
    return TRUE;
}

BOOL CParsePosData::EnableCallback(int slot, BOOL on) {
    if (slot >= 0 && slot < POS_SLOTS)
        m_enabled[slot] = on != FALSE;
    return TRUE;
}

BOOL CParsePosData::LoadRules(LONG ruleId) {
    if (ruleId < 0)
        return FALSE;
    // The rule is read under the configuration lock and that is released before the parser's lock is
    // taken: the callbacks, run under the parser's lock, take the configuration lock.
    PosRuleItemList items;
    g_PosRuleTable.LoadRule(ruleId, &items, nullptr, nullptr);
    AutoLock lock(m_parserLock.get());
    // Appends, where SetRules replaces: items loaded earlier stay in front, are applied first and
    // keep their markers.
    m_rules.insert(m_rules.end(), items.begin(), items.end());
    TakeMarkers();
    return TRUE;
}

void CParsePosData::SetRules(const PosRuleItemList& items) {
    AutoLock lock(m_parserLock.get());
    m_rules = items;
    TakeMarkers();
}

// The first start item and the first end item in list order win. With none, the zeroed marker has
// length 0 and counts as empty. The caller holds the parser lock.
void CParsePosData::TakeMarkers() {
    memset(&m_startMarker, 0, sizeof m_startMarker);
    memset(&m_endMarker, 0, sizeof m_endMarker);
    bool start = false, end = false;
    for (const POS_RULE_ITEM& item : m_rules) {
        if (item.Type == POS_ITEM_START && !start) {
            m_startMarker = item;
            start = true;
        } else if (item.Type == POS_ITEM_END && !end) {
            m_endMarker = item;
            end = true;
        }
    }
    // A marker longer than an item can hold is no marker.
    for (POS_RULE_ITEM* m : {&m_startMarker, &m_endMarker})
        if (m->Len2 < 0 || m->Len2 > POS_ITEM_DATA)
            m->Len2 = 0;
}

BOOL CParsePosData::AppendData(const BYTE* data, LONG count) {
    if (!data || count < 1)
        return FALSE;
    AutoLock lock(m_parserLock.get());
    // The sum is widened so that it cannot overflow. With 32000 bytes held, 767 more fit and 768
    // do not, which keeps a zero byte behind the text; a chunk that does not fit is dropped
    // together with everything collected.
    if (static_cast<LONGLONG>(count) + m_work.Length >= POS_TEXT_SIZE) {
        InitPosDataBuf(&m_work);
        return FALSE;
    }
    memcpy(m_work.Text + m_work.Length, data, static_cast<size_t>(count));
    m_work.Length += count;
    return TRUE;
}

// Offset of the marker at or after from, or -1. An empty marker matches at from itself, provided
// that lies before the end of the data.
LONG CParsePosData::Find(const POS_RULE_ITEM& marker, LONG from) const {
    const LONG n = marker.Len2;
    for (LONG p = from; p < m_work.Length; ++p) {
        if (p + n > m_work.Length)
            return -1;
        if (n == 0 || memcmp(m_work.Text + p, marker.Data2, static_cast<size_t>(n)) == 0)
            return p;
    }
    return -1;
}

// count must not exceed the used length. The freed tail is zeroed to keep the rule that bytes
// behind the text are zero.
void CParsePosData::DropFront(LONG count) {
    if (count <= 0)
        return;
    const LONG rest = m_work.Length - count;
    memmove(m_work.Text, m_work.Text + count, static_cast<size_t>(rest));
    memset(m_work.Text + rest, 0, static_cast<size_t>(count));
    m_work.Length = rest;
}

void CParsePosData::CallSlot(int slot, const BYTE* text, LONG length) {
    if (!m_enabled[slot])
        return;
    AutoLock lock(m_slotLocks[slot].get());
    if (m_callbacks[slot])
        m_callbacks[slot](m_posId, text, length, m_user);
}

void CParsePosData::Deliver(LONG length) {
    if (!m_enabled[POS_SLOT_RECORD] && !m_enabled[POS_SLOT_DISPLAY])
        return;
    // The rules work on a copy because they may lengthen the text, while InputData still cuts
    // m_work at offsets measured in the unfiltered bytes.
    InitPosDataBuf(&m_transaction);
    memcpy(m_transaction.Text, m_work.Text, static_cast<size_t>(length));
    m_transaction.Length = length;
    if (!ApplyRules(m_rules, m_transaction.Text, &m_transaction.Length))
        return;
    CallSlot(POS_SLOT_DISPLAY, m_transaction.Text, m_transaction.Length);
    CallSlot(POS_SLOT_RECORD, m_transaction.Text, m_transaction.Length);
}

void CParsePosData::InputData() {
    AutoLock lock(m_parserLock.get());
    CallSlot(POS_SLOT_RAW, m_work.Text, m_work.Length);
    // Several transactions may have arrived in one chunk: each complete one is delivered in turn and
    // the bytes behind its end marker stay for the next.
    const bool sameMarkers = m_startMarker.Len2 > 0 && m_startMarker.Len2 == m_endMarker.Len2 &&
                             memcmp(m_startMarker.Data2, m_endMarker.Data2, m_startMarker.Len2) == 0;
    for (;;) {
        if (!m_open) {
            const LONG p = Find(m_startMarker, 0);
            // The bytes stay, since a start marker may be split between two chunks.
            if (p < 0)
                return;
            m_open = true;
            DropFront(p);
        }
        // While m_open is set the start marker sits at offset 0, so both searches begin behind it
        // and cannot match it again.
        const LONG from = m_startMarker.Len2;
        const LONG e = Find(m_endMarker, from);
        // A newer start marker ahead of the end abandons the unfinished transaction.
        const LONG newer = sameMarkers ? -1 : Find(m_startMarker, from);
        // With markers <S and E>, "<Sab<ScdE>" gives newer = 4 and e = 8, so four bytes go and
        // "<ScdE>" is tried again. An empty start marker gives newer = 0; without the test for > 0
        // the loop would never end.
        if (newer >= 0 && (e < 0 || newer < e) && newer > 0) {
            DropFront(newer);
            continue;
        }
        if (e < 0)
            return;
        m_open = false;
        const LONG cut = e + m_endMarker.Len2;
        if (cut <= 0) {
            // Neither marker: nothing can be cut; the bytes are dropped.
            InitPosDataBuf(&m_work);
            return;
        }
        Deliver(cut);
        // With the same bytes for both markers, the closing marker also opens the next transaction.
        DropFront(sameMarkers ? e : cut);
    }
}

// Each item runs over the result of the items before it; markers and items with lengths out of
// range are skipped. The buffer behind text must hold POS_TEXT_SIZE bytes, because a replacement
// may grow the text up to 32767.
BOOL CParsePosData::ApplyRules(const PosRuleItemList& items, BYTE* text, LONG* length) {
    if (!text || !length || *length <= 0)
        return FALSE;
    LONG& len = *length;
    for (const POS_RULE_ITEM& item : items) {
        const LONG n = item.Len2;
        const LONG m = item.Len1;
        if (item.Type < POS_ITEM_LINEBREAK || item.Type > POS_ITEM_REPLACE || n <= 0 || n > POS_ITEM_DATA ||
            m < 0 || m > POS_ITEM_DATA || (item.Type == POS_ITEM_LINEBREAK && n > POS_LINEBREAK_MAX))
            continue;
        for (LONG i = 0; i < len;) {
            if (i + n > len || memcmp(text + i, item.Data2, static_cast<size_t>(n)) != 0) {
                ++i;
                continue;
            }
            switch (item.Type) {
            case POS_ITEM_LINEBREAK:
                // The length stays the same: a four-byte match becomes CR, LF and two blanks,
                // while a one-byte match has room for LF only.
                memset(text + i, ' ', static_cast<size_t>(n));
                if (n >= 2) {
                    text[i] = '\r';
                    text[i + 1] = '\n';
                } else {
                    text[i] = '\n';
                }
                i += n;
                break;
            case POS_ITEM_IGNORE:
                memset(text + i, ' ', static_cast<size_t>(n));
                i += n;
                break;
            default: // replace
                if (m <= n) {
                    // A shorter replacement is padded with blanks instead of closing the gap:
                    // TOTAL replaced by SUM leaves "SUM  ".
                    if (m < n)
                        memset(text + i, ' ', static_cast<size_t>(n));
                    memcpy(text + i, item.Data1, static_cast<size_t>(m));
                    // The scan goes on right behind the replacement, so the padding is searched
                    // too; an empty replacement still moves one byte on.
                    i += m > 0 ? m : 1;
                } else if (len + (m - n) < POS_TEXT_SIZE) {
                    // The tail moves before the longer text is written over its first bytes.
                    // Replacing $ by USD shifts it by two.
                    memmove(text + i + m, text + i + n, static_cast<size_t>(len - i - n));
                    memcpy(text + i, item.Data1, static_cast<size_t>(m));
                    len += m - n;
                    // Skipping the inserted text keeps a replacement that contains its own search
                    // text, such as A by AA, from matching itself again.
                    i += m;
                } else {
                    i += n; // no room to grow: this occurrence stays as it was
                }
                break;
            }
        }
    }
    return TRUE;
}
