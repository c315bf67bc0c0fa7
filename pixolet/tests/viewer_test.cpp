// The viewer's window headless: the folder load (and a load stopped half way), the edits on the
// working copy, save as, deletion and the close during a load.
#include "tests/support/pump.h"
#include "tests/support/scroll_frame.h"
#include "pixolet/pixolet.h"
#include "pixolet/app.h"

#include "platform/gui/print.h"
#include "platform/gui/resource.h"
#include "platform/gui/user.h"
#include "platform/win32/test_drives.h"

#include <gtest/gtest.h>

#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

extern "C" const gui::ResourceTable* PixoletResources();

namespace fs = std::filesystem;

namespace {

std::vector<char> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Decoding on a loaded machine may take long: a minute before a wait fails.
bool PumpUntil(const std::function<bool()>& done) {
    return tavo::test::PumpUntil(done, std::chrono::seconds(60));
}

// A picture whose left half is red and right half blue (so turns and mirrors show).
void WritePicture(const fs::path& path, int w, int h, DWORD type) {
    CxImage image;
    image.Create(w, h, 0x0000FF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            image.SetPixelColor(x, y, 0xFF0000);
    ASSERT_TRUE(image.Save(path.string().c_str(), type));
}

class Viewer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        AfxWinInit();
        gui::RegisterResources(nullptr, PixoletResources());
    }
    void SetUp() override {
        dir = fs::temp_directory_path() / ("pixolet_test_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (viewer.m_hWnd) {
            // The loader's results travel as messages that own their data: a window destroyed while
            // one is on its way would leave it unfreed.
            EXPECT_TRUE(PumpUntil([&] { return !viewer.LoaderBusy(); }));
            tavo::test::Pump();
            viewer.DestroyWindow();
        }
        for (auto& e : fs::recursive_directory_iterator(dir))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    void Open(const fs::path& folder) {
        viewer.m_commandLine = "-" + folder.string();
        viewer.m_ask = [this](LPCSTR text, UINT) {
            asked.push_back(text);
            return answer;
        };
        viewer.m_askPath = [this](BOOL, const std::string&, const std::string&) { return chosen; };
        ASSERT_TRUE(viewer.Create(IDD_PIXOLET, nullptr));
    }
    bool Loaded(size_t n) {
        return PumpUntil([&] {
            return !viewer.LoaderBusy() && viewer.m_records.size() == n &&
                   viewer.m_list.GetItemCount() == int(n);
        });
    }
    int ItemOf(const char* name) {
        for (int i = 0; i < viewer.m_list.GetItemCount(); ++i)
            if (viewer.m_list.GetItemText(i, 0) == name)
                return i;
        return -1;
    }
    void OpenBig(const char* name) {
        viewer.m_current = ItemOf(name);
        ASSERT_GE(viewer.m_current, 0);
        viewer.SetPaneMode(2);
        viewer.m_bigView.ShowPicture(1.0f);
    }
    // The print dialog is modal: a timer fills in `file` and presses OK once it shows.
    void AnswerPrintDialog(const std::string& file) {
        static std::string target;
        target = file;
        viewer.SetTimer(77, 10, [](HWND owner, UINT, UINT_PTR id, DWORD) {
            HWND active = ::GetActiveWindow();
            if (active == nullptr || ::GetDlgItem(active, IDC_PRINT_FILE) == nullptr)
                return;
            ::KillTimer(owner, id);
            ::SetDlgItemText(active, IDC_PRINT_FILE, target.c_str());
            ::PostMessage(active, WM_COMMAND, IDOK, 0);
        });
    }
    void Select(std::initializer_list<const char*> names) {
        for (int i = 0; i < viewer.m_list.GetItemCount(); ++i)
            viewer.m_list.SetItemState(i, 0, LVIS_SELECTED);
        for (const char* n : names)
            viewer.m_list.SetItemState(ItemOf(n), LVIS_SELECTED, LVIS_SELECTED);
    }

    fs::path dir;
    CPixolet viewer;
    std::vector<std::string> asked;
    int answer = IDYES;
    std::string chosen;
};

} // namespace

