// Frame windows with a menu bar and control bars: tool bars, status bars and the docking of bars
// along the frame's edges or in small floating frames.
#pragma once

#include "platform/mfc/collections.h"
#include "platform/mfc/imagelist.h"
#include "platform/mfc/menu.h"
#include "platform/mfc/wnd.h"

#include <vector>

class CControlBar;
class CDockBar;
class CDockContext;
class CMiniDockFrameWnd;

// Layout messages and the ids of the frame's standard children.
#define WM_SIZEPARENT 0x0361
#define AFX_IDW_CONTROLBAR_FIRST 0xE800
#define AFX_IDW_CONTROLBAR_LAST 0xE8FF
#define AFX_IDW_TOOLBAR 0xE800
#define AFX_IDW_STATUS_BAR 0xE801
#define AFX_IDW_DIALOGBAR 0xE805
#define AFX_IDW_DOCKBAR_TOP 0xE81B
#define AFX_IDW_DOCKBAR_LEFT 0xE81C
#define AFX_IDW_DOCKBAR_RIGHT 0xE81D
#define AFX_IDW_DOCKBAR_BOTTOM 0xE81E
#define AFX_IDW_DOCKBAR_FLOAT 0xE81F
#define AFX_IDW_PANE_LAST 0xE9FF
#define ID_SEPARATOR 0
#define ID_INDICATOR_EXT 0xE700
#define ID_INDICATOR_CAPS 0xE701
#define ID_INDICATOR_NUM 0xE702
#define ID_INDICATOR_SCRL 0xE703
#define ID_INDICATOR_OVR 0xE704
#define ID_INDICATOR_REC 0xE705
#define ID_APP_ABOUT 0xE140
#define ID_APP_EXIT 0xE141
#define FWS_ADDTOTITLE 0x00008000u
#define FWS_PREFIXTITLE 0x00004000u
#define FWS_SNAPTOBARS 0x00002000u

// Control bar styles (the low word of the style given to Create; not window style bits).
#define CBRS_ALIGN_LEFT 0x1000u
#define CBRS_ALIGN_TOP 0x2000u
#define CBRS_ALIGN_RIGHT 0x4000u
#define CBRS_ALIGN_BOTTOM 0x8000u
#define CBRS_ALIGN_ANY 0xF000u
#define CBRS_BORDER_LEFT 0x0100u
#define CBRS_BORDER_TOP 0x0200u
#define CBRS_BORDER_RIGHT 0x0400u
#define CBRS_BORDER_BOTTOM 0x0800u
#define CBRS_BORDER_ANY 0x0F00u
#define CBRS_TOOLTIPS 0x0010u
#define CBRS_FLYBY 0x0020u
#define CBRS_FLOAT_MULTI 0x0040u
#define CBRS_BORDER_3D 0x0080u
#define CBRS_HIDE_INPLACE 0x0008u
#define CBRS_SIZE_DYNAMIC 0x0004u
#define CBRS_SIZE_FIXED 0x0002u
#define CBRS_FLOATING 0x0001u
#define CBRS_GRIPPER 0x00400000u
#define CBRS_ORIENT_HORZ (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)
#define CBRS_ORIENT_VERT (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)
#define CBRS_ORIENT_ANY (CBRS_ORIENT_HORZ | CBRS_ORIENT_VERT)
#define CBRS_ALL 0x0040FFFFu
#define CBRS_NOALIGN 0x00000000u
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)

// CalcDynamicLayout modes
#define LM_STRETCH 0x01u
#define LM_HORZ 0x02u
#define LM_MRUWIDTH 0x04u
#define LM_HORZDOCK 0x08u
#define LM_VERTDOCK 0x10u
#define LM_LENGTHY 0x20u
#define LM_COMMIT 0x40u

