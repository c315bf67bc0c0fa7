/*
 * Shows live video for alarms in a grid of cells and queues the alarms that find no free cell.
 * ShowPopupAlarm posts an alarm to the pop-up window; OnPopupAlarm splits it into cameras, and
 * AddAlarm updates a record, fills a cell or appends to m_pending. The layout, next-alarm and
 * next-page commands take waiting alarms out again through TakePending and start them with
 * ShowInCell. A cell counts as free while its m_nDevice is negative, so StartPlay and StopPlay
 * must keep that field in step with the engine port and the player. The queue is guarded by
 * m_lock, and the alarm fields read by the overlay are atomics.
 */
#include "liveview/second/popup_view.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "engine/engine_log.h"
#include "liveview/panes/live_env.h"
#include "liveview/widgets/escfull.h"

#include <new>

namespace {

const COLORREF kBack = RGB(0x4A, 0x4D, 0x50);
const COLORREF kSelected = RGB(0, 255, 0);
// Indexed by the command's offset from ID_POPUP_LAYOUT_FIRST: command 61444 has offset 3 and gives
// layout 7. kLayoutText uses the same offsets, so the two tables must stay in the same order.
constexpr LONG kLayoutOfCommand[7] = {0, 1, 3, 7, 2, 8, 4};
constexpr UINT kLayoutText[7] = {4027, 4028, 4033, 4029, 4030, 4031, 4032};

// A copy of the device's slot; unused for a device out of range.
NvrDevRecord Slot(LONG device) {
    return ConfigOwner().Device(device);
}

CString Text(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

} // namespace

// Source 5 with kind 2 packs to 0x20005. Values are cut to their fields, so -1 does not survive
// the trip: PopupAlarmOfParam gives back 65535 for such a source and 255 for such a kind.
WPARAM PopupAlarmParam(LONG source, LONG kind) {
    return static_cast<WPARAM>((static_cast<DWORD>(kind & 0xFF) << 16) | static_cast<DWORD>(source & 0xFFFF));
}

PopupAlarm PopupAlarmOfParam(WPARAM wparam) {
    PopupAlarm a;
    a.source = static_cast<LONG>(wparam & 0xFFFF);
    a.kind = static_cast<LONG>((wparam >> 16) & 0xFF);
    return a;
}

LONG PopupLayoutOfCommand(UINT command) {
    if (command < ID_POPUP_LAYOUT_FIRST || command >= ID_POPUP_LAYOUT_FIRST + 7)
        return -1;
    return kLayoutOfCommand[command - ID_POPUP_LAYOUT_FIRST];
}

// Starts from the full width and falls back to the full height when the result would be too tall.
// For 1000 x 600 the height would be 750, so it becomes 600 with width 800, placed at left 100.
// For 600 x 800 the height is 450, placed at top 175.
CRect PopupVideoArea(int cx, int cy) {
    int w = cx, h = cy;
    if (cx >= cy) {
        h = static_cast<int>(cx * 0.75);
        if (h > cy) {
            h = cy;
            w = static_cast<int>(cy * 4.0 / 3.0);
        }
    } else {
        h = static_cast<int>(cx * 0.75);
    }
    const int left = (cx - w) / 2, top = (cy - h) / 2;
    return CRect(left, top, left + w, top + h);
}

std::atomic<BOOL>& PopupOpenFlag() {
    static std::atomic<BOOL> open{FALSE};
    return open;
}

namespace {

// The lowest window of the modal chain the active window belongs to (a dialog whose owner it
// disabled; a message box over it counts with it), or nullptr when no modal dialog is open.
HWND OpenModalDialog() {
    HWND modal = nullptr;
    // Climbs from the active window through its owners while the owner is disabled. With a message
    // box over a dialog over the main frame, modal is first the box and then the dialog; the frame
    // has no owner, so the dialog is returned.
    for (HWND w = ::GetActiveWindow(); w != nullptr;) {
        HWND owner = ::GetWindow(w, GW_OWNER);
        if (owner == nullptr || ::IsWindowEnabled(owner))
            break;
        modal = w;
        w = owner;
    }
    return modal;
}

} // namespace

void ShowPopupAlarm(CDlgPopupView* popup, WPARAM wparam, LPARAM lparam) {
    if (!popup || !popup->m_hWnd)
        return;
    // An alarm none of whose cameras the operator may watch opens no (empty) window.
    bool any = false;
    // Byte k of the low 32 bits is one camera; the cast to DWORD keeps the shift unsigned. The
    // loop stops at the first camera that may be watched, since one is enough to go on.
    for (int k = 0; k < 4 && !any; ++k)
        any = LiveApp().MayWatch(static_cast<LONG>((static_cast<DWORD>(lparam) >> (8 * k)) & 0xFF));
    if (!any)
        return;
    // Posted, so the alarm is handled from the message queue after this function has shown the
    // window, not in the middle of it.
    popup->PostMessage(WM_POPUP_ALARM, wparam, lparam);
    if (!popup->IsWindowVisible()) {
        PopupOpenFlag() = TRUE;
        // An open modal dialog stays on top and keeps the focus: the pop-up shows just below it.
        if (HWND modal = OpenModalDialog()) {
            popup->ShowWindow(SW_SHOWNOACTIVATE);
            popup->SetWindowPos(CWnd::FromHandle(modal), 0, 0, 0, 0,
                                SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        } else {
            popup->ShowWindow(SW_SHOW);
        }
    }
}

// ---- a video cell ----

BEGIN_MESSAGE_MAP(CDlgPopViewVideo, CDialog)
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_SHOWWINDOW()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

CDlgPopViewVideo::CDlgPopViewVideo() : CDialog(IDD_POPVIEWVIDEO, nullptr) {
    // A failed allocation leaves a null player. The cell still exists as a window, but StartPlay
    // refuses every camera.
    m_pPreviewPlay = new (std::nothrow) CPreviewPlay;
    if (!m_pPreviewPlay)
        OutputDebugString("QV-TRACE CDlgPopViewVideo new m_pPreviewPlay Failed !");
}

CDlgPopViewVideo::~CDlgPopViewVideo() {
    // The window has to go while the player still exists, because OnDestroy stops playback through
    // it.
    if (m_hWnd)
        DestroyWindow();
    delete m_pPreviewPlay;
}

BOOL CDlgPopViewVideo::CreateCell(CDlgPopupView* popup, int index) {
    m_pPopup = popup;
    m_nIndex = index;
    return Create(IDD_POPVIEWVIDEO, popup);
}

BOOL CDlgPopViewVideo::OnInitDialog() {
    CDialog::OnInitDialog();
    m_strSource = Text(1319);
    m_strType = Text(1248);
    // Entry k belongs to alarm kind k + 1, which is why OverlayLines subtracts one. The texts are
    // loaded once here, so the overlay needs no resource access on the player's thread.
    for (int k = 0; k < 4; ++k)
        m_strKinds[k] = Text(1216 + static_cast<UINT>(k));
    return TRUE;
}

BOOL CDlgPopViewVideo::PreTranslateMessage(MSG* msg) {
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// Takes an engine port first and then starts the player on it, undoing the port if the player
// fails. The camera already playing is left alone and reported as success. An out-of-range device
// or one without a connection row is refused before the current video is touched, but a later
// failure leaves the cell stopped.
int CDlgPopViewVideo::StartPlay(LONG device, LONG channel) {
    if (device < 0 || device >= MAX_DEV_SLOTS || channel < 0 || !m_pPreviewPlay)
        return 0;
    const NvrDevRecord d = Slot(device);
    const LONG row = d.Camera.MainConnRow;
    if (row < 0)
        return 0;
    if (m_bPlaying) {
        if (m_nDevice == device && m_nChannel == channel)
            return 1;
        StopPlay(m_nDevice, m_nChannel);
    }
    if (!LiveApp().m_bNetDown && d.Camera.Connected)
        LiveEngine().MakeKeyFrame(row);
    // The cell must already have its final size here, because the size picks the stream: 320 x 240
    // may take the sub stream, while 400 x 240 takes the main one.
    CRect client;
    GetClientRect(&client);
    // One flag decides both the stream the engine feeds and the header the player opens.
    const LONG sub =
        client.Width() < 400 && client.Height() < 300 && !d.IsLocal && d.IsLargeBufferModel ? 1 : 0;
    const LONG port = LiveEngine().AddPreviewPort(row, m_pPreviewPlay, sub);
    if (port < 0)
        return 0;
    if (!m_pPreviewPlay->StartPreview(device, channel, m_hWnd, sub)) {
        LiveEngine().RemovePreviewPort(row, port);
        return 0;
    }
    // Recorded only after both steps succeeded. The row is kept with the port so that StopPlay can
    // remove the port from the row it was added to, without reading the slot again.
    m_nPort = port;
    m_nRow = row;
    m_bSubStream = sub;
    m_pPreviewPlay->RegisterDrawFun(&CDlgPopViewVideo::DrawOverlay, this);
    FollowMonitor();
    m_bPlaying = 1;
    m_nDevice = device;
    m_nChannel = channel;
    return 1;
}

// Ignores its arguments and stops whatever the cell plays. The negative m_nDevice it leaves behind
// is what AddAlarm takes for a free cell, and the cleared alarm fields silence the overlay.
int CDlgPopViewVideo::StopPlay(LONG, LONG) {
    if (m_bPlaying && m_pPreviewPlay && m_nRow >= 0) {
        if (m_nPort >= 0)
            LiveEngine().RemovePreviewPort(m_nRow, m_nPort);
        m_nPort = -1;
        m_pPreviewPlay->RegisterDrawFun(nullptr, nullptr);
        m_pPreviewPlay->StopPreview(FALSE);
        m_nAlarmSource = -1;
        m_nAlarmKind = -1;
        m_nChannel = m_nDevice = -1;
        // Forgetting the monitor makes the next FollowMonitor set the display device again, even
        // on the same monitor, since the next playback may use another port.
        m_nMonitor = -1;
        m_nRow = -1;
        m_bPlaying = 0;
        return 0;
    }
    // Not playing, but a port may still be held; it is given back here before the call reports -1.
    if (m_nPort >= 0 && m_nRow >= 0)
        LiveEngine().RemovePreviewPort(m_nRow, m_nPort);
    m_nPort = -1;
    return -1;
}

void CDlgPopViewVideo::FollowMonitor() {
    if (!m_pPreviewPlay || !m_hWnd)
        return;
    const LONG port =
        m_pPreviewPlay->IsFilePlaying() ? m_pPreviewPlay->GetFilePort() : m_pPreviewPlay->GetPort();
    if (port < 0)
        return;
    HMONITOR monitor = ::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST);
    // Without the monitorNumber hook any monitor counts as number 1. A negative number leaves the
    // display device as it is.
    const LONG number = LiveApp().monitorNumber ? LiveApp().monitorNumber(monitor) : (monitor ? 1 : -1);
    if (number >= 0 && number != m_nMonitor) {
        m_nMonitor = number;
        Reelix_SetDDrawDevice(port, static_cast<DWORD>(number));
    }
}

void CDlgPopViewVideo::OverlayLines(CString* first, CString* second) const {
    first->Empty();
    second->Empty();
    // Each field is read once into a local, so the range checks and the array accesses below use
    // the same values even if the UI thread changes the alarm meanwhile.
    const LONG source = m_nAlarmSource, kind = m_nAlarmKind;
    CString name;
    // From the owner's published copy, kept while it is read: the player's draw callback runs this holding
    // the port's lock, so it can take neither the configuration lock nor a camera's locks.
    const std::shared_ptr<const AlarmConfigSnapshot> config = ConfigOwner().AlarmConfig();
    if (kind == 1 && source >= 0 && source < MAX_ALARM_INPUTS) {
        const AlarmInputConfig& input = config->inputs[source];
        // strnlen bounds the read to the array, so a name that fills it without a terminating zero
        // is still taken correctly.
        name =
            CString(input.SensorName, static_cast<int>(strnlen(input.SensorName, sizeof input.SensorName)));
    } else if (kind >= 2 && kind <= 4 && source >= 0 && source < MAX_DEV_SLOTS) {
        const char* camera = config->cameraNames[source];
        name = CString(camera, static_cast<int>(strnlen(camera, sizeof config->cameraNames[source])));
    } else
        return;
    first->Format("%s:%s", static_cast<LPCSTR>(m_strSource), static_cast<LPCSTR>(name));
    // The branches above let only kinds 1 to 4 through, so the index stays within 0 to 3; kind 3
    // uses entry 2.
    second->Format("%s:%s", static_cast<LPCSTR>(m_strType), static_cast<LPCSTR>(m_strKinds[kind - 1]));
}

// The user pointer is the cell that was passed to RegisterDrawFun. A cell whose alarm fields are
// negative draws nothing, which covers the time before an alarm is set and after StopPlay has
// cleared it.
void CALLBACK CDlgPopViewVideo::DrawOverlay(LONG, HDC dc, void* user) {
    auto* cell = static_cast<CDlgPopViewVideo*>(user);
    if (!cell || !dc || !cell->m_hWnd || cell->m_nAlarmSource < 0 || cell->m_nAlarmKind < 0)
        return;
    CString first, second;
    cell->OverlayLines(&first, &second);
    RECT client{};
    ::GetClientRect(cell->m_hWnd, &client);
    ::SetTextColor(dc, RGB(255, 0, 0));
    ::SetBkMode(dc, TRANSPARENT);
    ::TextOut(dc, 64, client.top + 64, first, first.GetLength());
    ::TextOut(dc, 64, client.top + 80, second, second.GetLength());
}

void CDlgPopViewVideo::OnDestroy() {
    // The port is tested as well as the playing flag, so a port held without playback is also
    // returned.
    if (m_bPlaying || m_nPort >= 0)
        StopPlay(m_nDevice, m_nChannel);
    Default();
}

// Switches between main and sub stream when a playing cell crosses the size limit that StartPlay
// uses. Shrinking from 640 x 480 to 320 x 240 changes want from 0 to 1; a resize that stays on one
// side of the limit returns early. Local devices and those without IsLargeBufferModel stay on the
// main stream.
void CDlgPopViewVideo::OnSize(UINT, int cx, int cy) {
    Default();
    if (!m_bPlaying || m_nPort < 0 || !m_pPreviewPlay)
        return;
    const NvrDevRecord d = Slot(m_nDevice);
    if (!d.IsLargeBufferModel || d.IsLocal)
        return;
    const LONG want = cx < 400 && cy < 300 ? 1 : 0;
    if (want == m_bSubStream)
        return;
    // The engine's port and the player must change together, or the player would be set up for a
    // stream other than the one it is fed. The key frame is requested last because decoding of the
    // new stream can only begin at one.
    LiveEngine().SetConnPortSlot(m_nRow, m_nPort, want);
    m_pPreviewPlay->SwitchStream(want);
    m_pPreviewPlay->RegisterDrawFun(&CDlgPopViewVideo::DrawOverlay, this);
    m_bSubStream = want;
    LiveEngine().MakeKeyFrame(m_nRow);
}

void CDlgPopViewVideo::OnMove(int, int) {
    Default();
    FollowMonitor();
}

void CDlgPopViewVideo::OnShowWindow(BOOL show, UINT) {
    Default();
    // ArrangeCells hides and shows cells, so a cell left out of an enlarged view pauses and
    // resumes through this handler instead of being stopped.
    if (m_bPlaying && m_pPreviewPlay)
        m_pPreviewPlay->Pause(show ? FALSE : TRUE);
}

void CDlgPopViewVideo::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(0, 0, 0));
}

