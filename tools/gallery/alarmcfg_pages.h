// The gallery pages of the alarm linkage windows: the source list page of the configuration centre,
// the add-source wizard and the linkage editor's three tabs, over four made-up cameras. Writes
// <folder>/NN-alarmcfg-<page>-<language>.png from number `first` on; returns the number of pictures
// that could not be written.
#pragma once

int SnapAlarmCfgPages(const char* folder, int first);
