// The file dialog class over a drive of the drive table, driven with synthetic input.
#include "platform/mfc/mfc.h"
#include "tests/support/script_wnd.h"
#include "platform/win32/test_drives.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

void Key(UINT vk) {
    gui::InjectKey(vk, true);
    gui::InjectKey(vk, false);
}

// Gives each test a drive E: backed by a temporary folder, with two files in E:\clips and one in
// the root.
class CFileDialogTest : public ::testing::Test {
protected:
    win32::testing::TempProgramFolder home;
    CScriptWnd owner;
    void SetUp() override {
        AfxWinInit();
        home.MapFolder('E');
        // The mapping has to be loaded before the first use of an E: path just below.
        win32::ReloadDriveTable();
        CreateDirectory("E:\\clips", nullptr);
        for (const char* file : {"E:\\clips\\front.avi", "E:\\clips\\note.txt", "E:\\notes.txt"}) {
            HANDLE h =
                CreateFile(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE) << file;
            CloseHandle(h);
        }
        ASSERT_TRUE(
            owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 20, 20, 300, 200, nullptr, nullptr));
    }
    void TearDown() override { owner.DestroyWindow(); }

    // Once the dialog is up: optionally looks at it, then types the name (if any) and presses the key.
    INT_PTR Run(CFileDialog& dialog, const char* name, UINT key, std::function<void(HWND)> look = nullptr) {
        // DoModal does not return until the dialog closes, so the input is queued beforehand as a
        // step that requeues itself until the dialog is active. The step holds itself by reference
        // to this local and must not run after Run has returned.
        std::function<void()> step = [this, &step, name, key, look] {
            const HWND active = GetActiveWindow();
            // The dialog counts as up once the active window is not the owner and has a file name
            // field.
            if (active == nullptr || active == owner.m_hWnd || GetDlgItem(active, IDC_FILE_NAME) == nullptr) {
                owner.script.insert(owner.script.begin(), step); // not up yet: try on the next tick
                return;
            }
            if (look)
                look(active);
            if (name != nullptr) {
                // Clears the field first, so the typed text does not join a name already there.
                SetDlgItemText(active, IDC_FILE_NAME, "");
                SetFocus(GetDlgItem(active, IDC_FILE_NAME));
                gui::InjectText(name);
            }
            Key(key);
        };
        owner.script = {step};
        owner.Start();
        dialog.m_pParentWnd = &owner;
        return dialog.DoModal();
    }
};

TEST_F(CFileDialogTest, OpenTakesTheFilterStringAndReturnsThePathAndItsParts) {
    // Descriptions and patterns alternate between the bars and a double bar ends the list, so this
    // string makes two file types.
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                    "Video (*.avi)|*.avi|All files (*.*)|*.*||");
    // The bare name typed below is resolved against this folder.
    dlg.m_ofn.lpstrInitialDir = "E:\\clips";
    int types = 0;
    int rows = 0;
    ASSERT_EQ(Run(dlg, "front.avi", VK_RETURN,
                  [&](HWND d) {
                      types = int(SendDlgItemMessage(d, IDC_FILE_TYPE, CB_GETCOUNT, 0, 0));
                      rows = int(SendDlgItemMessage(d, IDC_FILE_LIST, LVM_GETITEMCOUNT, 0, 0));
                  }),
              IDOK);
    EXPECT_EQ(types, 2);
    EXPECT_EQ(rows, 1); // only the .avi file under the first filter
    EXPECT_EQ(dlg.GetPathName(), "E:\\clips\\front.avi");
    EXPECT_EQ(dlg.GetFileName(), "front.avi");
    EXPECT_EQ(dlg.GetFileExt(), "avi");
    EXPECT_EQ(dlg.GetFileTitle(), "front");
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(CFileDialogTest, SaveStartsFromTheGivenNameAndAddsTheDefaultExtension) {
    CFileDialog dlg(FALSE, "txt", "E:\\report", OFN_OVERWRITEPROMPT, "Text (*.txt)|*.txt||");
    // With no name typed, the dialog accepts E:\report as given and txt is appended. No such file
    // exists, so the overwrite prompt has no cause to appear.
    ASSERT_EQ(Run(dlg, nullptr, VK_RETURN), IDOK);
    EXPECT_EQ(dlg.GetPathName(), "E:\\report.txt");
    EXPECT_EQ(dlg.GetFileTitle(), "report");
}

