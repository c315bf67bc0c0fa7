/*
 * Implements a byte string that understands GBK double-byte characters, along with printf-style
 * formatting and string loading by id. Positions and lengths are byte counts, but the searching
 * and slicing methods walk whole characters from a known boundary, because a trail byte may look
 * like an ASCII letter. The Format methods run through TranslateFormat and AfxFormatV before they
 * touch m_str. Loading asks the table filled by AfxSetString first and then the installed lookup;
 * g_tableLock guards both.
 */
#include "platform/mfc/text.h"

#include "platform/gui/resource.h"
#include "platform/mfc/app.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Byte offsets of the character starts of s, plus its length as the last entry.
std::vector<int> Boundaries(const std::string& s) {
    // With the bytes A, lead, trail, B this gives 0, 1, 3, 4. An empty string gives just 0, so the
    // result has at least one entry.
    std::vector<int> starts;
    const int n = static_cast<int>(s.size());
    starts.reserve(n + 1);
    for (int i = 0; i < n; i += AfxGbkCharLength(s.data() + i, n - i))
        starts.push_back(i);
    starts.push_back(n);
    return starts;
}

// Character boundaries around pos: the last one at or before it and the first one at or after it.
void BoundariesAround(const std::string& s, int pos, int* down, int* up) {
    const int n = static_cast<int>(s.size());
    if (pos <= 0 || pos >= n) {
        *down = *up = pos <= 0 ? 0 : n;
        return;
    }
    // Scans from the front, since a byte in the middle does not tell whether it is a trail byte.
    // For the bytes A, lead, trail, B and pos 2 the result is down 1 and up 3; for pos 1 both are
    // 1.
    int i = 0;
    for (;;) {
        const int next = i + AfxGbkCharLength(s.data() + i, n - i);
        if (next > pos) {
            *down = i;
            *up = i == pos ? i : next;
            return;
        }
        i = next;
    }
}

int BoundaryUp(const std::string& s, int pos) {
    int down, up;
    BoundariesAround(s, pos, &down, &up);
    return up;
}

int BoundaryDown(const std::string& s, int pos) {
    int down, up;
    BoundariesAround(s, pos, &down, &up);
    return down;
}

// Applies fn to every single-byte character (double-byte characters are passed over).
template <typename Fn> void ForEachSingle(std::string& s, Fn fn) {
    // Stepping by the character length keeps fn away from trail bytes that have the value of an
    // ASCII character. fn gets a reference and may change the byte in place.
    const int n = static_cast<int>(s.size());
    for (int i = 0; i < n;) {
        const int len = AfxGbkCharLength(s.data() + i, n - i);
        if (len == 1)
            fn(s[i]);
        i += len;
    }
}

bool InSet(const std::string& s, int pos, int len, LPCSTR chars) {
    if (!chars)
        return false;
    // A set entry matches a whole character: one byte, or two bytes forming a double-byte character.
    const int setLen = static_cast<int>(std::strlen(chars));
    // The set is walked in whole characters too, so the second byte of a double-byte entry cannot
    // match a single-byte character.
    for (int i = 0; i < setLen;) {
        const int cl = AfxGbkCharLength(chars + i, setLen - i);
        if (cl == len && std::memcmp(chars + i, s.data() + pos, len) == 0)
            return true;
        i += cl;
    }
    return false;
}

