// Device, camera, channel, detection, linkage and PTZ tables.
#include "session.h"

#include "core/trig_camera.h"

using ado::_variant_t;
using ado::Params;

// ---- device and camera ------------------------------------------------------------------------

static LONG CameraState(const NvrDevRecord& dev) {
    // Packs three flags into one column: disabled is 0x80, large buffer 0x8000 and moving address
    // 0x10000. A disabled device with a moving address is stored as 0x10080. The load lambda in
    // kDeviceInfo tests the same masks, so both have to change together.
    return (dev.IsDisabled ? 0x80 : 0) | (dev.IsLargeBufferModel ? 0x8000 : 0) |
           (dev.IpServerMoves ? 0x10000 : 0);
}

// One table drives both directions: each entry ties a column to a field, and a Custom entry has a
// load function followed by a save function. A column added here is therefore read and written by
// the methods that use the map.
static const ColumnMap<NvrDevRecord> kDeviceInfo =
    ColumnMap<NvrDevRecord>()
        .Num<WORD>("IsUsed", FIELD(IsUsed))
        .Text("DevIP", FIELD(DevIP))
        .Text("DeviceName", FIELD(DeviceName))
        .Text("cUserName", FIELD(cUserName))
        .Text("cPassword", FIELD(cPassword))
        .Num<LONG>("ServPort", FIELD(ServPort))
        .Num<WORD>("IsLocal", FIELD(IsLocal))
        .Num<WORD>("CameraNum", FIELD(CameraNum))
        .Num<WORD>("StartCamera", FIELD(StartCamera))
        .Num<LONG>("ValidCameras", FIELD(ValidCameras))
        .Custom(
            "CameraState",
            [](const Row& r, NvrDevRecord& d) {
                LONG state = LONG(r("CameraState"));
                d.IsDisabled = (state & 0x80) ? 1 : 0;
                d.IsLargeBufferModel = (state & 0x8000) ? 1 : 0;
                d.IpServerMoves = (state & 0x10000) ? 1 : 0;
            },
            [](const NvrDevRecord& d) { return ado::_variant_t(CameraState(d)); })
        .Text("Serial", FIELD(Serial));

// A device is identified by its slot number, which is the DeviceID column. The answer of
// LoadFirstRow is passed on, so the caller can tell a loaded row from a missing one.
int CNvrDatabase::GetNVRDeviceInfo(int slot, NvrDevRecord& dev) {
    return DbLoad("GetNVRDeviceInfo", [&](DbSession& s) {
        return LoadFirstRow(s, kDeviceInfo, "select * from DeviceInfo where DeviceID = ?", {slot}, dev);
    });
}

// Writes the whole row, Serial included. SetNVRDevBaseInfo is the one to use when the stored
// serial has to survive.
int CNvrDatabase::SetNVRDeviceInfo(int slot, const NvrDevRecord& d) {
    return DbWrite("SetNVRDeviceInfo",
                   [&](DbSession& s) { ReplaceRow(s, kDeviceInfo, "DeviceInfo", "DeviceID", {slot}, d); });
}

int CNvrDatabase::SetNVRDevBaseInfo(int slot, const NvrDevRecord& d) {
    static const ColumnMap<NvrDevRecord> base = kDeviceInfo.Without({"Serial"});
    return DbWrite("SetNVRDevBaseInfo", [&](DbSession& s) {
        Params p = base.Values(d);
        // The slot is appended last because its placeholder stands in the where clause, behind all
        // assignments.
        p.emplace_back(slot);
        s.Exec(base.Update("DeviceInfo", "DeviceID = ?"), p);
    });
}

static const ColumnMap<NvrCamRecord> kCameraInfo =
    ColumnMap<NvrCamRecord>()
        .Text("cCameraID", FIELD(cCameraID))
        .Text("CameraName", FIELD(CameraName))
        .Num<WORD>("CameraIndex", FIELD(CameraIndex))
        .Num<BYTE>("ConnectWithStreamMedia", FIELD(ConnectWithStreamMedia))
        .Text("StreamIP", FIELD(StreamIP))
        .Num<LONG>("StreamMediaPort", FIELD(StreamMediaPort))
        .Num<LONG>("LinkMode", FIELD(LinkMode));

// Cameras need two key columns. The values must follow the order of the conditions, slot first and
// channel second.
int CNvrDatabase::GetNVRCameraInfo(int slot, int channel, NvrCamRecord& cam) {
    return DbLoad("GetNVRCameraInfo", [&](DbSession& s) {
        return LoadFirstRow(s, kCameraInfo, "select * from NVRCameraInfo where iDevID = ? and iChan = ?",
                            {slot, channel}, cam);
    });
}

// The key column list and the key values are matched by position, so iDevID pairs with slot and
// iChan with channel.
int CNvrDatabase::SetNVRCameraInfo(int slot, int channel, const NvrCamRecord& c) {
    return DbWrite("SetNVRCameraInfo", [&](DbSession& s) {
        ReplaceRow(s, kCameraInfo, "NVRCameraInfo", "iDevID,iChan", {slot, channel}, c);
    });
}

// Finds the row by slot alone and makes the channel part of the assignments, so a camera can
// change its channel here. cCameraID is taken out of the map and keeps its stored value.
int CNvrDatabase::SetNVRCamBaseInfo(int slot, int channel, const NvrCamRecord& c) {
    static const ColumnMap<NvrCamRecord> base = kCameraInfo.Without({"cCameraID"});
    return DbWrite("SetNVRCamBaseInfo", [&](DbSession& s) {
        // Values starts from the list it is given and appends the mapped fields. The channel
        // therefore lands first, for the leading iChan assignment, and the slot is added last for
        // the where clause.
        Params p = base.Values(c, {channel});
        p.emplace_back(slot);
        s.Exec("update NVRCameraInfo set iChan = ?, " + base.Assignments() + " where iDevID = ?", p);
    });
}

// ---- picture, stream, serial PTZ ----------------------------------------------------------------

