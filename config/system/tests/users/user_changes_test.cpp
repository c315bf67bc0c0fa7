// Changes of the user list: stored first, taken after, one at a time.
#include "config/system/user_manager.h"

#include "tests/support/temp_db.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace {

NvrUserRecord User(WORD id, const char* name, const char* password) {
    NvrUserRecord u;
    u.UserID = id;
    u.UserType = id == 0 ? 0 : 1;
    std::strcpy(u.cUserName, name);
    std::strcpy(u.cPassword, password);
    return u;
}

class UserChanges : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db_.Ready());
        users_.SetStore(tavo::test::DatabaseUserStore());
        ASSERT_EQ(users_.ReplaceUsers({User(0, "admin", "old")}), UserStatus::Ok);
    }

    std::vector<NvrUserRecord> Memory() {
        std::vector<NvrUserRecord> list;
        users_.GetUserList(list);
        return list;
    }
    std::vector<NvrUserRecord> Stored() {
        std::vector<NvrUserRecord> list;
        EXPECT_GE(g_NvrDatabase.GetNVRUserInfo(list), 0);
        return list;
    }

    tavo::test::TempDatabase db_;
    CUserManager users_;
};

// Each way of changing the list, refused by the database: memory and table keep the old list.
TEST_F(UserChanges, ARefusedWriteLeavesTheListAndASavedOneChangesIt) {
    const struct {
        const char* what;
        std::function<bool(CUserManager&)> change; // true: the manager says it took the change
    } kChanges[] = {
        {"replace",
         [](CUserManager& m) {
             return m.ReplaceUsers({User(0, "admin", "old"), User(1, "op", "pw")}) == UserStatus::Ok;
         }},
        {"edit",
         [](CUserManager& m) {
             return m.EditUsers([](std::vector<NvrUserRecord>& list) {
                 list.push_back(User(1, "op", "pw"));
                 return true;
             }) == UserStatus::Ok;
         }},
        {"password",
         [](CUserManager& m) { return m.ModifyPassword("admin", "old", "new", "new") == PASSWORD_CHANGED; }},
    };
    for (const auto& c : kChanges) {
        ASSERT_EQ(users_.ReplaceUsers({User(0, "admin", "old")}), UserStatus::Ok);
        {
            tavo::test::RefusedWrites refused({"NVRUser"});
            ASSERT_TRUE(refused.Active());
            EXPECT_FALSE(c.change(users_)) << c.what;
            for (const auto& list : {Memory(), Stored()}) {
                ASSERT_EQ(list.size(), 1u) << c.what;
                EXPECT_STREQ(list[0].cPassword, "old") << c.what;
            }
        }
        EXPECT_TRUE(c.change(users_)) << c.what;
        const auto memory = Memory(), stored = Stored();
        ASSERT_EQ(memory.size(), stored.size()) << c.what;
        EXPECT_EQ(std::memcmp(memory.data(), stored.data(), memory.size() * sizeof memory[0]), 0) << c.what;
        EXPECT_TRUE(memory.size() == 2 || std::strcmp(memory[0].cPassword, "new") == 0) << c.what;
    }
    // An edit that takes nothing back stores nothing; a manager without a store takes nothing.
    EXPECT_EQ(users_.EditUsers([](std::vector<NvrUserRecord>&) { return false; }), UserStatus::Unchanged);
    CUserManager unstored;
    EXPECT_EQ(unstored.ReplaceUsers({User(0, "admin", "x")}), UserStatus::SaveFailed);
    EXPECT_EQ(unstored.GetUserCount(), 0);
}

// Two writers adding users and a reader at once (run under ThreadSanitizer): no change is lost,
// and the reader always sees a list some writer stored.
TEST_F(UserChanges, ConcurrentWritersLoseNoChange) {
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            int type = -1;
            EXPECT_EQ(users_.CheckLogin("admin", "old", &type), 0);
            EXPECT_GE(users_.GetUserCount(), 1);
        }
    });
    auto writer = [&](WORD first) {
        for (WORD id = first; id < first + 5; ++id) {
            const std::string name = "user" + std::to_string(id);
            EXPECT_EQ(users_.EditUsers([&](std::vector<NvrUserRecord>& list) {
                list.push_back(User(id, name.c_str(), "pw"));
                return true;
            }),
                      UserStatus::Ok);
        }
    };
    std::thread a(writer, 1), b(writer, 6);
    a.join();
    b.join();
    stop = true;
    reader.join();
    EXPECT_EQ(users_.GetUserCount(), 11);
    EXPECT_EQ(Stored().size(), 11u);
}

} // namespace
