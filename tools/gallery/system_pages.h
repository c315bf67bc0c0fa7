// The gallery pages of the operator program's small system windows: login, change of password,
// work log and its query, exception windows, shortcut keys and the processor meter, written as
// <folder>/NN-system-<window>-<language>.png from number `first` on; returns the number of
// pictures that could not be written.
#pragma once

int SnapSystemPages(const char* folder, int first);
