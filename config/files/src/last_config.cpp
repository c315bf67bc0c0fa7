/*
 * Saves the window layout to an INI file and loads it back, with one table from Entries giving
 * both directions the same keys and order. Reading fills the record through the table's pointers
 * and then clamps it; writing uses the same table but does not clamp. ApplyWideMonitorLayout must
 * come after a read, since a read overwrites the three modes it sets.
 */
#include "config/files/last_config.h"

#include "core/path_helpers.h"
#include "platform/win32/win32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kSection[] = "Last Config";
const char kMissing[] = "Read LastConfig File Failed";

// Frames 1 to 5 in the keys of their shown-outside flags and rectangles (frame 0 has none).
const char* const kFrameNames[6] = {nullptr, "SecondPriview", "Playback", "Config", "Emap", "Wall"};
const char* const kTabKeys[LastConfigMaxTabs] = {"First ", "Second ", "Third ", "Forth ", "Fifth ", "Sixth "};
const char* const kRectParts[4] = {"left", "top", "right", "bottom"};

// One key of the file and the value it stands for, in the order of the file.
struct Entry {
    std::string key;
    LONG* value;
    DWORD buffer; // read buffer in characters
    bool pane;    // a missing pane key reads -1
};

// The entries point into r, so the record must outlive the list. A field added here is both read
// and written. The key texts, odd spellings included, are the file format: with a changed one,
// values saved earlier are no longer found.
std::vector<Entry> Entries(LastConfigRecord& r) {
    std::vector<Entry> e;
    auto add = [&](std::string key, LONG* value) { e.push_back({std::move(key), value, 20, false}); };
    add("CuShowWindow ", &r.CuShowWindow);
    add("OpenWindowCount ", &r.OpenWindowCount);
    for (int i = 0; i < LastConfigMaxTabs; ++i)
        add(kTabKeys[i], &r.TabOrder[i]);
    add("CurShowStateWindow ", &r.CurShowStateWindow);
    add("StateWindowHeight ", &r.StateWindowHeight);
    add("PreviewMode ", &r.PreviewMode);
    add("SecondPreviewMode ", &r.SecondPreviewMode);
    add("PlabackMode ", &r.PlaybackMode);
    for (int f = 1; f < 6; ++f)
        add(std::string(kFrameNames[f]) + " ShowOutFlag ", &r.ShowOutFlag[f]);
    for (int f = 1; f < 6; ++f) {
        LONG* sides[4] = {&r.FrameRect[f].left, &r.FrameRect[f].top, &r.FrameRect[f].right,
                          &r.FrameRect[f].bottom};
        for (int s = 0; s < 4; ++s)
            add(std::string(kFrameNames[f]) + " Rect." + kRectParts[s] + " ", sides[s]);
    }
    for (int p = 0; p < LastConfigPanes; ++p)
        e.push_back({"CameraWnd_" + std::to_string(p), &r.CameraWnd[p], 40, true});
    add("SystemLock", &r.SystemLock);
    add("WindowRatio", &r.WindowRatio);
    return e;
}

} // namespace

std::string GetLastConfigPath() {
    char folder[MAX_PATH] = "";
    GetProgramDir(folder);
    return std::string(folder) + "LastConfig.ini";
}

// Returns 0 and leaves the record alone when it is null or the file does not exist.
int ReadLastConfig(LastConfigRecord* record) {
    const std::string path = GetLastConfigPath();
    if (!record || !FileExists(path))
        return 0;
    for (const Entry& e : Entries(*record)) {
        // Must hold the largest e.buffer, 40. At that size the 27 characters of kMissing arrive
        // whole, so the comparison for panes can match; at 20 they are cut to 19, and atoi still
        // gives 0 for a missing key.
        char text[40] = "";
        GetPrivateProfileStringA(kSection, e.key.c_str(), kMissing, text, e.buffer, path.c_str());
        if (e.pane && !std::strcmp(text, kMissing))
            *e.value = -1;
        else
            *e.value = static_cast<LONG>(std::atoi(text));
    }
    // Keeps the ratio as the file gave it; this field has no entry, so WriteLastConfig does not
    // save it.
    record->WindowRatioRead = record->WindowRatio;
    ClampLastConfig(record);
    return 1;
}

BOOL WriteLastConfig(LastConfigRecord record) {
    // The file holds this one section: it is written whole, in one write, as the close of the
    // program waits for it (a key at a time rewrote the file 180 times).
    std::string text = std::string("[") + kSection + "]\r\n";
    for (const Entry& e : Entries(record)) {
        char value[16];
        std::snprintf(value, sizeof value, "%d", static_cast<int>(*e.value));
        text += e.key + "=" + value + "\r\n";
    }
    HANDLE file = CreateFileA(GetLastConfigPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    // CloseHandle comes first so that the handle is closed even when the write failed.
    return CloseHandle(file) && ok;
}

// Repairs the tab list and camera slots in place and returns the number of corrections. With a
// count of 3 and tabs A, A, B, none of them the main console, the second A is dropped and the
// console goes in front: console, A, B, a count of 3 again, and 2 returned.
int ClampLastConfig(LastConfigRecord* record) {
    int changes = 0;
    LONG count = record->OpenWindowCount;
    if (count < 0 || count > LastConfigMaxTabs) {
        count = count < 0 ? 0 : LastConfigMaxTabs;
        ++changes;
    }
    LONG order[LastConfigMaxTabs];
    LONG kept = 0;
    bool seen[TabKindCount] = {};
    for (LONG i = 0; i < count; ++i) {
        const LONG kind = record->TabOrder[i];
        // The range tests must come before seen[kind], as they keep the index inside the array.
        if (kind < 0 || kind >= TabKindCount || seen[kind]) {
            ++changes;
            continue;
        }
        seen[kind] = true;
        order[kept++] = kind;
    }
    // When all places are taken, the shift overwrites the last tab to make room.
    if (!seen[TabKindMainConsole]) {
        // The main console is always docked, as the first tab.
        for (LONG i = kept < LastConfigMaxTabs ? kept : LastConfigMaxTabs - 1; i > 0; --i)
            order[i] = order[i - 1];
        order[0] = TabKindMainConsole;
        kept = kept < LastConfigMaxTabs ? kept + 1 : LastConfigMaxTabs;
        ++changes;
    }
    record->OpenWindowCount = kept;
    for (LONG i = 0; i < kept; ++i)
        record->TabOrder[i] = order[i];
    for (LONG& camera : record->CameraWnd) {
        if (camera < -1 || camera >= MAX_DEV_SLOTS) {
            camera = -1;
            ++changes;
        }
    }
    return changes;
}

void ApplyWideMonitorLayout(LastConfigRecord* record, BOOL primaryWide) {
    if (!primaryWide)
        return;
    record->PreviewMode = LastConfigWideLayout;
    record->SecondPreviewMode = LastConfigWideLayout;
    record->PlaybackMode = LastConfigWideLayout;
}
