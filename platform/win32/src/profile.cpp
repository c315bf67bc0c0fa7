/*
 * Reads and edits INI profile files for the Win32 profile functions, for a reader that answers
 * many queries from one load and for a batch that applies many writes in one edit. A read goes
 * through LoadIni, which reads the whole file and gets its split lines from a small mutex-guarded
 * store; the query functions search those lines and copy the result out. A write goes through
 * EditIni, which takes the lines from the store, lets ApplyWrite change them inside the
 * UpdateFileLocked callback and stores them again with the new text. Lookups return views into the
 * lines, so the lines must outlive them unchanged.
 */
#include "platform/win32/profile.h"
#include "platform/win32/error.h"

#include "config_file.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32::detail {

using win32::detail::EqualNoCase;

namespace {
std::string_view Trim(std::string_view text) {
    // '\r' counts as a blank because a last line without '\n' can still end in one; the IniText
    // constructor removes it only in front of '\n'.
    const char* blanks = " \t\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // For "  a b " the first non-blank is at 2 and the last at 4, so 4 - 2 + 1 = 3 characters
    // remain: "a b".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

// The file as lines, each kept with its own line end so that a rewrite changes only what it must.
struct IniText {
    struct Line {
        std::string text; // without the line end
        std::string end;  // "\r\n", "\n" or "" for a last line without one
    };
    std::vector<Line> lines;

    enum class Kind { Blank, Comment, Section, Entry };
    // The views point into the text of the parsed line. Changing that line, or inserting or
    // erasing lines, can leave them dangling, so copy what is needed before an edit.
    struct Parsed {
        Kind kind;
        std::string_view name; // section name or key
        // Without '=' there is no value at all (nullopt), while "key=" has an empty one; readers
        // treat the two differently.
        std::optional<std::string_view> value;
    };

    // Each byte of the content ends up in a text or an end, so Join gives back the same bytes.
    // "a=1\r\nb" becomes {"a=1", "\r\n"} and {"b", ""}; content that ends in '\n' gets no extra
    // empty line.
    explicit IniText(std::string_view content) {
        size_t pos = 0;
        while (pos < content.size()) {
            size_t newline = content.find('\n', pos);
            Line line;
            if (newline == std::string_view::npos) {
                line.text = content.substr(pos);
                pos = content.size();
            } else {
                line.text = content.substr(pos, newline - pos);
                line.end = "\n";
                pos = newline + 1;
            }
            // Only a '\r' directly before the '\n' belongs to the line end; one elsewhere stays in
            // the text and is written back as it was.
            if (!line.end.empty() && !line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.end = "\r\n";
            }
            lines.push_back(std::move(line));
        }
    }

    std::string Join() const {
        // The size is added up first so that the string allocates once, even for a large file.
        size_t size = 0;
        for (const Line& line : lines) {
            size += line.text.size() + line.end.size();
        }
        std::string out;
        out.reserve(size);
        for (const Line& line : lines) {
            out += line.text;
            out += line.end;
        }
        return out;
    }

    // Classifies one line afresh on each call, so there is no cached result to update after an
    // edit. The index must be below lines.size().
    Parsed Parse(size_t index) const {
        std::string_view text = lines[index].text;
        if (index == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") {
            text.remove_prefix(3); // a byte order mark some editors add
        }
        text = Trim(text);
        if (text.empty()) {
            return {Kind::Blank, {}, {}};
        }
        // Only a leading ';' makes a comment. A line starting with '#' is an entry, and a ';'
        // further on stays part of the key or value.
        if (text[0] == ';') {
            return {Kind::Comment, {}, {}};
        }
        if (text[0] == '[') {
            const size_t close = text.find(']');
            // For "[ab]" the ']' is at 3, so 3 - 1 = 2 characters are taken. Without a ']' the
            // rest of the line is the name, and text after the ']' is ignored.
            return {
                Kind::Section, Trim(text.substr(1, close == std::string_view::npos ? close : close - 1)), {}};
        }
        // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c".
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            return {Kind::Entry, text, std::nullopt};
        }
        return {Kind::Entry, Trim(text.substr(0, equals)), Trim(text.substr(equals + 1))};
    }

    // Index of the header of the first section of that name, or npos.
    size_t FindSection(std::string_view name) const {
        // The first match wins, so a later section of the same name is not seen by key lookups or
        // changed by writes, though SectionNames still lists it.
        for (size_t i = 0; i < lines.size(); ++i) {
            Parsed p = Parse(i);
            if (p.kind == Kind::Section && EqualNoCase(p.name, name)) {
                return i;
            }
        }
        return std::string_view::npos;
    }

    // One past the last line of the section whose header is at `header`.
    size_t SectionEnd(size_t header) const {
        // Comments and blank lines before the next header count as part of this section, which
        // matters when a section is deleted.
        size_t i = header + 1;
        while (i < lines.size() && Parse(i).kind != Kind::Section) {
            ++i;
        }
        return i;
    }

    // The entries of the first section of that name (none when it is missing).
    std::vector<Parsed> Entries(std::string_view section) const {
        std::vector<Parsed> entries;
        const size_t header = FindSection(section);
        if (header != std::string_view::npos) {
            const size_t end = SectionEnd(header);
            for (size_t i = header + 1; i < end; ++i) {
                Parsed p = Parse(i);
                if (p.kind == Kind::Entry) {
                    entries.push_back(p);
                }
            }
        }
        return entries;
    }

    // Searches only the section that starts at `header` and returns an index into all lines, not
    // one relative to the header. Of duplicate keys the first is found.
    size_t FindKey(size_t header, std::string_view key) const {
        const size_t end = SectionEnd(header);
        for (size_t i = header + 1; i < end; ++i) {
            Parsed p = Parse(i);
            if (p.kind == Kind::Entry && EqualNoCase(p.name, Trim(key))) { // "Count " finds "Count"
                return i;
            }
        }
        return std::string_view::npos;
    }

    // `at` may run from 0 to lines.size(), the latter meaning append. The new line always gets
    // "\r\n", whatever the neighbouring lines use.
    void Insert(size_t at, std::string text) {
        // Without this, adding "b=2" after a last line "a=1" would join into "a=1b=2" in the file.
        if (at > 0 && lines[at - 1].end.empty()) {
            lines[at - 1].end = "\r\n"; // the file ended without a line end
        }
        lines.insert(lines.begin() + std::ptrdiff_t(at), Line{std::move(text), "\r\n"});
    }
};

} // namespace win32::detail

