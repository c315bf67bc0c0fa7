// Deleting a camera: every place that names its slot forgets it, in memory and in the rows, together
// with the delete, so that the next camera added in the slot inherits none of it.
#include "engine/config_owner.h"

#include "engine/app_object.h"
#include "fakes.h"
#include "temp_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kGone = 8;  // the camera deleted
constexpr int kStays = 3; // a camera that stays

AddCameraRequest Camera(const char* address, LONG slot) {
    AddCameraRequest r;
    std::strcpy(r.CameraName, "Cam");
    std::strcpy(r.Address, address);
    std::strcpy(r.User, "admin");
    r.Port = 8000;
    r.Login = 0; // added without a login: no device needs to answer
    r.Slot = slot;
    return r;
}

// A linkage that pops up both cameras, records both, mails the deleted one's picture and turns it
// to a preset.
TrigParam NamingBoth() {
    TrigParam t;
    t.HandleType = 0x1 | 0x2 | 0x8 | 0x20;
    t.PopChan = static_cast<LONG>(0xFFFF0000u | kStays << 8 | kGone);
    t.RecordChannel[0] = 1u << kStays | 1u << kGone;
    t.AttachImageIdx = kGone;
    t.EnablePreset[0] = 1u << kGone;
    t.Preset[kGone] = 4;
    t.PresetRemainTime[kGone] = 10;
    return t;
}

// The linkage after the delete: the staying camera moved up into the first pop-up place.
void ExpectForgotten(const TrigParam& t, const char* where) {
    EXPECT_EQ(static_cast<DWORD>(t.PopChan), 0xFFFFFF00u | kStays) << where;
    EXPECT_EQ(t.RecordChannel[0], 1u << kStays) << where;
    EXPECT_EQ(t.AttachImageIdx, 255) << where;
    EXPECT_EQ(t.EnablePreset[0], 0u) << where;
    EXPECT_EQ(t.Preset[kGone], 0xFF) << where;
}

std::vector<EMAP_ELEMENT_INFO> StoredElements() {
    std::vector<EMAP_ELEMENT_INFO> out;
    EmapElementListNode* list = g_NvrDatabase.GetMapElementList();
    for (EmapElementListNode* n = list; n; n = n->pNext)
        out.push_back(n->Node.Info);
    FreeNodeList(list);
    return out;
}

class CameraDeleteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db_.Ready());
        theApp.ResetConfig();
        theApp.LoadConfig(); // the exceptions' kinds
        theApp.m_StreamBudget = 8;
        CConfigOwner& o = ConfigOwner();
        ASSERT_EQ(o.AddCamera(Camera("127.0.0.3", kStays)), ConfigStatus::Ok);
        ASSERT_EQ(o.AddCamera(Camera("127.0.51.6", kGone)), ConfigStatus::Ok);

        CPrwGroup group;
        group.Used = group.HasCameras = 1;
        std::strcpy(group.GroupName, "Front");
        group.Wnd[0] = kStays;
        group.Wnd[1] = kGone;
        ASSERT_EQ(o.SetPreviewGroup(0, group), ConfigStatus::Ok);
        CPrwGroup alone;
        alone.Used = alone.HasCameras = 1;
        std::strcpy(alone.GroupName, "Yard");
        alone.Wnd[3] = kGone;
        ASSERT_EQ(o.SetPreviewGroup(1, alone), ConfigStatus::Ok);

        SensorDeviceRecord input = theApp.m_Sensor[0];
        input.IsUsed = input.HasAdded = input.IsLocal = 1;
        input.Enable = 1;
        std::strcpy(input.SensorName, "Demo 1");
        input.Trig = NamingBoth();
        ASSERT_EQ(o.SetSensor(0, input), ConfigStatus::Ok);
        MoveDetectCfg motion;
        motion.Enable = 1;
        motion.Trig = NamingBoth();
        ASSERT_EQ(o.SetMoveDetect(kStays, motion), ConfigStatus::Ok);
        ExcptInfoRecord exception = o.Exception(0);
        exception.Enable = 1;
        exception.Trig = NamingBoth();
        ASSERT_EQ(o.SetException(0, exception), ConfigStatus::Ok);

        POS_BASIC pos;
        pos.POSID = 2;
        pos.Used = 1;
        std::strcpy(pos.POSName, "Till");
        pos.ConnectCamera1 = 1u << kStays | 1u << kGone;
        ASSERT_EQ(o.SetPosSource(pos), ConfigStatus::Ok);

        EMAP_INFO map;
        std::strcpy(map.MapName, "Site");
        map.Highlsh = 0;
        ASSERT_EQ(o.AddEmap(map), ConfigStatus::Ok);
        mapId = map.Maplsh;
        for (int slot : {kStays, kGone}) {
            EMAP_ELEMENT_INFO point;
            point.MapBelongLsh = map.Maplsh;
            std::snprintf(point.ElementName, sizeof point.ElementName, "Point %d", slot);
            point.ElementType = 593;
            point.LinkObjectLsh = slot;
            ASSERT_EQ(o.AddEmapElement(point), ConfigStatus::Ok);
        }
        EMAP_ELEMENT_INFO input8; // an alarm input's point with the same number stays
        input8.MapBelongLsh = map.Maplsh;
        std::strcpy(input8.ElementName, "Input 8");
        input8.ElementType = 597;
        input8.LinkObjectLsh = kGone;
        ASSERT_EQ(o.AddEmapElement(input8), ConfigStatus::Ok);
    }
    void TearDown() override { theApp.ResetConfig(); }

    // What memory holds, and after a reload what the rows hold.
    void ExpectNoPlaceNamesTheDeletedCamera(const char* when) {
        EXPECT_EQ(theApp.m_PrwGroup[0].Wnd[0], kStays) << when;
        EXPECT_EQ(theApp.m_PrwGroup[0].Wnd[1], -1) << when;
        EXPECT_EQ(theApp.m_PrwGroup[0].HasCameras, 1) << when;
        EXPECT_EQ(theApp.m_PrwGroup[1].Wnd[3], -1) << when;
        EXPECT_EQ(theApp.m_PrwGroup[1].HasCameras, 0) << when;
        ExpectForgotten(theApp.m_Sensor[0].Trig, when);
        ExpectForgotten(theApp.m_Dev[kStays].Camera.Param.MoveDetect.Trig, when);
        ExpectForgotten(theApp.m_Excpt[0].Trig, when);
        ExpectForgotten(ConfigOwner().AlarmConfig()->inputs[0].Trig, when);
        if (ConfigOwner().PosSource(2).Used) // the POS sources are loaded by their own module
            EXPECT_EQ(ConfigOwner().PosSource(2).ConnectCamera1, 1u << kStays) << when;
        POS_BASIC stored[16];
        ASSERT_TRUE(g_NvrDatabase.GetNVRPOSBasic(stored));
        EXPECT_EQ(stored[2].ConnectCamera1, 1u << kStays) << when;
    }

    TempDatabase db_;
    LONG mapId = -1;
};

