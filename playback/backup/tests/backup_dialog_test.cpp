// The record backup dialog over a real record store: rows and backups only for the cameras the user
// may play back, the file list with its names and sizes, the checks before a start, a local backup
// through the dialog, and the preview that takes its player port last and frees it on every path.
#include "playback/backup/backup_dialog.h"
#include "playback/backup/backup_host.h"

#include "backup_fixture.h"
#include "engine/stream_mag.h"
#include "tests/support/app_resources.h"
#include "tests/support/box_app.h"
#include "tests/support/scroll_frame.h"
#include "sdk/reelctl/fake.h"

#include "platform/gui/commctrl.h"
#include "platform/gui/resource.h"
#include "platform/gui/user.h"
#include "platform/win32/codepage.h"

using namespace backup_testing;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_boxes;
int RecordBox(HWND, LPCSTR text, UINT) {
    g_boxes.push_back(text);
    return IDOK;
}

// Three rounds: a message handled may post the next.
void Pump() {
    for (int round = 0; round < 3; ++round)
        tavo::test::Pump();
}

// The dialog's work ends on its own messages: pumps until it is idle.
bool PumpUntilIdle(const CDlgBackupParamSet& dialog) {
    return tavo::test::PumpUntil([&] { return !dialog.m_bRunning; }, std::chrono::seconds(60));
}

class BackupDialog : public RecordedStore {
protected:
    void SetUp() override {
        RecordedStore::SetUp();
        // A second recording of 20 big key frames from T0 + 100, so that a selection holds megabytes.
        const std::vector<BYTE> header(40, 0x48), frame(96000, 0x5A);
        win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(kT0 + 100)));
        ASSERT_EQ(disk.OpenWriteSession(kCamera, header.data(), 40), 1);
        for (int s = 0; s < 20; ++s) {
            win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(kT0 + 100 + s)));
            ASSERT_EQ(disk.WriteMediaData(kCamera, frame.data(), DWORD(frame.size()), StoreDataKeyFrame, 4),
                      1);
        }
        ASSERT_EQ(disk.CloseWriteSession(kCamera), 1);
        win32::testing::ResetClocks();
        ASSERT_TRUE(WaitFor([&] { return Segments(kT0 + 90, kT0 + 130).size() >= 1; }));
        ASSERT_TRUE(tavo::test::kAppResources);
        g_boxes.clear();
        reelctl_fake::Reset();
        PbHost() = PlaybackWidgetHost();
        PbHost().m_pDiskClass = &disk;
        PbHost().m_pfnMessageBox = &RecordBox;
        for (int slot : {int(kCamera), 6}) {
            PbHost().m_bSlotUsed[slot] = TRUE;
            PbHost().m_strCameraName[slot].Format("Camera %d", slot);
        }
        PbHost().m_PlaybackRights[kCamera] = TRUE; // but not slot 6
        BackupHost().m_strBackupFolder = "D:\\Backup";
        ASSERT_TRUE(dialog.Create(nullptr));
        dialog.ShowWindow(SW_SHOW);
        Pump();
    }
    void TearDown() override {
        dialog.DestroyWindow();
        RecordedStore::TearDown();
    }
    int Rows() const { return dialog.m_display.m_list.m_nRowCount; }
    CDlgBackupParamSet dialog;
};

TEST_F(BackupDialog, ListsAndBacksUpOnlyWhatTheUserMayPlayBack) {
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(dialog.m_display.m_list.m_rows[0].m_nCameraId, int(kCamera));
    // A channel bit for slot 6 from elsewhere is still not gathered.
    dialog.SetSpan(PbTime(kT0 - 5), PbTime(kT0 + 200));
    dialog.m_display.m_list.m_bChecked[0] = 1;
    dialog.Recompute();
    ASSERT_EQ(dialog.m_list.size(), 1u);
    EXPECT_EQ(dialog.m_list[0]->camera, LONG(kCamera));
    EXPECT_EQ(dialog.m_strSize, "2 M"); // 20 x 96000 bytes and the small recording
    EXPECT_NE(dialog.m_strSize, "0 M");
    // Without the right the preview takes nothing.
    EXPECT_FALSE(dialog.m_preview.Start(6, 0xFF, PbTime(kT0), PbTime(kT0 + 10), nullptr));
    EXPECT_TRUE(reelctl_fake::CallsOf("Reelix_GetPort").empty());
}

