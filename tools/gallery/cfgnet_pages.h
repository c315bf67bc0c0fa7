// The gallery pages of the configuration centre's network page and of the recording disk
// management dialog, written as <folder>/NN-cfgnet-<window>-<language>.png from number `first` on;
// returns the number of pictures that could not be written.
#pragma once

int SnapCfgnetPages(const char* folder, int first);
