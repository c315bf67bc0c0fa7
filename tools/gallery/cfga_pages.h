// The gallery pages of the configuration centre's other, group and log pages and their dialogs,
// written as <folder>/NN-cfga-<window>-<language>.png from number `first` on; returns the number of
// pictures that could not be written.
#pragma once

#include <functional>

class CDialog;
class CDlgConfig;

int SnapCfgaPages(const char* folder, int first);
// The configuration centre in a 760x520 frame on page `page`, prepared by `fill`, written to `path`.
bool SnapCentre(const char* path, int page, const std::function<void(CDlgConfig&)>& fill);
// A modal dialog of template `id` created modeless over a dark owner, prepared by `fill`.
bool SnapModal(const char* path, CDialog& dialog, unsigned id, const std::function<void()>& fill);