// The browse button tips what its folder is for.
TEST_F(BackupDialog, TheBrowseButtonTipsTheFolder) {
    CString tip;
    dialog.m_tip.GetText(tip, dialog.GetDlgItem(IDC_BACKUP_BROWSE));
    EXPECT_FALSE(PbLoadStr(2405).IsEmpty());
    EXPECT_EQ(tip, PbLoadStr(2405));
}

TEST_F(BackupDialog, FileListNamesEverySegmentWithItsSize) {
    dialog.SetSpan(PbTime(kT0 + 2), PbTime(kT0 + 25));
    dialog.m_display.m_list.m_bChecked[0] = 1;
    dialog.Recompute();
    ASSERT_EQ(dialog.m_list.size(), 1u);
    const auto rows = BackupFileRows(dialog.m_list);
    const auto segments = Segments(kT0 + 2, kT0 + 25);
    ASSERT_EQ(rows.size(), segments.size());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.front().name,
              "Camera 5_" + LocalText(kT0 + 2) + "-" + LocalText(segments[0].end) + ".mp4");
    EXPECT_EQ(rows.back().name,
              "Camera 5_" + LocalText(segments[2].start) + "-" + LocalText(kT0 + 25) + ".mp4");
    EXPECT_EQ(rows[1].kilobytes, segments[1].length / 1024 + 1);
    // A span asked around the recordings: the files are named by the recordings' own first and last
    // seconds, as the backup names them.
    dialog.SetSpan(PbTime(kT0 - 20), PbTime(kT0 + 50));
    dialog.Recompute();
    const auto around = BackupFileRows(dialog.m_list);
    ASSERT_EQ(around.size(), 3u);
    EXPECT_EQ(around.front().name,
              "Camera 5_" + LocalText(segments[0].start) + "-" + LocalText(segments[0].end) + ".mp4");
    EXPECT_EQ(around.back().name,
              "Camera 5_" + LocalText(segments[2].start) + "-" + LocalText(segments[2].end) + ".mp4");
    // The window lists a selection of megabytes.
    dialog.SetSpan(PbTime(kT0 + 2), PbTime(kT0 + 200));
    dialog.OnViewFiles();
    Pump();
    const auto all = BackupFileRows(dialog.m_list);
    EXPECT_TRUE(dialog.m_files.IsWindowVisible());
    ASSERT_EQ(dialog.m_files.m_list.GetItemCount(), int(all.size()));
    EXPECT_EQ(std::string(dialog.m_files.m_list.GetItemText(2, 1)), all[2].name);
}

// The file list scrolls with the program's skinned bars, and its close button wears the program's
// button pictures (494, 495 under the pointer), sized to them, with white text.
TEST_F(BackupDialog, TheFileListScrollsWithSkinnedBarsAndClosesWithAPictureButton) {
    CDlgBackupShowFiles& files = dialog.m_files;
    for (int i = 0; i < 60; ++i)
        files.m_list.InsertItem(i, "row");
    files.CenterWindow();
    files.ShowWindow(SW_SHOW);
    Pump();
    CSkinScrollWnd* frame = SkinScrollFrameOf(files.m_list.m_hWnd);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame, files.m_listFrame);
    EXPECT_TRUE(tavo::test::ShowsSkinnedVerticalBar(*frame));

    CButtonST* close = dynamic_cast<CButtonST*>(files.GetDlgItem(IDOK));
    ASSERT_NE(close, nullptr);
    CBitmap normal;
    ASSERT_TRUE(normal.LoadBitmap(494));
    BITMAP info{};
    normal.GetBitmap(&info);
    CRect r;
    close->GetClientRect(&r);
    EXPECT_EQ(r.Size(), CSize(info.bmWidth, info.bmHeight));
    CDC face;
    face.CreateCompatibleDC(nullptr);
    CBitmap* old = face.SelectObject(&normal);
    close->UpdateWindow();
    CClientDC dc(close);
    EXPECT_EQ(dc.GetPixel(4, info.bmHeight / 2), face.GetPixel(4, info.bmHeight / 2));
    face.SelectObject(old);
    COLORREF text = 0;
    close->GetStateColor(CButtonST::BTNST_COLOR_FG_OUT, &text);
    EXPECT_EQ(text, RGB(0xFF, 0xFF, 0xFF));
    close->GetStateColor(CButtonST::BTNST_COLOR_FG_FOCUS, &text);
    EXPECT_EQ(text, RGB(0xFF, 0, 0));
    gui::SaveDesktopPng((::testing::TempDir() + "backup_files.png").c_str());
    files.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(close->m_hWnd));
    EXPECT_FALSE(files.IsWindowVisible());
}

