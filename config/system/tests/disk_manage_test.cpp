#include "config/system/dialog_kit.h"
#include "config/system/disk_manage.h"
#include "dialog_fixture.h"
#include "tests/support/failing_fs.h"
#include "tests/support/mfc_pump.h"
#include "tests/support/scroll_frame.h"
#include "platform/gui/user.h"

#include "db/pool.h"
#include "platform/win32/drives.h"
#include "quarvane/quarvane.h"

#include <atomic>
#include <filesystem>
#include <fstream>

namespace {

// While it lives, the database itself refuses to store one disk letter.
class RefusedDisk {
public:
    explicit RefusedDisk(char letter) {
        EXPECT_TRUE(
            Run(std::string("CREATE TRIGGER refuse_disk BEFORE INSERT ON SysDiskSet WHEN NEW.Disk_Name = '") +
                letter + "' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
    }
    ~RefusedDisk() { Run("DROP TRIGGER IF EXISTS refuse_disk"); }
    RefusedDisk(const RefusedDisk&) = delete;
    RefusedDisk& operator=(const RefusedDisk&) = delete;

private:
    static bool Run(const std::string& sql) {
        DbPoolEntry* entry = DbPool::Acquire();
        if (!entry)
            return false;
        bool ok = true;
        try {
            (void)entry->connection->Conn().Execute(sql);
        } catch (...) {
            ok = false;
        }
        DbPool::Release(entry);
        return ok;
    }
};

TEST(DiskRules, StatesSpacesAndChangedSets) {
    EXPECT_EQ(DiskStateText(0), 3005u);
    EXPECT_EQ(DiskStateText(1), 3006u);
    EXPECT_EQ(DiskStateText(2), 3004u);
    EXPECT_EQ(DiskStateText(3), 3004u);
    EXPECT_EQ(DiskStateText(STOR_DISK_READ_ONLY), 46163u); // never offered for preparation
    EXPECT_EQ(DiskStateText(-1), 3005u);
    EXPECT_EQ(DiskGbText(2040109466ull), "1.9 GB");
    EXPECT_EQ(DiskGbText(4ull << 30), "4.0 GB");
    EXPECT_DOUBLE_EQ(DiskGbValue("1.9 GB"), 1.9);
    EXPECT_DOUBLE_EQ(DiskGbValue(""), 0.0);
    struct Case {
        const char* rows;
        const char* stored;
        int count;
        bool changed;
    } cases[] = {
        {"EF", "FE", 2, false}, {"", "", 0, false},  {"E", "EH", 2, true}, // H unplugged: dropped
        {"EF", "E", 1, true},   {"E", "", -1, true}, {"G", "E", 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiskSetChanged(c.rows, c.stored, c.count), c.changed) << c.rows << "/" << c.stored;
}

// A library that prepares nothing: its progress stays where the test puts it.
struct StuckOps : IDiskStoreOps {
    std::atomic<int> progress{10};
    std::string cancelled;
    int FormatDisk(char, unsigned) override { return 1; }
    int CancelFormatDisk(char letter) override {
        cancelled += letter;
        return 1;
    }
    int GetFormatProgress(char) override { return progress; }
    int GetFormatedSpace(char) override { return 0; }
    int CheckDisk(char) override { return 0; }
    int FixFormatedDisk(char) override { return 0; }
    int GetFixProgress(char) override { return 0; }
    int CancelFixDisk(char) override { return 1; }
    int GetFixError(char) override { return FIX_RESULT_OK; }
};

class DiskManageTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        CompleteLogin(0, 0, "admin");
        ASSERT_TRUE(theApp.m_sys.m_SysLogQueue.Alloc(64));
        // C: is the system disk, G: removable: neither is offered. F: is too small to prepare.
        std::ofstream table(home / "drives.conf");
        for (const char* line : {"C: c capacity=8192 alloc=sparse", "E: e capacity=4096 alloc=sparse",
                                 "F: f capacity=1900 alloc=sparse", "G: g capacity=4096 type=removable",
                                 "J: j capacity=4096 alloc=sparse"}) {
            std::filesystem::create_directories(home / std::string(1, static_cast<char>(line[0] + 32)));
            table << line << "\n";
        }
        table.close();
        win32::ReloadDriveTable();
        g_restarts = 0;
        g_pfnRestartProgram = [] { ++g_restarts; };
    }
    void TearDown() override {
        g_pfnRestartProgram = nullptr;
        win32::ReloadDriveTable();
        DialogFixture::TearDown();
    }
    void Store(const std::string& letters) {
        ASSERT_EQ(g_NvrDatabase.DelNVRSysDisk(), 1);
        for (char l : letters)
            ASSERT_EQ(g_NvrDatabase.AddNVRSysDisk(l), 1);
    }
    std::string Stored() {
        char buffer[27] = {};
        const int n = g_NvrDatabase.GetNVRSysDisk(buffer);
        return std::string(buffer, static_cast<size_t>(std::max(0, n)));
    }
    void Open(CDlgDiskManage& dlg) {
        ASSERT_TRUE(dlg.Create(CDlgDiskManage::IDD, &owner));
        dlg.ShowWindow(SW_SHOW);
    }
    void SelectRow(CListCtrlEx& list, char letter) {
        for (int i = 0; i < list.GetItemCount(); ++i)
            if (list.GetItemText(i, 1).GetString()[0] == letter)
                list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    }
    void Press(CDlgDiskManage& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    bool Idle(CDlgDiskManage& dlg) {
        return tavo::test::PumpUntil([&] {
            tavo::test::mfc::Pump();
            return !dlg.IsBusy();
        });
    }
    std::string Text(UINT id) { return std::string(SystemText(id)); }

    static int g_restarts;
};
int DiskManageTest::g_restarts = 0;

TEST_F(DiskManageTest, AddPreparesWithTheStoreLibraryRefusesSmallDisksAndOkStoresTheSet) {
    Store("EH"); // H: is not plugged in
    CDlgDiskManage dlg;
    Open(dlg);
    EXPECT_EQ(dlg.RecordingLetters(), "E");
    EXPECT_EQ(dlg.AvailableLetters(), "FJ");
    EXPECT_EQ(dlg.RowState('E'), Text(3005));

    // F: has too little space and no store; J: is moved and, with E:, prepared.
    SelectRow(dlg.m_listAvailable, 'F');
    SelectRow(dlg.m_listAvailable, 'J');
    Press(dlg, CDlgDiskManage::IDC_ADD);
    ASSERT_TRUE(Idle(dlg));
    EXPECT_EQ(dlg.AvailableLetters(), "F");
    EXPECT_EQ(dlg.RecordingLetters(), "EJ");
    EXPECT_EQ(dlg.RowState('E'), Text(3004));
    EXPECT_EQ(dlg.RowState('J'), Text(3004));
    EXPECT_EQ(dlg.m_listRecording.GetItemText(0, 3), "2 GB");
    EXPECT_EQ(app->boxes, (std::vector<std::string>{Text(3110) + " F," + Text(3114)}));
    EXPECT_FALSE(dlg.m_progress.IsWindowVisible());

    // A letter the database refuses keeps the whole stored set, and the operator is told.
    app->boxes.clear();
    {
        RefusedDisk refused('J');
        Press(dlg, CDlgDiskManage::IDC_OK);
    }
    EXPECT_EQ(Stored(), "EH");
    EXPECT_EQ(app->boxes, (std::vector<std::string>{Text(9302)}));
    SysLogRecord refusedLog;
    ASSERT_TRUE(theApp.m_sys.m_SysLogQueue.Pop(refusedLog));

    // OK: the changed set is stored (H: dropped), the restart asked; Cancel keeps the program running.
    app->boxes.clear();
    app->answer = IDCANCEL;
    Press(dlg, CDlgDiskManage::IDC_OK);
    EXPECT_EQ(Stored(), "EJ");
    EXPECT_EQ(app->boxes, (std::vector<std::string>{Text(3115)}));
    EXPECT_FALSE(dlg.m_bRestart);
    SysLogRecord log;
    ASSERT_TRUE(theApp.m_sys.m_SysLogQueue.Pop(log));
    EXPECT_EQ(log.SubLogType, 624);
    dlg.DestroyWindow();
}

// Cancel stores nothing, but a disk this dialog prepared keeps its store: for a disk outside the
// stored set the operator is told that the space stays taken and may stay to press OK.
TEST_F(DiskManageTest, CancelAfterPreparingAnUnstoredDiskSaysTheSpaceStaysTaken) {
    Store("E");
    CDlgDiskManage dlg;
    Open(dlg);
    SelectRow(dlg.m_listRecording, 'E');
    Press(dlg, CDlgDiskManage::IDC_PREALLOC); // a stored disk: nothing to say on Cancel
    ASSERT_TRUE(Idle(dlg));
    SelectRow(dlg.m_listAvailable, 'J');
    Press(dlg, CDlgDiskManage::IDC_ADD);
    ASSERT_TRUE(Idle(dlg));
    ASSERT_EQ(dlg.RowState('J'), Text(3004));
    CString told;
    told.Format(SystemText(46162), "J:");

    app->boxes.clear();
    app->answer = IDCANCEL; // stays open
    Press(dlg, CDlgDiskManage::IDC_CANCEL);
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(told)}));
    EXPECT_TRUE(dlg.IsWindowVisible());

