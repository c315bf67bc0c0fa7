/*
 * Runs one live-view pane, a dialog around a video child window that shows either a camera's live
 * stream or a recorded clip through one player object. StartPreview and OpenPreview attach that
 * player to a port slot of the engine, StopPreview undoes this in reverse, and OnCameraStream
 * starts or stops a held camera as its connection comes and goes. Camera settings are read as
 * copies through Slot, while marks for the picture are packed into m_overlayMarks by a timer and
 * read by the DrawOverlay callback. Bar, menu, drop and clip actions mostly arrive as window
 * messages, and m_nDevice and m_nChannel tell them which camera is meant, both -1 when none is
 * shown.
 */
#include "liveview/panes/prw_pane.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "engine/engine_log.h"
#include "liveview/panes/prw_panel.h"
#include "liveview/panes/zoom_prev.h"
#include "sdk/ombra/ombra_sdk.h"
#include "tvwall/tvwall_layout.h"
#include "tvwall/tv_output.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

namespace {

// A copy of the camera's slot, taken under its channel lock (the owner's copy); none out of range.
std::optional<NvrDevRecord> Slot(LONG device) {
    if (device < 0 || device >= MAX_DEV_SLOTS)
        return std::nullopt;
    return ConfigOwner().Device(device);
}

// Writes to the shared slot itself, not to the copy that Slot returns, since a change to the copy
// would be lost. Only bit 0 of ViewState changes, and the read and write happen under one hold of
// the channel lock so that other bits set meanwhile are kept.
void SetShownFlag(LONG device, bool on) {
    if (device < 0 || device >= MAX_DEV_SLOTS)
        return;
    NvrDevSlot& d = theApp.m_Dev[device];
    AutoLock chan(d.ChanLock.get());
    d.Camera.ViewState = on ? (d.Camera.ViewState | 1) : (d.Camera.ViewState & ~1);
}

// Values come back from TrackPopupMenu in OnRButtonUp, where 0 means that nothing was chosen, so
// no entry may be given the value 0.
enum : UINT {
    ID_MENU_MOTION_AREA = 2044,
    ID_MENU_TAMPER_AREA = 2045,
    ID_MENU_OSD = 2046,
    ID_MENU_TALK = 2048,
    ID_MENU_TV = 2047,
    ID_MENU_RATIO = 2081,
    ID_MENU_FULL = 2049,
};

} // namespace

BEGIN_MESSAGE_MAP(CDlgPrwPane, CDialog)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_WM_MOVE()
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONUP()
ON_WM_TIMER()
ON_MESSAGE(WM_PANE_ENCCHANGE, OnEncChange)
ON_MESSAGE(WM_PANE_RATIO, OnRatioChanged)
ON_MESSAGE(WM_OLE_DROP, OnDrop)
ON_MESSAGE(WM_OLE_DROPEX, OnDropEx)
ON_MESSAGE(WM_OLE_DRAGLEAVE, OnDragLeave)
ON_MESSAGE(WM_PANE_STOP, OnBarStop)
ON_MESSAGE(WM_PANE_MANUALREC, OnBarRecord)
ON_MESSAGE(WM_PANE_SNAPSHOT, OnBarSnapshot)
ON_MESSAGE(WM_PANE_ZOOM, OnBarZoom)
ON_MESSAGE(WM_PANE_ZOOMNOTIFY, OnZoomNotify)
ON_MESSAGE(WM_PANE_PTZMODE, OnBarPtz)
ON_MESSAGE(WM_PANE_PTZSTART, OnPtzStart)
ON_MESSAGE(WM_PANE_PTZSTOP, OnPtzStop)
ON_MESSAGE(WM_PANE_PLAYCLIP, OnPlayClip)
ON_MESSAGE(WM_PANE_CLIPRESUME, OnClipResume)
ON_MESSAGE(WM_PANE_CLIPBACK, OnClipBack)
ON_MESSAGE(WM_PANE_CLIPPAUSE, OnClipPause)
ON_MESSAGE(WM_PANE_CLIPLOOP, OnClipLoop)
ON_MESSAGE(WM_PANE_CLIPSTEP, OnClipStep)
ON_MESSAGE(WM_PANE_CLIPSTEPBACK, OnClipStepBack)
ON_MESSAGE(WM_PANE_CLIPEND, OnClipEnd)
ON_MESSAGE(WM_PANE_POSTIMER, OnPosTimerRequest)
END_MESSAGE_MAP()

CDlgPrwPane::CDlgPrwPane() : CDialog(IDD, nullptr) {
    // The nothrow form turns a failed allocation into a null player, so methods that use the
    // player test the pointer first and the pane still exists as a window.
    m_pPreviewPlay = new (std::nothrow) CPreviewPlay;
    if (!m_pPreviewPlay)
        OutputDebugString("QV-TRACE CDlgPrwPane new m_pPreviewPlay Failed !");
    m_black.CreateSolidBrush(RGB(0, 0, 0));
    // The order is the index that DrawOverlay uses: record pictures for schedule, motion, manual
    // and alarm, then the alarm picture for a set low bit followed by the other one.
    const UINT record[4] = {1275, 1273, 324, 1274}, alarm[2] = {523, 521};
    for (int i = 0; i < 4; ++i)
        m_bmpRecord[i].LoadBitmap(record[i]);
    for (int i = 0; i < 2; ++i)
        m_bmpAlarm[i].LoadBitmap(alarm[i]);
    m_bmpTalk.LoadBitmap(1064);
    // The icons must follow the order of the positions in DrawOverlay: top left, top, top right,
    // left, right, bottom left, bottom, bottom right.
    for (int i = 0; i < 8; ++i)
        m_ptzArrow[i] = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kPtzArrows[i]));
}

CDlgPrwPane::~CDlgPrwPane() {
    // The window goes first because OnDestroy still uses the player and the bar to close the clip,
    // stop the stream and take down the bar's window. Deleting either object before this would
    // leave OnDestroy with a dangling pointer.
    if (m_hWnd)
        DestroyWindow();
    for (HICON icon : m_ptzArrow)
        if (icon)
            ::DestroyIcon(icon);
    delete m_pPreviewPlay;
    delete m_pBar;
}

BOOL CDlgPrwPane::CreatePane(CWnd* panel, int paneNo) {
    // Number and panel are stored before Create, because OnCreate runs inside that call, builds
    // the bar from m_pPanel and hands it m_nPaneNo.
    m_nPaneNo = paneNo;
    m_pPanel = panel;
    if (!Create(IDD, panel))
        return FALSE;
    // A pane with a number outside the table still works as a window but is not reached by loops
    // over m_pPrwPane, such as the one that passes on camera notices.
    if (paneNo >= 0 && paneNo < LIVE_PANES)
        LiveApp().m_pPrwPane[paneNo] = this;
    // The overlay registry is given the address of a member, so OnDestroy has to withdraw it
    // before the pane goes away.
    PosSetPaneOverlay(paneNo, &m_pos);
    return TRUE;
}

// Takes ownership of the bar: the previous one is deleted here and the last one in the destructor.
// Null is accepted and leaves the pane without a bar.
void CDlgPrwPane::SetBar(IPaneButtonBar* bar) {
    delete m_pBar;
    m_pBar = bar;
    if (m_pBar)
        m_pBar->SetPaneNumber(m_nPaneNo);
}

BOOL CDlgPrwPane::OnInitDialog() {
    CDialog::OnInitDialog();
    // The button bar and the zoom window lie over the pane as its siblings: the pane's own drawing
    // (its background, the video window's) leaves them alone.
    ModifyStyle(0, WS_CLIPSIBLINGS);
    return TRUE;
}

int CDlgPrwPane::OnCreate(LPCREATESTRUCT cs) {
    // The base handling of WM_CREATE comes first, and its failure value of -1 is passed on so that
    // Windows abandons the creation.
    if (Default() == -1)
        return -1;
    // The rectangle is only a placeholder until PlaceVideo computes the real one. SS_NOTIFY makes
    // the static control take mouse input itself; without it the input would fall through to the
    // window beneath.
    m_video.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(10, 10, 20, 20), this, 0xFFFF);
    if (m_pPanel)
        SetBar(MakePaneBar(m_pPanel));
    m_drop.Register(this);
    return 0;
}

