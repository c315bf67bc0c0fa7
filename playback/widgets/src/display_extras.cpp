/*
 * Adds three things to the playback windows: scrolling POS text, a zoom window and the picture
 * size for the display mode. For the text, FollowPlayTime finds the record for the play time, Load
 * cuts it into lines, Page moves on page by page, and the draw callback paints what Shown returns.
 * The text object is reached through PbHost() and guards its state with a mutex, so that loading
 * and drawing may run on different threads. CPlaybackDisplayExtras looks up its window by number
 * at each call, and OnStreamOpened sets the callbacks up again for each newly opened port.
 */
#include "playback/widgets/display_extras.h"

#include "liveview/panes/zoom_prev.h"
#include "playback/widgets/playwnd_extras.h"
#include "pos/pos_overlay.h"
#include "pos/pos_records.h"
#include "pos/pos_search.h"

#include <algorithm>
#include <cstring>

// ---- POS text ----

bool CPlaybackPosText::Load(const char* text, size_t length, LONG linesShown, time_t now) {
    std::lock_guard<std::mutex> guard(m_lock);
    // A null text counts as empty, and a text longer than kPosTextMax is cut there.
    m_full.assign(text ? text : "", text ? std::min<size_t>(length, kPosTextMax) : 0);
    m_shown.clear();
    m_lineEnds.clear();
    m_first = 0;
    m_scrolling = false;
    m_linesShown = linesShown;
    // Records the position of the last character of each line, line feed included: "ab\ncd" gives
    // 2 and 4.
    for (size_t i = 0; i < m_full.size(); ++i)
        if (m_full[i] == '\n')
            m_lineEnds.push_back(i);
    if (!m_full.empty() && m_full.back() != '\n')
        m_lineEnds.push_back(m_full.size() -
                             1); // the last line, or the one line of a text without a line feed
    // False means there is nothing to show: no lines allowed, or an empty text.
    if (linesShown <= 0 || m_lineEnds.empty())
        return false;
    m_scrolling = true;
    if (m_lineEnds.size() < static_cast<size_t>(linesShown)) {
        // One page, shown at once; it goes after the page interval, as a longer text's last page.
        m_shown = m_full.substr(0, m_lineEnds.back() + 1);
        // Pointing past the last line makes the next due Page clear the text and stop. With 3
        // lines and room for 5, all 3 show now and vanish after one interval.
        m_first = m_lineEnds.size();
        m_pageTime = now;
        return true;
    }
    m_pageTime = kPbNoTime; // the first page comes with the next tick
    return true;
}

void CPlaybackPosText::Page(time_t now, LONG interval) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_scrolling || now - m_pageTime < interval)
        return;
    m_pageTime = now;
    m_shown.clear();
    if (m_first >= m_lineEnds.size() || m_linesShown <= 0) {
        m_scrolling = false; // past the last page: nothing until the next text
        return;
    }
    const size_t last = std::min(m_first + static_cast<size_t>(m_linesShown) - 1, m_lineEnds.size() - 1);
    const size_t from = m_first == 0 ? 0 : m_lineEnds[m_first - 1] + 1;
    m_shown = m_full.substr(from, m_lineEnds[last] + 1 - from);
    m_first = last + 1;
}

// Chooses the record that FollowPlayTime is to wait for, and marks playback as running, which
// Overlaid needs.
void CPlaybackPosText::PlayRecord(int index) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_nPosRecord = index;
    m_playing = true;
}

bool CPlaybackPosText::FollowPlayTime(time_t now, CPosPlayList& list, LONG linesShown) {
    const POS_PLAY_NODE* found = nullptr;
    {
        // This block ends before Load is called: Load takes the same mutex, and locking a
        // std::mutex twice on one thread would hang.
        std::lock_guard<std::mutex> guard(m_lock);
        // Each play time is looked at once, so repeated calls within the same second do not
        // restart the text.
        if (m_nPosTextTime == now)
            return false;
        m_nPosTextTime = now;
        if (m_nPosRecord >= 0 && m_nPosRecord < list.Count()) {
            const POS_PLAY_NODE* node = list.GetNode(m_nPosRecord);
            if (!node || now < static_cast<time_t>(node->Time))
                return false; // not there yet
            found = node;
            // The choice is used up, so later calls search the list by time.
            m_nPosRecord = -1;
        } else {
            // No valid choice: the first record not before the play time, when it is at that time.
            for (const POS_PLAY_NODE* node = list.GetNode(0); node; node = node->next)
                if (static_cast<time_t>(node->Time) >= now) {
                    // Relies on the list being in time order. With records at 100 and 105, time
                    // 103 stops at 105 without a match, and time 105 takes it.
                    if (static_cast<time_t>(node->Time) == now)
                        found = node;
                    break;
                }
        }
    }
    if (!found)
        return false;
    // strnlen bounds the length by the array, in case the text fills it without a terminator.
    return Load(found->Text, strnlen(found->Text, sizeof found->Text), linesShown, now);
}

