// The gallery pages of the channel configuration's later windows: the schedule editor following a
// template, written as <folder>/NN-devcfg-<window>-<language>.png from number `first` on; returns
// the number of pictures that could not be written.
#pragma once

int SnapDevcfgPages(const char* folder, int first);
