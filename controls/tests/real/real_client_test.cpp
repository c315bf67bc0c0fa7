// The controls against the station itself: the real Vidmesh client logged in to engine-run's remote
// access server on loopback (CONTROLS_SERVER=address:port, HOME_DRIVE=the folder mapped to C:).
#include "controls/shared/common.h"
#include "controls/shared/dispatch.h"
#include "controls/shared/markup.h"
#include "controls/shared/registry.h"
#include "controls/livara/livara.h"
#include "controls/shared/vidmesh.h"

#include "media/parsimo/Parsimo.h"

#include "platform/gui/user.h"
#include "platform/mfc/mfc.h"
#include "platform/win32/test_drives.h"

#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>

// The control modules carry their own copy of the window layer, which this program's exported copy
// interposes so that all share one desktop: the same globals are met once per module, which the
// sanitizer's one-definition check would take for a fault.
extern "C" const char* __asan_default_options() {
    return "detect_odr_violation=0";
}

namespace ctl {
namespace {

class RealClient : public ::testing::Test {
protected:
    void SetUp() override {
        const char* server = std::getenv("CONTROLS_SERVER");
        if (!server)
            GTEST_SKIP() << "CONTROLS_SERVER is not set";
        const std::string s = server;
        address = s.substr(0, s.find(':'));
        port = std::atoi(s.substr(s.find(':') + 1).c_str());
        drive = home.MapFolder('C', "capacity=8192 alloc=thin");
        registry = home.Path() + "/controls.reg";
        std::filesystem::create_directories(home.Path() + "/config");
        for (const char* m : {"Livara", "Replayo", "Logsift"})
            ASSERT_TRUE(RegisterControlModule(registry, std::string(CONTROLS_BIN) + "/lib" + m + ".so"));
    }
    HostedControl Create(const char* progid, void* parentWindow = nullptr) {
        HostSite site;
        site.parentWindow = parentWindow;
        site.configFolder = home.Path() + "/config";
        site.moduleFolder = CONTROLS_BIN;
        site.trustedOrigin = true;
        auto c = CreateControlByProgId(registry, progid, site); // no Vidmesh maker: the real client
        if (c)
            c->AttachWindow();
        return c;
    }
    static Variant Call(Control& c, const char* name, std::vector<Variant> args = {}) {
        Variant out;
        EXPECT_EQ(c.Invoke(c.IdOfName(name), args, out), InvokeResult::Ok) << name;
        return out;
    }
    int Login(Control& c, const char* password = "80613") {
        return Call(c, "Login",
                    {Variant::Text(address), Variant::Int(port), Variant::Text("admin"),
                     Variant::Text(password)})
            .i;
    }
    std::vector<Variant> Span(int host) {
        return {Variant::Int(host),
                Variant::Text("2000-01-01 00:00:00"),
                Variant::Text("2037-01-01 00:00:00"),
                Variant::Bool(false),
                Variant::Bool(false),
                Variant::Text("")};
    }

