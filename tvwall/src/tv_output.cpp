// The TV output engine: fills the card's outputs with the wall layout, one live camera or one
// playback window, and feeds the decode channels from the engine's live streams and from playback.
#include "tvwall/tv_output.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "engine/engine_log.h"
#include "sdk/vantsdk/vantsdk.h"

#include <algorithm>
#include <atomic>

HANDLE g_hDecChannel[TVWALL_MAX_DECODERS];
LONG g_bDecStreamOpen[TVWALL_MAX_DECODERS];
LONG g_nDecChannelFree = 0;
TVWallRoute g_TVWallRoute[TVWALL_MAX_CAMERAS];
TVOutHolders g_TVOutHolders;

namespace {

// One lock per decode channel: the feeds test and open the stream under it, the stop closes it
// under it, so a stop never interleaves with a feed that is opening the stream. Taken after the
// engine's TV-wall map lock; nothing is taken while it is held but the card's own lock.
LiveLock g_DecLock[TVWALL_MAX_DECODERS];

// Atomic, so that the handler can be exchanged while a routing is about to show a message.
// ShowMessage loads it once and calls that copy, so a change to null between test and call does no
// harm.
std::atomic<TVWallMessageHandler> g_message{nullptr};

// The playback window whose blocks go to its decode channel, -1 none. Cleared before the outputs
// change hands and read by the feed under the channel's lock, so that no late block reaches a
// channel once its stop has passed.
std::atomic<LONG> g_nPlaybackFeedWindow{-1};

void ShowMessage(UINT id) {
    EngineLog().Printf("TV wall: message %u", id);
    if (TVWallMessageHandler handler = g_message.load())
        handler(id);
}

bool ValidCamera(LONG camera) {
    return camera >= 0 && camera < TVWALL_MAX_CAMERAS;
}

// Display channels count from 1, while the route tables and the card calls count outputs from 0.
// Channel 1 is therefore output 0, and channel 16 is output 15, the last table entry.
bool ValidDisplay(LONG display) {
    return display >= 1 && display <= TVWALL_MAX_OUTPUTS;
}

bool ValidDecoder(LONG decoder) {
    return decoder >= 0 && decoder < TVWALL_MAX_DECODERS;
}

// Every loop over the card's channels takes its bound from here, so that none runs past the
// 16-entry tables. A card that reports 24 channels gives 16 and a log line; a negative count gives
// 0.
LONG DecoderCount() {
    const LONG count = GetDecodeChannelCount();
    if (count > TVWALL_MAX_DECODERS)
        EngineLog().Printf("TV wall: the card reports %d decode channels, %d used", int(count),
                           TVWALL_MAX_DECODERS);
    return std::clamp<LONG>(count, 0, TVWALL_MAX_DECODERS);
}

// The -1 in localFlag matters most: TVWallOutputCell does nothing for a cell that carries it, so a
// cell that was never routed cannot switch an output.
void ResetRoute(TVWallRoute& route) {
    route.kind = 0;
    route.useCount = 0;
    route.captureChannel = -1;
    route.lastOutput = -1;
    route.lastSplit = 0;
    route.lastCell = -1;
    for (int o = 0; o < TVWALL_MAX_OUTPUTS; ++o)
        for (int c = 0; c < TVWALL_MAX_CELLS; ++c)
            route.decodeChannel[o][c] = route.localFlag[o][c] = -1;
}

// Runs while the program's globals are built. It must stay below g_DecLock, g_message and
// g_nPlaybackFeedWindow, since globals of one source file are built in their order and the reset
// uses the locks and the feed window.
const bool g_routesReady = (TVWallResetRoutes(), true);

// The engine opens the decode channels when it starts and closes them and releases the decode
// device when it stops, on a record of its own.
TVWALL_LAYOUT& EngineLayout() {
    static TVWALL_LAYOUT layout;
    return layout;
}
void OpenDecodeDevice() {
    EngineLayout().TVWallOpenDecodeChannels();
}
// The channels are closed before the device they belong to is released.
void CloseDecodeDevice() {
    EngineLayout().TVWallCloseDecodeChannels();
    EngineLayout().TVWallReleaseDecodeDevice();
}
// Hands the two steps to the engine as a side effect of building this constant, so no other code
// has to call for it.
const bool g_engineSteps = (CSysCore::SysSetTVWallDevice(OpenDecodeDevice, CloseDecodeDevice), true);

// Opens the channel's stream with the header when it is not open yet; feeds the block when it is.
// The caller holds the channel's lock.
void FeedLocked(LONG decoder, const BYTE* header, LONG headerLength, const BYTE* data, DWORD length) {
    if (!g_bDecStreamOpen[decoder] && header && headerLength == vantsdk::HeaderLength &&
        HW_OpenStream(g_hDecChannel[decoder], header, DWORD(headerLength)) == 0) {
        g_bDecStreamOpen[decoder] = 1;
        HW_Play(g_hDecChannel[decoder]);
    }
    if (g_bDecStreamOpen[decoder] && data && length > 0)
        HW_InputData(g_hDecChannel[decoder], data, length);
}

// The region records of a split mode: PAL geometry, scaled to 5/6 vertically for NTSC.
int BuildRegions(LONG standard, LONG split, REGION_PARAM* out) {
    struct Box {
        UINT x, y, w, h;
    };
    static const Box mode3[6] = {{0, 0, 464, 384},   {464, 0, 232, 192},   {464, 192, 232, 192},
                                 {0, 384, 232, 192}, {232, 384, 232, 192}, {464, 384, 232, 192}};
    static const Box mode5[8] = {{0, 0, 528, 432},     {528, 0, 176, 144},  {528, 144, 176, 144},
                                 {528, 288, 176, 144}, {0, 432, 176, 144},  {176, 432, 176, 144},
                                 {352, 432, 176, 144}, {528, 432, 176, 144}};
    static const Box mode6[13] = {{0, 0, 176, 144},     {176, 0, 176, 144},   {352, 0, 176, 144},
                                  {528, 0, 176, 144},   {0, 144, 176, 144},   {176, 144, 352, 288},
                                  {528, 144, 176, 144}, {0, 288, 176, 144},   {528, 288, 176, 144},
                                  {0, 432, 176, 144},   {176, 432, 176, 144}, {352, 432, 176, 144},
                                  {528, 432, 176, 144}};
    Box boxes[16];
    int count = 0;
    // Cells run row by row: with side 3, cell 5 is row 1, column 2, at 464,192. Three columns of
    // 232 cover 696 of the 704 pixels.
    auto grid = [&](int side, UINT w, UINT h) {
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                boxes[count++] = {UINT(c) * w, UINT(r) * h, w, h};
    };
    switch (split) {
    case 0:
        boxes[count++] = {0, 0, 704, 576};
        break;
    case 1:
        grid(2, 352, 288);
        break;
    case 2:
        grid(3, 232, 192);
        break;
    case 3:
        count = int(std::copy(std::begin(mode3), std::end(mode3), boxes) - boxes);
        break;
    case 4:
        grid(4, 176, 144);
        break;
    case 5:
        count = int(std::copy(std::begin(mode5), std::end(mode5), boxes) - boxes);
        break;
    case 6:
        count = int(std::copy(std::begin(mode6), std::end(mode6), boxes) - boxes);
        break;
    default:
        return 0;
    }
    for (int n = 0; n < count; ++n) {
        const Box& b = boxes[n];
        const bool ntsc = standard != 0;
        out[n].left = b.x;
        out[n].width = b.w;
        // Multiplying before dividing keeps whole numbers exact. The tops and heights above are
        // all multiples of 48, so the rows still meet without gaps: 576 becomes 480, 192 becomes
        // 160 and 144 becomes 120.
        out[n].top = ntsc ? b.y * 5 / 6 : b.y;
        out[n].height = ntsc ? b.h * 5 / 6 : b.h;
        // Each region gets its own colour, and for the highest index, 15, the parts are 120, 184
        // and 180, still within a byte. Region 0 gets 0x004000, the same value as in
        // CDecodeChannel::ShowOnTVOut.
        out[n].color = RGB(8 * n, 64 + 8 * n, 12 * n);
        out[n].param = 0;
    }
    return count;
}

} // namespace

