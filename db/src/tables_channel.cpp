// Device, camera, channel, detection, linkage and PTZ tables.
#include "session.h"

using ado::_variant_t;
using ado::Params;

// ---- device and camera ------------------------------------------------------------------------

static LONG CameraState(const NvrDevRecord& dev) {
    return (dev.IsDisabled ? 0x80 : 0) | (dev.IsLargeBufferModel ? 0x8000 : 0);
}

int CNvrDatabase::GetNVRDeviceInfo(int slot, NvrDevRecord& dev) {
    return DbLoad("GetNVRDeviceInfo", [&](DbSession& s) {
        auto rs = s.Select("select * from DeviceInfo where DeviceID = ?", {slot});
        if (rs->IsEOF()) {
            return -1;
        }
        Row r{*rs};
        NvrDevRecord d = dev;
        d.IsLocal = LONG(WORD(r("IsLocal")));
        d.IsUsed = LONG(WORD(r("IsUsed")));
        d.ServPort = LONG(r("ServPort"));
        d.CameraNum = LONG(WORD(r("CameraNum")));
        d.StartCamera = LONG(WORD(r("StartCamera")));
        d.ValidCameras = LONG(r("ValidCameras"));
        LONG state = LONG(r("CameraState"));
        d.IsDisabled = (state & 0x80) ? 1 : 0;
        d.IsLargeBufferModel = (state & 0x8000) ? 1 : 0;
        r.text("DeviceName", d.DeviceName);
        r.text("DevIP", d.DevIP);
        r.text("cUserName", d.cUserName);
        r.text("cPassword", d.cPassword);
        r.text("Serial", d.Serial);
        dev = d;
        return 1;
    });
}

int CNvrDatabase::SetNVRDeviceInfo(int slot, const NvrDevRecord& d) {
    return DbWrite("SetNVRDeviceInfo", [&](DbSession& s) {
        s.Exec("delete from DeviceInfo where DeviceID = ?", {slot});
        s.Exec("insert into DeviceInfo(DeviceID,IsUsed,DevIP,DeviceName,cUserName,cPassword,ServPort,IsLocal,"
               "CameraNum,StartCamera,ValidCameras,CameraState,Serial) values(?,?,?,?,?,?,?,?,?,?,?,?,?)",
               {slot, d.IsUsed, Text(d.DevIP), Text(d.DeviceName), Text(d.cUserName), Text(d.cPassword),
                d.ServPort, d.IsLocal, d.CameraNum, d.StartCamera, d.ValidCameras, CameraState(d),
                Text(d.Serial)});
    });
}

int CNvrDatabase::SetNVRDevBaseInfo(int slot, const NvrDevRecord& d) {
    return DbWrite("SetNVRDevBaseInfo", [&](DbSession& s) {
        s.Exec("update DeviceInfo set IsUsed = ?, DevIP = ?, DeviceName = ?, cUserName = ?, cPassword = ?, "
               "ServPort = ?, IsLocal = ?, CameraNum = ?, StartCamera = ?, ValidCameras = ?, CameraState = ? "
               "where DeviceID = ?",
               {d.IsUsed, Text(d.DevIP), Text(d.DeviceName), Text(d.cUserName), Text(d.cPassword), d.ServPort,
                d.IsLocal, d.CameraNum, d.StartCamera, d.ValidCameras, CameraState(d), slot});
    });
}

int CNvrDatabase::GetNVRCameraInfo(int slot, int channel, NvrCamRecord& cam) {
    return DbLoad("GetNVRCameraInfo", [&](DbSession& s) {
        auto rs = s.Select("select * from NVRCameraInfo where iDevID = ? and iChan = ?", {slot, channel});
        if (rs->IsEOF()) {
            return -1;
        }
        Row r{*rs};
        // Read into locals first: a bad column leaves the record as it was.
        LONG connect = LONG(BYTE(r("ConnectWithStreamMedia")));
        char cameraId[sizeof cam.cCameraID] = {}, name[sizeof cam.CameraName] = {},
                             streamIp[sizeof cam.StreamIP] = {};
        r.text("cCameraID", cameraId);
        r.text("CameraName", name);
        r.text("StreamIP", streamIp);
        LONG port = LONG(r("StreamMediaPort"));
        LONG index = LONG(WORD(r("CameraIndex")));
        LONG linkMode = LONG(r("LinkMode"));
        cam.ConnectWithStreamMedia = connect;
        memcpy(cam.cCameraID, cameraId, sizeof cameraId);
        memcpy(cam.CameraName, name, sizeof name);
        memcpy(cam.StreamIP, streamIp, sizeof streamIp);
        cam.StreamMediaPort = port;
        cam.CameraIndex = index;
        cam.LinkMode = linkMode;
        return 1;
    });
}

