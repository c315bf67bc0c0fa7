// A fresh "sys.mdb" in a temporary program folder (TAVO_HOME), with the pool open on it.
#pragma once

#include "db/database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TempDatabase {
public:
    // Check Ready() before use; the failure is reported once.
    TempDatabase() {
        home = std::filesystem::temp_directory_path() /
               ("engine_test_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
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
    ~TempDatabase() {
        DbPool::Shutdown();
        std::filesystem::remove_all(home);
    }
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;
    bool Ready() const { return ready; }

    std::filesystem::path home;
    bool ready = false;
};
