// Configuration backups: a full configuration survives export, emptied tables and restore; damaged
// or tampered entries are refused one by one and reported; a failed export says so.
#include "config/files/config_backup.h"
#include "config/files/reg_setting.h"
#include "config/system/user_manager.h"
#include "program_folder.h"

#include "platform/mfc/app.h"
#include "platform/mfc/text.h"

#include "db/database.h"
#include "tests/support/app_resources.h"
#include "tests/support/full_config.h"
#include "engine/app_object.h"
#include "tests/support/temp_db.h"
#include "tvwall/tvwall_layout.h"

#include "tests/support/temp_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

class ConfigBackup : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path db = tavo::test::ProgramFolderEnvironment::Folder() / "sys.mdb";
        std::filesystem::remove(db);
        std::string error;
        ASSERT_TRUE(CreateDatabase(db.string(), DbPassword(), &error)) << error;
        ASSERT_EQ(DbPool::Open(), 1) << DbPool::LastError();
        config = MakeFullConfig(11);
        // The built-in administrator, id 0, with every right: the accounts are restored on its behalf.
        config->users[0].UserType = 0;
        std::strcpy(config->users[0].cUserName, "admin");
        for (auto& row : config->users[0].NVRRight)
            for (auto& word : row)
                word = 0xFFFFFFFFu;
        ASSERT_EQ(SaveFullConfig(g_NvrDatabase, *config), 0);
        TVWALL_LAYOUT layout;
        layout.nOutputCount = 2;
        layout.nDisplayChannel[0] = 1;
        layout.nCamera[1][3] = 17;
        ASSERT_TRUE(TVWallWriteConfig(layout));
        theApp.ResetConfig();
        theApp.LoadConfig();
        // The backup folder is the program folder's: a test elsewhere may have named another one.
        ASSERT_EQ(RegSetting().SetAppPath(""), 0);
        path = GetConfigBackupFolder() + "2012-09-10-08-05-33.ini";
    }
    void TearDown() override {
        DbPool::Shutdown();
        std::filesystem::remove_all(tavo::test::ProgramFolderEnvironment::Folder() / "CONFIG");
    }
    // Empties every table and the TV-wall file, as a reset does.
    static void ClearEverything() {
        ASSERT_EQ(g_NvrDatabase.ClearAllTables(), 1);
        std::filesystem::remove(::Native(GetTVWallConfigPath()));
    }
    // The restored tables as the configuration they hold; PTZ presets, cruises and tracks, short
    // keys, disks and POS sources are not part of a backup.
    static std::unique_ptr<FullConfig> Restored() {
        auto c = LoadFullConfig(g_NvrDatabase);
        Forget(*c);
        return c;
    }
    static void Forget(FullConfig& c) {
        for (NvrDevRecord& d : c.dev) {
            ChanParam& p = d.Camera.Param;
            std::memset(static_cast<void*>(p.Track), 0, sizeof p.Track + sizeof p.Cruise + sizeof p.Preset);
        }
        std::memset(c.shortKeys, 0, sizeof c.shortKeys);
        c.disks.clear();
        std::memset(static_cast<void*>(c.pos), 0, sizeof c.pos);
        std::memset(static_cast<void*>(c.rules), 0, sizeof c.rules);
        c.display = POS_DISPLAY();
    }
    std::unique_ptr<FullConfig> Expected() {
        auto c = LoadFullConfig(g_NvrDatabase); // the tables as saved, normalised by the database
        Forget(*c);
        std::memset(c->sys.OSpassword, 0, sizeof c->sys.OSpassword); // never written to a backup
        return c;
    }
    std::string Native() const { return ::Native(path); }

    std::unique_ptr<FullConfig> config;
    std::string path;
};

template <class T> void ExpectSame(const T& a, const T& b, const char* what) {
    EXPECT_EQ(std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof a), 0) << what;
}

