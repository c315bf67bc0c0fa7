// Users, alarm inputs and outputs, exceptions, mail, sounds, system, network, preview groups,
// e-map, DDNS, equipment and POS tables.
#include "platform/win32/process.h"
#include "platform/win32/system.h"
#include "session.h"

using ado::Params;

// ---- users ------------------------------------------------------------------------------------

static const ColumnMap<NvrUserRecord> kUser = [] {
    // Builds the column list once, at static initialization. The same list serves reading through
    // LoadRow and writing through Insert and Values, so a column added here enters both directions
    // together and the NVRUser table must have it.
    ColumnMap<NvrUserRecord> m;
    m.Num<WORD>("UserID", FIELD(UserID))
        .Num<BYTE>("UserType", FIELD(UserType))
        .Num<BYTE>("UserLock", FIELD(UserLock))
        .Text("cUserName", FIELD(cUserName))
        .Text("cPassword", FIELD(cPassword))
        .Num<DWORD>("IPAddr", FIELD(IPAddr));
    // One column for each address byte, macAddr0 to macAddr5. The loop index is captured by value
    // because the accessors are called long after the loop has ended.
    for (int i = 0; i < 6; ++i) {
        m.Num<BYTE>(
            "macAddr" + std::to_string(i), [i](auto& u) -> auto& { return u.macAddr[i]; });
    }
    return m;
}();

// One row of rights of a user (its kind in RightType).
using RightRow = DWORD[4];
// Maps the four numbers of one rights row to the columns NVRRight0 to NVRRight3. UserID and
// RightType are left out because they are the row's key, not part of the array: SetNVRUserInfo
// passes them as extra leading columns and GetNVRUserInfo reads RightType itself.
static const ColumnMap<RightRow> kUserRight = [] {
    ColumnMap<RightRow> m;
    for (int i = 0; i < 4; ++i) {
        m.Num<DWORD>(
            "NVRRight" + std::to_string(i), [i](auto& row) -> auto& { return row[i]; });
    }
    return m;
}();

// Appends the stored users to the caller's vector without clearing it. Returns 1 when rows were
// found and -1 when the read failed; for an empty table it adds a built-in administrator, saves it
// and returns the result of that save. Rows are collected in a local vector first, so a failed
// read leaves the caller's vector as it was.
int CNvrDatabase::GetNVRUserInfo(std::vector<NvrUserRecord>& users) {
    std::vector<NvrUserRecord> read;
    int result = DbLoad("GetNVRUserInfo", [&](DbSession& s) {
        for (auto rs = s.Select("select * from NVRUser order by rowid"); !rs->IsEOF(); rs->MoveNext()) {
            NvrUserRecord u;
            kUser.LoadRow(Row{*rs}, u);
            // A second query for each user fetches its rights rows. UserID is a WORD and is
            // widened to a signed 32-bit parameter for the statement.
            auto rights = s.Select("select * from UserRight where UserID = ?", {int32_t(u.UserID)});
            for (Row g{*rights}; !rights->IsEOF(); rights->MoveNext()) {
                // RightType picks the row of NVRRight to fill, so a value outside 0 to 4 is
                // skipped instead of writing past the array. A kind with no row keeps what a fresh
                // NvrUserRecord holds.
                int64_t type = g("RightType");
                if (type >= 0 && type <= 4) {
                    kUserRight.LoadRow(g, u.NVRRight[type]);
                }
            }
            read.push_back(u);
        }
        return 1;
    });
    if (result != 1) {
        return -1; // a read failure never brings back the built-in administrator
    }
    // Reached only after a successful read, so an empty vector here really means an empty table
    // and not a database that could not be read.
    if (!read.empty()) {
        users.insert(users.end(), read.begin(), read.end());
        return 1;
    }
    NvrUserRecord admin;
    admin.UserID = 0;
    admin.UserType = 0;
    admin.UserLock = 0;
    snprintf(admin.cUserName, sizeof admin.cUserName, "admin");
    snprintf(admin.cPassword, sizeof admin.cPassword, "%s", DbAdminPassword().c_str());
    // Kinds 0 to 3 get all bits of their first two numbers, that is 64 bits each, while kind 4
    // gets only its first number. The remaining numbers stay as the record's own initialization
    // left them.
    for (int t = 0; t < 4; ++t) {
        admin.NVRRight[t][0] = 0xFFFFFFFFu;
        admin.NVRRight[t][1] = 0xFFFFFFFFu;
    }
    admin.NVRRight[4][0] = 0xFFFFFFFFu;
    // The administrator is handed to the caller before it is saved, so even when the save fails
    // the vector holds a user, and only the return value tells of the failure.
    users.push_back(admin);
    return SetNVRUserInfo({admin});
}

// Replaces both tables with the given list, so it must be complete: a user missing from it loses
// its row and its rights. An empty list empties the tables, and the next GetNVRUserInfo then
// creates the administrator again.
int CNvrDatabase::SetNVRUserInfo(const std::vector<NvrUserRecord>& users) {
    return DbWrite("SetNVRUserInfo", [&](DbSession& s) {
        s.Exec("delete from NVRUser");
        s.Exec("delete from UserRight");
        for (const auto& u : users) {
            s.Exec(kUser.Insert("NVRUser"), kUser.Values(u));
            // Five rights rows are written for each user, also when their numbers are zero, so
            // three users give 3 rows in NVRUser and 15 in UserRight. The values in braces must
            // keep the order of the names "UserID,RightType".
            for (int t = 0; t < 5; ++t) {
                s.Exec(kUserRight.Insert("UserRight", "UserID,RightType"),
                       kUserRight.Values(u.NVRRight[t], {u.UserID, t}));
            }
        }
    });
}

// ---- alarm inputs, outputs, exceptions --------------------------------------------------------

static const ColumnMap<SensorDeviceRecord> kSensor = ColumnMap<SensorDeviceRecord>()
                                                         .Num<BYTE>("IsUsed", FIELD(IsUsed))
                                                         .Num<BYTE>("IsLocal", FIELD(IsLocal))
                                                         .Num<BYTE>("Mode", FIELD(Mode))
                                                         .Num<BYTE>("byIndex", FIELD(byIndex))
                                                         .Text("SensorName", FIELD(SensorName))
                                                         .Num<DWORD>("DevIP", FIELD(DevIP))
                                                         .Num<DWORD>("type", FIELD(type))
                                                         .Num<DWORD>("Enable", FIELD(Enable))
                                                         .Num<BYTE>("HasAdded", FIELD(HasAdded));

