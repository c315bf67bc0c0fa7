// Program folders (TAVO_HOME) for tests: one per test, or one for the whole test program when
// threads that read the environment run across tests.
#pragma once

#include "platform/win32/test_drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tavo::test {

// One program folder per test, with its own drive table; removed and TAVO_HOME restored afterwards.
using ProgramFolder = win32::testing::TempProgramFolder;

// One program folder for the whole test program, set before any test runs and never changed while
// threads run; the program path of the core library follows it.
class ProgramFolderEnvironment : public ::testing::Environment {
public:
    explicit ProgramFolderEnvironment(std::string name) : name_(std::move(name)) {}
    void SetUp() override;
    void TearDown() override;
    static const std::filesystem::path& Folder();

private:
    std::string name_;
};

// Registers the environment; call from a namespace-scope initializer of the test program:
//   const auto kFolder = tavo::test::UseProgramFolder("tvwall_tests");
::testing::Environment* UseProgramFolder(const std::string& name);

// A temporary folder for one test (not a program folder), removed afterwards.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "tavo-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace tavo::test