void ExpectSameConfig(const FullConfig& a, const FullConfig& b) {
    for (int i = 0; i < 64; ++i)
        ExpectSame(a.dev[i], b.dev[i], ("device " + std::to_string(i)).c_str());
    ExpectSame(a.templates, b.templates, "templates");
    ASSERT_EQ(a.users.size(), b.users.size());
    for (size_t i = 0; i < a.users.size(); ++i)
        ExpectSame(a.users[i], b.users[i], "user");
    ExpectSame(a.sensors, b.sensors, "alarm inputs");
    ExpectSame(a.relays, b.relays, "alarm outputs");
    ExpectSame(a.excpt, b.excpt, "exceptions");
    ExpectSame(a.mail, b.mail, "mail");
    ASSERT_EQ(a.sounds.size(), b.sounds.size());
    for (size_t i = 0; i < a.sounds.size(); ++i)
        ExpectSame(a.sounds[i], b.sounds[i], "sound");
    ExpectSame(a.sys, b.sys, "system");
    ExpectSame(a.net, b.net, "network");
    ExpectSame(a.groups, b.groups, "preview groups");
    ASSERT_EQ(a.maps.size(), b.maps.size());
    for (size_t i = 0; i < a.maps.size(); ++i)
        ExpectSame(a.maps[i], b.maps[i], "map");
    ASSERT_EQ(a.elements.size(), b.elements.size());
    for (size_t i = 0; i < a.elements.size(); ++i)
        ExpectSame(a.elements[i], b.elements[i], "element");
    ExpectSame(a.ddns, b.ddns, "DDNS");
    ExpectSame(a.equip, b.equip, "equipment");
}

