/*
 * Sets up a throwaway database for a test and can make it refuse writes. TempDatabase points
 * TAVO_HOME at a new folder, creates the database there and opens the global pool, so only one can
 * be in use at a time. RefusedWrites then adds triggers through that pool and must end before the
 * pool shuts down.
 */
#include "tests/support/temp_db.h"

#include "db/database.h"
#include "db/pool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace tavo::test {

TempDatabase::TempDatabase() {
    // Null when no test is running, as in a global setup; the folder name then ends in "program".
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    home = std::filesystem::temp_directory_path() /
           ("tavo_db_" + std::to_string(getpid()) + "_" + (test ? test->name() : "program"));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    if (const char* old = std::getenv("TAVO_HOME")) {
        hadHome_ = true;
        oldHome_ = old;
    }
    setenv("TAVO_HOME", home.c_str(), 1);
    std::string error;
    if (!CreateDatabase((home / "sys.mdb").string(), DbPassword(), &error)) {
        ADD_FAILURE() << error;
        return;
    }
    ready = DbPool::Open() == 1;
    if (!ready)
        ADD_FAILURE() << DbPool::LastError();
}

TempDatabase::~TempDatabase() {
    // The pool closes before its database file is removed.
    DbPool::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    if (hadHome_)
        setenv("TAVO_HOME", oldHome_.c_str(), 1);
    else
        unsetenv("TAVO_HOME");
}

namespace {

bool Run(const std::string& sql) {
    DbPoolEntry* entry = DbPool::Acquire();
    if (entry == nullptr)
        return false;
    bool ok = true;
    // Exceptions end here so that the entry goes back to the pool, and because a destructor calls
    // this too.
    try {
        entry->connection->Conn().Execute(sql);
    } catch (...) {
        ok = false;
    }
    DbPool::Release(entry);
    return ok;
}

} // namespace

RefusedWrites::RefusedWrites(std::vector<std::string> tables) {
    active_ = true;
    for (const auto& table : tables) {
        for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
            const std::string name = "refuse_" + std::string(op) + "_" + table;
            // A BEFORE trigger that aborts makes the statement fail with an ordinary database
            // error. It fires per row, so an update or delete that matches no row still succeeds.
            if (!Run("CREATE TRIGGER \"" + name + "\" BEFORE " + op + " ON \"" + table +
                     "\" BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")) {
                // One failed trigger makes the object inactive, but those already created are
                // still listed for the destructor to drop.
                active_ = false;
                continue;
            }
            triggers_.push_back(name);
        }
    }
}

RefusedWrites::~RefusedWrites() {
    for (const auto& name : triggers_)
        Run("DROP TRIGGER IF EXISTS \"" + name + "\"");
}

std::function<bool(const std::vector<NvrUserRecord>&)> DatabaseUserStore() {
    return [](const std::vector<NvrUserRecord>& users) { return g_NvrDatabase.SetNVRUserInfo(users) == 1; };
}

} // namespace tavo::test