TVWallMessageHandler TVWallSetMessageHandler(TVWallMessageHandler handler) {
    return g_message.exchange(handler);
}

// Only the tables are reset; the card and the engine's stream map are not touched. With the free
// count at 0, network cameras are refused until TVWallInitDecodeDevice or TVWallStopAllDecode
// counts the channels again.
void TVWallResetRoutes() {
    for (TVWallRoute& route : g_TVWallRoute)
        ResetRoute(route);
    g_nDecChannelFree = 0;
    for (int c = 0; c < TVWALL_MAX_DECODERS; ++c) {
        AutoLock lock(g_DecLock[c].get());
        g_bDecStreamOpen[c] = 0;
    }
    g_TVOutHolders = TVOutHolders{};
    g_nPlaybackFeedWindow = -1;
}

// Takes the outputs back from a preview or playback, stops decoding, reads the layout file into
// this record and routes each filled cell. The playback feed is shut first, so that no block
// reopens a channel behind the stop. The result is TRUE even when single cells were refused, for
// instance because the decode channels ran out.
BOOL TVWALL_LAYOUT::TVWallApplyLayout() {
    TVOutHolders& holders = g_TVOutHolders;
    g_nPlaybackFeedWindow = -1;
    if (holders.m_bPreviewOnTV) {
        holders.m_bPreviewOnTV = FALSE;
        holders.m_nPreviewOnTVCamera = -1;
    }
    if (holders.m_bPlaybackOnTV) {
        holders.m_bPlaybackOnTV = FALSE;
        holders.m_nPlaybackOnTVWindow = -1;
    }
    TVWallStopAllDecode();
    TVWallReadConfig(this);
    // The record keeps its own contents when there is no file: check those too.
    TVWallCheckLayout(this);
    // All clearing is done before any regions are set. An entry's display channel need not match
    // its position: entry 0 on display channel 2 sets the regions of output 1, and clearing output
    // 1 in a shared loop would wipe them again.
    for (LONG i = 0; i < nOutputCount; ++i)
        ClearDisplayRegion(UINT(i), ULONG(-1));
    for (LONG i = 0; i < nOutputCount; ++i) {
        TVWallSetRegions(nVideoStandard[i], nSplitMode[i], nDisplayChannel[i]);
        const LONG cells = GetCellCount(nSplitMode[i]);
        for (LONG j = 0; j < cells; ++j) {
            if (nDisplayChannel[i] == -1 || nCamera[i][j] == -1)
                continue;
            // The output step reads what the routing stored for this cell. After a refusal the
            // tables may still hold an earlier route, so the cell must be left alone.
            if (TVWallRouteCell(nCamera[i][j], nDisplayChannel[i], nSplitMode[i], j))
                TVWallOutputCell(nCamera[i][j], nDisplayChannel[i], nSplitMode[i], j);
        }
    }
    return TRUE;
}

