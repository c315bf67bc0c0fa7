#include "config/system/cfg_rules.h"

#include "win32/codepage.h"
#include "win32/drives.h"

namespace {
const int kLogSaveDays[] = {7, 14, 30, 60, 90, 120};
const int kChannelChange[] = {3, 5, 10, 15, 30, 60};
const int kLockScreen[] = {0, 1, 5, 10, 30, 60};
const int kUrgentRecTime[] = {15, 30, 45, 60, 90, 120, 180};
} // namespace

const CfgValueList kLogSaveDaysList{kLogSaveDays, 6};
const CfgValueList kChannelChangeList{kChannelChange, 6};
const CfgValueList kLockScreenList{kLockScreen, 6};
const CfgValueList kUrgentRecTimeList{kUrgentRecTime, 7};

int CfgIndexOfValue(const CfgValueList& list, int value) {
    for (int i = 0; i < list.count; ++i)
        if (list.values[i] == value)
            return i;
    return 0;
}

int CfgValueAtIndex(const CfgValueList& list, int index, int fallback) {
    return index >= 0 && index < list.count ? list.values[index] : fallback;
}

UINT CfgCheckSnapshotFolder(const std::string& folder, UINT driveType) {
    if (driveType == DRIVE_CDROM || folder == "A:\\" || folder == "B:\\" || folder == "a:\\" ||
        folder == "b:\\")
        return 1653;
    if (folder.size() > 120)
        return 1601;
    // The half-width characters, then the GBK forms of the full-width semicolon and the curly quotes.
    static const char* const kRefused[] = {"'",        "#",        "%",        ";",       "\xA3\xBB",
                                           "\xA1\xB0", "\xA1\xB1", "\xA1\xAE", "\xA1\xAF"};
    for (size_t i = 0; i < folder.size();) {
        const bool wide = IsDBCSLeadByte(BYTE(folder[i])) && i + 1 < folder.size();
        const std::string ch = folder.substr(i, wide ? 2 : 1);
        for (const char* refused : kRefused)
            if (ch == refused)
                return 1771;
        i += wide ? 2 : 1;
    }
    return 0;
}

std::string CfgFitText(const std::string& text, size_t fieldBytes) {
    if (fieldBytes == 0)
        return {};
    const size_t limit = fieldBytes - 1;
    size_t end = 0;
    while (end < text.size()) {
        const size_t step = IsDBCSLeadByte(BYTE(text[end])) && end + 1 < text.size() ? 2 : 1;
        if (end + step > limit)
            break;
        end += step;
    }
    return text.substr(0, end);
}
