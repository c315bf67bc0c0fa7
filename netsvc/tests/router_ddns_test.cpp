/*
 * Tests the router DDNS client against a stub service on loopback. The stub's thread plays a fixed
 * script: one SOAP query, one text dialogue of five client lines, then encrypted datagrams until
 * it is told to stop. What it receives goes into fields guarded by a mutex, which the test polls
 * and then checks. Two further tests call the client directly, for the layout of its login answer
 * and for its handling of result numbers.
 */
#include "netsvc/crypto.h"
#include "netsvc/ddns.h"

#include "platform/win32/winsock.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Bytes 6 to 9 read as a little-endian word give 0x44332211, the value the answer test starts
// from. The stub also uses all 16 bytes as its Blowfish key.
const BYTE kChallenge[16] = {1, 2, 3, 4, 5, 6, 0x11, 0x22, 0x33, 0x44, 11, 12, 13, 14, 15, 16};

DWORD Le32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

// The port is left at zero in the address, so the system picks a free one and getsockname reports
// it through `port`.
SOCKET Listen(int type, USHORT& port) {
    const SOCKET s = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (type == SOCK_STREAM)
        listen(s, 4);
    int length = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
    const DWORD timeout = 20000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    return s;
}

SOCKET Accept(SOCKET listener) {
    sockaddr_in from{};
    int length = sizeof from;
    return accept(listener, reinterpret_cast<sockaddr*>(&from), &length);
}

// Reads byte by byte so that nothing after the line feed is taken from the socket. The line end
// stays in the result; a closed or timed-out connection gives what came so far.
std::string Line(SOCKET s) {
    std::string line;
    char c;
    while (recv(s, &c, 1, 0) == 1) {
        line += c;
        if (c == '\n')
            break;
    }
    return line;
}

void Say(SOCKET s, const std::string& text) {
    send(s, text.data(), int(text.size()), 0);
}

// The SOAP request as the service reads it: up to the end of its envelope.
std::string SoapRequest(SOCKET s) {
    std::string request;
    char buffer[4096];
    // The whole text is searched on each pass, since the end tag may arrive split between two
    // reads.
    while (request.find("</soap:Envelope>\r\n") == std::string::npos) {
        const int n = recv(s, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, size_t(n));
    }
    return request;
}

// The service's side: the SOAP web service, the text dialogue and the UDP keep-alive, on loopback
// ports of their own (the dialogue and the datagrams share one port number as the service has it).
struct RouterStub {
    RouterStub() {
        soap = Listen(SOCK_STREAM, soapPort);
        dialogue = Listen(SOCK_STREAM, port);
        // UDP on the same port number as the dialogue.
        udp = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr("127.0.0.1");
        a.sin_port = htons(port);
        bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The short timeout lets the datagram loop in Serve look at `done` about five times a
        // second.
        const DWORD timeout = 200;
        setsockopt(udp, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
        cipher.SetKey(kChallenge, sizeof kChallenge);
        // Started last, because Serve uses the sockets and the cipher key at once.
        thread = std::thread([this] { Serve(); });
    }
    ~RouterStub() {
        // The flag must be set before the join, or the datagram loop would not end; the sockets
        // are closed only once the thread has stopped using them.
        done = true;
        thread.join();
        closesocket(soap);
        closesocket(dialogue);
        closesocket(udp);
    }

    void Serve() {
        SOCKET c = Accept(soap);
        const std::string request = SoapRequest(c);
        Say(c,
            "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<soap:Envelope><soap:Body><GetMiscInfoResponse>"
            "<GetMiscInfoResult>0</GetMiscInfoResult><PHServer>127.0.0.1 backup</PHServer>"
            "</GetMiscInfoResponse></soap:Body></soap:Envelope>");
        closesocket(c);

        c = Accept(dialogue);
        Say(c, "220 router ddns\r\n");
        std::vector<std::string> lines;
        lines.push_back(Line(c));
        Say(c, "334 " + netproto::Base64Encode(kChallenge, sizeof kChallenge) + "\r\n");
        lines.push_back(Line(c));
        Say(c, "250 ok\r\n");
        lines.push_back(Line(c));
        Say(c, "250 registered\r\n");
        lines.push_back(Line(c));
        // Session 70215 and first sequence number 4406, which the keep-alive packets have to
        // carry.
        Say(c, "250 70215 4406\r\n");
        lines.push_back(Line(c));
        Say(c, "221 bye\r\n");
        closesocket(c);
        {
            // Stored before the first packet is recorded, so a test that has seen a packet also
            // finds the request and the dialogue complete.
            std::lock_guard<std::mutex> hold(lock);
            soapRequest = request;
            dialogueLines = lines;
        }
        while (!done) {
            sockaddr_in from{};
            int length = sizeof from;
            BYTE packet[64];
            const int n = recvfrom(udp, reinterpret_cast<char*>(packet), sizeof packet, 0,
                                   reinterpret_cast<sockaddr*>(&from), &length);
            // A timeout returns a negative count and lands here too, which leads back to the check
            // of `done`.
            if (n != 20)
                continue;
            BYTE plain[20];
            std::memcpy(plain, packet, 20);
            // The session in the first four bytes travels in the clear; the other 16 bytes are two
            // Blowfish blocks.
            cipher.Decrypt(plain + 4, plain + 4, 16);
            BYTE reply[24] = {};
            std::memcpy(reply, plain, 4);
            // Opcode 10, the keep-alive, is answered with 50 and any other opcode with 51.
            const DWORD answer = Le32(plain + 4) == 10 ? 50 : 51;
            std::memcpy(reply + 4, &answer, 4);
            std::memcpy(reply + 8, plain + 8, 4);
            // Covers the answer code, the echoed sequence number and eight zero bytes; the last
            // four of the 24 bytes stay plain zeros.
            cipher.Encrypt(reply + 4, reply + 4, 16);
            sendto(udp, reinterpret_cast<char*>(reply), 24, 0, reinterpret_cast<sockaddr*>(&from), length);
            std::lock_guard<std::mutex> hold(lock);
            packets.emplace_back(plain, plain + 20);
        }
    }

    USHORT soapPort = 0, port = 0;
    SOCKET soap, dialogue, udp;
    netsvc::Blowfish cipher;
    std::atomic<bool> done{false};
    std::thread thread;
    std::mutex lock;
    std::string soapRequest;
    std::vector<std::string> dialogueLines;
    std::vector<std::vector<BYTE>> packets;
};

} // namespace

