/*
 * Shows formatted tips for windows, rectangles inside them, toolbar buttons, menu items or a given
 * screen point. Relayed mouse messages pick a tool, QueueTool stores it as pending, and TimerStep
 * moves the window through hidden, appearing, shown and disappearing. OnPaint then copies the
 * pending tool to the displayed one, which later mouse moves are compared with. Zero delays run
 * the same steps by direct calls instead of timers, so a single call can pass through several
 * states. All of this state belongs to the thread that built the object.
 */
#include "ui/menus/tooltip.h"

#include <cassert>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr int kBalloonSizes[CPPToolTip::SIZE_COUNT] = {16, 16, 12, 12, 12, 16, 16, 0, 0};
constexpr int kRectangleSizes[CPPToolTip::SIZE_COUNT] = {0, 0, 3, 1, 0, 0, 0, 0, 0};

RECT VirtualScreen() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return RECT{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// CBS_DROPDOWNLIST differs from CBS_DROPDOWN in the low style bits, so the equality test lets just
// the kind with an edit field through. Eight characters of the class name are compared without
// regard to case, so a longer name that starts with "ComboBox" also passes.
bool IsDropDownCombo(HWND window) {
    char name[16] = {};
    GetClassName(window, name, sizeof name);
    return (GetWindowLong(window, GWL_STYLE) & 0x0F) == CBS_DROPDOWN && strncasecmp(name, "combobox", 8) == 0;
}

CString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The result holds at most 1023 characters and the rest is cut. For the tips built from a table
// this limit covers the markup as well as the caller's text.
CString Format(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return CString(buffer);
}

} // namespace

BEGIN_MESSAGE_MAP(CPPToolTip, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_SETCURSOR()
ON_WM_ACTIVATEAPP()
ON_MESSAGE(WM_TIP_HOTLINK, OnHotLinkChanged)
END_MESSAGE_MAP()

CPPToolTip::CPPToolTip() {
    m_uiThread = GetCurrentThreadId();
    m_colours[0] = m_colours[1] = m_colours[2] = GetSysColor(COLOR_INFOBK);
    m_borderBrush = CreateSolidBrush(GetSysColor(COLOR_INFOTEXT));
    m_borderCx = m_borderCy = 1;
    SetDelayTime(kVisibleTime, 5000);
    SetDelayTime(kInitialDelay, 500);
    SetDelayTime(kFadeIn, 0);
    SetDelayTime(kFadeOut, 0);
    m_painter.SetMaxWidth(0);
    SetTipShadow(6, 6, 50, TRUE, 7, 7);
    SetDefaultTipSizes(TRUE);
    WNDCLASS existing;
    // A second registration of the same class name in the process would fail, so the class is
    // looked up first and later tips share it.
    if (!GetClassInfo(nullptr, "CPPToolTip", &existing)) {
        WNDCLASS wc{};
        wc.style = CS_SAVEBITS;
        wc.lpfnWndProc = ::DefWindowProc;
        wc.lpszClassName = "CPPToolTip";
        RegisterClass(&wc); // when it fails, Create fails and says so
    }
}

CPPToolTip::~CPPToolTip() {
    FreeTipResources();
    RemoveAllTools();
    ClearBorder();
    if (m_hWnd != nullptr)
        CWnd::DestroyWindow();
}

void CPPToolTip::AssertUiThread() const {
    // The tool table, the timers and the painter have no lock: one thread only.
    assert(GetCurrentThreadId() == m_uiThread);
}

// Creates the window with no size and not yet visible. The default sizes for the chosen shape
// replace whatever SetTipSize stored earlier, so own sizes belong after this call. The link
// notification follows creation because it needs the window handle.
BOOL CPPToolTip::Create(CWnd* parent, BOOL balloon) {
    AssertUiThread();
    m_parentWnd = parent != nullptr ? parent->GetSafeHwnd() : nullptr;
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "CPPToolTip", "", WS_POPUP, 0, 0, 0, 0, m_parentWnd,
                  nullptr))
        return FALSE;
    SetDefaultTipSizes(balloon);
    m_painter.SetHotLinkNotify(m_hWnd, WM_TIP_HOTLINK, 0);
    SetDelayTime(kAnimation, 100);
    return TRUE;
}

// Hides first, while the handle still exists for stopping the timers, and then sets the animation
// period to 0 so that nothing starts it again.
BOOL CPPToolTip::DestroyWindow() {
    HideNow();
    SetDelayTime(kAnimation, 0);
    return CWnd::DestroyWindow();
}

// ---- Tools ----

void CPPToolTip::AddTool(CWnd* window, LPCSTR html, const RECT* rect, UINT id) {
    TipToolEntry e;
    e.id = id;
    if (rect != nullptr)
        e.rect = *rect;
    e.html = html != nullptr ? html : "";
    StoreTool(window != nullptr ? window->GetSafeHwnd() : nullptr, e);
}

