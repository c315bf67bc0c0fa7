// The gallery pages of the maintenance dialogs: connection manager and blacklist, system
// information panel, configuration import, restart countdown, serial settings, record-schedule
// wizard and batch upgrade, written as <folder>/NN-maint-<window>-<language>.png from `first` on;
// returns the number of pictures that could not be written.
#pragma once

int SnapCfgbPages(const char* folder, int first);