void CDlgPrwPane::OnDestroy() {
    // The registered overlay pointer is withdrawn first, then the clip and the stream are stopped
    // while the video window they draw on still exists.
    PosSetPaneOverlay(m_nPaneNo, nullptr);
    if (m_pPreviewPlay && m_pPreviewPlay->IsFilePlaying())
        CloseClip(false);
    if (m_nDevice >= 0 && m_nChannel >= 0)
        StopPreview(m_nDevice, m_nChannel);
    StopPosOverlay();
    m_drop.Revoke();
    // The entry is cleared only while it still names this pane, so a newer pane that took over the
    // number keeps its place.
    if (m_nPaneNo >= 0 && m_nPaneNo < LIVE_PANES && LiveApp().m_pPrwPane[m_nPaneNo] == this)
        LiveApp().m_pPrwPane[m_nPaneNo] = nullptr;
    // The bar's window is a sibling of the pane, created on the panel, so Windows does not destroy
    // it along with the pane. The bar object itself lives on until the destructor.
    if (m_pBar && m_pBar->BarWnd() && m_pBar->BarWnd()->m_hWnd)
        m_pBar->BarWnd()->DestroyWindow();
    delete m_pZoom; // its decode callback was taken off the player by the stop
    m_pZoom = nullptr;
    Default();
}

// Returning TRUE swallows the message. Enter and Escape would otherwise act as the dialog's OK and
// Cancel and end it, and Alt+F4 would close it. While the console is locked, keys and the left and
// right button messages are dropped too; mouse movement lies outside that range and still passes.
BOOL CDlgPrwPane::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4)
        return TRUE;
    if (LiveApp().m_bLocked && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN ||
                                (msg->message >= WM_LBUTTONDOWN && msg->message <= WM_RBUTTONDBLCLK)))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// ---- video ----

LONG CDlgPrwPane::RowOf(LONG device) const {
    const auto d = Slot(device);
    return d ? d->Camera.MainConnRow : -1;
}

// Decided by the camera record alone. For a camera without IsLargeBufferModel the pane stays on
// stream 0 however small it gets, and OnSize leaves before it compares sizes.
bool CDlgPrwPane::SubStreamAllowed(LONG device) const {
    const auto d = Slot(device);
    return d && d->IsLargeBufferModel;
}

// Returns 1 when the camera is showing, also if it already was, and 0 otherwise. A 0 does not
// always mean refusal: a camera that is not connected, or whose opening failed, stays held and is
// tried again on its next stream notice.
int CDlgPrwPane::StartPreview(LONG device, LONG channel) {
    const auto d = Slot(device);
    // Bad arguments and disabled cameras are turned away before anything is stopped, so the
    // picture already in the pane goes on.
    if (!d || channel < 0 || !m_pPreviewPlay || d->IsDisabled) {
        if (d && channel >= 0)
            SetShownFlag(device, false);
        return 0;
    }
    // The pane has one player and one port slot, so another camera must be stopped before the new
    // one opens. This also has to come before the held pair is set below, because StopPreview
    // resets that pair to -1.
    if (m_nDevice >= 0) {
        if (m_nDevice == device && m_nChannel == channel) {
            SetShownFlag(device, true);
            return 1;
        }
        StopPreview(m_nDevice, m_nChannel);
    }
    // Until it shows, the pane holds the camera: the notice of its stream starts it then.
    m_nHeldDevice = device;
    m_nHeldChannel = channel;
    // Not an error: the held pair set above lets OnCameraStream start the camera once it connects.
    if (!d->Camera.Connected)
        return 0;
    if (!OpenPreview(device, channel))
        return 0;
    // The members are set only after the opening succeeded; elsewhere a non-negative m_nDevice is
    // taken to mean that the pane has a camera.
    m_nDevice = device;
    m_nChannel = channel;
    SetShownFlag(device, true);
    m_pos.camera = device;
    return 1;
}

// Works in the order of engine slot first, player second, bar and marks last. A failed step undoes
// those before it, so that a return of 0 leaves no slot attached to the player.
int CDlgPrwPane::OpenPreview(LONG device, LONG channel) {
    const LONG row = RowOf(device);
    if (!m_pPreviewPlay || device < 0 || channel < 0) {
        if (m_nSlot >= 0 && m_nRow >= 0) {
            LiveEngine().RemovePreviewPort(m_nRow, m_nSlot);
            m_nSlot = -1;
        }
        return 0;
    }
    // Live video and a clip share the player and the video window, so an open clip is closed and
    // the bar is sent back to its first row. If no file is open yet but one is still being
    // extracted, that extraction is cancelled.
    if (m_pPreviewPlay->IsFilePlaying() || m_pPreviewPlay->GetFilePort() >= 0)
        CloseClip(true);
    else if (m_pBar && m_pBar->IsExtracting())
        m_pBar->CancelExtract();
    // A video decoder can begin only at a key frame, so one is asked for ahead of attaching the
    // player to shorten the wait for the first picture.
    LiveEngine().MakeKeyFrame(row);
    // Place the video window before choosing the stream: its size decides.
    m_nDevice = device;
    PlaceVideo();
    // The camera was lent to the member only because PlaceVideo reads it there. It is taken back
    // until the start has succeeded, so a failure below leaves the pane with no camera.
    m_nDevice = -1;
    CRect client;
    GetClientRect(&client);
    // The sub stream needs both sides to be small: 380 x 280 gives 1, but 380 x 320 gives 0.
    // OnSize tests the same limits in the opposite sense, so the two must be changed together or a
    // resize would flip the stream chosen here.
    const LONG sub = client.Width() < 400 && client.Height() < 300 && SubStreamAllowed(device) ? 1 : 0;
    const LONG slot = LiveEngine().AddPreviewPort(row, m_pPreviewPlay, sub);
    if (slot < 0) {
        EngineLog().Printf(m_nPaneNo >= PANEL_PANES ? "Add Preview Pointer to get data  failed"
                                                    : "add preview pointer to get data   failed");
        return 0;
    }
    m_nSlot = slot;
    m_nRow = row;
    m_bSubStream = sub;
    if (!m_pPreviewPlay->StartPreview(device, channel, m_video.m_hWnd, sub)) {
        // The slot was handed out before the player failed to start, so it is returned here;
        // otherwise the engine would go on feeding a player that shows nothing.
        LiveEngine().RemovePreviewPort(row, slot);
        m_nSlot = -1;
        m_nRow = -1;
        return 0;
    }
    m_pPreviewPlay->RegisterDrawFun(&CDlgPrwPane::DrawOverlay, this);
    UpdateOverlayMarks();
    // The timer refreshes the marks twice a second on the window's thread, so that the draw
    // callback reads one prepared value and need not take a channel lock for each picture.
    SetTimer(kMarkTimer, 500, nullptr);
    // False forces the call even when the monitor is the same as before, since the player's port
    // may be a new one that has not been given a display yet.
    SelectMonitor(false);
    if (const auto d = Slot(device))
        SetTitle(d->Camera.CameraName);
    m_bShowing = 1;
    if (m_pBar) {
        m_pBar->UpdateButtons(TRUE);
        // The rights tables are indexed by the device number without a check here; StartPreview
        // has already refused numbers outside the slots.
        m_pBar->EnablePtzButton(LiveApp().m_PtzRight[device]);
        m_pBar->EnableRecSnapButtons(LiveApp().m_RecSnapRight[device]);
        m_pBar->SetCamera(device, channel);
    }
    return 1;
}

// Gives the port in use, the clip's or the live one, the number of the display the pane is on.
// With onlyWhenChanged set, a move from display 1 to 2 makes one call and further moves within 2
// make none, which matters because dragging a window sends many move messages.
void CDlgPrwPane::SelectMonitor(bool onlyWhenChanged) {
    const LONG port = m_pPreviewPlay && m_pPreviewPlay->IsFilePlaying() ? m_pPreviewPlay->GetFilePort()
                      : m_pPreviewPlay                                  ? m_pPreviewPlay->GetPort()
                                                                        : -1;
    if (port < 0 || !m_hWnd)
        return;
    HMONITOR monitor = MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST);
    // Without a monitorNumber hook, any monitor found counts as number 1. A negative result is
    // never stored, so the last known number stays in use.
    const LONG number = LiveApp().monitorNumber ? LiveApp().monitorNumber(monitor) : (monitor ? 1 : -1);
    const bool changed = number >= 0 && number != m_nMonitor;
    if (changed)
        m_nMonitor = number;
    if ((changed || !onlyWhenChanged) && m_nMonitor >= 0)
        Reelix_SetDDrawDevice(port, static_cast<DWORD>(m_nMonitor));
}

