// Snapshots of a pane's picture into the snapshot folder: "<folder>\<camera>_YYYYMMDD_HHMMSS(<tick>)"
// with ".jpg" or ".bmp". The camera name is an operator's text: it is made safe for a file name (no
// separators, drive colons, wildcards, control characters or leading dots), so the file always lands
// inside the folder, and the file is created new — an existing one is never overwritten.
#pragma once

#include "platform/win32/win32.h"

#include <string>

class CDlgPrwPane;

// The camera name as one file-name component (GBK characters kept whole); "camera" when empty.
std::string SnapshotNamePart(const char* cameraName);
std::string SnapshotPath(const char* folder, const char* cameraName, const SYSTEMTIME& time, DWORD tick,
                         bool bmp);
// Takes the picture of the pane showing (device, channel) among the live panes; its path into *path.
// 0 when no pane shows the camera, the player has no picture, or the file could not be created new.
BOOL TakeCameraSnapshot(LONG device, LONG channel, const char* folder, bool bmp, std::string* path);
