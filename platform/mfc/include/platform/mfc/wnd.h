// CWnd: a C++ object attached to a window of the desktop, with message-map dispatch, subclassing,
// notification reflection and a per-process map from window handles to objects.
#pragma once

#include "platform/gui/dialog.h"
#include "platform/gui/menu.h"
#include "platform/mfc/geometry.h"
#include "platform/mfc/msgmap.h"
#include "platform/mfc/text.h"

// Ties a C++ object to a window handle and turns the window's messages into virtual calls and
// message-map handlers. A class lists the messages it wants with the ON_WM_ macros, which unpack
// wParam and lParam and call the handler; the inline handlers inherited from CWnd answer with
// Default(), which passes the current message to the default procedure. Handles coming back from
// the system are turned into objects by FromHandle, so many returned pointers may be short-lived
// temporaries. Object and window have separate lifetimes, joined by m_hWnd and the handle map.
// Many short methods forward to the Win32 function of the same name, where the leading :: keeps
// the member from calling itself.
class CDataExchange;
class CDC;
class CFont;
class CMenu;
class CRgn;
class CScrollBar;
class CWnd;

#define WM_SETMESSAGESTRING 0x0362
#define AFX_IDW_PANE_FIRST 0xE900

// Window procedure of the classes that AfxRegisterWndClass registers. It is a friend of CWnd, like
// AfxCallWndProc, because both work on an object from outside and may need its protected and
// private members.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Around a CreateWindowEx (or a dialog creation) for an object: the next window made on this thread
// is attached to wnd before its first message, whatever its class. Returns the object an outer
// creation was waiting with; AfxUnhookWindowCreate puts it back and tells whether wnd was attached.
CWnd* AfxHookWindowCreate(CWnd* wnd);
// Call it with the value the matching AfxHookWindowCreate returned, also when the creation failed;
// otherwise the next window made on this thread could be attached to the wrong object. Nested
// creations unwind in reverse order: hooking B while A is waiting returns A, and unhooking with A
// makes A the waiting object again.
BOOL AfxUnhookWindowCreate(CWnd* outer);
// Registers (once) a class served by AfxWndProc and returns its name.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);
#define AFX_WND_CLASS "AfxWnd"

