// The pane button bar: the messages of its toggles, the buttons the user's rights leave enabled,
// and instant playback: one job per request (a replaced job never reports and leaves no file), the
// playback right, unique clip names in the private folder, failure back to live video, and the
// clip player's row.
#include "liveview/widgets/campane.h"
#include "liveview/widgets/liveapp.h"

#include "platform/win32/test_drives.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using tavo::test::Pump;

struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Posted& o) const {
        return message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};

class CRecorder : public CWnd {
public:
    std::vector<Posted> posted;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message >= WM_USER)
            posted.push_back({message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class FakeServices : public CLiveServices {
public:
    BOOL store = TRUE;
    std::set<std::pair<int, int>> rights; // (type, device)
    BOOL card = FALSE;
    std::vector<UINT> boxes;
    HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> extractions{0};
    BOOL extractResult = TRUE;

    ~FakeServices() override { CloseHandle(release); }
    BOOL RecordStoreOpen() override { return store; }
    BOOL UserHasRight(int type, int number) override { return rights.count({type, number}) > 0; }
    BOOL IsCaptureCardDevice(int) override { return card; }
    int MessageBox(UINT textId, UINT) override {
        boxes.push_back(textId);
        return IDNO;
    }
    // Writes a little data, then waits for the test (or the cancel flag).
    BOOL ExtractClip(int, int, int, LPCSTR path, const std::atomic<bool>& cancel) override {
        ++extractions;
        HANDLE file = CreateFile(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD written = 0;
        const BOOL wrote = WriteFile(file, "clip", 4, &written, nullptr);
        CloseHandle(file);
        if (!wrote)
            return FALSE;
        while (!cancel && WaitForSingleObject(release, 5) == WAIT_TIMEOUT) {
        }
        return extractResult;
    }
};

class Bar : public ::testing::Test, public CCamPaneHost {
protected:
    CRecorder pane, video;
    CDlgCamPane bar;
    FakeServices services;
    win32::testing::TempProgramFolder program;
    std::vector<std::string> opened;
    std::vector<std::pair<int, int>> stopped;
    BOOL current = TRUE;
    BOOL port = TRUE;

    CWnd* PaneWnd() override { return &pane; }
    CWnd* VideoWnd() override { return &video; }
    void StopPreview(int device, int channel) override { stopped.emplace_back(device, channel); }
    BOOL IsCurrentPane() override { return current; }
    BOOL OpenClip(LPCSTR path, CDlgCamPane*) override {
        opened.push_back(path);
        return port;
    }

    void SetUp() override {
        program.MapFolder('C');
        LiveApp().m_strClipFolder = "C:\\clips";
        LiveApp().m_pServices = &services;
        ASSERT_TRUE(
            pane.CreateEx(0, nullptr, "pane", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
        ASSERT_TRUE(video.CreateEx(0, nullptr, "video", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        ASSERT_TRUE(bar.Create(IDD_CAMPANE, &pane));
        bar.m_pHost = this;
        bar.m_nDevice = 5;
        bar.m_nChannel = 0;
        services.rights = {{LIVE_RIGHT_RECORD, 5}, {LIVE_RIGHT_PTZ, 5}, {LIVE_RIGHT_PLAYBACK, 5}};
    }
    void TearDown() override {
        SetEvent(services.release);
        bar.DestroyWindow();
        pane.DestroyWindow();
        video.DestroyWindow();
        Pump();
        LiveApp().m_pServices = nullptr;
        LiveApp().m_strClipFolder.Empty();
    }
    void Click(UINT id) { bar.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    std::vector<Posted> Take() {
        Pump();
        std::vector<Posted> out;
        out.swap(pane.posted);
        return out;
    }
    // Waits (bounded) until the bar has handled the report of its job.
    void WaitForReport() {
        EXPECT_TRUE(tavo::test::PumpUntil([&] { return !bar.m_bExtracting; }));
        Pump();
    }
    int ClipFiles() {
        int count = 0;
        WIN32_FIND_DATA found{};
        HANDLE find = FindFirstFile("C:\\clips\\*", &found);
        if (find == INVALID_HANDLE_VALUE)
            return 0;
        do
            count += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
        while (FindNextFile(find, &found));
        FindClose(find);
        return count;
    }
};

TEST(CamPaneNames, ClipSpansAndZeroPaddedNames) {
    struct {
        UINT command;
        int minutes, seconds;
    } spans[] = {{ID_CLIP_1MIN, 1, 0},
                 {ID_CLIP_3MIN, 3, 0},
                 {ID_CLIP_5MIN, 5, 0},
                 {ID_CLIP_8MIN, 8, 0},
                 {ID_CLIP_10MIN, 10, 0},
                 {ID_CLIP_30SEC, 0, 30},
                 {0, 0, 0}};
    for (const auto& s : spans) {
        int m = -1, sec = -1;
        ClipSpanOfCommand(s.command, &m, &sec);
        EXPECT_EQ(m, s.minutes);
        EXPECT_EQ(sec, s.seconds);
    }
    SYSTEMTIME a{2026, 1, 0, 2, 3, 4, 5, 0}, b{2026, 10, 0, 2, 3, 4, 5, 0};
    EXPECT_EQ(ClipFileName(a, 7), "20260102_030405_0007");
    // Without padding "2026102_..." and "2026120_..." ran together; now they cannot.
    EXPECT_NE(ClipFileName(a, 1), ClipFileName(b, 1));
    EXPECT_NE(ClipFileName(a, 1), ClipFileName(a, 2));
}

TEST_F(Bar, TogglesPostTheirStatesAndStopClosesZoomAndPtzFirst) {
    bar.UpdateButtons(TRUE);
    Take();
    Click(IDC_CAMPANE_RECORD);
    Click(IDC_CAMPANE_ZOOM);
    Click(IDC_CAMPANE_PTZ);
    Click(IDC_CAMPANE_SNAPSHOT);
    EXPECT_EQ(Take(), (std::vector<Posted>{{WM_PANE_RECORD, 1, 0},
                                           {WM_PANE_ZOOM, 1, 0},
                                           {WM_PANE_PTZMODE, 1, 0},
                                           {WM_PANE_SNAPSHOT, 0, 0}}));
    Click(IDC_CAMPANE_STOP);
    EXPECT_EQ(Take(),
              (std::vector<Posted>{{WM_PANE_ZOOM, 0, 0}, {WM_PANE_PTZMODE, 0, 0}, {WM_PANE_STOP, 0, 0}}));
    EXPECT_EQ(bar.m_bRecording, 0);
    // Losing the PTZ right while in PTZ mode leaves it.
    Click(IDC_CAMPANE_PTZ);
    Take();
    bar.ApplyRights(FALSE);
    EXPECT_EQ(Take(), (std::vector<Posted>{{WM_PANE_PTZMODE, 0, 0}}));
    // The record store closed: no recording, the user is told (no disk right: notice 4420).
    services.store = FALSE;
    Click(IDC_CAMPANE_RECORD);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(services.boxes, std::vector<UINT>{4420});
}

TEST_F(Bar, RightsDecideTheEnabledButtons) {
    struct {
        std::set<std::pair<int, int>> rights;
        BOOL card;
        BOOL record, ptz, clip, zoom;
    } cases[] = {
        {{{LIVE_RIGHT_RECORD, 5}, {LIVE_RIGHT_PTZ, 5}, {LIVE_RIGHT_PLAYBACK, 5}},
         FALSE,
         TRUE,
         TRUE,
         TRUE,
         TRUE},
        // The instant playback button stays enabled without the right: its click says why.
        {{}, FALSE, FALSE, FALSE, TRUE, TRUE},
        {{{LIVE_RIGHT_RECORD, 6}, {LIVE_RIGHT_PLAYBACK, 4}}, FALSE, FALSE, FALSE, TRUE, TRUE}, // other
                                                                                               // cameras
        {{{LIVE_RIGHT_RECORD, 5}}, TRUE, TRUE, FALSE, TRUE, FALSE},
    };
    for (const auto& c : cases) {
        services.rights = c.rights;
        services.card = c.card;
        bar.UpdateButtons(TRUE);
        EXPECT_EQ(bar.Button(IDC_CAMPANE_RECORD).IsWindowEnabled(), c.record);
        EXPECT_EQ(bar.Button(IDC_CAMPANE_SNAPSHOT).IsWindowEnabled(), c.record);
        EXPECT_EQ(bar.Button(IDC_CAMPANE_PTZ).IsWindowEnabled(), c.ptz);
        EXPECT_EQ(bar.Button(IDC_CAMPANE_CLIP).IsWindowEnabled(), c.clip);
        EXPECT_EQ(bar.Button(IDC_CAMPANE_ZOOM).IsWindowEnabled(), c.zoom);
        EXPECT_TRUE(bar.Button(IDC_CAMPANE_STOP).IsWindowEnabled());
    }
    bar.UpdateButtons(FALSE);
    EXPECT_FALSE(bar.Button(IDC_CAMPANE_STOP).IsWindowEnabled());
}

TEST_F(Bar, ASecondRequestReplacesTheFirstWhichNeverReports) {
    bar.StartClip(0, 30);
    ASSERT_TRUE(bar.m_job);
    const unsigned first = bar.m_job->sequence;
    EXPECT_EQ(stopped, (std::vector<std::pair<int, int>>{{5, 0}}));
    EXPECT_FALSE(bar.IsWindowVisible());
    ASSERT_TRUE(tavo::test::WaitFor([&] { return services.extractions >= 1; }));
    bar.StartClip(1, 0); // the first job is cancelled and ends without a report
    ASSERT_TRUE(bar.m_job);
    EXPECT_NE(bar.m_job->sequence, first);
    SetEvent(services.release);
    WaitForReport();
    ASSERT_EQ(opened.size(), 1u); // only the second job's clip
    EXPECT_EQ(opened[0].rfind("C:\\clips\\", 0), 0u);
    EXPECT_EQ(ClipFiles(), 1); // the first job's file is gone
    EXPECT_EQ(bar.m_strClipFile, CString(opened[0].c_str()));
    EXPECT_TRUE(bar.m_bPlayRow);
    EXPECT_TRUE(bar.Button(IDC_CLIP_PLAY).IsWindowVisible());
    EXPECT_FALSE(bar.Button(IDC_CAMPANE_STOP).IsWindowVisible());
    const auto messages = Take();
    EXPECT_NE(std::find(messages.begin(), messages.end(), Posted{WM_PANE_PLAYCLIP, 1, 0}), messages.end());
    // The searching text was shown and hidden on the video window.
    ASSERT_GE(video.posted.size(), 2u);
    EXPECT_EQ(video.posted.front(), (Posted{WM_CLIP_STATE, 1, 0}));
    EXPECT_EQ(video.posted.back(), (Posted{WM_CLIP_STATE, 0, 0}));
}

TEST_F(Bar, NoPlaybackRightNoExtraction) {
    services.rights.erase({LIVE_RIGHT_PLAYBACK, 5});
    // The button (whose picture has no disabled look) answers with the reason, before any menu.
    bar.UpdateButtons(TRUE);
    EXPECT_TRUE(bar.Button(IDC_CAMPANE_CLIP).IsWindowEnabled());
    Click(IDC_CAMPANE_CLIP);
    EXPECT_EQ(services.boxes, std::vector<UINT>{5315});
    services.boxes.clear();
    bar.StartClip(3, 0);
    EXPECT_FALSE(bar.m_job);
    EXPECT_TRUE(stopped.empty());
    EXPECT_EQ(services.extractions.load(), 0);
    EXPECT_EQ(services.boxes, std::vector<UINT>{5315}); // the operator is told why
}

// Another user logged in who may not play the camera back: a clip being prepared or playing ends,
// back to live video when that user may watch it, otherwise with the pane left empty.
TEST_F(Bar, AnEndedClipGoesBackToLiveOrLeavesThePaneEmpty) {
    struct Case {
        bool playing; // the clip plays (else it is still being prepared)
        BOOL toLive;
        Posted back;
    } const cases[] = {{true, TRUE, {WM_CLIP_LIVE, 5, 0}},
                       {true, FALSE, {WM_CLIP_LIVE, WPARAM(-1), LPARAM(-1)}},
                       {false, FALSE, {WM_CLIP_LIVE, WPARAM(-1), LPARAM(-1)}}};
    for (const Case& c : cases) {
        if (c.playing)
            SetEvent(services.release);
        else
            ResetEvent(services.release);
        bar.StartClip(0, 30);
        if (c.playing) {
            WaitForReport();
            ASSERT_TRUE(bar.m_bPlayRow);
        } else {
            ASSERT_TRUE(tavo::test::WaitFor([&] { return services.extractions >= 1; }));
        }
        Take();
        video.posted.clear();
        bar.EndClip(c.toLive);
        EXPECT_FALSE(bar.m_bExtracting) << c.playing << c.toLive;
        EXPECT_FALSE(bar.m_job);
        EXPECT_FALSE(bar.m_bPlayRow);
        EXPECT_EQ(bar.m_nDevice, 5); // the bar still names its pane's camera
        const auto messages = Take();
        EXPECT_NE(std::find(messages.begin(), messages.end(), c.back), messages.end())
            << c.playing << c.toLive;
        if (!c.playing) { // the searching text is gone
            Pump();
            ASSERT_FALSE(video.posted.empty());
            EXPECT_EQ(video.posted.back(), (Posted{WM_CLIP_STATE, 0, 0}));
        }
    }
}

TEST_F(Bar, AFailedExtractionReturnsToLiveVideo) {
    services.extractResult = FALSE;
    SetEvent(services.release);
    bar.StartClip(0, 30);
    WaitForReport();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(ClipFiles(), 0);
    const auto messages = Take();
    EXPECT_NE(std::find(messages.begin(), messages.end(), Posted{WM_CLIP_LIVE, 5, 0}), messages.end());
    EXPECT_EQ(services.boxes, std::vector<UINT>{1770});
    // No file port: the clip is deleted and live video comes back.
    services.extractResult = TRUE;
    port = FALSE;
    bar.StartClip(0, 30);
    WaitForReport();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(ClipFiles(), 0);
    EXPECT_FALSE(bar.m_bPlayRow);
}

TEST_F(Bar, ThePlayerRow) {
    SetEvent(services.release);
    bar.StartClip(0, 30);
    WaitForReport();
    ASSERT_TRUE(bar.m_bPlaying);
    Take();
    Click(IDC_CLIP_PAUSE);
    Click(IDC_CLIP_PAUSE); // already paused: nothing
    Click(IDC_CLIP_PLAY);
    Click(IDC_CLIP_FORWARD);
    Click(IDC_CLIP_BACK);
    Click(IDC_CLIP_LOOP);
    Click(IDC_CLIP_LIVE);
    EXPECT_EQ(Take(), (std::vector<Posted>{{WM_CLIP_PAUSE, 0, 0},
                                           {WM_CLIP_RESUME, 0, 0},
                                           {WM_CLIP_STEP_FORWARD, 0, 0},
                                           {WM_CLIP_STEP_BACK, 0, 0},
                                           {WM_CLIP_LOOP, 1, 0},
                                           {WM_CLIP_LIVE, 5, 0}}));
    EXPECT_FALSE(bar.m_bPlaying || bar.m_bPaused || bar.m_bStepping || bar.m_bLoop || bar.m_bPlayRow);
    EXPECT_TRUE(bar.Button(IDC_CAMPANE_STOP).IsWindowVisible());
    // The end of a clip the user has left already changes nothing.
    bar.SendMessage(WM_BAR_CLIPEND, 0, 0);
    EXPECT_TRUE(Take().empty());
}

} // namespace
