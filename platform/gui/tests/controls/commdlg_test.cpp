// The file and folder dialogs driven with synthetic input over a drive of the drive table.
#include "fixture.h"
#include "platform/gui/commdlg.h"
#include "platform/gui/imagelist.h"
#include "platform/gui/shellapi.h"
#include "platform/win32/paths.h"
#include "platform/win32/test_drives.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace ctltest;

namespace {

// Steps run one after the other from a timer while the modal dialog runs; a step returns true when
// it is done. A script that stalls cancels whatever is active so that the test ends.
std::vector<std::function<bool()>> g_steps;
size_t g_step = 0;
int g_ticks = 0;
bool g_stalled = false;

void CALLBACK Tick(HWND owner, UINT, UINT_PTR id, DWORD) {
    if (++g_ticks > 1000) {
        g_stalled = true; // Esc until every dialog is gone; the test kills the timer
        gui::InjectKey(VK_ESCAPE, true);
        gui::InjectKey(VK_ESCAPE, false);
        return;
    }
    if (g_step < g_steps.size() && g_steps[g_step]()) {
        ++g_step;
    }
    if (g_step >= g_steps.size()) {
        KillTimer(owner, id);
    }
}

std::string ActiveCaption() {
    char caption[256] = "";
    GetWindowText(GetActiveWindow(), caption, sizeof caption);
    return win32::GbkToUtf8(caption);
}
HWND FileList() {
    return GetDlgItem(GetActiveWindow(), IDC_FILE_LIST);
}

int FindRow(const char* name) {
    LVFINDINFO find{};
    find.flags = LVFI_STRING;
    find.psz = name;
    return int(SendMessage(FileList(), LVM_FINDITEM, WPARAM(-1), reinterpret_cast<LPARAM>(&find)));
}

std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    const int count = ListView_GetItemCount(FileList());
    for (int i = 0; i < count; ++i) {
        char text[MAX_PATH] = "";
        LVITEM item{};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessage(FileList(), LVM_GETITEMTEXT, i, reinterpret_cast<LPARAM>(&item));
        rows.push_back(text);
    }
    return rows;
}