    // The files below a folder of drive C (native path), largest first.
    std::vector<std::filesystem::path> Files(const std::string& folder) {
        std::vector<std::filesystem::path> out;
        if (std::filesystem::exists(drive + "/" + folder))
            for (const auto& e : std::filesystem::recursive_directory_iterator(drive + "/" + folder))
                if (e.is_regular_file())
                    out.push_back(e.path());
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
            return std::filesystem::file_size(a) > std::filesystem::file_size(b);
        });
        return out;
    }
    // The recorded frames that Parsimo reads from a file; -1 when it cannot open it.
    static int Frames(const std::string& path) {
        PARSIMO_HANDLE h = PARSIMO_CreateHandle();
        StreamFileInfo fileInfo{};
        if (PARSIMO_AnalyzeFile(h, path.c_str(), &fileInfo) != PARSIVA_OK) {
            PARSIMO_DestroyHandle(h);
            return -1;
        }
        StreamPacket packet{};
        int frames = 0;
        while (PARSIMO_GetPacket(h, &packet) == PARSIVA_OK)
            frames += packet.type == PACKET_TYPE_I_FRAME || packet.type == PACKET_TYPE_P_FRAME;
        PARSIMO_DestroyHandle(h);
        return frames;
    }
    // The times of the first and the last recorded frame of a file (the frames carry their calendar
    // time), and of its second key frame (-1 without one); false when it holds none.
    static bool FrameTimes(const std::string& path, std::int64_t& first, std::int64_t& last,
                           std::int64_t* secondKey = nullptr) {
        PARSIMO_HANDLE h = PARSIMO_CreateHandle();
        StreamFileInfo fileInfo{};
        first = last = -1;
        int keys = 0;
        if (secondKey)
            *secondKey = -1;
        if (PARSIMO_AnalyzeFile(h, path.c_str(), &fileInfo) == PARSIVA_OK) {
            StreamPacket p{};
            while (PARSIMO_GetPacket(h, &p) == PARSIVA_OK) {
                if (p.type != PACKET_TYPE_I_FRAME && p.type != PACKET_TYPE_P_FRAME)
                    continue;
                char text[32];
                std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", int(p.year), int(p.month),
                              int(p.day), int(p.hour), int(p.minute), int(p.second));
                last = TimeTextToTime(text);
                if (first < 0)
                    first = last;
                if (p.type == PACKET_TYPE_I_FRAME && ++keys == 2 && secondKey)
                    *secondKey = last;
            }
        }
        PARSIMO_DestroyHandle(h);
        return first >= 0;
    }
    // Waits (the station lists a segment while it is written) for the first recording of a channel to
    // hold a few seconds: its start and stop times.
    bool FirstRecording(CVidmesh23& vm, int channel, std::string& start, std::string& stop) {
        for (int i = 0; i < 250; ++i, std::this_thread::sleep_for(std::chrono::seconds(1))) {
            MarkupDocument doc;
            doc.Load(
                vm.FindRecordFiles(channel, 0, "2000-01-01 00:00:00", "2037-01-01 00:00:00", false, false, "")
                    .c_str());
            if (!(doc.FindElement("SearchRemoteRecordFile") && doc.EnterElement() &&
                  doc.FindElement("File") && doc.EnterElement() && doc.FindElement("StartTime")))
                continue;
            start = doc.ElementText();
            if (!doc.FindElement("StopTime"))
                return false;
            stop = doc.ElementText();
            if (TimeTextToTime(stop) - TimeTextToTime(start) >= 8)
                return true;
        }
        return false;
    }

    win32::testing::TempProgramFolder home;
    std::string address, drive, registry;
    int port = 0;
};

TEST_F(RealClient, LoginAndChannelNames) {
    auto live = Create("LIVARA.LivaraCtrl.1");
    ASSERT_TRUE(live);
    EXPECT_EQ(Login(*live, "wrong"), -1);
    EXPECT_EQ(Call(*live, "GetError").i, 1); // user name or password refused
    ASSERT_GE(Login(*live), 0);
    MarkupDocument info;
    info.Load(Call(*live, "GetServerInfo").s.c_str());
    ASSERT_TRUE(info.FindChildElement("ChannelNumber"));
    EXPECT_EQ(info.ChildElementText(), "32"); // the station's channel slots
    ASSERT_TRUE(info.FindChildElement("DVRType"));
    EXPECT_EQ(info.ChildElementText(), "253");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Call(*live, "GetChannelName", {Variant::Int(i)}).s, "Demo " + std::to_string(i + 1));
    EXPECT_EQ(Call(*live, "GetChannelName", {Variant::Int(4)}).s, "Camera 05"); // an unused slot has no name
    EXPECT_EQ(Call(*live, "GetChannelName", {Variant::Int(32)}).s, "");
    EXPECT_TRUE(Call(*live, "StartRealPlay", {Variant::Int(2), Variant::Int(0)}).i);
    EXPECT_TRUE(Call(*live, "StopRealPlay", {Variant::Int(2)}).i);
    EXPECT_TRUE(Call(*live, "Logout").i);

    auto replay = Create("REPLAYO.ReplayoCtrl.1");
    ASSERT_GE(Login(*replay), 0);
    EXPECT_EQ(Call(*replay, "GetChannelName", {Variant::Int(3)}).s, "Demo 4");
    EXPECT_TRUE(Call(*replay, "Logout").i);
}

