// The splash window shown while the program starts and ends, and the about box.
#pragma once

#include "platform/gui/gdiplus.h"
#include "platform/mfc/mfc.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <memory>
#include <string>

// The build word of a compiler date text "Mmm dd yyyy": year digits as hex in the high 16 bits, the
// month code (1..9, 0x10..0x12) and the day digits as hex; 0 for a text that is no such date.
DWORD BuildVersionFromDate(const char* date);
// "Build" and the word in hex, as the splash window shows it.
std::string BuildText(DWORD version);

// A layered window of its own thread: the thread draws each frame (background picture, the
// turning mark, the texts) and hands it to the window every 20 ms, so that the mark moves while the
// user-interface thread is busy starting or ending the engine.
class CSplashDlg : public CWnd {
public:
    CSplashDlg();
    ~CSplashDlg() override;
    BOOL Show();
    void SetStatusText(const CString& text);
    void Close();
    int Frame() const { return m_frame.load(); }
    // Advances the progress mark by one cell (0..35, then 0 again).
    void Advance();
    // Waits until the window shows the status text last set; false when no frame came in time.
    BOOL WaitForStatusShown(DWORD milliseconds);

private:
    static DWORD WINAPI Thread(LPVOID self);
    // Draws the current frame and gives it to the window (either thread, one at a time).
    void DrawFrame();
    CRITICAL_SECTION m_lock;
    CRITICAL_SECTION m_drawLock;
    std::u16string m_status; // at most 256 characters
    std::atomic<unsigned> m_statusSerial{0};
    std::atomic<unsigned> m_shownSerial{0};
    std::string m_build;
    std::string m_copyright;
    ULONG_PTR m_gdiplus = 0;
    std::unique_ptr<Gdiplus::Bitmap> m_background;
    std::unique_ptr<Gdiplus::Bitmap> m_strip;
    HWND m_window = nullptr; // the window the thread draws, set before it starts
    std::atomic<int> m_frame{0};
    HANDLE m_thread = nullptr;
    HANDLE m_stop = nullptr;
};

// The about box: its picture, program name, version and build, on a light grey ground.
void ShowAboutBox(CWnd* parent);