TEST_F(CameraDeleteTest, NoGroupLinkagePosSourceOrMapPointNamesADeletedCamerasSlot) {
    CConfigOwner& o = ConfigOwner();
    ASSERT_EQ(o.DeleteDevice(kGone), ConfigStatus::Ok);
    ExpectNoPlaceNamesTheDeletedCamera("after the delete");

    // A new camera takes the freed slot: nobody chose it, so nothing names it.
    ASSERT_EQ(o.AddCamera(Camera("127.0.0.77", kGone)), ConfigStatus::Ok);
    ASSERT_EQ(theApp.m_Dev[kGone].IsUsed, 1);
    ExpectNoPlaceNamesTheDeletedCamera("after the next add");

    theApp.ResetConfig();
    theApp.LoadConfig();
    ExpectNoPlaceNamesTheDeletedCamera("after loading");
    std::vector<LONG> cameraPoints, inputPoints;
    for (const EMAP_ELEMENT_INFO& e : StoredElements())
        (e.ElementType == 593 ? cameraPoints : inputPoints).push_back(e.LinkObjectLsh);
    EXPECT_EQ(cameraPoints, std::vector<LONG>{kStays});
    EXPECT_EQ(inputPoints, std::vector<LONG>{kGone});
}

// The alarm input and output entry of the device at `address` (each device added without a login
// brings one of each).
std::pair<int, int> AlarmEntriesOf(const char* address) {
    DWORD ip = 0;
    ConvertIPAddress(const_cast<char*>(address), &ip, 1);
    int input = -1, output = -1;
    for (int i = 0; i < MAX_ALARM_INPUTS; ++i)
        if (theApp.m_Sensor[i].HasAdded && !theApp.m_Sensor[i].IsLocal && theApp.m_Sensor[i].DevIP == ip)
            input = i;
    for (int i = 0; i < MAX_ALARM_OUTPUTS; ++i)
        if (theApp.m_Relay[i].HasAdded && !theApp.m_Relay[i].IsLocal && theApp.m_Relay[i].DevIP == ip)
            output = i;
    return {input, output};
}

bool Names(const TrigParam& t, int output) {
    return ((t.RelayOut[output / 32] | t.RelayOutClose[output / 32]) >> (output % 32)) & 1;
}

