// Private profile (.ini) files in the Windows text format: "[Section]" lines, "key=value" lines,
// ';' comments, CRLF line ends, names compared without regard to case, values as GBK bytes.
// A name that is not a full path ("LastConfig.ini", "CONFIG\\a.ini") lies in the program folder;
// full paths ("C:\\Prog\\a.ini", "/tmp/a.ini") go through NativePath.
// Writes replace the file atomically and are serialised among threads and processes.
#pragma once

#include "platform/win32/types.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifndef ERROR_BAD_LENGTH
#define ERROR_BAD_LENGTH 24L
#endif

// Value of `key` in `section`, or `defaultValue` (trailing blanks removed) when missing. A value in
// matching quotes loses them. Null `section`: the section names; null `key`: the key names of the
// section; each list is NUL-separated and ends with two NULs. Returns the characters copied without
// the final NUL; a value cut short returns size - 1, a list cut short size - 2.
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                              LPCSTR fileName);
// Decimal value of the key (a leading sign allowed, digits up to the first other character);
// `defaultValue` when the key is missing or empty.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// The "key=value" lines of a section as a NUL-separated list ending with two NULs.
DWORD GetPrivateProfileSection(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName);
DWORD GetPrivateProfileSectionNames(LPSTR buffer, DWORD size, LPCSTR fileName);
// Sets the value (new keys follow the last line of their section, new sections go to the end of the
// file). A null `value` deletes the key, a null `key` the whole section.
[[nodiscard]] BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
// Binary values: the bytes as upper-case hexadecimal digits followed by a checksum byte (sum of the
// bytes modulo 256). Reading fails (and leaves the buffer alone) unless the stored value has exactly
// `size` bytes and the right checksum. A null `data` deletes the key.
[[nodiscard]] BOOL WritePrivateProfileStruct(LPCSTR section, LPCSTR key, LPCVOID data, UINT size,
                                             LPCSTR fileName);
BOOL GetPrivateProfileStruct(LPCSTR section, LPCSTR key, LPVOID data, UINT size, LPCSTR fileName);

namespace win32 {

namespace detail {
struct IniText;
}

// One reading of a profile file that answers many questions: the file is read once, when the reader
// is made, and the answers follow the rules of the functions of the same names above.
class ProfileReader {
public:
    explicit ProfileReader(LPCSTR fileName);
    ~ProfileReader();
    ProfileReader(const ProfileReader&) = delete;
    ProfileReader& operator=(const ProfileReader&) = delete;

    DWORD GetString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size) const;
    UINT GetInt(LPCSTR section, LPCSTR key, INT defaultValue) const;
    BOOL GetStruct(LPCSTR section, LPCSTR key, LPVOID data, UINT size) const;

private:
    std::shared_ptr<const detail::IniText> ini_;
};

// Writes to one profile file gathered and made in one rewrite of the file, in their order and with
// the rules of WritePrivateProfileString/WritePrivateProfileStruct: a file of many entries is then
// written once instead of once per entry. Nothing reaches the file before Commit.
class ProfileBatch {
public:
    explicit ProfileBatch(LPCSTR fileName);

    void WriteString(LPCSTR section, LPCSTR key, LPCSTR value);
    void WriteStruct(LPCSTR section, LPCSTR key, LPCVOID data, UINT size);
    // Writes them all, atomically and under the file's lock as a single write does. FALSE with the
    // last error set when the file could not be written (nothing of the batch is then in it, and the
    // writes stay pending); a write without a section fails the whole batch.
    [[nodiscard]] BOOL Commit();
    size_t Pending() const { return writes_.size(); }

private:
    struct Write {
        std::string section;
        std::optional<std::string> key;
        std::optional<std::string> value;
    };
    std::string fileName_;
    std::vector<Write> writes_;
    bool invalid_ = false;
};

} // namespace win32

#define GetPrivateProfileStringA GetPrivateProfileString
#define GetPrivateProfileIntA GetPrivateProfileInt
#define GetPrivateProfileSectionA GetPrivateProfileSection
#define GetPrivateProfileSectionNamesA GetPrivateProfileSectionNames
#define WritePrivateProfileStringA WritePrivateProfileString
#define WritePrivateProfileStructA WritePrivateProfileStruct
#define GetPrivateProfileStructA GetPrivateProfileStruct