TEST_F(Viewer, ListsPicturesByExtensionAndMarksUnreadableOnes) {
    WritePicture(dir / "a.jpg", 64, 48, CXIMAGE_FORMAT_JPG);
    WritePicture(dir / "B.JPG", 64, 48, CXIMAGE_FORMAT_JPG);
    WritePicture(dir / "c.Jpeg", 64, 48, CXIMAGE_FORMAT_JPG);
    WritePicture(dir / "d.bmp", 30, 60, CXIMAGE_FORMAT_BMP);
    WritePicture(dir / "e.png", 8, 8, CXIMAGE_FORMAT_BMP);
    std::ofstream(dir / "broken.jpg") << "not a picture";
    std::ofstream(dir / "notes.txt") << "x";
    fs::create_directories(dir / "sub.jpg");
    Open(dir);
    ASSERT_TRUE(Loaded(5));
    EXPECT_EQ(viewer.m_unreadable, 1);
    EXPECT_EQ(viewer.m_current, 0);
    EXPECT_TRUE(viewer.m_list.IsWindowEnabled());
    EXPECT_GE(ItemOf("broken.jpg"), 0);
    EXPECT_EQ(ItemOf("e.png"), -1);
    // The status bar: the current picture's path, its size and its place.
    EXPECT_NE(std::string(viewer.StatusText(0)).find("a.jpg"), std::string::npos);
    EXPECT_EQ(std::string(viewer.StatusText(2)), "1/5");
    // The size column: kilobytes with two decimals.
    const auto kb = std::to_string(fs::file_size(dir / "d.bmp") / 1024);
    EXPECT_EQ(std::string(viewer.m_list.GetItemText(ItemOf("d.bmp"), 1)).rfind(kb + ".", 0), 0u);
    // A picture that cannot be read, opened big: no picture, the reason shown, no stale working copy.
    OpenBig("a.jpg");
    std::string copy = viewer.WorkingCopy();
    std::replace(copy.begin(), copy.end(), '\\', '/');
    EXPECT_TRUE(fs::exists(copy));
    OpenBig("broken.jpg");
    EXPECT_EQ(viewer.m_bigView.Picture().GetWidth(), 0);
    // The viewer's own text names the file, written with the folder's one separator; the picture
    // library's reason stays out of it.
    CString expected;
    expected.Format(LoadText(IDS_CANNOT_OPEN), (dir / "broken.jpg").c_str());
    EXPECT_EQ(viewer.m_bigView.LoadError(), static_cast<LPCSTR>(expected));
    EXPECT_EQ(std::string(viewer.StatusText(0)), static_cast<LPCSTR>(expected));
    EXPECT_EQ(viewer.m_bigView.Picture().GetLastError(),
              static_cast<LPCSTR>(LoadText(IDS_LOAD_PICTURE_ERROR)));
    EXPECT_FALSE(fs::exists(copy));
}

// The folder tree and the picture list scroll with the skinned bars of the sixth skin group: each
// sits in its frame, which takes the control's place, and a list longer than its window shows the
// skinned bar at its right edge; the big view hides the list with its frame.
TEST_F(Viewer, TheTreeAndTheListScrollWithSkinnedBars) {
    if (!thePixoletApp.m_skins[5][0])
        thePixoletApp.m_skins[5][0] = LoadViewerBitmap(IDB_SCROLL_SKIN);
    ASSERT_NE(thePixoletApp.m_skins[5][0], nullptr);
    for (int i = 0; i < 40; ++i)
        WritePicture(dir / ("p" + std::to_string(i) + ".bmp"), 8, 8, CXIMAGE_FORMAT_BMP);
    Open(dir);
    ASSERT_TRUE(Loaded(40));
    viewer.ShowWindow(SW_SHOW);
    CRect client;
    viewer.GetClientRect(&client);
    struct Wrapped {
        CWnd* control;
        CSkinScrollWnd* frame;
        CRect place;
    } wrapped[] = {
        {&viewer.m_tree, viewer.m_treeFrame, CRect(0, 0, 205, client.Height() - 20)},
        {&viewer.m_list, viewer.m_listFrame, CRect(207, 0, client.Width() - 3, client.Height() - 85)}};
    for (const Wrapped& w : wrapped) {
        ASSERT_NE(w.frame, nullptr);
        EXPECT_EQ(SkinScrollFrameOf(w.control->m_hWnd), w.frame);
        CRect r;
        w.frame->GetWindowRect(&r);
        viewer.ScreenToClient(&r);
        EXPECT_EQ(r, w.place);
    }
    tavo::test::Pump();
    CSkinScrollWnd* frame = viewer.m_listFrame;
    EXPECT_TRUE(tavo::test::ShowsSkinnedVerticalBar(*frame));
    // A click on a picture still reaches the viewer through the frame.
    const int item = 1; // beside the current picture, in the first row
    CRect icon;
    ASSERT_TRUE(viewer.m_list.GetItemRect(item, &icon, LVIR_ICON));
    viewer.m_list.ClientToScreen(&icon);
    ASSERT_NE(viewer.m_current, item);
    gui::InjectMouseMove(icon.CenterPoint().x, icon.CenterPoint().y, 100);
    gui::InjectMouseButton(gui::MouseButton::Left, true, 110);
    gui::InjectMouseButton(gui::MouseButton::Left, false, 120);
    EXPECT_TRUE(tavo::test::PumpUntil([&] { return viewer.m_current == item; }));
    OpenBig("p0.bmp");
    EXPECT_FALSE(frame->IsWindowVisible());
    viewer.SetPaneMode(1);
    EXPECT_TRUE(frame->IsWindowVisible());
}

