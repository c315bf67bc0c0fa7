// CPosRuleTable: the 16 POS filter rules, their free ids, their rows in table RuleParam and their
// rule files "<program folder>\POS\<RuleName>.pos".
//
// Rule file (all integers 32-bit little-endian): n; n items (Type, Len1, Data1[Len1], Len2,
// Data2[Len2]); r and the raw sample; f and the filtered sample.
#pragma once

#include "core/lock.h"
#include "pos/pos_records.h"

#include <string>
#include <vector>

// Message ids the rule table shows.
enum : int {
    POS_MSG_CREATE_FILE_FAILED = 7062,
    POS_MSG_RULE_NAME_CHARS = 7063,
    POS_MSG_RULE_NAME_EMPTY = 7064,
    POS_MSG_RULE_NAME_DUPLICATE = 7065,
    POS_MSG_NO_START_END = 7066,
    POS_MSG_NO_START = 7067,
    POS_MSG_NO_END = 7068,
    POS_MSG_RULE_FILE_MISSING = 7069,
    POS_MSG_IMPORT_NAME_TOO_LONG = 7070,
    POS_MSG_IMPORT_DUPLICATE = 7071,
    POS_MSG_IMPORT_FULL = 7072,
    POS_MSG_RULE_FILE_DAMAGED = 0, // no table text: the reason is given as text
};

// The argument block of AddRule and ModifyRule.
struct PosRuleArgs {
    const RULE_PARAM* rule = nullptr;
    PosRuleItemList items;
    const POS_DATA_BUF* raw = nullptr;
    const POS_DATA_BUF* filtered = nullptr;
};

class CPosRuleTable {
public:
    enum { MaxFileItems = 4096 };

    CPosRuleTable();
    CPosRuleTable(const CPosRuleTable&) = delete;
    CPosRuleTable& operator=(const CPosRuleTable&) = delete;

    BOOL LoadFromDB();
    // LoadFromDB, then every unused id into the free-id queue in ascending order.
    BOOL InitFromDB();
    BOOL AddRule(PosRuleArgs args);
    BOOL ModifyRule(PosRuleArgs args);
    BOOL DeleteRule(LONG ruleId);
    // Appends the rule file's items to the list and fills the samples that are given. A file that
    // breaks the layout is refused as a whole: nothing is appended.
    BOOL LoadRule(LONG ruleId, PosRuleItemList* items, POS_DATA_BUF* raw, POS_DATA_BUF* filtered);
    int GetFreeID();
    BOOL PutFreeID(int id);
    static BOOL CheckRuleName(LPCSTR name);

    // Copies a rule file from anywhere into the POS folder as a new rule named after the file
    // (the name up to its last "."); the new id, or -1 with the message shown.
    LONG ImportRule(LPCSTR path);

    RULE_PARAM GetRule(LONG ruleId);
    // Puts a record into its slot (start-up and tests); false for an id outside 0..15.
    BOOL SetRuleRecord(const RULE_PARAM& rule);
    // Forgets every record and free id.
    void Reset();

    static std::string RuleFilePath(LPCSTR ruleName);
    static std::vector<BYTE> BuildRuleFile(const PosRuleItemList& items, const POS_DATA_BUF* raw,
                                           const POS_DATA_BUF* filtered);
    // Parses a whole rule file; false with the reason when it breaks the layout.
    static bool ParseRuleFile(const BYTE* data, size_t size, PosRuleItemList* items, POS_DATA_BUF* raw,
                              POS_DATA_BUF* filtered, std::string* reason);

private:
    bool CheckArgs(const PosRuleArgs& args, bool modify);
    static bool WriteWholeFile(const std::string& path, const std::vector<BYTE>& bytes);
    static bool ReadWholeFile(const std::string& path, std::vector<BYTE>* bytes);

    LiveLock m_lock;
    cyclequeue m_freeIds{POS_MAX_RULES};
    RULE_PARAM m_rules[POS_MAX_RULES];
};

// The application's one rule table.
extern CPosRuleTable g_PosRuleTable;
