#include "app/shell/splash.h"

#include "app/shell/shell_app.h"

#include <cstdio>
#include <cstring>

namespace {
const UINT WM_SPLASH_TICK = WM_APP + 0x51;
const int kWidth = 480;
const int kHeight = 260;
const int kCells = 36;
} // namespace

DWORD BuildVersionFromDate(const char* date) {
    static const char* months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const DWORD codes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x10, 0x11, 0x12};
    if (!date || std::strlen(date) < 11)
        return 0;
    int month = -1;
    for (int i = 0; i < 12; ++i)
        if (!std::strncmp(date, months[i], 3))
            month = i;
    if (month < 0 || date[3] != ' ' || date[6] != ' ')
        return 0;
    auto hex = [](const char* digits, int count, DWORD* out) {
        DWORD value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = digits[i];
            if (c == ' ' && i == 0 && count == 2)
                continue; // the compiler pads a one-digit day with a blank
            if (c < '0' || c > '9')
                return false;
            value = value * 16 + static_cast<DWORD>(c - '0');
        }
        *out = value;
        return true;
    };
    DWORD day = 0, year = 0;
    if (!hex(date + 4, 2, &day) || !hex(date + 7, 4, &year))
        return 0;
    return year << 16 | codes[month] << 8 | day;
}

std::string BuildText(DWORD version) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%x", "Build", static_cast<unsigned>(version));
    return text;
}

BEGIN_MESSAGE_MAP(CSplashDlg, CWnd)
ON_WM_PAINT()
ON_MESSAGE(WM_SPLASH_TICK, OnTick)
END_MESSAGE_MAP()

CSplashDlg::CSplashDlg() : m_build(BuildText(CMiraxWinApp::GetBuildVersion())) {
    InitializeCriticalSectionAndSpinCount(&m_lock, 4000);
}

CSplashDlg::~CSplashDlg() {
    Close();
    DeleteCriticalSection(&m_lock);
}

BOOL CSplashDlg::Show() {
    const int x = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, AfxRegisterWndClass(0), "Tavo-2000", WS_POPUP, x, y,
                  kWidth, kHeight, nullptr, nullptr))
        return FALSE;
    ShowWindow(SW_SHOW);
    UpdateWindow();
    m_stop = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_thread = CreateThread(nullptr, 0, &CSplashDlg::Thread, this, 0, nullptr);
    if (!m_thread) {
        OutputDebugStringA("QV-TRACE  CSplashDlg::OnInitDialog new m_pSplashThrd Failed !");
        return FALSE;
    }
    return TRUE;
}

void CSplashDlg::SetStatusText(const CString& text) {
    EnterCriticalSection(&m_lock);
    m_status = text.GetLength() > 256 ? text.Left(256) : text;
    LeaveCriticalSection(&m_lock);
    if (m_hWnd) {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

void CSplashDlg::Close() {
    if (m_thread) {
        SetEvent(m_stop);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    if (m_stop) {
        CloseHandle(m_stop);
        m_stop = nullptr;
    }
    if (m_hWnd)
        DestroyWindow();
}

void CSplashDlg::Advance() {
    m_frame = (m_frame.load() + 1) % kCells;
}

DWORD WINAPI CSplashDlg::Thread(LPVOID parameter) {
    auto* self = static_cast<CSplashDlg*>(parameter);
    const HWND window = self->m_hWnd;
    while (WaitForSingleObject(self->m_stop, 20) == WAIT_TIMEOUT) {
        self->Advance();
        ::PostMessage(window, WM_SPLASH_TICK, 0, 0);
    }
    return 0;
}

LRESULT CSplashDlg::OnTick(WPARAM, LPARAM) {
    // Only the progress mark moves.
    CRect mark(87, 188, 103, 204);
    InvalidateRect(&mark, FALSE);
    return 0;
}

void CSplashDlg::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Background: a dark blue band over a lighter body, a thin frame.
    CBrush body(RGB(0x26, 0x2D, 0x35));
    dc.FillRect(&client, &body);
    CRect band(0, 0, client.right, 96);
    CBrush bandBrush(RGB(0x2F, 0x4B, 0x6E));
    dc.FillRect(&band, &bandBrush);
    CBrush frame(RGB(0x7F, 0x96, 0xBD));
    dc.FrameRect(&client, &frame);
    dc.SetBkMode(TRANSPARENT);
    CFont title;
    title.CreateFont(34, 0, 0, 0, FW_BOLD, FALSE, FALSE, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    CFont* old = dc.SelectObject(&title);
    dc.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
    dc.TextOut(28, 28, "Tavo-2000 NVR");
    // The progress mark: twelve dots on a circle, the one of the current cell bright.
    const int cell = m_frame.load();
    static const int dx[12] = {0, 4, 6, 7, 6, 4, 0, -4, -6, -7, -6, -4};
    static const int dy[12] = {-7, -6, -4, 0, 4, 6, 7, 6, 4, 0, -4, -6};
    CBrush markBack(RGB(0x26, 0x2D, 0x35));
    CRect mark(87, 188, 103, 204);
    dc.FillRect(&mark, &markBack);
    for (int i = 0; i < 12; ++i) {
        const bool lit = i == (cell / 3) % 12;
        CBrush dot(lit ? RGB(0xE8, 0xF0, 0xFF) : RGB(0x7F, 0x96, 0xBD));
        CRect r(95 + dx[i] - 1, 196 + dy[i] - 1, 95 + dx[i] + 2, 196 + dy[i] + 2);
        dc.FillRect(&r, &dot);
    }
    CFont text;
    text.CreateFont(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    dc.SelectObject(&text);
    dc.SetTextColor(RGB(127, 150, 189));
    EnterCriticalSection(&m_lock);
    const CString status = m_status;
    LeaveCriticalSection(&m_lock);
    dc.TextOut(110, 190, status);
    dc.TextOut(380, 224, m_build.c_str());
    dc.TextOut(248, 240, "Copyright (C) Tavo");
    dc.SelectObject(old);
}

// ---- about box ----

namespace {
class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent) : CDialog(100, parent) {}

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        char build[32];
        std::snprintf(build, sizeof build, "%s %x", "Build ",
                      static_cast<unsigned>(CMiraxWinApp::GetBuildVersion()));
        char line[96];
        std::snprintf(line, sizeof line, "%s   %s", "Tavo-2000 Version 2.0.2", build);
        SetDlgItemText(1200, line);
        SetDlgItemText(1201, CMiraxWinApp::LoadStr(3507));
        CenterWindow();
        return TRUE;
    }
};
} // namespace

void ShowAboutBox(CWnd* parent) {
    CAboutDlg dialog(parent);
    dialog.DoModal();
}
