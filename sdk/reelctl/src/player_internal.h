// Picture helpers shared by the player's exports.
#pragma once

#include "platform/gui/picture.h"

#include <cstdint>
#include <vector>

struct AVBufferPool;
struct AVFrame;

namespace reelctl {

// Planar 4:2:0 pictures of one size whose buffers serve again once nothing references them, so that
// a player's converted and adjusted pictures cost no fresh buffer a picture. A picture still
// referenced elsewhere (the one on screen) keeps its buffer and the next one gets another; after a
// size change the old buffers are freed as their last references go.
class PictureBuffers {
public:
    PictureBuffers() = default;
    ~PictureBuffers();
    PictureBuffers(const PictureBuffers&) = delete;
    PictureBuffers& operator=(const PictureBuffers&) = delete;

    // Unreferences frame and points it at a writable YUV420P buffer of the size; false when the
    // size is not positive or memory runs out (frame is left empty).
    bool Get(AVFrame* frame, int width, int height);

private:
    AVBufferPool* pool_ = nullptr;
    int width_ = 0, height_ = 0;
};

// Planar 4:2:0 (planes Y, U, V) as one buffer in the order Y, V, U.
void PackYv12(uint8_t* const planes[3], const int strides[3], int width, int height,
              std::vector<uint8_t>* out);
// Planar 4:2:0 as top-down BGRA; yvu tells that planes[1] is V and planes[2] is U.
bool ToBgra(uint8_t* const planes[3], const int strides[3], bool yvu, int width, int height,
            gui::Picture* out);
// A 32-bit bottom-up BMP file: 54 bytes of headers, then width x height x 4 bytes.
void EncodeBmp32(const gui::Picture& picture, std::vector<uint8_t>* out);

} // namespace reelctl
