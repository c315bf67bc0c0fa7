/*
 * Converts text between byte code pages and UTF-16, and builds the GBK/UTF-8 helpers and the
 * Windows conversion calls on that. Text passes through UTF-16 in the middle: Decode turns bytes
 * into UTF-16 units with iconv, and Encode turns units into bytes, writing UTF-8 itself and
 * leaving other code pages to iconv. Both report a Result, which Failed maps to the last error for
 * the Windows calls, and CopyOut then applies their buffer-size rules. The iconv descriptors are
 * the only lasting state, kept per thread, so conversions need no lock.
 */
#include "platform/win32/codepage.h"
#include "platform/win32/error.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <map>

// Decode lets iconv write UTF-16LE bytes straight into char16_t storage and Encode hands such
// storage back as bytes, which is only right when the machine's own byte order is little-endian.
static_assert(std::endian::native == std::endian::little, "WCHAR text is UTF-16LE");

namespace win32 {
namespace {

// Maps the symbolic code pages to GBK. Both conversion calls run this first, so their later
// comparisons with CP_UTF8 and the converter lookup see a concrete number.
UINT Resolve(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP || codePage == CP_MACCP
               ? CP_GBK
               : codePage;
}

// iconv's name of a code page (936 is GBK with the euro sign at 0x80, as Windows has it).
std::string IconvName(UINT codePage) {
    switch (codePage) {
    case CP_UTF8:
        return "UTF-8";
    case 20127:
        return "ASCII";
    case 28591:
        return "ISO-8859-1";
    default:
        return "CP" + std::to_string(codePage);
    }
}

// Open conversion descriptors, one set per thread (iconv descriptors keep state and are not shared).
class Converters {
public:
    ~Converters() {
        for (auto& entry : open_) {
            iconv_close(entry.second);
        }
    }
    // From the code page to UTF-16LE (toWide) or back; null when iconv lacks the code page.
    iconv_t Get(UINT codePage, bool toWide) {
        // A descriptor converts one way only, so the direction is part of the key.
        const auto key = std::make_pair(codePage, toWide);
        auto it = open_.find(key);
        if (it == open_.end()) {
            const std::string name = IconvName(codePage);
            iconv_t cd = toWide ? iconv_open("UTF-16LE", name.c_str()) : iconv_open(name.c_str(), "UTF-16LE");
            it = open_.emplace(key, cd).first;
        }
        // A failed open stays in the map as well, so a code page iconv lacks is not looked up
        // again by this thread.
        if (it->second == reinterpret_cast<iconv_t>(-1)) {
            return nullptr;
        }
        iconv(it->second, nullptr, nullptr, nullptr, nullptr); // initial state
        return it->second;
    }

private:
    std::map<std::pair<UINT, bool>, iconv_t> open_;
};

iconv_t Converter(UINT codePage, bool toWide) {
    thread_local Converters converters;
    return converters.Get(codePage, toWide);
}

enum class Result { ok, badCodePage, invalid };

// Multibyte text to UTF-16. Bad bytes become the replacement, or fail when strict.
Result Decode(UINT codePage, std::string_view text, bool strict, std::u16string& wide) {
    iconv_t cd = Converter(codePage, true);
    if (cd == nullptr) {
        return Result::badCodePage;
    }
    // Only UTF-8 input marks bad bytes with U+FFFD; Utf8ToGbk relies on that mark to find them.
    const char16_t replacement = codePage == CP_UTF8 ? u'\uFFFD' : u'?';
    // The four extra units keep the buffer from being empty, so that doubling it below does
    // enlarge it.
    wide.assign(text.size() + 4, u'\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    size_t used = 0; // UTF-16 units
    while (inLeft > 0) {
        char* out = reinterpret_cast<char*>(wide.data() + used);
        size_t outLeft = (wide.size() - used) * sizeof(char16_t);
        const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        // iconv counts the free bytes down, so the filled units follow from what is left: with 10
        // units and 12 bytes left, 10 - 6 = 4 are used.
        used = wide.size() - outLeft / sizeof(char16_t);
        if (rc != size_t(-1)) {
            break;
        }
        // The output was full. iconv has already moved `in` past what it converted, so the loop
        // resumes there with a larger buffer.
        if (errno == E2BIG) {
            wide.resize(wide.size() * 2);
            continue;
        }
        if (strict) {
            return Result::invalid;
        }
        // Bad input can turn up just when the buffer is full, and the replacement needs a unit of
        // its own.
        if (used == wide.size()) {
            wide.resize(wide.size() * 2);
        }
        // One replacement stands for one skipped byte, and decoding is tried again at the next. A
        // three-byte UTF-8 character cut after its second byte therefore gives two replacements.
        wide[used++] = replacement;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    wide.resize(used);
    return Result::ok;
}

void AppendUtf8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text += char(c);
    } else if (c < 0x800) {
        text += char(0xC0 | (c >> 6));
        text += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // For U+4E2D the three bytes are 0xE0|0x4 = E4, 0x80|0x38 = B8 and 0x80|0x2D = AD.
        text += char(0xE0 | (c >> 12));
        text += char(0x80 | ((c >> 6) & 0x3F));
        text += char(0x80 | (c & 0x3F));
    } else {
        text += char(0xF0 | (c >> 18));
        text += char(0x80 | ((c >> 12) & 0x3F));
        text += char(0x80 | ((c >> 6) & 0x3F));
        text += char(0x80 | (c & 0x3F));
    }
}

// UTF-16 to multibyte text. Unpaired surrogates are invalid; characters the code page lacks become
// the default character.
Result Encode(UINT codePage, std::u16string_view wide, bool strict, std::string_view defaultChar,
              std::string& text, bool& usedDefault) {
    iconv_t cd = codePage == CP_UTF8 ? nullptr : Converter(codePage, false);
    if (codePage != CP_UTF8 && cd == nullptr) {
        return Result::badCodePage;
    }
    text.clear();
    text.reserve(wide.size() * 2);
    usedDefault = false;
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t unit = wide[i];
        size_t units = 1;
        char32_t c = unit;
        bool valid = true;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair, ten bits from each half: D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            units = 2;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            valid = false;
        }
        if (codePage == CP_UTF8) {
            if (!valid && strict) {
                return Result::invalid;
            }
            AppendUtf8(text, valid ? c : U'\uFFFD');
        } else if (c < 0x80 && valid) {
            text += char(c); // every code page here keeps ASCII
        } else {
            // One character is converted per call, so a failure concerns just this character and
            // the default text can take its place.
            char buffer[8];
            char* in = reinterpret_cast<char*>(const_cast<char16_t*>(wide.data() + i));
            size_t inLeft = units * sizeof(char16_t);
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            if (valid && iconv(cd, &in, &inLeft, &out, &outLeft) != size_t(-1) && inLeft == 0) {
                text.append(buffer, out);
            } else {
                // Strict mode fails here both for an unpaired surrogate and for a character the
                // code page lacks.
                if (strict) {
                    return Result::invalid;
                }
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                text.append(defaultChar);
                usedDefault = true;
            }
        }
        // The loop adds one itself; this skips the second half of a surrogate pair.
        i += units - 1;
    }
    return Result::ok;
}

