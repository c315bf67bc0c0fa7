// Helpers the POS windows share.
#pragma once

#include "pos/ui/pos_windows.h"

// Runs a modal dialog over its owner (null: the main window).
INT_PTR PosRunModal(CDialog& dialog, CWnd* owner);
BOOL PosSwallowInput(const MSG* msg, bool keys = true);
void PosSkinButton(CButtonST& button, CWnd* parent, UINT id, int in = 495, int out = 494);
HBRUSH PosCtlBrush(CDC* dc, CBrush& brush);

// A POS source (serial line or serial server) set up for the line and rule, not yet started; null
// after the message that it could not be opened.
std::unique_ptr<CParsePosData> PosOpenSource(const POS_SERIAL_PARAM& line, LONG ruleId);
