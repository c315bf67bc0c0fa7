/*
 * Draws an animated splash window from a worker thread and shows a plain about box; both print a
 * build number packed from a date. Show loads the pictures, draws the first frame on the caller's
 * thread and starts the worker, which redraws until Close signals it. Status text passes to the
 * drawing code under a lock, and a pair of serial numbers tells WaitForStatusShown when that text
 * has reached the screen.
 */
#include "app/shell/splash.h"

#include "app/shell/shell_app.h"
#include "config/system/dialog_kit.h"
#include "platform/gui/ole.h"
#include "platform/win32/codepage.h"

#include <cstdio>
#include <cstring>

namespace {
// Steps of the animation: with cells 16 pixels wide the source offset runs from 0 to 560, so the
// strip must be 576 pixels wide to fill them.
const int kCells = 36;
const int kCell = 16; // a cell of the mark's strip
const int kMarkX = 87, kMarkY = 188;
const UINT kBackgroundPicture = 1285;
const UINT kMarkStrip = 377;
const COLORREF kKey = RGB(255, 0, 255);
} // namespace

// Packs a date laid out like __DATE__ so that its hexadecimal print reads as year, month and day.
// Null, short or badly formed input gives 0.
DWORD BuildVersionFromDate(const char* date) {
    static const char* months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // October to December skip to 0x10 and up, because a plain 10 would print as "a".
    static const DWORD codes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x10, 0x11, 0x12};
    // Three letters, a blank, two for the day, a blank and four for the year: the fixed offsets
    // below rely on these 11 characters.
    if (!date || std::strlen(date) < 11)
        return 0;
    int month = -1;
    for (int i = 0; i < 12; ++i)
        if (!std::strncmp(date, months[i], 3))
            month = i;
    if (month < 0 || date[3] != ' ' || date[6] != ' ')
        return 0;
    // Reads decimal digits as hexadecimal ones, so "25" gives 0x25. The result is written only
    // when every character passes.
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
    // "Dec 25 2023" gives 0x2023 << 16 | 0x12 << 8 | 0x25, which is 0x20231225.
    return year << 16 | codes[month] << 8 | day;
}

std::string BuildText(DWORD version) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%x", "Build", static_cast<unsigned>(version));
    return text;
}

namespace {

// A picture of the program's own "IMAGE" resources, decoded; null when it is missing or damaged.
std::unique_ptr<Gdiplus::Bitmap> LoadImagePicture(UINT id) {
    HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(id), "IMAGE");
    HGLOBAL data = found ? LoadResource(nullptr, found) : nullptr;
    const void* bytes = data ? LockResource(data) : nullptr;
    const DWORD size = found ? SizeofResource(nullptr, found) : 0;
    if (!bytes || !size)
        return nullptr;
    // CreateStreamOnHGlobal needs a movable global block, which resource memory is not, hence the
    // copy.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    void* into = copy ? GlobalLock(copy) : nullptr;
    if (!into) {
        if (copy)
            GlobalFree(copy);
        return nullptr;
    }
    std::memcpy(into, bytes, size);
    GlobalUnlock(copy);
    IStream* stream = nullptr;
    // TRUE makes the stream own the block and free it on its last release; when no stream comes
    // back, the block must be freed here.
    if (CreateStreamOnHGlobal(copy, TRUE, &stream) != S_OK || !stream) {
        GlobalFree(copy);
        return nullptr;
    }
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromStream(stream));
    stream->Release();
    // FromStream can return an object that failed to decode, so a pointer alone proves nothing.
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok || picture->GetWidth() == 0)
        return nullptr;
    return picture;
}

} // namespace

// A failed GDI+ start leaves the token 0, which tells the destructor to skip the shutdown.
CSplashDlg::CSplashDlg()
    : m_build(BuildText(CMiraxWinApp::GetBuildVersion())), m_copyright("Copyright (C) Tavo") {
    InitializeCriticalSectionAndSpinCount(&m_lock, 4000);
    InitializeCriticalSection(&m_drawLock);
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&m_gdiplus, &input, nullptr) != Gdiplus::Ok)
        m_gdiplus = 0;
}

