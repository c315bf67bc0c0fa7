// The resource compiler and the resource layer over a small test folder (tests/data), the program's
// own table and its English language library.
#include "res/app_resources.h"

#include "platform/gui/gdi.h"
#include "platform/gui/menu.h"
#include "platform/gui/resource.h"
#include "platform/mfc/app.h"
#include "platform/mfc/dc.h"
#include "platform/mfc/text.h"
#include "platform/win32/codepage.h"
#include "platform/win32/process.h"
#include "platform/win32/test_drives.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// C linkage lets the linker find the function by its plain name. The fixture registers this table
// under the null module, the same place where the language tests put the program's own table.
extern "C" const gui::ResourceTable* TestResources();

namespace {

// Expected texts stand in this source as UTF-8, while the resource layer returns GBK bytes, so
// they are converted before comparing.
std::string Gbk(const char* utf8) {
    return win32::Utf8ToGbk(utf8);
}

// The buffer is filled with 'x' so that a missing terminator or a wrong returned length shows up
// as a strlen mismatch. The size must be at least 1, since the check reads the buffer even when
// nothing was loaded.
std::string Load(HINSTANCE module, UINT id, int size = 256) {
    std::vector<char> buffer(size_t(size), 'x');
    const int length = LoadString(module, id, buffer.data(), size);
    EXPECT_EQ(std::strlen(buffer.data()), size_t(length));
    return std::string(buffer.data(), size_t(length));
}

// The buffer starts zeroed, so a position without text gives an empty string. The lookup goes by
// position because popups and separators have no command id to search for.
std::string MenuText(HMENU menu, UINT position) {
    char text[128] = {};
    GetMenuString(menu, position, text, sizeof text, MF_BYPOSITION);
    return text;
}

// Registers the test table before each test and removes it afterwards, so that the plain tests
// further down can register the program's table under the same null module.
class TestFolder : public ::testing::Test {
protected:
    void SetUp() override { gui::RegisterResources(nullptr, TestResources()); }
    void TearDown() override { gui::UnregisterResources(nullptr); }
};

TEST_F(TestFolder, StringsComeBackAsGbkWithEscapesAndEdgeSpaces) {
    struct Case {
        UINT id;
        std::string text;
    } cases[] = {
        {100, "Hello"}, {101, Gbk("回  放")}, {102, "  edge spaces  "}, {103, "tab\there \"quoted\""},
        {104, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(nullptr, c.id), c.text) << c.id;
    }
    const char* text = nullptr;
    // Starts at 1 so that the 0 expected below must have been written by the call. LoadString
    // returns 0 for an empty string and for a missing one; the return value of FindStringResource
    // tells the two apart.
    size_t length = 1;
    EXPECT_TRUE(gui::FindStringResource(nullptr, 104, &text, &length));
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(gui::FindStringResource(nullptr, 999, &text, &length));
    EXPECT_EQ(Load(nullptr, 999), "");
    // The error code belongs to the failed load just above, so no other call that could set it may
    // come between.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(TestFolder, ShortBufferNeverEndsInHalfACharacter) {
    // "回  放" is 6 GBK bytes: two double-byte characters around two spaces.
    EXPECT_EQ(Load(nullptr, 101, 4), Gbk("回 "));
    // Size 3 leaves two bytes for text beside the terminator, exactly the first character. Size 4
    // above adds one space. Size 2 below leaves a single byte, half a character, which is dropped,
    // so the result is empty.
    EXPECT_EQ(Load(nullptr, 101, 3), Gbk("回"));
    EXPECT_EQ(Load(nullptr, 101, 2), "");
    char one[1] = {'x'};
    // A size of zero or a null buffer gives 0 instead of a write.
    EXPECT_EQ(LoadString(nullptr, 101, one, 0), 0);
    EXPECT_EQ(LoadString(nullptr, 101, nullptr, 10), 0);
}

TEST_F(TestFolder, LoadMenuBuildsPopupsSeparatorsAndFlags) {
    HMENU menu = LoadMenu(nullptr, MAKEINTRESOURCE(128));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    EXPECT_EQ(MenuText(menu, 0), Gbk("文件(&F)"));
    EXPECT_EQ(MenuText(menu, 1), "Help");
    EXPECT_EQ(GetMenuItemID(menu, 1), 20u);

    // The popup belongs to its parent menu: destroying the parent destroys it too, so it gets no
    // DestroyMenu of its own.
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(GetMenuItemID(file, 0), 10u);
    EXPECT_EQ(MenuText(file, 0), Gbk("打开"));
    // The state is a combination of flags, so single bits are tested instead of comparing the
    // whole value.
    EXPECT_TRUE(GetMenuState(file, 0, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(file, 2), 11u);
    EXPECT_TRUE(GetMenuState(file, 2, MF_BYPOSITION) & MF_GRAYED);
    DestroyMenu(menu);

    // Named menus are found whatever the case; popups nest.
    HMENU named = LoadMenu(nullptr, "Popups");
    ASSERT_NE(named, nullptr);
    HMENU nested = GetSubMenu(GetSubMenu(named, 0), 0);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(GetMenuItemID(nested, 0), 30u);
    EXPECT_EQ(MenuText(nested, 0), "deep");
    DestroyMenu(named);

    EXPECT_EQ(LoadMenu(nullptr, MAKEINTRESOURCE(999)), nullptr);
    EXPECT_EQ(LoadMenu(nullptr, "MISSING"), nullptr);
}

TEST_F(TestFolder, LoadBitmapIconAndCursorGiveTheFilesPictures) {
    // For pictures a null module means the system's own, as the last check of this test shows, so
    // the program's handle is passed. Strings and menus are found under null.
    HINSTANCE self = GetModuleHandle(nullptr);
    HBITMAP bitmap = LoadBitmap(self, MAKEINTRESOURCE(200));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_NE(GetObject(bitmap, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Pixels can be read only while the bitmap is selected into the device context. The six
    // colours differ, so swapped rows, mirrored columns or exchanged colour channels would be
    // noticed.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(128, 128, 128));
    // The old object goes back first, because a bitmap must not be deleted while it is selected.
    // The same context then serves the icon.
    SelectObject(dc, old);
    DeleteObject(bitmap);

    HICON icon = LoadIcon(self, MAKEINTRESOURCE(300));
    ASSERT_NE(icon, nullptr);
    // The canvas is created without initial pixels, so only a pixel the icon paints, (2, 2), is
    // compared.
    HBITMAP canvas = CreateBitmap(4, 4, 1, 32, nullptr);
    old = SelectObject(dc, canvas);
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 4, 4, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 255, 0));
    SelectObject(dc, old);
    DeleteObject(canvas);
    DestroyIcon(icon);
    DeleteDC(dc);

    HCURSOR cursor = LoadCursor(self, MAKEINTRESOURCE(21));
    ASSERT_NE(cursor, nullptr);
    ICONINFO cursorInfo{};
    // GetIconInfo hands out new bitmaps for colour and mask. The caller owns them and deletes them
    // below, apart from the cursor itself.
    ASSERT_TRUE(GetIconInfo(cursor, &cursorInfo));
    EXPECT_FALSE(cursorInfo.fIcon);
    EXPECT_EQ(cursorInfo.xHotspot, 1u);
    EXPECT_EQ(cursorInfo.yHotspot, 2u);
    DeleteObject(cursorInfo.hbmColor);
    DeleteObject(cursorInfo.hbmMask);
    DestroyCursor(cursor);

    // Unknown ids, the wrong kind and the system's own module find nothing here.
    EXPECT_EQ(LoadBitmap(self, MAKEINTRESOURCE(201)), nullptr);
    EXPECT_EQ(LoadBitmap(self, MAKEINTRESOURCE(300)), nullptr);
    EXPECT_EQ(LoadBitmap(nullptr, MAKEINTRESOURCE(200)), nullptr);
}

TEST_F(TestFolder, FindResourceGivesCustomDataAndRefusesForeignHandles) {
    // Name and type are given in lower case while the file lies under IMAGE/SPLASH.png, so both
    // must match whatever the case.
    HRSRC found = FindResource(nullptr, "splash", "image");
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, "\x89PNG", 4), 0);
    EXPECT_EQ(SizeofResource(nullptr, found),
              DWORD(std::filesystem::file_size(TAVO_TEST_DATA "/custom/IMAGE/SPLASH.png")));