// Tool bar button styles and states
#define TBBS_BUTTON 0x00000000u
#define TBBS_SEPARATOR 0x00000001u
#define TBBS_CHECKBOX 0x00000002u
#define TBBS_GROUP 0x00000004u
#define TBBS_CHECKGROUP (TBBS_GROUP | TBBS_CHECKBOX)
#define TBBS_CHECKED 0x00010000u
#define TBBS_PRESSED 0x00020000u
#define TBBS_DISABLED 0x00040000u
#define TBBS_INDETERMINATE 0x00080000u
#define TBBS_HIDDEN 0x00100000u

// Status bar pane styles
#define SBPS_NORMAL 0x0000u
#define SBPS_NOBORDERS 0x0100u
#define SBPS_POPOUT 0x0200u
#define SBPS_OWNERDRAW 0x1000u
#define SBPS_DISABLED 0x04000000u
#define SBPS_STRETCH 0x08000000u

typedef void* HDWP;

// WM_SIZEPARENT: each bar takes its room from rect and adds it to sizeTotal; bars move only when
// hDWP is set (a query leaves them where they are).
struct AFX_SIZEPARENTPARAMS {
    HDWP hDWP;
    RECT rect;
    SIZE sizeTotal;
    BOOL bStretch;
};

// RepositionBars modes
enum { reposDefault = 0, reposQuery = 1, reposExtra = 2 };

// Moves a window during a WM_SIZEPARENT layout (not during a query).
void AfxRepositionWindow(AFX_SIZEPARENTPARAMS* layout, HWND hwnd, LPCRECT rect);

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;
    static const CRect rectDefault;

    // menuName: a menu resource for the menu bar (none when the resource layer has no such menu).
    virtual BOOL Create(LPCSTR className, LPCSTR title, DWORD style = WS_OVERLAPPEDWINDOW,
                        const RECT& rect = rectDefault, CWnd* parent = nullptr, LPCSTR menuName = nullptr,
                        DWORD exStyle = 0, void* context = nullptr);
    // Menu, title (string resource) and icon of the resource id.
    virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* parent = nullptr, void* context = nullptr);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) override;
    void PostNcDestroy() override; // frames delete themselves

    // Lays the bars out along the edges; the pane AFX_IDW_PANE_FIRST takes what is left.
    virtual void RecalcLayout(BOOL notify = TRUE);
    // Lays out at the next idle time (bars shown or hidden with delay come then too).
    void DelayRecalcLayout(BOOL notify = TRUE) { m_nIdleFlags |= idleLayout; }
    enum IdleFlags { idleMenu = 1, idleTitle = 2, idleNotify = 4, idleLayout = 8 };
    UINT m_nIdleFlags = 0;
    virtual BOOL OnCreateClient(LPCREATESTRUCT cs, void* context) { return TRUE; }
    void GetMessageString(UINT id, CString& message) const;
    void SetMessageText(LPCSTR text);
    void SetMessageText(UINT id);

    // Docking
    void EnableDocking(DWORD dockStyle);
    void DockControlBar(CControlBar* bar, UINT dockBarId = 0, LPCRECT rect = nullptr);
    void DockControlBar(CControlBar* bar, CDockBar* dockBar, LPCRECT rect = nullptr);
    void FloatControlBar(CControlBar* bar, CPoint point, DWORD style = CBRS_ALIGN_TOP);
    void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay);
    CControlBar* GetControlBar(UINT id);
    // Visibility, docking place and floating position of every bar, in the application's settings
    // (the registry or the profile file) under "<profile>-Summary" and "<profile>-Bar<n>".
    void SaveBarState(LPCSTR profileName) const;
    void LoadBarState(LPCSTR profileName);
    void AddControlBar(CControlBar* bar);
    void RemoveControlBar(CControlBar* bar);

    BOOL m_bAutoMenuEnable = TRUE; // items without a handler are disabled
    HMENU m_hMenuDefault = nullptr;
    CPtrList m_listControlBars;
    CRect m_rectBorder;
    CRuntimeClass* m_pFloatingFrameClass;
    DWORD m_dwDockStyle = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnClose();
    afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    afx_msg void OnUpdateKeyIndicator(CCmdUI* cmdUI);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnUpdateControlBarMenu(CCmdUI* cmdUI);
    afx_msg BOOL OnBarCheck(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    CMenu m_menuOwned; // the menu bar loaded by Create/LoadFrame
};

