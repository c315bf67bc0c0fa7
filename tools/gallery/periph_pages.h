// The gallery pages of the peripherals page and the add-alarm-device dialog with its two pages.
// Writes <folder>/NN-periph-<page>-<language>.png from number `first` on; returns the number of
// pictures that could not be written.
#pragma once

int SnapPeriphPages(const char* folder, int first);
