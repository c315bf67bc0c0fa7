// The program's resources (templates, strings, skin pictures) and the common controls for every
// test of this folder.
#include "res/app_resources.h"

#include "platform/gui/commctrl.h"
#include "platform/gui/resource.h"
#include "ui/toolkit.h"

namespace {
const bool kRegistered = (gui::RegisterResources(nullptr, TavoAppResources()), InitCommonControls(),
                          LoadSkinBitmaps(&UiApp().m_SkinBitmaps), true);
}
