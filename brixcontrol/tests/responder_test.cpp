// The responder end to end, in a network namespace of its own: the library captures on one end
// of a veth pair, the test speaks and listens on the other end with a raw packet socket.
#include "brixcontrol/brixcontrol.h"
#include "md5.h"
#include "reference_checksum.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kType = 0x8033;

// The adapter's hardware address as the kernel of this network namespace knows it (sysfs may show
// another namespace).
Bytes ReadMac(const std::string& name) {
    // Stays all zero if the socket or the ioctl fails.
    Bytes mac(6, 0);
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", name.c_str());
    if (s >= 0 && ioctl(s, SIOCGIFHWADDR, &request) == 0) {
        std::memcpy(mac.data(), request.ifr_hwaddr.sa_data, 6);
    }
    if (s >= 0)
        close(s);
    return mac;
}

// Uses the same MD5 helper as the responder, so a digest made here from the current shared text is
// the proof it expects.
Bytes Digest(const std::string& text) {
    Bytes d(16);
    brix::Md5(reinterpret_cast<const BYTE*>(text.data()), text.size(), d.data());
    return d;
}

// A request frame as a discovery tool sends it, checksum as the frame format describes.
struct Request {
    // With the defaults left alone this is a valid broadcast inquiry; a test changes just the
    // fields it is about.
    uint8_t type = 3;
    uint8_t result = 0;
    uint32_t sequence = 0xDEADBEEF;
    Bytes destination = Bytes(6, 0xFF);
    Bytes at38; // 16 bytes at payload 38 (digest or proposed text)
    Bytes at54; // bytes at payload 54 (gateway, or the current digest)
    uint8_t addressAt30[4] = {10, 77, 0, 9};
    uint8_t maskAt34[4] = {255, 255, 0, 0};
    uint8_t marker = 0x21;
    uint8_t length = 246;
    bool badChecksum = false;

    // The frame is 14 header bytes plus the 246-byte payload. The source address is written twice,
    // in the Ethernet header and at payload 14 as the sender's hardware address.
    Bytes Frame(const Bytes& source) const {
        Bytes f(260, 0);
        std::memcpy(f.data(), destination.data(), 6);
        std::memcpy(f.data() + 6, source.data(), 6);
        f[12] = 0x80;
        f[13] = 0x33;
        uint8_t* p = f.data() + 14;
        p[0] = marker;
        p[1] = p[2] = 1;
        p[3] = length;
        p[4] = uint8_t(sequence >> 24);
        p[5] = uint8_t(sequence >> 16);
        p[6] = uint8_t(sequence >> 8);
        p[7] = uint8_t(sequence);
        p[8] = 6;
        p[9] = 4;
        p[10] = type;
        p[11] = result;
        std::memcpy(p + 14, source.data(), 6);
        std::memcpy(p + 30, addressAt30, 4);
        std::memcpy(p + 34, maskAt34, 4);
        if (!at38.empty())
            std::memcpy(p + 38, at38.data(), at38.size());
        if (!at54.empty())
            std::memcpy(p + 54, at54.data(), at54.size());
        // Covers as many bytes as the length field claims, so a request with length 100 carries a
        // checksum that is right for 100 bytes, and its length is the reason it is refused.
        uint16_t c = ReferenceChecksum(p, length);
        if (badChecksum)
            c ^= 1;
        p[12] = uint8_t(c >> 8);
        p[13] = uint8_t(c);
        return f;
    }
};

// Atomic because the callback runs on the library's receive thread while the test body reads the
// values on its own.
std::atomic<int> g_networkCalls{0};
std::atomic<uint32_t> g_network[4];
std::atomic<LONG> g_networkAnswer{0};
LONG NetworkCallback(DWORD address, DWORD mask, DWORD zero, DWORD gateway) {
    g_network[0] = address;
    g_network[1] = mask;
    g_network[2] = zero;
    g_network[3] = gateway;
    ++g_networkCalls;
    // Whatever the test stored here decides the outcome: 0 makes the responder report success,
    // another value a refusal.
    return g_networkAnswer;
}

std::atomic<int> g_textCalls{0};
// The callback copies 16 bytes; the seventeenth stays zero, so the text can be compared as a
// string even if it fills the field.
char g_proposed[17];
LONG TextCallback(const BYTE* proposed) {
    std::memcpy(g_proposed, proposed, 16);
    ++g_textCalls;
    return 0;
}

