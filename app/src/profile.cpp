/*
 * Reads and writes settings in INI-style text, where [section] headers are followed by key=value
 * lines. If win32/profile.h can be found, the calls go straight to the global functions; otherwise
 * they are built here on whole-file reads and writes. Nothing is cached: a call loads the file
 * into Line records, finds the header and then the key, and saves a change by writing all lines
 * back. The integer and struct calls are layers over the same text handling. Load, Save and Lookup
 * take no lock themselves and rely on the caller holding ProfileLock.
 */
#include "app/profile.h"

#include "sys_shim.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#if __has_include("win32/profile.h")
// The stand-in offers the profile calls: these names forward to them.
#include "win32/profile.h"

namespace profile {

// The leading :: selects the global function. Without it the name would resolve to this function
// and the call would recurse without end.
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR out, DWORD size,
                              LPCSTR file) {
    return ::GetPrivateProfileString(section, key, defaultText, out, size, file);
}
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file) {
    return ::GetPrivateProfileInt(section, key, defaultValue, file);
}
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR file) {
    return ::WritePrivateProfileString(section, key, text, file);
}
BOOL GetPrivateProfileStruct(LPCSTR section, LPCSTR key, LPVOID data, UINT size, LPCSTR file) {
    return ::GetPrivateProfileStruct(section, key, data, size, file);
}
BOOL WritePrivateProfileStruct(LPCSTR section, LPCSTR key, LPCVOID data, UINT size, LPCSTR file) {
    return ::WritePrivateProfileStruct(section, key, data, size, file);
}

} // namespace profile

#else