TEST_F(Viewer, EditsWorkOnAPrivateCopyAndSaveAsLeavesTheOriginal) {
    WritePicture(dir / "cam.jpg", 80, 40, CXIMAGE_FORMAT_JPG);
    WritePicture(dir / "tile.bmp", 40, 20, CXIMAGE_FORMAT_BMP);
    const auto original = Bytes(dir / "cam.jpg");
    Open(dir);
    ASSERT_TRUE(Loaded(2));
    OpenBig("cam.jpg");
    std::string copy = viewer.WorkingCopy();
    std::replace(copy.begin(), copy.end(), '\\', '/');
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_NE(fs::path(copy).parent_path(), dir);
    EXPECT_FALSE(fs::exists(dir / "tmp.tmp"));
    // The folder of the copy is the viewer's alone: only its user may open it.
    struct stat copyFolder {};
    ASSERT_EQ(::lstat(fs::path(copy).parent_path().c_str(), &copyFolder), 0);
    EXPECT_TRUE(S_ISDIR(copyFolder.st_mode));
    EXPECT_EQ(copyFolder.st_mode & 0777, 0700u);
    EXPECT_EQ(copyFolder.st_uid, ::getuid());

    const std::string before = static_cast<LPCSTR>(viewer.StatusText(1));
    EXPECT_LT(before.find("80"), before.find("40")) << before;
    viewer.ApplyPictureEdit(IDC_ROTATE_RIGHT);
    // The status bar gives the turned picture's size.
    const std::string turned = static_cast<LPCSTR>(viewer.StatusText(1));
    EXPECT_LT(turned.find("40"), turned.find("80")) << turned;
    viewer.ApplyPictureEdit(IDC_LIGHTEN);
    CxImage edited(copy.c_str(), CXIMAGE_FORMAT_JPG);
    ASSERT_TRUE(edited.IsValid());
    EXPECT_EQ(edited.GetWidth(), 40u);
    EXPECT_EQ(edited.GetHeight(), 80u);
    EXPECT_EQ(Bytes(dir / "cam.jpg"), original);

    // Save as: the new file carries the edits; the picture file is untouched.
    chosen = (dir / "cam_edit.jpg").string();
    viewer.OnSaveEditedAs();
    CxImage saved(chosen.c_str(), CXIMAGE_FORMAT_JPG);
    ASSERT_TRUE(saved.IsValid());
    EXPECT_EQ(saved.GetWidth(), 40u);
    EXPECT_EQ(saved.GetHeight(), 80u);
    // Turned clockwise: the red left half is now the top; lightened by 20.
    EXPECT_GT(int(saved.GetPixelColor(20, 10) >> 16), 235);
    EXPECT_GT(int(saved.GetPixelColor(20, 70) >> 16), 12);
    EXPECT_EQ(Bytes(dir / "cam.jpg"), original);

    // Cancelled: nothing written, edits kept.
    chosen.clear();
    viewer.OnSaveEditedAs();
    EXPECT_EQ(CxImage(copy.c_str(), CXIMAGE_FORMAT_JPG).GetWidth(), 40u);

    // Zooming re-creates the copy from the picture file: the edits are dropped.
    viewer.OnZoomIn();
    EXPECT_EQ(CxImage(copy.c_str(), CXIMAGE_FORMAT_JPG).GetWidth(), 80u);
    EXPECT_EQ(std::string(static_cast<LPCSTR>(viewer.StatusText(1))), before);
    EXPECT_EQ(viewer.m_zoomStep, 1);

    // A BMP picture is edited and saved as BMP whatever name is typed.
    OpenBig("tile.bmp");
    viewer.ApplyPictureEdit(IDC_MIRROR);
    chosen = (dir / "typed.jpg").string();
    viewer.OnSaveEditedAs();
    CxImage bmp(chosen.c_str(), CXIMAGE_FORMAT_BMP);
    ASSERT_TRUE(bmp.IsValid());
    EXPECT_EQ(bmp.GetPixelColor(0, 0), 0x0000FFu);
    EXPECT_EQ(bmp.GetPixelColor(39, 0), 0xFF0000u);

    // The private folder goes with the window.
    std::string folder = viewer.PrivateFolder();
    std::replace(folder.begin(), folder.end(), '\\', '/');
    viewer.SendMessage(WM_CLOSE);
    EXPECT_TRUE(viewer.m_bFinished);
    EXPECT_FALSE(fs::exists(folder));
}

// A print goes to the output chosen in the print dialog, and the status bar says where.
TEST_F(Viewer, APrintSaysWhereThePageWent) {
    WritePicture(dir / "cam.jpg", 80, 40, CXIMAGE_FORMAT_JPG);
    Open(dir);
    ASSERT_TRUE(Loaded(1));
    OpenBig("cam.jpg");
    const std::string target = (dir / "page.pdf").string();
    AnswerPrintDialog(target);
    viewer.PrintCurrentPicture();
    viewer.KillTimer(77);
    EXPECT_TRUE(fs::exists(target));
    const std::string status = static_cast<LPCSTR>(viewer.StatusText(0));
    EXPECT_NE(status.find(target), std::string::npos) << status;
}

TEST_F(Viewer, WithoutAPrivateFolderPicturesAreShownButNotEdited) {
    WritePicture(dir / "cam.jpg", 80, 40, CXIMAGE_FORMAT_JPG);
    const auto original = Bytes(dir / "cam.jpg");
    const char* saved = std::getenv("TMPDIR");
    const std::string savedTmp = saved ? saved : "";
    ::setenv("TMPDIR", (dir / "missing").c_str(), 1);
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    Open(dir);
    if (saved)
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_TRUE(Loaded(1));
    OpenBig("cam.jpg");
    EXPECT_EQ(viewer.m_bigView.Picture().GetWidth(), 80u);
    EXPECT_FALSE(viewer.GetDlgItem(IDC_ROTATE_RIGHT)->IsWindowEnabled());
    EXPECT_FALSE(viewer.GetDlgItem(IDC_SAVE_AS)->IsWindowEnabled());
    viewer.ApplyPictureEdit(IDC_ROTATE_RIGHT);
    chosen = (dir / "cam_edit.jpg").string();
    viewer.OnSaveEditedAs();
    fs::current_path(cwd);
    EXPECT_FALSE(fs::exists(dir / "tmp.tmp"));
    EXPECT_FALSE(fs::exists(dir / "cam_edit.jpg"));
    EXPECT_EQ(Bytes(dir / "cam.jpg"), original);
}

