// The record search dialog: the operator picks a span of at most three days, the record types and
// the cameras; a month calendar marks the days that hold recordings, the record display shows the
// selected day's segments per camera, and a click on a segment previews that moment. Confirming
// hands the search record to the playback page.
#pragma once

#include "playback/widgets/recordlist.h"
#include "ui/monthcal.h"
#include "ui/skinscroll.h"

#include <atomic>
#include <mutex>

enum : UINT {
    IDD_SEARCH_RECORD = 723,
    WM_SEARCH_PLAY = 0x4E6,                    // sent to the page: play the search record
    WM_SEARCH_ALARM_LOG = 0x6BC,               // posted to the page after WM_SEARCH_PLAY
    WM_SEARCH_STOP_ALL = 0x530,                // posted to the page: nothing selected, stop playback
    WM_SEARCH_PREVIEW_FAILED = WM_APP + 0x136, // the preview's reader thread to the dialog
    IDC_SEARCH_START_DATE = 1399,
    IDC_SEARCH_START_TIME = 1405,
    IDC_SEARCH_END_DATE = 1400,
    IDC_SEARCH_END_TIME = 1406,
    IDC_SEARCH_SCHEDULE = 1008, // ..1011: schedule, motion, manual, alarm
    IDC_SEARCH_ALARM = 1011,
    IDC_SEARCH_ALL = 1474,
    IDC_SEARCH_NONE = 1475,
    IDC_SEARCH_PICTURE = 1617,
    IDC_SEARCH_FRAME = 1574,
    IDC_SEARCH_CALENDAR = 12304,
    IDC_SEARCH_DISPLAY = 12320,
    IDB_SEARCH_IDLE_PICTURE = 1252,
};

inline constexpr LONG kSearchMaxSpan = 259200; // three days

struct SearchChannelItem {
    DWORD selected = 0;
    DWORD cameraId = 0;
};
struct RecordSearchInfo {
    PbTime start = 0;
    PbTime end = 0;
    DWORD recordTypes = 0xF0;
    SearchChannelItem channels[kRecordListRows];
};
static_assert(sizeof(RecordSearchInfo) == 12 + 8 * kRecordListRows);

// The string that refuses a span (5311 end not after start, 5312 longer than three days), or 0.
UINT CheckSearchSpan(PbTime start, PbTime end);
// The local midnight after a day's midnight, also across the end of daylight saving.
PbTime NextMidnight(PbTime midnight);
// Whether the store holds video on each of the 42 days from `first` on; FALSE without an open store.
BOOL ReadDayMarks(CDiskClass* store, PbTime first, BOOL marks[kCalendarCells]);

// The record display: the title strip on top, the record list and a skinned vertical scroll bar.
class CShowRecordWnd : public CWnd {
    DECLARE_DYNAMIC(CShowRecordWnd)
public:
    CShowRecordWnd();
    ~CShowRecordWnd() override;
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    int RefreshRecords();

    CRecordListWnd m_list;
    CRecordListTitle m_title;
    CSkinnedScrollBar m_scroll;

protected:
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg LRESULT OnRows(WPARAM, LPARAM);
    afx_msg LRESULT OnOrigin(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    CBrush m_brush;
    HBITMAP m_hScrollSkin = nullptr;
};

class CDlgSearchRecord : public CDialog {
public:
    CDlgSearchRecord();
    ~CDlgSearchRecord() override;
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_SEARCH_RECORD, parent); }

    // Reset as when shown: today from midnight to now, every row checked.
    void Reset();
    void MarkDays();
    void ShowSelectedDay();
    void ApplySpan();
    DWORD RecomputeMask();
    // The OK button: validates, fills the search record and hands it over.
    void Confirm();
    void SetSpan(PbTime start, PbTime end);
    void StopPreview();

    RecordSearchInfo m_info;
    DWORD m_nMask = 0xFF;
    PbTime m_tStart = 0;
    PbTime m_tEnd = 0;
    std::atomic<LONG> m_bSearchValid{0};
    CMonthCalendar_OrbisVersion m_calendar;
    CShowRecordWnd m_display;
    CDateTimeCtrl m_pickers[4]; // start date, start time, end date, end time

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override { Confirm(); }
    void OnCancel() override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnTypeBox(UINT id);
    afx_msg void OnSelectAll();
    afx_msg void OnSelectNone();
    afx_msg void OnPickerChanged(NMHDR* nm, LRESULT* result);
    afx_msg LRESULT OnCalendar(WPARAM, LPARAM);
    afx_msg LRESULT OnSpanStart(WPARAM, LPARAM);
    afx_msg LRESULT OnSpanEnd(WPARAM, LPARAM);
    afx_msg LRESULT OnPressed(WPARAM, LPARAM);
    afx_msg LRESULT OnChosen(WPARAM, LPARAM);
    afx_msg LRESULT OnChecked(WPARAM, LPARAM) { return 0; }
    afx_msg LRESULT OnPreviewFailed(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    PbTime PickerTime(int datePicker, int timePicker) const;
    void SetPickers(int datePicker, int timePicker, PbTime t);
    void StartPreview(int camera, PbTime at);
    void StopPlayer();
    static void CALLBACK PreviewData(LONG slot, LONG kind, const BYTE* buffer, LONG length, LONG user);

    // Preview of a clicked moment: a player port, a read slot and its span, all -1 when idle.
    std::mutex m_previewLock;
    LONG m_nPort = -1;
    LONG m_nSlot = -1;
    LONG m_nSpan = -1;
    std::atomic<LONG> m_bPlaying{0};
    std::atomic<LONG> m_bStreamOpen{0};
    HBITMAP m_frames[8] = {};
    HBITMAP m_hIdlePicture = nullptr;
    CBrush m_frameBrush, m_bandBrush;
};

// Previews look up their dialog by a small number rather than by a pointer in a 32-bit value.
CDlgSearchRecord* SearchDialogOf(LONG user);
