// Command targets and message maps.
//
// A message map is a static table of entries per class, chained to the base class's table. Each entry
// carries a small dispatcher (made by the ON_* macros) that unpacks the message parameters and calls the
// handler of the class that declared the map.
#pragma once

#include "platform/gui/commctrl.h"
#include "platform/gui/gdi.h"
#include "platform/mfc/object.h"

// Builds static tables that connect messages, commands and notifications to member functions.
// BEGIN_MESSAGE_MAP, the ON_ macros and END_MESSAGE_MAP together expand into one function that
// returns the class's table and a link to its base class's table. An incoming message is described
// by an AFX_MSGCALL, matched to an entry by message, code and id, and passed to that entry's
// thunk, which casts the target to its class and calls the handler. A thunk's FALSE means the
// handler declined. CCmdUI travels the same command route to let handlers set the state of an
// interface item.
class CCmdTarget;
class CCmdUI;

// Arguments of one dispatch through a message map entry.
struct AFX_MSGCALL {
    // Keeping the received number matters for ON_WM_CTLCOLOR_REFLECT, which works out the control
    // type from it although its entry is listed under one shared number.
    UINT message; // the message as received (before reflection or WM_CTLCOLOR folding)
    WPARAM wParam;
    LPARAM lParam;
    UINT nID;     // command and notification id
    int nCode;    // command code
    // The type is not recorded, so a thunk casts it blindly; the sender must pass the structure
    // that fits the code.
    void* pExtra; // CCmdUI* for update handlers, AFX_NOTIFY* for notifications
    // Thunks for ON_MESSAGE, registered messages and colour reflection store the handler's value
    // here, and reflected notifications get its address. The command thunks and the scroll thunks
    // leave it untouched.
    LRESULT result;
};

// Returns TRUE when the entry handled the message (the _EX handlers may decline).
typedef BOOL (*AFX_MSGTHUNK)(CCmdTarget* target, AFX_MSGCALL& call);

// One row of a map. Rows for registered messages also have nMessage 0, so the closing row can be
// told from them only by its null pRegistered and pfn, not by a zero message number.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    // Unsigned, so CN_UPDATE_COMMAND_UI (-1) is stored as 0xFFFFFFFF, while WM_NOTIFY codes are
    // first cut to 16 bits. Comparisons must use the same form.
    UINT nCode;
    // nID and nLastID are the two ends of an inclusive range; an entry for a single id stores the
    // same number in both. Entries that do not depend on an id hold 0 in both.
    UINT nID;
    UINT nLastID;
    const UINT* pRegistered; // ON_REGISTERED_MESSAGE: the variable holding the message number
    AFX_MSGTHUNK pfn;
};

// The base is reached through a function instead of a table address, so the base's function-local
// static table is set up when it is first asked for, whatever the order in which source files are
// initialised.
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Carries a notification through OnCmdMsg's single pExtra pointer. The handler writes its answer
// through pResult, so that must point to a live LRESULT for the whole dispatch.
struct AFX_NOTIFY {
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
};

// BN_CLICKED is also 0, so a button click and a menu command with the same id look alike, and
// ON_COMMAND and ON_BN_CLICKED build equal keys.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (-1)
// Added to a message number when a parent sends the message back to the control that caused it,
// which keeps it apart from the ordinary message. WM_COMMAND (0x0111) becomes 0xBD11 and WM_NOTIFY
// (0x004E) becomes 0xBC4E.
#define WM_REFLECT_BASE 0xBC00
#ifndef WM_CTLCOLOR
// One number standing for the whole family of WM_CTLCOLOR messages, so a map needs one entry
// instead of seven.
#define WM_CTLCOLOR 0x0019
#endif
#define WM_IDLEUPDATECMDUI 0x0363
// These values equal the distance of each colour message from WM_CTLCOLORMSGBOX (0x0132):
// WM_CTLCOLORSTATIC is 0x0138, which gives 6. ON_WM_CTLCOLOR_REFLECT depends on this, so they
// cannot be renumbered.
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

// The base for objects that own a message map. Thunks receive a CCmdTarget pointer and cast it
// down with static_cast, so a class with a map must derive from this one, and not virtually.
class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    // Routes a command (nCode CN_COMMAND or a control's code), an update request (CN_UPDATE_COMMAND_UI,
    // pExtra the CCmdUI) or a notification (MAKELONG(code, WM_NOTIFY), pExtra an AFX_NOTIFY) to this
    // object's map. With handlerInfo only the presence of a handler is reported.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo);

    // Finds the entry for a message (and notification code where the entry needs one).
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;