// The order matters: the thread ends before the pictures and locks it uses go, and the pictures go
// before GDI+ shuts down.
CSplashDlg::~CSplashDlg() {
    Close();
    m_background.reset();
    m_strip.reset();
    if (m_gdiplus)
        Gdiplus::GdiplusShutdown(m_gdiplus);
    DeleteCriticalSection(&m_drawLock);
    DeleteCriticalSection(&m_lock);
}

BOOL CSplashDlg::Show() {
    m_background = LoadImagePicture(kBackgroundPicture);
    m_strip = LoadImagePicture(kMarkStrip);
    if (!m_background || !m_strip) {
        OutputDebugStringA("QV-TRACE  CSplashDlg::OnInitDialog pictures 1285 and 377 not loaded !");
        return FALSE;
    }
    const int width = static_cast<int>(m_background->GetWidth());
    const int height = static_cast<int>(m_background->GetHeight());
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_LAYERED, AfxRegisterWndClass(0), "Tavo-2000",
                  WS_POPUP, x, y, width, height, nullptr, nullptr))
        return FALSE;
    // DrawFrame does nothing while this handle is null, so it is set before the first frame.
    m_window = m_hWnd;
    DrawFrame(); // the first frame before the window shows
    ShowWindow(SW_SHOWNOACTIVATE);
    m_stop = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_thread = m_stop ? CreateThread(nullptr, 0, &CSplashDlg::Thread, this, 0, nullptr) : nullptr;
    if (!m_thread) {
        OutputDebugStringA("QV-TRACE  CSplashDlg::OnInitDialog new m_pSplashThrd Failed !");
        return FALSE;
    }
    return TRUE;
}

void CSplashDlg::SetStatusText(const CString& text) {
    std::u16string wide = win32::GbkToWide(static_cast<LPCSTR>(text));
    if (wide.size() > 256)
        wide.resize(256);
    EnterCriticalSection(&m_lock);
    m_status = std::move(wide);
    LeaveCriticalSection(&m_lock);
    // Raised only after the text is stored. DrawFrame reads the serial first and the text second,
    // so it may report an older serial than the text it drew, but not a newer one.
    ++m_statusSerial;
}

// Polls until the last drawn serial equals the last set one; gives FALSE on timeout or when no
// thread runs to draw it.
BOOL CSplashDlg::WaitForStatusShown(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (m_shownSerial.load() != m_statusSerial.load()) {
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (!m_thread || GetTickCount() - start >= milliseconds)
            return FALSE;
        Sleep(5);
    }
    return TRUE;
}

