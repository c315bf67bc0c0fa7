// The gallery pages of the device and channel configuration: the channel list page in the
// configuration centre and the add-device dialog, written as <folder>/NN-device-<window>-<language>.png
// from number `first` on; returns the number of pictures that could not be written.
#pragma once

#include <functional>

class CDialog;

int SnapDevicePages(const char* folder, int first);

// Five channels in the application's slots: four of a recorder at .2 (one not connected) and one
// camera at .3; ClearSlots empties them.
void FillSlots();
void ClearSlots();
// A dialog created modeless and centred over a dark 760x520 owner; `fill` prepares it.
bool SnapOverOwner(const char* path, CDialog& dialog, unsigned id, const std::function<void()>& fill);
// The camera settings dialog at the corner of a desktop wide enough for its preview.
// `more` runs once it is shown.
bool SnapCameraDialog(const char* path, CDialog& dialog, const std::function<void()>& more = nullptr);