void CDlgPopViewVideo::OnLButtonDown(UINT, CPoint) {
    if (m_pPopup && m_pPopup->m_hWnd)
        m_pPopup->SendMessage(WM_POPUP_CELLSELECT, static_cast<WPARAM>(m_nIndex), 0);
}

void CDlgPopViewVideo::OnLButtonDblClk(UINT, CPoint) {
    // Windows delivers a button-down before the double click, so the cell has already been
    // selected when it is enlarged.
    if (m_pPopup && m_pPopup->m_hWnd)
        m_pPopup->SendMessage(WM_POPUP_CELLFULL, static_cast<WPARAM>(m_nIndex), 0);
}

void CDlgPopViewVideo::OnRButtonUp(UINT, CPoint) {
    if (!m_pPopup)
        return;
    CMenu menu, layouts;
    menu.CreatePopupMenu();
    layouts.CreatePopupMenu();
    for (UINT k = 0; k < 7; ++k)
        layouts.AppendMenu(MF_STRING, ID_POPUP_LAYOUT_FIRST + k, Text(kLayoutText[k]));
    // Detach hands the submenu to the parent menu, which destroys it together with itself;
    // otherwise the local object would destroy it as well.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(layouts.Detach()), Text(4034));
    menu.AppendMenu(MF_SEPARATOR);
    const UINT waiting = m_pPopup->PendingCount() ? 0u : MF_GRAYED | MF_DISABLED;
    menu.AppendMenu(MF_STRING | waiting, ID_POPUP_NEXTALARM, Text(4035));
    menu.AppendMenu(MF_STRING | waiting, ID_POPUP_NEXTPAGE, Text(4036));
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | (m_pPopup->AutoSwitch() ? MF_CHECKED : 0u), ID_POPUP_AUTOSWITCH, Text(4037));
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | (m_bPlaying ? 0u : MF_GRAYED | MF_DISABLED), ID_POPUP_CLOSECELL, Text(4038));
    CPoint cursor;
    ::GetCursorPos(&cursor);
    // A dismissed menu returns 0, which matches none of the commands in OnMenuCommand.
    OnMenuCommand(
        static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN, cursor.x, cursor.y, this)));
}

