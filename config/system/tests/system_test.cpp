/*
 * Checks the logic behind the system dialogs without opening a window: login rules, rights,
 * password changes, the login text encoding, the recent-login and work-log files, log text ids and
 * adapter queries. The user manager tests fill a CUserManager with records built in memory and ask
 * it questions. The file tests run in a temporary folder named by TAVO_HOME, which has to be set
 * before a file function is called. Hooks for messages and texts are shared by the whole process,
 * so the tests that set them also reset them.
 */
#include "config/system/adapter_info.h"
#include "tests/support/failing_fs.h"
#include "config/system/login_files.h"
#include "config/system/syslog_text.h"
#include "config/system/user_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Builds a record on top of its defaults; address 0 and a null MAC leave the account unbound. Name
// and password are copied unchecked, so both must fit their fields together with the terminating
// zero.
NvrUserRecord User(WORD id, const char* name, const char* password, DWORD ip = 0, const BYTE* mac = nullptr) {
    NvrUserRecord u;
    u.UserID = id;
    std::strcpy(u.cUserName, name);
    std::strcpy(u.cPassword, password);
    u.IPAddr = ip;
    if (mac)
        std::memcpy(u.macAddr, mac, 6);
    return u;
}

const BYTE kMacA[6] = {0, 0x11, 0x22, 0x33, 0x44, 0x55};
// Differs from kMacA only in its last byte, as kIpB does from kIpA, so a comparison that stops
// early would be caught.
const BYTE kMacB[6] = {0, 0x11, 0x22, 0x33, 0x44, 0x66};
const DWORD kIpA = 0xC0A8010A; // 192.168.1.10
const DWORD kIpB = 0xC0A8010B;

} // namespace

// The expected order is name, address, MAC, password, lock. A call with neither address nor MAC is
// a local login and skips the bindings; address 0 together with a MAC is not local and fails an
// address binding.
TEST(UserManager, CheckLoginFollowsTheRulesInOrder) {
    CUserManager m;
    NvrUserRecord locked = User(4, "locked", "pw");
    locked.UserLock = 1;
    NvrUserRecord admin = User(0, "admin", "80613");
    admin.UserType = 0;
    // Id 5 repeats the name "admin" with another password to show that the search ends at the
    // first match. Id 6 has a password that fills its field up to the terminator.
    m.SetUserList({admin, User(1, "ip", "pw", kIpA), User(2, "mac", "pw", 0, kMacA),
                   User(3, "both", "pw", kIpA, kMacA), locked, User(5, "admin", "other"),
                   User(6, "long", std::string(sizeof NvrUserRecord{}.cPassword - 1, 'x').c_str())});
    // One text fits the field exactly, the other is one character longer. If the manager cut its
    // input to the field's width, the longer one would wrongly match.
    const std::string full(sizeof NvrUserRecord{}.cPassword - 1, 'x'),
        over(sizeof NvrUserRecord{}.cPassword, 'x');
    struct {
        const char* name;
        const char* password;
        DWORD ip;
        const BYTE* mac;
        // Zero or more is the id of the account that logged in; the failures are the negative
        // LOGIN_ codes.
        int result;
    } cases[] = {
        {"nobody", "pw", 0, nullptr, LOGIN_NO_USER},
        {"Admin", "80613", 0, nullptr, LOGIN_NO_USER},      // names are case-sensitive
        {"admin", "other", 0, nullptr, LOGIN_BAD_PASSWORD}, // the first of two records decides
        {"admin", "80613", 0, nullptr, 0},
        {"locked", "bad", 0, nullptr, LOGIN_BAD_PASSWORD}, // password before the lock
        {"locked", "pw", 0, nullptr, LOGIN_DISABLED},
        {"ip", "pw", 0, nullptr, 1}, // a local login ignores bindings
        {"ip", "pw", kIpA, nullptr, 1},
        {"ip", "pw", kIpB, kMacA, LOGIN_IP_MISMATCH},
        {"ip", "pw", 0, kMacA, LOGIN_IP_MISMATCH},
        {"mac", "pw", kIpB, nullptr, LOGIN_MAC_MISMATCH}, // a missing MAC never matches
        {"mac", "pw", kIpB, kMacB, LOGIN_MAC_MISMATCH},
        {"mac", "pw", kIpB, kMacA, 2},
        {"both", "pw", kIpA, kMacB, LOGIN_MAC_MISMATCH},
        {"both", "pw", kIpB, kMacA, LOGIN_IP_MISMATCH},
        {"both", "pw", kIpA, kMacA, 3},
        // From outside the binding the answer is the same whether the password is right or not.
        {"ip", "bad", kIpB, nullptr, LOGIN_IP_MISMATCH},
        {"mac", "bad", kIpB, kMacB, LOGIN_MAC_MISMATCH},
        {"both", "bad", kIpB, kMacB, LOGIN_IP_MISMATCH}, // the address before the MAC
        {"both", "pw", kIpB, kMacB, LOGIN_IP_MISMATCH},
        {"both", "bad", kIpA, kMacA, LOGIN_BAD_PASSWORD},
        // Passwords are whole: a prefix, a longer text and one past the field's width are wrong.
        {"admin", "8061", 0, nullptr, LOGIN_BAD_PASSWORD},
        {"admin", "806130", 0, nullptr, LOGIN_BAD_PASSWORD},
        {"admin", "", 0, nullptr, LOGIN_BAD_PASSWORD},
        {"admin", nullptr, 0, nullptr, LOGIN_BAD_PASSWORD},
        {"long", full.c_str(), 0, nullptr, 6},
        {"long", over.c_str(), 0, nullptr, LOGIN_BAD_PASSWORD},
    };
    for (const auto& c : cases) {
        // -7 is a marker: a failed login must leave the caller's type untouched, while a
        // successful one writes 0 for "admin" and 1 for the others.
        int type = -7;
        EXPECT_EQ(m.CheckLogin(c.name, c.password, &type, c.ip, c.mac), c.result) << c.name << " " << c.ip;
        if (c.result >= 0)
            EXPECT_EQ(type, c.result == 0 ? 0 : 1) << c.name;
        else
            EXPECT_EQ(type, -7) << c.name;
    }
}

