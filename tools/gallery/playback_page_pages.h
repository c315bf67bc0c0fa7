// The gallery pages of the playback tab: writes <folder>/NN-playback-tab-<page>-<language>.png from
// number `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapPlaybackPagePages(const char* folder, int first);
