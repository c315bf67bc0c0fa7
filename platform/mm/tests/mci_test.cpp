/*
 * Drives the MCI command strings and PlaySound through their public calls, with real WAV files and
 * SDL's dummy audio driver, so no sound hardware is needed. The fixture gives each test its own
 * folder holding one 300 ms sound, and removes the folder afterwards. Tests open a file under an
 * alias, send commands to that alias and read the state back as text through Status. Several
 * checks depend on real time passing, so the sound lengths and the waits belong together and must
 * be changed together.
 */
#include "platform/mm/mmsystem.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A silent 16-bit mono WAV file of the given length at 8000 samples per second.
void WriteWav(const std::string& path, int milliseconds) {
    // Two bytes per sample: 300 ms give 8000 * 2 * 300 / 1000 = 4800 bytes.
    const uint32_t rate = 8000, bytes = rate * 2 * uint32_t(milliseconds) / 1000;
    // Shifting the bytes out lowest first writes the little-endian numbers WAV needs, whatever the
    // host's byte order.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // The 36 counts what follows the size field apart from the samples: 4 bytes for WAVE, 24 for
    // the format chunk and 8 for the header of the data chunk.
    std::string file = "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
                       u32(rate * 2) + u16(2) + u16(16) + "data" + u32(bytes) + std::string(bytes, '\0');
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the function returns.
    std::ofstream(path, std::ios::binary) << file;
}

// Folds the answer and a failure into one string, so a test can compare either with a single
// EXPECT_EQ. A call that succeeds without writing an answer shows up as "unset".
std::string Status(const std::string& name, const char* item) {
    char answer[80] = "unset";
    const MCIERROR error =
        mciSendString(("status " + name + " " + item).c_str(), answer, sizeof answer, nullptr);
    return error == 0 ? answer : "error " + std::to_string(error);
}

using tavo::test::WaitFor;

class Mci : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, and replaces any driver already set in the
    // environment.
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void SetUp() override {
        // Process id and test name keep parallel runs and separate tests out of each other's
        // files.
        folder_ = "/tmp/mci_test_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::system(("mkdir -p '" + folder_ + "'").c_str());
        // The blank in the name is deliberate: it forces the commands to quote the path, and one
        // of the refused commands relies on it.
        short_ = folder_ + "/short sound.wav";
        WriteWav(short_, 300);
    }
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
    std::string folder_, short_;
};

} // namespace

// A sound plays to its end: the position climbs to the length and the mode falls back to stopped.
TEST_F(Mci, SoundPlaysToItsEnd) {
    ASSERT_EQ(
        mciSendString(("open \"" + short_ + "\" type \"waveaudio\" alias Bell").c_str(), nullptr, 0, nullptr),
        0u);
    // Opened as Bell but asked for as BELL and bell: the case of an alias does not matter. Lengths
    // and positions are in milliseconds.
    EXPECT_EQ(Status("BELL", "length"), "300");
    EXPECT_EQ(Status("bell", "Position"), "0");
    EXPECT_EQ(Status("bell", "mode"), "stopped");
    ASSERT_EQ(mciSendString("play Bell", nullptr, 0, nullptr), 0u);
    EXPECT_TRUE(WaitFor([] { return Status("Bell", "position") == "300"; }));
    // No stop was sent yet, so the sound itself must have left the playing mode. The stop below
    // must succeed all the same.
    EXPECT_EQ(Status("Bell", "mode"), "stopped");
    EXPECT_EQ(mciSendString("stop Bell", nullptr, 0, nullptr), 0u);
    EXPECT_EQ(mciSendString("close Bell", nullptr, 0, nullptr), 0u);
    // Closing frees the alias, so the name is unknown again.
    EXPECT_EQ(Status("Bell", "length"), "error " + std::to_string(MCIERR_INVALID_DEVICE_NAME));
}

// A repeating sound keeps playing past its length until stopped; stop keeps the position.
TEST_F(Mci, RepeatPlaysUntilStopped) {
    ASSERT_EQ(mciSendString(("open \"" + short_ + "\" alias loop").c_str(), nullptr, 0, nullptr), 0u);
    ASSERT_EQ(mciSendString("play loop repeat", nullptr, 0, nullptr), 0u);
    // 700 ms is two passes of 300 ms and part of a third, so a sound that did not repeat would
    // have stopped by now.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(Status("loop", "mode"), "playing");
    // The position counts within the current pass and does not add up over the repeats.
    EXPECT_LT(std::stoi(Status("loop", "position")), 300);
    ASSERT_EQ(mciSendString("stop loop", nullptr, 0, nullptr), 0u);
    EXPECT_EQ(Status("loop", "mode"), "stopped");
    const std::string at = Status("loop", "position");
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Status("loop", "position"), at);
    EXPECT_EQ(mciSendString("close loop", nullptr, 0, nullptr), 0u);
}

