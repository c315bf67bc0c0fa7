// Where the station has a device, for the IP server's registrations.
#pragma once

// Whether a device of `serial` is at `address` (dotted text) in the station's configuration; under
// the configuration lock.
bool IsDeviceAddress(const char* serial, const char* address);
