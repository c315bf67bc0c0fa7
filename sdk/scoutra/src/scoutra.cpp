// The discovery finder: one thread that broadcasts an inquiry at start and then every interval and
// reports each answer; and the change of a device's address, one exchange on the caller's thread.
#include "sdk/scoutra/scoutra.h"
#include "sdk/scoutra/wire.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Exchange passes this constant as the size of the buffer it is given, so each caller's buffer
// must hold at least this many bytes.
constexpr int kBufferSize = 600;
// The wait belongs to one attempt: with kTries of 3, an exchange nobody answers takes about 3
// seconds.
constexpr int kAnswerWaitMs = 1000;
constexpr int kTries = 3;

// The lock guards these members between callers of Start and Stop. The loop thread never takes it:
// it works on its own copies of the descriptors and the callback, and reads only `stop` from here,
// which is why that one is atomic.
struct Finder {
    std::mutex lock; // Start and Stop
    std::thread thread;
    int socket = -1;
    int wake = -1;
    std::atomic<bool> stop{false};
    BRIX_FOUND_CALLBACK callback = nullptr;
};
Finder g_finder;
// Shared by the finder thread and callers changing an address, so their requests carry different
// numbers even when they run at the same time.
std::atomic<std::uint32_t> g_sequence{1};

// A steady clock, so that setting the system time neither stretches nor cuts an interval or an
// answer wait.
std::uint64_t NowMs() {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

// The texts point into `d` and `from` and are valid only until the callback returns; a callback
// that keeps them must copy them.
void Report(BRIX_FOUND_CALLBACK callback, const scoutra::DeviceIdentity& d, const std::string& from) {
    callback(d.name.c_str(), d.serial.c_str(), d.mac.c_str(), d.address.c_str(), d.mask.c_str(), d.type,
             d.port, d.channels, d.number, d.version.c_str(), d.text.c_str(), from.c_str(), 0);
}

void FindLoop(int fd, int wake, BRIX_FOUND_CALLBACK callback) {
    // The settings are read once per run; a change in the environment takes effect at the next
    // BRIX_Start.
    const std::uint16_t port = scoutra::DiscoveryPort();
    const std::string broadcast = scoutra::BroadcastAddress();
    const int interval = scoutra::InquiryIntervalMs();
    // Zero makes the first inquiry go out at once.
    std::uint64_t next = 0;
    std::uint32_t sequence = 0;
    std::uint8_t buffer[kBufferSize];
    while (!g_finder.stop) {
        const std::uint64_t now = NowMs();
        if (now >= next) {
            sequence = g_sequence++;
            std::uint8_t frame[260];
            scoutra::BuildInquiry(frame, sequence);
            scoutra::SendFrame(fd, frame, broadcast, port); // a lost inquiry is repeated at the next one
            next = now + std::uint64_t(interval);
        }
        std::string from;
        // The wait ends when the next inquiry is due. The min keeps the unsigned difference from
        // wrapping: with next = 5000 and a clock already at 5003 it gives 0 instead of a huge
        // number.
        const int got = scoutra::ReceiveFrame(fd, wake, buffer, sizeof buffer,
                                              int(next - std::min(next, NowMs())), &from, nullptr);
        // The thread ends here but stays joinable, so BRIX_Start returns 0 until BRIX_Stop has
        // joined it.
        if (got < 0)
            break;
        // Zero means time-out or wake-up; the loop condition tells them apart. The second test
        // drops an answer that arrived while a stop was requested.
        if (got == 0 || g_finder.stop)
            continue;
        const auto frame = scoutra::ReadFrame(buffer, got, nullptr);
        if (frame && frame->type == scoutra::kInquiryAnswer)
            Report(callback, scoutra::ReadIdentity(*frame), from);
    }
}

// One request and its answer from `mac` with the same sequence number; false on time-out.
bool Exchange(int fd, const std::uint8_t* request, std::uint32_t sequence, std::uint8_t type,
              const std::string& mac, scoutra::Received* answer, std::uint8_t* buffer) {
    const std::uint16_t port = scoutra::DiscoveryPort();
    const std::string broadcast = scoutra::BroadcastAddress();
    // Every attempt sends the same frame with the same sequence number, so a late answer to an
    // earlier attempt is still accepted.
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (!scoutra::SendFrame(fd, request, broadcast, port))
            return false;
        const std::uint64_t until = NowMs() + kAnswerWaitMs;
        // Foreign or damaged frames do not restart the wait; only the time left until the deadline
        // is waited for again.
        for (std::uint64_t now = NowMs(); now < until; now = NowMs()) {
            const int got =
                scoutra::ReceiveFrame(fd, -1, buffer, kBufferSize, int(until - now), nullptr, nullptr);
            if (got < 0)
                return false;
            if (got == 0)
                break;
            auto frame = scoutra::ReadFrame(buffer, got, nullptr);
            // The copied answer still points into `buffer` through its payload, so it is good only
            // until the buffer is reused.
            if (frame && frame->type == type && frame->sequence == sequence && frame->senderMac == mac) {
                *answer = *frame;
                return true;
            }
        }
    }
    return false;
}

