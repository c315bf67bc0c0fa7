/*
 * Shows the date, the time and the network state in a small dialog, and places a usage dialog, an
 * info button and an optional sub-panel. A worker thread refreshes the texts about once a second
 * in a State object that is shared through shared_ptr and guarded by its lock, while a window
 * timer repaints from a copy of them. OnInitDialog loads the strings before it starts the thread,
 * because Refresh reads them. The thread is stopped when the window is destroyed, or at the latest
 * in the destructor.
 */
#include "liveview/widgets/nvrinfo.h"

#include "liveview/widgets/escfull.h"
#include "liveview/widgets/liveapp.h"
#include "ui/memdc.h"
#include "platform/win32/wininet.h"

// Process-wide flag, 1 while the network counts as down. It is atomic because the refresh thread
// writes it and OnPaint reads it without the state's lock.
std::atomic<LONG>& NetDisconnectedFlag() {
    static std::atomic<LONG> flag{0};
    return flag;
}

// The caller owns the blink phase, and each call while disconnected flips it: from 0 the first
// call gives 1 and grey, the next gives 0 and red. While connected the phase is left alone.
COLORREF NvrNetTextColor(BOOL disconnected, int* blink) {
    if (!disconnected)
        return RGB(125, 125, 125);
    *blink = (*blink + 1) % 2;
    return *blink == 0 ? RGB(255, 0, 0) : RGB(125, 125, 125);
}

namespace {
BOOL SystemConnectedState(DWORD* flags) {
    return ::InternetGetConnectedState(flags, 0);
}
} // namespace

CDlgNVRInfomation::State::State() {
    ::InitializeCriticalSection(&lock);
    stop = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

CDlgNVRInfomation::State::~State() {
    if (stop)
        ::CloseHandle(stop);
    ::DeleteCriticalSection(&lock);
}

// Runs on the thread and also for callers of the dialog's Refresh, so the whole pass holds the
// lock and GetTexts sees date, time and network text from one pass.
void CDlgNVRInfomation::State::Refresh() {
    ::EnterCriticalSection(&lock);
    const COleDateTime now = probes.now();
    date = now.Format("%Y-%m-%d");
    time = now.Format("%H:%M:%S");
    DWORD flags = 0;
    const BOOL connected = (probes.connected ? probes.connected : SystemConnectedState)(&flags);
    // LAN is tested first, so it wins when both bits are set: flags 0x42 hold the LAN bit 0x02 and
    // the configured bit 0x40 and give netOk. A connection with neither bit leaves the text and
    // the flag as the previous pass set them.
    if (connected && (flags & INTERNET_CONNECTION_LAN)) {
        net.Format(netFormat, netOk.GetString());
        NetDisconnectedFlag() = 0;
    } else if (connected && (flags & INTERNET_CONNECTION_CONFIGURED)) {
        net.Format(netFormat, netDisabled.GetString());
        NetDisconnectedFlag() = 0;
    } else if (!connected) {
        net.Format(netFormat, netDown.GetString());
        NetDisconnectedFlag() = 1;
    }
    ::LeaveCriticalSection(&lock);
}

BEGIN_MESSAGE_MAP(CDlgNVRInfomation, CDialog)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_NVRINFO_BUTTON, OnInfoButton)
END_MESSAGE_MAP()

CDlgNVRInfomation::CDlgNVRInfomation(CWnd* parent, NvrInfoProbes probes)
    : CDialog(IDD_NVRINFO, parent), m_state(std::make_shared<State>()) {
    m_state->probes = probes;
    m_brBk.CreateSolidBrush(RGB(66, 68, 72));
    m_fontTime.CreateFont(22, 8, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
    m_fontSmall.CreateFont(15, 6, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
}

CDlgNVRInfomation::~CDlgNVRInfomation() {
    StopThread();
}

void CDlgNVRInfomation::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_NVRINFO_BUTTON, m_btnInfo);
}