TEST(UserManager, RightsReadChannelMasksAndFunctionBits) {
    CUserManager m;
    NvrUserRecord u = User(3, "op", "pw"); // a new record: preview 0..63, rights 402..409
    // Channel 40 lies in word 40 / 32 = 1 at bit 40 % 32 = 8. Channel 8 has the same bit in word
    // 0, so the check for it below would catch a wrong word.
    u.NVRRight[RT_PLAYBACK][1] = 1u << 8;  // channel 40
    m.SetUserList({u});
    EXPECT_EQ(m.CheckUserRightByID(3, RT_PLAYBACK, 40), 1);
    EXPECT_EQ(m.CheckUserRightByID(3, RT_PLAYBACK, 8), 0);
    EXPECT_EQ(m.CheckUserRight("op", RT_PREVIEW, 63), 1);
    EXPECT_EQ(m.CheckUserRight("op", RT_PREVIEW, 64), 0);
    EXPECT_EQ(m.CheckUserRight("op", RT_PTZ, 0), 0);
    // Function rights are asked by their number, and the loop runs past both ends of the granted
    // range 402 to 409.
    for (int n = 400; n <= 418; ++n)
        EXPECT_EQ(m.CheckUserRightByID(3, RT_OTHER, n), n >= 402 && n <= 409 ? 1 : 0) << n;
    EXPECT_EQ(m.CheckUserRightByID(9, RT_PREVIEW, 0), 0);
    EXPECT_EQ(m.CheckUserRight("nobody", RT_OTHER, 402), 0);

    BYTE rows[4][16];
    // The 0xEE filling shows which rows were written: none for an unknown user, and only those
    // with a pointer for a known one.
    std::memset(rows, 0xEE, sizeof rows);
    EXPECT_EQ(m.GetUserInfo(9, rows[0], rows[1]), 0);
    EXPECT_EQ(rows[0][0], 0xEE);
    EXPECT_EQ(m.GetUserInfo(3, rows[0], nullptr, nullptr, rows[3]), 1);
    EXPECT_EQ(std::memcmp(rows[0], u.NVRRight[0], 16), 0);
    EXPECT_EQ(std::memcmp(rows[3], u.NVRRight[3], 16), 0);
    EXPECT_EQ(rows[1][0], 0xEE);
}