// Layout and next-alarm work is posted to the pop-up, so it runs after this cell's menu handler
// has returned. Closing a cell acts at once and takes nothing from the queue; the cell becomes
// free for the next arriving alarm.
void CDlgPopViewVideo::OnMenuCommand(UINT command) {
    if (!m_pPopup || !m_pPopup->m_hWnd)
        return;
    if (PopupLayoutOfCommand(command) >= 0) {
        m_pPopup->PostMessage(WM_POPUP_LAYOUT, command, 0);
    } else if (command == ID_POPUP_NEXTALARM) {
        m_pPopup->PostMessage(WM_POPUP_NEXTALARM, static_cast<WPARAM>(m_nIndex), 0);
    } else if (command == ID_POPUP_NEXTPAGE) {
        m_pPopup->PostMessage(WM_POPUP_NEXTPAGE, 0, 0);
    } else if (command == ID_POPUP_AUTOSWITCH) {
        m_pPopup->SetAutoSwitch(!m_pPopup->AutoSwitch());
    } else if (command == ID_POPUP_CLOSECELL && m_bPlaying) {
        StopPlay(m_nDevice, m_nChannel);
        Invalidate();
    }
}

// ---- the pop-up ----

BEGIN_MESSAGE_MAP(CDlgPopupView, CDlgUI)
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_PAINT()
ON_WM_SHOWWINDOW()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_GETMINMAXINFO()
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_POPUP_ALARM, OnPopupAlarm)
ON_MESSAGE(WM_POPUP_CELLSELECT, OnCellSelect)
ON_MESSAGE(WM_POPUP_CELLFULL, OnCellFull)
ON_MESSAGE(WM_POPUP_LAYOUT, OnLayoutCommand)
ON_MESSAGE(WM_POPUP_NEXTALARM, OnNextAlarm)
ON_MESSAGE(WM_POPUP_NEXTPAGE, OnNextPage)
END_MESSAGE_MAP()

