// The gallery pages of the stream parameter windows, written as <folder>/NN-devpages-<window>-<language>.png
// from number `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapDevpagesPages(const char* folder, int first);
