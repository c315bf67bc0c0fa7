/*
 * Creates a new database file, switches it to write-ahead logging and builds the schema in one
 * transaction.
 */
#include "db/pool.h"

bool CreateDatabase(const std::string& path, const std::string& key, std::string* error) {
    if (GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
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
        // The connection was closed when the try block unwound; removing the partial file lets a
        // retry pass the existence check.
        DeleteFile(path.c_str());
        return false;
    }
}
