#include "fixture.h"

#include "controls/replayo/replayo.h"
#include "controls/shared/ui/volume_popup.h"

#include "platform/gui/user.h"
#include "tests/support/pump.h"

#include "platform/win32/win32.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace ctl::testing {
namespace {

std::string RecordText(int type, int files, int firstIndex) {
    std::string t = "<?xml version=\"1.0\"?>\r\n<SearchRemoteRecordFile>\r\n";
    for (int f = 0; f < files; ++f) {
        const std::string n = std::to_string(firstIndex + f);
        t += "<File>\r\n<Index>" + n + "</Index>\r\n<FileType>" + std::to_string(type) +
             "</FileType>\r\n<FileName>ch01_" + n + "</FileName>\r\n<StartTime>2009-02-28 0" +
             std::to_string(f) + ":00:00</StartTime>\r\n<StopTime>2009-02-28 0" + std::to_string(f) +
             ":30:00</StopTime>\r\n<FileSize>1024</FileSize>\r\n</File>\r\n";
    }
    return t + "<FileAmount>" + std::to_string(files) + "</FileAmount>\r\n</SearchRemoteRecordFile>\r\n";
}

class ReplayoTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        Type90();
        c = Create("REPLAYO.ReplayoCtrl.1");
        ASSERT_TRUE(c);
        replay = static_cast<CReplayoCtrl*>(c.get());
        ASSERT_EQ(Call(*c, "Login", {T("10.0.0.7"), I(8000), T("admin"), T("12345")}).i, 0);
    }
    std::vector<Variant> Query(int host, bool byCard = false, std::string card = "") {
        return {I(host), T("2009-02-28 00:00:00"), T("2009-03-01 00:00:00"), B(false), B(byCard), T(card)};
    }
    HostedControl c;
    CReplayoCtrl* replay = nullptr;
};