BOOL TVWALL_LAYOUT::TVWallStopAllDecode() {
    // The live feed is unhooked first: the engine runs the feed under its map lock, so once the
    // pairs are cleared no live feed can open a stream on a channel that is being stopped.
    theApp.m_sys.SysSetTVWallMap(TVWallLiveFeed, -1, -1);
    // All channels count as free again and no camera as shown. The routes' channel and flag tables
    // keep their old entries, which the next routing of a cell overwrites.
    g_nDecChannelFree = DecoderCount();
    for (TVWallRoute& route : g_TVWallRoute)
        route.useCount = 0;
    for (LONG c = 0; c < g_nDecChannelFree; ++c) {
        AutoLock lock(g_DecLock[c].get());
        // With the flag down, the next block on this channel has to open the stream anew with a
        // header. Flag, stop and close stay under one lock so that a feed sees either the running
        // stream or the closed one.
        g_bDecStreamOpen[c] = 0;
        HW_Stop(g_hDecChannel[c]);
        HW_CloseStream(g_hDecChannel[c]);
    }
    return TRUE;
}

// Shows one camera alone on a display channel. Arguments are checked before anything is stopped,
// so a refused call leaves the picture as it was. The preview holder is not set here;
// TVWallTogglePreview does that after success.
BOOL TVWALL_LAYOUT::TVWallShowCamera(LONG camera, LONG display, LONG standard) {
    if (!ValidCamera(camera) || !ValidDisplay(display)) {
        EngineLog().Printf("TV wall: camera %d on display channel %d refused", int(camera), int(display));
        return FALSE;
    }
    TVOutHolders& holders = g_TVOutHolders;
    g_nPlaybackFeedWindow = -1;
    if (holders.m_bPlaybackOnTV) {
        holders.m_bPlaybackOnTV = FALSE;
        holders.m_nPlaybackOnTVWindow = -1;
    }
    // The stop below resets the free count and all use counts, so both are kept here and put back
    // at the end. The zeroed counts are needed in between: a local camera that is also on the wall
    // would otherwise be refused as already shown.
    const LONG free = g_nDecChannelFree;
    LONG uses[TVWALL_MAX_CAMERAS];
    for (int k = 0; k < TVWALL_MAX_CAMERAS; ++k)
        uses[k] = g_TVWallRoute[k].useCount;
    TVWallStopAllDecode();
    TVWallSetRegions(standard, 0, display);
    if (TVWallRouteCell(camera, display, 0, 0)) {
        const TVWallRoute& route = g_TVWallRoute[camera];
        if (route.localFlag[display - 1][0] == 0)
            SetDecoderVideoExtOutput(0, 0, 1, UINT(display - 1), 0, 0);
        else if (route.localFlag[display - 1][0] == 1)
            SetEncoderVideoExtOutput(UINT(route.captureChannel), 0, 1, UINT(display - 1), 0, 0);
    }
    // A single network camera is decoded on channel 0, whatever channel the routing noted. With 4
    // channels the route says 3, yet the output switch above and this hook both use 0, and they
    // have to agree.
    theApp.m_sys.SysSetTVWallMap(TVWallLiveFeed, camera, 0);
    g_nDecChannelFree = free;
    for (int k = 0; k < TVWALL_MAX_CAMERAS; ++k)
        g_TVWallRoute[k].useCount = uses[k];
    return TRUE;
}