int CNvrDatabase::SetNVRCameraInfo(int slot, int channel, const NvrCamRecord& c) {
    return DbWrite("SetNVRCameraInfo", [&](DbSession& s) {
        s.Exec("delete from NVRCameraInfo where iDevID = ? and iChan = ?", {slot, channel});
        s.Exec(
            "insert into NVRCameraInfo(iDevID,iChan,cCameraID,CameraName,CameraIndex,ConnectWithStreamMedia,"
            "StreamIP,StreamMediaPort,LinkMode) values(?,?,?,?,?,?,?,?,?)",
            {slot, channel, Text(c.cCameraID), Text(c.CameraName), c.CameraIndex, c.ConnectWithStreamMedia,
             Text(c.StreamIP), c.StreamMediaPort, c.LinkMode});
    });
}

int CNvrDatabase::SetNVRCamBaseInfo(int slot, int channel, const NvrCamRecord& c) {
    return DbWrite("SetNVRCamBaseInfo", [&](DbSession& s) {
        s.Exec("update NVRCameraInfo set iChan = ?, CameraName = ?, CameraIndex = ?, ConnectWithStreamMedia "
               "= ?, "
               "StreamIP = ?, StreamMediaPort = ?, LinkMode = ? where iDevID = ?",
               {channel, Text(c.CameraName), c.CameraIndex, c.ConnectWithStreamMedia, Text(c.StreamIP),
                c.StreamMediaPort, c.LinkMode, slot});
    });
}

// ---- picture, stream, serial PTZ ----------------------------------------------------------------

static const char* const kCameraViewColumns =
    "DevChanID,EnableHide,ShowChanName,ShowOsd,OsdType,OsdAttrib,VideoFormat,Brightness,Contrast,Saturation,"
    "Hue,"
    "OsdTopLeftX,OsdTopLeftY,ShowNameTopLeftX,ShowNameTopLeftY,"
    "HideAreaTopLeftX0,HideAreaTopLeftY0,HideAreaWidth0,HideAreaHeight0,"
    "HideAreaTopLeftX1,HideAreaTopLeftY1,HideAreaWidth1,HideAreaHeight1,"
    "HideAreaTopLeftX2,HideAreaTopLeftY2,HideAreaWidth2,HideAreaHeight2,"
    "HideAreaTopLeftX3,HideAreaTopLeftY3,HideAreaWidth3,HideAreaHeight3";

int CNvrDatabase::GetNVRCameraView(int device, int channel, CameraViewCfg& view) {
    return DbLoad("GetNVRCameraView", [&](DbSession& s) {
        auto rs = s.Select("select * from CameraView where DevChanID = ?", {DevChanID(device, channel)});
        if (rs->IsEOF()) {
            return -1;
        }
        Row r{*rs};
        CameraViewCfg v = view;
        v.EnableHide = DWORD(r("EnableHide"));
        v.ShowChanName = BYTE(r("ShowChanName"));
        v.ShowOsd = BYTE(r("ShowOsd"));
        v.OsdType = BYTE(r("OsdType"));
        v.OsdAttrib = BYTE(r("OsdAttrib"));
        v.VideoFormat = DWORD(r("VideoFormat"));
        v.Brightness = BYTE(r("Brightness"));
        v.Contrast = BYTE(r("Contrast"));
        v.Saturation = BYTE(r("Saturation"));
        v.Hue = BYTE(r("Hue"));
        v.OsdTopLeftX = WORD(r("OsdTopLeftX"));
        v.OsdTopLeftY = WORD(r("OsdTopLeftY"));
        v.ShowNameTopLeftX = WORD(r("ShowNameTopLeftX"));
        v.ShowNameTopLeftY = WORD(r("ShowNameTopLeftY"));
        for (int k = 0; k < 4; ++k) {
            std::string n = std::to_string(k);
            v.HideArea[k].Left = WORD(r(("HideAreaTopLeftX" + n).c_str()));
            v.HideArea[k].Top = WORD(r(("HideAreaTopLeftY" + n).c_str()));
            v.HideArea[k].Width = WORD(r(("HideAreaWidth" + n).c_str()));
            v.HideArea[k].Height = WORD(r(("HideAreaHeight" + n).c_str()));
        }
        view = v;
        return 1;
    });
}

int CNvrDatabase::SetNVRCameraView(int device, int channel, const CameraViewCfg& v) {
    LONG key = DevChanID(device, channel);
    Params p = {key,         v.EnableHide,  v.ShowChanName, v.ShowOsd,          v.OsdType,
                v.OsdAttrib, v.VideoFormat, v.Brightness,   v.Contrast,         v.Saturation,
                v.Hue,       v.OsdTopLeftX, v.OsdTopLeftY,  v.ShowNameTopLeftX, v.ShowNameTopLeftY};
    for (const auto& area : v.HideArea) {
        for (WORD w : {area.Left, area.Top, area.Width, area.Height}) {
            p.emplace_back(int32_t(w));
        }
    }
    return DbWrite("SetNVRCameraView", [&](DbSession& s) {
        s.Exec("delete from CameraView where DevChanID = ?", {key});
        s.Exec(std::string("insert into CameraView(") + kCameraViewColumns + ") values(" +
                   Placeholders(p.size()) + ")",
               p);
    });
}

