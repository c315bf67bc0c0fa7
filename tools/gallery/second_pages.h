// The second monitor's gallery pages: writes <folder>/NN-second-<page>-<language>.png from number
// `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapSecondViewPages(const char* folder, int first);
