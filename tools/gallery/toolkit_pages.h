// The toolkit's gallery pages: writes <folder>/NN-toolkit-<family>-<language>.png from number
// `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapToolkitPages(const char* folder, int first);