static void ReadStream(const Row& r, const char* suffix, BYTE& type, BYTE& res, BYTE& bitrateType,
                       BYTE& quality, DWORD& bitrate, DWORD& frameRate) {
    auto col = [&](const char* name) { return std::string(name) + suffix; };
    type = BYTE(r(col("StreamType").c_str()));
    res = BYTE(r(col("Resolution").c_str()));
    bitrateType = BYTE(r(col("BitrateType").c_str()));
    quality = BYTE(r(col("PicQuality").c_str()));
    bitrate = DWORD(r(col("VideoBitrate").c_str()));
    frameRate = DWORD(r(col("VideoFrameRate").c_str()));
}

int CNvrDatabase::GetNVRCompress(int device, int channel, CompressInfo& compress) {
    return DbLoad("GetNVRCompress", [&](DbSession& s) {
        auto rs = s.Select("select * from Compress where DevChanID = ?", {DevChanID(device, channel)});
        if (rs->IsEOF()) {
            return -1;
        }
        Row r{*rs};
        CompressInfo c = compress;
        ReadStream(r, "", c.Main.StreamType, c.Main.Resolution, c.Main.BitrateType, c.Main.PicQuality,
                   c.Main.VideoBitrate, c.Main.VideoFrameRate);
        c.Main.IntervalFrameI = WORD(r("IntervalFrameI"));
        c.Main.InervalIBPFrame = BYTE(r("InervalIBPFrame"));
        ReadStream(r, "Sub", c.Sub.StreamType, c.Sub.Resolution, c.Sub.BitrateType, c.Sub.PicQuality,
                   c.Sub.VideoBitrate, c.Sub.VideoFrameRate);
        c.Sub.IntervalFrameI = WORD(r("IntervalFrameISub"));
        c.Sub.InervalIBPFrame = BYTE(r("InervalIBPFrameSub"));
        ReadStream(r, "Evt", c.Evt.StreamType, c.Evt.Resolution, c.Evt.BitrateType, c.Evt.PicQuality,
                   c.Evt.VideoBitrate, c.Evt.VideoFrameRate);
        c.recCustom = BYTE(r("recCustom"));
        c.netCustom = BYTE(r("netCustom"));
        c.evtCustom = BYTE(r("evtCustom"));
        compress = c;
        return 1;
    });
}

int CNvrDatabase::SetNVRCompress(int device, int channel, const CompressInfo& c) {
    LONG key = DevChanID(device, channel);
    return DbWrite("SetNVRCompress", [&](DbSession& s) {
        s.Exec("delete from Compress where DevChanID = ?", {key});
        s.Exec("insert into Compress(DevChanID,StreamType,Resolution,BitrateType,PicQuality,VideoBitrate,"
               "VideoFrameRate,IntervalFrameI,InervalIBPFrame,StreamTypeSub,ResolutionSub,BitrateTypeSub,"
               "PicQualitySub,VideoBitrateSub,VideoFrameRateSub,IntervalFrameISub,InervalIBPFrameSub,"
               "StreamTypeEvt,"
               "ResolutionEvt,BitrateTypeEvt,PicQualityEvt,VideoBitrateEvt,VideoFrameRateEvt,recCustom,"
               "netCustom,"
               "evtCustom) values(" +
                   Placeholders(26) + ")",
               {key,
                c.Main.StreamType,
                c.Main.Resolution,
                c.Main.BitrateType,
                c.Main.PicQuality,
                c.Main.VideoBitrate,
                c.Main.VideoFrameRate,
                c.Main.IntervalFrameI,
                c.Main.InervalIBPFrame,
                c.Sub.StreamType,
                c.Sub.Resolution,
                c.Sub.BitrateType,
                c.Sub.PicQuality,
                c.Sub.VideoBitrate,
                c.Sub.VideoFrameRate,
                c.Sub.IntervalFrameI,
                c.Sub.InervalIBPFrame,
                c.Evt.StreamType,
                c.Evt.Resolution,
                c.Evt.BitrateType,
                c.Evt.PicQuality,
                c.Evt.VideoBitrate,
                c.Evt.VideoFrameRate,
                c.recCustom,
                c.netCustom,
                c.evtCustom});
    });
}

int CNvrDatabase::GetNVRChanPTZCfg(int device, int channel, PTZSerialCfg& ptz) {
    return DbLoad("GetNVRChanPTZCfg", [&](DbSession& s) {
        auto rs = s.Select("select * from ChanPTZCfg where DevChanID = ?", {DevChanID(device, channel)});
        if (rs->IsEOF()) {
            return -1;
        }
        Row r{*rs};
        PTZSerialCfg p = ptz;
        p.IsUsed = BYTE(r("IsUsed"));
        p.Baudrate = BYTE(r("Baudrate"));
        p.Parity = BYTE(r("Parity"));
        p.Databits = BYTE(r("Databits"));
        p.Stopbits = BYTE(r("Stopbits"));
        p.Flowctrl = BYTE(r("Flowctrl"));
        p.Address = BYTE(r("Address"));
        p.Type = BYTE(r("Type"));
        p.bReverse = BYTE(r("bReverse"));
        p.Channel = BYTE(device);
        ptz = p;
        return 1;
    });
}