// A frame whose client area is one MDI client window, the pane AFX_IDW_PANE_FIRST, where child
// frames live. Child frames themselves are not part of this class library.
class CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)
public:
    BOOL OnCreateClient(LPCREATESTRUCT cs, void* context) override;
    HWND m_hWndMDIClient = nullptr;
};

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    CControlBar() = default;
    ~CControlBar() override;

    // Size of the bar docked along a horizontal or vertical edge (stretched across it when asked).
    virtual CSize CalcFixedLayout(BOOL stretch, BOOL horz);
    // Size for a mode of LM_* flags; fixed bars answer with CalcFixedLayout.
    virtual CSize CalcDynamicLayout(int length, DWORD mode);
    // Updates the bar's items from the command handlers of target.
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) = 0;
    virtual void DoPaint(CDC* dc);
    void CalcInsideRect(CRect& rect, BOOL horz) const;
    void PostNcDestroy() override;

    void EnableDocking(DWORD dockStyle);
    void SetBarStyle(DWORD style) { m_dwStyle = style & CBRS_ALL; }
    DWORD GetBarStyle() const { return m_dwStyle; }
    BOOL IsFloating() const;
    // Visible, counting a show or hide that waits for the next layout.
    BOOL IsVisible() const;
    // Carries out a delayed show or hide (during a layout).
    void RecalcDelayShow(AFX_SIZEPARENTPARAMS* layout);
    // Draws the CBRS_BORDER_* borders and takes them off rect.
    void DrawBorders(CDC* dc, CRect& rect);
    enum StateFlags { delayHide = 1, delayShow = 2, tempHide = 4, statusSet = 8 };
    UINT m_nStateFlags = 0;
    BOOL IsHorz() const;
    CFrameWnd* GetDockingFrame() const;
    int GetCount() const { return 0; }
    void SetBorders(int left = 0, int top = 0, int right = 0, int bottom = 0) {
        m_cxLeftBorder = left;
        m_cyTopBorder = top;
        m_cxRightBorder = right;
        m_cyBottomBorder = bottom;
    }

    DWORD m_dwStyle = 0;     // CBRS_* bits
    DWORD m_dwDockStyle = 0; // edges the bar may dock to (CBRS_ALIGN_*)
    CFrameWnd* m_pDockSite = nullptr;
    CDockBar* m_pDockBar = nullptr;
    CDockContext* m_pDockContext = nullptr;
    BOOL m_bAutoDelete = FALSE;
    int m_cxLeftBorder = 6;
    int m_cxRightBorder = 2;
    int m_cyTopBorder = 2;
    int m_cyBottomBorder = 2;

protected:
    // Creates the window with the CBRS_* bits taken out of the window style.
    BOOL CreateBar(LPCSTR className, DWORD style, CWnd* parent, UINT id);
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc) { return TRUE; }
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
    afx_msg LRESULT OnSizeParent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// The bars docked along one edge of a frame (or in a floating frame), in rows.
class CDockBar : public CControlBar {
    DECLARE_DYNAMIC(CDockBar)
public:
    explicit CDockBar(BOOL floating = FALSE) : m_bFloating(floating) { m_arrBars.Add(nullptr); }
    BOOL Create(CWnd* parent, DWORD style, UINT id);
    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
    void DoPaint(CDC* dc) override;

    // Takes the bar into this dock bar: into the row under rect's centre (screen coordinates), or
    // into a new row at the end without a rectangle.
    void DockControlBar(CControlBar* bar, LPCRECT rect = nullptr);
    // Takes the bar into row `row` (rows are added up to it), after the bars already there.
    void DockControlBarInRow(CControlBar* bar, int row);
    BOOL RemoveControlBar(CControlBar* bar);
    // Position of a bar: its row and its place in the row; FALSE when the bar is not here.
    BOOL FindBar(const CControlBar* bar, int* row, int* place) const;
    int GetDockedVisibleCount() const;
    int GetDockedCount() const;
    void LayoutBars();

