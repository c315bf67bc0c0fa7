// The time bar under the playback windows: one row per window with the camera's name and its
// recorded sections as coloured bars over a time axis, the current time on the centre line, and
// dragging, clicking and A-B marks. CPlayBarTimeCtrl_Base keeps the data, the time-to-pixel mapping
// and the interaction; CPlayBarTimeCtrl_ForOrbis draws it.
#pragma once

#include "playback/widgets/host.h"
#include "ui/small.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

// Messages of the time bar to its parent (and 0x520/0x521 it takes from the control panel).
enum : UINT {
    WM_PLAYBAR_SET_REPEAT_A = 0x520,
    WM_PLAYBAR_SET_REPEAT_B = 0x521, // also sent to the page: wParam A time, lParam B time
    WM_PLAYBAR_ROW_CLICKED = 0x531,  // sent: lParam the row id
    WM_PLAYBAR_DRAG_BEGIN = 0x591,   // posted
    WM_PLAYBAR_DRAG_END = 0x592,     // sent, before the drag's WM_PLAYBAR_SEEK
    WM_PLAYBAR_SEEK = 0x593,         // posted: wParam the user value, lParam the chosen time
};

inline constexpr int kPlayBarMinZoom = 5;
inline constexpr int kPlayBarMaxZoom = 12;
inline constexpr int kPlayBarRowPitch = 20;
// Least room in pixels between two tick labels.
inline constexpr int kPlayBarLabelGap = 4;

struct PlayBarRow {
    LONG m_nRowId = -1; // the playback page uses the window index
    char m_szName[42] = {};
    LONG m_nReserved1 = -1;
    LONG m_nReserved2 = -1;
    char m_szReserved1[32] = {};
    char m_szReserved2[32] = {};
    LONG m_nDeviceIndex = -1; // the camera's device slot
    LONG m_nReserved3 = 0;
};

struct PlayBarSection {
    LONG m_nRowId = -1;
    PbTime m_tStart = 0;
    PbTime m_tEnd = 0;
    LONG m_nRecordType = -1; // 1 schedule, 2 motion, 4 manual, 8 alarm
    PlayBarSection* m_pNext = nullptr;
};
void FreePlayBarSections(PlayBarSection* list);

// A row as the table keeps it: the row and its own section list.
struct PlayBarEntry {
    PlayBarRow m_row;
    PlayBarSection* m_pSections = nullptr;
};

// A major tick of the scale: where it is drawn, its time and whether its label is drawn.
struct PlayBarTick {
    int x = 0;
    PbTime time = 0;
    bool label = false;
};

// The time-to-pixel mapping: the current time sits on the centre line and major ticks fall on
// multiples of the division length counted from local midnight. Pure; the window recomputes it when
// the time, the zoom, the range or the size changes.
struct PlayBarScale {
    PbTime cur = kPbNoTime;
    int zoom = 6;
    LONG divSeconds = 7200;
    int divPixels = 1;
    int labelWidth = 0;
    int headerHeight = 0;
    int clientRight = 0;
    int centre = 0;
    int leftEdge = 0;
    PbTime leftTime = kPbNoTime;
    int rightEdge = 0;
    PbTime rightTime = kPbNoTime;
    int firstTickX = 0;
    PbTime firstTickTime = kPbNoTime;

    // Seconds per division and divisions across the time area of a zoom level (5..12).
    static LONG DivisionSeconds(int zoom);
    static int Divisions(int zoom);
    // Division width from the client width; then the edges and the first tick from the time.
    void Layout(int clientWidth, int label, int header);
    void Update();
    BOOL PixelToTime(int x, PbTime* time) const;
    // The pixels a section covers, cut at the edges of the time area; FALSE when it lies outside.
    BOOL SectionToPixels(PbTime start, PbTime end, int* x0, int* x1) const;
    // Seconds worth |dx| pixels, rounded.
    LONG PixelsToSeconds(int dx) const;
    // Every how many ticks a label `labelWidth` pixels wide fits with kPlayBarLabelGap to spare:
    // the fewest that span a round time (5, 10, 15, 20, 30 minutes, 1, 2, 3, 4, 6, 12 hours or
    // whole days), so that labels show round times.
    int LabelStep(int labelWidth) const;
    // The major ticks across the time area, from the leftmost one inside it. Labels go on every
    // LabelStep-th tick counted from local midnight of the current day, so they keep their places
    // while the time moves and never overlap.
    std::vector<PlayBarTick> Ticks(int labelWidth) const;
};

class CPlayBarTimeCtrl_Base : public CWnd_AP {
    DECLARE_DYNAMIC(CPlayBarTimeCtrl_Base)
public:
    CPlayBarTimeCtrl_Base();
    ~CPlayBarTimeCtrl_Base() override;

    virtual BOOL Create(const RECT& rect, CWnd* parent, UINT id, LPARAM userValue);