TEST_F(Viewer, APipeNamedLikeAPictureIsLeftOut) {
    WritePicture(dir / "a.jpg", 64, 48, CXIMAGE_FORMAT_JPG);
    const fs::path fifo = dir / "pipe.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Open(dir);
    const bool loaded = Loaded(1);
    // A reader stuck in an open of the pipe is let go, so that a failure ends.
    const int end = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (end >= 0)
        ::close(end);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(ItemOf("pipe.jpg"), -1);
    EXPECT_EQ(viewer.m_unreadable, 0);
}

TEST_F(Viewer, AFileThatCannotBeDeletedStaysListedAndIsReported) {
    for (const char* n : {"1.jpg", "2.jpg", "3.jpg"})
        WritePicture(dir / n, 16, 16, CXIMAGE_FORMAT_JPG);
    Open(dir);
    ASSERT_TRUE(Loaded(3));
    // Read-only: the kernel refuses to delete it.
    ASSERT_TRUE(SetFileAttributes((dir / "2.jpg").string().c_str(), FILE_ATTRIBUTE_READONLY));
    Select({"1.jpg", "2.jpg"});
    viewer.ShowContextMenuCommand(ID_PICTURE_DELETE);
    EXPECT_FALSE(fs::exists(dir / "1.jpg"));
    EXPECT_TRUE(fs::exists(dir / "2.jpg"));
    EXPECT_EQ(viewer.m_list.GetItemCount(), 2);
    EXPECT_EQ(viewer.m_records.size(), 2u);
    EXPECT_GE(ItemOf("2.jpg"), 0);
    ASSERT_EQ(asked.size(), 2u); // the question, then the report
    EXPECT_NE(asked[1].find("2.jpg"), std::string::npos);

    // Deleting the last item leaves current on the new last one; answering no deletes nothing.
    Select({"3.jpg"});
    viewer.m_current = ItemOf("3.jpg");
    answer = IDNO;
    viewer.ShowContextMenuCommand(ID_PICTURE_DELETE);
    EXPECT_TRUE(fs::exists(dir / "3.jpg"));
    answer = IDYES;
    viewer.ShowContextMenuCommand(ID_PICTURE_DELETE);
    EXPECT_FALSE(fs::exists(dir / "3.jpg"));
    EXPECT_EQ(viewer.m_current, 0);
}

namespace {

// Input as the desktop delivers it, at the centre of a window; clicks well apart unless doubled.
DWORD g_inputClock = 100000;

CPoint Centre(CWnd& window) {
    CRect r;
    window.GetWindowRect(&r);
    return r.CenterPoint();
}

void Click(CPoint screen, int times = 1) {
    g_inputClock += 2000;
    gui::InjectMouseMove(screen.x, screen.y, g_inputClock += 10);
    for (int i = 0; i < times; ++i) {
        gui::InjectMouseButton(gui::MouseButton::Left, true, g_inputClock += 10);
        gui::InjectMouseButton(gui::MouseButton::Left, false, g_inputClock += 10);
    }
    tavo::test::Pump();
}

} // namespace

// Through the window's input: a picture clicked, opened big by a double click, three pictures on
// with Next, back to the list by a double click on the picture: only the picture shown is
// selected, and Delete removes it alone.
TEST_F(Viewer, BackFromTheBigViewOnlyThePictureShownIsSelected) {
    const std::vector<std::string> names = {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg"};
    for (const std::string& n : names)
        WritePicture(dir / n, 16, 16, CXIMAGE_FORMAT_JPG);
    Open(dir);
    viewer.ShowWindow(SW_SHOW);
    ASSERT_TRUE(Loaded(names.size()));
    const auto tile = [&](const char* name) {
        CRect r;
        viewer.m_list.GetItemRect(ItemOf(name), &r, LVIR_ICON);
        viewer.m_list.ClientToScreen(&r);
        return r.CenterPoint();
    };
    const auto selected = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < viewer.m_list.GetItemCount(); ++i)
            if (viewer.m_list.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED)
                out.push_back(std::string(viewer.m_list.GetItemText(i, 0)));
        std::sort(out.begin(), out.end());
        return out;
    };
    Click(tile("2.jpg"));
    ASSERT_EQ(selected(), std::vector<std::string>{"2.jpg"});
    Click(tile("2.jpg"), 2);
    ASSERT_TRUE(viewer.m_bigView.IsWindowVisible());
    CWnd* next = viewer.GetDlgItem(IDC_NEXT);
    ASSERT_NE(next, nullptr);
    for (int i = 0; i < 3; ++i)
        Click(Centre(*next));
    ASSERT_EQ(viewer.m_current, ItemOf("5.jpg"));
    Click(Centre(*viewer.m_bigView.GetDlgItem(IDC_BIG_PICTURE)), 2);
    ASSERT_TRUE(viewer.m_list.IsWindowVisible());
    EXPECT_EQ(selected(), std::vector<std::string>{"5.jpg"});

    // The list's context menu command.
    viewer.ShowContextMenuCommand(ID_PICTURE_DELETE);
    ASSERT_EQ(asked.size(), 1u); // the question
    EXPECT_FALSE(fs::exists(dir / "5.jpg"));
    for (const std::string& n : names)
        if (n != "5.jpg")
            EXPECT_TRUE(fs::exists(dir / n)) << n;
}

