/*
 * Connects a camera pane's button bar to the pane it belongs to: it owns the bar window, sets its
 * title, camera and button pictures, and passes the bar's requests on to the preview pane. The
 * pane is looked up by the bar's pane number at each call, so a missing pane is met with null,
 * FALSE or no action.
 */
#include "liveview/widgets/pane_bar.h"

#include "liveview/panes/prw_pane.h"

CPaneButtonBar::CPaneButtonBar(CWnd* panel) {
    // Set before Create, so the bar already has its host when its window starts to handle
    // messages.
    m_bar.m_pHost = this;
    if (m_bar.Create(IDD_CAMPANE, panel))
        m_bar.ShowWindow(SW_HIDE);
}

CPaneButtonBar::~CPaneButtonBar() {
    if (m_bar.m_hWnd)
        m_bar.DestroyWindow();
}

void CPaneButtonBar::SetTitle(const char* title) {
    m_bar.m_strTitle = title ? title : "";
    if (m_bar.m_hWnd)
        m_bar.Invalidate();
}

void CPaneButtonBar::SetCamera(LONG device, LONG channel) {
    m_bar.m_nDevice = static_cast<int>(device);
    m_bar.m_nChannel = static_cast<int>(channel);
}

void CPaneButtonBar::SetRecordFace(BOOL recording) {
    m_bar.m_bRecording = recording;
    CButtonST& button = m_bar.Button(IDC_CAMPANE_RECORD);
    if (!button.GetSafeHwnd())
        return;
    if (recording)
        button.SetBitmapIds(740, RGB(255, 255, 0), 740, RGB(255, 255, 0));
    else
        button.SetBitmapIds(742, RGB(255, 255, 0), 741, RGB(255, 255, 0));
    button.Invalidate();
}

void CPaneButtonBar::ResetZoomFace() {
    m_bar.m_bZoom = 0;
    CButtonST& button = m_bar.Button(IDC_CAMPANE_ZOOM);
    if (button.GetSafeHwnd()) {
        button.SetBitmapIds(737, RGB(255, 255, 0), 736, RGB(255, 255, 0));
        button.Invalidate();
    }
}

// Ends a clip or an extraction once the playback right for the device is gone. A device number
// below 0 counts as having no right, both for playback and for going on watching.
void CPaneButtonBar::EndUnplayableClip(CLiveServices& services) {
    if (!m_bar.m_bPlayRow && !m_bar.m_bExtracting)
        return;
    const int d = m_bar.m_nDevice;
    if (d >= 0 && services.UserHasRight(LIVE_RIGHT_PLAYBACK, d))
        return;
    const bool watch = d >= 0 && services.UserHasRight(LIVE_RIGHT_VIEW, d) && LiveApp().MayWatch(d);
    m_bar.EndClip(watch ? TRUE : FALSE);
}

CWnd* CPaneButtonBar::PaneWnd() {
    return Pane();
}

CWnd* CPaneButtonBar::VideoWnd() {
    return Pane() ? &Pane()->Video() : nullptr;
}

void CPaneButtonBar::StopPreview(int device, int channel) {
    if (CDlgPrwPane* p = Pane())
        p->StopPreview(device, channel);
}

BOOL CPaneButtonBar::OpenClip(LPCSTR path, CDlgCamPane*) {
    CDlgPrwPane* p = Pane();
    return p ? p->OpenClip(path) : FALSE;
}

CDlgPrwPane* CPaneButtonBar::Pane() {
    const int n = m_bar.m_nPane;
    return n >= 0 && n < LIVE_PANES ? LiveApp().m_pPrwPane[n] : nullptr;
}
