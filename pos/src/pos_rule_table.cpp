/*
 * Keeps the POS rules in three places that must agree: a record in memory, a row in the database
 * and a file named after the rule. Storing writes the file, then the row, then the memory, and
 * puts the file back if a later step is refused; deleting begins with the row. The configuration
 * lock covers the records and the free ids, and is held across these sequences. Messages wait for
 * the operator, so they are shown only after the lock has been released.
 */
#include "pos/pos_rule_table.h"

#include "core/path_helpers.h"
#include "db/database.h"

#include <algorithm>
#include <cstring>
#include <memory>

CPosRuleTable g_PosRuleTable;

namespace {

// Only spaces are trimmed. The limit lets it read a name field that is filled to its last byte and
// has no terminating zero.
std::string Trimmed(LPCSTR name, size_t limit) {
    std::string s(name, strnlen(name, limit));
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// A message for the operator, shown when the object goes: declared before the configuration lock's
// guard, it is shown after the lock is released (the message waits for the operator).
class DeferredMessage {
public:
    DeferredMessage() = default;
    DeferredMessage(const DeferredMessage&) = delete;
    DeferredMessage& operator=(const DeferredMessage&) = delete;
    ~DeferredMessage() {
        if (m_id >= 0)
            PosMessage(m_id, "");
    }
    void Set(int id) { m_id = id; }

private:
    // Below zero there is nothing to tell, so a return without Set stays silent.
    int m_id = -1;
};

} // namespace

CPosRuleTable::CPosRuleTable() = default;

void CPosRuleTable::Reset() {
    CheckedAutoLock lock(ConfigLock());
    for (RULE_PARAM& r : m_rules)
        r = RULE_PARAM();
    while (m_freeIds.Pop()) {
    }
}

// The database is read into a local array, so the lock is held only for the copy. The free ids are
// left alone: whoever calls this instead of InitFromDB queues them itself, as InitPosModule does,
// and doing both would queue each id twice.
BOOL CPosRuleTable::LoadFromDB() {
    RULE_PARAM rules[POS_MAX_RULES];
    const bool ok = g_NvrDatabase.GetNVRRuleParam(rules);
    CheckedAutoLock lock(ConfigLock());
    std::copy(rules, rules + POS_MAX_RULES, m_rules);
    return ok;
}

BOOL CPosRuleTable::InitFromDB() {
    const BOOL ok = LoadFromDB();
    CheckedAutoLock lock(ConfigLock());
    for (int id = 0; id < POS_MAX_RULES; ++id)
        if (!m_rules[id].Used)
            m_freeIds.Push(id);
    return ok;
}

// Hands out a copy, so the caller needs no lock to read it. An id out of range gives a default
// record.
RULE_PARAM CPosRuleTable::GetRule(LONG ruleId) {
    RULE_PARAM r;
    if (ruleId < 0 || ruleId >= POS_MAX_RULES)
        return r;
    CheckedAutoLock lock(ConfigLock());
    return m_rules[ruleId];
}

// Changes the record in memory only; neither the database row nor the rule file follows.
BOOL CPosRuleTable::SetRuleRecord(const RULE_PARAM& rule) {
    if (rule.RuleID < 0 || rule.RuleID >= POS_MAX_RULES)
        return FALSE;
    CheckedAutoLock lock(ConfigLock());
    m_rules[rule.RuleID] = rule;
    return TRUE;
}

// The id is the caller's from here on. It must end in a stored rule or go back through PutFreeID.
int CPosRuleTable::GetFreeID() {
    CheckedAutoLock lock(ConfigLock());
    if (m_freeIds.IsEmpty())
        return -1;
    const int id = *m_freeIds.Front();
    m_freeIds.Pop();
    return id;
}

BOOL CPosRuleTable::PutFreeID(int id) {
    CheckedAutoLock lock(ConfigLock());
    return m_freeIds.Push(id);
}

BOOL CPosRuleTable::CheckRuleName(LPCSTR name) {
    if (!name)
        return FALSE;
    // The name names a file: besides the characters a file name cannot hold, control bytes are refused.
    static const char kBad[] = "\"%*/:<>?\\|";
    // As unsigned char, bytes from 0x80 up are not negative and so do not fall under the control
    // byte test. An empty name passes here, which is why callers test for it separately.
    for (unsigned char c : Trimmed(name, 32))
        if (c < 0x20 || c == 0x7F || strchr(kBad, c))
            return FALSE;
    return TRUE;
}

// The name is bounded by its field of 32 bytes and used untrimmed, so spaces at its front are part
// of the file name.
std::string CPosRuleTable::RuleFilePath(LPCSTR ruleName) {
    char dir[MAX_PATH] = {};
    GetProgramDir(dir);
    return std::string(dir) + "POS\\" + std::string(ruleName, strnlen(ruleName, 32)) + ".pos";
}

bool CPosRuleTable::WriteWholeFile(const std::string& path, const std::vector<BYTE>& bytes) {
    char dir[MAX_PATH] = {};
    GetProgramDir(dir);
    (void)CreateDirIfMissing((std::string(dir) + "POS").c_str()); // without it the create below fails
    // CREATE_ALWAYS empties an existing file before the first byte is written. After a failure the
    // old content is gone, and the caller must restore or delete the file.
    HANDLE file =
        CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool CPosRuleTable::ReadWholeFile(const std::string& path, std::vector<BYTE>* bytes) {
    HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) != FALSE;
    // The largest sound file: the item limit at full length and two full samples.
    const LONGLONG limit = 4 + LONGLONG(MaxFileItems) * (12 + 2 * POS_ITEM_DATA) + 2 * (4 + POS_TEXT_MAX);
    // One byte over the limit is read instead of the whole file, so that a huge file costs little
    // memory and is still too long for the parser.
    if (ok && size.QuadPart > limit)
        size.QuadPart = limit + 1; // enough to be refused as too long
    if (ok) {
        bytes->resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        ok = ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &got, nullptr) &&
             got == bytes->size();
    }
    CloseHandle(file);
    return ok;
}