    EXPECT_NE(FindResource(nullptr, MAKEINTRESOURCE(300), RT_ICON), nullptr);
    // "#200" is the text form of the numeric id 200 and finds the same bitmap. The next two
    // lookups use an existing id or name with a type it does not have, and must fail.
    EXPECT_NE(FindResource(nullptr, "#200", RT_BITMAP), nullptr);
    EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(200), RT_GROUP_ICON), nullptr);
    EXPECT_EQ(FindResource(nullptr, "SPLASH", RT_RCDATA), nullptr);

    int outside = 0;
    // A pointer that comes from no resource table must be recognised and refused with null and
    // size 0, not followed.
    HRSRC bogus = reinterpret_cast<HRSRC>(&outside);
    EXPECT_EQ(LoadResource(nullptr, bogus), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, bogus), 0u);
}

TEST_F(TestFolder, DialogTemplateKeepsLayoutFontAndStyles) {
    const gui::ResourceDialog* dialog = gui::FindDialogResource(nullptr, MAKEINTRESOURCE(1283));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(std::string(dialog->caption), Gbk("面板打开提示"));
    EXPECT_EQ(std::string(dialog->fontFace), Gbk("宋体"));
    EXPECT_EQ(dialog->pointSize, 9);
    // The mask limits the check to these three bits, so other style bits of the dialog may be set.
    // The item styles below are compared whole, which is how the missing WS_VISIBLE of the tip is
    // noticed.
    EXPECT_EQ(dialog->style & (WS_POPUP | WS_CAPTION | 0x40u), WS_POPUP | WS_CAPTION | 0x40u); // DS_SETFONT
    EXPECT_EQ(dialog->cx, 180);
    EXPECT_EQ(dialog->cy, 60);
    ASSERT_EQ(dialog->itemCount, 2);
    const gui::ResourceDialogItem& ok = dialog->items[0];
    EXPECT_EQ(std::string(ok.className), "Button");
    EXPECT_EQ(ok.id, 1);
    EXPECT_EQ(ok.style, WS_CHILD | WS_VISIBLE | WS_TABSTOP | 1u); // BS_DEFPUSHBUTTON
    EXPECT_EQ(ok.x, 65);
    EXPECT_EQ(ok.cy, 14);
    const gui::ResourceDialogItem& tip = dialog->items[1];
    // The id -1 of a static control, held in 16 bits.
    EXPECT_EQ(tip.id, 0xFFFF);
    EXPECT_EQ(std::string(tip.text), Gbk("不支持热插拔！"));
    EXPECT_EQ(tip.style, WS_CHILD | 1u); // SS_CENTER, hidden
    EXPECT_EQ(gui::FindDialogResource(nullptr, MAKEINTRESOURCE(1284)), nullptr);
}