protected:
    // Static, so that a derived class's map can refer to its base's table without an object.
    static const AFX_MSGMAP* PASCAL GetThisMessageMap();
    // Virtual, so that a search starting from a CCmdTarget pointer begins with the table of the
    // object's real class.
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// Update state of one user-interface item (a menu item, a control, a bar button).
class CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);
    // Goes through the virtual SetCheck, so a derived class that overrides only SetCheck also
    // changes what SetRadio does.
    virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
    virtual void SetText(LPCSTR text);
    // Only raises the flag; whoever uses the same CCmdUI for several items has to clear it between
    // them.
    void ContinueRouting() { m_bContinueRouting = TRUE; }
    // Asks target for the state; disables the item when nobody handles the command and asked to.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    void* m_pMenu = nullptr;
    void* m_pSubMenu = nullptr;
    class CWnd* m_pOther = nullptr;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;
    UINT m_nIndexMax = 0;
};

// Leaves the access level at protected, so members declared after it in the class need their own
// access specifier.
#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const AFX_MSGMAP* PASCAL GetThisMessageMap();                                                     \
    const AFX_MSGMAP* GetMessageMap() const override;

// Opens a function and an array that only END_MESSAGE_MAP closes, so between the two there may be
// nothing but entry macros. The typedefs give the entries and the closing macro fixed names for
// both classes. If baseClass declares no map of its own, the name lookup finds its nearest
// ancestor's, so the chain still holds.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                                      \
        return GetThisMessageMap();                                                                          \
    }                                                                                                        \
    const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap() {                                                 \
        typedef theClass ThisClass;                                                                          \
        typedef baseClass TheBaseClass;                                                                      \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// Adds the all-zero row that ends the table, since no length is stored anywhere. The map and its
// entries are static, so the returned address stays valid for the rest of the program.
#define END_MESSAGE_MAP()                                                                                    \
    { 0, 0, 0, 0, nullptr, nullptr }                                                                         \
    }                                                                                                        \
    ;                                                                                                        \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, _messageEntries};                \
    (void)static_cast<ThisClass*>(nullptr);                                                                  \
    return &messageMap;                                                                                      \
    }

// The dispatcher of an entry: `self` is the object as ThisClass, `afxCall` the message.
#define AFX_THUNK(...)                                                                                       \
    +[](CCmdTarget* afxTarget, AFX_MSGCALL& afxCall) -> BOOL {                                               \
        ThisClass* self = static_cast<ThisClass*>(afxTarget);                                                \
        (void)self;                                                                                          \
        (void)afxCall;                                                                                       \
        __VA_ARGS__                                                                                          \
    }
// For entries found by message number alone, with code and ids 0. The statements are variadic
// because the commas inside them would otherwise split them into several macro arguments. The
// lambda captures nothing, so its unary plus can turn it into the plain function pointer that pfn
// holds. Entries end in their own comma, so a map lists them without separators.
#define AFX_MSG_ENTRY(msg, ...) {static_cast<UINT>(msg), 0, 0, 0, nullptr, AFX_THUNK(__VA_ARGS__)},

// Commands, notifications and update handlers
#define ON_COMMAND(id, fn)                                                                                   \
    {                                                                                                        \
        WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), nullptr,                       \
            AFX_THUNK(self->fn(); return TRUE;)                                                              \
    }                                                                                                        \
    ,
// Returns the handler's own BOOL, so the handler can look at the command and decline it with
// FALSE. ON_COMMAND reports TRUE whatever its handler did.
#define ON_COMMAND_EX(id, fn)                                                                                \
    {                                                                                                        \
        WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), nullptr,                       \
            AFX_THUNK(return self->fn(afxCall.nID);)                                                         \
    }                                                                                                        \
    ,
// The id is passed on because one handler serves the whole range: with ids 100 to 109, a handler
// can use nID - 100 as an index.
#define ON_COMMAND_RANGE(id, idLast, fn)                                                                     \
    {                                                                                                        \
        WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr,                   \
            AFX_THUNK(self->fn(afxCall.nID); return TRUE;)                                                   \
    }                                                                                                        \
    ,
// Combines the range with the right to decline: the handler gets the id and its BOOL becomes the
// result.
#define ON_COMMAND_EX_RANGE(id, idLast, fn)                                                                  \
    {                                                                                                        \
        WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr,                   \
            AFX_THUNK(return self->fn(afxCall.nID);)                                                         \
    }                                                                                                        \
    ,
// Shares WM_COMMAND with real commands and differs only in the code, so one id can have both a
// command entry and an update entry. The handler reports the state by calling methods of the
// CCmdUI it receives.
#define ON_UPDATE_COMMAND_UI(id, fn)                                                                         \
    {                                                                                                        \
        WM_COMMAND, static_cast<UINT>(CN_UPDATE_COMMAND_UI), static_cast<UINT>(id), static_cast<UINT>(id),   \
            nullptr, AFX_THUNK(self->fn(static_cast<CCmdUI*>(afxCall.pExtra)); return TRUE;)                 \
    }                                                                                                        \
    ,