// Fills the 96 records by SensorDeviceID. Returns 1 when at least one row fitted and -1 for an
// empty table or a failed read. Work is done on a copy of the caller's array, so slots without a
// row keep their contents and an exception midway leaves the whole array unchanged.
int CNvrDatabase::GetNVRSensorDeviceList(SensorDeviceRecord records[96]) {
    return DbLoad("GetNVRSensorDeviceList", [&](DbSession& s) {
        std::vector<SensorDeviceRecord> copy(records, records + 96);
        int result = -1;
        auto rs = s.Select("select * from SensorDevice");
        std::vector<int> loaded;
        for (Row r{*rs}; !rs->IsEOF(); rs->MoveNext()) {
            // The row's number is used as the array index, so the order of the rows does not
            // matter. A row numbered 96, for example, is passed over without failing the load.
            int64_t i = r("SensorDeviceID");
            if (i < 0 || i > 95) {
                continue;
            }
            kSensor.LoadRow(r, copy[i]);
            loaded.push_back(int(i));
            result = 1;
        }
        // The recordset is released before the linkage queries start. That is why the loaded
        // indexes are collected in a list instead of reading the linkage inside the loop above.
        rs.reset();
        for (int i : loaded) {
            // The alarm number depends on the type just loaded from the row, so the linkage can
            // only be read after LoadRow. SetNVRSensorDevice builds the number from the same three
            // parts; change both together or saved linkage is no longer found.
            ReadLinkageRows(s, AlarmID(LONG(copy[i].type), i, 0), copy[i].Trig);
        }
        std::copy(copy.begin(), copy.end(), records);
        return result;
    });
}

// Saves one input under its id, replacing its row and its linkage in one write. The id comes from
// the caller and should be 0 to 95, because GetNVRSensorDeviceList ignores rows outside that
// range.
int CNvrDatabase::SetNVRSensorDevice(int id, const SensorDeviceRecord& d) {
    return DbWrite("SetNVRSensorDevice", [&](DbSession& s) {
        ReplaceRow(s, kSensor, "SensorDevice", "SensorDeviceID", {id}, d);
        LONG alarmId = AlarmID(LONG(d.type), id, 0);
        DeleteLinkageRows(s, alarmId);
        // A disabled input ends up with no linkage rows: they were deleted just above and are
        // inserted again only when Enable is nonzero. Enabling the input later therefore needs a
        // record whose Trig is filled in.
        if (d.Enable) {
            InsertLinkageRows(s, alarmId, d.Trig);
        }
    });
}

static const ColumnMap<RelayDeviceRecord> kRelay = ColumnMap<RelayDeviceRecord>()
                                                       .Num<BYTE>("IsUsed", FIELD(IsUsed))
                                                       .Num<BYTE>("IsLocal", FIELD(IsLocal))
                                                       .Num<BYTE>("Mode", FIELD(Mode))
                                                       .Num<BYTE>("byIndex", FIELD(byIndex))
                                                       .Text("RelayName", FIELD(RelayName))
                                                       .Num<DWORD>("DevIP", FIELD(DevIP))
                                                       .Num<BYTE>("HasAdded", FIELD(HasAdded));

// Works like GetNVRSensorDeviceList, but relays have no linkage, so one pass over the table is
// enough. Slots without a row keep the caller's contents, and the result is 1 only when at least
// one row had a number from 0 to 95.
int CNvrDatabase::GetNVRRelayDeviceList(RelayDeviceRecord records[96]) {
    return DbLoad("GetNVRRelayDeviceList", [&](DbSession& s) {
        std::vector<RelayDeviceRecord> copy(records, records + 96);
        int result = -1;
        auto rs = s.Select("select * from RelayDevice");
        for (Row r{*rs}; !rs->IsEOF(); rs->MoveNext()) {
            int64_t i = r("RelayDeviceID");
            if (i < 0 || i > 95) {
                continue;
            }
            kRelay.LoadRow(r, copy[i]);
            result = 1;
        }
        std::copy(copy.begin(), copy.end(), records);
        return result;
    });
}

// The id is passed as the key because it is not a column of kRelay. Keep it within 0 to 95, the
// range the list loader accepts.
int CNvrDatabase::SetNVRRelayDevice(int id, const RelayDeviceRecord& d) {
    return DbWrite("SetNVRRelayDevice",
                   [&](DbSession& s) { ReplaceRow(s, kRelay, "RelayDevice", "RelayDeviceID", {id}, d); });
}

static const ColumnMap<ExcptInfoRecord> kException = ColumnMap<ExcptInfoRecord>()
                                                         .Text("ExceptionName", FIELD(ExceptionName))
                                                         .Num<DWORD>("Enable", FIELD(Enable))
                                                         .Num<DWORD>("type", FIELD(type));

// Loads the exception of one type with its linkage. Returns -1 when the type has no row, and the
// record is then untouched, because everything is read into a local copy that is assigned only at
// the end.
int CNvrDatabase::GetNVRExcptInfo(int type, ExcptInfoRecord& record) {
    return DbLoad("GetNVRExcptInfo", [&](DbSession& s) {
        ExcptInfoRecord e = record;
        if (LoadFirstRow(s, kException, "select * from ExcptInfo where type = ?", {type}, e) != 1) {
            return -1;
        }
        // Exceptions have no device index, so the type alone distinguishes their alarm numbers and
        // the other two parts are 0. SetNVRExcptInfo uses the same form.
        ReadLinkageRows(s, AlarmID(LONG(e.type), 0, 0), e.Trig);
        record = e;
        return 1;
    });
}

// The old row is found by the type argument, while the new row and the linkage take theirs from
// e.type. Pass the same value in both, or the row that is written is not the one that was deleted.
int CNvrDatabase::SetNVRExcptInfo(int type, const ExcptInfoRecord& e) {
    return DbWrite("SetNVRExcptInfo", [&](DbSession& s) {
        s.Exec("delete from ExcptInfo where type = ?", {type});
        // No key columns are added here, unlike for sensors and relays, because type is itself a
        // column of kException.
        s.Exec(kException.Insert("ExcptInfo"), kException.Values(e));
        LONG alarmId = AlarmID(LONG(e.type), 0, 0);
        DeleteLinkageRows(s, alarmId);
        InsertLinkageRows(s, alarmId, e.Trig); // kept whatever Enable says
    });
}

// ---- mail and alarm sounds --------------------------------------------------------------------

static const ColumnMap<MailInfoRecord> kMail = ColumnMap<MailInfoRecord>()
                                                   .Text("Body", FIELD(Body))
                                                   .Text("Mailbcc", FIELD(Mailbcc))
                                                   .Text("Mailcc", FIELD(Mailcc))
                                                   .Text("Mailfrom", FIELD(Mailfrom))
                                                   .Text("Mailname", FIELD(Mailname))
                                                   .Text("Mailpassword", FIELD(Mailpassword))
                                                   .Text("Mailto", FIELD(Mailto))
                                                   .Text("SMTPAdr", FIELD(SMTPAdr))
                                                   .Text("Subject", FIELD(Subject))
                                                   .Num<DWORD>("SMTPPort", FIELD(SMTPPort));

