/*
 * Ties window objects to native window handles and turns window messages into handler calls. A
 * creation hook attaches an object before its window's first message; from then on AfxWndProc
 * finds the object in a process-wide map and runs WindowProc, which searches the message maps and
 * falls back to the window's earlier procedure. Commands and notifications are offered first to
 * the control's own object and then routed by id. The message in progress is kept per thread, for
 * Default and for reflection to children. WM_NCDESTROY ends the tie, after which the object may
 * delete itself.
 */
#include "platform/mfc/wnd.h"

#include "afx_state.h"
#include "platform/mfc/dc.h"
#include "platform/mfc/menu.h"
#include "platform/win32/codepage.h"
#include "platform/win32/sync.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#ifndef BM_SETCHECK
#define BM_SETCHECK 0x00F1
#endif

namespace {

// Window property holding the procedure a subclassed window had before AfxWndProc, so that the
// window keeps working after its object detaches.
const char kSuperProp[] = "AfxSuperProc";

// Guards the handle map, and is held only for the map operation itself. It is not recursive, so
// code holding it must not call FromHandlePermanent, Attach or Detach.
std::mutex g_mapLock;
std::unordered_map<HWND, CWnd*>& PermanentMap() {
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

// Calls the entries of target's map chain that match, until one handles the call.
template <typename Match>
BOOL DispatchMap(CCmdTarget* target, const AFX_MSGMAP* map, Match match, AFX_MSGCALL& call,
                 AFX_CMDHANDLERINFO* info = nullptr) {
    // Goes from the most derived map to its bases, each table ending at an entry without pfn. A
    // handler that returns FALSE lets the search go on. With info given, the first match is only
    // reported and its handler does not run.
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
            if (!match(*e))
                continue;
            if (info) {
                info->pTarget = target;
                return TRUE;
            }
            if (e->pfn(target, call))
                return TRUE;
        }
    }
    return FALSE;
}

} // namespace

AfxThreadState& AfxState() {
    // One state for each thread, so a pending creation or current message of one thread is not
    // seen by another.
    thread_local AfxThreadState state;
    return state;
}

// CCmdTarget

CRuntimeClass CCmdTarget::classCCmdTarget = {
    "CCmdTarget", static_cast<int>(sizeof(CCmdTarget)), 0xFFFF, nullptr, RUNTIME_CLASS(CObject), nullptr};
static AFX_CLASSINIT _init_CCmdTarget(&CCmdTarget::classCCmdTarget);
CRuntimeClass* CCmdTarget::GetRuntimeClass() const {
    return RUNTIME_CLASS(CCmdTarget);
}

const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

// A notification arrives as one number, with WM_NOTIFY in the high word and its code in the low
// word, as CWnd::OnNotify packs it. NM_CLICK, which is -2, comes as 0x004EFFFE and is looked up as
// 0xFFFE, so map entries must hold 16-bit codes. CN_UPDATE_COMMAND_UI is excluded first and stays
// a WM_COMMAND lookup.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) {
    UINT message = WM_COMMAND;
    UINT code = static_cast<UINT>(nCode);
    if (nCode != CN_UPDATE_COMMAND_UI && HIWORD(static_cast<DWORD>(nCode)) == WM_NOTIFY) {
        message = WM_NOTIFY;
        code = LOWORD(static_cast<DWORD>(nCode));
    }
    AFX_MSGCALL call{message, 0, 0, nID, nCode, pExtra, 0};
    return DispatchMap(
        this, GetMessageMap(),
        [&](const AFX_MSGMAP_ENTRY& e) {
            return !e.pRegistered && e.nMessage == message && e.nCode == code && nID >= e.nID &&
                   nID <= e.nLastID;
        },
        call, handlerInfo);
}

// Uses the same search order as DispatchMap but returns the entry without calling it. Registered
// messages are compared by number alone, without code or id.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
            if (e->pRegistered
                    ? *e->pRegistered == message
                    : e->nMessage == message && e->nCode == code && id >= e->nID && id <= e->nLastID)
                return e;
        }
    }
    return nullptr;
}

