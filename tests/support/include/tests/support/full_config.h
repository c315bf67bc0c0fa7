// A complete configuration with a distinct value in every stored field, and its save and load
// through every table. Shared by the database round-trip test, the configuration backup test and the
// database benchmark.
#pragma once

#include "db/database.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Builds a reproducible configuration from a seed, writes it to the database table by table, and
// reads it back into a second object that can be compared with the first. MakeFullConfig passes
// one Filler through FillDevice and then through the other tables, so the order of the draws
// decides every generated value. SaveFullConfig and LoadFullConfig walk the same arrays with the
// same indexes, and for devices, sensors, relays and groups that index is also the key given to
// the database. A new field therefore needs a value in the first function and a path through both
// of the others.
struct FullConfig {
    NvrDevRecord dev[64];
    RecSchedTemplateInfo templates[10];
    std::vector<NvrUserRecord> users;
    SensorDeviceRecord sensors[96];
    RelayDeviceRecord relays[96];
    // Entry i belongs to the type code kExceptionTypes[i]; the database is asked by that code, not
    // by i.
    ExcptInfoRecord excpt[5];
    MailInfoRecord mail;
    std::vector<AudioFileRecord> sounds;
    SystemParamRecord sys;
    NetRecord net;
    // One character per drive letter, with no separators; SaveFullConfig adds them one at a time.
    std::string disks;
    CPrwGroup groups[64];
    std::vector<EMAP_INFO> maps;
    std::vector<EMAP_ELEMENT_INFO> elements;
    LONG shortKeys[16] = {};
    DdnsConfig ddns;
    SysEquipRecord equip;
    POS_BASIC pos[16];
    RULE_PARAM rules[16];
    POS_DISPLAY display;
};

// Shared by MakeFullConfig and LoadFullConfig, so that a position means the same exception in
// both: entry 2 is type 9 on either side. The codes have gaps and cannot be computed from the
// index.
static const LONG kExceptionTypes[5] = {6, 8, 9, 10, 12};

// A small linear congruential generator with helpers that shape its output to a field's type and
// range. The same seed and the same sequence of calls give the same values on every run; an extra
// draw in the middle changes all the fields filled after it.
class Filler {
public:
    explicit Filler(unsigned seed) : m_n(seed) {}
    // The state wraps modulo 2^32, and the low 8 bits, the weakest of such a generator, are
    // dropped, leaving 24 bits. From seed 7 the state becomes 3429651764 and the result is
    // 13397077.
    unsigned next() { return m_n = m_n * 1103515245u + 12345u, (m_n >> 8); }
    // Stays within 1 to 250, so a filled byte is never zero and cannot be mistaken for an
    // untouched one. A draw of 13397077 gives 77 + 1 = 78.
    BYTE b() { return BYTE(next() % 250 + 1); }
    // Ranges from 1 to 60000: non-zero, and within 16 bits.
    WORD w() { return WORD(next() % 60000 + 1); }
    // next() yields only 24 bits, so the product, modulo 2^32, spreads them over the whole DWORD.
    // The multiplier is odd, so different draws stay different. Unlike b() and w(), the result can
    // be zero, when the draw is zero.
    DWORD d() { return next() * 2654435761u; }
    // The size comes from the array itself, so this takes real char arrays, not pointers. The
    // prefix is an argument and not the format, so a percent sign in it is copied as it is. The
    // number stands last and is the first thing lost when the field is short.
    template <size_t N> void text(char (&dst)[N], const char* prefix) {
        // GBK text with a two-byte character, cut to leave its terminating zero.
        snprintf(dst, N, "%s\xD6\xD0-%u", prefix, next() % 100000);
    }
    void trig(TrigParam& t) {
        t.EnableHandle = 1;
        t.HandleType = d();
        // Hours fall in 0 to 23 and minutes in 0 to 59, but the start and the end are drawn
        // independently, so a period may end before it starts. That is enough for storing and
        // comparing, not for testing a schedule's logic.
        for (auto& day : t.GuardTime)
            for (auto& p : day)
                p = {BYTE(b() % 24), BYTE(b() % 60), BYTE(b() % 24), BYTE(b() % 60)};
        // 0 to 63, the range of the device slots.
        t.PopChan = LONG(next() % 64);
        t.AttachImageIdx = w();
        t.AudioIndex = w();
        t.RelayOutTime = w();
        for (auto& x : t.RecordChannel)
            x = d();
        for (auto& x : t.RelayOut)
            x = d();
        for (auto& x : t.RelayOutClose)
            x = d();
        t.RecordTime[0] = w();
        t.RecordTime[1] = w();
        for (auto* x : {&t.EnablePreset, &t.EnableCruise, &t.EnableTrack})
            (*x)[0] = d(), (*x)[1] = d();
        for (auto& x : t.PresetRemainTime)
            x = w();
        for (auto& x : t.BackToPreset)
            x = b();
        for (auto& x : t.Preset)
            x = b();
    }
    void segments(RecSegment (&sched)[7][8]) {
        for (auto& day : sched)
            for (auto& s : day) {
                s.StartHour = BYTE(b() % 24);
                s.StartMin = BYTE(b() % 60);
                s.EndHour = BYTE(b() % 24);
                s.EndMin = BYTE(b() % 60);
                // Exactly one of the four lowest bits is set: 1, 2, 4 or 8.
                s.RecType = BYTE(1 << (b() % 4));
            }
    }

private:
    unsigned m_n;
};