// Returns 0 after stopping a running preview and -1 when none was showing, in which case a
// leftover port slot is still given back. The arguments serve as guards and name the camera whose
// flag is cleared; what gets stopped is what the members hold.
int CDlgPrwPane::StopPreview(LONG device, LONG channel) {
    // A stop also ends the waiting for a camera. A caller that wants the camera back later has to
    // set the pair again afterwards, as OnCameraStream does.
    m_nHeldDevice = m_nHeldChannel = -1;
    if (!m_bShowing || !m_pPreviewPlay || device < 0 || channel < 0) {
        if (m_nSlot >= 0 && m_nRow >= 0 && device >= 0 && channel >= 0) {
            LiveEngine().RemovePreviewPort(m_nRow, m_nSlot);
            m_nSlot = -1;
        }
        SetShownFlag(device, false);
        return -1;
    }
    // The zoom is ended while the player is still running, because ending it takes the decode
    // callback and the display region off that player.
    if (m_bZoomOn)
        SetZoom(FALSE);
    StopPosOverlay();
    // Detach first: after this no stream data reaches the player; the player's stop then waits for
    // its last draw callback, so the members below change with no callback running.
    if (m_nSlot >= 0)
        LiveEngine().RemovePreviewPort(m_nRow, m_nSlot);
    m_nSlot = -1;
    m_nRow = -1;
    m_pPreviewPlay->RegisterDrawFun(nullptr, nullptr);
    m_pPreviewPlay->StopPreview(FALSE);
    LiveViewApp& app = LiveApp();
    // Talk and the TV output are ended by m_nDevice, so both steps must come before it is set to
    // -1 below.
    if (app.m_bTalkOn && app.m_nTalkDevice == m_nDevice)
        app.StopTalk();
    TVWallPreviewStopped(m_nDevice); // the TV output showed this camera: back to the wall
    m_bManualRec = 0;                // the camera's manual cause is the bar's or the panel's to end
    m_pos.camera = -1;
    m_nDevice = m_nChannel = -1;
    m_bShowing = 0;
    KillTimer(kMarkTimer);
    m_overlayMarks = 0;
    SetTitle("");
    if (m_pBar)
        m_pBar->UpdateButtons(FALSE);
    // Selecting the current pane again tells the page's panels about it once more. It runs after
    // the members are cleared, so that they are told of no camera and not of the one just stopped.
    if (app.m_nCurPane == m_nPaneNo)
        SetCurrentPane();
    // The argument was passed by value, so it still names the camera after m_nDevice was cleared,
    // even when the caller passed that very member.
    SetShownFlag(device, false);
    if (m_video.m_hWnd)
        m_video.Invalidate();
    return 0;
}

void CDlgPrwPane::OnCameraStream(LONG device, BOOL connected) {
    if (!m_hWnd || device < 0)
        return;
    if (connected) {
        // Only the camera this pane waits for is started, and the right to watch is asked now and
        // not when the camera was chosen, as it may have changed while the pane waited.
        if (!m_bShowing && !m_bLiveHeld && m_nHeldDevice == device && LiveApp().MayWatch(device))
            StartPreview(device, m_nHeldChannel);
        return;
    }
    // An instant playback in the pane plays a file: it goes on without the stream.
    if (!m_bShowing || m_nDevice != device || (m_pPreviewPlay && m_pPreviewPlay->IsFilePlaying()))
        return;
    // StopPreview resets m_nChannel, the held pair and the title, so the channel is saved first
    // and all but the shown camera is put back afterwards. The pane then keeps the camera's name
    // while it waits for the stream.
    const LONG channel = m_nChannel;
    StopPreview(device, channel);
    m_nHeldDevice = device;
    m_nHeldChannel = channel;
    if (const auto d = Slot(device))
        SetTitle(d->Camera.CameraName);
}

// Holding does not stop a live stream that is running. It pauses a clip and keeps OnCameraStream
// and OnClipBack from starting a new stream; releasing it starts the camera that was held back
// meanwhile.
void CDlgPrwPane::HoldLiveVideo(BOOL hold) {
    m_bLiveHeld = hold ? 1 : 0;
    if (hold) {
        if (m_pBar && m_pPreviewPlay && m_pPreviewPlay->IsFilePlaying())
            m_pBar->PauseClip();
    } else if (!m_bShowing && m_nHeldDevice >= 0) {
        StartPreview(m_nHeldDevice, m_nHeldChannel);
    }
}

// The same camera may be waiting in several panes, so the notice goes to each pane in the table
// and each compares the device for itself.
void PanesOnCameraStream(LONG device, BOOL connected) {
    for (CDlgPrwPane* pane : LiveApp().m_pPrwPane)
        if (pane)
            pane->OnCameraStream(device, connected);
}

// The device and channel are ignored, because the player has a single source. The result is 1 only
// if a preview is showing.
int CDlgPrwPane::OpenSound(LONG, LONG) {
    if (!m_bShowing || !m_pPreviewPlay)
        return 0;
    m_pPreviewPlay->PlaySound();
    return 1;
}

int CDlgPrwPane::CloseSound(LONG, LONG) {
    if (!m_bShowing || !m_pPreviewPlay)
        return 0;
    m_pPreviewPlay->StopSound();
    return 1;
}

void CDlgPrwPane::SetTitle(const char* title) {
    m_strTitle = title ? title : "";
    if (m_pBar) {
        m_pBar->SetTitle(m_strTitle);
        if (m_pBar->BarWnd() && m_pBar->BarWnd()->m_hWnd)
            m_pBar->BarWnd()->Invalidate();
    }
}

// The same code means different sizes for local card channels and network cameras: code 8 is 640 x
// 480 on a card but 704 x 480 on the network. Codes not handled fall back to 704 by the full line
// count, 480 or 576.
void CDlgPrwPane::ResolutionSize(bool card, BYTE r, bool lines480, LONG* w, LONG* h) {
    LONG width = 704, height = lines480 ? 480 : 576;
    if (card) {
        if (r == 2)
            height = lines480 ? 240 : 288;
        else if (r == 7)
            width = 528, height = lines480 ? 320 : 384;
        else if (r == 8)
            width = 640, height = 480;
    } else if (r == 0) {
        width = 528, height = lines480 ? 320 : 384;
    } else if (r == 4) {
        height = lines480 ? 240 : 288;
    } else if (r >= 5) {
        static const struct {
            BYTE code;
            LONG w, h;
        } fixed[] = {{16, 640, 480}, {17, 1600, 1200}, {18, 800, 600}, {19, 1280, 720}};
        // Network codes from 5 up that are not in the table become 704 x 480 whatever the video
        // format. Code 19 gives 1280 x 720, code 6 the default.
        width = 704, height = 480;
        for (const auto& f : fixed)
            if (f.code == r)
                width = f.w, height = f.h;
    }
    *w = width;
    *h = height;
}

// Fits the picture into the client area less 2 pixels on each side and the top bar, then centres
// it. A 404 x 324 client with a bar of 20 leaves 400 x 300; a 704 x 576 picture would need a
// height of 327, so the height is held at 300 and the width becomes 366. The result starts at (19,
// 22).
CRect CDlgPrwPane::FitVideo(int clientW, int clientH, int topBar, bool keepRatio, LONG pw, LONG ph) {
    const LONG W = clientW - 4, H = clientH - 4 - topBar;
    LONG w = W, h = H;
    if (keepRatio && pw > 0 && ph > 0 && W > 0 && H > 0) {
        if (W >= H) {
            // The product is taken in 64 bits so that large sizes cannot overflow a 32-bit LONG
            // before the division.
            h = static_cast<LONG>(static_cast<long long>(W) * ph / pw);
            if (h > H) {
                w = static_cast<LONG>(static_cast<long long>(H) * pw / ph);
                h = H;
            } else {
                w = W;
            }
        } else {
            // In a tall area the height is tried first. With 200 x 400 and a 704 x 576 picture the
            // width would be 488, which is too wide, so the width is held at 200 and the height
            // becomes 163.
            w = static_cast<LONG>(static_cast<long long>(H) * pw / ph);
            if (w < W) {
                h = H;
            } else {
                h = static_cast<LONG>(static_cast<long long>(W) * ph / pw);
                w = W;
            }
        }
    }
    // A pane smaller than the margins and bar gives negative sizes, for example -4 for a client
    // width of 0; the rectangle must not be inverted.
    w = w < 0 ? 0 : w;
    h = h < 0 ? 0 : h;
    const LONG x = (clientW - w) / 2, y = (clientH - topBar - h) / 2 + topBar;
    return CRect(x, y, x + w, y + h);
}

