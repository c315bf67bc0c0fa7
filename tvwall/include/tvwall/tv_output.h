// The TV output engine's shared state: the decode channels of the card, the routing table of the
// camera slots, and who holds the outputs outside the wall layout. The operations are members of
// TVWALL_LAYOUT (tvwall_layout.h).
#pragma once

#include "tvwall/tvwall_layout.h"
#include "platform/win32/types.h"

// Route of one camera slot to the wall's cells.
struct TVWallRoute {
    LONG kind;                                                // copy of the camera's IsLocal
    LONG useCount;                                            // regions that show the camera now
    LONG decodeChannel[TVWALL_MAX_OUTPUTS][TVWALL_MAX_CELLS]; // per 0-based output and cell
    LONG captureChannel;                                      // a local camera's capture channel
    LONG lastOutput;                                          // 0-based output of the latest routing
    LONG lastSplit;
    LONG lastCell;
    LONG localFlag[TVWALL_MAX_OUTPUTS][TVWALL_MAX_CELLS]; // 1 capture, 0 decode, -1 never routed
};

// Handles of the decode channels, filled by TVWallOpenDecodeChannels.
extern HANDLE g_hDecChannel[TVWALL_MAX_DECODERS];
// Per decode channel: its stream was opened with a header and plays. Read and written under the
// channel's lock (the feeds run on stream threads while the UI thread stops decoding).
extern LONG g_bDecStreamOpen[TVWALL_MAX_DECODERS];
// Decode channels not yet handed out; the next network cell gets index g_nDecChannelFree - 1.
extern LONG g_nDecChannelFree;
extern TVWallRoute g_TVWallRoute[TVWALL_MAX_CAMERAS];

// Who holds the TV outputs besides the wall layout: a live view pane's camera or a playback window.
struct TVOutHolders {
    BOOL m_bPreviewOnTV = FALSE;
    LONG m_nPreviewOnTVCamera = -1;
    BOOL m_bPlaybackOnTV = FALSE;
    LONG m_nPlaybackOnTVWindow = -1;
};
extern TVOutHolders g_TVOutHolders;

// The "on TV" toggles of a live view pane (its camera alone on output 1, PAL) and of a playback
// window (its decode channel alone on a 0-based output). Each takes the outputs from whoever holds
// them, or gives them back to the stored wall layout when its own source holds them already. They
// return TRUE when the source is on TV afterwards; a refused source leaves the outputs as they were.
BOOL TVWallTogglePreview(LONG camera);
BOOL TVWallTogglePlayback(LONG window, LONG output);
// A pane stopped its camera, a playback window closed: if that source is on TV, back to the wall.
void TVWallPreviewStopped(LONG camera);
void TVWallPlaybackStopped(LONG window);
// The card has at least one TV output.
BOOL TVWallHasOutputs();
// The playback side's feed: every block a playback window plays, with its stream's header. Only the
// window on TV reaches the card (its decode channel); the others' blocks are dropped. FALSE when
// the block was dropped.
BOOL TVWallFeedPlayback(LONG window, const BYTE* data, DWORD length, const BYTE* header, DWORD headerLength);

// Messages of the routing, by string id.
enum { IDS_TVWALL_NO_DECODER = 6004, IDS_TVWALL_ALREADY_ON_WALL = 6010 };
// Shows a routing message (the window layer installs its message box); without one the message is
// logged only. Returns the handler that was set.
typedef void (*TVWallMessageHandler)(UINT stringId);
TVWallMessageHandler TVWallSetMessageHandler(TVWallMessageHandler handler);

// Puts the routing table, free count and stream flags back to program start (tests, restart).
void TVWallResetRoutes();