// There are no built-in mail settings: the result of LoadFirstRow is returned as it is, so a
// caller must be ready for a table without a row.
int CNvrDatabase::GetNVRMailInfo(MailInfoRecord& mail) {
    return DbLoad("GetNVRMailInfo",
                  [&](DbSession& s) { return LoadFirstRow(s, kMail, "select * from MailInfo", {}, mail); });
}

// The key name is empty because the table holds a single set of settings and has no number to
// select by.
int CNvrDatabase::SetNVRMailInfo(const MailInfoRecord& m) {
    return DbWrite("SetNVRMailInfo", [&](DbSession& s) { ReplaceRow(s, kMail, "MailInfo", "", {}, m); });
}

// Appends a copy of the sound to the list; false when it cannot.
static bool AddSound(CToolList& list, const AudioFileRecord& record) {
    // The list stores a plain pointer, so each sound needs its own heap block that outlives the
    // caller's record. It is filled by a raw byte copy without a constructor, so AudioFileRecord
    // must stay a plain struct with no members that own memory.
    auto* copy = static_cast<AudioFileRecord*>(malloc(sizeof(AudioFileRecord)));
    if (!copy) {
        DbLog("QV-TRACE GetNVRAlmSoundInfo malloc node.m_pbuf Failed !");
        return false;
    }
    memcpy(static_cast<void*>(copy), &record, sizeof record);
    // Once AddNode accepts the node, the block belongs to the list. When it answers -1 the list
    // has not taken it, and it must be freed here or it would leak.
    if (list.AddNode(nullptr, 0, 0, 0, 0, 0, copy, nullptr) == -1) {
        free(copy);
        DbLog("QV-TRACE GetNVRAlmSoundInfo pList->AddNode Failed !");
        return false;
    }
    return true;
}

static const ColumnMap<AudioFileRecord> kSound = ColumnMap<AudioFileRecord>()
                                                     .Text("FileName", FIELD(FileName))
                                                     .Text("FilePath", FIELD(FilePath))
                                                     .Num<LONG>("FileID", FIELD(FileID));

// Fills the list from the table, or with four built-in sounds when the table is empty. The rows go
// through a local vector, so a failed read returns -1 with the list still holding its earlier
// sounds.
int CNvrDatabase::GetNVRAlmSoundInfo(CToolList& sounds) {
    std::vector<AudioFileRecord> read;
    int result = DbLoad("GetNVRAlmSoundInfo", [&](DbSession& s) {
        for (auto rs = s.Select("select * from AudioFile order by rowid"); !rs->IsEOF(); rs->MoveNext()) {
            AudioFileRecord a;
            kSound.LoadRow(Row{*rs}, a);
            read.push_back(a);
        }
        return 1;
    });
    if (result != 1) {
        return -1;
    }
    if (read.empty()) { // built-in sounds, not written to the table
        static const char* const names[4] = {"Base_MV_Audio", "Base_VL_Audio", "Base_IO_Audio",
                                             "Base_SYS_Audio"};
        // The program's path as the program names its files (backslashes), cut after its last
        // backslash: every built-in path has one kind of separator.
        char module[MAX_PATH] = {};
        // A null module asks for the path of the running program. The buffer starts zeroed, so a
        // failed call leaves an empty string and the sounds get a path relative to the current
        // directory.
        GetModuleFileName(nullptr, module, MAX_PATH);
        std::string folder = module;
        const size_t cut = folder.find_last_of('\\');
        // Keeps the last backslash, so "C:\NVR\app.exe" becomes "C:\NVR\" and the first sound
        // "C:\NVR\AudioFile\SOUND1.WAV". Without a backslash the whole text is erased, since it is
        // then a bare file name.
        folder.erase(cut == std::string::npos ? 0 : cut + 1);
        folder += "AudioFile\\";
        // FileID counts from 0 but the file names count from 1: the sound with FileID 0 is
        // SOUND1.WAV and the one with FileID 3 is SOUND4.WAV.
        for (int i = 0; i < 4; ++i) {
            AudioFileRecord a;
            a.FileID = i;
            snprintf(a.FilePath, sizeof a.FilePath, "%sSOUND%d.WAV", folder.c_str(), i + 1);
            snprintf(a.FileName, sizeof a.FileName, "%s", names[i]);
            read.push_back(a);
        }
    }
    sounds.RemoveAll(); // the list becomes the table's, also when it held an earlier load
    // The old contents are already gone at this point. A failure here returns -1 with the list
    // holding the sounds added before it.
    for (const auto& a : read) {
        if (!AddSound(sounds, a)) {
            return -1;
        }
    }
    return 1;
}

// Replaces the table with the list, in list order, which is the order GetNVRAlmSoundInfo reads
// back by rowid. An empty list empties the table, so the next load brings the built-in sounds
// again.
int CNvrDatabase::SetNVRAlmSoundInfo(CToolList& sounds) {
    return DbWrite("SetNVRAlmSoundInfo", [&](DbSession& s) {
        s.Exec("delete from AudioFile");
        for (int i = 0; i < sounds.GetCount(); ++i) {
            const ToolListNode* node = sounds.GetNode(i);
            // Nodes without a buffer are skipped, because the record is read straight through that
            // pointer. The list keeps its nodes and buffers; saving frees nothing.
            if (!node || !node->m_pbuf) {
                continue;
            }
            const auto& a = *static_cast<const AudioFileRecord*>(node->m_pbuf);
            s.Exec(kSound.Insert("AudioFile"), kSound.Values(a));
        }
    });
}

// ---- system and network -----------------------------------------------------------------------