void CPPToolTip::AddTool(CWnd* window, UINT idString, const RECT* rect, UINT id) {
    AddTool(window, m_painter.LoadStringResource(idString).c_str(), rect, id);
}

// The handle is made known to the painter before the markup that names it. That markup is a
// one-row table with the icon on the left and the text on the right, the handle written as a
// hexadecimal number.
void CPPToolTip::AddTool(CWnd* window, LPCSTR text, HICON icon, const RECT* rect, UINT id) {
    m_painter.TrustImageHandle(icon);
    AddTool(window,
            Format("<table><tr><td><icon handle=0x%llX></td><td>%s</td></tr></table>",
                   static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(icon)),
                   text != nullptr ? text : ""),
            rect, id);
}

void CPPToolTip::AddTool(CWnd* window, LPCSTR text, UINT idIcon, const SIZE* size, const RECT* rect,
                         UINT id) {
    const SIZE s = size != nullptr ? *size : SIZE{0, 0};
    AddTool(window,
            Format("<table><tr><td><icon idres=%u width=%d height=%d></td><td>%s</td></tr></table>", idIcon,
                   int(s.cx), int(s.cy), text != nullptr ? text : ""),
            rect, id);
}

// The mask is written as the raw COLORREF, whose low byte is red, so pure red appears as 0xFF and
// pure blue as 0xFF0000. A missing size is passed on as 0 by 0.
void CPPToolTip::AddTool(CWnd* window, LPCSTR text, UINT idBitmap, COLORREF mask, const SIZE* size,
                         const RECT* rect, UINT id) {
    const SIZE s = size != nullptr ? *size : SIZE{0, 0};
    AddTool(window,
            Format("<table><tr><td><bmp idres=%u mask=0x%X width=%d height=%d></td><td>%s</td></tr></table>",
                   idBitmap, unsigned(mask), int(s.cx), int(s.cy), text != nullptr ? text : ""),
            rect, id);
}

// Within a window a tool is identified by its rectangle: storing one with equal coordinates
// replaces the old entry, anything else is appended. The other setters rely on this to update in
// place. A null window is ignored.
void CPPToolTip::StoreTool(HWND window, const TipToolEntry& entry) {
    AssertUiThread();
    if (window == nullptr)
        return;
    auto& list = m_tools[window];
    for (TipToolEntry& e : list) {
        if (EqualRect(&e.rect, &entry.rect)) {
            e = entry;
            return;
        }
    }
    list.push_back(entry);
}

// A null rect removes all the tools of the window, otherwise just the one with equal coordinates.
// The window's key goes with its last tool, so m_tools keeps no empty lists behind.
void CPPToolTip::RemoveTool(CWnd* window, const RECT* rect) {
    AssertUiThread();
    auto it = window != nullptr ? m_tools.find(window->GetSafeHwnd()) : m_tools.end();
    if (it == m_tools.end())
        return;
    if (rect == nullptr) {
        m_tools.erase(it);
        return;
    }
    auto& list = it->second;
    for (auto e = list.begin(); e != list.end(); ++e) {
        if (EqualRect(&e->rect, rect)) {
            list.erase(e);
            break;
        }
    }
    if (list.empty())
        m_tools.erase(it);
}

void CPPToolTip::RemoveAllTools() {
    m_tools.clear();
    m_toolbars.clear();
}

BOOL CPPToolTip::GetToolByRect(TipToolEntry& out, CWnd* window, const RECT* rect) const {
    auto it = window != nullptr && rect != nullptr ? m_tools.find(window->GetSafeHwnd()) : m_tools.end();
    if (it == m_tools.end())
        return FALSE;
    for (const TipToolEntry& e : it->second) {
        if (EqualRect(&e.rect, rect)) {
            out = e;
            return TRUE;
        }
    }
    return FALSE;
}

// Returns a copy of the first entry with this id, so changes to it take effect when it is stored
// again. On FALSE, out is left untouched. Ids are not checked for duplicates when tools are added.
BOOL CPPToolTip::GetToolById(TipToolEntry& out, CWnd* window, UINT id) const {
    auto it = window != nullptr ? m_tools.find(window->GetSafeHwnd()) : m_tools.end();
    if (it == m_tools.end())
        return FALSE;
    for (const TipToolEntry& e : it->second) {
        if (e.id == id) {
            out = e;
            return TRUE;
        }
    }
    return FALSE;
}

// The copy keeps its rectangle, so StoreTool finds the old entry and overwrites it. An unknown id
// changes nothing.
void CPPToolTip::SetToolText(LPCSTR html, CWnd* window, UINT id) {
    TipToolEntry e;
    if (GetToolById(e, window, id)) {
        e.html = html != nullptr ? html : "";
        StoreTool(window->GetSafeHwnd(), e);
    }
}

void CPPToolTip::RemoveToolById(CWnd* window, UINT id) {
    TipToolEntry e;
    if (GetToolById(e, window, id))
        RemoveTool(window, &e.rect);
}

