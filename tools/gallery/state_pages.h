// The gallery pages of the windows that no menu opens: the device state window, the device
// information of a discovered device, the single-device upgrade, the keyboard serial settings, the
// TV-wall settings page, the DDNS form and the two placeholders, written as
// <folder>/NN-state-<window>-<language>.png from `first` on; returns the number of pictures that
// could not be written. The picture viewer's about box as <folder>/NN-viewer-about-<language>.png.
#pragma once

int SnapStateWindowPages(const char* folder, int first);
int SnapViewerAboutPages(const char* folder, int first);
