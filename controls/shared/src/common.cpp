/*
 * Stores settings in a profile file, creates folders and checks their disk space, converts times
 * to and from text, and loads translated text tables. Times parsed from text are taken as local
 * and turned into UTC seconds, and FormatLocalTime makes the trip back, while FormatWallSeconds
 * applies no zone shift. A language table is read from a tab-separated file, and FormatConversions
 * reduces a text to its placeholders so that Load can reject a translation whose placeholders
 * differ from the expected ones. Text then answers from what the last Load left.
 */
#include "controls/shared/common.h"

#include "platform/win32/win32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ctl {

// Takes the leading number and ignores what follows, so "12abc" gives 12 and a text without a
// leading number gives 0.
int ToInt(const std::string& text) {
    return std::atoi(text.c_str());
}

// ---- settings ----

Settings::Settings(std::string configFolder) : m_file(std::move(configFolder) + "/controls.ini") {}

// A missing and an empty entry are treated alike: the default is handed out and also written back,
// so the file comes to list the key. False means only that this write failed; `value` holds the
// default even then.
bool Settings::Read(const char* key, const char* valueName, const char* defaultValue,
                    std::string& value) const {
    // The buffer limits a value to 511 characters; a longer one arrives cut.
    char buffer[512] = {};
    GetPrivateProfileString(key, valueName, "", buffer, sizeof buffer, m_file.c_str());
    value = buffer;
    if (!value.empty())
        return true;
    value = defaultValue;
    return Write(key, valueName, value);
}

bool Settings::Write(const char* key, const char* valueName, const std::string& value) const {
    return WritePrivateProfileString(key, valueName, value.c_str(), m_file.c_str()) != FALSE;
}

// ---- folders ----

static bool IsFolder(const std::string& path) {
    const DWORD a = GetFileAttributes(path.c_str());
    // The failure value has all bits set, the directory bit included, so it must be ruled out
    // before the bit is tested.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates each missing level from the top down, since CreateDirectory makes only one. For
// "D:\rec\a" it tries "D:\rec\" and then "D:\rec\a\". Levels made before a failure stay.
bool CreateFolderTree(const std::string& path) {
    if (path.size() <= 3 || IsFolder(path))
        return true;
    std::string p = path;
    // The closing backslash lets the loop, which acts only at backslashes, handle the last level
    // too.
    if (p.back() != '\\')
        p += '\\';
    for (std::size_t i = 1; i < p.size(); ++i) {
        if (p[i] != '\\')
            continue;
        const std::string part = p.substr(0, i + 1);
        // Prefixes shorter than four characters, such as "D:\", are a drive root and cannot be
        // created.
        if (part.size() < 4 || IsFolder(part))
            continue;
        // A failed create still counts as success if the folder is there by now, for instance
        // because another thread or process made it in between.
        if (!CreateDirectory(part.c_str(), nullptr) && !IsFolder(part))
            return false;
    }
    return true;
}

// The folder need not exist yet: the nearest existing parent is asked instead, as it lies on the
// same path. Without one the answer is false.
bool HasFreeSpace(const std::string& folder) {
    std::string p = folder;
    while (!p.empty() && !IsFolder(p)) {
        // The search starts before a trailing backslash, otherwise the path would never get
        // shorter: "D:\rec\a" becomes "D:\rec\", then "D:\".
        const std::size_t cut = p.find_last_of('\\', p.size() > 1 ? p.size() - 2 : 0);
        if (cut == std::string::npos)
            return false;
        p.resize(cut + 1);
    }
    ULARGE_INTEGER available{}, total{}, free{};
    if (p.empty() || !GetDiskFreeSpaceEx(p.c_str(), &available, &total, &free))
        return false;
    // `available` is what the calling user may still use, which a quota can make smaller than the
    // free space of the disk. Exactly the floor is not enough.
    return available.QuadPart > kFreeSpaceFloor;
}

// ---- time texts ----

bool ParseTimeText(const std::string& text, int f[6]) {
    int n = 0;
    // %n records where parsing stopped without adding to the count of six, so that only spaces may
    // follow the seconds.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%n", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &n) != 6 ||
        text.find_first_not_of(' ', static_cast<std::size_t>(n)) != std::string::npos)
        return false;
    // The years are the range SYSTEMTIME allows. The day is not matched to its month here, so
    // "2023-02-30 00:00:00" passes and is refused later by SystemTimeToFileTime.
    return f[0] >= 1601 && f[0] <= 30827 && f[1] >= 1 && f[1] <= 12 && f[2] >= 1 && f[2] <= 31 && f[3] >= 0 &&
           f[3] <= 23 && f[4] >= 0 && f[4] <= 59 && f[5] >= 0 && f[5] <= 59;
}

