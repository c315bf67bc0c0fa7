#include "win32/codepage.h"

#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace win32 {
namespace {

std::string Convert(const char* to, const char* from, std::string_view input) {
    std::string output;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::string(input);
    }
    output.resize(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    size_t used = 0;
    while (inLeft > 0) {
        char* out = output.data() + used;
        size_t outLeft = output.size() - used;
        size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        used = output.size() - outLeft;
        if (rc != size_t(-1)) {
            break;
        }
        if (errno == E2BIG) {
            output.resize(output.size() * 2);
        } else {
            // Invalid or incomplete sequence: replace one byte and go on.
            if (output.size() - used < 1) {
                output.resize(output.size() * 2);
            }
            output[used++] = '?';
            ++in;
            --inLeft;
        }
    }
    output.resize(used);
    iconv_close(cd);
    return output;
}

} // namespace

std::string GbkToUtf8(std::string_view gbk) {
    for (unsigned char c : gbk) {
        if (c >= 0x80) {
            return Convert("UTF-8", "GBK", gbk);
        }
    }
    return std::string(gbk);
}

std::string Utf8ToGbk(std::string_view utf8) {
    for (unsigned char c : utf8) {
        if (c >= 0x80) {
            return Convert("GBK//TRANSLIT", "UTF-8", utf8);
        }
    }
    return std::string(utf8);
}

} // namespace win32
