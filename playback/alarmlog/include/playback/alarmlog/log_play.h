// The alarm-log search panel (CDlgLogPlay) and the playback page's mode panel at its left
// (CPlayback_TypeCtrlWnd), which holds the search panels of the playback modes, the alarm text board
// and the commands that open the backup dialog and start the clip player.
#pragma once

#include "playback/alarmlog/alarm_log.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"
#include "ui/progressdlg.h"
#include "ui/redrawbound.h"

#include <memory>

class CDLgPBScreen;

enum : UINT {
    IDD_LOG_PLAY = 1065,
    IDC_LOG_TYPE = 1640,
    IDC_LOG_CHANNEL = 1108,
    IDC_LOG_CHANNEL_LABEL = 1289,
    IDC_LOG_DATE = 1399,
    IDC_LOG_START = 1405,
    IDC_LOG_END = 1406,
    IDC_LOG_SEARCH = 1403,
    IDC_LOG_LIST = 1633,
    ID_LOG_PLAY_ROW = 0xF010,

    WM_LOG_PLAY = 0x52F,                   // to the page: play m_nLogPlayMask from m_nLogPlayTime
    WM_PB_STOP_PLAYBACK = 0x530,           // to the page: stop every window
    WM_PB_INTELLI_MODE = 0x491,            // to the page: enter the intelligent search
    WM_LOG_FILL_PROGRESS = WM_APP + 0x140, // the fill worker: (percentage, 0)
    WM_LOG_FILL_ROWS = WM_APP + 0x141,     // the fill worker: (0, std::vector<AlarmRow>*), freed here
    WM_LOG_FILL_DONE = WM_APP + 0x142,     // the fill worker ended

    IDC_MODE_TIME = 6402,
    IDC_MODE_BACKUP = 6407,
    IDC_MODE_INTELLI = 6400,
    IDC_MODE_DIVIDE = 6408,
    IDC_MODE_CLIP_PLAYER = 6403,
    IDC_MODE_POS = 6404,
    IDC_MODE_ALARM_LOG = 6405,
    IDC_MODE_PICTURES = 6406,

    IDS_PB_CLIP_FILTER = 5341,     // the clip file dialog's filter: "name|patterns|name|patterns"
    IDS_PB_CLIP_NOT_PLAYED = 5342, // a chosen clip that cannot be played
};

// What the alarm-log panel and the mode panel reach of the page and the program. The program (or a
// test) fills it before it creates the mode panel; every hook may be left null.
struct LogPlayHost {
    // Where a row's playback goes (the page's m_nLogPlayTime and mask, then message 0x52F).
    void (*setLogPlay)(time_t time, ULONGLONG mask) = nullptr;
    // The page's record search dialog: shown by the time search, hidden by the other modes, and its
    // search-valid flag.
    void (*showTimeSearch)() = nullptr;
    void (*hideTimeSearch)() = nullptr;
    BOOL (*searchValid)() = nullptr;
    // The panels of the other modes, made with the page as parent (null: that mode has no panel).
    CWnd* (*createIntelliPanel)(CWnd* page) = nullptr;
    CWnd* (*createDividePanel)(CWnd* page) = nullptr;
    CWnd* (*createPosPanel)(CWnd* page) = nullptr;
    void (*setPosTimeRange)(CWnd* panel, time_t start, time_t end) = nullptr;
    // Empties the POS search panel's list of found transactions (another user logged in).
    void (*clearPosPanel)(CWnd* panel) = nullptr;
    // The main frame's backup dialog: centred, laid out and shown unless it is visible already.
    void (*openBackup)() = nullptr;
    // The logged-in user's backup right.
    BOOL (*backupRight)() = nullptr;
    // The folder the clip player's file dialog opens in (the clip export's folder); null: the dialog's
    // own choice.
    CString (*clipFolder)() = nullptr;
    // Plays a clip file in the page's windows: 0 when it plays, else the text that says why not.
    UINT (*playClip)(LPCSTR path) = nullptr;
    // Starts the picture viewer with its one argument, without a shell; null starts it with
    // CreateProcess. TRUE when it started.
    BOOL (*startViewer)(LPCSTR path, LPCSTR argument) = nullptr;
};
LogPlayHost& LogHost();

