// The language library choice: the candidate list and the library it loads.
#include "config/files/language.h"
#include "program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<LCID> Ids() {
    LCID ids[UiLangMaxIds];
    const int count = GetUiLangIds(ids);
    return std::vector<LCID>(ids, ids + count);
}

// The Windows form of a Linux folder, as the program path is written.
std::string WindowsFolder(const std::filesystem::path& folder) {
    std::string text = folder.string();
    for (char& c : text)
        c = c == '/' ? '\\' : c;
    return text;
}

std::filesystem::path BinFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

TEST(Language, CandidatesInOrderSkippingThoseAlreadyThereUntilTheListIsFull) {
    ResetUiLangIds();
    EXPECT_EQ(AddUiLangId(0x0c04), 0x0c04); // user language, then its primary (Chinese, PRC)
    EXPECT_EQ(AddUiLangId(0x0c04), 0x0c04); // already there: nothing added
    EXPECT_EQ(AddUiLangId(0x0409), 0x0409); // system language; its primary converts to itself
    EXPECT_EQ(AddUiLangId(0x0407), 0x0407); // user interface languages
    EXPECT_EQ(AddUiLangId(0x040c), 0x040c);
    EXPECT_EQ(Ids(), (std::vector<LCID>{0x0c04, 0x0804, 0x0409, 0x0409, 0x0407, 0x0407, 0x040c, 0x040c}));
    EXPECT_EQ(AddUiLangId(0x0410), 0x0410); // the ninth and tenth entries fill the list ...
    EXPECT_EQ(AddUiLangId(0x0411), 0);      // ... and then nothing more goes in
    EXPECT_EQ(SelectUILanguage(), LCID(0x0c04));
    const std::vector<LCID> full = Ids();
    ASSERT_EQ(full.size(), 10u);
    EXPECT_EQ(full[8], LCID(0x0410));
    EXPECT_EQ(full[9], LCID(LOCALE_SYSTEM_DEFAULT)); // the last resort takes the tenth place

    // From the settings: every source gives English here.
    setenv("TAVO_LANGID", "0x0409", 1);
    ResetUiLangIds();
    DetectLangIds();
    EXPECT_EQ(SelectUILanguage(), LCID(0x0409));
    EXPECT_EQ(Ids(), (std::vector<LCID>{0x0409, 0x0409, LOCALE_SYSTEM_DEFAULT}));
    unsetenv("TAVO_LANGID");
}

TEST(Language, LoadsTheFirstLibraryThatExists) {
    const std::string program = WindowsFolder(BinFolder()) + "\\Tavo-2000.exe";
    struct Case {
        const char* langId; // TAVO_LANGID
        bool loads;
    } cases[] = {{"0x0409", true}, {"0x0804", false}};
    for (const Case& c : cases) {
        setenv("TAVO_LANGID", c.langId, 1);
        ResetUiLangIds();
        HMODULE library = LoadUiLanguageLibrary(program.c_str());
        EXPECT_EQ(library != nullptr, c.loads) << c.langId;
        if (library) {
            char name[MAX_PATH] = "";
            GetModuleFileNameA(library, name, sizeof name);
            EXPECT_NE(std::string(name).find("libTavo-2000ENU.so"), std::string::npos) << name;
            FreeLibrary(library);
        }
    }
    // The preferred language goes first; a language without an abbreviation ends the search.
    ResetUiLangIds();
    AddUiLangId(0x0409);
    HMODULE preferred = LoadLanguageDll(program.c_str(), 0x0409);
    EXPECT_NE(preferred, nullptr);
    FreeLibrary(preferred);
    EXPECT_EQ(LoadLanguageDll(program.c_str(), 0x0401), nullptr);
    unsetenv("TAVO_LANGID");
}

TEST(Language, SystemLocaleLibraryIsTheLastResortAndLongPathsLoadNothing) {
    const std::filesystem::path folder = tavo::test::ProgramFolderEnvironment::Folder() / "lang";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(BinFolder() / "libTavo-2000ENU.so", folder / "libTavo-2000LOC.so",
                               std::filesystem::copy_options::overwrite_existing);
    ResetUiLangIds();
    AddUiLangId(0x0804); // no Chinese library: the program's own resources would serve
    SelectUILanguage();
    const std::string program = WindowsFolder(folder) + "\\Tavo-2000.exe";
    HMODULE library = LoadLanguageDll(program.c_str(), 0);
    EXPECT_NE(library, nullptr);
    FreeLibrary(library);

    std::string deep = WindowsFolder(folder) + "\\";
    deep += std::string(269 - deep.size() - std::string("Tavo-2000.exe").size(), 'd') + "\\Tavo-2000.exe";
    deep.erase(deep.size() - 14, 1); // 269 characters in all
    ASSERT_EQ(deep.size(), 269u);
    EXPECT_EQ(LoadLanguageDll(deep.c_str(), 0), nullptr);
    ResetUiLangIds();
}

} // namespace