// Fills one device with its single camera. The switches for use and detection are fixed at 1
// rather than drawn, and the slot decides the address, the PTZ channel and the two device flags.
// The slot must stay within 0 to 255 to give a valid address; MakeFullConfig passes 0 to 63.
inline void FillDevice(Filler& f, int slot, NvrDevRecord& d) {
    d.IsUsed = 1;
    f.text(d.DevIP, "");
    // The slot is the third number, so no two devices share an address: slot 5 gets 10.0.5.x, with
    // x from 1 to 250.
    snprintf(d.DevIP, sizeof d.DevIP, "10.0.%d.%d", slot, f.b());
    f.text(d.DeviceName, "dev");
    f.text(d.cUserName, "u");
    // The space, the quote and the percent sign would show up a save that pastes the password into
    // its SQL text unescaped.
    f.text(d.cPassword, "p w'%");
    d.ServPort = LONG(f.d());
    d.IsLocal = 0;
    d.CameraNum = f.w();
    d.StartCamera = f.w();
    d.ValidCameras = LONG(f.d());
    // Bits 0 and 1 of the slot drive this flag and the next, so four neighbouring slots cover all
    // combinations: slot 6 gives 0 here and 1 below.
    d.IsDisabled = slot & 1;
    d.IsLargeBufferModel = (slot >> 1) & 1;
    f.text(d.Serial, "SN");
    NvrCamRecord& c = d.Camera;
    f.text(c.cCameraID, "cam");
    f.text(c.CameraName, "name");
    c.CameraIndex = f.w();
    c.ConnectWithStreamMedia = f.b();
    snprintf(c.StreamIP, sizeof c.StreamIP, "10.1.0.%d", f.b());
    c.StreamMediaPort = LONG(f.d());
    c.LinkMode = LONG(f.d());
    ChanParam& p = c.Param;
    CameraViewCfg& v = p.CameraView;
    v.EnableHide = f.d();
    // Braces evaluate their items from left to right, so each draw lands in the same member with
    // every compiler. Arguments of a function call would not promise that order.
    for (auto& a : v.HideArea)
        a = {f.w(), f.w(), f.w(), f.w()};
    v.ShowChanName = f.b(), v.ShowOsd = f.b(), v.OsdType = f.b(), v.OsdAttrib = f.b();
    v.VideoFormat = f.d();
    v.Brightness = f.b(), v.Contrast = f.b(), v.Saturation = f.b(), v.Hue = f.b();
    v.OsdTopLeftX = f.w(), v.OsdTopLeftY = f.w(), v.ShowNameTopLeftX = f.w(), v.ShowNameTopLeftY = f.w();
    for (StreamCompress* s : {&p.Compress.Main, &p.Compress.Sub}) {
        s->StreamType = f.b(), s->Resolution = f.b(), s->BitrateType = f.b(), s->PicQuality = f.b();
        s->VideoBitrate = f.d(), s->VideoFrameRate = f.d(), s->IntervalFrameI = f.w(),
        s->InervalIBPFrame = f.b();
    }
    EventCompress& e = p.Compress.Evt;
    e.StreamType = f.b(), e.Resolution = f.b(), e.BitrateType = f.b(), e.PicQuality = f.b();
    e.VideoBitrate = f.d(), e.VideoFrameRate = f.d();
    p.Compress.recCustom = f.b(), p.Compress.netCustom = f.b(), p.Compress.evtCustom = f.b();
    PTZSerialCfg& z = p.PTZSerial;
    z.IsUsed = 1, z.Channel = BYTE(slot), z.Address = f.b(), z.Type = f.b(), z.bReverse = f.b();
    z.Baudrate = f.b(), z.Parity = f.b(), z.Databits = f.b(), z.Stopbits = f.b(), z.Flowctrl = f.b();
    p.RecSched.IsRecord = 1;
    // 0 to 9, so it names an existing entry of FullConfig::templates.
    p.RecSched.TemplateIndex = LONG(f.next() % 10);
    p.RecSched.PostRecordTime = LONG(f.w());
    p.RecSched.PreRecordTime = LONG(f.w());
    f.segments(p.RecSched.Sched);
    p.MoveDetect.Enable = 1;
    p.MoveDetect.Sensitivity = f.b();
    p.MoveDetect.MovePercent = f.b();
    for (auto& a : p.MoveDetect.Area)
        a = {f.w(), f.w(), f.w(), f.w()};
    f.trig(p.MoveDetect.Trig);
    p.VLDetect.Enable = 1;
    f.trig(p.VLDetect.Trig);
    p.ShelterDetect.EnableHideAlarm = 1;
    p.ShelterDetect.HideAlarmAreaTopLeftX = f.w(), p.ShelterDetect.HideAlarmAreaTopLeftY = f.w();
    p.ShelterDetect.HideAlarmAreaWidth = f.w(), p.ShelterDetect.HideAlarmAreaHeight = f.w();
    f.trig(p.ShelterDetect.Trig);
    for (int i = 0; i < 8; ++i) { // used presets stand in the first entries after a load
        PtzPreset& s = p.Preset[i];
        // The numbers run 10, 17, 24 up to 59, so a preset's number never equals its position and
        // a mix-up of the two is noticed.
        s.PstID = 10 + i * 7, s.IsUsed = 1, s.Disable = BYTE(i & 1);
        f.text(s.PstName, "pst");
    }
    // Only some entries are used, with gaps between them, and each number equals its index. A load
    // that packed the cruises together would put them in the wrong entries.
    for (int i : {0, 3, 9, 15}) {
        PtzCruise& c = p.Cruise[i];
        c.CruiseID = WORD(i), c.IsUsed = 1;
        f.text(c.CruName, "cru");
        for (auto& pt : c.Points)
            pt = {WORD(f.b()), f.w()};
    }
    // Tracks follow the same scheme as cruises, at other positions, entry 0 being left unused.
    for (int i : {1, 2, 14}) {
        PtzTrack& t = p.Track[i];
        t.TrackID = WORD(i), t.IsUsed = 1;
        f.text(t.TrackName, "trk");
    }
}

