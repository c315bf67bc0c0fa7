// The windows of the intelligent search and of segmented playback: the search window with the
// picture and its regions (CDlgIntelliPlay), the settings panel (CDLgIntelliSet), the control bar
// under the picture (CDlgIntelliReelctl), the result window with the camera's time bar
// (CIntelliShowRecordWnd) and the segmented playback panel (CDlgDivedePlay). They find one another
// and the playback page through SmartHost(), which the program fills when it builds its playback
// page; what the page does for their messages is in the SmartPage* functions below.
#pragma once

#include "playback/widgets/playbar.h"
#include "playback/widgets/recordlist.h"
#include "playback/smart/intelli_search.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"
#include "ui/monthcal.h"
#include "ui/staticslider.h"

#include <atomic>
#include <mutex>

class CStreamMag;

enum : UINT {
    IDD_INTELLI_PLAY = 668,
    IDD_INTELLI_SET = 670,
    IDD_INTELLI_REELCTL = 675,
    IDD_DIVIDE_PLAY = 1020,

    WM_INTELLI_HIT = 0x4CF,       // to the page: (SMARTSNAP*, 0); the page frees the record
    WM_INTELLI_END = 0x4D0,       // the search window to itself: the range was searched
    WM_INTELLI_FIT = 0x4D1,       // to the search window's parent: (width, height) of the picture
    WM_INTELLI_STOP = 0x4D2,      // the search window to itself: stop
    WM_INTELLI_HIT_SHOWN = 0x4D3, // the search window to itself: the hit's picture is shown
    WM_INTELLI_CLOSE = 0x4DC,     // to the page: leave the intelligent search
    WM_INTELLI_STOP_SEARCH = 0x4DE,
    WM_INTELLI_ADD_REGION = 0x4DF,
    WM_INTELLI_DEL_REGION = 0x4E0, // to the page: delete the selected region
    WM_INTELLI_REPLAY = 0x4E1,     // to the page: (hit time - 4 s, 0) replay from there
    WM_INTELLI_BAR_STOP = 0x4E3,   // to the page: the control bar stopped the replay
    WM_INTELLI_TIME = 0x50E,       // to the result window: (time, 0) the search's current time
    WM_DIVIDE_PLAY = 0x504,        // to the page: play the segments of the segmented panel
    WM_INTELLI_NOP = 0x4FA,

    IDC_INTELLI_CAMERA = 1069,
    IDC_INTELLI_SENSITIVITY = 1063,
    IDC_INTELLI_INTERVAL = 1205,
    IDC_INTELLI_INTERVAL_LABEL = 1421,
    IDC_INTELLI_CAMERA_LABEL = 1422,
    IDC_INTELLI_SENSITIVITY_LABEL = 1423,
    IDC_INTELLI_PAUSE_ON_HIT = 1461,
    IDC_INTELLI_RESULTS = 1376,
    IDC_INTELLI_ADD_REGION = 1408,
    IDC_INTELLI_DEL_REGION = 1409,
    IDC_INTELLI_START = 1403,
    IDC_INTELLI_STOP = 1404,
    IDC_INTELLI_CALENDAR = 30030,
    IDC_INTELLI_PLAY_PAUSE = 1414,
    IDC_INTELLI_LEVEL_DOWN = 30012,
    IDC_INTELLI_LEVEL_UP = 30013,
    IDC_INTELLI_TIMEBAR = 30014,
    IDC_INTELLI_LIST_TITLE = 30004,
    IDC_INTELLI_LIST = 30003,
    IDC_INTELLI_START_DATE = 1399, // the settings panel's hidden pickers of the search span
    IDC_INTELLI_START_TIME = 1405,
    IDC_INTELLI_END_DATE = 1400,
    IDC_INTELLI_END_TIME = 1406,

    IDC_DIVIDE_CAMERA = 1622,
    IDC_DIVIDE_START_DATE = 1399,
    IDC_DIVIDE_START_TIME = 1405,
    IDC_DIVIDE_END_DATE = 1400,
    IDC_DIVIDE_END_TIME = 1406,
    IDC_DIVIDE_COUNT = 1648,
    IDC_DIVIDE_START_LABEL = 1135,
    IDC_DIVIDE_END_LABEL = 1134,
    IDC_DIVIDE_PLAY = 1650,
    IDC_DIVIDE_LIST = 1376,
};