// Uses neither routes nor the live stream map: the blocks come through TVWallFeedPlayback, whose
// header opens the stream. Decoding is already stopped when the arguments are checked, which is
// why TVWallTogglePlayback tests window and output before it calls.
BOOL TVWALL_LAYOUT::TVWallShowPlayback(LONG decoder, LONG display) {
    TVOutHolders& holders = g_TVOutHolders;
    if (holders.m_bPreviewOnTV) {
        holders.m_bPreviewOnTV = FALSE;
        holders.m_nPreviewOnTVCamera = -1;
    }
    TVWallStopAllDecode();
    if (!ValidDecoder(decoder) || !ValidDisplay(display)) {
        EngineLog().Printf("TV wall: playback %d on display channel %d refused", int(decoder), int(display));
        return FALSE;
    }
    TVWallSetRegions(0, 0, display);
    SetDecoderVideoExtOutput(UINT(decoder), 0, 1, UINT(display - 1), 0, 0);
    return TRUE;
}

// TRUE says only that the decoder index was valid, not that the card took the block. The kind and
// player arguments are ignored.
BOOL TVWALL_LAYOUT::TVWallPlaybackFeed(LONG decoder, LONG, const BYTE* data, DWORD length, void*,
                                       const BYTE* header, DWORD headerLength) {
    if (!ValidDecoder(decoder))
        return FALSE;
    AutoLock lock(g_DecLock[decoder].get());
    FeedLocked(decoder, header, LONG(headerLength), data, length);
    return TRUE;
}

void TVWALL_LAYOUT::TVWallLiveFeed(const BYTE* data, DWORD length, LONG camera, LONG decoder) {
    if (!ValidCamera(camera) || !ValidDecoder(decoder))
        return;
    // The engine calls this under its map lock, which also guards the kept stream headers.
    const CSysCore& sys = theApp.m_sys;
    AutoLock lock(g_DecLock[decoder].get());
    // Opening and feeding are separate calls: first the stream is opened with the kept main header
    // if its length is right, otherwise with the sub header. If neither opens it, the feed below
    // drops the block, and the next block tries again.
    if (!g_bDecStreamOpen[decoder] && sys.m_DevMainHeadLen[camera] == vantsdk::HeaderLength)
        FeedLocked(decoder, sys.m_DevMainHead[camera], sys.m_DevMainHeadLen[camera], nullptr, 0);
    else if (!g_bDecStreamOpen[decoder])
        FeedLocked(decoder, sys.m_DevSubHead[camera], sys.m_DevSubHeadLen[camera], nullptr, 0);
    FeedLocked(decoder, nullptr, 0, data, length);
}

