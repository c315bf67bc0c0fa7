// The splash window shown while the program starts and ends, and the about box.
#pragma once

#include "platform/mfc/mfc.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <string>

// The build word of a compiler date text "Mmm dd yyyy": year digits as hex in the high 16 bits, the
// month code (1..9, 0x10..0x12) and the day digits as hex; 0 for a text that is no such date.
DWORD BuildVersionFromDate(const char* date);
// "Build" and the word in hex, as the splash window shows it.
std::string BuildText(DWORD version);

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

protected:
    afx_msg void OnPaint();
    afx_msg LRESULT OnTick(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    static DWORD WINAPI Thread(LPVOID self);
    CRITICAL_SECTION m_lock;
    CString m_status;
    std::string m_build;
    std::atomic<int> m_frame{0};
    HANDLE m_thread = nullptr;
    HANDLE m_stop = nullptr;
};

// The about box: program name, version and build.
void ShowAboutBox(CWnd* parent);
