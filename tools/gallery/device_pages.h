// The gallery pages of the device and channel configuration: the channel list page in the
// configuration centre and the add-device dialog, written as <folder>/NN-device-<window>-<language>.png
// from number `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapDevicePages(const char* folder, int first);