class CDlgIntelliPlay;
class CDLgIntelliSet;
class CDlgIntelliReelctl;
class CIntelliShowRecordWnd;
class CDlgDivedePlay;

struct SmartWindowsHost {
    CDlgIntelliPlay* m_pPlay = nullptr;
    CDLgIntelliSet* m_pSet = nullptr;
    CDlgIntelliReelctl* m_pBar = nullptr;
    CIntelliShowRecordWnd* m_pResult = nullptr;
    CStreamMag* m_pReader = nullptr; // null: g_StreamMag
    // The cameras open in playback windows (the playback manager's device mask); null: none.
    ULONGLONG (*m_pfnOpenCameras)() = nullptr;
    // The page's current record-search range; null leaves both 0.
    void (*m_pfnSearchRange)(time_t* start, time_t* end) = nullptr;
    // The segmented panel was closed: the page forgets its current window, stops its windows and
    // plays its record-search selection again. Null: the panel sends 0x530 and posts 0x4E6 itself.
    void (*m_pfnDivideClosed)() = nullptr;
};
SmartWindowsHost& SmartHost();

// What the playback page does for the messages of these windows (it routes them here):
// WM_INTELLI_HIT: adds the hit to the settings panel's list and frees it.
void SmartPageOnHit(SMARTSNAP* hit);
// WM_INTELLI_REPLAY: replays the selected camera from that time to the search range's end.
void SmartPageReplayFrom(time_t t);
// WM_INTELLI_CLOSE, WM_INTELLI_BAR_STOP and the page's own stops: the search window stops.
void SmartPageStopSearch();
// WM_INTELLI_DEL_REGION.
void SmartPageDeleteRegion();
// The page's devices changed: the camera boxes are filled again.
void SmartPageDevicesChanged();
// After a record search: the range goes to the result window and the settings are refreshed.
void SmartPageRecordSearch(time_t start, time_t end);
// WM_RECLIST_SPAN_START and WM_RECLIST_SPAN_END from the result window's record list after a drag:
// the span, cut to the search range, becomes the settings' start, then their end, whose handling
// also shows the span's first picture. Refused (the list shows the settings' span again) when no
// camera is chosen, the panel is not idle, or nothing of the span lies inside the search range; the
// end's refusal of a span outside the range tells the operator so.
void SmartPageSpanStart();
void SmartPageSpanEnd();

// A date picker and a time picker both set to t.
void SetPickerPair(CDateTimeCtrl& date, CDateTimeCtrl& time, time_t t);

// The cameras a panel lists: open in playback windows, used and played back by the user, in slot
// order.
std::vector<int> PlayableCameras(ULONGLONG openMask);