static const ColumnMap<CameraViewCfg> kCameraView = [] {
    ColumnMap<CameraViewCfg> m;
    m.Num<DWORD>("EnableHide", FIELD(EnableHide))
        .Num<BYTE>("ShowChanName", FIELD(ShowChanName))
        .Num<BYTE>("ShowOsd", FIELD(ShowOsd))
        .Num<BYTE>("OsdType", FIELD(OsdType))
        .Num<BYTE>("OsdAttrib", FIELD(OsdAttrib))
        .Num<DWORD>("VideoFormat", FIELD(VideoFormat))
        .Num<BYTE>("Brightness", FIELD(Brightness))
        .Num<BYTE>("Contrast", FIELD(Contrast))
        .Num<BYTE>("Saturation", FIELD(Saturation))
        .Num<BYTE>("Hue", FIELD(Hue))
        .Num<WORD>("OsdTopLeftX", FIELD(OsdTopLeftX))
        .Num<WORD>("OsdTopLeftY", FIELD(OsdTopLeftY))
        .Num<WORD>("ShowNameTopLeftX", FIELD(ShowNameTopLeftX))
        .Num<WORD>("ShowNameTopLeftY", FIELD(ShowNameTopLeftY));
    // Each of the four hidden areas has its own numbered columns, HideAreaTopLeftX0 to
    // HideAreaHeight3.
    for (int k = 0; k < 4; ++k) {
        const std::string n = std::to_string(k);
        // The index is captured by value because the accessor lives in the map long after the loop
        // has ended. Its auto parameter lets the same accessor serve a const record when saving
        // and a writable one when loading.
        m.Num<WORD>(
             "HideAreaTopLeftX" + n, [k](auto& v) -> auto& { return v.HideArea[k].Left; })
            .Num<WORD>(
                "HideAreaTopLeftY" + n, [k](auto& v) -> auto& { return v.HideArea[k].Top; })
            .Num<WORD>(
                "HideAreaWidth" + n, [k](auto& v) -> auto& { return v.HideArea[k].Width; })
            .Num<WORD>(
                "HideAreaHeight" + n, [k](auto& v) -> auto& { return v.HideArea[k].Height; });
    }
    return m;
}();

// DevChanID folds device and channel into the single key under which the picture, stream, PTZ and
// detection tables store their rows. Readers and writers must both go through it to meet on the
// same row.
int CNvrDatabase::GetNVRCameraView(int device, int channel, CameraViewCfg& view) {
    return DbLoad("GetNVRCameraView", [&](DbSession& s) {
        return LoadFirstRow(s, kCameraView, "select * from CameraView where DevChanID = ?",
                            {DevChanID(device, channel)}, view);
    });
}

int CNvrDatabase::SetNVRCameraView(int device, int channel, const CameraViewCfg& v) {
    return DbWrite("SetNVRCameraView", [&](DbSession& s) {
        ReplaceRow(s, kCameraView, "CameraView", "DevChanID", {DevChanID(device, channel)}, v);
    });
}

// The columns every stream (main, sub, event) has, named with the stream's suffix.
template <class Stream>
static void AddStream(ColumnMap<CompressInfo>& m, const std::string& suffix, Stream CompressInfo::*stream) {
    // The pointer to member chooses the stream and the suffix chooses the columns, so "Sub" gives
    // StreamTypeSub read from CompressInfo::Sub. Both are fixed when the map is built. It is a
    // template so that the streams may be of different types.
    m.Num<BYTE>(
        "StreamType" + suffix, [stream](auto& c) -> auto& { return (c.*stream).StreamType; });
    m.Num<BYTE>(
        "Resolution" + suffix, [stream](auto& c) -> auto& { return (c.*stream).Resolution; });
    m.Num<BYTE>(
        "BitrateType" + suffix, [stream](auto& c) -> auto& { return (c.*stream).BitrateType; });
    m.Num<BYTE>(
        "PicQuality" + suffix, [stream](auto& c) -> auto& { return (c.*stream).PicQuality; });
    m.Num<DWORD>(
        "VideoBitrate" + suffix, [stream](auto& c) -> auto& { return (c.*stream).VideoBitrate; });
    m.Num<DWORD>(
        "VideoFrameRate" + suffix, [stream](auto& c) -> auto& { return (c.*stream).VideoFrameRate; });
}

static const ColumnMap<CompressInfo> kCompress = [] {
    ColumnMap<CompressInfo> m;
    // The main stream uses an empty suffix, so its columns have the bare names.
    AddStream(m, "", &CompressInfo::Main);
    // The frame intervals stay outside AddStream because that function covers only what the three
    // streams share. The column names, InervalIBPFrame included, go into the statements letter for
    // letter and have to match the table's spelling.
    m.Num<WORD>("IntervalFrameI", FIELD(Main.IntervalFrameI))
        .Num<BYTE>("InervalIBPFrame", FIELD(Main.InervalIBPFrame));
    AddStream(m, "Sub", &CompressInfo::Sub);
    m.Num<WORD>("IntervalFrameISub", FIELD(Sub.IntervalFrameI))
        .Num<BYTE>("InervalIBPFrameSub", FIELD(Sub.InervalIBPFrame));
    AddStream(m, "Evt", &CompressInfo::Evt); // the event stream has no frame intervals
    m.Num<BYTE>("recCustom", FIELD(recCustom))
        .Num<BYTE>("netCustom", FIELD(netCustom))
        .Num<BYTE>("evtCustom", FIELD(evtCustom));
    return m;
}();

// A channel's three streams and its custom flags sit in one row, so they are loaded and replaced
// together.
int CNvrDatabase::GetNVRCompress(int device, int channel, CompressInfo& compress) {
    return DbLoad("GetNVRCompress", [&](DbSession& s) {
        return LoadFirstRow(s, kCompress, "select * from Compress where DevChanID = ?",
                            {DevChanID(device, channel)}, compress);
    });
}

int CNvrDatabase::SetNVRCompress(int device, int channel, const CompressInfo& c) {
    return DbWrite("SetNVRCompress", [&](DbSession& s) {
        ReplaceRow(s, kCompress, "Compress", "DevChanID", {DevChanID(device, channel)}, c);
    });
}

// PTZSerialCfg::Channel has no column here; GetNVRChanPTZCfg fills it from its argument.
static const ColumnMap<PTZSerialCfg> kChanPtz = ColumnMap<PTZSerialCfg>()
                                                    .Num<BYTE>("IsUsed", FIELD(IsUsed))
                                                    .Num<BYTE>("Baudrate", FIELD(Baudrate))
                                                    .Num<BYTE>("Parity", FIELD(Parity))
                                                    .Num<BYTE>("Databits", FIELD(Databits))
                                                    .Num<BYTE>("Stopbits", FIELD(Stopbits))
                                                    .Num<BYTE>("Flowctrl", FIELD(Flowctrl))
                                                    .Num<BYTE>("Address", FIELD(Address))
                                                    .Num<BYTE>("Type", FIELD(Type))
                                                    .Num<BYTE>("bReverse", FIELD(bReverse));