int CNvrDatabase::SetNVRChanPTZCfg(int device, int channel, const PTZSerialCfg& p) {
    LONG key = DevChanID(device, channel);
    return DbWrite("SetNVRChanPTZCfg", [&](DbSession& s) {
        s.Exec("delete from ChanPTZCfg where DevChanID = ?", {key});
        s.Exec(
            "insert into ChanPTZCfg(DevChanID,IsUsed,Baudrate,Parity,Databits,Stopbits,Flowctrl,Address,Type,"
            "bReverse) values(?,?,?,?,?,?,?,?,?,?)",
            {key, p.IsUsed, p.Baudrate, p.Parity, p.Databits, p.Stopbits, p.Flowctrl, p.Address, p.Type,
             p.bReverse});
    });
}

// ---- schedules --------------------------------------------------------------------------------

static const char* const kSegmentColumns =
    "RecSched_RecTime0,RecSched_RecTime1,RecSched_RecTime2,RecSched_RecTime3,RecSched_RecTime4,RecSched_"
    "RecTime5,"
    "RecSched_RecTime6,RecSched_RecTime7,RecSched_Rectype0,RecSched_Rectype1,RecSched_Rectype2,RecSched_"
    "Rectype3,"
    "RecSched_Rectype4,RecSched_Rectype5,RecSched_Rectype6,RecSched_Rectype7";

static void AppendSegments(Params& p, const RecSegment (&day)[8]) {
    for (const auto& seg : day) {
        p.emplace_back(PackTime(seg.StartHour, seg.StartMin, seg.EndHour, seg.EndMin));
    }
    for (const auto& seg : day) {
        p.emplace_back(int32_t(seg.RecType));
    }
}

// Reads the day's eight segments; only the low byte of each record type is stored.
static void ReadSegments(const Row& r, RecSegment (&day)[8]) {
    static const char* const times[8] = {"RecSched_RecTime0", "RecSched_RecTime1", "RecSched_RecTime2",
                                         "RecSched_RecTime3", "RecSched_RecTime4", "RecSched_RecTime5",
                                         "RecSched_RecTime6", "RecSched_RecTime7"};
    static const char* const types[8] = {"RecSched_Rectype0", "RecSched_Rectype1", "RecSched_Rectype2",
                                         "RecSched_Rectype3", "RecSched_Rectype4", "RecSched_Rectype5",
                                         "RecSched_Rectype6", "RecSched_Rectype7"};
    for (int k = 0; k < 8; ++k) {
        UnpackTime(DWORD(r(times[k])), day[k].StartHour, day[k].StartMin, day[k].EndHour, day[k].EndMin);
        day[k].RecType = BYTE(r(types[k]));
    }
}

int CNvrDatabase::GetNVRRecSchedule(int device, int channel, RecSchedInfo& sched) {
    return DbLoad("GetNVRRecSchedule", [&](DbSession& s) {
        auto rs = s.Select("select * from RecSchedule where DevChanID = ? order by DayIdx",
                           {DevChanID(device, channel)});
        if (rs->IsEOF()) {
            return -1;
        }
        RecSchedInfo copy = sched;
        Row r{*rs};
        copy.PreRecordTime = LONG(r("PreRecordTime"));
        copy.PostRecordTime = LONG(r("postRecordTime"));
        copy.TemplateIndex = LONG(int16_t(r("UseTemplete")));
        copy.IsRecord = LONG(r("IsRecord"));
        for (; !rs->IsEOF(); rs->MoveNext()) {
            int day = int(BYTE(r("DayIdx")));
            if (day <= 6) { // a day outside the week is not written outside the record
                ReadSegments(r, copy.Sched[day]);
            }
        }
        sched = copy;
        return 1;
    });
}

int CNvrDatabase::SetNVRRecSchedule(int device, int channel, const RecSchedInfo& sched) {
    LONG key = DevChanID(device, channel);
    return DbWrite("SetNVRRecSchedule", [&](DbSession& s) {
        s.Exec("delete from RecSchedule where DevChanID = ?", {key});
        std::string sql =
            std::string("insert into RecSchedule(DevChanID,UseTemplete,PreRecordTime,postRecordTime,"
                        "IsRecord,DayIdx,") +
            kSegmentColumns + ") values(" + Placeholders(22) + ")";
        for (int day = 0; day < 7; ++day) {
            Params p = {key,
                        int32_t(int16_t(sched.TemplateIndex)),
                        sched.PreRecordTime,
                        sched.PostRecordTime,
                        sched.IsRecord,
                        day};
            AppendSegments(p, sched.Sched[day]);
            s.Exec(sql, p);
        }
    });
}