// Each test gets its own network namespace, veth pair, raw socket and freshly created module, with
// the responder already receiving but without callbacks. A test that needs callbacks stops
// reception and calls OpenWith again.
class BrixResponder : public ::testing::Test {
protected:
    int sock = -1;
    Bytes libraryMac, peerMac;
    CBrixControl* control = nullptr;
    BrixIdentity identity{};

    void SetUp() override {
        // The commands and threads started later inherit the new namespace, so the adapter names
        // can be reused in each test without touching the host's network.
        if (unshare(CLONE_NEWNET) != 0)
            GTEST_SKIP() << "network namespaces are not available here (unshare: " << std::strerror(errno)
                         << "); the end-to-end discovery test needs root and CLONE_NEWNET";
        if (std::system("ip link add brixa type veth peer name brixb && ip link set brixa up && "
                        "ip link set brixb up && ip addr add 10.77.0.1/24 dev brixa") != 0)
            GTEST_SKIP()
                << "could not create a veth pair in the test's network namespace (ip link add ... type veth)";
        libraryMac = ReadMac("brixa");
        peerMac = ReadMac("brixb");
        // Takes only frames of the discovery EtherType, and the bind below limits it to the peer's
        // end of the pair.
        sock = socket(AF_PACKET, SOCK_RAW, htons(kType));
        ASSERT_GE(sock, 0);
        sockaddr_ll ll{};
        ll.sll_family = AF_PACKET;
        ll.sll_protocol = htons(kType);
        ll.sll_ifindex = int(if_nametoindex("brixb"));
        ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&ll), sizeof ll), 0);
        // The adapter has to be named: Open's default choice wants a physical adapter, and a veth
        // end is not one.
        setenv("TAVO_BRIX_ADAPTER", "brixa", 1);
        unsetenv("TAVO_BRIX_SHARED_TEXT"); // the default text the requests' digests are made of

        // Must come after the veth pair is up and has its address, because the module reads the
        // adapter list once, when it is created.
        ASSERT_EQ(InitBRIXModule(&control), 1);
        std::strcpy(identity.stationName, "station-7");
        identity.port = 20480;
        identity.number = 77;
        identity.channels = 64;
        identity.number2 = 1;
        std::strcpy(identity.version, "V2.1 build 3");
        std::strcpy(identity.identity, BrixIdentityTextSetting());
        OpenWith(nullptr, nullptr);
    }

    void TearDown() override {
        // TearDown also runs when SetUp skipped or failed, so control may still be null and sock
        // still -1.
        if (control) {
            control->StopRecv();
            EXPECT_EQ(ReleaseBRIXModule(control), 1);
        }
        if (sock >= 0)
            close(sock);
    }

    void OpenWith(BrixNetworkCallback network, BrixTextCallback text) {
        // Opening again also puts the default shared text back, so a text changed earlier does not
        // carry over.
        const char* shared = BrixSharedTextSetting();
        ASSERT_EQ(control->Open(shared, int(std::strlen(shared)), &identity, network, text), 0);
        ASSERT_EQ(control->StartRecv(), 0);
    }

    void Send(const Request& r) {
        Bytes f = r.Frame(peerMac);
        ASSERT_EQ(send(sock, f.data(), f.size(), 0), ssize_t(f.size()));
    }

    // The next frame arriving on the peer end from the library, or nothing within the wait.
    Bytes Receive(int waitMs = 5000) {
        for (;;) {
            pollfd p{sock, POLLIN, 0};
            // The wait starts afresh after a skipped frame, so waitMs limits the silence between
            // frames and not the total time.
            if (poll(&p, 1, waitMs) <= 0)
                return {};
            uint8_t buf[2048];
            sockaddr_ll from{};
            socklen_t fromLength = sizeof from;
            ssize_t n = recvfrom(sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n <= 0)
                return {};
            if (from.sll_pkttype == PACKET_OUTGOING)
                continue; // our own requests
            return Bytes(buf, buf + n);
        }
    }

    // Sends the request and answers with the result byte of the single answer (-1 for none).
    int Ask(const Request& r, uint8_t answerType) {
        Send(r);
        Bytes a = Receive();
        // An empty result from the timeout also ends here as -1.
        if (a.size() != 260)
            return -1;
        // Byte 24 of the frame is payload byte 10, the type, and byte 25 is payload byte 11, the
        // result. The sequence number read below sits at payload 4 to 7.
        EXPECT_EQ(a[24], answerType);
        const uint32_t seq = uint32_t(a[18]) << 24 | uint32_t(a[19]) << 16 | uint32_t(a[20]) << 8 | a[21];
        EXPECT_EQ(seq, r.sequence);
        return a[25];
    }
};

