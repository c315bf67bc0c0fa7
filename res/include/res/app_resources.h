// The program's own resources (Chinese texts).
#pragma once

#include "platform/gui/resource.h"

extern "C" const gui::ResourceTable* TavoAppResources();
