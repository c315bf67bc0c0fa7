// The gallery pages of the playback widgets: writes <folder>/NN-playback-<page>-<language>.png from
// number `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapPlaybackWidgetPages(const char* folder, int first);

// For the other playback pages: the made-up store (recordings on 2026-03-10 and 2026-03-12) and its
// six cameras in PbHost().
struct StoreLibrary;
StoreLibrary PlaybackGalleryStoreLibrary();
void FillPlaybackGalleryCameras();
