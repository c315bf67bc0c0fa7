/*
 * Shows a small status window with three lines: the current user, the disk space or last overwrite
 * time, and the number of connections. ComputeDisk builds the disk text, on a worker thread while
 * the window is visible and once directly when it is shown, and keeps it in a State that both
 * threads share. A one-second timer gathers the three texts into m_lines, and OnPaint draws from
 * those alone. StopThread has to run before the dialog object goes.
 */
#include "config/system/sub_info.h"

#include "engine/app_object.h"
#include "engine/disk_class.h"
#include "server/net_server.h"
#include "ui/memdc.h"

SubInfoSources DefaultSubInfoSources() {
    SubInfoSources s;
    // The object is looked up on every call, so a source answers FALSE or 0 while there is none.
    s.space = [](double* total, double* free) {
        CDiskClass* store = theApp.m_sys.SysGetDiskClass();
        return store ? store->GetSpaceInfo(total, free) : FALSE;
    };
    s.lastOverwrite = [] {
        CDiskClass* store = theApp.m_sys.SysGetDiskClass();
        return store ? store->GetLastOverwriteTime() : 0;
    };
    s.linkCount = [] {
        CNetServer* server = GetNetServer();
        return server ? server->GetLinkCount() : 0;
    };
    return s;
}

// FALSE leaves *text as it was. With space free, both figures are divided by 1024 and formatted
// free first: free 1536 and total 10240 give 1.5 and 10. With none free, the text is the last
// overwrite time instead.
BOOL SubInfoDiskText(const SubInfoSources& sources, const CString& usageLabel, const CString& spaceFormat,
                     const CString& overwriteFormat, CString* text) {
    double total = 0, free = 0;
    if (!sources.space || !sources.space(&total, &free))
        return FALSE;
    if (free > 0) {
        CString space;
        space.Format(spaceFormat, static_cast<double>(static_cast<float>(free / 1024)),
                     static_cast<double>(static_cast<float>(total / 1024)));
        *text = usageLabel + space;
        return TRUE;
    }
    const LONGLONG mark = sources.lastOverwrite ? sources.lastOverwrite() : 0;
    // Just the low 32 bits of the mark count, read as signed: 4294967301 becomes 5.
    const CTime at(static_cast<__time64_t>(static_cast<int32_t>(static_cast<uint32_t>(mark))));
    text->Format(overwriteFormat, at.GetYear(), at.GetMonth(), at.GetDay(), at.GetHour(), at.GetMinute(),
                 at.GetSecond());
    return TRUE;
}

void CDlgSUbInfo::State::ComputeDisk() {
    CString text;
    if (!SubInfoDiskText(sources, usage, spaceFormat, overwriteFormat, &text))
        return;
    // The sources have already run by now, so DiskText waits for no more than this copy.
    std::lock_guard<std::mutex> guard(lock);
    disk = text;
}

CDlgSUbInfo::State::~State() {
    // The worker holds its own reference to the State, so the event cannot be closed while it
    // still waits on it.
    if (stop)
        ::CloseHandle(stop);
}