// A deleted device's alarm input and output: the linkages that switch its output and the e-map's
// point of its input forget them with the delete, so that the next device's input and output, which
// take the freed numbers, are linked to nothing and stand on no map; after a reload too.
TEST_F(CameraDeleteTest, ADeletedDevicesAlarmInputAndOutputAreForgotten) {
    CConfigOwner& o = ConfigOwner();
    const auto [stayIn, stayOut] = AlarmEntriesOf("127.0.0.3");
    const auto [goneIn, goneOut] = AlarmEntriesOf("127.0.51.6");
    ASSERT_GE(stayIn, 0);
    ASSERT_GE(goneOut, 0);
    auto linkBoth = [&](TrigParam& t) {
        t.HandleType |= 0x10;
        t.RelayOut[stayOut / 32] |= 1u << (stayOut % 32);
        t.RelayOut[goneOut / 32] |= 1u << (goneOut % 32);
        t.RelayOutClose[goneOut / 32] |= 1u << (goneOut % 32);
    };
    MoveDetectCfg motion = theApp.m_Dev[kStays].Camera.Param.MoveDetect;
    linkBoth(motion.Trig);
    ASSERT_EQ(o.SetMoveDetect(kStays, motion), ConfigStatus::Ok);
    SensorDeviceRecord input = o.Sensor(0);
    linkBoth(input.Trig);
    ASSERT_EQ(o.SetSensor(0, input), ConfigStatus::Ok);
    ExcptInfoRecord exception = o.Exception(0);
    linkBoth(exception.Trig);
    ASSERT_EQ(o.SetException(0, exception), ConfigStatus::Ok);
    for (int in : {stayIn, goneIn}) {
        EMAP_ELEMENT_INFO point;
        point.MapBelongLsh = mapId;
        std::snprintf(point.ElementName, sizeof point.ElementName, "Door %d", in);
        point.ElementType = 598;
        point.LinkObjectLsh = in;
        ASSERT_EQ(o.AddEmapElement(point), ConfigStatus::Ok);
    }

    auto expectForgotten = [&](const char* when) {
        const auto published = o.AlarmConfig();
        for (const TrigParam* t : std::vector<const TrigParam*>{
                 &theApp.m_Dev[kStays].Camera.Param.MoveDetect.Trig, &theApp.m_Sensor[0].Trig,
                 &theApp.m_Excpt[0].Trig, &published->inputs[0].Trig}) {
            EXPECT_FALSE(Names(*t, goneOut)) << when;
            EXPECT_TRUE(Names(*t, stayOut)) << when;
        }
        std::vector<LONG> doors;
        for (const EMAP_ELEMENT_INFO& e : StoredElements())
            if (e.ElementType == 598)
                doors.push_back(e.LinkObjectLsh);
        EXPECT_EQ(doors, std::vector<LONG>{stayIn}) << when;
    };
    {
        // A refused row of the entries keeps the device, its output and the linkages that name it.
        tavo::test::RefusedWrites refused({"RelayDevice"});
        ASSERT_TRUE(refused.Active());
        EXPECT_EQ(o.DeleteDevice(kGone), ConfigStatus::SaveFailed);
        EXPECT_EQ(theApp.m_Dev[kGone].IsUsed, 1);
        EXPECT_EQ(theApp.m_Relay[goneOut].HasAdded, 1);
        EXPECT_TRUE(Names(theApp.m_Sensor[0].Trig, goneOut));
        EXPECT_EQ(StoredElements().size(), 5u);
    }
    ASSERT_EQ(o.DeleteDevice(kGone), ConfigStatus::Ok);
    EXPECT_EQ(theApp.m_Relay[goneOut].HasAdded, 0);
    expectForgotten("after the delete");

    // The next device takes the freed numbers: nobody linked them.
    ASSERT_EQ(o.AddCamera(Camera("127.0.0.77", kGone)), ConfigStatus::Ok);
    ASSERT_EQ(AlarmEntriesOf("127.0.0.77"), std::make_pair(goneIn, goneOut));
    expectForgotten("after the next add");

    theApp.ResetConfig();
    theApp.LoadConfig();
    expectForgotten("after loading");
}

// The places are cleared in the delete's transaction: a refused group row keeps the camera and
// every place that names it.
TEST_F(CameraDeleteTest, ARefusedCascadeKeepsTheCameraAndEveryPlace) {
    {
        tavo::test::RefusedWrites refused({"GroupItem"});
        ASSERT_TRUE(refused.Active());
        EXPECT_EQ(ConfigOwner().DeleteDevice(kGone), ConfigStatus::SaveFailed);
    }
    EXPECT_EQ(theApp.m_Dev[kGone].IsUsed, 1);
    EXPECT_EQ(theApp.m_PrwGroup[0].Wnd[1], kGone);
    EXPECT_EQ(theApp.m_Sensor[0].Trig.RecordChannel[0], 1u << kStays | 1u << kGone);
    theApp.ResetConfig();
    theApp.LoadConfig();
    EXPECT_EQ(theApp.m_Dev[kGone].IsUsed, 1);
    EXPECT_EQ(theApp.m_PrwGroup[0].Wnd[1], kGone);
    EXPECT_EQ(static_cast<DWORD>(theApp.m_Sensor[0].Trig.PopChan) & 0xFF, static_cast<DWORD>(kGone));
    EXPECT_EQ(theApp.m_Dev[kStays].Camera.Param.MoveDetect.Trig.RecordChannel[0], 1u << kStays | 1u << kGone);
    EXPECT_EQ(StoredElements().size(), 3u);
}

} // namespace