// The picture size is needed only when the ratio is kept. The player's own size wins, then the one
// derived from the camera's settings, and 704 x 576 stands in when the pane has no camera.
void CDlgPrwPane::GetVideoSize(LONG device, LONG* width, LONG* height) {
    CRect client;
    GetClientRect(&client);
    LONG pw = 0, ph = 0;
    if (LiveApp().m_bKeepRatio) {
        BOOL got = FALSE;
        if (m_pPreviewPlay)
            got = m_pPreviewPlay->IsFilePlaying() ? m_pPreviewPlay->GetFilePictureSize(&pw, &ph)
                                                  : m_pPreviewPlay->GetPictureSize(&pw, &ph);
        // Before the first picture the player knows no size: the camera's resolution tells it.
        if (!got || pw <= 0 || ph <= 0) {
            const auto d = Slot(device);
            if (d)
                ResolutionSize(d->IsLocal != 0, d->Camera.Param.Compress.Main.Resolution,
                               d->Camera.Param.CameraView.VideoFormat == 1, &pw, &ph);
            else
                pw = 704, ph = 576;
        }
    }
    const CRect rc = FitVideo(client.Width(), client.Height(), kTopBar, LiveApp().m_bKeepRatio != 0, pw, ph);
    *width = rc.Width();
    *height = rc.Height();
}

void CDlgPrwPane::PlaceVideo() {
    if (!m_video.m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    LONG w = 0, h = 0;
    GetVideoSize(m_nDevice, &w, &h);
    // Repeats the centring of FitVideo, since GetVideoSize passes on only the width and height. A
    // change to one formula has to be made in the other.
    const LONG x = (client.Width() - w) / 2, y = (client.Height() - kTopBar - h) / 2 + kTopBar;
    m_video.MoveWindow(x, y, w, h);
}

void CDlgPrwPane::OnSize(UINT type, int cx, int cy) {
    Default();
    const LiveViewApp& app = LiveApp();
    // Size messages also arrive while the application is being set up or taken down, when the
    // layout and the engine are not to be touched.
    if (app.m_bExiting || !app.m_bInitialised)
        return;
    PlaceVideo();
    if (m_nDevice < 0 || m_nChannel < 0 || m_nSlot < 0 || !SubStreamAllowed(m_nDevice) || !m_pPreviewPlay)
        return;
    // Either side reaching its limit calls for the main stream: 400 x 200 gives 0 and 399 x 299
    // gives 1. Nothing more happens while the wanted stream is already running, so an ordinary
    // resize costs only the new placement.
    const LONG want = cx >= 400 || cy >= 300 ? 0 : 1;
    if (want == m_bSubStream)
        return;
    // The engine's slot changes over first, then the player. The buffers are emptied so that data
    // of the old stream is not decoded with the new one, and the key frame asked for at the end
    // gives the decoder a place to start.
    LiveEngine().SetConnPortSlot(m_nRow, m_nSlot, want);
    m_pPreviewPlay->SwitchStream(want);
    m_bSubStream = want;
    m_pPreviewPlay->RegisterDrawFun(&CDlgPrwPane::DrawOverlay, this);
    // The loop counts through the buffer kinds, so it relies on these constants being consecutive
    // from the video source to the audio renderer.
    for (DWORD kind = REELIX_BUF_VIDEO_SRC; kind <= REELIX_BUF_AUDIO_RENDER; ++kind)
        if (m_pPreviewPlay->GetPort() >= 0)
            Reelix_ResetBuffer(m_pPreviewPlay->GetPort(), kind);
    LiveEngine().MakeKeyFrame(m_nRow);
}

void CDlgPrwPane::OnShowWindow(BOOL show, UINT status) {
    Default();
    if (!LiveApp().m_bInitialised || m_nDevice < 0 || !m_pPreviewPlay)
        return;
    // A hidden pane pauses its player but keeps the slot and the camera, so showing it again only
    // has to resume.
    m_pPreviewPlay->Pause(!show);
}

void CDlgPrwPane::OnMove(int, int) {
    Default();
    SelectMonitor(true);
}

void CDlgPrwPane::OnPaint() {
    // The paint object marks the area as drawn through BeginPaint and EndPaint. With an empty
    // handler and no such object, Windows would send WM_PAINT again without end.
    CPaintDC dc(this);
}

HBRUSH CDlgPrwPane::OnCtlColor(CDC*, CWnd*, UINT) {
    // The brush stays the property of the pane. Windows uses it for the background of the dialog
    // and its static children, so it has to live as long as the window.
    return static_cast<HBRUSH>(m_black.GetSafeHandle());
}

LRESULT CDlgPrwPane::OnEncChange(WPARAM, LPARAM) {
    PlaceVideo();
    return 0;
}

LRESULT CDlgPrwPane::OnRatioChanged(WPARAM, LPARAM) {
    PlaceVideo();
    return 0;
}

void CDlgPrwPane::UpdateOverlayMarks() {
    LONG marks = 0;
    if (const auto d = Slot(m_nDevice)) {
        // Packs the state into one number: bits 0 to 7 hold the record type, bits 8 and 9 the
        // engine state, bit 16 says that a camera is present and bit 17 that talk is on. Engine
        // state 1 with talk and no recording gives 0x30100.
        marks = 1 << 16 | (d->Camera.EngineState & 3) << 8;
        const LiveViewApp& app = LiveApp();
        if (app.m_bTalkOn && app.m_nTalkDevice == m_nDevice)
            marks |= 1 << 17;
        if (d->Camera.IsRecording)
            marks |= LiveEngine().GetRecordType(d->Camera.RecordNode) & 0xFF;
    }
    // Stored once, when complete, so the draw callback sees either the old set of marks or the new
    // one and not a half-built value.
    m_overlayMarks = marks;
}

namespace {

// The background of the 16 x 16 mark pictures, shared with the trees' icons: the video shows there.
constexpr COLORREF kMarkKey = RGB(0, 255, 0);

// Copies a bitmap at (x, y) with its own size through a memory context compatible with dc, its
// green key left out so that the mark stands on the picture, not in a green square.
void DrawMark(HDC dc, HDC memory, CBitmap& bitmap, int x, int y) {
    BITMAP info{};
    if (!memory || !bitmap.GetSafeHandle() || !bitmap.GetBitmap(&info))
        return;
    // The earlier bitmap is put back afterwards, because a bitmap must not stay selected in a
    // memory context that DrawOverlay is about to delete.
    HGDIOBJ old = ::SelectObject(memory, bitmap.GetSafeHandle());
    ::TransparentBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, info.bmWidth, info.bmHeight,
                     kMarkKey);
    ::SelectObject(memory, old);
}

} // namespace

