// Shared helpers of the POS tests: a temporary program folder with a fresh database, and a
// recorder of delivered texts.
#pragma once

#include "db/database.h"
#include "pos/parse_pos_data.h"
#include "pos/pos_rule_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Gives a test its own program folder and collects the texts that callbacks deliver. PosHome
// points TAVO_HOME at the new folder before it creates and opens the database there, then empties
// the global rule table; ready stays false if either database step fails. Its destructor resets
// the table and shuts the pool down before it deletes the folder beneath them. TextLog shares one
// mutex between the callback and the waiting test, so the two may run on different threads.
class PosHome {
public:
    PosHome() {
        home = std::filesystem::temp_directory_path() /
               ("pos_test_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder left by an earlier run is removed first.
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home / "POS");
        setenv("TAVO_HOME", home.c_str(), 1);
        std::string error;
        if (!CreateDatabase((home / "sys.mdb").string(), DbPassword(), &error)) {
            ADD_FAILURE() << error;
            return;
        }
        ready = DbPool::Open() == 1;
        g_PosRuleTable.Reset();
    }
    ~PosHome() {
        g_PosRuleTable.Reset();
        DbPool::Shutdown();
        std::filesystem::remove_all(home);
    }
    std::filesystem::path RuleFile(const std::string& name) const { return home / "POS" / (name + ".pos"); }

    std::filesystem::path home;
    bool ready = false;
};

// Collects the texts of one callback slot; waits with generous bounds.
struct TextLog {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> texts;

    // Static, so it fits a plain function slot; user must point to a TextLog that outlives the
    // registration.
    static int Callback(LONG, const BYTE* text, LONG length, void* user) {
        auto* self = static_cast<TextLog*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->texts.emplace_back(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
        self->changed.notify_all();
        return length;
    }
    // The count is tested under the lock before sleeping, so texts that came earlier count too;
    // false means the time ran out.
    bool WaitFor(size_t count, int seconds = 20) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(seconds), [&] { return texts.size() >= count; });
    }
    std::vector<std::string> Copy() {
        std::lock_guard<std::mutex> guard(lock);
        return texts;
    }
};

inline POS_RULE_ITEM Item(LONG type, const std::string& search, const std::string& replace = "") {
    return PosRuleItem(type, search.data(), static_cast<LONG>(search.size()), replace.data(),
                       static_cast<LONG>(replace.size()));
}

inline std::string Text(const POS_DATA_BUF& b) {
    return std::string(reinterpret_cast<const char*>(b.Text), static_cast<size_t>(b.Length));
}
