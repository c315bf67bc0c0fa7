// The gallery pages of the remote configuration windows: the main window on each of its pages over
// a made-up server's records, and the user, camera, name and message dialogs. Writes
// <folder>/NN-farconf-<page>-<language>.png from number `first` on; returns the number of pictures
// that could not be written.
#pragma once

int SnapFarconfPages(const char* folder, int first);
// The remote configuration library's further windows (the area editor, the alarm sounds).
int SnapFarconfMorePages(const char* folder, int first);