// Returned on the heap because the fixed arrays make the object large. Everything is drawn from
// one Filler in the order written here; the seed changes the drawn values but not the number of
// users, maps or other entries.
inline std::unique_ptr<FullConfig> MakeFullConfig(unsigned seed = 7) {
    auto c = std::make_unique<FullConfig>();
    Filler f(seed);
    for (int i = 0; i < 64; ++i)
        FillDevice(f, i, c->dev[i]);
    for (int t = 0; t < 10; ++t) {
        c->templates[t].TemplateID = t;
        f.text(c->templates[t].TemplateName, "tpl");
        c->templates[t].PostRecordTime = LONG(f.w());
        c->templates[t].PreRecordTime = LONG(f.w());
        f.segments(c->templates[t].Sched);
    }
    for (int u = 0; u < 5; ++u) {
        NvrUserRecord r;
        r.UserID = WORD(u), r.UserType = f.b(), r.UserLock = BYTE(u & 1);
        f.text(r.cUserName, "user");
        f.text(r.cPassword, "pw");
        r.IPAddr = f.d();
        for (auto& m : r.macAddr)
            m = f.b();
        for (auto& t : r.NVRRight)
            for (auto& w : t)
                w = f.d();
        c->users.push_back(r);
    }
    for (int i = 0; i < 96; ++i) {
        SensorDeviceRecord& s = c->sensors[i];
        s.IsUsed = 1, s.IsLocal = f.b(), s.Mode = f.b(), s.byIndex = f.b(), s.HasAdded = f.b();
        f.text(s.SensorName, "in");
        s.DevIP = f.d(), s.Enable = 1, s.type = 1;
        f.trig(s.Trig);
        RelayDeviceRecord& r = c->relays[i];
        r.IsUsed = 1, r.Mode = f.b(), r.IsLocal = f.b(), r.byIndex = f.b(), r.HasAdded = f.b();
        f.text(r.RelayName, "out");
        r.DevIP = f.d();
    }
    for (int i = 0; i < 5; ++i) {
        f.text(c->excpt[i].ExceptionName, "exc");
        c->excpt[i].Enable = DWORD(i & 1);
        c->excpt[i].type = DWORD(kExceptionTypes[i]);
        f.trig(c->excpt[i].Trig);
    }
    MailInfoRecord& m = c->mail;
    for (auto* t : {&m.SMTPAdr, &m.Mailfrom, &m.Mailto, &m.Mailcc, &m.Mailbcc, &m.Mailname})
        f.text(*t, "mail");
    f.text(m.Mailpassword, "mp");
    f.text(m.Body, "body");
    f.text(m.Subject, "subj");
    m.SMTPPort = f.d();
    for (int i = 0; i < 5; ++i) {
        AudioFileRecord a;
        f.text(a.FilePath, "C:\\snd\\");
        f.text(a.FileName, "snd");
        // Numbers 10 to 14, so they differ from the positions in the list.
        a.FileID = LONG(i + 10);
        c->sounds.push_back(a);
    }
    SystemParamRecord& s = c->sys;
    s.CappicMode = f.b();
    f.text(s.CappicPath, "D:\\pic");
    f.text(s.CutPath, "D:\\cut");
    s.urgentRecTime = f.d(), s.LogSaveDays = f.d(), s.Beep = f.b(), s.LockScreen = f.d(),
    s.ChannelChange = f.d();
    s.Enable = f.b();
    f.text(s.OSuser, "os");
    f.text(s.OSpassword, "ospw");
    s.RebootDay = f.d();
    // The value counts days, so 03:30 is the fraction 12600 / 86400, about 0.1458, with no whole
    // day.
    s.RebootTime.SetDate((3 * 3600 + 30 * 60) / 86400.0);
    s.RebootTime.m_status = OleTimeValid;
    f.text(c->net.DvrName, "nvr");
    c->net.NetconnectEnable = f.b();
    c->net.ClientPort = f.d(), c->net.MaxConnect = f.d(), c->net.HttpPort = f.d(), c->net.CheckTime = f.d();
    c->net.AlarmIP = f.d(), c->net.AlarmPort = f.d();
    c->disks = "DEF";
    for (int g = 0; g < 64; ++g) {
        CPrwGroup& p = c->groups[g];
        p.Used = 1, p.GroupID = g;
        f.text(p.GroupName, "grp");
        p.Layout = LONG(f.w()), p.StopTime = LONG(f.w()), p.WndCount = LONG(f.b() % 16);
        for (auto& w : p.Wnd)
            w = LONG(f.next() % 65) - 1;
    }
    for (int i = 1; i <= 6; ++i) {
        EMAP_INFO e;
        // Highlsh becomes 0, 1, 1, 2, 2, 3, a smaller number than the map's own each time, so the
        // maps form a tree without loops.
        e.Maplsh = i, e.Highlsh = i / 2;
        f.text(e.SavePath, "C:\\map\\");
        f.text(e.MapName, "map");
        e.PosWid = f.w() % 30000, e.PosHeit = f.w() % 30000, e.Temp1 = -1, e.Temp2 = 7;
        f.text(e.szTemp1, "a");
        f.text(e.szTemp2, "b");
        c->maps.push_back(e);
    }
    for (int i = 1; i <= 12; ++i) {
        EMAP_ELEMENT_INFO e;
        // Gives 2, 3, 4, 5, 6, 1 and then the same again, so each of the six maps made above owns
        // two elements.
        e.ElementLsh = i, e.MapBelongLsh = 1 + i % 6;
        f.text(e.ElementName, "el");
        e.xPos = f.w() % 30000, e.yPos = f.w() % 30000, e.LinkObjectLsh = LONG(f.next() % 64);
        e.LinkObjectTemp = LONG(f.d()), e.ElementType = 593 + i, e.Temp1 = 3, e.Temp2 = -4;
        f.text(e.szTemp1, "c");
        f.text(e.szTemp2, "d");
        c->elements.push_back(e);
    }
    for (auto& k : c->shortKeys)
        k = LONG(f.next() & 1);
    DdnsConfig& d = c->ddns;
    d.dnsIndex = 2, d.dnsEnable = 1, d.dnsPort = f.w();
    f.text(d.dnsUser, "du");
    f.text(d.dnsPassword, "dp");
    f.text(d.dnsTavoDomain, "dom");
    f.text(d.dnsServDomain, "srv");
    SysEquipRecord& q = c->equip;
    q.ptzComPort = f.b(), q.byAlmComPort = f.b(), q.boxIsAdd = f.b(), q.smsComPort = f.b();
    q.smsBaudRate = LONG(f.d()), q.smsParity = LONG(f.d()), q.smsDataBit = LONG(f.d()),
    q.smsStopBit = LONG(f.d());
    for (auto* t : {&q.smsCenter, &q.smsPhoneNum1, &q.smsPhoneNum2, &q.smsPhoneNum3})
        f.text(*t, "+86");
    AlarmBoxParam& b = q.AlarmBox;
    b.boxID = f.b(), b.boxType = f.b(), b.boxAddress = f.b(), b.boxMode = f.b(), b.boxInputNum = f.b();
    b.boxOutputNum = f.b();
    f.text(b.boxName, "box");
    f.text(b.boxSensorMode, "1010");
    f.text(b.boxRelayMode, "0101");
    b.boxBaudRate = f.b(), b.boxParity = f.b(), b.boxDataBit = f.b(), b.boxStopBit = f.b(),
    b.boxFlowctrl = f.b();
    for (int i = 0; i < 16; ++i) {
        POS_BASIC& p = c->pos[i];
        memset(static_cast<void*>(&p), 0, sizeof p); // a load starts from zero
        p.POSID = i, p.Used = 1;
        f.text(p.POSName, "pos");
        p.Connection.ConnectType = i & 1;
        p.Connection.IOServerType = LONG(f.b());
        p.Connection.Port = LONG(f.w());
        if (i & 1) {
            snprintf(p.Connection.IOServerIP, sizeof p.Connection.IOServerIP, "10.2.0.%d", i);
        } else {
            p.Connection.Baudrate = 9600, p.Connection.Databit = 8, p.Connection.Stopbit = 1;
            p.Connection.Parity = 2, p.Connection.Folwctrl = 1;
        }
        p.ConnectCamera1 = f.d(), p.ConnectCamera2 = f.d(), p.POSDataDisplay = LONG(f.b()), p.RuleID = i;
        RULE_PARAM& r = c->rules[i];
        memset(static_cast<void*>(&r), 0, sizeof r);
        // Matches the RuleID given to the POS entry of the same index. Past the name, the rule
        // stays zero.
        r.RuleID = i, r.Used = 1;
        f.text(r.RuleName, "rule");
    }
    f.text(c->display.Font, "font");
    c->display.FontColor = 3, c->display.Bold = 1, c->display.BKColor = 9, c->display.Transparence = 200;
    c->display.RegionLeft = 0, c->display.RegionTop = 144, c->display.RegionRight = 352,
    c->display.RegionBottom = 288;
    c->display.Used = 1;
    return c;
}