TEST_F(BackupDialog, RefusesEmptySpansAndSelections) {
    dialog.SetSpan(PbTime(kT0 + 10), PbTime(kT0 + 10));
    dialog.OnStartStop();
    dialog.SelectNone();
    dialog.SetSpan(PbTime(kT0), PbTime(kT0 + 10));
    dialog.OnViewFiles();
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0], std::string(PbLoadStr(2501)));
    EXPECT_EQ(g_boxes[1], std::string(PbLoadStr(2502)));
    EXPECT_FALSE(dialog.m_bRunning);
    // The record-type mask: 240 with no box checked, 255 with all.
    EXPECT_EQ(dialog.GetRecTypeMask(), 255);
    for (UINT id = IDC_BACKUP_SCHEDULE; id <= IDC_BACKUP_ALARM; ++id)
        dialog.CheckDlgButton(id, BST_UNCHECKED);
    EXPECT_EQ(dialog.GetRecTypeMask(), 240);
}

TEST_F(BackupDialog, ALocalBackupRunsAndReturnsToIdle) {
    ASSERT_EQ(dialog.SetFolder("D:\\Backup"), 0u);
    dialog.SetSpan(PbTime(kT0 - 5), PbTime(kT0 + 200));
    dialog.SelectAll();
    dialog.OnStartStop();
    EXPECT_TRUE(dialog.m_bRunning);
    ASSERT_TRUE(PumpUntilIdle(dialog));
    EXPECT_EQ(g_boxes, std::vector<std::string>{std::string(PbLoadStr(2513))});
    size_t clips = 0;
    for (const auto& e : fs::directory_iterator(fs::path(backupDrive) / "Backup" / "RecordFiles"))
        clips += e.path().extension() == ".mp4";
    EXPECT_EQ(clips, Segments(kT0 - 5, kT0 + 200).size());
}

// The end of a backup is told in the program's own skinned box, not a plain system one, in Chinese as
// in English.
TEST_F(BackupDialog, TheBackupsSuccessIsToldInTheProgramsOwnBox) {
    struct Boxes : tavo::test::CBoxApp {
        std::vector<UINT> types;
        int DoMessageBox(LPCSTR prompt, UINT type, UINT help) override {
            types.push_back(type);
            return CBoxApp::DoMessageBox(prompt, type, help);
        }
    };
    PbHost().m_pfnMessageBox = nullptr;
    ASSERT_EQ(dialog.SetFolder("D:\\Backup"), 0u);
    const std::string library =
        (fs::read_symlink("/proc/self/exe").parent_path() / "Tavo-2000ENU.DLL").string();
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        HMODULE module = english ? LoadLibrary(library.c_str()) : nullptr;
        ASSERT_EQ(module != nullptr, english);
        AfxSetResourceHandle(module);
        Boxes app;
        dialog.SetSpan(PbTime(kT0 - 5), PbTime(kT0 + 200));
        dialog.SelectAll();
        dialog.OnStartStop();
        const bool idle = PumpUntilIdle(dialog);
        AfxSetResourceHandle(nullptr);
        if (module)
            FreeLibrary(module);
        ASSERT_TRUE(idle);
        EXPECT_EQ(app.boxes,
                  std::vector<std::string>{english ? "Backup succeeded!" : win32::Utf8ToGbk("备份成功！")});
        ASSERT_EQ(app.types.size(), 1u);
        EXPECT_EQ(app.types[0] & 0x80000u, 0x80000u);
    }
    EXPECT_TRUE(g_boxes.empty());
}