TEST_F(BrixResponder, InquiryIsAnsweredOnceWithTheIdentity) {
    Request r;
    Send(r);
    Bytes a = Receive();
    ASSERT_EQ(a.size(), 260u);
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 6), Bytes(6, 0xFF));
    EXPECT_EQ(Bytes(a.begin() + 6, a.begin() + 12), libraryMac);
    EXPECT_EQ(a[12], 0x80);
    EXPECT_EQ(a[13], 0x33);
    const uint8_t* p = a.data() + 14;
    EXPECT_EQ(p[0], 0x21);
    EXPECT_EQ(p[3], 246);
    EXPECT_EQ(Bytes(p + 4, p + 8), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(p[10], 4);
    EXPECT_EQ(p[11], 0);
    EXPECT_EQ(Bytes(p + 14, p + 20), libraryMac);
    // Address and mask are those given to brixa in SetUp; /24 reads back as 255.255.255.0.
    EXPECT_EQ(Bytes(p + 20, p + 24), (Bytes{10, 77, 0, 1}));
    EXPECT_EQ(Bytes(p + 34, p + 38), (Bytes{255, 255, 255, 0}));
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 38), "station-7");
    // The numbers sit 48 bytes into the identity block, high byte first: port 20480 is 0x5000 and
    // number is 77.
    EXPECT_EQ(Bytes(p + 38 + 48, p + 38 + 64), (Bytes{0, 0, 0x50, 0, 0, 0, 0, 77, 0, 0, 0, 64, 0, 0, 0, 1}));
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 38 + 64), "V2.1 build 3");
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 38 + 112), "mqlrtokaz51736284");
    EXPECT_TRUE(Receive(300).empty()); // one answer only
}

// The responder handles frames in the order they arrive, so an answer to a bad inquiry would come
// before the good one's. That makes a single Receive enough, with no timeout to wait out for each
// bad frame.
TEST_F(BrixResponder, InvalidInquiriesGetNoAnswer) {
    std::vector<Request> bad(5);
    bad[0].badChecksum = true;
    bad[1].marker = 0x22;
    bad[2].destination = libraryMac;
    bad[2].destination[5] ^= 1; // another adapter's address
    bad[3].length = 0;          // a checksum over nothing
    bad[4].length = 100;
    for (size_t i = 0; i < bad.size(); ++i) {
        // Distinct small numbers tell which bad inquiry was answered if the test fails.
        bad[i].sequence = uint32_t(i);
        Send(bad[i]);
    }
    Request good;
    good.sequence = 0x01020304;
    good.destination = libraryMac; // addressed to the library's adapter
    Send(good);
    Bytes a = Receive();
    ASSERT_EQ(a.size(), 260u);
    EXPECT_EQ(Bytes(a.begin() + 18, a.begin() + 22),
              (Bytes{1, 2, 3, 4})); // the first answer is the good one's
    EXPECT_TRUE(Receive(300).empty());
}