int CNvrDatabase::GetNVRChanPTZCfg(int device, int channel, PTZSerialCfg& ptz) {
    return DbLoad("GetNVRChanPTZCfg", [&](DbSession& s) {
        // Works on a copy so that the caller's Channel is not changed when no row exists. In that
        // case the answer is -1 and ptz stays exactly as it was passed in.
        PTZSerialCfg p = ptz;
        p.Channel = BYTE(device);
        if (LoadFirstRow(s, kChanPtz, "select * from ChanPTZCfg where DevChanID = ?",
                         {DevChanID(device, channel)}, p) != 1) {
            return -1;
        }
        ptz = p;
        return 1;
    });
}

int CNvrDatabase::SetNVRChanPTZCfg(int device, int channel, const PTZSerialCfg& p) {
    return DbWrite("SetNVRChanPTZCfg", [&](DbSession& s) {
        ReplaceRow(s, kChanPtz, "ChanPTZCfg", "DevChanID", {DevChanID(device, channel)}, p);
    });
}

// ---- schedules --------------------------------------------------------------------------------

// A day's eight segments; only the low byte of each record type is stored.
using DaySegments = RecSegment[8];
// Sixteen columns describe a day: eight packed time ranges, then eight record types. Schedules and
// schedule templates share this map, so a change here affects both tables.
static const ColumnMap<DaySegments> kSegments = [] {
    ColumnMap<DaySegments> m;
    for (int k = 0; k < 8; ++k) {
        m.Custom(
            "RecSched_RecTime" + std::to_string(k),
            [k](const Row& r, DaySegments& day) {
                // UnpackTime must reverse the PackTime call of the save function, with start hour,
                // start minute, end hour and end minute in the same order.
                UnpackTime(DWORD(r(("RecSched_RecTime" + std::to_string(k)).c_str())), day[k].StartHour,
                           day[k].StartMin, day[k].EndHour, day[k].EndMin);
            },
            [k](const DaySegments& day) {
                return ado::_variant_t(
                    PackTime(day[k].StartHour, day[k].StartMin, day[k].EndHour, day[k].EndMin));
            });
    }
    for (int k = 0; k < 8; ++k) {
        m.Num<BYTE>(
            "RecSched_Rectype" + std::to_string(k), [k](auto& day) -> auto& { return day[k].RecType; });
    }
    return m;
}();

// Holds what applies to the channel as a whole; these columns are repeated in each day's row. The
// template index passes through a signed 16-bit value in both directions, so 65535 comes back as
// -1.
static const ColumnMap<RecSchedInfo> kSchedule =
    ColumnMap<RecSchedInfo>()
        .Custom(
            "UseTemplete",
            [](const Row& r, RecSchedInfo& s) { s.TemplateIndex = LONG(int16_t(r("UseTemplete"))); },
            [](const RecSchedInfo& s) { return ado::_variant_t(int32_t(int16_t(s.TemplateIndex))); })
        .Num<LONG>("PreRecordTime", FIELD(PreRecordTime))
        .Num<LONG>("postRecordTime", FIELD(PostRecordTime))
        .Num<LONG>("IsRecord", FIELD(IsRecord));

// Reads one row per day. A day without a row keeps the value the caller passed in, and a channel
// with no rows at all answers -1 without touching sched.
int CNvrDatabase::GetNVRRecSchedule(int device, int channel, RecSchedInfo& sched) {
    return DbLoad("GetNVRRecSchedule", [&](DbSession& s) {
        auto rs = s.Select("select * from RecSchedule where DevChanID = ? order by DayIdx",
                           {DevChanID(device, channel)});
        if (rs->IsEOF()) {
            return -1;
        }
        RecSchedInfo copy = sched;
        Row r{*rs};
        // The common columns are taken from the first row alone, since SetNVRRecSchedule writes
        // the same values into all seven.
        kSchedule.LoadRow(r, copy);
        for (; !rs->IsEOF(); rs->MoveNext()) {
            // The cast to BYTE turns -1 into 255, so the one comparison that follows rejects it
            // along with days above 6.
            int day = int(BYTE(r("DayIdx")));
            if (day <= 6) { // a day outside the week is not written outside the record
                kSegments.LoadRow(r, copy.Sched[day]);
            }
        }
        // The result is handed over only after the last row was read, so an exception on the way
        // leaves the caller's schedule intact.
        sched = copy;
        return 1;
    });
}

int CNvrDatabase::SetNVRRecSchedule(int device, int channel, const RecSchedInfo& sched) {
    LONG key = DevChanID(device, channel);
    return DbWrite("SetNVRRecSchedule", [&](DbSession& s) {
        // The old rows go first because the loop below only inserts; without this each save would
        // add seven more rows.
        s.Exec("delete from RecSchedule where DevChanID = ?", {key});
        // DevChanID and DayIdx account for the 2. With four common and sixteen segment columns
        // that makes 22 placeholders.
        const std::string sql = "insert into RecSchedule(DevChanID," + kSchedule.Names() + ",DayIdx," +
                                kSegments.Names() + ") values(" +
                                Placeholders(2 + kSchedule.Size() + kSegments.Size()) + ")";
        for (int day = 0; day < 7; ++day) {
            // The parameter list grows in column order: key, common columns, day, then segments.
            // Values appends to the list it receives, so these steps cannot be swapped without
            // also changing the column list.
            Params p = kSchedule.Values(sched, {key});
            p.emplace_back(day);
            s.Exec(sql, kSegments.Values(sched.Sched[day], std::move(p)));
        }
    });
}

// Built-in texts of the string table entries the loads use: the default record templates' names and
// the exception alarms' names.
static std::string BuiltinText(int id) {
    // Texts are kept as UTF-8 and converted to GBK on return. An id that is not in the table gives
    // an empty string. Entry 1292 is a printf pattern with one number, not a finished text.
    static const struct {
        int id;
        const char* utf8;
    } kTexts[] = {
        {1292, "模板%d"},       {1389, "一般模式"},     {1390, "办公室模式"},   {1391, "商店模式"},
        {1392, "高度警戒模式"}, {1393, "节省磁盘模式"}, {2720, "网络非法访问"}, {2721, "硬盘满  "},
        {2722, "硬盘读写错误"}, {2846, "对讲异常"},     {2847, "预览异常"},
    };
    for (const auto& t : kTexts)
        if (t.id == id)
            return win32::Utf8ToGbk(t.utf8);
    return {};
}

