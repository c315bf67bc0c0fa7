// Gallery pages of the area dialogs over live pictures: the privacy masks of a camera, the camera
// settings' OSD canvas over the moving picture and the linkage editor with its area button, written
// as <folder>/NN-areas-<page>-<language>.png from number `first` on; returns the number of pictures
// that could not be written.
#pragma once

int SnapAreasPages(const char* folder, int first);