// Two names play side by side; closing one leaves the other playing.
TEST_F(Mci, EachAliasIsItsOwnSound) {
    const std::string other = folder_ + "/other.wav";
    // Five seconds, so that this sound is still playing when its mode is checked after the other
    // is closed.
    WriteWav(other, 5000);
    ASSERT_EQ(mciSendString(("open \"" + short_ + "\" alias a").c_str(), nullptr, 0, nullptr), 0u);
    // This path has no blank, so it also shows that a name may go without quotes.
    ASSERT_EQ(mciSendString(("open " + other + " alias b").c_str(), nullptr, 0, nullptr), 0u);
    // Differs from b only in case, and so counts as a duplicate.
    EXPECT_EQ(mciSendString(("open " + other + " alias B").c_str(), nullptr, 0, nullptr),
              MCIERR_DUPLICATE_ALIAS);
    ASSERT_EQ(mciSendString("play a repeat", nullptr, 0, nullptr), 0u);
    ASSERT_EQ(mciSendString("play b", nullptr, 0, nullptr), 0u);
    EXPECT_EQ(mciSendString("close a", nullptr, 0, nullptr), 0u);
    EXPECT_EQ(Status("b", "mode"), "playing");
    EXPECT_EQ(Status("b", "length"), "5000");
    EXPECT_EQ(mciSendString("close b", nullptr, 0, nullptr), 0u);
}

// Commands the parser refuses. A file name carrying quotes cannot add a second alias or type, and no
// word of a command reaches a shell.
TEST_F(Mci, MalformedAndInjectedCommandsAreRefused) {
    // The file would appear only if a touch inside one of the names below were run by a shell.
    const std::string marker = folder_ + "/marker";
    const struct {
        std::string command;
        MCIERROR error;
    } cases[] = {
        {"", MCIERR_UNRECOGNIZED_COMMAND},
        {"rewind x", MCIERR_UNRECOGNIZED_COMMAND},
        {"open \"" + short_, MCIERR_NO_CLOSING_QUOTE},
        {"open " + short_ + " alias x", MCIERR_UNRECOGNIZED_KEYWORD}, // unquoted name with a blank
        {"open \"" + short_ + "\" alias", MCIERR_MISSING_PARAMETER},
        {"open \"" + short_ + "\" wait alias x", MCIERR_UNRECOGNIZED_KEYWORD},
        {"open \"" + short_ + "\" alias other type \"waveaudio\" alias x", MCIERR_DUPLICATE_FLAGS},
        {"open \"x\" type \"waveaudio\" alias \"EVIL\" type \"waveaudio\" alias x", MCIERR_DUPLICATE_FLAGS},
        {"open \"" + folder_ + "/none.wav; touch " + marker + "\" alias x", MCIERR_FILE_NOT_FOUND},
        {"open \"$(touch " + marker + ")\" alias x", MCIERR_FILE_NOT_FOUND},
        {"open \"" + folder_ + "\" alias x", MCIERR_INVALID_FILE},
        {"play nobody", MCIERR_INVALID_DEVICE_NAME},
        {"status", MCIERR_MISSING_PARAMETER},
    };
    // Each command must give its exact error code, not just fail; the trace names the command that
    // did not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(mciSendString(c.command.c_str(), nullptr, 0, nullptr), c.error);
    }
    EXPECT_NE(access(marker.c_str(), F_OK), 0);

    // The alias x is still free, because no refused command above may leave a sound open under it.
    ASSERT_EQ(mciSendString(("open \"" + short_ + "\" alias x").c_str(), nullptr, 0, nullptr), 0u);
    // The length "300" needs four bytes with its terminator, one more than this holds.
    char small[3];
    EXPECT_EQ(mciSendString("status x length", small, sizeof small, nullptr), MCIERR_PARAM_OVERFLOW);
    EXPECT_EQ(mciSendString("status x volume", small, sizeof small, nullptr), MCIERR_UNRECOGNIZED_KEYWORD);
    EXPECT_EQ(mciSendString("play x twice", nullptr, 0, nullptr), MCIERR_UNRECOGNIZED_KEYWORD);
    EXPECT_EQ(mciSendString("close x", nullptr, 0, nullptr), 0u);
}

// PlaySound plays a file to its end when synchronous; an asynchronous sound is ended by the next call.
TEST_F(Mci, PlaySoundFilesSynchronouslyAndAsynchronously) {
    const std::string tiny = folder_ + "/click.wav";
    WriteWav(tiny, 60);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(PlaySound(tiny.c_str(), nullptr, SND_FILENAME | SND_SYNC | SND_NODEFAULT));
    // Slightly under the 60 ms of the file, to leave room for timing differences.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms); // it waited for the sound
    EXPECT_TRUE(PlaySound(short_.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT));
    EXPECT_TRUE(PlaySound(nullptr, nullptr, 0)); // ends it
    EXPECT_FALSE(PlaySound((folder_ + "/missing.wav").c_str(), nullptr, SND_FILENAME | SND_ASYNC));
    const std::string junk = folder_ + "/junk.wav";
    // The file exists but holds no WAV data, which tests a different failure from the missing file
    // above.
    std::ofstream(junk) << "not a wave";
    EXPECT_FALSE(PlaySound(junk.c_str(), nullptr, SND_FILENAME | SND_ASYNC));
    EXPECT_FALSE(PlaySound("NOSUCHSOUND", nullptr, SND_RESOURCE | SND_ASYNC));
}
