// The program's resources (dialog templates, strings) and the common controls, registered once for
// the whole test program when any of its files includes this header (before the tests run).
#pragma once

#include "res/app_resources.h"

#include "platform/gui/commctrl.h"
#include "platform/gui/resource.h"

namespace tavo::test {

inline const bool kAppResources =
    (gui::RegisterResources(nullptr, TavoAppResources()), InitCommonControls(), true);

} // namespace tavo::test