// Declared ahead of the class because inline members of CWnd call it, while its body reads m_hWnd
// and therefore has to follow the complete class.
inline HWND AfxSafeHwnd(const CWnd* wnd);

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd() = default;
    // Virtual, so an object held as a CWnd*, such as the T that AfxWndAs makes, can be deleted
    // through that pointer and still run the destructor of its own class.
    ~CWnd() override;
    // Copying is ruled out because two objects would then claim one window, while the handle map
    // leads from a window to one object.
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Null while there is no window. The inline wrappers hand it to Win32 without testing it, and
    // writing it directly does not enter the object in the handle map, so use Attach,
    // SubclassWindow or one of the creation methods.
    HWND m_hWnd = nullptr;
    // Insert-after values for SetWindowPos.
    static const CWnd wndTop;
    // This and its neighbours stand for positions in the z-order, not for windows. They are meant
    // as the first argument of SetWindowPos, passed by address, for example &CWnd::wndTopMost.
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;
    // Lets an object be passed where Win32 wants an HWND. It works on an object, not on a pointer;
    // for a CWnd* that may be null, AfxSafeHwnd does the conversion.
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }
    // Compares windows, not objects: a temporary and the attached object of the same window are
    // equal, and so are two objects without a window, since both handles are null.
    bool operator==(const CWnd& w) const { return m_hWnd == w.m_hWnd; }
    bool operator!=(const CWnd& w) const { return m_hWnd != w.m_hWnd; }

    // The object attached to a window: FromHandlePermanent only finds attached objects; FromHandle
    // makes a temporary object for other windows (freed when the thread is idle).
    static CWnd* PASCAL FromHandle(HWND hwnd);
    // Returns null for a window without an attached object, so callers must test the result. Use
    // it where the real class of the object matters, as AfxWndAs does before its dynamic_cast.
    static CWnd* PASCAL FromHandlePermanent(HWND hwnd);
    // A pointer from FromHandle, and so from GetParent, GetDlgItem, SetFocus and similar methods,
    // may belong to a temporary that is gone once the thread has been idle. Keep the HWND between
    // messages and look the object up again.
    static void PASCAL DeleteTempMap();
    // Pairs the object with an existing window so that FromHandlePermanent finds it. Getting that
    // window's messages to the object is what SubclassWindow adds.
    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Routes the window's messages through this object; the previous procedure becomes the default.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, void* context = nullptr);
    // idOrMenu has the double meaning it has in CreateWindowEx: a menu handle for a top-level
    // window, but the control id cast to HMENU for a child window. The overload below takes the id
    // as a plain UINT instead.
    virtual BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    virtual BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                          CWnd* parent, UINT id, LPVOID param = nullptr);
    virtual BOOL DestroyWindow();

    // Runs before the window exists, so an override can still change the class, style or size in
    // cs. Returning FALSE cancels the creation.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Hook for setup that must also happen for subclassed controls. Such a window already exists
    // when the object is attached, so its WM_CREATE has passed and an OnCreate handler would not
    // run.
    virtual void PreSubclassWindow() {}
    // Called after the window is gone, which makes it the place where an object allocated with new
    // can delete itself. The empty default leaves the object to its owner.
    virtual void PostNcDestroy() {}
    // First virtual stop of a message: it tries OnWndMsg, and a message not handled there goes on
    // to DefWindowProc. An override sees messages before the message map does.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Two separate answers: the return value tells whether the message was handled, and *result
    // carries the value for the sender. A handler can therefore handle a message and still answer
    // 0.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Runs on the child's object for a message that its parent received. TRUE means that the child
    // dealt with it and that *result holds the answer, so the parent's own handling is skipped.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // FALSE lets the message go on to translation and dispatch. An override that returns TRUE
    // consumes it, which also ends the walk of WalkPreTranslateTree up the parents.
    virtual BOOL PreTranslateMessage(MSG* msg) { return FALSE; }
    // Offers the message to the child's message map under the number WM_REFLECT_BASE + message,
    // the form that ON_WM_DRAWITEM_REFLECT and ON_WM_MEASUREITEM_REFLECT listen for. The offset
    // keeps it apart from the same message sent to the child as a parent.
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Offers a notification a child sent to this window back to the child's own object.
    static BOOL PASCAL ReflectLastMsg(HWND child, LRESULT* result = nullptr);
    // Offers msg to the windows from its target up to stop (inclusive); TRUE when one took it.
    static BOOL PASCAL WalkPreTranslateTree(HWND stop, MSG* msg);
    // Calls the default procedure with the message being handled.
    LRESULT Default();
    // Sends the idle update request to this window's descendants and lets them update their items.
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE,
                                  BOOL onlyPermanent = FALSE);
    void UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler);
    // Gives the address rather than the value, so the caller can also store a procedure in the
    // field.
    WNDPROC* GetSuperWndProcAddr() { return &m_pfnSuper; }

    // Window state
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    // Returns the previous id, because SetWindowLong returns the value it replaces.
    int SetDlgCtrlID(int id) { return static_cast<int>(::SetWindowLong(m_hWnd, GWL_ID, id)); }
    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    // The item as a wrapper class (CButton, CComboBox...): casting GetDlgItem's temporary CWnd to a
    // wrapper is undefined, this gives an object of the class.
    template <class T> T* GetDlgItemAs(int id) const;
    void SetDlgItemText(int id, LPCSTR text) { ::SetWindowText(::GetDlgItem(m_hWnd, id), text); }
    int GetDlgItemText(int id, CString& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    // The result is 0 both for the text "0" and for text that is not a number; pass translated to
    // tell the two apart.
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    // A null parent is passed on as a null handle, which Win32 takes as the desktop. The result is
    // the previous parent.
    CWnd* SetParent(CWnd* parent) { return FromHandle(::SetParent(m_hWnd, AfxSafeHwnd(parent))); }
    CWnd* GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
    CWnd* GetTopLevelParent() const;
    CWnd* GetWindow(UINT command) const { return FromHandle(::GetWindow(m_hWnd, command)); }
    CWnd* GetNextWindow(UINT next = GW_HWNDNEXT) const { return FromHandle(::GetWindow(m_hWnd, next)); }
    CWnd* GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
    CWnd* ChildWindowFromPoint(POINT p) const { return FromHandle(::ChildWindowFromPoint(m_hWnd, p)); }
    // The point is in screen coordinates here, while ChildWindowFromPoint expects client
    // coordinates of this window.
    static CWnd* PASCAL WindowFromPoint(POINT p) { return FromHandle(::WindowFromPoint(p)); }
    CWnd* GetDescendantWindow(int id, BOOL onlyPermanent = FALSE) const;
    BOOL IsChild(const CWnd* wnd) const { return ::IsChild(m_hWnd, AfxSafeHwnd(wnd)); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
    // Win32 expects the caller to set placement->length to sizeof(WINDOWPLACEMENT) before the
    // call.
    BOOL GetWindowPlacement(WINDOWPLACEMENT* placement) const {
        return ::GetWindowPlacement(m_hWnd, placement);
    }
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* placement) {
        return ::SetWindowPlacement(m_hWnd, placement);
    }
    // The result describes the state before the call, not success: non-zero means that the window
    // had been disabled. ShowWindow likewise tells whether the window had been visible.
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }

    // Text
    void SetWindowText(LPCSTR text) { ::SetWindowText(m_hWnd, text); }
    // size counts the terminating null, so a buffer of 10 holds at most 9 characters and longer
    // text is cut. The CString overload needs no buffer size from the caller.
    int GetWindowText(LPSTR text, int size) const { return ::GetWindowText(m_hWnd, text, size); }
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
    // The window uses the font but does not own it, so the font must exist for as long as the
    // window draws with it.
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;

    // Position and size
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
        ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    // Win32 wants a width and a height while a RECT stores edges, hence the subtractions: (10, 20,
    // 110, 70) becomes position 10, 20 and size 100 by 50. For a child window the position is
    // relative to the parent's client area.
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE) {
        ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                     repaint);
    }
    BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags);
    void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
    void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
    void ClientToScreen(LPRECT r) const;
    void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
    void ScreenToClient(LPRECT r) const;
    // A null target becomes a null handle, which Win32 takes as the screen, so the points come out
    // in screen coordinates.
    void MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const {
        ::MapWindowPoints(m_hWnd, AfxSafeHwnd(to), points, count);
    }
    // The four members of a RECT lie in memory like two POINTs, so a count of 2 maps both corners
    // in one call. With the client area starting at screen position (100, 50) and a null target,
    // (0, 0, 20, 10) becomes (100, 50, 120, 60).
    void MapWindowPoints(CWnd* to, LPRECT rect) const {
        ::MapWindowPoints(m_hWnd, AfxSafeHwnd(to), reinterpret_cast<LPPOINT>(rect), 2);
    }
    void CenterWindow(CWnd* alternateOwner = nullptr);
    BOOL BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }
    // After a successful call the system owns the region, so the caller must neither use nor
    // delete the handle any more.
    int SetWindowRgn(HRGN region, BOOL redraw) { return ::SetWindowRgn(m_hWnd, region, redraw); }

    // Painting
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    // Only marks the area as needing paint; a null rect means the whole client area. The painting
    // comes with a later WM_PAINT, or at once when UpdateWindow follows.
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
    void ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    // The default flags include RDW_UPDATENOW, so unlike Invalidate this paints before it returns.
    BOOL RedrawWindow(LPCRECT update = nullptr, CRgn* region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    BOOL GetUpdateRect(LPRECT rect, BOOL erase = FALSE) { return ::GetUpdateRect(m_hWnd, rect, erase); }
    // Pair a FALSE with a later TRUE, typically around many changes to a list, and invalidate the
    // window afterwards so that the changes made meanwhile become visible.
    void SetRedraw(BOOL redraw = TRUE) { ::SendMessage(m_hWnd, WM_SETREDRAW, redraw, 0); }
    CDC* GetDC();
    CDC* GetWindowDC();
    // Device contexts from GetDC and GetWindowDC have to be given back here, through the same
    // window object that supplied them.
    int ReleaseDC(CDC* dc);

    // Messages, timers, input
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessage(m_hWnd, message, wParam, lParam);
    }
    // Returns before the message is handled, unlike SendMessage. A pointer in wParam or lParam
    // must therefore still be valid later, which rules out the address of a local variable.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::PostMessage(m_hWnd, message, wParam, lParam);
    }
    // With a null proc the ticks arrive as WM_TIMER and reach OnTimer with this id. Setting an id
    // that is already running on this window replaces that timer instead of adding a second one.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) {
        return ::SetTimer(m_hWnd, id, elapse, proc);
    }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* PASCAL GetFocus() { return FromHandle(::GetFocus()); }
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    static CWnd* PASCAL GetCapture() { return FromHandle(::GetCapture()); }
    CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
    static CWnd* PASCAL GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    static CWnd* PASCAL GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
    static CWnd* PASCAL GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
    // The BOOL can serve as wParam directly because ICON_BIG is 1 and ICON_SMALL is 0. The result
    // is the previous icon.
    HICON SetIcon(HICON icon, BOOL big) {
        return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big, reinterpret_cast<LPARAM>(icon)));
    }
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK) {
        return ::MessageBox(m_hWnd, text, caption, type);
    }

    // Dialog data: DoDataExchange moves the members into the controls (FALSE) or reads and checks
    // them back (TRUE); a failed check leaves the focus on the control and UpdateData returns FALSE.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    // One override serves both directions: each exchange it lists looks at dx to decide whether to
    // fill the control or read it back. Call it through UpdateData, which provides dx.
    virtual void DoDataExchange(CDataExchange* dx) {}
    void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    void CheckRadioButton(int firstId, int lastId, int checkId) {
        ::CheckRadioButton(m_hWnd, firstId, lastId, checkId);
    }
    int GetCheckedRadioButton(int firstId, int lastId) const;
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendDlgItemMessage(m_hWnd, id, message, wParam, lParam);
    }

    // Sends WM_SIZEPARENT to the children with ids first..last so that each takes its room from the
    // client area (or rectClient); the child leftOver gets the rest. flags reposQuery only returns
    // that rest in rectParam; reposExtra first takes the borders of rectParam off it.
    void RepositionBars(UINT first, UINT last, UINT leftOver, UINT flags = 0, LPRECT rectParam = nullptr,
                        LPCRECT rectClient = nullptr, BOOL stretch = TRUE);

    // Menus
    CMenu* GetMenu() const;
    BOOL SetMenu(CMenu* menu);
    void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
    // With revert TRUE Win32 throws away the window's changed copy of the menu and returns null,
    // so ask with FALSE to get a menu to edit.
    CMenu* GetSystemMenu(BOOL revert) const;

