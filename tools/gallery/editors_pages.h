// The live view editors' gallery pages: writes <folder>/NN-editors-<page>-<language>.png from
// number `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapEditorsPages(const char* folder, int first);

#include <functional>

class CEditorStream;
// Runs `snap` among the editors' cameras (slots 0..15 in use and named, their main stream's header
// served, nothing stored); PlayEditorStream feeds a started editor stream its moving picture.
bool WithEditorScene(const std::function<bool()>& snap);
void PlayEditorStream(CEditorStream& stream);
