// A web server on its own thread over a temporary web root, and a raw HTTP client.
#pragma once

#include "netsvc/Http/webs.h"
#include "tests/support/pump.h"
#include "webs_internal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace webtest {

// Runs the web server on a background thread over a temporary directory and talks to it through
// loopback sockets, so tests see the raw bytes of each answer. Start sets the clock, sessions and
// settings before the thread begins, then waits for the port; Stop signals the event and joins
// before it checks what the thread left. The clock is atomic because a test moves it while the
// server's thread may read it.
inline std::atomic<time_t> g_fakeNow{0};
inline time_t FakeNow() {
    return g_fakeNow.load();
}

// Accounts, each with the password "secret": "demo" (an operator), "boss" (the administrator) and
// "op1", "op2", ... (operators).
class DemoLogin : public webs::LoginChecker {
public:
    webs::LoginResult CheckLogin(const std::string& name, const std::string& password,
                                 const std::string& peer, webs::LoginAccount* account) override {
        // Recorded before any decision, so refused logins leave their peer here too.
        lastPeer = peer;
        if (name == "later")
            return webs::LoginResult::TryLater;
        webs::LoginAccount who;
        // A name that matches no branch keeps the default id, which the check below refuses when
        // negative. Operators count from 100, clear of 0 and 1: "op5" becomes 105.
        if (name == "demo")
            who.id = 1;
        else if (name == "boss")
            who = {0, true};
        else if (name.rfind("op", 0) == 0 && name.size() > 2)
            who.id = 100 + std::atoi(name.c_str() + 2);
        if (who.id < 0 || password != "secret")
            return webs::LoginResult::Refused;
        if (account)
            *account = who;
        return webs::LoginResult::Accepted;
    }
    std::string lastPeer;
};

class Server : public ::testing::Test {
protected:
    void SetUp() override { Start(webs::Settings{}); }
    void TearDown() override { Stop(); }

    void Start(webs::Settings settings) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavo-web-XXXXXX").string();
        // mkdtemp fills in the X's in place, so base_ can only be copied afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        root_ = base_ + "/Web Server";
        std::filesystem::create_directory(root_);
        g_fakeNow = 1'800'000'000;
        webs::SetClock(FakeNow);
        webs::SessionsReset();
        // The server gets a pointer to a fixture member, whatever login the caller's settings
        // held; Stop joins the thread before that member dies.
        settings.login = &login_;
        webs::SetSettings(settings);
        // Counted before the thread starts, so Stop can compare against it.
        blocksBefore_ = webs::bstats().inUse;
        // Manual reset: once set, the event stays set, even if the server is not waiting on it at
        // that moment.
        stop_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        thread_ =
            std::thread([this] { result_ = webs::WebServerMain(0, root_.c_str(), "index.asp", stop_); });
        tavo::test::WaitFor([] { return webs::ListeningPort() != 0; }); // checked below
        port_ = webs::ListeningPort();
        ASSERT_GT(port_, 0);
    }

    void Stop() {
        // Not joinable when Start failed early or a test already called Stop, so a second call is
        // harmless.
        if (thread_.joinable()) {
            SetEvent(stop_);
            // result_ is written by the thread and may only be read after this join.
            thread_.join();
            CloseHandle(stop_);
            EXPECT_EQ(result_, 0);
            // Every block the server took from its pool (requests, variables, rings) went back.
            EXPECT_EQ(webs::bstats().inUse, blocksBefore_);
        }
        webs::SetClock(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }

    void Put(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(root_ + "/" + name).parent_path());
        std::ofstream(root_ + "/" + name, std::ios::binary) << text;
    }

public:
    static int ConnectTo(int port) {
        const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(USHORT(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const DWORD ms = 20000;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return int(fd);
    }
    static void Send(int fd, const std::string& data) {
        EXPECT_EQ(::send(SOCKET(fd), data.data(), int(data.size()), 0), int(data.size()));
    }
    static void Close(int fd) { closesocket(SOCKET(fd)); }

protected:
    int Connect() const { return ConnectTo(port_); }
    // Everything until the server closes (or 20 s pass).
    static std::string ReadAll(int fd) {
        std::string out;
        char buffer[65536];
        for (;;) {
            // Zero means the server closed; a negative value is an error or the timeout, and what
            // came so far is still returned.
            const int n = ::recv(SOCKET(fd), buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            out.append(buffer, size_t(n));
        }
        return out;
    }
    std::string Request(const std::string& raw) const {
        const int fd = Connect();
        Send(fd, raw);
        std::string answer = ReadAll(fd);
        Close(fd);
        return answer;
    }
    std::string Get(const std::string& url, const std::string& headers = "") const {
        // Each line in `headers` must bring its own "\r\n", since the blank line follows directly.
        return Request("GET " + url + " HTTP/1.1\r\nHost: station\r\n" + headers + "\r\n");
    }
    static std::string Body(const std::string& answer) {
        const size_t end = answer.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : answer.substr(end + 4);
    }
    static std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }
    static std::string Cookie(const std::string& answer) {
        const size_t at = answer.find("Set-Cookie: ");
        if (at == std::string::npos) {
            return {};
        }
        // For "Set-Cookie: a=1; path=/" at 0, `end` is 15 and the 3 characters from 12 give "a=1".
        const size_t end = answer.find(';', at);
        return answer.substr(at + 12, end - at - 12);
    }

    std::string base_, root_;
    DemoLogin login_;
    HANDLE stop_ = nullptr;
    std::thread thread_;
    int result_ = -1;
    int port_ = 0;
    int blocksBefore_ = 0;
};

} // namespace webtest