protected:
    // Handlers with their default behaviour (the default window procedure unless noted).
    afx_msg int OnCreate(LPCREATESTRUCT cs) { return static_cast<int>(Default()); }
    // Answering FALSE makes the window creation fail. OnCreate reports the same failure with -1,
    // and 0 there means go on.
    afx_msg BOOL OnNcCreate(LPCREATESTRUCT cs) { return static_cast<BOOL>(Default()); }
    afx_msg void OnDestroy() { Default(); }
    afx_msg void OnNcDestroy() { Default(); }
    afx_msg void OnClose() { Default(); }
    // The arguments serve overrides only. Default() passes on the message being handled with its
    // original wParam and lParam, so an override that calls this version with a different cx
    // changes nothing.
    afx_msg void OnSize(UINT type, int cx, int cy) { Default(); }
    // rect points to the structure behind lParam, so an override changes the drag rectangle by
    // writing through it; that change also reaches Default().
    afx_msg void OnSizing(UINT side, LPRECT rect) { Default(); }
    afx_msg void OnMove(int x, int y) { Default(); }
    afx_msg void OnMoving(UINT side, LPRECT rect) { Default(); }
    afx_msg void OnPaint() { Default(); }
    afx_msg void OnNcPaint() { Default(); }
    afx_msg BOOL OnEraseBkgnd(CDC* dc) { return static_cast<BOOL>(Default()); }
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor); // reflects to the control first
    afx_msg void OnShowWindow(BOOL show, UINT status) { Default(); }
    afx_msg void OnTimer(UINT_PTR id) { Default(); }
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized) { Default(); }
    afx_msg void OnActivateApp(BOOL active, DWORD threadId) { Default(); }
    afx_msg BOOL OnNcActivate(BOOL active) { return static_cast<BOOL>(Default()); }
    afx_msg int OnMouseActivate(CWnd* topParent, UINT hitTest, UINT message) {
        return static_cast<int>(Default());
    }
    afx_msg void OnSetFocus(CWnd* oldWnd) { Default(); }
    afx_msg void OnKillFocus(CWnd* newWnd) { Default(); }
    afx_msg void OnEnable(BOOL enable) { Default(); }
    afx_msg void OnLButtonDown(UINT flags, CPoint p) { Default(); }
    afx_msg void OnLButtonUp(UINT flags, CPoint p) { Default(); }
    afx_msg void OnLButtonDblClk(UINT flags, CPoint p) { Default(); }
    afx_msg void OnRButtonDown(UINT flags, CPoint p) { Default(); }
    afx_msg void OnRButtonUp(UINT flags, CPoint p) { Default(); }
    afx_msg void OnRButtonDblClk(UINT flags, CPoint p) { Default(); }
    afx_msg void OnMButtonDown(UINT flags, CPoint p) { Default(); }
    afx_msg void OnMButtonUp(UINT flags, CPoint p) { Default(); }
    afx_msg void OnMButtonDblClk(UINT flags, CPoint p) { Default(); }
    afx_msg void OnMouseMove(UINT flags, CPoint p) { Default(); }
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p) { return static_cast<BOOL>(Default()); }
    afx_msg void OnMouseHover(UINT flags, CPoint p) { Default(); }
    afx_msg void OnMouseLeave() { Default(); }
    afx_msg void OnCaptureChanged(CWnd* wnd) { Default(); }
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) { return static_cast<BOOL>(Default()); }
    afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags) { Default(); }
    afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags) { Default(); }
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags) { Default(); }
    afx_msg void OnSysKeyDown(UINT ch, UINT repeat, UINT flags) { Default(); }
    afx_msg void OnSysKeyUp(UINT ch, UINT repeat, UINT flags) { Default(); }
    afx_msg void OnSysChar(UINT ch, UINT repeat, UINT flags) { Default(); }
    afx_msg UINT OnGetDlgCode() { return static_cast<UINT>(Default()); }
    // The system uses the low four bits of id itself, so compare id & 0xFFF0 with the SC_
    // constants.
    afx_msg void OnSysCommand(UINT id, LPARAM lParam) { Default(); }
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg LRESULT OnNcHitTest(CPoint p) { return Default(); }
    afx_msg void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params) { Default(); }
    afx_msg void OnNcMouseMove(UINT hitTest, CPoint p) { Default(); }
    afx_msg void OnNcLButtonDown(UINT hitTest, CPoint p) { Default(); }
    afx_msg void OnNcLButtonUp(UINT hitTest, CPoint p) { Default(); }
    afx_msg void OnNcLButtonDblClk(UINT hitTest, CPoint p) { Default(); }
    afx_msg void OnNcRButtonDown(UINT hitTest, CPoint p) { Default(); }
    afx_msg void OnNcRButtonUp(UINT hitTest, CPoint p) { Default(); }
    afx_msg void OnNcRButtonDblClk(UINT hitTest, CPoint p) { Default(); }
    afx_msg void OnNcMButtonDown(UINT hitTest, CPoint p) { Default(); }
    afx_msg void OnNcMButtonDblClk(UINT hitTest, CPoint p) { Default(); }
    afx_msg void OnWindowPosChanging(WINDOWPOS* pos) { Default(); }
    // The default procedure produces WM_SIZE and WM_MOVE from this message. An override that does
    // not call this version stops OnSize and OnMove from being called.
    afx_msg void OnWindowPosChanged(WINDOWPOS* pos) { Default(); }
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info) { Default(); }
    afx_msg void OnContextMenu(CWnd* wnd, CPoint p) { Default(); }
    afx_msg void OnSettingChange(UINT flags, LPCSTR section) { Default(); }
    afx_msg void OnSysColorChange() { Default(); }
    afx_msg BOOL OnQueryEndSession() { return static_cast<BOOL>(Default()); }
    afx_msg void OnEndSession(BOOL ending) { Default(); }
    afx_msg void OnCancelMode() { Default(); }
    afx_msg void OnEnterSizeMove() { Default(); }
    afx_msg void OnExitSizeMove() { Default(); }
    afx_msg void OnParentNotify(UINT message, LPARAM lParam) { Default(); }
    // Owner drawing: menu items go to their CMenu object, control items back to the control.
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT draw);
    afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT measure);
    afx_msg void OnInitMenu(CMenu* menu) { Default(); }
    afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) { Default(); }
    afx_msg void OnMenuSelect(UINT item, UINT flags, HMENU menu) { Default(); }

    // The procedure the window had before it was subclassed, to which default handling goes. Null
    // until one is stored.
    WNDPROC m_pfnSuper = nullptr;
    // Only stores the value: nothing is created, attached or entered in the map. That fits objects
    // such as wndTop whose handle is a special value. Protected and explicit, so an HWND does not
    // turn into a CWnd by accident.
    explicit CWnd(HWND special) : m_hWnd(special) {}

    DECLARE_MESSAGE_MAP()

