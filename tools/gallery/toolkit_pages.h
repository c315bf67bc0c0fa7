// The toolkit's gallery pages: writes <folder>/NN-toolkit-<family>-<language>.png from number
// `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapToolkitPages(const char* folder, int first);

// The list, calendar, tree and grid-editor pages (toolkit_list_pages.cpp).
bool SnapToolkitLists(const char* path, bool chinese);
bool SnapToolkitCalendars(const char* path, bool chinese);
bool SnapToolkitTrees(const char* path, bool chinese);
bool SnapToolkitGridEditor(const char* path, bool chinese);
// Shared by the page files: a text in the page's language (the Chinese one in UTF-8, kept as GBK),
// and a few rounds of message dispatch and painting.
extern bool g_chs;
const char* Text(const char* latin, const char* chineseUtf8);
void Pump();
// Pages of toolkit_panels.cpp: small skinned windows, notices and meters; docking bar, drawers,
// alignment tool and icon picker.
bool SnapPanels(const char* path);
bool SnapDocking(const char* path);