namespace profile {
namespace {

// Profile calls of the process run one at a time, as the original platform serialises them.
std::mutex& ProfileLock() {
    // The mutex is not recursive, so a function that holds it must not call another one that
    // locks. GetPrivateProfileInt and WritePrivateProfileStruct therefore leave the locking to the
    // string call they use.
    static std::mutex lock;
    return lock;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Case-insensitive comparison of multibyte (GBK) names: only single-byte ASCII letters fold; the
// trail byte of a double-byte character is compared as it is.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        // A trail byte can have the value of an ASCII letter, so folding 0x41 to 0x61 there would
        // make two different characters equal. A lead byte at the very end has no partner and is
        // compared as a single byte.
        if (x >= 0x81 && x <= 0xFE && i + 1 < a.size()) {
            if (x != y || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        const auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; };
        if (fold(x) != fold(y)) return false;
    }
    return true;
}

// Keeping the ending apart from the text lets Save reproduce untouched lines byte for byte, mixed
// line endings included.
struct Line {
    std::string text;  // without the line end
    std::string end;   // "\r\n", "\n" or "" for a last line without one
};

enum class Kind { Section, Key, Other };

struct Parsed {
    Kind kind = Kind::Other;
    std::string name;
    std::string value;
};

// Empty lines and lines starting with ';' stay Other, so searches pass over them while Save still
// writes them back.
Parsed Parse(const std::string& raw) {
    Parsed p;
    const std::string t = Trim(raw);
    if (t.empty() || t[0] == ';') return p;
    if (t[0] == '[') {
        const size_t close = t.rfind(']');
        p.kind = Kind::Section;
        // The last ']' closes the name, so "[a]b]" yields "a]b". Without a ']' the rest of the
        // line is the name: "[abc" yields "abc".
        p.name = Trim(t.substr(1, close == std::string::npos || close == 0 ? std::string::npos : close - 1));
        return p;
    }
    p.kind = Kind::Key;
    // The first '=' separates, so "path = a=b" gives the name "path" and the value "a=b". A line
    // without '=' is still a key, with an empty value.
    const size_t eq = t.find('=');
    if (eq == std::string::npos) {
        p.name = t;
    } else {
        p.name = Trim(t.substr(0, eq));
        p.value = Trim(t.substr(eq + 1));
    }
    return p;
}

std::vector<Line> Load(LPCSTR file, bool* exists) {
    std::vector<Line> lines;
    std::string content;
    *exists = app_shim::ReadWholeFile(file, &content) != FALSE;
    size_t start = 0;
    while (start < content.size()) {
        size_t nl = content.find('\n', start);
        Line line;
        if (nl == std::string::npos) {
            line.text = content.substr(start);
            start = content.size();
        } else {
            line.text = content.substr(start, nl - start);
            line.end = "\n";
            start = nl + 1;
        }
        // Only a '\r' right before the '\n' or at the end of the content belongs to the ending;
        // one inside a line stays in the text.
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.end = line.end.empty() ? "\r" : "\r\n";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

bool Save(LPCSTR file, const std::vector<Line>& lines) {
    std::string content;
    for (const Line& l : lines) content += l.text + l.end;
    return app_shim::WriteWholeFile(file, content) != FALSE;
}

// Index of the section's header line, or -1.
long FindSection(const std::vector<Line>& lines, const std::string& section) {
    // The first match wins, so lookups and writes do not reach a later section of the same name
    // while the earlier one stands.
    for (size_t i = 0; i < lines.size(); ++i) {
        const Parsed p = Parse(lines[i].text);
        if (p.kind == Kind::Section && SameName(p.name, section)) return static_cast<long>(i);
    }
    return -1;
}

// One past the section's last line (the next header or the end).
size_t SectionEnd(const std::vector<Line>& lines, size_t header) {
    size_t i = header + 1;
    while (i < lines.size() && Parse(lines[i].text).kind != Kind::Section) ++i;
    return i;
}

// header must be the index of a header line. The search ends at the next header, and of duplicate
// keys the first is found.
long FindKey(const std::vector<Line>& lines, size_t header, const std::string& key) {
    const size_t end = SectionEnd(lines, header);
    for (size_t i = header + 1; i < end; ++i) {
        const Parsed p = Parse(lines[i].text);
        if (p.kind == Kind::Key && SameName(p.name, key)) return static_cast<long>(i);
    }
    return -1;
}

// Returns false alike for a missing file, section or key and then leaves *value as it was. A key
// with an empty value counts as found. section and key must not be null, because they are
// converted to std::string.
bool Lookup(LPCSTR section, LPCSTR key, LPCSTR file, std::string* value) {
    bool exists;
    const std::vector<Line> lines = Load(file, &exists);
    if (!exists) return false;
    const long header = FindSection(lines, section);
    if (header < 0) return false;
    const long at = FindKey(lines, static_cast<size_t>(header), key);
    if (at < 0) return false;
    *value = Parse(lines[static_cast<size_t>(at)].text).value;
    return true;
}

// Copies a list of names, each zero-terminated, with a second zero at the end, as far as it fits.
DWORD CopyList(const std::vector<std::string>& names, LPSTR out, DWORD size) {
    if (!out || size == 0) return 0;
    if (size < 2) {
        out[0] = 0;
        return 0;
    }
    DWORD pos = 0;
    for (const std::string& n : names) {
        for (char c : n) {
            if (pos + 2 >= size) {
                out[pos] = 0;
                out[pos + 1] = 0;
                return size - 2;
            }
            out[pos++] = c;
        }
        out[pos++] = 0;
    }
    // The returned count leaves out this last zero: with room to spare, "ab" and "c" are stored as
    // a, b, 0, c, 0, 0 and the result is 5.
    out[pos] = 0;
    return pos;
}

DWORD CopyText(const std::string& text, LPSTR out, DWORD size) {
    if (!out || size == 0) return 0;
    // One byte is kept for the zero: "hello" with size 5 is stored as "hell" and 4 is returned.
    // The test for size 0 above keeps size - 1 from wrapping round.
    const DWORD n = static_cast<DWORD>(text.size() < size - 1 ? text.size() : size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return n;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

namespace {

std::string EncodeStruct(const void* data, size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    std::string text;
    text.reserve(size * 2 + 2);
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
        sum += bytes[i];
    }
    // Only the low eight bits of the sum are stored: the bytes 01 FF add up to 0x100, so the text
    // becomes "01FF00".
    text += digits[(sum >> 4) & 15];
    text += digits[sum & 15];
    return text;
}

bool DecodeStruct(const std::string& text, void* data, size_t size) {
    // Two digits per byte plus two for the checksum: a struct of 4 bytes needs exactly 10
    // characters, and a value stored for another size is rejected.
    if (text.size() != size * 2 + 2) return false;
    std::vector<unsigned char> bytes(size + 1);
    unsigned sum = 0;
    for (size_t i = 0; i <= size; ++i) {
        const int hi = HexDigit(text[2 * i]);
        const int lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<unsigned char>(hi << 4 | lo);
        if (i < size) sum += bytes[i];
    }
    if ((sum & 0xFF) != bytes[size]) return false;
    // data is written only after the digits and the checksum have passed, so a failed call leaves
    // the caller's struct unchanged.
    if (size) std::memcpy(data, bytes.data(), size);
    return true;
}

} // namespace

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR out, DWORD size,
                              LPCSTR file) {
    std::lock_guard<std::mutex> guard(ProfileLock());
    if (!file) return CopyText("", out, size);
    // A null section takes precedence and lists the sections even if a key is given. A missing
    // file or section yields an empty list.
    if (!section || !key) {
        // Lists: the section names, or the key names of one section.
        bool exists;
        const std::vector<Line> lines = Load(file, &exists);
        std::vector<std::string> names;
        if (!section) {
            for (const Line& l : lines) {
                const Parsed p = Parse(l.text);
                if (p.kind == Kind::Section) names.push_back(p.name);
            }
        } else if (const long header = FindSection(lines, section); header >= 0) {
            const size_t end = SectionEnd(lines, static_cast<size_t>(header));
            for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
                const Parsed p = Parse(lines[i].text);
                if (p.kind == Kind::Key) names.push_back(p.name);
            }
        }
        return CopyList(names, out, size);
    }
    std::string value;
    if (!Lookup(section, key, file, &value)) {
        std::string def = defaultText ? defaultText : "";
        while (!def.empty() && def.back() == ' ') def.pop_back();
        return CopyText(def, out, size);
    }
    // A value between matching quotes loses them.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return CopyText(value, out, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file) {
    char buffer[64];
    const DWORD n = GetPrivateProfileString(section, key, "", buffer, sizeof(buffer), file);
    // A missing key and an empty value both give the default. Text without leading digits does
    // not: "abc" ends the loop below at once and gives 0.
    if (n == 0) return static_cast<UINT>(defaultValue);
    const char* p = buffer;
    while (IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    UINT value = 0;
    for (;; ++p) {
        const int d = HexDigit(*p);
        if (d < 0 || d >= base) break;
        // Unsigned arithmetic wraps on overflow instead of being undefined. For "-0x10" the loop
        // builds 16, and the negation at the end gives the bit pattern of -16.
        value = value * static_cast<UINT>(base) + static_cast<UINT>(d);
    }
    return negative ? static_cast<UINT>(0u - value) : value;
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR file) {
    if (!section || !file) return FALSE;
    // Held from Load to Save, so that another thread's change cannot fall between them and be
    // overwritten.
    std::lock_guard<std::mutex> guard(ProfileLock());
    bool exists;
    std::vector<Line> lines = Load(file, &exists);
    const long header = FindSection(lines, section);
    if (!key) {
        // Deleting what is not there succeeds without writing the file.
        if (header < 0) return TRUE;
        const size_t end = SectionEnd(lines, static_cast<size_t>(header));
        lines.erase(lines.begin() + header, lines.begin() + static_cast<long>(end));
        return Save(file, lines) ? TRUE : FALSE;
    }
    if (header < 0) {
        if (!text) return TRUE;
        if (!lines.empty() && lines.back().end.empty()) lines.back().end = "\r\n";
        lines.push_back({std::string("[") + section + "]", "\r\n"});
        lines.push_back({std::string(key) + "=" + text, "\r\n"});
        return Save(file, lines) ? TRUE : FALSE;
    }
    const long at = FindKey(lines, static_cast<size_t>(header), key);
    // Rebuilding the line from the parsed name drops the blanks around '=': "Key = 1" set to 2
    // becomes "Key=2".
    if (at >= 0) {
        if (!text) {
            lines.erase(lines.begin() + at);
        } else {
            // The key keeps its spelling; the value is replaced.
            lines[static_cast<size_t>(at)].text = Parse(lines[static_cast<size_t>(at)].text).name + "=" + text;
            if (lines[static_cast<size_t>(at)].end.empty()) lines[static_cast<size_t>(at)].end = "\r\n";
        }
        return Save(file, lines) ? TRUE : FALSE;
    }
    if (!text) return TRUE;
    // A new key goes after the last non-blank line of its section.
    size_t insert = SectionEnd(lines, static_cast<size_t>(header));
    while (insert > static_cast<size_t>(header) + 1 && Trim(lines[insert - 1].text).empty()) --insert;
    // The loop stops at header + 1, so insert - 1 is a real line, the header itself in an empty
    // section. If it had no line end, the new key would be joined to its text.
    if (lines[insert - 1].end.empty()) lines[insert - 1].end = "\r\n";
    lines.insert(lines.begin() + static_cast<long>(insert), Line{std::string(key) + "=" + text, "\r\n"});
    return Save(file, lines) ? TRUE : FALSE;
}

BOOL GetPrivateProfileStruct(LPCSTR section, LPCSTR key, LPVOID data, UINT size, LPCSTR file) {
    if (!section || !key || !file || (!data && size)) return FALSE;
    std::string value;
    {
        // The lock covers only the lookup; decoding works on the local copy.
        std::lock_guard<std::mutex> guard(ProfileLock());
        if (!Lookup(section, key, file, &value)) return FALSE;
    }
    return DecodeStruct(value, data, size) ? TRUE : FALSE;
}

BOOL WritePrivateProfileStruct(LPCSTR section, LPCSTR key, LPCVOID data, UINT size, LPCSTR file) {
    // Null data deletes the key, because a null text does so in the string call. A null key
    // deletes the whole section, whatever data holds.
    if (!data) return WritePrivateProfileString(section, key, nullptr, file);
    const std::string text = EncodeStruct(data, size);
    return WritePrivateProfileString(section, key, text.c_str(), file);
}

} // namespace profile

#endif