// CCmdUI

void CCmdUI::Enable(BOOL on) {
    if (m_pMenu) {
        static_cast<CMenu*>(m_pMenu)->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
    } else if (m_pOther) {
        m_pOther->EnableWindow(on);
    }
    // Keeps DoUpdate from overriding the handler's choice with its automatic enabling.
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) {
    if (m_pMenu) {
        // A menu item knows only checked and unchecked, so 2 shows as checked here, while a
        // control below receives the number itself.
        static_cast<CMenu*>(m_pMenu)->CheckMenuItem(m_nIndex,
                                                    MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther) {
        m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check), 0);
    }
}

void CCmdUI::SetText(LPCSTR text) {
    if (m_pMenu) {
        // The item keeps its id and state; only its text changes.
        CMenu* menu = static_cast<CMenu*>(m_pMenu);
        // ModifyMenu replaces the item's flags together with its text, so the current ones are
        // read first and passed back.
        const UINT state =
            menu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        menu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
    } else if (m_pOther) {
        m_pOther->SetWindowText(text);
    }
}

// Asks the target for an update handler first. If none handled it and none called Enable, a second
// call with info only looks for a command handler, and the item is enabled or disabled by whether
// one exists. Enable is virtual, so this also reaches tool bar buttons.
BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
    m_bEnableChanged = FALSE;
    m_bContinueRouting = FALSE;
    const BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (!handled && disableIfNoHandler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info{nullptr};
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return handled;
}

// Window classes

// Registers a class served by AfxWndProc unless it exists.
static bool AfxRegisterClassOnce(LPCSTR name, UINT style, HCURSOR cursor, HBRUSH background, HICON icon) {
    WNDCLASS existing;
    if (GetClassInfo(nullptr, name, &existing))
        return true;
    WNDCLASS wc{};
    wc.style = style;
    wc.lpfnWndProc = AfxWndProc;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    return RegisterClass(&wc) != 0;
}

// The name is built from the arguments, so equal requests share one class. The returned pointer
// remains valid because the set is static, nothing is erased from it and its nodes do not move.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    static std::mutex lock;
    static std::set<std::string> names;
    char name[128];
    std::snprintf(name, sizeof(name), "Afx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
                  static_cast<void*>(background), static_cast<void*>(icon));
    // Held over search, registration and insertion, so two threads asking for the same class do
    // not both register it.
    std::lock_guard<std::mutex> guard(lock);
    auto it = names.find(name);
    if (it != names.end())
        return it->c_str();
    if (!AfxRegisterClassOnce(name, classStyle, cursor, background, icon))
        return nullptr;
    return names.insert(name).first->c_str();
}

namespace {
LPCSTR DefaultClass() {
    static const bool registered = AfxRegisterClassOnce(AFX_WND_CLASS, CS_DBLCLKS, nullptr, nullptr, nullptr);
    return registered ? AFX_WND_CLASS : nullptr;
}
} // namespace

// Dispatch

LRESULT AfxCallWndProc(CWnd* wnd, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    AfxThreadState& st = AfxState();
    // Handlers can send further messages that pass through here. Restoring the outer message
    // afterwards lets a later Default or ReflectLastMsg in the outer handler still see its own
    // message.
    const MSG saved = st.lastSent;
    st.lastSent = MSG{hwnd, message, wParam, lParam, 0, {0, 0}};
    const LRESULT result = wnd->WindowProc(message, wParam, lParam);
    // Must come after WindowProc, whose handlers still need the attached window. FinishNcDestroy
    // may lead to the deletion of wnd, so wnd is not used after it.
    if (message == WM_NCDESTROY)
        wnd->FinishNcDestroy(hwnd);
    st.lastSent = saved;
    return result;
}

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (!wnd) {
        AfxThreadState& st = AfxState();
        if (st.pWndInit && !st.pWndInit->m_hWnd) {
            // A window made while an object waits for it without the creation hook: attach now.
            wnd = st.pWndInit;
            st.pWndInit = nullptr;
            wnd->SubclassWindow(hwnd);
            return AfxCallWndProc(wnd, hwnd, message, wParam, lParam);
        }
        // A window whose object has detached still runs this procedure; the property leads it on
        // to the procedure it had before.
        auto super = reinterpret_cast<WNDPROC>(GetProp(hwnd, kSuperProp));
        return super ? CallWindowProc(super, hwnd, message, wParam, lParam)
                     : ::DefWindowProc(hwnd, message, wParam, lParam);
    }
    return AfxCallWndProc(wnd, hwnd, message, wParam, lParam);
}

