/*
 * Turns the station's configuration into one backup file and back. Export collects the records
 * from the configuration owner, theApp and the database, queues them in a Writer and commits them
 * in one go to a temporary file, which then takes the target's place. Restore opens the file in a
 * Reader, which works out where a cut file ends, and passes it to one function per group of
 * sections; these check what they read before saving it. All steps add their failures to one
 * shared CfgReport, and the result is 1 when none was added. Failures about a record begin with a
 * section or setter name, which CfgReportForOperator turns into interface texts.
 */
#include "config/files/config_backup.h"

#include "config/files/reg_setting.h"

#include "config/system/user_manager.h"
#include "core/path_helpers.h"
#include "db/database.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "engine/engine_log.h"
#include "platform/mfc/text.h"
#include "platform/win32/profile.h"
#include "tvwall/tvwall_layout.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <set>
#include <string>

namespace {

// These names are part of the file format, spelling included: a changed one would no longer find
// its section in existing backups. They also open the failure lines, where CfgReportForOperator
// recognises them.
const char kDevice[] = "section_cfg_device";
const char kSensor[] = "section_cfg_sensor";
const char kRelay[] = "section_cfg_relay";
const char kUser[] = "section_cfg_user";
const char kTemplate[] = "section_cfg_recTemplate";
const char kExcept[] = "section_cfg_except";
const char kLocal[] = "section_cfg_local";
const char kNet[] = "section_cfg_net";
const char kDdns[] = "section_cfg_DDNS";
const char kEquip[] = "section_cfg_equip";
const char kEmail[] = "section_cfg_email";
const char kElement[] = "section_emap_elment";
const char kMap[] = "section_emap_EmapInfo";
const char kTvWall[] = "section_cfg_tvwall";
const char kAudio[] = "section_cfg_audio_file";
const char kGroup[] = "section_cfg_prevGroup";
// The sections in the order the export writes them.
const char* const kSections[] = {kDevice, kSensor, kRelay, kUser,    kTemplate, kExcept, kLocal, kNet,
                                 kDdns,   kEquip,  kEmail, kElement, kMap,      kTvWall, kAudio, kGroup};

// Upper bounds of the counts a backup may name: the program's tables, and for the lists without a
// table size a bound far above any real configuration, so that a damaged count cannot keep the
// restore reading for ever.
constexpr int kMaxUsers = 16;
// A count of 1000000 is cut to 4096 by Reader::Count and reported, so such a restore answers 0
// even when the entries it read were good.
constexpr int kMaxListEntries = 4096;
// The kinds accepted from a backup. A position in this list is not the station's slot;
// ExceptionSlot looks that up in the loaded records.
const LONG kExceptionKinds[MAX_EXCEPTIONS] = {6, 8, 9, 10, 12};

#pragma pack(push, 4)
// Four-byte packing puts the record directly behind the 32-bit number, without padding, on 32-bit
// and 64-bit builds alike. These bytes go into the file as they stand, so the size check below
// stops the build when a record's layout changes and old backups would no longer fit.
struct DevEntry {
    LONG slot;
    NvrDevRecord dev;
};
struct SensorEntry {
    LONG index;
    SensorDeviceRecord sensor;
};
struct RelayEntry {
    LONG index;
    RelayDeviceRecord relay;
};
#pragma pack(pop)
static_assert(sizeof(DevEntry) == 8600 && sizeof(SensorEntry) == 628 && sizeof(RelayEntry) == 56);

// The longest format, "key_emap_emapInfo%d", needs 28 bytes with ten digits and the terminator, so
// 48 leave room for the keys used here.
std::string Key(const char* format, int i) {
    char key[48];
    std::snprintf(key, sizeof key, format, i);
    return key;
}

// Taking the array by reference keeps its size, so the search covers the whole field and nothing
// beyond it. Bytes from a file carry no promise of a terminator, and later code reads these fields
// as C strings.
template <size_t N> bool Terminated(const char (&text)[N]) {
    return std::memchr(text, 0, N) != nullptr;
}
// Joins the checks with "and", stopping at the first field without a terminator.
template <class... T> bool AllTerminated(const T&... texts) {
    return (Terminated(texts) && ...);
}

// Lock rooms and run-time words of a device record: never meaningful outside the running program.
void ClearRunTime(NvrDevRecord& d) {
    // Applied on both ways: the export keeps handles and states of this run out of the file, and
    // the restore clears them again because a file may still carry values from another run.
    d.LoginHandle = -1;
    d.NeedLogin = 1;
    NvrCamRecord& c = d.Camera;
    c.MainConnRow = -1;
    c.CardPreview = 0;
    c.RecordNode = -1;
    c.SchedValue = 0;
    std::memset(c.ChanLockSpace, 0, sizeof c.ChanLockSpace);
    c.Connected = 0;
    c.EngineState = 0;
    c.IsRecording = 0;
    c.ViewState = 0;
    std::memset(c.PtzState, 0, sizeof c.PtzState);
}

// ---- export ----

// Gathers the entries and writes the file in one pass: a backup holds hundreds of large entries, and
// writing each on its own would rewrite the whole file every time.
class Writer {
public:
    // The report is borrowed and must outlive the writer. Int and Struct only queue entries; a
    // failure to write shows up in Commit.
    Writer(const std::string& path, CfgReport* report)
        : m_path(path), m_ini(path.c_str()), m_report(report) {}
    void Int(const char* section, const std::string& key, int value) {
        m_ini.WriteString(section, key.c_str(), std::to_string(value).c_str());
    }
    // The record's bytes are stored as they lie in memory, with the length taken from its type.
    // Reader::Struct must therefore be called with the same type for the same key.
    template <class T> void Struct(const char* section, const std::string& key, const T& record) {
        m_ini.WriteStruct(section, key.c_str(), &record, sizeof record);
    }
    // Writes every entry; a failure is reported with the count of entries left out.
    void Commit() {
        // Taken before the commit, so that a failure can name the number of entries that were
        // waiting.
        const size_t entries = m_ini.Pending();
        if (!m_ini.Commit())
            m_report->Fail("%s: %zu entries not written (error %u)", m_path.c_str(), entries,
                           unsigned(GetLastError()));
    }

private:
    std::string m_path;
    win32::ProfileBatch m_ini;
    CfgReport* m_report;
};

// Queues the sections in the order of kSections. That order carries meaning: the Reader judges
// from the last section present which ones a cut file has lost, so a section added or moved here
// must change in kSections too.
void WriteAll(Writer& w, const std::vector<NvrUserRecord>& users) {
    int count = 0;
    for (int slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        const NvrDevRecord dev = ConfigOwner().Device(slot);
        if (!dev.IsUsed)
            continue;
        // Keys are numbered by `count`, not by slot: with slots 2 and 5 in use, key_Dev0 carries
        // slot 2, key_Dev1 carries slot 5 and key_devcount is 2. The entry holds its own copy, so
        // clearing it leaves the running device alone.
        DevEntry e{slot, dev};
        ClearRunTime(e.dev);
        w.Struct(kDevice, Key("key_Dev%d", count++), e);
    }
    // No count key is written for an empty list. In a complete file a missing count reads as 0, so
    // the restore sees the same thing.
    if (count > 0)
        w.Int(kDevice, "key_devcount", count);

    count = 0;
    for (int i = 0; i < MAX_ALARM_INPUTS; ++i) {
        const SensorDeviceRecord input = ConfigOwner().Sensor(i);
        if (input.IsUsed)
            w.Struct(kSensor, Key("key_SenDev%d", count++), SensorEntry{i, input});
    }
    if (count > 0)
        w.Int(kSensor, "key_senscount", count);
    count = 0;
    for (int i = 0; i < MAX_ALARM_OUTPUTS; ++i) {
        const RelayDeviceRecord output = ConfigOwner().Relay(i);
        if (output.IsUsed)
            w.Struct(kRelay, Key("key_RelayDev%d", count++), RelayEntry{i, output});
    }
    if (count > 0)
        w.Int(kRelay, "key_relaycount", count);

    if (!users.empty())
        w.Int(kUser, "key_usercount", int(users.size()));
    for (size_t i = 0; i < users.size(); ++i)
        w.Struct(kUser, Key("key_user%d", int(i)), users[i]);

    w.Int(kTemplate, "key_templatenum", MAX_SCHED_TEMPLATES);
    for (int i = 0; i < MAX_SCHED_TEMPLATES; ++i)
        w.Struct(kTemplate, Key("key_recTemplate%d", i), theApp.m_SchedTemplate[i]);
    for (int i = 0; i < MAX_EXCEPTIONS; ++i)
        w.Struct(kExcept, Key("key_except%d", i), ConfigOwner().Exception(i));

    // A copy, so that blanking the password does not touch the station's settings.
    SystemParamRecord system = ConfigOwner().SystemParam();
    std::memset(system.OSpassword, 0, sizeof system.OSpassword);
    w.Struct(kLocal, "key_local", system);
    w.Struct(kNet, "key_net", ConfigOwner().NetParam());
    w.Struct(kDdns, "key_DDNS", ConfigOwner().Ddns());
    w.Struct(kEquip, "key_equip", theApp.m_sysEquip);
    w.Struct(kEmail, "key_email", ConfigOwner().Mail());

    count = 0;
    EmapElementListNode* elements = g_NvrDatabase.GetMapElementList();
    for (EmapElementListNode* n = elements; n; n = n->pNext) {
        // Copied before the link is zeroed: the loop and FreeNodeList still need the list as it
        // is, and the stored link would be an address without meaning in another run.
        EmapElementNodeRecord node = n->Node;
        node.NextLink = 0;
        w.Struct(kElement, Key("key_emap_element%d", count++), node);
    }
    FreeNodeList(elements);
    if (count > 0)
        w.Int(kElement, "key_emapelementnum", count);
    count = 0;
    EmapListNode* maps = g_NvrDatabase.GetEmapList();
    for (EmapListNode* n = maps; n; n = n->pNext) {
        EmapNodeRecord node = n->Node;
        node.NextLink = 0;
        w.Struct(kMap, Key("key_emap_emapInfo%d", count++), node);
    }
    FreeNodeList(maps);
    if (count > 0)
        w.Int(kMap, "key_emapmapnum", count);

    TVWALL_LAYOUT layout;
    if (TVWallReadConfig(&layout))
        w.Struct(kTvWall, "key_tvwall", layout);

    CToolList sounds;
    GetAudioFileList(&sounds);
    // Written even when it is 0, so a station without sounds restores as an empty list.
    w.Int(kAudio, "key_audionum", sounds.GetCount());
    for (int i = 0; i < sounds.GetCount(); ++i)
        w.Struct(kAudio, Key("key_audio_file%d", i),
                 *static_cast<AudioFileRecord*>(sounds.GetNode(i)->m_pbuf));

    // This section has to stay last, and its groups after the count: the Reader takes the presence
    // of the last group as proof that the file is complete.
    w.Int(kGroup, "key_prevGroupnum", MAX_PREVIEW_GROUPS);
    for (int i = 0; i < MAX_PREVIEW_GROUPS; ++i) {
        CPrwGroup group = theApp.m_PrwGroup[i].Record();
        std::memset(group.LockSpace, 0, sizeof group.LockSpace);
        w.Struct(kGroup, Key("key_group%d", i), group);
    }
}

// ---- restore ----

class Reader {
public:
    // The file is read once, here; every entry is then looked up in that reading.
    Reader(const std::string& path, CfgReport* report) : m_ini(path.c_str()), m_report(report) {
        // The export always ends with the last preview group. A file without it lost its end (or is
        // none of ours): the sections from the last one it holds on are cut or missing.
        if (Has(kGroup, Key("key_group%d", MAX_PREVIEW_GROUPS - 1).c_str()))
            return;
        // Starts at the first section and moves to the last one that holds a key. A file that ends
        // among the relays gives 2: devices and sensors count as complete, relays and everything
        // after them as possibly lost. An empty file stays at 0, so every section counts as cut.
        m_cutFrom = 0;
        for (size_t i = 0; i < std::size(kSections); ++i) {
            char keys[4] = {};
            // A null key asks for the list of key names. Four bytes are enough, since only the
            // question whether there is any name matters.
            if (m_ini.GetString(kSections[i], nullptr, "", keys, sizeof keys) > 0)
                m_cutFrom = i;
        }
    }