static const ColumnMap<SystemParamRecord> kSystem =
    ColumnMap<SystemParamRecord>()
        .Num<BYTE>("CappicMode", FIELD(CappicMode))
        .Text("CappicPath", FIELD(CappicPath))
        .Text("CutPath", FIELD(CutPath))
        .Num<DWORD>("urgentRecTime", FIELD(urgentRecTime))
        .Num<DWORD>("LogSaveDays", FIELD(LogSaveDays))
        .Num<BYTE>("Beep", FIELD(Beep))
        .Num<DWORD>("LockScreen", FIELD(LockScreen))
        .Num<DWORD>("ChannelChange", FIELD(ChannelChange))
        .Num<BYTE>("Enable", FIELD(Enable))
        .Text("OSuser", FIELD(OSuser))
        .Text("OSpassword", FIELD(OSpassword))
        .Num<DWORD>("RebootDay", FIELD(RebootDay))
        .Custom(
            "RebootTime", // "h:m:s"; a text that is not one leaves the time as it was
            [](const Row& r, SystemParamRecord& c) {
                // All three numbers must be read, so an empty text or "3:30" changes nothing. An
                // OLE date counts days, so the time is stored as a fraction of one: "3:30:0" is
                // 12600 seconds, and 12600 / 86400 is about 0.1458.
                int h = 0, m = 0, sec = 0;
                if (sscanf(r.rs.GetCollect("RebootTime").AsText().c_str(), "%d:%d:%d", &h, &m, &sec) == 3) {
                    c.RebootTime.SetDate((h * 3600 + m * 60 + sec) / 86400.0);
                    c.RebootTime.m_status = OleTimeValid;
                }
            },
            [](const SystemParamRecord& c) {
                // Only the time of day is written. A value of 2.25 is saved as "6:0:0" and comes
                // back as 0.25, with its date part gone. The numbers have no leading zeros, which
                // the %d fields of the reader accept.
                SYSTEMTIME t = OleDateToSystemTime(c.RebootTime.GetDate());
                char rebootTime[32];
                snprintf(rebootTime, sizeof rebootTime, "%d:%d:%d", t.wHour, t.wMinute, t.wSecond);
                return ado::_variant_t(rebootTime);
            });

// Returns 1 both for a stored row and for the defaults, so the caller cannot tell from the result
// which of them it received.
int CNvrDatabase::GetNVRSystem(SystemParamRecord& sys) {
    return DbLoad("GetNVRSystem", [&](DbSession& s) {
        auto rs = s.Select("select * from System");
        // Starting from the caller's record gives fields that are not set below a defined value,
        // such as the reboot time when its text cannot be parsed. The caller's record is assigned
        // only when the copy is complete.
        SystemParamRecord c = sys;
        if (rs->IsEOF()) { // defaults, not written; the reboot account and time stay as given
            c.CappicMode = 0;
            snprintf(c.CappicPath, sizeof c.CappicPath, "C:\\CapPic");
            snprintf(c.CutPath, sizeof c.CutPath, "C:\\PlaybackClip");
            c.urgentRecTime = 30;
            c.LogSaveDays = 30;
            c.Beep = 1;
            c.LockScreen = 0;
            c.ChannelChange = 5;
            c.Enable = 1;
            sys = c;
            return 1;
        }
        kSystem.LoadRow(Row{*rs}, c);
        sys = c;
        return 1;
    });
}

// Saves the one row of settings, with no key. After the first save GetNVRSystem finds a row and
// its defaults no longer apply.
int CNvrDatabase::SetNVRSystem(const SystemParamRecord& c) {
    return DbWrite("SetNVRSystem", [&](DbSession& s) { ReplaceRow(s, kSystem, "System", "", {}, c); });
}

static const ColumnMap<NetRecord> kNet = ColumnMap<NetRecord>()
                                             .Text("DvrName", FIELD(DvrName))
                                             .Num<BYTE>("NetconnectEnable", FIELD(NetconnectEnable))
                                             .Num<DWORD>("ClientPort", FIELD(ClientPort))
                                             .Num<DWORD>("MaxConnect", FIELD(MaxConnect))
                                             .Num<DWORD>("HttpPort", FIELD(HttpPort))
                                             .Num<DWORD>("CheckTime", FIELD(CheckTime))
                                             .Num<DWORD>("AlarmIP", FIELD(AlarmIP))
                                             .Num<DWORD>("AlarmPort", FIELD(AlarmPort));

// Loads the network settings or, for an empty table, builds defaults that include a device name
// made from the computer's name. Both cases return 1, and the record is assigned only once it is
// complete.
int CNvrDatabase::GetNVRNet(NetRecord& net) {
    return DbLoad("GetNVRNet", [&](DbSession& s) {
        auto rs = s.Select("select * from Net");
        NetRecord n = net;
        if (rs->IsEOF()) { // defaults, not written
            char name[64] = {};
            // GetComputerName takes the buffer's capacity here and replaces it with the length of
            // the name, so it must be set before the call. A failed call gives an empty host,
            // which leads to the plain name below.
            DWORD length = sizeof name;
            const std::string host = GetComputerName(name, &length) ? std::string(name) : std::string();
            // Only names of up to 15 characters are put in the brackets. The fixed part takes 11
            // characters, so the longest result has 26 plus the terminator; snprintf cuts it if
            // DvrName is shorter.
            if (!host.empty() && host.size() < 16) {
                snprintf(n.DvrName, sizeof n.DvrName, "Tavo-2000(%s)", host.c_str());
            } else {
                snprintf(n.DvrName, sizeof n.DvrName, "Tavo-2000");
            }
            n.NetconnectEnable = 0;
            n.ClientPort = 8000;
            n.MaxConnect = 128;
            n.HttpPort = 80;
            n.CheckTime = 0;
            n.AlarmIP = 0;
            n.AlarmPort = 7200;
            net = n;
            return 1;
        }
        kNet.LoadRow(Row{*rs}, n);
        net = n;
        return 1;
    });
}

int CNvrDatabase::SetNVRNet(const NetRecord& n) {
    return DbWrite("SetNVRNet", [&](DbSession& s) { ReplaceRow(s, kNet, "Net", "", {}, n); });
}

// ---- preview groups ---------------------------------------------------------------------------

static const ColumnMap<CPrwGroup> kGroup = ColumnMap<CPrwGroup>()
                                               .Text("GroupName", FIELD(GroupName))
                                               .Num<LONG>("Layout", FIELD(Layout))
                                               .Num<LONG>("Stoptime", FIELD(StopTime))
                                               .Num<LONG>("WndCount", FIELD(WndCount))
                                               .Num<int16_t>("Used", FIELD(Used));

// Returns 0 on success and -1 when the group is missing or the read fails, unlike the loaders
// above that report success as 1. The caller's group changes only after both the group row and its
// windows were read.
int CNvrDatabase::GetNVRPrevGroupInfo(int groupId, CPrwGroup& group) {
    return DbLoad("GetNVRPrevGroupInfo", [&](DbSession& s) {
        auto rs = s.Select("select * from PrevGroup where GroupID = ?", {groupId});
        if (rs->IsEOF()) {
            return -1;
        }
        Row r{*rs};
        CPrwGroup g = group;
        g.GroupID = LONG(r("GroupID"));
        kGroup.LoadRow(r, g);
        auto items = s.Select("select * from GroupItem where GroupID = ? order by WndIndex", {groupId});
        for (Row i{*items}; !items->IsEOF(); items->MoveNext()) {
            // WndIndex chooses the slot, and indexes outside 0 to 15 are ignored. A window without
            // a row keeps the DeviceID the caller's group already had.
            int64_t w = i("WndIndex");
            if (w >= 0 && w <= 15) {
                g.Wnd[w] = LONG(i("DeviceID"));
            }
        }
        group = g;
        return 0;
    });
}

