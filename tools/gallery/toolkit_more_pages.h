// The gallery pages of the toolkit's second half: writes <folder>/NN-toolkit-<family>-<language>.png
// from number `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapToolkitMorePages(const char* folder, int first);