std::int64_t TimeTextToTime(const std::string& text) {
    int f[6];
    if (!ParseTimeText(text, f))
        return -1;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(f[0]);
    st.wMonth = static_cast<WORD>(f[1]);
    st.wDay = static_cast<WORD>(f[2]);
    st.wHour = static_cast<WORD>(f[3]);
    st.wMinute = static_cast<WORD>(f[4]);
    st.wSecond = static_cast<WORD>(f[5]);
    FILETIME local{}, utc{};
    if (!SystemTimeToFileTime(&st, &local) || !LocalFileTimeToFileTime(&local, &utc))
        return -1;
    return win32::FileTimeToTime(utc);
}

std::string FormatWallSeconds(std::int64_t seconds) {
    const FILETIME ft = win32::TimeToFileTime(seconds);
    SYSTEMTIME st{};
    if (!FileTimeToSystemTime(&ft, &st))
        return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond);
    return buffer;
}

static bool LocalParts(std::int64_t t, SYSTEMTIME& st) {
    const FILETIME utc = win32::TimeToFileTime(t);
    FILETIME local{};
    return FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &st);
}

std::string FormatLocalTime(std::int64_t t, const char* format) {
    SYSTEMTIME st{};
    if (!LocalParts(t, st))
        return {};
    std::string out;
    char buffer[16];
    // Only the seven letters below are replaced. An unknown pair is kept with its percent sign, so
    // "%%" stays two signs, and a single one at the end is copied.
    for (const char* f = format; *f; ++f) {
        if (*f != '%' || !f[1]) {
            out += *f;
            continue;
        }
        switch (*++f) {
        case 'Y':
            std::snprintf(buffer, sizeof buffer, "%04d", st.wYear);
            break;
        case 'y':
            std::snprintf(buffer, sizeof buffer, "%02d", st.wYear % 100);
            break;
        case 'm':
            std::snprintf(buffer, sizeof buffer, "%02d", st.wMonth);
            break;
        case 'd':
            std::snprintf(buffer, sizeof buffer, "%02d", st.wDay);
            break;
        case 'H':
            std::snprintf(buffer, sizeof buffer, "%02d", st.wHour);
            break;
        case 'M':
            std::snprintf(buffer, sizeof buffer, "%02d", st.wMinute);
            break;
        case 'S':
            std::snprintf(buffer, sizeof buffer, "%02d", st.wSecond);
            break;
        default:
            std::snprintf(buffer, sizeof buffer, "%%%c", *f);
            break;
        }
        out += buffer;
    }
    return out;
}

std::int64_t LocalMidnight(std::int64_t t) {
    // The zeros are plain characters to the formatter, so the local date is kept and the time of
    // day replaced before parsing back. A time that cannot be converted gives an empty text and
    // thus -1.
    return TimeTextToTime(FormatLocalTime(t, "%Y-%m-%d 00:00:00"));
}

std::int64_t NowTime() {
    return static_cast<std::int64_t>(win32::CurrentTime());
}

// ---- formats ----

std::string FormatConversions(const std::string& format) {
    // The result lists the conversions in order without flags, width or precision: "%02d of %s"
    // gives "%d%s". A translation may therefore change the padding but not the kind or order of
    // arguments. Anything other than s or d becomes "?".
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        ++i;
        if (i < format.size() && format[i] == '%')
            continue;
        while (i < format.size() && std::strchr("-+ #0123456789.", format[i]))
            ++i;
        if (i < format.size() && (format[i] == 's' || format[i] == 'd')) {
            out += '%';
            out += format[i];
        } else {
            out += "?";
        }
    }
    return out;
}

