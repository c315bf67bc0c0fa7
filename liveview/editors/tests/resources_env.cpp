// The program's resources (the panel, pane and zoom dialogs, the texts) for every test of this folder.
#include "res/app_resources.h"

#include "platform/gui/commctrl.h"
#include "platform/gui/resource.h"

namespace {
const bool kRegistered = (gui::RegisterResources(nullptr, TavoAppResources()), InitCommonControls(), true);
}
