// The rich tooltip: tips whose text is markup of CPPHtmlPainter (tables, icons, colours, links),
// registered per window or per rectangle of a window, shown after the cursor rests, faded in and out,
// placed as a balloon with an anchor pointing at the cursor, with a soft shadow.
//
// Using it from a control:
//   m_tip.Create(this);                         // balloon shape
//   m_tip.AddTool(this, html);                  // one tool for the whole window
//   BOOL PreTranslateMessage(MSG* m) { m_tip.RelayEvent(m); ... }
//   m_tip.SetToolText(html, this, 0);           // when the text under the cursor changes
// Text that comes from data (names, anything a remote side can set) goes through
// CPPHtmlPainter::EscapeText (or CPPToolTip::Escape) before it is put into a tip.
// Everything here runs on the thread that created the tooltip window.
#pragma once

#include "ui/menus/htmlpainter.h"

#include "platform/mfc/frame.h"

#include <map>
#include <vector>

enum : DWORD {
    TIP_REPEAT_SHOW = 0x01,
    TIP_FOLLOW_MOUSE = 0x02,
    TIP_STAY_IN_TOOL = 0x04,
    TIP_STAY_OVER_TIP = 0x08,
    TIP_NO_AUTO_HIDE = 0x10,
};

enum : UINT {
    TIPN_DISPLAY = WM_USER + 100,
    WM_TIP_HOTLINK = WM_USER + 101,
};

struct TipToolEntry {
    enum : DWORD {
        MASK_STYLE = 0x01,
        MASK_EFFECT = 0x02,
        MASK_COLORS = 0x04,
        MASK_DIRECTION = 0x08,
        MASK_BEHAVIOUR = 0x10,
        MASK_TRANSPARENCY = 0x20,
    };
    UINT id = 0;
    RECT rect{0, 0, 0, 0};
    CString html;
    DWORD mask = 0;
    int style = 0;
    int direction = 0;
    int effect = 0;
    DWORD behaviour = 0;
    BYTE granularity = 0;
    BYTE transparency = 0;
    COLORREF colourBegin = 0, colourMid = 0, colourEnd = 0;
};

// WM_NOTIFY with code TIPN_DISPLAY, sent to the notify window before a tip is measured; the receiver
// may change the entry (its text included) and the point.
struct TipDisplayNotify {
    NMHDR hdr;
    HWND hwndTool;
    LPPOINT pt;
    TipToolEntry* ti;
};

class CPPToolTip : public CWnd {
public:
    enum State { kHidden = 0, kAppearing = 1, kShown = 2, kDisappearing = 3 };
    enum Timer : UINT {
        kShowTimer = 256,
        kHideTimer = 257,
        kFadeInTimer = 258,
        kFadeOutTimer = 259,
        kAnimTimer = 260
    };
    enum DelayType : UINT { kVisibleTime = 2, kInitialDelay = 3, kFadeIn = 4, kFadeOut = 5, kAnimation = 6 };
    enum SizeIndex {
        SIZE_ROUNDED_CX,
        SIZE_ROUNDED_CY,
        SIZE_MARGIN_CX,
        SIZE_MARGIN_CY,
        SIZE_ANCHOR_WIDTH,
        SIZE_ANCHOR_HEIGHT,
        SIZE_ANCHOR_MARGIN,
        SIZE_RESERVED_1,
        SIZE_RESERVED_2,
        SIZE_COUNT
    };

    CPPToolTip();
    ~CPPToolTip() override;

    static CString Escape(LPCSTR data) {
        return CString(CPPHtmlPainter::EscapeText(data != nullptr ? data : "").c_str());
    }

    BOOL Create(CWnd* parent, BOOL balloon = TRUE);
    BOOL DestroyWindow() override;
    void SetMaxTipWidth(int width) { m_painter.SetMaxWidth(width); }