    BOOL m_bFloating;
    // The docked bars in rows: a null entry starts the list and ends each row; entries up to
    // 0xFFFF are placeholders (ids of bars kept a place) and are skipped.
    CPtrArray m_arrBars;
    // The rectangle the frame's last layout offered this dock bar (frame client coordinates).
    CRect m_rectLayout;

    typedef std::vector<std::vector<CControlBar*>> Rows;
    Rows GetRows() const;
    void SetRows(const Rows& rows);

protected:
    afx_msg LRESULT OnSizeParent(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void Adopt(CControlBar* bar);
};

// Drags a bar with the mouse: dropped over an edge that accepts it, the bar docks there; anywhere
// else (or with Ctrl held) it floats in a small frame of its own. Esc or the right button cancels.
class CDockContext {
public:
    explicit CDockContext(CControlBar* bar);
    virtual ~CDockContext();
    CDockContext(const CDockContext&) = delete;
    CDockContext& operator=(const CDockContext&) = delete;

    virtual void StartDrag(CPoint screenPoint);
    // Floats a docked bar where it is, or docks a floating one back where it was last docked.
    virtual void ToggleDocking();

    // Sizing a floating frame by its edges: the frames here fit their bars, so this does nothing.
    virtual void StartResize(int hitTest, CPoint screenPoint) {}

    CControlBar* m_pBar;
    CFrameWnd* m_pDockSite;
    // State of the drag in progress (screen coordinates).
    BOOL m_bDragging = FALSE;
    int m_nHitTest = HTNOWHERE;
    CPoint m_ptStart;
    CPoint m_ptLast;
    CRect m_rectLast;
    CRect m_rectDragHorz;
    CRect m_rectDragVert;
    CRect m_rectFrameDragHorz;
    CRect m_rectFrameDragVert;
    DWORD m_dwOverDockStyle = 0; // the edge under the cursor, 0 when the bar would float
    BOOL m_bFlip = FALSE;
    BOOL m_bForceFrame = FALSE;
    // Where the bar was docked last.
    UINT m_uMRUDockID = 0;
    CRect m_rectMRUDockPos;
    CPoint m_ptMRUFloatPos;

private:
    CDockBar* DockBarAt(CPoint screenPoint) const;
    void ShowTracker(const CRect& rect, bool show);
    HWND m_tracker = nullptr;
};

// Mini frame styles (in the low word of the window style).
#define MFS_SYNCACTIVE 0x00000100u
#define MFS_4THICKFRAME 0x00000200u
#define MFS_THICKFRAME 0x00000400u
#define MFS_MOVEFRAME 0x00000800u
#define MFS_BLOCKSYSMENU 0x00010000u

// A small pop-up frame with a tool-window caption.
class CMiniFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMiniFrameWnd)
public:
    BOOL Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& rect, CWnd* parent = nullptr,
                UINT id = 0);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
};

// The small frame a floating bar lives in. Dragging its caption drags the bar (it can dock again);
// closing it hides the bar.
class CMiniDockFrameWnd : public CMiniFrameWnd {
    DECLARE_DYNCREATE(CMiniDockFrameWnd)
public:
    CMiniDockFrameWnd() : m_wndDockBar(TRUE) {}
    virtual BOOL Create(CWnd* parent, DWORD barStyle);
    void RecalcLayout(BOOL notify = TRUE) override;
    CControlBar* GetFirstBar() const;

    CDockBar m_wndDockBar;

protected:
    afx_msg void OnClose();
    afx_msg void OnNcLButtonDown(UINT hitTest, CPoint p);
    afx_msg void OnNcLButtonDblClk(UINT hitTest, CPoint p);
    DECLARE_MESSAGE_MAP()
};