// Saves every table; the number of operations that failed.
inline int SaveFullConfig(CNvrDatabase& db, const FullConfig& c) {
    int failed = 0;
    // Counts a failure and goes on, so one run tries every table. The condition passed in differs
    // from call to call because the setters do not share one success value.
    auto check = [&](bool ok) { failed += ok ? 0 : 1; };
    for (int i = 0; i < 64; ++i) {
        const NvrDevRecord& d = c.dev[i];
        const ChanParam& p = d.Camera.Param;
        check(db.SetNVRDeviceInfo(i, d) == 1);
        check(db.SetNVRCameraInfo(i, 0, d.Camera) == 1);
        check(db.SetNVRCameraView(i, 0, p.CameraView) == 1);
        check(db.SetNVRCompress(i, 0, p.Compress) == 1);
        check(db.SetNVRChanPTZCfg(i, 0, p.PTZSerial) == 1);
        check(db.SetNVRRecSchedule(i, 0, p.RecSched) == 1);
        check(db.SetNVRMoveDetect(i, 0, p.MoveDetect) == 1);
        check(db.SetNVRVLDetect(i, 0, p.VLDetect) == 1);
        check(db.SetNVRShelterDetect(i, 0, p.ShelterDetect) == 1);
        for (const auto& preset : p.Preset) {
            // Presets are saved one by one and unused entries are skipped, whereas the cruises and
            // tracks below are handed over whole.
            if (preset.IsUsed)
                check(db.SetNVRPTZPreset(i, 0, preset) == 1);
        }
        check(db.SetNVRPTZCruiseList(i, 0, p) == 1);
        check(db.SetNVRPTZTrack(i, 0, p.Track) == 1);
    }
    check(db.SetNVRRecSchedTemplate(c.templates) == 1);
    check(db.SetNVRUserInfo(c.users) == 1);
    for (int i = 0; i < 96; ++i) {
        check(db.SetNVRSensorDevice(i, c.sensors[i]) == 1);
        check(db.SetNVRRelayDevice(i, c.relays[i]) == 1);
    }
    for (const auto& e : c.excpt)
        check(db.SetNVRExcptInfo(LONG(e.type), e) == 1);
    check(db.SetNVRMailInfo(c.mail) == 1);
    CToolList sounds;
    for (const auto& a : c.sounds) {
        // A list node carries its record as an untyped pointer, and the configuration is const, so
        // each sound goes in as a separate copy in its own block.
        auto* copy = static_cast<AudioFileRecord*>(malloc(sizeof a));
        memcpy(static_cast<void*>(copy), &a, sizeof a);
        sounds.AddNode(nullptr, 0, 0, 0, 0, 0, copy, nullptr);
    }
    check(db.SetNVRAlmSoundInfo(sounds) == 1);
    check(db.SetNVRSystem(c.sys) == 1);
    check(db.SetNVRNet(c.net) == 1);
    // Letters are added singly, so the table is emptied first; otherwise those of an earlier save
    // would remain beside the new ones.
    check(db.DelNVRSysDisk() == 1);
    for (char letter : c.disks)
        check(db.AddNVRSysDisk(letter) == 1);
    for (int g = 0; g < 64; ++g)
        check(db.SetNVRPrevGroup(g, c.groups[g]) != -2);
    EmapListNode* maps = nullptr;
    // Points at the link to be filled next, so the first node needs no special case and the order
    // of the vector is kept. With no maps the head stays null.
    EmapListNode** mapTail = &maps;
    for (const auto& m : c.maps) {
        *mapTail = new EmapListNode;
        (*mapTail)->Node.Info = m;
        mapTail = &(*mapTail)->pNext;
    }
    check(db.SetNVREmapList(maps) == 1);
    EmapElementListNode* elements = nullptr;
    EmapElementListNode** elementTail = &elements;
    for (const auto& e : c.elements) {
        *elementTail = new EmapElementListNode;
        (*elementTail)->Node.Info = e;
        elementTail = &(*elementTail)->pNext;
    }
    check(db.SetNVREmapElementList(elements) == 1);
    check(db.SetNVRShortKey(c.shortKeys) == 1);
    // Success is 0 here, the opposite of the calls around it.
    check(db.SetNVRDDNS(c.ddns) == 0);
    check(db.SetNVRSysEquip(c.equip));
    for (const auto& p : c.pos)
        check(db.AddNVRPOSBasic(p));
    for (const auto& r : c.rules)
        check(db.AddNVRRuleParam(r));
    check(db.AddNVRPOSDisplay(c.display));
    return failed;
}

