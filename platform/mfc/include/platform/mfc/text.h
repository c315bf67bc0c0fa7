// CString: the program's text object. Bytes are GBK (code page 936); lengths and positions are byte
// counts. Cutting, searching and case changes walk characters, so a double-byte character is never
// split and its trail byte is never taken for an ASCII character.
#pragma once

#include "platform/mfc/object.h"

#include <cstdarg>
#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(LPCSTR text) : m_str(text ? text : "") {}
    CString(const unsigned char* text) : CString(reinterpret_cast<LPCSTR>(text)) {}
    CString(LPCSTR text, int length)
        : m_str(text ? std::string(text, length > 0 ? length : 0) : std::string()) {}
    CString(char ch, int repeat = 1) : m_str(repeat > 0 ? repeat : 0, ch) {}
    explicit CString(std::string_view text) : m_str(text) {}
    // UTF-16 text (a BSTR, say) converted to GBK.
    CString(LPCWSTR wide);
    ~CString() = default;

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(LPCSTR text) {
        m_str = text ? text : "";
        return *this;
    }
    CString& operator=(char ch) {
        m_str.assign(1, ch);
        return *this;
    }

    operator LPCSTR() const { return m_str.c_str(); }
    LPCSTR GetString() const { return m_str.c_str(); }
    const std::string& Std() const { return m_str; }

    int GetLength() const { return static_cast<int>(m_str.size()); }
    BOOL IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    char GetAt(int index) const { return index >= 0 && index < GetLength() ? m_str[index] : '\0'; }
    char operator[](int index) const { return GetAt(index); }
    void SetAt(int index, char ch) {
        if (index >= 0 && index < GetLength())
            m_str[index] = ch;
    }

    CString& operator+=(const CString& s) {
        m_str += s.m_str;
        return *this;
    }
    CString& operator+=(LPCSTR s) {
        if (s)
            m_str += s;
        return *this;
    }
    CString& operator+=(char ch) {
        m_str += ch;
        return *this;
    }
    void Append(LPCSTR s, int length) {
        if (s && length > 0)
            m_str.append(s, length);
    }
    void AppendChar(char ch) { m_str += ch; }

    int Compare(LPCSTR s) const;
    int CompareNoCase(LPCSTR s) const; // ASCII letters only fold
    int Collate(LPCSTR s) const { return Compare(s); }
    int CollateNoCase(LPCSTR s) const { return CompareNoCase(s); }

    // Cuts by byte counts; a cut that would fall inside a double-byte character moves so that the
    // character is left out.
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(LPCSTR chars) const;
    CString SpanExcluding(LPCSTR chars) const;

    // Positions found only at character boundaries; -1 when absent.
    int Find(char ch, int start = 0) const;
    int Find(LPCSTR sub, int start = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(LPCSTR chars) const;

    int Replace(char from, char to);
    int Replace(LPCSTR from, LPCSTR to);
    int Remove(char ch);
    int Insert(int index, char ch);
    int Insert(int index, LPCSTR text);
    int Delete(int index, int count = 1);

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    CString& Trim();
    CString& Trim(char ch);
    CString& Trim(LPCSTR chars);
    CString& TrimLeft();
    CString& TrimLeft(char ch);
    CString& TrimLeft(LPCSTR chars);
    CString& TrimRight();
    CString& TrimRight(char ch);
    CString& TrimRight(LPCSTR chars);
    CString Tokenize(LPCSTR separators, int& start) const;

    // printf formatting with the program's conversions: "%I64d"/"%I64u"/"%I64x" take 64-bit values,
    // "%ld"/"%lu"/"%lx" take 32-bit LONG/DWORD values as on the original platform.
    void Format(LPCSTR format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(LPCSTR format, va_list args);
    void AppendFormat(LPCSTR format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormatV(LPCSTR format, va_list args);
    void Format(UINT formatId, ...);

    // Text of the string table entry; FALSE (and the text unchanged) when there is none.
    BOOL LoadString(UINT id);

    // Writable buffer of at least minLength bytes plus the terminator; ReleaseBuffer sets the length
    // (to the first zero byte when newLength is -1).
    LPSTR GetBuffer(int minLength = 0);
    LPSTR GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);
    void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }
    void FreeExtra() { m_str.shrink_to_fit(); }
    void Preallocate(int length) { m_str.reserve(length > 0 ? length : 0); }
    // A new BSTR (UTF-16) of the text; the caller frees it with SysFreeString.
    WCHAR* AllocSysString() const;

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
    friend CString operator+(const CString& a, LPCSTR b) { return CString(a.m_str + (b ? b : "")); }
    friend CString operator+(LPCSTR a, const CString& b) { return CString((a ? a : "") + b.m_str); }
    friend CString operator+(const CString& a, char b) { return CString(a.m_str + b); }
    friend CString operator+(char a, const CString& b) { return CString(a + b.m_str); }

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, LPCSTR b) { return a.Compare(b) == 0; }
    friend bool operator==(LPCSTR a, const CString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, LPCSTR b) { return !(a == b); }
    friend bool operator!=(LPCSTR a, const CString& b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
    friend bool operator<(const CString& a, LPCSTR b) { return a.Compare(b) < 0; }
    friend bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
    friend bool operator>(const CString& a, LPCSTR b) { return a.Compare(b) > 0; }
    friend bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
    friend bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }

private:
    std::string m_str;
};

typedef CString CStringA;

// GBK character walk: a lead byte 0x81..0xFE followed by a trail byte 0x40..0xFE (not 0x7F) forms
// one double-byte character.
inline bool AfxIsGbkLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}
inline bool AfxIsGbkTrail(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}
// Length in bytes (1 or 2) of the character at p within the first remaining bytes.
inline int AfxGbkCharLength(const char* p, int remaining) {
    return remaining >= 2 && AfxIsGbkLead(static_cast<unsigned char>(p[0])) &&
                   AfxIsGbkTrail(static_cast<unsigned char>(p[1]))
               ? 2
               : 1;
}

// String table used by CString::LoadString and AfxLoadString: texts registered one by one, then the
// lookup, by default the string table of the current resource module (gui/resource.h).
typedef BOOL (*AFX_STRING_LOOKUP)(UINT id, CString* text);
void AfxSetStringLookup(AFX_STRING_LOOKUP lookup);
void AfxSetString(UINT id, LPCSTR text);
void AfxClearStringTable();
BOOL AfxLoadString(UINT id, CString* text);
int AfxLoadString(UINT id, LPSTR buffer, UINT bufferSize);

// printf-style formatting to a std::string with the program's conversions (see CString::Format).
std::string AfxFormatV(LPCSTR format, va_list args);