namespace {

using win32::detail::IniText;
using win32::detail::Trim;

// The last few files parsed, each with the text it was parsed from. A read or a write that finds the
// same text in the file uses the parsed lines again instead of splitting the text anew, which makes
// many reads and writes of one large file cheap. The text itself is always read from the file, so a
// change made by anyone else is seen.
class ParsedFiles {
public:
    // The parsed lines of that text, from the store or parsed now and kept.
    std::shared_ptr<const IniText> Get(const std::string& path, std::string&& content) {
        {
            // The lock covers only the search. Parsing happens after it is released, so splitting
            // a large file does not hold up other threads; two threads may then parse the same
            // text, and the later Put replaces the earlier entry.
            std::lock_guard<std::mutex> lock(mutex_);
            for (Entry& entry : entries_) {
                if (entry.path == path && entry.content == content) {
                    return entry.ini;
                }
            }
        }
        auto ini = std::make_shared<IniText>(content);
        Put(path, std::move(content), ini);
        return ini;
    }

    // The parsed lines of that text for editing: the kept ones are taken out of the store (moved when
    // no reader holds them), else the text is parsed.
    IniText Take(const std::string& path, const std::string& content) {
        std::shared_ptr<IniText> kept;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (size_t i = 0; i < entries_.size(); ++i) {
                // An entry for the path is removed even when its text differs, since it then
                // describes an outdated file. Put keeps at most one entry per path, so the search
                // can stop here.
                if (entries_[i].path == path) {
                    if (entries_[i].content == content) {
                        kept = std::move(entries_[i].ini);
                    }
                    entries_.erase(entries_.begin() + std::ptrdiff_t(i));
                    break;
                }
            }
        }
        if (!kept) {
            return IniText(content);
        }
        // The entry has left the store, so no new reader can get hold of these lines. A count of 1
        // means nobody else has them and they can be moved out; otherwise a reader still relies on
        // them and the edit must work on a copy.
        if (kept.use_count() == 1) {
            return std::move(*kept);
        }
        return *kept;
    }

