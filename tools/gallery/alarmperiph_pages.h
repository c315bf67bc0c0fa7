// The gallery pages of the alarm message window and the peripheral windows of the alarm
// configuration. Writes <folder>/NN-alarmperiph-<page>-<language>.png from number `first` on;
// returns the number of pictures that could not be written.
#pragma once

int SnapAlarmPeriphPages(const char* folder, int first);