CDlgPopupView::CDlgPopupView(CWnd* parent) : CDlgUI(IDD_POPUPVIEW, parent) {
    m_brBk.CreateSolidBrush(kBack);
}

CDlgPopupView::~CDlgPopupView() {
    // Destroying the window here lets OnDestroy run while the cells and the queue still exist.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CDlgPopupView::OnInitDialog() {
    CDlgUI::OnInitDialog();
    for (int i = 0; i < kCells; ++i) {
        m_cells[i].CreateCell(this, i);
        m_cells[i].ShowWindow(SW_HIDE);
    }
    CRect client;
    GetClientRect(&client);
    // OnSize does nothing until the first cell has a window, so it is called by hand once the
    // cells exist to choose the first layout and place them.
    OnSize(0, client.Width(), client.Height());
    return TRUE;
}

BOOL CDlgPopupView::PreTranslateMessage(MSG* msg) {
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

size_t CDlgPopupView::PendingCount() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_pending.size();
}

void CDlgPopupView::ShowInCell(int i, LONG camera, const PopupAlarm& alarm) {
    CDlgPopViewVideo& cell = m_cells[i];
    // The old playback must be stopped before the alarm fields are set. If StartPlay did it
    // instead, its StopPlay call would reset the new source and kind to -1 and the overlay would
    // stay blank.
    if (cell.IsPlaying())
        cell.StopPlay(cell.m_nDevice, cell.m_nChannel);
    cell.m_nAlarmSource = alarm.source;
    cell.m_nAlarmKind = alarm.kind;
    if (!cell.StartPlay(camera, 0)) {
        // A camera that cannot start leaves its cell empty; the alarm is not put back.
        cell.m_nAlarmSource = -1;
        cell.m_nAlarmKind = -1;
        EngineLog().Printf("alarm pop-up: camera %d could not be shown", static_cast<int>(camera));
    }
    cell.Invalidate();
}