void CPPToolTip::SetToolRectById(CWnd* window, UINT id, const RECT* rect) {
    TipToolEntry e;
    if (rect != nullptr && GetToolById(e, window, id)) {
        e.rect = *rect;
        StoreTool(window->GetSafeHwnd(), e);
    }
}

// Keeps the window handle and not the object; ToolbarToolFromPoint looks the object up again when
// needed. The bar's own tool tips are switched off, as two tips would otherwise appear for one
// button.
void CPPToolTip::AddToolBar(CToolBar* bar) {
    if (bar == nullptr || bar->GetSafeHwnd() == nullptr)
        return;
    HWND h = bar->GetSafeHwnd();
    if (std::find(m_toolbars.begin(), m_toolbars.end(), h) == m_toolbars.end())
        m_toolbars.push_back(h);
    bar->SetBarStyle(bar->GetBarStyle() & ~DWORD(CBRS_TOOLTIPS));
}

// ---- Settings ----

void CPPToolTip::SetDelayTime(UINT type, int ms) {
    switch (type) {
    case kVisibleTime:
        m_visibleTime = ms;
        break;
    case kInitialDelay:
        m_initialDelay = ms;
        break;
    case kFadeIn:
        m_fadeInPeriod = ms;
        break;
    case kFadeOut:
        m_fadeOutPeriod = ms;
        break;
    case kAnimation:
        m_animationPeriod = ms;
        // The running timer still has the old period, so it is stopped and, if a tip is on screen,
        // started with the new one. A period of 0 leaves it stopped. The other delays are read
        // when their timer next starts.
        StopTipTimer(kAnimTimer);
        if (m_state == kShown)
            StartAnimation();
        break;
    default:
        break;
    }
}

int CPPToolTip::GetDelayTime(UINT type) const {
    switch (type) {
    case kVisibleTime:
        return m_visibleTime;
    case kInitialDelay:
        return m_initialDelay;
    case kFadeIn:
        return m_fadeInPeriod;
    case kFadeOut:
        return m_fadeOutPeriod;
    case kAnimation:
        return m_animationPeriod;
    default:
        return 0;
    }
}

void CPPToolTip::SetBkColors(COLORREF begin) {
    SetBkColors(begin, begin, begin);
}

void CPPToolTip::SetBkColors(COLORREF begin, COLORREF end) {
    SetBkColors(begin, begin, end);
}

void CPPToolTip::SetBkColors(COLORREF begin, COLORREF mid, COLORREF end) {
    m_colours[0] = begin;
    m_colours[1] = mid;
    m_colours[2] = end;
}

void CPPToolTip::SetBkEffect(int effect, BYTE granularity) {
    m_defaultEffect = effect;
    m_defaultGranularity = granularity;
}

void CPPToolTip::SetTransparency(BYTE transparency) {
    if (transparency <= 100)
        m_defaultTransparency = transparency;
}

// Takes the parent as it is now, so before Create there is no window to notify and the call has no
// effect.
void CPPToolTip::SetNotify(BOOL on) {
    m_notifyWnd = on ? m_parentWnd : nullptr;
}

void CPPToolTip::SetTipSize(int index, int value) {
    if (index >= 0 && index < SIZE_COUNT)
        m_sizes[index] = std::clamp(value, 0, 1000);
}

int CPPToolTip::GetTipSize(int index) const {
    return index >= 0 && index < SIZE_COUNT ? m_sizes[index] : 0;
}

void CPPToolTip::SetDefaultTipSizes(BOOL balloon) {
    std::copy(std::begin(balloon ? kBalloonSizes : kRectangleSizes),
              std::end(balloon ? kBalloonSizes : kRectangleSizes), m_sizes);
}

void CPPToolTip::SetBorder(COLORREF colour, int cx, int cy) {
    SetBorder(CreateSolidBrush(colour), cx, cy);
}

// The tip takes over the brush and deletes it when the border is replaced or cleared. A width or
// height of 0 means no border, and the brush is then deleted here, so the caller must not use it
// afterwards in either case.
void CPPToolTip::SetBorder(HBRUSH brush, int cx, int cy) {
    ClearBorder();
    if (brush != nullptr && cx != 0 && cy != 0) {
        m_borderBrush = brush;
        m_borderCx = cx;
        m_borderCy = cy;
    } else if (brush != nullptr) {
        DeleteObject(brush);
    }
}

void CPPToolTip::ClearBorder() {
    if (m_borderBrush != nullptr)
        DeleteObject(m_borderBrush);
    m_borderBrush = nullptr;
    m_borderCx = m_borderCy = 0;
}

