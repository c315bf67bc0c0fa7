/*
 * Tests the gathered sends over a connected pair of sockets: SendSome takes what fits at once, and
 * SendPieces sends the rest from a given offset. One test compares the bytes that arrive; the
 * other checks the status for a full socket, a raised stop flag and a closed peer.
 */
#include "platform/net/gather.h"
#include "socket_pair.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Pieces of varied sizes (empty ones among them), more than one call's vector takes, and their
// bytes joined.
struct Pieces {
    std::vector<std::string> parts;
    // Points into `parts`, which must be filled first: a growing vector moves its strings and the
    // short ones' bytes with them.
    std::vector<net::Piece> pieces;
    std::string joined;
    explicit Pieces(int count) {
        // Sizes run 7, 8, 40000, 10, 0, 40000 and so on; 200 pieces come to over 2 MB.
        for (int i = 0; i < count; ++i)
            parts.push_back(std::string(i % 5 == 4 ? 0 : i % 3 == 2 ? 40000 : 7 + i, char('a' + i % 26)));
        for (const std::string& p : parts) {
            pieces.push_back({p.data(), p.size()});
            joined += p;
        }
    }
};

TEST(NetGather, SomeThenTheRestArriveInOrder) {
    for (int count : {1, 3, 200}) {
        Pair pair;
        const Pieces p(count);
        // Nobody reads yet: the first call takes what the socket holds and returns at once.
        std::size_t sent = 0;
        ASSERT_EQ(net::SendSome(pair.a.Fd(), p.pieces.data(), p.pieces.size(), &sent), net::Status::Ok);
        EXPECT_LE(sent, p.joined.size());
        EXPECT_GT(sent, 0u);
        std::string got;
        // Has to read while SendPieces runs, which otherwise waits without limit once the socket
        // is full.
        std::thread reader([&] {
            char buffer[65536];
            for (ssize_t n; (n = ::recv(pair.b.Fd(), buffer, sizeof buffer, 0)) > 0;)
                got.append(buffer, std::size_t(n));
        });
        EXPECT_EQ(net::SendPieces(pair.a.Fd(), p.pieces.data(), p.pieces.size(), sent), net::Status::Ok);
        // Ends the reader's loop; without it the join would hang.
        pair.a.Shutdown();
        reader.join();
        // Compared as a bool so that a failure prints sizes, not megabytes of text.
        EXPECT_TRUE(got == p.joined) << count << " pieces: " << got.size() << " of " << p.joined.size();
    }
}

TEST(NetGather, EndsWhenThePeerStopsReadingOrGoes) {
    const Pieces p(200);
    {
        Pair pair; // a full socket takes nothing and does not block
        // Starts at 1 to enter the loop, which ends once a call takes nothing.
        std::size_t sent = 1;
        for (int i = 0; i < 1000 && sent > 0; ++i)
            ASSERT_EQ(net::SendSome(pair.a.Fd(), p.pieces.data(), p.pieces.size(), &sent), net::Status::Ok);
        EXPECT_EQ(sent, 0u);
        EXPECT_EQ(net::SendPieces(pair.a.Fd(), p.pieces.data(), p.pieces.size(), 0, net::Total(50)),
                  net::Status::TimedOut);
        std::atomic<bool> stop{false};
        // The flag may rise before or during the send; with both limits off, only it can end the
        // call.
        std::thread raiser([&] { stop = true; });
        EXPECT_EQ(
            net::SendPieces(pair.a.Fd(), p.pieces.data(), p.pieces.size(), 0, net::Limits{-1, -1, &stop}),
            net::Status::Stopped);
        raiser.join();
    }
    {
        Pair pair;
        pair.b.Close();
        // Not 0, so that the check below shows the failed call cleared it.
        std::size_t sent = 1;
        EXPECT_EQ(net::SendSome(pair.a.Fd(), p.pieces.data(), p.pieces.size(), &sent), net::Status::Closed);
        EXPECT_EQ(sent, 0u);
        EXPECT_EQ(net::SendPieces(pair.a.Fd(), p.pieces.data(), p.pieces.size()), net::Status::Closed);
    }
}

} // namespace