// Atomic, so the lookup can be replaced while other threads are loading texts.
static std::atomic<DbTextLookup> g_textLookup{nullptr};
void DbSetTextLookup(DbTextLookup lookup) {
    g_textLookup.store(lookup);
}
std::string DbLoadStr(int id) {
    // The pointer is read once, so the null test and the call see the same function even if
    // DbSetTextLookup runs in between. Without a lookup, or when it returns an empty text, the
    // built-in one is used.
    DbTextLookup lookup = g_textLookup.load();
    std::string text = lookup ? lookup(id) : std::string();
    return text.empty() ? BuiltinText(id) : text;
}

// Fills all ten templates, overwriting whatever they held. The first five have a name of their own
// and one segment that is the same on each day; the other five have a numbered name and get no
// segment.
static void DefaultTemplates(RecSchedTemplateInfo templates[10]) {
    // Each entry gives start hour, end hour, end minute and record type. The second one, {8, 19,
    // 59, 1}, records from 8:00 to 19:59 with type 1; the start minute is not listed because it is
    // not set below.
    struct {
        BYTE startHour, endHour, endMin, type;
    } const first[5] = {{0, 23, 59, 1}, {8, 19, 59, 1}, {10, 21, 59, 1}, {0, 23, 59, 1}, {0, 23, 59, 2}};
    for (int i = 0; i < 10; ++i) {
        RecSchedTemplateInfo& t = templates[i];
        t = RecSchedTemplateInfo();
        t.TemplateID = i;
        t.PostRecordTime = 5;
        t.PreRecordTime = 3;
        std::string name;
        if (i < 5) {
            // Relies on the five names having consecutive ids: template 0 uses 1389 and template 4
            // uses 1393.
            name = DbLoadStr(1389 + i);
        } else {
            char buf[64];
            // The loaded text serves as the format, so a replacement for 1292 must contain exactly
            // one integer conversion. Numbers shown to the user start at one, so index 5 is named
            // 6.
            snprintf(buf, sizeof buf, DbLoadStr(1292).c_str(), i + 1);
            name = buf;
        }
        // A name that is too long is cut to the size of the field and still ends with a
        // terminator.
        snprintf(t.TemplateName, sizeof t.TemplateName, "%s", name.c_str());
        if (i < 5) {
            for (auto& day : t.Sched) {
                day[0].StartHour = first[i].startHour;
                day[0].EndHour = first[i].endHour;
                day[0].EndMin = first[i].endMin;
                day[0].RecType = first[i].type;
            }
        }
    }
}

// Gives other code the same defaults that GetNVRRecSchedTemplate returns for an empty table,
// without needing a database session.
void DefaultRecSchedTemplates(RecSchedTemplateInfo templates[10]) {
    DefaultTemplates(templates);
}

// TemplateID is left out because it is the key: the writer supplies it from the array index, and
// the reader sets it after its range check.
static const ColumnMap<RecSchedTemplateInfo> kTemplate =
    ColumnMap<RecSchedTemplateInfo>()
        .Text("TemplateName", FIELD(TemplateName))
        .Num<LONG>("postRecordTime", FIELD(PostRecordTime))
        .Num<LONG>("PreRecordTime", FIELD(PreRecordTime));

// An empty table yields the defaults and still answers 1. Once the table has rows, defaults no
// longer play a part: a template or day without a row keeps what the caller passed in.
int CNvrDatabase::GetNVRRecSchedTemplate(RecSchedTemplateInfo templates[10]) {
    return DbLoad("GetNVRRecSchedTemplate", [&](DbSession& s) {
        auto rs = s.Select("select * from RecSchedTemplate order by TemplateID, DayIdx");
        if (rs->IsEOF()) {
            DefaultTemplates(templates); // not written: the table stays empty until a save
            return 1;
        }
        RecSchedTemplateInfo copy[10];
        std::copy(templates, templates + 10, copy);
        Row r{*rs};
        for (; !rs->IsEOF(); rs->MoveNext()) {
            // The id stays 64 bits wide until it has been checked, so a large stored value cannot
            // be narrowed into the range 0 to 9.
            int64_t id = r("TemplateID");
            int day = int(BYTE(r("DayIdx")));
            if (id < 0 || id > 9 || day > 6) {
                continue; // outside the record: skipped
            }
            RecSchedTemplateInfo& t = copy[id];
            // Runs for each day row of a template. The writer stores the same name and times in
            // all seven, so repeating the load changes nothing.
            kTemplate.LoadRow(r, t);
            t.TemplateID = LONG(id);
            kSegments.LoadRow(r, t.Sched[day]);
        }
        std::copy(copy, copy + 10, templates);
        return 1;
    });
}

// Rewrites the whole table as 10 * 7 = 70 rows. The position in the array becomes the TemplateID;
// the TemplateID field of the records is not consulted.
int CNvrDatabase::SetNVRRecSchedTemplate(const RecSchedTemplateInfo templates[10]) {
    return DbWrite("SetNVRRecSchedTemplate", [&](DbSession& s) {
        s.Exec("delete from RecSchedTemplate");
        const std::string sql = "insert into RecSchedTemplate(TemplateID," + kTemplate.Names() + ",DayIdx," +
                                kSegments.Names() + ") values(" +
                                Placeholders(2 + kTemplate.Size() + kSegments.Size()) + ")";
        for (int t = 0; t < 10; ++t) {
            for (int day = 0; day < 7; ++day) {
                Params p = kTemplate.Values(templates[t], {t});
                p.emplace_back(day);
                s.Exec(sql, kSegments.Values(templates[t].Sched[day], std::move(p)));
            }
        }
    });
}

// ---- linkage ----------------------------------------------------------------------------------

static LONG PackBytes(const BYTE* b) {
    // The casts to DWORD come before the shifts so that a high byte of 0x80 or more is not shifted
    // into the sign of an int. Bytes 1, 2, 0, 0 give 0x0201, which is 513.
    return LONG(DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24);
}
static void UnpackBytes(DWORD v, BYTE* b) {
    // Reverses PackBytes by taking the lowest byte first: 513 gives 1, 2, 0, 0.
    for (int i = 0; i < 4; ++i) {
        b[i] = BYTE(v >> (8 * i));
    }
}

// Columns named with a two-digit number: "Preset07".
static std::string Numbered(const char* name, int i) {
    char text[32];
    snprintf(text, sizeof text, "%s%02d", name, i);
    return text;
}

// A column holding four bytes of an array, the first in the low byte.
static void AddPackedBytes(ColumnMap<TrigParam>& m, const std::string& name, BYTE (TrigParam::*array)[64],
                           int i) {
    // Column i covers elements 4 * i to 4 * i + 3, so Preset07 holds elements 28 to 31 and sixteen
    // columns cover all 64. The name is captured by value because the load function needs it long
    // after this call.
    m.Custom(
        name,
        [name, array, i](const Row& r, TrigParam& t) {
            UnpackBytes(DWORD(r(name.c_str())), &(t.*array)[4 * i]);
        },
        [array, i](const TrigParam& t) { return ado::_variant_t(PackBytes(&(t.*array)[4 * i])); });
}

