// The grid of playback windows: CPlayView arranges its cells in one of the split layouts, frames the
// current one in green and lets a cell fill the view on a double click. A cell (CPlayWnd) holds its
// playback content (CPlayWnd_Playback: a 16-pixel bar with the scrolling title and the status strip,
// and the video surface CPlayWnd_Real the player draws into) and its digital-zoom window.
#pragma once

#include "liveview/panes/split_layout.h"
#include "liveview/panes/zoom_prev.h"
#include "playback/core/playback_oper.h"
#include "playback/widgets/playwnd_extras.h"
#include "ui/scrolltext.h"

enum : UINT {
    WM_PLAYVIEW_LBUTTON = 0x466, // cell to view: lParam the cell
    WM_PLAYVIEW_DBLCLK = 0x468,  // cell to view: maximise toggle
    WM_PLAYVIEW_RBUTTON = 0x469, // cell to view
    WM_PLAYWND_NOTIFY = 0x484,   // page to cell: wParam code, lParam data
    WM_PLAYWND_CLICKED = 0x4A0,  // cell to page: lParam the cell
    WM_PLAYWND_ASPECT = 0x486,   // to the video surface: wParam width, lParam height
    PLAYWND_NOTIFY_TITLE = 101,  // lParam: a PLAYWND_DISPLAYINFO the cell deletes
    PLAYWND_NOTIFY_STATE = 102,  // lParam: a status state 0..6
    PLAYWND_TYPE_NONE = 0,
    PLAYWND_TYPE_PLAYBACK = 11,
    IDD_PLAYWND_CTRL = 1260,
    IDC_PLAYVIEW = 0x2200,
    IDC_PLAYWND = 0x6000,
    IDC_PLAYWND_PLAYBACK = 0x6100,
    IDC_PLAYWND_REAL = 0x1200,
    IDC_PLAYWND_TITLE = 0x1110,
    IDC_PLAYWND_STATE = 0x1120,
    kPlayViewMaxCells = 49,
    kPlayWndBarHeight = 16,
};

// A window title: the text, how long it stays (ms, 0 for good) and its colour (0 white, 1 yellow,
// 2 red). Allocated with new by the sender, deleted by the receiving cell.
struct PLAYWND_DISPLAYINFO {
    char szText[260] = {};
    int nDuration = 0;
    int nColor = 0;
};

// How a cell reaches its content without knowing its class.
class CPlayWndNotify {
public:
    virtual ~CPlayWndNotify() = default;
    virtual BOOL CreateWnd(const RECT& rect, CWnd* parent, UINT id) { return TRUE; }
    virtual CWnd* GetVideoWnd() { return nullptr; }
    virtual LRESULT OnNotify(int code, LPARAM data) { return 0; }
};

// A black drawing window.
class CPlayWnd_Play : public CWnd_AP {
    DECLARE_DYNAMIC(CPlayWnd_Play)
public:
    CPlayWnd_Play();
    void OnDraw(CDC* dc) override;

protected:
    // Clicks travel to the parent as the same button message.
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
    afx_msg void OnRButtonDown(UINT flags, CPoint p);
    DECLARE_MESSAGE_MAP()

    CBrush m_black;
};

// The video surface: the window the player draws into. It keeps the picture's proportions when the
// page asks for them and moves the player's output to the monitor it is on.
class CPlayWnd_Real : public CPlayWnd_Play, public IPlaySurface {
    DECLARE_DYNAMIC(CPlayWnd_Real)
public:
    HWND SurfaceHwnd() const override { return m_hWnd; }
    void SetPort(LONG port, LONG device) override;
    LONG MonitorNumber() const override;
    void SetBounds(const RECT& rect);
    // Fits (w, h) of the given aspect into the bounds; FALSE when the surface stays as it is.
    static BOOL FitAspect(const RECT& bounds, float aspect, RECT* out);

    LONG Port() const { return m_nPort; }
    LONG Device() const { return m_nDevice; }
    float Aspect() const { return m_fAspect; }
    const CRect& Bounds() const { return m_rcBounds; }

protected:
    afx_msg void OnMove(int x, int y);
    afx_msg LRESULT OnAspect(WPARAM width, LPARAM height);
    DECLARE_MESSAGE_MAP()

    void Fit();

    CRect m_rcBounds;
    float m_fAspect = 0.0f;
    std::atomic<LONG> m_nPort{-1};
    std::atomic<LONG> m_nDevice{-1};
    CBrush m_black2;
};

// The scrolling title of a cell's bar.
class CPlayWnd_Playback_Info_Text : public CScrollTextWnd {
    DECLARE_DYNAMIC(CPlayWnd_Playback_Info_Text)
public:
    CPlayWnd_Playback_Info_Text();
    void OnDraw(CDC* dc) override;
    BOOL CreateTextFont() override;
    COLORREF TextColor() const { return m_crText; }

private:
    CBrush m_brush;
};

// The bar on top of a cell: the title at the left, the status strip in the right 100 pixels.
class CPlayWndCtrl : public CDialog {
public:
    CPlayWndCtrl() : CDialog(IDD_PLAYWND_CTRL, nullptr) {}
    ~CPlayWndCtrl() override;
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_PLAYWND_CTRL, parent); }

    void SetTitleText(LPCSTR text);
    void SetTitleColor(COLORREF colour);
    void SetWarnState(int state);
    void SetWarnNotifyWnd(int value);

    CPlayWnd_Playback_Info_Text* m_pTitle = nullptr;
    CPrepareDataWarnWnd* m_pState = nullptr;
    BOOL m_bStateEnabled = FALSE;
    int m_nNotifyValue = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

    void Place(int cx, int cy);
    CBrush m_brush{RGB(39, 40, 42)};
};

