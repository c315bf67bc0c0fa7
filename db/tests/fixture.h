#pragma once

#include "db/database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// A fresh database in a temporary program folder, with the pool open on it.
class DbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::filesystem::temp_directory_path() /
               ("db_test_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        setenv("TAVO_HOME", home.c_str(), 1);
        std::string error;
        ASSERT_TRUE(CreateDatabase((home / "sys.mdb").string(), DbPassword(), &error)) << error;
        ASSERT_EQ(DbPool::Open(), 1) << DbPool::LastError();
    }
    void TearDown() override {
        DbPool::Shutdown();
        std::filesystem::remove_all(home);
    }

    // Row count of a table, on a connection of its own.
    long Count(const std::string& table, const std::string& where = "") {
        ado::Connection c;
        c.Open(DbPool::DatabasePath(), DbPassword());
        auto rs = c.Execute("select count(*) from " + table + (where.empty() ? "" : " where " + where));
        return rs->GetCollect(0).AsLong();
    }
    void Exec(const std::string& sql, const ado::Params& params = {}) {
        ado::Connection c;
        c.Open(DbPool::DatabasePath(), DbPassword());
        c.Execute(sql, params);
    }

    std::filesystem::path home;
    CNvrDatabase& db = g_NvrDatabase;
};