namespace {

// The creation hook attaches the window CreateEx is making before its first message, whatever its
// class, and routes it through AfxWndProc so that the object sees WM_NCCREATE and WM_CREATE.
LRESULT CALLBACK CbtFilterHook(int code, WPARAM wParam, LPARAM lParam);

struct ThreadHook {
    HHOOK hook = nullptr;
    // Runs at the end of the thread, so the hook lasts for the thread and not for a single
    // creation.
    ~ThreadHook() {
        if (hook)
            UnhookWindowsHookEx(hook);
    }
};
thread_local ThreadHook t_hook;

LRESULT CALLBACK CbtFilterHook(int code, WPARAM wParam, LPARAM lParam) {
    AfxThreadState& st = AfxState();
    if (code == HCBT_CREATEWND && st.pWndInit && !st.pWndInit->m_hWnd) {
        CWnd* wnd = st.pWndInit;
        // Cleared before subclassing, so that a window created from PreSubclassWindow or from an
        // early message is not taken for this one.
        st.pWndInit = nullptr;
        wnd->SubclassWindow(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(t_hook.hook, code, wParam, lParam);
}

} // namespace

// Names wnd as the object waiting for the next window this thread creates, and returns the one
// that was waiting before. The caller must give that back to AfxUnhookWindowCreate, which lets
// creations nest.
CWnd* AfxHookWindowCreate(CWnd* wnd) {
    if (!t_hook.hook)
        t_hook.hook = SetWindowsHookEx(WH_CBT, CbtFilterHook, nullptr, GetCurrentThreadId());
    AfxThreadState& st = AfxState();
    CWnd* const outer = st.pWndInit;
    st.pWndInit = wnd;
    return outer;
}

BOOL AfxUnhookWindowCreate(CWnd* outer) {
    AfxThreadState& st = AfxState();
    // Attaching clears pWndInit, so null here means that the window reached the point of being
    // attached, even if its creation failed later.
    const BOOL attached = st.pWndInit == nullptr;
    st.pWndInit = outer;
    return attached;
}

// CWnd

AFX_IMPLEMENT_RUNTIMECLASS(CWnd, CCmdTarget, 0xFFFF, CWnd::CreateObject)
CObject* PASCAL CWnd::CreateObject() {
    return new CWnd;
}

// These wrap special values for SetWindowPos and not real windows. They are not in the permanent
// map, so their destructors destroy nothing.
const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_CTLCOLOR()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
END_MESSAGE_MAP()

CWnd::~CWnd() {
    // Only the object registered for the handle destroys the window; temporary wrappers do not.
    // Derived parts are already gone at this point, so messages sent during the destruction reach
    // only the handlers of CWnd.
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
        // The window goes with its object; its WM_NCDESTROY detaches it.
        ::DestroyWindow(m_hWnd);
        if (m_hWnd)
            Detach();
    }
}

CWnd* PASCAL CWnd::FromHandlePermanent(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = PermanentMap().find(hwnd);
    return it == PermanentMap().end() ? nullptr : it->second;
}

// A window without a permanent object gets a wrapper from this thread's temporary store, so the
// pointer should not be kept beyond the current message.
CWnd* PASCAL CWnd::FromHandle(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    if (CWnd* wnd = FromHandlePermanent(hwnd))
        return wnd;
    return AfxTempObject(AfxState().tempWnds, hwnd, &CWnd::m_hWnd);
}

CWnd* AfxTypedTempWnd(HWND hwnd, CWnd* (*make)()) {
    // The key holds the factory too, so one handle can have a temporary wrapper for each class
    // asked for.
    CWnd*& temp = AfxState().tempTypedWnds[{hwnd, make}];
    if (!temp) {
        temp = make();
        temp->m_hWnd = hwnd;
    }
    return temp;
}

void PASCAL CWnd::DeleteTempMap() {
    AfxDeleteTempMaps();
}

// Fails for a null handle, for an object that already has a window and for a handle that already
// has an object. m_hWnd is set only after the map accepted the pair.
BOOL CWnd::Attach(HWND hwnd) {
    if (!hwnd || m_hWnd)
        return FALSE;
    {
        std::lock_guard<std::mutex> lock(g_mapLock);
        if (!PermanentMap().emplace(hwnd, this).second)
            return FALSE;
    }
    m_hWnd = hwnd;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    if (hwnd) {
        std::lock_guard<std::mutex> lock(g_mapLock);
        auto it = PermanentMap().find(hwnd);
        // Checks the owner, so a wrapper that only borrowed the handle does not remove the entry
        // of the real object.
        if (it != PermanentMap().end() && it->second == this)
            PermanentMap().erase(it);
    }
    m_hWnd = nullptr;
    return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!Attach(hwnd))
        return FALSE;
    // A window made by another object of the class library (and detached from it) already runs
    // AfxWndProc, its control procedure kept in a property: take it before PreSubclassWindow, so that
    // what that sends (WM_GETFONT, WM_SETFONT...) reaches the control and is not lost.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtr(hwnd, GWLP_WNDPROC)) == AfxWndProc)
        m_pfnSuper = reinterpret_cast<WNDPROC>(GetProp(hwnd, kSuperProp));
    PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    // Taking AfxWndProc as its own predecessor would make DefWindowProc call back here without
    // end. For a window of a class registered above the property is missing, so m_pfnSuper is null
    // and ::DefWindowProc serves instead.
    if (old == AfxWndProc) {
        m_pfnSuper = reinterpret_cast<WNDPROC>(GetProp(hwnd, kSuperProp));
    } else {
        m_pfnSuper = old;
        SetProp(hwnd, kSuperProp, reinterpret_cast<HANDLE>(old));
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    HWND item = ::GetDlgItem(AfxSafeHwnd(parent), static_cast<int>(id));
    return item ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd)
        return nullptr;
    // Without a saved procedure the window keeps AfxWndProc, which falls back to ::DefWindowProc
    // once no object is attached.
    if (m_pfnSuper) {
        SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        RemoveProp(m_hWnd, kSuperProp);
        m_pfnSuper = nullptr;
    }
    return Detach();
}

