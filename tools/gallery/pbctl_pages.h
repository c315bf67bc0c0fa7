// The gallery pages of the playback control panel and the play windows' extras: writes
// <folder>/NN-pbctl-<page>-<language>.png from number `first` on; returns the number of pictures that
// could not be written.
#pragma once

int SnapPlaybackControlPages(const char* folder, int first);