TEST_F(RealClient, RecordSearchAndDownloadReadByParsimo) {
    auto replay = Create("REPLAYO.ReplayoCtrl.1");
    ASSERT_GE(Login(*replay), 0);
    ASSERT_TRUE(Call(*replay, "GetRegeditInfo").i);
    // The station lists a segment once its recording has been written for a while: ask until it does.
    std::string files;
    for (int i = 0; i < 250 && (files = Call(*replay, "SearchRecordFile", Span(0)).s) == "null"; ++i)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_NE(files, "");
    ASSERT_NE(files, "null");
    EXPECT_GT(Call(*replay, "GetRecordFileAmount").i, 0);
    MarkupDocument doc;
    doc.Load(files.c_str());
    ASSERT_TRUE(doc.FindElement("SearchRemoteRecordFile") && doc.EnterElement() && doc.FindElement("File") &&
                doc.EnterElement() && doc.FindElement("Index") && doc.FindElement("FileType") &&
                doc.FindElement("FileName"));
    const std::string name = doc.ElementText();
    ASSERT_TRUE(Call(*replay, "DownloadByFile", {Variant::Text(name)}).i);
    for (int i = 0; i < 600 && Call(*replay, "GetDownloadPos").i < 100; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Call(*replay, "GetDownloadPos").i, 100);
    std::string downloaded;
    for (const auto& e : std::filesystem::recursive_directory_iterator(drive + "/OCXDownloadFiles"))
        if (e.is_regular_file())
            downloaded = e.path();
    ASSERT_FALSE(downloaded.empty());
    PARSIMO_HANDLE h = PARSIMO_CreateHandle();
    StreamFileInfo fileInfo{};
    ASSERT_EQ(PARSIMO_AnalyzeFile(h, downloaded.c_str(), &fileInfo), PARSIVA_OK);
    StreamPacket packet{};
    int frames = 0;
    while (PARSIMO_GetPacket(h, &packet) == PARSIVA_OK)
        frames += packet.type == PACKET_TYPE_I_FRAME || packet.type == PACKET_TYPE_P_FRAME;
    PARSIMO_DestroyHandle(h);
    EXPECT_GT(frames, 0);
}

TEST_F(RealClient, LogSearch) {
    auto logs = Create("LOGSIFT.LogsiftCtrl.1");
    ASSERT_GE(Login(*logs), 0);
    // The station writes its log rows in batches (of 100, or every 10 minutes), so a fresh station may
    // have none yet: the search must go through either way, and "none" is -1 with no error.
    const int result =
        Call(*logs, "SearchRemoteLogInfo",
             {Variant::Int(0), Variant::Int(255), Variant::Int(255), Variant::Text("2000-01-01 00:00:00"),
              Variant::Text("2037-01-01 00:00:00"), Variant::Bool(false)})
            .i;
    EXPECT_TRUE(result == 0 || result == -1) << result;
    EXPECT_EQ(Call(*logs, "GetError").i, 0);
}

// The live view panel in a host window: four channels play, each window shows its picture.
TEST_F(RealClient, LivePanelShowsFourChannels) {
    AfxWinInit();
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr));
    auto live = Create("LIVARA.LivaraCtrl.1", host.m_hWnd);
    ASSERT_TRUE(live);
    auto* panel = static_cast<CLivaraCtrl*>(live.get());
    ASSERT_GE(Login(*live), 0);
    panel->SetLayout(2);
    for (int w = 0; w < 4; ++w)
        ASSERT_TRUE(Call(*live, "StartRealPlay", {Variant::Int(w), Variant::Int(w)}).i) << w;
    // A window shows a picture once more than one colour appears in it.
    auto colours = [&](int w) {
        const HWND window = static_cast<HWND>(panel->PlayWindow(w));
        CRect r;
        ::GetClientRect(window, &r);
        CClientDC dc(CWnd::FromHandle(window));
        std::set<COLORREF> seen;
        for (int y = r.top + 4; y < r.bottom; y += r.Height() / 8)
            for (int x = r.left + 4; x < r.right; x += r.Width() / 8)
                seen.insert(dc.GetPixel(x, y));
        return seen.size();
    };
    for (int w = 0; w < 4; ++w)
        EXPECT_TRUE(tavo::test::PumpUntil([&] { return colours(w) > 3; }, std::chrono::seconds(30))) << w;
    gui::SaveWindowPng(host.m_hWnd, (::testing::TempDir() + "livara_live.png").c_str());
    EXPECT_TRUE(Call(*live, "Logout").i);
    live->Destroy();
    host.DestroyWindow();
}

