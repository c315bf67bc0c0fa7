// The live view page's gallery pages: writes <folder>/NN-liveview-page-<layout>-<language>.png from
// number `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapLiveviewPagePages(const char* folder, int first);
