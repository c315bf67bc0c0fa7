// The gallery pages of the intelligent search (search window with regions, control bar, result
// window, settings panel with hits) and of segmented playback: writes <folder>/NN-smart-<page>-
// <language>.png from number `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapSmartPages(const char* folder, int first);
