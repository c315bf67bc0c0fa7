// What the system dialogs share: the look of their push buttons, the filter of their input
// (Enter, Esc and Alt+F4 swallowed; key and mouse-button presses swallowed while the station is
// locked) and their texts from the string table.
#pragma once

#include "ui/buttonst.h"
#include "ui/tipedit.h"

#include <functional>

// Gives a dialog button the skinned look (flat, dark face, light caption, lit under the mouse).
void SkinDialogButton(CButtonST& button);
// The grey rounded frame drawn around a (hidden) control of a dialog: three rings inside out.
void DrawCtrlFrame(CWnd* dialog, CDC* dc, UINT controlId);
// TRUE when a dialog with the usual filter swallows the message.
BOOL FilterDialogInput(const MSG* msg);
// The string-table text of the current resource module (the language library when loaded).
CString SystemText(UINT id);
// The spin over a time edit: subclassed from the dialog's control, the edit as its buddy, 0..upper.
void SetUpTimeSpin(CSpinButtonCtrl& spin, CWnd* dialog, int spinId, CWnd* edit, int upper);
// The dialog's edit `editId` as a tip edit that shows string `tipId` (its range or what it takes).
void SetUpTipEdit(CToolTipEdit& edit, CWnd* dialog, int editId, UINT tipId);
// The day copy lists under a week grid: "from" the seven day names (Sunday first), "to" the whole
// week and then the seven days; both on their first entry.
void FillDayCopyLists(CWnd* dialog, int fromId, int toId);
// A name the station gave by default, as stored (in Chinese: a record template, an exception, an
// alarm box port, a device's "[address]" alarm input or output), in the interface's language; any
// other name as it stands.
CString ShownDefaultName(const CString& stored);
// Information box with a string-table text, through the application's skinned message box.
int InfoBox(UINT textId);
// Adds a 16 x 16 picture to a list's image list: `draw` paints it over white, the mask colour.
void AddDrawnIcon(CImageList& images, const std::function<void(CDC& dc)>& draw);
// Ends the program for a restart (the program installs it: the restart flag, then the main window's
// close request); without one nothing happens.
extern void (*g_pfnRestartProgram)();
void RestartProgram();
