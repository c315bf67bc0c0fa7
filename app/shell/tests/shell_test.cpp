#include "engine/startup.h"
#include "platform/gui/user.h"
#include "platform/win32/codepage.h"
#include "res/app_resources.h"
#include "config/files/last_config.h"
#include "config/files/monitor_mgr.h"
#include "app/shell/login.h"
#include "app/shell/main_frame.h"
#include "app/shell/shell_app.h"
#include "app/shell/splash.h"
#include "app/shell/window_hooks.h"
#include "app/shell/work_frames.h"
#include "playback/alarmlog/log_play.h"
#include "playback/backup/backup_dialog.h"
#include "emap/ui/emap_dialog.h"
#include "config/device/copy_to.h"
#include "liveview/editors/area_editor.h"
#include "liveview/editors/editor_env.h"
#include "liveview/editors/video_param.h"
#include "liveview/editors/osd_editor.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "engine/disk_class.h"
#include "engine/gui_sink.h"
#include "engine/serial_conflict.h"
#include "liveview/ptz/floatpanel.h"
#include "liveview/page/primview.h"
#include "liveview/panes/live_env.h"
#include "liveview/panes/prw_pane.h"
#include "liveview/widgets/liveapp.h"
#include "liveview/widgets/prwtools.h"
#include "playback/page/page_host.h"
#include "playback/widgets/host.h"
#include "playback/widgets/playwnd_extras.h"
#include "playback/page/playview.h"
#include "tvwall/tv_output.h"
#include "liveview/second/popup_view.h"
#include "liveview/second/secview_frame.h"
#include "config/system/login_files.h"
#include "emap/ui/emap_frame.h"
#include "tvwall/ui/wall_ids.h"
#include "ui/toolkit.h"
#include "ui/vyktabctrl.h"
#include "sdk/vantsdk/vantsdk.h"
#include "media/pintura/Pintura.h"
#include "platform/gui/picture.h"
#include "ui/buttonst.h"
#include "tests/support/program_folder.h"
#include "tests/support/pump.h"
#include "tests/support/screen_pixel.h"
#include "tests/support/temp_db.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tavo::test::Pump;