void CWnd::FinishNcDestroy(HWND hwnd) {
    if (FromHandlePermanent(hwnd) != this)
        return;
    // Detaching comes first because an override of PostNcDestroy may delete the object, whose
    // destructor must then find no window to destroy.
    Detach();
    m_pfnSuper = nullptr;
    PostNcDestroy();
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass)
        cs.lpszClass = DefaultClass();
    return TRUE;
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void* context) {
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, context);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, AfxSafeHwnd(parent),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
    if (m_hWnd)
        return FALSE;
    CREATESTRUCT cs{};
    cs.lpCreateParams = param;
    cs.hMenu = idOrMenu;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    // An override may change cs or refuse. PostNcDestroy still runs on refusal, so an object that
    // deletes itself there is not leaked, and the caller must not use such an object after a
    // failure.
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    CWnd* const outer = AfxHookWindowCreate(this);
    HWND hwnd =
        ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                         cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    const bool hooked = AfxUnhookWindowCreate(outer);
    if (!hwnd) {
        // If the window was attached and creation then failed, for example because WM_CREATE
        // returned -1, its WM_NCDESTROY has already led to PostNcDestroy. Calling it again could
        // delete the object twice.
        if (!hooked)
            PostNcDestroy();
        return FALSE;
    }
    return m_hWnd == hwnd;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd)
        return FALSE;
    // The handle is not cleared here: WM_NCDESTROY does that during the call, and the object may
    // have deleted itself by the time it returns.
    return ::DestroyWindow(m_hWnd);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_pfnSuper ? CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam)
                      : ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Repeats the current message with the parameters it arrived with, so values a handler changed
