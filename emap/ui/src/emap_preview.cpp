/*
 * Shows one camera's live picture in a small dialog. StartPreview joins a port of the live engine
 * to the player, which draws into the m_play child window; StopPreview undoes both. Closing stops
 * the picture but just hides the window, so it can be used again.
 */
#include "emap/ui/emap_preview.h"

#include "emap/ui/emap_app.h"
#include "engine/app_object.h"
#include "liveview/panes/live_env.h"

BEGIN_MESSAGE_MAP(CEmapPreview, CDlgUI)
ON_WM_SIZE()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CEmapPreview::CEmapPreview() : CDlgUI(IDD), m_player(std::make_unique<CPreviewPlay>()) {}

CEmapPreview::~CEmapPreview() {
    StopPreview(m_slot, m_channel);
}

BOOL CEmapPreview::Create(CWnd* owner) {
    return CDialog::Create(IDD, owner);
}

BOOL CEmapPreview::OnInitDialog() {
    CDlgUI::OnInitDialog();
    CRect c;
    GetClientRect(&c);
    m_play.Create("", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, c, this, 607);
    return TRUE;
}

void CEmapPreview::OnSize(UINT type, int cx, int cy) {
    CDlgUI::OnSize(type, cx, cy);
    if (m_play.m_hWnd)
        m_play.MoveWindow(0, 0, cx, cy);
}

static LONG RowOfSlot(LONG slot) {
    if (slot < 0 || slot >= MAX_DEV_SLOTS)
        return -1;
    return ConfigOwner().Device(slot).Camera.MainConnRow;
}

// The same slot and channel keep playing without a restart; for another pair the old picture is
// stopped first, so a failure after that leaves nothing playing. If the player does not start, the
// port just added is removed again.
BOOL CEmapPreview::StartPreview(LONG slot, LONG channel) {
    if (m_playing) {
        if (slot == m_slot && channel == m_channel)
            return TRUE;
        StopPreview(m_slot, 0);
    }
    if (slot < 0 || channel < 0 || !m_player || !m_play.m_hWnd)
        return FALSE;
    const LONG row = RowOfSlot(slot);
    if (row < 0)
        return FALSE;
    LiveEngine().MakeKeyFrame(row);
    m_streamSlot = LiveEngine().AddPreviewPort(row, m_player.get(), 0);
    if (m_streamSlot < 0)
        return FALSE;
    if (!m_player->StartPreview(slot, channel, m_play.m_hWnd, 0)) {
        LiveEngine().RemovePreviewPort(row, m_streamSlot);
        m_streamSlot = -1;
        return FALSE;
    }
    m_slot = slot;
    m_channel = channel;
    m_playing = TRUE;
    SetWindowText(EmapCameraName(slot));
    return TRUE;
}

// The arguments are merely tested for being negative; what is stopped comes from the members. That
// is why callers may pass channel 0, and why a call with m_slot at -1 does nothing. The port must
// be removed before m_slot is reset, as its row is looked up from it.
void CEmapPreview::StopPreview(LONG slot, LONG channel) {
    if (slot < 0 || channel < 0)
        return;
    if (m_streamSlot >= 0) {
        LiveEngine().RemovePreviewPort(RowOfSlot(m_slot), m_streamSlot);
        m_streamSlot = -1;
    }
    if (m_player)
        m_player->StopPreview(0);
    m_playing = FALSE;
    m_slot = m_channel = -1;
}

void CEmapPreview::OnClose() {
    if (m_playing)
        StopPreview(m_slot, 0);
    ShowWindow(SW_HIDE);
}

void CEmapPreview::OnCancel() {
    OnClose();
}
