// The application's POS sources: start-up and shut-down of the 16 sources, the routing of every
// completed transaction to the live panes of its cameras and to the engine's recorders, and the
// thin wrappers through which the start-up stores the display settings. Sources are stored through
// the configuration owner (`ConfigOwner().SetPosSource`).
//
// POS threads never touch a window: a text goes into the pane's own locked pager, and the request
// to start the pane's 500 ms POS timer goes through the timer-request hook, which the main window
// installs to post it through its message queue.
#pragma once

#include "pos/pos_management.h"
#include "pos/pos_overlay.h"

#include <atomic>

extern CPosManagement g_PosManagement;

// A live pane's POS overlay as the POS layer sees it: the camera it shows (-1 none) and its pager.
struct PosPaneOverlay {
    std::atomic<LONG> camera{-1};
    CPosTextPager pager;
};

enum { POS_MAX_PANES = 128 };

// Registers (or, with null, removes) the overlay of pane 0..127. After a removal returns, no POS
// thread touches that overlay any more.
void PosSetPaneOverlay(int pane, PosPaneOverlay* overlay);
// Called on a POS thread for each pane that got a text: the receiver posts the pane a request to
// start its POS timer. Null: no requests.
typedef void (*POS_TIMER_REQUEST)(int pane, LONG posId);
void PosSetTimerRequest(POS_TIMER_REQUEST request);

// Start-up, after the "\POS\" folder exists: loads the sources, rules and display settings (the
// defaults are stored on first use), creates, hooks up and starts every used source.
void InitPosModule();
// Shut-down: stops, unhooks and deletes every source.
void ExitPosModule();
// Creates, hooks up and starts one used source (adding or changing one from the set-up).
BOOL StartPosSource(const POS_BASIC& pos);

// Both callbacks run on the source's thread under its parser and slot locks and copy the source's
// settings under the configuration lock (see engine/LOCKING.md).
// Slot 2 of every source: the text to every pane showing a camera of the source. The length, or 0.
int PosDisplayCallback(LONG posId, const BYTE* text, LONG length, void* user);
// Slot 1 of every source: the engine's POS recording.
int PosRecordCallback(LONG posId, const BYTE* text, LONG length, void* user);
// First used source 0..15 that has the camera's bit, -1 none.
LONG FindPosByCamera(LONG camera);
// The face name of the system's GUI font (32 bytes); true also when the setting is missing.
BOOL GetGuiFontName(char* face);