// The search window: the first picture or the video, and the regions drawn on it.
class CDlgIntelliPlay : public CDialog, private IIntelliSink {
public:
    explicit CDlgIntelliPlay(CWnd* parent = nullptr);
    ~CDlgIntelliPlay() override;
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_INTELLI_PLAY, parent); }

    BOOL StartPlay(int camera, int channel, time_t start, time_t end);
    BOOL PreviewFirstPicture(int camera, int channel, time_t start, time_t end);
    BOOL StopPlay();
    void SetDisplayOnly(BYTE flag) { m_search.SetDisplayOnly(flag != 0); }
    BOOL Pause(int pause) { return m_search.Pause(pause != 0); }
    time_t GetPlayTime() { return m_search.GetPlayTime(); }
    void DeleteRegion();
    void ClearRegions();
    void SetSettings(const smart::IntelliSettings& s) { m_search.SetSettings(s); }
    int RegionCount() const { return int(m_search.Regions().count); }
    BOOL StreamOpened() const { return m_search.StreamOpened(); }
    CIntelliSearch& Search() { return m_search; }
    // Adds a region from a rubber band in client pixels, as a drag does (false when refused).
    BOOL AddRegionFromRect(const CRect& band);

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg LRESULT OnSearchEnd(WPARAM, LPARAM);
    afx_msg LRESULT OnStopRequest(WPARAM, LPARAM);
    afx_msg LRESULT OnHitShown(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    // IIntelliSink: from the player's and the reader's threads, posted on.
    void OnPictureSize(int width, int height) override;
    void OnHit(SMARTSNAP* hit) override;
    void OnPlayTime(time_t t) override;
    void OnSearchEnd() override;
    void OnStopRequest() override;
    void OnHitShown() override;
    void OnResumeTime(time_t t) override;
    void OnFrame(const BYTE* yv12, int width, int height) override;
    static void CALLBACK DrawRegions(INT view, HDC dc, INT user);
    void UpdatePanelButtons();
    CRect RegionRect(const MOTION_REGION& r, int width, int height) const;

    CIntelliSearch m_search;
    std::atomic<HWND> m_hSelf{nullptr};
    CBrush m_brush;
    CPen m_green, m_red, m_blue;
    CPictureFile m_firstPicture;
    std::mutex m_viewLock;  // the view's surface: the decoding thread shows, the UI thread releases
    void* m_view = nullptr; // Pintura view of the video during a search
    int m_viewWidth = 0, m_viewHeight = 0;
    UINT_PTR m_timer = 0;
    BOOL m_bDrawing = FALSE;
    CPoint m_dragStart;
    CRect m_band, m_lastRect;
    int m_selected = -1;
    CSize m_addClient; // client size when the last region was added
};

// The control bar under the search window: play or pause, and stop.
class CDlgIntelliReelctl : public CDialog {
public:
    enum { Idle = 0, Searching = 1, PausedAtHit = 3, Replaying = 5, ReplayPaused = 6 };
    CDlgIntelliReelctl() = default;
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_INTELLI_REELCTL, parent); }
    void SetState(int state, BOOL fromList = FALSE);
    int State() const { return m_state; }
    void SetResumeTime(time_t t) { m_resume = t; }
    time_t ResumeTime() const { return m_resume; }
    void DisableButtons();

    CButtonST m_btnPlay, m_btnStop;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc) { return TRUE; }
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPlayPause();
    afx_msg void OnStop();
    DECLARE_MESSAGE_MAP()

    int m_state = Idle;
    BOOL m_bFromList = FALSE;
    std::atomic<time_t> m_resume{0}; // written by the search's decoding thread
    BOOL m_bInit = FALSE;
};

// The settings panel in the page's mode panel.
class CDLgIntelliSet : public CDlgUI {
public:
    enum { Idle = 0, Searching = 1, Replaying = 5 };
    CDLgIntelliSet();
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_INTELLI_SET, parent); }

    void SetState(int state, BOOL fromList = FALSE);
    int State() const { return m_state; }
    void AddResult(LPCSTR path, time_t t);
    void FillCameraCombo();
    int Refresh();
    void PreviewFirstPicture();
    void OnCameraChanged();
    BOOL ApplySettings();
    void StartSearch();
    const smart::IntelliSettings& Settings() const { return m_settings; }
    // The search span's start or end, shown on its pickers.
    void SetSearchStart(time_t t);
    void SetSearchEnd(time_t t);
    int ResultCount() { return m_list.GetItemCount(); }
    void MarkCalendar();

    CComboBox m_camera;
    CDateTimeCtrl m_pickers[4]; // hidden: start date, start time, end date, end time
    CStaticSlider m_sensitivity, m_interval;
    CButtonST m_btnAdd, m_btnDelete, m_btnStart, m_btnStop;
    CListCtrlEx m_list;
    CMonthCalendar m_calendar;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnClose();
    afx_msg void OnCameraSelChange();
    afx_msg void OnStartSearch() { StartSearch(); }
    afx_msg void OnStopSearch();
    afx_msg void OnAddRegion();
    afx_msg void OnDeleteRegion();
    afx_msg void OnPauseOnHit();
    afx_msg void OnResultDblClk(NMHDR* nm, LRESULT* result);
    afx_msg LRESULT OnCalendarChanged(WPARAM, LPARAM);
    afx_msg LRESULT OnSliderMoved(WPARAM id, LPARAM);
    DECLARE_MESSAGE_MAP()

    void ShowSpan();

    smart::IntelliSettings m_settings;
    int m_state = Idle;
    CBrush m_brush;
    CFont m_font;
    HBITMAP m_hTitle = nullptr;
    CRect m_titleRect;
    BOOL m_bInit = FALSE;
};