    // Tools.
    void AddTool(CWnd* window, LPCSTR html, const RECT* rect = nullptr, UINT id = 0);
    void AddTool(CWnd* window, UINT idString, const RECT* rect = nullptr, UINT id = 0);
    void AddTool(CWnd* window, LPCSTR text, HICON icon, const RECT* rect = nullptr, UINT id = 0);
    void AddTool(CWnd* window, LPCSTR text, UINT idIcon, const SIZE* size, const RECT* rect = nullptr,
                 UINT id = 0);
    void AddTool(CWnd* window, LPCSTR text, UINT idBitmap, COLORREF mask, const SIZE* size,
                 const RECT* rect = nullptr, UINT id = 0);
    void StoreTool(HWND window, const TipToolEntry& entry);
    void RemoveTool(CWnd* window, const RECT* rect = nullptr);
    void RemoveAllTools();
    BOOL GetToolByRect(TipToolEntry& out, CWnd* window, const RECT* rect) const;
    BOOL GetToolById(TipToolEntry& out, CWnd* window, UINT id) const;
    void SetToolText(LPCSTR html, CWnd* window, UINT id);
    void RemoveToolById(CWnd* window, UINT id);
    void SetToolRectById(CWnd* window, UINT id, const RECT* rect);
    void AddToolBar(CToolBar* bar);

    // Messages and display.
    LRESULT RelayEvent(MSG* msg);
    BOOL PreTranslateMessage(MSG* msg) override;
    void HideNow();
    void ShowTipAt(const POINT* point, TipToolEntry* entry);
    void ShowTipAt(const POINT* point, LPCSTR text, HICON icon = nullptr);
    void ShowTipAt(const POINT* point, UINT idString, HICON icon = nullptr);
    void OnMenuItemSelect(UINT id, UINT flags, HMENU menu);
    void OnMenuIdle(UINT why, CWnd* who);
    void TrackTo(const POINT* screen);

    // Settings.
    void SetDelayTime(UINT type, int ms);
    int GetDelayTime(UINT type) const;
    void SetToolBehaviour(DWORD behaviour) { m_defaultBehaviour = behaviour; }
    DWORD GetToolBehaviour() const { return m_defaultBehaviour; }
    void SetDirection(int direction) { m_defaultDirection = direction; }
    int GetDirection() const { return m_defaultDirection; }
    void SetBkColors(COLORREF begin);
    void SetBkColors(COLORREF begin, COLORREF end);
    void SetBkColors(COLORREF begin, COLORREF mid, COLORREF end);
    void SetBkEffect(int effect, BYTE granularity = 0);
    void SetTransparency(BYTE transparency);
    void SetNotify(BOOL on);
    void SetNotifyWnd(HWND window) { m_notifyWnd = window; }
    void SetHotLinkRepaint(BOOL on) { m_hotLinkRepaint = on; }
    void SetDebugMode(BOOL on) { m_debugMode = on; }
    void SetMenuTipAlign(int flags) { m_menuTipAlign = flags; }
    void SetTipSize(int index, int value);
    int GetTipSize(int index) const;
    void SetDefaultTipSizes(BOOL balloon);
    void SetBorder(COLORREF colour, int cx, int cy);
    void SetBorder(HBRUSH brush, int cx, int cy);
    void ClearBorder();
    void SetTipShadow(int dx, int dy, BYTE darkness = 50, BOOL blur = TRUE, int blurCx = 7, int blurCy = 7);
    void SetLinkMessage(HWND window, UINT message, LPARAM lParam) {
        m_painter.SetLinkMessage(window, message, lParam);
    }
    void SetStyleClass(const std::string& name, const std::string& text) {
        m_painter.SetStyleClass(name, text);
    }
    void SetStyleSheet(LPCSTR text) { m_painter.SetStyleSheet(text); }
    void LoadStyleSheet(UINT id) { m_painter.LoadStyleSheet(id); }
    const std::string& GetStyleSheet() const { return m_painter.GetStyleSheet(); }
    void SetBreakOnNewLine(BOOL on) { m_painter.SetBreakOnNewLine(on); }
    void SetImageList(UINT id, int cx, int cy, int count, COLORREF mask = RGB(255, 0, 255)) {
        m_painter.SetImageList(id, cx, cy, count, mask);
    }
    void SetImageShadow(int dx, int dy, BYTE darkness = 50, BOOL blur = TRUE, int blurCx = 7,
                        int blurCy = 7) {
        m_painter.SetImageShadow(dx, dy, darkness, blur, blurCx, blurCy);
    }
    CPPHtmlPainter& Painter() { return m_painter; }

    // State, for owners and tests.
    int GetState() const { return m_state; }
    BYTE GetTransparency() const { return m_transparency; }
    int GetDisplayedKind() const { return m_displayedKind; }
    HWND GetDisplayedToolWindow() const { return m_displayedWnd; }
    int GetFinalDirection() const { return m_finalDirection; }
    const RECT& GetWindowRectLocal() const { return m_windowRect; }
    const RECT& GetBodyRect() const { return m_bodyRect; }
    const RECT& GetContentRect() const { return m_contentRect; }

