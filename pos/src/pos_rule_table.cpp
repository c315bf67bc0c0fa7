#include "pos/pos_rule_table.h"

#include "core/path_helpers.h"
#include "db/database.h"

#include <algorithm>
#include <cstring>
#include <memory>

CPosRuleTable g_PosRuleTable;

namespace {

// "The settings could not be saved to the database." of the program's string table.
constexpr int kDatabaseRefused = 9302;

std::string Trimmed(LPCSTR name, size_t limit) {
    std::string s(name, strnlen(name, limit));
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

} // namespace

CPosRuleTable::CPosRuleTable() {
    for (RULE_PARAM& r : m_rules)
        r = RULE_PARAM();
}

void CPosRuleTable::Reset() {
    AutoLock lock(m_lock.get());
    for (RULE_PARAM& r : m_rules)
        r = RULE_PARAM();
    while (m_freeIds.Pop()) {
    }
}

BOOL CPosRuleTable::LoadFromDB() {
    RULE_PARAM rules[POS_MAX_RULES];
    const bool ok = g_NvrDatabase.GetNVRRuleParam(rules);
    AutoLock lock(m_lock.get());
    std::copy(rules, rules + POS_MAX_RULES, m_rules);
    return ok;
}

BOOL CPosRuleTable::InitFromDB() {
    const BOOL ok = LoadFromDB();
    AutoLock lock(m_lock.get());
    for (int id = 0; id < POS_MAX_RULES; ++id)
        if (!m_rules[id].Used)
            m_freeIds.Push(id);
    return ok;
}

RULE_PARAM CPosRuleTable::GetRule(LONG ruleId) {
    RULE_PARAM r;
    if (ruleId < 0 || ruleId >= POS_MAX_RULES)
        return r;
    AutoLock lock(m_lock.get());
    return m_rules[ruleId];
}

BOOL CPosRuleTable::SetRuleRecord(const RULE_PARAM& rule) {
    if (rule.RuleID < 0 || rule.RuleID >= POS_MAX_RULES)
        return FALSE;
    AutoLock lock(m_lock.get());
    m_rules[rule.RuleID] = rule;
    return TRUE;
}

int CPosRuleTable::GetFreeID() {
    AutoLock lock(m_lock.get());
    if (m_freeIds.IsEmpty())
        return -1;
    const int id = *m_freeIds.Front();
    m_freeIds.Pop();
    return id;
}

BOOL CPosRuleTable::PutFreeID(int id) {
    AutoLock lock(m_lock.get());
    return m_freeIds.Push(id);
}

BOOL CPosRuleTable::CheckRuleName(LPCSTR name) {
    if (!name)
        return FALSE;
    // The name names a file: besides the characters a file name cannot hold, control bytes are refused.
    static const char kBad[] = "\"%*/:<>?\\|";
    for (unsigned char c : Trimmed(name, 32))
        if (c < 0x20 || c == 0x7F || strchr(kBad, c))
            return FALSE;
    return TRUE;
}

std::string CPosRuleTable::RuleFilePath(LPCSTR ruleName) {
    char dir[MAX_PATH] = {};
    GetProgramDir(dir);
    return std::string(dir) + "POS\\" + std::string(ruleName, strnlen(ruleName, 32)) + ".pos";
}

bool CPosRuleTable::WriteWholeFile(const std::string& path, const std::vector<BYTE>& bytes) {
    char dir[MAX_PATH] = {};
    GetProgramDir(dir);
    (void)CreateDirIfMissing((std::string(dir) + "POS").c_str()); // without it the create below fails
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

bool CPosRuleTable::CheckArgs(const PosRuleArgs& args, bool modify) {
    const RULE_PARAM& rule = *args.rule;
    if (!CheckRuleName(rule.RuleName)) {
        PosMessage(POS_MSG_RULE_NAME_CHARS, "");
        return false;
    }
    if (Trimmed(rule.RuleName, 32).empty()) {
        PosMessage(POS_MSG_RULE_NAME_EMPTY, "");
        return false;
    }
    {
        AutoLock lock(m_lock.get());
        for (int id = 0; id < POS_MAX_RULES; ++id) {
            if (modify && id == rule.RuleID)
                continue;
            if (memcmp(m_rules[id].RuleName, rule.RuleName, 32) == 0) {
                PosMessage(POS_MSG_RULE_NAME_DUPLICATE, "");
                return false;
            }
        }
    }
    bool start = false, end = false;
    for (const POS_RULE_ITEM& item : args.items) {
        start |= item.Type == POS_ITEM_START;
        end |= item.Type == POS_ITEM_END;
    }
    if (!start || !end) {
        PosMessage(!start && !end ? POS_MSG_NO_START_END : !start ? POS_MSG_NO_START : POS_MSG_NO_END, "");
        return false;
    }
    return true;
}

BOOL CPosRuleTable::AddRule(PosRuleArgs args) {
    if (!args.rule || args.rule->RuleID < 0 || args.rule->RuleID >= POS_MAX_RULES || !CheckArgs(args, false))
        return FALSE;
    const RULE_PARAM& rule = *args.rule;
    if (!WriteWholeFile(RuleFilePath(rule.RuleName), BuildRuleFile(args.items, args.raw, args.filtered))) {
        PosMessage(POS_MSG_CREATE_FILE_FAILED, "");
        return FALSE;
    }
    SetRuleRecord(rule);
    return g_NvrDatabase.AddNVRRuleParam(rule);
}

BOOL CPosRuleTable::ModifyRule(PosRuleArgs args) {
    if (!args.rule || args.rule->RuleID < 0 || args.rule->RuleID >= POS_MAX_RULES || !CheckArgs(args, true))
        return FALSE;
    const RULE_PARAM& rule = *args.rule;
    const RULE_PARAM old = GetRule(rule.RuleID);
    const std::string path = RuleFilePath(rule.RuleName);
    if (!WriteWholeFile(path, BuildRuleFile(args.items, args.raw, args.filtered))) {
        PosMessage(POS_MSG_CREATE_FILE_FAILED, "");
        return FALSE;
    }
    // A renamed rule takes its file along: the file of the old name goes.
    if (old.Used && memcmp(old.RuleName, rule.RuleName, 32) != 0 && RuleFilePath(old.RuleName) != path)
        DeleteFile(RuleFilePath(old.RuleName).c_str());
    SetRuleRecord(rule);
    return g_NvrDatabase.SetNVRRuleParam(rule);
}

BOOL CPosRuleTable::DeleteRule(LONG ruleId) {
    if (ruleId < 0 || ruleId >= POS_MAX_RULES)
        return FALSE;
    const RULE_PARAM old = GetRule(ruleId);
    // The row first: a rule the database keeps stays in memory and on disk too.
    if (!g_NvrDatabase.DelNVRRuleParam(ruleId))
        return FALSE;
    const RULE_PARAM cleared;
    {
        AutoLock lock(m_lock.get());
        m_rules[ruleId] = cleared;
    }
    DeleteFile(RuleFilePath(old.RuleName).c_str());
    PutFreeID(ruleId);
    return TRUE;
}

BOOL CPosRuleTable::LoadRule(LONG ruleId, PosRuleItemList* items, POS_DATA_BUF* raw, POS_DATA_BUF* filtered) {
    const RULE_PARAM rule = GetRule(ruleId);
    if (!rule.Used)
        return FALSE;
    const std::string path = RuleFilePath(rule.RuleName);
    if (GetFileAttributes(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        PosMessage(POS_MSG_RULE_FILE_MISSING, path.c_str());
        return FALSE;
    }
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(path, &bytes)) {
        PosMessage(POS_MSG_CREATE_FILE_FAILED, path.c_str());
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

LONG CPosRuleTable::ImportRule(LPCSTR path) {
    if (!path)
        return -1;
    std::string title(path);
    const size_t slash = title.find_last_of("\\/");
    if (slash != std::string::npos)
        title.erase(0, slash + 1);
    const size_t dot = title.find_last_of('.');
    if (dot != std::string::npos)
        title.erase(dot);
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
    {
        AutoLock lock(m_lock.get());
        for (const RULE_PARAM& r : m_rules) {
            if (r.Used && strncmp(r.RuleName, rule.RuleName, 32) == 0) {
                PosMessage(POS_MSG_IMPORT_DUPLICATE, "");
                return -1;
            }
        }
    }
    std::vector<BYTE> bytes;
    std::string reason;
    if (!ReadWholeFile(path, &bytes)) {
        PosMessage(POS_MSG_CREATE_FILE_FAILED, path);
        return -1;
    }
    if (!ParseRuleFile(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, &reason)) {
        PosMessage(POS_MSG_RULE_FILE_DAMAGED,
                   (std::string("The POS rule file ") + path + " is damaged: " + reason).c_str());
        return -1;
    }
    const int id = GetFreeID();
    if (id < 0) {
        PosMessage(POS_MSG_IMPORT_FULL, "");
        return -1;
    }
    rule.RuleID = id;
    if (!WriteWholeFile(RuleFilePath(rule.RuleName), bytes)) {
        PutFreeID(id);
        PosMessage(POS_MSG_CREATE_FILE_FAILED, "");
        return -1;
    }
    if (!g_NvrDatabase.AddNVRRuleParam(rule)) {
        DeleteFile(RuleFilePath(rule.RuleName).c_str());
        PutFreeID(id);
        PosMessage(kDatabaseRefused, "");
        return -1;
    }
    SetRuleRecord(rule);
    return id;
}