// Built-in texts of the string table entries the loads use.
static std::string BuiltinText(int id) {
    switch (id) {
    case 1292:
        return win32::Utf8ToGbk("模板%d");
    case 1389:
        return win32::Utf8ToGbk("一般模式");
    case 1390:
        return win32::Utf8ToGbk("办公室模式");
    case 1391:
        return win32::Utf8ToGbk("商店模式");
    case 1392:
        return win32::Utf8ToGbk("高度警戒模式");
    case 1393:
        return win32::Utf8ToGbk("节省磁盘模式");
    default:
        return {};
    }
}

static std::atomic<DbTextLookup> g_textLookup{nullptr};
void DbSetTextLookup(DbTextLookup lookup) {
    g_textLookup.store(lookup);
}
std::string DbLoadStr(int id) {
    DbTextLookup lookup = g_textLookup.load();
    return lookup ? lookup(id) : BuiltinText(id);
}

static void DefaultTemplates(RecSchedTemplateInfo templates[10]) {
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
            name = DbLoadStr(1389 + i);
        } else {
            char buf[64];
            snprintf(buf, sizeof buf, DbLoadStr(1292).c_str(), i + 1);
            name = buf;
        }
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
            int64_t id = r("TemplateID");
            int day = int(BYTE(r("DayIdx")));
            if (id < 0 || id > 9 || day > 6) {
                continue; // outside the record: skipped
            }
            RecSchedTemplateInfo& t = copy[id];
            r.text("TemplateName", t.TemplateName);
            t.PostRecordTime = LONG(r("postRecordTime"));
            t.PreRecordTime = LONG(r("PreRecordTime"));
            t.TemplateID = LONG(id);
            ReadSegments(r, t.Sched[day]);
        }
        std::copy(copy, copy + 10, templates);
        return 1;
    });
}

int CNvrDatabase::SetNVRRecSchedTemplate(const RecSchedTemplateInfo templates[10]) {
    return DbWrite("SetNVRRecSchedTemplate", [&](DbSession& s) {
        s.Exec("delete from RecSchedTemplate");
        std::string sql = std::string("insert into RecSchedTemplate(TemplateID,TemplateName,postRecordTime,"
                                      "PreRecordTime,DayIdx,") +
                          kSegmentColumns + ") values(" + Placeholders(21) + ")";
        for (int t = 0; t < 10; ++t) {
            for (int day = 0; day < 7; ++day) {
                Params p = {t, Text(templates[t].TemplateName), templates[t].PostRecordTime,
                            templates[t].PreRecordTime, day};
                AppendSegments(p, templates[t].Sched[day]);
                s.Exec(sql, p);
            }
        }
    });
}

// ---- linkage ----------------------------------------------------------------------------------

static std::string ActionsColumns() {
    std::string c =
        "AlarmID,EnableHandle,HandleType,AttachImageIdx,AudioIndex,RelayOutTime,PopChan,RecordTime,"
        "RecordChannel0,RecordChannel1,RelayOut0,RelayOut1,RelayOut2,RelayOut3,RelayOutClose0,"
        "RelayOutClose1,RelayOutClose2,RelayOutClose3,EnablePreset0,EnablePreset1,EnableCruise0,"
        "EnableCruise1,EnableTrack0,EnableTrack1";
    char name[32];
    for (int i = 0; i < 16; ++i) {
        snprintf(name, sizeof name, ",Preset%02d", i);
        c += name;
    }
    for (int i = 0; i < 32; ++i) {
        snprintf(name, sizeof name, ",PresetRemainTime%02d", i);
        c += name;
    }
    for (int i = 0; i < 16; ++i) {
        snprintf(name, sizeof name, ",BackToPreset%02d", i);
        c += name;
    }
    return c;
}

static LONG PackBytes(const BYTE* b) {
    return LONG(DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24);
}
static void UnpackBytes(DWORD v, BYTE* b) {
    for (int i = 0; i < 4; ++i) {
        b[i] = BYTE(v >> (8 * i));
    }
}

void DeleteLinkageRows(DbSession& s, LONG alarmId) {
    s.Exec("delete from Actions where AlarmID = ?", {alarmId});
    s.Exec("delete from GuardTime where AlarmID = ?", {alarmId});
}