// A Replayo control logged in, its panel in a 640 x 480 host window.
class ReplayoPanelTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        OpenHost(640, 480);
        Type90();
        c = Create("REPLAYO.ReplayoCtrl.1");
        ASSERT_TRUE(c);
        replay = static_cast<CReplayoCtrl*>(c.get());
        ASSERT_TRUE(replay->PlayWindow());
        ASSERT_EQ(Call(*c, "Login", {T("10.0.0.7"), I(8000), T("admin"), T("12345")}).i, 0);
        panel = ::GetParent(static_cast<HWND>(replay->PlayWindow()));
    }
    void Press(int id) { ::SendMessage(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    HostedControl c;
    CReplayoCtrl* replay = nullptr;
    HWND panel = nullptr;
};

TEST(Merge, NoneOneAndSeveralResults) {
    int total = -1;
    EXPECT_EQ(MergeSearchResults({"", "", ""}, total), "");
    EXPECT_EQ(MergeSearchResults({"null", "null"}, total), "");
    EXPECT_EQ(total, 0);
    const std::string one = RecordText(3, 2, 1);
    EXPECT_EQ(MergeSearchResults({"null", "", one, "null"}, total), one);
    EXPECT_EQ(total, 2);

    const std::string merged = MergeSearchResults(
        {RecordText(1, 1, 1), "null", RecordText(2, 2, 1), "", RecordText(4, 3, 1)}, total);
    EXPECT_EQ(total, 6);
    ctl::MarkupDocument doc;
    ASSERT_TRUE(doc.Load(merged.c_str()));
    ASSERT_TRUE(doc.FindElement("SearchRemoteRecordFile"));
    ASSERT_TRUE(doc.EnterElement());
    std::string types;
    while (doc.FindElement("File")) {
        doc.EnterElement();
        ASSERT_TRUE(doc.FindElement("Index") && doc.FindElement("FileType"));
        types += doc.ElementText();
        ASSERT_TRUE(doc.FindElement("FileName") && doc.FindElement("StartTime") &&
                    doc.FindElement("StopTime") && doc.FindElement("FileSize"));
        doc.LeaveElement();
    }
    EXPECT_EQ(types, "122444");
    ASSERT_TRUE(doc.FindElement("FileAmount"));
    EXPECT_EQ(doc.ElementText(), "6");
}

// With a host window the panel's buttons play, pause, resume, change the speed, step and stop.
TEST_F(ReplayoPanelTest, Buttons) {
    Press(215); // nothing was searched: nothing plays
    EXPECT_FALSE(replay->Playing());
    device.recordAnswers[2] = RecordText(2, 2, 1);
    ASSERT_NE(Call(*c, "SearchRecordFile",
                   {I(0), T("2009-02-28 00:00:00"), T("2009-03-01 00:00:00"), B(false), B(false), T("")})
                  .s,
              "");
    Call(*c, "SetPlayBackTime", {T("2009-02-28 00:00:00"), T("2009-02-28 01:00:00")});
    Press(215);
    EXPECT_TRUE(replay->Playing());
    EXPECT_EQ(device.Calls("PlayBackByTime").size(), 1u);
    Press(215);
    EXPECT_TRUE(replay->Paused());
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(panel, 218))); // no speed change while paused
    Press(215);
    EXPECT_FALSE(replay->Paused());
    Press(218);
    Press(218);
    Press(217);
    EXPECT_EQ(replay->SpeedLevel(), 6);
    Press(219);
    EXPECT_EQ(replay->SpeedLevel(), 0);
    Press(215); // back to normal play
    EXPECT_EQ(replay->SpeedLevel(), 5);
    EXPECT_EQ(
        device.Calls("PlayBackControl"),
        (std::vector<std::string>{"PlayBackControl(3,0)", "PlayBackControl(4,0)", "PlayBackControl(5,0)",
                                  "PlayBackControl(5,0)", "PlayBackControl(6,0)", "PlayBackControl(8,0)",
                                  "PlayBackControl(7,0)"}));
    // Every paint of the panel has the play window show its last picture again.
    const std::size_t refreshed = device.Calls("RefreshPlay").size();
    ::RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_GT(device.Calls("RefreshPlay").size(), refreshed);
    tavo::test::Pump();
    gui::SaveWindowPng(host.m_hWnd, (::testing::TempDir() + "replayo_panel.png").c_str());
    // Full screen: the panel leaves the page for the whole monitor, and comes back to its place.
    CRect desktop, r;
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    Press(209);
    EXPECT_EQ(::GetParent(panel), nullptr);
    ::GetWindowRect(panel, &r);
    EXPECT_EQ(r, desktop);
    EXPECT_TRUE(replay->Playing()); // play goes on
    Press(209);
    EXPECT_EQ(::GetParent(panel), host.m_hWnd);
    ::GetWindowRect(panel, &r);
    EXPECT_EQ(r, CRect(0, 0, 640, 480));
    ::GetWindowRect(static_cast<HWND>(replay->PlayWindow()), &r);
    EXPECT_EQ(r, CRect(0, 30, 640, 446));
    Press(216);
    EXPECT_FALSE(replay->Playing());
    EXPECT_EQ(replay->SpeedLevel(), -1);
}

