// What the configuration centre's pages ask of the program: the live view's group editor and the
// live-view page's group messages.
#pragma once

void InstallConfigPageHooks();
void RemoveConfigPageHooks();
