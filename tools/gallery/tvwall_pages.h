// The TV-wall windows' gallery pages: writes <folder>/NN-tvwall-<page>-<language>.png from number
// `first` on, the dialog, the screen with its alignment tool, and the simulated card's outputs as
// the TV monitors show them; returns the number of pictures that could not be written.
#pragma once

int SnapTvwallPages(const char* folder, int first);
