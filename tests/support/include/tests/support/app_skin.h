// The program's resources and common controls (app_resources.h), then the toolkit's skin pictures,
// loaded once for the whole test program when any of its files includes this header.
#pragma once

#include "tests/support/app_resources.h"
#include "ui/toolkit.h"

namespace tavo::test {

// Initialized after kAppResources: every file that defines it defines kAppResources first.
inline const bool kAppSkin = (LoadSkinBitmaps(&UiApp().m_SkinBitmaps), true);

} // namespace tavo::test