    bool Cut() const { return m_cutFrom < std::size(kSections); }
    // True when `section` lies where the file was cut off: its entries may be missing.
    bool CutOff(const char* section) const {
        // In a complete file m_cutFrom equals the number of sections, so the loop does not run and
        // no section counts as cut off.
        for (size_t i = m_cutFrom; i < std::size(kSections); ++i)
            if (std::strcmp(kSections[i], section) == 0)
                return true;
        return false;
    }
    // True when the key is missing because the file was cut: an absent count then says nothing of
    // how many entries the export wrote.
    bool Lost(const char* section, const char* key) { return CutOff(section) && !Has(section, key); }

    // The count of a key, refused (0) when negative and cut to `limit` when above it; 0, reported,
    // when the file was cut before it.
    int Count(const char* section, const char* key, int limit) {
        // Tested before the number is read, because GetInt would give 0 for the missing key and
        // the loss would pass for an empty list.
        if (Lost(section, key)) {
            m_report->Fail("%s: %s missing, the file ends before it", section, key);
            return 0;
        }
        const int count = static_cast<int>(m_ini.GetInt(section, key, 0));
        if (count < 0) {
            m_report->Fail("%s: %s is %d, nothing restored", section, key, count);
            return 0;
        }
        if (count > limit) {
            m_report->Fail("%s: %s is %d, only %d restored", section, key, count, limit);
            return limit;
        }
        return count;
    }
    template <class T> bool Struct(const char* section, const std::string& key, T& record) {
        // False means the failure is already in the report, so callers only have to skip the
        // record. A wrong length or checksum is told apart from a missing key by a second look
        // with Has.
        if (m_ini.GetStruct(section, key.c_str(), &record, sizeof record))
            return true;
        m_report->Fail("%s: %s %s", section, key.c_str(),
                       Has(section, key.c_str()) ? "damaged (length or checksum), not restored" : "missing");
        return false;
    }
    bool Has(const char* section, const char* key) {
        // The default "\x01" comes back for an absent key, which sets it apart from a key that is
        // present with an empty value.
        char text[256] = {};
        m_ini.GetString(section, key, "\x01", text, sizeof text);
        return std::strcmp(text, "\x01") != 0;
    }

private:
    win32::ProfileReader m_ini;
    CfgReport* m_report;
    size_t m_cutFrom = std::size(kSections); // the first section the cut may have taken; none
};

// A failed save is reported with the operation's name.
void Saved(CfgReport* report, bool ok, const char* what, int index) {
    // The line begins with `what`, and CfgReportForOperator finds the affected part by that name.
    // A new name used here needs a row in its kParts table, or the operator is told about the file
    // instead.
    if (!ok)
        report->Fail("%s (%d): saving to the database failed", what, index);
}
void Saved(CfgReport* report, ConfigStatus status, const char* what, int index) {
    Saved(report, status == ConfigStatus::Ok, what, index);
}

void RestoreDevices(Reader& r, CfgReport* report) {
    // A count of 0 is itself a failure for devices, while the sensor and relay lists pass over it.
    // Slots the backup does not name are not touched here.
    const int count = r.Count(kDevice, "key_devcount", MAX_DEV_SLOTS);
    if (count == 0) {
        report->Fail("%s: the backup holds no devices", kDevice);
        return;
    }
    std::set<LONG> slots;
    // One buffer of 8600 bytes, reused for every entry and kept off the stack. The loop leaves an
    // entry with `continue`, never with a return, so the delete at the end is reached.
    auto* e = new (std::nothrow) DevEntry;
    if (!e) {
        report->Fail("%s: out of memory", kDevice);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const std::string key = Key("key_Dev%d", i);
        if (!r.Struct(kDevice, key, *e))
            continue;
        NvrDevRecord& d = e->dev;
        NvrCamRecord& c = d.Camera;
        // The range is tested first, so a number outside it never enters the set. A slot counts as
        // taken from here on: a second entry naming it is refused even if the first one fails the
        // text check below.
        if (e->slot < 0 || e->slot >= MAX_DEV_SLOTS || !slots.insert(e->slot).second) {
            report->Fail("%s: %s names slot %d (outside 0..63 or twice), not restored", kDevice, key.c_str(),
                         int(e->slot));
            continue;
        }
        if (!AllTerminated(d.DevIP, d.DeviceName, d.cUserName, d.cPassword, d.Serial, c.CameraName,
                           c.cCameraID, c.StreamIP)) {
            report->Fail("%s: %s has an unterminated text, not restored", kDevice, key.c_str());
            continue;
        }
        ClearRunTime(d);
        const int slot = e->slot;
        const ChanParam& p = c.Param;
        CConfigOwner& owner = ConfigOwner();
        // The channel's settings go through their own setters and the device record follows last.
        // A failed step is reported under its own name and does not hold back the others, so a
        // device can be restored in part.
        Saved(report, owner.SetCameraView(slot, p.CameraView), "SetNVRCameraView", slot);
        Saved(report, owner.SetRecSchedule(slot, p.RecSched), "SetNVRRecSchedule", slot);
        Saved(report, owner.SetCompress(slot, p.Compress), "SetNVRCompress", slot);
        Saved(report, owner.SetPtzSerial(slot, p.PTZSerial), "SetNVRChanPTZCfg", slot);
        Saved(report, owner.SetMoveDetect(slot, p.MoveDetect), "SetNVRMoveDetect", slot);
        Saved(report, owner.SetVLDetect(slot, p.VLDetect), "SetNVRVLDetect", slot);
        Saved(report, owner.SetShelterDetect(slot, p.ShelterDetect), "SetNVRShelterDetect", slot);
        Saved(report, owner.RestoreDevice(slot, d), d.IsLocal ? "SetNVRDevBaseInfo" : "SetNVRDeviceInfo",
              slot);
    }
    delete e;
}

void RestoreAlarmPorts(Reader& r, CfgReport* report) {
    int count = r.Count(kSensor, "key_senscount", MAX_ALARM_INPUTS);
    for (int i = 0; i < count; ++i) {
        const std::string key = Key("key_SenDev%d", i);
        SensorEntry e{};
        if (!r.Struct(kSensor, key, e))
            continue;
        // The index in the record decides where the entry goes, not the number in its key:
        // key_SenDev0 may well hold input 7. A damaged or refused entry costs that input alone.
        if (e.index < 0 || e.index >= MAX_ALARM_INPUTS || !Terminated(e.sensor.SensorName)) {
            report->Fail("%s: %s names input %d or has an unterminated name, not restored", kSensor,
                         key.c_str(), int(e.index));
            continue;
        }
        // The handle in the file belonged to the run that made the backup; -1 drops it before the
        // save.
        e.sensor.Handle = -1;
        Saved(report, ConfigOwner().SetSensor(e.index, e.sensor), "SetNVRSensorDevice", e.index);
    }
    count = r.Count(kRelay, "key_relaycount", MAX_ALARM_OUTPUTS);
    for (int i = 0; i < count; ++i) {
        const std::string key = Key("key_RelayDev%d", i);
        RelayEntry e{};
        if (!r.Struct(kRelay, key, e))
            continue;
        if (e.index < 0 || e.index >= MAX_ALARM_OUTPUTS || !Terminated(e.relay.RelayName)) {
            report->Fail("%s: %s names output %d or has an unterminated name, not restored", kRelay,
                         key.c_str(), int(e.index));
            continue;
        }
        e.relay.Handle = -1;
        Saved(report, ConfigOwner().SetRelay(e.index, e.relay), "SetNVRRelayDevice", e.index);
    }
}

// Texts of the restore's report that the operator reads in the import's message.
enum : UINT {
    TextUsersNotAdmin = 36109,   // the importer may not change accounts; %s the importer
    TextUsersBadAdmin = 36110,   // the backup's built-in administrator is locked, demoted or lacks rights
    TextUsersUnreadable = 36111, // the station's own accounts could not be read
};

// The loaded text serves as the format, so it may hold at most one %s and no other conversion; a
// text without one ignores the argument. When the resource is missing the answer is a readable
// stand-by such as "text 36109", never an empty line.
std::string ReportText(UINT id, const char* argument = "") {
    CString format;
    if (!AfxLoadString(id, &format) || format.IsEmpty())
        return std::string("text ") + std::to_string(id);
    char text[512];
    std::snprintf(text, sizeof text, format.GetString(), argument);
    return text;
}

// A failure already in the operator's words.
void Tell(CfgReport* report, const std::string& text) {
    // The same text goes into both lists, and CfgReportForOperator recognises a told failure by
    // comparing them. ReportText and Fail both cut at 511 characters, so the two copies stay
    // equal.
    report->Fail("%s", text.c_str());
    report->told.push_back(text);
}

// The comparison ends at the field's size, so a stored name filling the whole field is not read
// past its end. A null name matches nobody. The pointer leads into the vector and lasts as long as
// that is unchanged.
const NvrUserRecord* UserNamed(const std::vector<NvrUserRecord>& users, const char* name) {
    for (const NvrUserRecord& u : users)
        if (name && std::strncmp(u.cUserName, name, sizeof u.cUserName) == 0)
            return &u;
    return nullptr;
}

// The user list replaces the user table only when it keeps every operator able to log in: the
// administrator (id 0, type 0), ids 0..15 each once, non-empty names each once. A backup carries
// every account, password and right, so it is taken only under the rule that governs any change of
// the accounts: on behalf of the importer, who must be an enabled administrator of the station as it
// is, and with the built-in administrator left enabled, an administrator and with every right it
// has. (An emptied table reads as the built-in administrator alone, with the default password.)
void RestoreUsers(Reader& r, CfgReport* report, const char* importer) {
    // A count of 0 leaves the accounts alone. From here on it is all or nothing: the first bad
    // record ends the restore of the list, because skipping it could lock somebody out.
    const int count = r.Count(kUser, "key_usercount", kMaxUsers);
    if (count == 0)
        return;
    std::vector<NvrUserRecord> users;
    std::set<WORD> ids;
    std::set<std::string> names;
    bool admin = false;
    for (int i = 0; i < count; ++i) {
        const std::string key = Key("key_user%d", i);
        NvrUserRecord u;
        if (!r.Struct(kUser, key, u)) {
            report->Fail("%s: the users stay as they are", kUser);
            return;
        }
        // The order of the tests matters: the name must be known to end within its field before
        // names.insert builds a string from it. The sets refuse a second use of an id or a name.
        if (!Terminated(u.cUserName) || !u.cUserName[0] || u.UserID >= kMaxUsers ||
            !ids.insert(u.UserID).second || !names.insert(u.cUserName).second) {
            report->Fail("%s: %s has an empty or repeated name or id %u, the users stay as they are", kUser,
                         key.c_str(), unsigned(u.UserID));
            return;
        }
        // Both conditions must hold for the same record: an account with id 0 of another type
        // together with a type 0 account under id 3 does not count.
        admin = admin || (u.UserID == 0 && u.UserType == 0);
        users.push_back(u);
    }
    if (!admin) {
        report->Fail("%s: no administrator (id 0, type 0), the users stay as they are", kUser);
        return;
    }
    std::vector<NvrUserRecord> current;
    // The rule is judged against the accounts as the database holds them now. Without them no
    // importer can be verified, so a failed or empty read refuses the list.
    if (g_NvrDatabase.GetNVRUserInfo(current) != 1 || current.empty()) {
        Tell(report, ReportText(TextUsersUnreadable));
        return;
    }
    const NvrUserRecord* actor = UserNamed(current, importer);
    // A missing importer ends up here as well, since UserNamed finds nobody for it; the message
    // then shows "-" in place of a name.
    if (!actor || actor->UserType != 0 || actor->UserLock == 1) {
        const std::string name = importer && *importer ? importer : "-";
        Tell(report, ReportText(TextUsersNotAdmin, name.c_str()));
        EngineLog().Printf("Configuration restore: the users stay as they are, %s may not change accounts",
                           name.c_str());
        return;
    }
    if (!CUserManager::ChangePermitted(current, users, actor->UserID)) {
        Tell(report, ReportText(TextUsersBadAdmin));
        return;
    }
    // The program's user manager stores the list and takes it; without one (a tool) the table is written.
    CUserManager* manager = GetUserManager();
    // With a user manager running the list must go through it, or its copy in memory would differ
    // from the table. Either way counts as saved only when it answers Ok.
    Saved(report,
          manager ? manager->ReplaceUsers(users) == UserStatus::Ok
                  : ConfigOwner().StoreUsers(users) == ConfigStatus::Ok,
          "SetNVRUserInfo", count);
}

void RestoreTemplates(Reader& r, CfgReport* report) {
    const int count = r.Count(kTemplate, "key_templatenum", MAX_SCHED_TEMPLATES);
    if (count == 0)
        return;
    RecSchedTemplateInfo templates[MAX_SCHED_TEMPLATES];
    // All templates are saved together, so the gaps need content: with a count of 4, or with a
    // damaged entry, the remaining templates are replaced by the defaults and not by what the
    // station had.
    DefaultRecSchedTemplates(templates);
    for (int i = 0; i < count; ++i) {
        const std::string key = Key("key_recTemplate%d", i);
        RecSchedTemplateInfo t;
        if (!r.Struct(kTemplate, key, t))
            continue;
        if (!Terminated(t.TemplateName)) {
            report->Fail("%s: %s has an unterminated name, not restored", kTemplate, key.c_str());
            continue;
        }
        // The position in the list sets the id, whatever the file says, so ids stay unique and
        // match their index.
        t.TemplateID = i;
        templates[i] = t;
    }
    Saved(report, ConfigOwner().SetSchedTemplates(templates), "SetNVRRecSchedTemplate", count);
}

bool KnownExceptionKind(DWORD kind) {
    for (LONG k : kExceptionKinds) {
        if (DWORD(k) == kind)
            return true;
    }
    return false;
}

// The station's slot of an exception kind, -1 for a kind it does not keep.
int ExceptionSlot(DWORD kind) {
    // Searches the loaded configuration, so that must be in place before a restore;
    // RestoreConfigAtStart sees to it.
    for (int i = 0; i < MAX_EXCEPTIONS; ++i) {
        if (ConfigOwner().Exception(i).type == kind)
            return i;
    }
    return -1;
}

void RestoreSettings(Reader& r, CfgReport* report) {
    CConfigOwner& owner = ConfigOwner();
    for (int i = 0; i < MAX_EXCEPTIONS; ++i) {
        const std::string key = Key("key_except%d", i);
        ExcptInfoRecord e;
        if (!r.Struct(kExcept, key, e))
            continue;
        if (!KnownExceptionKind(e.type) || !Terminated(e.ExceptionName)) {
            report->Fail("%s: %s has kind %u or an unterminated name, not restored", kExcept, key.c_str(),
                         unsigned(e.type));
            continue;
        }
        // The kind chooses the slot, not the key number, so an entry reaches the right place even
        // when the station keeps its kinds in another order than the backup.
        Saved(report, owner.SetException(ExceptionSlot(e.type), e), "SetNVRExcptInfo", LONG(e.type));
    }
    auto unterminated = [&](const char* section) {
        report->Fail("%s: an unterminated text, not restored", section);
    };
    SystemParamRecord system;
    // The single records below share one pattern: read, check the texts, save. A section that is
    // missing, damaged or refused is reported and the next one is still tried.
    if (r.Struct(kLocal, "key_local", system)) {
        std::memset(system.OSpassword, 0, sizeof system.OSpassword); // kept nowhere
        if (!AllTerminated(system.CappicPath, system.CutPath, system.OSuser))
            unterminated(kLocal);
        else
            Saved(report, owner.SetSystemParam(system), "SetNVRSystem", 0);
    }
    NetRecord net;
    if (r.Struct(kNet, "key_net", net)) {
        if (!Terminated(net.DvrName))
            unterminated(kNet);
        else
            Saved(report, owner.SetNetParam(net), "SetNVRNet", 0);
    }
    DdnsConfig ddns;
    if (r.Struct(kDdns, "key_DDNS", ddns)) {
        if (!AllTerminated(ddns.dnsUser, ddns.dnsPassword, ddns.dnsTavoDomain, ddns.dnsServDomain))
            unterminated(kDdns);
        else
            Saved(report, owner.SetDdns(ddns), "SetNVRDDNS", 0);
    }
    SysEquipRecord equip;
    if (r.Struct(kEquip, "key_equip", equip)) {
        const AlarmBoxParam& b = equip.AlarmBox;
        if (!AllTerminated(equip.smsCenter, equip.smsPhoneNum1, equip.smsPhoneNum2, equip.smsPhoneNum3,
                           b.boxName, b.boxSensorMode, b.boxRelayMode))
            unterminated(kEquip);
        else
            Saved(report, owner.SetSysEquip(equip), "SetNVRSysEquip", 0);
    }
    MailInfoRecord mail;
    if (r.Struct(kEmail, "key_email", mail)) {
        if (!AllTerminated(mail.SMTPAdr, mail.Mailfrom, mail.Mailto, mail.Mailcc, mail.Mailbcc, mail.Mailname,
                           mail.Mailpassword, mail.Body, mail.Subject))
            unterminated(kEmail);
        else
            Saved(report, owner.SetMail(mail), "SetNVRMailInfo", 0);
    }
}

bool ValidElement(const EMAP_ELEMENT_INFO& e) {
    return AllTerminated(e.ElementName, e.szTemp1, e.szTemp2);
}
bool ValidMap(const EMAP_INFO& m) {
    return AllTerminated(m.SavePath, m.MapName, m.szTemp1, m.szTemp2);
}

// Reads the nodes of one e-map list, in file order; null when there are none. `ok` turns false when
// memory ran out (nothing is returned then).
template <class NodeT, class Valid>
NodeT* ReadEmapList(Reader& r, CfgReport* report, const char* section, const char* countKey,
                    const char* keyFormat, Valid valid, bool* ok) {
    // A lost count is reported by this call and gives 0, so the loop is skipped and null comes
    // back. Null thus means an empty list, a lost one or a failure; `ok` tells the caller whether
    // the result may be used.
    const int count = r.Count(section, countKey, kMaxListEntries);
    NodeT* head = nullptr;
    // `tail` points at the link to fill next, at first the head itself. Nodes are appended without
    // a special case for the first one and keep the file's order.
    NodeT** tail = &head;
    for (int i = 0; i < count; ++i) {
        const std::string key = Key(keyFormat, i);
        auto* node = new (std::nothrow) NodeT;
        if (!node) {
            OutputDebugStringA("QV-TRACE CMiraxApp::ImportCfgParam() InsertGroupItem new pEmapTemp Failed !");
            report->Fail("%s: out of memory", section);
            FreeNodeList(head);
            *ok = false;
            return nullptr;
        }
        // A bad entry is deleted before it is linked in, so the list holds only checked nodes. The
        // others are still restored, and `ok` stays as it was.
        if (!r.Struct(section, key, node->Node)) {
            delete node;
            continue;
        }
        if (!valid(node->Node.Info)) {
            report->Fail("%s: %s has an unterminated text, not restored", section, key.c_str());
            delete node;
            continue;
        }
        // A stored link is never followed; the list is built from pNext alone.
        node->Node.NextLink = 0;
        node->pNext = nullptr;
        *tail = node;
        tail = &node->pNext;
    }
    return head;
}

// The maps and elements replace the stored ones as one: a refusal keeps every stored row.
void RestoreEmaps(Reader& r, CfgReport* report) {
    // A list the cut took keeps the stored rows: an emptied table would pass for a restored one.
    bool ok = !r.Lost(kElement, "key_emapelementnum") && !r.Lost(kMap, "key_emapmapnum");
    // Both lists are read even when one is already known to be lost, so that all their failures
    // reach the report. ReadEmapList only ever turns `ok` to false, which keeps an earlier refusal
    // in force.
    auto* elements = ReadEmapList<EmapElementListNode>(r, report, kElement, "key_emapelementnum",
                                                       "key_emap_element%d", ValidElement, &ok);
    auto* maps =
        ReadEmapList<EmapListNode>(r, report, kMap, "key_emapmapnum", "key_emap_emapInfo%d", ValidMap, &ok);
    if (!ok) {
        FreeNodeList(elements);
        FreeNodeList(maps);
        return;
    }
    // In a complete file without maps or elements both lists are null here, and the stored ones
    // are replaced by nothing.
    Saved(report, ConfigOwner().ReplaceEmaps(maps, elements), "ReplaceEmaps", 0);
}

void RestoreTvWall(Reader& r, CfgReport* report) {
    // In a complete file a missing layout is normal and passes without a report, so the station
    // keeps the layout it has.
    if (!r.Has(kTvWall, "key_tvwall")) {
        // Written only when the station had a layout, but a cut file may have lost it.
        if (r.CutOff(kTvWall))
            report->Fail("%s: key_tvwall missing, the file ends before it", kTvWall);
        return;
    }
    TVWALL_LAYOUT layout;
    if (!r.Struct(kTvWall, "key_tvwall", layout))
        return;
    // Checked before writing: the layout is corrected in place and then stored. The report still
    // gets a line, so the restore answers 0 although a usable layout was saved.
    if (TVWallCheckLayout(&layout) > 0)
        report->Fail("%s: values out of range were reset", kTvWall);
    if (!TVWallWriteConfig(layout))
        report->Fail("%s: TVWallConfig.ini not written", kTvWall);
}

void RestoreSounds(Reader& r, CfgReport* report) {
    // Count comes before the test for a lost list because it is Count that puts the missing key
    // into the report.
    const int count = r.Count(kAudio, "key_audionum", kMaxListEntries);
    if (r.Lost(kAudio, "key_audionum"))
        return; // the stored sounds stay rather than an empty list
    CToolList sounds;
    for (int i = 0; i < count; ++i) {
        const std::string key = Key("key_audio_file%d", i);
        AudioFileRecord a;
        if (!r.Struct(kAudio, key, a))
            continue;
        if (!AllTerminated(a.FilePath, a.FileName)) {
            report->Fail("%s: %s has an unterminated text, not restored", kAudio, key.c_str());
            continue;
        }
        // The list node refers to its record by pointer, so each sound needs a block of its own;
        // `a` is gone after this pass of the loop.
        auto* copy = static_cast<AudioFileRecord*>(std::malloc(sizeof a));
        if (!copy) {
            OutputDebugStringA("QV-TRACE  ImportCfgParam() malloc node.m_pbuf Failed !");
            report->Fail("%s: out of memory", kAudio);
            return;
        }
        std::memcpy(static_cast<void*>(copy), &a, sizeof a);
        // After a failed AddNode the block still belongs to this function and is freed here.
        // Returning without saving keeps the stored sounds, since a list broken off halfway would
        // replace the full one.
        if (sounds.AddNode(nullptr, 0, 0, 0, 0, 0, copy, nullptr) != 0) {
            std::free(copy);
            OutputDebugStringA("QV-TRACE  ImportCfgParam() paramList.AddNode Failed !");
            report->Fail("%s: out of memory", kAudio);
            return;
        }
    }
    Saved(report, ConfigOwner().SetAlarmSounds(sounds), "SetNVRAlmSoundInfo", count);
}

void RestoreGroups(Reader& r, CfgReport* report) {
    // The count serves as a switch only: any value above 0 makes the loop try all groups, as the
    // export writes the complete table. A missing group is reported and keeps its stored content.
    if (r.Count(kGroup, "key_prevGroupnum", MAX_PREVIEW_GROUPS) <= 0)
        return;
    for (int i = 0; i < MAX_PREVIEW_GROUPS; ++i) {
        const std::string key = Key("key_group%d", i);
        CPrwGroup g;
        if (!r.Struct(kGroup, key, g))
            continue; // never saved with another group's content
        // The numbers are checked as well as the name because they serve as a window count and as
        // device slots: up to 16 windows, and slots from -1 to one below MAX_DEV_SLOTS. One bad
        // window refuses the whole group.
        bool valid = Terminated(g.GroupName) && g.WndCount >= 0 && g.WndCount <= 16;
        for (LONG w : g.Wnd)
            valid = valid && w >= -1 && w < MAX_DEV_SLOTS;
        if (!valid) {
            report->Fail(
                "%s: %s has a camera or window count out of range or an unterminated name, not restored",
                kGroup, key.c_str());
            continue;
        }
        std::memset(g.LockSpace, 0, sizeof g.LockSpace);
        Saved(report, ConfigOwner().SetPreviewGroup(i, g), "SetNVRPrevGroup", i);
    }
}

} // namespace