TEST(BuildVersion, DateTextBecomesTheBuildWord) {
    struct Case {
        const char* date;
        DWORD word;
    } const cases[] = {{"Sep 10 2012", 0x20120910},
                       {"Dec  5 2013", 0x20131205},
                       {"Oct 31 2026", 0x20261031},
                       {"Jan 01 2000", 0x20000101},
                       {"Foo 10 2012", 0},
                       {"Sep 1x 2012", 0},
                       {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(BuildVersionFromDate(c.date), c.word) << c.date;
    EXPECT_NE(CMiraxWinApp::GetBuildVersion(), 0u);
    EXPECT_EQ(BuildText(0x20120910), "Build20120910");
}

// The program's texts, or the English library's while it lives.
class TextLanguage {
public:
    explicit TextLanguage(bool english) {
        if (!english)
            return;
        const std::string library =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Tavo-2000ENU.DLL").string();
        library_ = LoadLibrary(library.c_str());
        EXPECT_NE(library_, nullptr);
        AfxSetResourceHandle(library_);
    }
    ~TextLanguage() {
        if (!library_)
            return;
        AfxSetResourceHandle(nullptr);
        FreeLibrary(library_);
    }

private:
    HMODULE library_ = nullptr;
};

// The desktop as it shows now; `keep` names a snapshot kept in the test's folder.
gui::Picture Desktop(const std::string& keep = "") {
    const std::string path =
        ::testing::TempDir() + (keep.empty() ? "desktop-" + std::to_string(::getpid()) + ".png" : keep);
    gui::Picture picture;
    EXPECT_TRUE(gui::SaveDesktopPng(path.c_str()));
    EXPECT_TRUE(gui::LoadPicture(path.c_str(), &picture));
    if (keep.empty())
        std::filesystem::remove(path);
    return picture;
}

uint32_t Rgb(const gui::Picture& p, int x, int y) {
    return p.Row(y)[x] & 0xFFFFFFu;
}

// Pixels of the rectangle within `tolerance` of a colour.
int CountNear(const gui::Picture& p, const RECT& r, uint32_t colour, int tolerance) {
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const uint32_t c = Rgb(p, x, y);
            bool near = true;
            for (int shift : {0, 8, 16})
                near =
                    near && std::abs(int((c >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= tolerance;
            count += near;
        }
    return count;
}

// The splash is a layered window as large as its background picture, whose key-coloured corners
// let the desktop through; it shows the turning mark's cell, the status text and the build in both
// languages (snapshots splash-chs.png, splash-enu.png in the test folder).
TEST(Splash, ShowsItsPicturesAndTextsInBothLanguages) {
    AfxWinInit();
    gui::RegisterResources(nullptr, TavoAppResources());
    gui::SetDesktopSize(640, 400);
    const COLORREF back = GetSysColor(COLOR_DESKTOP);
    const uint32_t desk = uint32_t(GetRValue(back)) << 16 | uint32_t(GetGValue(back)) << 8 | GetBValue(back);
    for (bool english : {false, true}) {
        TextLanguage language(english);
        CSplashDlg splash;
        ASSERT_TRUE(splash.Show());
        splash.SetStatusText(CMiraxWinApp::LoadStr(3315));
        ASSERT_TRUE(splash.WaitForStatusShown(10000));
        const gui::Picture shown = Desktop(english ? "splash-enu.png" : "splash-chs.png");
        CRect r;
        splash.GetWindowRect(&r);
        EXPECT_EQ(r.Size(), CSize(480, 260)); // the background picture's size
        EXPECT_EQ(Rgb(shown, r.left, r.top), desk) << "the key-coloured corner shows the desktop";
        EXPECT_EQ(Rgb(shown, r.right - 1, r.bottom - 1), desk);
        EXPECT_EQ(CountNear(shown, CRect(r.left, r.top, r.right, r.bottom), 0xFF00FF, 0), 0);
        // The band's lens and the mark's lit dot, pictures 1285 and 377.
        EXPECT_GT(CountNear(shown, CRect(r.left + 20, r.top + 16, r.left + 90, r.top + 86), 0x3F7FBF, 4), 10);
        EXPECT_GT(CountNear(shown, CRect(r.left + 87, r.top + 188, r.left + 103, r.top + 204), 0xE8F0FF, 24),
                  0);
        // The status text at (110, 188) and the build at (380, 224) in the text colour.
        EXPECT_GT(CountNear(shown, CRect(r.left + 110, r.top + 188, r.right - 10, r.top + 204), 0x7F96BD, 40),
                  20);
        EXPECT_GT(CountNear(shown, CRect(r.left + 380, r.top + 224, r.right - 4, r.top + 238), 0x7F96BD, 60),
                  10);
        splash.Close();
    }
}

// The splash thread draws the mark itself: it turns while the user-interface thread takes no message.
TEST(Splash, TheMarkTurnsWhileTheUserInterfaceThreadIsBusy) {
    AfxWinInit();
    gui::RegisterResources(nullptr, TavoAppResources());
    gui::SetDesktopSize(640, 400);
    CSplashDlg splash;
    ASSERT_TRUE(splash.Show());
    CRect r;
    splash.GetWindowRect(&r);
    const CRect mark(r.left + 87, r.top + 188, r.left + 103, r.top + 204);
    auto cell = [&] {
        const gui::Picture shown = Desktop();
        std::vector<uint32_t> pixels;
        for (int y = mark.top; y < mark.bottom; ++y)
            for (int x = mark.left; x < mark.right; ++x)
                pixels.push_back(Rgb(shown, x, y));
        return pixels;
    };
    // From here this thread handles no message until the mark has moved (or 20 s have passed).
    const auto first = cell();
    bool turned = false;
    for (const DWORD start = GetTickCount(); !turned && GetTickCount() - start < 20000; Sleep(20))
        turned = cell() != first;
    EXPECT_TRUE(turned);
    splash.Close();
}

// The about box: picture 1272, the version and build, the copyright, the skinned OK, no links, on the
// light grey brush, in both languages (snapshots about-chs.png, about-enu.png in the test folder).
TEST(AboutBox, ShowsItsPictureVersionAndSkinnedOkOnGrey) {
    AfxWinInit();
    gui::RegisterResources(nullptr, TavoAppResources());
    gui::SetDesktopSize(640, 400);
    struct Seen {
        HWND box = nullptr;
        int ticks = 0;
        bool picture = false, linksHidden = false, skinnedOk = false;
        std::string version, copyright, snapshot;
        gui::Picture shown;
        CRect client;
    };
    static Seen seen;
    for (bool english : {false, true}) {
        TextLanguage language(english);
        seen = Seen();
        seen.snapshot = english ? "about-enu.png" : "about-chs.png";
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
            HWND box = ::GetActiveWindow();
            if (!box || !::GetDlgItem(box, 1200) || ++seen.ticks < 5 || seen.box)
                return;
            seen.box = box;
            seen.picture = ::SendDlgItemMessage(box, 1202, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0;
            seen.linksHidden =
                !::IsWindowVisible(::GetDlgItem(box, 1203)) && !::IsWindowVisible(::GetDlgItem(box, 1204));
            seen.skinnedOk = dynamic_cast<CButtonST*>(CWnd::FromHandlePermanent(::GetDlgItem(box, IDOK)));
            char text[128] = "";
            ::GetDlgItemText(box, 1200, text, sizeof text);
            seen.version = text;
            ::GetDlgItemText(box, 1201, text, sizeof text);
            seen.copyright = text;
            ::GetClientRect(box, &seen.client);
            ::ClientToScreen(box, reinterpret_cast<POINT*>(&seen.client.left));
            ::ClientToScreen(box, reinterpret_cast<POINT*>(&seen.client.right));
            seen.shown = Desktop(seen.snapshot);
            ::SendMessage(box, WM_COMMAND, IDOK, 0);
        });
        ShowAboutBox(nullptr);
        ::KillTimer(nullptr, timer);
        ASSERT_NE(seen.box, nullptr);
        EXPECT_TRUE(seen.picture);
        EXPECT_TRUE(seen.linksHidden);
        EXPECT_TRUE(seen.skinnedOk);
        EXPECT_EQ(seen.version.rfind("Tavo-2000 Version 2.0.2   Build ", 0), 0u) << seen.version;
        EXPECT_EQ(seen.copyright, std::string(CMiraxWinApp::LoadStr(3507)));
        const CRect& c = seen.client;
        EXPECT_EQ(Rgb(seen.shown, c.right - 3, c.top + 3), 0xC0C0C0u); // the grey brush
        EXPECT_GT(CountNear(seen.shown, CRect(c.left, c.top, c.left + 100, c.top + 100), 0x3F7FBF, 4), 10)
            << "picture 1272's lens";
    }
}

TEST(Snapshot, CameraNamesCannotLeaveTheCaptureFolder) {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 13;
    t.wHour = 1;
    t.wMinute = 2;
    t.wSecond = 3;
    EXPECT_EQ(SnapshotFileName("C:\\CapPic", "Door", t, 77, FALSE),
              "C:\\CapPic\\Door_20261213_010203(77).jpg");
    EXPECT_EQ(SnapshotFileName("C:\\CapPic\\", "Door", t, 77, TRUE),
              "C:\\CapPic\\Door_20261213_010203(77).bmp");
    for (const char* hostile :
         {"..\\..\\Windows\\x", "../../etc/passwd", "a/b", "C:evil", "..", "...", "", "a\nb"}) {
        const std::string part = SanitizeNamePart(hostile);
        EXPECT_EQ(part.find_first_of("\\/:\n"), std::string::npos) << hostile;
        EXPECT_EQ(part.find(".."), std::string::npos) << hostile;
        EXPECT_FALSE(part.empty());
        const std::string file = SnapshotFileName("C:\\CapPic", hostile, t, 1, FALSE);
        EXPECT_EQ(file.rfind('\\'), std::string("C:\\CapPic").size()) << hostile;
    }
    // A GBK name stays as it is, trailing bytes that look like separators included.
    EXPECT_EQ(SanitizeNamePart("\xC9\xE3\x5C"), "\xC9\xE3_");
    EXPECT_EQ(SanitizeNamePart("\xC9\x5C"), "\xC9\x5C");
}

// Paths in the operator's boxes: the station's drives as they are, the program folder's files as
// the machine names them.
TEST(OperatorPaths, DrivesAsTheyStandTheProgramFolderAsTheMachineNamesIt) {
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"C:\\Clips\\Door\\a.mp4", "C:\\Clips\\Door\\a.mp4"},
        {"\\opt\\tavo\\Doc\\manual.pdf", "/opt/tavo/Doc/manual.pdf"},
        {"\\opt\\tavo\\\xB1\xA8\xBE\xAF.ini", "/opt/tavo/\xB1\xA8\xBE\xAF.ini"}, // GBK stays GBK
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathForOperator(c.path), c.shown) << c.path;
}

TEST(Folders, CreateFolderPathReportsFailure) {
    tavo::test::TempFolder temp("tavo-shell");
    const std::string base = temp.path().string();
    EXPECT_EQ(CreateFolderPath((base + "\\a\\b\\c").c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "a" / "b" / "c"));
    std::ofstream(temp.path() / "file") << "x";
    EXPECT_EQ(CreateFolderPath((base + "\\file\\sub").c_str()), 0);
    EXPECT_EQ(CreateFolderPath(""), 0);
}

TEST(StartUp, WidePrimaryMonitorWithoutLayoutFileGivesLayout36) {
    tavo::test::ProgramFolder home;
    struct Case {
        SIZE primary;
        LONG layout;
    } const cases[] = {{{1920, 1080}, 36}, {{1024, 768}, 1}};
    for (const Case& c : cases) {
        const SIZE monitors[2] = {c.primary, {1280, 1024}};
        gui::SetMonitors(monitors, 2);
        CMonitorMgr table;
        LastConfigRecord layout;
        ApplyWideMonitorLayout(&layout, table.IsPrimaryWide()); // step 12
        EXPECT_EQ(ReadLastConfig(&layout), 0);                  // step 26: no file, nothing read
        EXPECT_EQ(layout.PreviewMode, c.layout);
        EXPECT_EQ(layout.SecondPreviewMode, c.layout);
        EXPECT_EQ(layout.PlaybackMode, c.layout);
        EXPECT_EQ(layout.OpenWindowCount, 1); // only the console, selected
        EXPECT_EQ(layout.TabOrder[0], 0);
    }
    const SIZE one[1] = {{1280, 800}};
    gui::SetMonitors(one, 1);
}

TEST(StartUp, SecondInstanceEndsAtOnce) {
    HANDLE first = TakeInstanceMutex("tavo3000");
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(theWinApp.InitInstance());
    EXPECT_EQ(theWinApp.m_pMainFrame, nullptr);
    EXPECT_EQ(theWinApp.m_hInstanceMutex, nullptr);
    CloseHandle(first);
}

TEST(StartUp, AutomaticLoginOnlyWhenTheRecentLoginAsksForIt) {
    // No "RecentLogin.ini" (or its flag 0): an automatic start shows no dialog and stays locked.
    tavo::test::ProgramFolder home;
    EXPECT_FALSE(ShellAutoLoginWanted());
    RecentLoginRecord record;
    InitRecentLogin(&record);
    record.AutoLogin = 0;
    SaveRecentLogin(&record);
    EXPECT_FALSE(ShellAutoLoginWanted());
    record.AutoLogin = 1;
    SaveRecentLogin(&record);
    EXPECT_TRUE(ShellAutoLoginWanted());
}

// The names the configuration load gives the five exception sources are in the string table.
TEST(StartUp, ExceptionSourceNamesAreInTheStringTable) {
    AfxWinInit();
    gui::RegisterResources(nullptr, TavoAppResources());
    for (int id : {2720, 2721, 2722, 2846, 2847})
        EXPECT_FALSE(CMiraxWinApp::LoadDbStr(id).empty()) << id;
    EXPECT_EQ(win32::GbkToUtf8(CMiraxWinApp::LoadDbStr(2846)), "对讲异常");
    EXPECT_EQ(win32::GbkToUtf8(CMiraxWinApp::LoadDbStr(2847)), "预览异常");
}

// Each thing the start-up tells of a recording disk names the disk, and the path where one is
// missing.
TEST(StartUp, DiskNoticesNameTheDiskAndThePath) {
    AfxWinInit();
    gui::RegisterResources(nullptr, TavoAppResources());
    const DiskStartNote notes[] = {{'E', DiskStartNote::NotInTable, "/home/drives.conf", ""},
                                   {'F', DiskStartNote::TargetMissing, "/srv/disk-f", ""},
                                   {'G', DiskStartNote::Repaired, "", ""},
                                   {'H', DiskStartNote::CamerasLost, "", ""},
                                   {'J', DiskStartNote::RepairFailed, "", ""},
                                   {'K', DiskStartNote::InUse, "", ""},
                                   {'L', DiskStartNote::NoStore, "/srv/disk-l", ""}};
    for (const DiskStartNote& note : notes) {
        const std::string text = DiskStartNoticeText(note);
        // A failed repair reads as the store's own notice of a damaged disk ("Disk J...").
        const std::string disk = note.kind == DiskStartNote::RepairFailed
                                     ? CMiraxWinApp::LoadDbStr(3110) + note.letter
                                     : std::string(1, note.letter) + ":";
        EXPECT_NE(text.find(disk), std::string::npos) << text;
        EXPECT_NE(text.find(note.path), std::string::npos) << text;
        EXPECT_GT(text.size(), note.path.size() + 8) << text;
    }
}

TEST(StartUp, LoginBackOffNoticeNamesTheAccountAddressAndWait) {
    AfxWinInit();
    gui::RegisterResources(nullptr, TavoAppResources());
    SYSTEMTIME now{};
    now.wYear = 2026;
    now.wMonth = 12;
    now.wDay = 15;
    const std::string text = LoginBackOffNoticeText({"guessed", 0x0A000003u, 21, 60}, now);
    for (const char* part : {"2026-12-15 00:00:00", "guessed", "21", "10.0.0.3", "60"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
}

// Every move of a device is named to the operator with both addresses: a registration's and the
// device's return to where the station last reached it, each as it was when it happened.
TEST(StartUp, DeviceMovedNoticeNamesTheCameraSerialAndBothAddresses) {
    AfxWinInit();
    gui::RegisterResources(nullptr, TavoAppResources());
    SYSTEMTIME now{};
    now.wYear = 2026;
    const LONG away = theApp.m_sys.SysNoteDeviceMove(
        {5, false, "Gate", "KWZQT58316947", "10.0.0.9:8000", "10.0.0.66:8000"});
    const LONG back =
        theApp.m_sys.SysNoteDeviceMove({5, true, "Gate", "KWZQT58316947", "10.0.0.66:8000", "10.0.0.9:8000"});
    const std::string awayText = ExceptionNoticeText(kNoticeDeviceMoved, away, now);
    const std::string backText = ExceptionNoticeText(kNoticeDeviceMoved, back, now);
    for (const std::string& text : {awayText, backText})
        for (const char* part : {"2026-", "Gate", "KWZQT58316947"})
            EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    EXPECT_LT(awayText.find("10.0.0.9:8000"), awayText.find("10.0.0.66:8000")) << awayText;
    EXPECT_LT(backText.find("10.0.0.66:8000"), backText.find("10.0.0.9:8000")) << backText;
    EXPECT_EQ(ExceptionNoticeText(kNoticeDeviceMoved, back + 1, now), ""); // no such move
}

// A serial that two addresses claim is named to the operator with both addresses when the conflict
// begins, with where to choose the camera's address, and when it ends, in either language.
TEST(StartUp, SerialConflictNoticeNamesBothAddressesAndWhereToChoose) {
    AfxWinInit();
    gui::RegisterResources(nullptr, TavoAppResources());
    SYSTEMTIME now{};
    now.wYear = 2026;
    HMODULE english = LoadLibrary("Tavo-2000ENU.DLL");
    ASSERT_NE(english, nullptr);
    SerialConflictNote conflict{5, false, "Gate", "KWZQT58316947", "10.0.0.66:8000", "10.0.0.9:8000"};
    const LONG begins = KeepSerialConflictNote(conflict);
    conflict.ended = true;
    const LONG ends = KeepSerialConflictNote(conflict);
    const auto Text = [](UINT id) {
        return std::string(static_cast<const char*>(CMiraxWinApp::LoadStr(id)));
    };
    for (HMODULE language : {HMODULE(nullptr), english}) {
        AfxSetResourceHandle(language);
        const std::string begun = ExceptionNoticeText(kNoticeSerialConflict, begins, now);
        const std::string ended = ExceptionNoticeText(kNoticeSerialConflict, ends, now);
        for (const std::string& text : {begun, ended}) {
            for (const char* part : {"2026-", "Gate", "KWZQT58316947"})
                EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
            EXPECT_LT(text.find("10.0.0.66:8000"), text.find("10.0.0.9:8000")) << text;
            EXPECT_NE(text.find("10.0.0.9:8000"), std::string::npos) << text;
        }
        EXPECT_NE(begun.find(Text(1039)), std::string::npos) << "the page to choose on: " << begun;
        EXPECT_NE(begun, ended);
    }
    AfxSetResourceHandle(nullptr);
}

// The notice of a failing or full recording disk of the station names the drive, in either language,
// and no device address.
TEST(StartUp, StoreDiskNoticeNamesTheDrive) {
    AfxWinInit();
    gui::RegisterResources(nullptr, TavoAppResources());
    SYSTEMTIME now{};
    now.wYear = 2026;
    HMODULE english = LoadLibrary("Tavo-2000ENU.DLL");
    ASSERT_NE(english, nullptr);
    const auto Text = [](UINT id) {
        return std::string(static_cast<const char*>(CMiraxWinApp::LoadStr(id)));
    };
    for (HMODULE language : {HMODULE(nullptr), english}) {
        AfxSetResourceHandle(language);
        const std::string error = ExceptionNoticeText(kNoticeStoreDisk, AlarmKindDiskError << 8 | 'R', now);
        const std::string full = ExceptionNoticeText(kNoticeStoreDisk, AlarmKindDiskFull << 8 | 'S', now);
        const std::string whole = ExceptionNoticeText(kNoticeStoreDisk, AlarmKindDiskFull << 8, now);
        EXPECT_NE(error.find("R:"), std::string::npos) << error;
        EXPECT_NE(error.find(Text(3324)), std::string::npos) << error;
        EXPECT_NE(full.find("S:"), std::string::npos) << full;
        EXPECT_NE(full.find(Text(3322)), std::string::npos) << full;
        EXPECT_NE(whole.find(Text(3322)), std::string::npos) << whole;
        for (const std::string& text : {error, full, whole}) {
            EXPECT_EQ(text.find("0.0.0.0"), std::string::npos) << text;
            EXPECT_EQ(text.find("2026-"), 0u) << text;
        }
    }
    AfxSetResourceHandle(nullptr);
}

// A server that cannot listen is named to the operator with its port.
TEST(StartUp, AServerThatCannotListenIsNamedWithItsPort) {
    AfxWinInit();
    gui::RegisterResources(nullptr, TavoAppResources());
    SYSTEMTIME now{};
    now.wYear = 2026;
    for (auto [service, name] :
         {std::pair{ListeningServer::RemoteAccess, 3405u}, {ListeningServer::Web, 3407u}}) {
        const std::string text =
            ExceptionNoticeText(kNoticeServerNotListening, NoticeServerData(service, 51080), now);
        for (const std::string& part :
             {std::string("2026-"), std::string(CMiraxWinApp::LoadStr(name)), std::string("51080")})
            EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    }
    EXPECT_EQ(ExceptionNoticeText(kNoticeServerNotListening, 9 << 16 | 80, now), "");
}

// The main frame with its working frames on the headless desktop, the message boxes counted.
class Shell : public ::testing::Test {
protected:
    static inline std::vector<std::string> boxes;
    static int CountBox(const char* text, UINT) {
        boxes.push_back(text ? text : "");
        return IDOK;
    }
    void SetUp() override {
        AfxWinInit();
        gui::RegisterResources(nullptr, TavoAppResources());
        gui::SetDesktopSize(1280, 800);
        theWinApp.LoadSkins();
        boxes.clear();
        theWinApp.m_Hooks.messageBox = &CountBox;
        frame = new CMainFrame;
        theWinApp.m_pMainFrame = frame;
        ASSERT_TRUE(frame->LoadFrame(128, WS_OVERLAPPEDWINDOW, nullptr));
        frameWnd = frame->m_hWnd;
        frame->ShowWindow(SW_SHOW);
        for (int id : {FRAME_PRIM, FRAME_SECVIEW, FRAME_PLAY, FRAME_EMAP, FRAME_SETUP, FRAME_WALL})
            ASSERT_NE(theWinApp.CreateFrame(id), nullptr) << id;
        frame->Tabs()->AddTabWnd(reinterpret_cast<CFrameUI*>(theWinApp.m_pPrimFrm), "Console", TRUE, TRUE,
                                 TRUE);
        theWinApp.m_Rights = UserRightFlags();
        theWinApp.SetLocked(FALSE);
        Pump();
    }
    void TearDown() override {
        theWinApp.m_Hooks = ShellHooks();
        for (auto it = theWinApp.m_RegisteredWnds.rbegin(); it != theWinApp.m_RegisteredWnds.rend(); ++it)
            if (IsWindow(*it))
                DestroyWindow(*it);
        theWinApp.m_RegisteredWnds.clear();
        theWinApp.m_pPrimFrm = nullptr;
        theWinApp.m_pSecViewFrm = nullptr;
        theWinApp.m_pPlayFrm = nullptr;
        theWinApp.m_pSetupFrm = nullptr;
        theWinApp.m_pEmapFrame = nullptr;
        theWinApp.m_pWallFrm = nullptr;
        UiApp().m_pConsoleFrame = nullptr;
        for (CFrameUI*& f : UiApp().m_pWorkFrames)
            f = nullptr;
        if (IsWindow(frameWnd))
            DestroyWindow(frameWnd); // the frame deletes itself
        theWinApp.m_pMainFrame = nullptr;
        theApp.m_SystemLocked = 1;
        UiApp().m_bSysLock = FALSE;
        Pump();
        theWinApp.FreeSkins();
    }
    std::vector<CFrameUI*> Frames() {
        return {reinterpret_cast<CFrameUI*>(theWinApp.m_pPrimFrm),
                reinterpret_cast<CFrameUI*>(theWinApp.m_pSecViewFrm),
                reinterpret_cast<CFrameUI*>(theWinApp.m_pPlayFrm),
                reinterpret_cast<CFrameUI*>(theWinApp.m_pEmapFrame),
                reinterpret_cast<CFrameUI*>(theWinApp.m_pSetupFrm),
                reinterpret_cast<CFrameUI*>(theWinApp.m_pWallFrm)};
    }
    CMainFrame* frame = nullptr;
    HWND frameWnd = nullptr;
};

TEST_F(Shell, ThePanelTipIsCreatedHiddenWithTheFrame) {
    CPanOpenTipDlg& tip = frame->PanelTip();
    ASSERT_TRUE(IsWindow(tip.m_hWnd));
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_EQ(tip.GetParent(), frame);
    CString caption;
    tip.GetWindowText(caption);
    EXPECT_FALSE(caption.IsEmpty()); // template 1283's
    EXPECT_TRUE(tip.GetDlgItem(IDOK));
}

// The docking page bar is docked at the frame's left edge, empty and hidden; folding it finds no
// auto-hide bar in the skinned frame, so it stays docked.
TEST_F(Shell, TheFramesDockPageBarStaysDockedEmptyAndHidden) {
    CDockPageBar& bar = frame->PageBar();
    ASSERT_TRUE(IsWindow(bar.m_hWnd));
    EXPECT_EQ(bar.GetDockingFrame(), frame);
    EXPECT_EQ(bar.GetPageCount(), 0);
    EXPECT_EQ(bar.GetActivePage(), -1);
    EXPECT_FALSE(bar.IsWindowVisible());
    auto dockedLeft = [&] {
        return bar.GetParent() && bar.GetParent()->GetDlgCtrlID() == AFX_IDW_DOCKBAR_LEFT;
    };
    EXPECT_TRUE(dockedLeft());
    EXPECT_EQ(bar.FoldTarget(), nullptr);
    bar.HideToAutoHideBar();
    EXPECT_TRUE(dockedLeft());
}

// The display library that the live panes and the intelligent playback draw with is loaded as a
// shared object of its own.
TEST(ShellLibraries, TheDisplayLibraryIsASharedObject) {
    Dl_info where{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&DRAW_Init), &where), 0);
    EXPECT_NE(std::string(where.dli_fname).find("libPintura.so"), std::string::npos) << where.dli_fname;
}

TEST_F(Shell, LockBlocksInputToEveryFrame) {
    theWinApp.SetLocked(TRUE);
    EXPECT_TRUE(UiApp().m_bSysLock);
    for (CFrameUI* f : Frames()) {
        EXPECT_FALSE(f->IsWindowEnabled());
        MSG click{f->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10), 0, {}};
        MSG key{f->m_hWnd, WM_KEYDOWN, 'A', 0, 0, {}};
        EXPECT_TRUE(CVykTabCtrl::FilterLockedInput(&click));
        EXPECT_TRUE(CVykTabCtrl::FilterLockedInput(&key));
    }
    // Every function right is gone while locked.
    for (int r = 400; r < 432; ++r)
        EXPECT_EQ(theWinApp.m_Rights.Has(r), 0) << r;
}

