// One program folder (TAVO_HOME) for the whole test program, set before any test runs: the
// engine's log thread reads the environment, so it is never changed while threads run.
#pragma once

#include "tests/support/program_folder.h"
#include "tvwall/tvwall_layout.h"
#include "platform/win32/paths.h"

#include <filesystem>
#include <string>

inline ::testing::Environment* const kProgramFolder = tavo::test::UseProgramFolder("tvwall_tests");

// Removes the layout file and its temporary and backup companions.
inline void RemoveLayoutFiles() {
    const std::string path = win32::NativePath(GetTVWallConfigPath().c_str());
    for (const char* suffix : {"", ".tmp", ".bak"})
        std::filesystem::remove_all(path + suffix);
}