// Brings a MAC text into the form ReadFrame produces, since Exchange compares the two as strings:
// "02:00:7F:00:00:1F" becomes "02-00-7f-00-00-1f".
std::string Lower(const char* text) {
    std::string s(text);
    for (char& c : s) {
        if (c >= 'A' && c <= 'F')
            c = char(c - 'A' + 'a');
        if (c == ':')
            c = '-';
    }
    return s;
}

} // namespace

extern "C" {

int BRIX_Start(BRIX_FOUND_CALLBACK callback) {
    if (!callback)
        return 0;
    std::lock_guard guard(g_finder.lock);
    // A thread that was started and not yet stopped counts as running, even if its loop has ended.
    if (g_finder.thread.joinable())
        return 0;
    const int fd = scoutra::OpenDatagram(0);
    if (fd < 0)
        return 0;
    // Lets BRIX_Stop end a wait in ReceiveFrame at once instead of after the rest of the interval.
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        ::close(fd);
        return 0;
    }
    g_finder.socket = fd;
    g_finder.wake = wake;
    g_finder.callback = callback;
    // Still true after an earlier stop; it must be cleared before the thread starts, or the loop
    // would end at once.
    g_finder.stop = false;
    g_finder.thread = std::thread(FindLoop, fd, wake, callback);
    return 1;
}

void BRIX_Stop(void) {
    std::lock_guard guard(g_finder.lock);
    if (!g_finder.thread.joinable())
        return;
    // Set before the write, so that the woken loop finds it.
    g_finder.stop = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_finder.wake, &one, sizeof one);
    // A thread cannot join itself, so a stop from inside the callback takes its own way out.
    if (g_finder.thread.get_id() == std::this_thread::get_id()) {
        // From inside a report: the thread ends when the callback returns; its descriptors go with it.
        std::thread self = std::move(g_finder.thread);
        // Destroying a std::thread that is still joinable would terminate the program.
        self.detach();
        g_finder.socket = g_finder.wake = -1;
        return;
    }
    // The loop uses both descriptors until it ends, so they are closed only after the join. Once
    // this returns, no report is running.
    g_finder.thread.join();
    ::close(g_finder.socket);
    ::close(g_finder.wake);
    g_finder.socket = g_finder.wake = -1;
}

int BRIX_SendUpdateIp(const char* mac, const char* address, const char* mask, const char* password,
                      const char* port) {
    if (!mac || !address || !mask || !password || !port)
        return 0;
    char* end = nullptr;
    const long portValue = std::strtol(port, &end, 10);
    // `*end` refuses trailing characters such as "80x"; an empty text converts to 0 and fails the
    // range check.
    if (!end || *end || portValue <= 0 || portValue > 65535 || !scoutra::ValidUnicastAddress(address) ||
        !scoutra::ValidMask(mask))
        return 0;
    const std::string target = Lower(mac);
    const int fd = scoutra::OpenDatagram(0);
    if (fd < 0)
        return 0;
    std::uint8_t request[260];
    std::uint8_t buffer[kBufferSize];
    scoutra::Received answer;
    int taken = 0;
    std::uint32_t sequence = g_sequence++;
    if (scoutra::BuildChallengeRequest(request, sequence, target) &&
        Exchange(fd, request, sequence, scoutra::kChallengeAnswer, target, &answer, buffer)) {
        // Copied out as a string, because the second exchange overwrites the buffer the answer
        // points into.
        const std::string challenge = scoutra::ReadChallenge(answer);
        sequence = g_sequence++;
        // ReadChallenge cuts at the first NUL, so a challenge with too few characters ends the
        // change here.
        if (challenge.size() == scoutra::kChallengeLength &&
            scoutra::BuildSetNetwork(request, sequence, target, address, mask, int(portValue), challenge,
                                     password) &&
            Exchange(fd, request, sequence, scoutra::kSetNetworkAnswer, target, &answer, buffer))
            taken = answer.result == scoutra::kTaken ? 1 : 0;
    }
    ::close(fd);
    // 1 only when the device answered that it took the change; time-outs, refusals and local
    // failures all give 0.
    return taken;
}

} // extern "C"
