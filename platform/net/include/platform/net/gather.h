// Gathered sends: several pieces of memory (a frame's head and its data, frame after frame) go out
// in one system call, without first being copied into one buffer.
#pragma once

#include "platform/net/socket.h"

#include <cstddef>

namespace net {

// One piece of a gathered send.
struct Piece {
    const void* data = nullptr;
    std::size_t size = 0;
};

// Sends, without waiting, as much of the pieces (in order) as the socket takes now; `sent` receives
// the bytes taken, 0 when its buffer is full. Ok, Closed (the peer went) or Failed.
[[nodiscard]] Status SendSome(int fd, const Piece* pieces, std::size_t count, std::size_t* sent);

// Sends the pieces whole, leaving out their first `skip` bytes (already sent); limits as SendAll.
[[nodiscard]] Status SendPieces(int fd, const Piece* pieces, std::size_t count, std::size_t skip = 0,
                                const Limits& limits = {});

} // namespace net
