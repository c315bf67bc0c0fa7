// Puts the device and channel pages into the configuration centre: called by the program (and the
// gallery) before a centre is created.
#pragma once

void RegisterDevicePages();