// A row of buttons from a strip of images; a click sends the button's command to the frame.
class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    CToolBar();
    ~CToolBar() override;
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = 0, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                  CRect borders = CRect(0, 0, 0, 0), UINT id = AFX_IDW_TOOLBAR);

    // Button images from a bitmap strip (light grey RGB(192,192,192) is transparent) of images as
    // wide as SetSizes says.
    BOOL LoadBitmap(LPCSTR name);
    BOOL LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCE(id)); }
    BOOL SetBitmap(HBITMAP bitmap);
    // Images and button ids of a tool bar resource (see AfxSetToolBarLookup).
    BOOL LoadToolBar(LPCSTR name);
    BOOL LoadToolBar(UINT id) { return LoadToolBar(MAKEINTRESOURCE(id)); }
    // Button and image sizes; call before SetBitmap/LoadBitmap (a new image size empties the images).
    void SetSizes(SIZE button, SIZE image);
    // ID_SEPARATOR entries become separators; the other buttons take the images in order.
    BOOL SetButtons(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    void GetItemRect(int index, LPRECT rect) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const;
    void SetButtonInfo(int index, UINT id, UINT style, int image);
    CImageList* GetImageList() { return &m_images; }
    // Pictures of disabled buttons (same order as the images); null draws the images faded.
    void SetDisabledImageList(CImageList* images) { m_pDisabledImages = images; }

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    void DoPaint(CDC* dc) override;

    CSize m_sizeButton{23, 22};
    CSize m_sizeImage{16, 15};

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnCaptureChanged(CWnd* wnd);
    DECLARE_MESSAGE_MAP()

private:
    struct Button {
        UINT id;
        UINT style;
        int image;
    };
    int HitButton(CPoint p) const;
    void Layout(BOOL horz, std::vector<CRect>* rects, CSize* size) const;
    std::vector<Button> m_buttons;
    std::vector<CRect> m_rects;
    CImageList m_images;
    CImageList* m_pDisabledImages = nullptr;
    int m_pressed = -1;
    bool m_pressedInside = false;
};

// Tool bar resources: the resource layer installs the lookup of a tool bar's image size and button
// ids (0 for a separator); the images are the bitmap of the same name.
struct AFX_TOOLBAR_RESOURCE {
    int cx;
    int cy;
    std::vector<UINT> ids;
};
typedef BOOL (*AFX_TOOLBAR_LOOKUP)(HINSTANCE module, LPCSTR name, AFX_TOOLBAR_RESOURCE* out);
// Replaces the reader of tool bar resources (null: the RT_TOOLBAR reader below).
void AfxSetToolBarLookup(AFX_TOOLBAR_LOOKUP lookup);
// Reads an RT_TOOLBAR resource of the module (a language library falls back to the program).
BOOL AfxReadToolBarResource(HINSTANCE module, LPCSTR name, AFX_TOOLBAR_RESOURCE* out);
// A bitmap resource whose standard colours (black, dark grey, light grey, white) become the current
// button text, shadow, face and highlight colours; null when the resource is no bitmap.
HBITMAP AfxLoadSysColorBitmap(HINSTANCE module, HRSRC resource, BOOL mono = FALSE);

// A strip of text panes along the bottom of a frame.
class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    CStatusBar();
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT id = AFX_IDW_STATUS_BAR);
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = 0, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                  UINT id = AFX_IDW_STATUS_BAR);
    // One pane per id: ID_SEPARATOR is an empty pane (the first one stretches), other ids take
    // their string as text and width.
    BOOL SetIndicators(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    void GetItemRect(int index, LPRECT rect) const;
    BOOL SetPaneText(int index, LPCSTR text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    void GetPaneText(int index, CString& text) const { text = GetPaneText(index); }
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    UINT GetPaneStyle(int index) const;
    void SetPaneStyle(int index, UINT style);

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    void DoPaint(CDC* dc) override;

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetTextLength(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnNcHitTest(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnNcLButtonDown(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // A status bar at the bottom of a resizable, not maximised frame has a size grip.
    bool HasGrip() const;
    struct Pane {
        UINT id;
        UINT style;
        int width;
        CString text;
    };
    std::vector<CRect> PaneRects() const;
    int TextWidth(LPCSTR text) const;
    std::vector<Pane> m_panes;
    CFont m_font;
};