TEST_F(Shell, CloseRefusedWhileLockedOrWithoutTheExitRight) {
    theWinApp.SetLocked(TRUE);
    frame->SendMessage(WM_CLOSE);
    EXPECT_TRUE(IsWindow(frame->m_hWnd));
    EXPECT_TRUE(boxes.empty()); // nothing at all happens while locked
    theWinApp.SetLocked(FALSE);
    theWinApp.m_Rights = UserRightFlags(); // no right 413
    frame->SendMessage(WM_CLOSE);
    EXPECT_TRUE(IsWindow(frame->m_hWnd));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::string(CMiraxWinApp::LoadStr(3505)));
    EXPECT_FALSE(frame->m_bShutDown);
}

// The engine's disk-full request shows the system alarm notice; its button clears the engine's flag.
TEST_F(Shell, TheDiskFullNoticeShowsUntilItsButtonClearsTheFlag) {
    static HWND shown, frameWnd;
    shown = nullptr;
    frameWnd = this->frameWnd;
    theApp.m_sys.m_DiskFullNotice = true; // as the engine's request left it
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        // The notice is the modal window over the frame, with its one button.
        HWND active = ::GetActiveWindow();
        if (shown || !active || active == frameWnd || !::GetDlgItem(active, IDOK))
            return;
        char caption[64] = {};
        ::GetWindowText(active, caption, sizeof caption);
        if (win32::GbkToUtf8(caption) != "系统报警")
            return;
        shown = active;
        ::SendMessage(active, WM_COMMAND, IDOK, 0);
    });
    frame->SendMessage(kDiskFullNoticeMessage, 0, 0);
    ::KillTimer(nullptr, timer);
    EXPECT_NE(shown, nullptr);
    EXPECT_FALSE(theApp.m_sys.m_DiskFullNotice);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Shell, EveryCommandHandlerChecksItsRight) {
    theWinApp.SetLocked(FALSE);
    theWinApp.m_Rights = UserRightFlags();
    // Commands with a right, sent directly (as a shortcut or a tool button would): nothing happens.
    frame->SendMessage(WM_COMMAND, ID_RESTORE_DEFAULTS);
    frame->SendMessage(WM_COMMAND, ID_EXIT_SYSTEM);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(IsWindow(frame->m_hWnd));
    for (UINT id : {ID_RESTORE_DEFAULTS, ID_EXIT_SYSTEM, ID_PICTURE_VIEWER, ID_SOFT_KEYBOARD,
                    ID_FILE_EXPLORER, ID_RUN_PROGRAM})
        EXPECT_NE(CommandRight(id), 0) << id;
    EXPECT_EQ(CommandRight(ID_PICTURE_VIEWER), 414);
    // Ctrl+P, enabled in the shortcut table, without right 414: no viewer (no file dialog, no box).
    theApp.m_ShortKey[9] = 1;
    frame->SendMessage(0x689);
    EXPECT_TRUE(boxes.empty());
    // With the right, the restore command asks its question.
    theWinApp.m_Rights.flag[1] = 1;
    theWinApp.m_Hooks.messageBox = [](const char* text, UINT) {
        boxes.push_back(text);
        return static_cast<int>(IDNO);
    };
    frame->SendMessage(WM_COMMAND, ID_RESTORE_DEFAULTS);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::string(CMiraxWinApp::LoadStr(1760)));
    // While locked even a held right does nothing.
    theWinApp.SetLocked(TRUE);
    theWinApp.m_Rights.flag[1] = 1;
    frame->SendMessage(WM_COMMAND, ID_RESTORE_DEFAULTS);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(Shell, ClosingADockedFrameByItsViewItemClearsTheDockedFlag) {
    frame->ShowFrameCommand(FRAME_PLAY);
    auto* play = theWinApp.m_pPlayFrm;
    EXPECT_EQ(play->m_bDocked, 1);
    EXPECT_TRUE(frame->Tabs()->FindTabWnd(play, nullptr));
    frame->ShowFrameCommand(FRAME_PLAY); // the item again: closes the tab
    EXPECT_EQ(play->m_bDocked, 0);
    EXPECT_FALSE(frame->Tabs()->FindTabWnd(play, nullptr));
    // Out of the tab bar it lies inside the screen's work area.
    CRect rect, work;
    play->GetWindowRect(&rect);
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_GE(rect.left, work.left);
    EXPECT_LE(rect.right, work.right);
    EXPECT_LE(rect.bottom, work.bottom);
    frame->ShowFrameCommand(FRAME_PLAY); // and once more: shown again
    EXPECT_TRUE(frame->Tabs()->FindTabWnd(play, nullptr));
}

