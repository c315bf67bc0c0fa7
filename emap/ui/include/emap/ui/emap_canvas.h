// The e-map canvas: the open map's picture, scaled and panned, with one child window per element on
// top of it, and its two companions, the overview and the zoom control. Element positions are kept
// in per mille of the picture, so they survive any zoom or pan. UI thread only.
#pragma once

#include "emap/emap_alarm.h"
#include "platform/mfc/mfc.h"
#include "ui/small.h"

#include <map>
#include <memory>
#include <string>

// Element window -> canvas (wparam: new CString with the name; lparam: new POINT).
enum : UINT {
    EMAP_WM_ELEMENT_RBUTTON = 0x4C8,
    EMAP_WM_ELEMENT_DBLCLK = 0x4C9,
    EMAP_WM_ELEMENT_MOVED = 0x4CA,
    EMAP_WM_ELEMENT_LBUTTON = 0x4CB,
    EMAP_WM_ZOOM_BUTTON = 0x23E1,
    EMAP_WM_ZOOM_SLIDER = 0x28D1,
    EMAP_WM_ZOOM_SLIDER_END = 0x28D2,
    EMAP_WM_OVERVIEW_DRAG = 0x617,
};
// Zoom control buttons.
enum : UINT {
    IDC_EMAP_PAN_UP = 4080,
    IDC_EMAP_PAN_DOWN,
    IDC_EMAP_PAN_LEFT,
    IDC_EMAP_PAN_RIGHT,
    IDC_EMAP_ACTUAL,
    IDC_EMAP_ZOOM_IN,
    IDC_EMAP_ZOOM_OUT,
    IDC_EMAP_COLLAPSE,
    IDC_EMAP_SLIDER
};

class CEMapCtrl30;
class CEmapNew;

// The scaled size of a picture at a zoom level (6..16; any other level keeps the natural size).
CSize EmapScaledSize(CSize natural, int level);

// An icon resource at size x size: the language module's, else the program's; null when neither has it.
HICON EmapLoadIcon(LONG id, int size);

class CEMapElement : public CWnd {
public:
    BOOL Create(LPCSTR name, LONG type, CEMapCtrl30* canvas);
    void SetName(LPCSTR name);
    // The icon of the element's type (its icon resource); an unknown type shows the name alone.
    void SetIcon(LONG type);
    HICON Icon() const { return m_icon; }
    BOOL StartAlarm(const EMAP_ALARM_INFO* info);
    BOOL StopAlarm();
    void SetAlarmInfo(const EMAP_ALARM_INFO* info);
    BOOL IsAlarming() const { return m_blink.Running(); }
    BOOL IsRed() const { return m_blink.Red(); }
    BOOL IsSelected() const;
    const CString& Name() const { return m_name; }
    const CString& AlarmText() const { return m_alarmText; }
    CToolTipCtrl& Tip() { return m_tip; }
    BOOL IsHovered() const { return m_hovered; }
    // Runs the blink against the clock (the window's timer calls it with the tick count).
    void Blink(DWORD now);

    LONG m_x = 0, m_y = 0; // per mille of the picture
    LONG m_type = -1;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
    afx_msg void OnRButtonUp(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg LRESULT OnMouseLeave(WPARAM, LPARAM);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg void OnDestroy();
    BOOL PreTranslateMessage(MSG* msg) override;
    DECLARE_MESSAGE_MAP()

private:
    void ApplySize();
    // Widening moves the left edge 2 pixels left and adds 4 to the width; narrowing undoes it.
    void Widen(BOOL wider);
    void PostToCanvas(UINT message, CPoint p);

    CEMapCtrl30* m_canvas = nullptr;
    CString m_name;
    CString m_alarmText;
    CEmapBlink m_blink;
    BOOL m_hovered = FALSE;
    BOOL m_dragging = FALSE;
    CPoint m_press;
    CFont m_normalFont, m_alarmFont;
    HICON m_icon = nullptr;
    CToolTipCtrl m_tip;
};

// The overview: the whole picture in small with the rectangle the canvas shows; dragging the
// rectangle pans the canvas.
class CEmapZoom : public CWnd {
public:
    BOOL Create(CWnd* canvas);
    void LoadPicture(LPCSTR path);
    void SetViewRect(const CRect& r);
    // Slides the overview in to its 13-pixel strip at the canvas's right edge, or out again.
    void ToggleCollapse();
    // One 10 ms step of the slide; false once the slide has ended.
    BOOL SlideStep();
    BOOL IsCollapsed() const { return m_collapsed; }
    CRect m_view, m_picRect, m_full;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    DECLARE_MESSAGE_MAP()

private:
    CPictureFile m_picture;
    CString m_path;
    int m_state = -1;
    CPoint m_drag;
    CButton m_collapse;
    CToolTipCtrl m_tips;
    BOOL m_collapsed = FALSE;
};

// The zoom control: pan, actual size and zoom buttons with a zoom slider; posts to the canvas.
class CDlgEmapZoomCtrl : public CWnd {
public:
    BOOL Create(CWnd* canvas);
    void SetSliderPos(int pos);
    int SliderPos() const { return m_slider.GetPos(); }
    int SliderMax() const { return 9; }

protected:
    afx_msg BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CButton m_buttons[7];
    CSliderCtrl m_slider;
    CToolTipCtrl m_tips;
};

class CEMapCtrl30 : public CWnd {
public:
    CEMapCtrl30();
    ~CEMapCtrl30() override;
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    void SetOwnerDialog(CEmapNew* dialog) { m_dialog = dialog; }