TEST(RouterDdns, AnswerLayoutAndShortChallenges) {
    const std::string challenge = netproto::Base64Encode(kChallenge, sizeof kChallenge);
    const std::string answer = CRouterDdnsClient::Answer("user", "pw", challenge, 0x7C1DA5B3, 0x5B31C09E);
    BYTE bytes[64];
    // "user " takes 5 bytes, the rotated word 4, the first number passed in 4 and the HMAC 16: 29
    // in all.
    ASSERT_EQ(netsvc::Base64DecodeText(answer.c_str(), bytes, sizeof bytes), 5 + 4 + 4 + 16);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), "user ");
    // w = 0x44332211 | ~key; t = w mod 30 (signed); r = w rotated by t.
    const DWORD w = 0x44332211u | ~0x5B31C09Eu;
    // Here w is 0xE4FF3F71, negative when signed, and % keeps the sign, so t is -17. The word is
    // then rotated left by 17, giving 0x7EE3C9FE. Zero has its own branch because a shift by 32
    // bits is undefined.
    const int t = int(std::int32_t(w) % 30);
    const DWORD r = t > 0 ? (w >> t | w << (32 - t)) : t < 0 ? (w << -t | w >> (32 + t)) : w;
    EXPECT_EQ(Le32(bytes + 5), r);
    EXPECT_EQ(Le32(bytes + 9), 0x7C1DA5B3u);
    BYTE h[16];
    // The HMAC is keyed with the password and taken over the 16 raw challenge bytes, not their
    // Base64 text.
    netsvc::HmacMd5("pw", 2, kChallenge, sizeof kChallenge, h);
    EXPECT_EQ(std::memcmp(bytes + 13, h, 16), 0);
    // Fewer than 10 challenge bytes: no answer, nothing read beyond them.
    EXPECT_EQ(CRouterDdnsClient::Answer("user", "pw", netproto::Base64Encode("short", 5), 1, 2), "");
}

