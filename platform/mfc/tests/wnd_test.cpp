/*
 * Runs the MFC-style classes against live windows, device contexts and a message loop, and
 * compares what comes back. Small window classes record the handlers that ran, in g_log or in
 * vectors of their own, and return distinct numbers, so a result tells which handler in a chain
 * answered. The tests create windows, send or post messages to them, then compare the records.
 * Later parts cover subclassing, the application object with its settings, and drawing checked by
 * reading pixels back. Objects here mostly live on the stack, so declaration order decides which
 * wrapper is destroyed first.
 */
#include "platform/mfc/mfc.h"
#include "tests/support/script_wnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Shared by CBaseWnd and CDerivedWnd; the test clears it before each phase so that a whole-vector
// comparison covers that phase alone.
std::vector<std::string> g_log;

// The system picks a registered message's number at run time, so it cannot be a compile-time
// constant like WM_USER + 1; the static keeps it after the first call.
UINT RegisteredPing() {
    static const UINT message = RegisterWindowMessage("MfcTestPing");
    return message;
}
// Defined above the message maps because CDerivedWnd's map uses it, and dynamic initialisation
// within one source file follows definition order.
const UINT g_pingMessage = RegisteredPing();

// A base window with handlers of its own, and a derived one that adds and overrides some.
class CBaseWnd : public CWnd {
protected:
    int OnCreate(LPCREATESTRUCT cs) {
        g_log.push_back("base:create");
        return CWnd::OnCreate(cs);
    }
    void OnSize(UINT, int cx, int cy) {
        g_log.push_back("base:size " + std::to_string(cx) + "x" + std::to_string(cy));
    }
    // Returns w + 1 where the derived handler returns w * 10: sending 4 gives 5 from here and 40
    // from there.
    LRESULT OnUser(WPARAM w, LPARAM) {
        g_log.push_back("base:user");
        return static_cast<LRESULT>(w) + 1;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_MESSAGE(WM_USER + 1, OnUser)
ON_MESSAGE(WM_USER + 2, OnUser)
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
public:
    // The style has to be added before the window exists, and the test reads it back with
    // GetStyle.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override {
        cs.style |= WS_CLIPCHILDREN;
        return CBaseWnd::PreCreateWindow(cs);
    }
    void PostNcDestroy() override { g_log.push_back("derived:postncdestroy"); }

protected:
    // This hides the base function and does not override it, as neither is virtual. The derived
    // map entry for WM_USER + 1 is found first, while WM_USER + 2 has no derived entry and still
    // runs CBaseWnd::OnUser.
    LRESULT OnUser(WPARAM w, LPARAM) {
        g_log.push_back("derived:user");
        return static_cast<LRESULT>(w) * 10;
    }
    LRESULT OnPing(WPARAM, LPARAM) { return 77; }
    // Default takes no arguments: it passes on the message being handled, so it must be called
    // from inside the handler. Without it GetWindowText would not find the new title.
    LRESULT OnSetText(WPARAM, LPARAM lParam) {
        g_log.push_back(std::string("derived:settext ") + reinterpret_cast<LPCSTR>(lParam));
        return Default(); // the default procedure stores the text
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
ON_MESSAGE(WM_USER + 1, OnUser)
ON_REGISTERED_MESSAGE(g_pingMessage, OnPing)
ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

TEST(MessageMap, DispatchChainsToBaseClassesAndDefaults) {
    g_log.clear();
    CDerivedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "w", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr));
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
    EXPECT_TRUE(wnd.GetStyle() & WS_CLIPCHILDREN); // PreCreateWindow applied
    EXPECT_EQ(g_log.front(), "base:create");       // the object saw its own creation messages

    g_log.clear();
    // A popup without a border has a client area as large as the window, so the log shows 50x60
    // exactly.
    wnd.MoveWindow(0, 0, 50, 60);
    EXPECT_EQ(wnd.SendMessage(WM_USER + 1, 4), 40); // derived overrides
    EXPECT_EQ(wnd.SendMessage(WM_USER + 2, 4), 5);  // base handles what derived does not
    EXPECT_EQ(wnd.SendMessage(g_pingMessage), 77);  // registered message
    wnd.SetWindowText("title");
    CString text;
    wnd.GetWindowText(text);
    EXPECT_EQ(text, "title");
    // There is no entry for the ping, because OnPing returns 77 without logging.
    EXPECT_EQ(g_log, (std::vector<std::string>{"base:size 50x60", "derived:user", "base:user",
                                               "derived:settext title"}));