// Describes the single Actions row of an alarm source. The weekly guard periods of the same
// TrigParam are not here; they go through kGuardTime into a table of their own.
static const ColumnMap<TrigParam> kActions = [] {
    ColumnMap<TrigParam> m;
    m.Num<DWORD>("EnableHandle", FIELD(EnableHandle))
        .Num<DWORD>("HandleType", FIELD(HandleType))
        .Num<WORD>("AttachImageIdx", FIELD(AttachImageIdx))
        .Num<WORD>("AudioIndex", FIELD(AudioIndex))
        .Num<WORD>("RelayOutTime", FIELD(RelayOutTime))
        .Num<LONG>("PopChan", FIELD(PopChan))
        .Custom(
            "RecordTime",
            [](const Row& r, TrigParam& t) {
                // Two 16-bit times share the column, element 0 in the low half. Times 10 and 5 are
                // stored as 5 * 65536 + 10 = 327690.
                DWORD recordTime = DWORD(r("RecordTime"));
                t.RecordTime[0] = WORD(recordTime);
                t.RecordTime[1] = WORD(recordTime >> 16);
            },
            [](const TrigParam& t) {
                return ado::_variant_t(LONG(DWORD(t.RecordTime[1]) << 16 | t.RecordTime[0]));
            })
        .Num<DWORD>("RecordChannel0", FIELD(RecordChannel[0]))
        .Num<DWORD>("RecordChannel1", FIELD(RecordChannel[1]));
    for (int i = 0; i < 4; ++i) {
        m.Num<DWORD>(
            "RelayOut" + std::to_string(i), [i](auto& t) -> auto& { return t.RelayOut[i]; });
    }
    for (int i = 0; i < 4; ++i) {
        m.Num<DWORD>(
            "RelayOutClose" + std::to_string(i), [i](auto& t) -> auto& { return t.RelayOutClose[i]; });
    }
    m.Num<DWORD>("EnablePreset0", FIELD(EnablePreset[0]))
        .Num<DWORD>("EnablePreset1", FIELD(EnablePreset[1]))
        .Num<DWORD>("EnableCruise0", FIELD(EnableCruise[0]))
        .Num<DWORD>("EnableCruise1", FIELD(EnableCruise[1]))
        .Num<DWORD>("EnableTrack0", FIELD(EnableTrack[0]))
        .Num<DWORD>("EnableTrack1", FIELD(EnableTrack[1]));
    // Sixteen columns of four bytes make up the 64 entries of the array; the loop limit and the
    // packing have to change together.
    for (int i = 0; i < 16; ++i) {
        AddPackedBytes(m, Numbered("Preset", i), &TrigParam::Preset, i);
    }
    for (int i = 0; i < 32; ++i) { // two dwell times a column, the first in the low half
        const std::string name = Numbered("PresetRemainTime", i);
        m.Custom(
            name,
            [name, i](const Row& r, TrigParam& t) {
                DWORD v = DWORD(r(name.c_str()));
                t.PresetRemainTime[2 * i] = WORD(v);
                t.PresetRemainTime[2 * i + 1] = WORD(v >> 16);
            },
            [i](const TrigParam& t) {
                return ado::_variant_t(
                    LONG(DWORD(t.PresetRemainTime[2 * i]) | DWORD(t.PresetRemainTime[2 * i + 1]) << 16));
            });
    }
    for (int i = 0; i < 16; ++i) {
        AddPackedBytes(m, Numbered("BackToPreset", i), &TrigParam::BackToPreset, i);
    }
    return m;
}();

// A day's eight guard periods.
using GuardDay = GuardPeriod[8];
// Packs times the same way as kSegments but has no type column. One row holds one day, so a full
// week takes seven rows.
static const ColumnMap<GuardDay> kGuardTime = [] {
    ColumnMap<GuardDay> m;
    for (int k = 0; k < 8; ++k) {
        const std::string name = "AlarmTime" + std::to_string(k);
        m.Custom(
            name,
            [name, k](const Row& r, GuardDay& day) {
                UnpackTime(DWORD(r(name.c_str())), day[k].StartHour, day[k].StartMin, day[k].EndHour,
                           day[k].EndMin);
            },
            [k](const GuardDay& day) {
                return ado::_variant_t(
                    PackTime(day[k].StartHour, day[k].StartMin, day[k].EndHour, day[k].EndMin));
            });
    }
    return m;
}();

// Clears both halves of a linkage. It runs in the caller's session, so it takes effect together
// with whatever the caller writes next.
void DeleteLinkageRows(DbSession& s, LONG alarmId) {
    s.Exec("delete from Actions where AlarmID = ?", {alarmId});
    s.Exec("delete from GuardTime where AlarmID = ?", {alarmId});
}

// Adds one Actions row and seven GuardTime rows. It does not look for existing rows, so callers
// run DeleteLinkageRows for the same id first; otherwise the linkage would be stored twice.
void InsertLinkageRows(DbSession& s, LONG alarmId, const TrigParam& t) {
    static const std::string actions = kActions.Insert("Actions", "AlarmID");
    static const std::string guard = kGuardTime.Insert("GuardTime", "AlarmID,DayIndex");
    s.Exec(actions, kActions.Values(t, {alarmId}));
    for (int day = 0; day < 7; ++day) {
        // The braces hold the key values in the order of the key columns named above, AlarmID and
        // then DayIndex.
        s.Exec(guard, kGuardTime.Values(t.GuardTime[day], {alarmId, day}));
    }
}

// The Actions row decides whether a linkage exists; without it the answer is false and guard
// periods are not looked at. The record is filled as a copy and handed over at the end, so trig is
// unchanged on false. Days without a row keep the caller's values.
bool ReadLinkageRows(DbSession& s, LONG alarmId, TrigParam& trig) {
    auto rs = s.Select("select * from Actions where AlarmID = ?", {alarmId});
    if (rs->IsEOF()) {
        return false;
    }
    TrigParam t = trig;
    kActions.LoadRow(Row{*rs}, t);
    auto guard = s.Select("select * from GuardTime where AlarmID = ?", {alarmId});
    for (Row g{*guard}; !guard->IsEOF(); guard->MoveNext()) {
        // The cast to WORD makes -1 into 65535, so the single upper limit rejects it too.
        int day = int(WORD(g("DayIndex")));
        if (day > 6) {
            continue; // outside the week: not written outside the record
        }
        kGuardTime.LoadRow(g, t.GuardTime[day]);
    }
    trig = t;
    return true;
}

