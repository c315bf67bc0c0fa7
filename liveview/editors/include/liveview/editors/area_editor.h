// The area editor: motion detection areas (up to 8), the tamper area (1) or privacy masks (up to 4)
// drawn over the live picture of one camera. Areas are kept in pixels of the 704-pixel reference
// picture (576 or 480 lines); every finished corner lies on the 32-pixel grid in which the engine
// hands motion areas to the device.
//
// CDlgSetArea is the modal dialog; its canvas CDlgSetAreaChild plays the camera's main stream
// through a player of its own and draws the areas onto every frame from the player's draw callback.
// For motion and tamper areas a test pushes the edited settings to the device and the canvas flashes
// while the device reports detections. Whatever a test pushed is put back when the dialog goes away
// without OK, however it goes away.
#pragma once

#include "liveview/editors/editor_env.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/staticslider.h"

#include <atomic>
#include <memory>
#include <mutex>

enum : UINT {
    IDD_SETAREA = 228,
    IDD_SETAREA_CHILD = 229,
    IDC_AREA_PICTURE = 1308,
    IDC_AREA_SLIDER = 1201,
    IDC_AREA_SENS_LABEL = 1328,
    IDC_AREA_PERCENT_LABEL = 1329,
    IDC_AREA_PERCENT = 1245,
    IDC_AREA_PERCENT_SPIN = 1246,
    IDC_AREA_WHOLE = 1354,
    IDC_AREA_DELETE_ALL = 1353,
    IDC_AREA_DELETE = 1242,
    IDC_AREA_ADD = 1051,
    IDC_AREA_TEST = 1364,
    TIMER_AREA_FLASH = 100,
    IDC_AREA_MOVE_CURSOR = 289,
    IDS_AREA_CAPTION_TAMPER = 1173,
    IDS_AREA_CAPTION_MOTION = 1174,
    IDS_AREA_CAPTION_PRIVACY = 1175,
    IDS_AREA_ADD_TIP = 1189,
    IDS_AREA_STOP_TEST = 1240,
    IDS_AREA_START_TEST = 1242,
    IDS_EDITOR_RESTORE_FAILED = 9303,
};

enum { kAreaSlots = 8, kAreaGrid = 32 };

// A coordinate on the 32-pixel grid (the quotient truncated toward zero).
inline LONG SnapToAreaGrid(LONG v) {
    return v / kAreaGrid * kAreaGrid;
}
// The rectangle moved by (dx, dy) and kept whole inside width x height: the move stops at a border
// and the size stays (a rectangle larger than the picture keeps its left or top at 0).
CRect MoveAreaRect(const CRect& r, LONG dx, LONG dy, LONG width, LONG height);
// How many areas a mode allows: 4 privacy masks, 1 tamper area, 8 motion areas.
int AreaLimit(int mode, BOOL shelter);

class CDlgSetArea;

class CDlgSetAreaChild : public CDialog {
    DECLARE_DYNAMIC(CDlgSetAreaChild)
public:
    CDlgSetAreaChild();
    ~CDlgSetAreaChild() override;

    BOOL StartPreview(LONG device, LONG channel);
    int StopPreview(LONG device, LONG channel);
    // Draws the areas on a displayed frame (the player's thread).
    void DrawAreas(HDC dc);
    static void CALLBACK DrawCallback(LONG port, HDC dc, void* user);
    // The number of non-empty rectangles; the first free slot in *freeSlot when there is one.
    int CountAreas(int* freeSlot) const;
    void HitTestHandles(CPoint p);
    // The squares of the selected rectangle's handles 0..7.
    static CRect HandleRect(const CRect& r, int handle);
    // The test callback (the engine's alarm thread): flashes the open editor's canvas.
    static void DetectTestCallback(LONG device, LONG type);
    // Hands the rectangles and selection to the drawing thread.
    void Publish();

    CRect m_rcArea[kAreaSlots];
    LONG m_nDevice = -1;
    int m_nMode = 0;
    int m_nPicHeight = 576;
    CDlgSetArea* m_pOwner = nullptr;
    CEditorStream m_stream;
    int m_nSelected = -1;
    int m_nDragRect = -1;
    CPoint m_ptDrag;
    int m_nResizeRect = -1;
    int m_nHandle = -1;
    CPoint m_ptResize;
    BOOL m_bResizing = FALSE;
    BOOL m_bDrawing = FALSE;
    int m_nNewRect = -1;
    CPoint m_ptStart, m_ptEnd;
    BOOL m_bHover = FALSE;
    BOOL m_bButtonDown = FALSE;
    std::atomic<BOOL> m_bAlarmFlash{FALSE};

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

    BOOL Testing() const;
    CPoint ClampSnap(CPoint p) const;
    HCURSOR HandleCursor(int handle) const;

    CBrush m_brBack;
    // What the drawing thread reads: a copy made by Publish.
    mutable std::mutex m_drawLock;
    CRect m_drawArea[kAreaSlots];
    int m_drawSelected = -1;
};

class CDlgSetArea : public CDlgUI {
public:
    explicit CDlgSetArea(CWnd* parent = nullptr);
    ~CDlgSetArea() override;

    LONG m_nDevice = -1;
    int m_nMode = 0;
    BOOL m_bShelter = FALSE;
    int m_nSensitivity = 3;
    int m_nMovePercent = 1;
    CDlgSetAreaChild m_wndArea;
    int m_nPicWidth = 704;
    int m_nPicHeight = 576;
    BOOL m_bTesting = FALSE;
    BOOL m_bTested = FALSE;
    LONG m_nMonitor = -1;

    // The commands, callable as the buttons call them.
    void OnWholeArea();
    void OnDeleteAll();
    void OnDeleteSelected();
    void OnTest();
    // Puts the camera's stored record back on the device after a test; reports a failure when `ask`.
    void RestoreDevice(BOOL report);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    void ChooseDisplayDevice();
    void EnableEditing(BOOL enable);
    BOOL PushTestSettings();

    CStaticSlider m_slider;
    CButtonST m_btnWhole, m_btnDeleteAll, m_btnDelete, m_btnAdd, m_btnTest, m_btnOK, m_btnCancel;
    CBrush m_brCtl;
    BOOL m_bLaidOut = FALSE;
    BOOL m_bRestorePending = FALSE; // a test pushed settings that the device still holds
};

// The live-view pane's entry: edits the motion (shelter FALSE) or tamper area of a device slot over
// its live picture; after OK a changed area is stored in the camera record, saved and pushed. IDOK
// or IDCANCEL; a failed save or push is reported to the operator.
INT_PTR RunAreaEditor(CWnd* parent, LONG device, BOOL shelter);
// Runs the area dialog through `run` over a working copy of a camera slot's motion settings
// (sensitivity, percentage and eight areas) or tamper settings (level and area); on IDOK the copy
// takes the dialog's values. The dialog's result.
INT_PTR EditMotionCopy(CWnd* parent, LONG slot, MoveDetectCfg& motion, INT_PTR (*run)(CDlgSetArea&));
INT_PTR EditTamperCopy(CWnd* parent, LONG slot, ShelterDetectCfg& tamper, INT_PTR (*run)(CDlgSetArea&));
// The part after OK: a changed area goes into the camera record, the database and the device.
// TRUE when something changed (failures are reported to the operator).
BOOL StoreAreaEdit(const CDlgSetArea& dlg);