// A frame rectangle saved on a wide screen is moved and cut into a smaller screen's work area; one
// that fits keeps its place and size.
TEST(FrameLayout, SavedRectanglesAreFittedIntoTheWorkArea) {
    const RECT work{0, 0, 1280, 984};
    const RECT wide = FitRectToWorkArea(RECT{-1, 84, 1917, 1033}, work);
    EXPECT_EQ(wide.left, 0);
    EXPECT_EQ(wide.right, 1280);
    EXPECT_EQ(wide.top, 35); // 949 high: moved up to fit
    EXPECT_EQ(wide.bottom, 984);
    const RECT inside{100, 100, 900, 700};
    const RECT kept = FitRectToWorkArea(inside, work);
    EXPECT_TRUE(EqualRect(&kept, &inside));
    const RECT right = FitRectToWorkArea(RECT{1000, 50, 1800, 650}, work);
    EXPECT_EQ(right.right, 1280);
    EXPECT_EQ(right.right - right.left, 800);
}

// The playback page and the backup dialog take the logged-in user's rights from the shell: the
// playback right per camera, and the backup right of its menu command.
TEST_F(Shell, PlaybackAndBackupFollowTheUsersRights) {
    theWinApp.SetLocked(FALSE);
    InstallWindowHooks(theWinApp);
    ASSERT_NE(PageHost().playbackRight, nullptr);
    theWinApp.m_ChanRight[3][2] = 1;
    theWinApp.m_ChanRight[3][5] = 0;
    EXPECT_TRUE(PageHost().playbackRight(2));
    EXPECT_FALSE(PageHost().playbackRight(5));
    EXPECT_FALSE(PageHost().playbackRight(64));
    EXPECT_FALSE(PageHost().playbackRight(-1));
    // Without right 405 the command shows nothing; with it, the record backup dialog.
    theWinApp.m_Rights = UserRightFlags();
    ApplyWindowRights(theWinApp);
    EXPECT_FALSE(PageHost().backupRight);
    frame->SetActiveWindow();
    frame->SendMessage(WM_COMMAND, ID_RECORD_BACKUP);
    Pump();
    EXPECT_EQ(GetActiveWindow(), frame->m_hWnd);
    theWinApp.m_Rights.flag[405 - 400] = 1;
    ApplyWindowRights(theWinApp);
    EXPECT_TRUE(PageHost().backupRight);
    frame->SendMessage(WM_COMMAND, ID_RECORD_BACKUP);
    Pump();
    HWND backup = GetActiveWindow();
    ASSERT_NE(backup, frame->m_hWnd);
    EXPECT_TRUE(IsWindowVisible(backup));
    // Another user without the backup right logs in: the dialog the last one left open goes.
    theWinApp.m_Rights.flag[405 - 400] = 0;
    ApplyWindowRights(theWinApp);
    EXPECT_FALSE(IsWindowVisible(backup));
    CloseLibraryWindows(); // as the close does
    EXPECT_FALSE(IsWindow(backup));
}

