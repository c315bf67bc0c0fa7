// Code page 936 (GBK), the program's multibyte text, the Windows conversions between code pages and
// UTF-16, and plain helpers for the edges (drawing, Linux file names, the terminal).
#pragma once

#include "platform/win32/types.h"

#include <string>
#include <string_view>

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_MACCP 2u
#define CP_THREAD_ACP 3u
#define CP_GBK 936u
#define CP_UTF8 65001u

#define MB_PRECOMPOSED 0x00000001u
#define MB_COMPOSITE 0x00000002u
#define MB_USEGLYPHCHARS 0x00000004u
#define MB_ERR_INVALID_CHARS 0x00000008u

#define WC_DISCARDNS 0x00000010u
#define WC_SEPCHARS 0x00000020u
#define WC_DEFAULTCHAR 0x00000040u
#define WC_ERR_INVALID_CHARS 0x00000080u
#define WC_COMPOSITECHECK 0x00000200u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

// The program's ANSI and OEM code page: 936.
UINT GetACP();
UINT GetOEMCP();
BOOL IsValidCodePage(UINT codePage);
// True for a GBK lead byte (0x81..0xFE).
BOOL IsDBCSLeadByte(BYTE byte);

// size -1: the text ends at its NUL, which is converted too. A zero output size asks for the size
// needed. Too small an output: 0 and ERROR_INSUFFICIENT_BUFFER. Invalid input becomes U+FFFD (UTF-8) or
// '?' unless MB_ERR_INVALID_CHARS asks for failure (ERROR_NO_UNICODE_TRANSLATION).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int size, LPWSTR wide, int wideSize);
// Characters the code page lacks become defaultChar (default "?") and set *usedDefault; both must be
// null for CP_UTF8.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideSize, LPSTR text, int size,
                        LPCSTR defaultChar, LPBOOL usedDefault);

namespace win32 {

// Invalid input bytes become '?' (GBK to UTF-8), and so do characters GBK lacks (UTF-8 to GBK).
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
std::u16string GbkToWide(std::string_view gbk);
std::string WideToGbk(std::u16string_view wide);

} // namespace win32