private:
    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT AfxCallWndProc(CWnd*, HWND, UINT, WPARAM, LPARAM);
    void FinishNcDestroy(HWND hwnd);
};

LRESULT AfxCallWndProc(CWnd* wnd, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A null pointer gives a null handle, so optional windows can be passed straight on to Win32.
inline HWND AfxSafeHwnd(const CWnd* wnd) {
    return wnd ? wnd->m_hWnd : nullptr;
}

// The object of a window as a wrapper class T: the attached object when it is a T, else a temporary
// T (freed with the other temporary objects when the thread is idle).
CWnd* AfxTypedTempWnd(HWND hwnd, CWnd* (*make)());
// T must derive from CWnd and have a constructor without arguments, since a window without a
// matching object gets a new T. Such a T is a temporary and does not share state with an attached
// object of another class.
template <class T> T* AfxWndAs(HWND hwnd) {
    // Answers a missing window, such as an unknown control id, with null instead of making a
    // wrapper around a null handle.
    if (!hwnd)
        return nullptr;
    // The dynamic_cast gives null both when nothing is attached and when the attached object is of
    // another class; both cases continue to the temporary.
    if (T* attached = dynamic_cast<T*>(CWnd::FromHandlePermanent(hwnd)))
        return attached;
    // The unary plus turns the lambda, which captures nothing, into the plain function pointer
    // that AfxTypedTempWnd takes. That way the non-template code can create a T without knowing
    // the type.
    return static_cast<T*>(AfxTypedTempWnd(
        hwnd, +[]() -> CWnd* { return new T; }));
}

// Defined after AfxWndAs because it uses it. The global GetDlgItem supplies the bare handle, so no
// temporary CWnd is made on the way.
template <class T> T* CWnd::GetDlgItemAs(int id) const {
    return AfxWndAs<T>(::GetDlgItem(m_hWnd, id));
}

// Window message entries. Each calls the handler of the class named in BEGIN_MESSAGE_MAP with the
// unpacked parameters.
#define AFX_PT(lp) CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))
#define AFX_WND(h) CWnd::FromHandle(reinterpret_cast<HWND>(h))
// CDC is only declared in this header. A source file that uses an entry built on this macro, such
// as ON_WM_ERASEBKGND, needs the full class; the menu entries need CMenu in the same way.
#define AFX_DC(h) CDC::FromHandle(reinterpret_cast<HDC>(h))
// For handlers without a return value: TRUE marks the message as handled, and afxCall.result is
// left as it is. self and afxCall come from AFX_MSG_ENTRY.
#define AFX_VOID(msg, call) AFX_MSG_ENTRY(msg, self->call; return TRUE;)
// Like AFX_VOID, but the handler's return value becomes the answer to the sender.
#define AFX_RESULT(msg, call)                                                                                \
    AFX_MSG_ENTRY(msg, afxCall.result = static_cast<LRESULT>(self->call); return TRUE;)
// The point is in client coordinates. AFX_PT reads each half of lParam as a signed number, because
// the mouse can be left of or above the window while captured: a low word of 0xFFFF is x = -1, not
// 65535.
#define AFX_MOUSE(msg, fn) AFX_VOID(msg, fn(static_cast<UINT>(afxCall.wParam), AFX_PT(afxCall.lParam)))
// Expands exactly like AFX_MOUSE, but the values mean something else: wParam is the hit-test code
// and the point is in screen coordinates.
#define AFX_NCMOUSE(msg, fn) AFX_VOID(msg, fn(static_cast<UINT>(afxCall.wParam), AFX_PT(afxCall.lParam)))
// The low word of lParam is the repeat count and the high word holds the scan code and key flags:
// 0x00390001 gives repeat 1 and flags 0x0039.
#define AFX_KEY(msg, fn)                                                                                     \
    AFX_VOID(msg, fn(static_cast<UINT>(afxCall.wParam), LOWORD(afxCall.lParam), HIWORD(afxCall.lParam)))

#define ON_WM_CREATE() AFX_RESULT(WM_CREATE, OnCreate(reinterpret_cast<LPCREATESTRUCT>(afxCall.lParam)))
#define ON_WM_NCCREATE() AFX_RESULT(WM_NCCREATE, OnNcCreate(reinterpret_cast<LPCREATESTRUCT>(afxCall.lParam)))
#define ON_WM_DESTROY() AFX_VOID(WM_DESTROY, OnDestroy())
#define ON_WM_NCDESTROY() AFX_VOID(WM_NCDESTROY, OnNcDestroy())
#define ON_WM_CLOSE() AFX_VOID(WM_CLOSE, OnClose())
#define ON_WM_SIZE()                                                                                         \
    AFX_VOID(WM_SIZE, OnSize(static_cast<UINT>(afxCall.wParam), static_cast<SHORT>(LOWORD(afxCall.lParam)),  \
                             static_cast<SHORT>(HIWORD(afxCall.lParam))))
// OnSizing returns nothing, so the entry itself answers TRUE, the documented reply for a processed
// WM_SIZING. It does so after the call, which replaces whatever the handler left as result.
#define ON_WM_SIZING()                                                                                       \
    AFX_MSG_ENTRY(WM_SIZING, self->OnSizing(static_cast<UINT>(afxCall.wParam),                               \
                                            reinterpret_cast<LPRECT>(afxCall.lParam));                       \
                  afxCall.result = TRUE; return TRUE;)
// LOWORD and HIWORD are unsigned, so the casts to SHORT bring negative positions back: 0xFFF6
// becomes -10 instead of 65526.
#define ON_WM_MOVE()                                                                                         \
    AFX_VOID(WM_MOVE,                                                                                        \
             OnMove(static_cast<SHORT>(LOWORD(afxCall.lParam)), static_cast<SHORT>(HIWORD(afxCall.lParam))))
#define ON_WM_MOVING()                                                                                       \
    AFX_MSG_ENTRY(WM_MOVING, self->OnMoving(static_cast<UINT>(afxCall.wParam),                               \
                                            reinterpret_cast<LPRECT>(afxCall.lParam));                       \
                  afxCall.result = TRUE; return TRUE;)
#define ON_WM_PAINT() AFX_VOID(WM_PAINT, OnPaint())
#define ON_WM_NCPAINT() AFX_VOID(WM_NCPAINT, OnNcPaint())
#define ON_WM_ERASEBKGND() AFX_RESULT(WM_ERASEBKGND, OnEraseBkgnd(AFX_DC(afxCall.wParam)))
// One entry covers the whole family of WM_CTLCOLOR messages. Their numbers follow each other, so
// the subtraction gives the control type: WM_CTLCOLORSTATIC (0x0138) minus WM_CTLCOLORMSGBOX
// (0x0132) is 6, which is CTLCOLOR_STATIC.
#define ON_WM_CTLCOLOR()                                                                                     \
    AFX_MSG_ENTRY(WM_CTLCOLOR, afxCall.result = reinterpret_cast<LRESULT>(                                   \
                                   self->OnCtlColor(AFX_DC(afxCall.wParam), AFX_WND(afxCall.lParam),         \
                                                    afxCall.message - WM_CTLCOLORMSGBOX));                   \
                  return TRUE;)
#define ON_WM_SHOWWINDOW()                                                                                   \
    AFX_VOID(WM_SHOWWINDOW,                                                                                  \
             OnShowWindow(static_cast<BOOL>(afxCall.wParam), static_cast<UINT>(afxCall.lParam)))
#define ON_WM_TIMER() AFX_VOID(WM_TIMER, OnTimer(static_cast<UINT_PTR>(afxCall.wParam)))
#define ON_WM_ACTIVATE()                                                                                     \
    AFX_VOID(WM_ACTIVATE,                                                                                    \
             OnActivate(LOWORD(afxCall.wParam), AFX_WND(afxCall.lParam), HIWORD(afxCall.wParam) != 0))
#define ON_WM_ACTIVATEAPP()                                                                                  \
    AFX_VOID(WM_ACTIVATEAPP,                                                                                 \
             OnActivateApp(static_cast<BOOL>(afxCall.wParam), static_cast<DWORD>(afxCall.lParam)))
#define ON_WM_NCACTIVATE() AFX_RESULT(WM_NCACTIVATE, OnNcActivate(static_cast<BOOL>(afxCall.wParam)))
#define ON_WM_MOUSEACTIVATE()                                                                                \
    AFX_RESULT(WM_MOUSEACTIVATE,                                                                             \
               OnMouseActivate(AFX_WND(afxCall.wParam), LOWORD(afxCall.lParam), HIWORD(afxCall.lParam)))
#define ON_WM_SETFOCUS() AFX_VOID(WM_SETFOCUS, OnSetFocus(AFX_WND(afxCall.wParam)))
#define ON_WM_KILLFOCUS() AFX_VOID(WM_KILLFOCUS, OnKillFocus(AFX_WND(afxCall.wParam)))
#define ON_WM_ENABLE() AFX_VOID(WM_ENABLE, OnEnable(static_cast<BOOL>(afxCall.wParam)))
#define ON_WM_LBUTTONDOWN() AFX_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MOUSE(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() AFX_MOUSE(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_MOUSE(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MBUTTONDBLCLK() AFX_MOUSE(WM_MBUTTONDBLCLK, OnMButtonDblClk)
#define ON_WM_MOUSEMOVE() AFX_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_MOUSEHOVER() AFX_MOUSE(WM_MOUSEHOVER, OnMouseHover)
#define ON_WM_MOUSELEAVE() AFX_VOID(WM_MOUSELEAVE, OnMouseLeave())
// The delta is signed, in multiples or fractions of 120 per notch, and negative when the wheel
// turns towards the user. Unlike in the other client mouse messages, the point is in screen
// coordinates.
#define ON_WM_MOUSEWHEEL()                                                                                   \
    AFX_RESULT(WM_MOUSEWHEEL, OnMouseWheel(LOWORD(afxCall.wParam), GET_WHEEL_DELTA_WPARAM(afxCall.wParam),   \
                                           AFX_PT(afxCall.lParam)))
#define ON_WM_CAPTURECHANGED() AFX_VOID(WM_CAPTURECHANGED, OnCaptureChanged(AFX_WND(afxCall.lParam)))
#define ON_WM_SETCURSOR()                                                                                    \
    AFX_RESULT(WM_SETCURSOR,                                                                                 \
               OnSetCursor(AFX_WND(afxCall.wParam), LOWORD(afxCall.lParam), HIWORD(afxCall.lParam)))
#define ON_WM_KEYDOWN() AFX_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() AFX_KEY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() AFX_KEY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() AFX_KEY(WM_SYSKEYUP, OnSysKeyUp)
#define ON_WM_SYSCHAR() AFX_KEY(WM_SYSCHAR, OnSysChar)
#define ON_WM_GETDLGCODE() AFX_RESULT(WM_GETDLGCODE, OnGetDlgCode())
#define ON_WM_SYSCOMMAND()                                                                                   \
    AFX_VOID(WM_SYSCOMMAND, OnSysCommand(static_cast<UINT>(afxCall.wParam), afxCall.lParam))
// lParam is 0 when the scrolling comes from the window's own scroll bar rather than a scroll bar
// control. The position is only 16 bits wide, so larger ranges need GetScrollInfo.
#define ON_WM_HSCROLL()                                                                                      \
    AFX_VOID(WM_HSCROLL, OnHScroll(LOWORD(afxCall.wParam), HIWORD(afxCall.wParam),                           \
                                   reinterpret_cast<CScrollBar*>(AFX_WND(afxCall.lParam))))
#define ON_WM_VSCROLL()                                                                                      \
    AFX_VOID(WM_VSCROLL, OnVScroll(LOWORD(afxCall.wParam), HIWORD(afxCall.wParam),                           \
                                   reinterpret_cast<CScrollBar*>(AFX_WND(afxCall.lParam))))
#define ON_WM_NCHITTEST() AFX_RESULT(WM_NCHITTEST, OnNcHitTest(AFX_PT(afxCall.lParam)))
// When wParam is FALSE, lParam points to a single RECT and not to a full NCCALCSIZE_PARAMS, so the
// handler may then touch only the first rectangle. It answers by changing the rectangles in place.
#define ON_WM_NCCALCSIZE()                                                                                   \
    AFX_VOID(WM_NCCALCSIZE, OnNcCalcSize(static_cast<BOOL>(afxCall.wParam),                                  \
                                         reinterpret_cast<NCCALCSIZE_PARAMS*>(afxCall.lParam)))
#define ON_WM_NCMOUSEMOVE() AFX_NCMOUSE(WM_NCMOUSEMOVE, OnNcMouseMove)
#define ON_WM_NCLBUTTONDOWN() AFX_NCMOUSE(WM_NCLBUTTONDOWN, OnNcLButtonDown)
#define ON_WM_NCLBUTTONUP() AFX_NCMOUSE(WM_NCLBUTTONUP, OnNcLButtonUp)
#define ON_WM_NCLBUTTONDBLCLK() AFX_NCMOUSE(WM_NCLBUTTONDBLCLK, OnNcLButtonDblClk)
#define ON_WM_NCRBUTTONDOWN() AFX_NCMOUSE(WM_NCRBUTTONDOWN, OnNcRButtonDown)
#define ON_WM_NCRBUTTONUP() AFX_NCMOUSE(WM_NCRBUTTONUP, OnNcRButtonUp)
#define ON_WM_NCRBUTTONDBLCLK() AFX_NCMOUSE(WM_NCRBUTTONDBLCLK, OnNcRButtonDblClk)
#define ON_WM_NCMBUTTONDOWN() AFX_NCMOUSE(WM_NCMBUTTONDOWN, OnNcMButtonDown)
#define ON_WM_NCMBUTTONDBLCLK() AFX_NCMOUSE(WM_NCMBUTTONDBLCLK, OnNcMButtonDblClk)
#define ON_WM_WINDOWPOSCHANGING()                                                                            \
    AFX_VOID(WM_WINDOWPOSCHANGING, OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(afxCall.lParam)))