// In the thumbnails view the toolbar's Delete and Print act on the picture selected, as the menu's do;
// with nothing selected they are disabled (pictures: viewer_thumbnails_<none|one>.png).
TEST_F(Viewer, TheToolbarsDeleteAndPrintWorkInTheThumbnailsView) {
    for (const char* n : {"1.jpg", "2.jpg", "3.jpg"})
        WritePicture(dir / n, 16, 16, CXIMAGE_FORMAT_JPG);
    Open(dir);
    viewer.ShowWindow(SW_SHOW);
    ASSERT_TRUE(Loaded(3));
    CWnd* remove = viewer.GetDlgItem(IDC_DELETE);
    CWnd* print = viewer.GetDlgItem(IDC_PRINT);
    ASSERT_TRUE(remove && print);
    const auto tile = [&](const char* name) {
        CRect r;
        viewer.m_list.GetItemRect(ItemOf(name), &r, LVIR_ICON);
        viewer.m_list.ClientToScreen(&r);
        return r.CenterPoint();
    };
    // Loaded, the first picture is selected; a click beside the pictures selects none.
    EXPECT_TRUE(remove->IsWindowEnabled());
    EXPECT_TRUE(print->IsWindowEnabled());
    CRect list;
    viewer.m_list.GetClientRect(&list);
    viewer.m_list.ClientToScreen(&list);
    Click(CPoint(list.right - 20, list.bottom - 20));
    ASSERT_EQ(viewer.m_list.GetSelectedCount(), 0u);
    EXPECT_FALSE(remove->IsWindowEnabled());
    EXPECT_FALSE(print->IsWindowEnabled());
    viewer.UpdateWindow();
    gui::SaveWindowPng(viewer.m_hWnd, (::testing::TempDir() + "viewer_thumbnails_none.png").c_str());

    Click(tile("2.jpg"));
    EXPECT_TRUE(remove->IsWindowEnabled());
    EXPECT_TRUE(print->IsWindowEnabled());
    viewer.UpdateWindow();
    gui::SaveWindowPng(viewer.m_hWnd, (::testing::TempDir() + "viewer_thumbnails_one.png").c_str());
    Click(Centre(*remove));
    ASSERT_EQ(asked.size(), 1u); // the question
    EXPECT_FALSE(fs::exists(dir / "2.jpg"));
    EXPECT_TRUE(fs::exists(dir / "1.jpg"));
    EXPECT_TRUE(fs::exists(dir / "3.jpg"));
    EXPECT_EQ(viewer.m_list.GetItemCount(), 2);

    Click(tile("3.jpg"));
    const std::string target = (dir / "page.pdf").string();
    AnswerPrintDialog(target);
    Click(Centre(*print));
    viewer.KillTimer(77);
    EXPECT_TRUE(fs::exists(target));
    const std::string status = static_cast<LPCSTR>(viewer.StatusText(0));
    EXPECT_NE(status.find(target), std::string::npos) << status;
    EXPECT_EQ(viewer.m_current, ItemOf("3.jpg"));
}

TEST_F(Viewer, ALoadStopsBetweenFilesAndTheWindowNeverWaits) {
    fs::create_directories(dir / "big");
    fs::create_directories(dir / "small");
    for (int i = 0; i < 20; ++i)
        WritePicture(dir / "big" / ("p" + std::to_string(i) + ".jpg"), 32, 32, CXIMAGE_FORMAT_JPG);
    WritePicture(dir / "small" / "only.jpg", 32, 32, CXIMAGE_FORMAT_JPG);
    // The worker stops at the sixth file until the test lets it go.
    HANDLE reached = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    viewer.m_loaderHook = [reached, go](int i) {
        if (i == 5) {
            SetEvent(reached);
            WaitForSingleObject(go, 30000);
        }
    };
    Open(dir / "big");
    ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(reached, 0) == WAIT_OBJECT_0; }));
    ASSERT_TRUE(PumpUntil([&] { return viewer.m_list.GetItemCount() == 5; }));
    std::shared_ptr<LoaderRun> first = viewer.CurrentRun();
    viewer.m_loaderHook = nullptr;
    // Another folder while the first load waits: the window goes on at once.
    viewer.SelectFolder((dir / "small").string().c_str());
    EXPECT_TRUE(first->stop.load());
    EXPECT_TRUE(viewer.LoaderBusy());
    SetEvent(go);
    ASSERT_TRUE(Loaded(1));
    EXPECT_EQ(std::string(viewer.m_list.GetItemText(0, 0)), "only.jpg");

    // Closing during a load: the window ends once the worker has finished its file.
    ResetEvent(reached);
    ResetEvent(go);
    viewer.m_loaderHook = [reached, go](int i) {
        if (i == 2) {
            SetEvent(reached);
            WaitForSingleObject(go, 30000);
        }
    };
    viewer.SelectFolder((dir / "big").string().c_str());
    ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(reached, 0) == WAIT_OBJECT_0; }));
    viewer.SendMessage(WM_CLOSE); // returns at once
    EXPECT_FALSE(viewer.m_bFinished);
    EXPECT_TRUE(viewer.m_bClosePending);
    SetEvent(go);
    EXPECT_TRUE(PumpUntil([&] { return !viewer.LoaderBusy() && viewer.m_bFinished; }));
    EXPECT_LT(viewer.m_list.GetItemCount(), 20);
    CloseHandle(reached);
    CloseHandle(go);
}