    // Stores the lines under their path, replacing an older entry. `content` must be the text that
    // `ini` stands for, because later lookups compare only the text.
    void Put(const std::string& path, std::string content, std::shared_ptr<IniText> ini) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].path == path) {
                entries_.erase(entries_.begin() + std::ptrdiff_t(i));
                break;
            }
        }
        // The new entry goes to the front, so the last one is the one put in longest ago. With
        // four files kept, a fifth path drops that one; readers still holding its lines keep them
        // alive through their shared_ptr.
        if (entries_.size() >= kFiles) {
            entries_.pop_back();
        }
        entries_.insert(entries_.begin(), Entry{path, std::move(content), std::move(ini)});
    }

private:
    static constexpr size_t kFiles = 4;
    struct Entry {
        std::string path;
        std::string content;
        std::shared_ptr<IniText> ini;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_; // most recently used first
};

ParsedFiles& TheParsedFiles() {
    static auto* files = new ParsedFiles; // never destroyed: threads may read profiles during exit
    return *files;
}

// Returns null when there is no path or the file can't be read. The query functions accept null
// and act as if the file had no sections.
std::shared_ptr<const IniText> LoadIni(LPCSTR fileName) {
    const std::string path = win32::detail::ConfigFilePath(fileName);
    std::string content;
    if (path.empty() || win32::detail::ReadWholeFile(path, content) != ERROR_SUCCESS) {
        return nullptr;
    }
    return TheParsedFiles().Get(path, std::move(content));
}

// Copies NUL-terminated items into the buffer followed by a second NUL; a list that does not fit is
// cut (the last item partly) and returns size - 2.
DWORD CopyList(const std::vector<std::string>& items, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    DWORD used = 0;
    for (const std::string& item : items) {
        // Counts the item's own NUL; one further byte is held back for the NUL that ends the list,
        // hence the limit of size - 1.
        const DWORD need = DWORD(item.size()) + 1;
        if (used + need > size - 1) {
            // With "ab" and "cde" in a buffer of 6, "ab" uses 3 bytes and leaves room 2: 'c' and a
            // NUL go to 3 and 4, the final NUL to 5, and 4 is returned. When room is 0 the
            // previous item's NUL is already at size - 2.
            const DWORD room = size - 1 - used;
            if (room > 0) {
                std::memcpy(buffer + used, item.data(), room - 1);
                buffer[used + room - 1] = '\0';
            }
            buffer[size - 1] = '\0';
            SetLastError(ERROR_MORE_DATA);
            return size - 2;
        }
        std::memcpy(buffer + used, item.c_str(), need);
        used += need;
    }
    // The closing NUL is not in the returned length: "ab" alone gives 3, its two letters and its
    // own NUL.
    buffer[used] = '\0';
    // An empty list still needs two NULs, as there was no item to supply the first.
    if (used == 0 && size >= 2) {
        buffer[1] = '\0';
    }
    return used == 0 ? 0 : used;
}

// Copies one value and returns its length without the NUL. A value that doesn't fit is cut and
// sets ERROR_MORE_DATA: "hello" into 4 bytes gives "hel" and returns 3. A null or zero-sized
// buffer returns 0 and leaves the last error alone.
DWORD CopyValue(std::string_view value, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    if (value.size() >= size) {
        value.copy(buffer, size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_MORE_DATA);
        return size - 1;
    }
    value.copy(buffer, value.size());
    buffer[value.size()] = '\0';
    return DWORD(value.size());
}

// Removes one matching pair of single or double quotes; "'a" stays as it is. The minimum size of 2
// keeps a lone quote from being taken as both ends.
std::string_view StripQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The value of the key, or nullopt when the file, the section or the key is missing.
std::optional<std::string_view> ReadValue(const IniText* ini, LPCSTR section, LPCSTR key) {
    if (ini == nullptr) {
        return std::nullopt;
    }
    const size_t header = ini->FindSection(section);
    if (header == std::string_view::npos) {
        return std::nullopt;
    }
    const size_t line = ini->FindKey(header, key);
    if (line == std::string_view::npos) {
        return std::nullopt;
    }
    // A key line without '=' also yields nullopt here, so callers handle it like a missing key.
    // The view stays valid only as long as `ini` does.
    return ini->Parse(line).value;
}

