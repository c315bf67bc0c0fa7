// The OSD position editor: the camera name and the date/time text placed by dragging over the live
// picture. Positions are kept in pixels of the 704-wide reference picture.
//
// - CPositionBig / CPosition: the two items (full and half scale) drawn with the camera's font.
// - CDlgSetPositionBigChild / CDlgSetPositionChild: the drag canvases (704 and 352 pixels wide); a
//   click picks the selected item up, it follows the mouse, the next click drops it on the 8-pixel
//   grid. The items are drawn on every video frame from the player's thread under the canvas lock;
//   an item is never deleted without that lock.
// - CDlgSetPosition: the modal dialog over the live picture that stores, saves and pushes the new
//   positions on OK.
#pragma once

#include "liveview/editors/editor_env.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/shapes.h"

#include <mutex>
#include <vector>

enum : UINT {
    IDD_SETPOSITION = 225,
    IDD_SETPOSITION_CHILD = 226,
    IDD_SETPOSITION_BIGCHILD = 1161,
    IDC_POSITION_PICTURE = 1216,
    IDS_OSD_AUTOSHOW_ASK = 9304,
};

// The date/time text of a format code at `when`: 0, 1, 4 date and time, 6, 7, 10 with the weekday,
// 2, 3 and 5 no text (empty), every other code the time alone. FALSE when the code writes no text.
BOOL FormatOsdDateTime(int code, const SYSTEMTIME& when, CString* text);
// The same at the current local time.
BOOL FormatOsdDateTime(int code, CString* text);

enum { OSD_ITEM_NAME = 0, OSD_ITEM_DATE = 1 };

// One item: its two corners (base), the text or date format, the indent and the area it stays in.
class CPositionItem : public CUnit {
public:
    CPositionItem(int scale, int kind, int refWidth, int refHeight, const CString& text, int dateFormat);
    void Draw(CDC* dc) override;
    // The text drawn now (the date/time at this moment for kind 1, with the indent).
    CString Text() const;
    int Height() const { return m_nItemHeight; }

    int m_nKind = OSD_ITEM_NAME;
    CString m_strText;
    int m_nDateFormat = 0;
    BOOL m_bIndent = FALSE;
    int m_nRefWidth = 704;
    int m_nRefHeight = 576;
    int m_nItemHeight = 32; // the base's m_nScale: 1 full, 2 half

protected:
    CPositionItem() = default;
};
class CPositionBig : public CPositionItem {
    DECLARE_SERIAL(CPositionBig)
public:
    CPositionBig() : CPositionItem(1, OSD_ITEM_NAME, 704, 576, CString(), 0) {}
    CPositionBig(int kind, int refWidth, int refHeight, const CString& text, int dateFormat)
        : CPositionItem(1, kind, refWidth, refHeight, text, dateFormat) {}
};
class CPosition : public CPositionItem {
    DECLARE_SERIAL(CPosition)
public:
    CPosition() : CPositionItem(2, OSD_ITEM_NAME, 352, 288, CString(), 0) {}
    CPosition(int kind, int refWidth, int refHeight, const CString& text, int dateFormat)
        : CPositionItem(2, kind, refWidth, refHeight, text, dateFormat) {}
};

// The drag canvas; scale 1 (704 wide) or 2 (352 wide, positions halved in and doubled out).
class CPositionCanvas : public CDialog {
public:
    CPositionCanvas(UINT templateId, int scale);
    ~CPositionCanvas() override;

    void AddCameraName(const CString& name, int x, int y);
    void AddCameraOSD(int dateFormat, int x, int y, BOOL local);
    void RemoveCameraName() { RemoveKind(OSD_ITEM_NAME); }
    void RemoveCameraOSD() { RemoveKind(OSD_ITEM_DATE); }
    // Top-left corners in the 704-wide picture; an output stays as it is when its item is missing.
    void GetPositions(CPoint* osd, CPoint* name);
    void SetOsdFormat(int dateFormat, int width);
    void SetCameraNameText(const CString& name, int width);
    void DrawShapes(HDC dc);
    static void CALLBACK DrawCallback(LONG port, HDC dc, void* user);
    void DeleteAllShapes();
    int ItemCount();
    CPositionItem* Item(int kind);

    int RefWidth() const { return 704 / m_nScale; }
    int ItemHeight() const { return 32 / m_nScale; }

    std::vector<CPositionItem*> m_arUnits;
    CPositionItem* m_pCurrentUnit = nullptr;
    BOOL m_bCarrying = FALSE;
    CPoint m_ptStart, m_ptCur;
    int m_nHeight = 576;
    CString m_strName;
    int m_nOsdFormat = -1;
    CFont m_font;

protected:
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg void OnDestroy();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

    void Add(CPositionItem* item, int x, int y, int width);
    void RemoveKind(int kind);
    void Resize(int kind, int width);
    int TextWidth(const CString& text);
    CPoint Clamp(CPoint p) const;
    CPositionItem* NewItem(int kind, const CString& text, int dateFormat);

    int m_nScale;
    std::timed_mutex m_hMutex;
    CBrush m_brBack;
};

class CDlgSetPositionBigChild : public CPositionCanvas {
public:
    CDlgSetPositionBigChild() : CPositionCanvas(IDD_SETPOSITION_BIGCHILD, 1) {}
};
class CDlgSetPositionChild : public CPositionCanvas {
public:
    CDlgSetPositionChild() : CPositionCanvas(IDD_SETPOSITION_CHILD, 2) {}
};

class CDlgSetPosition : public CDlgUI {
public:
    explicit CDlgSetPosition(CWnd* parent = nullptr);
    ~CDlgSetPosition() override;

    LONG m_nDevice = -1;
    BOOL m_bAutoShow = FALSE;
    CameraViewCfg* m_pCamView = nullptr;
    CPoint m_ptName, m_ptOsd;
    CDlgSetPositionBigChild m_wndCanvas;
    CEditorStream m_stream;
    int m_nPicWidth = 704;
    int m_nPicHeight = 576;
    // Items that the automatic show switched on (not the operator).
    BOOL m_bNameAutoShown = FALSE, m_bOsdAutoShown = FALSE;

    BOOL StartPreview(LONG device, LONG channel);
    int StopPreview(LONG device, LONG channel);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

    CButtonST m_btnOK, m_btnCancel;
    CBrush m_brCtl;
    BOOL m_bLaidOut = FALSE;
};

// The live-view pane's entry: places the camera name and date/time of a device slot over its live
// picture (items that are off are shown at their default places); the dialog stores, saves and
// pushes the result itself. IDOK or IDCANCEL.
INT_PTR RunOsdEditor(CWnd* parent, LONG device);
