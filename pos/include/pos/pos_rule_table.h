// CPosRuleTable: the 16 POS filter rules, their free ids, their rows in table RuleParam and their
// rule files "<program folder>\POS\<RuleName>.pos".
//
// The rules are stored configuration: the records and the free ids are guarded by the configuration
// lock (engine/LOCKING.md), which every writer holds over the file, the row and the change in memory.
// A writer stores the file and the row first and changes memory only when both went through; a
// refusal leaves file, row and memory as they were and tells the operator (after the lock is
// released). A reader that must see a whole rule, its record and its file, copies both under the lock.
//
// Rule file (all integers 32-bit little-endian): n; n items (Type, Len1, Data1[Len1], Len2,
// Data2[Len2]); r and the raw sample; f and the filtered sample.
#pragma once

#include "core/lock.h"
#include "engine/config_owner.h"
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
    POS_MSG_DATABASE_REFUSED = 9302,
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
    // Adds the rule of `args.rule->RuleID` (an id taken with GetFreeID) and writes its file.
    // BadInput: a bad name or no start and end marker; SaveFailed: the file or the row was refused.
    [[nodiscard]] ConfigStatus AddRule(PosRuleArgs args);
    // Rewrites a rule and its file; a renamed rule's file of the old name goes.
    [[nodiscard]] ConfigStatus ModifyRule(PosRuleArgs args);
    // Deletes the rule's row, its file, and frees its id.
    [[nodiscard]] ConfigStatus DeleteRule(LONG ruleId);
    // Appends the rule file's items to the list and fills the samples that are given. A file that
    // breaks the layout is refused as a whole: nothing is appended.
    BOOL LoadRule(LONG ruleId, PosRuleItemList* items, POS_DATA_BUF* raw, POS_DATA_BUF* filtered);
    int GetFreeID();
    BOOL PutFreeID(int id);
    static BOOL CheckRuleName(LPCSTR name);

    // Copies a rule file from anywhere into the POS folder as a new rule named after the file
    // (the name up to its last "."); the new id, or -1 with the message shown. A reserved id (taken
    // with GetFreeID) becomes the rule's, and goes back to the free ids when the import fails.
    [[nodiscard]] LONG ImportRule(LPCSTR path, LONG reservedId = -1);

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
    LONG ImportInto(LPCSTR path, LONG reservedId);
    // The message id that refuses the rule's name or items; 0 when they may be stored.
    int CheckArgs(const PosRuleArgs& args, bool modify) TAVO_REQUIRES(ConfigLock());
    // Stores a rule's file and row (`add`: a new row); memory only when both went through.
    ConfigStatus StoreRule(const PosRuleArgs& args, bool add);
    static bool WriteWholeFile(const std::string& path, const std::vector<BYTE>& bytes);
    static bool ReadWholeFile(const std::string& path, std::vector<BYTE>* bytes);
    // The configuration lock, taken where the table is used (it is made with the application).
    static CheckedLock& ConfigLock() TAVO_RETURN_CAPABILITY(ConfigOwner().Lock()) {
        return ConfigOwner().Lock();
    }

    cyclequeue m_freeIds TAVO_GUARDED_BY(ConfigLock()){POS_MAX_RULES};
    RULE_PARAM m_rules[POS_MAX_RULES] TAVO_GUARDED_BY(ConfigLock());
};

// The application's one rule table.
extern CPosRuleTable g_PosRuleTable;