void InsertLinkageRows(DbSession& s, LONG alarmId, const TrigParam& t) {
    static const std::string sql =
        "insert into Actions(" + ActionsColumns() + ") values(" + Placeholders(88) + ")";
    Params p = {alarmId,
                t.EnableHandle,
                t.HandleType,
                t.AttachImageIdx,
                t.AudioIndex,
                t.RelayOutTime,
                t.PopChan,
                LONG(DWORD(t.RecordTime[1]) << 16 | t.RecordTime[0]),
                t.RecordChannel[0],
                t.RecordChannel[1]};
    for (DWORD w : t.RelayOut)
        p.emplace_back(w);
    for (DWORD w : t.RelayOutClose)
        p.emplace_back(w);
    for (DWORD w : {t.EnablePreset[0], t.EnablePreset[1], t.EnableCruise[0], t.EnableCruise[1],
                    t.EnableTrack[0], t.EnableTrack[1]}) {
        p.emplace_back(w);
    }
    for (int i = 0; i < 16; ++i)
        p.emplace_back(PackBytes(&t.Preset[4 * i]));
    for (int i = 0; i < 32; ++i) {
        p.emplace_back(LONG(DWORD(t.PresetRemainTime[2 * i]) | DWORD(t.PresetRemainTime[2 * i + 1]) << 16));
    }
    for (int i = 0; i < 16; ++i)
        p.emplace_back(PackBytes(&t.BackToPreset[4 * i]));
    s.Exec(sql, p);
    for (int day = 0; day < 7; ++day) {
        Params g = {alarmId, day};
        for (const auto& period : t.GuardTime[day]) {
            g.emplace_back(PackTime(period.StartHour, period.StartMin, period.EndHour, period.EndMin));
        }
        s.Exec(
            "insert into GuardTime(AlarmID,DayIndex,AlarmTime0,AlarmTime1,AlarmTime2,AlarmTime3,AlarmTime4,"
            "AlarmTime5,AlarmTime6,AlarmTime7) values(?,?,?,?,?,?,?,?,?,?)",
            g);
    }
}

bool ReadLinkageRows(DbSession& s, LONG alarmId, TrigParam& trig) {
    auto rs = s.Select("select * from Actions where AlarmID = ?", {alarmId});
    if (rs->IsEOF()) {
        return false;
    }
    TrigParam t = trig;
    Row r{*rs};
    t.EnableHandle = DWORD(r("EnableHandle"));
    t.HandleType = DWORD(r("HandleType"));
    t.AttachImageIdx = WORD(r("AttachImageIdx"));
    t.AudioIndex = WORD(r("AudioIndex"));
    t.RelayOutTime = WORD(r("RelayOutTime"));
    t.PopChan = LONG(r("PopChan"));
    DWORD recordTime = DWORD(r("RecordTime"));
    t.RecordTime[0] = WORD(recordTime);
    t.RecordTime[1] = WORD(recordTime >> 16);
    t.RecordChannel[0] = DWORD(r("RecordChannel0"));
    t.RecordChannel[1] = DWORD(r("RecordChannel1"));
    static const char* const relay[] = {"RelayOut0", "RelayOut1", "RelayOut2", "RelayOut3"};
    static const char* const relayClose[] = {"RelayOutClose0", "RelayOutClose1", "RelayOutClose2",
                                             "RelayOutClose3"};
    for (int i = 0; i < 4; ++i) {
        t.RelayOut[i] = DWORD(r(relay[i]));
        t.RelayOutClose[i] = DWORD(r(relayClose[i]));
    }
    t.EnablePreset[0] = DWORD(r("EnablePreset0"));
    t.EnablePreset[1] = DWORD(r("EnablePreset1"));
    t.EnableCruise[0] = DWORD(r("EnableCruise0"));
    t.EnableCruise[1] = DWORD(r("EnableCruise1"));
    t.EnableTrack[0] = DWORD(r("EnableTrack0"));
    t.EnableTrack[1] = DWORD(r("EnableTrack1"));
    for (int i = 0; i < 16; ++i)
        UnpackBytes(DWORD(r.at(25 + i)), &t.Preset[4 * i]);
    for (int i = 0; i < 32; ++i) {
        DWORD v = DWORD(r.at(41 + i));
        t.PresetRemainTime[2 * i] = WORD(v);
        t.PresetRemainTime[2 * i + 1] = WORD(v >> 16);
    }
    for (int i = 0; i < 16; ++i)
        UnpackBytes(DWORD(r.at(73 + i)), &t.BackToPreset[4 * i]);

    auto guard = s.Select("select * from GuardTime where AlarmID = ?", {alarmId});
    static const char* const times[8] = {"AlarmTime0", "AlarmTime1", "AlarmTime2", "AlarmTime3",
                                         "AlarmTime4", "AlarmTime5", "AlarmTime6", "AlarmTime7"};
    for (Row g{*guard}; !guard->IsEOF(); guard->MoveNext()) {
        int day = int(WORD(g("DayIndex")));
        if (day > 6) {
            continue; // outside the week: not written outside the record
        }
        for (int k = 0; k < 8; ++k) {
            GuardPeriod& p = t.GuardTime[day][k];
            UnpackTime(DWORD(g(times[k])), p.StartHour, p.StartMin, p.EndHour, p.EndMin);
        }
    }
    trig = t;
    return true;
}

int CNvrDatabase::GetNVRAlarmAction(int kind, int device, int channel, TrigParam& trig) {
    return DbLoad("GetNVRAlarmAction", [&](DbSession& s) {
        return ReadLinkageRows(s, AlarmID(kind, device, channel), trig) ? 1 : -1;
    });
}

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
    DeleteLinkageRows(s, id);
    if (enabled) {
        InsertLinkageRows(s, id, trig);
    }
}