// Over each of its buttons the panel shows its own hand (cursor 236 of the module, hot spot on the
// finger tip); over the play window and the panel itself the pointer stays as it was.
TEST_F(ReplayoPanelTest, HandPointerOverTheButtonsOnly) {
    const HCURSOR hand = static_cast<HCURSOR>(CReplayoCtrl::HandCursor());
    ASSERT_NE(hand, nullptr);
    ICONINFO info = {};
    ASSERT_TRUE(::GetIconInfo(hand, &info));
    EXPECT_EQ(info.xHotspot, 9u);
    EXPECT_EQ(info.yHotspot, 1u);
    ::DeleteObject(info.hbmMask);
    ::DeleteObject(info.hbmColor);
    const HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW);
    auto pointer = [&](HWND w) {
        ::SetCursor(arrow);
        ::SendMessage(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return ::GetCursor();
    };
    for (int id : {209, 215, 216, 217, 218, 219, 220, 221, 222, 223}) {
        const HWND button = ::GetDlgItem(panel, id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(pointer(button), hand) << id;
    }
    EXPECT_EQ(pointer(panel), arrow);
    EXPECT_EQ(pointer(static_cast<HWND>(replay->PlayWindow())), arrow);
}

// A start the page chooses is where the next play starts, though the play timer ticks between the
// page's two calls (a busy machine spaces them); a play stopped and started again from the panel
// resumes where it was.
TEST_F(ReplayoPanelTest, PlaysFromTheChosenStartAndResumesWhereThePlayWas) {
    const auto tick = [&](const char* shown) {
        device.playTime = shown;
        ::SendMessage(panel, WM_TIMER, 2, 0);
    };
    device.recordAnswers[2] = RecordText(2, 2, 1);
    ASSERT_NE(Call(*c, "SearchRecordFile",
                   {I(0), T("2009-02-28 00:00:00"), T("2009-03-01 00:00:00"), B(false), B(false), T("")})
                  .s,
              "");
    Call(*c, "SetPlayBackTime", {T("2009-02-28 00:00:00"), T("2009-02-28 23:59:59")});
    ASSERT_TRUE(Call(*c, "PlayBackStart").i);
    tick("2009-02-28 00:20:00");
    Call(*c, "SetPlayBackTime", {T("2009-02-28 10:00:00"), T("2009-02-28 23:59:59")});
    tick("2009-02-28 00:20:01");
    ASSERT_TRUE(Call(*c, "PlayBackStart").i);
    tick("2009-02-28 10:05:00");
    Press(216); // stop
    Press(215); // play
    EXPECT_EQ(device.Calls("PlayBackByTime"),
              (std::vector<std::string>{"PlayBackByTime(0,2009-02-28 00:00:00,2009-02-28 23:59:59)",
                                        "PlayBackByTime(0,2009-02-28 10:00:00,2009-02-28 23:59:59)",
                                        "PlayBackByTime(0,2009-02-28 10:05:00,2009-02-28 23:59:59)"}));
}

// While playing: capture into the picture folder, a clip cut into parts at the size limit, sound on
// and off, the volume pop-up; stopping ends the clip first.
TEST_F(ReplayoPanelTest, CaptureClipSoundAndVolume) {
    Press(220);
    Press(221);
    Press(222);
    EXPECT_TRUE(device.Calls("CapturePicture").empty()); // nothing plays yet
    EXPECT_TRUE(device.Calls("PlayBackControl").empty());
    device.recordAnswers[2] = RecordText(2, 2, 1);
    Call(*c, "SearchRecordFile",
         {I(0), T("2009-02-28 00:00:00"), T("2009-03-01 00:00:00"), B(false), B(false), T("")});
    Call(*c, "SetPlayBackTime", {T("2009-02-28 00:00:00"), T("2009-02-28 01:00:00")});
    Press(215);
    ASSERT_TRUE(replay->Playing());
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(panel, 220)));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(panel, 223))); // no volume while the sound is off

    Press(220);
    EXPECT_EQ(device.Calls("CapturePicture"),
              (std::vector<std::string>{"CapturePicture(C:\\OCXPlaybackPicFiles,1)"}));
    EXPECT_EQ(savedTo, (std::vector<std::string>{"C:\\OCXPlaybackPicFiles"})); // the user is told where

    // Clip paths: cancelled, 101 characters, a drive without room, then one that is written.
    saveAs = "";
    Press(221);
    saveAs = "C:\\" + std::string(94, 'a') + ".mp4";
    ASSERT_EQ(saveAs.size(), 101u);
    Press(221);
    saveAs = "D:\\clip.mp4";
    Press(221);
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Warning: Path too long", "Warning: Not enough free disk space"}));
    EXPECT_TRUE(device.Calls("SaveFile").empty());
    saveAs = "C:\\clips\\Savefile.mp4";
    Press(221);
    ASSERT_TRUE(replay->Saving());
    std::filesystem::create_directories(roomy + "/clips");
    const std::string file = roomy + "/clips/Savefile.mp4";
    { std::ofstream(file).put('x'); }
    std::filesystem::resize_file(file, replay->RecordSizeLimit() - 1);
    replay->ClipTick();
    EXPECT_EQ(replay->ClipFile(), saveAs);
    std::filesystem::resize_file(file, replay->RecordSizeLimit()); // exactly the limit: the next part
    replay->ClipTick();
    EXPECT_EQ(replay->ClipFile(), "C:\\clips\\Savefile_part2.mp4");
    EXPECT_TRUE(replay->Saving());
    EXPECT_EQ(device.Calls("SaveFile"),
              (std::vector<std::string>{"SaveFile(C:\\clips\\Savefile.mp4)",
                                        "SaveFile(C:\\clips\\Savefile_part2.mp4)"}));
    EXPECT_EQ(device.Calls("StopSaveFile").size(), 1u);
    Press(221); // stops saving
    EXPECT_FALSE(replay->Saving());

    // Sound on, the volume pop-up over its button: opening sends the volume, a release sets it.
    Press(222);
    EXPECT_TRUE(replay->SoundOn());
    EXPECT_EQ(replay->Volume(), 65535);
    Press(223);
    const HWND popup = static_cast<HWND>(replay->VolumeWindow());
    ASSERT_TRUE(popup);
    CRect button, box;
    ::GetWindowRect(::GetDlgItem(panel, 223), &button);
    ::GetWindowRect(popup, &box);
    EXPECT_EQ(box, CRect(button.right - 20, button.top - 92, button.right, button.top));
    const HWND slider = ::GetDlgItem(popup, CDlgVolumeSlider::kSliderId);
    EXPECT_EQ(::SendMessage(slider, TBM_GETPOS, 0, 0), 0);
    ::SendMessage(slider, TBM_SETPOS, TRUE, 65535 - 1000);
    ::SendMessage(popup, WM_VSCROLL, TB_ENDTRACK, reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(replay->Volume(), 1000);
    EXPECT_FALSE(replay->VolumeWindow());
    // Ten ticks with the cursor away close it.
    Press(223);
    ASSERT_TRUE(replay->VolumeWindow());
    gui::InjectMouseMove(5, 5);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(replay->VolumeWindow()) << i;
        ::SendMessage(static_cast<HWND>(replay->VolumeWindow()), WM_TIMER, 1, 0);
    }
    EXPECT_FALSE(replay->VolumeWindow());
    Press(222);
    EXPECT_FALSE(replay->SoundOn());
    EXPECT_EQ(device.Calls("PlayBackControl(9").size() + device.Calls("PlayBackControl(10").size(), 2u);
    EXPECT_EQ(device.Calls("PlayBackControl(11"),
              (std::vector<std::string>{"PlayBackControl(11,65535)", "PlayBackControl(11,1000)",
                                        "PlayBackControl(11,1000)"}));

    // Stopping while a clip is written ends the clip before the playback.
    Press(221);
    ASSERT_TRUE(replay->Saving());
    const std::size_t before = device.calls.size();
    Press(216);
    EXPECT_FALSE(replay->Playing());
    const std::vector<std::string> after(device.calls.begin() + static_cast<long>(before),
                                         device.calls.end());
    EXPECT_EQ(after,
              (std::vector<std::string>{"PlayBackControl(20,0)", "StopSaveFile()", "DetachPlayBack()"}));
    tavo::test::Pump();
}