    g_log.clear();
    // Copied first, since DestroyWindow clears m_hWnd and the handle is still needed to look up
    // the permanent map.
    HWND hwnd = wnd.m_hWnd;
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"derived:postncdestroy"}));
}

// Command routing, update handlers and reflection between a parent and its children.
enum {
    ID_SAVE = 100,
    ID_PRESET_FIRST = 200,
    ID_PRESET_LAST = 209,
    ID_LIST = 300,
    ID_NOHANDLER = 400,
    ID_BUTTON = 500
};

class CParentWnd : public CWnd {
public:
    std::vector<std::string> calls;

protected:
    void OnSave() { calls.push_back("save"); }
    // Logs the offset into the range, so command 203 becomes "preset 3".
    void OnPreset(UINT id) { calls.push_back("preset " + std::to_string(id - ID_PRESET_FIRST)); }
    void OnButton() { calls.push_back("button parent"); }
    void OnUpdateSave(CCmdUI* ui) { ui->Enable(FALSE); }
    // The value stored through result becomes the return value of WM_NOTIFY. The list answers the
    // same click with 5, so a 1 would show that the parent had taken it.
    void OnListClick(NMHDR*, LRESULT* result) {
        calls.push_back("list click parent");
        *result = 1;
    }
    void OnListDblClk(NMHDR*, LRESULT* result) {
        calls.push_back("list dblclk parent");
        *result = 2;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CParentWnd, CWnd)
ON_COMMAND(ID_SAVE, OnSave)
ON_COMMAND_RANGE(ID_PRESET_FIRST, ID_PRESET_LAST, OnPreset)
ON_BN_CLICKED(ID_BUTTON, OnButton)
ON_UPDATE_COMMAND_UI(ID_SAVE, OnUpdateSave)
ON_NOTIFY(NM_CLICK, ID_LIST, OnListClick)
ON_NOTIFY(NM_DBLCLK, ID_LIST, OnListDblClk)
END_MESSAGE_MAP()

// A control that handles its own click notifications.
class CReflectingList : public CWnd {
public:
    std::vector<std::string> calls;

protected:
    void OnClick(NMHDR* header, LRESULT* result) {
        calls.push_back("click " + std::to_string(header->idFrom));
        *result = 5;
    }
    void OnClicked() { calls.push_back("clicked self"); }
    // The brush becomes the answer to the parent's colour message, and the text colour is set on
    // the caller's own device context, where the test can read it afterwards.
    HBRUSH CtlColor(CDC* dc, UINT ctlColor) {
        calls.push_back("colour " + std::to_string(ctlColor));
        dc->SetTextColor(RGB(1, 2, 3));
        return static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectingList, CWnd)
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

struct Family {
    // Declared before the children so that it is destroyed after them.
    CParentWnd parent;
    CWnd save, button, noHandler;
    CReflectingList list;
    // Uses EXPECT_TRUE because the fatal ASSERT macros return from the function and cannot be used
    // in a constructor; a failed creation is reported and the test carries on.
    Family() {
        EXPECT_TRUE(
            parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
        const RECT r{0, 0, 20, 20};
        EXPECT_TRUE(save.Create(nullptr, "save", WS_VISIBLE, r, &parent, ID_SAVE));
        EXPECT_TRUE(button.Create(nullptr, "button", WS_VISIBLE, r, &parent, ID_BUTTON));
        EXPECT_TRUE(noHandler.Create(nullptr, "none", WS_VISIBLE, r, &parent, ID_NOHANDLER));
        EXPECT_TRUE(list.Create(nullptr, "list", WS_VISIBLE, r, &parent, ID_LIST));
    }
    // What a control does when clicked: WM_COMMAND (or WM_NOTIFY) to its parent.
    LRESULT Command(CWnd& from, UINT code) {
        // The control id goes in the low word and the notification code in the high word; the
        // window handle in lParam marks the command as coming from a control, where a menu passes
        // 0.
        return parent.SendMessage(WM_COMMAND, MAKEWPARAM(from.GetDlgCtrlID(), code),
                                  reinterpret_cast<LPARAM>(from.m_hWnd));
    }
    LRESULT Notify(CWnd& from, UINT code) {
        // The header can live on the stack because SendMessage returns only after the notification
        // has been handled.
        NMHDR header{from.m_hWnd, static_cast<UINT_PTR>(from.GetDlgCtrlID()), code};
        return parent.SendMessage(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    }
};

TEST(MessageMap, CommandsFromChildrenMenusAndRanges) {
    Family f;
    f.Command(f.save, BN_CLICKED);
    f.Command(f.button, BN_CLICKED);
    f.Command(f.button, BN_DOUBLECLICKED);                                   // no handler for this code
    f.parent.SendMessage(WM_COMMAND, MAKEWPARAM(ID_PRESET_FIRST + 3, 0), 0); // a menu command
    // This is 210, one past the inclusive end of the range at 209, so it must leave no entry in
    // calls.
    f.parent.SendMessage(WM_COMMAND, MAKEWPARAM(ID_PRESET_LAST + 1, 0), 0);  // outside the range
    EXPECT_EQ(f.parent.calls, (std::vector<std::string>{"save", "button parent", "preset 3"}));

    // Update handlers: one disables its item; an item nobody handles is disabled on request.
    f.parent.UpdateDialogControls(&f.parent, TRUE);
    // OnUpdateSave disabled it although ID_SAVE has a command handler, so an explicit update
    // handler wins over that default.
    EXPECT_FALSE(f.save.IsWindowEnabled());
    EXPECT_FALSE(f.noHandler.IsWindowEnabled());
    EXPECT_TRUE(f.button.IsWindowEnabled()); // has a command handler
}

TEST(MessageMap, NotificationsAreReflectedToTheControlFirst) {
    Family f;
    EXPECT_EQ(f.Notify(f.list, NM_CLICK), 5);  // handled by the list itself
    EXPECT_EQ(f.Notify(f.list, NM_DBLCLK), 2); // not reflected: the parent's handler
    f.Command(f.list, BN_CLICKED);
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    // The message goes to the parent with the list's handle in lParam, and the parent has to hand
    // it back to the list.
    EXPECT_EQ(f.parent.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.m_hDC),
                                   reinterpret_cast<LPARAM>(f.list.m_hWnd)),
              reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3));
    EXPECT_EQ(f.list.calls, (std::vector<std::string>{"click " + std::to_string(ID_LIST), "clicked self",
                                                      "colour " + std::to_string(CTLCOLOR_STATIC)}));
    // Neither the click, the button command nor the colour request appears here: once the list
    // handles a reflected message, the parent's own handler is not run.
    EXPECT_EQ(f.parent.calls, (std::vector<std::string>{"list dblclk parent"}));
}

// Subclassing a window of another procedure.
int g_plainCalls = 0;
// Answers messages from WM_USER up with 1000 plus their offset, so WM_USER + 7 gives 1007 here and
// 7 from CHookWnd. The counter shows how many such messages got this far.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_USER) {
        ++g_plainCalls;
        return 1000 + static_cast<LRESULT>(message - WM_USER);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class CHookWnd : public CWnd {
public:
    bool presubclassed = false;
    void PreSubclassWindow() override { presubclassed = true; }

protected:
    LRESULT OnSeven(WPARAM, LPARAM) { return 7; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CHookWnd, CWnd)
ON_MESSAGE(WM_USER + 7, OnSeven)
END_MESSAGE_MAP()

TEST(Subclass, SubclassDetachAndUnsubclass) {
    // A class name can be registered once per process, so the static keeps the first result if the
    // test is repeated in the same run.
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "MfcPlain";
        return RegisterClass(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    HWND parent =
        CreateWindowEx(0, "MfcPlain", "p", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    // For a child window the menu argument carries the control id; SubclassDlgItem finds the
    // window by this 12.
    HWND child = CreateWindowEx(0, "MfcPlain", "c", WS_CHILD, 0, 0, 10, 10, parent,
                                reinterpret_cast<HMENU>(12), nullptr, nullptr);
    ASSERT_TRUE(parent && child);
    CWnd parentObject;
    parentObject.Attach(parent);

    g_plainCalls = 0;
    CHookWnd hook;
    ASSERT_TRUE(hook.SubclassDlgItem(12, &parentObject));
    EXPECT_TRUE(hook.presubclassed);
    EXPECT_EQ(CWnd::FromHandlePermanent(child), &hook);
    EXPECT_EQ(SendMessage(child, WM_USER + 7, 0, 0), 7);    // the object's map
    EXPECT_EQ(SendMessage(child, WM_USER + 5, 0, 0), 1005); // falls through to the old procedure
    // WM_USER + 7 stopped at the object's map, so only WM_USER + 5 was counted.
    EXPECT_EQ(g_plainCalls, 1);

    EXPECT_EQ(hook.UnsubclassWindow(), child);
    EXPECT_EQ(CWnd::FromHandlePermanent(child), nullptr);
    EXPECT_EQ(SendMessage(child, WM_USER + 7, 0, 0), 1007);

    // Detaching without unsubclassing keeps the window working with its own procedure.
    ASSERT_TRUE(hook.SubclassWindow(child));
    EXPECT_EQ(hook.Detach(), child);
    EXPECT_EQ(SendMessage(child, WM_USER + 7, 0, 0), 1007);

    // A temporary object for a window nobody attached; the idle clean-up frees it.
    CWnd* temp = CWnd::FromHandle(child);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->m_hWnd, child);
    EXPECT_EQ(CWnd::FromHandlePermanent(child), nullptr);
    // The temp pointer must not be used after this call.
    CWnd::DeleteTempMap();

    // Detached first so that parentObject no longer holds the handle when the window is destroyed;
    // the child window goes with its parent.
    parentObject.Detach();
    DestroyWindow(parent);
}

// A control made by one object, detached, and subclassed by another: what the new object's
// PreSubclassWindow sends still reaches the control (its font).
class CFontPeek : public CStatic {
public:
    HFONT seen = nullptr;

protected:
    // Runs inside SubclassWindow, so the handle must already be attached for GetFont to work. A
    // null seen means the control reported no font.
    void PreSubclassWindow() override {
        CFont* font = GetFont();
        seen = font ? static_cast<HFONT>(font->m_hObject) : nullptr;
        CStatic::PreSubclassWindow();
    }
};

TEST(Subclass, PreSubclassWindowReachesAControlMadeByAnotherObject) {
    AfxWinInit(); // the standard controls
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr));
    CFont font;
    // The size is in tenths of a point, so 90 is 9 points.
    font.CreatePointFont(90, "Tahoma");
    CStatic plain;
    ASSERT_TRUE(plain.Create("text", WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 20), &parent, 3));
    plain.SetFont(&font);
    CFontPeek peek;
    // Detach hands over the handle and leaves plain without a window, so two objects never claim
    // the same one; from here peek is the one to destroy it.
    ASSERT_TRUE(peek.SubclassWindow(plain.Detach()));
    EXPECT_EQ(peek.seen, static_cast<HFONT>(font.m_hObject));
    EXPECT_EQ(peek.GetFont()->m_hObject, font.m_hObject);
    peek.DestroyWindow();
    parent.DestroyWindow();
}

