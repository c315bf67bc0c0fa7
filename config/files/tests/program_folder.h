// One program folder (TAVO_HOME) for the whole test program, set before any test runs: threads of
// the engine read the environment, so it is never changed while they run.
#pragma once

#include "core/path_helpers.h"
#include "platform/win32/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class ProgramFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("cfgfiles_tests_" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        setenv("TAVO_HOME", folder.c_str(), 1);
        SetAppProgramPath(nullptr);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    static inline std::filesystem::path folder;
};

inline ::testing::Environment* const kProgramFolder =
    ::testing::AddGlobalTestEnvironment(new ProgramFolderEnvironment);

inline std::string Native(const std::string& windowsPath) {
    return win32::NativePath(windowsPath.c_str());
}
