/*
 * Fills an equipment record with non-default values, runs InitSysEquip on it and checks which
 * fields were reset and which survived. Each field expected to change starts with a different
 * value, so one that InitSysEquip skipped would fail its check.
 */
#include "core/settings_records.h"

#include <gtest/gtest.h>

#include <cstring>

// The equipment defaults: no ports, no box, modem 9600 8N1, the box texts and line settings cleared;
// the box's id, type, address and input and output counts stay as they were.
TEST(SettingsRecords, InitSysEquipKeepsTheBoxIdentity) {
    SysEquipRecord e;
    e.ptzComPort = 2;
    e.byAlmComPort = 3;
    e.boxIsAdd = 1;
    e.smsComPort = 4;
    e.smsBaudRate = 19200;
    e.smsParity = 2;
    e.smsDataBit = 7;
    e.smsStopBit = 1;
    std::strcpy(e.smsCenter, "+8613800");
    std::strcpy(e.smsPhoneNum3, "139");
    // A reference into e, so the checks after the call read the box that InitSysEquip worked on.
    AlarmBoxParam& b = e.AlarmBox;
    b.boxID = 7;
    b.boxType = 2;
    b.boxAddress = 9;
    b.boxMode = 1;
    b.boxInputNum = 8;
    b.boxOutputNum = 4;
    std::strcpy(b.boxName, "box");
    // Every element becomes non-zero, so the later check of element 35 also catches a reset that
    // clears just the start of the array.
    std::memset(b.boxSensorMode, 1, sizeof b.boxSensorMode);
    std::memset(b.boxRelayMode, 1, sizeof b.boxRelayMode);
    b.boxBaudRate = b.boxParity = b.boxDataBit = b.boxStopBit = b.boxFlowctrl = 5;

    InitSysEquip(&e);
    EXPECT_EQ(e.ptzComPort, 255);
    EXPECT_EQ(e.byAlmComPort, 255);
    EXPECT_EQ(e.smsComPort, 255);
    EXPECT_EQ(e.boxIsAdd, 0);
    EXPECT_EQ(e.smsBaudRate, 9600);
    EXPECT_EQ(e.smsParity, 0);
    EXPECT_EQ(e.smsDataBit, 8);
    EXPECT_EQ(e.smsStopBit, 0);
    EXPECT_EQ(e.smsCenter[0], 0);
    EXPECT_EQ(e.smsPhoneNum3[0], 0);
    EXPECT_EQ(b.boxMode, 0);
    EXPECT_EQ(b.boxName[0], 0);
    EXPECT_EQ(b.boxSensorMode[35], 0);
    EXPECT_EQ(b.boxRelayMode[0], 0);
    // The five started at 5 each, a sum of 25.
    EXPECT_EQ(b.boxBaudRate + b.boxParity + b.boxDataBit + b.boxStopBit + b.boxFlowctrl, 0);
    EXPECT_EQ(b.boxID, 7);
    EXPECT_EQ(b.boxType, 2);
    EXPECT_EQ(b.boxAddress, 9);
    EXPECT_EQ(b.boxInputNum, 8);
    EXPECT_EQ(b.boxOutputNum, 4);
}