int CNvrDatabase::GetNVRMoveDetect(int device, int channel, MoveDetectCfg& cfg) {
    return DbLoad("GetNVRMoveDetect", [&](DbSession& s) {
        auto rs = s.Select("select * from MoveDetect where DevChanID = ?", {DevChanID(device, channel)});
        if (rs->IsEOF()) {
            return -1;
        }
        Row r{*rs};
        MoveDetectCfg c = cfg;
        c.MovePercent = BYTE(r("MovePercent"));
        c.Sensitivity = BYTE(r("Sensitivity"));
        c.Enable = DWORD(r("Enable"));
        c.type = LONG(r("type"));
        for (int k = 0; k < 8; ++k) {
            DWORD leftTop = DWORD(r.at(6 + 2 * k));
            DWORD rightBottom = DWORD(r.at(7 + 2 * k));
            c.Area[k].Left = WORD(leftTop);
            c.Area[k].Top = WORD(leftTop >> 16);
            c.Area[k].Right = WORD(rightBottom);
            c.Area[k].Bottom = WORD(rightBottom >> 16);
        }
        rs.reset();
        ReadLinkageRows(s, AlarmID(c.type, device, channel), c.Trig);
        cfg = c;
        return 1;
    });
}

int CNvrDatabase::SetNVRMoveDetect(int device, int channel, const MoveDetectCfg& c, int keepLinkage) {
    LONG key = DevChanID(device, channel);
    return DbWrite("SetNVRMoveDetect", [&](DbSession& s) {
        s.Exec("delete from MoveDetect where DevChanID = ?", {key});
        Params p = {key, c.Enable, c.Sensitivity, c.MovePercent, c.type};
        for (const auto& a : c.Area) {
            p.emplace_back(LONG(DWORD(a.Top) << 16 | a.Left));
            p.emplace_back(LONG(DWORD(a.Bottom) << 16 | a.Right));
        }
        s.Exec("insert into "
               "MoveDetect(DevChanID,Enable,Sensitivity,MovePercent,type,LeftTop0,RightBottom0,LeftTop1,"
               "RightBottom1,LeftTop2,RightBottom2,LeftTop3,RightBottom3,LeftTop4,RightBottom4,LeftTop5,"
               "RightBottom5,"
               "LeftTop6,RightBottom6,LeftTop7,RightBottom7) values(" +
                   Placeholders(21) + ")",
               p);
        if (!keepLinkage) {
            StoreDetectionLinkage(s, c.Enable != 0, c.type, device, channel, c.Trig);
        }
    });
}

int CNvrDatabase::GetNVRVLDetect(int device, int channel, VLDetectCfg& cfg) {
    return DbLoad("GetNVRVLDetect", [&](DbSession& s) {
        auto rs = s.Select("select * from VLDetect where DevChanID = ?", {DevChanID(device, channel)});
        if (rs->IsEOF()) {
            return -1;
        }
        Row r{*rs};
        VLDetectCfg c = cfg;
        c.Enable = DWORD(r("Enable"));
        c.type = LONG(r("type"));
        rs.reset();
        ReadLinkageRows(s, AlarmID(c.type, device, channel), c.Trig);
        cfg = c;
        return 1;
    });
}

int CNvrDatabase::SetNVRVLDetect(int device, int channel, const VLDetectCfg& c) {
    LONG key = DevChanID(device, channel);
    return DbWrite("SetNVRVLDetect", [&](DbSession& s) {
        s.Exec("delete from VLDetect where DevChanID = ?", {key});
        s.Exec("insert into VLDetect(DevChanID,Enable,type) values(?,?,?)", {key, c.Enable, c.type});
        StoreDetectionLinkage(s, c.Enable != 0, c.type, device, channel, c.Trig);
    });
}

int CNvrDatabase::GetNVRShelterDetect(int device, int channel, ShelterDetectCfg& cfg) {
    return DbLoad("GetNVRShelterDetect", [&](DbSession& s) {
        auto rs = s.Select("select * from ShelterDetect where DevChanID = ?", {DevChanID(device, channel)});
        if (rs->IsEOF()) {
            return -1;
        }
        Row r{*rs};
        ShelterDetectCfg c = cfg;
        c.EnableHideAlarm = DWORD(r("EnableHideAlarm"));
        c.HideAlarmAreaTopLeftX = WORD(r("HideAlarmAreaTopLeftX"));
        c.HideAlarmAreaTopLeftY = WORD(r("HideAlarmAreaTopLeftY"));
        c.HideAlarmAreaWidth = WORD(r("HideAlarmAreaWidth"));
        c.HideAlarmAreaHeight = WORD(r("HideAlarmAreaHeight"));
        c.type = LONG(r("type"));
        rs.reset();
        ReadLinkageRows(s, AlarmID(c.type, device, channel), c.Trig);
        cfg = c;
        return 1;
    });
}