int CNvrDatabase::SetNVRPrevGroup(int groupId, const CPrwGroup& g) {
    int status = -1;
    int done = DbWrite("SetNVRPrevGroup", [&](DbSession& s) {
        // Set again inside the body, so that each run of it starts from the same state whatever an
        // earlier run left behind.
        status = -1;
        Params values = kGroup.Values(g);
        // The parameters are positional: the values of the mapped columns come first and the group
        // number last, because it fills the question mark of the where clause.
        values.emplace_back(groupId);
        long changed = s.Exec(kGroup.Update("PrevGroup", "GroupID = ?"), values);
        if (changed > 0) {
            status = 0;
            for (int w = 0; w < 16; ++w) {
                // Each window is updated first and inserted only when no row was changed. A group
                // stored with fewer than 16 window rows is thus completed without creating
                // duplicates.
                if (s.Exec("update GroupItem set DeviceID = ? where GroupID = ? and WndIndex = ?",
                           {g.Wnd[w], groupId, w}) == 0) {
                    s.Exec("insert into GroupItem(GroupID,WndIndex,DeviceID) values(?,?,?)",
                           {groupId, w, g.Wnd[w]});
                }
            }
            return;
        }
        // No group row was changed, so the group is new: its row and all 16 window rows are
        // inserted. GroupID is not part of kGroup and is therefore named as an extra column, with
        // its value given first.
        s.Exec(kGroup.Insert("PrevGroup", "GroupID"), kGroup.Values(g, {groupId}));
        for (int w = 0; w < 16; ++w) {
            s.Exec("insert into GroupItem(GroupID,WndIndex,DeviceID) values(?,?,?)", {groupId, w, g.Wnd[w]});
        }
    });
    return done == 1 ? status : -1;
}

// ---- e-map ------------------------------------------------------------------------------------

// Numbers of 16 bits are stored with their sign.
static const ColumnMap<EMAP_INFO> kMap = ColumnMap<EMAP_INFO>()
                                             .Num<LONG>("Maplsh", FIELD(Maplsh))
                                             .Num<LONG>("Highlsh", FIELD(Highlsh))
                                             .Text("SavePath", FIELD(SavePath))
                                             .Text("MapName", FIELD(MapName))
                                             .Num<int16_t>("PosWid", FIELD(PosWid))
                                             .Num<int16_t>("PosHeit", FIELD(PosHeit))
                                             .Num<int16_t>("Temp1", FIELD(Temp1))
                                             .Num<int16_t>("Temp2", FIELD(Temp2))
                                             .Text("szTemp1", FIELD(szTemp1))
                                             .Text("szTemp2", FIELD(szTemp2));

static const ColumnMap<EMAP_ELEMENT_INFO> kElement = ColumnMap<EMAP_ELEMENT_INFO>()
                                                         .Num<LONG>("ElementLsh", FIELD(ElementLsh))
                                                         .Num<int16_t>("ElementType", FIELD(ElementType))
                                                         .Num<LONG>("MapBelongLsh", FIELD(MapBelongLsh))
                                                         .Text("ElementName", FIELD(ElementName))
                                                         .Num<LONG>("LinkObjectLsh", FIELD(LinkObjectLsh))
                                                         .Num<LONG>("LinkObjectTemp", FIELD(LinkObjectTemp))
                                                         .Num<int16_t>("xPos", FIELD(xPos))
                                                         .Num<int16_t>("yPos", FIELD(yPos))
                                                         .Num<int16_t>("Temp1", FIELD(Temp1))
                                                         .Num<int16_t>("Temp2", FIELD(Temp2))
                                                         .Text("szTemp1", FIELD(szTemp1))
                                                         .Text("szTemp2", FIELD(szTemp2));

// The next number of a table: its largest number plus 1, 1 for an empty table.
static LONG NextNumber(DbSession& s, const char* table, const char* column) {
    // The count is read first because max() over an empty table gives null, which is no usable
    // number. With the numbers 1, 2 and 7 the result is 8: gaps are not filled, but the number of
    // a deleted last row is given out again.
    auto rs =
        s.Select(std::string("select max(") + column + ") as maxlsh, count(*) as CountNum from " + table);
    return rs->GetCollect("CountNum").AsLong() > 0 ? rs->GetCollect("maxlsh").AsLong() + 1 : 1;
}

// Adds a record under the next number of its table; the number is stored into the record only
// when the row was inserted.
template <class Record>
static bool AddNumbered(const char* op, Record* record, LONG Record::*number, const char* table,
                        const char* column, const ColumnMap<Record>& map) {
    if (!record) {
        return false;
    }
    // The number is set in a copy, so a failed insert leaves the caller's record with its old
    // number.
    Record r = *record;
    int done = DbWrite(op, [&](DbSession& s) {
        // The number is taken inside the same write as the insert that uses it. Fetching it before
        // the write would leave a gap in which another insert could take the same number.
        r.*number = NextNumber(s, table, column);
        if (s.Exec(map.Insert(table), map.Values(r)) != 1) {
            // The body returns nothing, so throwing is its way to make the write fail when no row
            // was added. The caller then gets false and its record is not touched.
            throw ado::_com_error(ado::E_ADO_SQL, "the row was not inserted");
        }
    });
    if (done == 1) {
        record->*number = r.*number;
    }
    return done == 1;
}

// The member pointer and the column name must denote the same number, since one receives the value
// and the other is searched for the largest. Any Maplsh already in the record is ignored and
// replaced.
bool CNvrDatabase::AddNVREmap(EMAP_INFO* map) {
    return AddNumbered("AddNVREmap", map, &EMAP_INFO::Maplsh, "EmapInfo", "Maplsh", kMap);
}

bool CNvrDatabase::AddNVREmapElement(EMAP_ELEMENT_INFO* element) {
    return AddNumbered("AddNVREmapElement", element, &EMAP_ELEMENT_INFO::ElementLsh, "EmapElementInfo",
                       "ElementLsh", kElement);
}

bool CNvrDatabase::SetNVREmap(const EMAP_INFO* m) {
    if (!m) {
        return false;
    }
    // The number is left out of the assignments because it selects the row and must not change.
    // The reduced column list is static, so it is built on the first valid call and then reused.
    static const ColumnMap<EMAP_INFO> rest = kMap.Without({"Maplsh"});
    return DbWrite("SetNVREmap", [&](DbSession& s) {
               Params p = rest.Values(*m);
               p.emplace_back(m->Maplsh);
               // The changed-row count is not examined, so true means the statement ran, also when
               // no map has this number. Use AddNVREmap to create one.
               s.Exec(rest.Update("EmapInfo", "Maplsh = ?"), p);
           }) == 1;
}