// A cell's playback content: its bar on top and its video surface below.
class CPlayWnd_Playback : public CPlayWnd_Play {
    DECLARE_DYNAMIC(CPlayWnd_Playback)
public:
    class Notify : public CPlayWndNotify {
    public:
        explicit Notify(CPlayWnd_Playback* owner) : m_owner(owner) {}
        BOOL CreateWnd(const RECT& rect, CWnd* parent, UINT id) override;
        CWnd* GetVideoWnd() override { return m_owner->m_pReal; }
        LRESULT OnNotify(int code, LPARAM data) override;

    private:
        CPlayWnd_Playback* m_owner;
    };

    CPlayWnd_Playback() : m_notify(this) {}
    ~CPlayWnd_Playback() override;

    Notify m_notify;
    CPlayWndCtrl m_ctrl;
    CPlayWnd_Real* m_pReal = nullptr;
    UINT_PTR m_nTitleTimer = 0;
    COLORREF m_colors[3] = {RGB(255, 255, 255), RGB(255, 255, 0), RGB(255, 0, 0)};
    int m_nNotifyValue = 0;

    void ShowTitle(const PLAYWND_DISPLAYINFO& info);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

// One cell of the view (its display extras reach it as an IPlayWndDisplay).
class CPlayWnd : public CWnd_AP, public IPlayWndDisplay {
    DECLARE_DYNAMIC(CPlayWnd)
public:
    CPlayWnd();
    ~CPlayWnd() override;
    BOOL Create(const RECT& rect, CWnd* parent, UINT id, int index);
    BOOL PlayWnd_SetType(int type);
    CPlayWnd_Real* GetVideoWnd();
    void SetStateEnabled(BOOL flag);
    void ResetDisplay();
    void SetActive(BOOL flag);
    void EnableCtrlBar(BOOL flag);
    CPlayWndCtrl* CtrlBar();
    void OnDraw(CDC* dc) override;

    // IPlayWndDisplay.
    CDlgZoomPrev* ZoomWnd() override { return m_zoom.m_hWnd ? &m_zoom : nullptr; }
    CButtonST* ZoomButton() override;
    HWND PictureSurface() override;
    void SetZoomFlag(BOOL on) override { m_bZoomShown = on; }
    LONG PlayPort() const override;

    int m_nIndex = 0;
    CPlayWndNotify* m_pNotify = nullptr;
    CPlayWnd_Playback* m_pWnd_Playback = nullptr;
    int m_nType = PLAYWND_TYPE_NONE;
    CDlgZoomPrev m_zoom;
    BOOL m_bZoomShown = FALSE;

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnDestroy();
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
    afx_msg void OnRButtonDown(UINT flags, CPoint p);
    afx_msg LRESULT OnPlayNotify(WPARAM code, LPARAM data);
    DECLARE_MESSAGE_MAP()

    void PlaceChildren();
    CBrush m_brush;
};

// The grid state of a view.
class CPlayViewLayout {
public:
    virtual ~CPlayViewLayout() = default;
    virtual void OnLayoutDone() {}

    unsigned m_nShown = 0;
    unsigned m_nCount = 1;
    int m_nMode = 1;
    CPlayWnd* m_cells[kPlayViewMaxCells] = {};
    CPlayWnd* m_pCurrent = nullptr;
    CSplitLayout m_layout;
    CPen m_normalPen{PS_SOLID, 2, RGB(74, 77, 80)};
    CPen m_currentPen{PS_SOLID, 2, RGB(0, 255, 0)};
    BOOL m_bMaximised = FALSE;
};

class CPlayView : public CWnd_AP {
    DECLARE_DYNAMIC(CPlayView)
public:
    CPlayView();
    ~CPlayView() override;
    BOOL Create(const RECT& rect, CWnd* parent, UINT id, unsigned count);
    BOOL SetLayoutMode(int mode);
    BOOL GetLayoutMode(int* mode) const;
    void ClearMaximised() { m_grid.m_bMaximised = FALSE; }
    BOOL SelectWnd(unsigned index);
    CPlayWnd* GetPlayWnd(unsigned index) const;
    CPlayWnd* GetCurrentWnd() const { return m_grid.m_pCurrent; }
    unsigned Count() const { return m_grid.m_nCount; }
    unsigned Shown() const { return m_grid.m_nShown; }
    BOOL IsMaximised() const { return m_grid.m_bMaximised; }
    void ToggleMaximise();
    void OnDraw(CDC* dc) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnCellDown(WPARAM, LPARAM cell);
    afx_msg LRESULT OnCellDblClk(WPARAM, LPARAM cell);
    DECLARE_MESSAGE_MAP()

    void RedrawFrames();
    int IndexOf(const CPlayWnd* cell) const;

    CPlayViewLayout m_grid;
    CBrush m_brush;
    CPlayWnd* m_table[kPlayViewMaxCells] = {};
};

// The playback page's view: every cell gets playback content; moves and shows go on to the cells.
class CPlaybackView : public CPlayView {
    DECLARE_DYNAMIC(CPlaybackView)
protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()
};

// Whether pictures keep their own proportions (the control panel's display mode 1); the page sets it.
extern std::atomic<int> g_nPlaybackDisplayMode;
