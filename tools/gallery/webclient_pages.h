// The gallery pages of the web client's playback panel pieces: writes
// <folder>/NN-webclient-<page>-<language>.png from number `first` on; returns the number of pictures
// that could not be written.
#pragma once

int SnapWebclientPages(const char* folder, int first);