bool CNvrDatabase::SetNVREmapElement(const EMAP_ELEMENT_INFO* e) {
    if (!e) {
        return false;
    }
    // Only ElementLsh is held fixed. MapBelongLsh remains among the written columns, so this call
    // can also move an element to another map.
    static const ColumnMap<EMAP_ELEMENT_INFO> rest = kElement.Without({"ElementLsh"});
    return DbWrite("SetNVREmapElement", [&](DbSession& s) {
               Params p = rest.Values(*e);
               p.emplace_back(e->ElementLsh);
               s.Exec(rest.Update("EmapElementInfo", "ElementLsh = ?"), p);
           }) == 1;
}

template <class Node, class Info>
static Node* LoadList(const char* op, const std::string& sql, const Params& params,
                      const ColumnMap<Info>& map) {
    // Head and tail live outside the reading body, so that a list left half built by an error can
    // still be reached and freed. On success the caller owns the returned list. A null result
    // means either no rows or a failure.
    Node* head = nullptr;
    Node* tail = nullptr;
    DbSession s;
    if (!s.ok()) {
        return nullptr;
    }
    bool ok = s.Read(op, [&] {
        for (auto rs = s.Select(sql, params); !rs->IsEOF(); rs->MoveNext()) {
            // The nothrow form returns null when memory runs out. The loop then ends, and the
            // nodes already read are still returned as a valid shorter list.
            Node* node = new (std::nothrow) Node;
            if (!node) {
                DbLog("QV-TRACE %s No Enough Memory !", op);
                break;
            }
            (tail ? tail->pNext : head) = node;
            // The node is linked before its row is loaded, so an exception from LoadRow leaves it
            // in the list and FreeNodeList releases it too. Nothing here sets pNext, so a new Node
            // must start with it null for the list to end properly.
            tail = node;
            map.LoadRow(Row{*rs}, node->Node.Info);
        }
    });
    if (!ok) {
        FreeNodeList(head);
        return nullptr;
    }
    return head;
}

// Lists the maps directly below one parent, highest number first. A negative parent is answered
// with null without opening the database. The caller must free the list.
EmapListNode* CNvrDatabase::GetEmapListByHighLsh(int parent) {
    if (parent < 0) {
        return nullptr;
    }
    return LoadList<EmapListNode>("GetEmapListByHighLsh",
                                  "select * from EmapInfo where Highlsh = ? order by Maplsh desc", {parent},
                                  kMap);
}

// Lists the elements of one map by ascending number, that is in the order AddNVREmapElement
// numbered them. As with the other list loaders, ownership passes to the caller.
EmapElementListNode* CNvrDatabase::GetMapElementListByHighLsh(int mapLsh) {
    return LoadList<EmapElementListNode>(
        "GetMapElementListByHighLsh",
        "select * from EmapElementInfo where MapBelongLsh = ? order by ElementLsh", {mapLsh}, kElement);
}

// Reads all maps whatever their parent, in rowid order, which is the order in which SaveList
// inserts its nodes.
EmapListNode* CNvrDatabase::GetEmapList() {
    return LoadList<EmapListNode>("GetEmapList", "select * from EmapInfo order by rowid", {}, kMap);
}

EmapElementListNode* CNvrDatabase::GetMapElementList() {
    return LoadList<EmapElementListNode>("GetMapElementList", "select * from EmapElementInfo order by rowid",
                                         {}, kElement);
}

// Replaces a whole table with the rows of a node list, which it frees on every path.
template <class Node, class Info>
static int SaveList(const char* op, Node* list, const char* table, const ColumnMap<Info>& map) {
    // Inserts the nodes as they are, with the numbers they already carry, and does not renumber
    // them. A null list simply empties the table.
    int done = DbWrite(op, [&](DbSession& s) {
        s.Exec(std::string("delete from ") + table);
        for (Node* n = list; n; n = n->pNext) {
            s.Exec(map.Insert(table), map.Values(n->Node.Info));
        }
    });
    // The list is freed only after the write has finished walking it, and regardless of its
    // outcome. A caller must not touch or free the nodes afterwards, not even to try again after a
    // failure.
    FreeNodeList(list);
    return done;
}

int CNvrDatabase::SetNVREmapList(EmapListNode* list) {
    return SaveList("SetNVREmapList", list, "EmapInfo", kMap);
}

int CNvrDatabase::SetNVREmapElementList(EmapElementListNode* list) {
    return SaveList("SetNVREmapElementList", list, "EmapElementInfo", kElement);
}

// ---- DDNS and equipment -----------------------------------------------------------------------

// Update host of the public DynDNS-style service, the default server of an empty DDNS table.
static const char kDefaultDdnsServer[] = "members.dyndns.org";

static const ColumnMap<DdnsConfig> kDdns = ColumnMap<DdnsConfig>()
                                               .Num<BYTE>("dnsIndex", FIELD(dnsIndex))
                                               .Num<WORD>("dnsPort", FIELD(dnsPort))
                                               .Num<BYTE>("dnsEnable", FIELD(dnsEnable))
                                               .Text("dnsUser", FIELD(dnsUser))
                                               .Text("dnsPassword", FIELD(dnsPassword))
                                               .Text("dnsTavoDomain", FIELD(dnsTavoDomain))
                                               .Text("dnsServDomain", FIELD(dnsServDomain));

// The result of the load is not passed on: 0 is returned in every case. After a failed read the
// record still holds what the caller put in, so it should be initialized before the call.
int CNvrDatabase::GetNVRDDNS(DdnsConfig& ddns) {
    DbLoad("GetNVRDDNS", [&](DbSession& s) {
        auto rs = s.Select("select * from DDNS order by rowid");
        DdnsConfig d = ddns;
        if (rs->IsEOF()) {
            // Defaults for an empty table, not written to it: the service is off, with the port
            // and server already filled in. User, password and the other domain field stay as the
            // caller gave them.
            d.dnsIndex = 1;
            d.dnsEnable = 0;
            d.dnsPort = 80;
            snprintf(d.dnsServDomain, sizeof d.dnsServDomain, "%s", kDefaultDdnsServer);
        } else {
            kDdns.LoadRow(Row{*rs}, d);
        }
        ddns = d;
        return 0;
    });
    return 0;
}

