// The gallery pages of alarm-log playback: the mode panel with an alarm's text on its board, and the
// alarm-log search panel over it with a day's rows. Writes <folder>/NN-alarmlog-<page>-<language>.png
// from number `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapAlarmLogPages(const char* folder, int first);