// Live play, PTZ, picture, sound, talk, local recording and capture of the real client on one channel.
TEST_F(RealClient, LiveChannelCalls) {
    auto vm = MakeVidmeshClient();
    std::mutex lock;
    std::vector<std::string> recordFiles;
    vm->SetEventSink([&](int event, int, int, const std::string& text) {
        std::lock_guard lk(lock);
        if (event == 4)
            recordFiles.push_back(text);
    });
    ASSERT_GE(vm->Login(address, port, "admin", "80613"), 0);
    // Nothing plays yet: the calls on the playing channel refuse.
    EXPECT_FALSE(vm->PTZControlStart(21, 4));
    EXPECT_FALSE(vm->StartRecord("C:\\WebRec"));
    EXPECT_FALSE(vm->CapturePicture("C:\\WebPic", true));
    EXPECT_FALSE(vm->StartZeroChannelPlay(0, 0, 0)); // the station has no zero channel
    EXPECT_FALSE(vm->SetDisplayBuffer(21));

    ASSERT_TRUE(vm->StartRealPlay(0, 0, 0));
    EXPECT_GE(vm->GetRealPlayHandle(), 0);
    // The live player's display buffer: the panel's 1, 6, 21 or 36 frames; the player takes 1 to 50.
    for (int frames : {1, 6, 21, 36, 50})
        EXPECT_TRUE(vm->SetDisplayBuffer(frames)) << frames;
    for (int frames : {0, 51, -1})
        EXPECT_FALSE(vm->SetDisplayBuffer(frames)) << frames;
    ASSERT_TRUE(vm->StartRecord("C:\\WebRec"));
    {
        std::lock_guard lk(lock);
        ASSERT_EQ(recordFiles.size(), 1u);
        EXPECT_EQ(recordFiles[0].rfind("C:\\WebRec\\", 0), 0u) << recordFiles[0];
    }
    // The record file grows with the stream; its header came, so the player port exists for sound.
    ASSERT_TRUE(tavo::test::WaitFor(
        [&] {
            auto f = Files("WebRec");
            return !f.empty() && std::filesystem::file_size(f[0]) > 200000;
        },
        std::chrono::seconds(60)));
    EXPECT_TRUE(vm->OpenSound(1));
    EXPECT_TRUE(vm->SetVolume(5));
    EXPECT_FALSE(vm->SetVolume(10));
    EXPECT_TRUE(vm->CloseSound(1));

    EXPECT_TRUE(vm->PTZControlStart(21, 4)); // tilt up
    EXPECT_TRUE(vm->PTZControlStop(21, 4));
    EXPECT_TRUE(vm->PTZGotoPreset(1));
    EXPECT_FALSE(vm->PTZGotoPreset(0));

    EXPECT_TRUE(vm->SetVideoEffect(3, 4, 5, 6));
    EXPECT_FALSE(vm->SetVideoEffect(0, 4, 5, 6));
    MarkupDocument effect;
    effect.Load(vm->GetVideoEffect().c_str());
    ASSERT_TRUE(effect.FindChildElement("Saturation"));
    EXPECT_EQ(effect.ChildElementText(), "5");

    ASSERT_TRUE(tavo::test::WaitFor([&] { return vm->CapturePicture("C:\\WebPic", true); },
                                    std::chrono::seconds(20)));
    auto pictures = Files("WebPic");
    ASSERT_EQ(pictures.size(), 1u);
    std::ifstream in(pictures[0], std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(jpeg.size(), 1000u);
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");

    EXPECT_TRUE(vm->StartTalk(1));
    EXPECT_TRUE(vm->StopTalk());

    ASSERT_TRUE(vm->StopRecord(0));
    EXPECT_FALSE(vm->StopRecord(0)); // nothing records any more
    EXPECT_GT(Frames(Files("WebRec")[0].string()), 10);
    EXPECT_TRUE(vm->StopRealPlay());
    EXPECT_EQ(vm->GetRealPlayHandle(), -1);
    EXPECT_TRUE(vm->Logout());
}

// Playback of a recorded span with its controls, saving what plays and the download by time.
// The configuration window is opened by the host program for the session's station and account;
// the station has no disk arrays.
TEST_F(RealClient, ConfigurationWindowTakesTheSessionsAccount) {
    auto vm = MakeVidmeshClient();
    EXPECT_FALSE(vm->PrepareFarconf(255, 255, 1));
    EXPECT_FALSE(vm->OpenFarconf("admin", 1, false, 0, 0));
    EXPECT_EQ(vm->GetLastError(), 12); // no session
    ASSERT_GE(vm->Login(address, port, "admin", "80613"), 0);
    EXPECT_FALSE(vm->OpenFarconf("admin", 1, false, 0, 0));
    EXPECT_EQ(vm->GetLastError(), 23); // no host program to show it
    EXPECT_FALSE(vm->ShowArrayConfig("admin", 1, 0, 0));
    EXPECT_EQ(vm->GetLastError(), 23);

    std::vector<FarconfLogin> opened;
    int answer = 0;
    SetFarconfOpener([&](const FarconfLogin& login) {
        opened.push_back(login);
        return answer;
    });
    EXPECT_TRUE(vm->PrepareFarconf(255, 255, 1));
    EXPECT_TRUE(vm->PrepareFarconf(7, 0, 0));
    const struct {
        int language;
        bool english;
    } languages[] = {{0, false}, {1, true}, {2, false}, {6, true}};
    for (const auto& l : languages) {
        ASSERT_TRUE(vm->OpenFarconf("admin", l.language, false, 0, 0)) << l.language;
        EXPECT_EQ(opened.back().english, l.english) << l.language;
    }
    EXPECT_EQ(opened.back().address, address);
    EXPECT_EQ(opened.back().port, port);
    EXPECT_EQ(opened.back().user, "admin");
    EXPECT_EQ(opened.back().password, "80613");
    answer = 1; // the window's own login refused
    EXPECT_FALSE(vm->OpenFarconf("operator", 1, false, 0, 0));
    EXPECT_EQ(vm->GetLastError(), 1);
    EXPECT_EQ(opened.back().user, "operator");
    EXPECT_TRUE(vm->Logout());
    EXPECT_FALSE(vm->OpenFarconf("admin", 1, false, 0, 0));
    EXPECT_EQ(vm->GetLastError(), 12);

    // The live view control asks for the window of its session; the array window is refused.
    answer = 0;
    opened.clear();
    auto live = Create("LIVARA.LivaraCtrl.1");
    EXPECT_FALSE(Call(*live, "ShowFarconf", {Variant::Int(1)}).i);
    EXPECT_TRUE(opened.empty());
    ASSERT_GE(Login(*live), 0);
    EXPECT_TRUE(Call(*live, "ShowFarconf", {Variant::Int(0)}).i);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].user, "admin");
    EXPECT_EQ(opened[0].password, "80613");
    EXPECT_FALSE(opened[0].english);
    EXPECT_FALSE(Call(*live, "ShowArrayCfg", {Variant::Int(1)}).i);
    EXPECT_EQ(Call(*live, "GetError").i, 23);
    EXPECT_TRUE(Call(*live, "Logout").i);
    SetFarconfOpener(nullptr);
}

