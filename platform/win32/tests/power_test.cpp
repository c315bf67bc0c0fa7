// Restart and power-off asked of the login manager over a private message bus that stands in for
// the system bus: the call it receives, its refusal, and no login manager at all.
#include "platform/win32/error.h"
#include "platform/win32/system.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A message bus of this test's own, named as the system bus for the calls under test. The message
// bus library reads the system bus's address once a process, so one bus serves every case (Get()).
class PrivateBus {
public:
    PrivateBus() {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM); // ends with the test program, even one killed
            dup2(out[1], 1);
            close(out[0]);
            execl("/usr/bin/dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char buffer[512]{};
        size_t got = 0;
        while (got < sizeof buffer - 1 && std::strchr(buffer, '\n') == nullptr) {
            const ssize_t n = read(out[0], buffer + got, sizeof buffer - 1 - got);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        close(out[0]);
        address_ = std::string(buffer, strcspn(buffer, "\n"));
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
        setenv("TAVO_ALLOW_REBOOT", "1", 1);
    }
    ~PrivateBus() {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        unsetenv("TAVO_ALLOW_REBOOT");
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    static PrivateBus& Get() {
        static PrivateBus bus;
        return bus;
    }
    bool Up() const { return !address_.empty(); }
    const std::string& Address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// The login manager on the private bus: answers one Reboot or PowerOff call with success or with
// an access-denied error, and records the call.
class FakeLoginManager {
public:
    FakeLoginManager(const std::string& address, bool accept) : accept_(accept) {
        DBusError error;
        dbus_error_init(&error);
        bus_ = dbus_connection_open_private(address.c_str(), &error);
        if (bus_ && dbus_bus_register(bus_, &error) &&
            dbus_bus_request_name(bus_, "org.freedesktop.login1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
            thread_ = std::thread([this] { Serve(); });
        dbus_error_free(&error);
    }
    ~FakeLoginManager() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (bus_) {
            dbus_connection_close(bus_);
            dbus_connection_unref(bus_);
        }
    }
    bool Up() const { return thread_.joinable(); }
    // The call received; asked once the caller's call has returned, so that a call that never
    // arrived ends the wait instead of hanging the test.
    std::string Call() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return call_;
    }

private:
    void Serve() {
        while (!stop_ && dbus_connection_read_write(bus_, 100)) {
            DBusMessage* m = dbus_connection_pop_message(bus_);
            if (!m)
                continue;
            if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL &&
                std::strcmp(dbus_message_get_interface(m), "org.freedesktop.login1.Manager") == 0) {
                dbus_bool_t interactive = TRUE;
                dbus_message_get_args(m, nullptr, DBUS_TYPE_BOOLEAN, &interactive, DBUS_TYPE_INVALID);
                call_ =
                    std::string(dbus_message_get_member(m)) + (interactive ? " interactive" : " unattended");
                DBusMessage* reply =
                    accept_
                        ? dbus_message_new_method_return(m)
                        : dbus_message_new_error(m, "org.freedesktop.DBus.Error.AccessDenied", "not allowed");
                dbus_connection_send(bus_, reply, nullptr);
                dbus_connection_flush(bus_);
                dbus_message_unref(reply);
                dbus_message_unref(m);
                return;
            }
            dbus_message_unref(m);
        }
    }
    bool accept_;
    DBusConnection* bus_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::string call_;
};

} // namespace

TEST(Power, RestartAndPowerOffAskTheLoginManager) {
    PrivateBus& bus = PrivateBus::Get();
    ASSERT_TRUE(bus.Up());
    struct Case {
        UINT flags;
        bool accept;
        BOOL result;
        DWORD error;
        const char* call;
    } cases[] = {
        {EWX_REBOOT | EWX_FORCE, true, TRUE, 0, "Reboot unattended"},
        {EWX_SHUTDOWN, true, TRUE, 0, "PowerOff unattended"},
        {EWX_REBOOT | EWX_FORCE, false, FALSE, ERROR_ACCESS_DENIED, "Reboot unattended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        FakeLoginManager manager(bus.Address(), c.accept);
        ASSERT_TRUE(manager.Up());
        SetLastError(0);
        EXPECT_EQ(ExitWindowsEx(c.flags, 0), c.result);
        if (!c.result)
            EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(manager.Call(), c.call);
    }
    // No login manager on the bus: refused, and said so.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("refused by the login manager"), std::string::npos);
}