// Turns the write's result of 1 into 0 and everything else into -1, because the callers of this
// pair see 0 as success.
int CNvrDatabase::SetNVRDDNS(const DdnsConfig& d) {
    return DbWrite("SetNVRDDNS", [&](DbSession& s) { ReplaceRow(s, kDdns, "DDNS", "", {}, d); }) == 1 ? 0
                                                                                                      : -1;
}

static const ColumnMap<SysEquipRecord> kEquip = ColumnMap<SysEquipRecord>()
                                                    .Num<BYTE>("boxIsAdd", FIELD(boxIsAdd))
                                                    .Num<BYTE>("boxComPort", FIELD(byAlmComPort))
                                                    .Num<BYTE>("ptzComPort", FIELD(ptzComPort))
                                                    .Text("boxName", FIELD(AlarmBox.boxName))
                                                    .Text("boxRelayMode", FIELD(AlarmBox.boxRelayMode))
                                                    .Text("boxSensorMode", FIELD(AlarmBox.boxSensorMode))
                                                    .Num<BYTE>("boxAddress", FIELD(AlarmBox.boxAddress))
                                                    .Num<BYTE>("boxID", FIELD(AlarmBox.boxID))
                                                    .Num<BYTE>("boxInputNum", FIELD(AlarmBox.boxInputNum))
                                                    .Num<BYTE>("boxMode", FIELD(AlarmBox.boxMode))
                                                    .Num<BYTE>("boxOutputNum", FIELD(AlarmBox.boxOutputNum))
                                                    .Num<BYTE>("boxType", FIELD(AlarmBox.boxType))
                                                    .Num<BYTE>("boxBaudRate", FIELD(AlarmBox.boxBaudRate))
                                                    .Num<BYTE>("boxDataBit", FIELD(AlarmBox.boxDataBit))
                                                    .Num<BYTE>("boxFlowctrl", FIELD(AlarmBox.boxFlowctrl))
                                                    .Num<BYTE>("boxParity", FIELD(AlarmBox.boxParity))
                                                    .Num<BYTE>("boxStopBit", FIELD(AlarmBox.boxStopBit))
                                                    .Num<BYTE>("smsComPort", FIELD(smsComPort))
                                                    .Text("smsCenter", FIELD(smsCenter))
                                                    .Text("smsPhoneNum1", FIELD(smsPhoneNum1))
                                                    .Text("smsPhoneNum2", FIELD(smsPhoneNum2))
                                                    .Text("smsPhoneNum3", FIELD(smsPhoneNum3))
                                                    .Num<LONG>("smsBaudRate", FIELD(smsBaudRate))
                                                    .Num<LONG>("smsParity", FIELD(smsParity))
                                                    .Num<LONG>("smsDataBit", FIELD(smsDataBit))
                                                    .Num<LONG>("smsStopBit", FIELD(smsStopBit));

// Returns 0 whether or not a row was loaded, so the caller has to fill the record with usable
// values first. Two names in kEquip do not match: the column boxComPort holds byAlmComPort, and
// the box settings lie in the nested AlarmBox.
int CNvrDatabase::GetNVRSysEquip(SysEquipRecord& equip) {
    DbLoad("GetNVRSysEquip", [&](DbSession& s) {
        LoadFirstRow(s, kEquip, "select * from SysEquip order by rowid", {}, equip);
        return 0;
    });
    return 0;
}

// Success is reported as true here, while GetNVRSysEquip returns an int; the two results cannot be
// tested the same way.
bool CNvrDatabase::SetNVRSysEquip(const SysEquipRecord& e) {
    return DbWrite("SetNVRSysEquip", [&](DbSession& s) { ReplaceRow(s, kEquip, "SysEquip", "", {}, e); }) ==
           1;
}

// ---- POS --------------------------------------------------------------------------------------

// A network source stores its address and zeros for the serial settings; a serial one "0" for the
// address and its settings. The connection column decides which are read back.
static const ColumnMap<POS_BASIC> kPosBasic = [] {
    ColumnMap<POS_BASIC> m;
    // The one test that decides which half of the connection is stored. Only a ConnectType of 1
    // counts as network; any other value is written as 0 and comes back as serial.
    auto network = [](const POS_BASIC& p) { return p.Connection.ConnectType == 1; };
    m.Num<LONG>("POSID", FIELD(POSID))
        .Num<LONG>("Used", FIELD(Used))
        .Text("POSName", FIELD(POSName))
        .Custom(
            "POSConnection",
            [](const Row& r, POS_BASIC& p) {
                POS_SERIAL_PARAM& c = p.Connection;
                // Loads only the fields of the kind the row has and leaves the others untouched,
                // which is why GetNVRPOSBasic clears the record first. The columns IOServerIP and
                // Baudrate to Folwctrl have no reader of their own, because they are read here.
                if (r("POSConnection") != 0) {
                    c.ConnectType = 1;
                    r.text("IOServerIP", c.IOServerIP);
                } else {
                    c.ConnectType = 0;
                    c.Baudrate = LONG(r("Baudrate"));
                    c.Databit = LONG(r("Databit"));
                    c.Stopbit = LONG(r("Stopbit"));
                    c.Parity = LONG(r("Parity"));
                    c.Folwctrl = LONG(r("Folwctrl"));
                }
            },
            [network](const POS_BASIC& p) { return ado::_variant_t(network(p) ? 1 : 0); })
        .Num<LONG>("IOServerType", FIELD(Connection.IOServerType))
        .Custom("IOServerIP", nullptr,
                [network](const POS_BASIC& p) {
                    return network(p) ? Text(p.Connection.IOServerIP) : ado::_variant_t("0");
                })
        .Num<LONG>("Port", FIELD(Connection.Port))
        .Num<DWORD>("ConnectCamera1", FIELD(ConnectCamera1))
        .Num<DWORD>("ConnectCamera2", FIELD(ConnectCamera2))
        .Num<LONG>("POSDataDisplay", FIELD(POSDataDisplay));
    static const struct {
        const char* name;
        LONG POS_SERIAL_PARAM::*field;
    } serial[] = {{"Baudrate", &POS_SERIAL_PARAM::Baudrate},
                  {"Databit", &POS_SERIAL_PARAM::Databit},
                  {"Stopbit", &POS_SERIAL_PARAM::Stopbit},
                  {"Parity", &POS_SERIAL_PARAM::Parity},
                  {"Folwctrl", &POS_SERIAL_PARAM::Folwctrl}};
    // Adds the five serial columns, for writing only. A serial source with Baudrate 9600 stores
    // 9600, a network source stores 0 whatever its field holds. Each writer keeps its own copy of
    // the member pointer.
    for (const auto& column : serial) {
        m.Custom(column.name, nullptr, [network, field = column.field](const POS_BASIC& p) {
            return ado::_variant_t(network(p) ? 0 : p.Connection.*field);
        });
    }
    m.Num<LONG>("RuleID", FIELD(RuleID));
    return m;
}();