// Runs `edit` on the file's current lines and writes them back if it returns true. An edit that
// changes nothing still succeeds. `edit` runs inside the update callback, so it works on the text
// handed over there and not on an earlier read.
BOOL EditIni(LPCSTR fileName, const std::function<bool(IniText&)>& edit) {
    const std::string path = win32::detail::ConfigFilePath(fileName);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::shared_ptr<IniText> edited;
    std::string written;
    const DWORD result = win32::detail::UpdateFileLocked(path, [&](bool exists, std::string& content) {
        // This takes the entry out of the store. If the update then fails, nothing is put back and
        // the next read parses the file again.
        edited = std::make_shared<IniText>(TheParsedFiles().Take(path, content));
        if (!edit(*edited)) {
            if (!exists) {
                edited.reset(); // the file stays missing
            }
            // The file is unchanged, so the lines just taken or parsed still match its text and
            // can go back into the store.
            written = content;
            return false;
        }
        content = edited->Join();
        written = content;
        return true;
    });
    if (result != ERROR_SUCCESS) {
        SetLastError(result);
        return FALSE;
    }
    // Stored only after the update has succeeded, so that lines which never reached the file are
    // not kept as its content.
    if (edited) {
        TheParsedFiles().Put(path, std::move(written), std::move(edited));
    }
    return TRUE;
}

// Applies one write with the rules of WritePrivateProfileString; false when nothing changed.
bool ApplyWrite(IniText& ini, const std::string& section, const std::optional<std::string>& key,
                const std::optional<std::string>& value) {
    const size_t header = ini.FindSection(section);
    // A null key deletes the section, whatever the value is: the header and everything up to the
    // next header, comments included.
    if (!key) {
        if (header == std::string_view::npos) {
            return false;
        }
        const size_t end = ini.SectionEnd(header);
        ini.lines.erase(ini.lines.begin() + std::ptrdiff_t(header), ini.lines.begin() + std::ptrdiff_t(end));
        return true;
    }
    // A null value deletes the key's line. If the key or its section is missing there is nothing
    // to do, and the file is not rewritten.
    if (!value) {
        if (header == std::string_view::npos) {
            return false;
        }
        const size_t line = ini.FindKey(header, *key);
        if (line == std::string_view::npos) {
            return false;
        }
        ini.lines.erase(ini.lines.begin() + std::ptrdiff_t(line));
        return true;
    }
    // The end is looked up anew for the second Insert, so the entry lands below the header just
    // added.
    if (header == std::string_view::npos) {
        ini.Insert(ini.lines.size(), "[" + section + "]");
        ini.Insert(ini.lines.size(), *key + "=" + *value);
        return true;
    }
    const size_t line = ini.FindKey(header, *key);
    if (line != std::string_view::npos) {
        // The key keeps the spelling it has in the file, blanks before the '=' included.
        const std::string& before = ini.lines[line].text;
        // Writing 5 over "Count = 3" gives "Count =5": the text up to the '=' is kept and
        // everything after it is replaced. A line with no '=' is rebuilt from its trimmed name.
        const size_t equals = before.find('=');
        std::string text =
            (equals == std::string::npos ? std::string(ini.Parse(line).name) : before.substr(0, equals)) +
            "=" + *value;
        // Only an identical line counts as unchanged. Writing 3 over "Count = 3" still changes it,
        // to "Count =3".
        if (ini.lines[line].text == text) {
            return false;
        }
        ini.lines[line].text = std::move(text);
        return true;
    }
    // After the last non-blank line of the section, so a blank separator line stays in place.
    size_t at = ini.SectionEnd(header);
    // With "[a]", "x=1", a blank line and "[b]", `at` goes from 3 to 2 and the new entry follows
    // "x=1". The bound keeps it below the header when the section holds nothing but blank lines.
    while (at > header + 1 && ini.Parse(at - 1).kind == IniText::Kind::Blank) {
        --at;
    }
    ini.Insert(at, *key + "=" + *value);
    return true;
}

// Turns a C string into an owned copy, keeping null apart from empty: in ApplyWrite null means
// delete, while an empty value is written as "key=".
std::optional<std::string> Optional(LPCSTR text) {
    return text == nullptr ? std::nullopt : std::optional<std::string>(text);
}