TEST(UserManager, ListsAreCopiesAndPasswordsChangeOnceStored) {
    CUserManager m;
    // Constructing a manager makes it the one that GetUserManager returns.
    EXPECT_EQ(GetUserManager(), &m);
    std::vector<NvrUserRecord> stored;
    bool keep = false;
    // The store receives the complete new list, and its answer decides whether the change takes
    // effect; keep switches between refusal and success.
    m.SetStore([&](const std::vector<NvrUserRecord>& users) {
        if (keep)
            stored = users;
        return keep;
    });
    // The hook is a plain function pointer, so its lambda may not capture; a static can be used
    // without capture. It keeps its content if the test is repeated in one process, hence the
    // clear.
    static std::vector<UINT> shown;
    shown.clear();
    CUserManager::SetMessageFunc([](UINT id) { shown.push_back(id); });
    m.SetUserList({User(0, "admin", "old")});
    std::vector<NvrUserRecord> copy;
    m.GetUserList(copy);
    // Changing the fetched copy must not reach the manager's own list, so "old" still logs in.
    std::strcpy(copy[0].cPassword, "changed");
    int type;
    EXPECT_EQ(m.CheckLogin("admin", "old", &type), 0);

    // Both the old password and the confirmation are wrong here; the answer shows that the old
    // password is checked first.
    EXPECT_EQ(m.ModifyPassword("admin", "wrong", "a", "b"), PASSWORD_OLD_WRONG);
    EXPECT_EQ(m.ModifyPassword("nobody", "old", "a", "a"), PASSWORD_NO_USER);
    EXPECT_EQ(m.ModifyPassword("admin", "old", "a", "b"), PASSWORD_CONFIRM_DIFFERS);
    // A refused store leaves the old password the one that logs in, and shows nothing itself.
    EXPECT_EQ(m.ModifyPassword("admin", "old", "new", "new"), PASSWORD_SAVE_FAILED);
    EXPECT_EQ(m.CheckLogin("admin", "old", &type), 0);
    keep = true;
    EXPECT_EQ(m.ModifyPassword("admin", "old", "new", "new"), PASSWORD_CHANGED);
    EXPECT_EQ(m.CheckLogin("admin", "new", &type), 0);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_STREQ(stored[0].cPassword, "new");
    // One id for each answer in the order of the calls, with nothing between 1692 and 1693 for the
    // refused store.
    EXPECT_EQ(shown, (std::vector<UINT>{1691, 3509, 1692, 1693}));
    CUserManager::SetMessageFunc(nullptr);
    EXPECT_EQ(m.GetUserCount(), 1);
}

TEST(UserManager, LoginTextEncoding) {
    EXPECT_EQ(CUserManager::EncodeLoginText(""), "");
    // A 32-bit value has at most 10 decimal digits, which leaves one place for the terminating
    // zero.
    char out[11];
    CUserManager::EncodePassword("", out, 0);
    EXPECT_STREQ(out, "");
    // "a": s = (97 * 1) ^ 1 = 96; v = 96 * 0x7A6D7164 mod 2^32.
    const std::uint32_t v = 96u * 0x7A6D7164u;
    std::string digits = std::to_string(v);
    for (char& c : digits)
        c = "rstbcstXY9"[c - '0'];
    EXPECT_EQ(CUserManager::EncodeLoginText("a"), digits);
    for (const char* text : {"admin", "80613", "\xC4\xE3\xBA\xC3", "a very long password text"}) {
        const std::string coded = CUserManager::EncodeLoginText(text);
        EXPECT_GE(coded.size(), 1u);
        EXPECT_LE(coded.size(), 10u);
        EXPECT_EQ(coded.find_first_not_of("rstbcXY9"), std::string::npos) << coded;
        // This form takes the length from the caller and must give the same result as the string
        // form.
        CUserManager::EncodePassword(text, out, static_cast<int>(std::strlen(text)));
        EXPECT_EQ(coded, out);
    }
}

class HomeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavo-sys-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        ::setenv("TAVO_HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        // With an error code the removal does not throw, so a failed cleanup cannot break off the
        // teardown.
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
        ::unsetenv("TAVO_HOME");
    }
    // Opened as binary so that "\r\n" is compared as written; a file that cannot be opened reads
    // as an empty text.
    std::string Read(const std::string& name) const {
        std::ifstream in(home_ + "/" + name, std::ios::binary);
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::string home_;
};

TEST_F(HomeFolder, RecentLoginRoundTripsAndRefusesDamagedValues) {
    RecentLoginRecord r;
    InitRecentLogin(&r);
    EXPECT_EQ(LoadRecentLogin(&r), 0); // no file
    std::strcpy(r.UserNames[0], "admin");
    r.UseSeq[0] = 1;
    r.SeqCounter = 1;
    r.AutoLogin = 1;
    {
        tavo::test::ReadOnlyFolder readOnly(home_);
        // Some accounts can write to a read-only folder anyway; the refusal is expected only where
        // the protection really holds.
        if (readOnly.Active())
            EXPECT_EQ(SaveRecentLogin(&r), 0); // a failed write is not answered as done
    }
    EXPECT_EQ(SaveRecentLogin(&r), 1);
    const std::string text = Read("RecentLogin.ini");
    const auto at = text.find("Key=");
    ASSERT_NE(at, std::string::npos);
    std::string value = text.substr(at + 4);
    value = value.substr(0, value.find_first_of("\r\n"));
    // 1170 hex digits are 585 bytes: 584 of data and a last one for the checksum.
    EXPECT_EQ(value.size(), 1170u);
    EXPECT_EQ(value.substr(0, 10), "61646D696E"); // "admin" in upper-case hex

    RecentLoginRecord back;
    InitRecentLogin(&back);
    EXPECT_EQ(LoadRecentLogin(&back), 1);
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);

    // A wrong checksum and a wrong length are refused; the record stays as it was.
    for (const std::string& bad : {value.substr(0, 1168) + (value.substr(1168) == "00" ? "01" : "00"),
                                   value.substr(0, 1166) + value.substr(1168)}) {
        // The first value only changes the checksum, to "01" if it was "00" and otherwise to "00",
        // so it is sure to differ. The second drops one data byte and keeps the checksum, leaving
        // 1168 digits.
        std::ofstream(home_ + "/RecentLogin.ini", std::ios::binary)
            << "[RecentLogin]\r\nKey=" << bad << "\r\n";
        RecentLoginRecord kept;
        InitRecentLogin(&kept);
        // A value that was not saved, so a partial or premature copy into the record would be
        // seen.
        kept.AutoLogin = 7;
        EXPECT_EQ(LoadRecentLogin(&kept), 0);
        EXPECT_EQ(kept.AutoLogin, 7);
        EXPECT_EQ(kept.UserNames[0][0], 0);
    }
}

TEST_F(HomeFolder, WorkLogEntriesAppendToTheirDayFile) {
    SYSTEMTIME t{};
    t.wYear = 2009;
    t.wMonth = 1;
    t.wDay = 1;
    EXPECT_EQ(WorkLogDayNumber(t), 39814);
    t.wMonth = 3;
    t.wDay = 5;
    t.wHour = 14;
    t.wMinute = 7;
    t.wSecond = 9;
    // From 1 January it is 31 + 28 + 4 = 63 days to 5 March, and 39814 + 63 = 39877. The time of
    // day adds nothing.
    EXPECT_EQ(WorkLogDayNumber(t), 39877);
    const char* format = "R:%s\r\nT:%s\r\nI:";
    const std::string entry = FormatWorkLogEntry(format, "admin", t, "50% ok");
    // The entry begins with a line break and ends with the dashes, so entries can be appended
    // without a separator. "50% ok" stays as typed.
    EXPECT_EQ(entry, "\r\nR:admin\r\nT:2009-03-05 14:07:09\r\nI:50% ok\r\n" + std::string(105, '-'));
    ASSERT_TRUE(AppendWorkLog(format, "admin", t, "50% ok"));
    ASSERT_TRUE(AppendWorkLog(format, "admin", t, "second"));
    EXPECT_EQ(Read("CommitLog/39877.dat"), entry + FormatWorkLogEntry(format, "admin", t, "second"));
    EXPECT_EQ(ReadWorkLog(39877, 39877), Read("CommitLog/39877.dat"));
    // Days without a file add nothing and are not an error.
    EXPECT_EQ(ReadWorkLog(39870, 39876), "");
}