// Called by the player for its pictures, with the pane as user pointer. StopPreview and OnSize
// rely on registering it afresh or taking it off, and it must not run once the pane is gone.
void CALLBACK CDlgPrwPane::DrawOverlay(LONG, HDC dc, void* user) {
    auto* pane = static_cast<CDlgPrwPane*>(user);
    if (!pane || !dc || !pane->m_video.m_hWnd)
        return;
    const LONG marks = pane->m_overlayMarks.load();
    // Without the camera bit nothing is drawn at all, and that includes the POS text at the end.
    if (!(marks & 1 << 16))
        return;
    RECT rc;
    ::GetClientRect(pane->m_video.m_hWnd, &rc);
    HDC memory = ::CreateCompatibleDC(dc);
    int record = -1;
    switch (marks & 0xFF) {
    case RecTypeSchedule:
        record = 0;
        break;
    case RecTypeMotion:
        record = 1;
        break;
    case RecTypeManual:
        record = 2;
        break;
    case RecTypeAlarm:
        record = 3;
        break;
    default:
        break;
    }
    if (record >= 0)
        DrawMark(dc, memory, pane->m_bmpRecord[record], rc.left + 10, rc.top + 5);
    // The low bit takes precedence: values 1 and 3 select the first picture and 2 the second. With
    // marks 16 pixels wide at offsets 10, 30 and 50, record, alarm and talk stand side by side
    // with gaps of 4.
    if (const LONG alarm = marks >> 8 & 3)
        DrawMark(dc, memory, pane->m_bmpAlarm[alarm & 1 ? 0 : 1], rc.left + 30, rc.top + 5);
    if (pane->m_video.PtzMode()) {
        // The 32 pixel icons are centred by taking their size off first: a 352 x 288 video window
        // gives cx 160 and cy 128, and the bottom right icon starts at (320, 256).
        const LONG cx = (rc.left + rc.right - 32) / 2, cy = (rc.top + rc.bottom - 32) / 2;
        const POINT at[8] = {{rc.left, rc.top},       {cx, rc.top},
                             {rc.right - 32, rc.top}, {rc.left, cy},
                             {rc.right - 32, cy},     {rc.left, rc.bottom - 32},
                             {cx, rc.bottom - 32},    {rc.right - 32, rc.bottom - 32}};
        for (int i = 0; i < 8; ++i)
            if (pane->m_ptzArrow[i])
                ::DrawIconEx(dc, at[i].x, at[i].y, pane->m_ptzArrow[i], 32, 32, 0, nullptr, DI_NORMAL);
    }
    if (marks & 1 << 17)
        DrawMark(dc, memory, pane->m_bmpTalk, rc.left + 50, rc.top + 5);
    if (memory)
        ::DeleteDC(memory);
    pane->DrawPosText(dc, rc);
}

// ---- POS text ----

void CDlgPrwPane::RequestPosTimer(int pane, LONG posId) {
    // Posts a message instead of starting the timer directly, because a window timer has to be set
    // on the thread that owns the window and the caller may be on another one.
    if (pane < 0 || pane >= LIVE_PANES)
        return;
    if (CDlgPrwPane* p = LiveApp().m_pPrwPane[pane])
        if (p->m_hWnd)
            ::PostMessage(p->m_hWnd, WM_PANE_POSTIMER, static_cast<WPARAM>(posId), 0);
}

LRESULT CDlgPrwPane::OnPosTimerRequest(WPARAM posId, LPARAM) {
    if (static_cast<LONG>(posId) < 0 || static_cast<LONG>(posId) >= MAX_POS_SOURCES)
        return 0;
    // A newer source simply replaces the one before. A running timer is left alone, since setting
    // it again would restart its interval and delay the next tick.
    m_nPosSource = static_cast<LONG>(posId);
    if (!m_bPosTimer) {
        SetTimer(kPosTimer, 500, nullptr);
        m_bPosTimer = 1;
    }
    return 0;
}

void CDlgPrwPane::PosTick() {
    if (m_nPosSource < 0 || m_nPosSource >= MAX_POS_SOURCES)
        return;
    // The display time is read anew at each tick, so a changed setting takes effect on a receipt
    // already on the screen. Once Tick reports the end, the timer stops until the next request.
    const LONG seconds = ConfigOwner().PosSource(m_nPosSource).POSDataDisplay;
    if (!m_pos.pager.Tick(seconds, PosLinesPerPage(theApp.m_PosDisplay))) {
        if (m_hWnd)
            KillTimer(kPosTimer);
        m_bPosTimer = 0;
        // The end of a receipt's pages, for the scenes that film it.
        std::printf("CDlgPrwPane %d POS text gone\n", m_nPaneNo);
        std::fflush(stdout);
    }
}

void CDlgPrwPane::StopPosOverlay() {
    if (m_bPosTimer && m_hWnd)
        KillTimer(kPosTimer);
    // The flag is cleared even if the window is gone, so a later request can set the timer again,
    // and the emptied pager gives DrawPosText no page to draw.
    m_bPosTimer = 0;
    m_pos.pager.Clear();
}

void CDlgPrwPane::DrawPosText(HDC dc, const RECT& rc) {
    DrawPosPage(dc, rc, theApp.m_PosDisplay, LiveApp().m_PosColors, m_pos.pager.Page(), false, false);
}