// have no effect. It makes sense only while a message is being handled.
LRESULT CWnd::Default() {
    const MSG& m = AfxState().lastSent;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

// Returns FALSE when no handler took the message, and *result is then left alone. Commands and
// notifications go through their own routing, while the rest are looked up by message number.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *result = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        LRESULT notifyResult = 0;
        if (!lParam || !OnNotify(wParam, lParam, &notifyResult))
            return FALSE;
        *result = notifyResult;
        return TRUE;
    }
    // WM_CTLCOLORxxx share one entry; reflected commands and notifications match their codes.
    UINT lookup = message;
    bool withCode = false;
    UINT code = 0;
    // The call below still carries the original message, so the handler side can tell the kinds of
    // control apart after they share one entry.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        lookup = WM_CTLCOLOR;
    } else if (message >= WM_REFLECT_BASE + WM_CTLCOLORMSGBOX &&
               message <= WM_REFLECT_BASE + WM_CTLCOLORSTATIC) {
        lookup = WM_REFLECT_BASE + WM_CTLCOLOR;
    } else if (message == WM_REFLECT_BASE + WM_COMMAND) {
        withCode = true;
        code = HIWORD(wParam);
    } else if (message == WM_REFLECT_BASE + WM_NOTIFY) {
        if (!lParam)
            return FALSE;
        withCode = true;
        code = LOWORD(reinterpret_cast<NMHDR*>(lParam)->code);
    }
    AFX_MSGCALL call{message, wParam, lParam, 0, 0, nullptr, 0};
    if (!DispatchMap(
            this, GetMessageMap(),
            [&](const AFX_MSGMAP_ENTRY& e) {
                // A registered message number may still be 0 before registration; the first test
                // keeps such an entry from matching message 0.
                if (e.pRegistered)
                    return message != 0 && *e.pRegistered == message;
                return e.nMessage == lookup && e.nMessage != WM_COMMAND && e.nMessage != WM_NOTIFY &&
                       (!withCode || e.nCode == code);
            },
            call))
        return FALSE;
    *result = call.result;
    return TRUE;
}

// A control's own object gets the first chance, through reflection. Otherwise the id is routed
// with the notification code from the high word, or with CN_COMMAND when no control is involved,
// which also hides the 1 that accelerators put there.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    int code = HIWORD(wParam);
    if (control) {
        if (ReflectLastMsg(control))
            return TRUE; // the control handled its own notification
        if (id == 0)
            return FALSE;
    } else {
        code = CN_COMMAND; // menus and accelerators
    }
    return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->hwndFrom && ReflectLastMsg(header->hwndFrom, result))
        return TRUE;
    // The result pointer travels with the header, so a handler reached through OnCmdMsg can still
    // set the value returned for WM_NOTIFY.
    AFX_NOTIFY notify{result, header};
    return OnCmdMsg(static_cast<UINT>(header->idFrom), static_cast<int>(MAKELONG(header->code, WM_NOTIFY)),
                    &notify, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return ReflectChildNotify(message, wParam, lParam, result);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_PARENTNOTIFY: {
        LRESULT r = 0;
        if (!OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, &r))
            return FALSE;
        if (result)
            *result = r;
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// Hands the message its parent is handling to the child's object, using the thread's lastSent, so
// it has to be called from within that handler. Only children with a permanent object take part.
// The message is copied because handling it can change lastSent.
BOOL PASCAL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
    CWnd* wnd = FromHandlePermanent(child);
    if (!wnd)
        return FALSE;
    const MSG m = AfxState().lastSent;
    return wnd->OnChildNotify(m.message, m.wParam, m.lParam, result);
}

