/*
 * Hands out clipboard format numbers by name: a known name, ignoring case, gets its old number
 * back, new ones count from 0xC000 to 0xFFFF, and null, empty or surplus names get 0.
 */
#include "platform/gui/user.h"

#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

UINT RegisterClipboardFormat(LPCSTR name) {
    if (name == nullptr || name[0] == '\0')
        return 0;
    static std::mutex lock;
    static std::vector<std::string> names; // format 0xC000 + index
    std::lock_guard<std::mutex> guard(lock);
    for (size_t i = 0; i < names.size(); ++i)
        if (strcasecmp(names[i].c_str(), name) == 0)
            return static_cast<UINT>(0xC000 + i);
    if (names.size() >= 0x4000)
        return 0;
    names.emplace_back(name);
    return static_cast<UINT>(0xC000 + names.size() - 1);
}