void CDlgPopupView::StopCell(int i) {
    CDlgPopViewVideo& cell = m_cells[i];
    if (cell.m_nDevice >= 0 || cell.IsPlaying()) {
        cell.StopPlay(cell.m_nDevice, cell.m_nChannel);
        if (cell.m_hWnd)
            cell.Invalidate();
    }
}

void CDlgPopupView::StopAllCells() {
    for (LONG i = 0; i < m_nCells && i < kCells; ++i)
        StopCell(static_cast<int>(i));
}

int CDlgPopupView::AddAlarm(const PopupAlarm& alarm, LONG camera) {
    // Camera bytes name device slots 0..63; the pop-up shows only what the operator may watch.
    if (camera < 0 || camera >= MAX_DEV_SLOTS || !LiveApp().MayWatch(camera))
        return 0;
    // The order of the searches keeps a camera from appearing twice. A waiting record is updated
    // and keeps its place in the queue, then a cell already showing the camera gets the new alarm,
    // and only then is a free cell used. All shown cells must be checked before a free one is
    // taken: with the camera in cell 3 and cell 0 empty, one combined loop would start it again in
    // cell 0.
    std::lock_guard<std::recursive_mutex> g(m_lock);
    for (Waiting& w : m_pending)
        if (w.camera == camera) {
            w.alarm = alarm;
            return 0;
        }
    for (LONG i = 0; i < m_nCells && i < kCells; ++i)
        if (m_cells[i].m_nDevice == camera) {
            m_cells[i].m_nAlarmSource = alarm.source;
            m_cells[i].m_nAlarmKind = alarm.kind;
            m_cells[i].Invalidate();
            return 0;
        }
    for (LONG i = 0; i < m_nCells && i < kCells; ++i)
        if (m_cells[i].m_nDevice < 0) {
            ShowInCell(static_cast<int>(i), camera, alarm);
            return 1;
        }
    m_pending.push_back({camera, alarm});
    return 1;
}

