// Picture helpers shared by the player's exports.
#pragma once

#include "platform/gui/picture.h"

#include <cstdint>
#include <vector>

namespace reelctl {

// Planar 4:2:0 (planes Y, U, V) as one buffer in the order Y, V, U.
void PackYv12(uint8_t* const planes[3], const int strides[3], int width, int height,
              std::vector<uint8_t>* out);
// Planar 4:2:0 as top-down BGRA; yvu tells that planes[1] is V and planes[2] is U.
bool ToBgra(uint8_t* const planes[3], const int strides[3], bool yvu, int width, int height,
            gui::Picture* out);
// A 32-bit bottom-up BMP file: 54 bytes of headers, then width x height x 4 bytes.
void EncodeBmp32(const gui::Picture& picture, std::vector<uint8_t>* out);

} // namespace reelctl
