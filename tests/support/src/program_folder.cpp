/*
 * Gives tests folders of their own under the system's temporary directory: one program folder for
 * the whole run, announced through TAVO_HOME, and any number of TempFolder objects. Both are
 * emptied before use and removed at the end.
 */
#include "tests/support/program_folder.h"

#include "core/path_helpers.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>

namespace tavo::test {

namespace {
std::filesystem::path g_folder;
}

void ProgramFolderEnvironment::SetUp() {
    g_folder = std::filesystem::temp_directory_path() / (name_ + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(g_folder);
    std::filesystem::create_directories(g_folder);
    setenv("TAVO_HOME", g_folder.c_str(), 1);
    SetAppProgramPath(nullptr);
}

void ProgramFolderEnvironment::TearDown() {
    // With an error code a failed removal is ignored instead of throwing out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
}

const std::filesystem::path& ProgramFolderEnvironment::Folder() {
    return g_folder;
}

::testing::Environment* UseProgramFolder(const std::string& name) {
    return ::testing::AddGlobalTestEnvironment(new ProgramFolderEnvironment(name));
}

TempFolder::TempFolder(const std::string& prefix) {
    static std::atomic<int> counter{0};
    static const unsigned run = std::random_device{}();
    // The process id and the random run number separate programs, the counter separates folders
    // within one, as in "support-4711-93-0".
    path_ = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(getpid()) + "-" +
                                                      std::to_string(run) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace tavo::test