LONG CDlgPopupView::TakePending(PopupAlarm* alarm) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_pending.empty())
        return -1;
    // Copied before pop_front, which destroys the element.
    const Waiting w = m_pending.front();
    m_pending.pop_front();
    if (alarm)
        *alarm = w.alarm;
    return w.camera;
}

LRESULT CDlgPopupView::OnPopupAlarm(WPARAM source, LPARAM cameras) {
    const PopupAlarm alarm = PopupAlarmOfParam(source);
    const DWORD list = static_cast<DWORD>(cameras);
    for (int k = 0; k < 4; ++k) {
        // The lowest byte comes first: 0xFFFF0702 adds camera 2, then camera 7, and skips the two
        // 0xFF bytes. The cameras share the same source and kind.
        const LONG camera = static_cast<LONG>((list >> (8 * k)) & 0xFF);
        if (camera != 0xFF)
            AddAlarm(alarm, camera);
    }
    return 0;
}

LRESULT CDlgPopupView::OnCellSelect(WPARAM cell, LPARAM) {
    if (cell >= static_cast<WPARAM>(kCells) || static_cast<LONG>(cell) == m_nSelected)
        return 0;
    // Clearing the whole array first leaves exactly one cell marked, including when the old one
    // lies outside the current layout.
    for (CDlgPopViewVideo& c : m_cells)
        c.m_bSelected = 0;
    m_cells[cell].m_bSelected = 1;
    m_nSelected = static_cast<LONG>(cell);
    Invalidate();
    return 0;
}

LRESULT CDlgPopupView::OnCellFull(WPARAM cell, LPARAM) {
    if (cell >= static_cast<WPARAM>(kCells))
        return 0;
    // The state is kept in members so that OnSize can arrange the same view again after a resize.
    m_bEnlarged = m_layout.ToggleState();
    m_nEnlarged = static_cast<LONG>(cell);
    ArrangeCells(m_bEnlarged, m_nEnlarged);
    Invalidate();
    return 0;
}

