// CParsePosData: the transaction parser every POS source derives from. Received bytes collect in a
// work buffer; a transaction runs from the rule's start marker to its end marker, is rewritten by
// the rule's items and handed to the display and record callbacks; the raw callback sees every
// chunk before it is cut.
#pragma once

#include "core/lock.h"
#include "pos/pos_records.h"
#include "platform/win32/win32.h"

#include <atomic>

class CParsePosData {
public:
    CParsePosData();
    virtual ~CParsePosData();
    CParsePosData(const CParsePosData&) = delete;
    CParsePosData& operator=(const CParsePosData&) = delete;

    // Receive thread control and parameters of the source.
    virtual BOOL Start() = 0;
    virtual BOOL Stop() = 0;
    virtual BOOL SetParam(LONG posId, LONG ruleId, LPCSTR address, LONG port) = 0;
    virtual BOOL Close() = 0;

    // Sets a slot's callback under the slot's lock (the old one is never called after this returns);
    // the user value is shared by all slots.
    BOOL SetCallback(int slot, POS_TEXT_CALLBACK callback, void* user);
    BOOL EnableCallback(int slot, BOOL on);

    // Appends the rule file's items to the rule list and takes the first start and end items as the
    // markers. False only for a negative rule id.
    BOOL LoadRules(LONG ruleId);
    // Takes the given items as the rule (tests and sources without a rule table).
    void SetRules(const PosRuleItemList& items);

    // Puts received bytes into the work buffer; false (and the buffer emptied) when they would fill it.
    BOOL AppendData(const BYTE* data, LONG count);
    // Cuts and delivers every complete transaction in the work buffer.
    void InputData();

    // Applies every item of the list to the text (length in and out); false for an empty text.
    static BOOL ApplyRules(const PosRuleItemList& items, BYTE* text, LONG* length);

    LONG PosId() const { return m_posId; }

protected:
    LONG m_posId = -1;

private:
    void TakeMarkers();
    // First position p >= from where the marker lies wholly inside the buffer's used bytes; -1 none.
    LONG Find(const POS_RULE_ITEM& marker, LONG from) const;
    void DropFront(LONG count);
    void Deliver(LONG length);
    void CallSlot(int slot, const BYTE* text, LONG length);

    POS_DATA_BUF m_work;
    POS_DATA_BUF m_transaction; // the cut transaction, rewritten by the rules
    bool m_open = false;
    POS_RULE_ITEM m_startMarker;
    POS_RULE_ITEM m_endMarker;
    PosRuleItemList m_rules;
    POS_TEXT_CALLBACK m_callbacks[POS_SLOTS] = {};
    std::atomic<bool> m_enabled[POS_SLOTS] = {};
    LiveLock m_parserLock;
    LiveLock m_slotLocks[POS_SLOTS];
    void* m_user = nullptr;
};