// The handler is not given the id separately; it reads m_nID from the CCmdUI to see which item of
// the range is being updated.
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, fn)                                                           \
    {                                                                                                        \
        WM_COMMAND, static_cast<UINT>(CN_UPDATE_COMMAND_UI), static_cast<UINT>(id),                          \
            static_cast<UINT>(idLast), nullptr,                                                              \
            AFX_THUNK(self->fn(static_cast<CCmdUI*>(afxCall.pExtra)); return TRUE;)                          \
    }                                                                                                        \
    ,
// Same layout as ON_COMMAND with the control's notification code in place of CN_COMMAND. The
// handler gets no arguments, so one that serves several controls should use ON_CONTROL_RANGE.
#define ON_CONTROL(code, id, fn)                                                                             \
    {                                                                                                        \
        WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), nullptr,          \
            AFX_THUNK(self->fn(); return TRUE;)                                                              \
    }                                                                                                        \
    ,
// Matches one notification code from any control in the id range and tells the handler which
// control sent it.
#define ON_CONTROL_RANGE(code, id, idLast, fn)                                                               \
    {                                                                                                        \
        WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr,      \
            AFX_THUNK(self->fn(afxCall.nID); return TRUE;)                                                   \
    }                                                                                                        \
    ,
// The code is cut to a WORD because it travels in the low half of MAKELONG(code, WM_NOTIFY).
// Notification codes are often negative: NM_CLICK (-2) is stored as 0xFFFE, whereas a direct cast
// to UINT would give 0xFFFFFFFE and not equal the low word.
#define ON_NOTIFY(code, id, fn)                                                                              \
    {                                                                                                        \
        WM_NOTIFY, static_cast<WORD>(code), static_cast<UINT>(id), static_cast<UINT>(id), nullptr,           \
            AFX_THUNK(AFX_NOTIFY* n = static_cast<AFX_NOTIFY*>(afxCall.pExtra);                              \
                      self->fn(n->pNMHDR, n->pResult); return TRUE;)                                         \
    }                                                                                                        \
    ,
// The handler takes the control id as an extra first argument, so its signature differs from that
// of an ON_NOTIFY handler.
#define ON_NOTIFY_RANGE(code, id, idLast, fn)                                                                \
    {                                                                                                        \
        WM_NOTIFY, static_cast<WORD>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr,       \
            AFX_THUNK(AFX_NOTIFY* n = static_cast<AFX_NOTIFY*>(afxCall.pExtra);                              \
                      self->fn(afxCall.nID, n->pNMHDR, n->pResult); return TRUE;)                            \
    }                                                                                                        \
    ,
// The handler's BOOL says whether the notification was handled; the value for the sender goes
// separately through pResult.
#define ON_NOTIFY_EX(code, id, fn)                                                                           \
    {                                                                                                        \
        WM_NOTIFY, static_cast<WORD>(code), static_cast<UINT>(id), static_cast<UINT>(id), nullptr,           \
            AFX_THUNK(AFX_NOTIFY* n = static_cast<AFX_NOTIFY*>(afxCall.pExtra);                              \
                      return self->fn(afxCall.nID, n->pNMHDR, n->pResult);)                                  \
    }                                                                                                        \
    ,

// Notifications reflected back to the control that sent them
#define ON_CONTROL_REFLECT(code, fn)                                                                         \
    {                                                                                                        \
        WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, nullptr,                                \
            AFX_THUNK(self->fn(); return TRUE;)                                                              \
    }                                                                                                        \
    ,
// Returning FALSE declines the reflected notification; the plain form always reports it as
// handled. No id is needed, because the message is already at the control that sent it.
#define ON_CONTROL_REFLECT_EX(code, fn)                                                                      \
    { WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, nullptr, AFX_THUNK(return self->fn();) }  \
    ,
// Here the NMHDR comes straight from lParam and the answer goes into the call's own result, so
// unlike ON_NOTIFY no AFX_NOTIFY is involved and pExtra is not read.
#define ON_NOTIFY_REFLECT(code, fn)                                                                          \
    {                                                                                                        \
        WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(code), 0, 0, nullptr,                                 \
            AFX_THUNK(self->fn(reinterpret_cast<NMHDR*>(afxCall.lParam), &afxCall.result); return TRUE;)     \
    }                                                                                                        \
    ,
// The handler still gets the address of result, but its BOOL decides whether the message counts as
// handled.
#define ON_NOTIFY_REFLECT_EX(code, fn)                                                                       \
    {                                                                                                        \
        WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(code), 0, 0, nullptr,                                 \
            AFX_THUNK(return self->fn(reinterpret_cast<NMHDR*>(afxCall.lParam), &afxCall.result);)           \
    }                                                                                                        \
    ,