    BOOL SetZoomLevel(int level);
    int GetZoomLevel() const;
    PbTime GetCurTime() const;
    // Refused (FALSE) before the earliest time or while the operator drags the scale. Any thread.
    BOOL SetCurTime(PbTime time);
    // Limits that dragging and clicking respect; the current time goes to the middle. Refused when
    // the end is not after the start or the start is before the earliest time.
    BOOL SetTimeRange(PbTime start, PbTime end);
    void GetTimeRange(PbTime* start, PbTime* end) const;

    BOOL SetRow(const PlayBarRow& row);
    void SetSections(const PlayBarSection* list, LONG rowId);
    void ClearSections(LONG rowId);
    void RemoveRow(LONG rowId); // negative: every row
    // A copy of row `index` with a fresh copy of its sections, which the caller frees.
    BOOL PlayBar_GetElementbyIndex(int index, PlayBarEntry* out);
    BOOL HasRow(LONG rowId);
    int GetRowCount();
    BOOL SetTypeColor(int recordType, COLORREF colour);
    BOOL GetTypeColor(int recordType, COLORREF* colour) const;
    int UpdateDeviceName(int device);
    int GetDeviceRow(int device, LONG* rowId);
    BOOL PixelToTime(int x, PbTime* time) const;
    void MoveTime(int dx, BOOL notify);
    PlayBarScale Scale() const;
    BOOL IsDragging() const { return m_bDragging; }
    BOOL IsRepeatMarkSet(int mark) const { return mark == 0 ? m_bMarkA : m_bMarkB; }
    PbTime RepeatMarkTime(int mark) const { return mark == 0 ? m_tMarkA : m_tMarkB; }

    int m_nContentHeight = 0; // the owner sets it at every resize; drawing raises it
    int m_nScrollOffset = 0;  // vertical offset of the rows

protected:
    virtual BOOL CreateGdiObjects() { return TRUE; }
    virtual void SetDivisionSeconds();
    virtual void CalcDivisionWidth();
    virtual void CalcLayout();
    virtual void UpdateMapping();
    void RunLayout();
    void _AddSection(const PlayBarSection* list, LONG rowId);
    int FindRow(LONG rowId) const; // last to first; -1 when absent
    int RowIndexAt(CPoint p) const;
    LONG RowIdAt(CPoint p) const;

    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnMouseLeave();
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
    afx_msg LRESULT OnSetRepeatA(WPARAM, LPARAM);
    afx_msg LRESULT OnSetRepeatB(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    mutable std::mutex m_rowLock; // the row table and the section lists
    std::vector<PlayBarEntry> m_rows;
    std::map<WORD, COLORREF> m_typeColors;
    mutable std::mutex m_scaleLock; // the mapping: SetCurTime also comes from worker threads
    PlayBarScale m_scale;
    PbTime m_tRangeStart = kPbNoTime;
    PbTime m_tRangeEnd = kPbLatestTime;
    int m_nHoverX = 0;
    PbTime m_tHover = 0;
    CPoint m_mouse;
    BOOL m_bButtonDown = FALSE;
    std::atomic<BOOL> m_bDragging{FALSE};
    CPoint m_press;
    BOOL m_bTracking = FALSE;
    LPARAM m_userValue = 0;
    BOOL m_bMarkA = FALSE, m_bMarkB = FALSE;
    int m_nMarkAX = 0, m_nMarkBX = 0;
    PbTime m_tMarkA = kPbNoTime, m_tMarkB = kPbNoTime;
    CToolTipCtrl m_tip;
    CFont m_headerFont, m_rowFont, m_markFont;
};

class CPlayBarTimeCtrl_ForOrbis : public CPlayBarTimeCtrl_Base {
    DECLARE_DYNAMIC(CPlayBarTimeCtrl_ForOrbis)
public:
    CPlayBarTimeCtrl_ForOrbis();
    ~CPlayBarTimeCtrl_ForOrbis() override;

    void OnDraw(CDC* dc) override;
    int SelectRow(LONG rowId);
    LONG GetSelectedRow() const { return m_nSelectedRow; }
    void ScrollToRow(LONG rowId);
    void ClearRepeatMarks();

protected:
    BOOL CreateGdiObjects() override;
    void DrawPicture(CDC* dc, const CRect& r, const PlayBarScale& s);

    CPen m_pens[5];
    CBrush m_brush;
    LONG m_nSelectedRow = 0;
};

// Record-type colours of the time bar, the legend and the record list.
inline constexpr COLORREF kRecordTypeColors[4] = {RGB(108, 177, 255), RGB(255, 215, 45), RGB(45, 255, 44),
                                                  RGB(254, 4, 6)};
// The colour of a record type (1, 2, 4, 8); FALSE for any other.
BOOL RecordTypeColor(int recordType, COLORREF* colour);
