/*
 * Finds and loads the satellite DLL that holds a module's resources in the user's language.
 * Detection fills a shared, mutex-guarded list of locale IDs in order of preference, and loading
 * tries them in that order until one DLL opens. The list is filled on the first load and kept
 * until it is reset.
 */
#include "config/files/language.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_lock;
LCID g_ids[UiLangMaxIds] = {};
int g_count = 0;

// Called with the lock held.
LANGID AddLocked(LANGID id) {
    for (int i = 0; i < g_count; ++i) {
        if (g_ids[i] == id)
            return id;
    }
    if (g_count >= UiLangMaxIds)
        return 0;
    g_ids[g_count++] = ConvertDefaultLocale(id);
    if (g_count >= UiLangMaxIds)
        return 0;
    g_ids[g_count++] = ConvertDefaultLocale(id & 0x3FF);
    return id;
}

} // namespace

LANGID AddUiLangId(LANGID id) {
    std::lock_guard<std::mutex> lock(g_lock);
    return AddLocked(id);
}

void DetectLangIds() {
    AddUiLangId(GetUserDefaultLangID());
    AddUiLangId(GetSystemDefaultLangID());
}

LCID SelectUILanguage() {
    using LangFunction = LANGID (*)();
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto user =
        kernel ? reinterpret_cast<LangFunction>(GetProcAddress(kernel, "GetUserDefaultUILanguage")) : nullptr;
    auto system = kernel
                      ? reinterpret_cast<LangFunction>(GetProcAddress(kernel, "GetSystemDefaultUILanguage"))
                      : nullptr;
    if (user && system) {
        AddUiLangId(user());
        AddUiLangId(system());
    }
    // Taken only now because AddUiLangId locks the same non-recursive mutex. LOCALE_SYSTEM_DEFAULT
    // must end the list as the last resort, so it overwrites the final slot when the list is full.
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_count < UiLangMaxIds)
        g_ids[g_count++] = LOCALE_SYSTEM_DEFAULT;
    else
        g_ids[UiLangMaxIds - 1] = LOCALE_SYSTEM_DEFAULT;
    return g_ids[0];
}

HMODULE LoadLanguageDll(const char* modulePath, LCID preferred) {
    if (!modulePath)
        return nullptr;
    // The extra slot holds the preferred ID ahead of a full list.
    LCID candidates[UiLangMaxIds + 1];
    int count = 0;
    if (preferred)
        candidates[count++] = preferred;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        for (int i = 0; i < g_count; ++i) {
            if (g_ids[i])
                candidates[count++] = g_ids[i];
        }
    }
    const size_t length = std::strlen(modulePath);
    for (int i = 0; i < count; ++i) {
        char abbreviation[4] = "LOC";
        if (candidates[i] != LOCALE_SYSTEM_DEFAULT &&
            !GetLocaleInfoA(candidates[i], LOCALE_SABBREVLANGNAME, abbreviation, sizeof abbreviation))
            return nullptr;
        if (length < 4 || length - 3 + 8 >= 274)
            return nullptr;
        // Replaces the four-character extension: "app.exe" with "DEU" gives "appDEU.DLL", and
        // LOCALE_SYSTEM_DEFAULT keeps "LOC".
        const std::string name = std::string(modulePath, length - 4) + abbreviation + ".DLL";
        if (HMODULE library = LoadLibraryA(name.c_str()))
            return library;
    }
    return nullptr;
}

HMODULE LoadUiLanguageLibrary(const char* modulePath) {
    bool empty;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        empty = g_count < 1;
    }
    if (empty) {
        // Runs after the lock is released, since both calls take it themselves.
        DetectLangIds();
        SelectUILanguage();
    }
    return LoadLanguageDll(modulePath, 0);
}

int GetUiLangIds(LCID ids[UiLangMaxIds]) {
    std::lock_guard<std::mutex> lock(g_lock);
    // Copies the whole array whatever the count, so the caller's buffer needs UiLangMaxIds
    // entries; unused ones are zero.
    std::memcpy(ids, g_ids, sizeof g_ids);
    return g_count;
}

void ResetUiLangIds() {
    std::lock_guard<std::mutex> lock(g_lock);
    std::memset(g_ids, 0, sizeof g_ids);
    g_count = 0;
}
