// The gallery pages of the playback widgets: writes <folder>/NN-playback-<page>-<language>.png from
// number `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapPlaybackWidgetPages(const char* folder, int first);
