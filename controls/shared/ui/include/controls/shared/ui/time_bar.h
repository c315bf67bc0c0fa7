// The time bar window: a horizontal time axis whose centre line is the current time, a tick header
// with hour and minute labels, and rows that carry a name and coloured recorded sections. Dragging
// the axis or clicking a point on it moves the time; every move is reported through the callback
// (code 201) and every release of the left button by message 4524 to the parent. Times are seconds
// since 1970 (UTC), shown in local time.
#pragma once

#include "controls/shared/play_bar.h"

#include "platform/mfc/mfc.h"

#include <cstdint>
#include <map>
#include <vector>

namespace ctl {

// A window that routes painting (and background erasing) to one drawing operation.
class CWnd_AP : public CWnd {
protected:
    virtual void OnDraw(CDC* dc) {}
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};

struct PlayBarRowInfo {
    int id = -1;
    char name[32] = {};
};

constexpr UINT kTimeBarReleased = 4524;
constexpr int kTimeBarMoved = 201;

class CPlayBarTimeCtrl_Base : public CWnd_AP {
public:
    using TimeCallback = int (*)(int code, int time, void* owner);
    static constexpr std::int64_t kLowerLimit = 31507200;
    static constexpr std::int64_t kUpperLimit = 2145887999;

    CPlayBarTimeCtrl_Base();
    ~CPlayBarTimeCtrl_Base() override;

    virtual BOOL CreateBar(const RECT& rect, CWnd* parent, UINT id, int unused, TimeCallback callback,
                           void* owner);
    BOOL AddRow(const PlayBarRowInfo& row);
    void RemoveRow(int id);
    void SetSections(const std::vector<PlayBarSection>& sections, int row);
    void ClearSections(int row);
    BOOL SetTypeColor(int type, COLORREF colour);
    BOOL GetTypeColor(int type, COLORREF& colour) const;
    BOOL SetCurTime(std::int64_t t);
    std::int64_t GetCurTime() const { return m_cur; }
    BOOL SetScaleLevel(int level);
    int ScaleLevel() const { return m_level; }
    void SetCursorId(UINT id);
    void SetDragCursorId(UINT id);
    BOOL TimeSpanToPixels(std::int64_t a, std::int64_t b, int& x1, int& x2) const;
    void MoveByPixels(int pixels);

    // The layout (for the owner and tests).
    int PixelsPerDivision() const { return m_pixels; }
    int SecondsPerDivision() const { return m_seconds; }
    int NameColumnWidth() const { return m_nameWidth; }
    int HeaderBottom() const { return m_headerBottom; }
    int CentreX() const { return m_centreX; }
    int LeftX() const { return m_leftX; }
    int RightX() const { return m_rightX; }
    std::int64_t LeftTime() const { return m_leftTime; }
    std::int64_t RightTime() const { return m_rightTime; }
    bool Dragging() const { return m_dragging; }
    // The rows' bar rectangles (top, bottom) in the rows area.
    static void RowBars(int top, int bottom, int rows, std::vector<std::pair<int, int>>& bars);

protected:
    struct Row {
        PlayBarRowInfo info;
        std::vector<PlayBarSection> sections;
    };

    virtual void CreateGdiObjects() {}
    virtual void CalcTimeStep();
    virtual void CalcPixelStep();
    virtual void CalcLayout();
    virtual void Recalc();
    void Relayout();

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    DECLARE_MESSAGE_MAP()

    int m_level = 6;
    int m_pixels = 1, m_seconds = 7200, m_nameWidth = 0, m_headerBottom = 0;
    int m_leftX = 0, m_rightX = 0, m_centreX = 0, m_firstTickX = 0;
    std::int64_t m_leftTime = 0, m_rightTime = 0, m_cur = 0, m_firstTickTime = 0;
    bool m_dragging = false, m_buttonDown = false;
    CRect m_client;
    CFont m_labelFont, m_tickFont;
    CPoint m_pointer;
    void* m_owner = nullptr;
    TimeCallback m_callback = nullptr;
    HCURSOR m_cursor = nullptr, m_dragCursor = nullptr;
    std::vector<Row> m_rows;
    std::map<int, COLORREF> m_colors;
};

class CPlayBarTimeCtrl_ForOrbis : public CPlayBarTimeCtrl_Base {
protected:
    void CreateGdiObjects() override;
    void OnDraw(CDC* dc) override;

private:
    CPen m_borderPen, m_centrePen, m_gridPen;
    CBrush m_background;
};

} // namespace ctl
