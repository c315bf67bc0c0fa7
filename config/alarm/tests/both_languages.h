// Runs a check with the program's own (Chinese) resources, then with the English language library's:
// the resource handle is set for each run and given back after it.
#pragma once

#include "platform/mfc/mfc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

inline void InBothLanguages(const std::function<void(bool english)>& check) {
    const std::string library =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Tavo-2000ENU.DLL").string();
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        HMODULE module = english ? LoadLibrary(library.c_str()) : nullptr;
        ASSERT_EQ(module != nullptr, english);
        AfxSetResourceHandle(module);
        check(english);
        AfxSetResourceHandle(nullptr);
        if (module)
            FreeLibrary(module);
    }
}