#define ON_WM_WINDOWPOSCHANGED()                                                                             \
    AFX_VOID(WM_WINDOWPOSCHANGED, OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(afxCall.lParam)))
#define ON_WM_GETMINMAXINFO()                                                                                \
    AFX_VOID(WM_GETMINMAXINFO, OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(afxCall.lParam)))
// When the menu is requested from the keyboard the point is (-1, -1), which the signed reading in
// AFX_PT preserves; handlers should then choose a position themselves.
#define ON_WM_CONTEXTMENU()                                                                                  \
    AFX_VOID(WM_CONTEXTMENU, OnContextMenu(AFX_WND(afxCall.wParam), AFX_PT(afxCall.lParam)))
#define ON_WM_SETTINGCHANGE()                                                                                \
    AFX_VOID(WM_SETTINGCHANGE,                                                                               \
             OnSettingChange(static_cast<UINT>(afxCall.wParam), reinterpret_cast<LPCSTR>(afxCall.lParam)))
#define ON_WM_SYSCOLORCHANGE() AFX_VOID(WM_SYSCOLORCHANGE, OnSysColorChange())
#define ON_WM_QUERYENDSESSION() AFX_RESULT(WM_QUERYENDSESSION, OnQueryEndSession())
#define ON_WM_ENDSESSION() AFX_VOID(WM_ENDSESSION, OnEndSession(static_cast<BOOL>(afxCall.wParam)))
#define ON_WM_CANCELMODE() AFX_VOID(WM_CANCELMODE, OnCancelMode())
#define ON_WM_ENTERSIZEMOVE() AFX_VOID(WM_ENTERSIZEMOVE, OnEnterSizeMove())
#define ON_WM_EXITSIZEMOVE() AFX_VOID(WM_EXITSIZEMOVE, OnExitSizeMove())
// Only the event in the low word of wParam is passed on; the child id in the high word does not
// reach the handler.
#define ON_WM_PARENTNOTIFY() AFX_VOID(WM_PARENTNOTIFY, OnParentNotify(LOWORD(afxCall.wParam), afxCall.lParam))
// The owner-draw handlers return nothing, so TRUE is filled in here to tell the sender that the
// item was processed.
#define AFX_DRAWITEM_RESULT(msg, call) AFX_MSG_ENTRY(msg, self->call; afxCall.result = TRUE; return TRUE;)
#define ON_WM_DRAWITEM()                                                                                     \
    AFX_DRAWITEM_RESULT(WM_DRAWITEM, OnDrawItem(static_cast<int>(afxCall.wParam),                            \
                                                reinterpret_cast<LPDRAWITEMSTRUCT>(afxCall.lParam)))