// The skinned frame: the main window has all three caption buttons and follows the system's
// window state; the message box has only its close button and lets nothing else through.
TEST_F(Viewer, TheFrameShowsAndPressesOnlyTheWindowsOwnBoxes) {
    UiApp().m_SkinBitmaps.Close = LoadViewerBitmap(152); // the button size
    Open(dir);
    viewer.ShowWindow(SW_SHOW);
    viewer.SendMessage(WM_NCHITTEST, 0, 0);
    ASSERT_FALSE(viewer.Layout().close.IsRectEmpty());
    EXPECT_FALSE(viewer.Layout().maximise.IsRectEmpty());
    EXPECT_FALSE(viewer.Layout().minimise.IsRectEmpty());
    viewer.SendMessage(WM_NCLBUTTONDOWN, HTMAXBUTTON, 0);
    EXPECT_TRUE(viewer.IsZoomed());
    viewer.SendMessage(WM_NCLBUTTONDOWN, HTMAXBUTTON, 0);
    EXPECT_FALSE(viewer.IsZoomed());
    viewer.SendMessage(WM_NCLBUTTONDOWN, HTMINBUTTON, 0);
    EXPECT_TRUE(viewer.IsIconic());
    viewer.SendMessage(WM_NCLBUTTONDOWN, HTMAXBUTTON, 0); // the maximise slot restores
    EXPECT_FALSE(viewer.IsIconic());
    EXPECT_FALSE(viewer.IsZoomed());
    viewer.SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    EXPECT_TRUE(viewer.IsZoomed());
    viewer.SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    EXPECT_FALSE(viewer.IsZoomed());

    CDlgMsgBoxEx box(&viewer);
    box.m_strMsg = "?";
    box.m_nStyle = MB_YESNO | MB_ICONQUESTION;
    ASSERT_TRUE(box.Create(IDD_MSGBOX, &viewer));
    box.ShowWindow(SW_SHOW);
    box.SendMessage(WM_NCHITTEST, 0, 0);
    ASSERT_FALSE(box.Layout().close.IsRectEmpty());
    EXPECT_TRUE(box.Layout().maximise.IsRectEmpty());
    EXPECT_TRUE(box.Layout().minimise.IsRectEmpty());
    CRect window;
    box.GetWindowRect(&window);
    const CRect close = box.Layout().close;
    for (int x : {close.left - 5, close.left - 40}) { // the empty places get the default result
        const CPoint p(window.left + x, window.top + close.CenterPoint().y);
        EXPECT_EQ(box.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), LRESULT(HTCAPTION)) << x;
    }
    box.ShowWindow(SW_MAXIMIZE); // a double click would restore it if it were passed on
    box.SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    EXPECT_TRUE(box.IsZoomed());
    box.DestroyWindow();
    DeleteObject(UiApp().m_SkinBitmaps.Close);
    UiApp().m_SkinBitmaps.Close = nullptr;
}

// The about box: only its close button on the caption, a caption double click does nothing, and OK
// or the close button end it.
struct RecordingAbout : CPixoletAboutDlg {
    using CPixoletAboutDlg::CPixoletAboutDlg;
    std::string ended;
    void OnOK() override {
        ended = "ok";
        CPixoletAboutDlg::OnOK();
    }
    void OnCancel() override {
        ended = "cancel";
        CPixoletAboutDlg::OnCancel();
    }
};

TEST_F(Viewer, TheAboutBoxHasOnlyItsCloseButtonAndEnds) {
    UiApp().m_SkinBitmaps.Close = LoadViewerBitmap(152);
    Open(dir);
    for (const auto& [message, wParam, ended] :
         {std::tuple{UINT(WM_COMMAND), WPARAM(IDOK), "ok"},
          std::tuple{UINT(WM_NCLBUTTONDOWN), WPARAM(HTCLOSE), "cancel"}}) {
        RecordingAbout about(&viewer);
        ASSERT_TRUE(about.Create(IDD_ABOUTBOX, &viewer));
        about.ShowWindow(SW_SHOW);
        about.SendMessage(WM_NCHITTEST, 0, 0);
        EXPECT_FALSE(about.Layout().close.IsRectEmpty());
        EXPECT_TRUE(about.Layout().maximise.IsRectEmpty());
        EXPECT_TRUE(about.Layout().minimise.IsRectEmpty());
        CString name;
        about.GetDlgItemText(IDC_ABOUT_NAME, name);
        EXPECT_FALSE(name.IsEmpty());
        about.SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
        EXPECT_FALSE(about.IsZoomed());
        EXPECT_TRUE(about.ended.empty());
        about.SendMessage(message, wParam, 0);
        EXPECT_TRUE(PumpUntil([&] { return !about.IsWindowVisible(); })) << ended;
        EXPECT_EQ(about.ended, ended);
        if (about.m_hWnd)
            about.DestroyWindow();
    }
    DeleteObject(UiApp().m_SkinBitmaps.Close);
    UiApp().m_SkinBitmaps.Close = nullptr;
}

