// The pane button bar: the strip of small buttons that the panel places over the selected preview
// pane. On the left the camera's name; on the right six buttons for the camera (stop, snapshot,
// manual recording, digital zoom, instant playback, PTZ), which instant playback swaps for six clip
// player buttons (play, pause, loop, frame back, frame forward, back to live) while a clip of the
// camera's last seconds or minutes plays in the pane. The bar keeps the state of its toggles and
// posts one message per action to its pane, which does the work.
//
// Instant playback runs one extraction job per request: the job has its own cancel flag, writes
// into a new file of its own (zero-padded time and sequence, created exclusively) in the program's
// private clip folder, and reports with its sequence number, so that a job that was replaced or
// cancelled never reports to the bar. The camera's playback right is checked before a job starts.
#pragma once

#include "liveview/panes/live_env.h"
#include "ui/buttonst.h"

#include <atomic>
#include <memory>

enum : UINT {
    IDD_CAMPANE = 728,
    IDC_CAMPANE_STOP = 1497,
    IDC_CAMPANE_RECORD = 1498,
    IDC_CAMPANE_ZOOM = 1499,
    IDC_CAMPANE_CLIP = 1500,
    IDC_CAMPANE_PTZ = 1501,
    IDC_CAMPANE_TITLE = 1502,
    IDC_CAMPANE_SNAPSHOT = 1127,
    IDC_CLIP_PLAY = 1508,
    IDC_CLIP_PAUSE = 1509,
    IDC_CLIP_FORWARD = 1510,
    IDC_CLIP_BACK = 1511,
    IDC_CLIP_LOOP = 1512,
    IDC_CLIP_LIVE = 1513,
    // Posted to the pane (stop, snapshot, zoom, clip and PTZ mode: see liveview/live_env.h).
    WM_PANE_RECORD = 1526, // wParam the new state
    WM_CLIP_RESUME = 1625,
    WM_CLIP_LIVE = 1626, // wParam device, lParam channel
    WM_CLIP_PAUSE = 1627,
    WM_CLIP_LOOP = 1628, // wParam the new state
    WM_CLIP_STEP_FORWARD = 1629,
    WM_CLIP_STEP_BACK = 1630,
    WM_CLIP_FIRST_ROW = 1631, // pane -> bar: back to the first row without 1626
    // Extraction job -> bar: wParam 1 clip ready, 0 failed; lParam the job's sequence number.
    // Bar -> video window: wParam 1 shows the searching text, 0 hides it.
    WM_CLIP_STATE = 9999,
    // The instant playback menu.
    ID_CLIP_1MIN = 2084,
    ID_CLIP_3MIN = 2085,
    ID_CLIP_5MIN = 2086,
    ID_CLIP_8MIN = 2087,
    ID_CLIP_10MIN = 2088,
    ID_CLIP_30SEC = 2089,
};

class CDlgCamPane;

// What the bar needs of its pane; the preview pane implements it.
class CCamPaneHost {
public:
    virtual ~CCamPaneHost() = default;
    // The pane's window (the bar's messages go there) and its video window (the searching text).
    virtual CWnd* PaneWnd() = 0;
    virtual CWnd* VideoWnd() = 0;
    virtual void StopPreview(int device, int channel) = 0;
    // The pane is the selected one: the bar shows over it.
    virtual BOOL IsCurrentPane() = 0;
    // Opens the clip file on a file port of the pane's player, whose end of file reaches the pane
    // (which loops the clip or posts WM_BAR_CLIPEND to the bar); FALSE when there is no file port.
    virtual BOOL OpenClip(LPCSTR path, CDlgCamPane* bar) = 0;
};

// The clip span of a menu command: (minutes, seconds); (0, 0) for anything else.
void ClipSpanOfCommand(UINT command, int* minutes, int* seconds);
// The file name of clip `sequence` started at `now`: "YYYYMMDD_HHMMSS_NNNN" (zero-padded, so names
// sort by time and never run together).
CString ClipFileName(const SYSTEMTIME& now, unsigned sequence);
// The program's private clip folder (with its trailing backslash); created on demand and emptied
// once per run before the first clip.
CString ClipFolder();
// Deletes the files of the clip folder; returns how many were deleted.
int CleanClipFolder();

class CDlgCamPane : public CDialog {
public:
    explicit CDlgCamPane(CWnd* parent = nullptr);
    ~CDlgCamPane() override;

    BOOL PreTranslateMessage(MSG* msg) override;

    void UpdateButtons(BOOL previewing);
    void EnablePtzButton(BOOL enable);
    void EnableRecSnapButtons(BOOL enable);
    void DisablePtz(BOOL disable);
    void ApplyRights(BOOL ptzRight);
    void OnRecordToggle();
    void OnZoomToggle();
    void OnPtzToggle();
    void BackToLive();
    // Ends instant playback, the extraction or the clip (the user who logged in may not play the
    // camera back): back to live video when `toLive`, otherwise the pane stays empty.
    void EndClip(BOOL toLive);
    void CancelExtraction();
    // The clip played to its end and its pane does not loop it: back to live video while the clip
    // still plays (a clip the user left already is not followed).
    void OnClipEnd();
    // A clip that plays pauses, as the pause button does.
    void PauseClip();
    // Starts instant playback of the last (minutes, seconds); what the menu's choice does.
    void StartClip(int minutes, int seconds);

    CButtonST m_btn[12];
    CBrush m_brBk;
    CFont m_font;
    CString m_strTitle;
    int m_nPane = -1;
    int m_nDevice = -1;
    int m_nChannel = -1;
    CCamPaneHost* m_pHost = nullptr;
    int m_bRecording = 0;
    int m_bZoom = 0;
    int m_bPtz = 0;
    int m_bPlayRow = 0;
    int m_bPlaying = 0;
    int m_bPaused = 0;
    int m_bStepping = 0;
    int m_bLoop = 0;
    int m_nClipMinutes = 0;
    int m_nClipSeconds = 0;
    std::atomic<int> m_bExtracting{0};
    CString m_strClipFile;

    // One extraction: its own cancel flag and file, shared with its thread.
    struct ClipJob {
        std::atomic<bool> cancel{false};
        unsigned sequence = 0;
        int device = -1, channel = -1, seconds = 0;
        CString path;
        HWND bar = nullptr, video = nullptr;
    };
    std::shared_ptr<ClipJob> m_job;
    HANDLE m_hExtractThread = nullptr;
    static constexpr DWORD kStopWaitMs = 3000;

    CButtonST& Button(UINT id);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg LRESULT OnClipState(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFirstRow(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnClipEnded(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    void Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void SetImages(UINT id, UINT in, UINT out);
    void SetImage(UINT id, UINT image) { SetImages(id, image, image); }
    void ShowRow(BOOL playRow);
    void OnClipMenu();
    void OnPlayerButton(UINT id);
    void EndJob();
    static DWORD WINAPI ExtractThread(LPVOID param);
};