int CDlgNVRInfomation::OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1)
        return -1;
    if (m_dlgUsage.Create(CUsageShowDlg::IDD, this))
        m_dlgUsage.ShowWindow(SW_SHOW);
    SetTimer(TIMER_NVRINFO_PAINT, 1000, nullptr);
    return 0;
}

BOOL CDlgNVRInfomation::OnInitDialog() {
    CDialog::OnInitDialog();
    m_state->netOk.LoadString(IDS_NET_OK);
    m_state->netFormat.LoadString(IDS_NET_FORMAT);
    m_state->netDisabled.LoadString(IDS_NET_DISABLED);
    m_state->netDown.LoadString(IDS_NET_DOWN);
    m_bmpBk.LoadBitmap(IDB_NVRINFO_BACK);
    m_btnInfo.SetBitmapIds(IDB_NVRINFO_BUTTON_HOVER, RGB(255, 0, 255), IDB_NVRINFO_BUTTON, RGB(255, 0, 255));
    m_btnInfo.SetTransparentBk();
    m_btnInfo.FitToImage();
    m_btnInfo.SetHoverCursor(IDC_NVRINFO_CURSOR);
    m_btnInfo.SetDrawBorder(FALSE);
    if (!m_pThread) {
        // The thread gets its own heap-allocated reference to the state, which ThreadProc takes
        // over and frees.
        auto* param = new std::shared_ptr<State>(m_state);
        m_pThread = AfxBeginThread(ThreadProc, param, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        if (!m_pThread) {
            delete param; // the texts stay empty
        } else {
            // Set while the thread is still suspended; otherwise MFC could delete the object when
            // the thread ends and StopThread would use a dangling pointer.
            m_pThread->m_bAutoDelete = FALSE;
            m_pThread->ResumeThread();
        }
    }
    Layout();
    return TRUE;
}

UINT CDlgNVRInfomation::ThreadProc(LPVOID param) {
    std::unique_ptr<std::shared_ptr<State>> held(static_cast<std::shared_ptr<State>*>(param));
    State& state = **held;
    // The wait is both the one-second pause and the stop check. Anything but a timeout ends the
    // loop, including a failed wait on a null event, in which case the thread refreshes just once.
    do
        state.Refresh();
    while (::WaitForSingleObject(state.stop, 1000) == WAIT_TIMEOUT);
    return 0;
}

// Called from OnDestroy and again from the destructor, where a null m_pThread makes it return at
// once. The wait is limited to kStopWaitMs so that a slow probe cannot hang the window's thread.
void CDlgNVRInfomation::StopThread() {
    if (!m_pThread)
        return;
    ::SetEvent(m_state->stop);
    if (::WaitForSingleObject(m_pThread->m_hThread, kStopWaitMs) == WAIT_OBJECT_0) {
        delete m_pThread;
    } else {
        // The thread keeps its own reference to the state; its object is left to it.
        ::OutputDebugString("QV-TRACE CDlgNVRInfomation refresh thread did not stop in time\n");
    }
    m_pThread = nullptr;
}

void CDlgNVRInfomation::OnDestroy() {
    CDialog::OnDestroy();
    KillTimer(TIMER_NVRINFO_PAINT);
    StopThread();
}

void CDlgNVRInfomation::SetSubInfoPanel(CWnd* panel) {
    m_pSubInfo = panel;
    Layout();
}

void CDlgNVRInfomation::Refresh() {
    m_state->Refresh();
}

void CDlgNVRInfomation::GetTexts(CString* date, CString* time, CString* net) const {
    ::EnterCriticalSection(&m_state->lock);
    if (date)
        *date = m_state->date;
    if (time)
        *time = m_state->time;
    if (net)
        *net = m_state->net;
    ::LeaveCriticalSection(&m_state->lock);
}

void CDlgNVRInfomation::OnTimer(UINT_PTR id) {
    if (id != TIMER_NVRINFO_PAINT) {
        CDialog::OnTimer(id);
        return;
    }
    if (LiveApp().m_bExiting)
        return;
    CRect r;
    GetClientRect(&r);
    // In a client 300 wide this repaints 0 to 280, while Layout puts the usage dialog at 180 to
    // 280 and the button at 283 to 298.
    r.right -= 20; // the button stays untouched
    InvalidateRect(&r, FALSE);
}

// OnPaint fills the whole client through a memory DC, so erasing first would only add flicker.
BOOL CDlgNVRInfomation::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CDlgNVRInfomation::OnPaint() {
    CPaintDC dc(this);
    if (LiveApp().m_bExiting)
        return;
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&dc, client);
    mem.FillRect(&client, &m_brBk);
    if (m_bmpBk.GetSafeHandle()) {
        CDC picture;
        picture.CreateCompatibleDC(&dc);
        CBitmap* old = picture.SelectObject(&m_bmpBk);
        const CSize size = BitmapSize(static_cast<HBITMAP>(m_bmpBk.GetSafeHandle()));
        mem.BitBlt(0, 0, size.cx, size.cy, &picture, 0, 0, SRCCOPY);
        picture.SelectObject(old);
    }
    CString date, time, net;
    GetTexts(&date, &time, &net);
    mem.SetBkMode(TRANSPARENT);
    CFont* oldFont = mem.SelectObject(&m_fontTime);
    mem.SetTextColor(RGB(235, 235, 235));
    CRect timeRect(10, 1, 85, 22);
    // Not clipped: where the font's requested width is not honoured the digits run a little wider;
    // nothing else is drawn on their right.
    mem.DrawText(time, &timeRect, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    mem.SelectObject(&m_fontSmall);
    mem.SetTextColor(RGB(125, 125, 125));
    CRect dateRect(10, 23, 85, 40);
    mem.DrawText(date, &dateRect, DT_LEFT | DT_TOP | DT_SINGLELINE);
    // Each paint moves the blink one step, so its pace is that of the repaints, normally one a
    // second.
    mem.SetTextColor(NvrNetTextColor(NetDisconnectedFlag() == 1, &m_nBlink));
    CRect netRect(100, 23, 214, 40);
    mem.DrawText(net, &netRect, DT_LEFT | DT_TOP | DT_SINGLELINE);
    mem.SelectObject(oldFont);
}

void CDlgNVRInfomation::Layout() {
    // Size and move messages can arrive before the child windows exist, so their handles are
    // checked.
    if (LiveApp().m_bExiting || !m_dlgUsage.GetSafeHwnd() || !m_btnInfo.GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    m_dlgUsage.MoveWindow(client.right - 120, client.top + 3, 100, 18);
    m_btnInfo.MoveWindow(client.right - 17, client.top, 15, 41);
    m_btnInfo.FitToImage();
    if (m_pSubInfo && m_pSubInfo->GetSafeHwnd()) {
        CRect window;
        GetWindowRect(&window);
        // The sub-panel is placed in screen coordinates, one pixel below this window, which is why
        // OnMove lays out as well.
        m_pSubInfo->SetWindowPos(nullptr, window.left, window.bottom + 1, 214, 132,
                                 SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CDlgNVRInfomation::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    Layout();
}

void CDlgNVRInfomation::OnMove(int x, int y) {
    CDialog::OnMove(x, y);
    Layout();
}

void CDlgNVRInfomation::OnInfoButton() {
    if (!m_pSubInfo || !m_pSubInfo->GetSafeHwnd())
        return;
    if (m_pSubInfo->IsWindowVisible()) {
        m_pSubInfo->ShowWindow(SW_HIDE);
    } else {
        Layout();
        m_pSubInfo->ShowWindow(SW_SHOW);
    }
}

BOOL CDlgNVRInfomation::PreTranslateMessage(MSG* msg) {
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

HBRUSH CDlgNVRInfomation::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    CDialog::OnCtlColor(dc, wnd, ctlColor);
    return static_cast<HBRUSH>(m_brBk.GetSafeHandle());
}