TEST_F(RealClient, PlaybackByTimeAndDownloadByTime) {
    auto vm = MakeVidmeshClient();
    ASSERT_GE(vm->Login(address, port, "admin", "80613"), 0);
    EXPECT_FALSE(vm->PlayBackByTime(1, "2000-01-01 00:00:00", "2000-01-01 00:10:00")); // nothing then
    EXPECT_EQ(vm->GetPlayPos(), -1);
    EXPECT_FALSE(vm->PlayBackControl(3, 0));
    std::string start, stop;
    ASSERT_TRUE(FirstRecording(*vm, 1, start, stop));
    ASSERT_TRUE(vm->PlayBackByTime(1, start, stop));
    ASSERT_TRUE(vm->SaveFile("C:\\WebSave\\span.mp4"));
    ASSERT_TRUE(tavo::test::WaitFor([&] { return !vm->GetPlayTime().empty(); }, std::chrono::seconds(30)));
    const std::int64_t shown = TimeTextToTime(vm->GetPlayTime());
    EXPECT_GE(shown, TimeTextToTime(start));
    EXPECT_LE(shown, TimeTextToTime(stop) + 1);
    for (int code : {5, 6, 7, 9, 10, 3, 4})
        EXPECT_TRUE(vm->PlayBackControl(code, 0)) << code;
    EXPECT_TRUE(vm->PlayBackControl(11, 30000));
    EXPECT_FALSE(vm->PlayBackControl(11, 70000));
    EXPECT_FALSE(vm->PlayBackControl(99, 0));
    for (int i = 0; i < 4; ++i) // the fastest speed, to reach the end soon
        EXPECT_TRUE(vm->PlayBackControl(5, 0));
    int pos = -1;
    ASSERT_TRUE(
        tavo::test::WaitFor([&] { return (pos = vm->GetPlayPos()) >= 100; }, std::chrono::seconds(90)));
    EXPECT_EQ(pos, 100);
    ASSERT_TRUE(vm->StopSaveFile());
    EXPECT_TRUE(vm->StopPlayBack());
    EXPECT_GT(Frames(drive + "/WebSave/span.mp4"), 10);

    // The second download form takes the span of the channel last searched.
    ASSERT_TRUE(vm->DownloadByFileV23(start, stop, "C:\\WebDown"));
    ASSERT_TRUE(tavo::test::WaitFor([&] { return vm->GetDownloadPos() >= 100; }, std::chrono::seconds(90)));
    EXPECT_EQ(vm->GetDownloadPos(), 100);
    auto downloads = Files("WebDown");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_GT(Frames(downloads[0].string()), 10) << std::filesystem::file_size(downloads[0]);
    EXPECT_TRUE(vm->Logout());
}