// While a clip is saved the panel's timers keep their pace: the play time goes on reaching the page
// (the play timer also writes what was shown into the clip) and the clip button blinks.
TEST_F(ReplayoPanelTest, PlayTimerAndBlinkGoOnWhileAClipIsSaved) {
    device.recordAnswers[2] = RecordText(2, 2, 1);
    Call(*c, "SearchRecordFile",
         {I(0), T("2009-02-28 00:00:00"), T("2009-03-01 00:00:00"), B(false), B(false), T("")});
    Call(*c, "SetPlayBackTime", {T("2009-02-28 00:00:00"), T("2009-02-28 01:00:00")});
    device.playTime = "2009-02-28 00:00:05";
    Press(215);
    ASSERT_TRUE(replay->Playing());
    saveAs = "C:\\clips\\Savefile.mp4";
    Press(221);
    ASSERT_TRUE(replay->Saving());
    sink.events.clear();
    const HWND clip = ::GetDlgItem(panel, 221);
    const auto look = [&] { // the clip button's picture, as a checksum of its pixels
        ::UpdateWindow(clip);
        CClientDC dc(CWnd::FromHandle(clip));
        std::uint64_t sum = 0;
        for (int y = 0; y < 34; ++y)
            for (int x = 0; x < 29; ++x)
                sum = sum * 31 + dc.GetPixel(x, y);
        return sum;
    };
    const std::uint64_t first = look();
    bool blinked = false;
    EXPECT_TRUE(tavo::test::PumpUntil(
        [&] {
            blinked = blinked || look() != first;
            return blinked && sink.Of(3).size() >= 2;
        },
        std::chrono::seconds(20)))
        << sink.Of(3).size() << " play times, blinked " << blinked;
    Press(221);
    EXPECT_FALSE(replay->Saving());
}