    BOOL LoadMap(LPCSTR path);
    BOOL CloseMap();
    BOOL EnterEditMode();
    BOOL ExitEditMode();
    BOOL IsEditMode() const { return m_edit; }
    // x < 0: centred. clientCoords: x, y are canvas client coordinates, else per mille.
    BOOL AddElementAt(BOOL clientCoords, int x, int y, LPCSTR name, LONG type);
    BOOL RemoveElement(LPCSTR name);
    BOOL RemoveAllElements();
    BOOL RenameElement(LPCSTR oldName, LPCSTR newName);
    BOOL SetElementIcon(LONG type, LPCSTR name);
    BOOL SetElementAlarm(LPCSTR name, BOOL on, const EMAP_ALARM_INFO* info, BOOL showInfo);
    BOOL GetElementPos(LPCSTR name, LONG* x, LONG* y) const;
    void SelectElement(CEMapElement* element);
    BOOL SetZoomLevel(int level);
    BOOL SetFitToWindow(BOOL fit);
    void SetKeepFit(BOOL keep) { m_keepFit = keep; }
    BOOL ZoomStep(BOOL in);
    BOOL IsMapLoaded() const { return m_loaded; }
    // The pointer rests on the canvas while its window is the active one: the wheel zooms.
    BOOL IsHovered() const { return m_hovered; }
    int GetElementCount() const { return static_cast<int>(m_elements.size()); }
    int ZoomLevel() const { return m_level; }
    CEMapElement* Element(LPCSTR name) const;
    CEMapElement* Selected() const { return m_selected; }
    const CRect& PictureRect() const { return m_pic; }
    CDlgEmapZoomCtrl& ZoomCtrl() { return m_zoomCtrl; }
    CEmapZoom& Overview() { return m_overview; }
    // Moves the companions to the canvas's corners (they are children of the canvas here).
    void PlaceCompanions();
    // Draws the part of the map under a rectangle of the canvas's client area at the DC's origin
    // (the element windows lay their translucent background over it).
    void DrawMap(CDC& dc, const CRect& area) const;
    // Pans by one step in a direction (the zoom control's arrows).
    void Pan(UINT button);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
    afx_msg void OnRButtonDown(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
    afx_msg void OnMouseHover(UINT flags, CPoint p);
    afx_msg void OnMouseLeave();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnElementRButton(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnElementDblClk(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnElementMoved(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnElementLButton(WPARAM wParam, LPARAM lParam);
    LRESULT OnElementMessage(UINT message, WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnZoomButton(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnZoomSlider(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnOverviewDrag(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void Layout();
    void PlaceElement(CEMapElement* e);
    BOOL PosFromWindow(CEMapElement* e, LONG* x, LONG* y) const;
    void PlaceAll();
    void SyncOverview();
    void SyncSlider();
    void ElementMenu(const CString& name, CPoint screen);
    void MapMenu(CPoint screen);

    CEmapNew* m_dialog = nullptr;
    CEmapZoom m_overview;
    CDlgEmapZoomCtrl m_zoomCtrl;
    CEMapElement* m_selected = nullptr;
    int m_level = 10;
    BOOL m_loaded = FALSE, m_fit = FALSE, m_keepFit = FALSE, m_panning = FALSE, m_edit = FALSE;
    BOOL m_hovered = FALSE;
    CPoint m_last;
    CPictureFile m_picture;
    CRect m_pic{0, 0, 0, 0};
    std::map<std::string, std::unique_ptr<CEMapElement>> m_elements;
};

extern CEMapCtrl30* g_pEmapCtrl;
