// The gallery pages of the playback widgets: writes <folder>/NN-playback-<page>-<language>.png from
// number `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapPlaybackWidgetPages(const char* folder, int first);

#include "engine/disk_class.h"
#include "playback/widgets/host.h"

// Shared with the backup pages: a local time, a made-up store with recordings on 2026-03-10 and six
// cameras in the playback host.
PbTime Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0);
StoreLibrary GalleryStoreLibrary();
void FillCameras();
