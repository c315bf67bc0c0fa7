// The record list of one day: one row per camera with its recorded segments as coloured bars across
// the day under a title strip with the hour scale. The operator ticks cameras, drags a time span over
// a block of rows, or clicks a camera and a moment; the owner reads the choice back.
#pragma once

#include "playback/widgets/host.h"

enum : UINT {
    WM_RECLIST_ORIGIN = 0x4FA,     // title -> parent: wParam origin, lParam quarter width
    WM_RECLIST_ROWS = 0x4E7,       // list -> parent: wParam content height, lParam client height
    WM_RECLIST_SPAN_START = 0x4EA, // list -> parent's parent, after a drag
    WM_RECLIST_SPAN_END = 0x4EB,   // list -> parent's parent, after a drag
    WM_RECLIST_CHECKED = 0x4EC,    // list -> parent's parent: the checked rows changed
    WM_RECLIST_CHOSEN = 0x52D,     // list -> parent's parent: wParam camera, lParam time
    WM_RECLIST_PRESSED = 0x52E,    // list -> parent's parent: a drag began
    IDB_RECLIST_CHECKED = 877,
    IDB_RECLIST_UNCHECKED = 878,
};

inline constexpr int kRecordListRows = 64;
inline constexpr int kRecordListRowHeight = 24;

// Modes of the title and the list: choosing what to back up, or what to play back.
enum { RECLIST_MODE_BACKUP = 0, RECLIST_MODE_PLAYBACK = 2 };

struct RecordLink {
    PbTime m_tStart = 0;
    PbTime m_tEnd = 0;
    LONG m_nRecordType = 0;
    RecordLink* m_pNext = nullptr;
};
void FreeRecordLinks(RecordLink* list);

struct RecordListRow {
    LONG m_bInUse = 0;
    LONG m_nCameraId = 0;
    char m_szName[64] = {};
    RECT m_rect{};
    RecordLink* m_pSegments = nullptr;
};

// The hour scale of a title of width w: where the day starts and the pixels per quarter hour. The
// scale ends kRecordListScaleRight pixels before the title's right (over the display's scroll bar): a
// list that narrow maps its day onto the scale.
inline constexpr int kRecordListScaleRight = 19;
void RecordListScale(int width, int* origin, int* quarter);

// Which hours of the title's scale carry a label: every step-th, the step the least of 1, 2, 3, 4, 6,
// 12 that leaves labelWidth + 4 pixels between hours at `quarter` pixels a quarter hour (so labels never
// run into each other on a narrow strip).
int RecordListHourLabelStep(int quarter, int labelWidth);

class CRecordListTitle : public CWnd {
    DECLARE_DYNAMIC(CRecordListTitle)
public:
    CRecordListTitle();
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    void SetMode(int mode) { m_nMode = mode; }
    void SetTitle(LPCSTR text);
    int GetOrigin() const { return m_nOrigin; }
    int GetQuarterWidth() const { return m_nQuarter; }

protected:
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
    DECLARE_MESSAGE_MAP()

    CFont m_scaleFont, m_headingFont;
    CPen m_greyPen;
    CBrush m_blackBrush;
    int m_nOrigin = 50;
    int m_nQuarter = 5;
    int m_nMode = RECLIST_MODE_BACKUP;
    CString m_strTitle;
};

class CRecordListWnd : public CWnd {
    DECLARE_DYNAMIC(CRecordListWnd)
public:
    CRecordListWnd();
    ~CRecordListWnd() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    void SetMode(int mode) { m_nMode = mode; }
    int SetStore();
    int SetDayRange(PbTime start, PbTime end);
    int SetOrigin(int x) {
        m_nOrigin = x;
        return 0;
    }
    int AddRow(int cameraId, LPCSTR name);
    int ResetRows();
    int ReloadDay(DWORD typeMask);
    BOOL LoadRowSegments(int cameraId, DWORD typeMask, RecordLink** first);
    int SetSpanStart(PbTime t);
    int SetSpanEnd(PbTime t);
    BOOL GetRecordedSpan(PbTime* start, PbTime* end) const;
    int SetInputOff(BOOL off) {
        m_bInputOff = off;
        return 1;
    }
    int ShowMarker(PbTime t);
    int HideMarker();
    int TimeToX(PbTime t, int* x) const;
    int XToTime(int x, PbTime* t) const;

    // Read (and partly written) by the owners.
    int m_nContentHeight = 0;
    int m_nScrollOffset = 0;
    PbTime m_tSpanStart = 0;
    PbTime m_tSpanEnd = 0;
    LONG m_bChecked[kRecordListRows] = {};
    RecordListRow m_rows[kRecordListRows];
    int m_nRowCount = 0;
    BOOL m_bSpanChosen = FALSE;
    PbTime m_tChosen = kPbNoTime;
    int m_nChosenCamera = -1;
    int m_nFirstDragRow = -1;
    int m_nLastDragRow = -1;
    int m_nMode = RECLIST_MODE_BACKUP;
    CDiskClass* m_pStore = nullptr;
    BOOL m_bMarkerShown = FALSE;
    PbTime m_tMarker = 0;

protected:
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
    DECLARE_MESSAGE_MAP()

    void Draw(CDC* dc, int width, int height);
    int RowAt(int y, bool inclusive) const;
    void CheckBlock(int a, int b);
    void PostToOwner(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    int ClientWidth() const;

    int m_nOrigin = 50;
    CFont m_nameFont;
    CPen m_gridPen;
    CBrush m_backBrush, m_cellBrush;
    RECT m_labelRects[kRecordListRows]{};
    RECT m_boxRects[kRecordListRows]{};
    PbTime m_tDayStart = 0;
    PbTime m_tDayEnd = 0;
    LONGLONG m_firstRecord[kRecordListRows];
    LONGLONG m_lastRecord[kRecordListRows];
    BOOL m_bDragging = FALSE;
    int m_nDragStartX = 0;
    int m_nDragEndX = 0;
    int m_nMouseX = 0;
    BOOL m_bInputOff = FALSE;
    HBITMAP m_hChecked = nullptr;
    HBITMAP m_hUnchecked = nullptr;
    CToolTipCtrl m_tip;
};
