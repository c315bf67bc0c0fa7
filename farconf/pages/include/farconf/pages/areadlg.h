// The area editor: a camera's live picture at its own size (704 x 576, or 704 x 480 for NTSC) with
// the motion, tamper or privacy areas drawn over it and edited with the mouse on a 32-pixel grid.
// The opener sets the areas and values, runs the dialog and takes them back after OK; the editor
// sends nothing.
#pragma once

#include "farconf/farconf_app.h"
#include "farconf/kit/skindialog.h"
#include "farconf/kit/xpbutton.h"
#include "ui/staticslider.h"

#include <mutex>

namespace farconf {

// The areas and the gestures on them, without a window: what the child does with the mouse.
class CAreaEditor {
public:
    enum { kSlots = 8, kWidth = 704, kGrid = 32 };
    enum Cursor { CURSOR_NONE, CURSOR_ARROW, CURSOR_HAND, CURSOR_CLOSED_HAND, CURSOR_HANDLE };

    // Mode 0 detection areas (one tamper area when `tamper`), 1 privacy masks; picture height H.
    void Setup(int mode, bool tamper, int height);
    // Bottoms below the picture are cut to it.
    void ClipToPicture();
    int Limit() const { return m_nMode == 1 ? 4 : m_bTamper ? 1 : 8; }
    int Height() const { return m_nHeight; }

    void ButtonDown(CPoint p);
    void MouseMove(CPoint p);
    void ButtonUp(CPoint p);
    // The cursor the pointer asks for: a handle's, the hand over an area, the arrow elsewhere.
    Cursor CursorAt(int* handle) const;

    void WholeArea();
    void DeleteAll();
    void DeleteSelected();

    // The areas over a frame (outlines and grid in mode 0, fills in mode 1).
    void Draw(HDC dc) const;
    // The eight handles of an area, in the order top-left, bottom-left, top-right, bottom-right,
    // left, top, right and bottom middle.
    static CRect HandleRect(const CRect& area, int handle);

    CRect m_rcArea[kSlots];
    int m_nSelected = -1;

private:
    int Used() const;
    void Hover(CPoint p);

    int m_nMode = 0;
    bool m_bTamper = false;
    int m_nHeight = 576;
    bool m_bDown = false, m_bOverArea = false, m_bDrawing = false, m_bResizing = false;
    int m_nDrawSlot = -1, m_nMoving = -1, m_nResizing = -1, m_nHandle = -1;
    CPoint m_start, m_last;
};

// The drawing child over the picture: the live preview of the camera with the areas drawn into
// each frame. The editor's state is shared with the preview's thread under a lock; each frame draws
// a copy.
class CDlgSetAreaChild : public CDialog {
public:
    CDlgSetAreaChild();
    bool CreateChild(CWnd* parent, CFarconfApp* app, int camera);

    // The editor under the lock for the UI thread's changes.
    template <class F> void Edit(F change) {
        std::lock_guard lk(m_lock);
        change(m_editor);
    }
    CAreaEditor Snapshot();
    bool Previewing() const { return m_bPreview; }

    static void DrawAreas(LONG handle, HDC dc, DWORD_PTR user);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    void ShowCursor();

    friend class CDlgSetArea;
    std::mutex m_lock;
    CAreaEditor m_editor;
    CFarconfApp* m_app = nullptr;
    int m_nCamera = 0;
    bool m_bPreview = false;
};

class CDlgSetArea : public CSkinDialog {
public:
    explicit CDlgSetArea(CFarconfApp& app);

    int m_nCamera = 0;
    int m_nAreaMode = 0;
    int m_bTamper = 0;
    int m_nSensitivity = 3;
    int m_nMovePercent = 1;
    // The areas in and out (the child's copy lives while the dialog runs).
    CRect m_rcArea[CAreaEditor::kSlots];
    CDlgSetAreaChild m_wndArea;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnWholeArea();
    afx_msg void OnDeleteAll();
    afx_msg void OnDelete();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnMove(int x, int y);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    DECLARE_MESSAGE_MAP()

    void PlaceChild();
    void CheckMonitor();

    CFarconfApp& m_app;
    CStaticSlider m_slider;
    CXPStyleButton m_btnWhole, m_btnDeleteAll, m_btnDelete, m_btnOK, m_btnCancel;
    int m_nHeight = 576;
    LONG m_nMonitor = -1;
    bool m_bPlaced = false;
    CBrush m_brush;
};

// Runs the editor over a record's eight motion areas (left, top, right, bottom) of `camera`. On OK
// the sensitivity and the areas take the edited values, and the percentage when one is given;
// false on Cancel, with nothing changed.
bool EditMotionAreas(CFarconfApp& app, int camera, BYTE& sensitivity, BYTE* percent,
                     CfgRect (&areas)[CAreaEditor::kSlots]);

} // namespace farconf