// A disc backup through the dialog: the image holds what a local backup of the selection writes.
TEST_F(BackupDialog, ADiscBackupWritesAnImageWithTheLocalBackupsFiles) {
    if (Shell("command -v xorriso").empty())
        GTEST_SKIP() << "xorriso is not installed (scripts/install-deps installs it)";
    const std::string temp = home.Path() + "/temp";
    fs::create_directories(temp);
    ::setenv("TMPDIR", temp.c_str(), 1);
    ::setenv("TAVO_DISC_IMAGE", (home.Path() + "/images/").c_str(), 1);
    ASSERT_EQ(dialog.SetFolder("D:\\Backup"), 0u);
    dialog.SetSpan(PbTime(kT0 - 5), PbTime(kT0 + 200));
    dialog.SelectAll();
    const auto idle = [&] { return PumpUntilIdle(dialog); };
    dialog.OnStartStop();
    ASSERT_TRUE(idle());
    const auto local = FolderListing(fs::path(backupDrive) / "Backup" / "RecordFiles");

    dialog.ChooseDisc();
    ASSERT_EQ(dialog.m_drives.GetCount(), 1);
    dialog.SetDlgItemText(IDC_BACKUP_LABEL, "2026_12_13");
    dialog.OnStartStop();
    EXPECT_TRUE(dialog.m_bRunning);
    ASSERT_TRUE(idle());
    EXPECT_EQ(g_boxes.back(), std::string(PbLoadStr(2507)));
    EXPECT_EQ(IsoListing(home.Path() + "/images/2026_12_13.iso"), local);
    EXPECT_TRUE(fs::is_empty(temp)); // no staging folder left
    ::unsetenv("TMPDIR");
    ::unsetenv("TAVO_DISC_IMAGE");
}

TEST_F(BackupDialog, ThePreviewTakesItsPortLastAndFreesItOnEveryPath) {
    CStreamMag reader(&disk);
    dialog.m_preview.SetReader(&reader);
    // No data in the span: the slot's span cannot open, and no port was taken.
    EXPECT_FALSE(dialog.m_preview.Start(kCamera, 0xFF, PbTime(kT0 - 500), PbTime(kT0 - 400), nullptr));
    EXPECT_TRUE(reelctl_fake::CallsOf("Reelix_GetPort").empty());
    EXPECT_EQ(dialog.m_preview.Port(), -1);
    // A preview plays; another one reuses nothing it leaks; a stop frees the port.
    HWND picture = ::GetDlgItem(dialog.m_hWnd, IDC_BACKUP_PICTURE);
    ASSERT_TRUE(dialog.m_preview.Start(kCamera, 0xFF, PbTime(kT0 + 2), PbTime(kT0 + 20), picture));
    EXPECT_GE(dialog.m_preview.Port(), 0);
    // The recording's header reaches the player on the preview's port.
    EXPECT_TRUE(WaitFor([&] {
        const auto opens = reelctl_fake::CallsOf("Reelix_OpenStream");
        return !opens.empty() && opens[0].port == dialog.m_preview.Port();
    }));
    ASSERT_TRUE(dialog.m_preview.Start(kCamera, 0xFF, PbTime(kT0 + 12), PbTime(kT0 + 20), picture));
    EXPECT_TRUE(dialog.m_preview.Stop());
    EXPECT_EQ(dialog.m_preview.Port(), -1);
    EXPECT_EQ(reelctl_fake::CallsOf("Reelix_GetPort").size(),
              reelctl_fake::CallsOf("Reelix_FreePort").size());
    // Without an open store nothing starts.
    CDiskClass closed;
    PbHost().m_pDiskClass = &closed;
    EXPECT_FALSE(dialog.m_preview.Start(kCamera, 0xFF, PbTime(kT0 + 2), PbTime(kT0 + 20), picture));
    EXPECT_EQ(dialog.m_preview.Port(), -1);
}

TEST(PackedPlayTime, DecodesThePlayersFrameTime) {
    const DWORD v = (9u << 26) | (3u << 22) | (2u << 17) | (9u << 12) | (5u << 6) | 7u;
    std::tm tm{};
    tm.tm_year = 109;
    tm.tm_mon = 2;
    tm.tm_mday = 2;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 7;
    tm.tm_isdst = -1;
    EXPECT_EQ(PackedPlayTime(v), PbTime(mktime(&tm)));
    EXPECT_EQ(PackedPlayTime(0), 0u);
}

} // namespace