HBRUSH CWnd::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    LRESULT r = 0;
    // The child's object may supply the brush itself, and the parent's default applies only if it
    // does not.
    if (wnd && wnd->m_hWnd && ReflectLastMsg(wnd->m_hWnd, &r))
        return reinterpret_cast<HBRUSH>(r);
    return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar* bar) {
    // bar is null when the window's own scroll bar sent the message; there is then no child to
    // reflect to.
    HWND h = AfxSafeHwnd(reinterpret_cast<CWnd*>(bar));
    if (h && ReflectLastMsg(h))
        return;
    Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* bar) {
    HWND h = AfxSafeHwnd(reinterpret_cast<CWnd*>(bar));
    if (h && ReflectLastMsg(h))
        return;
    Default();
}

// Asks the objects from the message's window up through its parents, stop included, until one
// consumes the message. Windows without a permanent object are passed over.
BOOL PASCAL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
    for (HWND hwnd = msg->hwnd; hwnd; hwnd = ::GetParent(hwnd)) {
        if (CWnd* wnd = FromHandlePermanent(hwnd)) {
            if (wnd->PreTranslateMessage(msg))
                return TRUE;
        }
        if (hwnd == stop)
            break;
    }
    return FALSE;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep,
                                    BOOL onlyPermanent) {
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (onlyPermanent) {
            // The object is called directly, past the native window procedure; children without an
            // object do not get the message but are still searched when deep is set.
            if (CWnd* wnd = FromHandlePermanent(child))
                AfxCallWndProc(wnd, child, message, wParam, lParam);
        } else {
            ::SendMessage(child, message, wParam, lParam);
        }
        if (deep) {
            // The holder only lends its methods to the handle. Clearing m_hWnd afterwards leaves
            // it nothing to release.
            CWnd holder(child);
            holder.SendMessageToDescendants(message, wParam, lParam, deep, onlyPermanent);
            holder.m_hWnd = nullptr;
        }
    }
}

void CWnd::UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler) {
    CCmdUI state;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const int id = ::GetDlgCtrlID(child);
        if (id <= 0)
            continue;
        state.m_pOther = FromHandle(child);
        state.m_nID = static_cast<UINT>(id);
        state.DoUpdate(target, disableIfNoHandler);
    }
}

namespace {
// Changes the bits of one style word; with flags the frame is recalculated.
BOOL ChangeStyle(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags) {
    // Bits are removed before others are added, so a bit in both arguments ends up set: style 5
    // with remove 1 and add 2 gives 6. FALSE means that nothing changed.
    const DWORD style = static_cast<DWORD>(::GetWindowLong(hwnd, index));
    const DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return FALSE;
    ::SetWindowLong(hwnd, index, static_cast<LONG>(changed));
    if (flags)
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}
} // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
    return ChangeStyle(m_hWnd, GWL_STYLE, remove, add, flags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
    return ChangeStyle(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}

int CWnd::GetDlgItemText(int id, CString& text) const {
    text.Empty();
    if (CWnd* item = GetDlgItem(id))
        item->GetWindowText(text);
    return text.GetLength();
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
    CString text;
    if (isSigned)
        text.Format("%d", static_cast<int>(value));
    else
        text.Format("%u", value);
    SetDlgItemText(id, text);
}

UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
    CString text;
    GetDlgItemText(id, text);
    text.Trim();
    char* end = nullptr;
    const long long v =
        isSigned ? std::strtoll(text, &end, 10) : static_cast<long long>(std::strtoull(text, &end, 10));
    // The whole trimmed text must be a number, so 12a fails and gives 0. The minus sign is refused
    // for unsigned values because strtoull accepts it and wraps. translated tells a real 0 from a
    // failure.
    const bool ok = !text.IsEmpty() && end && *end == '\0' && (isSigned || text[0] != '-');
    if (translated)
        *translated = ok;
    return ok ? static_cast<UINT>(v) : 0;
}

CWnd* CWnd::GetTopLevelParent() const {
    HWND top = m_hWnd;
    for (HWND up = ::GetParent(top); up; up = ::GetParent(top))
        top = up;
    return FromHandle(top);
}

