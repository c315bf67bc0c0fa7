// Shared helpers of the POS tests and its window's: a temporary program folder with a fresh database, a
// recorder of delivered texts and a network serial server peer.
#pragma once

#include "db/database.h"
#include "pos/parse_pos_data.h"
#include "platform/win32/winsock.h"
#include "pos/pos_rule_table.h"
#include "platform/win32/test_drives.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A temporary program folder (TAVO_HOME, with its drive table) holding a fresh "sys.mdb" and "POS".
class PosHome {
public:
    PosHome() : home(folder.Path()) {
        std::filesystem::create_directories(home / "POS");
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
    }
    std::filesystem::path RuleFile(const std::string& name) const { return home / "POS" / (name + ".pos"); }

    win32::testing::TempProgramFolder folder;
    std::filesystem::path home;
    bool ready = false;
};

// Collects the texts of one callback slot; waits with generous bounds.
struct TextLog {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> texts;

    static int Callback(LONG, const BYTE* text, LONG length, void* user) {
        auto* self = static_cast<TextLog*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->texts.emplace_back(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
        self->changed.notify_all();
        return length;
    }
    bool WaitFor(size_t count, int seconds = 20) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(seconds), [&] { return texts.size() >= count; });
    }
    std::vector<std::string> Copy() {
        std::lock_guard<std::mutex> guard(lock);
        return texts;
    }
};

// A network serial server: listens on a loopback port and sends what the test gives it to the
// connection it accepted.
class SerialServerPeer {
public:
    explicit SerialServerPeer(int port = 0) { Listen(port); }
    ~SerialServerPeer() { Shut(); }
    void Listen(int wanted) {
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        BOOL one = TRUE;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr("127.0.0.1");
        a.sin_port = htons(static_cast<USHORT>(wanted));
        EXPECT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        listen(listener, 4);
        int size = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
    }
    // Waits up to 20 s for the source to connect.
    bool Accept() {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(listener, &set);
        timeval wait{20, 0};
        if (select(0, &set, nullptr, nullptr, &wait) != 1)
            return false;
        peer = accept(listener, nullptr, nullptr);
        return peer != INVALID_SOCKET;
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(send(peer, bytes.data(), static_cast<int>(bytes.size()), 0),
                  static_cast<int>(bytes.size()));
    }
    void Shut() {
        if (peer != INVALID_SOCKET)
            closesocket(peer);
        if (listener != INVALID_SOCKET)
            closesocket(listener);
        peer = listener = INVALID_SOCKET;
    }
    SOCKET listener = INVALID_SOCKET, peer = INVALID_SOCKET;
    int port = 0;
};

inline POS_RULE_ITEM Item(LONG type, const std::string& search, const std::string& replace = "") {
    return PosRuleItem(type, search.data(), static_cast<LONG>(search.size()), replace.data(),
                       static_cast<LONG>(replace.size()));
}

inline std::string Text(const POS_DATA_BUF& b) {
    return std::string(reinterpret_cast<const char*>(b.Text), static_cast<size_t>(b.Length));
}