// Removes every reference to a camera slot from linkages, groups, map elements and POS entries
// within one DbWrite. A slot outside the range answers -1 before the database is touched, which
// also keeps negative numbers away from the bit arithmetic below.
int CNvrDatabase::ForgetCamera(int slot) {
    if (slot < 0 || slot >= MAX_DEV_SLOTS) {
        return -1;
    }
    return DbWrite("ForgetCamera", [&](DbSession& s) {
        // The ids are collected first because the next loop deletes and inserts rows in the very
        // table being read.
        std::vector<LONG> sources;
        for (auto rs = s.Select("select distinct AlarmID from Actions"); !rs->IsEOF(); rs->MoveNext()) {
            sources.push_back(LONG(rs->GetCollect(0)));
        }
        for (LONG id : sources) {
            TrigParam trig;
            // Only a linkage that TrigForgetCamera answers true for is written back; the others
            // keep their rows as they are.
            if (ReadLinkageRows(s, id, trig) && TrigForgetCamera(trig, slot)) {
                DeleteLinkageRows(s, id);
                InsertLinkageRows(s, id, trig);
            }
        }
        // Group entries stay in place with device -1, whereas map elements are deleted outright.
        s.Exec("update GroupItem set DeviceID = -1 where DeviceID = ?", {slot});
        // The type range is needed because LinkObjectLsh is also used by alarm elements. Without
        // it, an alarm element with the same number as the slot would disappear as well.
        s.Exec(
            "delete from EmapElementInfo where ElementType >= ? and ElementType <= ? and LinkObjectLsh = ?",
            {kEmapCameraFirst, kEmapCameraLast, slot});
        // Gathered before the updates for the same reason as the linkage ids: the loop below
        // changes the table being read.
        std::vector<std::pair<LONG, std::pair<DWORD, DWORD>>> sourcesPos;
        for (auto rs = s.Select("select POSID, ConnectCamera1, ConnectCamera2 from POSBasic"); !rs->IsEOF();
             rs->MoveNext()) {
            Row r{*rs};
            sourcesPos.push_back(
                {LONG(r("POSID")), {DWORD(r("ConnectCamera1")), DWORD(r("ConnectCamera2"))}});
        }
        // The cameras of a POS entry are bits in two 32-bit words. Slot 37 is bit 5, mask 0x20, of
        // ConnectCamera2; slot 5 is the same bit of ConnectCamera1.
        const DWORD bit = 1u << (slot % 32);
        for (auto& [id, cameras] : sourcesPos) {
            // A reference, so clearing the bit changes the pair itself and the update can write
            // both words without choosing between them.
            DWORD& word = slot < 32 ? cameras.first : cameras.second;
            if (word & bit) {
                word &= ~bit;
                s.Exec("update POSBasic set ConnectCamera1 = ?, ConnectCamera2 = ? where POSID = ?",
                       {cameras.first, cameras.second, id});
            }
        }
    });
}

// Outputs can be named in the linkage of any alarm source, so each one is read and rewritten if
// needed. Inputs are removed from the map elements only. Without outputs the scan of the linkages
// is skipped.
int CNvrDatabase::ForgetAlarmEntries(const std::vector<int>& inputs, const std::vector<int>& outputs) {
    return DbWrite("ForgetAlarmEntries", [&](DbSession& s) {
        if (!outputs.empty()) {
            std::vector<LONG> sources;
            for (auto rs = s.Select("select distinct AlarmID from Actions"); !rs->IsEOF(); rs->MoveNext()) {
                sources.push_back(LONG(rs->GetCollect(0)));
            }
            for (LONG id : sources) {
                TrigParam trig;
                if (!ReadLinkageRows(s, id, trig)) {
                    continue;
                }
                bool named = false;
                for (int output : outputs) {
                    // The call stands before the "or" on purpose. With named in front,
                    // short-circuiting would skip the call once one output was found: for outputs
                    // 3 and 8, finding 3 would leave 8 in the linkage.
                    named = TrigForgetRelay(trig, output) || named;
                }
                if (named) {
                    DeleteLinkageRows(s, id);
                    InsertLinkageRows(s, id, trig);
                }
            }
        }
        for (int input : inputs) {
            s.Exec("delete from EmapElementInfo where ElementType >= ? and ElementType <= ? and "
                   "LinkObjectLsh = ?",
                   {kEmapAlarmFirst, kEmapAlarmLast, input});
        }
    });
}

// AlarmID combines kind, device and channel into the key shared by Actions and GuardTime. An
// answer of -1 means no linkage is stored, and trig is then unchanged.
int CNvrDatabase::GetNVRAlarmAction(int kind, int device, int channel, TrigParam& trig) {
    return DbLoad("GetNVRAlarmAction", [&](DbSession& s) {
        return ReadLinkageRows(s, AlarmID(kind, device, channel), trig) ? 1 : -1;
    });
}

// Deletes before inserting so that the source ends up with exactly the rows of this call.
int CNvrDatabase::SetNVRAlarmAction(int kind, int device, int channel, const TrigParam& trig) {
    return DbWrite("SetNVRAlarmAction", [&](DbSession& s) {
        LONG id = AlarmID(kind, device, channel);
        DeleteLinkageRows(s, id);
        InsertLinkageRows(s, id, trig);
    });
}

// ---- detections -------------------------------------------------------------------------------

// Saves or removes the linkage of a detection inside the detection's own transaction.
static void StoreDetectionLinkage(DbSession& s, bool enabled, LONG kind, int device, int channel,
                                  const TrigParam& trig) {
    LONG id = AlarmID(kind, device, channel);
    // The old linkage goes in either case, so a disabled detection leaves no linkage rows behind
    // and loading it later finds none.
    DeleteLinkageRows(s, id);
    if (enabled) {
        InsertLinkageRows(s, id, trig);
    }
}