void CPlaybackPosText::Stop() {
    // Called before the lock is taken, because Clear locks the same mutex.
    Clear();
    std::lock_guard<std::mutex> guard(m_lock);
    // Forgetting the last time lets playback that starts again at the same second find its record.
    m_nPosTextTime = kPbNoTime;
    m_playing = false;
}

// Drops the text and its paging but leaves the chosen record and the display and playing flags.
void CPlaybackPosText::Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_full.clear();
    m_shown.clear();
    m_lineEnds.clear();
    m_first = 0;
    m_scrolling = false;
    m_pageTime = kPbNoTime;
}

std::string CPlaybackPosText::Shown() const {
    std::lock_guard<std::mutex> guard(m_lock);
    // Returns a copy, so the caller can draw without holding the lock.
    return m_shown;
}

LONG CPlaybackPosText::Lines() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<LONG>(m_lineEnds.size());
}

bool CPlaybackPosText::Scrolling() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_scrolling;
}

void CPlaybackPosText::SetDisplay(BOOL on) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_display = on;
}

BOOL CPlaybackPosText::Display() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_display;
}

bool CPlaybackPosText::Overlaid() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_display && m_playing;
}

void DrawPlaybackPosOverlay(CDC* dc, const CRect& client, const POS_DISPLAY& display,
                            const std::string& text) {
    if (!dc || text.empty() || client.IsRectEmpty())
        return;
    const PosOverlayLayout layout = PosScaleOverlay(display, client.Width(), client.Height(), true, false);
    CFont font;
    // One byte longer than the stored name and zeroed, so that a name filling the whole field
    // still ends in a zero.
    char face[sizeof display.Font + 1] = {};
    std::memcpy(face, display.Font, sizeof display.Font);
    font.CreateFont(layout.fontHeight, layout.fontWidth, 0, 0, layout.fontWeight, 0, 0, 0, 0, 0, 0, 0, 0x20,
                    face);
    CFont* old = dc->SelectObject(&font);
    dc->SetBkMode(TRANSPARENT);
    // The remainder limits the colour number to the sixteen entries: 17 picks the same colour as
    // 1.
    dc->SetTextColor(g_PosColors[display.FontColor % 16]);
    TEXTMETRIC metrics{};
    dc->GetTextMetrics(&metrics);
    CRect line(client.left + layout.region.left, client.top + layout.region.top, client.right,
               client.top + layout.region.top + metrics.tmHeight);
    for (const std::string& l : PosPageLines(text)) {
        // DT_NOPREFIX prints an ampersand as it stands instead of underlining the next character.
        dc->DrawText(l.c_str(), static_cast<int>(l.size()), &line, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
        // The rectangle is one line high and moves down by the font height: at 20 pixels the third
        // line starts 40 below the first.
        line.OffsetRect(0, metrics.tmHeight);
    }
    // The old font goes back before the local one is destroyed, since a font in use by a DC must
    // not be deleted.
    dc->SelectObject(old);
}

// ---- zoom ----

void CALLBACK PlaybackZoomDecodeCallback(LONG port, char* buffer, LONG size, REELIX_FRAME_INFO* info, void*,
                                         LONG) {
    // Only pictures go to the zoom window, so audio frames are dropped here.
    if (!info || info->nType == REELIX_T_AUDIO8 || info->nType == REELIX_T_AUDIO16 || !PbHost().m_pfnPlayWnd)
        return;
    for (int i = 0; i < 16; ++i) {
        IPlayWndDisplay* wnd = PbHost().m_pfnPlayWnd(i);
        // The callback gets just the port, so the window that owns it is searched among the
        // sixteen numbers; the first match ends the search.
        if (wnd && wnd->PlayPort() == port) {
            if (CDlgZoomPrev* zoom = wnd->ZoomWnd())
                zoom->OnFrame(buffer, size, *info, false);
            return;
        }
    }
}

IPlayWndDisplay* CPlaybackDisplayExtras::PlayWnd() const {
    return PbHost().m_pfnPlayWnd ? PbHost().m_pfnPlayWnd(m_nWindow) : nullptr;
}

// Needs a valid wnd. With a negative port no decode callback is set, but the zoom window is still
// bound and shown and the flag set, and OnStreamOpened binds again once a stream opens.
void CPlaybackDisplayExtras::BindZoom(IPlayWndDisplay* wnd, LONG port) {
    CDlgZoomPrev* zoom = wnd->ZoomWnd();
    if (port >= 0)
        Reelix_SetDecCallBackEx(port, &PlaybackZoomDecodeCallback, nullptr, 0);
    if (zoom) {
        zoom->SetNotifyParam(m_nWindow);
        zoom->BindSource(PbHost().m_hPageWnd, WM_PLAYBACK_ZOOM_NOTIFY, port);
        zoom->ShowWindow(SW_SHOW);
    }
    wnd->SetZoomFlag(TRUE);
}

bool CPlaybackDisplayExtras::ToggleZoom() {
    // Flipped before the window is looked up, so the choice holds even without a window and
    // OnStreamOpened can act on it later.
    m_bZoom = !m_bZoom;
    IPlayWndDisplay* wnd = PlayWnd();
    if (!wnd)
        return false;
    CDlgZoomPrev* zoom = wnd->ZoomWnd();
    if (zoom)
        zoom->SetNotifyParam(m_nWindow); // handed back when it closes
    if (CButtonST* button = wnd->ZoomButton()) {
        if (m_bZoom)
            button->SetBitmapIds(735, RGB(255, 0, 0), 0, 0);
        else
            button->SetBitmapIds(737, RGB(255, 255, 0), 736, RGB(255, 255, 0));
    }
    if (!m_bZoom) {
        if (zoom)
            zoom->CloseZoom();
        wnd->SetZoomFlag(FALSE);
        return false;
    }
    m_nZoomWindow = m_nWindow;
    const LONG port = wnd->PlayPort();
    LONG width = 0, height = 0;
    if (zoom && port >= 0) {
        // Frames stop going to the zoom window while the region changes; BindZoom sets the
        // callback again below.
        Reelix_SetDecCallBackEx(port, nullptr, nullptr, 0);
        if (Reelix_GetPictureSize(port, &width, &height)) {
            // Starts with the upper left quarter: a picture of 704 by 576 shows 0 to 352 by 0 to
            // 288.
            const RECT quarter{0, 0, width / 2, height / 2};
            Reelix_SetDisplayRegion(port, 0, &quarter, wnd->PictureSurface(), 1);
        }
    }
    BindZoom(wnd, port);
    return false;
}

void CPlaybackDisplayExtras::SetZoomRegion(BOOL whole) {
    IPlayWndDisplay* wnd = PlayWnd();
    CDlgZoomPrev* zoom = wnd ? wnd->ZoomWnd() : nullptr;
    const LONG port = wnd ? wnd->PlayPort() : -1;
    if (!zoom || port < 0)
        return;
    RECT region{0, 0, 0, 0};
    if (whole) {
        // The whole picture is shown again, so the zoom window needs no more frames from this
        // port.
        Reelix_SetDecCallBackEx(port, nullptr, nullptr, 0);
        LONG width = 0, height = 0;
        // A zoom window that has just closed has forgotten the size: the player knows it.
        if (!zoom->GetPictureSize(&width, &height) || width <= 0 || height <= 0)
            Reelix_GetPictureSize(port, &width, &height);
        region = RECT{0, 0, width, height};
    } else {
        // Otherwise the player shows just the part marked in the zoom window.
        zoom->GetSourceRect(&region);
    }
    Reelix_SetDisplayRegion(port, 0, &region, wnd->PictureSurface(), 1);
}

// True only when zoom was on; a second call finds the flag cleared and returns false.
bool CPlaybackDisplayExtras::CloseZoom() {
    if (!m_bZoom)
        return false;
    m_bZoom = FALSE;
    if (IPlayWndDisplay* wnd = PlayWnd()) {
        if (CDlgZoomPrev* zoom = wnd->ZoomWnd())
            zoom->CloseZoom();
        if (CButtonST* button = wnd->ZoomButton())
            button->SetBitmapIds(737, RGB(255, 255, 0), 736, RGB(255, 255, 0));
        wnd->SetZoomFlag(FALSE);
    }
    return true;
}

void CPlaybackDisplayExtras::OnDataStopped() {
    IPlayWndDisplay* wnd = PlayWnd();
    if (!wnd || !m_bZoom)
        return;
    if (CDlgZoomPrev* zoom = wnd->ZoomWnd())
        zoom->CloseZoom();
    // Unlike CloseZoom, this leaves m_bZoom set, so that the zoom comes back in OnStreamOpened
    // when the next stream starts.
    wnd->SetZoomFlag(FALSE);
}

// The message carries the real size when keep is set, and 0 by 0 when it is not or when the player
// cannot tell the size.
void CPlaybackDisplayExtras::PostPictureSize(IPlayWndDisplay* wnd, bool keep, bool send) {
    HWND target = wnd->PlayWndHwnd();
    LONG width = 0, height = 0;
    if (keep && !Reelix_GetPictureSize(wnd->PlayPort(), &width, &height))
        width = height = 0;
    if (!target)
        return;
    if (send)
        ::SendMessage(target, WM_PLAYWND_PICTURE_SIZE, static_cast<WPARAM>(width),
                      static_cast<LPARAM>(height));
    else
        ::PostMessage(target, WM_PLAYWND_PICTURE_SIZE, static_cast<WPARAM>(width),
                      static_cast<LPARAM>(height));
}

void CPlaybackDisplayExtras::OnStreamOpened() {
    IPlayWndDisplay* wnd = PlayWnd();
    if (!wnd)
        return;
    // The port may differ from the one used before, so zoom, picture size and callbacks are all
    // set up again here.
    const LONG port = wnd->PlayPort();
    if (m_bZoom)
        BindZoom(wnd, port);
    PostPictureSize(wnd, m_nDisplayMode == 1, false);
    if (port < 0)
        return;
    Reelix_SetEncTypeChangeCallBack(port, &OnEncTypeChange, this);
    const CPlaybackPosText* text = PbHost().m_pPosText;
    if (PbHost().m_nTypePanelMode == kPbTypePanelPosSearch && text && text->Overlaid()) {
        if (Reelix_RegisterDrawFun(port, &OnDrawOverlay, this))
            m_nOverlayPort = port;
    } else {
        EndPosOverlay();
    }
}

void CPlaybackDisplayExtras::EndPosOverlay() {
    // Only while the port is still this window's: a port given back may serve another player now.
    IPlayWndDisplay* wnd = PlayWnd();
    if (m_nOverlayPort >= 0 && wnd && wnd->PlayPort() == m_nOverlayPort)
        Reelix_RegisterDrawFun(m_nOverlayPort, nullptr, nullptr);
    // -1 means that no overlay is registered, so a second call does nothing to the player.
    m_nOverlayPort = -1;
}

bool CPlaybackDisplayExtras::SetDisplayMode(int mode) {
    m_nDisplayMode = mode;
    // Mode 1 sends the real picture size; the other modes send zeros. The mode is stored even
    // without a window and used at the next stream.
    if (IPlayWndDisplay* wnd = PlayWnd())
        PostPictureSize(wnd, mode == 1, true);
    return true;
}

bool CPlaybackDisplayExtras::ShowVideoParams() {
    IPlayWndDisplay* wnd = PlayWnd();
    CDlgVideoParamPlayBack dialog;
    dialog.m_nPort = wnd ? wnd->PlayPort() : -1;
    // The dialog opens only for a valid port, but the result is true either way.
    if (dialog.m_nPort >= 0)
        dialog.DoModal();
    return true;
}

void CALLBACK CPlaybackDisplayExtras::OnEncTypeChange(LONG, void* user) {
    // user is the object passed at registration, so that object has to outlive the callback on the
    // port.
    auto* self = static_cast<CPlaybackDisplayExtras*>(user);
    if (!self || self->m_nDisplayMode != 1)
        return;
    if (IPlayWndDisplay* wnd = self->PlayWnd())
        self->PostPictureSize(wnd, true, false);
}

void CALLBACK CPlaybackDisplayExtras::OnDrawOverlay(LONG, HDC hdc, void* user) {
    auto* self = static_cast<CPlaybackDisplayExtras*>(user);
    const CPlaybackPosText* text = PbHost().m_pPosText;
    const POS_DISPLAY* display = PbHost().m_pPosDisplay;
    // Checked again at each draw, because the text can be switched off or stopped while the
    // callback stays registered.
    if (!self || !text || !display || !hdc || !text->Overlaid())
        return;
    IPlayWndDisplay* wnd = self->PlayWnd();
    if (!wnd)
        return;
    CRect client;
    ::GetClientRect(wnd->PictureSurface(), &client);
    CDC dc;
    dc.Attach(hdc);
    DrawPlaybackPosOverlay(&dc, client, *display, text->Shown());
    // The DC belongs to the player; without Detach the CDC destructor would delete it.
    dc.Detach();
}
