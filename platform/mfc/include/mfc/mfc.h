// The class library: include this one header.
#pragma once

#include "win32/win32.h"
#include "gui/gdi.h"
#include "gui/user.h"
#include "mfc/object.h"
#include "mfc/text.h"
#include "mfc/collections.h"
#include "mfc/geometry.h"
#include "mfc/time.h"
#include "mfc/sync.h"
#include "mfc/msgmap.h"
#include "mfc/wnd.h"
#include "mfc/dc.h"
#include "mfc/menu.h"
#include "mfc/imagelist.h"
#include "mfc/app.h"
#include "mfc/ole.h"