// Arguments are texts used up in order; "Camera %02d" with "7" gives "Camera 07". When they run
// out, an empty text is used, which %d prints as 0. One expanded conversion is limited to 511
// characters.
std::string ExpandFormat(const std::string& format, const std::vector<std::string>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0123456789.", format[j]))
            ++j;
        // A conversion cut off by the end of the text is dropped.
        if (j >= format.size())
            break;
        const std::string conversion = format.substr(i, j - i + 1);
        const std::string arg = next < args.size() ? args[next++] : std::string();
        char buffer[512];
        // Each conversion is formatted by itself, and any letter but d is replaced by s, so the
        // argument passed always has the type that snprintf expects.
        if (format[j] == 'd')
            std::snprintf(buffer, sizeof buffer, conversion.c_str(), std::atoi(arg.c_str()));
        else
            std::snprintf(buffer, sizeof buffer, (conversion.substr(0, conversion.size() - 1) + "s").c_str(),
                          arg.c_str());
        out += buffer;
        i = j;
    }
    return out;
}

// ---- language tables ----

std::string LanguageTable::FileName(int languageType) {
    static const char* const kNames[] = {"CHI",  "ENG", "TRAD", "RUS", "PLS",
                                         "FRCH", "SPA", "CORA", "GMN", "ITAL"};
    // The bound 9 is the last index of kNames and must grow with it; numbers outside the table
    // fall back to English.
    const char* name = languageType >= 0 && languageType <= 9 ? kNames[languageType] : "ENG";
    return std::string("Ocxlang_") + name + ".str";
}

// False means the file could not be opened; an empty file is a successful read of no texts. A
// repeated id keeps its last text.
bool LanguageTable::ReadTable(const std::string& path, std::map<int, std::string>& out) {
    const HANDLE f =
        CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    std::string data;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0)
        data.append(buffer, got);
    CloseHandle(f);
    std::size_t p = 0;
    while (p < data.size()) {
        std::size_t e = data.find('\n', p);
        if (e == std::string::npos)
            e = data.size();
        std::string line = data.substr(p, e - p);
        p = e + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the first tab separates, so the text itself may contain tabs.
        const std::size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos)
            continue;
        const int id = std::atoi(line.c_str());
        const std::string utf8 = line.substr(tab + 1);
        // UTF-8 to the program's code page.
        const int wn =
            MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        // Both conversions run twice, first for the length and then for the characters. An empty
        // text has length 0 and is stored as an empty entry.
        std::basic_string<WCHAR> w(static_cast<std::size_t>(wn > 0 ? wn : 0), 0);
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), wn);
        const int n = WideCharToMultiByte(CP_GBK, 0, w.data(), wn, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
        WideCharToMultiByte(CP_GBK, 0, w.data(), wn, text.data(), n, nullptr, nullptr);
        out[id] = text;
    }
    return true;
}

bool LanguageTable::Valid(int id, const std::string& text) const {
    const auto f = m_formats.find(id);
    // The expected value has the form FormatConversions returns, such as "%d%s".
    return FormatConversions(text) == (f == m_formats.end() ? std::string() : f->second) ||
           (f == m_formats.end() && text.find('%') == std::string::npos);
}

bool LanguageTable::Load(const std::string& moduleFolder, int languageType) {
    // Cleared first, so a failed load leaves no texts of the previous language.
    m_texts.clear();
    std::map<int, std::string> chosen, english;
    m_loaded = ReadTable(moduleFolder + "/" + FileName(languageType), chosen);
    if (!m_loaded)
        return false;
    // File names are compared rather than numbers because an out-of-range number already means the
    // English file, which need not be read twice.
    if (FileName(languageType) != FileName(1))
        ReadTable(moduleFolder + "/" + FileName(1), english);
    for (auto& [id, text] : english) {
        if (m_formats.count(id) == 0 || Valid(id, text))
            m_texts[id] = text;
    }
    // Laid over the English texts, so an id that is missing here or has the wrong placeholders
    // keeps its English text.
    for (auto& [id, text] : chosen) {
        if (m_formats.count(id) == 0 || Valid(id, text))
            m_texts[id] = text;
    }
    return true;
}

std::string LanguageTable::Text(int id) const {
    const auto t = m_texts.find(id);
    return t == m_texts.end() ? std::string() : t->second;
}

} // namespace ctl
