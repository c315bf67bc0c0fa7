// CDlgSetPositionChild: the OSD editor over a camera's live picture: the camera-name item and the
// date/time item in a 352-pixel-wide space, dragged with the mouse. The item list is shared with
// the draw function that paints the items into every video frame on the player's thread, so both
// sides take its lock and the draw function works on a copy.
#pragma once

#include "platform/mfc/mfc.h"

#include <mutex>
#include <string>

namespace farconf {

// The date and time now in the OSD format of a code (0..11; 6..11 with the day of the week),
// in the presentation's language (English when `english`).
std::string FormatOsdDateTime(int code, bool english);
// The date part alone (the camera dialog's date format list).
std::string FormatOsdDate(int code, bool english);

class CDlgSetPositionChild : public CDialog {
public:
    enum { kWidth = 352 };
    CDlgSetPositionChild();

    bool CreateCanvas(CWnd* parent);
    void SetCanvasHeight(int height);
    int CanvasHeight() const { return m_nHeight; }
    void SetEnglish(bool english) { m_bEnglish = english; }

    // Positions are in the canvas's own pixels (half of the record's 704-wide space).
    void AddCameraName(const CString& text, int x, int y);
    void RemoveCameraName();
    void AddCameraOSD(int code, int x, int y, bool local);
    void RemoveCameraOSD();
    void SetCameraNameText(const CString& text);
    void SetOsdFormat(int code);
    // Each item's position doubled into the record's space; an item not shown leaves its value.
    void GetPositions(CPoint* dateTime, CPoint* name);

    // Whether a live picture is playing into the canvas (the canvas then leaves the picture alone
    // and the items come with each frame).
    void SetLive(bool live);

    // The draw function of the preview (user value: the canvas).
    static void DrawItems(LONG handle, HDC dc, DWORD_PTR user);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    DECLARE_MESSAGE_MAP()

    struct Item {
        bool shown = false;
        std::string text;
        int code = 0;
        bool local = false;
        CPoint pos;
    };
    struct Items {
        Item name, date;
    };
    Items Snapshot();
    static void Paint(HDC dc, const Items& items, bool english);
    static CSize Extent(HDC dc, const std::string& text);
    // The item's rectangle; false when it is not shown.
    bool ItemRect(const Item& item, bool date, CRect* rect);
    void KeepInside(Item& item, bool date);

    std::mutex m_lock;
    Items m_items;
    int m_nHeight = 288;
    bool m_bEnglish = false;
    bool m_bLive = false;
    int m_nDragging = -1; // 0 name, 1 date/time
    CPoint m_dragOffset;
};

} // namespace farconf
