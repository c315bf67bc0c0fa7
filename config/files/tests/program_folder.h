// One program folder (TAVO_HOME) for the whole test program, set before any test runs: threads of
// the engine read the environment, so it is never changed while they run.
#pragma once

#include "platform/win32/paths.h"
#include "tests/support/program_folder.h"

#include <string>

inline ::testing::Environment* const kProgramFolder = tavo::test::UseProgramFolder("config_files_tests");

inline std::string Native(const std::string& windowsPath) {
    return win32::NativePath(windowsPath.c_str());
}
