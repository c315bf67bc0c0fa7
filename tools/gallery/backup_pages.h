// The gallery pages of the copies out of the record store: the clip export dialog, the record backup
// dialog idle and running with its file list, and its preview; writes <folder>/NN-backup-<page>-
// <language>.png from number `first` on and returns the number of pictures that could not be written.
#pragma once

int SnapBackupPages(const char* folder, int first);
