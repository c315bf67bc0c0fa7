// Reads a workbook back the way an outside program does: python3's openpyxl opens the file and
// lists each worksheet's rows.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavo::test {

struct Worksheet {
    std::string name;                           // UTF-8
    std::vector<std::vector<std::string>> rows; // UTF-8; an empty cell reads as ""
};

// nullopt when openpyxl cannot open the file (the reason goes to stderr).
std::optional<std::vector<Worksheet>> ReadWorkbook(const std::string& path);

} // namespace tavo::test