// Returns 0 or the message id of the first refusal. It reads m_rules, so the caller holds the
// configuration lock.
int CPosRuleTable::CheckArgs(const PosRuleArgs& args, bool modify) {
    const RULE_PARAM& rule = *args.rule;
    if (!CheckRuleName(rule.RuleName))
        return POS_MSG_RULE_NAME_CHARS;
    if (Trimmed(rule.RuleName, 32).empty())
        return POS_MSG_RULE_NAME_EMPTY;
    for (int id = 0; id < POS_MAX_RULES; ++id) {
        // A modified rule may keep its own name, so its own slot is not a duplicate.
        if (modify && id == rule.RuleID)
            continue;
        // All 32 bytes are compared, so names count as equal only if the bytes after their
        // terminating zero agree too.
        if (memcmp(m_rules[id].RuleName, rule.RuleName, 32) == 0)
            return POS_MSG_RULE_NAME_DUPLICATE;
    }
    bool start = false, end = false;
    for (const POS_RULE_ITEM& item : args.items) {
        start |= item.Type == POS_ITEM_START;
        end |= item.Type == POS_ITEM_END;
    }
    // Both markers are required. The message distinguishes between neither, no start and no end.
    if (!start || !end)
        return !start && !end ? POS_MSG_NO_START_END : !start ? POS_MSG_NO_START : POS_MSG_NO_END;
    return 0;
}