    app->answer = IDOK; // closes, storing nothing
    Press(dlg, CDlgDiskManage::IDC_CANCEL);
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_EQ(Stored(), "E");
    dlg.DestroyWindow();
}

TEST_F(DiskManageTest, AFailedPreparationOnAReadOnlyDiskIsReported) {
    Store("E");
    tavo::test::ReadOnlyFolder readOnly((home / "e").string());
    if (!readOnly.Active())
        GTEST_SKIP() << "the folder cannot be made read-only here";
    CDlgDiskManage dlg;
    Open(dlg);
    SelectRow(dlg.m_listRecording, 'E');
    Press(dlg, CDlgDiskManage::IDC_PREALLOC);
    ASSERT_TRUE(Idle(dlg));
    EXPECT_EQ(dlg.RowState('E'), Text(3005));
    CString failed;
    failed.Format(SystemText(46160), "E:");
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(failed)}));
    EXPECT_TRUE(dlg.m_bChanged);

    // Nothing changed in the set, but a preparation ran: OK asks for the restart and, agreed, the
    // restart follows the dialog's end.
    app->boxes.clear();
    Press(dlg, CDlgDiskManage::IDC_OK);
    EXPECT_TRUE(dlg.m_bRestart);
    EXPECT_EQ(Stored(), "E");
    dlg.DestroyWindow();
}