void CPPToolTip::SetTipShadow(int dx, int dy, BYTE darkness, BOOL blur, int blurCx, int blurCy) {
    m_shadowDx = std::clamp(dx, -CPPDrawManager::kMaxBlur, CPPDrawManager::kMaxBlur);
    m_shadowDy = std::clamp(dy, -CPPDrawManager::kMaxBlur, CPPDrawManager::kMaxBlur);
    m_shadowDarkness = std::min<BYTE>(darkness, 100);
    m_shadowBlur = blur;
    m_shadowBlurCx = std::clamp(blurCx, 1, CPPDrawManager::kMaxBlur);
    m_shadowBlurCy = std::clamp(blurCy, 1, CPPDrawManager::kMaxBlur);
}

// ---- Timers and the cursor ----

void CPPToolTip::StartTipTimer(UINT id, UINT ms) {
    SetTimer(id, ms, nullptr);
}

// The animation steps only while the tip is shown: a hidden tip sets no timer.
void CPPToolTip::StartAnimation() {
    if (m_hWnd != nullptr && m_animationPeriod != 0)
        StartTipTimer(kAnimTimer, UINT(m_animationPeriod));
}

void CPPToolTip::StopTipTimer(UINT id) {
    if (m_hWnd != nullptr)
        KillTimer(id);
}

POINT CPPToolTip::CursorPos() const {
    POINT p{0, 0};
    GetCursorPos(&p);
    return p;
}

// An id of 0 stands for the range from kShowTimer to kFadeOutTimer. HideNow stops the animation
// timer with a call of its own.
void CPPToolTip::KillTipTimers(UINT id) {
    if (id != 0) {
        StopTipTimer(id);
        return;
    }
    for (UINT t = kShowTimer; t <= kFadeOutTimer; ++t)
        StopTipTimer(t);
}

// ---- Relaying and the state machine ----

