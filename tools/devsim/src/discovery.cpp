/*
 * Answers discovery datagrams on one background thread and lets a network change move the
 * simulated device. Start opens a socket and a wake descriptor and launches Run, which hands
 * received frames to Handle; Stop wakes that thread, joins it and then closes both descriptors. A
 * change takes two exchanges: a challenge request stores a fresh challenge, and the set request
 * after it uses that up. lock_ guards the identity and challenge, and StartDiscovery supplies the
 * callback that replaces one Simulator with another.
 */
#include "tools/devsim/discovery.h"
#include "tools/devsim/simulator.h"

#include "brixcontrol/frame.h"
#include "server/protocol/net_protocol.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace devsim {

DiscoveryResponder::DiscoveryResponder(scoutra::DeviceIdentity identity, std::string adminPassword,
                                       Apply apply)
    : identity_(std::move(identity)), password_(std::move(adminPassword)), apply_(std::move(apply)) {}

DiscoveryResponder::~DiscoveryResponder() {
    Stop();
}

std::string DiscoveryResponder::MacFor(const std::string& address) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    char text[18];
    std::snprintf(text, sizeof text, "02-00-%02x-%02x-%02x-%02x", a & 0xFF, b & 0xFF, c & 0xFF, d & 0xFF);
    return text;
}

bool DiscoveryResponder::Start(std::uint16_t port, std::string* error) {
    if (thread_.joinable())
        return true;
    fd_ = scoutra::OpenDatagram(port ? port : scoutra::DiscoveryPort());
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd_ < 0 || wake_ < 0) {
        if (error)
            *error = "cannot open the discovery port";
        Stop();
        return false;
    }
    // Stop leaves the flag set, so it is cleared before the thread exists; otherwise Run would
    // leave its loop at once.
    stop_ = false;
    thread_ = std::thread(&DiscoveryResponder::Run, this);
    return true;
}