// ASCII text has the same bytes in GBK and UTF-8, so the two helpers return it unchanged when this
// holds. The unsigned type matters: as signed chars, bytes from 0x80 up would be negative and pass
// the test.
bool IsAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

// Sets the last error for a failed conversion.
bool Failed(Result result) {
    if (result != Result::ok) {
        SetLastError(result == Result::invalid ? ERROR_NO_UNICODE_TRANSLATION : ERROR_INVALID_PARAMETER);
        return true;
    }
    return false;
}

// Follows the Windows size convention: a target size of 0 asks for the length needed and writes
// nothing, and a target that is too small gets nothing and a return of 0. The terminator is copied
// only if it was part of the converted input.
template <class Out> int CopyOut(const Out& converted, typename Out::value_type* target, int targetSize) {
    if (converted.size() > size_t(INT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int needed = int(converted.size());
    if (targetSize == 0) {
        return needed;
    }
    if (needed > targetSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(converted.begin(), converted.end(), target);
    return needed;
}

} // namespace

std::u16string GbkToWide(std::string_view gbk) {
    std::u16string wide;
    if (Decode(CP_GBK, gbk, false, wide) != Result::ok) {
        wide.assign(gbk.begin(), gbk.end());
    }
    return wide;
}

std::string WideToGbk(std::u16string_view wide) {
    std::string text;
    bool usedDefault = false;
    Encode(CP_GBK, wide, false, "?", text, usedDefault);
    return text;
}

std::string GbkToUtf8(std::string_view gbk) {
    if (IsAscii(gbk)) {
        return std::string(gbk);
    }
    // Bad GBK bytes are shown as '?', not as U+FFFD.
    std::string text;
    bool usedDefault = false;
    // The temporary UTF-16 string lives until this statement ends, so the view Encode takes of it
    // stays valid.
    Encode(CP_UTF8, GbkToWide(gbk), false, {}, text, usedDefault);
    return text;
}

std::string Utf8ToGbk(std::string_view utf8) {
    if (IsAscii(utf8)) {
        return std::string(utf8);
    }
    std::u16string wide;
    Decode(CP_UTF8, utf8, false, wide);
    // Turns the marks Decode left for bad bytes into '?'. A U+FFFD that was in the text itself
    // becomes '?' too.
    for (char16_t& c : wide) {
        if (c == u'\uFFFD') {
            c = u'?';
        }
    }
    return WideToGbk(wide);
}

} // namespace win32

using namespace win32;

UINT GetACP() {
    return CP_GBK;
}
UINT GetOEMCP() {
    return CP_GBK;
}
BOOL IsDBCSLeadByte(BYTE byte) {
    return byte >= 0x81 && byte <= 0xFE;
}
// The symbolic values are refused although the conversion calls accept them; other numbers count
// as valid when iconv can decode them.
BOOL IsValidCodePage(UINT codePage) {
    return codePage != CP_ACP && codePage != CP_OEMCP && codePage != CP_THREAD_ACP && codePage != CP_MACCP &&
           (codePage == CP_UTF8 || Converter(codePage, true) != nullptr);
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int size, LPWSTR wide, int wideSize) {
    codePage = Resolve(codePage);
    // A null target is allowed only with a target size of 0, the query for the length. Source and
    // target must not be the same buffer.
    if (text == nullptr || size == 0 || size < -1 || wideSize < 0 || (wideSize > 0 && wide == nullptr) ||
        (wideSize > 0 && static_cast<const void*>(text) == static_cast<const void*>(wide))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((codePage == CP_UTF8 && (flags & ~MB_ERR_INVALID_CHARS) != 0) ||
        (flags & ~(MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS)) != 0 ||
        ((flags & MB_PRECOMPOSED) && (flags & MB_COMPOSITE))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // With -1 the terminator is converted and counted too: "AB" gives 3.
    const size_t length = size == -1 ? std::strlen(text) + 1 : size_t(size);
    std::u16string converted;
    if (Failed(Decode(codePage, std::string_view(text, length), (flags & MB_ERR_INVALID_CHARS) != 0,
                      converted))) {
        return 0;
    }
    return CopyOut(converted, wide, wideSize);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideSize, LPSTR text, int size,
                        LPCSTR defaultChar, LPBOOL usedDefault) {
    codePage = Resolve(codePage);
    // UTF-8 can encode every character, so asking for a default character or whether one was used
    // is an error there.
    if (wide == nullptr || wideSize == 0 || wideSize < -1 || size < 0 || (size > 0 && text == nullptr) ||
        (size > 0 && static_cast<const void*>(text) == static_cast<const void*>(wide)) ||
        (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefault != nullptr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Of the flags accepted here, only WC_ERR_INVALID_CHARS changes the conversion, by making it
    // strict.
    const DWORD allowed = codePage == CP_UTF8
                              ? WC_ERR_INVALID_CHARS
                              : (WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_COMPOSITECHECK |
                                 WC_NO_BEST_FIT_CHARS | WC_ERR_INVALID_CHARS);
    if ((flags & ~allowed) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // The length is counted in 16-bit units by hand, because wcslen works on Linux's 32-bit
    // wchar_t.
    size_t length = 0;
    if (wideSize == -1) {
        while (wide[length] != 0) {
            ++length;
        }
        ++length;
    } else {
        length = size_t(wideSize);
    }
    std::string converted;
    bool defaulted = false;
    const std::string_view replacement = defaultChar != nullptr ? std::string_view(defaultChar) : "?";
    if (Failed(Encode(codePage, std::u16string_view(wide, length), (flags & WC_ERR_INVALID_CHARS) != 0,
                      replacement, converted, defaulted))) {
        return 0;
    }
    // Set before the size check in CopyOut, so the caller learns it from a length query or a
    // buffer that is too small as well.
    if (usedDefault != nullptr) {
        *usedDefault = defaulted ? TRUE : FALSE;
    }
    return CopyOut(converted, text, size);
}
