// Sends discovery inquiries on one adapter as a discovery tool does and waits for an answer.
// usage: brix-probe ADAPTER [WAIT_MS]
// Prints "answered by NAME IDENTITY" and exits 0 when a station answered within WAIT_MS
// (default 3000), else exits 1; 2 on a usage or socket error.
#include "brixcontrol/frame.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// Builds a single inquiry frame up front and resends that same frame from one loop that also does
// the receiving. Each pass checks the deadline, sends if a second has gone by, then polls until
// the next send or the deadline, whichever is nearer. Frames that fail a check are dropped and the
// loop carries on, so unrelated traffic cannot prolong the wait.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: brix-probe ADAPTER [WAIT_MS]\n");
        return 2;
    }
    // Text that is not a number gives 0, and with 0 or less the loop ends before its first send,
    // with exit code 1.
    const int waitMs = argc == 3 ? std::atoi(argv[2]) : 3000;
    const unsigned index = if_nametoindex(argv[1]);
    const int sock = socket(AF_PACKET, SOCK_RAW, htons(brix::kEtherType));
    if (index == 0 || sock < 0) {
        std::fprintf(stderr, "brix-probe: %s: %s\n", argv[1], std::strerror(errno));
        return 2;
    }
    sockaddr_ll ll{};
    ll.sll_family = AF_PACKET;
    ll.sll_protocol = htons(brix::kEtherType);
    ll.sll_ifindex = int(index);
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", argv[1]);
    if (bind(sock, reinterpret_cast<sockaddr*>(&ll), sizeof ll) != 0 ||
        ioctl(sock, SIOCGIFHWADDR, &request) != 0) {
        std::fprintf(stderr, "brix-probe: %s: %s\n", argv[1], std::strerror(errno));
        close(sock);
        return 2;
    }
    BYTE own[6];
    std::memcpy(own, request.ifr_hwaddr.sa_data, 6);
    // The process id tells apart probes running at once: id 4660 (0x1234) gives 0x123400. Every
    // resend carries the same number, so a late answer to an earlier inquiry still counts.
    const DWORD sequence = DWORD(getpid()) << 8;
    BYTE seq[4];
    brix::WriteBig32(seq, sequence);
    BrixIdentity none{};
    BYTE frame[brix::kFrameSize];
    brix::BuildFrame(frame, own, "", "", 3, 0, seq, none);

    // One inquiry a second until an answer to it arrives or the wait is over.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto nextSend = std::chrono::steady_clock::now();
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            break;
        if (now >= nextSend) {
            if (send(sock, frame, sizeof frame, 0) != ssize_t(sizeof frame)) {
                std::fprintf(stderr, "brix-probe: send: %s\n", std::strerror(errno));
                close(sock);
                return 2;
            }
            nextSend = now + std::chrono::seconds(1);
        }
        const auto until = std::min(end, nextSend);
        // The cast rounds down, so 0.4 ms left would become 0 and poll would spin; adding 1 makes
        // it wait 1 ms.
        const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1;
        pollfd p{sock, POLLIN, 0};
        // A timeout and an interrupted poll both go back to the top, where the deadline is tested.
        if (poll(&p, 1, ms) <= 0)
            continue;
        BYTE answer[2048];
        sockaddr_ll from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            recvfrom(sock, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < brix::kFrameSize || from.sll_pkttype == PACKET_OUTGOING ||
            !brix::ValidFrame(answer, int(n), own))
            continue;
        const BYTE* payload = answer + brix::kHeaderSize;
        if (payload[brix::kTypeAt] != 4 || brix::ReadBig32(payload + brix::kSequenceAt) != sequence)
            continue;
        BrixIdentity who{};
        std::memcpy(&who, payload + brix::kBlockAt, sizeof who);
        // The precision stops printing at the field's end, so a name that fills its field needs no
        // terminating null.
        std::printf("answered by %.*s %.*s\n", int(sizeof who.stationName), who.stationName,
                    int(sizeof who.identity), who.identity);
        close(sock);
        return 0;
    }
    close(sock);
    return 1;
}