TEST_F(DiskManageTest, StoppingARunMovesTheAddedDisksBackAndUndoesThePreparation) {
    StuckOps ops;
    CDlgDiskManage dlg(nullptr, &ops);
    Open(dlg);
    SelectRow(dlg.m_listAvailable, 'E');
    SelectRow(dlg.m_listAvailable, 'J');
    Press(dlg, CDlgDiskManage::IDC_ADD);
    ASSERT_TRUE(tavo::test::PumpUntil([&] {
        tavo::test::mfc::Pump();
        return dlg.m_progress.IsWindowVisible() && dlg.IsBusy();
    }));
    EXPECT_FALSE(dlg.IsWindowEnabled());
    Press(dlg, CDlgDiskManage::IDC_CANCEL); // the dialog's cancel is ignored while it works
    dlg.m_progress.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PROGRESS_CANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(Idle(dlg));
    EXPECT_EQ(ops.cancelled, "E");
    EXPECT_EQ(dlg.RecordingLetters(), "");
    EXPECT_EQ(dlg.AvailableLetters(), "FEJ");
    EXPECT_TRUE(dlg.IsWindowEnabled());
    EXPECT_TRUE(app->boxes.empty());

    // The dialog's end while a run works stops the worker and waits for it.
    SelectRow(dlg.m_listAvailable, 'E');
    Press(dlg, CDlgDiskManage::IDC_ADD);
    ASSERT_TRUE(tavo::test::PumpUntil([&] {
        tavo::test::mfc::Pump();
        return dlg.IsBusy();
    }));
    dlg.DestroyWindow();
    EXPECT_EQ(ops.cancelled, "EE");
}