#define ON_WM_MEASUREITEM()                                                                                  \
    AFX_DRAWITEM_RESULT(WM_MEASUREITEM,                                                                      \
                        OnMeasureItem(static_cast<int>(afxCall.wParam),                                      \
                                      reinterpret_cast<LPMEASUREITEMSTRUCT>(afxCall.lParam)))
// Goes in the control's own map, and the class named there must have a DrawItem member, which CWnd
// does not declare. The control id is not passed separately, since the structure contains it.
#define ON_WM_DRAWITEM_REFLECT()                                                                             \
    AFX_DRAWITEM_RESULT(WM_REFLECT_BASE + WM_DRAWITEM,                                                       \
                        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(afxCall.lParam)))
#define ON_WM_MEASUREITEM_REFLECT()                                                                          \
    AFX_DRAWITEM_RESULT(WM_REFLECT_BASE + WM_MEASUREITEM,                                                    \
                        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(afxCall.lParam)))
#define ON_WM_INITMENU()                                                                                     \
    AFX_VOID(WM_INITMENU, OnInitMenu(CMenu::FromHandle(reinterpret_cast<HMENU>(afxCall.wParam))))
#define ON_WM_INITMENUPOPUP()                                                                                \
    AFX_VOID(WM_INITMENUPOPUP, OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(afxCall.wParam)),   \
                                               LOWORD(afxCall.lParam), HIWORD(afxCall.lParam) != 0))
// item is a command id, or the position of the entry when flags contains MF_POPUP. When the menu
// closes, flags is 0xFFFF and the menu handle is null.
#define ON_WM_MENUSELECT()                                                                                   \
    AFX_VOID(WM_MENUSELECT, OnMenuSelect(LOWORD(afxCall.wParam), HIWORD(afxCall.wParam),                     \
                                         reinterpret_cast<HMENU>(afxCall.lParam)))