// The time search one user left open on the playback tab, behind the console's tab: after a switch
// to another user the playback tab shows without it.
TEST_F(Shell, AUserSwitchLeavesNoTimeSearchToOpenOnThePlaybackTab) {
    InstallWindowHooks(theWinApp);
    frame->ShowFrameCommand(FRAME_PLAY);
    Pump();
    CPlayFrame* play = theWinApp.m_pPlayFrm;
    CPlaybackDlg& page = play->m_PlaybackDlg;
    ASSERT_TRUE(page.IsWindowVisible());
    auto* modes = dynamic_cast<CPlayback_TypeCtrlWnd*>(page.m_pModePanel);
    ASSERT_NE(modes, nullptr);
    modes->OnButton(IDC_MODE_TIME);
    Pump();
    ASSERT_TRUE(page.m_SearchDlg.IsWindowVisible());
    ASSERT_TRUE(frame->ActivateFrameTab(reinterpret_cast<CFrameUI*>(theWinApp.m_pPrimFrm), FRAME_PRIM));
    Pump();
    ASSERT_FALSE(page.IsWindowVisible());
    theWinApp.m_Hooks.login = [](CWnd*) { return static_cast<int>(IDOK); };
    frame->SendMessage(WM_COMMAND, ID_SWITCH_USER);
    Pump();
    ASSERT_TRUE(frame->ActivateFrameTab(reinterpret_cast<CFrameUI*>(play), FRAME_PLAY));
    Pump();
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_FALSE(page.m_SearchDlg.IsWindowVisible());
    CloseLibraryWindows();
}

// The playback libraries' windows (search, backup, clip export) read the engine's record store, which
// the hooks hand them; a closed store is handed as none.
TEST_F(Shell, PlaybackWindowsGetTheEnginesStore) {
    CDiskClass other;
    PbHost().m_pDiskClass = &other;
    InstallWindowHooks(theWinApp);
    EXPECT_EQ(PbHost().m_pDiskClass, theApp.m_sys.SysGetDiskClass());
    CloseLibraryWindows();
    PbHost().m_pDiskClass = nullptr;
}

// A camera renamed in the channel page is named anew by the playback search and windows.
TEST_F(Shell, ARenamedCameraIsNamedAnewInPlayback) {
    NvrDevSlot& dev = theApp.m_Dev[0];
    dev.IsUsed = 1;
    std::strcpy(dev.Camera.CameraName, "Gate");
    WindowDevicesChanged(theWinApp);
    ASSERT_EQ(std::string(PbHost().m_strCameraName[0]), "Gate");
    std::strcpy(dev.Camera.CameraName, "North gate");
    frame->SendMessage(WM_SHELL_CAMERA_RENAMED, 0, 0);
    EXPECT_EQ(std::string(PbHost().m_strCameraName[0]), "North gate");
    dev.IsUsed = 0;
    dev.Camera.CameraName[0] = 0;
    WindowDevicesChanged(theWinApp);
}

// Cameras and alarm outputs added, renamed and removed while the station runs reach the live page
// through the main frame: its camera tree and alarm-output list follow at once (the TV wall's camera
// list too), and an alarm input removed on the peripherals page reaches the e-map.
TEST_F(Shell, TheLivePageFollowsCamerasAndOutputsChangedAtRunTime) {
    struct MayWatchAll : CLiveServices {
        BOOL UserHasRight(int, int) override { return TRUE; }
    } services;
    CLiveServices* savedServices = LiveApp().m_pServices;
    LiveApp().m_pServices = &services;
    // The TV wall drops the removed camera from its layout file too; where it cannot, it says so.
    const TVWallUiMessageBox savedBox = TVWallSetUiMessageBox([](CWnd*, const CString&) {});
    CDlgPrimView& page = theWinApp.m_pPrimFrm->Page();
    const auto tree = [&] {
        Pump();
        return std::string(page.TreeLine().GetString());
    };
    const auto listed = [&](const std::string& name) { return tree().find(" " + name) != std::string::npos; };
    // The TV wall's camera list.
    const auto onWall = [&](const char* name) {
        Pump();
        CTreeCtrl& list = theWinApp.m_pWallFrm->m_dlgWall.m_tree;
        for (HTREEITEM branch = list.GetChildItem(list.GetRootItem()); branch;
             branch = list.GetNextSiblingItem(branch))
            for (HTREEITEM item = list.GetChildItem(branch); item; item = list.GetNextSiblingItem(item))
                if (list.GetItemText(item) == name)
                    return true;
        return false;
    };
    ASSERT_TRUE(theWinApp.m_pWallFrm && theWinApp.m_pWallFrm->m_dlgWall.m_hWnd);
    NvrDevSlot& dev = theApp.m_Dev[3];
    RelayDeviceRecord& out = theApp.m_Relay[5];

    dev.IsUsed = 1;
    std::strcpy(dev.DevIP, "10.0.0.3");
    std::strcpy(dev.Camera.CameraName, "Gate");
    frame->SendMessage(WM_SHELL_CAMERA_ADDED, 3, 0);
    EXPECT_TRUE(listed("Gate")) << tree();
    EXPECT_TRUE(onWall("Gate"));
    EXPECT_NE(tree().find("(1)"), std::string::npos) << tree(); // the IP branch counts it
    std::strcpy(dev.Camera.CameraName, "North gate");
    frame->SendMessage(WM_SHELL_CAMERA_RENAMED, 3, 0);
    EXPECT_TRUE(listed("North gate")) << tree();
    EXPECT_FALSE(listed("Gate")) << tree();
    EXPECT_TRUE(onWall("North gate"));
    EXPECT_FALSE(onWall("Gate"));
    dev.Record() = NvrDevRecord();
    frame->SendMessage(WM_SHELL_CAMERA_REMOVED, 3, 0);
    EXPECT_FALSE(listed("North gate")) << tree();
    EXPECT_NE(tree().find("(0)"), std::string::npos) << tree();

    out.IsUsed = out.HasAdded = 1;
    std::strcpy(out.RelayName, "Door");
    frame->SendMessage(WM_SHELL_ALARMOUT_ADDED, 0, 5);
    EXPECT_TRUE(listed("Door")) << tree();
    std::strcpy(out.RelayName, "Siren");
    EXPECT_EQ(frame->SendMessage(WM_SHELL_ALARMOUT_RENAMED, 5, 0), 1);
    EXPECT_TRUE(listed("Siren")) << tree();
    EXPECT_FALSE(listed("Door")) << tree();
    out = RelayDeviceRecord();
    frame->SendMessage(WM_SHELL_ALARMOUT_REMOVED, 0, 5);
    EXPECT_FALSE(listed("Siren")) << tree();

    CEmapNew& emap = theWinApp.m_pEmapFrame->Dialog();
    ASSERT_TRUE(emap.m_hWnd);
    frame->SendMessage(WM_SHELL_ALARMIN_REMOVED, 0, 7);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, emap.m_hWnd, EMAP_WM_SLOT_REMOVED, EMAP_WM_SLOT_REMOVED, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(EMAP_KIND_ALARM));
    EXPECT_EQ(msg.lParam, 7);
    LiveApp().m_pServices = savedServices;
    TVWallSetUiMessageBox(savedBox);
}

// The alarm-output tree follows every switch of an output through the main window: an alarm's relay
// linkage switches it on and, at the alarm's end, off again; the tree's own tick and a remote client's
// switch (the engine's call the remote access server makes) are shown as well.
TEST_F(Shell, TheOutputTreeFollowsOutputsAnAlarmTheTreeAndARemoteClientSwitch) {
    CSysCore& core = theApp.m_sys;
    CLiveServices* savedServices = LiveApp().m_pServices;
    SetProgramLiveServices(); // the tree switches through the engine
    GuiMainWndSink sink(frameWnd);
    core.m_MainWndMsgQueue.Alloc(MainWndMsgQueue::DefaultCapacity); // what earlier tests left
    core.m_MainWndMsgQueue.SetSink(&sink);
    core.m_MainWndMsgQueue.Start();
    core.SysSetLinkageDevices(nullptr);
    ASSERT_TRUE(core.m_RelayRefresher.Start(INFINITE));
    // Output 2 of the alarm box, switched by alarm input 3 for as long as it lasts.
    const int output = 2, input = 3;
    RelayDeviceRecord& out = theApp.m_Relay[output];
    out.IsUsed = out.HasAdded = out.IsLocal = 1;
    out.byIndex = output;
    std::strcpy(out.RelayName, "Siren");
    SensorDeviceRecord& in = theApp.m_Sensor[input];
    in.IsUsed = in.HasAdded = in.IsLocal = in.Enable = 1;
    in.Trig.EnableHandle = 1;
    in.Trig.HandleType = 0x10;
    in.Trig.RelayOut[0] = 1u << output;
    in.Trig.RelayOutTime = 0; // off as soon as the alarm ends
    ConfigOwner().PublishAlarmConfig();
    frame->SendMessage(WM_SHELL_ALARMOUT_ADDED, 0, output);
    Pump();
    CAlarmOutTree& tree = theWinApp.m_pPrimFrm->Page().AlarmOutTree();
    const HTREEITEM row = tree.FindOutput(output);
    ASSERT_NE(row, nullptr);
    const auto shown = [&](bool on) {
        return tavo::test::WaitFor([&] {
            Pump();
            int image = -1, selected = -1;
            tree.GetItemImage(row, image, selected);
            return tree.GetCheckValue(row) == (on ? TREE_CHECKED : TREE_UNCHECKED) &&
                   image == (on ? ALARMOUT_IMG_ON : ALARMOUT_IMG_OFF);
        });
    };
    ASSERT_TRUE(shown(false));
    const auto alarm = [&](bool begin) {
        DevMsg msg;
        msg.id = MakeAlarmKey(AlarmKindInput, input, 0, 0);
        msg.kind = AlarmKindInput;
        msg.begin = begin ? 1 : 0;
        msg.end = begin ? 0 : 1;
        core.SysDealAlarm(msg);
    };
    alarm(true);
    EXPECT_TRUE(shown(true)) << "switched on by the alarm";
    EXPECT_EQ(core.m_FunAlarm.RelayState(output), 1);
    alarm(false);
    ASSERT_TRUE(tavo::test::WaitFor([&] { return core.m_RelayRefresher.PendingOffs() == 1; }));
    core.m_RelayRefresher.Tick();
    EXPECT_TRUE(shown(false)) << "switched off at the alarm's end";
    // On by the alarm again, off by the tree's tick.
    alarm(true);
    ASSERT_TRUE(shown(true));
    tree.SetItemStateEx(row, INDEXTOSTATEIMAGEMASK(TREE_UNCHECKED), TVIS_STATEIMAGEMASK, TRUE);
    theWinApp.m_pPrimFrm->Page().SendMessage(WM_PAGE_SET_ALARMOUT, output, 0);
    EXPECT_TRUE(shown(false));
    EXPECT_EQ(core.m_FunAlarm.RelayState(output), 0);
    // A remote client switches it on and off.
    ASSERT_TRUE(core.SysSetAlarmOut(output, TRUE));
    EXPECT_TRUE(shown(true)) << "switched on by a remote client";
    ASSERT_TRUE(core.SysSetAlarmOut(output, FALSE));
    EXPECT_TRUE(shown(false)) << "switched off by a remote client";

    alarm(false);
    core.m_RelayRefresher.Stop();
    core.m_MainWndMsgQueue.Stop();
    core.m_MainWndMsgQueue.SetSink(nullptr);
    out = RelayDeviceRecord();
    in = SensorDeviceRecord();
    ConfigOwner().PublishAlarmConfig();
    LiveApp().m_pServices = savedServices;
}

