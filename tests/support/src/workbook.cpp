#include "tests/support/workbook.h"

#include <cstdio>
#include <string>

namespace tavo::test {

namespace {

// Worksheets start with \x1d and their name, rows with \x1e, cells are split by \x1f. openpyxl takes
// the file as an open stream, so that it looks at the content, not at the name's extension.
constexpr const char* kScript = R"PY(
import sys, openpyxl
book = openpyxl.load_workbook(open(sys.argv[1], "rb"), read_only=True)
out = sys.stdout.buffer
for sheet in book.worksheets:
    out.write(b"\x1d" + sheet.title.encode())
    for row in sheet.iter_rows(values_only=True):
        out.write(b"\x1e" + b"\x1f".join(("" if v is None else str(v)).encode() for v in row))
)PY";

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::optional<std::vector<Worksheet>> ReadWorkbook(const std::string& path) {
    std::FILE* pipe = ::popen(("/usr/bin/python3 -c " + Quoted(kScript) + " " + Quoted(path)).c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    if (::pclose(pipe) != 0)
        return std::nullopt;
    std::vector<Worksheet> sheets;
    std::string* cell = nullptr;
    for (char c : out) {
        if (c == '\x1d') {
            sheets.emplace_back();
            cell = &sheets.back().name;
        } else if (c == '\x1e' && !sheets.empty()) {
            sheets.back().rows.emplace_back(1);
            cell = &sheets.back().rows.back().back();
        } else if (c == '\x1f' && !sheets.empty() && !sheets.back().rows.empty()) {
            sheets.back().rows.back().emplace_back();
            cell = &sheets.back().rows.back().back();
        } else if (cell) {
            *cell += c;
        }
    }
    return sheets;
}

} // namespace tavo::test
