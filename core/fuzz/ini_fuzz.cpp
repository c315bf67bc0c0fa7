// libFuzzer target: the profile-file reader under CIniFile. The input is the file; every section
// and key it names is read back in each way the program reads them, then one key is rewritten.
#include "core/path_helpers.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// NUL-separated list, two NULs at the end.
std::vector<std::string> Split(const std::vector<char>& buffer, DWORD length) {
    std::vector<std::string> items;
    for (size_t at = 0; at < length && buffer[at] != '\0';) {
        items.emplace_back(&buffer[at]);
        at += items.back().size() + 1;
    }
    return items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The file the input is written to, removed when the fuzzer exits.
    static const struct TempFile {
        std::string path = "/tmp/ini_fuzz_" + std::to_string(GetCurrentProcessId()) + ".ini";
        ~TempFile() { std::remove(path.c_str()); }
    } temp;
    const std::string& path = temp.path;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    const int small = size > 0 ? data[0] % 8 : 3; // buffer sizes 0..7 cut every list and value
    CIniFile ini(path.c_str(), small);
    std::vector<char> buffer(4096);
    const DWORD n = GetPrivateProfileSectionNames(buffer.data(), DWORD(buffer.size()), path.c_str());
    std::vector<char> tiny(size_t(small) + 1);
    (void)GetPrivateProfileSectionNames(tiny.data(), DWORD(small), path.c_str());
    for (const std::string& section : Split(buffer, n)) {
        std::vector<char> keys(4096);
        const DWORD k = GetPrivateProfileString(section.c_str(), nullptr, "", keys.data(), DWORD(keys.size()),
                                                path.c_str());
        (void)GetPrivateProfileSection(section.c_str(), tiny.data(), DWORD(small), path.c_str());
        for (const std::string& key : Split(keys, k)) {
            (void)ini.GetString(section.c_str(), key.c_str(), "default ");
            (void)ini.GetInt(section.c_str(), key.c_str(), -1);
            BYTE blob[8];
            (void)ini.GetStruct(section.c_str(), key.c_str(), blob, small);
        }
        if (!section.empty())
            (void)ini.WriteInt(section.c_str(), "fuzz", int(size));
    }
    return 0;
}
