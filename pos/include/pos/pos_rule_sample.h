// The rule editor's data without its windows: the raw and filtered samples, the display form of raw
// bytes (control and high bytes as escapes such as <0D>), the items made from selections of it, and
// the preview of each item on the filtered sample.
#pragma once

#include "core/lock.h"
#include "pos/pos_records.h"

#include <string>

class CPosRuleSample {
public:
    CPosRuleSample();
    CPosRuleSample(const CPosRuleSample&) = delete;
    CPosRuleSample& operator=(const CPosRuleSample&) = delete;

    // Raw bytes to their display form in place; the buffer holds 32768 characters.
    static void ToDisplayText(char* buffer, LONG* length);
    static std::string ToDisplayText(const BYTE* bytes, LONG length);
    // A piece of display form back to raw bytes in place; false only for a null text.
    static BOOL FromDisplayText(char* text, LONG* length);
    static BYTE HexValue(const char* digits, int count);
    // Widens a selection [start, end) of the display form to whole escapes (at most 96 characters).
    static void SnapSelection(const std::string& text, LONG* start, LONG* end);

    BOOL ApplyLineBreak(const BYTE* bytes, LONG n);
    BOOL ApplyIgnore(const BYTE* bytes, LONG n);
    BOOL ApplyReplace(const BYTE* bytes, LONG n, const BYTE* replacement, LONG m);
    BOOL CutBeforeStart(const BYTE* marker, LONG n);
    BOOL CutAfterEnd(const BYTE* marker, LONG n);
    PosRuleItemList::iterator FindMarkerItem(const POS_RULE_ITEM& item);

    // Sets the marker items from an item and, when apply, applies it to the filtered sample.
    void ProcessRuleItem(const POS_RULE_ITEM& item, bool apply);
    // Filtered sample = raw sample with every item applied in list order.
    void RefilterSample();
    // Makes an item of the kind from a selection of the raw view's display form (the replacement is
    // taken as typed) and applies it; false when the selection is empty.
    bool MarkItem(LONG type, const std::string& selection, const std::string& replacement = "");

    // Capture: appends received bytes to the raw sample (never beyond 32767 bytes) and copies it to
    // the filtered sample; the bytes taken.
    LONG AppendRaw(const BYTE* bytes, LONG length);
    // POS_TEXT_CALLBACK for slot 0 of a capture source; user is the sample. Calls the notify hook.
    static int OnRawPosData(LONG posId, const BYTE* bytes, LONG length, void* user);
    void SetNotify(void (*notify)(void* context), void* context);
    void ClearSamples();
    // Copies of the samples taken under the capture lock.
    void Snapshot(POS_DATA_BUF* raw, POS_DATA_BUF* filtered);
    // Whether items were marked or bytes captured since the sample was made (under the capture lock).
    bool Modified();

    POS_DATA_BUF m_RawData;
    POS_DATA_BUF m_FilterData;
    PosRuleItemList m_RuleItems;
    POS_RULE_ITEM m_StartItem;
    POS_RULE_ITEM m_EndItem;
    bool m_bModified = false;

private:
    bool Matches(LONG i, const BYTE* bytes, LONG n) const;
    LONG FindFirst(const BYTE* marker, LONG n) const; // -1: not in the filtered sample

    LiveLock m_captureLock; // the capture thread appends while the dialog reads
    void (*m_notify)(void*) = nullptr;
    void* m_notifyContext = nullptr;
};