std::string CfgReportForOperator(const CfgReport& report) {
    // A line names its part by the section it read or the table it wrote.
    static const struct {
        // Several prefixes share one text, so the operator reads of one part whether its section
        // was damaged or its save failed.
        const char* prefix;
        UINT text;
    } kParts[] = {{kDevice, 46301},
                  {"SetNVRDevBaseInfo", 46301},
                  {"SetNVRDeviceInfo", 46301},
                  {"SetNVRCompress", 46301},
                  {"SetNVRMoveDetect", 46301},
                  {"SetNVRVLDetect", 46301},
                  {"SetNVRShelterDetect", 46301},
                  {"SetNVRChanPTZCfg", 46301},
                  {"SetNVRCameraView", 46301},
                  {"SetNVRRecSchedule", 46301},
                  {kSensor, 46302},
                  {"SetNVRSensorDevice", 46302},
                  {kRelay, 46303},
                  {"SetNVRRelayDevice", 46303},
                  {kUser, 46304},
                  {"SetNVRUserInfo", 46304},
                  {kTemplate, 46305},
                  {"SetNVRRecSchedTemplate", 46305},
                  {kExcept, 46306},
                  {"SetNVRExcptInfo", 46306},
                  {kLocal, 46307},
                  {"SetNVRSystem", 46307},
                  {kNet, 46308},
                  {"SetNVRNet", 46308},
                  {kDdns, 46309},
                  {"SetNVRDDNS", 46309},
                  {kEquip, 46310},
                  {"SetNVRSysEquip", 46310},
                  {kEmail, 46311},
                  {"SetNVRMailInfo", 46311},
                  {kElement, 46312},
                  {kMap, 46312},
                  {"ReplaceEmaps", 46312},
                  {kTvWall, 46313},
                  {kAudio, 46314},
                  {"SetNVRAlmSoundInfo", 46314},
                  {kGroup, 46315},
                  {"SetNVRPrevGroup", 46315}};
    std::vector<std::string> lines;
    // Keeps the first of equal lines: ten damaged devices give ten failures in the log but a
    // single line for the operator.
    auto add = [&lines](const std::string& line) {
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
    };
    for (const std::string& failure : report.failures) {
        // Told failures are passed on word for word. They begin with no known prefix, so the table
        // below would wrongly put them down to the file.
        if (std::find(report.told.begin(), report.told.end(), failure) != report.told.end()) {
            add(failure);
            continue;
        }
        UINT text = 46316; // the file itself
        for (const auto& part : kParts) {
            // The prefix must end at a word boundary. "SetNVRNet (0): saving to the database
            // failed" matches "SetNVRNet" because a blank follows, while a longer name that merely
            // starts the same way does not.
            const size_t n = std::strlen(part.prefix);
            if (failure.compare(0, n, part.prefix) == 0 &&
                (failure.size() == n || !std::isalnum(failure[n]))) {
                text = part.text;
                break;
            }
        }
        add(ReportText(text));
    }
    std::string shown;
    for (const std::string& line : lines)
        shown += (shown.empty() ? "" : "\n") + line;
    return shown;
}