// Reserves the source for one cell in the tables without switching anything; TVWallOutputCell does
// that. A local camera uses its capture channel and may be on the wall once. A network camera
// takes a decode channel for every cell, so it can appear in several while channels last.
BOOL TVWALL_LAYOUT::TVWallRouteCell(LONG camera, LONG display, LONG split, LONG cell) {
    if (!ValidCamera(camera) || !ValidDisplay(display) || cell < 0 || cell >= TVWALL_MAX_CELLS) {
        EngineLog().Printf("TV wall: camera %d, display channel %d, cell %d not routed", int(camera),
                           int(display), int(cell));
        return FALSE;
    }
    const LONG output = display - 1;
    TVWallRoute& route = g_TVWallRoute[camera];
    route.lastOutput = output;
    route.lastSplit = split;
    route.lastCell = cell;
    const NvrDevRecord slot = ConfigOwner().Device(camera);
    route.kind = slot.IsLocal;
    if (route.kind) {
        if (route.useCount > 0) {
            ShowMessage(IDS_TVWALL_ALREADY_ON_WALL);
            return FALSE;
        }
        // The capture channel is the slot's start plus the camera's index: start 4 and index 2
        // give channel 6.
        route.captureChannel = slot.StartCamera + slot.Camera.CameraIndex;
        route.localFlag[output][cell] = 1;
        return TRUE;
    }
    if (g_nDecChannelFree <= 0) {
        ShowMessage(IDS_TVWALL_NO_DECODER);
        return FALSE;
    }
    // The lowered count is itself the index handed out, so 4 free channels are given out as 3, 2,
    // 1 and 0.
    --g_nDecChannelFree;
    route.decodeChannel[output][cell] = g_nDecChannelFree;
    route.localFlag[output][cell] = 0;
    return TRUE;
}

// local is the cell's flag, where 0 means a decode channel. Only the count is raised, never past
// 16; neither the card nor the route is changed.
BOOL TVWALL_LAYOUT::TVWallReleaseCell(LONG local) {
    if (local == 0 && g_nDecChannelFree < TVWALL_MAX_DECODERS)
        ++g_nDecChannelFree;
    return TRUE;
}

// Switches the source reserved by TVWallRouteCell onto its cell. Output and cell are taken from
// the route's last values, so this call must follow the routing of the same cell before the camera
// is routed elsewhere. The use count grows only here, so a cell that was routed but not put out
// does not count as shown.
BOOL TVWALL_LAYOUT::TVWallOutputCell(LONG camera, LONG display, LONG split, LONG cell) {
    if (!ValidCamera(camera) || !ValidDisplay(display) || cell < 0 || cell >= TVWALL_MAX_CELLS)
        return FALSE;
    TVWallRoute& route = g_TVWallRoute[camera];
    const LONG flag = route.localFlag[display - 1][cell];
    if (flag == 0) {
        const LONG decoder = route.decodeChannel[display - 1][cell];
        TVWallHookStream(camera, decoder);
        SetDecoderVideoExtOutput(UINT(decoder), 0, 1, UINT(route.lastOutput), UINT(route.lastCell), 0);
        ++route.useCount;
    } else if (flag == 1) {
        SetEncoderVideoExtOutput(UINT(route.captureChannel), 0, 1, UINT(route.lastOutput),
                                 UINT(route.lastCell), 0);
        ++route.useCount;
    }
    return TRUE;
}

BOOL TVWALL_LAYOUT::TVWallHookStream(LONG camera, LONG decoder) {
    theApp.m_sys.SysSetTVWallMap(TVWallLiveFeed, camera, decoder);
    return TRUE;
}

// An unknown split mode yields no records, so the output keeps the regions it has and the result
// is still TRUE. FALSE is kept for a display channel outside 1 to 16, such as the -1 of an output
// that is not shown.
BOOL TVWALL_LAYOUT::TVWallSetRegions(LONG standard, LONG split, LONG display) {
    if (!ValidDisplay(display)) {
        EngineLog().Printf("TV wall: no regions for display channel %d", int(display));
        return FALSE;
    }
    REGION_PARAM regions[16];
    const int count = BuildRegions(standard, split, regions);
    if (count > 0)
        SetDisplayRegion(UINT(display - 1), UINT(count), regions, 0);
    return TRUE;
}

// A failed start leaves no free channels, so that network cells are refused with a message instead
// of being routed to a missing decoder.
BOOL TVWALL_LAYOUT::TVWallInitDecodeDevice() {
    LONG count = 0;
    if (HW_InitDecDevice(&count) != 0) {
        g_nDecChannelFree = 0;
        return FALSE;
    }
    g_nDecChannelFree = std::clamp<LONG>(count, 0, TVWALL_MAX_DECODERS);
    return TRUE;
}

BOOL TVWALL_LAYOUT::TVWallOpenDecodeChannels() {
    TVWallInitDecodeDevice();
    const LONG count = DecoderCount();
    // The handle of channel c goes into slot c, so a decoder index serves both the tables and the
    // card calls that take an index.
    for (LONG c = 0; c < count; ++c) {
        AutoLock lock(g_DecLock[c].get());
        HW_ChannelOpen(c, &g_hDecChannel[c]);
    }
    return TRUE;
}