// The main console hidden behind another tab stops its live previews, each pane's camera kept (also
// in the saved layout); shown again, it starts them again, but not a camera removed meanwhile (its
// slot taken by another). The same view state twice does nothing. The previews a start on another
// tab restores stop at once, kept for the main console likewise.
TEST_F(Shell, HidingTheMainConsoleStopsItsPreviewsAndShowingItStartsThemAgain) {
    NvrDevSlot& dev = theApp.m_Dev[4];
    dev.IsUsed = 1;
    dev.Camera.MainConnRow = -1; // no stream: the pane holds the camera and waits for it
    const TVWallUiMessageBox savedBox = TVWallSetUiMessageBox([](CWnd*, const CString&) {});
    const HWND mainWnd = LiveApp().m_hMainWnd;
    LiveApp().m_hMainWnd = frameWnd; // set by the first live page of the process
    CDlgPrwPane* pane = LiveApp().m_pPrwPane[0];
    ASSERT_TRUE(pane && pane->m_hWnd);
    NvrDevSlot& other = theApp.m_Dev[6];
    other.IsUsed = 1;
    other.Camera.MainConnRow = -1;
    CDlgPrwPane* otherPane = LiveApp().m_pPrwPane[1];
    ASSERT_TRUE(otherPane && otherPane->m_hWnd);
    pane->StartPreview(4, 0);
    otherPane->StartPreview(6, 0);
    ASSERT_EQ(pane->HeldDevice(), 4);
    ASSERT_EQ(otherPane->HeldDevice(), 6);
    ASSERT_TRUE(frame->ActivateFrameTab(reinterpret_cast<CFrameUI*>(theWinApp.m_pPlayFrm), FRAME_PLAY));
    Pump();
    EXPECT_TRUE(frame->PreviewsStopped());
    EXPECT_EQ(pane->HeldDevice(), -1);
    {
        tavo::test::ProgramFolder home; // the layout file is written there
        const LastConfigRecord kept = theWinApp.m_Layout;
        LastConfigRecord layout;
        frame->SaveLayout(&layout);
        theWinApp.m_Layout = kept;
        EXPECT_EQ(layout.CameraWnd[0], 4);
    }
    frame->SendMessage(WM_SHELL_PREVIEW_SWITCH, 0, 0); // the same state again
    EXPECT_TRUE(frame->PreviewsStopped());
    frame->SendMessage(WM_SHELL_CAMERA_REMOVED, 6, 0); // and slot 6 in use again at once
    ASSERT_TRUE(frame->ActivateFrameTab(reinterpret_cast<CFrameUI*>(theWinApp.m_pPrimFrm), FRAME_PRIM));
    Pump();
    EXPECT_FALSE(frame->PreviewsStopped());
    EXPECT_EQ(pane->HeldDevice(), 4);
    EXPECT_EQ(otherPane->HeldDevice(), -1);
    // A start on another tab: the saved cameras the start restores stop again at once, kept for the
    // main console.
    ASSERT_TRUE(frame->ActivateFrameTab(reinterpret_cast<CFrameUI*>(theWinApp.m_pPlayFrm), FRAME_PLAY));
    Pump();
    const LastConfigRecord kept = theWinApp.m_Layout;
    std::fill(std::begin(theWinApp.m_Layout.CameraWnd), std::end(theWinApp.m_Layout.CameraWnd), -1);
    theWinApp.m_Layout.CameraWnd[0] = 4;
    theWinApp.StartSavedPreviews();
    Pump();
    theWinApp.m_Layout = kept;
    EXPECT_TRUE(frame->PreviewsStopped());
    EXPECT_EQ(pane->HeldDevice(), -1) << "the preview runs behind the playback tab";
    ASSERT_TRUE(frame->ActivateFrameTab(reinterpret_cast<CFrameUI*>(theWinApp.m_pPrimFrm), FRAME_PRIM));
    Pump();
    EXPECT_EQ(pane->HeldDevice(), 4);
    pane->StopPreview(4, 0);
    dev.Record() = NvrDevRecord();
    other.Record() = NvrDevRecord();
    LiveApp().m_hMainWnd = mainWnd;
    TVWallSetUiMessageBox(savedBox);
}

// The icons above the image-parameter sliders stand on the panel's grey, also when the PTZ panel was
// open in their place before (picture: video_param_after_ptz.png).
TEST_F(Shell, TheImageParameterIconsShowNothingOfThePtzPanelOpenedBefore) {
    CDlgPrimView& page = theWinApp.m_pPrimFrm->Page();
    const auto open = [&](UINT header) {
        page.SendMessage(WM_COMMAND, MAKEWPARAM(header, BN_CLICKED), 0);
        Pump();
    };
    open(IDC_HDR_PTZ);
    ASSERT_TRUE(page.PtzPanel()->IsWindowVisible());
    open(IDC_HDR_VIDEOPARAM);
    CWnd* panel = page.VideoParam();
    ASSERT_TRUE(panel && panel->IsWindowVisible());
    panel->UpdateWindow();
    Pump();
    gui::SaveWindowPng(panel->m_hWnd, (::testing::TempDir() + "video_param_after_ptz.png").c_str());
    // Each icon's picture lies on the panel's grey: its outer rows and columns are grey throughout.
    const COLORREF grey = RGB(0xB9, 0xB9, 0xBA);
    for (UINT id : {IDC_VP_BRIGHTNESS_ICON, IDC_VP_HUE_ICON, IDC_VP_CONTRAST_ICON, IDC_VP_SATURATION_ICON}) {
        CRect r;
        panel->GetDlgItem(static_cast<int>(id))->GetWindowRect(&r);
        const tavo::test::ScreenArea icon(r.left, r.top, r.Width(), r.Height());
        int other = 0;
        for (int x = r.left; x < r.right; ++x)
            other += (icon.At(x, r.top) != grey) + (icon.At(x, r.bottom - 1) != grey);
        for (int y = r.top; y < r.bottom; ++y)
            other += (icon.At(r.left, y) != grey) + (icon.At(r.right - 1, y) != grey);
        EXPECT_EQ(other, 0) << "icon " << id;
    }
}

// "Copy to" of the live view's image parameters opens the configuration's copy-to dialog; the
// channels ticked there take the camera's levels through the configuration owner, and a level the
// database refuses is told.
TEST_F(Shell, ImageParametersGoToTheChannelsTickedInTheCopyDialog) {
    static struct Boxes : IEditorServices {
        int messages = 0;
        int Message(UINT, UINT) override { return ++messages, IDOK; }
    } services;
    services.messages = 0;
    tavo::test::TempDatabase database;
    ASSERT_TRUE(database.Ready());
    InstallWindowHooks(theWinApp);
    SetEditorServices(&services);
    for (int slot : {1, 2, 3}) {
        NvrDevSlot& dev = theApp.m_Dev[slot];
        dev.IsUsed = 1;
        std::snprintf(dev.Camera.CameraName, sizeof dev.Camera.CameraName, "Cam %d", slot);
        dev.Camera.Param.CameraView.Brightness = 128;
        ASSERT_EQ(ConfigOwner().SetCameraView(slot, dev.Camera.Param.CameraView),
                  ConfigStatus::Ok); // its row
    }
    theApp.m_Dev[1].Camera.ViewState = 1;
    theApp.m_Dev[1].Camera.Param.CameraView.Brightness = 200;
    auto* param = dynamic_cast<CDlgVideoParam*>(theWinApp.m_pPrimFrm->Page().VideoParam());
    ASSERT_NE(param, nullptr);
    param->FollowCamera(1, 0);
    // In the dialog (its rows: the channels in use, in slot order) the row of `row` is ticked.
    static int row;
    static bool dialogSeen;
    const auto copyTo = [&](int tick) {
        row = tick;
        dialogSeen = false;
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
            auto* dialog = dynamic_cast<CDlgCopy*>(CWnd::FromHandlePermanent(::GetActiveWindow()));
            if (dialogSeen || !dialog)
                return;
            dialogSeen = true;
            dialog->Toggle(row);
            dialog->SendMessage(WM_COMMAND, IDOK);
        });
        param->CopytoPara();
        ::KillTimer(nullptr, timer);
        EXPECT_TRUE(dialogSeen);
    };
    copyTo(2); // slot 3
    EXPECT_EQ(theApp.m_Dev[3].Camera.Param.CameraView.Brightness, 200);
    EXPECT_EQ(theApp.m_Dev[2].Camera.Param.CameraView.Brightness, 128);
    EXPECT_EQ(services.messages, 0);
    {
        tavo::test::RefusedWrites refused({"CameraView"});
        ASSERT_TRUE(refused.Active());
        copyTo(1); // slot 2
    }
    EXPECT_EQ(theApp.m_Dev[2].Camera.Param.CameraView.Brightness, 128);
    EXPECT_EQ(services.messages, 1); // "could not be saved"
    SetEditorServices(nullptr);
    for (int slot : {1, 2, 3})
        theApp.m_Dev[slot].Record() = NvrDevRecord();
    CloseLibraryWindows();
}