int CNvrDatabase::SetNVRShelterDetect(int device, int channel, const ShelterDetectCfg& c) {
    LONG key = DevChanID(device, channel);
    return DbWrite("SetNVRShelterDetect", [&](DbSession& s) {
        s.Exec("delete from ShelterDetect where DevChanID = ?", {key});
        s.Exec(
            "insert into ShelterDetect(DevChanID,EnableHideAlarm,HideAlarmAreaTopLeftX,HideAlarmAreaTopLeftY,"
            "HideAlarmAreaWidth,HideAlarmAreaHeight,type) values(?,?,?,?,?,?,?)",
            {key, c.EnableHideAlarm, c.HideAlarmAreaTopLeftX, c.HideAlarmAreaTopLeftY, c.HideAlarmAreaWidth,
             c.HideAlarmAreaHeight, c.type});
        StoreDetectionLinkage(s, c.EnableHideAlarm != 0, c.type, device, channel, c.Trig);
    });
}

// ---- PTZ presets, cruises, tracks -------------------------------------------------------------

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
        int n = 0;
        for (Row r{*rs}; !rs->IsEOF() && n < 64; rs->MoveNext(), ++n) {
            presets[n].PstID = LONG(BYTE(r("PstID")));
            presets[n].IsUsed = WORD(BYTE(r("IsUsed")));
            r.text("PstName", presets[n].PstName);
            presets[n].Disable = r("Disable") != 0 ? 1 : 0;
        }
        rs = s.Select("select * from PTZCruise where DevChanID = ? order by id", {key});
        for (Row r{*rs}; !rs->IsEOF(); rs->MoveNext()) {
            int id = int(BYTE(r("CruiseID")));
            if (id > 15) {
                continue;
            }
            PtzCruise& c = cruises[id];
            c.CruiseID = WORD(id);
            c.IsUsed = WORD(BYTE(r("IsUsed")));
            r.text("CruName", c.CruName);
            for (int k = 0; k < 32; ++k) {
                DWORD v = DWORD(r.at(5 + k));
                if (v != 0) {
                    c.Points[k].PresetNum = WORD(v);
                    c.Points[k].DwellTime = WORD(v >> 16);
                }
            }
        }
        rs = s.Select("select * from PTZTrack where DevChanID = ? order by rowid", {key});
        for (Row r{*rs}; !rs->IsEOF(); rs->MoveNext()) {
            int id = int(BYTE(r("TrackID")));
            if (id > 15) {
                continue;
            }
            tracks[id].TrackID = WORD(id);
            tracks[id].IsUsed = WORD(BYTE(r("IsUsed")));
            r.text("TrackName", tracks[id].TrackName);
        }
        std::copy(presets, presets + 64, block.Preset);
        std::copy(cruises, cruises + 16, block.Cruise);
        std::copy(tracks, tracks + 16, block.Track);
        return 1;
    });
}

int CNvrDatabase::SetNVRPTZPreset(int device, int channel, PtzPreset preset) {
    LONG key = DevChanID(device, channel);
    return DbWrite("SetNVRPTZPreset", [&](DbSession& s) {
        s.Exec("delete from PTZPreset where DevChanID = ? and PstID = ?", {key, preset.PstID});
        if (preset.IsUsed) {
            s.Exec("insert into PTZPreset(DevChanID,PstID,PstName,IsUsed,Disable) values(?,?,?,?,?)",
                   {key, preset.PstID, Text(preset.PstName), preset.IsUsed, preset.Disable});
        }
    });
}

static void InsertCruise(DbSession& s, LONG key, const PtzCruise& c) {
    static const std::string sql = [] {
        std::string q = "insert into PTZCruise(DevChanID,CruiseID,CruName,IsUsed";
        char name[16];
        for (int k = 0; k < 32; ++k) {
            snprintf(name, sizeof name, ",pstInfo%02d", k);
            q += name;
        }
        return q + ") values(" + Placeholders(36) + ")";
    }();
    Params p = {key, c.CruiseID, Text(c.CruName), c.IsUsed};
    for (const auto& point : c.Points) {
        p.emplace_back(LONG(DWORD(point.DwellTime) << 16 | point.PresetNum));
    }
    s.Exec(sql, p);
}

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

int CNvrDatabase::SetNVRPTZCruise(int device, int channel, PtzCruise cruise) {
    LONG key = DevChanID(device, channel);
    return DbWrite("SetNVRPTZCruise", [&](DbSession& s) {
        s.Exec("delete from PTZCruise where DevChanID = ? and CruiseID = ?", {key, cruise.CruiseID});
        if (cruise.IsUsed) {
            InsertCruise(s, key, cruise);
        }
    });
}

int CNvrDatabase::SetNVRPTZTrack(int device, int channel, const PtzTrack tracks[16]) {
    LONG key = DevChanID(device, channel);
    return DbWrite("SetNVRPTZTrack", [&](DbSession& s) {
        s.Exec("delete from PTZTrack where DevChanID = ?", {key});
        for (int i = 0; i < 16; ++i) {
            if (tracks[i].IsUsed) {
                s.Exec("insert into PTZTrack(DevChanID,TrackID,TrackName,IsUsed) values(?,?,?,?)",
                       {key, tracks[i].TrackID, Text(tracks[i].TrackName), tracks[i].IsUsed});
            }
        }
    });
}
