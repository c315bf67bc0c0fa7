// Several saves as one transaction: all kept, or none.
#include "tests/support/db_fixture.h"

#include <cstdio>

namespace {

// The number goes into both the id and the name, so Rule(2) is named "rule 2" and the rows of one
// case stay distinct.
RULE_PARAM Rule(LONG id) {
    RULE_PARAM r;
    r.RuleID = id;
    // The cast gives %d the int it reads, whatever type LONG is.
    std::snprintf(r.RuleName, sizeof r.RuleName, "rule %d", static_cast<int>(id));
    r.Used = 1;
    return r;
}

POS_DISPLAY Display() {
    POS_DISPLAY d;
    d.RegionRight = 100;
    d.Used = 1;
    return d;
}

TEST_F(DbFixture, SavesInATransactionAreKeptTogetherOrNotAtAll) {
    struct Case {
        const char* name;
        const char* refusedTable; // nullptr: the database takes every save
        bool bodyAnswer;
        bool kept;
    };
    const Case cases[] = {
        {"all taken", nullptr, true, true},
        {"second refused", "POSDisplay", true, false},
        {"body gives up", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts below are absolute, and a case that is kept leaves its rows behind, so both
        // tables are emptied first.
        Exec("delete from RuleParam");
        Exec("delete from POSDisplay");
        // Lives for one pass of the loop, so the refusal is gone before the next case, which
        // expects its POSDisplay save to be taken.
        std::optional<tavo::test::RefusedWrites> refused;
        if (c.refusedTable) {
            refused.emplace(std::vector<std::string>{c.refusedTable});
            ASSERT_TRUE(refused->Active());
        }
        // Declared outside the body so that the result of the last save can be checked after the
        // transaction has ended.
        bool third = false;
        const bool done = db.Transaction("test", [&] {
            const bool first = db.AddNVRRuleParam(Rule(1));
            const bool second = db.AddNVRPOSDisplay(Display());
            // Once a save has failed, the rest fail without running.
            third = db.AddNVRRuleParam(Rule(2));
            EXPECT_TRUE(first);
            EXPECT_EQ(second, c.refusedTable == nullptr);
            // Returned whatever the saves gave: in "second refused" the body still answers true,
            // and the transaction must fail because of the refused save alone.
            return c.bodyAnswer;
        });
        EXPECT_EQ(done, c.kept);
        EXPECT_EQ(third, c.refusedTable == nullptr);
        EXPECT_EQ(Count("RuleParam"), c.kept ? 2 : 0);
        EXPECT_EQ(Count("POSDisplay"), c.kept ? 1 : 0);
    }
    // Outside a transaction every save is its own again.
    EXPECT_TRUE(db.AddNVRRuleParam(Rule(3)));
    // The last case leaves RuleParam empty, so this one row can only be Rule(3).
    EXPECT_EQ(Count("RuleParam"), 1);
}

TEST_F(DbFixture, ATransactionInsideAnotherJoinsIt) {
    tavo::test::RefusedWrites refused({"POSDisplay"});
    ASSERT_TRUE(refused.Active());
    // Starts true, so the check below passes only if the inner transaction really ran and failed.
    bool inner = true;
    const bool outer = db.Transaction("outer", [&] {
        if (!db.AddNVRRuleParam(Rule(1)))
            return false;
        inner = db.Transaction("inner", [&] { return db.AddNVRPOSDisplay(Display()); });
        return true; // the inner failure fails the outer transaction all the same
    });
    EXPECT_FALSE(inner);
    EXPECT_FALSE(outer);
    // Rule(1) was taken before the inner transaction began, so a count of 0 shows that the inner
    // failure undid the outer save too.
    EXPECT_EQ(Count("RuleParam"), 0);
}

} // namespace
