// The gallery pages of the web-client controls' windows: writes <folder>/NN-webctl-<page>-<language>.png
// from number `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapWebctlPages(const char* folder, int first);