// The type column is more than data: LoadDetection uses it to build the key of the linkage, so it
// has to be loaded with the row.
static const ColumnMap<MoveDetectCfg> kMoveDetect = [] {
    ColumnMap<MoveDetectCfg> m;
    m.Num<DWORD>("Enable", FIELD(Enable))
        .Num<BYTE>("Sensitivity", FIELD(Sensitivity))
        .Num<BYTE>("MovePercent", FIELD(MovePercent))
        .Num<LONG>("type", FIELD(type));
    for (int k = 0; k < 8; ++k) { // each corner as two 16-bit halves, x in the low one
        const std::string leftTop = "LeftTop" + std::to_string(k);
        const std::string rightBottom = "RightBottom" + std::to_string(k);
        m.Custom(
             leftTop,
             [leftTop, k](const Row& r, MoveDetectCfg& c) {
                 // A corner at x 100 and y 50 is stored as 50 * 65536 + 100 = 3276900; the low
                 // half gives Left and the high half Top.
                 DWORD v = DWORD(r(leftTop.c_str()));
                 c.Area[k].Left = WORD(v);
                 c.Area[k].Top = WORD(v >> 16);
             },
             [k](const MoveDetectCfg& c) {
                 return ado::_variant_t(LONG(DWORD(c.Area[k].Top) << 16 | c.Area[k].Left));
             })
            .Custom(
                rightBottom,
                [rightBottom, k](const Row& r, MoveDetectCfg& c) {
                    DWORD v = DWORD(r(rightBottom.c_str()));
                    c.Area[k].Right = WORD(v);
                    c.Area[k].Bottom = WORD(v >> 16);
                },
                [k](const MoveDetectCfg& c) {
                    return ado::_variant_t(LONG(DWORD(c.Area[k].Bottom) << 16 | c.Area[k].Right));
                });
    }
    return m;
}();

// The two columns are all this detection stores itself; what happens on an alarm is in its
// linkage.
static const ColumnMap<VLDetectCfg> kVLDetect =
    ColumnMap<VLDetectCfg>().Num<DWORD>("Enable", FIELD(Enable)).Num<LONG>("type", FIELD(type));

// EnableHideAlarm plays the part that Enable has in the other detections and decides whether the
// linkage is kept.
static const ColumnMap<ShelterDetectCfg> kShelterDetect =
    ColumnMap<ShelterDetectCfg>()
        .Num<DWORD>("EnableHideAlarm", FIELD(EnableHideAlarm))
        .Num<WORD>("HideAlarmAreaTopLeftX", FIELD(HideAlarmAreaTopLeftX))
        .Num<WORD>("HideAlarmAreaTopLeftY", FIELD(HideAlarmAreaTopLeftY))
        .Num<WORD>("HideAlarmAreaWidth", FIELD(HideAlarmAreaWidth))
        .Num<WORD>("HideAlarmAreaHeight", FIELD(HideAlarmAreaHeight))
        .Num<LONG>("type", FIELD(type));

// A detection's row and then its linkage (under the type just read).
template <class Cfg>
static int LoadDetection(DbSession& s, const ColumnMap<Cfg>& map, const char* table, int device, int channel,
                         Cfg& cfg) {
    // The row and the linkage are loaded into a copy, so the caller's record changes only when the
    // detection exists.
    Cfg c = cfg;
    if (LoadFirstRow(s, map, std::string("select * from ") + table + " where DevChanID = ?",
                     {DevChanID(device, channel)}, c) != 1) {
        return -1;
    }
    // Must follow the row load, because the key depends on the type just read. The answer is not
    // tested: a detection without a linkage is normal, and Trig then keeps what the caller passed
    // in.
    ReadLinkageRows(s, AlarmID(c.type, device, channel), c.Trig);
    cfg = c;
    return 1;
}

int CNvrDatabase::GetNVRMoveDetect(int device, int channel, MoveDetectCfg& cfg) {
    return DbLoad("GetNVRMoveDetect", [&](DbSession& s) {
        return LoadDetection(s, kMoveDetect, "MoveDetect", device, channel, cfg);
    });
}

// A non-zero keepLinkage saves the detection's own row and leaves the linkage rows alone, even if
// the detection is being switched off. Otherwise the linkage is rewritten or, for a disabled
// detection, removed.
int CNvrDatabase::SetNVRMoveDetect(int device, int channel, const MoveDetectCfg& c, int keepLinkage) {
    return DbWrite("SetNVRMoveDetect", [&](DbSession& s) {
        ReplaceRow(s, kMoveDetect, "MoveDetect", "DevChanID", {DevChanID(device, channel)}, c);
        if (!keepLinkage) {
            StoreDetectionLinkage(s, c.Enable != 0, c.type, device, channel, c.Trig);
        }
    });
}

int CNvrDatabase::GetNVRVLDetect(int device, int channel, VLDetectCfg& cfg) {
    return DbLoad("GetNVRVLDetect", [&](DbSession& s) {
        return LoadDetection(s, kVLDetect, "VLDetect", device, channel, cfg);
    });
}

int CNvrDatabase::SetNVRVLDetect(int device, int channel, const VLDetectCfg& c) {
    return DbWrite("SetNVRVLDetect", [&](DbSession& s) {
        ReplaceRow(s, kVLDetect, "VLDetect", "DevChanID", {DevChanID(device, channel)}, c);
        // Uses the session that just wrote the row, so the setting and its linkage are stored in
        // the same DbWrite.
        StoreDetectionLinkage(s, c.Enable != 0, c.type, device, channel, c.Trig);
    });
}

int CNvrDatabase::GetNVRShelterDetect(int device, int channel, ShelterDetectCfg& cfg) {
    return DbLoad("GetNVRShelterDetect", [&](DbSession& s) {
        return LoadDetection(s, kShelterDetect, "ShelterDetect", device, channel, cfg);
    });
}

int CNvrDatabase::SetNVRShelterDetect(int device, int channel, const ShelterDetectCfg& c) {
    return DbWrite("SetNVRShelterDetect", [&](DbSession& s) {
        ReplaceRow(s, kShelterDetect, "ShelterDetect", "DevChanID", {DevChanID(device, channel)}, c);
        // The linkage key takes c.type, the same value that was just stored in the row, so
        // LoadDetection will find it again.
        StoreDetectionLinkage(s, c.EnableHideAlarm != 0, c.type, device, channel, c.Trig);
    });
}

// ---- PTZ presets, cruises, tracks -------------------------------------------------------------

static const ColumnMap<PtzPreset> kPreset =
    ColumnMap<PtzPreset>()
        .Num<BYTE>("PstID", FIELD(PstID))
        .Text("PstName", FIELD(PstName))
        .Num<BYTE>("IsUsed", FIELD(IsUsed))
        .Custom(
            "Disable", [](const Row& r, PtzPreset& p) { p.Disable = r("Disable") != 0 ? 1 : 0; },
            [](const PtzPreset& p) { return ado::_variant_t(p.Disable); });