// The bytes as upper-case hexadecimal digits followed by their checksum byte.
std::string StructText(LPCVOID data, UINT size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size_t(size) * 2 + 2);
    BYTE sum = 0;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    for (UINT i = 0; i < size; ++i) {
        // The sum wraps at 256. For the bytes 12 F0 it is 102 in hexadecimal, kept as 02, so the
        // text is "12F002".
        sum = BYTE(sum + bytes[i]);
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    text += digits[sum >> 4];
    text += digits[sum & 15];
    return text;
}

DWORD SectionNames(const IniText* ini, LPSTR buffer, DWORD size) {
    std::vector<std::string> names;
    if (ini != nullptr) {
        for (size_t i = 0; i < ini->lines.size(); ++i) {
            auto parsed = ini->Parse(i);
            if (parsed.kind == IniText::Kind::Section) {
                names.emplace_back(parsed.name);
            }
        }
    }
    return CopyList(names, buffer, size);
}

// A null section lists the section names and a null key lists the section's keys; otherwise one
// value is copied. A key present with an empty value returns the empty value, not the default.
DWORD ProfileString(const IniText* ini, LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                    DWORD size) {
    // Cleared up front so that the check at the end sees only an error set by CopyValue. The
    // callers load the file before this call, so an error left from loading is cleared too.
    SetLastError(ERROR_SUCCESS);
    if (section == nullptr) {
        return SectionNames(ini, buffer, size);
    }
    if (key == nullptr) {
        std::vector<std::string> keys;
        if (ini != nullptr) {
            for (const auto& entry : ini->Entries(section)) {
                keys.emplace_back(entry.name);
            }
        }
        return CopyList(keys, buffer, size);
    }
    if (auto value = ReadValue(ini, section, key)) {
        return CopyValue(StripQuotes(*value), buffer, size);
    }
    std::string_view fallback = defaultValue == nullptr ? std::string_view() : std::string_view(defaultValue);
    // Trailing spaces are dropped from the default, but not tabs, and its quotes are kept, unlike
    // those of a value from the file.
    while (!fallback.empty() && fallback.back() == ' ') {
        fallback.remove_suffix(1);
    }
    const DWORD copied = CopyValue(fallback, buffer, size);
    // A cut default keeps ERROR_MORE_DATA; otherwise the caller learns that the default was used.
    if (GetLastError() == ERROR_SUCCESS) {
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    return copied;
}

UINT ProfileInt(const IniText* ini, LPCSTR section, LPCSTR key, INT defaultValue) {
    if (section == nullptr || key == nullptr) {
        return UINT(defaultValue);
    }
    auto value = ReadValue(ini, section, key);
    // Only a missing or empty value gives the default. Text that doesn't start with a number, such
    // as "abc", gives 0.
    if (!value || value->empty()) {
        return UINT(defaultValue);
    }
    std::string_view text = StripQuotes(*value);
    bool negative = false;
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    UINT result = 0;
    // Stops at the first non-digit, so "12abc" is 12 and "0x10" is 0. Unsigned arithmetic makes
    // too large a number wrap instead of being undefined.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        result = result * 10u + UINT(text[i] - '0');
    }
    // "-5" becomes 4294967291, which the caller reads as -5 after converting to INT.
    return negative ? UINT(0u - result) : result;
}