// The result window in place of the page's time bar: the chosen camera's day in a record list, where
// a drag chooses the span to search, over its pieces on a time bar that follows the search.
class CIntelliShowRecordWnd : public CWnd {
public:
    CIntelliShowRecordWnd();
    ~CIntelliShowRecordWnd() override;
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    void SetRange(time_t start, time_t end);
    void LoadCamera(int camera);
    time_t RangeStart() const { return m_start; }
    time_t RangeEnd() const { return m_end; }
    int SectionCount();
    // The record list ignores clicks while blocked (a search or a replay runs).
    void BlockList(BOOL block) { m_list.SetInputOff(block); }
    // The span the list chose, cut to the range; FALSE when none is chosen or nothing of it is left.
    BOOL ChosenSpan(time_t* start, time_t* end) const;
    // The list shades [start, end] on the camera's row.
    void ShowSpan(time_t start, time_t end);

    CRecordListTitle m_title;
    CRecordListWnd m_list;
    CPlayBarTimeCtrl_ForOrbis m_timeBar;
    CButtonPlayback m_btnLevelDown, m_btnLevelUp;

protected:
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnTime(WPARAM t, LPARAM);
    afx_msg LRESULT OnDragBegin(WPARAM, LPARAM);
    afx_msg LRESULT OnDragEnd(WPARAM, LPARAM);
    afx_msg LRESULT OnPreview(WPARAM, LPARAM t);
    afx_msg LRESULT OnButton(WPARAM id, LPARAM);
    afx_msg LRESULT OnNothing(WPARAM, LPARAM) { return 0; }
    afx_msg LRESULT OnPreviewNow(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void FillList(bool keepSpan);
    void PreviewStep();
    static DWORD WINAPI PreviewWorker(LPVOID self);
    void StopWorker();

    time_t m_start = 424800000, m_end = 424800000;
    int m_camera = -1;
    int m_rowHeight = 0;
    std::atomic<time_t> m_pending{0};
    std::atomic<bool> m_previewPosted{false};
    HANDLE m_stop = nullptr;
    HANDLE m_worker = nullptr;
};

// The segmented playback panel.
class CDlgDivedePlay : public CDlgUI {
public:
    CDlgDivedePlay();
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_DIVIDE_PLAY, parent); }

    int FillDeviceCombo();
    BOOL ClampToRecords(time_t* start, time_t* end);
    void SetTimeRange(time_t start, time_t end);
    // Cuts the pickers' range into the chosen number of segments and lists them; FALSE (with the
    // message) when the end is not after the start.
    BOOL DivideRange();
    // The segments of the last DivideRange, for the page.
    const std::vector<smart::Piece>& Segments() const { return m_segments; }

    int m_nCamera = -1;
    int m_nSegments = 4;
    time_t m_tStart = 424800000, m_tEnd = 424800000;

    CComboBox m_camera, m_count;
    CDateTimeCtrl m_pickers[4]; // start date, start time, end date, end time
    CButtonST m_btnPlay;
    CListCtrlEx m_list;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnPlay();
    afx_msg void OnCameraSelChange();
    afx_msg void OnPickerChanged(NMHDR* nm, LRESULT* result);
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()

    time_t PickerTime(int date, int time) const;
    void SetPickers(int date, int time, time_t t);

    std::vector<smart::Piece> m_segments;
    time_t m_dayStart = 424800000, m_dayEnd = 424800000;
    CString m_title;
    HBITMAP m_hTitle = nullptr;
    CRect m_titleRect;
    CFont m_font;
    CBrush m_brush;
    BOOL m_bInit = FALSE;
};
