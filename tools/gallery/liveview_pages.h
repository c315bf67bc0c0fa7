// The live view's widget pages of the gallery: writes <folder>/NN-liveview-<window>-<language>.png
// from number `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapLiveViewPages(const char* folder, int first);