void CfgReport::Fail(const char* format, ...) {
    // A line is cut at 511 characters. File names and other outside texts must come in as
    // arguments and not as the format, where a percent sign would be taken for a conversion.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    failures.emplace_back(text);
}

std::string GetConfigBackupFolder() {
    char folder[MAX_PATH] = {}; // room for both the setting and GetProgramDir
    // A value that is present but empty counts as missing too; otherwise the backups would land in
    // "\CONFIG\" at the root of the drive.
    if (RegSetting().GetAppPath(folder) != 0 || !folder[0])
        GetProgramDir(folder);
    std::string path = folder;
    // Trailing backslashes are dropped so that "C:\Nvr" and "C:\Nvr\" give the same folder,
    // "C:\Nvr\CONFIG\".
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path + "\\CONFIG\\";
}

std::string MakeConfigBackupName(const SYSTEMTIME& t) {
    char name[64];
    std::snprintf(name, sizeof name, "%02d-%02d-%02d-%02d-%02d-%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return name;
}

int ExportCfgFile(const char* path, const std::vector<NvrUserRecord>& users, CfgReport* report) {
    CfgReport local;
    if (!report)
        report = &local;
    // The caller's report may already hold failures from earlier work, so success is judged by
    // what this export adds.
    const size_t before = report->failures.size();
    const std::string target = path ? path : "";
    // The folder is everything up to the last backslash: "C:\A\b.ini" needs "C:\A\". A bare file
    // name has none, and then no folder is created.
    const size_t slash = target.rfind('\\');
    if (target.empty() ||
        (slash != std::string::npos && !CreateMultiDir(target.substr(0, slash + 1).c_str()))) {
        report->Fail("the folder of %s cannot be created", target.c_str());
        return 0;
    }
    // Written beside the target first: keys of an earlier file never mix in, and a failed export
    // leaves that file as it was.
    const std::string temporary = target + ".tmp";
    // Removes what an interrupted export may have left. CREATE_NEW below fails if a file of that
    // name is still there, so the export never writes into a file it did not create itself.
    DeleteFileA(temporary.c_str());
    // The backup holds the accounts' password fields: it is made readable by its owner only before
    // anything is written into it.
    HANDLE file =
        CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || !CloseHandle(file) || !win32::RestrictToOwner(temporary.c_str())) {
        report->Fail("%s cannot be created (error %u)", temporary.c_str(), unsigned(GetLastError()));
        DeleteFileA(temporary.c_str());
        return 0;
    }
    Writer w(temporary, report);
    // WriteAll gathers everything in memory and Commit writes it, so the temporary file must be
    // complete before its failures are counted below.
    WriteAll(w, users);
    w.Commit();
    if (report->failures.size() != before) {
        DeleteFileA(temporary.c_str());
        return 0;
    }
    // The temporary file lies in the target's folder, so this is a rename on one volume and not a
    // copy. Until it succeeds an earlier backup stays under its name.
    if (!MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        report->Fail("%s cannot be replaced (error %u)", target.c_str(), unsigned(GetLastError()));
        DeleteFileA(temporary.c_str());
        return 0;
    }
    return 1;
}

