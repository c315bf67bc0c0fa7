// Frames whose bodies come straight from a file: each piece is a head from memory followed by a
// range of a disk file, which the kernel moves from the file's pages into the socket (sendfile)
// without passing it through this process. The heads are held back (TCP_CORK) until the call's last
// piece, so that frames leave in full segments.
#pragma once

#include "platform/net/socket.h"
#include "platform/win32/types.h"

#include <cstddef>
#include <cstdint>

namespace net {

// One frame: `headSize` bytes at `head`, then `size` bytes of the file from `offset`.
struct FilePiece {
    const void* head = nullptr;
    std::size_t headSize = 0;
    std::uint64_t offset = 0;
    std::size_t size = 0;
};

// How a send from a file ended, besides its Status: Failed with `fileFault` set means the file
// could not be read (it ended before the range, a read error, or `file` is no disk file), not
// that the socket failed.
struct FileSend {
    std::size_t sent = 0; // bytes taken, heads included
    bool fileFault = false;
};

// Sends, without waiting, as much of the pieces (in order) as the socket takes now; `out->sent`
// receives the bytes taken, 0 when its buffer is full. Ok, Closed (the peer went) or Failed.
// `file` is a handle of a disk file; it stays open for the call even if another thread closes it.
[[nodiscard]] Status SendFileSome(int fd, HANDLE file, const FilePiece* pieces, std::size_t count,
                                  FileSend* out);

// Sends the pieces whole, leaving out their first `skip` bytes (already sent); limits as SendAll.
// `out->sent` counts the bytes of this call.
[[nodiscard]] Status SendFilePieces(int fd, HANDLE file, const FilePiece* pieces, std::size_t count,
                                    std::size_t skip, const Limits& limits, FileSend* out);

} // namespace net
