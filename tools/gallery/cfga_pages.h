// The gallery pages of the configuration centre's other, group and log pages and their dialogs,
// written as <folder>/NN-cfga-<window>-<language>.png from number `first` on; returns the number of
// pictures that could not be written.
#pragma once

int SnapCfgaPages(const char* folder, int first);
