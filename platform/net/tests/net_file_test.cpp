#include "platform/net/net_file.h"
#include "platform/win32/test_drives.h"
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A connected pair of loopback TCP sockets (the sends cork, as they do on the server's connections).
struct TcpPair {
    net::Socket a, b;
    TcpPair() {
        net::Socket listener;
        std::uint16_t port = 0;
        const net::Endpoint any{htonl(INADDR_LOOPBACK), 0};
        EXPECT_EQ(net::Listen(any, 1, &listener, &port), net::Status::Ok);
        EXPECT_EQ(net::ConnectTcp({htonl(INADDR_LOOPBACK), htons(port)}, net::Total(5000), &a),
                  net::Status::Ok);
        EXPECT_EQ(net::Accept(listener.Fd(), net::Total(5000), &b), net::Status::Ok);
        const int size = 65536; // small buffers: a few frames fill them
        EXPECT_EQ(setsockopt(a.Fd(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
        EXPECT_EQ(setsockopt(b.Fd(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size), 0);
    }
};

// A file of known bytes, open through the Win32 stand-in, and frames over it: a head of 8 bytes
// (the frame's number) before each range.
struct Frames {
    win32::testing::TempProgramFolder folder;
    std::string bytes;
    HANDLE file = INVALID_HANDLE_VALUE;
    std::vector<std::string> heads;
    std::vector<net::FilePiece> pieces;
    std::string joined; // what the peer must receive
    explicit Frames(const std::vector<std::pair<std::uint64_t, std::size_t>>& ranges,
                    std::size_t size = 1 << 20) {
        for (std::size_t i = 0; i < size; ++i)
            bytes += char(i * 131 + (i >> 12));
        const std::string path = folder.Path() + "/data";
        std::ofstream(path, std::ios::binary) << bytes;
        file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        heads.reserve(ranges.size());
        for (const auto& [offset, length] : ranges) {
            heads.push_back("head" + std::to_string(1000 + heads.size()));
            pieces.push_back({heads.back().data(), heads.back().size(), offset, length});
            joined += heads.back();
            joined += bytes.substr(offset, length);
        }
    }
    ~Frames() { CloseHandle(file); }
};

std::string ReadAll(int fd) {
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        got.append(buffer, std::size_t(n));
    return got;
}

TEST(NetFile, FramesArriveAsHeadsAndTheFilesBytesInOrder) {
    // Full frames, short ones, an empty range and one that reaches the file's end.
    const Frames f(
        {{0, 16376}, {16376, 16376}, {5, 3}, {900000, 0}, {40, 300000}, {0, 1 << 20}, {(1 << 20) - 7, 7}});
    TcpPair pair;
    // Nobody reads yet: the first call takes what the socket holds and returns at once.
    net::FileSend some;
    ASSERT_EQ(net::SendFileSome(pair.a.Fd(), f.file, f.pieces.data(), f.pieces.size(), &some),
              net::Status::Ok);
    EXPECT_GT(some.sent, 0u);
    EXPECT_LT(some.sent, f.joined.size());
    std::string got;
    std::thread reader([&] { got = ReadAll(pair.b.Fd()); });
    net::FileSend rest;
    EXPECT_EQ(net::SendFilePieces(pair.a.Fd(), f.file, f.pieces.data(), f.pieces.size(), some.sent,
                                  net::Idle(10000), &rest),
              net::Status::Ok);
    EXPECT_EQ(some.sent + rest.sent, f.joined.size());
    // The socket is left blocking: a plain send after the pieces still waits for room.
    EXPECT_EQ(net::SendAll(pair.a.Fd(), "end", 3), net::Status::Ok);
    pair.a.Shutdown();
    reader.join();
    EXPECT_TRUE(got == f.joined + "end") << got.size() << " of " << f.joined.size() + 3;
}

TEST(NetFile, EndsWhenThePeerStopsReadingOrGoesOrTheFileFails) {
    std::vector<std::pair<std::uint64_t, std::size_t>> ranges;
    for (std::uint64_t at = 0; at + 16376 <= (1 << 20); at += 16376)
        ranges.push_back({at, 16376});
    const Frames f(ranges);
    {
        TcpPair pair; // a full socket takes nothing and does not block
        net::FileSend sent;
        sent.sent = 1;
        for (int i = 0; i < 1000 && sent.sent > 0; ++i)
            ASSERT_EQ(net::SendFileSome(pair.a.Fd(), f.file, f.pieces.data(), f.pieces.size(), &sent),
                      net::Status::Ok);
        EXPECT_EQ(sent.sent, 0u);
        EXPECT_EQ(net::SendFilePieces(pair.a.Fd(), f.file, f.pieces.data(), f.pieces.size(), 0,
                                      net::Total(50), &sent),
                  net::Status::TimedOut);
        EXPECT_FALSE(sent.fileFault);
        std::atomic<bool> stop{true};
        EXPECT_EQ(net::SendFilePieces(pair.a.Fd(), f.file, f.pieces.data(), f.pieces.size(), 0,
                                      net::Limits{-1, -1, &stop}, &sent),
                  net::Status::Stopped);
    }
    {
        TcpPair pair;
        const linger hard{1, 0};
        ASSERT_EQ(setsockopt(pair.b.Fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
        pair.b.Close();
        net::FileSend sent;
        net::Status status = net::Status::Ok;
        for (int i = 0; i < 100 && status == net::Status::Ok; ++i)
            status = net::SendFileSome(pair.a.Fd(), f.file, f.pieces.data(), f.pieces.size(), &sent);
        EXPECT_EQ(status, net::Status::Closed);
        EXPECT_FALSE(sent.fileFault);
        EXPECT_EQ(net::SendFilePieces(pair.a.Fd(), f.file, f.pieces.data(), f.pieces.size(), 0, {}, &sent),
                  net::Status::Closed);
    }
    // A range past the file's end and a handle that is no file are the file's fault, not the peer's.
    const Frames past({{(1 << 20) - 10, 20}});
    for (HANDLE file : {past.file, HANDLE(nullptr)}) {
        TcpPair pair;
        std::thread reader([&] { (void)ReadAll(pair.b.Fd()); });
        net::FileSend sent;
        EXPECT_EQ(net::SendFileSome(pair.a.Fd(), file, past.pieces.data(), 1, &sent), net::Status::Failed);
        EXPECT_TRUE(sent.fileFault);
        EXPECT_EQ(net::SendFilePieces(pair.a.Fd(), file, past.pieces.data(), 1, 0, net::Idle(5000), &sent),
                  net::Status::Failed);
        EXPECT_TRUE(sent.fileFault);
        pair.a.Shutdown();
        reader.join();
    }
}

} // namespace