void DoubleClickRow(int row) {
    RECT r{};
    r.left = LVIR_LABEL;
    SendMessage(FileList(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    POINT p{r.left + 4, (r.top + r.bottom) / 2};
    ClientToScreen(FileList(), &p);
    gui::InjectMouseMove(p.x, p.y);
    for (int i = 0; i < 2; ++i) {
        gui::InjectMouseButton(gui::MouseButton::Left, true);
        gui::InjectMouseButton(gui::MouseButton::Left, false);
    }
}

void Press(UINT vk) {
    gui::InjectKey(vk, true);
    gui::InjectKey(vk, false);
}

HWND g_fileDialog = nullptr;

// Waits until the active window has this caption (UTF-8), and takes it as the dialog under test.
std::function<bool()> WaitFor(const std::string& caption) {
    return [caption] {
        if (ActiveCaption() != caption) {
            return false;
        }
        g_fileDialog = GetActiveWindow();
        return true;
    };
}
// A message box over the dialog: answered with a key, then back to the dialog.
void AnswerMessageBox(std::vector<std::function<bool()>>& steps, UINT key) {
    steps.push_back([] { return GetActiveWindow() != g_fileDialog && GetActiveWindow() != nullptr; });
    steps.push_back([key] {
        Press(key);
        return true;
    });
    steps.push_back([] { return GetActiveWindow() == g_fileDialog; });
}

class CommonDialogTest : public ControlsTest {
protected:
    win32::testing::TempProgramFolder home;
    std::string drive;
    std::string userHome; // the user's home folder while the test runs, with a picture in it
    std::string oldUserHome;
    void SetUp() override {
        ControlsTest::SetUp();
        if (const char* was = std::getenv("HOME"))
            oldUserHome = was;
        userHome = home.Path() + "/ann";
        ASSERT_EQ(mkdir(userHome.c_str(), 0700), 0);
        std::ofstream(userHome + "/map.jpg") << "picture";
        setenv("HOME", userHome.c_str(), 1);
        drive = home.MapFolder('E');
        win32::ReloadDriveTable();
        CreateDirectory("E:\\clips", nullptr);
        for (const char* file :
             {"E:\\clips\\front.avi", "E:\\clips\\note.txt", "E:\\notes.txt", "E:\\rule.pos"}) {
            HANDLE h =
                CreateFile(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE) << file;
            DWORD written = 0;
            ASSERT_TRUE(WriteFile(h, "data", 4, &written, nullptr));
            CloseHandle(h);
        }
        g_steps.clear();
        g_step = 0;
        g_ticks = 0;
        g_stalled = false;
    }
    void Start() { SetTimer(parent, 7, 10, Tick); }
    // An open dialog's structure over `file`, with its filter and the folder it starts in.
    OPENFILENAME OpenIn(char (&file)[MAX_PATH], const char* filter, const char* folder) {
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = parent;
        ofn.lpstrFilter = filter;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrInitialDir = folder;
        return ofn;
    }
    void TearDown() override {
        setenv("HOME", oldUserHome.c_str(), 1);
        KillTimer(parent, 7);
        EXPECT_FALSE(g_stalled) << "the script stalled at step " << g_step;
        ControlsTest::TearDown();
    }
};

TEST_F(CommonDialogTest, OpenChoosesARealFileWithTheMouseAndKeyboard) {
    char file[MAX_PATH] = "";
    char title[64] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = parent;
    ofn.lpstrFilter = "Video (*.avi)\0*.avi\0All files\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrInitialDir = "E:\\";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    std::vector<std::string> top, clips;
    g_steps = {
        WaitFor("打开"),
        [&] {
            top = Rows(); // folders first; files of the filter only
            DoubleClickRow(FindRow("clips"));
            return true;
        },
        [&] { return FindRow("front.avi") >= 0; },
        [&] {
            clips = Rows();
            // A name that is not there is refused with a message; the dialog stays.
            SetFocus(GetDlgItem(GetActiveWindow(), IDC_FILE_NAME));
            gui::InjectText("missing.avi");
            Press(VK_RETURN);
            return true;
        },
    };
    AnswerMessageBox(g_steps, VK_RETURN);
    g_steps.push_back([] {
        SetDlgItemText(GetActiveWindow(), IDC_FILE_NAME, "");
        gui::InjectText("front.avi");
        Press(VK_RETURN);
        return true;
    });
    Start();
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(top, (std::vector<std::string>{"clips"}));
    EXPECT_EQ(clips, (std::vector<std::string>{"front.avi"}));
    EXPECT_STREQ(file, "E:\\clips\\front.avi");
    EXPECT_EQ(ofn.nFileOffset, 9);
    EXPECT_EQ(ofn.nFileExtension, 15);
    EXPECT_STREQ(title, "front.avi");
    EXPECT_EQ(ofn.nFilterIndex, 1u);
}

// The look-in drop-down lists the computer, its drives and the folders down to the current one and
// moves there; the new-folder button makes a folder; the list shows when files were changed.
TEST_F(CommonDialogTest, LookInNewFolderAndTheDateColumn) {
    char file[MAX_PATH] = "";
    OPENFILENAME ofn = OpenIn(file, "All files\0*.*\0", "E:\\clips");
    std::vector<std::string> places;
    std::string modified;
    bool madeFolder = false;
    auto lookIn = [] { return GetDlgItem(GetActiveWindow(), IDC_FILE_LOOKIN); };
    g_steps = {
        WaitFor("打开"),
        [&] {
            for (int i = 0; i < int(SendMessage(lookIn(), CB_GETCOUNT, 0, 0)); ++i) {
                char text[MAX_PATH] = "";
                SendMessage(lookIn(), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                places.push_back(win32::GbkToUtf8(text));
            }
            char text[64] = "";
            LVITEM item{};
            item.iSubItem = 3;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessage(FileList(), LVM_GETITEMTEXT, FindRow("front.avi"), reinterpret_cast<LPARAM>(&item));
            modified = text;
            SendDlgItemMessage(GetActiveWindow(), IDC_FILE_NEWFOLDER, BM_CLICK, 0, 0);
            return true;
        },
        [&] {
            madeFolder = FindRow(win32::Utf8ToGbk("新建文件夹").c_str()) >= 0;
            // The computer, at the top of the drop-down: the drives are listed.
            SendMessage(lookIn(), CB_SETCURSEL, 0, 0);
            SendMessage(GetActiveWindow(), WM_COMMAND, MAKEWPARAM(IDC_FILE_LOOKIN, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(lookIn()));
            return true;
        },
        [] { return FindRow("E:") >= 0 || ListView_GetItemCount(FileList()) == 1; },
        [] {
            Press(VK_ESCAPE);
            return true;
        },
    };
    Start();
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(places,
              (std::vector<std::string>{"我的电脑", "  E:", "      clips", "  主文件夹", "  文件系统"}));
    EXPECT_EQ(modified.size(), 16u) << modified; // "yyyy-mm-dd hh:mm"
    EXPECT_TRUE(madeFolder);
    const DWORD made = GetFileAttributes(win32::Utf8ToGbk("E:\\clips\\新建文件夹").c_str());
    EXPECT_TRUE(made != INVALID_FILE_ATTRIBUTES && (made & FILE_ATTRIBUTE_DIRECTORY));
}

// A picture in the user's home folder, outside every drive letter, is reached from the look-in list
// and chosen; the file system's root is a place too, and "up" from the home folder climbs to it.
TEST_F(CommonDialogTest, TheHomeFolderAndTheFileSystemArePlacesBesideTheDrives) {
    char file[MAX_PATH] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = parent;
    ofn.lpstrFilter = "Pictures\0*.jpg\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = "E:\\";
    ofn.Flags = OFN_FILEMUSTEXIST;
    auto lookIn = [] { return GetDlgItem(GetActiveWindow(), IDC_FILE_LOOKIN); };
    std::vector<std::string> computer;
    bool rootListed = false;
    g_steps = {
        WaitFor("打开"),
        [&] {
            SendMessage(lookIn(), CB_SETCURSEL, 0, 0); // the computer
            SendMessage(GetActiveWindow(), WM_COMMAND, MAKEWPARAM(IDC_FILE_LOOKIN, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(lookIn()));
            return true;
        },
        [&] {
            computer = Rows();
            DoubleClickRow(FindRow(win32::Utf8ToGbk("文件系统").c_str()));
            return true;
        },
        [&] { return FindRow("tmp") >= 0 || FindRow("home") >= 0; },
        [&] {
            rootListed = true;
            SendMessage(lookIn(), CB_SETCURSEL, 2, 0); // computer, E:, home, file system
            SendMessage(GetActiveWindow(), WM_COMMAND, MAKEWPARAM(IDC_FILE_LOOKIN, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(lookIn()));
            return true;
        },
        [&] { return FindRow("map.jpg") >= 0; },
        [&] {
            DoubleClickRow(FindRow("map.jpg"));
            return true;
        },
    };
    Start();
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(computer,
              (std::vector<std::string>{"E:", win32::Utf8ToGbk("主文件夹"), win32::Utf8ToGbk("文件系统")}));
    EXPECT_TRUE(rootListed);
    EXPECT_EQ(win32::NativePath(file), userHome + "/map.jpg");
}

// The look-in box names the folder listed however the operator gets there: a typed path with "..",
// slashes or a trailing separator, the up button, a double click on a folder whose Chinese name holds
// the separator's byte, and the drop-down left with Esc or taken with Enter.
TEST_F(CommonDialogTest, LookInAlwaysNamesTheFolderListed) {
    const std::string odd = win32::Utf8ToGbk("誠意"); // the first character's second byte is '\\'
    ASSERT_EQ(odd[1], '\\');
    for (const std::string& folder : {std::string("E:\\clips\\sub"), "E:\\clips\\" + odd}) {
        ASSERT_TRUE(CreateDirectory(folder.c_str(), nullptr)) << folder;
        HANDLE h = CreateFile((folder + "\\" + (folder.back() == 'b' ? "inner.txt" : "x.txt")).c_str(),
                              GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
    }
    char file[MAX_PATH] = "";
    OPENFILENAME ofn = OpenIn(file, "All files\0*.*\0", "E:\\clips\\sub\\");
    HWND dialog = nullptr;
    auto type = [&](const char* path) {
        SetFocus(GetDlgItem(dialog, IDC_FILE_NAME));
        SetDlgItemText(dialog, IDC_FILE_NAME, path);
        Press(VK_RETURN);
    };
    auto lookIn = [&](std::initializer_list<UINT> keys) {
        SetFocus(GetDlgItem(dialog, IDC_FILE_LOOKIN));
        Press(VK_F4);
        for (UINT key : keys)
            Press(key);
    };
    // The look-in items as shown, the current one marked.
    auto shown = [&] {
        std::vector<std::string> places;
        HWND combo = GetDlgItem(dialog, IDC_FILE_LOOKIN);
        const int current = int(SendMessage(combo, CB_GETCURSEL, 0, 0));
        for (int i = 0; i < int(SendMessage(combo, CB_GETCOUNT, 0, 0)); ++i) {
            char text[MAX_PATH] = "";
            SendMessage(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            places.push_back(win32::GbkToUtf8(text) + (i == current ? " <" : ""));
        }
        return places;
    };
    const std::vector<std::string> inClips = {"我的电脑", "  E:", "      clips <", "  主文件夹",
                                              "  文件系统"};
    const std::vector<std::string> inSub = {"我的电脑",      "  E:",       "      clips",
                                            "        sub <", "  主文件夹", "  文件系统"};
    const std::vector<std::string> inOdd = {"我的电脑",       "  E:",       "      clips",
                                            "        誠意 <", "  主文件夹", "  文件系统"};
    struct Move {
        const char* what;
        std::function<void()> act;
        const char* listed; // a file of the folder that must be listed afterwards
        std::vector<std::string> places;
    };
    const std::vector<Move> moves = {
        {"the initial folder", [] {}, "inner.txt", inSub},
        {"a typed ..", [&] { type("..\\"); }, "front.avi", inClips},
        {"a typed path with slashes", [&] { type("E:/clips/sub/"); }, "inner.txt", inSub},
        {"up", [&] { SendDlgItemMessage(dialog, IDC_FILE_UP, BM_CLICK, 0, 0); }, "front.avi", inClips},
        {"a double click", [&] { DoubleClickRow(FindRow(odd.c_str())); }, "x.txt", inOdd},
        {"the drop-down left with Esc",
         [&] {
             lookIn({VK_DOWN, VK_DOWN, VK_ESCAPE});
         },
         "x.txt", inOdd},
        {"the drop-down taken with Enter",
         [&] {
             lookIn({VK_UP, VK_RETURN});
         },
         "front.avi", inClips},
    };
    std::vector<std::vector<std::string>> seen(moves.size());
    g_steps = {WaitFor("打开"), [&] {
                   dialog = GetActiveWindow();
                   return true;
               }};
    for (size_t i = 0; i < moves.size(); ++i) {
        g_steps.push_back([&, i] {
            moves[i].act();
            return true;
        });
        g_steps.push_back([&, i] {
            if (FindRow(moves[i].listed) < 0)
                return false;
            seen[i] = shown();
            return true;
        });
    }
    g_steps.push_back([] {
        Press(VK_ESCAPE);
        return true;
    });
    Start();
    EXPECT_FALSE(GetOpenFileName(&ofn));
    for (size_t i = 0; i < moves.size(); ++i)
        EXPECT_EQ(seen[i], moves[i].places) << moves[i].what;
}

// A save keeps its suggested name while the operator moves to another folder.
TEST_F(CommonDialogTest, SaveKeepsTheSuggestedNameInAnotherFolder) {
    char file[MAX_PATH] = "report.csv";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = parent;
    ofn.lpstrFilter = "CSV\0*.csv\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = "E:\\";
    g_steps = {
        WaitFor("另存为"),
        [] {
            DoubleClickRow(FindRow("clips"));
            return true;
        },
        [] { return FindRow("front.avi") < 0 && FindRow("clips") < 0; },
        [] {
            SetFocus(GetDlgItem(GetActiveWindow(), IDC_FILE_NAME));
            Press(VK_RETURN);
            return true;
        },
        [] { return !IsWindow(g_fileDialog); }, // an empty name would leave it open
    };
    Start();
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_STREQ(file, "E:\\clips\\report.csv");
}

TEST_F(CommonDialogTest, SaveAsksBeforeReplacingAndAddsTheDefaultExtension) {
    char file[MAX_PATH] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = parent;
    ofn.lpstrFilter = "Text\0*.txt\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = "E:\\";
    ofn.lpstrDefExt = "txt";
    ofn.Flags = OFN_OVERWRITEPROMPT;
    g_steps = {
        WaitFor("另存为"),
        [] {
            gui::InjectText("notes");
            Press(VK_RETURN); // notes.txt exists: asked, and No is the default
            return true;
        },
    };
    std::string question;
    g_steps.push_back([&] {
        if (GetActiveWindow() == g_fileDialog || GetActiveWindow() == nullptr)
            return false;
        question = ActiveCaption();
        return true;
    });
    AnswerMessageBox(g_steps, VK_RETURN);
    g_steps.push_back([] {
        SetDlgItemText(GetActiveWindow(), IDC_FILE_NAME, "");
        gui::InjectText("fresh");
        Press(VK_RETURN);
        return true;
    });
    Start();
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_STREQ(file, "E:\\fresh.txt");
    EXPECT_EQ(question, "确认另存为");
}

// A typed name without an extension takes the selected type's, else the default one, with one dot.
TEST_F(CommonDialogTest, SaveAddsOneExtensionFromTheTypeOrTheDefault) {
    constexpr char kSheetOrText[] = "Excel file(*.xls)\0*.xls\0Text file(*.txt)\0*.txt\0";
    constexpr char kAnyFile[] = "All files(*.*)\0*.*\0";
    struct Case {
        const char* filter;
        DWORD type;
        const char* defExt;
        const char* typed;
        const char* chosen;
    };
    const Case cases[] = {
        {kSheetOrText, 1, ".xls", "log41", "E:\\log41.xls"},
        {kSheetOrText, 2, ".xls", "log41", "E:\\log41.txt"},
        {kAnyFile, 1, ".xls", "log41", "E:\\log41.xls"},
        {kAnyFile, 1, "txt", "log41", "E:\\log41.txt"},
        {kSheetOrText, 2, nullptr, "log41", "E:\\log41"},
        {kSheetOrText, 1, ".xls", "log41.csv", "E:\\log41.csv"},
    };
    for (const Case& c : cases) {
        char file[MAX_PATH] = "";
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = parent;
        ofn.lpstrFilter = c.filter;
        ofn.nFilterIndex = c.type;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrInitialDir = "E:\\";
        ofn.lpstrDefExt = c.defExt;
        const std::string typed = c.typed;
        g_steps = {WaitFor("另存为"), [typed] {
                       gui::InjectText(typed.c_str());
                       Press(VK_RETURN);
                       return true;
                   }};
        g_step = 0;
        g_ticks = 0;
        Start();
        ASSERT_TRUE(GetSaveFileName(&ofn)) << typed;
        EXPECT_STREQ(file, c.chosen) << c.filter << " " << c.type << " " << typed;
    }
}

TEST_F(CommonDialogTest, CancelAndTooSmallABuffer) {
    char file[8] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = parent;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = "E:\\";
    g_steps = {WaitFor("打开"), [] {
                   Press(VK_ESCAPE);
                   return true;
               }};
    Start();
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);

    g_steps = {WaitFor("打开"), [] {
                   gui::InjectText("rule.pos");
                   Press(VK_RETURN);
                   return true;
               }};
    g_step = 0;
    Start();
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
    WORD need = 0;
    std::memcpy(&need, file, sizeof need);
    EXPECT_EQ(need, sizeof "E:\\rule.pos");
}

// The hook sees the dialog start and every chosen file before the dialog closes; refusing one keeps
// the dialog open for another name.
std::vector<std::string> g_hooked;
bool g_hookInit = false;
UINT_PTR CALLBACK RefuseBadNames(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        g_hookInit = reinterpret_cast<OPENFILENAME*>(lParam)->lCustData == 77;
        return 0;
    }
    if (message != WM_NOTIFY || reinterpret_cast<NMHDR*>(lParam)->code != CDN_FILEOK) {
        return 0;
    }
    const auto* notify = reinterpret_cast<OFNOTIFY*>(lParam);
    g_hooked.push_back(notify->lpOFN->lpstrFile);
    const bool bad = g_hooked.back().find("bad") != std::string::npos;
    SetWindowLongPtr(dialog, DWLP_MSGRESULT, bad ? 1 : 0);
    return bad ? 1 : 0;
}

TEST_F(CommonDialogTest, HookCanRefuseTheChosenFile) {
    char file[MAX_PATH] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = parent;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = "E:\\";
    ofn.Flags = OFN_ENABLEHOOK | OFN_HIDEREADONLY;
    ofn.lpfnHook = RefuseBadNames;
    ofn.lCustData = 77;
    g_hooked.clear();
    g_steps = {WaitFor("打开"),
               [] {
                   gui::InjectText("bad.pos");
                   Press(VK_RETURN);
                   return true;
               },
               [] { return g_hooked.size() == 1; },
               [] {
                   SetDlgItemText(GetActiveWindow(), IDC_FILE_NAME, "");
                   gui::InjectText("good.pos");
                   Press(VK_RETURN);
                   return true;
               }};
    Start();
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_TRUE(g_hookInit);
    EXPECT_EQ(g_hooked, (std::vector<std::string>{"E:\\bad.pos", "E:\\good.pos"}));
    EXPECT_STREQ(file, "E:\\good.pos");
}

// The folder browser: its prompt above a tree of the computer's drives (with their labels) and
// their folders, opened as they are expanded; the keyboard chooses.
TEST_F(CommonDialogTest, FolderBrowserIsATreeOfDrivesAndFolders) {
    char name[MAX_PATH] = "";
    BROWSEINFO bi{};
    bi.hwndOwner = parent;
    bi.pszDisplayName = name;
    bi.lpszTitle = "Choose the save folder";
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    std::vector<std::string> drives;
    bool promptAbove = false;
    auto tree = [] { return GetDlgItem(GetActiveWindow(), IDC_FOLDER_TREE); };
    auto text = [&](HTREEITEM item) {
        char buffer[MAX_PATH] = "";
        TVITEM get{};
        get.mask = TVIF_TEXT;
        get.hItem = item;
        get.pszText = buffer;
        get.cchTextMax = sizeof buffer;
        SendMessage(tree(), TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&get));
        return std::string(buffer);
    };
    auto next = [&](HTREEITEM item, UINT how) {
        return reinterpret_cast<HTREEITEM>(
            SendMessage(tree(), TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    };
    g_steps = {
        WaitFor("浏览文件夹"),
        [&] {
            HWND prompt = FindWindowEx(GetActiveWindow(), nullptr, WC_STATIC, "Choose the save folder");
            RECT p{}, t{};
            GetWindowRect(prompt, &p);
            GetWindowRect(tree(), &t);
            promptAbove = prompt != nullptr && p.bottom <= t.top;
            HTREEITEM computer = next(nullptr, TVGN_ROOT);
            for (HTREEITEM d = next(computer, TVGN_CHILD); d != nullptr; d = next(d, TVGN_NEXT)) {
                drives.push_back(text(d));
            }
            // Select the drive and open it with the keyboard; its folders appear.
            SendMessage(tree(), TVM_SELECTITEM, TVGN_CARET,
                        reinterpret_cast<LPARAM>(next(computer, TVGN_CHILD)));
            SetFocus(tree());
            Press(VK_RIGHT);
            return true;
        },
        [&] {
            HTREEITEM drive = next(next(nullptr, TVGN_ROOT), TVGN_CHILD);
            HTREEITEM clips = next(drive, TVGN_CHILD);
            if (clips == nullptr || text(clips) != "clips") {
                return false;
            }
            Press(VK_DOWN); // from the drive to its first folder
            Press(VK_RETURN);
            return true;
        },
    };
    Start();
    LPITEMIDLIST chosen = SHBrowseForFolder(&bi);
    ASSERT_NE(chosen, nullptr);
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDList(chosen, path));
    EXPECT_STREQ(path, "E:\\clips");
    EXPECT_STREQ(name, "clips");
    ILFree(chosen);
    // The drive, then the home folder and the file system.
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_NE(drives[0].find("E:"), std::string::npos);
    EXPECT_EQ(drives[1], win32::Utf8ToGbk("主文件夹"));
    EXPECT_EQ(drives[2], win32::Utf8ToGbk("文件系统"));
    EXPECT_TRUE(promptAbove);
}

// The system list of small icons: one shared list, each item's icon at the shell's place, a
// folder's open form with SHGFI_OPENICON; nothing for a missing path or the large list.
TEST_F(CommonDialogTest, TheSystemSmallIconsGiveEachItemItsPlace) {
    const UINT small = SHGFI_SYSICONINDEX | SHGFI_SMALLICON;
    const struct {
        const char* path;
        UINT flags;
        int icon;
    } cases[] = {{"E:\\", small, 8},
                 {"E:\\clips", small, 3},
                 {"E:\\clips", small | SHGFI_OPENICON, 4},
                 {"E:\\notes.txt", small, 0},
                 {"", small, 15}};
    DWORD_PTR list = 0;
    for (const auto& c : cases) {
        SHFILEINFO info{};
        info.iIcon = -1;
        const DWORD_PTR got = SHGetFileInfo(c.path, 0, &info, sizeof info, c.flags);
        ASSERT_NE(got, 0u) << c.path;
        EXPECT_EQ(info.iIcon, c.icon) << c.path << " " << c.flags;
        EXPECT_TRUE(list == 0 || got == list) << "one list for all";
        list = got;
    }
    const auto images = reinterpret_cast<HIMAGELIST>(list);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);
    EXPECT_GT(ImageList_GetImageCount(images), 15);
    SHFILEINFO info{};
    EXPECT_EQ(SHGetFileInfo("E:\\missing", 0, &info, sizeof info, small), 0u);
    EXPECT_EQ(SHGetFileInfo("E:\\clips", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_LARGEICON), 0u);
}

// With SHGFI_OVERLAYINDEX a symbolic link, to a folder or a file, carries the list's shortcut overlay
// in the upper bits of its icon; nothing else does, nor a link when the attributes are only given or
// when the drive's own folder is a link. Drawn with that overlay, a folder's icon shows the arrow in
// a white box at its bottom-left corner and stays the folder elsewhere.
TEST_F(CommonDialogTest, LinksCarryTheShortcutOverlayThatDrawsAnArrowOverTheIcon) {
    ASSERT_EQ(symlink((drive + "/clips").c_str(), (drive + "/to clips").c_str()), 0);
    ASSERT_EQ(symlink((drive + "/notes.txt").c_str(), (drive + "/to notes").c_str()), 0);
    ASSERT_EQ(symlink(drive.c_str(), (home.Path() + "/drive-link").c_str()), 0);
    home.Map('F', home.Path() + "/drive-link");
    win32::ReloadDriveTable();
    const UINT small = SHGFI_SYSICONINDEX | SHGFI_SMALLICON;
    const UINT overlay = small | SHGFI_OVERLAYINDEX;
    const int link = 2 << 24;
    const struct {
        const char* path;
        DWORD attributes;
        UINT flags;
        int icon;
    } cases[] = {{"E:\\to clips", 0, overlay, 3 | link},
                 {"E:\\to clips\\", 0, overlay | SHGFI_OPENICON, 4 | link},
                 {"E:\\to notes", 0, overlay, 0 | link},
                 {"E:\\to clips", 0, small, 3},
                 {"E:\\to clips", FILE_ATTRIBUTE_DIRECTORY, overlay | SHGFI_USEFILEATTRIBUTES, 3},
                 {"E:\\clips\\", 0, overlay, 3},
                 {"E:\\notes.txt", 0, overlay, 0},
                 {"F:\\", 0, overlay, 8},
                 {"F:\\to clips", 0, overlay, 3 | link},
                 {"", 0, overlay, 15}};
    HIMAGELIST list = nullptr;
    for (const auto& c : cases) {
        SHFILEINFO info{};
        const auto got = SHGetFileInfo(c.path, c.attributes, &info, sizeof info, c.flags);
        ASSERT_NE(got, 0u) << c.path;
        EXPECT_EQ(info.iIcon, c.icon) << c.path << " " << c.flags;
        list = reinterpret_cast<HIMAGELIST>(got);
    }

    // The folder drawn alone and with the overlay, on white.
    auto draw = [&](UINT style, COLORREF* pixels) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateBitmap(16, 16, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT all{0, 0, 16, 16};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EXPECT_TRUE(ImageList_Draw(list, 3, dc, 0, 0, style));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                pixels[y * 16 + x] = GetPixel(dc, x, y);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    };
    COLORREF plain[256], arrow[256];
    draw(ILD_TRANSPARENT, plain);
    draw(ILD_TRANSPARENT | INDEXTOOVERLAYMASK(2), arrow);
    int black = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const COLORREF p = arrow[y * 16 + x];
            if (x >= 8 || y < 8)
                EXPECT_EQ(p, plain[y * 16 + x]); // the folder, untouched beside the box
            else if (x == 0 || x == 7 || y == 8 || y == 15)
                EXPECT_EQ(p, RGB(64, 64, 64)); // the box's frame
            else
                EXPECT_TRUE(p == RGB(255, 255, 255) || p == RGB(0, 0, 0)); // white, or the arrow
            black += p == RGB(0, 0, 0);
        }
    }
    EXPECT_GE(black, 6);                         // an arrow, not an empty box
    EXPECT_EQ(arrow[10 * 16 + 6], RGB(0, 0, 0)); // the arrow's head at the box's top right
}

} // namespace
