// Program folder, folder creation, file-name part, file deletion, and CIniFile over one .ini file.
#pragma once

#include "platform/win32/types.h"

#include <string>

// The full path of the program file (theApp's program path); start-up sets it. Until then it is the
// program folder followed by "\Tavo-2000.exe".
void SetAppProgramPath(LPCSTR path);
std::string GetAppProgramPath();

// The program path cut after its last backslash (which stays), copied into 260 bytes. Returns 1.
int GetProgramDir(char* out);
int GetModuleDir(char* out);
// Creates every missing folder of the path; 1 when all exist afterwards, 0 at the first failure.
[[nodiscard]] int CreateMultiDir(LPCSTR path);
// TRUE when the folder exists, else the result of creating it.
[[nodiscard]] BOOL CreateDirIfMissing(LPCSTR path);
// The part of the path from its last backslash on, the backslash included ("C:\a\b.bmp" -> "\b.bmp").
std::string GetFileNamePart(const std::string& path);
// Deletes the file; the outcome is ignored. Returns 1.
int DeleteFileByName(LPCSTR path);
// True when the file exists and can be opened for reading.
bool FileExists(const std::string& path);

class CIniFile {
public:
    CIniFile(const char* path, int bufferSize);
    virtual ~CIniFile() = default;

    [[nodiscard]] BOOL WriteString(LPCSTR section, LPCSTR key, LPCSTR text);
    [[nodiscard]] BOOL WriteInt(LPCSTR section, LPCSTR key, int value);
    [[nodiscard]] BOOL WriteStruct(LPCSTR section, LPCSTR key, const void* data, UINT size);
    int GetInt(LPCSTR section, LPCSTR key, int defaultValue);
    // Fails when the key is missing or its stored size or checksum does not match.
    BOOL GetStruct(LPCSTR section, LPCSTR key, void* data, UINT size);
    // The value text (at most the read-buffer size - 1 characters), or the default.
    std::string GetString(LPCSTR section, LPCSTR key, LPCSTR defaultText);

    const std::string& GetPath() const { return m_strPath; }

private:
    std::string m_strPath;
    LONG m_nBufferSize;
};
