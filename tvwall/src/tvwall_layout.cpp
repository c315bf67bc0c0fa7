// The layout record and "TVWallConfig.ini".
#include "tvwall/tvwall_layout.h"

#include "core/path_helpers.h"
#include "engine/engine_log.h"
#include "platform/win32/win32.h"

#include <cstring>

namespace {

// Clears, checks, loads and saves the TV wall layout record, which is stored as one binary value
// in an ini file in the program folder. Loading fills a local record, corrects out-of-range values
// and only then overwrites the caller's record. Saving goes through a temporary file that is read
// back and compared before it replaces the real one. Fitting to another output count clears the
// routing and deletes the stored file, so nothing is on disk again until the next save.
const char kSection[] = "TVWall Config";
const char kKey[] = "Key";

// Zero is refused although a cleared record holds it, so a counted output that was never given a
// display becomes -1 when checked.
bool ValidDisplayChannel(LONG display) {
    return display == -1 || (display >= 1 && display <= TVWALL_MAX_OUTPUTS);
}

} // namespace

TVWALL_LAYOUT::TVWALL_LAYOUT() {
    InitTVWallLayout(*this);
}

TVWALL_LAYOUT& InitTVWallLayout(TVWALL_LAYOUT& layout) {
    layout.nOutputCount = 0;
    for (int i = 0; i < TVWALL_MAX_OUTPUTS; ++i) {
        layout.nOutputIndex[i] = -1;
        layout.rcMonitor[i] = RECT{0, 0, 0, 0};
        layout.nSplitMode[i] = 0;
        layout.nDisplayChannel[i] = 0;
        layout.nVideoStandard[i] = 0;
        for (LONG& camera : layout.nCamera[i])
            camera = -1;
        layout.nOutputFlag[i] = 0;
    }
    return layout;
}

LONG GetCellCount(LONG split) {
    static const LONG cells[7] = {1, 4, 9, 6, 16, 8, 13};
    // The fallback of 1 lets a stored split mode be passed unchecked: 4 gives 16 cells, while 9 or
    // -1 gives 1.
    return split >= 0 && split < 7 ? cells[split] : 1;
}

std::string GetTVWallConfigPath() {
    char folder[MAX_PATH] = "";
    GetProgramDir(folder);
    return std::string(folder) + "TVWallConfig.ini";
}

int TVWallCheckLayout(TVWALL_LAYOUT* layout) {
    int changes = 0;
    // The count is clamped first because it bounds the loop below: 17 becomes 16 and -3 becomes 0.
    if (layout->nOutputCount < 0 || layout->nOutputCount > TVWALL_MAX_OUTPUTS) {
        EngineLog().Printf("TV wall layout: output count %d out of range", int(layout->nOutputCount));
        layout->nOutputCount = layout->nOutputCount < 0 ? 0 : TVWALL_MAX_OUTPUTS;
        ++changes;
    }
    for (int i = 0; i < layout->nOutputCount; ++i) {
        if (!ValidDisplayChannel(layout->nDisplayChannel[i])) {
            EngineLog().Printf("TV wall layout: output %d has display channel %d, not shown", i,
                               int(layout->nDisplayChannel[i]));
            layout->nDisplayChannel[i] = -1;
            ++changes;
        }
        // An unknown split mode is logged but neither corrected nor counted as a change, since
        // GetCellCount turns it into one cell.
        if (layout->nSplitMode[i] < 0 || layout->nSplitMode[i] > 6)
            EngineLog().Printf("TV wall layout: output %d has split mode %d, shows one cell", i,
                               int(layout->nSplitMode[i]));
        for (int j = 0; j < TVWALL_MAX_CELLS; ++j) {
            LONG& camera = layout->nCamera[i][j];
            if (camera < -1 || camera >= TVWALL_MAX_CAMERAS) {
                EngineLog().Printf("TV wall layout: output %d cell %d has camera %d, left empty", i, j,
                                   int(camera));
                camera = -1;
                ++changes;
            }
        }
    }
    return changes;
}

// FALSE means that there is no file; a file whose value is refused still gives TRUE and leaves the
// caller's record as it was.
BOOL TVWallReadConfig(TVWALL_LAYOUT* layout) {
    const std::string path = GetTVWallConfigPath();
    if (!FileExists(path))
        return FALSE;
    TVWALL_LAYOUT read;
    // This call fails when the stored length or checksum does not fit the record.
    if (!GetPrivateProfileStructA(kSection, kKey, &read, sizeof read, path.c_str())) {
        EngineLog().Printf("TV wall layout: %s holds no valid layout (error %u)", path.c_str(),
                           unsigned(GetLastError()));
        return TRUE;
    }
    TVWallCheckLayout(&read);
    std::memcpy(static_cast<void*>(layout), &read, sizeof read);
    return TRUE;
}

BOOL TVWallWriteConfig(TVWALL_LAYOUT layout) {
    const std::string path = GetTVWallConfigPath();
    const std::string temporary = path + ".tmp";
    // The profile call would edit a leftover temporary file in place, so it has to go first.
    DeleteFileA(temporary.c_str());
    TVWALL_LAYOUT check;
    const bool written =
        WritePrivateProfileStructA(kSection, kKey, &layout, sizeof layout, temporary.c_str()) &&
        GetPrivateProfileStructA(kSection, kKey, &check, sizeof check, temporary.c_str()) &&
        std::memcmp(&check, &layout, sizeof layout) == 0;
    if (!written || !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        EngineLog().Printf("TV wall layout: writing %s failed (error %u)", path.c_str(),
                           unsigned(GetLastError()));
        DeleteFileA(temporary.c_str());
        return FALSE;
    }
    return TRUE;
}

BOOL TVWallFitOutputCount(TVWALL_LAYOUT* layout, LONG displayCount) {
    if (layout->nOutputCount == displayCount || displayCount <= 0)
        return FALSE;
    const std::string path = GetTVWallConfigPath();
    if (FileExists(path)) {
        const std::string backup = path + ".bak";
        // FALSE lets the copy overwrite the backup of an earlier change.
        if (!CopyFileA(path.c_str(), backup.c_str(), FALSE))
            EngineLog().Printf("TV wall layout: no backup copy %s (error %u)", backup.c_str(),
                               unsigned(GetLastError()));
        DeleteFileA(path.c_str());
    }
    EngineLog().Printf("TV wall layout: %d outputs stored, the card has %d; starting afresh",
                       int(layout->nOutputCount), int(displayCount));
    // InitTVWallLayout would also wipe the output indexes, monitor rectangles and flags, which
    // have to survive here.
    layout->nOutputCount = 0;
    for (int i = 0; i < TVWALL_MAX_OUTPUTS; ++i) {
        layout->nSplitMode[i] = 0;
        layout->nDisplayChannel[i] = 0;
        layout->nVideoStandard[i] = 0;
        for (LONG& camera : layout->nCamera[i])
            camera = -1;
    }
    return TRUE;
}