TEST_F(ConfigBackup, ExportClearRestoreGivesTheSameRecords) {
    const auto expected = Expected();
    TVWALL_LAYOUT wall;
    ASSERT_TRUE(TVWallReadConfig(&wall));
    CfgReport report;
    ASSERT_EQ(ExportCfgFile(path.c_str(), theApp.m_Users, &report), 1) << report.failures[0];
    // The backup holds the accounts' password fields: only its owner may read it.
    EXPECT_EQ(std::filesystem::status(Native()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::ifstream file(Native());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[section_cfg_device]\r\nkey_Dev0="), std::string::npos);
    EXPECT_NE(text.find("key_devcount=64\r\n"), std::string::npos);
    EXPECT_NE(text.find("key_templatenum=10\r\n"), std::string::npos);
    EXPECT_NE(text.find("key_prevGroupnum=64\r\n"), std::string::npos);
    EXPECT_NE(text.find("key_audionum=5\r\n"), std::string::npos);

    ClearEverything();
    RegSetting().SetConfigName("2012-09-10-08-05-33.ini");
    RegSetting().SetConfigImporter("admin");
    EXPECT_EQ(ImportCfgParam(&report), 1) << (report.Ok() ? "" : report.failures[0]);
    ExpectSameConfig(*Restored(), *expected);
    TVWALL_LAYOUT restored;
    ASSERT_TRUE(TVWallReadConfig(&restored));
    ExpectSame(restored, wall, "TV wall");
}

// As the program does it: a backup of the running station, the tables emptied by a restore of the
// defaults, and the restore at the next start, with the user manager in place and nothing loaded
// yet. Every table comes back (the users and the exception linkages too), and the start's load lists
// each alarm sound once.
TEST_F(ConfigBackup, TheStartUpRestoreBringsBackEveryTable) {
    const auto expected = Expected();
    CUserManager users;
    users.SetStore(tavo::test::DatabaseUserStore());
    users.SetUserList(theApp.m_Users);
    CfgReport report;
    ASSERT_EQ(ExportCfgFile(path.c_str(), theApp.m_Users, &report), 1) << report.failures[0];
    ClearEverything();
    theApp.ResetConfig();
    users.SetUserList({});
    EXPECT_EQ(RestoreConfigAtStart("2012-09-10-08-05-33.ini", &report, "admin"), 1)
        << (report.Ok() ? "" : report.failures[0]);
    ExpectSameConfig(*Restored(), *expected);
    theApp.LoadConfig();
    EXPECT_EQ(theApp.m_AudioToolist.GetCount(), static_cast<int>(expected->sounds.size()));
    EXPECT_EQ(theApp.m_Users.size(), expected->users.size());
}

TEST_F(ConfigBackup, DamagedAndTamperedEntriesAreRefusedAndReported) {
    const auto expected = Expected();
    ASSERT_EQ(ExportCfgFile(path.c_str(), theApp.m_Users, nullptr), 1);
    const char* file = path.c_str();
    // Device key 1: one hex digit changed, the checksum no longer matches.
    char value[20000] = "";
    GetPrivateProfileStringA("section_cfg_device", "key_Dev1", "", value, sizeof value, file);
    value[100] = value[100] == '0' ? '1' : '0';
    ASSERT_TRUE(WritePrivateProfileStringA("section_cfg_device", "key_Dev1", value, file));
    // Device key 2: a valid checksum over a slot outside the table.
    struct {
        LONG slot;
        NvrDevRecord dev;
    } entry;
    static_assert(sizeof entry == 8600);
    ASSERT_TRUE(GetPrivateProfileStructA("section_cfg_device", "key_Dev2", &entry, sizeof entry, file));
    entry.slot = 99;
    ASSERT_TRUE(WritePrivateProfileStructA("section_cfg_device", "key_Dev2", &entry, sizeof entry, file));
    // Device key 3: a name that runs past its field.
    ASSERT_TRUE(GetPrivateProfileStructA("section_cfg_device", "key_Dev3", &entry, sizeof entry, file));
    std::memset(entry.dev.DeviceName, 'A', sizeof entry.dev.DeviceName);
    ASSERT_TRUE(WritePrivateProfileStructA("section_cfg_device", "key_Dev3", &entry, sizeof entry, file));
    // The users without their administrator.
    NvrUserRecord admin;
    ASSERT_TRUE(GetPrivateProfileStructA("section_cfg_user", "key_user0", &admin, sizeof admin, file));
    admin.UserType = 1;
    ASSERT_TRUE(WritePrivateProfileStructA("section_cfg_user", "key_user0", &admin, sizeof admin, file));
    // A preview group whose key fails is left alone, not saved with another group's content.
    ASSERT_TRUE(WritePrivateProfileStringA("section_cfg_prevGroup", "key_group7", "00", file));
    // An alarm input count far beyond the table.
    ASSERT_TRUE(WritePrivateProfileStringA("section_cfg_sensor", "key_senscount", "100000", file));

    ClearEverything();
    CPrwGroup untouched;
    untouched.Used = 1;
    std::strcpy(untouched.GroupName, "kept");
    (void)g_NvrDatabase.SetNVRPrevGroup(7, untouched); // -1 for the new row; read back below
    CfgReport report;
    EXPECT_EQ(ImportCfgFile(file, &report, "admin"), 0);
    auto contains = [&](const std::string& part) {
        for (const std::string& line : report.failures)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(contains("key_Dev1 damaged"));
    EXPECT_TRUE(contains("key_Dev2 names slot 99"));
    EXPECT_TRUE(contains("key_Dev3 has an unterminated text"));
    EXPECT_TRUE(contains("no administrator"));
    EXPECT_TRUE(contains("key_group7 damaged"));
    EXPECT_TRUE(contains("key_senscount is 100000, only 96 restored"));

    const auto restored = Restored();
    for (int slot : {1, 2, 3})
        EXPECT_EQ(restored->dev[slot].IsUsed, 0) << slot; // refused: the slot stays empty
    for (int slot : {0, 4, 63})
        ExpectSame(restored->dev[slot], expected->dev[slot], "device restored beside refused ones");
    ASSERT_EQ(restored->users.size(), 1u); // the emptied table's built-in administrator stays
    EXPECT_STREQ(restored->users[0].cUserName, "admin");
    EXPECT_STREQ(restored->groups[7].GroupName, "kept");
    ExpectSame(restored->groups[8], expected->groups[8], "other groups restored");
    ExpectSame(restored->sensors, expected->sensors, "alarm inputs");
    ExpectSame(restored->net, expected->net, "later sections restored");
}

// The restore changes the station's records in memory as it saves them: a record the database
// refuses is reported and stays in memory as the database has it.
TEST_F(ConfigBackup, RefusedRecordsAreReportedAndMemoryFollowsTheDatabase) {
    ASSERT_EQ(ExportCfgFile(path.c_str(), theApp.m_Users, nullptr), 1);
    ClearEverything();
    theApp.ResetConfig();
    theApp.LoadConfig();
    // The records in memory as the emptied tables give them.
    auto memory = [] {
        auto c = std::make_unique<FullConfig>();
        std::copy(std::begin(theApp.m_SchedTemplate), std::end(theApp.m_SchedTemplate), c->templates);
        std::copy(std::begin(theApp.m_Excpt), std::end(theApp.m_Excpt), c->excpt);
        c->mail = theApp.m_Mail;
        c->sys = theApp.m_SysParam;
        c->net = theApp.m_NetParam;
        c->ddns = theApp.m_Ddns;
        c->equip = theApp.m_sysEquip;
        for (int g = 0; g < 64; ++g)
            c->groups[g] = theApp.m_PrwGroup[g].Record();
        CToolList sounds;
        EXPECT_EQ(GetAudioFileList(&sounds), 0);
        for (int i = 0; i < sounds.GetCount(); ++i)
            c->sounds.push_back(*static_cast<AudioFileRecord*>(sounds.GetNode(i)->m_pbuf));
        return c;
    };
    auto expectSame = [](const FullConfig& a, const FullConfig& b, const char* when) {
        SCOPED_TRACE(when);
        ExpectSame(a.templates, b.templates, "templates");
        ExpectSame(a.excpt, b.excpt, "exceptions");
        ExpectSame(a.mail, b.mail, "mail");
        ExpectSame(a.sys, b.sys, "system");
        ExpectSame(a.net, b.net, "network");
        ExpectSame(a.ddns, b.ddns, "DDNS");
        ExpectSame(a.equip, b.equip, "equipment");
        for (int g = 0; g < 64; ++g)
            EXPECT_STREQ(a.groups[g].GroupName, b.groups[g].GroupName) << g;
        ASSERT_EQ(a.sounds.size(), b.sounds.size());
        for (size_t i = 0; i < a.sounds.size(); ++i)
            EXPECT_STREQ(a.sounds[i].FileName, b.sounds[i].FileName) << i;
    };
    const auto before = memory();
    {
        tavo::test::RefusedWrites refused({"RecSchedTemplate", "ExcptInfo", "MailInfo", "System", "Net",
                                           "DDNS", "SysEquip", "PrevGroup", "AudioFile", "EmapInfo"});
        ASSERT_TRUE(refused.Active());
        CfgReport report;
        EXPECT_EQ(ImportCfgFile(path.c_str(), &report, "admin"), 0);
        for (const char* what :
             {"SetNVRRecSchedTemplate", "SetNVRExcptInfo", "SetNVRMailInfo", "SetNVRSystem", "SetNVRNet",
              "SetNVRDDNS", "SetNVRSysEquip", "SetNVRPrevGroup", "SetNVRAlmSoundInfo", "ReplaceEmaps"}) {
            const bool reported = std::any_of(report.failures.begin(), report.failures.end(),
                                              [&](const std::string& f) { return f.find(what) == 0; });
            EXPECT_TRUE(reported) << what;
        }
        expectSame(*memory(), *before, "refused");
        // The maps and their elements are restored as one: the refused maps keep the elements out.
        EXPECT_TRUE(LoadFullConfig(g_NvrDatabase)->elements.empty());
    }
    CfgReport report;
    EXPECT_EQ(ImportCfgFile(path.c_str(), &report, "admin"), 1) << (report.Ok() ? "" : report.failures[0]);
    const auto restored = Restored();
    EXPECT_STREQ(theApp.m_Mail.SMTPAdr, restored->mail.SMTPAdr);
    expectSame(*memory(), *restored, "saved");
}

TEST_F(ConfigBackup, BackupWithoutDevicesRestoresTheRestAndSaysSo) {
    const auto expected = Expected();
    ASSERT_EQ(ExportCfgFile(path.c_str(), theApp.m_Users, nullptr), 1);
    ASSERT_TRUE(WritePrivateProfileStringA("section_cfg_device", nullptr, nullptr, path.c_str()));
    ClearEverything();
    CfgReport report;
    EXPECT_EQ(ImportCfgFile(path.c_str(), &report, "admin"), 0);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0], "section_cfg_device: the backup holds no devices");
    const auto restored = Restored();
    EXPECT_EQ(restored->dev[0].IsUsed, 0);
    ExpectSame(restored->mail, expected->mail, "mail restored");
    ExpectSame(restored->groups, expected->groups, "groups restored");

    // A missing file restores nothing and says so.
    CfgReport missing;
    EXPECT_EQ(ImportCfgFile((GetConfigBackupFolder() + "none.ini").c_str(), &missing), 0);
    EXPECT_FALSE(missing.Ok());
}

// What the operator reads of a foreign or cut backup, in either language: the parts not restored by
// their names, each once, never the report's own lines.
TEST_F(ConfigBackup, TheOperatorReadsThePartsNotRestoredInTheInterfacesLanguage) {
    ASSERT_EQ(ExportCfgFile(path.c_str(), theApp.m_Users, nullptr), 1);
    std::string whole;
    {
        std::ifstream in(Native(), std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(whole.size(), 1000u);
    const std::string cut = GetConfigBackupFolder() + "cut.ini",
                      foreign = GetConfigBackupFolder() + "foreign.ini";
    std::ofstream(::Native(cut), std::ios::binary) << whole.substr(0, whole.find("key_Dev0=") + 40);
    std::ofstream(::Native(foreign), std::ios::binary) << "[notes]\r\nshopping=milk, bread\r\n";
    const std::string library =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Tavo-2000ENU.DLL").string();
    HMODULE english = LoadLibrary(library.c_str());
    ASSERT_NE(english, nullptr);
    auto text = [](UINT id) {
        CString t;
        EXPECT_TRUE(AfxLoadString(id, &t)) << id;
        return std::string(t.GetString());
    };
    for (HMODULE resources : {HMODULE(nullptr), english}) {
        AfxSetResourceHandle(resources);
        const char* language = resources ? "English" : "Chinese";
        std::vector<std::string> words;
        for (UINT id = 46301; id <= 46316; ++id)
            words.push_back(text(id));
        for (const std::string& file : {cut, foreign}) {
            ClearEverything();
            CfgReport report;
            EXPECT_EQ(ImportCfgFile(file.c_str(), &report, "admin"), 0) << language << " " << file;
            ASSERT_FALSE(report.Ok()) << language << " " << file;
            const std::string shown = CfgReportForOperator(report);
            std::vector<std::string> lines;
            for (size_t at = 0; at <= shown.size();) {
                const size_t end = std::min(shown.find('\n', at), shown.size());
                lines.push_back(shown.substr(at, end - at));
                at = end + 1;
            }
            EXPECT_EQ(lines.front(), text(46301)) << language << " " << file << ": " << shown;
            for (const std::string& line : lines) {
                EXPECT_NE(std::find(words.begin(), words.end(), line), words.end())
                    << language << " " << file << ": " << line;
                EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
            }
        }
    }
    AfxSetResourceHandle(nullptr);
    FreeLibrary(english);
}

// A backup cut at the end of a line, where no entry shows damage: the operator reads every part from
// the cut on and that the file itself is not whole, in either language; the e-maps and alarm sounds
// the cut took keep the station's rows instead of being emptied.
TEST_F(ConfigBackup, ABackupCutBetweenTwoEntriesIsReportedFromTheCutOn) {
    const auto expected = Expected();
    ASSERT_EQ(ExportCfgFile(path.c_str(), theApp.m_Users, nullptr), 1);
    std::string whole;
    {
        std::ifstream in(Native(), std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string library =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Tavo-2000ENU.DLL").string();
    HMODULE english = LoadLibrary(library.c_str());
    ASSERT_NE(english, nullptr);
    const struct {
        const char* lastLine; // the file ends after the line that starts so
        UINT firstPart;       // the first part the cut took; every later one is gone too
    } cases[] = {
        {"key_Dev0=", 46301},          {"key_Dev62=", 46301},      {"key_devcount=", 46302},
        {"key_emap_element3=", 46312}, {"key_emapmapnum=", 46313}, {"key_tvwall=", 46314},
        {"key_audio_file4=", 46315},   {"key_group62=", 46315},
    };
    const std::string cut = GetConfigBackupFolder() + "cut.ini";
    for (const auto& c : cases) {
        const size_t line = whole.find(std::string("\r\n") + c.lastLine);
        ASSERT_NE(line, std::string::npos) << c.lastLine;
        std::ofstream(::Native(cut), std::ios::binary) << whole.substr(0, whole.find("\r\n", line + 2) + 2);
        CfgReport report;
        EXPECT_EQ(ImportCfgFile(cut.c_str(), &report, "admin"), 0) << c.lastLine;
        for (HMODULE resources : {HMODULE(nullptr), english}) {
            AfxSetResourceHandle(resources);
            std::string shown;
            for (UINT id = c.firstPart; id <= 46316; ++id) {
                CString t;
                EXPECT_TRUE(AfxLoadString(id, &t)) << id;
                shown += (shown.empty() ? "" : "\n") + std::string(t.GetString());
            }
            EXPECT_EQ(CfgReportForOperator(report), shown)
                << c.lastLine << (resources ? " in English" : " in Chinese");
        }
        AfxSetResourceHandle(nullptr);
        const auto restored = Restored();
        EXPECT_EQ(restored->maps.size(), expected->maps.size()) << c.lastLine;
        EXPECT_EQ(restored->elements.size(), expected->elements.size()) << c.lastLine;
        EXPECT_EQ(restored->sounds.size(), expected->sounds.size()) << c.lastLine;
    }
    FreeLibrary(english);
}

// Refused device and user tables are reported; the user manager keeps the list it had.
TEST_F(ConfigBackup, RefusedDeviceAndUserRowsAreReportedAndLeaveTheUsersInMemory) {
    ASSERT_EQ(ExportCfgFile(path.c_str(), theApp.m_Users, nullptr), 1);
    CUserManager users;
    users.SetStore(tavo::test::DatabaseUserStore());
    NvrUserRecord only;
    std::strcpy(only.cUserName, "only");
    users.SetUserList({only});
    CfgReport report;
    {
        tavo::test::RefusedWrites refused({"DeviceInfo", "NVRUser"});
        ASSERT_TRUE(refused.Active());
        EXPECT_EQ(ImportCfgFile(path.c_str(), &report, "admin"), 0);
    }
    auto reported = [&](const std::string& what) {
        for (const std::string& line : report.failures)
            if (line.rfind(what + " (", 0) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(reported("SetNVRDeviceInfo"));
    EXPECT_TRUE(reported("SetNVRUserInfo"));
    std::vector<NvrUserRecord> list;
    users.GetUserList(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].cUserName, "only");

    // Taken by the database, the restored list is the manager's too.
    CfgReport again;
    EXPECT_EQ(ImportCfgFile(path.c_str(), &again, "admin"), 1);
    users.GetUserList(list);
    EXPECT_EQ(list.size(), theApp.m_Users.size());
}

// A backup carries every account, password and right: it replaces the station's accounts only on
// behalf of an enabled administrator of the station, and never leaves the built-in administrator
// locked or with fewer rights. What was left out is said in the operator's language.
TEST_F(ConfigBackup, TheBackupsAccountsAreRestoredOnlyForAnAdministratorAndKeepTheBuiltInOne) {
    auto account = [](WORD id, BYTE type, const char* name, const char* password) {
        NvrUserRecord u;
        u.UserID = id;
        u.UserType = type;
        std::strcpy(u.cUserName, name);
        std::strcpy(u.cPassword, password);
        for (auto& row : u.NVRRight)
            row[0] = type == 0 ? 0xFFFFFFFFu : 0x1u;
        return u;
    };
    const std::vector<NvrUserRecord> station = {account(0, 0, "admin", "12345"), account(1, 1, "op1", "1")};
    // The operator's own backup: he is an administrator there, and the built-in one is locked under
    // another password.
    std::vector<NvrUserRecord> hostile = {account(0, 0, "admin", "other"), account(1, 0, "op1", "1")};
    hostile[0].UserLock = 1;
    // A backup an administrator may restore: another password, the operator promoted, one more account.
    const std::vector<NvrUserRecord> fine = {account(0, 0, "admin", "67890"), account(1, 0, "op1", "1"),
                                             account(2, 1, "op2", "2")};
    std::vector<NvrUserRecord> fewerRights = fine;
    fewerRights[0].NVRRight[4][0] = 0x1u;
    auto text = [](UINT id, const char* argument = "") {
        CString format;
        EXPECT_TRUE(AfxLoadString(id, &format)) << id;
        char line[512];
        std::snprintf(line, sizeof line, format.GetString(), argument);
        return std::string(line);
    };
    struct Case {
        const char* what;
        const std::vector<NvrUserRecord>* backup;
        const char* importer;
        bool viaSettings; // named by the start-up settings, as the program does
        bool restored;
        std::string refusal;
    } const cases[] = {
        {"an operator's hostile backup", &hostile, "op1", false, false, text(36109, "op1")},
        {"an operator, at start-up", &fine, "op1", true, false, text(36109, "op1")},
        {"nobody named", &fine, nullptr, false, false, text(36109, "-")},
        {"an account the station lacks", &fine, "op2", false, false, text(36109, "op2")},
        {"the built-in administrator locked", &hostile, "admin", false, false, text(36110)},
        {"the built-in administrator with fewer rights", &fewerRights, "admin", true, false, text(36110)},
        {"an administrator", &fine, "admin", true, true, ""},
    };
    auto same = [](const std::vector<NvrUserRecord>& a, const std::vector<NvrUserRecord>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].UserID != b[i].UserID || a[i].UserType != b[i].UserType ||
                a[i].UserLock != b[i].UserLock || std::strcmp(a[i].cUserName, b[i].cUserName) ||
                std::strcmp(a[i].cPassword, b[i].cPassword) ||
                std::memcmp(a[i].NVRRight, b[i].NVRRight, sizeof a[i].NVRRight))
                return false;
        return true;
    };
    for (const Case& c : cases) {
        ASSERT_EQ(g_NvrDatabase.SetNVRUserInfo(station), 1);
        ASSERT_EQ(ExportCfgFile(path.c_str(), *c.backup, nullptr), 1) << c.what;
        CfgReport report;
        int done;
        if (c.viaSettings) {
            ASSERT_EQ(RegSetting().SetConfigName("2012-09-10-08-05-33.ini"), 0);
            ASSERT_EQ(RegSetting().SetConfigImporter(c.importer), 0);
            done = ImportCfgParam(&report);
        } else {
            done = ImportCfgFile(path.c_str(), &report, c.importer);
        }
        EXPECT_EQ(done, c.restored ? 1 : 0) << c.what;
        std::vector<NvrUserRecord> now;
        ASSERT_EQ(g_NvrDatabase.GetNVRUserInfo(now), 1);
        EXPECT_TRUE(same(now, c.restored ? *c.backup : station)) << c.what;
        if (c.restored) {
            EXPECT_TRUE(report.Ok()) << c.what << ": " << report.failures[0];
        } else {
            ASSERT_EQ(report.failures.size(), 1u) << c.what;
            EXPECT_EQ(report.failures[0], c.refusal) << c.what;
        }
    }
}

TEST_F(ConfigBackup, FailedExportIsReportedAndLeavesTheEarlierFile) {
    ASSERT_EQ(ExportCfgFile(path.c_str(), theApp.m_Users, nullptr), 1);
    const auto size = std::filesystem::file_size(Native());
    // A folder in the way of the temporary file: nothing can be written.
    std::filesystem::create_directories(Native() + ".tmp");
    std::filesystem::create_directories(Native() + ".tmp/x");
    CfgReport report;
    EXPECT_EQ(ExportCfgFile(path.c_str(), theApp.m_Users, &report), 0);
    EXPECT_FALSE(report.Ok());
    EXPECT_EQ(std::filesystem::file_size(Native()), size);
    std::filesystem::remove_all(Native() + ".tmp");
    // A folder that cannot be created.
    std::ofstream(::Native(GetConfigBackupFolder() + "plain")) << "x";
    CfgReport folder;
    EXPECT_EQ(ExportCfgFile((GetConfigBackupFolder() + "plain\\sub\\a.ini").c_str(), theApp.m_Users, &folder),
              0);
    EXPECT_FALSE(folder.Ok());
}

TEST(ConfigBackupName, IsTheLocalTimeWithTheYearInFull) {
    SYSTEMTIME t{};
    t.wYear = 2012, t.wMonth = 9, t.wDay = 10, t.wHour = 8, t.wMinute = 5, t.wSecond = 33;
    EXPECT_EQ(MakeConfigBackupName(t), "2012-09-10-08-05-33");
    // The chosen name is a file of the backup folder, never a path elsewhere.
    for (const char* name : {"..\\sys.ini", "C:x.ini", "a/b.ini", "..", ""}) {
        CfgReport report;
        EXPECT_EQ(RestoreConfigBackup(name, &report), 0) << name;
        EXPECT_FALSE(report.Ok()) << name;
    }
}

} // namespace
