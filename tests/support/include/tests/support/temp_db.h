// A fresh "sys.mdb" in a temporary program folder (TAVO_HOME) with the pool open on it (the folder
// removed and TAVO_HOME put back afterwards), and a database that refuses writes to chosen tables.
#pragma once

#include "db/database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavo::test {

class TempDatabase {
public:
    // Check Ready() before use; a failure is reported once, as a test failure.
    TempDatabase();
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;
    bool Ready() const { return ready; }

    std::filesystem::path home;
    bool ready = false;

private:
    std::string oldHome_;
    bool hadHome_ = false;
};

// While it lives, every insert, update and delete on the tables fails in the database itself (as a
// refused commit does), through every connection of the pool. The pool must be open.
class RefusedWrites {
public:
    explicit RefusedWrites(std::vector<std::string> tables);
    ~RefusedWrites();
    RefusedWrites(const RefusedWrites&) = delete;
    RefusedWrites& operator=(const RefusedWrites&) = delete;
    bool Active() const { return active_; }

private:
    std::vector<std::string> triggers_;
    bool active_ = false;
};

// The user manager's store as the program sets it: the list goes to the database's user table.
std::function<bool(const std::vector<NvrUserRecord>&)> DatabaseUserStore();

} // namespace tavo::test