int ImportCfgFile(const char* path, CfgReport* report, const char* importer) {
    CfgReport local;
    if (!report)
        report = &local;
    const size_t before = report->failures.size();
    Reader r(path ? path : "", report);
    // The Reader is shared by all steps, and none of them stops the next: a refused user list
    // still lets the e-maps be restored. What was saved before a failure is not undone.
    RestoreDevices(r, report);
    RestoreAlarmPorts(r, report);
    RestoreUsers(r, report, importer);
    RestoreTemplates(r, report);
    RestoreSettings(r, report);
    RestoreEmaps(r, report);
    RestoreTvWall(r, report);
    RestoreSounds(r, report);
    RestoreGroups(r, report);
    // Reported once, after the sections, so a cut file answers 0 even if every entry that was
    // still in it could be restored.
    if (r.Cut())
        report->Fail("%s ends before the last preview group: the file was cut short or is no backup",
                     path ? path : "");
    for (size_t i = before; i < report->failures.size(); ++i)
        EngineLog().Printf("Configuration restore from %s: %s", path ? path : "",
                           report->failures[i].c_str());
    return report->failures.size() == before ? 1 : 0;
}

int ImportCfgParam(CfgReport* report) {
    // Both texts start empty because the getters leave the buffer alone when a value is missing,
    // and their results are not checked here. An empty name is then refused by
    // RestoreConfigBackup.
    char name[RegSettingTextSize] = {};
    char importer[RegSettingTextSize] = {};
    RegSetting().GetConfigName(name);
    RegSetting().GetConfigImporter(importer);
    return RestoreConfigBackup(name, report, importer);
}

