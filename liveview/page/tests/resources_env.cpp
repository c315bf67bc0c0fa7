// The program's resources (the page, panel, pane, bar and picker dialogs, the texts) for every test here.
#include "res/app_resources.h"

#include "platform/gui/commctrl.h"
#include "platform/gui/resource.h"

namespace {
const bool kRegistered = (gui::RegisterResources(nullptr, TavoAppResources()), InitCommonControls(), true);
}
