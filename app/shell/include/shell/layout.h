// The shell's view of the monitors and the checks it makes on a window layout record.
#pragma once

#include "app/settings_records.h"
#include "win32/win32.h"

// The PC's monitors: their number and whether the primary one is wider than 4:3.
struct ShellMonitors {
    int count = 1;
    BOOL primaryWide = FALSE;
    void Enumerate();
};

// Keeps the record's values in range: at most 6 tabs, kinds 0..4, the console always docked first,
// pane cameras -1..63.
void ClampLayout(LastConfigRecord* layout);