// Has no importer to pass on, so a backup that holds users leaves the accounts as they are and
// answers 0, with the reasons going to the log.
int RestoreConfigBackup(const char* configName) {
    return RestoreConfigBackup(configName, nullptr);
}

// Both kinds of slash are refused, and the colon too, since "C:x.ini" leads to another drive
// without any slash. The refusal is logged even when the caller gave no report.
int RestoreConfigBackup(const char* configName, CfgReport* report, const char* importer) {
    // The name comes from the user's settings: it may name a file of the folder, nothing else.
    if (!configName || !configName[0] || std::strpbrk(configName, "\\/:") || !std::strcmp(configName, "..") ||
        !std::strcmp(configName, ".")) {
        if (report)
            report->Fail("no usable backup name (%s)", configName ? configName : "");
        EngineLog().Printf("Configuration restore: no usable backup name in the settings");
        return 0;
    }
    // No ending is added here: the name must be the full file name, including ".ini".
    return ImportCfgFile((GetConfigBackupFolder() + configName).c_str(), report, importer);
}

int RestoreConfigAtStart(const char* configName, CfgReport* report, const char* importer) {
    // The loaded records are what ExceptionSlot searches; without them it would not find the kinds
    // the station keeps. The result is held in `done` so that the reset runs whether the restore
    // succeeded or not.
    theApp.LoadConfig();
    const int done = RestoreConfigBackup(configName, report, importer);
    theApp.ResetConfig();
    return done;
}

void LogCfgExport(const char* operatorName) {
    SysLogRecord record;
    record.MajorLogType = LogMajorOperation;
    record.SubLogType = 360;
    // A longer name is cut to one byte less than the field. Without a name the entry is still
    // queued, with the operator as the record was created.
    if (operatorName)
        std::strncpy(record.Operator, operatorName, sizeof record.Operator - 1);
    theApp.m_sys.m_SysLogQueue.AddLog(record);
}
