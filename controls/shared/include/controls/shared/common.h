// Helpers the controls share: their settings file, folders and free space, time texts, language
// string tables, and decimal conversion of document texts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ctl {

// Decimal conversion of a document text; text that is not a number gives 0.
int ToInt(const std::string& text);

// The controls' settings: "controls.ini" in the user's configuration folder, one section per
// registry key of the original ("Software\RegRecSavePath"), the same value names and defaults.
class Settings {
public:
    explicit Settings(std::string configFolder);
    // Reads a value; an empty or missing value takes the default, which is written back. False when
    // the settings file can be neither read nor written.
    bool Read(const char* key, const char* valueName, const char* defaultValue, std::string& value) const;
    bool Write(const char* key, const char* valueName, const std::string& value) const;
    const std::string& File() const { return m_file; }

private:
    std::string m_file;
};

// Creates a folder and its missing parents (Windows path); parts of fewer than 4 characters (drive
// roots) are skipped. False when a creation failed.
bool CreateFolderTree(const std::string& path);
// More than 501 MiB free for the caller on the volume of `folder` (the folder itself, or its nearest
// existing parent). False when the free space cannot be read.
bool HasFreeSpace(const std::string& folder);
constexpr std::uint64_t kFreeSpaceFloor = 0x1F500000;

// "%Y-%m-%d %H:%M:%S" (one or more blanks between date and time) read as local time; -1 when the
// text is not a date and time.
std::int64_t TimeTextToTime(const std::string& text);
// The six fields (year, month, day, hour, minute, second) of a date-time text; false when it is none.
bool ParseTimeText(const std::string& text, int fields[6]);
// Seconds since 1970 of a wall clock (the device's "local seconds") as "%Y-%m-%d %H:%M:%S".
std::string FormatWallSeconds(std::int64_t seconds);
// Local time of `t` by a strftime-like format of %Y %m %d %H %M %S %y.
std::string FormatLocalTime(std::int64_t t, const char* format);
// Local midnight of the day of `t`.
std::int64_t LocalMidnight(std::int64_t t);
std::int64_t NowTime();

// The language string table of a control module: "Ocxlang_<LANG>.str" in the module folder, lines
// "id<TAB>text" in UTF-8. Texts that serve as formats are checked when loaded: a text whose
// conversions differ from what its callers pass is dropped (the English text, or the empty text,
// stands in). A missing id of another language falls back to the English table.
class LanguageTable {
public:
    // The file name of a language type (0 Chinese, 2 traditional Chinese, ..., others English).
    static std::string FileName(int languageType);
    // False when the table of the language could not be loaded (every text is then empty).
    bool Load(const std::string& moduleFolder, int languageType);
    // Declares the conversions a text id is used with ("%s%s", "%d", ...). Before Load.
    void ExpectFormat(int id, const char* conversions) { m_formats[id] = conversions; }
    std::string Text(int id) const;
    bool Loaded() const { return m_loaded; }

private:
    static bool ReadTable(const std::string& path, std::map<int, std::string>& out);
    bool Valid(int id, const std::string& text) const;
    std::map<int, std::string> m_texts;
    std::map<int, std::string> m_formats;
    bool m_loaded = false;
};

// The conversion specifiers of a printf format in order ("%s%d"); "%%" counts as none. Flags,
// widths and precisions are kept out; a star or an unknown conversion gives "?".
std::string FormatConversions(const std::string& format);
// printf-like expansion of a format checked with FormatConversions: %s, %d (with widths).
std::string ExpandFormat(const std::string& format, const std::vector<std::string>& args);

} // namespace ctl
