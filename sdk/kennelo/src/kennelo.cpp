// Watchdog boards: the Linux watchdog device (fed by writing to it, disarmed by the magic close "V"
// before closing) and a board that only keeps its state.
#include "sdk/kennelo/kennelo.h"
#include "sdk/kennelo/board.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <linux/watchdog.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kennelo {
namespace {

// Open returns the board to WATCHDOG_FED from whatever status it has, while opens, feeds and
// lastCode carry on from one opening to the next.
class StateBoard : public Board {
public:
    bool Open(int seconds) override {
        state_.status = WATCHDOG_FED;
        state_.timeoutSeconds = seconds;
        ++state_.opens;
        return true;
    }
    int Status() override { return state_.status; }
    bool Heartbeat(int code) override {
        if (state_.status != WATCHDOG_FED)
            return false;
        switch (code) {
        case HEARTBEAT_FEED:
            ++state_.feeds;
            break;
        case HEARTBEAT_RESTART:
            state_.status = WATCHDOG_RESTARTING;
            break;
        case HEARTBEAT_EXIT:
            state_.status = WATCHDOG_ENDED;
            break;
        default:
            // A refused code returns before lastCode is set, so it leaves no trace in the state.
            return false;
        }
        state_.lastCode = code;
        return true;
    }
    BoardState state_;
};

// Owns the descriptor: fd_ is -1 while the device is not held, and the methods that close it set
// it back to -1 so that it is not closed twice.
class DeviceBoard : public Board {
public:
    explicit DeviceBoard(std::string path) : path_(std::move(path)) {}
    ~DeviceBoard() override {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Open(int seconds) override {
        if (fd_ < 0)
            fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0)
            return false;
        int timeout = seconds;
        // A device that is no watchdog (a pipe in tests) takes no time-out; it is fed all the same.
        if (ioctl(fd_, WDIOC_SETTIMEOUT, &timeout) != 0 && errno != ENOTTY) {
            close(fd_);
            fd_ = -1;
            return false;
        }
        // Set before feeding: if Feed fails it drops the descriptor, and Status then answers
        // WATCHDOG_NOT_OPEN in spite of this value.
        status_ = WATCHDOG_FED;
        return Feed();
    }
    int Status() override { return fd_ < 0 && status_ == WATCHDOG_FED ? WATCHDOG_NOT_OPEN : status_; }
    bool Heartbeat(int code) override {
        if (fd_ < 0 || status_ != WATCHDOG_FED)
            return false;
        switch (code) {
        case HEARTBEAT_FEED:
            return Feed();
        case HEARTBEAT_RESTART:
            // Closed without the magic character the board keeps counting and restarts the PC.
            close(fd_);
            fd_ = -1;
            status_ = WATCHDOG_RESTARTING;
            return true;
        case HEARTBEAT_EXIT: {
            // The descriptor is closed and the status becomes WATCHDOG_ENDED even if this write
            // fails; only the return value tells.
            const bool disarmed = write(fd_, "V", 1) == 1;
            close(fd_);
            fd_ = -1;
            status_ = WATCHDOG_ENDED;
            return disarmed;
        }
        default:
            return false;
        }
    }

private:
    // Needs an open descriptor. A failed write closes it, so later heartbeats are refused until
    // Open opens the path again.
    bool Feed() {
        if (write(fd_, "k", 1) == 1)
            return true;
        close(fd_);
        fd_ = -1;
        return false;
    }
    std::string path_;
    int fd_ = -1;
    int status_ = WATCHDOG_NOT_OPEN;
};

// Guards the pointers below and stays held while the board's method runs. A board must not call
// State, SetBoard or the watchdog functions from its methods, because the mutex is not recursive.
std::mutex g_lock;
Board* g_override = nullptr;
std::unique_ptr<Board> g_board;
StateBoard* g_stateBoard = nullptr;

// The caller holds g_lock. The setting is read only when a default board has to be made, so a
// later change of it counts only after SetBoard(nullptr).
Board& CurrentLocked() {
    if (g_override != nullptr)
        return *g_override;
    if (!g_board) {
        const char* device = std::getenv("TAVO_WATCHDOG_DEVICE");
        if (device != nullptr && *device != '\0') {
            g_board = std::make_unique<DeviceBoard>(device);
        } else {
            auto board = std::make_unique<StateBoard>();
            g_stateBoard = board.get();
            g_board = std::move(board);
        }
    }
    return *g_board;
}

} // namespace

BoardState State() {
    std::lock_guard<std::mutex> guard(g_lock);
    CurrentLocked();
    // With a device board this is a fresh BoardState, whatever the device's real status.
    return g_stateBoard != nullptr ? g_stateBoard->state_ : BoardState{};
}

void SetBoard(Board* board) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_override = board;
    if (board == nullptr) {
        // Points into g_board, so it must be cleared together with it.
        g_stateBoard = nullptr;
        g_board.reset();
    }
}

} // namespace kennelo

BOOL OpenWatchDog(int seconds) {
    // Checked first, so 0 or less neither makes a board nor reaches one.
    if (seconds < 1)
        return FALSE;
    std::lock_guard<std::mutex> guard(kennelo::g_lock);
    return kennelo::CurrentLocked().Open(seconds) ? TRUE : FALSE;
}

int GetWatchdogStatus() {
    std::lock_guard<std::mutex> guard(kennelo::g_lock);
    return kennelo::CurrentLocked().Status();
}

BOOL SendHeartbeat(int code) {
    std::lock_guard<std::mutex> guard(kennelo::g_lock);
    return kennelo::CurrentLocked().Heartbeat(code) ? TRUE : FALSE;
}
