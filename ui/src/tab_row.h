// Painting shared by the toolkit's tab controls.
#pragma once

#include "platform/mfc/mfc.h"

// Fills the tab control's background around its row of tabs (above, left and right of it) in one
// colour; returns the strip right of the tabs.
CRect FillTabRowBackground(CTabCtrl& tabs, CDC* dc, COLORREF colour);
