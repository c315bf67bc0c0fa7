// The weekly time-plan editor: 7 day rows of 48 half-hour cells on which segments are drawn, moved,
// stretched, selected and deleted with the mouse; at most 8 segments per day, each with a paint type
// that selects its colour. The owner exchanges the plan as a block of 7 x 8 segment records.
//
// End times: a segment's end is the last minute it covers, as the engine's record plan reads it
// (recording while start < now <= end hour:end minute:59). A segment drawn from 08:30 to 10:00 is
// written as 08:30-09:59, one ending at 15:30 as ...-15:29 and one reaching midnight as ...-23:59.
// Loading takes the end's edge as the half hour at or before the minute after it, so a block written
// by the grid loads back to the same cells (and an older end of 10:00 still ends at 10:00).
#pragma once

#include "platform/mfc/mfc.h"

#include <cstddef>

struct SCHEDULE_SEGMENT {
    BYTE StartHour;
    BYTE StartMin;
    BYTE EndHour;
    BYTE EndMin;
    LONG RecType; // paint type; 0 = the slot is free
};
static_assert(sizeof(SCHEDULE_SEGMENT) == 8 && offsetof(SCHEDULE_SEGMENT, RecType) == 4);

// kind 0: the label of `day` was clicked (slot 0); kind 1: that segment was selected or just drawn.
typedef void (*ScheduleNotifyProc)(int kind, int day, int slot);

enum : UINT {
    IDC_SCHED_RESIZE = 288,
    IDC_SCHED_GRAB = 289,
    IDC_SCHED_HAND = 290,
    IDS_SCHED_TITLE_RECORD = 1396,
    IDS_SCHED_TITLE_ARMING = 1397,
    IDS_SCHED_SUNDAY = 1030, // .. 1036 Saturday
};

class CScheduleTableCtrl : public CStatic {
public:
    enum { kDays = 7, kSlots = 8, kCells = 48 };
    enum DragMode { DRAG_NONE = -1, DRAG_MOVE = 1, DRAG_LEFT = 2, DRAG_RIGHT = 3, DRAG_ONE_CELL = 4 };

    CScheduleTableCtrl();
    ~CScheduleTableCtrl() override;

    // Loads a 7 x 8 block (day-major); the block itself is left as it is. FALSE for null.
    BOOL SetSchedule(const SCHEDULE_SEGMENT* block);
    void GetSchedule(SCHEDULE_SEGMENT* block) const;
    void SetSegment(int day, int slot, const SCHEDULE_SEGMENT* segment);
    void SetSegmentType(int day, int slot, int type);
    void ClearAll();
    void DeleteSelSeg();
    BOOL SelectSegment(int day, int slot);
    BOOL FindSelection(int* day, int* slot) const;
    int CountSegments(int day) const;
    BOOL SetPaintMode(int mode);
    void SetPaintType(int type) { m_nPaintType = type; }
    void SetBkColor(COLORREF colour) { m_crBk = colour; }
    // The text over the grid; without one the grid names what the paint mode draws.
    void SetTitle(LPCSTR text);
    const CString& GetTitle() const { return m_strTitle; }
    BOOL SetNotifyCallback(ScheduleNotifyProc proc);

    // Read-only views for owners and tests.
    CRect SegmentRect(int day, int slot) const { return m_rcSeg[day][slot]; }
    CRect CellRect(int day, int cell) const { return m_rcCell[day][cell]; }
    CRect NewSegmentRect() const { return m_rcNew; }
    int SegmentType(int day, int slot) const { return m_nType[day][slot]; }
    int DragModeNow() const { return m_nDragMode; }
    int CellWidth() const { return m_nCellW; }

protected:
    void PreSubclassWindow() override;
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    DECLARE_MESSAGE_MAP()

private:
    int GridLeft() const { return m_rcClient.left + m_nLabelW; }
    int GridRight() const { return m_rcClient.right; }
    int RowTop(int day) const { return m_rcClient.top + m_nTitleH + day * m_nRowH; }
    int BarTop(int day) const { return RowTop(day) + (m_nRowH - m_nBarH) / 2; }
    // Limits of a segment of `day` spanning [left, right): the nearest right edge of another segment
    // at or before `left`, and the nearest left edge at or after `right`.
    int LeftLimit(int day, int left, const RECT* self) const;
    int RightLimit(int day, int right, const RECT* self) const;
    const RECT* CellAt(int day, int x) const;
    int SnapLeft(int day, int x) const;
    int SnapRight(int day, int x) const;
    void DragTo(int x);
    void DrawTo(int x);
    void Commit();
    void Notify(int kind, int day, int slot) const;

    int m_nCellW = 0;
    int m_nLabelW = 0;
    int m_nRowH = 0;
    int m_nTitleH = 0;
    CRect m_rcSeg[kDays][kSlots];
    int m_nType[kDays][kSlots];
    BYTE m_bySel[kDays][kSlots] = {};
    CRect* m_pDragRect = nullptr;
    int m_nDragMode = DRAG_NONE;
    CRect m_rcNew;
    CRect m_rcCell[kDays][kCells];
    int m_nDrawDay = -1;
    CPoint m_ptAnchor;
    CRect m_rcSaved;
    HCURSOR m_hHand = nullptr;
    HCURSOR m_hGrab = nullptr;
    HCURSOR m_hResize = nullptr;
    CPen m_penHour;
    CPen m_penGrid;
    CPen m_penSel;
    int m_nDragDay = -1;
    int m_nDragSlot = -1;
    COLORREF m_crType[4][2];
    ScheduleNotifyProc m_pfnNotify = nullptr;
    CFont m_fontTitle;
    CRect m_rcClient;
    int m_nBarH = 0;
    COLORREF m_crBk = RGB(192, 192, 192);
    int m_nPaintType = 0;
    int m_nPaintMode = 0;
    CString m_strTitle;
};
