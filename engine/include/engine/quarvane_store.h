// The record store library Quarvane behind the engine's store manager interface: its manager is
// created with NewDiskClass and destroyed with DelDiskClass, and its read sessions and segments are
// handed to the engine as 32-bit numbers.
#pragma once

#include "engine/disk_class.h"

#include <memory>

class IVykStore;

// The factory pair that CDiskClass::SetLibrary takes; Initialize expects a SERVICE_PARAM.
StoreLibrary QuarvaneStoreLibrary();

// The manager over a store the caller keeps (it is not freed with the manager); for a test's store.
std::unique_ptr<IStoreManager> WrapVykStore(IVykStore& store);
