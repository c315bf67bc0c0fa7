#include "streamformat/stream_file.h"

#include "win32/codepage.h"

#include <filesystem>

namespace streamformat {

bool StreamFile::Open(const char* gbkPath) {
    Close();
    if (gbkPath == nullptr || *gbkPath == 0)
        return false;
    const std::string path = win32::GbkToUtf8(gbkPath);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr)
        return false;
    if (std::fseek(file_, 0, SEEK_END) != 0) {
        Close();
        return false;
    }
    const long end = std::ftell(file_);
    if (end < 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
        Close();
        return false;
    }
    size_ = uint64_t(end);
    return true;
}

void StreamFile::Close() {
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
}

size_t StreamFile::Read(void* buffer, size_t size) {
    if (file_ == nullptr || size == 0)
        return 0;
    return std::fread(buffer, 1, size, file_);
}

bool StreamFile::Seek(uint64_t offset) {
    return file_ != nullptr && std::fseek(file_, long(offset), SEEK_SET) == 0;
}

uint64_t StreamFile::Tell() const {
    if (file_ == nullptr)
        return 0;
    const long at = std::ftell(file_);
    return at < 0 ? 0 : uint64_t(at);
}

} // namespace streamformat
