// The live view editors' gallery pages: writes <folder>/NN-editors-<page>-<language>.png from
// number `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapEditorsPages(const char* folder, int first);
