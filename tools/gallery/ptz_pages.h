// The PTZ panel's gallery pages: writes <folder>/NN-liveview-ptz-<page>-<language>.png from number
// `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapPtzPages(const char* folder, int first);
