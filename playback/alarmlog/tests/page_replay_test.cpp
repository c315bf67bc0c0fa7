// The alarm-log panel in the playback page over a store of generated recordings and a database with
// the alarm log: a row replays its linked cameras from 4 s before the alarm, and the alarm shows on
// the mode panel's board when the play time reaches it.
#include "playback/alarmlog/log_play.h"
#include "tests/support/playback_page_env.h"
#include "tests/support/store_fixture.h"

#include "db/database.h"
#include "db/pool.h"

#include <array>
#include <cstdio>

namespace {

using namespace pagetest;
using namespace store_fixture;

Store& FourCameras() {
    static Store store([] {
        Options o;
        o.cameras = 4;
        o.seconds = 60;
        o.midnight = false;
        return o;
    }());
    return store;
}

class PageReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FourCameras().ready);
        const std::string db = FourCameras().home.Path() + "/sys.mdb";
        std::string error;
        ASSERT_TRUE(CreateDatabase(db, DbPassword(), &error)) << error;
        ASSERT_EQ(DbInitCom(db), 1);
        ASSERT_EQ(DbPool::Open(), 1) << DbPool::LastError();
        // Motion on camera 0 at T0 + 30 s recorded cameras 1 and 3.
        SysLogRecord alarm;
        alarm.LogTime = alarmlog::StoredTimeOf(T0() + 30);
        alarm.MajorLogType = 1;
        alarm.SubLogType = 3;
        alarm.DeviceID = 0;
        alarm.LinkRecCamera = 0xA;
        ASSERT_EQ(g_NvrDatabase.WriteSysLog(alarm), 1);

        ASSERT_TRUE(top.CreateTop());
        PbHost() = PlaybackWidgetHost();
        for (int slot = 0; slot < 4; ++slot) {
            PbHost().m_bSlotUsed[slot] = TRUE;
            PbHost().m_PlaybackRights[slot] = TRUE;
            PbHost().m_strCameraName[slot].Format("Camera %d", slot + 1);
        }
        sources = std::make_unique<CPlaybackDataMag>();
        PbCameraInfo* all = nullptr;
        FourCameras().sources.PbDataMag_GetAllCamera(&all);
        sources->PbDataMag_AddCamera(all);
        PbFreeList(all);
        mag.SetReader(FourCameras().reader.get());
        page = std::make_unique<CPlaybackDlg>(&mag, sources.get());
        page->m_pReader = FourCameras().reader.get();
        ASSERT_TRUE(page->Create(&top));
        page->MoveWindow(0, 0, 1280, 800);
        page->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        if (page && page->m_hWnd)
            page->DestroyWindow();
        page.reset();
        top.DestroyWindow();
        PbHost() = PlaybackWidgetHost();
        DbPool::Shutdown();
        std::remove((FourCameras().home.Path() + "/sys.mdb").c_str());
    }

    CTopWnd top;
    CPlaybackMag mag;
    std::unique_ptr<CPlaybackDataMag> sources;
    std::unique_ptr<CPlaybackDlg> page;
};

} // namespace

TEST_F(PageReplayTest, ARowReplaysItsCamerasFromFourSecondsBefore) {
    auto* modes = dynamic_cast<CPlayback_TypeCtrlWnd*>(page->m_pModePanel);
    ASSERT_NE(modes, nullptr);
    // A search that fills windows enables backup, intelligent and segmented search.
    EXPECT_FALSE(modes->Button(IDC_MODE_INTELLI).IsWindowEnabled());
    RecordSearchInfo& info = page->m_SearchDlg.m_info;
    info = RecordSearchInfo();
    info.start = static_cast<PbTime>(T0());
    info.end = static_cast<PbTime>(T0() + 60);
    info.recordTypes = 0xFF;
    info.channels[0].selected = 1;
    info.channels[0].cameraId = 0;
    page->SendMessage(WM_PB_SEARCH, 0, 0);
    Pump();
    for (UINT id : {IDC_MODE_BACKUP, IDC_MODE_INTELLI, IDC_MODE_DIVIDE})
        EXPECT_TRUE(modes->Button(id).IsWindowEnabled()) << id;
    // The search read the alarm log of its camera for the alarm text.
    EXPECT_EQ(modes->AlarmText().Count(), 1);
    modes->OnButton(IDC_MODE_ALARM_LOG);
    CDlgLogPlay& log = modes->LogPanel();
    ASSERT_TRUE(log.IsWindowVisible());
    log.SetSpan(playback::Midnight(playback::DateOf(T0())), 0, 86399);
    ASSERT_TRUE(log.Search());
    ASSERT_TRUE(log.WaitFill(30000));
    ASSERT_EQ(log.m_list.GetItemCount(), 1);
    EXPECT_EQ(std::string(log.m_list.GetItemText(0, 3)), "Camera 2/Camera 4");

    ASSERT_TRUE(log.PlayRow(0));
    Pump();
    EXPECT_EQ(page->m_nLogPlayTime, T0() + 26);
    // The two linked cameras play in the first two windows, from the page's lead before that time.
    ASSERT_TRUE(mag.HasWindow(0));
    ASSERT_TRUE(mag.HasWindow(1));
    EXPECT_FALSE(mag.HasWindow(2));
    ULONGLONG devices = 0;
    mag.GetDeviceMask(&devices);
    EXPECT_EQ(devices, 0xAu);
    EXPECT_TRUE(mag.IsPlaying());

    // The alarm shows on the board once the play time reaches it.
    modes->ReadAlarmLog(
        std::array<LONG, 16>{0, 1, 2, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}.data(), T0(),
        T0() + 60);
    page->m_nCurTime = T0() + 29;
    page->SendMessage(WM_TIMER, 1002, 0);
    EXPECT_TRUE(modes->BoardText().IsEmpty());
    page->m_nCurTime = T0() + 30;
    page->SendMessage(WM_TIMER, 1002, 0);
    EXPECT_NE(std::string(modes->BoardText()).find("Camera 2/Camera 4"), std::string::npos);
    // A stop empties it.
    page->StopAll();
    EXPECT_TRUE(modes->BoardText().IsEmpty());
}

// The alarm-log rows the last user found do not stay for the next one: another login empties the list.
TEST_F(PageReplayTest, AnotherLoginEmptiesTheAlarmLogList) {
    auto* modes = dynamic_cast<CPlayback_TypeCtrlWnd*>(page->m_pModePanel);
    ASSERT_NE(modes, nullptr);
    modes->OnButton(IDC_MODE_ALARM_LOG);
    CDlgLogPlay& log = modes->LogPanel();
    log.SetSpan(playback::Midnight(playback::DateOf(T0())), 0, 86399);
    ASSERT_TRUE(log.Search());
    ASSERT_TRUE(log.WaitFill(30000));
    ASSERT_EQ(log.m_list.GetItemCount(), 1);
    page->ApplyPlaybackRights();
    EXPECT_EQ(log.m_list.GetItemCount(), 0);
    EXPECT_FALSE(log.IsWindowVisible());
}