// Loads every table into a configuration that starts from the records' defaults.
inline std::unique_ptr<FullConfig> LoadFullConfig(CNvrDatabase& db) {
    // Results of the record reads below are not checked, so a caller notices a failed one by
    // comparing with what was saved.
    auto c = std::make_unique<FullConfig>();
    for (int i = 0; i < 64; ++i) {
        NvrDevRecord& d = c->dev[i];
        ChanParam& p = d.Camera.Param;
        db.GetNVRDeviceInfo(i, d);
        db.GetNVRCameraInfo(i, 0, d.Camera);
        db.GetNVRCameraView(i, 0, p.CameraView);
        db.GetNVRCompress(i, 0, p.Compress);
        db.GetNVRChanPTZCfg(i, 0, p.PTZSerial);
        db.GetNVRRecSchedule(i, 0, p.RecSched);
        db.GetNVRMoveDetect(i, 0, p.MoveDetect);
        db.GetNVRVLDetect(i, 0, p.VLDetect);
        db.GetNVRShelterDetect(i, 0, p.ShelterDetect);
        // Reads presets, cruises and tracks together, the counterpart of three kinds of calls in
        // SaveFullConfig.
        db.GetNVRPTZParam(i, 0, p);
    }
    db.GetNVRRecSchedTemplate(c->templates);
    db.GetNVRUserInfo(c->users);
    db.GetNVRSensorDeviceList(c->sensors);
    db.GetNVRRelayDeviceList(c->relays);
    for (int i = 0; i < 5; ++i) {
        // Set before the read, so the entry carries its type code whatever the read fills in.
        c->excpt[i].type = DWORD(kExceptionTypes[i]);
        db.GetNVRExcptInfo(kExceptionTypes[i], c->excpt[i]);
    }
    db.GetNVRMailInfo(c->mail);
    CToolList sounds;
    db.GetNVRAlmSoundInfo(sounds);
    for (int i = 0; i < sounds.GetCount(); ++i) {
        // Copied by value, because the list is local and ends with this function.
        c->sounds.push_back(*static_cast<AudioFileRecord*>(sounds.GetNode(i)->m_pbuf));
    }
    db.GetNVRSystem(c->sys);
    db.GetNVRNet(c->net);
    char disks[26];
    int n = db.GetNVRSysDisk(disks);
    // The length comes from the returned count, not from a terminating zero; a count of zero or
    // less gives an empty string.
    c->disks.assign(disks, n > 0 ? size_t(n) : 0);
    for (int g = 0; g < 64; ++g)
        db.GetNVRPrevGroupInfo(g, c->groups[g]);
    EmapListNode* maps = db.GetEmapList();
    for (auto* m = maps; m; m = m->pNext)
        c->maps.push_back(m->Node.Info);
    // The list belongs to this function once returned, and is freed only after the last node has
    // been copied.
    FreeNodeList(maps);
    EmapElementListNode* elements = db.GetMapElementList();
    for (auto* e = elements; e; e = e->pNext)
        c->elements.push_back(e->Node.Info);
    FreeNodeList(elements);
    db.GetNVRShortKey(c->shortKeys);
    db.GetNVRDDNS(c->ddns);
    db.GetNVRSysEquip(c->equip);
    // MakeFullConfig clears its entries the same way, so bytes that a load leaves alone are zero
    // on both sides.
    for (auto& p : c->pos)
        memset(static_cast<void*>(&p), 0, sizeof p);
    for (auto& r : c->rules)
        memset(static_cast<void*>(&r), 0, sizeof r);
    db.GetNVRPOSBasic(c->pos);
    db.GetNVRRuleParam(c->rules);
    db.GetNVRPOSDisplay(c->display);
    return c;
}