// Searches depth first, each child before its own children. With onlyPermanent, a matching window
// without an object is not returned, and the search goes on inside it.
CWnd* CWnd::GetDescendantWindow(int id, BOOL onlyPermanent) const {
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(child) == id) {
            CWnd* wnd = onlyPermanent ? FromHandlePermanent(child) : FromHandle(child);
            if (wnd)
                return wnd;
        }
        CWnd holder(child);
        CWnd* found = holder.GetDescendantWindow(id, onlyPermanent);
        holder.m_hWnd = nullptr;
        if (found)
            return found;
    }
    return nullptr;
}

void CWnd::GetWindowText(CString& text) const {
    // The buffer needs one character more than the length, for the terminator; ReleaseBuffer then
    // sets the string's length from the text.
    const int length = GetWindowTextLength();
    ::GetWindowText(m_hWnd, text.GetBuffer(length + 1), length + 1);
    text.ReleaseBuffer();
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
    return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
}

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : HWND_TOP, x, y, cx, cy, flags);
}

// A RECT is two points in a row, so each corner is converted by itself.
void CWnd::ClientToScreen(LPRECT r) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}

void CWnd::ScreenToClient(LPRECT r) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}

// A child is placed in its parent's client coordinates, so its area starts at 0; a top-level
// window uses screen coordinates. With an owner from x = 100 to 900 and a width of 300, the new x
// is 100 + (800 - 300) / 2 = 350.
void CWnd::CenterWindow(CWnd* alternateOwner) {
    RECT area{};
    HWND over = alternateOwner ? alternateOwner->m_hWnd : ::GetParent(m_hWnd);
    const bool child = (GetStyle() & WS_CHILD) != 0;
    if (over) {
        if (child) {
            ::GetClientRect(over, &area);
        } else {
            ::GetWindowRect(over, &area);
        }
    } else {
        area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    RECT self{};
    ::GetWindowRect(m_hWnd, &self);
    const int w = self.right - self.left;
    const int h = self.bottom - self.top;
    ::SetWindowPos(m_hWnd, nullptr, area.left + (area.right - area.left - w) / 2,
                   area.top + (area.bottom - area.top - h) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::RedrawWindow(LPCRECT update, CRgn* region, UINT flags) {
    return ::RedrawWindow(m_hWnd, update, region ? static_cast<HRGN>(region->m_hObject) : nullptr, flags);
}

CDC* CWnd::GetDC() {
    // The DC has to go back through ReleaseDC on the same window.
    return CDC::FromHandle(::GetDC(m_hWnd));
}
CDC* CWnd::GetWindowDC() {
    return CDC::FromHandle(::GetWindowDC(m_hWnd));
}
int CWnd::ReleaseDC(CDC* dc) {
    return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0;
}

CMenu* CWnd::GetMenu() const {
    return CMenu::FromHandle(::GetMenu(m_hWnd));
}

BOOL CWnd::SetMenu(CMenu* menu) {
    return ::SetMenu(m_hWnd, menu ? menu->m_hMenu : nullptr);
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const {
    return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert));
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT draw) {
    if (draw->CtlType == ODT_MENU) {
        // For menu items hwndItem holds the menu handle and not a window, so it must not go to
        // ReflectLastMsg.
        if (CMenu* menu = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(draw->hwndItem))) {
            menu->DrawItem(draw);
            return;
        }
    } else if (draw->hwndItem && ReflectLastMsg(draw->hwndItem)) {
        return;
    }
    Default();
}

void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT measure) {
    if (measure->CtlType == ODT_MENU) {
        // The measure structure carries no handle, so the menu is found from the item, and a
        // control below from its id.
        if (CMenu* menu = CMenu::FindOwnerOfItem(measure->itemID, measure->itemData)) {
            menu->MeasureItem(measure);
            return;
        }
    } else if (HWND control = ::GetDlgItem(m_hWnd, static_cast<int>(measure->CtlID));
               control && ReflectLastMsg(control)) {
        return;
    }
    Default();
}