// Damaged stores: E: mends, F: refuses the repair, J: stays damaged after it; the repair of a disk in
// `lost` mends it but keeps recordings whose camera both index copies had lost.
struct RepairOps : StuckOps {
    std::string damaged = "EFJ";
    std::string lost;
    int GetFixError(char letter) override {
        return lost.find(letter) != std::string::npos ? FIX_CAMERA_LOST : FIX_RESULT_OK;
    }
    int CheckDisk(char letter) override { return damaged.find(letter) != std::string::npos ? 1 : 2; }
    int FixFormatedDisk(char letter) override {
        if (letter == 'F')
            return 0;
        if (letter == 'E')
            damaged.erase(0, 1);
        return 1;
    }
    int GetFixProgress(char) override { return 100; }
    int GetFormatedSpace(char) override { return 3; }
};

TEST_F(DiskManageTest, RecoverMendsSelectedDamagedDisksAndReportsFailures) {
    Store("EFJ");
    RepairOps ops;
    CDlgDiskManage dlg(nullptr, &ops);
    Open(dlg);
    Press(dlg, CDlgDiskManage::IDC_RECOVER);
    EXPECT_EQ(app->boxes, (std::vector<std::string>{Text(3104)}));
    SelectRow(dlg.m_listRecording, 'E');
    SelectRow(dlg.m_listRecording, 'J');
    Press(dlg, CDlgDiskManage::IDC_RECOVER);
    ASSERT_TRUE(Idle(dlg));
    EXPECT_EQ(dlg.RowState('E'), Text(3004));
    EXPECT_EQ(dlg.m_listRecording.GetItemText(0, 3), "3 GB");
    EXPECT_EQ(dlg.RowState('J'), Text(3005)); // still damaged after the repair
    EXPECT_EQ(dlg.RowState('F'), Text(3006)); // not selected
    EXPECT_EQ(app->boxes, (std::vector<std::string>{Text(3104), Text(3109)}));

    // A repair the library does not start is a failure too; the row stays as it was.
    dlg.m_listRecording.SetItemState(-1, 0, LVIS_SELECTED);
    SelectRow(dlg.m_listRecording, 'F');
    Press(dlg, CDlgDiskManage::IDC_RECOVER);
    ASSERT_TRUE(Idle(dlg));
    EXPECT_EQ(dlg.RowState('F'), Text(3006));
    EXPECT_EQ(app->boxes.size(), 3u);
    EXPECT_TRUE(dlg.m_bChanged);
    dlg.DestroyWindow();
}