// The application: the pre-translate chain and the idle loop.
class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp("MfcTest") {}
    int idleCalls = 0;
    CString lastBox;
    // The count starts at 0 and TRUE asks for another call. Count 0 returns TRUE; count 1 posts
    // the quit message and returns FALSE, so Run ends after at least two calls. The base result is
    // ignored to keep this sequence fixed.
    BOOL OnIdle(LONG count) override {
        ++idleCalls;
        CWinApp::OnIdle(count);
        if (count == 1)
            PostQuitMessage(9);
        return count < 1;
    }
    // Replaces the box itself, so AfxMessageBox returns at once and the test does not wait for a
    // user.
    int DoMessageBox(LPCSTR prompt, UINT type, UINT) override {
        lastBox = prompt;
        return IDNO;
    }
};

class CFrameLike : public CWnd {
public:
    // TRUE means the message is finished and is not dispatched; other keys return FALSE and go on
    // to their window.
    BOOL PreTranslateMessage(MSG* msg) override {
        return msg->message == WM_KEYDOWN && msg->wParam == VK_F2; // swallowed before the focus window
    }
};

class CKeyWnd : public CWnd {
public:
    std::vector<UINT> keys;

protected:
    void OnKeyDown(UINT ch, UINT, UINT) { keys.push_back(ch); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CKeyWnd, CWnd)
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

TEST(WinApp, PreTranslateChainIdleLoopAndMessageBoxHook) {
    CTestApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    CFrameLike frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
    CKeyWnd edit;
    ASSERT_TRUE(edit.Create(nullptr, "edit", WS_VISIBLE, CRect(0, 0, 20, 20), &frame, 1));
    app.m_pMainWnd = &frame;
    EXPECT_EQ(AfxGetMainWnd(), &frame);

    // Posted, not sent, because only messages taken from the queue by Run pass through
    // PreTranslateMessage. Both are addressed to edit, so the frame sees them as its parent.
    edit.PostMessage(WM_KEYDOWN, VK_F2, 0);
    edit.PostMessage(WM_KEYDOWN, VK_F3, 0);
    EXPECT_EQ(app.Run(), 9); // pumps both keys, goes idle, quits from OnIdle
    EXPECT_EQ(edit.keys, (std::vector<UINT>{VK_F3}));
    EXPECT_GE(app.idleCalls, 2);

    EXPECT_EQ(AfxMessageBox("question", MB_YESNO), IDNO);
    EXPECT_EQ(app.lastBox, "question");

    // The frame is declared after app and destroyed before it, so the pointer is cleared while it
    // is still valid.
    app.m_pMainWnd = nullptr;
}

// Settings go to "<application>.ini" in the program folder, or to the registry after SetRegistryKey.
TEST(WinApp, ProfileFileThenRegistry) {
    std::string home = (std::filesystem::temp_directory_path() / "tavo-mfc-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's writable buffer, and
    // home holds the real path afterwards.
    ASSERT_NE(mkdtemp(home.data()), nullptr);
    setenv("TAVO_HOME", home.c_str(), 1);
    {
        // The inner scope ends the application before the variable is unset and the folder
        // removed.
        CTestApp app;
        EXPECT_TRUE(app.WriteProfileString("Window", "Place", "1,2"));
        EXPECT_EQ(app.GetProfileString("Window", "Place"), "1,2");
        EXPECT_TRUE(std::filesystem::exists(home + "/MfcTest.ini"));

        app.SetRegistryKey("Vendor");
        // The value written to the file is not carried over: after the switch the same name gives
        // the default.
        EXPECT_EQ(app.GetProfileString("Window", "Place", "none"), "none");
        EXPECT_EQ(app.GetProfileInt("Settings", "Missing", 3), 3u);
        app.WriteProfileInt("Settings", "Count", 12);
        // Bytes above 0x7F have to come back unchanged.
        app.WriteProfileString("Settings", "Name", "\xD6\xD0");
        EXPECT_EQ(app.GetProfileInt("Settings", "Count", 0), 12u);
        EXPECT_EQ(app.GetProfileString("Settings", "Name"), "\xD6\xD0");
        HKEY key = nullptr;
        // The path is made of the key given to SetRegistryKey, the application name and the
        // section; opening it directly proves where the values went.
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Vendor\\MfcTest\\Settings", 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        // A null value deletes the entry, so the next read falls back to its default.
        EXPECT_TRUE(app.WriteProfileString("Settings", "Name", nullptr));
        EXPECT_EQ(app.GetProfileString("Settings", "Name", "gone"), "gone");
    }
    unsetenv("TAVO_HOME");
    std::error_code ec;
    // With an error_code a failed removal does not throw and does not fail the test.
    std::filesystem::remove_all(home, ec);
}

// Without an application object the desktop's message box asks; Enter takes its default button.
TEST(WinApp, MessageBoxWithoutApplicationShowsTheDesktopBox) {
    CScriptWnd timer;
    ASSERT_TRUE(timer.CreateHidden());
    for (UINT type : {MB_OK, MB_YESNO | MB_DEFBUTTON2, MB_OKCANCEL}) {
        // The script must be started before AfxMessageBox, which blocks until the box closes.
        // Enter picks No for the second type because MB_DEFBUTTON2 moves the default there, and OK
        // for the other two.
        timer.script = {[] {
            gui::InjectKey(VK_RETURN, true);
            gui::InjectKey(VK_RETURN, false);
        }};
        timer.Start();
        EXPECT_EQ(AfxMessageBox("x", type), type == MB_OK ? IDOK : type == MB_OKCANCEL ? IDOK : IDNO) << type;
    }
    timer.DestroyWindow();
}

// Drawing through the wrappers.
TEST(DeviceContext, ShapesTextAndObjectsOnAMemoryDC) {
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(40, 30, 1, 32, nullptr));
    // A new memory device context holds just a one-pixel bitmap, so a real one must be selected
    // before drawing. The old one is kept to be put back before bitmap is destroyed.
    CBitmap* oldBitmap = mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, 40, 30, RGB(255, 255, 255));
    EXPECT_EQ(mem.GetBkColor(), RGB(255, 255, 255));

    CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
    CBrush brush(RGB(0, 0, 255));
    CPen* oldPen = mem.SelectObject(&pen);
    CBrush* oldBrush = mem.SelectObject(&brush);
    ASSERT_NE(oldPen, nullptr);
    // Right and bottom edges are exclusive: the outline covers 2 to 11, which leaves pixel (12,
    // 12) white.
    mem.Rectangle(2, 2, 12, 12);
    EXPECT_EQ(mem.GetPixel(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(mem.GetPixel(6, 6), RGB(0, 0, 255));
    EXPECT_EQ(mem.GetPixel(12, 12), RGB(255, 255, 255));
    // The pen and brush are destroyed before mem, so they must be selected out while all three
    // still exist.
    mem.SelectObject(oldPen);
    mem.SelectObject(oldBrush);

    // The first colour draws the top and left edges, the second the bottom and right, whose last
    // pixel is (29, 11).
    mem.Draw3dRect(CRect(20, 2, 30, 12), RGB(0, 255, 0), RGB(0, 0, 0));
    EXPECT_EQ(mem.GetPixel(20, 2), RGB(0, 255, 0));
    EXPECT_EQ(mem.GetPixel(29, 11), RGB(0, 0, 0));

    CRgn region;
    ASSERT_TRUE(region.CreateRectRgn(0, 20, 10, 30));
    CBrush green(RGB(0, 255, 0));
    mem.FillRgn(&region, &green);
    EXPECT_EQ(mem.GetPixel(5, 25), RGB(0, 255, 0));
    EXPECT_TRUE(region.PtInRegion(9, 29));

    CFont font;
    ASSERT_TRUE(font.CreatePointFont(120, "WenQuanYi Micro Hei"));
    CFont* oldFont = mem.SelectObject(&font);
    const CSize extent = mem.GetTextExtent(CString("\xD6\xD0\xCE\xC4"));
    // Just positive, because the exact extent depends on the font installed.
    EXPECT_GT(extent.cx, 0);
    EXPECT_GT(extent.cy, 0);
    mem.SelectObject(oldFont);
    mem.SelectObject(oldBitmap);
    // Frees the temporary wrappers that SelectObject returned for the old objects, so oldPen,
    // oldBrush, oldFont and oldBitmap must not be used after it.
    CGdiObject::DeleteTempMap();
}

class CPaintedWnd : public CWnd {
protected:
    void OnPaint() {
        // Its constructor begins painting and its destructor ends it, which validates the window;
        // otherwise WM_PAINT would keep coming.
        CPaintDC dc(this);
        CRect client;
        GetClientRect(client);
        dc.FillSolidRect(client, RGB(0, 128, 0));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPaintedWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(DeviceContext, PaintAndClientDCsOfAWindow) {
    CPaintedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "paint", WS_POPUP | WS_VISIBLE, 10, 10, 30, 20, nullptr, nullptr));
    wnd.Invalidate();
    // Sends WM_PAINT at once if an area is invalid, so the pixels can be read without running a
    // message loop.
    wnd.UpdateWindow();
    CClientDC dc(&wnd);
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(0, 128, 0));
    EXPECT_EQ(dc.GetPixel(28, 18), RGB(0, 128, 0));
}

} // namespace