// Same order as in TVWallStopAllDecode, followed by closing each channel. The flag falls under the
// lock before the handle is closed.
BOOL TVWALL_LAYOUT::TVWallCloseDecodeChannels() {
    const LONG count = DecoderCount();
    for (LONG c = 0; c < count; ++c) {
        AutoLock lock(g_DecLock[c].get());
        g_bDecStreamOpen[c] = 0;
        HW_Stop(g_hDecChannel[c]);
        HW_CloseStream(g_hDecChannel[c]);
        HW_ChannelClose(g_hDecChannel[c]);
    }
    return TRUE;
}

BOOL TVWALL_LAYOUT::TVWallReleaseDecodeDevice() {
    return HW_ReleaseDecDevice() == 0;
}

namespace {

// Leaves the single-camera or playback mode: the stored layout goes back on the outputs (the apply
// clears both holders' flags).
void BackToWall() {
    TVWALL_LAYOUT wall;
    g_nPlaybackFeedWindow = -1;
    wall.TVWallStopAllDecode();
    wall.TVWallApplyLayout();
}

} // namespace

BOOL TVWallHasOutputs() {
    return GetDisplayChannelCount() > 0;
}

// A second call for the camera that is on TV returns to the wall. For another camera the single
// view simply moves over, without going through the wall first.
BOOL TVWallTogglePreview(LONG camera) {
    TVOutHolders& holders = g_TVOutHolders;
    if (holders.m_bPreviewOnTV && holders.m_nPreviewOnTVCamera == camera) {
        BackToWall();
        return FALSE;
    }
    if (!ValidCamera(camera) || !TVWallHasOutputs())
        return holders.m_bPreviewOnTV && holders.m_nPreviewOnTVCamera == camera;
    TVWALL_LAYOUT single;
    if (!single.TVWallShowCamera(camera, 1, 0))
        return FALSE;
    // The camera is entered as holder only once it is shown, so that TVWallPreviewStopped returns
    // to the wall just for a source that really took the outputs.
    holders.m_nPreviewOnTVCamera = camera;
    holders.m_bPreviewOnTV = TRUE;
    return TRUE;
}

// The window number doubles as decode channel, while output counts from 0: window 2 on output 0
// uses decoder 2 and display channel 1.
BOOL TVWallTogglePlayback(LONG window, LONG output) {
    TVOutHolders& holders = g_TVOutHolders;
    if (holders.m_bPlaybackOnTV && holders.m_nPlaybackOnTVWindow == window) {
        BackToWall();
        return FALSE;
    }
    // The window's index is its decode channel: the card must have that channel and the output.
    if (window < 0 || window >= DecoderCount() || output < 0 || output >= GetDisplayChannelCount() ||
        output >= TVWALL_MAX_OUTPUTS) {
        EngineLog().Printf("TV wall: playback window %d on output %d refused", int(window), int(output));
        return FALSE;
    }
    g_nPlaybackFeedWindow = -1;
    TVWALL_LAYOUT single;
    if (!single.TVWallShowPlayback(window, output + 1))
        return FALSE;
    holders.m_nPlaybackOnTVWindow = window;
    holders.m_bPlaybackOnTV = TRUE;
    // The feed is opened last. Any sooner, a block could start the stream on this channel and the
    // stop inside TVWallShowPlayback would then close it again.
    g_nPlaybackFeedWindow = window;
    return TRUE;
}

// The engine passes through here for any camera a pane stops, yet only the one holding the outputs
// has an effect; for the others the wall or the other source stays undisturbed.
void TVWallPreviewStopped(LONG camera) {
    if (g_TVOutHolders.m_bPreviewOnTV && g_TVOutHolders.m_nPreviewOnTVCamera == camera)
        BackToWall();
}

void TVWallPlaybackStopped(LONG window) {
    if (g_TVOutHolders.m_bPlaybackOnTV && g_TVOutHolders.m_nPlaybackOnTVWindow == window)
        BackToWall();
}

BOOL TVWallFeedPlayback(LONG window, const BYTE* data, DWORD length, const BYTE* header, DWORD headerLength) {
    // Most windows are not on TV: they leave without the lock.
    if (!ValidDecoder(window) || g_nPlaybackFeedWindow.load() != window)
        return FALSE;
    AutoLock lock(g_DecLock[window].get());
    // Tested again under the lock, because the outputs may have changed hands since the first
    // test. Without this, a late block would open the stream again on a channel that has just been
    // stopped.
    if (g_nPlaybackFeedWindow.load() != window)
        return FALSE;
    FeedLocked(window, header, LONG(headerLength), data, length);
    return TRUE;
}