TEST(PartFiles, PartGoesBeforeTheFileNamesExtensionOnly) {
    EXPECT_EQ(PartFileName("C:\\clips\\Savefile.mp4", 2), "C:\\clips\\Savefile_part2.mp4");
    EXPECT_EQ(PartFileName("C:\\my.clips\\Savefile", 3), "C:\\my.clips\\Savefile_part3");
    EXPECT_EQ(PartFileName("C:\\my.clips\\a.b.mp4", 4), "C:\\my.clips\\a.b_part4.mp4");
}

TEST_F(ReplayoTest, SearchesMergeTypesAndTellNoFilesFromNoAnswer) {
    EXPECT_EQ(Call(*c, "SearchRecordFile", Query(5)).s, ""); // every query unanswered
    EXPECT_EQ(device.Calls("FindRecordFiles(36,").size(), 7u);
    EXPECT_TRUE(messages.empty());             // unanswered is not refused
    EXPECT_FALSE(Call(*c, "PlayBackStart").i); // before a search with files: nothing plays
    EXPECT_TRUE(device.Calls("PlayBackByTime").empty());
    for (int type = 1; type <= 8; ++type)
        device.recordAnswers[type] = "null";
    EXPECT_EQ(Call(*c, "SearchRecordFile", Query(5)).s, "null");
    device.recordAnswers[2] = RecordText(2, 2, 1);
    EXPECT_EQ(Call(*c, "SearchRecordFile", Query(0)).s, RecordText(2, 2, 1));
    EXPECT_EQ(Call(*c, "GetRecordFileAmount").i, 2);
    EXPECT_EQ(Call(*c, "SearchRecordFile", Query(0, true, "")).s, "");
    device.lastError = 0;
    EXPECT_EQ(Call(*c, "SearchRecordFile", Query(7)).s, ""); // outside 0..total-1 (6 channels)
    EXPECT_EQ(Call(*c, "GetError").i, 3) << "the page would not say why";
    EXPECT_EQ(Call(*c, "GetAllDownloadFile", Query(0, true, "")).s, "");

    EXPECT_TRUE(Call(*c, "SetPlayBackTime", {T("2009-02-28 00:00:00"), T("2009-02-28 01:00:00")}).i);
    EXPECT_TRUE(Call(*c, "PlayBackStart").i);
    EXPECT_EQ(device.Calls("PlayBackByTime"),
              (std::vector<std::string>{"PlayBackByTime(0,2009-02-28 00:00:00,2009-02-28 01:00:00)"}));
    EXPECT_TRUE(Call(*c, "GetPlayBackStatic").i);
    EXPECT_EQ(replay->SpeedLevel(), 5);
}

