// For tests: an alarm box at the other end of a serial line. socat joins two pseudo-terminals; the
// library opens one as COM<n> (TAVO_COM<n> is set to it), the peer plays the box on the other. Inputs
// are raised from the test; the relay commands the library sends are read back.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace alervo {

class BoxPeer {
public:
    explicit BoxPeer(int comPort);
    ~BoxPeer();
    BoxPeer(const BoxPeer&) = delete;
    BoxPeer& operator=(const BoxPeer&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Reports input `input` of the box at `address` at the level (1 contact closed, 0 open).
    void RaiseInput(int address, int input, int level = 1);
    // Sends bytes as they stand.
    void SendRaw(const std::string& bytes);
    // Waits up to the bound for the command "OUT <address> <output> <level>"; true when it came. Lines
    // read on the way are kept in Received().
    bool WaitRelay(int address, int output, int level,
                   std::chrono::milliseconds bound = std::chrono::seconds(10));
    // Every line received so far, without its line end.
    const std::vector<std::string>& Received() const { return lines_; }

private:
    bool ReadLine(std::string& line, std::chrono::steady_clock::time_point until);
    std::string folder_;
    int pid_ = -1;
    int fd_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
    size_t checked_ = 0;
};

} // namespace alervo