BOOL CPPToolTip::PreTranslateMessage(MSG* msg) {
    RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

// Watches the program's messages and returns 0 in every case, so the message still reaches its
// window. Keys, clicks and the wheel hide the tip at once, without a fade.
LRESULT CPPToolTip::RelayEvent(MSG* msg) {
    AssertUiThread();
    if (m_hWnd == nullptr || msg == nullptr)
        return 0;
    switch (msg->message) {
    case WM_MOUSEMOVE:
        OnMouseMove(msg->pt);
        break;
    case WM_LBUTTONDOWN:
        // The click goes to the painter before HideNow, because the test needs the tip still
        // visible under the cursor and the link needs the point in the tip's own coordinates.
        if (IsCursorOverTip()) {
            POINT p = msg->pt;
            ::ScreenToClient(m_hWnd, &p);
            m_painter.OnClick(&p);
        }
        HideNow();
        break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK:
        HideNow();
        break;
    default:
        break;
    }
    return 0;
}

BOOL CPPToolTip::IsCursorOverTip() const {
    return m_hWnd != nullptr && ::IsWindowVisible(m_hWnd) && ::WindowFromPoint(CursorPos()) == m_hWnd;
}

// With no displayed tool on record, the next mouse move over the same tool counts as a new one and
// may show its tip again.
void CPPToolTip::ForgetDisplayedTool() {
    m_displayedWnd = nullptr;
    SetRectEmpty(&m_displayed.rect);
}

// Kind 1 is a tip placed by ShowTipAt, which mouse moves must not disturb. For the others, each
// real move stores the point that the show timer later compares with the cursor, so a tip appears
// once the mouse has rested for the initial delay.
void CPPToolTip::OnMouseMove(POINT screen) {
    if (m_displayedKind == 1 || m_pendingKind == 1)
        return;
    // Windows can send a move message although the cursor stands still, for instance when a window
    // appears under it. Acting on it would hide the tip that has just come up.
    if (screen.x == m_storedPoint.x && screen.y == m_storedPoint.y)
        return;
    m_storedPoint = screen;
    POINT client = screen;
    if (m_parentWnd != nullptr)
        ::ScreenToClient(m_parentWnd, &client);
    if (m_debugMode) {
        TipToolEntry e;
        e.html = BuildWindowInfoTip(&client);
        m_displayedWnd = nullptr;
        QueueTool(m_hWnd, e, TRUE, 0);
        return;
    }
    // The tip itself covers the tool here, so the search below would not find it. The behaviour
    // flags decide whether the tip stays and restarts its countdown or begins to hide.
    if (IsCursorOverTip() && !(m_displayed.behaviour & TIP_FOLLOW_MOUSE)) {
        if (m_displayed.behaviour & TIP_STAY_OVER_TIP)
            StartAutoHideTimer();
        else
            StartHide();
        return;
    }
    TipToolEntry entry;
    HWND window = ToolbarToolFromPoint(screen, entry);
    if (window == nullptr)
        window = ToolFromPoint(client, entry, TRUE);
    if (window == nullptr) {
        ForgetDisplayedTool();
        KillTipTimers(kShowTimer);
        StartHide();
        return;
    }
    // The displayed tool is set when the tip is painted, so moves made during the initial delay
    // come here too and start the wait again.
    if (window != m_displayedWnd || !EqualRect(&entry.rect, &m_displayed.rect)) {
        QueueTool(window, entry, TRUE, 0);
        return;
    }
    // Same tool as before. Following the mouse takes precedence over staying, and staying over
    // repeating. With none of these flags the tip hides on the first move and stays away until the
    // cursor has left the tool, because the displayed tool is still remembered.
    const DWORD b = m_displayed.behaviour;
    if (b & TIP_FOLLOW_MOUSE) {
        StartAutoHideTimer();
        TrackTo(&screen);
    } else if (b & TIP_STAY_IN_TOOL) {
        StartAutoHideTimer();
    } else if (b & TIP_REPEAT_SHOW) {
        QueueTool(window, entry, TRUE, 0);
    } else {
        StartHide();
    }
}

// A single entry with an empty rectangle covers the whole window. Once there are several, empty
// rectangles are skipped, and of overlapping ones the first added wins. The point must be in this
// window's client coordinates.
BOOL CPPToolTip::ToolInWindow(HWND window, POINT client, TipToolEntry& out) const {
    auto it = m_tools.find(window);
    if (it == m_tools.end() || it->second.empty())
        return FALSE;
    const auto& list = it->second;
    if (list.size() == 1 && IsRectEmpty(&list[0].rect)) {
        out = list[0];
        return TRUE;
    }
    for (const TipToolEntry& e : list) {
        if (!IsRectEmpty(&e.rect) && PtInRect(&e.rect, client)) {
            out = e;
            return TRUE;
        }
    }
    return FALSE;
}

// The point comes in the parent window's client coordinates. With strict set, the window must be
// enabled and have a tool at that point. Without it the window found is returned in any case,
// which the debug tip uses to describe windows that have no tool.
HWND CPPToolTip::ToolFromPoint(POINT client, TipToolEntry& out, BOOL strict) const {
    POINT screen = client;
    if (m_parentWnd != nullptr)
        ::ClientToScreen(m_parentWnd, &screen);
    HWND under = ::WindowFromPoint(screen);
    if (under == nullptr)
        return nullptr;
    HWND parent = ::GetParent(under);
    HWND candidate;
    // The cursor is over the edit field inside a combo box, while the tool is registered for the
    // combo box, so the parent is taken.
    if (parent != nullptr && IsDropDownCombo(parent)) {
        candidate = parent;
    } else {
        POINT local = screen;
        ::ScreenToClient(under, &local);
        // WindowFromPoint passes over disabled windows, but this call finds a disabled child. It
        // returns the window itself when no child lies there.
        candidate = ::ChildWindowFromPoint(under, local);
    }
    if (candidate == nullptr)
        return nullptr;
    if (strict && !::IsWindowEnabled(candidate))
        return nullptr;
    POINT local = screen;
    ::ScreenToClient(candidate, &local);
    const BOOL found = ToolInWindow(candidate, local, out);
    return found || !strict ? candidate : nullptr;
}

HWND CPPToolTip::ToolbarToolFromPoint(POINT screen, TipToolEntry& out) {
    if (m_toolbars.empty())
        return nullptr;
    HWND under = ::WindowFromPoint(screen);
    if (under == nullptr || std::find(m_toolbars.begin(), m_toolbars.end(), under) == m_toolbars.end())
        return nullptr;
    // The lookup gives null for a handle with no permanent object, and the cast gives null for
    // another class; both mean no tool.
    auto* bar = dynamic_cast<CToolBar*>(CWnd::FromHandlePermanent(under));
    if (bar == nullptr)
        return nullptr;
    POINT local = screen;
    ::ScreenToClient(under, &local);
    for (int i = 0; i < bar->GetCount(); ++i) {
        RECT r;
        bar->GetItemRect(i, &r);
        if (PtInRect(&r, local)) {
            out = TipToolEntry();
            out.id = bar->GetItemID(i);
            out.rect = r;
            out.html = m_painter.LoadStringLine(out.id, 1).c_str();
            return under;
        }
    }
    return nullptr;
}

// Makes entry the next tip, replacing one still waiting. If a tip is on screen it starts to hide,
// and the new one follows at the end of the fade-out. With no fade-out the hide finishes inside
// StartHide, so the state is already kHidden below and the new tip starts from here.
void CPPToolTip::QueueTool(HWND window, const TipToolEntry& entry, BOOL useDelay, int kind) {
    // Cleared first, or a hide that finishes at once would launch the tip that was waiting before.
    m_pendingShow = FALSE;
    if (m_state == kAppearing || m_state == kShown)
        StartHide();
    // Set after StartHide, since a hide that completes there resets the pending kind to 0.
    m_pendingKind = kind;
    m_pendingWnd = window;
    m_pending = entry;
    if (m_state == kHidden) {
        if (useDelay && m_initialDelay != 0)
            StartTipTimer(kShowTimer, UINT(m_initialDelay));
        else
            TimerStep(kShowTimer);
    } else {
        m_pendingShow = TRUE;
        m_delayedShow = useDelay && m_initialDelay != 0;
    }
}

void CPPToolTip::StartAutoHideTimer() {
    if (m_visibleTime != 0 && !(m_displayed.behaviour & TIP_NO_AUTO_HIDE))
        StartTipTimer(kHideTimer, UINT(m_visibleTime));
}

// Starts the normal hide for a tip that is coming up or shown. In the other two states there is
// nothing to do, so callers need not check.
void CPPToolTip::StartHide() {
    if (m_state == kAppearing) {
        StopTipTimer(kFadeInTimer);
        TimerStep(kHideTimer);
    } else if (m_state == kShown) {
        TimerStep(kHideTimer);
    }
}

// Drops straight to hidden from any state, skipping the fade. The displayed tool stays on record
// unless it has TIP_REPEAT_SHOW, so after a click the same tip does not return while the mouse
// stays on that tool.
void CPPToolTip::HideNow() {
    m_state = kHidden;
    StopTipTimer(kAnimTimer);
    m_displayedKind = 0;
    m_pendingKind = 0;
    KillTipTimers();
    if (m_hWnd != nullptr && ::IsWindowVisible(m_hWnd)) {
        if (m_displayed.behaviour & TIP_REPEAT_SHOW)
            ForgetDisplayedTool();
        ShowWindow(SW_HIDE);
    }
}

void CPPToolTip::OnTimer(UINT_PTR id) {
    if (id >= kShowTimer && id <= kAnimTimer)
        TimerStep(UINT(id));
    else
        CWnd::OnTimer(id);
}

// Advances the state machine by one event. Timers arrive here through OnTimer, and a zero delay
// calls it directly, so steps can nest and the state must be up to date before each inner call.
void CPPToolTip::TimerStep(UINT id) {
    AssertUiThread();
    switch (id) {
    case kShowTimer: {
        StopTipTimer(kShowTimer);
        // Tips at a fixed point and menu tips use the stored point wherever the cursor is. For
        // ordinary tools the cursor must still be where the last move left it; otherwise the tip
        // is not shown.
        const POINT p = m_pendingKind == 1 || m_pendingKind == 2 ? m_storedPoint : CursorPos();
        if (p.x != m_storedPoint.x || p.y != m_storedPoint.y) {
            StartHide();
            break;
        }
        if (m_state != kHidden)
            break;
        m_state = kAppearing;
        DisplayTool(p);
        if (m_fadeInEnabled && m_fadeInPeriod != 0) {
            StartTipTimer(kFadeInTimer, UINT(m_fadeInPeriod));
        } else {
            m_state = kShown;
            StartAnimation();
            // Reads the pending entry because the displayed one is copied in OnPaint, which may
            // not have run yet.
            if (m_visibleTime != 0 && !(m_pending.behaviour & TIP_NO_AUTO_HIDE))
                StartTipTimer(kHideTimer, UINT(m_visibleTime));
        }
        break;
    }
    case kHideTimer:
        StopTipTimer(kShowTimer);
        StopTipTimer(kFadeInTimer);
        StopTipTimer(kHideTimer);
        if (m_state == kDisappearing)
            break;
        m_state = kDisappearing;
        if (m_fadeOutEnabled && m_fadeOutPeriod != 0) {
            StartTipTimer(kFadeOutTimer, UINT(m_fadeOutPeriod));
        } else {
            // At 100 the fade-out step below finds nothing left to fade and goes straight on to
            // hide the window.
            m_transparency = 100;
            TimerStep(kFadeOutTimer);
        }
        break;
    case kFadeInTimer:
        // Falls by 20 a step until it reaches the tip's own transparency. With a target of 10, a
        // value of 50 goes to 30 and then to 10, where the tip counts as shown. Values up to 20 go
        // to 0, as subtracting would wrap the byte round.
        m_transparency = m_transparency <= 20 ? 0 : BYTE(m_transparency - 20);
        if (m_transparency <= m_pending.transparency) {
            m_transparency = m_pending.transparency;
            StopTipTimer(kFadeInTimer);
            m_state = kShown;
            StartAnimation();
            StartAutoHideTimer();
        }
        if (m_hWnd != nullptr && ::IsWindowVisible(m_hWnd))
            PaintTip(nullptr, m_transparency);
        break;
    case kFadeOutTimer:
        // Rises by 20 a step and stops at 100: 50 goes to 70, 90 and then 100, at which point the
        // window is hidden.
        m_transparency = m_transparency >= 80 ? 100 : BYTE(m_transparency + 20);
        if (m_transparency < 100) {
            if (m_hWnd != nullptr && ::IsWindowVisible(m_hWnd))
                PaintTip(nullptr, m_transparency);
            break;
        }
        StopTipTimer(kFadeOutTimer);
        if (m_displayed.behaviour & TIP_REPEAT_SHOW)
            ForgetDisplayedTool();
        if (m_hWnd != nullptr)
            ShowWindow(SW_HIDE);
        // Must be set before the waiting tip starts, because the show step gives up unless the
        // state is kHidden.
        m_state = kHidden;
        StopTipTimer(kAnimTimer);
        if (m_pendingShow) {
            m_pendingShow = FALSE;
            if (m_delayedShow)
                StartTipTimer(kShowTimer, UINT(m_initialDelay));
            else
                TimerStep(kShowTimer);
        } else {
            m_displayedKind = 0;
            m_pendingKind = 0;
        }
        break;
    case kAnimTimer:
        // The checks before StepAnimation keep the animation from advancing while the tip is
        // hidden or fading, and the repaint follows just when a step reports a change.
        if (m_hWnd != nullptr && ::IsWindowVisible(m_hWnd) && m_state == kShown && m_painter.StepAnimation())
            PaintTip(nullptr, m_transparency);
        break;
    default:
        break;
    }
}

// Shows a tip at a screen point at once, bound to no window. It writes the behaviour into the
// caller's entry, so flags set there before are lost. Without automatic hiding the tip stays until
// HideNow runs, for example on a key or click, or another tip takes its place.
void CPPToolTip::ShowTipAt(const POINT* point, TipToolEntry* entry) {
    if (point == nullptr || entry == nullptr)
        return;
    m_storedPoint = *point;
    entry->behaviour = m_defaultBehaviour | TIP_NO_AUTO_HIDE;
    entry->mask = TipToolEntry::MASK_BEHAVIOUR;
    QueueTool(nullptr, *entry, FALSE, 1);
}

void CPPToolTip::ShowTipAt(const POINT* point, LPCSTR text, HICON icon) {
    TipToolEntry e;
    if (icon != nullptr) {
        m_painter.TrustImageHandle(icon);
        e.html = Format("<table><tr><td><icon handle=0x%llX></td><td>%s</td></tr></table>",
                        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(icon)),
                        text != nullptr ? text : "");
    } else {
        e.html = text != nullptr ? text : "";
    }
    ShowTipAt(point, &e);
}