// A time chosen while a recording plays starts there at once: the play that was running is let go of
// and ends on its own (here it is held from ending), and the page's next calls do not wait for it
// either. Logging out waits until it has ended.
TEST_F(ReplayoTest, ASeekWhilePlayingDoesNotWaitForThePlayingStreamToEnd) {
    device.recordAnswers[2] = RecordText(2, 2, 1);
    ASSERT_NE(Call(*c, "SearchRecordFile", Query(0)).s, "");
    Call(*c, "SetPlayBackTime", {T("2009-02-28 00:00:00"), T("2009-02-28 23:59:59")});
    ASSERT_TRUE(Call(*c, "PlayBackStart").i);
    {
        std::lock_guard lk(device.lock);
        device.holdStreams = true;
    }
    std::future<bool> seek;
    struct Release { // before the seek is waited for, whatever the outcome
        FakeDevice& device;
        ~Release() { device.ReleaseStreams(); }
    } release{device};
    seek = std::async(std::launch::async, [&] {
        Call(*c, "SetPlayBackTime", {T("2009-02-28 10:00:00"), T("2009-02-28 23:59:59")});
        return Call(*c, "PlayBackStart").i && Call(*c, "GetPlayBackStatic").i;
    });
    // Only a seek that waits for the held stream runs into this bound.
    ASSERT_EQ(seek.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the seek waits for the stream that played before";
    EXPECT_TRUE(seek.get());
    EXPECT_EQ(device.Calls("PlayBackByTime").back(),
              "PlayBackByTime(0,2009-02-28 10:00:00,2009-02-28 23:59:59)");
    EXPECT_EQ(device.Calls("DetachPlayBack").size(), 1u);
    const auto ended = [&] {
        std::lock_guard lk(device.lock);
        return device.streamsEnded;
    };
    EXPECT_EQ(ended(), 0);
    device.ReleaseStreams();
    EXPECT_TRUE(Call(*c, "Logout").i);
    EXPECT_EQ(ended(), 2); // the one let go of, and the one playing at the logout
}

// A time chosen where nothing is recorded is refused with its reason before the playing stream is let
// go of: the play that was running goes on.
TEST_F(ReplayoTest, ATimeWithNothingToPlayLeavesThePlayGoing) {
    device.recordAnswers[2] = RecordText(2, 2, 1);
    ASSERT_NE(Call(*c, "SearchRecordFile", Query(0)).s, "");
    Call(*c, "SetPlayBackTime", {T("2009-02-28 00:00:00"), T("2009-02-28 23:59:59")});
    ASSERT_TRUE(Call(*c, "PlayBackStart").i);
    {
        std::lock_guard lk(device.lock);
        device.unplayableStarts.insert("2009-02-28 22:00:00");
    }
    Call(*c, "SetPlayBackTime", {T("2009-02-28 22:00:00"), T("2009-02-28 23:59:59")});
    EXPECT_FALSE(Call(*c, "PlayBackStart").i);
    EXPECT_EQ(Call(*c, "GetError").i, 35);
    EXPECT_TRUE(Call(*c, "GetPlayBackStatic").i);
    EXPECT_TRUE(device.Calls("DetachPlayBack").empty()) << "the playing stream was let go of";
    EXPECT_EQ(device.Calls("PlayBackByTime").size(), 1u);
}

// An account without the playback right is told so, and the play the page asks for then fails.
TEST_F(ReplayoTest, ASearchRefusedForWantOfTheRightSaysSoAndNothingPlays) {
    device.lastError = 4;
    EXPECT_EQ(Call(*c, "SearchRecordFile", Query(0)).s, "");
    EXPECT_EQ(messages, (std::vector<std::string>{"Warning: The user has no right to play recordings back"}));
    EXPECT_FALSE(Call(*c, "PlayBackStart").i);
    EXPECT_TRUE(device.Calls("PlayBackByTime").empty());
}

TEST_F(ReplayoTest, ThreadedSearchFiresOnTheHostThreadAndEndsBeforeLogout) {
    device.recordAnswers[1] = RecordText(1, 1, 1);
    device.recordAnswers[3] = RecordText(3, 2, 1);
    EXPECT_FALSE(Call(*c, "SearchFile", Query(0, true, "")).i);
    ASSERT_TRUE(Call(*c, "SearchFile", Query(4)).i);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sink.Of(CReplayoCtrl::kSearchFileInfo).empty() && std::chrono::steady_clock::now() < deadline) {
        c->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(sink.Of(CReplayoCtrl::kSearchFileInfo).size(), 1u);
    int total = 0;
    EXPECT_EQ(Call(*c, "GetSearchFileInfo").s,
              MergeSearchResults({RecordText(1, 1, 1), "", RecordText(3, 2, 1)}, total));
    EXPECT_EQ(Call(*c, "GetRecordFileAmount").i, 3);
    EXPECT_EQ(device.Calls("FindRecordFiles(33,").size(), 7u);

    // A search that finds nothing fires nothing; Logout waits for a running search.
    device.recordAnswers.clear();
    ASSERT_TRUE(Call(*c, "SearchFile", Query(1)).i);
    EXPECT_TRUE(Call(*c, "Logout").i);
    EXPECT_FALSE(replay->SearchRunning());
    c->Pump();
    EXPECT_EQ(sink.Of(CReplayoCtrl::kSearchFileInfo).size(), 1u);
    EXPECT_EQ(Call(*c, "GetSearchFileInfo").s, "");
}

TEST_F(ReplayoTest, DownloadsNeedSpaceInTheDownloadFolder) {
    ASSERT_TRUE(Call(*c, "GetRegeditInfo").i);
    EXPECT_EQ(Call(*c, "GetDownloadFilePath").s, "C:\\OCXDownloadFiles");
    EXPECT_TRUE(Call(*c, "DownloadByFile", {T("ch01_1")}).i);
    EXPECT_EQ(device.Calls("DownloadByFile("),
              (std::vector<std::string>{"DownloadByFile(ch01_1,C:\\OCXDownloadFiles)"}));
    EXPECT_TRUE(Call(*c, "DownloadByFileV23", {T("2009-02-28 00:00:00"), T("2009-02-28 01:00:00")}).i);
    // The user is told where each download goes.
    EXPECT_EQ(savedTo, (std::vector<std::string>(2, "C:\\OCXDownloadFiles")));
    ASSERT_TRUE(WritePrivateProfileString("Software\\RegDownloadFilePath", "SaveDownloadPath", "D:\\dl",
                                          (config + "/controls.ini").c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Software\\RegSaveSizeType", "SaveSizeType", "2",
                                          (config + "/controls.ini").c_str()));
    ASSERT_TRUE(Call(*c, "GetRegeditInfo").i);
    EXPECT_EQ(replay->RecordSizeLimit(), 536870912);
    EXPECT_FALSE(Call(*c, "DownloadByFile", {T("ch01_1")}).i);
    EXPECT_EQ(messages, (std::vector<std::string>{"Warning: Not enough free disk space"}));
    EXPECT_EQ(device.Calls("DownloadByFile(").size(), 1u);
    EXPECT_EQ(savedTo.size(), 2u); // nothing saved, nothing told
}

} // namespace
// The page plays, steps the panel's timer and reads the results while a search runs on the worker.
// The ThreadSanitizer build runs this alone (label controls/replayo): every use of the device
// client (whose fake counts its calls in a plain field) and of the results must be ordered by the
// control's lock.
TEST_F(ReplayoTest, ASearchRunsWhileThePagePlaysAndReadsResults) {
    device.recordAnswers[1] = RecordText(1, 1, 1);
    device.recordAnswers[3] = RecordText(3, 1, 1);
    ASSERT_TRUE(Call(*c, "SetPlayBackTime", {T("2009-02-28 00:00:00"), T("2009-02-28 01:00:00")}).i);
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(Call(*c, "SearchFile", Query(0)).i);
        do {
            replay->PanelButton(215); // play, then pause
            replay->PlayTimerTick();
            replay->SetVolume(1000);
            Call(*c, "GetSearchFileInfo");
            Call(*c, "GetRecordFileAmount");
            replay->PanelButton(216); // stop
        } while (replay->SearchRunning());
        c->Pump();
    }
    EXPECT_EQ(Call(*c, "GetRecordFileAmount").i, 2);
    EXPECT_TRUE(Call(*c, "Logout").i);
    EXPECT_FALSE(replay->SearchRunning());
}

} // namespace ctl::testing
