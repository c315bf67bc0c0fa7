// The gallery pages of discovery: the add-device dialog on its discovery page and the network
// parameters of a discovered device, written as <folder>/NN-discovery-<window>-<language>.png from
// number `first` on; returns the number of pictures that could not be written.
#pragma once

int SnapDiscoveryPages(const char* folder, int first);
