// The gallery pages of the e-map: the main dialog over a floor plan with an alarm blinking and a live
// pop-up, the same in edit mode with its tools, and the property dialog's map and element pages.
// Writes <folder>/NN-emap-<page>-<language>.png from number `first` on; returns the number of
// pictures that could not be written.
#pragma once

int SnapEmapPages(const char* folder, int first);
