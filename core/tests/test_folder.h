// A temporary folder per test, removed afterwards.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <random>

class TestFolder {
public:
    TestFolder() {
        static std::atomic<int> counter{0};
        // One random number per process and one count per object: test processes running side by
        // side, and folders within one process, get different names.
        static const unsigned run = std::random_device{}();
        path_ = std::filesystem::temp_directory_path() /
                ("tavo-app-" + std::to_string(run) + "-" + std::to_string(counter++));
        // Clears what an earlier run may have left under the same name, so the test starts with an
        // empty folder.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TestFolder() {
        // The overload with an error code reports failure without throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

    static void WriteFile(const std::string& file, size_t bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << std::string(bytes, 'a');
    }
    // A file that cannot be opened reads as an empty string.
    static std::string ReadFile(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path path_;
};