void CPPToolTip::ShowTipAt(const POINT* point, UINT idString, HICON icon) {
    ShowTipAt(point, m_painter.LoadStringResource(idString).c_str(), icon);
}

// Takes the values of WM_MENUSELECT. A low word of 0xFFFF means the menu has closed; pop-ups and
// separators get no tip either. For a command it finds the item's place on screen and queues a tip
// of kind 2 there.
void CPPToolTip::OnMenuItemSelect(UINT id, UINT flags, HMENU menu) {
    if (LOWORD(flags) == 0xFFFF || (flags & (MF_POPUP | MF_SEPARATOR)) != 0) {
        HideNow();
        return;
    }
    if (id == 0 || menu == nullptr)
        return;
    HWND menuWnd = ::FindWindow("#32768", nullptr);
    if (menuWnd == nullptr) {
        HideNow();
        return;
    }
    RECT wr;
    ::GetWindowRect(menuWnd, &wr);
    // Works down the menu by adding item heights. With the window top at 100 and an edge of 2, the
    // first item starts at 103, and the third, after two of height 20, at 143.
    int x = wr.left, y = wr.top + GetSystemMetrics(SM_CYEDGE) + 1;
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        RECT ir{};
        ::GetMenuItemRect(m_parentWnd, menu, UINT(i), &ir);
        if (::GetMenuItemID(menu, i) == id) {
            const int line = (::GetMenuState(menu, id, MF_BYCOMMAND) & MF_DISABLED) ? 2 : 0;
            TipToolEntry e;
            e.html = m_painter.LoadStringLine(id, line).c_str();
            e.rect = ir;
            const int w = ir.right - ir.left, h = ir.bottom - ir.top;
            // The low bits move the tip across the item and the high ones down it. For an item 120
            // wide, 0x02 adds 60 and 0x01 adds 120; when both are set, the half wins.
            if (m_menuTipAlign & 0x02)
                x += w / 2;
            else if (m_menuTipAlign & 0x01)
                x += w;
            if (m_menuTipAlign & 0x20)
                y += h / 2;
            else if (m_menuTipAlign & 0x10)
                y += h;
            m_pendingKind = 2;
            // Stored before QueueTool, since without an initial delay the tip is placed from this
            // point during that call.
            m_storedPoint = POINT{x, y};
            QueueTool(menuWnd, e, TRUE, 2);
            return;
        }
        y += ir.bottom - ir.top;
    }
    HideNow();
}