BEGIN_MESSAGE_MAP(CDlgSUbInfo, CDialog)
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SHOWWINDOW()
ON_WM_ACTIVATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgSUbInfo::CDlgSUbInfo(SubInfoSources sources) : CDialog(IDD, nullptr), m_state(std::make_shared<State>()) {
    m_state->sources = std::move(sources);
    m_state->stop = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_font.CreateFont(15, 6, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
}

CDlgSUbInfo::~CDlgSUbInfo() {
    StopThread();
}

BOOL CDlgSUbInfo::OnInitDialog() {
    CDialog::OnInitDialog();
    // The formats are loaded before the worker starts because ComputeDisk reads them without the
    // lock.
    m_state->spaceFormat.LoadString(IDS_SPACE);
    m_state->usage.LoadString(IDS_USAGE);
    m_state->overwriteFormat.LoadString(IDS_OVERWRITE);
    if (!m_pThread && m_state->stop) {
        auto* param = new std::shared_ptr<State>(m_state);
        m_pThread = AfxBeginThread(WorkerProc, param, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        if (!m_pThread) {
            delete param;
        } else {
            // Set while the thread is still suspended: a thread that deleted itself would leave
            // StopThread with a dangling m_pThread.
            m_pThread->m_bAutoDelete = FALSE;
            m_pThread->ResumeThread();
        }
    }
    SetTimer(TIMER_REFRESH, 1000, nullptr);
    return TRUE;
}

UINT CDlgSUbInfo::WorkerProc(LPVOID param) {
    std::unique_ptr<std::shared_ptr<State>> held(static_cast<std::shared_ptr<State>*>(param));
    State& state = **held;
    do {
        // A hidden window costs no disk query; the thread merely goes on waiting for the period or
        // the stop event.
        if (state.visible)
            state.ComputeDisk();
    } while (::WaitForSingleObject(state.stop, kDiskPeriodMs) == WAIT_TIMEOUT);
    return 0;
}

void CDlgSUbInfo::StopThread() {
    if (!m_pThread)
        return;
    ::SetEvent(m_state->stop);
    // The worker only waits on the event between passes: it ends as soon as it is told.
    ::WaitForSingleObject(m_pThread->m_hThread, INFINITE);
    delete m_pThread;
    // Makes a second call harmless: OnDestroy stops the thread and the destructor calls this
    // again.
    m_pThread = nullptr;
}

CString CDlgSUbInfo::DiskText() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->disk;
}

CString CDlgSUbInfo::Line(int index) const {
    return index >= 0 && index < 3 ? m_lines[index] : CString();
}

void CDlgSUbInfo::RefreshLines() {
    if (theApp.m_sys.m_Quitting)
        return;
    CString format;
    format.LoadString(IDS_USER);
    m_lines[0].Format(format, theApp.m_CurUserName);
    m_lines[1] = DiskText();
    format.LoadString(IDS_CONNECTIONS);
    m_lines[2].Format(format, m_state->sources.linkCount ? m_state->sources.linkCount() : 0);
    if (m_hWnd)
        InvalidateRect(nullptr, FALSE);
}

void CDlgSUbInfo::OnTimer(UINT_PTR id) {
    if (id == TIMER_REFRESH)
        RefreshLines();
    else
        CDialog::OnTimer(id);
}

BOOL CDlgSUbInfo::OnEraseBkgnd(CDC*) {
    // OnPaint fills the whole client area itself, so erasing first would only add flicker.
    return TRUE;
}

void CDlgSUbInfo::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&dc, client);
    CBrush back;
    back.CreateSolidBrush(RGB(66, 68, 72));
    mem.FillRect(&client, &back);
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(RGB(200, 200, 200));
    CFont* old = mem.SelectObject(&m_font);
    const CRect rects[3] = {CRect(10, 20, 200, 40), CRect(10, 50, 200, 80), CRect(10, 90, 200, 110)};
    for (int i = 0; i < 3; ++i) {
        CRect r = rects[i];
        // The middle line may hold line breaks, so it is drawn without DT_SINGLELINE in a
        // rectangle 30 high instead of 20.
        mem.DrawText(m_lines[i], &r, DT_LEFT | DT_TOP | (i == 1 ? 0 : DT_SINGLELINE));
    }
    mem.SelectObject(old);
}

void CDlgSUbInfo::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    m_state->visible = show != FALSE;
    if (show) {
        m_state->ComputeDisk(); // at once, not after the worker's next pass
        RefreshLines();
    }
}

void CDlgSUbInfo::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CDialog::OnActivate(state, other, minimized);
    if (state != WA_INACTIVE || minimized || !IsWindowVisible())
        return;
    CPoint cursor;
    CRect button;
    // A press on the visible m_hToggle window also deactivates this one; it is not hidden here
    // then, so that the press finds it still shown. Both positions are in screen coordinates.
    if (m_hToggle && ::IsWindowVisible(m_hToggle) && ::GetCursorPos(&cursor) &&
        ::GetWindowRect(m_hToggle, &button) && button.PtInRect(cursor))
        return;
    ShowWindow(SW_HIDE);
}

void CDlgSUbInfo::OnDestroy() {
    KillTimer(TIMER_REFRESH);
    StopThread();
    CDialog::OnDestroy();
}