// The updater thread in router mode: the SOAP query, the dialogue and the keep-alive packets as
// the service sees them; Stop ends the keep-alive and logs out.
TEST(RouterDdns, UpdaterThreadLogsInAndKeepsAlive) {
    RouterStub stub;
    CDdnsModule module;
    DdnsEndpoints& e = module.endpoints;
    e.routerSoapHost = "127.0.0.1";
    e.routerSoapPort = stub.soapPort;
    e.routerPort = stub.port;
    e.routerLocalPort = 0;
    e.routerKeepAlivePasses = 2;
    e.routerPassMs = 50;
    e.routerNamespace = "urn:ddns/";
    DdnsConfig c;
    c.dnsIndex = 2;
    c.dnsEnable = 1;
    std::strcpy(c.dnsUser, "user");
    std::strcpy(c.dnsPassword, "pw");
    std::strcpy(c.dnsTavoDomain, "station.example");
    module.Start(c);
    EXPECT_TRUE(tavo::test::WaitFor([&] {
        std::lock_guard<std::mutex> hold(stub.lock);
        return stub.packets.size() >= 3;
    }));
    const auto stopStart = std::chrono::steady_clock::now();
    module.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(5));
    // The logout (opcode 11) is the last packet.
    EXPECT_TRUE(tavo::test::WaitFor([&] {
        // Polled again because the stub may record the logout only after Stop has returned. The
        // size check comes before the read at offset 4.
        std::lock_guard<std::mutex> hold(stub.lock);
        return !stub.packets.empty() && stub.packets.back().size() >= 8 &&
               Le32(stub.packets.back().data() + 4) == 11;
    }));

    // Declared after the stub, so it is released before the stub's destructor joins a thread that
    // may want the same lock.
    std::lock_guard<std::mutex> hold(stub.lock);
    EXPECT_NE(stub.soapRequest.find("POST /userinfo.asmx HTTP/1.1\r\nHost: 127.0.0.1\r\n"),
              std::string::npos);
    EXPECT_NE(stub.soapRequest.find("SOAPAction: \"urn:ddns/GetMiscInfo\""), std::string::npos);
    // The password travels as its MD5.
    EXPECT_NE(stub.soapRequest.find("<Account>user</Account><Password>"
                                    "8fe4c11451281c094a6578e6ddbf5eed</Password>"),
              std::string::npos)
        << stub.soapRequest;
    EXPECT_NE(stub.soapRequest.find("<clientversion>9.3.6.2</clientversion>"), std::string::npos);
    ASSERT_EQ(stub.dialogueLines.size(), 5u);
    EXPECT_EQ(stub.dialogueLines[0], "AUTH ROUTER\r\n");
    EXPECT_EQ(stub.dialogueLines[2], "REGI A station.example\r\n");
    EXPECT_EQ(stub.dialogueLines[3], "CNFM\r\n");
    EXPECT_EQ(stub.dialogueLines[4], "QUIT\r\n");
    // Keep-alives: session, opcode 10, sequence from 4406 up, check word, 0; then the logout.
    ASSERT_GE(stub.packets.size(), 3u);
    for (size_t i = 0; i + 1 < stub.packets.size(); ++i) {
        const BYTE* p = stub.packets[i].data();
        EXPECT_EQ(Le32(p), 70215u);
        EXPECT_EQ(Le32(p + 4), 10u);
        EXPECT_EQ(Le32(p + 8), 4406u + i);
        // Opcode, sequence number and check word add up to zero modulo 2^32: for the first packet
        // 10 + 4406 = 4416, so the word is 0xFFFFEEC0.
        EXPECT_EQ(Le32(p + 12), DWORD(0) - DWORD(4406 + i + 10));
        EXPECT_EQ(Le32(p + 16), 0u);
    }
    EXPECT_EQ(Le32(stub.packets.back().data() + 4), 11u);
}

// The service's answer is outside input: a result number of any length is refused, not thrown on.
TEST(RouterDdns, QueryResultsOfAnyLengthAreAnswersNotExceptions) {
    // Only zeros count as success. The 20-digit number is too big for a signed 64-bit integer and
    // the 26-digit one for an unsigned one as well.
    const struct {
        const char* result;
        int expected;
    } cases[] = {
        {"0", 0}, {"000", 0}, {"12345678901234567890", 3}, {"99999999999999999999999999", 3}, {"-1", 3},
        {"", 3},  {"1", 3}};
    for (const auto& c : cases) {
        USHORT port = 0;
        const SOCKET listener = Listen(SOCK_STREAM, port);
        std::thread service([&] {
            const SOCKET s = Accept(listener);
            // The request is read to its end before the reply, since closing a socket with unread
            // data can reset the connection and lose the answer.
            SoapRequest(s);
            Say(s, std::string("HTTP/1.1 200 OK\r\n\r\n<GetMiscInfoResult>") + c.result +
                       "</GetMiscInfoResult><PHServer>127.0.0.1</PHServer>");
            closesocket(s);
        });
        CDdnsModule module;
        module.endpoints.routerSoapHost = "127.0.0.1";
        module.endpoints.routerSoapPort = port;
        CRouterDdnsClient client;
        std::string server;
        // No case expects -1, so a call that throws also fails the comparison below.
        int result = -1;
        EXPECT_NO_THROW(result = client.QueryServer(module, "user", "pw", "1", server)) << c.result;
        EXPECT_EQ(result, c.expected) << c.result;
        service.join();
        closesocket(listener);
    }
}
