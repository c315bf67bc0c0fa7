// The gallery pages of the web client's live view and playback panels with their button pictures:
// writes <folder>/NN-webpanels-<page>-<language>.png from number `first` on; returns the number of
// pictures that could not be written.
#pragma once

int SnapWebPanelsPages(const char* folder, int first);