TEST_F(BrixResponder, NetworkParametersNeedTheDigestAndACallback) {
    Request set;
    set.type = 6;
    // SetUp opened the responder with the default text, so this digest is the right proof and the
    // refusal below comes from the missing callback alone.
    set.at38 = Digest("quorl");
    set.at54 = {10, 77, 0, 254};
    g_networkCalls = 0;
    EXPECT_EQ(Ask(set, 7), 1); // no callback: refused

    // Callbacks can be replaced only through Open, which StartRecv must follow.
    control->StopRecv();
    OpenWith(&NetworkCallback, nullptr);
    g_networkAnswer = 0;
    set.sequence = 7;
    EXPECT_EQ(Ask(set, 7), 2);
    ASSERT_EQ(g_networkCalls.load(), 1);
    EXPECT_EQ(g_network[0].load(), 0x0A4D0009u);
    EXPECT_EQ(g_network[1].load(), 0xFFFF0000u);
    EXPECT_EQ(g_network[2].load(), 0u);
    EXPECT_EQ(g_network[3].load(), 0x0A4D00FEu);

    g_networkAnswer = 5; // the callback could not apply them
    // The digest is right and the callback does run, as the count of 2 shows, but its nonzero
    // return turns the answer into 1.
    EXPECT_EQ(Ask(set, 7), 1);
    EXPECT_EQ(g_networkCalls.load(), 2);

    g_networkAnswer = 0;
    // One letter differs from the current text, which changes the digest.
    set.at38 = Digest("quorm");
    EXPECT_EQ(Ask(set, 7), 1);
    EXPECT_EQ(g_networkCalls.load(), 2); // a wrong digest never reaches the callback
}

TEST_F(BrixResponder, SharedTextChangesOnlyWithProofOfTheCurrentOne) {
    Request change;
    change.type = 10;
    change.at38 = Bytes(16, 0);
    // The rest of the 16 bytes stays zero, and the responder takes the text as ending at the first
    // zero.
    std::memcpy(change.at38.data(), "newtext", 7);
    change.at54 = Digest("quorl");
    // For this message 2 means refused and 1 accepted, the other way round from the network
    // parameters.
    EXPECT_EQ(Ask(change, 11), 2); // no callback

    control->StopRecv();
    // The network callback is needed as well, because the end of the test proves the new text
    // through a network change.
    OpenWith(&NetworkCallback, &TextCallback);
    g_textCalls = 0;
    g_networkAnswer = 0;
    Request unproven = change;
    unproven.at54 = Bytes(16, 0);
    EXPECT_EQ(Ask(unproven, 11), 2);
    // The digest is compared before the callback is consulted, so an unproven text is not even
    // proposed.
    EXPECT_EQ(g_textCalls.load(), 0);

    EXPECT_EQ(Ask(change, 11), 1);
    EXPECT_EQ(g_textCalls.load(), 1);
    EXPECT_STREQ(g_proposed, "newtext");

    Request set;
    set.type = 6;
    set.at38 = Digest("quorl");
    EXPECT_EQ(Ask(set, 7), 1); // the old text no longer opens the door
    // Matches because the responder digests just the seven characters before the zero padding.
    set.at38 = Digest("newtext");
    EXPECT_EQ(Ask(set, 7), 2);
}

// The peer answers each request the library sends as the mode says.
struct Peer {
    enum Mode { Accept, AcceptWithNetwork, Refuse, WrongSequence, Silent };
    BrixResponder* test;
    Mode mode;
    std::atomic<int> requests{0};
    std::atomic<bool> done{false};
    std::thread thread;

