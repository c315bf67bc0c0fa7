// The gallery pages of the POS windows: the set-up hub with each of its pages, the source dialog in
// both connection kinds, the serial settings, the rule editor with a marked sample, the replace
// prompt and the POS search panel with a day's transactions. Writes <folder>/NN-pos-<page>-<language>.png
// from number `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapPosPages(const char* folder, int first);
