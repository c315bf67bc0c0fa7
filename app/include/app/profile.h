// Private-profile (.ini) files in the Windows format: "[section]" lines and "key=value" lines ending
// in CR LF, section and key names matched without regard to case, structure values as upper-case
// hexadecimal bytes followed by a checksum byte (the low 8 bits of the sum of the bytes).
// These carry the Windows meanings of the calls of the same names (and forward to the stand-in's
// calls where it has them); CIniFile wraps them over one file.
#pragma once

#include "win32/types.h"


namespace profile {

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR out, DWORD size,
                              LPCSTR file);
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file);
// key null: removes the section; text null: removes the key.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR file);
BOOL GetPrivateProfileStruct(LPCSTR section, LPCSTR key, LPVOID data, UINT size, LPCSTR file);
BOOL WritePrivateProfileStruct(LPCSTR section, LPCSTR key, LPCVOID data, UINT size, LPCSTR file);

} // namespace profile
