// The gallery pages of the remote configuration windows' record and alarm pages and their dialogs:
// <folder>/NN-farconf-<window>-<language>.png from number `first` on; returns the number of pictures
// that could not be written.
#pragma once

int SnapFarconfRecPages(const char* folder, int first);
// The pop-up video choice of the linkage editor's other-actions tab and its camera selection.
int SnapFarconfPopupPages(const char* folder, int first);