// The live page's editors and the second monitor's bar are reached through the hooks the shell sets.
TEST_F(Shell, LiveViewHooksAreSetAtStartUp) {
    InstallWindowHooks(theWinApp);
    EXPECT_EQ(LiveApp().m_pfnAreaEditor, &RunAreaEditor);
    EXPECT_EQ(LiveApp().m_pfnOsdEditor, &RunOsdEditor);
    EXPECT_TRUE(PageHooks().mirrorToSecondView && PageHooks().soundChanged && PageHooks().volumeChanged);
    // Without a second monitor's window they do nothing.
    PageHooks().volumeChanged(64);
    PageHooks().soundChanged(TRUE);
    CloseLibraryWindows();
}

// The engine's pop-up alarm (3040) opens the pop-up only for a camera the operator may watch.
TEST_F(Shell, PopupAlarmOpensOnlyForAWatchableCamera) {
    CreateShellPopupView(frame);
    CDlgPopupView* popup = ShellPopupView();
    ASSERT_NE(popup, nullptr);
    NvrDevSlot& slot = theApp.m_Dev[5];
    slot.Camera.MainConnRow = -1; // no stream: the cell stays empty, the window is what counts
    struct Case {
        BYTE used, disabled, live;
        bool shown;
    } const cases[] = {{1, 0, 1, true}, {1, 0, 0, false}, {1, 1, 1, false}, {0, 0, 1, false}};
    for (const Case& c : cases) {
        slot.IsUsed = c.used;
        slot.IsDisabled = c.disabled;
        LiveApp().m_LiveRight[5] = c.live;
        frame->SendMessage(WM_SHELL_POPUP_ALARM, PopupAlarmParam(2, AlarmKindInput), 0xFFFFFF05);
        Pump();
        EXPECT_EQ(popup->IsWindowVisible() != FALSE, c.shown)
            << int(c.used) << int(c.disabled) << int(c.live);
        EXPECT_EQ(PopupOpenFlag().load() != FALSE, c.shown);
        popup->ShowWindow(SW_HIDE);
        PopupOpenFlag() = FALSE;
    }
    slot.IsUsed = slot.IsDisabled = 0;
    LiveApp().m_LiveRight[5] = 0;
    CloseLibraryWindows();
}

// Command 32853 locks the PTZ panel's editing buttons and unlocks them again.
TEST_F(Shell, PtzPanelCommandTogglesItsEditingButtons) {
    auto* panel = dynamic_cast<CDlgFloatPanel*>(CWnd::FromHandlePermanent(LiveApp().m_hPtzPanel));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->m_pagePreset.m_btnAdd.m_hWnd, nullptr);
    for (BOOL enabled : {FALSE, TRUE, FALSE}) {
        frame->SendMessage(WM_COMMAND, ID_PTZ_PANEL_ENABLE);
        EXPECT_EQ(panel->m_pagePreset.m_btnAdd.IsWindowEnabled(), enabled);
    }
    frame->SendMessage(WM_COMMAND, ID_PTZ_PANEL_ENABLE);
}

// The pane menu's area and OSD items reach the editors through the application's hooks only with
// the configure right, and never while the system is locked.
TEST_F(Shell, PaneEditorItemsNeedTheConfigureRight) {
    InstallWindowHooks(theWinApp);
    struct Call {
        LONG device;
        int what; // 0 motion area, 1 tamper area, 2 OSD
    };
    static std::vector<Call> calls;
    calls.clear();
    LiveApp().m_pfnAreaEditor = [](CWnd*, LONG device, BOOL shelter) -> INT_PTR {
        calls.push_back({device, shelter ? 1 : 0});
        return IDOK;
    };
    LiveApp().m_pfnOsdEditor = [](CWnd*, LONG device) -> INT_PTR {
        calls.push_back({device, 2});
        return IDOK;
    };
    CDlgPrwPane* pane = LiveApp().m_pPrwPane[0];
    ASSERT_NE(pane, nullptr);
    theApp.m_Dev[7].IsUsed = 1;
    pane->m_nDevice = 7;
    pane->m_bShowing = 1; // a camera shown, without starting video
    struct Case {
        bool right, locked;
        size_t opened;
    } const cases[] = {{false, false, 0}, {true, true, 0}, {true, false, 3}};
    for (const Case& c : cases) {
        calls.clear();
        theWinApp.SetLocked(c.locked);
        theWinApp.m_Rights = UserRightFlags();
        theWinApp.m_Rights.flag[412 - 400] = c.right;
        ApplyWindowRights(theWinApp);
        for (UINT id : {2044u, 2045u, 2046u})
            pane->OnMenuCommand(id);
        ASSERT_EQ(calls.size(), c.opened) << c.right << c.locked;
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].device, 7);
            EXPECT_EQ(calls[i].what, static_cast<int>(i));
        }
    }
    pane->m_bShowing = 0;
    pane->m_nDevice = -1;
    theApp.m_Dev[7].IsUsed = 0;
    CloseLibraryWindows();
}

// The recorders' end of emergency recording (0x630) goes through the main frame to the live page
// and to the second monitor's bar.
TEST_F(Shell, EmergencyEndReachesThePageAndTheSecondBar) {
    InstallWindowHooks(theWinApp);
    const HWND page = LiveApp().m_hPage;
    const HWND bar = theWinApp.m_pSecViewFrm->m_dlgPrwCtrl.m_hWnd;
    ASSERT_TRUE(page && bar);
    Pump();
    theApp.m_sys.m_PulseFilter.GetManualEndHook()(0, 0); // as a recorder's thread calls it
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, frameWnd, WM_EMERGENCY_ENDED, WM_EMERGENCY_ENDED, PM_REMOVE));
    DispatchMessage(&msg);
    for (HWND target : {page, bar}) {
        EXPECT_TRUE(PeekMessage(&msg, target, WM_EMERGENCY_ENDED, WM_EMERGENCY_ENDED, PM_REMOVE)) << target;
        DispatchMessage(&msg);
    }
    CloseLibraryWindows();
    EXPECT_EQ(theApp.m_sys.m_PulseFilter.GetManualEndHook(), nullptr);
}

// The View menu's TV-wall item brings the TV wall's tab forward when the decode card has TV outputs
// and the user holds the TV-wall right.
TEST_F(Shell, TheTvWallViewItemFollowsTheCardAndTheRight) {
    auto* wall = reinterpret_cast<CFrameUI*>(theWinApp.m_pWallFrm);
    theWinApp.m_Rights.flag[6] = 1; // 406
    vantsdk::Configure(vantsdk::Inventory());
    frame->SendMessage(WM_COMMAND, ID_VIEW_TVWALL);
    EXPECT_FALSE(frame->Tabs()->FindTabWnd(wall, nullptr)); // no TV outputs
    vantsdk::Inventory card;
    card.displays = 2;
    vantsdk::Configure(card);
    theWinApp.m_Rights.flag[6] = 0;
    frame->SendMessage(WM_COMMAND, ID_VIEW_TVWALL);
    EXPECT_FALSE(frame->Tabs()->FindTabWnd(wall, nullptr)); // no right
    theWinApp.m_Rights.flag[6] = 1;
    frame->SendMessage(WM_COMMAND, ID_VIEW_TVWALL);
    EXPECT_TRUE(frame->Tabs()->FindTabWnd(wall, nullptr));
    // The item is in the main frame's View menu (other frames' menus leave it out), and the tab
    // comes back with the other views after they were all closed.
    EXPECT_NE(::GetMenuState(::GetMenu(frame->m_hWnd), ID_VIEW_TVWALL, MF_BYCOMMAND), UINT(-1));
    frame->SendMessage(WM_COMMAND, ID_CLOSE_ALL_VIEWS);
    Pump(); // the closed frames hide
    EXPECT_FALSE(frame->Tabs()->FindTabWnd(wall, nullptr));
    frame->SendMessage(WM_COMMAND, ID_OPEN_ALL_VIEWS);
    EXPECT_TRUE(frame->Tabs()->FindTabWnd(wall, nullptr));
    vantsdk::Configure(vantsdk::Inventory());
}

