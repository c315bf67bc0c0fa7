// The program's own resources (Chinese texts).
#pragma once

#include "gui/resource.h"

extern "C" const gui::ResourceTable* TavoAppResources();
