// libFuzzer target: the picture decoders. The first byte picks BMP, JPEG, PNG or GIF and the
// format's signature is written over the start of the rest, so that every input reaches its decoder.
#include "platform/gui/picture.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    static const struct {
        const char* magic;
        size_t length;
    } kFormats[] = {{"BM", 2}, {"\xFF\xD8\xFF", 3}, {"\x89PNG\r\n\x1a\n", 8}, {"GIF89a", 6}};
    const auto& format = kFormats[data[0] & 3];
    std::vector<std::uint8_t> file(data + 1, data + size);
    std::memcpy(file.data(), format.magic, std::min(format.length, file.size()));
    gui::Picture picture;
    if (gui::DecodePicture(file.data(), file.size(), &picture) &&
        picture.pixels.size() != size_t(picture.width) * size_t(picture.height))
        __builtin_trap();
    return 0;
}