// The entry is listed under 0xBC19, but the control type comes from the received message: a
// reflected WM_CTLCOLORSTATIC is 0xBD38, and taking away 0xBC00 and 0x0132 leaves 6,
// CTLCOLOR_STATIC. A null brush means the control declined. The macro uses CDC, which this header
// does not define, so the source file that holds the map must include it.
#define ON_WM_CTLCOLOR_REFLECT()                                                                             \
    AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR,                                                             \
                  HBRUSH b = self->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(afxCall.wParam)),          \
                                            afxCall.message - WM_REFLECT_BASE - WM_CTLCOLORMSGBOX);          \
                  afxCall.result = reinterpret_cast<LRESULT>(b); return b != nullptr;)
// The low word of wParam is the scroll code and the high word the position, so the handler sees
// only 16 bits of position. The control's own handle in lParam is not passed on.
#define ON_WM_HSCROLL_REFLECT()                                                                              \
    AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_HSCROLL,                                                              \
                  self->HScroll(LOWORD(afxCall.wParam), HIWORD(afxCall.wParam));                             \
                  return TRUE;)
// Unpacks wParam in the same way as the horizontal form and calls VScroll.
#define ON_WM_VSCROLL_REFLECT()                                                                              \
    AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_VSCROLL,                                                              \
                  self->VScroll(LOWORD(afxCall.wParam), HIWORD(afxCall.wParam));                             \
                  return TRUE;)

// User and registered messages
#define ON_MESSAGE(msg, fn)                                                                                  \
    AFX_MSG_ENTRY(msg, afxCall.result = self->fn(afxCall.wParam, afxCall.lParam); return TRUE;)
// A registered message gets its number at run time, so the static table stores the variable's
// address instead of its value. The variable must be a UINT that lives as long as the table, and
// it must be filled in before the message can match.
#define ON_REGISTERED_MESSAGE(var, fn)                                                                       \
    {                                                                                                        \
        0, 0, 0, 0, &(var),                                                                                  \
            AFX_THUNK(afxCall.result = self->fn(afxCall.wParam, afxCall.lParam); return TRUE;)               \
    }                                                                                                        \
    ,
// The handler's return value is ignored and result is not set, so a void handler fits here;
// ON_MESSAGE needs one whose value converts to LRESULT.
#define ON_THREAD_MESSAGE(msg, fn) AFX_MSG_ENTRY(msg, self->fn(afxCall.wParam, afxCall.lParam); return TRUE;)
// Looks up the number through the variable as ON_REGISTERED_MESSAGE does, but discards the
// handler's return value.
#define ON_REGISTERED_THREAD_MESSAGE(var, fn)                                                                \
    { 0, 0, 0, 0, &(var), AFX_THUNK(self->fn(afxCall.wParam, afxCall.lParam); return TRUE;) }                \
    ,

// Control notification helpers (the codes come from gui/commctrl.h)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
// Like the two focus notifications below, this is normally sent only by buttons that have the
// BS_NOTIFY style.
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_BN_SETFOCUS(id, fn) ON_CONTROL(BN_SETFOCUS, id, fn)
#define ON_BN_KILLFOCUS(id, fn) ON_CONTROL(BN_KILLFOCUS, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
// EN_UPDATE comes before the edit control redraws the changed text, EN_CHANGE after it.
#define ON_EN_UPDATE(id, fn) ON_CONTROL(EN_UPDATE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_MAXTEXT(id, fn) ON_CONTROL(EN_MAXTEXT, id, fn)
// A list box sends this and the double-click notification to its parent only if it has the
// LBS_NOTIFY style.
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_DBLCLK(id, fn) ON_CONTROL(CBN_DBLCLK, id, fn)
#define ON_CBN_SETFOCUS(id, fn) ON_CONTROL(CBN_SETFOCUS, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
// Concerns typing in the edit part, so a CBS_DROPDOWNLIST combo box, which has none, does not send
// it; choosing from the list is reported by CBN_SELCHANGE.
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
// Reports that the user accepted a choice, while CBN_CLOSEUP also arrives when the list is closed
// without one.
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
// Static controls send their click notifications only with the SS_NOTIFY style.
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
#define ON_STN_DBLCLK(id, fn) ON_CONTROL(STN_DBLCLK, id, fn)
// The handler takes the button's id as a UINT argument, unlike an ON_BN_CLICKED handler, so the
// same function cannot be named in both unless it is overloaded.
#define ON_BN_CLICKED_RANGE(id, idLast, fn) ON_CONTROL_RANGE(BN_CLICKED, id, idLast, fn)
