/*
 * Checks the test helpers themselves, since a helper that silently did nothing would let other
 * tests pass for the wrong reason. The waits are tried with conditions that come true and with
 * ones that never do. The failure helpers are tried inside a scope, where writes must fail, and
 * again after it, where the same writes must succeed.
 */
#include "tests/support/failing_fs.h"
#include "tests/support/mfc_pump.h"
#include "tests/support/ports.h"
#include "tests/support/program_folder.h"
#include "tests/support/pump.h"
#include "tests/support/temp_db.h"

#include "db/pool.h"
#include "platform/gui/user.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(Waits, WaitForSeesAnotherThreadAndGivesUpAtTheLimit) {
    std::atomic<bool> flag{false};
    std::thread setter([&] { flag = true; });
    EXPECT_TRUE(tavo::test::WaitFor([&] { return flag.load(); }));
    // Joined before flag goes out of scope, as the thread writes to it by reference.
    setter.join();
    EXPECT_FALSE(tavo::test::WaitFor([] { return false; }, 20ms));
}

TEST(Waits, PumpUntilDispatchesTheThreadsMessages) {
    // Static because the timer callback is a plain function pointer and cannot capture; it is set
    // to 0 again for repeated runs in one process.
    static int timerCalls = 0;
    timerCalls = 0;
    const UINT_PTR id = ::SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR, DWORD) { ++timerCalls; });
    ASSERT_NE(id, 0u);
    // Without a window the timer's message goes to the thread's queue, so the callback runs only
    // if the pump dispatches it.
    EXPECT_TRUE(tavo::test::PumpUntil([] { return timerCalls >= 2; }));
    ::KillTimer(nullptr, id);
}

// A window that keeps the posted messages its PreTranslateMessage takes and those it is sent.
class CSievingWnd : public CWnd {
public:
    std::vector<UINT> taken, handled;

protected:
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message != WM_APP + 1)
            return FALSE;
        taken.push_back(msg->message);
        // TRUE means the message is used up, so it must not show in handled.
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message >= WM_APP) {
            handled.push_back(message);
            // Counts down through wParam: a message posted with 2 posts 1, which posts 0, so three
            // are handled in all.
            if (message == WM_APP + 2 && wParam > 0) // handling posts the next step
                PostMessage(WM_APP + 2, wParam - 1);
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(Waits, TheClassLibraryPumpRoutesThroughPreTranslateMessage) {
    CSievingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "sieve", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    wnd.PostMessage(WM_APP + 1);
    wnd.PostMessage(WM_APP + 2, 2);
    // One call has to drain the messages posted during handling as well, or handled would hold
    // fewer than three.
    tavo::test::mfc::Pump();
    EXPECT_EQ(wnd.taken, std::vector<UINT>{WM_APP + 1});
    EXPECT_EQ(wnd.handled, (std::vector<UINT>{WM_APP + 2, WM_APP + 2, WM_APP + 2}));

    // Cleared so that the condition below can only be met by the new message.
    wnd.handled.clear();
    wnd.PostMessage(WM_APP + 2, 0);
    EXPECT_TRUE(tavo::test::mfc::PumpUntil([&] { return !wnd.handled.empty(); }));
    EXPECT_FALSE(tavo::test::mfc::PumpUntil([] { return false; }, 20ms));
    wnd.DestroyWindow();
}

TEST(Ports, AFreePortCanBeBound) {
    const int port = tavo::test::FreePort();
    ASSERT_GT(port, 0);
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    // Binds on the loopback address, with the port converted to network byte order.
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
    ::close(s);
}

// Writes `bytes` bytes and flushes; false when the file system refused some of them.
bool WriteBytes(const std::string& path, size_t bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const std::string data(bytes, 'x');
    const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // Small writes stay in the stdio buffer, so fwrite can report success and the refusal only
    // shows at the flush.
    const bool flushed = std::fflush(f) == 0;
    // fclose stands first so that the file is closed even when an earlier step failed.
    return std::fclose(f) == 0 && written && flushed;
}

TEST(FailingFileSystem, SizeLimitReadOnlyFolderAndFullDiskRefuseWrites) {
    tavo::test::TempFolder folder("support");
    {
        tavo::test::FileSizeLimit limit(4096);
        EXPECT_TRUE(WriteBytes(folder / "small", 1000));
        // 10000 bytes pass the limit of 4096, while the 1000 above stay below it.
        EXPECT_FALSE(WriteBytes(folder / "large", 10000));
    }
    EXPECT_TRUE(WriteBytes(folder / "large", 10000)); // the limit ended with its object

    {
        tavo::test::FullDiskFile full(folder / "full");
        ASSERT_TRUE(full.Active());
        // Cleared so that the ENOSPC checked below comes from this write.
        errno = 0;
        EXPECT_FALSE(WriteBytes(folder / "full", 100));
        EXPECT_EQ(errno, ENOSPC);
    }
    // The link is gone, so the same name now becomes an ordinary file.
    EXPECT_TRUE(WriteBytes(folder / "full", 100));

    std::filesystem::create_directories(folder.path() / "ro");
    {
        tavo::test::ReadOnlyFolder readOnly((folder.path() / "ro").string());
        // Checked only where the folder could really be made read-only, which depends on the
        // user's rights and the file system.
        if (readOnly.Active())
            EXPECT_FALSE(WriteBytes(folder / "ro/file", 10));
    }
    // Succeeds only if the destructor restored the folder's permissions.
    EXPECT_TRUE(WriteBytes(folder / "ro/file", 10));
}

TEST(FailingDatabase, RefusedWritesFailInTheDatabaseUntilTheyEnd) {
    tavo::test::TempDatabase db;
    ASSERT_TRUE(db.Ready());
    DbPoolEntry* entry = DbPool::Acquire();
    ASSERT_NE(entry, nullptr);
    // Accepts a table that can be queried as well as one just created.
    ASSERT_TRUE(entry->connection->Execute("CREATE TABLE probe (x INTEGER)") == 0 ||
                entry->connection->Query("SELECT * FROM probe", 0));
    // Handed back before RefusedWrites, which takes connections from the pool itself.
    DbPool::Release(entry);
    {
        tavo::test::RefusedWrites refused({"probe"});
        ASSERT_TRUE(refused.Active());
        entry = DbPool::Acquire();
        // Execute gives 0 for the refused insert; the same statement gives 1, for one row, once
        // the triggers are dropped.
        EXPECT_EQ(entry->connection->Execute("INSERT INTO probe VALUES (1)"), 0);
        DbPool::Release(entry);
    }
    entry = DbPool::Acquire();
    EXPECT_EQ(entry->connection->Execute("INSERT INTO probe VALUES (1)"), 1);
    DbPool::Release(entry);
}

} // namespace