    // The thread starts in the constructor's body, after the other members are initialised. It
    // reads the same socket as the fixture, so a test must not call Receive while a Peer exists.
    Peer(BrixResponder* t, Mode m, int sock, Bytes peerMac) : test(t), mode(m) {
        thread = std::thread([this, sock, peerMac] {
            while (!done) {
                pollfd p{sock, POLLIN, 0};
                // A short wait, so that the loop notices done within about 50 ms when the
                // destructor sets it.
                if (poll(&p, 1, 50) <= 0)
                    continue;
                uint8_t buf[2048];
                sockaddr_ll from{};
                socklen_t fromLength = sizeof from;
                ssize_t n =
                    recvfrom(sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
                // Byte 24 is the message type, and 1 is the library's own request. Frames sent by
                // this socket and other types are skipped and not counted.
                if (n != 260 || from.sll_pkttype == PACKET_OUTGOING || buf[14 + 10] != 1)
                    continue;
                ++requests;
                if (mode == Silent)
                    continue;
                Request answer;
                answer.type = 2;
                // Result 1 refuses, 2 accepts, and 3 accepts and brings network parameters for the
                // callback.
                answer.result = mode == Refuse ? 1 : mode == AcceptWithNetwork ? 3 : 2;
                answer.sequence =
                    uint32_t(buf[18]) << 24 | uint32_t(buf[19]) << 16 | uint32_t(buf[20]) << 8 | buf[21];
                // One above the number asked for, so the frame is valid in itself but belongs to
                // no outstanding request.
                if (mode == WrongSequence)
                    answer.sequence += 1;
                answer.at54 = {10, 77, 0, 200};
                Bytes f = answer.Frame(peerMac);
                send(sock, f.data(), f.size(), 0);
            }
        });
    }
    // The join must finish before the members and the test's socket go, because the thread uses
    // both.
    ~Peer() {
        done = true;
        thread.join();
    }
};

TEST_F(BrixResponder, SendRequestMatchesAnswersToItsSequenceNumber) {
    // The network callback is needed for the mode that sends parameters along with the acceptance.
    control->StopRecv();
    OpenWith(&NetworkCallback, nullptr);
    {
        Peer peer(this, Peer::Accept, sock, peerMac);
        EXPECT_EQ(control->SendRequest(), 0);
        EXPECT_EQ(peer.requests.load(), 1);
    }
    {
        g_networkCalls = 0;
        Peer peer(this, Peer::AcceptWithNetwork, sock, peerMac);
        EXPECT_EQ(control->SendRequest(), 0);
        // No wait is needed before this check, because the receive thread runs the callback before
        // it wakes SendRequest.
        EXPECT_EQ(g_networkCalls.load(), 1);
        EXPECT_EQ(g_network[0].load(), 0x0A4D0009u);
        // 200 is 0xC8, the last octet of the gateway that the peer puts at payload 54.
        EXPECT_EQ(g_network[3].load(), 0x0A4D00C8u);
    }
    {
        Peer peer(this, Peer::Refuse, sock, peerMac);
        EXPECT_EQ(control->SendRequest(), -1);
        EXPECT_EQ(peer.requests.load(), 1); // refused at the first try
    }
    {
        // Answers to other sequence numbers are not this request's, and the accepted result of
        // an earlier request does not count either: three tries, then -1.
        Peer peer(this, Peer::WrongSequence, sock, peerMac);
        // Takes about nine seconds, as each of the three tries waits its full 3000 ms for a
        // matching answer.
        EXPECT_EQ(control->SendRequest(), -1);
        EXPECT_EQ(peer.requests.load(), 3);
    }
}

// Needs neither root nor a network namespace, since no capture is opened.
TEST(BrixModule, OneObjectPerProcess) {
    CBrixControl* a = nullptr;
    CBrixControl* b = nullptr;
    EXPECT_EQ(InitBRIXModule(nullptr), 0);
    ASSERT_EQ(InitBRIXModule(&a), 1);
    ASSERT_EQ(InitBRIXModule(&b), 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ReleaseBRIXModule(nullptr), 0);
    EXPECT_EQ(a->SendRequest(), -1); // not opened
    EXPECT_EQ(a->StartRecv(), -1);
    EXPECT_EQ(a->StopRecv(), 0);
    // One release is enough for both pointers: a and b name the same object, and both are invalid
    // from here on.
    EXPECT_EQ(ReleaseBRIXModule(a), 1);
    setenv("TAVO_BRIX_ADAPTER", "no-such-adapter", 1);
    ASSERT_EQ(InitBRIXModule(&a), 1);
    BrixIdentity id{};
    // The named adapter does not exist, and Open reports that instead of choosing another one.
    EXPECT_EQ(a->Open("quorl", 5, &id, nullptr, nullptr), -1);
    EXPECT_EQ(ReleaseBRIXModule(a), 1);
}

TEST(BrixModule, SettingsKeepTheirDefaults) {
    unsetenv("TAVO_BRIX_SHARED_TEXT");
    unsetenv("TAVO_BRIX_IDENTITY");
    EXPECT_STREQ(BrixSharedTextSetting(), "quorl");
    EXPECT_STREQ(BrixIdentityTextSetting(), "mqlrtokaz51736284");
    // The variable is read on each call, so a change takes effect at once.
    setenv("TAVO_BRIX_SHARED_TEXT", "other", 1);
    EXPECT_STREQ(BrixSharedTextSetting(), "other");
    // The environment belongs to the whole process, so the change is undone for tests that run
    // later.
    unsetenv("TAVO_BRIX_SHARED_TEXT");
}

} // namespace