LRESULT CDlgPopupView::OnLayoutCommand(WPARAM command, LPARAM) {
    const LONG layout = PopupLayoutOfCommand(static_cast<UINT>(command));
    if (layout < 0 || layout == m_nLayout)
        return 0;
    m_bEnlarged = FALSE;
    m_nCells = m_layout.SelectLayout(layout);
    m_nLayout = layout;
    // Cells are placed before any alarm is started, so StartPlay measures the new size when it
    // chooses the stream.
    ArrangeCells(FALSE, -1);
    Invalidate();
    // Empty cells inside the new layout take waiting alarms, oldest first, and playing cells
    // beyond it are stopped. With 4 cells left, a camera in cell 5 stops and is not put back in
    // the queue.
    for (int i = 0; i < kCells; ++i) {
        CDlgPopViewVideo& cell = m_cells[i];
        if (i < m_nCells && !cell.IsPlaying()) {
            PopupAlarm alarm;
            const LONG camera = TakePending(&alarm);
            if (camera >= 0)
                ShowInCell(i, camera, alarm);
        } else if (i >= m_nCells && cell.IsPlaying()) {
            StopCell(i);
        }
    }
    return 0;
}

LRESULT CDlgPopupView::OnNextAlarm(WPARAM cell, LPARAM) {
    if (cell >= static_cast<WPARAM>(kCells))
        return 0;
    PopupAlarm alarm;
    // Taken before the cell is stopped, so the current video goes on when nothing waits. Resetting
    // the countdown gives the new picture a full interval.
    const LONG camera = TakePending(&alarm);
    if (camera < 0)
        return 0;
    StopCell(static_cast<int>(cell));
    m_nCountdown = kCountdownSeconds;
    ShowInCell(static_cast<int>(cell), camera, alarm);
    return 0;
}

LRESULT CDlgPopupView::OnNextPage(WPARAM, LPARAM) {
    // With an empty queue the current page stays, which also covers automatic switching when no
    // alarm waits.
    if (PendingCount() == 0)
        return 0;
    m_nCountdown = kCountdownSeconds;
    StopAllCells();
    // With 3 alarms waiting and 4 cells, cells 0 to 2 are filled and cell 3 stays empty. The
    // cameras of the previous page are not queued again.
    for (LONG i = 0; i < m_nCells && i < kCells; ++i) {
        PopupAlarm alarm;
        const LONG camera = TakePending(&alarm);
        if (camera < 0)
            break;
        ShowInCell(static_cast<int>(i), camera, alarm);
    }
    return 0;
}

void CDlgPopupView::SetAutoSwitch(BOOL on) {
    m_bAutoSwitch = on ? TRUE : FALSE;
    if (on) {
        // A negative m_nTimer means no countdown is running. Switching on twice therefore neither
        // restarts the timer nor resets the count.
        if (m_nTimer < 0) {
            m_nCountdown = kCountdownSeconds;
            if (m_hWnd)
                SetTimer(kCountdownTimer, 1000, nullptr);
            m_nTimer = kCountdownTimer;
        }
    } else if (m_nTimer >= 0) {
        if (m_hWnd)
            KillTimer(static_cast<UINT_PTR>(m_nTimer));
        m_nTimer = -1;
    }
}

void CDlgPopupView::CountdownTick() {
    // Starting from 10, nine ticks bring the count down to 1 and the tenth reaches 0, which resets
    // it and asks for the next page.
    if (--m_nCountdown >= 1)
        return;
    m_nCountdown = kCountdownSeconds;
    if (m_hWnd)
        PostMessage(WM_POPUP_NEXTPAGE, 0, 0);
}

void CDlgPopupView::OnTimer(UINT_PTR id) {
    if (static_cast<LONG>(id) == m_nTimer)
        CountdownTick();
    else
        Default();
}