// Called while a menu waits for input. It hides a menu tip once the cursor is no longer over the
// window given in who, because no item selection may arrive to do so.
void CPPToolTip::OnMenuIdle(UINT why, CWnd* who) {
    if (why != 2 /* MSGF_MENU */ || m_displayedKind != 2 || m_state != kShown || who == nullptr)
        return;
    if (::WindowFromPoint(CursorPos()) != who->GetSafeHwnd())
        StartHide();
}

// Moves the tip's top left corner to the point. The flags keep its size, its place in the stacking
// order and the active window as they are.
void CPPToolTip::TrackTo(const POINT* screen) {
    if (m_hWnd == nullptr || screen == nullptr)
        return;
    SetWindowPos(nullptr, screen->x, screen->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- Window messages ----

void CPPToolTip::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // From here on the pending tool counts as the displayed one, so mouse moves over it are
    // treated as staying in the same tool.
    m_displayedWnd = m_pendingWnd;
    m_displayed = m_pending;
    m_displayedKind = m_pendingKind;
    PaintTip(dc, m_transparency);
    ::EndPaint(m_hWnd, &ps);
}

// The painter has first say, so a link can show its own cursor; elsewhere the arrow is set. TRUE
// ends the processing, or the default handling could change the cursor again.
BOOL CPPToolTip::OnSetCursor(CWnd*, UINT, UINT) {
    POINT p = CursorPos();
    ::ScreenToClient(m_hWnd, &p);
    if (!m_painter.OnSetCursor(&p))
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return TRUE;
}

void CPPToolTip::OnActivateApp(BOOL active, DWORD threadId) {
    CWnd::OnActivateApp(active, threadId);
    if (!active)
        HideNow();
}

LRESULT CPPToolTip::OnHotLinkChanged(WPARAM, LPARAM) {
    if (m_hotLinkRepaint)
        PaintTip(nullptr, 0);
    return 1;
}

void CPPToolTip::OnDrawBorder(HDC dc, HRGN region) {
    if (m_borderBrush != nullptr)
        FrameRgn(dc, region, m_borderBrush, m_borderCx, m_borderCy);
}

// ---- Window information (debug mode) ----

CString CPPToolTip::BuildWindowInfoTip(const POINT* client) {
    // Window titles can contain '<', which the painter would read as the start of a tag, so it is
    // replaced. Text over 25 characters is cut to 21 plus " ...", which makes 25 again.
    auto shorten = [](std::string v) {
        std::replace(v.begin(), v.end(), '<', '?');
        if (v.size() > 25)
            v = v.substr(0, 21) + " ...";
        return v;
    };
    auto row = [&](const char* name, const std::string& value) {
        return std::string("<tr><td width=70 bgcolor=buttonface>") + name +
               "</td><td width=130 bgcolor=window>" + shorten(value) + "</td></tr>";
    };
    auto text = [](HWND h, bool cls) {
        char buffer[129] = {};
        if (cls)
            ::GetClassName(h, buffer, sizeof buffer);
        else
            ::GetWindowText(h, buffer, sizeof buffer);
        return std::string(buffer);
    };
    // Describes the window under the point whether or not it has a tool. The strict search further
    // down gives the "Has Tooltip" row, so a disabled window shows "No" there.
    TipToolEntry probe;
    HWND window = ToolFromPoint(*client, probe, FALSE);
    HWND owner = window != nullptr ? ::GetParent(window) : nullptr;
    RECT r{};
    if (window != nullptr)
        ::GetWindowRect(window, &r);
    char handle[32];
    std::string s = "<table><tr><td><font color=darkblue>Window</font><table border=1>";
    s += row("Class name", window != nullptr ? text(window, true) : "");
    s += row("Title", window != nullptr ? text(window, false) : "");
    std::snprintf(handle, sizeof handle, "0x%08X", unsigned(reinterpret_cast<uintptr_t>(window)));
    s += row("Handle", handle);
    s += row("Control ID", std::to_string(window != nullptr ? ::GetDlgCtrlID(window) : 0));
    std::snprintf(handle, sizeof handle, "0x%08X",
                  unsigned(window != nullptr ? ::GetWindowLong(window, GWL_STYLE) : 0));
    s += row("Styles", handle);
    char rect[96];
    std::snprintf(rect, sizeof rect, "(%d, %d)-(%d, %d)", int(r.left), int(r.top), int(r.right),
                  int(r.bottom));
    s += row("RECT", rect);
    s += row("Width", std::to_string(r.right - r.left));
    s += row("Height", std::to_string(r.bottom - r.top));
    s += row("Has Tooltip", ToolFromPoint(*client, probe, TRUE) != nullptr ? "Yes" : "No");
    s += "</table></td><td><font color=darkblue>Window Owner</font><table border=1>";
    s += row("Class name", owner != nullptr ? text(owner, true) : "N/A");
    s += row("Title", owner != nullptr ? text(owner, false) : "N/A");
    std::snprintf(handle, sizeof handle, "0x%08X", unsigned(reinterpret_cast<uintptr_t>(owner)));
    s += row("Handle", handle);
    s += "</table><br><font color=darkblue>Mouse Cursor</font><table border=1>";
    // These are client coordinates of the parent window, whereas the RECT row above is in screen
    // coordinates.
    s += row("X", std::to_string(client->x));
    s += row("Y", std::to_string(client->y));
    s += "</table></td></tr></table>";
    return CString(s.c_str());
}
