// The control host's configuration windows against stand-in window programs (shell scripts) that
// record what they were given and answer as the window's program does.
#include "farconf_window.h"

#include "tests/support/program_folder.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ctlhost {
namespace {

class FarconfWindowsTest : public ::testing::Test {
protected:
    // A window program whose body runs after it saved its input line, arguments and environment and
    // counted its start.
    std::string Program(const std::string& name, const std::string& body) {
        const std::string path = folder / name;
        std::ofstream out(path);
        out << "#!/bin/sh\nread -r password\nprintf '%s' \"$password\" > '" << folder / "password"
            << "'\nprintf '%s\\n' \"$@\" > '" << folder / "args"
            << "'\nenv > '" << folder / "env"
            << "'\necho run >> '" << folder / "runs"
            << "'\n"
            << body << "\n";
        out.close();
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::string Read(const std::string& name) {
        std::ifstream in(folder / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    int Runs() {
        const std::string runs = Read("runs");
        return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
    }

    tavo::test::TempFolder folder{"ctrlhost-farconf"};
    ctl::FarconfLogin login{"127.0.0.9", 8000, "admin", "se cret", true};
};

TEST_F(FarconfWindowsTest, OpensWithTheAccountOnItsInputOnly) {
    ::setenv("FARCONF_PASSWORD", "not-this", 1);
    const int hostFile = ::open("/dev/null", O_RDONLY); // a file of the host's, open across the start
    {
        const std::string held = "[ -e /proc/$$/fd/" + std::to_string(hostFile) + " ] && echo held > '" +
                                 (folder / "held") + "'\n";
        FarconfWindows windows(
            Program("open", held + "echo 'farconf-host: window open: Remote Config'\nexec sleep 60"), 6000);
        EXPECT_EQ(windows.Open(login), 0);
        EXPECT_EQ(Read("password"), "se cret");
        EXPECT_EQ(Read("args"),
                  "--server\n127.0.0.9\n--port\n8000\n--user\nadmin\n--config-port\n6000\n--language\nenu\n");
        const std::string env = Read("env");
        EXPECT_EQ(env.find("se cret"), std::string::npos);
        EXPECT_EQ(env.find("FARCONF_PASSWORD"), std::string::npos);
        EXPECT_EQ(env.find("TAVO_HOME="), std::string::npos);
        EXPECT_EQ(Read("held"), "") << "the window's program holds a file of the host's";
        // The same station and account: the open window serves; another account gets its own.
        EXPECT_EQ(windows.Open(login), 0);
        EXPECT_EQ(Runs(), 1);
        login.user = "operator";
        login.english = false;
        EXPECT_EQ(windows.Open(login), 0);
        EXPECT_EQ(Runs(), 2);
        EXPECT_EQ(Read("args"), "--server\n127.0.0.9\n--port\n8000\n--user\noperator\n--config-port\n6000\n");
    } // the host ends the windows it started
    ::unsetenv("FARCONF_PASSWORD");
    ::close(hostFile);
}

TEST_F(FarconfWindowsTest, FailuresCarryTheirError) {
    const struct {
        const char* what;
        const char* body;
        int error;
    } cases[] = {
        {"login refused",
         "echo 'farconf-host: login to 127.0.0.9:8000 refused or failed (error 1)' >&2\nexit 1", 1},
        {"closed at once", "echo 'farconf-host: logged in'\nexit 1", 7},
        {"never shows", "exec sleep 60", 10},
    };
    for (const auto& c : cases) {
        FarconfWindows windows(Program("case", c.body), 65535, 1);
        EXPECT_EQ(windows.Open(login), c.error) << c.what;
    }
    FarconfWindows missing((folder / "nothing-here"), 65535);
    EXPECT_EQ(missing.Open(login), 23);
    FarconfWindows windows(Program("open", "echo 'farconf-host: window open: X'"), 65535);
    login.password = "two\nlines";
    EXPECT_EQ(windows.Open(login), 17);
}

// A refusal is answered as soon as the program tells it, while its box waits for the user; it is no
// window of the station, so the next call starts the program again.
TEST_F(FarconfWindowsTest, ARefusalIsAnsweredWhileItsBoxStays) {
    FarconfWindows windows(
        Program("refused", "echo 'farconf-host: the user has no right to configure the station remotely. "
                           "(error 4)' >&2\nexec sleep 60"),
        65535);
    EXPECT_EQ(windows.Open(login), 4);
    EXPECT_EQ(windows.Open(login), 4);
    EXPECT_EQ(Runs(), 2);
}

TEST_F(FarconfWindowsTest, AClosedWindowIsForgotten) {
    FarconfWindows windows(Program("open", "echo 'farconf-host: window open: Remote Config'"), 65535);
    ASSERT_EQ(windows.Open(login), 0);
    // Once its program ended the next call starts a new window.
    EXPECT_TRUE(tavo::test::WaitFor([&] {
        if (windows.Open(login) != 0)
            return false;
        return Runs() == 2;
    }));
}

} // namespace
} // namespace ctlhost