void CDlgPopupView::ArrangeCells(BOOL enlarged, LONG cell) {
    // Everything is hidden first, so cells that don't belong to the new arrangement disappear and
    // the others are moved unseen before they are shown.
    for (CDlgPopViewVideo& c : m_cells)
        if (c.m_hWnd && c.IsWindowVisible())
            c.ShowWindow(SW_HIDE);
    RECT rc;
    if (!enlarged) {
        int i = 0;
        // GetWindowRect returning 0 means the layout has a window i; the first other result ends
        // the grid. The 2 pixels taken off each side leave room for the frame that OnPaint draws.
        for (; i < kCells && m_layout.GetWindowRect(i, &rc) == 0; ++i) {
            CRect r(rc);
            r.DeflateRect(2, 2);
            if (m_cells[i].m_hWnd)
                m_cells[i].MoveWindow(&r);
        }
        for (int k = 0; k < i; ++k)
            if (m_cells[k].m_hWnd)
                m_cells[k].ShowWindow(SW_SHOW);
        return;
    }
    // An enlarged cell takes the layout's window 0, whatever its own index is, and the other cells
    // stay hidden but keep their cameras.
    if (cell >= 0 && cell < kCells && m_cells[cell].m_hWnd && m_layout.GetWindowRect(0, &rc) == 0) {
        CRect r(rc);
        r.DeflateRect(2, 2);
        m_cells[cell].MoveWindow(&r);
        m_cells[cell].ShowWindow(SW_SHOW);
    }
}

void CDlgPopupView::OnSize(UINT, int cx, int cy) {
    Default();
    if (!m_cells[0].m_hWnd)
        return;
    const CRect area = PopupVideoArea(cx, cy);
    if (CWnd* video = GetDlgItem(IDC_POPUP_AREA))
        video->MoveWindow(&area);
    m_layout.SetClientRect(area.left, area.top, area.right, area.bottom);
    // The layout is selected only at the first sizing, after its client rectangle is known; later
    // calls just rearrange it, so a resize keeps the operator's choice.
    if (!m_bSized) {
        m_nCells = m_layout.SelectLayout(m_nLayout);
        m_bSized = TRUE;
    }
    ArrangeCells(m_bEnlarged, m_nEnlarged);
    Invalidate();
}

void CDlgPopupView::OnMove(int, int) {
    Default();
    for (LONG i = 0; i < m_nCells && i < kCells; ++i)
        if (m_cells[i].m_hWnd)
            m_cells[i].PostMessage(WM_MOVE, 0, 0);
}

void CDlgPopupView::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, kBack);
    for (CDlgPopViewVideo& c : m_cells) {
        if (!c.m_hWnd || !c.IsWindowVisible())
            continue;
        CRect r;
        c.GetWindowRect(&r);
        ScreenToClient(&r);
        // Grows the cell by the 2 pixels that ArrangeCells took off, so the fill shows as a frame
        // around it, green for the selected cell.
        r.InflateRect(2, 2);
        dc.FillSolidRect(&r, c.m_bSelected ? kSelected : kBack);
    }
}

HBRUSH CDlgPopupView::OnCtlColor(CDC*, CWnd*, UINT) {
    return static_cast<HBRUSH>(m_brBk.GetSafeHandle());
}

void CDlgPopupView::OnShowWindow(BOOL show, UINT status) {
    CDlgUI::OnShowWindow(show, status);
    // Hiding the pop-up sends WM_SHOWWINDOW to it and not to its child cells, so their players are
    // paused and resumed from here.
    for (LONG i = 0; i < m_nCells && i < kCells; ++i)
        if (m_cells[i].IsPlaying() && m_cells[i].Player())
            m_cells[i].Player()->Pause(show ? FALSE : TRUE);
}

// Hides the window instead of destroying it, so ShowPopupAlarm can bring it back. The automatic
// switching setting and its timer are left as they are; with the queue empty, the page requests
// they cause do nothing.
void CDlgPopupView::ClosePopup() {
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_pending.clear();
    }
    StopAllCells();
    PopupOpenFlag() = FALSE;
    if (m_hWnd)
        ShowWindow(SW_HIDE);
}

void CDlgPopupView::OnClose() {
    // The default handling is not called, since the window must survive the close command.
    ClosePopup();
}

void CDlgPopupView::OnDestroy() {
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_pending.clear();
    }
    // WM_DESTROY reaches the parent before its children, so the cells still have their windows
    // while they are stopped. Unlike ClosePopup, this leaves the open flag unchanged.
    StopAllCells();
    if (m_nTimer > 0)
        KillTimer(static_cast<UINT_PTR>(m_nTimer));
    m_nTimer = -1;
    CDlgUI::OnDestroy();
}

void CDlgPopupView::OnGetMinMaxInfo(MINMAXINFO* info) {
    // Only the minimum is set; the other limits keep the values the system filled in before
    // sending the message.
    info->ptMinTrackSize.x = 711;
    info->ptMinTrackSize.y = 560;
}