// The station was killed while recording and started again on the same store (real_gap.sh sets
// CONTROLS_GAP): a playback from before the gap to the end of the day goes on at the recording after
// the gap, at its time, as the web page's time bar asks; it does not stay at the time before the gap.
TEST_F(RealClient, PlaybackByTimeGoesOnAfterAGapLeftByACrash) {
    if (!std::getenv("CONTROLS_GAP"))
        GTEST_SKIP() << "the station has no gap (run by real_gap.sh)";
    auto vm = MakeVidmeshClient();
    ASSERT_GE(vm->Login(address, port, "admin", "80613"), 0);
    // The gap: from the kill (CONTROLS_GAP, seconds since 1970) to the first recording after it.
    const std::int64_t killed = std::atoll(std::getenv("CONTROLS_GAP"));
    std::int64_t before = killed - 2, after = -1;
    std::string listed;
    ASSERT_TRUE(tavo::test::WaitFor(
        [&] {
            MarkupDocument doc;
            doc.Load(vm->FindRecordFiles(0, 0, FormatLocalTime(killed + 1, "%Y-%m-%d %H:%M:%S"),
                                         "2037-01-01 00:00:00", false, false, "")
                         .c_str());
            listed = doc.Text();
            if (!(doc.FindElement("SearchRemoteRecordFile") && doc.EnterElement() &&
                  doc.FindElement("File") && doc.EnterElement() && doc.FindElement("StartTime")))
                return false;
            after = std::max(TimeTextToTime(doc.ElementText()), killed + 1);
            return doc.FindElement("StopTime") && TimeTextToTime(doc.ElementText()) >= after + 8;
        },
        std::chrono::seconds(120)))
        << listed;
    const std::string from = FormatLocalTime(before - 4, "%Y-%m-%d %H:%M:%S");
    ASSERT_TRUE(vm->PlayBackByTime(0, from, from.substr(0, 10) + " 23:59:59")) << vm->GetLastError();
    // As the page's play timer does: the position each second moves the playback to the next file.
    std::int64_t shown = -1;
    EXPECT_TRUE(tavo::test::WaitFor(
        [&] {
            const int pos = vm->GetPlayPos();
            shown = TimeTextToTime(vm->GetPlayTime());
            return pos >= 100 || shown >= after;
        },
        std::chrono::seconds(60)))
        << "the play time stayed at " << FormatLocalTime(shown, "%H:%M:%S") << " before the gap "
        << FormatLocalTime(before, "%H:%M:%S") << "-" << FormatLocalTime(after, "%H:%M:%S");
    EXPECT_GE(shown, after) << "the playback ended at the gap";
    EXPECT_TRUE(vm->StopPlayBack());
    EXPECT_TRUE(vm->Logout());
}

// A time chosen inside a recording plays from that second, not from the recording's start; a clip
// saved while it plays holds what was shown while saving, not what the transfer had fetched ahead: a
// clip begun before the first picture shows starts at the key frame before the chosen time, one begun
// later at the latest at the key frame after the picture shown then (a busy machine may show pictures
// before the save is asked for).
TEST_F(RealClient, PlaybackFromAChosenTimeInsideARecording) {
    auto vm = MakeVidmeshClient();
    ASSERT_GE(vm->Login(address, port, "admin", "80613"), 0);
    std::string start, stop;
    ASSERT_TRUE(tavo::test::WaitFor(
        [&] {
            return FirstRecording(*vm, 1, start, stop) && TimeTextToTime(stop) - TimeTextToTime(start) >= 24;
        },
        std::chrono::seconds(120)));
    for (const int into : {16, 8}) {
        const std::int64_t chosen = TimeTextToTime(start) + into;
        ASSERT_TRUE(vm->PlayBackByTime(1, FormatLocalTime(chosen, "%Y-%m-%d %H:%M:%S"), stop))
            << vm->GetLastError();
        const std::string clip = "C:\\WebSave\\from" + std::to_string(into) + ".mp4";
        ASSERT_TRUE(vm->SaveFile(clip));
        const std::string shownAtSave = vm->GetPlayTime(); // empty: no picture shown yet
        ASSERT_TRUE(
            tavo::test::WaitFor([&] { return !vm->GetPlayTime().empty(); }, std::chrono::seconds(30)));
        const std::int64_t shown = TimeTextToTime(vm->GetPlayTime());
        EXPECT_GE(shown, chosen - 2) << into << " s into " << start << ": " << vm->GetPlayTime();
        EXPECT_LE(shown, chosen + 3) << into << " s into " << start << ": " << vm->GetPlayTime();
        // About four seconds shown, then the clip ends.
        ASSERT_TRUE(tavo::test::WaitFor([&] { return TimeTextToTime(vm->GetPlayTime()) >= chosen + 4; },
                                        std::chrono::seconds(30)));
        ASSERT_TRUE(vm->StopSaveFile());
        EXPECT_TRUE(vm->StopPlayBack());
        std::int64_t first = -1, last = -1, secondKey = -1;
        ASSERT_TRUE(
            FrameTimes(drive + "/WebSave/from" + std::to_string(into) + ".mp4", first, last, &secondKey))
            << clip;
        if (shownAtSave.empty())
            EXPECT_LE(first, chosen)
                << into << ": the clip starts after the chosen time, begun before a picture showed";
        else if (secondKey >= 0)
            EXPECT_LE(first, TimeTextToTime(shownAtSave) + (secondKey - first))
                << into << ": the clip starts after the key frame that followed " << shownAtSave
                << ", shown when saving began";
        EXPECT_GE(first, chosen - 3) << into << ": the clip starts long before the chosen time";
        EXPECT_GE(last - first, 3) << into;
        EXPECT_LE(last - first, 7) << into << ": the clip holds more than was shown";
    }
    EXPECT_TRUE(vm->Logout());
}

