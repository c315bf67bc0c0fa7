// The gallery pages of the menus and rich tooltips: writes <folder>/NN-menus-<page>-<language>.png
// from number `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapMenusPages(const char* folder, int first);