// Inserts the source under the POSID it carries and assigns no number itself. That POSID should be
// from 0 to 15, since GetNVRPOSBasic drops others.
bool CNvrDatabase::AddNVRPOSBasic(const POS_BASIC& p) {
    return DbWrite("AddNVRPOSBasic",
                   [&](DbSession& s) { s.Exec(kPosBasic.Insert("POSBasic"), kPosBasic.Values(p)); }) == 1;
}

// The pointer must lead to 16 records, because all of them are copied in and out. Returns true
// only when at least one row was placed; an empty table and a failed read both give false.
bool CNvrDatabase::GetNVRPOSBasic(POS_BASIC* sources) {
    if (!sources) {
        return false;
    }
    return DbLoad("GetNVRPOSBasic", [&](DbSession& s) {
               std::vector<POS_BASIC> copy(sources, sources + 16);
               int result = -1;
               for (auto rs = s.Select("select * from POSBasic"); !rs->IsEOF(); rs->MoveNext()) {
                   POS_BASIC p;
                   // Cleared because the row's reader fills only the network or only the serial
                   // fields. Without this, the other half would hold undefined values and be
                   // copied to the caller.
                   memset(static_cast<void*>(&p), 0, sizeof p);
                   kPosBasic.LoadRow(Row{*rs}, p);
                   // The source's own number is its slot: POSID 3 goes to the fourth record. When
                   // two rows share a number, the one read later wins.
                   if (p.POSID >= 0 && p.POSID <= 15) {
                       copy[p.POSID] = p;
                       result = 1;
                   }
               }
               std::copy(copy.begin(), copy.end(), sources);
               return result;
           }) == 1;
}

static const ColumnMap<RULE_PARAM> kRule = ColumnMap<RULE_PARAM>()
                                               .Num<LONG>("RuleID", FIELD(RuleID))
                                               .Text("RuleName", FIELD(RuleName))
                                               .Num<LONG>("Used", FIELD(Used));

// Inserts the rule with the RuleID given by the caller. Use SetNVRRuleParam for a rule that
// already exists, since this one does not look for it.
bool CNvrDatabase::AddNVRRuleParam(const RULE_PARAM& rule) {
    return DbWrite("AddNVRRuleParam",
                   [&](DbSession& s) { s.Exec(kRule.Insert("RuleParam"), kRule.Values(rule)); }) == 1;
}

// Follows GetNVRPOSBasic: 16 slots indexed by RuleID, slots without a row left as they were, and
// true only when at least one rule was placed.
bool CNvrDatabase::GetNVRRuleParam(RULE_PARAM* rules) {
    if (!rules) {
        return false;
    }
    return DbLoad("GetNVRRuleParam", [&](DbSession& s) {
               std::vector<RULE_PARAM> copy(rules, rules + 16);
               int result = -1;
               for (auto rs = s.Select("select * from RuleParam"); !rs->IsEOF(); rs->MoveNext()) {
                   RULE_PARAM p;
                   memset(static_cast<void*>(&p), 0, sizeof p);
                   kRule.LoadRow(Row{*rs}, p);
                   if (p.RuleID >= 0 && p.RuleID <= 15) {
                       copy[p.RuleID] = p;
                       result = 1;
                   }
               }
               std::copy(copy.begin(), copy.end(), rules);
               return result;
           }) == 1;
}

// Changes the name and the used flag of the rule with this RuleID. The number itself is excluded
// from the assignments and passed last, for the where clause.
bool CNvrDatabase::SetNVRRuleParam(const RULE_PARAM& rule) {
    static const ColumnMap<RULE_PARAM> rest = kRule.Without({"RuleID"});
    return DbWrite("SetNVRRuleParam", [&](DbSession& s) {
               Params p = rest.Values(rule);
               p.emplace_back(rule.RuleID);
               s.Exec(rest.Update("RuleParam", "RuleID = ?"), p);
           }) == 1;
}

// The region is stored as its corner and its size.
static const ColumnMap<POS_DISPLAY> kDisplay =
    ColumnMap<POS_DISPLAY>()
        .Text("Font", FIELD(Font))
        .Num<BYTE>("FontColor", FIELD(FontColor))
        .Num<BYTE>("Bold", FIELD(Bold))
        .Num<BYTE>("BKColor", FIELD(BKColor))
        .Num<BYTE>("Transparence", FIELD(Transparence))
        .Num<LONG>("RegionX", FIELD(RegionLeft))
        .Num<LONG>("RegionY", FIELD(RegionTop))
        .Custom(
            "RegionWidth",
            [](const Row& r, POS_DISPLAY& d) { d.RegionRight = d.RegionLeft + LONG(r("RegionWidth")); },
            [](const POS_DISPLAY& d) { return ado::_variant_t(LONG(d.RegionRight - d.RegionLeft)); })
        .Custom(
            "RegionHeight",
            [](const Row& r, POS_DISPLAY& d) { d.RegionBottom = d.RegionTop + LONG(r("RegionHeight")); },
            [](const POS_DISPLAY& d) { return ado::_variant_t(LONG(d.RegionBottom - d.RegionTop)); })
        .Num<LONG>("Used", FIELD(Used));

// Inserts the display row. Left 100 and right 420 are stored as RegionX 100 and RegionWidth 320,
// and reading gives 100 + 320 = 420 again. The width and height readers use the loaded corner, so
// RegionX and RegionY must stay ahead of them in kDisplay.
bool CNvrDatabase::AddNVRPOSDisplay(const POS_DISPLAY& d) {
    return DbWrite("AddNVRPOSDisplay",
                   [&](DbSession& s) { s.Exec(kDisplay.Insert("POSDisplay"), kDisplay.Values(d)); }) == 1;
}

// Updates without a where clause and inserts nothing, so the row must have been created by
// AddNVRPOSDisplay before.
bool CNvrDatabase::SetNVRPOSDisplay(const POS_DISPLAY& d) {
    return DbWrite("SetNVRPOSDisplay", [&](DbSession& s) {
               s.Exec("update POSDisplay set " + kDisplay.Assignments(), kDisplay.Values(d)); // the one row
           }) == 1;
}

// Returns true in every case because the result of the load is not used. With an empty table there
// is nothing to load, so the caller should set its defaults in the record beforehand.
bool CNvrDatabase::GetNVRPOSDisplay(POS_DISPLAY& display) {
    DbLoad("GetNVRPOSDisplay", [&](DbSession& s) {
        LoadFirstRow(s, kDisplay, "select * from POSDisplay order by rowid", {}, display);
        return 1;
    });
    return true;
}