// A cruise is one row with its 32 points in the columns pstInfo00 to pstInfo31.
static const ColumnMap<PtzCruise> kCruise = [] {
    ColumnMap<PtzCruise> m;
    m.Num<BYTE>("CruiseID", FIELD(CruiseID))
        .Text("CruName", FIELD(CruName))
        .Num<BYTE>("IsUsed", FIELD(IsUsed));
    for (int k = 0; k < 32; ++k) { // preset in the low half, dwell time in the high one; 0 is no point
        const std::string name = Numbered("pstInfo", k);
        m.Custom(
            name,
            [name, k](const Row& r, PtzCruise& c) {
                // Preset 3 with a dwell time of 10 is stored as 10 * 65536 + 3 = 655363. A stored
                // zero does not clear the point; it leaves the one already in the record, so a
                // caller that wants empty points has to pass in a cleared record.
                DWORD v = DWORD(r(name.c_str()));
                if (v != 0) {
                    c.Points[k].PresetNum = WORD(v);
                    c.Points[k].DwellTime = WORD(v >> 16);
                }
            },
            [k](const PtzCruise& c) {
                return ado::_variant_t(LONG(DWORD(c.Points[k].DwellTime) << 16 | c.Points[k].PresetNum));
            });
    }
    return m;
}();

// The row holds only the identity, name and use flag of a track.
static const ColumnMap<PtzTrack> kTrack = ColumnMap<PtzTrack>()
                                              .Num<BYTE>("TrackID", FIELD(TrackID))
                                              .Text("TrackName", FIELD(TrackName))
                                              .Num<BYTE>("IsUsed", FIELD(IsUsed));

// Presets are placed by row order, while cruises and tracks are placed by their own id. A channel
// without any rows still answers 1, with the block as the caller passed it in. Working on local
// arrays keeps the block whole if one of the three reads throws.
int CNvrDatabase::GetNVRPTZParam(int device, int channel, ChanParam& block) {
    return DbLoad("GetNVRPTZParam", [&](DbSession& s) {
        LONG key = DevChanID(device, channel);
        PtzPreset presets[64];
        PtzCruise cruises[16];
        PtzTrack tracks[16];
        std::copy(std::begin(block.Preset), std::end(block.Preset), presets);
        std::copy(std::begin(block.Cruise), std::end(block.Cruise), cruises);
        std::copy(std::begin(block.Track), std::end(block.Track), tracks);

        auto rs = s.Select("select * from PTZPreset where DevChanID = ? order by rowid", {key});
        // Counts rows, not preset numbers: the first row fills presets[0] whatever its PstID is.
        // Rows after the 64th are not read.
        int n = 0;
        for (Row r{*rs}; !rs->IsEOF() && n < 64; rs->MoveNext(), ++n) {
            kPreset.LoadRow(r, presets[n]);
        }
        rs = s.Select("select * from PTZCruise where DevChanID = ? order by id", {key});
        for (Row r{*rs}; !rs->IsEOF(); rs->MoveNext()) {
            // The id is checked before it is used as an index, so a cruise numbered above 15 is
            // skipped. If two rows have the same id, the later one is loaded over the earlier.
            int id = int(BYTE(r("CruiseID")));
            if (id <= 15) {
                kCruise.LoadRow(r, cruises[id]);
            }
        }
        rs = s.Select("select * from PTZTrack where DevChanID = ? order by rowid", {key});
        for (Row r{*rs}; !rs->IsEOF(); rs->MoveNext()) {
            // Tracks are placed like cruises, by TrackID and not by row order.
            int id = int(BYTE(r("TrackID")));
            if (id <= 15) {
                kTrack.LoadRow(r, tracks[id]);
            }
        }
        std::copy(presets, presets + 64, block.Preset);
        std::copy(cruises, cruises + 16, block.Cruise);
        std::copy(tracks, tracks + 16, block.Track);
        return 1;
    });
}

// Replaces one preset, identified by PstID, and leaves the channel's others alone. A preset that
// is not in use is only deleted, so unused ones take up no row. The place of a saved preset in
// GetNVRPTZParam comes from its rowid, not from PstID.
int CNvrDatabase::SetNVRPTZPreset(int device, int channel, PtzPreset preset) {
    LONG key = DevChanID(device, channel);
    return DbWrite("SetNVRPTZPreset", [&](DbSession& s) {
        s.Exec("delete from PTZPreset where DevChanID = ? and PstID = ?", {key, preset.PstID});
        if (preset.IsUsed) {
            s.Exec(kPreset.Insert("PTZPreset", "DevChanID"), kPreset.Values(preset, {key}));
        }
    });
}

// Shared by both cruise writers. It only adds, so each caller has to delete the old row or rows
// first.
static void InsertCruise(DbSession& s, LONG key, const PtzCruise& c) {
    static const std::string sql = kCruise.Insert("PTZCruise", "DevChanID");
    s.Exec(sql, kCruise.Values(c, {key}));
}

// Replaces all cruises of the channel. Those not marked as used are dropped from the table, and an
// empty block therefore clears the channel.
int CNvrDatabase::SetNVRPTZCruiseList(int device, int channel, const ChanParam& block) {
    LONG key = DevChanID(device, channel);
    return DbWrite("SetNVRPTZCruiseList", [&](DbSession& s) {
        s.Exec("delete from PTZCruise where DevChanID = ?", {key});
        for (const auto& c : block.Cruise) {
            if (c.IsUsed) {
                InsertCruise(s, key, c);
            }
        }
    });
}

// Changes a single cruise and leaves the channel's others stored; passing one with IsUsed at zero
// deletes it.
int CNvrDatabase::SetNVRPTZCruise(int device, int channel, PtzCruise cruise) {
    LONG key = DevChanID(device, channel);
    return DbWrite("SetNVRPTZCruise", [&](DbSession& s) {
        s.Exec("delete from PTZCruise where DevChanID = ? and CruiseID = ?", {key, cruise.CruiseID});
        if (cruise.IsUsed) {
            InsertCruise(s, key, cruise);
        }
    });
}

// Replaces all tracks of the channel and stores those in use. The row takes its id from the
// TrackID field, not from the array position: tracks[0] with TrackID 4 comes back from
// GetNVRPTZParam at index 4, so the two should agree.
int CNvrDatabase::SetNVRPTZTrack(int device, int channel, const PtzTrack tracks[16]) {
    LONG key = DevChanID(device, channel);
    return DbWrite("SetNVRPTZTrack", [&](DbSession& s) {
        s.Exec("delete from PTZTrack where DevChanID = ?", {key});
        for (int i = 0; i < 16; ++i) {
            if (tracks[i].IsUsed) {
                s.Exec(kTrack.Insert("PTZTrack", "DevChanID"), kTrack.Values(tracks[i], {key}));
            }
        }
    });
}