    // The placement of a tip: the direction it takes on that screen, the anchor point (tip-local),
    // and body, window and content moved for the anchor. body and content come in measured.
    static int ComputePlacement(int direction, POINT cursor, const int sizes[SIZE_COUNT], const RECT& screen,
                                POINT* anchor, RECT* body, RECT* window, RECT* content);
    // The tip's shape: rounded body and anchor triangle.
    static HRGN MakeTipRegion(int direction, POINT anchor, int width, int height,
                              const int sizes[SIZE_COUNT]);
    // The window-information text of the debug mode, for a point in the parent's client coordinates.
    CString BuildWindowInfoTip(const POINT* client);

    virtual void OnDrawBorder(HDC dc, HRGN region);

protected:
    // Timers and the cursor, replaceable so that the state machine can run on a test clock.
    virtual void StartTipTimer(UINT id, UINT ms);
    virtual void StopTipTimer(UINT id);
    void StartAnimation();
    virtual POINT CursorPos() const;
    void TimerStep(UINT id);

    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg void OnActivateApp(BOOL active, DWORD threadId);
    afx_msg LRESULT OnHotLinkChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void OnMouseMove(POINT screen);
    void QueueTool(HWND window, const TipToolEntry& entry, BOOL useDelay, int kind);
    void StartAutoHideTimer();
    void StartHide();
    void KillTipTimers(UINT id = 0);
    void DisplayTool(POINT point);
    void PaintTip(HDC dc, BYTE transparency);
    void FreeTipResources();
    BOOL IsCursorOverTip() const;
    HWND ToolFromPoint(POINT client, TipToolEntry& out, BOOL strict) const;
    HWND ToolbarToolFromPoint(POINT screen, TipToolEntry& out);
    BOOL ToolInWindow(HWND window, POINT client, TipToolEntry& out) const;
    void ForgetDisplayedTool();
    void ApplyDefaults(TipToolEntry& entry) const;
    void AssertUiThread() const;

    CPPHtmlPainter m_painter;
    HWND m_parentWnd = nullptr;
    HWND m_notifyWnd = nullptr;
    BOOL m_hotLinkRepaint = TRUE;
    BOOL m_debugMode = FALSE;
    POINT m_storedPoint{0, 0};
    HWND m_displayedWnd = nullptr;
    int m_displayedKind = 0;
    TipToolEntry m_displayed;
    BOOL m_delayedShow = FALSE;
    BOOL m_pendingShow = FALSE;
    HWND m_pendingWnd = nullptr;
    int m_pendingKind = 0;
    TipToolEntry m_pending;
    int m_finalDirection = 0;
    BYTE m_transparency = 0;
    int m_state = kHidden;
    COLORREF m_colours[3];
    HBITMAP m_background = nullptr;
    HBITMAP m_savedScreen = nullptr;
    HBRUSH m_borderBrush = nullptr;
    int m_borderCx = 0, m_borderCy = 0;
    BOOL m_shadowBlur = TRUE;
    int m_shadowDx = 6, m_shadowDy = 6, m_shadowBlurCx = 7, m_shadowBlurCy = 7;
    BYTE m_shadowDarkness = 50;
    HRGN m_region = nullptr;
    int m_visibleTime = 5000;
    int m_initialDelay = 500;
    int m_fadeInPeriod = 0;
    int m_fadeOutPeriod = 0;
    int m_animationPeriod = 0; // ms between animation steps while shown; 0: none
    DWORD m_defaultBehaviour = 0;
    int m_defaultEffect = 0;
    int m_defaultDirection = 16;
    int m_defaultStyle = 0;
    BYTE m_defaultGranularity = 0;
    BYTE m_defaultTransparency = 0;
    BOOL m_fadeInEnabled = TRUE, m_fadeOutEnabled = TRUE;
    int m_sizes[SIZE_COUNT] = {};
    int m_menuTipAlign = 0;
    RECT m_contentRect{}, m_bodyRect{}, m_windowRect{};
    std::map<HWND, std::vector<TipToolEntry>> m_tools;
    std::vector<HWND> m_toolbars;
    std::vector<HICON> m_trustedIcons;
    DWORD m_uiThread = 0;
};
