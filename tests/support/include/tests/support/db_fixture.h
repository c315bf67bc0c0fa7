// A test fixture with a fresh database in a temporary program folder and the pool open on it.
#pragma once

#include "db/database.h"
#include "tests/support/temp_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

class DbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        temp_.emplace();
        ASSERT_TRUE(temp_->Ready());
        home = temp_->home;
    }
    void TearDown() override { temp_.reset(); }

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

private:
    std::optional<tavo::test::TempDatabase> temp_;
};