TEST(SysLogText, CodesMapToTheirStringIds) {
    // Codes can share a text, as 85 and 86 do, and the ranges have gaps: 527 lies between two
    // known codes but gives 0, which means no text.
    struct {
        LONG code;
        UINT id;
    } subs[] = {{1, 1220},   {2, 1210},   {3, 2712},   {32, 2719},  {34, 2720},  {85, 2791},  {86, 2791},
                {87, 0},     {112, 2844}, {113, 2845}, {319, 0},    {398, 2774}, {526, 4734}, {527, 0},
                {528, 4734}, {600, 0},    {612, 2875}, {768, 2880}, {776, 2910}, {777, 0}};
    for (const auto& s : subs)
        EXPECT_EQ(SubTypeTextId(s.code), s.id) << s.code;
    EXPECT_EQ(MajorTypeTextId(0), 0u);
    EXPECT_EQ(MajorTypeTextId(3), 2709u);
    EXPECT_EQ(MajorTypeTextId(4), 0u);
    // Returns the id itself as text, so the checks need no string table. Code 87 must give an
    // empty text, not "0", so id 0 is not shown through the loader.
    SetSysLogTextLoader([](UINT id) { return std::to_string(id); });
    EXPECT_EQ(SubTypeText(112), "2844");
    EXPECT_EQ(SubTypeText(87), "");
    SetSysLogTextLoader(nullptr);

    EXPECT_EQ(SubTypeBoxItems(-1).size(), 1u);
    auto alarms = SubTypeBoxItems(1);
    ASSERT_EQ(alarms.size(), 8u);
    // The second part of an item is its code. Codes 2 and 32 have texts of their own but must not
    // be offered in the box.
    for (auto& item : alarms)
        EXPECT_NE(item.second, 2);
    for (auto& item : SubTypeBoxItems(2))
        EXPECT_NE(item.second, 32);
    LONG first, last;
    // 776 is a category that covers the codes 112 to 129; a number that is no category answers
    // false.
    ASSERT_TRUE(OperationCategoryRange(776, &first, &last));
    EXPECT_EQ(first, 112);
    EXPECT_EQ(last, 129);
    EXPECT_FALSE(OperationCategoryRange(777, &first, &last));
}

TEST(AdapterInfo, RepeatedQueriesDoNotGrowTheList) {
    CAdapterInfo info;
    ASSERT_EQ(info.GetAdapterInfo(), 1);
    const std::size_t count = info.Adapters().size();
    LocalNetInfo net;
    // Asked twice on purpose: a query that appended its results to the list, and did not replace
    // them, would raise the count.
    ASSERT_EQ(info.GetLocalNetInfo(&net), 1);
    ASSERT_EQ(info.GetLocalNetInfo(&net), 1);
    EXPECT_EQ(info.Adapters().size(), count);
    for (const AdapterRecord* a : info.Adapters())
        EXPECT_FALSE(a->DriverDesc.empty());
    const BYTE zero[28] = {};
    EXPECT_EQ(std::memcmp(net.Reserved, zero, sizeof zero), 0);
    // A machine without adapters is a valid case: the query still answers 1, with a mask of 0.
    if (info.Adapters().empty()) {
        EXPECT_EQ(net.SubnetMask, 0u);
    }
}
