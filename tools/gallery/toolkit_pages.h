// The toolkit's gallery pages: writes <folder>/NN-toolkit-<family>-<language>.png from number
// `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapToolkitPages(const char* folder, int first);

// The list, calendar, tree and grid-editor pages (toolkit_list_pages.cpp).
bool SnapToolkitLists(const char* path, bool chinese);
bool SnapToolkitCalendars(const char* path, bool chinese);
bool SnapToolkitTrees(const char* path, bool chinese);
bool SnapToolkitGridEditor(const char* path, bool chinese);
