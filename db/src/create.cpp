#include "db/pool.h"

#include <filesystem>

bool CreateDatabase(const std::string& path, const std::string& key, std::string* error) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        if (error) {
            *error = "\"" + path + "\" already exists";
        }
        return false;
    }
    try {
        ado::Connection c;
        c.Open(path, key, true);
        c.ExecuteScript("pragma journal_mode = wal;");
        c.BeginTrans();
        c.ExecuteScript(DbSchemaText());
        c.CommitTrans();
        return true;
    } catch (const ado::_com_error& e) {
        if (error) {
            *error = e.Description();
        }
        std::filesystem::remove(path, ec);
        return false;
    }
}