void CSplashDlg::Close() {
    if (m_thread) {
        SetEvent(m_stop);
        // The thread must be gone before its event is closed and its window destroyed.
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    if (m_stop) {
        CloseHandle(m_stop);
        m_stop = nullptr;
    }
    m_window = nullptr;
    if (m_hWnd)
        DestroyWindow();
}

void CSplashDlg::Advance() {
    // Wraps from 35 to 0.
    m_frame = (m_frame.load() + 1) % kCells;
}

DWORD WINAPI CSplashDlg::Thread(LPVOID parameter) {
    auto* self = static_cast<CSplashDlg*>(parameter);
    // One wait both paces the animation at about 20 ms a step and listens for the stop event; any
    // result but a timeout ends the loop.
    while (WaitForSingleObject(self->m_stop, 20) == WAIT_TIMEOUT) {
        self->Advance();
        self->DrawFrame();
    }
    return 0;
}

void CSplashDlg::DrawFrame() {
    if (!m_window || !m_background || !m_strip)
        return;
    EnterCriticalSection(&m_drawLock);
    const INT width = static_cast<INT>(m_background->GetWidth());
    const INT height = static_cast<INT>(m_background->GetHeight());
    Gdiplus::Bitmap frame(width, height, PixelFormat32bppARGB);
    Gdiplus::Graphics g(&frame);
    g.DrawImage(m_background.get(), 0, 0);
    // Step 5 copies the 16 by 16 cell starting at x = 80 of the strip.
    g.DrawImage(m_strip.get(), kMarkX, kMarkY, m_frame.load() * kCell, 0, kCell, kCell, Gdiplus::UnitPixel);
    const Gdiplus::Font face(u"Tahoma", 11, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    const unsigned serial = m_statusSerial.load();
    EnterCriticalSection(&m_lock);
    const std::u16string status = m_status;
    LeaveCriticalSection(&m_lock);
    const Gdiplus::SolidBrush text(Gdiplus::Color(255, 127, 150, 189));
    g.DrawString(status.c_str(), -1, &face, Gdiplus::PointF(110, 188), &text);
    const Gdiplus::SolidBrush faint(Gdiplus::Color(200, 127, 150, 189));
    const std::u16string build = win32::GbkToWide(m_build), copyright = win32::GbkToWide(m_copyright);
    g.DrawString(build.c_str(), -1, &face, Gdiplus::PointF(380, 224), &faint);
    g.DrawString(copyright.c_str(), -1, &face, Gdiplus::PointF(248, 240), &faint);
    // Per-pixel alpha, and the background's key colour left out.
    HBITMAP pixels = nullptr;
    if (frame.GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &pixels) == Gdiplus::Ok && pixels) {
        HDC source = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(source, pixels);
        POINT origin{0, 0};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        // Null position and size keep the window as it stands. The serial is published only when
        // the update succeeds, so a failed frame does not count as shown.
        if (UpdateLayeredWindow(m_window, nullptr, nullptr, nullptr, source, &origin, kKey, &blend,
                                ULW_ALPHA | ULW_COLORKEY))
            m_shownSerial = serial;
        // A bitmap cannot be deleted while selected into a device context.
        SelectObject(source, old);
        DeleteDC(source);
        DeleteObject(pixels);
    }
    LeaveCriticalSection(&m_drawLock);
}

// ---- about box ----

namespace {
const UINT kAboutPicture = 1272;
const COLORREF kAboutGrey = RGB(0xC0, 0xC0, 0xC0);

class CAboutDlg : public CDialog {
public:
    // The brush exists before the dialog does, since colour messages can arrive while its controls
    // are being created.
    explicit CAboutDlg(CWnd* parent) : CDialog(100, parent) { m_grey.CreateSolidBrush(kAboutGrey); }

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_ok.SubclassDlgItem(IDOK, this);
        SkinDialogButton(m_ok);
        char build[32];
        // The blank inside "Build " and the one in the format give two: "Build  20231225".
        std::snprintf(build, sizeof build, "%s %x", "Build ",
                      static_cast<unsigned>(CMiraxWinApp::GetBuildVersion()));
        char line[96];
        std::snprintf(line, sizeof line, "%s   %s", "Tavo-2000 Version 2.0.2", build);
        SetDlgItemText(1200, line);
        // The static control only borrows the bitmap; m_picture must keep it as long as the dialog
        // shows it.
        if (m_picture.LoadBitmap(kAboutPicture))
            SendDlgItemMessage(1202, STM_SETIMAGE, IMAGE_BITMAP,
                               reinterpret_cast<LPARAM>(m_picture.GetSafeHandle()));
        SetDlgItemText(1201, CMiraxWinApp::LoadStr(3507));
        for (int link : {1203, 1204})
            if (CWnd* control = GetDlgItem(link))
                control->ShowWindow(SW_HIDE);
        CenterWindow();
        return TRUE;
    }
    // Hands the same grey brush to every control and the dialog itself. m_grey stays its owner,
    // and transparent text lets the grey show behind labels.
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
        if (type == CTLCOLOR_STATIC)
            dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(m_grey.GetSafeHandle());
    }
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_ok;
    CBitmap m_picture;
    CBrush m_grey;
};

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()
} // namespace

void ShowAboutBox(CWnd* parent) {
    CAboutDlg dialog(parent);
    dialog.DoModal();
}
