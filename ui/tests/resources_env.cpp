// The program's resources (skin pictures) for every test of this folder.
#include "res/app_resources.h"

#include "gui/resource.h"

namespace {
const bool kRegistered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
}