TEST(PixoletArguments, FolderFollowsTheFirstDash) {
    struct Case {
        const char* line;
        const char* folder;
    } cases[] = {{"", ""},
                 {"-", ""},
                 {"-E:\\CapPic\\", "E:\\CapPic\\"},
                 {"-\"E:\\my pictures\\a-b\"", "E:\\my pictures\\a-b"},
                 {"x -D:\\p-1 q", "D:\\p-1 q"},
                 {"no dash", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(CPixolet::GetFolderFromCommandLine(c.line), c.folder) << c.line;
}

TEST(PicBitmap, FitsAsTheViewerDraws) {
    EXPECT_EQ(CPicBitmap::FitSize(400, 300, 200, 200, 1.0f), CSize(200, 150));
    EXPECT_EQ(CPicBitmap::FitSize(300, 400, 200, 200, 1.0f), CSize(149, 200));
    EXPECT_EQ(CPicBitmap::FitSize(100, 100, 200, 200, 2.0f), CSize(200, 200));
    EXPECT_EQ(CPicBitmap::FitSize(200, 200, 200, 200, 1.0f), CSize(200, 200));
}

TEST(MessageBoxIcon, BitsAreTestedInOrder) {
    EXPECT_EQ(CDlgMsgBoxEx::IconFor(0x30), 211u);
    EXPECT_EQ(CDlgMsgBoxEx::IconFor(0x40), 214u);
    EXPECT_EQ(CDlgMsgBoxEx::IconFor(0x10), 212u);
    EXPECT_EQ(CDlgMsgBoxEx::IconFor(0), 213u);
}

TEST(PicBitmap, FiltersChangeTheHeldBitmap) {
    const fs::path file = fs::temp_directory_path() / ("picbitmap_" + std::to_string(::getpid()) + ".bmp");
    WritePicture(file, 6, 4, CXIMAGE_FORMAT_BMP);
    HDC screen = GetDC(nullptr);
    CPicBitmap picture;
    HDC memory =
        picture.LoadFitted(screen, file.string().c_str(), CXIMAGE_FORMAT_BMP, CRect(0, 0, 100, 100), 1.0f);
    ASSERT_EQ(picture.GetWidth(), 6);
    ASSERT_EQ(picture.GetHeight(), 4);
    const CRect area(0, 0, 6, 4);
    auto pixel = [&](int x, int y) {
        HBITMAP held = static_cast<HBITMAP>(GetCurrentObject(memory, OBJ_BITMAP));
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 6;
        info.bmiHeader.biHeight = -4;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        std::vector<DWORD> px(24);
        GetDIBits(memory, held, 0, 4, px.data(), &info, DIB_RGB_COLORS);
        return px[size_t(y) * 6 + size_t(x)] & 0xFFFFFF;
    };
    EXPECT_EQ(pixel(0, 0), 0xFF0000u); // red left half
    picture.OffsetColor(memory, area, 300, 0, -300);
    EXPECT_EQ(pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(pixel(5, 0), 0xFF0000u); // blue became red
    picture.AdjustContrast(memory, area, 0);
    EXPECT_EQ(pixel(3, 2), 0x808080u);
    picture.Invert(memory, area);
    EXPECT_EQ(pixel(3, 2), 0x7F7F7Fu);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    fs::remove(file);
}

namespace {

// A folder tree with label editing over drive P: (a folder "plans" with "old" in it), in a pop-up.
class FolderTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        AfxWinInit();
        gui::RegisterResources(nullptr, PixoletResources());
    }
    void SetUp() override {
        drive = home.MapFolder('P', "type=fixed alloc=sparse");
        fs::create_directories(fs::path(drive) / "plans" / "old");
        Prepare();
        ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_POPUP | WS_VISIBLE, 0, 0, 300, 400, nullptr, nullptr));
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_EDITLABELS,
                                CRect(0, 0, 300, 400), &top, 1002));
        tree.Initialise(top.m_hWnd, 9123, "P:\\plans", "P:\\");
        ASSERT_TRUE(tree.SelectPath("P:\\plans"));
        plans = tree.GetSelectedItem();
    }
    void TearDown() override {
        tree.DestroyWindow();
        top.DestroyWindow();
        tavo::test::Pump();
    }
    // More on the drive before the tree is built.
    virtual void Prepare() {}
    std::vector<std::string> Children(HTREEITEM item) {
        std::vector<std::string> names;
        for (HTREEITEM c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c))
            names.emplace_back(static_cast<LPCSTR>(tree.GetItemText(c)));
        return names;
    }
    // Ends the label edit with a key, as the tree's own key handling does.
    void Key(UINT key) {
        CEdit* edit = tree.GetEditControl();
        ASSERT_NE(edit, nullptr);
        MSG msg{edit->m_hWnd, WM_KEYDOWN, key, 0, 0, {}};
        CWnd& window = tree;
        EXPECT_TRUE(window.PreTranslateMessage(&msg));
    }

    win32::testing::TempProgramFolder home;
    std::string drive;
    CWnd top;
    CShellFolderTree tree;
    HTREEITEM plans = nullptr;
};

// The same with "old link" in "plans", a symbolic link to "old".
class FolderTreeWithLink : public FolderTree {
protected:
    void Prepare() override { fs::create_directory_symlink("old", fs::path(drive) / "plans" / "old link"); }
};

} // namespace

