/*
 * Checks the values freshly built records hold before settings are loaded, and the conversion
 * between calendar time and OLE dates. The first three tests build records and compare their
 * fields with literals, so a changed constructor default fails here. The last test sends one date
 * through both conversions and compares the fields that come back.
 */
#include "app/records.h"

#include <gtest/gtest.h>

#include <memory>

TEST(Records, FreshDeviceSlotIsUnusedAndLoggedOut) {
    auto slot = std::make_unique<NvrDevSlot>();
    const NvrDevRecord& dev = slot->Record();
    EXPECT_EQ(dev.IsUsed, 0);
    EXPECT_EQ(dev.LoginHandle, -1);
    EXPECT_EQ(dev.NeedLogin, 1);
    EXPECT_EQ(dev.CameraNum, 1);
    EXPECT_EQ(dev.StartCamera, 1);
    EXPECT_EQ(dev.Reserved136, -1);
    EXPECT_EQ(dev.Reserved8528, -1);
    EXPECT_EQ(dev.Camera.MainConnRow, -1);
    EXPECT_EQ(dev.Camera.RecordNode, -1);
    EXPECT_EQ(dev.Camera.CameraIndex, -1);
    EXPECT_EQ(dev.DevIP[0], 0);
    // An assertion that ends the test, because the next line locks through this pointer.
    ASSERT_NE(slot->ChanLock.get(), nullptr);
    { AutoLock lock(slot->ChanLock.get()); }
    // The braces above end the AutoLock first, so the lock is free when it is deleted. Afterwards
    // get() must give null.
    slot->ChanLock.Delete();
    EXPECT_EQ(slot->ChanLock.get(), nullptr);
}

TEST(Records, FreshChannelDefaults) {
    auto dev = std::make_unique<NvrDevRecord>();
    const ChanParam& p = dev->Camera.Param;
    EXPECT_EQ(p.MoveDetect.type, 3);
    EXPECT_EQ(p.VLDetect.type, 2);
    EXPECT_EQ(p.ShelterDetect.type, 4);
    EXPECT_EQ(p.RecSched.TemplateIndex, -1);
    EXPECT_EQ(p.RecSched.PostRecordTime, 5);
    EXPECT_EQ(p.RecSched.PreRecordTime, 3);
    EXPECT_EQ(p.Compress.recCustom, 0);
    EXPECT_EQ(p.Track[15].TrackID, 0xFFFF);
    EXPECT_EQ(p.Preset[63].PstID, -1);
    EXPECT_EQ(p.Cruise[0].CruiseID, 0xFFFF);
    EXPECT_EQ(p.Cruise[0].Points[31].PresetNum, 0xFFFF);

    const TrigParam& t = p.MoveDetect.Trig;
    EXPECT_EQ(t.PopChan, -1);
    EXPECT_EQ(t.AttachImageIdx, 255);
    EXPECT_EQ(t.AudioIndex, 255);
    EXPECT_EQ(t.RecordTime[0], 3);
    EXPECT_EQ(t.RecordTime[1], 5);
    EXPECT_EQ(t.Preset[0], 255);
    EXPECT_EQ(t.BackToPreset[63], 255);
    // The first period covers the whole day, 00:00 to 23:59. The second ends at hour 0, so it
    // covers no time.
    for (const auto& day : t.GuardTime) {
        EXPECT_EQ(day[0].StartHour, 0);
        EXPECT_EQ(day[0].EndHour, 23);
        EXPECT_EQ(day[0].EndMin, 59);
        EXPECT_EQ(day[1].EndHour, 0);
    }
}

TEST(Records, SettingsDefaults) {
    NvrUserRecord user;
    EXPECT_EQ(user.UserType, 1);
    EXPECT_EQ(user.NVRRight[0][0], 0xFFFFFFFFu);
    EXPECT_EQ(user.NVRRight[0][1], 0xFFFFFFFFu);
    EXPECT_EQ(user.NVRRight[0][2], 0u);
    EXPECT_EQ(user.NVRRight[4][0], 1020u);

    SensorDeviceRecord sensor;
    EXPECT_EQ(sensor.type, 1u);
    EXPECT_EQ(sensor.Handle, -1);
    EXPECT_EQ(sensor.Trig.PopChan, -1);
    RelayDeviceRecord relay;
    EXPECT_EQ(relay.Handle, -1);

    CPrwGroup group;
    EXPECT_EQ(group.GroupID, -1);
    EXPECT_EQ(group.Layout, 1);
    EXPECT_EQ(group.StopTime, 15);
    EXPECT_EQ(group.WndCount, 4);
    EXPECT_EQ(group.Wnd[15], -1);

    SysEquipRecord equip;
    EXPECT_EQ(equip.ptzComPort, 255);
    EXPECT_EQ(equip.byAlmComPort, 255);
    EXPECT_EQ(equip.smsBaudRate, 9600);
    MailInfoRecord mail;
    EXPECT_EQ(mail.SMTPPort, 25u);
    AudioFileRecord sound;
    EXPECT_EQ(sound.FileID, -1);
    LastConfigRecord layout;
    EXPECT_EQ(layout.OpenWindowCount, 1);
    EXPECT_EQ(layout.TabOrder[1], 2);
    EXPECT_EQ(layout.CameraWnd[127], -1);
    EXPECT_EQ(layout.StateWindowHeight, 150);

    SysLogRecord log;
    EXPECT_EQ(log.id, -1);
    EXPECT_EQ(log.MajorLogType, -1);
    EXPECT_EQ(log.LogTime.m_status, OleTimeValid);
    // OLE dates count days from 30 December 1899, so an unset date of 0 would fail.
    EXPECT_GT(log.LogTime.GetDate(), 40000.0); // after 2009
}

TEST(Records, OleDateConversion) {
    SYSTEMTIME st{};
    st.wYear = 2012;
    st.wMonth = 9;
    st.wDay = 10;
    st.wHour = 8;
    st.wMinute = 5;
    st.wSecond = 33;
    const double date = SystemTimeToOleDate(st);
    // 10 September 2012 is day 41162, and 08:05:33 is 29133 seconds, about 0.3372 of a day. The
    // tolerance is under 0.1 ms.
    EXPECT_NEAR(date, 41162.0 + (8 * 3600 + 5 * 60 + 33) / 86400.0, 1e-9);
    const SYSTEMTIME back = OleDateToSystemTime(date);
    EXPECT_EQ(back.wYear, 2012);
    EXPECT_EQ(back.wMonth, 9);
    EXPECT_EQ(back.wDay, 10);
    // The input left wDayOfWeek at 0, so the 1 has to come from the date itself.
    EXPECT_EQ(back.wDayOfWeek, 1); // a Monday
    EXPECT_EQ(back.wHour, 8);
    EXPECT_EQ(back.wMinute, 5);
    EXPECT_EQ(back.wSecond, 33);
}