ConfigStatus CPosRuleTable::StoreRule(const PosRuleArgs& args, bool add) {
    if (!args.rule || args.rule->RuleID < 0 || args.rule->RuleID >= POS_MAX_RULES)
        return ConfigStatus::BadIndex;
    const RULE_PARAM& rule = *args.rule;
    // Must stay above the lock: locals are destroyed in reverse order, so the lock is released
    // before the message is shown.
    DeferredMessage tell;
    CheckedAutoLock lock(ConfigLock());
    if (const int refusal = CheckArgs(args, !add)) {
        tell.Set(refusal);
        return ConfigStatus::BadInput;
    }
    // Copied before the slot is overwritten, since a rename still needs the old name at the end to
    // delete its file.
    const RULE_PARAM old = m_rules[rule.RuleID];
    const std::string path = RuleFilePath(rule.RuleName);
    // What the file holds now (a rule keeping its name, or a stray file), put back on a refusal.
    std::vector<BYTE> before;
    const bool existed = ReadWholeFile(path, &before);
    const auto restoreFile = [&] {
        // A file that was there gets its old bytes back; one that was not is deleted.
        if (existed ? !WriteWholeFile(path, before) : !DeleteFile(path.c_str()))
            OutputDebugStringA(("The POS rule file " + path + " could not be put back").c_str());
    };
    if (!WriteWholeFile(path, BuildRuleFile(args.items, args.raw, args.filtered))) {
        restoreFile(); // a part written
        tell.Set(POS_MSG_CREATE_FILE_FAILED);
        return ConfigStatus::SaveFailed;
    }
    // The database comes second because the file can be put back by hand, as restoreFile does.
    // Memory changes only when both have succeeded.
    if (ConfigOwner().SavePosRule(rule, add) != ConfigStatus::Ok) {
        restoreFile();
        tell.Set(POS_MSG_DATABASE_REFUSED);
        return ConfigStatus::SaveFailed;
    }
    m_rules[rule.RuleID] = rule;
    // A renamed rule takes its file along: the file of the old name goes.
    if (!add && old.Used && memcmp(old.RuleName, rule.RuleName, 32) != 0 &&
        RuleFilePath(old.RuleName) != path)
        DeleteFile(RuleFilePath(old.RuleName).c_str());
    return ConfigStatus::Ok;
}

// The record must already carry an id taken from GetFreeID. A refusal does not queue that id
// again, so this is left to the caller.
ConfigStatus CPosRuleTable::AddRule(PosRuleArgs args) {
    return StoreRule(args, true);
}

ConfigStatus CPosRuleTable::ModifyRule(PosRuleArgs args) {
    return StoreRule(args, false);
}

ConfigStatus CPosRuleTable::DeleteRule(LONG ruleId) {
    if (ruleId < 0 || ruleId >= POS_MAX_RULES)
        return ConfigStatus::BadIndex;
    DeferredMessage tell;
    CheckedAutoLock lock(ConfigLock());
    // The row first: a rule the database keeps stays in memory and on disk too.
    if (ConfigOwner().DeletePosRule(ruleId) != ConfigStatus::Ok) {
        tell.Set(POS_MSG_DATABASE_REFUSED);
        return ConfigStatus::SaveFailed;
    }
    const RULE_PARAM old = m_rules[ruleId];
    // The record is reset after its copy was made, because the file's path is built from the old
    // name. The id is queued last, when the slot is empty.
    m_rules[ruleId] = RULE_PARAM();
    DeleteFile(RuleFilePath(old.RuleName).c_str());
    m_freeIds.Push(ruleId);
    return ConfigStatus::Ok;
}

