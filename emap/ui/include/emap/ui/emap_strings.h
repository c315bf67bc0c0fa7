// Texts of the e-map windows from the current resource module (the language library when one is
// loaded), and the loader the map cache uses for its default names.
#pragma once

#include "platform/mfc/mfc.h"

CString EmapLoadStr(UINT id);
// Registers EmapLoadStr as the cache's text loader.
void InstallEmapStrings();
// An information box (right-aligned text) with a string-table text.
int EmapMessage(CWnd* owner, UINT textId, UINT type = MB_OK | MB_ICONINFORMATION);
// Gives a control a tooltip with a string-table text; `tips` is created for `owner` on first use.
void EmapAddTip(CToolTipCtrl& tips, CWnd* owner, CWnd* control, UINT textId);
