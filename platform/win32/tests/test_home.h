// A temporary program folder (TAVO_HOME) for one test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Gives each test its own new directory under the system temp folder and names it in TAVO_HOME,
// then deletes the directory and unsets the variable.
class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavo-w32-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the string itself, so home_ can only be copied after this
        // call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        ::setenv("TAVO_HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        // With an error_code, a failed removal is ignored instead of throwing.
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
        ::unsetenv("TAVO_HOME");
    }
    std::string Path(const std::string& name) const { return home_ + "/" + name; }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }
    void WriteFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }

    std::string home_;
};