void DrawPosPage(HDC dc, const RECT& client, const POS_DISPLAY& display, const COLORREF* colours,
                 const std::string& page, bool wholeWhenEmpty, bool charWidthFromClient) {
    const LONG width = client.right - client.left, height = client.bottom - client.top;
    if (!dc || page.empty() || width <= 0 || height <= 0)
        return;
    const PosOverlayLayout layout =
        PosScaleOverlay(display, width, height, wholeWhenEmpty, charWidthFromClient);
    // The font name may fill its array without a terminating zero, so its length is bounded by the
    // size of the array.
    const std::string face(display.Font, strnlen(display.Font, sizeof display.Font));
    HFONT font = CreateFont(layout.fontHeight, layout.fontWidth, 0, 0, layout.fontWeight, 0, 0, 0,
                            ANSI_CHARSET, 0, 0, 0, FF_SWISS, face.c_str());
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // The mask keeps the index between 0 and 15, so the caller's colour table must hold 16
    // entries.
    SetTextColor(dc, colours[display.FontColor & 15]);
    TEXTMETRIC metrics{};
    GetTextMetrics(dc, &metrics);
    RECT line{client.left + layout.region.left, client.top + layout.region.top,
              client.left + layout.region.right, 0};
    for (const std::string& text : PosPageLines(page)) {
        // The line height comes from the font that Windows really chose, which can differ from the
        // one asked for. DT_NOPREFIX keeps an ampersand in the text from being read as an
        // underline mark.
        line.bottom = line.top + metrics.tmHeight;
        DrawText(dc, text.c_str(), static_cast<int>(text.size()), &line,
                 DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
        line.top += metrics.tmHeight;
    }
    // The font has to be deselected before it is deleted, as GDI does not free an object that is
    // still selected.
    SelectObject(dc, old);
    DeleteObject(font);
}

// ---- interaction ----

void CDlgPrwPane::SetCurrentPane() {
    // Moves the selection here. The old pane loses its mark and sound before m_nCurPane changes,
    // then this pane gets both, so only one pane is heard. It is also called for the pane that is
    // already current, to refresh the panels and buttons after a stop.
    LiveViewApp& app = LiveApp();
    if (app.m_nCurPane >= 0 && app.m_nCurPane < LIVE_PANES)
        if (CDlgPrwPane* cur = app.m_pPrwPane[app.m_nCurPane]) {
            if (cur->m_pPanel && cur->m_pPanel->m_hWnd)
                cur->m_pPanel->SendMessage(WM_PANEL_SELMARK, 0, cur->m_nPaneNo);
            cur->CloseSound(cur->m_nDevice, cur->m_nChannel);
        }
    app.m_nCurPane = m_nPaneNo;
    if (app.m_bPreviewSound)
        OpenSound(m_nDevice, m_nChannel);
    const auto d = Slot(m_nDevice);
    // The page hears only of a real camera, while the PTZ and parameter panels below are also sent
    // -1 and can show that none is selected.
    if (app.m_hPage && d)
        ::PostMessage(app.m_hPage, WM_PAGE_CURPANE, static_cast<WPARAM>(m_nDevice), d->IsLocal ? 1 : 0);
    if (m_pPanel && m_pPanel->m_hWnd)
        m_pPanel->SendMessage(WM_PANEL_SELMARK, 1, m_nPaneNo);
    if (app.m_hPtzPanel)
        ::PostMessage(app.m_hPtzPanel, WM_PANE_PTZCURRENT, static_cast<WPARAM>(m_nDevice),
                      static_cast<LPARAM>(m_nChannel));
    if (m_pBar) {
        m_pBar->UpdateButtons(m_bShowing);
        if (d && m_bShowing) {
            // A camera without a PTZ port in use has the control disabled whatever the user's
            // rights; the right counts only when there is something to steer.
            if (d->Camera.Param.PTZSerial.IsUsed)
                m_pBar->EnablePtzButton(app.m_PtzRight[m_nDevice]);
            else
                m_pBar->DisablePtz(TRUE);
            m_pBar->EnableRecSnapButtons(app.m_RecSnapRight[m_nDevice]);
        }
    }
    if (app.m_hParamPanel)
        ::PostMessage(app.m_hParamPanel, WM_PARAMDLG_FOLLOW, static_cast<WPARAM>(m_nDevice),
                      static_cast<LPARAM>(m_nChannel));
}

void CDlgPrwPane::OnLButtonDown(UINT flags, CPoint p) {
    SetCurrentPane();
    Default();
}

void CDlgPrwPane::OnLButtonDblClk(UINT, CPoint) {
    // Pane numbers run on across panels, and the remainder is the pane's place within its own
    // panel, which is what the panel is sent.
    if (m_pPanel && m_pPanel->m_hWnd)
        m_pPanel->PostMessage(WM_PANEL_FULLSIZE, 0, m_nPaneNo % PANEL_PANES);
}

void CDlgPrwPane::OnRButtonUp(UINT flags, CPoint p) {
    const auto d = Slot(m_nDevice);
    const LiveViewApp& app = LiveApp();
    CMenu menu;
    if (menu.CreatePopupMenu()) {
        CString talk, ratio, full;
        talk.LoadString(4208);
        ratio.LoadString(4209);
        full.LoadString(4210);
        // Talk goes through the login of a network device, so the entry is greyed for local
        // channels and for a pane that shows nothing.
        const bool network = d && m_bShowing && !d->IsLocal;
        const bool talking = app.m_bTalkOn && app.m_nTalkDevice == m_nDevice && m_nDevice >= 0;
        // The three editing entries appear only if both editors have been installed; lacking
        // rights merely greys them.
        if (app.m_pfnAreaEditor && app.m_pfnOsdEditor) {
            const UINT edit = CanEdit() ? 0 : MF_GRAYED;
            CString motion, tamper, osd;
            motion.LoadString(1174);
            tamper.LoadString(1173);
            osd.LoadString(4206);
            menu.AppendMenu(MF_STRING | edit, ID_MENU_MOTION_AREA, motion);
            menu.AppendMenu(MF_STRING | edit, ID_MENU_TAMPER_AREA, tamper);
            menu.AppendMenu(MF_STRING | edit, ID_MENU_OSD, osd);
            menu.AppendMenu(MF_SEPARATOR);
        }
        menu.AppendMenu(MF_STRING | (network ? 0 : MF_GRAYED) | (talking ? MF_CHECKED : 0), ID_MENU_TALK,
                        talk);
        if (TVWallHasOutputs()) {
            CString tv;
            tv.LoadString(6050);
            const bool onTv =
                g_TVOutHolders.m_bPreviewOnTV && g_TVOutHolders.m_nPreviewOnTVCamera == m_nDevice;
            menu.AppendMenu(MF_STRING | (CanShowOnTv() ? 0 : MF_GRAYED) | (onTv ? MF_CHECKED : 0), ID_MENU_TV,
                            tv);
        }
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING | (app.m_bKeepRatio ? MF_CHECKED : 0), ID_MENU_RATIO, ratio);
        if (m_nPaneNo < PANEL_PANES)
            menu.AppendMenu(MF_STRING | (app.m_bFullScreen ? MF_CHECKED : 0), ID_MENU_FULL, full);
        CPoint at;
        GetCursorPos(&at);
        // With TPM_RETURNCMD the choice comes back as the result instead of as a WM_COMMAND
        // message, and a menu closed without a choice gives 0.
        const UINT id = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, this);
        menu.DestroyMenu();
        if (id)
            OnMenuCommand(id);
    }
    Default();
}

bool CDlgPrwPane::CanEdit() const {
    const auto d = Slot(m_nDevice);
    return LiveApp().m_bEditorRight && m_bShowing && d.has_value() && d->IsUsed;
}

bool CDlgPrwPane::CanShowOnTv() const {
    const auto d = Slot(m_nDevice);
    return LiveApp().m_bTvOutRight && m_bShowing && d.has_value() && d->IsUsed && TVWallHasOutputs();
}

// The conditions are tested again here because messages are handled while the menu is open, so the
// camera may have stopped since the entries were enabled.
void CDlgPrwPane::OnMenuCommand(UINT id) {
    LiveViewApp& app = LiveApp();
    switch (id) {
    case ID_MENU_MOTION_AREA:
    case ID_MENU_TAMPER_AREA:
        if (CanEdit() && app.m_pfnAreaEditor)
            app.m_pfnAreaEditor(this, m_nDevice, id == ID_MENU_TAMPER_AREA);
        break;
    case ID_MENU_OSD:
        if (CanEdit() && app.m_pfnOsdEditor)
            app.m_pfnOsdEditor(this, m_nDevice);
        break;
    case ID_MENU_TALK:
        ToggleTalk();
        break;
    case ID_MENU_TV:
        if (CanShowOnTv())
            TVWallTogglePreview(m_nDevice);
        break;
    case ID_MENU_RATIO:
        // The setting is shared by the whole console, so visible panes, this one included, are
        // each asked to place their video again.
        app.m_bKeepRatio = !app.m_bKeepRatio;
        for (CDlgPrwPane* p : app.m_pPrwPane)
            if (p && p->m_hWnd && p->IsWindowVisible())
                p->PostMessage(WM_PANE_RATIO, 0, 0);
        break;
    case ID_MENU_FULL:
        if (app.m_hMainWnd)
            ::PostMessage(app.m_hMainWnd, WM_MAIN_FULLSCREEN, 0, 0);
        break;
    default:
        break;
    }
}