// A store that cannot be written (open for playback or not) is shown so, with the space of its
// recordings, not as a prepared disk of 0 GB.
TEST_F(DiskManageTest, AStoreThatCannotBeWrittenIsShownSoWithItsSpace) {
    Store("E");
    struct ReadOnlyOps : StuckOps {
        int CheckDisk(char) override { return STOR_DISK_READ_ONLY; }
        int GetFormatedSpace(char) override { return 3; }
    } ops;
    // The state column shows the text whole, in both languages (pictures: disk_manage_<language>.png).
    const std::string library =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Tavo-2000ENU.DLL").string();
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        HMODULE module = english ? LoadLibrary(library.c_str()) : nullptr;
        ASSERT_EQ(module != nullptr, english);
        AfxSetResourceHandle(module);
        CDlgDiskManage dlg(nullptr, &ops);
        Open(dlg);
        EXPECT_EQ(dlg.RowState('E'), std::string(SystemText(46163)));
        EXPECT_EQ(dlg.m_listRecording.GetItemText(0, 3), "3 GB");
        CRect cell;
        ASSERT_TRUE(dlg.m_listRecording.GetSubItemRect(0, 4, LVIR_LABEL, cell));
        // A cell draws its text 6 pixels in from either side.
        const int text = dlg.m_listRecording.GetStringWidth(SystemText(46163));
        EXPECT_GE(cell.Width() - 12, text);
        tavo::test::mfc::Pump();
        // The text lies whole in what the list shows, which needs no scrolling across.
        CSkinScrollWnd* frame = SkinScrollFrameOf(dlg.m_listRecording.m_hWnd);
        ASSERT_NE(frame, nullptr);
        CRect shown;
        frame->m_wndLimit.GetClientRect(&shown);
        EXPECT_LE(cell.left + 6 + text, shown.right);
        EXPECT_FALSE(dlg.m_listRecording.GetStyle() & WS_HSCROLL);
        EXPECT_FALSE(frame->m_sbHorz.IsWindowVisible());
        dlg.UpdateWindow();
        gui::SaveWindowPng(
            dlg.m_hWnd, (::testing::TempDir() + "disk_manage_" + (english ? "enu" : "chs") + ".png").c_str());
        dlg.DestroyWindow();
        AfxSetResourceHandle(nullptr);
        if (module)
            FreeLibrary(module);
    }
}

TEST_F(DiskManageTest, RecoveryThatKeptRecordingsOfLostCamerasSaysSoAtTheEnd) {
    Store("EJ");
    RepairOps ops;
    ops.damaged = "EJ";
    ops.lost = "EJ";
    CDlgDiskManage dlg(nullptr, &ops);
    Open(dlg);
    SelectRow(dlg.m_listRecording, 'E');
    SelectRow(dlg.m_listRecording, 'J');
    Press(dlg, CDlgDiskManage::IDC_RECOVER);
    ASSERT_TRUE(Idle(dlg));
    EXPECT_EQ(dlg.RowState('E'), Text(3004));
    EXPECT_EQ(dlg.RowState('J'), Text(3005));
    // Mended, yet recordings lost their camera: one box names the disk after the run.
    CString lost;
    lost.Format(SystemText(46161), "E:");
    EXPECT_EQ(app->boxes, (std::vector<std::string>{Text(3109), std::string(lost)}));
    dlg.DestroyWindow();
}

// Twenty-three disks are more than a list shows: the list of available disks and that of recording
// disks scroll with the program's skinned bars (pictures: disk_manage_scroll_<list>.png).
TEST_F(DiskManageTest, BothListsScrollWithSkinnedBars) {
    std::ofstream table(home / "drives.conf");
    std::string all;
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
        const std::string folder(1, static_cast<char>(letter + 32));
        std::filesystem::create_directories(home / folder);
        table << letter << ": " << folder << " capacity=4096 alloc=sparse\n";
        all += letter;
    }
    table.close();
    win32::ReloadDriveTable();
    for (bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "available");
        Store(recording ? all : "");
        StuckOps ops;
        CDlgDiskManage dlg(nullptr, &ops);
        Open(dlg);
        tavo::test::mfc::Pump();
        CListCtrlEx& list = recording ? dlg.m_listRecording : dlg.m_listAvailable;
        ASSERT_EQ(list.GetItemCount(), 23);
        CSkinScrollWnd* frame = SkinScrollFrameOf(list.m_hWnd);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(tavo::test::ScrollsWithSkinnedBar(*frame));
        gui::SaveDesktopPng(
            (::testing::TempDir() + "disk_manage_scroll_" + (recording ? "recording" : "available") + ".png")
                .c_str());
        dlg.DestroyWindow();
    }
}

TEST_F(DiskManageTest, ASecondDialogEndsAtOnce) {
    CDlgDiskManage first;
    Open(first);
    EXPECT_EQ(CDlgDiskManage::Run(&owner), IDCANCEL);
    first.DestroyWindow();
}

} // namespace