// The e-map and the TV wall are worked only with their rights (407, 406), by whoever logs in next
// too: without the right the docked frame and everything in it take no input (its edit button does
// nothing, an edit left open ends), a frame made later starts disabled; with the right both work.
TEST_F(Shell, TheEmapAndTheTvWallTakeInputOnlyWithTheirRights) {
    InstallWindowHooks(theWinApp);
    CEmapFrame* emap = theWinApp.m_pEmapFrame;
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    frame->ActivateFrameTab(emap, FRAME_EMAP);
    Pump();
    CEmapNew& map = emap->Dialog();
    CWnd* edit = map.GetDlgItem(IDC_EMAP_EDIT);
    ASSERT_NE(edit, nullptr);
    static DWORD time = 200000;
    auto clickEdit = [&] {
        CRect r;
        edit->GetWindowRect(&r);
        time += 1000;
        gui::InjectMouseMove(r.CenterPoint().x, r.CenterPoint().y, time);
        gui::InjectMouseButton(gui::MouseButton::Left, true, time);
        gui::InjectMouseButton(gui::MouseButton::Left, false, time + 10);
        Pump();
    };
    auto logIn = [](bool rights) { // a switch of user: the rights of the one who logged in
        theWinApp.m_Rights = UserRightFlags();
        theWinApp.m_Rights.flag[406 - 400] = theWinApp.m_Rights.flag[407 - 400] = rights;
        theWinApp.EnableFrames();
        ApplyWindowRights(theWinApp);
    };
    for (bool rights : {true, false, true, false}) {
        logIn(rights);
        EXPECT_EQ(emap->IsWindowEnabled(), rights);
        EXPECT_EQ(map.IsWindowEnabled(), rights);
        EXPECT_EQ(reinterpret_cast<CFrameUI*>(theWinApp.m_pWallFrm)->IsWindowEnabled(), rights);
        if (!rights) {
            EXPECT_FALSE(map.IsEditMode()); // what the last user left in edit mode ends
        }
        const BOOL before = map.IsEditMode();
        clickEdit();
        EXPECT_EQ(map.IsEditMode() != before, rights) << (rights ? "with" : "without") << " the rights";
    }
    // The TV wall's frame made anew for a user without the right.
    ::DestroyWindow(reinterpret_cast<CFrameUI*>(theWinApp.m_pWallFrm)->m_hWnd);
    theWinApp.m_pWallFrm = nullptr;
    UiApp().m_pWorkFrames[WORK_TVWALL] = nullptr;
    Pump();
    CFrameUI* wall = theWinApp.CreateFrame(FRAME_WALL);
    ASSERT_NE(wall, nullptr);
    EXPECT_FALSE(wall->IsWindowEnabled());
}

// Playback goes on TV by the TV-wall right (406), as the pane menu's camera does: the play windows'
// TV-wall buttons follow the right of whoever logs in, and the page refuses the command without it.
TEST_F(Shell, PlaybackGoesOnTvOnlyWithTheTvWallRight) {
    vantsdk::Inventory card;
    card.displays = 2;
    vantsdk::Configure(card);
    InstallWindowHooks(theWinApp);
    ASSERT_EQ(PbHost().m_nTVWallPlayOutput, 0);
    frame->ShowFrameCommand(FRAME_PLAY);
    Pump();
    CPlaybackDlg& page = theWinApp.m_pPlayFrm->m_PlaybackDlg;
    CPlayWnd* window = page.m_mainWnd.GetPlayWnd(0);
    ASSERT_TRUE(window && window->CtrlBar() && window->CtrlBar()->m_pState);
    CButtonST& button = window->CtrlBar()->m_pState->Button(10006);
    for (bool right : {false, true, false}) {
        theWinApp.m_Rights = UserRightFlags();
        theWinApp.m_Rights.flag[406 - 400] = right;
        ApplyWindowRights(theWinApp);
        EXPECT_EQ(button.IsWindowEnabled() != 0, right) << (right ? "with" : "without") << " the right";
    }
    page.SendMessage(WM_PLAYWND_TVWALL, 0, 0);
    EXPECT_FALSE(g_TVOutHolders.m_bPlaybackOnTV);
    vantsdk::Configure(vantsdk::Inventory());
}

// The next start shows the tab the program ended on, the TV wall's included; when that tab is not
// there (the card gone) the main console shows: never an empty page.
TEST_F(Shell, TheNextStartShowsTheTabTheProgramEndedOn) {
    vantsdk::Inventory card;
    card.displays = 2;
    const struct Case {
        LONG current;
        bool card;
        int shown; // frame id
    } cases[] = {{0, true, FRAME_PRIM}, {2, true, FRAME_PLAY}, {3, true, FRAME_SETUP},
                 {4, true, FRAME_EMAP}, {5, true, FRAME_WALL}, {5, false, FRAME_PRIM}};
    for (const Case& c : cases) {
        vantsdk::Configure(c.card ? card : vantsdk::Inventory());
        frame->Tabs()->CloseAllTabs();
        Pump();
        LastConfigRecord& layout = theWinApp.m_Layout;
        layout = LastConfigRecord();
        layout.OpenWindowCount = 5;
        const LONG order[6] = {0, 2, 3, 4, 5, 0};
        std::copy(order, order + 6, layout.TabOrder);
        layout.CuShowWindow = c.current;
        ASSERT_TRUE(theWinApp.DockTabs());
        Pump();
        CFrameUI* shown = theWinApp.CreateFrame(c.shown);
        int index = -1;
        ASSERT_TRUE(frame->Tabs()->FindTabWnd(shown, &index)) << c.current;
        EXPECT_EQ(frame->Tabs()->GetCurSel(), index) << c.current;
        EXPECT_TRUE(shown->IsWindowVisible()) << c.current;
    }
    vantsdk::Configure(vantsdk::Inventory());
}

// A playback the page starts puts its search into the main frame: the search's span and record
// types, the cameras in playback, the shown span in the four pickers and the types in the four boxes.
TEST_F(Shell, APlaybackPutsItsSearchIntoTheFramesSearchBar) {
    InstallWindowHooks(theWinApp);
    ASSERT_NE(PageHost().showSearch, nullptr);
    const time_t day = CTime(2026, 3, 2, 0, 0, 0).GetTime();
    struct Case {
        const char* what;
        time_t start, end, shownStart, shownEnd;
        int types, boxTypes;
        unsigned long long cameras;
        int boxes; // the boxes ticked, bit per box
    } cases[] = {
        {"search", day + 36000, day + 86400 + 32400, day + 36000, day + 86400 + 32400, 0x5, -1, 0x9, 0x5},
        {"from a time", day + 36000, day + 39600, day + 43190, day + 64790, 255, -1, 1ULL << 63, 0xF},
        {"segments", day, day + 3600, day + 7200, day + 10800, 2, 0xA, 1ULL << 5, 0xA},
    };
    for (const Case& c : cases) {
        PbSearchShown shown;
        shown.start = c.start;
        shown.end = c.end;
        shown.shownStart = c.shownStart;
        shown.shownEnd = c.shownEnd;
        shown.recordTypes = c.types;
        shown.boxTypes = c.boxTypes;
        shown.cameraMask = c.cameras;
        PageHost().showSearch(shown);
        const CMainFrame::SearchBar& bar = frame->m_search;
        EXPECT_EQ(bar.start, c.start) << c.what;
        EXPECT_EQ(bar.end, c.end) << c.what;
        EXPECT_EQ(bar.shown, 1) << c.what;
        EXPECT_EQ(bar.recordTypes, c.types) << c.what;
        for (int camera = 0; camera < 64; ++camera)
            EXPECT_EQ(bar.playing[camera], int(c.cameras >> camera & 1)) << c.what << " " << camera;
        const time_t picked[4] = {c.shownStart, c.shownStart, c.shownEnd, c.shownEnd};
        for (int i = 0; i < 4; ++i) {
            SYSTEMTIME st{};
            ASSERT_EQ(bar.pickers[i].GetTime(&st), DWORD(GDT_VALID)) << c.what << " " << i;
            const CTime expected(picked[i]);
            if (i % 2 == 0) // a date
                EXPECT_EQ(CTime(st.wYear, st.wMonth, st.wDay, 0, 0, 0),
                          CTime(expected.GetYear(), expected.GetMonth(), expected.GetDay(), 0, 0, 0))
                    << c.what << " " << i;
            else // a time of day
                EXPECT_EQ(st.wHour * 3600 + st.wMinute * 60 + st.wSecond,
                          expected.GetHour() * 3600 + expected.GetMinute() * 60 + expected.GetSecond())
                    << c.what << " " << i;
            EXPECT_EQ(bar.types[i].GetCheck(), c.boxes >> i & 1 ? BST_CHECKED : BST_UNCHECKED)
                << c.what << " " << i;
            EXPECT_FALSE(bar.pickers[i].IsWindowVisible());
        }
    }
    CloseLibraryWindows();
}

TEST_F(Shell, AbsentCommandsAreNotInTheMenu) {
    HMENU menu = ::GetMenu(frame->m_hWnd);
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < kAbsentCommandCount; ++i) {
        MENUITEMINFO info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID;
        EXPECT_FALSE(GetMenuItemInfo(menu, kAbsentCommands[i], FALSE, &info)) << kAbsentCommands[i];
    }
    MENUITEMINFO lock{};
    lock.cbSize = sizeof lock;
    lock.fMask = MIIM_ID;
    EXPECT_TRUE(GetMenuItemInfo(menu, ID_LOCK_SYSTEM, FALSE, &lock));
    // The on-screen keyboard item is there exactly when the desktop has an on-screen keyboard.
    char keyboard[MAX_PATH];
    MENUITEMINFO osk = lock;
    EXPECT_EQ(GetMenuItemInfo(menu, ID_SOFT_KEYBOARD, FALSE, &osk) != FALSE,
              SearchPath(nullptr, "Osk.exe", nullptr, sizeof keyboard, keyboard, nullptr) != 0);
}

} // namespace