void DiscoveryResponder::Stop() {
    stop_ = true;
    if (wake_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }
    if (thread_.joinable())
        thread_.join();
    // Closed after the join, since Run uses both descriptors without the lock. The -1 lets Stop
    // run again, as it does after a failed Start or in the destructor.
    for (int* fd : {&fd_, &wake_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

scoutra::DeviceIdentity DiscoveryResponder::Identity() const {
    std::lock_guard guard(lock_);
    return identity_;
}

void DiscoveryResponder::SetIdentity(const scoutra::DeviceIdentity& identity) {
    std::lock_guard guard(lock_);
    identity_ = identity;
}

void DiscoveryResponder::Run() {
    std::uint8_t buffer[600];
    while (!stop_) {
        std::string from;
        std::uint16_t fromPort = 0;
        const int got = scoutra::ReceiveFrame(fd_, wake_, buffer, sizeof buffer, 1000, &from, &fromPort);
        if (got < 0)
            break;
        // A zero result carries no frame and goes round again; the second look at stop_ drops a
        // frame received while Stop was under way.
        if (got > 0 && !stop_)
            Handle(buffer, got, from, fromPort);
    }
}

void DiscoveryResponder::Handle(const std::uint8_t* frame, int size, const std::string& from,
                                std::uint16_t fromPort) {
    BYTE mac[6];
    // A copy, so one answer cannot mix two identities when SetIdentity runs meanwhile. If its MAC
    // does not parse, the request stays unanswered.
    scoutra::DeviceIdentity self = Identity();
    if (!brix::ParseHardware(self.mac.c_str(), mac))
        return;
    const auto request = scoutra::ReadFrame(frame, size, mac);
    if (!request)
        return;
    std::uint8_t answer[brix::kFrameSize];
    switch (request->type) {
    case scoutra::kInquiry:
        if (scoutra::BuildAnswer(answer, scoutra::kInquiryAnswer, 0, request->sequence, self))
            scoutra::SendFrame(fd_, answer, from, fromPort);
        return;
    case scoutra::kChallengeRequest: {
        std::random_device random;
        std::string challenge =
            netproto::MakeChallenge(std::to_string(random()) + std::to_string(random()) + self.serial);
        {
            std::lock_guard guard(lock_);
            challenge_ = challenge;
        }
        if (scoutra::BuildAnswer(answer, scoutra::kChallengeAnswer, 0, request->sequence, self, challenge))
            scoutra::SendFrame(fd_, answer, from, fromPort);
        return;
    }
    case scoutra::kSetNetwork: {
        std::uint8_t result = scoutra::kRefused;
        const scoutra::NetworkChange change = scoutra::ReadNetworkChange(*request);
        bool repeat = false;
        std::string challenge;
        {
            std::lock_guard guard(lock_);
            // hasTaken_ tells a first change with sequence 0 from the initial lastTaken_. If
            // change 7 was taken and its answer lost, a second 7 is answered as taken without
            // applying it again or raising taken_.
            repeat = hasTaken_ && lastTaken_ == request->sequence;
            // Taken out before the checks, so a refused change uses it up as well.
            challenge.swap(challenge_); // a challenge answers one change only
        }
        if (repeat) {
            result = scoutra::kTaken;
        } else if (scoutra::ChangeAuthentic(*request, challenge, password_) &&
                   scoutra::ValidUnicastAddress(change.address) && scoutra::ValidMask(change.mask) &&
                   change.port > 0 && change.port <= 65535 && apply_ &&
                   apply_(change.address, change.mask, change.port)) {
            // apply_ stands last in the condition because it may stop the serving device, and it
            // runs without lock_. The identity follows once it succeeded; the MAC stays, so the
            // device is still found by it at the new address.
            result = scoutra::kTaken;
            // Released at the end of this branch, before Identity() below locks the same
            // non-recursive mutex.
            std::lock_guard guard(lock_);
            identity_.address = change.address;
            identity_.mask = change.mask;
            identity_.port = change.port;
            lastTaken_ = request->sequence;
            hasTaken_ = true;
            ++taken_;
        }
        // The answer comes from the device as it now is.
        if (scoutra::BuildAnswer(answer, scoutra::kSetNetworkAnswer, result, request->sequence, Identity()))
            scoutra::SendFrame(fd_, answer, from, fromPort);
        return;
    }
    default:
        return;
    }
}

std::unique_ptr<DiscoveryResponder> StartDiscovery(Simulator& sim, std::unique_ptr<Simulator>& moved,
                                                   std::uint16_t port, long long announcedChannels) {
    const SimConfig& cfg = sim.Config();
    scoutra::DeviceIdentity id;
    id.name = "devsim";
    id.serial = cfg.serial;
    id.mac = DiscoveryResponder::MacFor(cfg.address);
    id.address = cfg.address;
    id.mask = "255.0.0.0";
    id.version = "V1.0";
    id.type = cfg.deviceType;
    id.port = sim.Port();
    // The cast keeps the low 32 bits: 4294967295 is announced as -1.
    id.channels = announcedChannels >= 0 ? int(std::uint32_t(announcedChannels)) : cfg.channels;
    // The admin account's password wins over one found earlier: operator:a,admin:b gives b.
    // Without an admin account the first non-empty password is used.
    std::string password;
    for (const Account& a : cfg.accounts)
        if (a.user == "admin" || password.empty())
            password = a.password;
    // Runs on the responder's thread and holds both references, so sim and moved must outlive the
    // responder.
    auto apply = [&sim, &moved](const std::string& address, const std::string& mask, int newPort) {
        (void)mask;
        Simulator& current = moved ? *moved : sim;
        SimConfig next = current.Config();
        next.address = address;
        next.port = std::uint16_t(newPort);
        // Stopped first because a change of the mask alone keeps the address and port, which the
        // new simulator then has to bind.
        current.Stop();
        auto device = std::make_unique<Simulator>(next);
        std::string error;
        if (!device->Start(&error)) {
            std::fprintf(stderr, "devsim: cannot move to %s:%d: %s\n", address.c_str(), newPort,
                         error.c_str());
            current.Start(); // stays where it was
            return false;
        }
        std::printf("serving %s:%u channels %d\n", address.c_str(), device->Port(), next.channels);
        std::fflush(stdout);
        // Destroys the simulator of an earlier move, to which current may refer, so current must
        // not be used after this.
        moved = std::move(device);
        return true;
    };
    auto responder = std::make_unique<DiscoveryResponder>(id, password, apply);
    std::string error;
    if (!responder->Start(port, &error)) {
        std::fprintf(stderr, "devsim: %s %u\n", error.c_str(), port);
        return nullptr;
    }
    return responder;
}

} // namespace devsim
