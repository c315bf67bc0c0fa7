// The window layout file "LastConfig.ini" beside the program: one section "Last Config" holding the
// LastConfigRecord value by value, each as "%d" text under its own key. The key names carry the
// trailing blanks they always had; files written by earlier versions read unchanged.
#pragma once

#include "core/settings_records.h"
#include "platform/win32/types.h"

#include <string>

// Tab kinds of the tab order and of the selected tab.
enum : LONG {
    TabKindMainConsole = 0,
    TabKindSecondPreview = 1,
    TabKindPlayback = 2,
    TabKindConfig = 3,
    TabKindEmap = 4,
    TabKindCount = 5
};
enum { LastConfigMaxTabs = 6, LastConfigPanes = 128, LastConfigWideLayout = 36 };

// The program folder (with its trailing backslash) followed by "LastConfig.ini".
std::string GetLastConfigPath();

// Reads every key into the record and makes it safe to use (ClampLastConfig). 1 when the file
// exists and was read, 0 when it does not exist (the record is then unchanged). A missing key
// reads 0, a missing "CameraWnd_%d" reads -1, a text that is not a number reads 0.
int ReadLastConfig(LastConfigRecord* record);

// Writes every key from the record ("WindowRatio" from its current ratio); the file and section
// are created when missing. TRUE when every key was written.
BOOL WriteLastConfig(LastConfigRecord record);

// Makes the values that index the program's tables safe: the tab order keeps only known kinds
// (0..4), each once, at most six; the main console is always docked (put first when missing);
// a pane camera outside -1..63 becomes -1. The number of values changed.
int ClampLastConfig(LastConfigRecord* record);

// The start-up default for a wide primary monitor: live view, secondary preview and playback start
// with split layout 36 (a later ReadLastConfig overwrites them when the file exists).
void ApplyWideMonitorLayout(LastConfigRecord* record, BOOL primaryWide);
