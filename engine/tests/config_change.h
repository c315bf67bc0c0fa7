// A configuration change through one of the owner's setters, for the table tests of refused and
// saved writes.
#pragma once

#include "engine/config_owner.h"
#include "tests/support/temp_db.h"

#include <gtest/gtest.h>

#include <functional>

// The table the setter writes, the call, and whether memory shows the change.
struct Change {
    const char* what;
    const char* table;
    std::function<ConfigStatus()> set;
    std::function<bool()> applied;
};

// The change refused by the database leaves memory and answers so; saved, memory shows it.
inline void RefuseThenSave(const Change& c) {
    {
        tavo::test::RefusedWrites refused({c.table});
        ASSERT_TRUE(refused.Active()) << c.what;
        EXPECT_EQ(c.set(), ConfigStatus::SaveFailed) << c.what;
        EXPECT_FALSE(c.applied()) << c.what;
    }
    EXPECT_EQ(c.set(), ConfigStatus::Ok) << c.what;
    EXPECT_TRUE(c.applied()) << c.what;
}