BOOL CPosRuleTable::LoadRule(LONG ruleId, PosRuleItemList* items, POS_DATA_BUF* raw, POS_DATA_BUF* filtered) {
    if (ruleId < 0 || ruleId >= POS_MAX_RULES)
        return FALSE;
    // The record and its file are copied as one, so that a rule being rewritten is seen before or
    // after; parsing needs no lock.
    std::string path;
    std::vector<BYTE> bytes;
    int refusal = 0;
    {
        CheckedAutoLock lock(ConfigLock());
        const RULE_PARAM& rule = m_rules[ruleId];
        // An unused slot is refused without a message; only a rule that exists but whose file
        // fails is reported.
        if (!rule.Used)
            return FALSE;
        path = RuleFilePath(rule.RuleName);
        // A missing file and one that cannot be read get different messages.
        if (GetFileAttributes(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            refusal = POS_MSG_RULE_FILE_MISSING;
        else if (!ReadWholeFile(path, &bytes))
            refusal = POS_MSG_CREATE_FILE_FAILED;
    }
    // The lock went with the block above, so the message may wait for the operator here.
    if (refusal) {
        PosMessage(refusal, path.c_str());
        return FALSE;
    }
    std::string reason;
    if (!ParseRuleFile(bytes.data(), bytes.size(), items, raw, filtered, &reason)) {
        PosMessage(POS_MSG_RULE_FILE_DAMAGED,
                   ("The POS rule file " + path + " is damaged: " + reason).c_str());
        return FALSE;
    }
    return TRUE;
}

// Returns the id of the new rule or -1. A reserved id that ends up unused goes back to the queue
// whichever check failed, so the caller must not return it as well.
LONG CPosRuleTable::ImportRule(LPCSTR path, LONG reservedId) {
    const LONG id = ImportInto(path, reservedId);
    // The caller took the slot out of the free ids for this import.
    if (id < 0 && reservedId >= 0 && reservedId < POS_MAX_RULES && !GetRule(reservedId).Used)
        (void)PutFreeID(reservedId);
    return id;
}

LONG CPosRuleTable::ImportInto(LPCSTR path, LONG reservedId) {
    if (!path)
        return -1;
    // The rule is named after the file: the folder and the last extension go, so
    // "C:\in\Shop.v2.pos" becomes "Shop.v2".
    std::string title(path);
    const size_t slash = title.find_last_of("\\/");
    if (slash != std::string::npos)
        title.erase(0, slash + 1);
    const size_t dot = title.find_last_of('.');
    if (dot != std::string::npos)
        title.erase(dot);
    // 31 characters leave the last byte of the 32-byte name for its terminating zero.
    if (title.size() > 31) {
        PosMessage(POS_MSG_IMPORT_NAME_TOO_LONG, "");
        return -1;
    }
    RULE_PARAM rule;
    memcpy(rule.RuleName, title.data(), title.size());
    rule.Used = 1;
    if (!CheckRuleName(rule.RuleName)) {
        PosMessage(POS_MSG_RULE_NAME_CHARS, "");
        return -1;
    }
    if (Trimmed(rule.RuleName, 32).empty()) {
        PosMessage(POS_MSG_RULE_NAME_EMPTY, "");
        return -1;
    }
    std::vector<BYTE> bytes;
    std::string reason;
    if (!ReadWholeFile(path, &bytes)) {
        PosMessage(POS_MSG_CREATE_FILE_FAILED, path);
        return -1;
    }
    // Parsed only to check it; the results are not wanted, and the bytes are later written to the
    // rule folder unchanged. Reading and parsing happen before the lock is taken, so messages up
    // to here can be shown directly.
    if (!ParseRuleFile(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, &reason)) {
        PosMessage(POS_MSG_RULE_FILE_DAMAGED,
                   (std::string("The POS rule file ") + path + " is damaged: " + reason).c_str());
        return -1;
    }
    DeferredMessage tell;
    CheckedAutoLock lock(ConfigLock());
    for (const RULE_PARAM& r : m_rules) {
        if (r.Used && strncmp(r.RuleName, rule.RuleName, 32) == 0) {
            tell.Set(POS_MSG_IMPORT_DUPLICATE);
            return -1;
        }
    }
    // A reserved id that is out of range or already in use is ignored, and a free one is taken
    // instead.
    const bool reserved = reservedId >= 0 && reservedId < POS_MAX_RULES && !m_rules[reservedId].Used;
    if (!reserved && m_freeIds.IsEmpty()) {
        tell.Set(POS_MSG_IMPORT_FULL);
        return -1;
    }
    // The free id is only looked at here and leaves the queue after the database has accepted the
    // rule, so a failure in between needs no repair of the queue.
    rule.RuleID = reserved ? reservedId : *m_freeIds.Front();
    const std::string target = RuleFilePath(rule.RuleName);
    if (!WriteWholeFile(target, bytes)) {
        DeleteFile(target.c_str()); // a part written
        tell.Set(POS_MSG_CREATE_FILE_FAILED);
        return -1;
    }
    if (ConfigOwner().SavePosRule(rule, true) != ConfigStatus::Ok) {
        DeleteFile(target.c_str());
        tell.Set(POS_MSG_DATABASE_REFUSED);
        return -1;
    }
    if (!reserved)
        m_freeIds.Pop();
    // Last, so that other threads find the rule only when its file and row exist.
    m_rules[rule.RuleID] = rule;
    return rule.RuleID;
}