// The page asks GetError after a call that failed: it tells that call's reason, and a call that
// succeeded leaves no error behind (a search asks for record types the station does not keep).
TEST_F(RealClient, GetErrorTellsTheOutcomeOfTheLastCall) {
    auto player = Create("REPLAYO.ReplayoCtrl.1");
    ASSERT_TRUE(player);
    ASSERT_GE(Login(*player), 0);
    auto vm = MakeVidmeshClient();
    ASSERT_GE(vm->Login(address, port, "admin", "80613"), 0);
    std::string start, stop;
    ASSERT_TRUE(FirstRecording(*vm, 0, start, stop));
    ASSERT_NE(Call(*player, "SearchRecordFile", Span(0)).s.find("<File>"), std::string::npos);
    EXPECT_EQ(Call(*player, "GetError").i, 0) << "after a search that found files";
    // As the page plays what the time bar chose (its text has two spaces) to the end of the day.
    const std::string inside = FormatLocalTime(TimeTextToTime(start) + 4, "%Y-%m-%d  %H:%M:%S");
    const struct {
        std::string from, to;
        bool plays;
        int error;
    } cases[] = {
        {inside, start.substr(0, 10) + " 23:59:59", true, 0},
        {"2001-01-01 00:00:00", "2001-01-01 23:59:59", false, 35}, // nothing recorded then
        {inside, start.substr(0, 10) + " 23:59:59", true, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Call(*player, "SetPlayBackTime", {Variant::Text(c.from), Variant::Text(c.to)}).i);
        EXPECT_EQ(Call(*player, "PlayBackStart").i != 0, c.plays) << c.from;
        EXPECT_EQ(Call(*player, "GetError").i, c.error) << c.from;
    }
    EXPECT_TRUE(Call(*player, "Logout").i);
    EXPECT_TRUE(vm->Logout());
}

