// CDlgSUbInfo (template 929): the small borderless pop-up below the status strip with three lines
// of live status: the logged-in user, the recording disks' space (or, when they are full, the time
// up to which recordings are being overwritten) and the number of connected remote clients. It
// hides itself when it loses activation.
//
// A worker thread computes the disk line every ten minutes while the panel is visible (and the show
// handler at once); a one-second timer takes the lines. The disk text is shared under a lock; the
// worker's state lives apart from the window and the thread is always waited for before it goes.
#pragma once

#include "platform/mfc/mfc.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// Where the figures come from: the engine's record store and the remote access server by default.
struct SubInfoSources {
    // FALSE when no store is open; else the prepared and free space in megabytes.
    std::function<BOOL(double* totalMb, double* freeMb)> space;
    // The latest overwritten data's time (its low 32 bits are seconds since 1970).
    std::function<LONGLONG()> lastOverwrite;
    std::function<int()> linkCount;
};
SubInfoSources DefaultSubInfoSources();

// The disk line from the figures: FALSE (text untouched) without a store; the usage label and the
// free and total space in gigabytes while space is left; the overwrite time when none is.
BOOL SubInfoDiskText(const SubInfoSources& sources, const CString& usageLabel, const CString& spaceFormat,
                     const CString& overwriteFormat, CString* text);

class CDlgSUbInfo : public CDialog {
public:
    enum { IDD = 929, TIMER_REFRESH = 112, IDS_CONNECTIONS = 3308, IDS_USER = 3309, IDS_USAGE = 3310 };
    enum { IDS_SPACE = 3356, IDS_OVERWRITE = 3357 };
    static constexpr DWORD kDiskPeriodMs = 600000;

    explicit CDlgSUbInfo(SubInfoSources sources = DefaultSubInfoSources());
    ~CDlgSUbInfo() override;

    // Signals the worker and waits for it to end; a second call does nothing.
    void StopThread();
    // The three painted lines (user, disk, connections) and the shared disk text.
    CString Line(int index) const;
    CString DiskText() const;
    // One timer tick: the lines taken anew and repainted.
    void RefreshLines();
    BOOL WorkerRunning() const { return m_pThread != nullptr; }
    // The button that shows and hides the panel: losing activation to a press on it leaves the
    // hiding to the button, which would otherwise show the panel again at once.
    void SetToggleWindow(HWND button) { m_hToggle = button; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    struct State {
        SubInfoSources sources;
        CString usage, spaceFormat, overwriteFormat;
        mutable std::mutex lock;
        CString disk; // guarded by lock
        std::atomic<bool> visible{false};
        HANDLE stop = nullptr;
        void ComputeDisk();
        ~State();
    };
    static UINT WorkerProc(LPVOID param);

    std::shared_ptr<State> m_state;
    CWinThread* m_pThread = nullptr;
    CString m_lines[3];
    CFont m_font;
    HWND m_hToggle = nullptr;
};
