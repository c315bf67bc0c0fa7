// The record store library Quarvane behind the engine's store manager interface: its manager is
// created with NewDiskClass and destroyed with DelDiskClass, and its read sessions and segments are
// handed to the engine as 32-bit numbers.
#pragma once

#include "engine/disk_class.h"

// The factory pair that CDiskClass::SetLibrary takes; Initialize expects a SERVICE_PARAM.
StoreLibrary QuarvaneStoreLibrary();