// End of the run of characters from `from` that are (inSet) or are not (!inSet) in chars.
int RunEnd(const std::string& s, int from, LPCSTR chars, bool inSet) {
    // from has to be a character boundary. With null chars InSet is false throughout, so inSet
    // true stops at once and inSet false runs to the end.
    const int n = static_cast<int>(s.size());
    int i = from;
    while (i < n) {
        const int len = AfxGbkCharLength(s.data() + i, n - i);
        if (InSet(s, i, len, chars) != inSet)
            break;
        i += len;
    }
    return i;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

int FindAt(const std::string& s, std::string_view sub, int start) {
    if (start < 0)
        start = 0;
    const int n = static_cast<int>(s.size());
    if (start > n)
        return -1;
    // A start inside a double-byte character moves on to the next character, so its trail byte is
    // not taken for a match.
    start = BoundaryUp(s, start);
    if (sub.empty())
        return start;
    for (int i = start; i < n; i += AfxGbkCharLength(s.data() + i, n - i)) {
        // compare clips at the end of s, so a tail shorter than sub simply differs.
        if (s.compare(i, sub.size(), sub) == 0)
            return i;
    }
    return -1;
}

// Translates the original platform's length modifiers to the C library's.
std::string TranslateFormat(LPCSTR format) {
    // Examples: %I64d becomes %lld, %ld becomes %d, %Iu becomes %zu and %-5.2lu becomes %-5.2u.
    std::string out;
    const size_t n = std::strlen(format);
    out.reserve(n + 8);
    for (size_t i = 0; i < n; ++i) {
        out += format[i];
        if (format[i] != '%')
            continue;
        size_t j = i + 1;
        if (j < n && format[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        while (j < n && std::strchr("-+ #0123456789.*", format[j]))
            out += format[j++];
        if (j + 2 < n && format[j] == 'I' && format[j + 1] == '6' && format[j + 2] == '4') {
            out += "ll";
            j += 3;
        } else if (j + 2 < n && format[j] == 'I' && format[j + 1] == '3' && format[j + 2] == '2') {
            j += 3;
        } else if (j + 1 < n && format[j] == 'l' && format[j + 1] == 'l') {
            out += "ll";
            j += 2;
        } else if (j + 1 < n && format[j] == 'l' && std::strchr("diuxXo", format[j + 1])) {
            ++j; // LONG and DWORD are 32 bits
        } else if (j < n && format[j] == 'I' && j + 1 < n && std::strchr("diuxX", format[j + 1])) {
            out += 'z'; // pointer-sized
            ++j;
        }
        // The conversion letter is left for the next round, which copies it like ordinary text.
        i = j - 1;
    }
    return out;
}

std::mutex g_tableLock;
// A function-local static is built on first use, so AfxSetString also works from constructors of
// globals in other source files.
std::map<UINT, std::string>& Table() {
    static std::map<UINT, std::string> table;
    return table;
}
// Unless a lookup is installed, texts come from the string table of the current resource module
// (AfxSetResourceHandle: the language library once one is switched in, else the program).
BOOL ResourceModuleString(UINT id, CString* text) {
    const char* found = nullptr;
    size_t length = 0;
    if (!gui::FindStringResource(AfxGetResourceHandle(), id, &found, &length)) {
        return FALSE;
    }
    *text = CString(found, static_cast<int>(length));
    return TRUE;
}
AFX_STRING_LOOKUP g_lookup = &ResourceModuleString;

} // namespace

std::string AfxFormatV(LPCSTR format, va_list args) {
    if (!format)
        return {};
    const std::string fmt = TranslateFormat(format);
    char small[512];
    // vsnprintf uses up the list it is given, so the measuring pass runs on a copy and args stays
    // fresh for the second pass.
    va_list copy;
    va_copy(copy, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int needed = std::vsnprintf(small, sizeof(small), fmt.c_str(), copy);
    va_end(copy);
    if (needed < 0)
        return {};
    // needed leaves out the terminator: 511 characters still fit in small, while 512 take the
    // second pass, whose size of needed + 1 makes room for the NUL.
    if (needed < static_cast<int>(sizeof(small)))
        return std::string(small, needed);
    std::string out(needed, '\0');
    std::vsnprintf(out.data(), needed + 1, fmt.c_str(), args);
#pragma GCC diagnostic pop
    return out;
}

int CString::Compare(LPCSTR s) const {
    // Null counts as an empty string, and the result is narrowed to -1, 0 or 1 because strcmp
    // promises no more than a sign.
    const int r = std::strcmp(m_str.c_str(), s ? s : "");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int CString::CompareNoCase(LPCSTR s) const {
    if (!s)
        s = "";
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_str.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(s);
    // Bytes of double-byte characters compare as they are; only ASCII letters fold.
    bool trailA = false;
    for (;; ++a, ++b) {
        unsigned char ca = *a, cb = *b;
        if (!trailA) {
            ca = static_cast<unsigned char>(AsciiLower(static_cast<char>(ca)));
            cb = static_cast<unsigned char>(AsciiLower(static_cast<char>(cb)));
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
        // The bytes up to here are equal, so tracking a alone serves both strings. A lead byte
        // that is not itself a trail byte makes the next one a trail byte, which is then compared
        // without folding.
        trailA = !trailA && AfxIsGbkLead(*a) && AfxIsGbkTrail(a[1]);
    }
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const {
    if (first < 0)
        first = 0;
    if (count < 0)
        count = 0;
    const int n = GetLength();
    if (first >= n)
        return CString();
    // Widened because first + count can pass the int range, as in Mid(5, INT_MAX).
    const long long endWanted = static_cast<long long>(first) + count;
    // The slice shrinks to whole characters. For the bytes A, lead, trail, B, Mid(2, 2) gives B,
    // and Mid(1, 1) is empty because its end falls back from 2 to 1.
    const int end = BoundaryDown(m_str, endWanted > n ? n : static_cast<int>(endWanted));
    const int begin = BoundaryUp(m_str, first);
    return begin >= end ? CString() : CString(std::string_view(m_str).substr(begin, end - begin));
}

CString CString::Left(int count) const {
    return Mid(0, count);
}

CString CString::Right(int count) const {
    if (count <= 0)
        return CString();
    const int n = GetLength();
    // Mid drops a character that the cut would split, so the result can be shorter than count
    // bytes.
    return count >= n ? *this : Mid(n - count, count);
}

CString CString::SpanIncluding(LPCSTR chars) const {
    return Left(RunEnd(m_str, 0, chars, true));
}

CString CString::SpanExcluding(LPCSTR chars) const {
    return Left(RunEnd(m_str, 0, chars, false));
}

int CString::Find(char ch, int start) const {
    return FindAt(m_str, std::string_view(&ch, 1), start);
}
int CString::Find(LPCSTR sub, int start) const {
    return sub ? FindAt(m_str, sub, start) : -1;
}

int CString::ReverseFind(char ch) const {
    int found = -1;
    // Walks forward and keeps the last hit, because from the back a trail byte equal to ch could
    // not be told from a real match.
    const int n = GetLength();
    for (int i = 0; i < n;) {
        const int len = AfxGbkCharLength(m_str.data() + i, n - i);
        if (len == 1 && m_str[i] == ch)
            found = i;
        i += len;
    }
    return found;
}

int CString::FindOneOf(LPCSTR chars) const {
    const int n = GetLength();
    for (int i = 0; i < n;) {
        const int len = AfxGbkCharLength(m_str.data() + i, n - i);
        if (InSet(m_str, i, len, chars))
            return i;
        i += len;
    }
    return -1;
}

int CString::Replace(char from, char to) {
    int count = 0;
    ForEachSingle(m_str, [&](char& c) {
        if (c == from) {
            c = to;
            ++count;
        }
    });
    return count;
}

int CString::Replace(LPCSTR from, LPCSTR to) {
    // An empty from is refused because FindAt would report a hit at pos without moving on, and the
    // loop would not end.
    if (!from || !*from)
        return 0;
    const std::string_view f(from);
    const std::string_view t(to ? to : "");
    std::string out;
    int count = 0;
    int pos = 0;
    // Hits are taken from the unchanged m_str, so inserted text is not searched again: replacing
    // aa by a in aaa gives aa and a count of 1. from and to may point into m_str, as it is swapped
    // after the loop.
    for (int hit = FindAt(m_str, f, 0); hit >= 0; hit = FindAt(m_str, f, pos)) {
        out.append(m_str, pos, hit - pos);
        out.append(t);
        pos = hit + static_cast<int>(f.size());
        ++count;
    }
    if (count) {
        out.append(m_str, pos, std::string::npos);
        m_str.swap(out);
    }
    return count;
}

int CString::Remove(char ch) {
    std::string out;
    const int n = GetLength();
    int count = 0;
    for (int i = 0; i < n;) {
        const int len = AfxGbkCharLength(m_str.data() + i, n - i);
        if (len == 1 && m_str[i] == ch)
            ++count;
        else
            out.append(m_str, i, len);
        i += len;
    }
    m_str.swap(out);
    return count;
}

int CString::Insert(int index, char ch) {
    // A NUL ch turns into an empty text here, so nothing is inserted.
    return Insert(index, std::string(1, ch).c_str());
}

int CString::Insert(int index, LPCSTR text) {
    if (index < 0)
        index = 0;
    if (index > GetLength())
        index = GetLength();
    if (text)
        m_str.insert(static_cast<size_t>(index), text);
    return GetLength();
}

int CString::Delete(int index, int count) {
    if (index < 0)
        index = 0;
    // erase stops at the end of the string, so a count that reaches past it removes the rest.
    if (count > 0 && index < GetLength())
        m_str.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

CString& CString::MakeUpper() {
    ForEachSingle(m_str, [](char& c) { c = AsciiUpper(c); });
    return *this;
}

CString& CString::MakeLower() {
    ForEachSingle(m_str, [](char& c) { c = AsciiLower(c); });
    return *this;
}

CString& CString::MakeReverse() {
    // Characters are reversed, the bytes of a double-byte character keep their order.
    std::string out;
    // The last boundary is the length, so two neighbouring entries delimit one character. An empty
    // string has a single entry and skips the loop.
    const std::vector<int> b = Boundaries(m_str);
    for (size_t k = b.size() - 1; k > 0; --k)
        out.append(m_str, b[k - 1], b[k] - b[k - 1]);
    m_str.swap(out);
    return *this;
}

CString& CString::TrimLeft() {
    size_t i = 0;
    while (i < m_str.size() && IsBlank(m_str[i]))
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight() {
    // Blank bytes are never trail bytes of a double-byte character.
    size_t n = m_str.size();
    while (n > 0 && IsBlank(m_str[n - 1]))
        --n;
    m_str.resize(n);
    return *this;
}

CString& CString::Trim() {
    return TrimRight().TrimLeft();
}

CString& CString::TrimLeft(LPCSTR chars) {
    m_str.erase(0, static_cast<size_t>(RunEnd(m_str, 0, chars, true)));
    return *this;
}

CString& CString::TrimRight(LPCSTR chars) {
    // Goes forward over the whole string, since characters can be told apart from a known boundary
    // but not from the end. For xx-a-- with - as the set, keep ends up at 4.
    const int n = GetLength();
    int keep = 0; // end of the last character not in the set
    for (int i = 0; i < n;) {
        const int len = AfxGbkCharLength(m_str.data() + i, n - i);
        if (!InSet(m_str, i, len, chars))
            keep = i + len;
        i += len;
    }
    m_str.resize(keep);
    return *this;
}

CString& CString::Trim(LPCSTR chars) {
    return TrimRight(chars).TrimLeft(chars);
}
CString& CString::Trim(char ch) {
    return Trim(std::string(1, ch).c_str());
}
CString& CString::TrimLeft(char ch) {
    return TrimLeft(std::string(1, ch).c_str());
}
CString& CString::TrimRight(char ch) {
    return TrimRight(std::string(1, ch).c_str());
}

CString CString::Tokenize(LPCSTR separators, int& start) const {
    // start carries the position between calls and becomes -1 when no token is left. On a,,b with
    // a comma as separator the calls return a with start 2, then b with start 4, then an empty
    // string with start -1.
    const int n = GetLength();
    if (start < 0 || start >= n) {
        start = -1;
        return CString();
    }
    const int begin = RunEnd(m_str, BoundaryUp(m_str, start), separators, true); // skip leading separators
    if (begin >= n) {
        start = -1;
        return CString();
    }
    const int i = RunEnd(m_str, begin, separators, false);
    // Steps over one byte of the separator. After a double-byte separator that lands on its trail
    // byte, and BoundaryUp in the next call moves past it.
    start = i < n ? i + 1 : i;
    return CString(std::string_view(m_str).substr(begin, i - begin));
}

void CString::Format(LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(LPCSTR format, va_list args) {
    // The text is built completely before the assignment, so the arguments may point at the old
    // contents of this string.
    m_str = AfxFormatV(format, args);
}

void CString::AppendFormat(LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

void CString::AppendFormatV(LPCSTR format, va_list args) {
    m_str += AfxFormatV(format, args);
}

void CString::Format(UINT formatId, ...) {
    CString format;
    // If the id cannot be loaded, the string stays as it was.
    if (!format.LoadString(formatId))
        return;
    va_list args;
    va_start(args, formatId);
    FormatV(format, args);
    va_end(args);
}

BOOL CString::LoadString(UINT id) {
    return AfxLoadString(id, this);
}

LPSTR CString::GetBuffer(int minLength) {
    // Grows the string but does not cut it. The added bytes are NUL and count as part of the
    // string until ReleaseBuffer sets the real length.
    if (minLength > GetLength())
        m_str.resize(static_cast<size_t>(minLength));
    return m_str.data();
}

LPSTR CString::GetBufferSetLength(int length) {
    m_str.resize(static_cast<size_t>(length > 0 ? length : 0));
    return m_str.data();
}

void CString::ReleaseBuffer(int newLength) {
    // A negative length cuts at the first NUL in the buffer. A length beyond the current size is
    // ignored instead of growing the string.
    if (newLength < 0) {
        const size_t end = m_str.find('\0');
        if (end != std::string::npos)
            m_str.resize(end);
    } else if (static_cast<size_t>(newLength) <= m_str.size()) {
        m_str.resize(static_cast<size_t>(newLength));
    }
}

void AfxSetStringLookup(AFX_STRING_LOOKUP lookup) {
    std::lock_guard<std::mutex> lock(g_tableLock);
    // Null brings back the resource module lookup, so g_lookup does not become null.
    g_lookup = lookup ? lookup : &ResourceModuleString;
}

void AfxSetString(UINT id, LPCSTR text) {
    std::lock_guard<std::mutex> lock(g_tableLock);
    // A null text is stored as an empty one and still counts as found, which hides the lookup's
    // text for this id.
    Table()[id] = text ? text : "";
}

void AfxClearStringTable() {
    std::lock_guard<std::mutex> lock(g_tableLock);
    Table().clear();
}

BOOL AfxLoadString(UINT id, CString* text) {
    AFX_STRING_LOOKUP lookup;
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        // The entry is read under the lock, since AfxSetString or AfxClearStringTable could change
        // it from another thread.
        auto it = Table().find(id);
        if (it != Table().end()) {
            *text = it->second.c_str();
            return TRUE;
        }
        lookup = g_lookup;
    }
    // Runs after the lock is released: std::mutex is not recursive, so a lookup that itself calls
    // AfxLoadString or AfxSetString would otherwise deadlock.
    return lookup ? lookup(id, text) : FALSE;
}

int AfxLoadString(UINT id, LPSTR buffer, UINT bufferSize) {
    if (!buffer || bufferSize == 0)
        return 0;
    CString text;
    if (!AfxLoadString(id, &text)) {
        buffer[0] = '\0';
        return 0;
    }
    // Cut at a character boundary so that the copy never ends in half a character.
    const CString cut = text.Left(static_cast<int>(bufferSize) - 1);
    // The + 1 copies the terminator. With the bytes A, B, lead, trail and a bufferSize of 4,
    // Left(3) falls back to AB, three bytes are copied and 2 is returned.
    std::memcpy(buffer, cut.GetString(), cut.GetLength() + 1);
    return cut.GetLength();
}