class CDlgLogPlay : public CDlgUI {
public:
    CDlgLogPlay();
    ~CDlgLogPlay() override;
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_LOG_PLAY, parent); }

    // Fills the channel box for the chosen type.
    void FillChannels();
    // The search button: the day's alarms of the chosen type and channel into the list (through the
    // fill worker). False when the span is refused or the query failed.
    bool Search();
    // Plays a row's cameras from 4 s before its alarm.
    bool PlayRow(int row);
    // Sets the pickers (tests and the gallery).
    void SetSpan(time_t day, int startSecond, int endSecond);
    void SelectType(LONG subType);
    // Appends rows to the result list (the fill's rows, and the gallery's).
    void AddRows(const std::vector<alarmlog::AlarmRow>& rows);
    bool Filling() const { return m_hThread != nullptr; }
    // Waits for the fill worker to end, handling the messages it posts (tests).
    bool WaitFill(DWORD milliseconds);
    // Another user logged in: the fill ends and the list of the last user's search is emptied.
    void ClearResults();

    CComboBox m_type, m_channel;
    CDateTimeCtrl m_date, m_start, m_end;
    CButtonST m_btnSearch;
    CListCtrlEx m_list;
    CProgressDlg m_progress;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnTypeChange() { FillChannels(); }
    afx_msg void OnSearch() { Search(); }
    afx_msg void OnTimeChange(NMHDR* nm, LRESULT* result);
    afx_msg void OnDblClk(NMHDR* nm, LRESULT* result);
    afx_msg void OnRClick(NMHDR* nm, LRESULT* result);
    afx_msg LRESULT OnFillProgress(WPARAM, LPARAM);
    afx_msg LRESULT OnFillRows(WPARAM, LPARAM);
    afx_msg LRESULT OnFillDone(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    struct FillJob;
    static DWORD WINAPI FillThread(LPVOID job);
    void StopFill(DWORD limit);
    time_t PickerTime(const CDateTimeCtrl& time) const;

    std::shared_ptr<FillJob> m_job; // shared with the worker, which may outlive a timed-out stop
    HANDLE m_hThread = nullptr;
    CImageList m_images;
    CBrush m_brush;
    CFont m_font;
    HBITMAP m_hTitle = nullptr;
    CRect m_titleRect;
    BOOL m_bInit = FALSE;
};

class CPlayback_TypeCtrlWnd : public CWnd_Ap_RedrawBound {
public:
    enum { ModeNone = -1, ModeTime = 0, ModeIntelli = 1, ModeDivide = 2, ModePos = 3, ModeAlarmLog = 4 };
    CPlayback_TypeCtrlWnd();
    ~CPlayback_TypeCtrlWnd() override;
    BOOL Create(CWnd* page, const RECT& rect, UINT id);

    int Mode() const { return m_nMode; }
    // The page left a mode by itself (the intelligent search closed): no mode is selected.
    void ClearMode() { m_nMode = ModeNone; }
    // An alarm's playback takes the page: the open side panel closes and no mode stays chosen, so
    // that showing the page again opens no time search over the alarm's pictures.
    void CloseSidePanels();
    // Another user logged in: the side panels close, and the alarm-log and POS search results of the
    // last user go.
    void ForgetResults();
    CDlgLogPlay& LogPanel() { return m_logPlay; }
    CWnd* PosPanel() { return m_pPos; }
    CButtonST& Button(UINT id);
    // The page enables backup, intelligent and segmented search once a search filled its windows.
    void EnableSearchButtons(BOOL enable);
    // The button commands (also reached by clicks).
    void OnButton(UINT id);
    // The program's folder, ending in a backslash, formed once from the program's own file.
    const CString& ProgramFolder();
    // The clip player: a clip chosen in the file dialog plays in the page's windows.
    void PlayChosenClip();
    // The width a drag of the right edge gives: 220..400; false when the page is not told.
    static bool ClampWidth(int* width);

    // The alarm text of the playback page: read at each search, shown as the play time passes.
    int ReadAlarmLog(const LONG cameras[16], time_t start, time_t end);
    void AlarmTextTick(time_t now, bool playing);
    void ClearAlarmText();
    const CString& BoardText() const;
    alarmlog::CPbAlarmText& AlarmText() { return m_alarmText; }

    void OnDraw(CDC* dc) override;

protected:
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnDestroy();
    afx_msg void OnSizing(UINT side, LPRECT rect);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void Layout();
    void PlacePanel(CWnd* panel, CRect r);
    void ClearBoard();
    void ClosePanel(CWnd* panel);
    static void HidePanel(CWnd* panel);
    CWnd* CurrentPanel();
    bool SearchValid();

    CWnd* m_pIntelli = nullptr;
    CWnd* m_pDivide = nullptr;
    CWnd* m_pPos = nullptr;
    CDlgLogPlay m_logPlay;
    std::unique_ptr<CDLgPBScreen> m_pBoard;
    CButtonST m_buttons[8];
    CFont m_font;
    CBrush m_back, m_band;
    int m_nMode = ModeNone;
    CString m_strProgramFolder;
    alarmlog::CPbAlarmText m_alarmText;
};

// The mode panel as the playback page's host makes it (PbPageHost::createModePanel).
CWnd* CreatePlaybackModePanel(CWnd* page, const RECT& rect, UINT id);