TEST_F(FolderTree, NewFoldersAreNamedInPlaceAndDeletionsSpareDriveRoots) {
    ASSERT_NE(plans, nullptr);
    // Folders below the desktop's fill in when they expand: My Computer lists the drive.
    EXPECT_EQ(Children(plans), std::vector<std::string>{"old"});
    EXPECT_EQ(Children(tree.GetChildItem(tree.Root())), std::vector<std::string>{"P:"});
    // A folder that does not expand (nothing in it) takes no new folder.
    tree.SelectItem(tree.GetChildItem(plans));
    EXPECT_EQ(tree.BeginNewFolder(), nullptr);
    tree.SelectItem(plans);

    // A typed name makes the folder, and the parent lists it.
    ASSERT_NE(tree.BeginNewFolder(), nullptr);
    tree.GetEditControl()->SetWindowText("site b");
    Key(VK_RETURN);
    EXPECT_TRUE(fs::is_directory(fs::path(drive) / "plans" / "site b"));
    EXPECT_EQ(Children(plans), (std::vector<std::string>{"old", "site b"}));

    // Escape empties the name: the item goes and no folder is made.
    ASSERT_NE(tree.BeginNewFolder(), nullptr);
    EXPECT_EQ(Children(plans).size(), 3u);
    Key(VK_ESCAPE);
    EXPECT_EQ(Children(plans), (std::vector<std::string>{"old", "site b"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(drive) / "plans"), fs::directory_iterator()), 2);

    // My Computer is no folder of a drive: nothing is edited there and its drives stay as they were.
    HTREEITEM computer = tree.GetChildItem(tree.Root());
    const auto drives = Children(computer);
    tree.SelectItem(computer);
    tree.BeginNewFolder();
    EXPECT_EQ(tree.GetEditControl(), nullptr);
    EXPECT_EQ(Children(computer), drives);

    // Deleting: a drive root never, a missing folder counts as deleted, a folder goes with its content.
    fs::create_directories(fs::path(drive) / "plans" / "site b" / "inner");
    std::ofstream(fs::path(drive) / "plans" / "site b" / "inner" / "a.jpg") << "x";
    const struct {
        const char* path;
        int result;
    } cases[] = {{"P:\\", 0}, {"P:", 0}, {"P:\\nowhere", 1}, {"P:\\plans\\site b", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(tree.DeleteFolder(c.path), c.result);
    }
    EXPECT_TRUE(fs::is_directory(fs::path(drive) / "plans"));
    EXPECT_FALSE(fs::exists(fs::path(drive) / "plans" / "site b"));

    // After the current folder was deleted its parent is current again and lists what is left.
    HTREEITEM site = tree.GetNextSiblingItem(tree.GetChildItem(plans));
    ASSERT_NE(site, nullptr);
    tree.SelectItem(site);
    EXPECT_EQ(tree.RefreshAfterDelete(), 0);
    EXPECT_EQ(std::string(tree.GetCurrentPath()), "P:\\plans\\");
    EXPECT_EQ(Children(plans), std::vector<std::string>{"old"});

    // An item's folder goes with the item; a drive's item stays.
    HTREEITEM driveItem = tree.GetParentItem(plans);
    EXPECT_EQ(tree.DeleteItemFolder(driveItem), 0);
    EXPECT_EQ(tree.DeleteItemFolder(plans), 1);
    EXPECT_FALSE(fs::exists(fs::path(drive) / "plans"));
    EXPECT_TRUE(Children(driveItem).empty());
}

// Every item shows the system's small icon: the desktop the open folder, My Computer the computer,
// a drive its disk, a folder its closed form and, selected, its open form.
TEST_F(FolderTree, ItemsShowTheSystemsSmallIcons) {
    ASSERT_NE(plans, nullptr);
    ASSERT_NE(tree.GetImageList(TVSIL_NORMAL), nullptr);
    const struct {
        HTREEITEM item;
        int image, selected;
    } cases[] = {{tree.Root(), 4, 4},
                 {tree.GetChildItem(tree.Root()), 15, 15},
                 {tree.GetParentItem(plans), 8, 8},
                 {plans, 3, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<LPCSTR>(tree.GetItemText(c.item)));
        int image = -1, selected = -1;
        ASSERT_TRUE(tree.GetItemImage(c.item, image, selected));
        EXPECT_EQ(image, c.image);
        EXPECT_EQ(selected, c.selected);
    }
}

// A link to a folder shows the folder's icons with the system list's shortcut overlay (its number 2,
// the arrow); a plain folder, the drive and the desktop show theirs without an overlay.
TEST_F(FolderTreeWithLink, ALinkedFolderShowsTheShortcutOverlay) {
    ASSERT_NE(plans, nullptr);
    ASSERT_EQ(Children(plans), (std::vector<std::string>{"old", "old link"}));
    const HTREEITEM old = tree.GetChildItem(plans);
    const HTREEITEM link = tree.GetNextSiblingItem(old);
    const struct {
        HTREEITEM item;
        UINT overlay;
    } cases[] = {{link, INDEXTOOVERLAYMASK(2)},
                 {old, 0},
                 {plans, 0},
                 {tree.GetParentItem(plans), 0},
                 {tree.Root(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<LPCSTR>(tree.GetItemText(c.item)));
        EXPECT_EQ(tree.GetItemState(c.item, TVIS_OVERLAYMASK), c.overlay);
    }
    int image = -1, selected = -1;
    ASSERT_TRUE(tree.GetItemImage(link, image, selected));
    EXPECT_EQ(image, 3);
    EXPECT_EQ(selected, 4);
}
