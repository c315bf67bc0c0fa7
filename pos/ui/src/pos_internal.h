// Helpers the POS windows share.
#pragma once

#include "pos/ui/pos_windows.h"

// Runs a modal dialog over its owner (null: the main window).
INT_PTR PosRunModal(CDialog& dialog, CWnd* owner);
BOOL PosSwallowInput(const MSG* msg, bool keys = true);
void PosSkinButton(CButtonST& button, CWnd* parent, UINT id, int in = 495, int out = 494);
HBRUSH PosCtlBrush(CDC* dc, CBrush& brush);