// The station's IP channels: a camera put into a digital slot shows in the configuration, counts
// among the live view control's channels and plays as device channel 32 + slot; emptying the slot
// takes it away again. Malformed or refused documents change nothing.
TEST_F(RealClient, IpChannelConfiguration) {
    const char* device = std::getenv("CONTROLS_DEVICE");
    ASSERT_TRUE(device);
    const std::string d = device;
    const std::string camera = d.substr(0, d.find(':')), cameraPort = d.substr(d.find(':') + 1);
    auto vm = MakeVidmeshClient();
    ASSERT_GE(vm->Login(address, port, "admin", "80613"), 0);
    MarkupDocument info;
    info.Load(vm->GetDeviceInfo().c_str());
    ASSERT_TRUE(info.FindChildElement("MaxDigitChannelNum"));
    EXPECT_EQ(info.ChildElementText(), "32");
    EXPECT_EQ(vm->GetIPParaConfig(), ""); // nothing fetched yet
    ASSERT_TRUE(vm->FetchIPParaConfig());
    // A field of slot 3's DIGITCHAN element in the configuration text.
    const auto slot3 = [&](const char* name) {
        MarkupDocument doc;
        if (!doc.Load(vm->GetIPParaConfig().c_str()) || !doc.FindElement("IPCCFG") || !doc.EnterElement())
            return std::string("?");
        for (int i = 0; i <= 3; ++i)
            if (!doc.FindElement("DIGITCHAN"))
                return std::string("?");
        return doc.FindChildElement(name) ? doc.ChildElementText() : std::string("?");
    };
    EXPECT_EQ(slot3("DeviceID"), "0");

    const auto digit = [](const std::string& slot, const std::string& fields) {
        return "<DIGITCHAN><ChannelNo>" + slot + "</ChannelNo>" + fields + "</DIGITCHAN>";
    };
    const std::string put = "<Enable>1</Enable><IPAddress>" + camera + "</IPAddress><Port>" + cameraPort +
                            "</Port><UserName>admin</UserName><Password>12345</Password>";
    struct Case {
        const char* what;
        std::string document;
        bool analog, ok;
        int error;
    } cases[] = {
        {"analog as it is", "<ANALOGCHAN><ChannelNo>0</ChannelNo><Enable>1</Enable></ANALOGCHAN>", true, true,
         0},
        {"unused analog as it is", "<ANALOGCHAN><ChannelNo>9</ChannelNo><Enable>0</Enable></ANALOGCHAN>",
         true, true, 0},
        {"analog switched off", "<ANALOGCHAN><ChannelNo>0</ChannelNo><Enable>0</Enable></ANALOGCHAN>", true,
         false, 23},
        {"analog out of range", "<ANALOGCHAN><ChannelNo>32</ChannelNo><Enable>1</Enable></ANALOGCHAN>", true,
         false, 17},
        {"analog not a number", "<ANALOGCHAN><ChannelNo>x</ChannelNo><Enable>1</Enable></ANALOGCHAN>", true,
         false, 17},
        {"broken markup", "<DIGITCHAN><ChannelNo>3</ChannelNo><Enable>1<", false, false, 17},
        {"no address", digit("3", "<Enable>1</Enable><Port>8000</Port><UserName>a</UserName>"), false, false,
         17},
        {"a name for an address",
         digit("3", "<Enable>1</Enable><IPAddress>cam.local</IPAddress><Port>8000</Port>"
                    "<UserName>a</UserName>"),
         false, false, 17},
        {"port out of range",
         digit("3", "<Enable>1</Enable><IPAddress>" + camera +
                        "</IPAddress><Port>70000</Port><UserName>a</UserName>"),
         false, false, 17},
        {"slot out of range", digit("32", put), false, false, 3},
    };
    for (const Case& c : cases) {
        const bool ok = c.analog ? vm->SetAnalogChannel(c.document) : vm->SetDigitChannel(c.document);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (!c.ok)
            EXPECT_EQ(vm->GetLastError(), c.error) << c.what;
    }
    ASSERT_TRUE(vm->FetchIPParaConfig());
    EXPECT_EQ(slot3("DeviceID"), "0");

    ASSERT_TRUE(vm->SetDigitChannel(digit("3", put))) << vm->GetLastError();
    EXPECT_EQ(slot3("DeviceID"), "4");
    EXPECT_EQ(slot3("IPAddress"), camera);
    EXPECT_EQ(slot3("Port"), cameraPort);
    EXPECT_NE(vm->GetIPCProtocolPara().find("<Name>Ombra</Name>"), std::string::npos);

    // The live view control counts the IP channel after the station's 32 and names it.
    auto live = Create("LIVARA.LivaraCtrl.1");
    ASSERT_GE(Login(*live), 0);
    EXPECT_NE(Call(*live, "GetIPCConfig").s.find("<DeviceID>4</DeviceID>"), std::string::npos);
    EXPECT_EQ(Call(*live, "GetChannelName", {Variant::Int(32)}).s, camera);
    EXPECT_TRUE(Call(*live, "Logout").i);

    // It plays: a picture of it can be taken.
    ASSERT_TRUE(vm->StartRealPlay(32 + 3, 0, 0));
    EXPECT_TRUE(
        tavo::test::WaitFor([&] { return vm->CapturePicture("C:\\IpPic", true); }, std::chrono::seconds(30)));
    EXPECT_TRUE(vm->StopRealPlay());

    ASSERT_TRUE(vm->SetDigitChannel(digit("3", "<Enable>0</Enable>")));
    EXPECT_EQ(slot3("DeviceID"), "0");
    EXPECT_TRUE(vm->Logout());
}

} // namespace
} // namespace ctl
