// Live video in the POS windows and the source dialog's test view.
#include "pos_internal.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "liveview/panes/live_env.h"
#include "liveview/panes/preview_play.h"
#include "liveview/panes/prw_pane.h"
#include "pos/pos_app.h"

#include <cstdio>

// ---- live video ----

CPosLiveVideo::CPosLiveVideo() : m_pPreviewPlay(std::make_unique<CPreviewPlay>()) {}

CPosLiveVideo::~CPosLiveVideo() {
    Close();
}

bool CPosLiveVideo::Open(LONG device, LONG channel, HWND window, DrawFunction draw, void* user) {
    if (m_bOpen) {
        if (device == m_nDevice && channel == m_nChannel)
            return true;
        Close();
    }
    if (device < 0 || device >= MAX_DEV_SLOTS || channel < 0 || !window)
        return false;
    const NvrDevRecord d = ConfigOwner().Device(device);
    if (!d.IsUsed || d.IsDisabled)
        return false;
    const LONG row = d.Camera.MainConnRow;
    const LONG slot = theApp.m_sys.SysAddPreviewPort(row, m_pPreviewPlay.get(), 0);
    if (slot < 0)
        return false;
    if (!m_pPreviewPlay->StartPreview(device, channel, window, 0)) {
        theApp.m_sys.SysRemovePreviewPort(row, slot);
        return false;
    }
    // A key frame at once, so the picture does not wait for the camera's next one.
    theApp.m_sys.SysMakeKeyFrame(row);
    m_pPreviewPlay->RegisterDrawFun(draw, user);
    m_nRow = row;
    m_nSlot = slot;
    m_nDevice = device;
    m_nChannel = channel;
    m_bOpen = true;
    m_nMonitor = -1;
    SelectMonitor(window);
    return true;
}

void CPosLiveVideo::Close() {
    // Detached first, so no stream data reaches the player; its stop then waits for the last draw.
    if (m_nSlot >= 0)
        theApp.m_sys.SysRemovePreviewPort(m_nRow, m_nSlot);
    m_nSlot = -1;
    m_nRow = -1;
    if (m_bOpen) {
        m_pPreviewPlay->RegisterDrawFun(nullptr, nullptr);
        m_pPreviewPlay->StopPreview(FALSE);
    }
    m_bOpen = false;
    m_nDevice = -1;
    m_nChannel = -1;
}

void CPosLiveVideo::SelectMonitor(HWND window) {
    if (!m_bOpen || !window)
        return;
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    const LONG number = LiveApp().monitorNumber ? LiveApp().monitorNumber(monitor) : (monitor ? 1 : -1);
    if (number >= 0 && number != m_nMonitor && m_pPreviewPlay->SetDDrawDevice(number))
        m_nMonitor = number;
}

// ---- test view ----

BEGIN_MESSAGE_MAP(CDlgPOSPrw, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_MOVE()
ON_WM_SHOWWINDOW()
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CDlgPOSPrw::OnInitDialog() {
    CDialog::OnInitDialog();
    m_brush.CreateSolidBrush(RGB(10, 10, 10));
    return TRUE;
}

bool CDlgPOSPrw::StartPreview(LONG device, LONG channel) {
    const bool ok = m_hWnd && m_video.Open(device, channel, m_hWnd, &CDlgPOSPrw::Draw, this);
    Invalidate();
    return ok;
}

void CDlgPOSPrw::StopPreview(LONG device, LONG channel) {
    if (device < 0 || channel < 0)
        return;
    m_video.Close();
    if (m_hWnd)
        Invalidate();
}

void CALLBACK CDlgPOSPrw::Draw(LONG, HDC dc, void* user) {
    auto* view = static_cast<CDlgPOSPrw*>(user);
    if (!view || !dc || !view->m_hWnd)
        return;
    RECT client;
    ::GetClientRect(view->m_hWnd, &client);
    DrawPosPage(dc, client, theApp.m_PosDisplay, g_PosColors, view->m_pager.Page(), true, true);
}

BOOL CDlgPOSPrw::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CDlgPOSPrw::OnPaint() {
    CPaintDC dc(this);
    // The player paints the video and the text; without video the text is shown on a dark view.
    if (m_video.IsOpen())
        return;
    CRect c;
    GetClientRect(&c);
    dc.FillSolidRect(&c, RGB(10, 10, 10));
    DrawPosPage(dc.GetSafeHdc(), c, theApp.m_PosDisplay, g_PosColors, m_pager.Page(), true, true);
}

void CDlgPOSPrw::OnTimer(UINT_PTR id) {
    if (id != 1)
        return;
    // Without a region the view writes over the whole picture (as it draws), 18 lines a page.
    const POS_DISPLAY& d = theApp.m_PosDisplay;
    const bool whole = d.RegionRight == d.RegionLeft || d.RegionBottom == d.RegionTop;
    const bool shown = !m_pager.Page().empty();
    m_pager.Tick(m_nPageSeconds, whole ? 288 / 16 : PosLinesPerPage(d));
    if (shown && m_pager.Page().empty()) {
        // The end of a test text's pages, for the scenes that film it.
        std::printf("CDlgPOSSet test text gone\n");
        std::fflush(stdout);
    }
    if (!m_video.IsOpen())
        Invalidate();
}

void CDlgPOSPrw::OnMove(int, int) {
    m_video.SelectMonitor(m_hWnd);
}

void CDlgPOSPrw::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    m_video.SelectMonitor(m_hWnd);
}

HBRUSH CDlgPOSPrw::OnCtlColor(CDC*, CWnd*, UINT) {
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

void CDlgPOSPrw::OnDestroy() {
    m_video.Close();
    CDialog::OnDestroy();
}

BOOL CDlgPOSPrw::PreTranslateMessage(MSG* msg) {
    return PosSwallowInput(msg) || CDialog::PreTranslateMessage(msg);
}
