// Helpers the POS windows share.
#pragma once

#include "pos/ui/pos_windows.h"

INT_PTR PosRunModal(CDialog& dialog);
BOOL PosSwallowInput(const MSG* msg, bool keys = true);
void PosSkinButton(CButtonST& button, CWnd* parent, UINT id, int in = 495, int out = 494);
HBRUSH PosCtlBrush(CDC* dc, CBrush& brush);
