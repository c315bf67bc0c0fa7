// The live view panel's gallery pages: writes <folder>/NN-liveview-<page>-<language>.png from number
// `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapLiveviewPanelPages(const char* folder, int first);