// A translation gives texts over the base layout; what it leaves out comes from the base.
TEST_F(TestFolder, TranslationKeepsTheLayoutAndFallsBackForPictures) {
    HMODULE translated = LoadLibrary("res_testlang.dll");
    ASSERT_NE(translated, nullptr);
    const gui::ResourceDialog* base = gui::FindDialogResource(nullptr, MAKEINTRESOURCE(1283));
    const gui::ResourceDialog* dialog = gui::FindDialogResource(translated, MAKEINTRESOURCE(1283));
    ASSERT_NE(base, nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(std::string(dialog->caption), "Panel tip");
    // The loop below indexes both item arrays with one counter, so a different count has to end
    // the test here.
    ASSERT_EQ(dialog->itemCount, base->itemCount);
    EXPECT_EQ(std::string(dialog->items[0].text), "OK");
    EXPECT_EQ(std::string(dialog->items[1].text), "Hot plugging is not supported!");
    for (WORD i = 0; i < dialog->itemCount; ++i) {
        EXPECT_EQ(dialog->items[i].x, base->items[i].x);
        EXPECT_EQ(dialog->items[i].cx, base->items[i].cx);
        EXPECT_EQ(dialog->items[i].style, base->items[i].style);
    }
    EXPECT_EQ(dialog->cx, base->cx);

    EXPECT_EQ(Load(translated, 101), "Playback");
    // The base has a text for 102, yet the translation answers with an empty one. This lets the
    // language test below detect an untranslated string by an empty result.
    EXPECT_EQ(Load(translated, 102), ""); // strings are not filled in from the base
    HMENU menu = LoadMenu(translated, "POPUPS");
    ASSERT_NE(menu, nullptr);
    DestroyMenu(menu);
    HBITMAP bitmap = LoadBitmap(translated, MAKEINTRESOURCE(200));
    EXPECT_NE(bitmap, nullptr);
    DeleteObject(bitmap);
    {
        // The class library loads from the current resource module, then the program.
        CBitmap fromProgram;
        EXPECT_TRUE(fromProgram.LoadBitmap(MAKEINTRESOURCE(200)));
        // The first bitmap was loaded with no resource module set, the second goes through the
        // translation. The module is set back to null before the library is freed, so that no
        // later load uses a stale handle.
        AfxSetResourceHandle(translated);
        CBitmap throughTranslation;
        EXPECT_TRUE(throughTranslation.LoadBitmap(MAKEINTRESOURCE(200)));
        AfxSetResourceHandle(nullptr);
    }
    HRSRC splash = FindResource(translated, "SPLASH", "IMAGE");
    ASSERT_NE(splash, nullptr);
    EXPECT_GT(SizeofResource(translated, splash), 0u);
    FreeLibrary(translated);
}

// The program's table and the English library switched in as the resource module.
TEST(LanguageLibrary, SwitchesStringsAndMenusAndCoversEveryString) {
    // Takes the place under the null module that the fixture uses for the test table. Loads
    // without a language library then give the Chinese texts.
    gui::RegisterResources(nullptr, TavoAppResources());
    HMODULE english = LoadLibrary("Tavo-2000ENU.DLL");
    ASSERT_NE(english, nullptr);

    CString text;
    ASSERT_TRUE(text.LoadString(3303));
    EXPECT_EQ(std::string(text.GetString()), Gbk("回  放"));
    AfxSetResourceHandle(english);
    ASSERT_TRUE(text.LoadString(3303));
    EXPECT_EQ(std::string(text.GetString()), "Playback");
    // This form of Format takes the id of a format string, loads it from the current resource
    // module and fills in the number.
    text.Format(3335, 42);
    EXPECT_EQ(std::string(text.GetString()), "CPU usage: 42 %");
    EXPECT_FALSE(text.LoadString(999));
    AfxSetResourceHandle(nullptr);
    ASSERT_TRUE(text.LoadString(3319));
    EXPECT_EQ(std::string(text.GetString()), Gbk("锁定系统"));

    // Every id of the program's table has its English text.
    const gui::ResourceTable* own = TavoAppResources();
    // With an empty table the loop below would pass without checking anything.
    ASSERT_GT(own->stringCount, 0u);
    for (DWORD i = 0; i < own->stringCount; ++i) {
        // The library is asked directly, not through the current resource module, so a Chinese
        // text cannot stand in for a missing English one.
        EXPECT_NE(Load(english, own->strings[i].id), "") << own->strings[i].id;
    }

    // The menus carry the same commands in the same places, with their own texts.
    HMENU chinese = LoadMenu(nullptr, MAKEINTRESOURCE(128));
    HMENU translated = LoadMenu(english, MAKEINTRESOURCE(128));
    ASSERT_NE(chinese, nullptr);
    ASSERT_NE(translated, nullptr);
    EXPECT_EQ(MenuText(chinese, 0), Gbk("系统(&S)"));
    EXPECT_EQ(MenuText(translated, 0), "&System");
    ASSERT_EQ(GetMenuItemCount(chinese), 5);
    ASSERT_EQ(GetMenuItemCount(translated), 5);
    for (int p = 0; p < 5; ++p) {
        HMENU a = GetSubMenu(chinese, p);
        HMENU b = GetSubMenu(translated, p);
        // Equal counts are required first, since the inner loop runs to the count of the Chinese
        // popup and reads both menus at the same position.
        ASSERT_EQ(GetMenuItemCount(a), GetMenuItemCount(b)) << p;
        for (int i = 0; i < GetMenuItemCount(a); ++i) {
            EXPECT_EQ(GetMenuItemID(a, i), GetMenuItemID(b, i)) << p << "." << i;
            EXPECT_EQ(GetMenuState(a, UINT(i), MF_BYPOSITION), GetMenuState(b, UINT(i), MF_BYPOSITION))
                << p << "." << i;
        }
    }
    // The loop only shows that both menus agree. This fixed id for the tenth entry of the first
    // popup would also catch a change made to both alike.
    EXPECT_EQ(GetMenuItemID(GetSubMenu(chinese, 0), 9), 57665u);
    DestroyMenu(chinese);
    DestroyMenu(translated);

    EXPECT_TRUE(FreeLibrary(english));
    EXPECT_EQ(Load(english, 3303), ""); // a freed library's handle finds nothing
    gui::UnregisterResources(nullptr);
}

// The English instant-playback menu formats one text for every span in minutes, 1 included: it
// reads right for each of them.
TEST(LanguageLibrary, InstantPlaybackSpansReadRightInEnglish) {
    gui::RegisterResources(nullptr, TavoAppResources());
    HMODULE english = LoadLibrary("Tavo-2000ENU.DLL");
    ASSERT_NE(english, nullptr);
    AfxSetResourceHandle(english);
    std::vector<std::string> items;
    CString text;
    // The seconds entry has a string of its own, 4211; the five minute entries share 4212, filled
    // with 1, 3, 5, 8 and 10.
    text.Format(4211, 30);
    items.push_back(text.GetString());
    for (int minutes : {1, 3, 5, 8, 10}) {
        text.Format(4212, minutes);
        items.push_back(text.GetString());
    }
    EXPECT_EQ(items, (std::vector<std::string>{"Last 30 seconds", "Last 1 min", "Last 3 min", "Last 5 min",
                                               "Last 8 min", "Last 10 min"}));
    AfxSetResourceHandle(nullptr);
    FreeLibrary(english);
    gui::UnregisterResources(nullptr);
}

// The library is found by the name start-up forms: the program's module file name without ".exe",
// the language abbreviation and ".DLL".
TEST(LanguageLibrary, LoadsByTheNameFormedFromTheProgramPath) {
    // The link leads to the real test binary, and the built library is expected beside it. The
    // module file name asked for below is a Windows-style path and does not serve to find it.
    const std::filesystem::path built =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libTavo-2000ENU.so";
    win32::testing::TempProgramFolder home;
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileName(nullptr, path, MAX_PATH);
    // Taking the last four characters needs at least four of them; with fewer, the unsigned
    // subtraction would wrap around.
    ASSERT_GT(length, 4u);
    const std::string program(path, length);
    ASSERT_EQ(program.substr(program.size() - 4), ".exe");
    const std::string base = program.substr(0, program.size() - 4); // without ".exe"
    // The part after the last backslash is the bare program name. For a program named App.exe the
    // library is copied as libAppENU.so and then loaded by a path ending in AppENU.DLL.
    const std::string stem = base.substr(base.find_last_of('\\') + 1);
    std::filesystem::copy_file(built, std::filesystem::path(home.Path()) / ("lib" + stem + "ENU.so"));

    HMODULE english = LoadLibrary((base + "ENU.DLL").c_str());
    ASSERT_NE(english, nullptr) << program;
    EXPECT_EQ(Load(english, 3504), "Are you sure you want to exit the system?");
    // Nothing was copied for this abbreviation, so the load must fail and not settle for the
    // English library.
    EXPECT_EQ(LoadLibrary((base + "CHS.DLL").c_str()), nullptr);
    FreeLibrary(english);
}

// The compiler refuses faulty folders with the file and line of the fault.
TEST(Compiler, RefusesFaultyFolders) {
    struct Case {
        const char* file;
        const char* content;
        const char* message;
    } cases[] = {
        {"a.str", "100 one\n100 two\n", "a.str:2: error: string 100 given twice"},
        {"a.str", "100 \xF0\x9F\x98\x80\n",
         "a.str:1: error: text is not UTF-8 or has characters outside GBK"},
        {"a.str", "70000 big\n", "a.str:1: error: '70000' is not a number"},
        {"a.menu", "menu 1\n  item 5 \"x\" MF_BOGUS\n", "a.menu:2: error: unknown constant 'MF_BOGUS'"},
        {"a.menu", "menu 1\n    item 5 \"x\"\n  item 6 \"y\"\n", "a.menu:3: error: indent does not match"},
        {"a.menu", "menu 1\n  item 5 \"x\"\n    item 6 \"y\"\n", "a.menu:2: error: only a popup has items"},
        {"a.dlg", "dialog 1 \"x\"\n  control 1 Button \"unterminated 0 0 1 1\n",
         "a.dlg:2: error: unterminated"},
        {"bitmap/5.bmp", "not a picture", "5.bmp: error: not a picture"},
        {"a.dlg", "dialog 1 \"x\"\n  text 1 \"y\"\n",
         "a.dlg:1: error: a dialog without layout needs a base folder"},
    };
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("rescomp_test_" + std::to_string(GetCurrentProcessId()));
    for (const Case& c : cases) {
        // Every case starts with an empty folder; otherwise the faulty file or the output of the
        // case before could decide the result.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories((root / c.file).parent_path());
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the compiler starts.
        std::ofstream(root / c.file) << c.content;
        // The pipe carries only standard output, so error messages are redirected into it. Leak
        // detection is switched off because a leak report would also end the compiler with a
        // failure code, and the exit check below should see only the refusal.
        const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + TAVO_RESCOMP + "' '" +
                                    root.string() + "' '" + (root / "out.cpp").string() + "' Symbol 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char chunk[256];
        // Reads until the compiler closes its end, so that it cannot block on a full pipe, before
        // pclose collects its exit status.
        while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) {
            output.append(chunk, n);
        }
        EXPECT_NE(pclose(pipe), 0) << c.file;
        // A substring search is enough, since the compiler may print the folder's path in front of
        // the file name.
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        // A refused folder must leave no output behind that a build could pick up.
        EXPECT_FALSE(std::filesystem::exists(root / "out.cpp")) << c.file;
    }
    std::filesystem::remove_all(root);
}

} // namespace