TEST_F(CFileDialogTest, CancelReturnsIdCancel) {
    CFileDialog dlg(TRUE);
    dlg.m_ofn.lpstrInitialDir = "E:\\";
    EXPECT_EQ(Run(dlg, nullptr, VK_ESCAPE), IDCANCEL);
    // Zero tells a cancel by the user from a dialog that failed.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// The parts of a path never split a double-byte character whose second byte is '\' or '|'.
TEST(CFileDialogParts, PartsOfPathsAndFilters) {
    struct Case {
        const char* path;
        const char* name;
        const char* ext;
        const char* title;
    } cases[] = {
        {"E:\\clips\\front.avi", "front.avi", "avi", "front"},
        {"E:\\a.b\\noext", "noext", "", "noext"},
        {"E:\\clips\\a.b.mp4", "a.b.mp4", "mp4", "a.b"},
        {"E:\\\xB1\xA8\\\x81\x5C.txt", "\x81\x5C.txt", "txt", "\x81\x5C"},
        {"plain", "plain", "", "plain"},
    };
    for (const Case& c : cases) {
        // DoModal is not needed here: the parts are read from the path given to the constructor.
        CFileDialog dlg(TRUE, nullptr, c.path);
        EXPECT_EQ(dlg.GetFileName(), c.name) << c.path;
        EXPECT_EQ(dlg.GetFileExt(), c.ext) << c.path;
        EXPECT_EQ(dlg.GetFileTitle(), c.title) << c.path;
    }
    // A description ending in a double-byte character whose second byte is '|'.
    CFileDialog dlg(TRUE, nullptr, nullptr, 0, "\x81\x7C|*.txt||");
    const char* f = dlg.m_ofn.lpstrFilter;
    // Each separating bar becomes a zero byte. The description takes bytes 0 and 1 and its zero
    // byte 2, the pattern bytes 3 to 7 and its zero byte 8, and byte 9 is the second zero that
    // ends the list.
    EXPECT_EQ(std::string(f), "\x81\x7C");
    EXPECT_EQ(std::string(f + 3), "*.txt");
    EXPECT_EQ(f[9], '\0');
}

// A dialog that refuses names containing "old" keeps itself open for another name.
class CPickyDialog : public CFileDialog {
public:
    CPickyDialog() : CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, "All (*.*)|*.*||") {}
    std::vector<CString> asked;
    BOOL OnFileNameOK() override {
        asked.push_back(GetFileName());
        // A nonzero result refuses the name and keeps the dialog open, so finding "old" at any
        // position, even 0, means refusal.
        return GetFileName().Find("old") >= 0;
    }
};

TEST_F(CFileDialogTest, OnFileNameOKCanKeepTheDialogOpen) {
    CPickyDialog dlg;
    dlg.m_ofn.lpstrInitialDir = "E:\\";
    // Makes a step that types into whatever window is active, so it may run only after wait has
    // seen the dialog.
    auto type = [](const char* name) {
        return [name] {
            const HWND active = GetActiveWindow();
            SetDlgItemText(active, IDC_FILE_NAME, "");
            SetFocus(GetDlgItem(active, IDC_FILE_NAME));
            gui::InjectText(name);
            Key(VK_RETURN);
        };
    };
    std::function<void()> wait = [this, &wait] {
        const HWND active = GetActiveWindow();
        if (active == nullptr || active == owner.m_hWnd || GetDlgItem(active, IDC_FILE_NAME) == nullptr)
            owner.script.insert(owner.script.begin(), wait);
    };
    // The empty step leaves a tick between the refused name and the next one.
    owner.script = {wait, type("old.pos"), [] {}, type("new.pos")};
    owner.Start();
    dlg.m_pParentWnd = &owner;
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.asked, (std::vector<CString>{"old.pos", "new.pos"}));
    EXPECT_EQ(dlg.GetPathName(), "E:\\new.pos");
}

} // namespace