// The application holds one talk session. Choosing the camera already talking ends it; choosing
// another asks first, naming the device in use, and a refusal leaves the old session running.
void CDlgPrwPane::ToggleTalk() {
    LiveViewApp& app = LiveApp();
    const auto d = Slot(m_nDevice);
    if (!d || !m_bShowing || d->IsLocal)
        return;
    if (app.m_bTalkOn && app.m_nTalkDevice == m_nDevice) {
        app.StopTalk();
        UpdateOverlayMarks();
        return;
    }
    if (app.m_bTalkOn) {
        const auto other = Slot(app.m_nTalkDevice);
        CString format, text;
        format.LoadString(4410);
        text.Format(format, other ? other->DevIP : "");
        if (app.Ask(text, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
            return;
        app.StopTalk();
    }
    // The microphone to the device and the device's voice to the speakers, through the sound card.
    app.m_lTalkHandle = app.StartTalk(d->LoginHandle);
    if (app.m_lTalkHandle >= 0) {
        app.m_nTalkDevice = m_nDevice;
        app.m_bTalkOn = TRUE;
        UpdateOverlayMarks();
        return;
    }
    // The error code is read at once, since a further SDK call could replace it.
    EngineLog().Printf("intercom has error %d", static_cast<int>(OMBRA_GetLastError()));
    char address[16] = {};
    // Copies 15 characters into 16 zeroed bytes, so the text always ends in a zero. That is just
    // enough for the longest dotted IPv4 address.
    std::memcpy(address, d->DevIP, sizeof address - 1);
    DWORD value = 0;
    ConvertIPAddress(address, &value, 1);
    theApp.m_sys.m_MainWndMsgQueue.PostMsg(1154, 10, static_cast<LONG>(value));
    app.m_nTalkDevice = -1;
    app.m_bTalkOn = FALSE;
}

UINT CDlgPrwPane::DropItem(LONG item) {
    // The top byte is the kind of tree item and bits 8 to 15 its index. The cast to unsigned keeps
    // a set top bit from spreading: 0x85000300 gives kind 133 and index 3, where a signed shift
    // would give -123.
    const LONG kind = static_cast<LONG>(static_cast<DWORD>(item) >> 24);
    const LONG device = (item >> 8) & 0xFF;
    UINT message = 0;
    WPARAM wParam = 0;
    switch (kind) {
    case ITEM_ALL_GROUPS:
        message = WM_PANEL_GROUP;
        break;
    case ITEM_GROUP:
        // An index out of range leaves message at 0, so the drop is ignored and the method returns
        // 0.
        if (device < MAX_PREVIEW_GROUPS)
            message = WM_PANEL_GROUP;
        break;
    case ITEM_VIEW:
        message = WM_PANEL_GROUPCYCLE;
        break;
    case ITEM_CAMERA:
        if (device < MAX_DEV_SLOTS) {
            message = WM_PANEL_CAMERA;
            wParam = static_cast<WPARAM>(m_nPaneNo);
        }
        break;
    case ITEM_ANALOG_BRANCH:
        message = WM_PANEL_ANALOG;
        break;
    case ITEM_IP_BRANCH:
        message = WM_PANEL_IP;
        break;
    default:
        break;
    }
    if (message == 0 || !m_pPanel || !m_pPanel->m_hWnd)
        return 0;
    m_pPanel->PostMessage(message, wParam, item);
    // A dropped camera also selects the pane, by way of a posted click. It is queued after the
    // panel's message, so the panel handles the camera first.
    if (message == WM_PANEL_CAMERA)
        PostMessage(WM_LBUTTONDOWN, 0, 0);
    return message;
}

LRESULT CDlgPrwPane::OnDrop(WPARAM, LPARAM) {
    return -1;
}

LRESULT CDlgPrwPane::OnDropEx(WPARAM info, LPARAM) {
    auto* drop = reinterpret_cast<COleDropInfo*>(info);
    LONG item = 0;
    if (drop && ReadCameraItem(drop->m_pDataObject, &item))
        DropItem(item);
    return 0;
}

LRESULT CDlgPrwPane::OnDragLeave(WPARAM info, LPARAM) {
    auto* drop = reinterpret_cast<COleDropInfo*>(info);
    LONG item = 0;
    return drop && ReadCameraItem(drop->m_pDataObject, &item) ? 1 : 0;
}

// Zoom, PTZ mode and clip playback call this so that the panel's cycle does not swap the camera
// while the user works with it. A missing panel, or one of another class, makes the cast null and
// nothing happens.
void CDlgPrwPane::StopPanelCycle() {
    if (auto* panel = dynamic_cast<CDlgPrwPanel*>(m_pPanel))
        if (panel->IsCycling())
            panel->StopCycle();
}

LRESULT CDlgPrwPane::OnBarStop(WPARAM, LPARAM) {
    if (m_bZoomOn)
        SetZoom(FALSE);
    StopPreview(m_nDevice, m_nChannel);
    return 0;
}

void CDlgPrwPane::SetManualRecord(BOOL on) {
    if (m_nDevice < 0)
        return;
    LiveEngine().SetConnRecord(RowOf(m_nDevice), RecTypeManual, on);
    // Set here as well as in the loop, because a pane outside the table is not visited by it. The
    // loop brings the other panes with the same camera and channel to the same state, as the
    // recording belongs to the camera and not to the pane.
    m_bManualRec = on ? 1 : 0;
    for (CDlgPrwPane* p : LiveApp().m_pPrwPane)
        if (p && p->m_nDevice == m_nDevice && p->m_nChannel == m_nChannel) {
            p->m_bManualRec = m_bManualRec;
            if (p->m_pBar)
                p->m_pBar->SetRecordFace(on);
        }
}

LRESULT CDlgPrwPane::OnBarRecord(WPARAM on, LPARAM) {
    SetManualRecord(on ? TRUE : FALSE);
    return 0;
}

LRESULT CDlgPrwPane::OnBarSnapshot(WPARAM, LPARAM) {
    if (LiveApp().m_hMainWnd && m_nDevice >= 0)
        ::PostMessage(LiveApp().m_hMainWnd, WM_PANE_SNAPSHOT, static_cast<WPARAM>(m_nDevice),
                      static_cast<LPARAM>(m_nChannel));
    return 0;
}

// Puts the whole picture back by giving the player a null region. It does not close the zoom
// window, which is why SetZoom does that separately.
void CDlgPrwPane::ResetZoomRegion() {
    if (m_pPreviewPlay) {
        m_pPreviewPlay->SetDecCallBack(nullptr);
        m_pPreviewPlay->SetDisplayRegion(0, nullptr, m_video.m_hWnd, TRUE);
    }
    m_bZoomOn = 0;
    if (m_pBar)
        m_pBar->ResetZoomFace();
}

void CDlgPrwPane::PlaceZoom(const CRect& paneRect) {
    if (!m_pZoom || !m_pZoom->m_hWnd)
        return;
    // A third of the pane's height, with the width at 4/3 of that: a height of 360 gives 160 x
    // 120. The rectangle must be in the panel's coordinates, because the zoom window is a child of
    // the panel.
    const int h = paneRect.Height() / 3, w = paneRect.Height() * 4 / 9;
    m_pZoom->MoveWindow(paneRect.right - w, paneRect.bottom - h, w, h);
}

void CDlgPrwPane::SetZoom(BOOL on) {
    if (!on) {
        if (m_pZoom && m_pZoom->IsBound())
            m_pZoom->CloseZoom(); // the owner hears the end (2034, 1) before it returns
        // When the window was bound, its closing notice has already done this through
        // OnZoomNotify; the call is for a window that was missing or not bound.
        ResetZoomRegion();
        return;
    }
    if (!m_pPreviewPlay || !m_bShowing || !m_pPanel || !m_pPanel->m_hWnd)
        return;
    // Created at the first use and then kept for the next one; OnDestroy deletes it.
    if (!m_pZoom) {
        m_pZoom = new (std::nothrow) CDlgZoomPrev;
        if (!m_pZoom || !m_pZoom->Create(CDlgZoomPrev::IDD, m_pPanel)) {
            delete m_pZoom;
            m_pZoom = nullptr;
            return;
        }
        // The popup style is exchanged for the child style before SetParent, which does not change
        // these styles itself.
        m_pZoom->ModifyStyle(WS_POPUP, WS_CHILD);
        m_pZoom->SetParent(m_pPanel);
    }
    if (m_pZoom->IsWindowVisible())
        ResetZoomRegion();
    CRect rc;
    GetWindowRect(&rc);
    m_pPanel->ScreenToClient(&rc);
    PlaceZoom(rc);
    m_pPreviewPlay->SetDecCallBack(&CDlgZoomPrev::LiveDecodeCallback);
    m_pZoom->BindSource(m_hWnd, WM_PANE_ZOOMNOTIFY, m_pPreviewPlay->GetPort());
    m_pZoom->ShowWindow(SW_SHOW);
    // Set last, because the reset for a window that was already open clears this flag.
    m_bZoomOn = 1;
}

LRESULT CDlgPrwPane::OnBarZoom(WPARAM on, LPARAM) {
    SetZoom(on ? TRUE : FALSE);
    return 0;
}

LRESULT CDlgPrwPane::OnZoomNotify(WPARAM end, LPARAM) {
    if (end) {
        ResetZoomRegion();
        return 0;
    }
    // A changed picture size (1000) needs no wait: the window has rescaled before it posted.
    RECT source{};
    // The area marked in the zoom window becomes the part of the picture shown in the pane. An
    // empty or inverted area is passed over and the region set before stays.
    if (m_pPreviewPlay && m_pZoom && m_pZoom->IsBound() && m_pZoom->GetSourceRect(&source) &&
        source.right > source.left && source.bottom > source.top)
        m_pPreviewPlay->SetDisplayRegion(0, &source, m_video.m_hWnd, TRUE);
    StopPanelCycle();
    return 1;
}

void CDlgPrwPane::SetPtzMode(BOOL on) {
    // DrawOverlay asks the video window for this mode, so the arrows appear or vanish with the
    // next drawn picture.
    m_video.SetPtzMode(on);
    if (on)
        StopPanelCycle();
    if (m_video.m_hWnd)
        m_video.Invalidate();
}

LRESULT CDlgPrwPane::OnBarPtz(WPARAM on, LPARAM) {
    SetPtzMode(on ? TRUE : FALSE);
    return 0;
}

// Exchanges the commands in pairs, 21 with 22, 23 with 24, 25 with 28 and 26 with 27, and applying
// it twice gives the first command back. Codes 11 and 12 pass unchanged.
int CDlgPrwPane::SwapReverse(int c) {
    switch (c) {
    case 21:
        return 22;
    case 22:
        return 21;
    case 23:
        return 24;
    case 24:
        return 23;
    case 25:
        return 28;
    case 28:
        return 25;
    case 26:
        return 27;
    case 27:
        return 26;
    default:
        return c;
    }
}

LRESULT CDlgPrwPane::OnPtzStart(WPARAM command, LPARAM) {
    const auto d = Slot(m_nDevice);
    int c = static_cast<int>(command);
    // Only 11, 12 and 21 to 28 are let through, and OnPtzStop has the same list, so that each
    // movement that can be started can also be ended.
    if (!d || !(c == 11 || c == 12 || (c >= 21 && c <= 28)))
        return 0;
    if (d->Camera.Param.PTZSerial.bReverse)
        c = SwapReverse(c);
    LiveEngine().PTZControl(RowOf(m_nDevice), c, 0, LiveApp().m_nPtzSpeed);
    if (HWND ptz = LiveApp().m_hPtzPanel) {
        const LONG* state = d->Camera.PtzState;
        // A manual movement takes over from whatever the panel has running, and it is told to stop
        // each of them. The state is that of the copy taken on entry.
        if (state[0])
            ::SendMessage(ptz, WM_PTZPANEL_STOPRUN, 1, 0);
        if (state[5])
            ::SendMessage(ptz, WM_PTZPANEL_STOPRUN, 3, 0);
        if (state[3])
            ::SendMessage(ptz, WM_PTZPANEL_STOPRUN, 2, 0);
    }
    return 0;
}

LRESULT CDlgPrwPane::OnPtzStop(WPARAM command, LPARAM) {
    const auto d = Slot(m_nDevice);
    int c = static_cast<int>(command);
    if (!d || !(c == 11 || c == 12 || (c >= 21 && c <= 28)))
        return 0;
    // The same exchange as at the start is needed, or the stop would name the opposite movement
    // from the one that is running.
    if (d->Camera.Param.PTZSerial.bReverse)
        c = SwapReverse(c);
    LiveEngine().PTZControl(RowOf(m_nDevice), c, 1, 4);
    return 0;
}

// ---- instant playback ----

void CDlgPrwPane::CloseClip(bool notifyBar) {
    if (!m_pPreviewPlay)
        return;
    // The file is closed before it is deleted below, since Windows refuses to delete a file that
    // is held open without delete sharing.
    m_pPreviewPlay->CloseFile();
    if (m_pBar) {
        if (notifyBar && m_pBar->BarWnd() && m_pBar->BarWnd()->m_hWnd)
            m_pBar->BarWnd()->PostMessage(WM_BAR_FIRSTROW, 0, 0);
        const char* file = m_pBar->ClipFile();
        // The path is forgotten only once the deletion has worked, so after a failure the bar
        // still knows the file and a later close tries again.
        if (file && *file && DeleteFile(file))
            m_pBar->ClearClipFile();
        if (m_pBar->IsExtracting())
            m_pBar->CancelExtract();
    }
    if (m_pPanel && m_pPanel->m_hWnd)
        m_pPanel->Invalidate();
}

LRESULT CDlgPrwPane::OnPlayClip(WPARAM, LPARAM) {
    if (!m_pPreviewPlay)
        return 0;
    m_pPreviewPlay->PlayFile(m_video.m_hWnd);
    // A clip plays on a port of its own, which has not been told the display chosen for live
    // video. OnClipResume leaves this out because the port is already set up.
    if (m_pPreviewPlay->GetFilePort() >= 0 && m_nMonitor >= 0)
        Reelix_SetDDrawDevice(m_pPreviewPlay->GetFilePort(), static_cast<DWORD>(m_nMonitor));
    if (m_pPanel && m_pPanel->m_hWnd)
        m_pPanel->Invalidate();
    StopPanelCycle();
    return 0;
}

LRESULT CDlgPrwPane::OnClipResume(WPARAM, LPARAM) {
    if (m_pPreviewPlay)
        m_pPreviewPlay->PlayFile(m_video.m_hWnd);
    return 0;
}

LRESULT CDlgPrwPane::OnClipBack(WPARAM device, LPARAM channel) {
    // The clip is closed in any case, but live video returns only for a valid camera. If the
    // panel's layout already shows that camera, a repaint is enough; while live video is held, the
    // camera is only noted for HoldLiveVideo.
    CloseClip(false);
    const LONG d = static_cast<LONG>(device), c = static_cast<LONG>(channel);
    if (d >= 0 && c >= 0) {
        auto* panel = dynamic_cast<CDlgPrwPanel*>(m_pPanel);
        if (panel && panel->LayoutShows(d)) {
            Invalidate();
        } else if (m_bLiveHeld) {
            m_nHeldDevice = d; // started when the console shows again
            m_nHeldChannel = c;
        } else {
            StartPreview(d, c);
        }
    }
    SetCurrentPane();
    return 0;
}

LRESULT CDlgPrwPane::OnClipPause(WPARAM, LPARAM) {
    if (m_pPreviewPlay)
        m_pPreviewPlay->PauseFile();
    return 0;
}

LRESULT CDlgPrwPane::OnClipLoop(WPARAM loop, LPARAM) {
    // Only sets a flag; OnClipEnd reads it when the clip reaches its end, so looping can be
    // switched during playback.
    if (m_pPreviewPlay)
        m_pPreviewPlay->m_bFileLoop = loop ? 1 : 0;
    return 0;
}

LRESULT CDlgPrwPane::OnClipStep(WPARAM, LPARAM) {
    if (m_pPreviewPlay)
        m_pPreviewPlay->FileStepForward();
    return 0;
}

LRESULT CDlgPrwPane::OnClipStepBack(WPARAM, LPARAM) {
    if (m_pPreviewPlay)
        m_pPreviewPlay->FileStepBack();
    return 0;
}

BOOL CDlgPrwPane::OpenClip(LPCSTR path) {
    // Prepares the clip without playing it: port first, then the end callback, then the file, so
    // the notice is in place before OnPlayClip starts it. A port left from an earlier attempt is
    // used again.
    if (!m_pPreviewPlay || !m_hWnd)
        return FALSE;
    // The clip plays on a file port of the pane's player, given back when the clip closes.
    if (m_pPreviewPlay->m_nFilePort < 0 && !Reelix_GetPort(&m_pPreviewPlay->m_nFilePort))
        return FALSE;
    // The player calls back on its own thread: the callback only posts to this window, whose
    // handle stays a plain value (closing the file waits for a callback in progress).
    if (!Reelix_SetFileEndCallback(m_pPreviewPlay->m_nFilePort, &CDlgPrwPane::ClipFileEnd, m_hWnd))
        return FALSE;
    return m_pPreviewPlay->OpenFile(path);
}

void CALLBACK CDlgPrwPane::ClipFileEnd(LONG port, void* user) {
    ::PostMessage(static_cast<HWND>(user), WM_PANE_CLIPEND, static_cast<WPARAM>(port), 0);
}

// The clip played to its end: from its start again while looping, otherwise the bar goes back to
// live video (as its back button does). An end reported for a clip closed since is ignored.
LRESULT CDlgPrwPane::OnClipEnd(WPARAM port, LPARAM) {
    if (!m_pPreviewPlay || !m_pPreviewPlay->IsFilePlaying() ||
        m_pPreviewPlay->GetFilePort() != static_cast<LONG>(port))
        return 0;
    if (m_pPreviewPlay->m_bFileLoop) {
        m_pPreviewPlay->RestartFile();
        return 0;
    }
    if (m_pBar && m_pBar->BarWnd() && m_pBar->BarWnd()->m_hWnd)
        m_pBar->BarWnd()->PostMessage(WM_BAR_CLIPEND, 0, 0);
    return 0;
}

void CDlgPrwPane::OnTimer(UINT_PTR id) {
    // Both timers run at 500 ms and are told apart by their ids; other ids go on to the default
    // handling.
    if (id == kPosTimer) {
        PosTick();
        return;
    }
    if (id == kMarkTimer) {
        UpdateOverlayMarks();
        return;
    }
    Default();
}