// Decodes what StructText wrote. `data` is written only after the length, digits and checksum have
// all passed, so a failed call leaves the caller's buffer untouched.
BOOL ProfileStruct(const IniText* ini, LPCSTR section, LPCSTR key, LPVOID data, UINT size) {
    if (section == nullptr || key == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto value = ReadValue(ini, section, key);
    if (!value) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // Two digits per byte plus two for the checksum. This also keeps the indexing below within the
    // value, since the loop reads exactly size + 1 pairs.
    if (value->size() != size_t(size) * 2 + 2) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    // The extra last element receives the checksum byte, so it is decoded like the data and then
    // compared with the sum.
    std::vector<BYTE> bytes(size_t(size) + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = nibble((*value)[2 * i]);
        const int low = nibble((*value)[2 * i + 1]);
        if (high < 0 || low < 0) {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
        bytes[i] = BYTE(high << 4 | low);
    }
    BYTE sum = 0;
    for (UINT i = 0; i < size; ++i) {
        sum = BYTE(sum + bytes[i]);
    }
    if (sum != bytes[size]) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    std::memcpy(data, bytes.data(), size);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                              LPCSTR fileName) {
    // The temporary shared_ptr lives until the end of the full expression, so the lines stay alive
    // while the value is copied into the buffer.
    return ProfileString(LoadIni(fileName).get(), section, key, defaultValue, buffer, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    // ProfileInt makes the same check, but doing it here first avoids reading the file for
    // nothing.
    if (section == nullptr || key == nullptr) {
        return UINT(defaultValue);
    }
    return ProfileInt(LoadIni(fileName).get(), section, key, defaultValue);
}

DWORD GetPrivateProfileSection(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName) {
    std::vector<std::string> entries;
    if (section != nullptr) {
        if (auto ini = LoadIni(fileName)) {
            for (const auto& entry : ini->Entries(section)) {
                // The entry is rebuilt from its trimmed parts, so "Count = 3" is returned as
                // "Count=3". Quotes stay, and a line without '=' is returned as the key alone.
                entries.emplace_back(entry.name);
                if (entry.value) {
                    entries.back() += "=";
                    entries.back() += *entry.value;
                }
            }
        }
    }
    return CopyList(entries, buffer, size);
}

DWORD GetPrivateProfileSectionNames(LPSTR buffer, DWORD size, LPCSTR fileName) {
    return SectionNames(LoadIni(fileName).get(), buffer, size);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (section == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return EditIni(fileName,
                   [&](IniText& ini) { return ApplyWrite(ini, section, Optional(key), Optional(value)); });
}

BOOL WritePrivateProfileStruct(LPCSTR section, LPCSTR key, LPCVOID data, UINT size, LPCSTR fileName) {
    if (data == nullptr) {
        // Null data passes on a null value, which deletes the key.
        return WritePrivateProfileString(section, key, nullptr, fileName);
    }
    return WritePrivateProfileString(section, key, StructText(data, size).c_str(), fileName);
}

BOOL GetPrivateProfileStruct(LPCSTR section, LPCSTR key, LPVOID data, UINT size, LPCSTR fileName) {
    if (section == nullptr || key == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ProfileStruct(LoadIni(fileName).get(), section, key, data, size);
}

namespace win32 {

// Loads the file once and keeps that state: later writes don't show up in this reader, because
// Take copies lines that a reader still holds.
ProfileReader::ProfileReader(LPCSTR fileName) : ini_(LoadIni(fileName)) {}
ProfileReader::~ProfileReader() = default;

DWORD ProfileReader::GetString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size) const {
    return ProfileString(ini_.get(), section, key, defaultValue, buffer, size);
}

UINT ProfileReader::GetInt(LPCSTR section, LPCSTR key, INT defaultValue) const {
    return ProfileInt(ini_.get(), section, key, defaultValue);
}

BOOL ProfileReader::GetStruct(LPCSTR section, LPCSTR key, LPVOID data, UINT size) const {
    return ProfileStruct(ini_.get(), section, key, data, size);
}

ProfileBatch::ProfileBatch(LPCSTR fileName) : fileName_(fileName == nullptr ? "" : fileName) {}

// Only queues the write; the strings are copied, so the caller may reuse its buffers before
// Commit. A null section marks the batch invalid, and Commit then refuses all of it.
void ProfileBatch::WriteString(LPCSTR section, LPCSTR key, LPCSTR value) {
    if (section == nullptr) {
        invalid_ = true;
        return;
    }
    writes_.push_back(Write{section, Optional(key), Optional(value)});
}

void ProfileBatch::WriteStruct(LPCSTR section, LPCSTR key, LPCVOID data, UINT size) {
    // The temporary text lasts until WriteString returns, which is long enough because WriteString
    // copies it.
    WriteString(section, key, data == nullptr ? nullptr : StructText(data, size).c_str());
}

BOOL ProfileBatch::Commit() {
    if (invalid_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // All queued writes share one file update and run in the order queued, so a later one sees the
    // effect of an earlier one.
    const BOOL written = EditIni(fileName_.c_str(), [&](IniText& ini) {
        bool changed = false;
        for (const Write& w : writes_) {
            // ApplyWrite must stand left of the ||; the other way round, writes after the first
            // change would be skipped.
            changed = ApplyWrite(ini, w.section, w.key, w.value) || changed;
        }
        return changed;
    });
    // After a failure the queue is kept, so Commit can be called again with the same writes.
    if (written) {
        writes_.clear();
    }
    return written;
}

} // namespace win32
