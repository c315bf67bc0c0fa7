// Tooltips, trackbars, up-down controls, IP address controls, progress bars and scroll bars.
#include "fixture.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace ctltest;

namespace {

// A tip with a title shows the title on its own line above the text: the tip grows by that line and
// is at least as wide as the title.
TEST_F(ControlsTest, TooltipTitleStandsAboveTheText) {
    HWND tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                              0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    TTTOOLINFO ti{};
    ti.cbSize = sizeof ti;
    // A tracking tip is shown and hidden by TTM_TRACKACTIVATE, so its size can be measured without
    // mouse moves or delays.
    ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    ti.hwnd = parent;
    ti.uId = 1;
    ti.lpszText = const_cast<LPSTR>("Door");
    ASSERT_TRUE(SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
    // Shows the tip, measures it and hides it again, so the second call shows it anew with the
    // title set in between. The hwnd and uId in ti tell the tip which tool is meant.
    auto shownSize = [&] {
        SendMessage(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
        RECT r{};
        GetWindowRect(tip, &r);
        SendMessage(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
        return SIZE{r.right - r.left, r.bottom - r.top};
    };
    const SIZE plain = shownSize();
    SendMessage(tip, TTM_SETTITLE, TTI_INFO, reinterpret_cast<LPARAM>("Alarm input of the east gate"));
    const SIZE titled = shownSize();
    // The margins ask for clearly more than a pixel or two: the title has to add a line's height,
    // and the long title has to widen a tip that held just "Door".
    EXPECT_GT(titled.cy, plain.cy + 8);
    EXPECT_GT(titled.cx, plain.cx + 60);
    DestroyWindow(tip);
}

TEST_F(ControlsTest, TooltipShowsForASubclassedToolAndHides) {
    // Where the owner puts the tip in TTN_SHOW (answering TRUE), if anywhere.
    POINT placed{-1, -1};
    HWND button = Child(WC_BUTTON, "Record", BS_PUSHBUTTON, 20, 20, 100, 30, 80);
    HWND tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                              0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    std::vector<UINT> codes;
    g_answer = [&](HWND, UINT message, WPARAM, LPARAM lParam, bool* handled) -> LRESULT {
        // lParam points to an NMHDR only for WM_NOTIFY, so the message is tested before the cast.
        // Notifications from other controls are left out of codes.
        if (message != WM_NOTIFY || reinterpret_cast<NMHDR*>(lParam)->hwndFrom != tip) {
            return 0;
        }
        auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
        codes.push_back(info->hdr.code);
        if (info->hdr.code == TTN_GETDISPINFO) {
            std::strcpy(info->szText, "Start recording");
            *handled = true;
        }
        // A negative placed.x means the owner leaves the place to the tip. That holds for the
        // first showing; the last part of the test sets a real point.
        if (info->hdr.code == TTN_SHOW && placed.x >= 0) {
            // The tip has its size by now, so just the position is changed. Returning TRUE tells
            // the tip not to move itself to its default place afterwards.
            SetWindowPos(tip, nullptr, placed.x, placed.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            *handled = true;
            return TRUE;
        }
        return 0;
    };
    TTTOOLINFO ti{};
    ti.cbSize = sizeof ti;
    // With TTF_IDISHWND uId is the button's handle, and with TTF_SUBCLASS the tip watches the
    // button's mouse messages itself, so nothing has to relay them.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = parent;
    ti.uId = reinterpret_cast<UINT_PTR>(button);
    // The callback value makes the tip ask for its text through TTN_GETDISPINFO, which the handler
    // above answers.
    ti.lpszText = LPSTR_TEXTCALLBACK;
    ASSERT_TRUE(SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
    // A delay of 1 ms keeps the wait for the tip short.
    SendMessage(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 1);
    POINT p{50, 10};
    ClientToScreen(button, &p);
    gui::InjectMouseMove(p.x, p.y);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tip) != FALSE; }));
    // The text is asked for once and before TTN_SHOW, since the tip's size depends on it.
    EXPECT_EQ(codes, (std::vector<UINT>{TTN_GETDISPINFO, TTN_SHOW}));
    RECT r;
    GetWindowRect(tip, &r);
    EXPECT_GE(r.top, p.y); // below the cursor
    EXPECT_TRUE(SendMessage(tip, TTM_GETCURRENTTOOL, 0, 0));
    // A press hides it; TTM_POP and deactivation keep it hidden.
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    EXPECT_FALSE(IsWindowVisible(tip));
    SendMessage(tip, TTM_ACTIVATE, FALSE, 0);
    // Leaving the button and coming back starts a new hover, which would show the tip if it were
    // still active.
    gui::InjectMouseMove(p.x + 200, p.y + 200);
    gui::InjectMouseMove(p.x, p.y);
    Pump();
    // 20 ms is well beyond the 1 ms delay. The pump before it delivers the moves, and the one
    // after it would run a timer that had come due.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Pump();
    EXPECT_FALSE(IsWindowVisible(tip));
    // An owner that places the tip on TTN_SHOW keeps that place.
    SendMessage(tip, TTM_ACTIVATE, TRUE, 0);
    placed = POINT{7, 9};
    gui::InjectMouseMove(p.x + 200, p.y + 200);
    gui::InjectMouseMove(p.x, p.y);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tip) != FALSE; }));
    GetWindowRect(tip, &r);
    // Exactly the point set in TTN_SHOW: screen coordinates, with no offset from the cursor.
    EXPECT_EQ(r.left, 7);
    EXPECT_EQ(r.top, 9);
    DestroyWindow(tip);
}

TEST_F(ControlsTest, TrackbarCustomDrawPartsAndScrollCodes) {
    std::vector<std::string> events;
    // Scroll codes and drawn parts go into one list, in the order they arrive. Each check clears
    // the list first and looks at what its own action added.
    g_answer = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) -> LRESULT {
        if (message == WM_HSCROLL) {
            events.push_back("scroll " + std::to_string(LOWORD(wParam)));
            *handled = true;
            return 0;
        }
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == NM_CUSTOMDRAW) {
            auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(lParam);
            *handled = true;
            // Parts are announced one by one only if the answer to the first stage asks for it.
            if (cd->dwDrawStage == CDDS_PREPAINT) {
                return CDRF_NOTIFYITEMDRAW;
            }
            if (cd->dwDrawStage == CDDS_ITEMPREPAINT) {
                events.push_back("part " + std::to_string(cd->dwItemSpec));
                if (cd->dwItemSpec == TBCD_THUMB) {
                    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
                    FillRect(cd->hdc, &cd->rc, red);
                    DeleteObject(red);
                    // Keeps the control from drawing its own thumb over the red one. The other
                    // parts fall through to 0, the default drawing.
                    return CDRF_SKIPDEFAULT;
                }
            }
        }
        return 0;
    };
    HWND bar = Child(TRACKBAR_CLASS, "", TBS_AUTOTICKS, 10, 10, 220, 36, 81);
    SendMessage(bar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    SendMessage(bar, TBM_SETPOS, TRUE, 5);
    // Setting the range and position may already have caused events. After the clear, UpdateWindow
    // paints at once, so the list holds the parts of that painting in their order: ticks, channel,
    // thumb.
    events.clear();
    UpdateWindow(bar);
    EXPECT_EQ(events, (std::vector<std::string>{"part " + std::to_string(TBCD_TICS),
                                                "part " + std::to_string(TBCD_CHANNEL),
                                                "part " + std::to_string(TBCD_THUMB)}));
    RECT thumb{};
    SendMessage(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    EXPECT_EQ(Pixel(bar, (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2), RGB(255, 0, 0));
    // Keys and a drag of the thumb.
    SetFocus(bar);
    events.clear();
    Key(VK_RIGHT);
    EXPECT_EQ(SendMessage(bar, TBM_GETPOS, 0, 0), 6);
    // The key also repaints the bar, which adds "part" entries, so the scroll codes are picked out
    // before comparing.
    std::vector<std::string> scrolls;
    for (const auto& e : events) {
        if (e.rfind("scroll", 0) == 0) {
            scrolls.push_back(e);
        }
    }
    EXPECT_EQ(scrolls, (std::vector<std::string>{"scroll " + std::to_string(TB_LINEDOWN),
                                                 "scroll " + std::to_string(TB_ENDTRACK)}));
    // The thumb has moved from 5 to 6 since its rectangle was last read, and the drag must start
    // on it.
    SendMessage(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    RECT channel{};
    SendMessage(bar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    POINT from{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    // Two pixels inside the channel's right end, which takes the thumb to the top of the range,
    // 10.
    POINT to{channel.right - 2, from.y};
    ClientToScreen(bar, &from);
    ClientToScreen(bar, &to);
    events.clear();
    gui::InjectMouseMove(from.x, from.y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseMove(to.x, to.y);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    EXPECT_EQ(SendMessage(bar, TBM_GETPOS, 0, 0), 10);
    scrolls.clear();
    for (const auto& e : events) {
        if (e.rfind("scroll", 0) == 0) {
            scrolls.push_back(e);
        }
    }
    // One mouse move between press and release gives one TB_THUMBTRACK. The release then reports
    // the final position and the end of the tracking.
    EXPECT_EQ(scrolls, (std::vector<std::string>{"scroll " + std::to_string(TB_THUMBTRACK),
                                                 "scroll " + std::to_string(TB_THUMBPOSITION),
                                                 "scroll " + std::to_string(TB_ENDTRACK)}));
}

TEST_F(ControlsTest, UpDownStepsItsBuddyAndWraps) {
    // The edit has to be created before the spin: UDS_AUTOBUDDY takes the window before it in the
    // z-order as buddy.
    HWND edit = Child(WC_EDIT, "", ES_NUMBER | WS_BORDER, 10, 10, 80, 22, 82);
    HWND spin = Child(UPDOWN_CLASS, "", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_WRAP, 0, 0, 16,
                      22, 83);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(spin, UDM_GETBUDDY, 0, 0)), edit);
    RECT e;
    RECT s;
    GetWindowRect(edit, &e);
    GetWindowRect(spin, &s);
    // The buddy shrinks to make room and the two overlap by 2 pixels. The edit was made to end at
    // 10 + 80 = 90, so a spin ending there leaves the edit ending at 76, and 76 + 16 - 2 = 90.
    EXPECT_EQ(s.right, e.right + 16 - 2); // the spin took the right end of the old buddy
    SendMessage(spin, UDM_SETRANGE32, 0, 3);
    SendMessage(spin, UDM_SETPOS32, 0, 2);
    EXPECT_EQ(Text(edit), "2");
    std::vector<int> deltas;
    // UDN_DELTAPOS is sent before the position changes, and an answer of 0 lets the change go
    // ahead.
    g_answer = [&](HWND, UINT message, WPARAM, LPARAM lParam, bool*) -> LRESULT {
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == UDN_DELTAPOS) {
            deltas.push_back(reinterpret_cast<NMUPDOWN*>(lParam)->iDelta);
        }
        return 0;
    };
    // The spin is about 22 pixels high: y = 3 falls on its upper arrow and y = 18 on its lower
    // one.
    Click(spin, 8, 3);  // up
    Click(spin, 8, 3);  // up past the top wraps to the bottom
    Click(spin, 8, 18); // down
    // The delta is the step asked for, not the distance moved, so the step that wraps from 3 to 0
    // still reports 1.
    EXPECT_EQ(deltas, (std::vector<int>{1, 1, -1}));
    EXPECT_EQ(Text(edit), "3"); // 2 -> 3 -> 0 -> wraps down to 3
    // The position follows what was typed into the buddy.
    SetWindowText(edit, "1");
    // The low word is the position, read from the buddy's new text. The high word is an error flag
    // and 0 when that text is a valid number.
    EXPECT_EQ(LOWORD(SendMessage(spin, UDM_GETPOS, 0, 0)), 1);
    EXPECT_EQ(HIWORD(SendMessage(spin, UDM_GETPOS, 0, 0)), 0);
}

TEST_F(ControlsTest, IpAddressFieldsAdvanceClampAndNotify) {
    HWND ip = Child(WC_IPADDRESS, "", 0, 10, 10, 160, 22, 84, WS_EX_CLIENTEDGE);
    std::vector<std::pair<int, int>> changed;
    g_answer = [&](HWND, UINT message, WPARAM, LPARAM lParam, bool*) -> LRESULT {
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == IPN_FIELDCHANGED) {
            auto* nm = reinterpret_cast<NMIPADDRESS*>(lParam);
            changed.emplace_back(nm->iField, nm->iValue);
        }
        return 0;
    };
    SetFocus(ip);
    for (const char ch : std::string("192.168.1.300")) {
        gui::InjectText(std::string(1, ch).c_str()); // typed one by one: each goes to the field focused then
        Pump();
    }
    DWORD address = 0;
    // The return value counts the fields that are not blank, here all four.
    EXPECT_EQ(SendMessage(ip, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)), 4);
    EXPECT_EQ(address, DWORD(MAKEIPADDRESS(192, 168, 1, 255))); // 300 is out of range
    // There is no entry for the fourth field: its value is already in the address, but the typing
    // has not left it.
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{0, 192}, {1, 168}, {2, 1}}));
    // Backspace at the start of a field goes back to the previous one.
    Key(VK_BACK);
    Key(VK_BACK);
    Key(VK_BACK);
    Key(VK_BACK);
    Key(VK_BACK);
    Pump();
    SendMessage(ip, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    // One field is blank now, so the count drops from 4 to 3.
    EXPECT_EQ(SendMessage(ip, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)), 3);
    SendMessage(ip, IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 0, 0, 7));
    EXPECT_FALSE(SendMessage(ip, IPM_ISBLANK, 0, 0));
    SendMessage(ip, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    EXPECT_EQ(FOURTH_IPADDRESS(address), 7u);
    // A field subclassed to refuse pasting still edits.
    HWND field = GetWindow(ip, GW_CHILD);
    // The replacement procedure is a lambda turned into a plain function pointer, which cannot
    // capture. It finds the field's own procedure through this static.
    static WNDPROC original = nullptr;
    original = reinterpret_cast<WNDPROC>(SetWindowLongPtr(
        field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            // WM_PASTE is swallowed, and everything else goes on to the field's own procedure.
            // Without that call the "5" below would not be entered.
            return m == WM_PASTE ? 0 : CallWindowProc(original, h, m, w, l);
        })));
    SendMessage(ip, IPM_CLEARADDRESS, 0, 0);
    SendMessage(field, WM_CHAR, '5', 1);
    SendMessage(field, WM_PASTE, 0, 0);
    // The paste adds nothing, whatever the clipboard holds, since the message does not get past
    // the replacement.
    EXPECT_EQ(Text(field), "5");
}

// An address typed over one that is shown: each field's value is replaced, and the "." typed after
// a third digit (which already moved on) is not a second step. A click into a field selects it.
TEST_F(ControlsTest, IpAddressTypedOverAShownAddress) {
    HWND ip = Child(WC_IPADDRESS, "", 0, 10, 10, 160, 22, 86, WS_EX_CLIENTEDGE);
    const std::pair<const char*, DWORD> cases[] = {
        {"127.0.41.9", MAKEIPADDRESS(127, 0, 41, 9)},
        {"10.200.1.2", MAKEIPADDRESS(10, 200, 1, 2)},
        {"192.168.100.254", MAKEIPADDRESS(192, 168, 100, 254)},
    };
    for (const auto& [typed, expected] : cases) {
        SendMessage(ip, IPM_SETADDRESS, 0, MAKEIPADDRESS(0, 0, 0, 0));
        // Focus leaves the control between cases, so the click below enters the field anew and
        // selects its "0". If it did not, the typed digits would be added to the "0" instead of
        // replacing it.
        SetFocus(GetParent(ip));
        Pump();
        // The click lands in the first field, to the right of its "0".
        HWND first = GetWindow(ip, GW_CHILD);
        RECT field;
        GetClientRect(first, &field);
        // Mouse input rather than SetFocus, since selecting on a click is part of what is tested.
        Click(first, int(field.right) - 3, int(field.bottom) / 2);
        for (const char ch : std::string(typed)) {
            gui::InjectText(std::string(1, ch).c_str());
            Pump();
        }
        DWORD address = 0;
        EXPECT_EQ(SendMessage(ip, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)), 4) << typed;
        EXPECT_EQ(address, expected) << typed;
    }
}

// Keys typed while the program is busy (the display's thread hands them on while this one does not
// take them) reach the field that has the focus when each is taken: the third digit moves on to the
// next field, and so do the keys typed after it.
TEST_F(ControlsTest, KeysTypedAheadFollowTheFocusAcrossIpAddressFields) {
    HWND ip = Child(WC_IPADDRESS, "", 0, 10, 10, 160, 22, 85, WS_EX_CLIENTEDGE);
    SetFocus(ip);
    Pump();
    // The thread is joined before the next Pump, so the whole address has been injected by the
    // time this thread takes its messages again. This is what makes the keys typed ahead.
    std::thread([] {
        // The virtual key codes of the digits equal their characters, so a cast is enough; the dot
        // needs its own key code.
        for (const char ch : std::string("127.0.0.1"))
            Key(ch == '.' ? VK_OEM_PERIOD : UINT(ch));
        // Text is injected after the keys and must arrive after them too: it joins the "1" of the
        // last field to make 12.
        gui::InjectText("2");
    }).join();
    Pump();
    DWORD address = 0;
    EXPECT_EQ(SendMessage(ip, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)), 4);
    EXPECT_EQ(address, DWORD(MAKEIPADDRESS(127, 0, 0, 12)));
}

TEST_F(ControlsTest, ScrollBarControlAndWindowScrollBars) {
    HWND bar = Child(WC_SCROLLBAR, "", SBS_VERT, 10, 10, 16, 150, 85);
    // The fields in order are size, mask, minimum 0, maximum 99, page 10, position 95 and the
    // track position.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 95, 0};
    SetScrollInfo(bar, SB_CTL, &si, TRUE);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 90); // clamped to max - page + 1
    std::vector<std::string> codes;
    g_answer = [&](HWND, UINT message, WPARAM wParam, LPARAM, bool* handled) -> LRESULT {
        if (message == WM_VSCROLL) {
            codes.push_back(std::to_string(LOWORD(wParam)));
            *handled = true;
        }
        return 0;
    };
    Click(bar, 8, 5); // the up arrow
    // One click on an arrow gives two messages, the step and then the end of scrolling.
    EXPECT_EQ(codes, (std::vector<std::string>{std::to_string(SB_LINEUP), std::to_string(SB_ENDSCROLL)}));
    // Window scroll bars appear when the range exceeds the page and report their geometry.
    HWND pane = Child("ControlsTestParent", "", WS_BORDER, 200, 10, 150, 120, 86);
    RECT before;
    GetClientRect(pane, &before);
    // A range of 0 to 199 with a page of 50 does not fit at once, so setting it makes the bar
    // appear although the pane was created without WS_VSCROLL.
    SCROLLINFO v{sizeof v, SIF_RANGE | SIF_PAGE, 0, 199, 50, 0, 0};
    SetScrollInfo(pane, SB_VERT, &v, TRUE);
    EXPECT_TRUE(GetWindowLongPtr(pane, GWL_STYLE) & WS_VSCROLL);
    RECT after;
    GetClientRect(pane, &after);
    // The bar takes its width from the client area, so code that lays out the pane must read the
    // client rectangle again.
    EXPECT_EQ(after.right, before.right - GetSystemMetrics(SM_CXVSCROLL));
    SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetScrollBarInfo(pane, OBJID_VSCROLL, &info));
    // The bar runs the full height of the client area, whose top is 0, so its height equals
    // after.bottom.
    EXPECT_EQ(info.rcScrollBar.bottom - info.rcScrollBar.top, after.bottom);
    EXPECT_GT(info.xyThumbBottom, info.xyThumbTop);
    // Hiding the bar gives the width back to the client area but keeps its range and page, which
    // are read again below.
    ShowScrollBar(pane, SB_VERT, FALSE);
    GetClientRect(pane, &after);
    EXPECT_EQ(after.right, before.right);
    SCROLLINFO got{sizeof got, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    GetScrollInfo(pane, SB_VERT, &got);
    EXPECT_EQ(got.nMax, 199);
    EXPECT_EQ(got.nPage, 50u);
}

} // namespace

namespace {

TEST_F(ControlsTest, DateTimePickerFieldsKeysAndNotifications) {
    HWND dt = Child(DATETIMEPICK_CLASS, "", DTS_SHORTDATEFORMAT, 10, 10, 140, 22, 87, WS_EX_CLIENTEDGE);
    // The fields are year, month, day of week, day and then the time, so this is 31 January 2024,
    // 10:20:30. The day of week is left at 0.
    SYSTEMTIME st{2024, 1, 0, 31, 10, 20, 30, 0};
    ASSERT_TRUE(DateTime_SetSystemtime(dt, GDT_VALID, &st));
    EXPECT_TRUE(log.empty()); // set by the program: no notification
    EXPECT_EQ(Text(dt), "2024-01-31");
    std::vector<std::string> seen;
    // Each change is recorded as its date and flag. The flag 0 is GDT_VALID: the picker holds a
    // date.
    g_answer = [&](HWND, UINT message, WPARAM, LPARAM lParam, bool*) -> LRESULT {
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == DTN_DATETIMECHANGE) {
            const auto* nm = reinterpret_cast<NMDATETIMECHANGE*>(lParam);
            char text[32];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %d", nm->st.wYear, nm->st.wMonth, nm->st.wDay,
                          int(nm->dwFlags));
            seen.push_back(text);
        }
        return 0;
    };
    SetFocus(dt);
    // The year is the first field and has the focus at the start, so Up turns 2024 into 2025. That
    // is not a leap year, which is why February has 28 days.
    Key(VK_UP);    // the year
    Key(VK_RIGHT); // to the month
    Key(VK_UP);    // February: the 31st becomes the 28th
    // A digit takes effect at once: "1" makes the month January, and "2" then extends it to 12.
    // The day stays 28 and does not return to 31.
    gui::InjectText("1");
    Pump();
    gui::InjectText("2"); // typed month 12, then the day takes the next digits
    Pump();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"2025-01-31 0", "2025-02-28 0", "2025-01-28 0", "2025-12-28 0"}));
    SYSTEMTIME got{};
    EXPECT_EQ(DateTime_GetSystemtime(dt, &got), DWORD(GDT_VALID));
    EXPECT_EQ(got.wMonth, 12);
    EXPECT_EQ(got.wDayOfWeek, 0); // 2025-12-28 is a Sunday
    // A time format.
    SendMessage(dt, DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>("HH':'mm"));
    // The time given at the start has survived the changes of the date, so the new format shows
    // 10:20.
    EXPECT_EQ(Text(dt), "10:20");
}

} // namespace

namespace {

TEST_F(ControlsTest, WindowScrollBarPressesSendScrollCodes) {
    // The pane has the window class of the test's parent, so WM_VSCROLL from its own bar reaches
    // g_answer with the pane's handle.
    HWND pane = Child("ControlsTestParent", "", WS_BORDER, 10, 10, 150, 120, 90);
    SCROLLINFO v{sizeof v, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 20, 40, 0};
    SetScrollInfo(pane, SB_VERT, &v, TRUE);
    std::vector<int> codes;
    // The codes are recorded but the position is not changed. The bar therefore stays at 40, and
    // the thumb geometry read below holds for all the presses and the drag.
    g_answer = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM, bool* handled) -> LRESULT {
        if (hwnd == pane && message == WM_VSCROLL) {
            codes.push_back(LOWORD(wParam));
            *handled = true;
        }
        return 0;
    };
    SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetScrollBarInfo(pane, OBJID_VSCROLL, &info));
    // The bar's rectangle is in screen coordinates, as injected mouse moves are, so nothing has to
    // be converted. The thumb's edges count from the top of the bar, so that top is added to them.
    const int x = (info.rcScrollBar.left + info.rcScrollBar.right) / 2;
    auto press = [&](int y) {
        gui::InjectMouseMove(x, y);
        gui::InjectMouseButton(gui::MouseButton::Left, true);
        gui::InjectMouseButton(gui::MouseButton::Left, false);
        Pump();
    };
    press(info.rcScrollBar.bottom - 3);                   // the down arrow
    press(info.rcScrollBar.top + info.xyThumbBottom + 3); // below the thumb
    EXPECT_EQ(codes, (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEDOWN, SB_ENDSCROLL}));
    // Dragging the thumb tracks and ends with the position.
    codes.clear();
    const int thumbY = info.rcScrollBar.top + (info.xyThumbTop + info.xyThumbBottom) / 2;
    gui::InjectMouseMove(x, thumbY);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseMove(x, thumbY + 20);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    // How many tracking codes a drag sends is left open: the first and the last two are checked.
    // The count must be asserted first, since the index below goes back two.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.front(), SB_THUMBTRACK);
    EXPECT_EQ(codes[codes.size() - 2], SB_THUMBPOSITION);
    EXPECT_EQ(codes.back(), SB_ENDSCROLL);
}

} // namespace

namespace {

TEST_F(ControlsTest, StatusBarPartsTextAndOwnerDraw) {
    // Position and size are given as 0: a status bar places itself along the bottom of its parent,
    // over the full width.
    HWND bar = Child(STATUSCLASSNAME, "", SBARS_SIZEGRIP, 0, 0, 0, 0, 91);
    RECT client;
    GetClientRect(parent, &client);
    RECT r;
    GetWindowRect(bar, &r);
    // A RECT is two points, hence the 2. From a null window the mapping goes from screen
    // coordinates to the parent's client area.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.bottom, client.bottom);
    EXPECT_EQ(r.right - r.left, client.right);
    // These are right edges, not widths: the parts are 0 to 100, 100 to 200, and from there to the
    // end of the bar, which is what -1 stands for.
    const int rights[] = {100, 200, -1};
    ASSERT_TRUE(SendMessage(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(rights)));
    SendMessage(bar, SB_SETTEXT, 1, reinterpret_cast<LPARAM>("Recording"));
    char text[32] = {};
    // The low word is the length of the text, 9 for "Recording"; the high word holds the drawing
    // type.
    EXPECT_EQ(LOWORD(SendMessage(bar, SB_GETTEXT, 1, reinterpret_cast<LPARAM>(text))), 9);
    EXPECT_STREQ(text, "Recording");
    RECT part{};
    SendMessage(bar, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&part));
    EXPECT_EQ(part.right, client.right);
    std::vector<ULONG_PTR> drawn;
    g_answer = [&](HWND, UINT message, WPARAM, LPARAM lParam, bool* handled) -> LRESULT {
        if (message == WM_DRAWITEM) {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            drawn.push_back(dis->itemData);
            EXPECT_EQ(dis->itemID, 2u);
            *handled = true;
            return TRUE;
        }
        return 0;
    };
    // The part index and the drawing flag share wParam. For an owner-drawn part lParam is not a
    // text but a value of the program's own, which comes back as itemData in WM_DRAWITEM.
    SendMessage(bar, SB_SETTEXT, 2 | SBT_OWNERDRAW, 1234);
    UpdateWindow(bar);
    // UpdateWindow paints at once, and the part is drawn a single time with its value.
    EXPECT_EQ(drawn, std::vector<ULONG_PTR>{1234});
    // The parent grows; the bar follows when it hears of it.
    MoveWindow(parent, 40, 40, 500, 360, TRUE);
    // The sizes in the message are 0: the bar takes its new place from the parent's client area,
    // not from lParam.
    SendMessage(bar, WM_SIZE, 0, 0);
    GetClientRect(parent, &client);
    GetWindowRect(bar, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.bottom, client.bottom);
    EXPECT_EQ(r.right, client.right);
}

} // namespace

namespace {

TEST_F(ControlsTest, ToolbarButtonsCommandsChecksAndTooltips) {
    HWND tb = Child(TOOLBARCLASSNAME, "", TBSTYLE_FLAT | TBSTYLE_TOOLTIPS, 0, 0, 0, 0, 93);
    RECT r;
    GetWindowRect(tb, &r);
    RECT client;
    GetClientRect(parent, &client);
    EXPECT_EQ(r.right - r.left, client.right); // along the top of the parent
    // The first four values are the image, the command id, the state and the style. For the
    // separator the first value is its width, 8. Button 204 has no TBSTATE_ENABLED and starts
    // disabled.
    TBBUTTON buttons[] = {
        {0, 201, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
        {8, 0, 0, TBSTYLE_SEP, {}, 0, 0},
        {1, 202, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {}, 0, 0},
        {2, 203, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {}, 0, 0},
        {3, 204, 0, TBSTYLE_BUTTON, {}, 0, 0},
    };
    // The toolbar has to know the size of TBBUTTON before buttons are added, because that size
    // tells it which version of the structure the caller uses.
    SendMessage(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    ASSERT_TRUE(SendMessage(tb, TB_ADDBUTTONS, 5, reinterpret_cast<LPARAM>(buttons)));
    // The separator takes an index too: 201 is 0, the separator 1, 202 is 2 and 203 is 3.
    EXPECT_EQ(SendMessage(tb, TB_COMMANDTOINDEX, 203, 0), 3);
    // Finds the button's rectangle by its command id and clicks the middle, so the test does not
    // depend on button widths.
    auto clickButton = [&](int command) {
        RECT b{};
        SendMessage(tb, TB_GETRECT, WPARAM(command), reinterpret_cast<LPARAM>(&b));
        Click(tb, (b.left + b.right) / 2, (b.top + b.bottom) / 2);
    };
    clickButton(201);
    clickButton(202);
    clickButton(203);
    clickButton(204); // disabled: nothing
    EXPECT_EQ(log, (std::vector<std::string>{CommandName(201, BN_CLICKED), CommandName(202, BN_CLICKED),
                                             CommandName(203, BN_CLICKED)}));
    // 202 and 203 are neighbours in one check group, so pressing 203 releases 202.
    EXPECT_FALSE(SendMessage(tb, TB_ISBUTTONCHECKED, 202, 0));
    EXPECT_TRUE(SendMessage(tb, TB_ISBUTTONCHECKED, 203, 0));
    SendMessage(tb, TB_ENABLEBUTTON, 204, MAKELONG(TRUE, 0));
    clickButton(204);
    EXPECT_EQ(log.back(), CommandName(204, BN_CLICKED));
    // Tooltip texts come from the parent, asked by command id.
    HWND tip = reinterpret_cast<HWND>(SendMessage(tb, TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tip, nullptr);
    UINT_PTR asked = 0;
    g_answer = [&](HWND, UINT message, WPARAM, LPARAM lParam, bool* handled) -> LRESULT {
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TTN_GETDISPINFO) {
            auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
            // For a toolbar's tip idFrom is the command id of the button, which lets the parent
            // choose the text.
            asked = info->hdr.idFrom;
            std::strcpy(info->szText, "Snapshot");
            *handled = true;
        }
        return 0;
    };
    char text[32] = {};
    TTTOOLINFO ti{};
    ti.cbSize = sizeof ti;
    // The toolbar's handle and the command id together name the tool. The tip copies the text into
    // the buffer lpszText points to, whose size goes along in wParam.
    ti.hwnd = tb;
    ti.uId = 203;
    ti.lpszText = text;
    SendMessage(tip, TTM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(asked, 203u);
    EXPECT_STREQ(text, "Snapshot");
}

} // namespace

namespace {

TEST_F(ControlsTest, DateTimePickerDropsAMonthToChooseFrom) {
    HWND dt = Child(DATETIMEPICK_CLASS, "", DTS_SHORTDATEFORMAT, 10, 10, 140, 22, 88);
    SYSTEMTIME st{2024, 5, 0, 10, 8, 0, 0, 0};
    DateTime_SetSystemtime(dt, GDT_VALID, &st);
    std::vector<std::string> codes;
    g_answer = [&](HWND, UINT message, WPARAM, LPARAM lParam, bool*) -> LRESULT {
        if (message == WM_NOTIFY) {
            const UINT code = reinterpret_cast<NMHDR*>(lParam)->code;
            codes.push_back(code == DTN_DROPDOWN         ? "drop"
                            : code == DTN_CLOSEUP        ? "close"
                            : code == DTN_DATETIMECHANGE ? "change"
                                                         : "other");
        }
        return 0;
    };
    // The button sits at the right end: the picker is 140 wide and 22 high, so this is 5 pixels
    // from the right edge and half way down.
    Click(dt, 140 - 5, 11); // the drop button
    RECT box;
    GetWindowRect(dt, &box);
    // The month drops below the picker, so it is looked up by a point just under the lower left
    // corner. Getting the parent there would mean that nothing opened.
    HWND month = WindowFromPoint(POINT{box.left + 5, box.bottom + 5});
    ASSERT_NE(month, nullptr);
    ASSERT_NE(month, parent);
    // 1 May 2024 is a Wednesday: the 15th sits in the fourth column of the third week.
    POINT day15{3 * 24 + 12, 22 + 18 + 2 * 18 + 9};
    Click(month, day15.x, day15.y);
    Pump();
    SYSTEMTIME got{};
    DateTime_GetSystemtime(dt, &got);
    EXPECT_EQ(got.wDay, 15);
    EXPECT_EQ(got.wMonth, 5);
    // Choosing a day closes the month and destroys its window, so its handle must not be used any
    // more.
    EXPECT_FALSE(IsWindow(month));
    // The month closes before the change is reported, and the choice is reported once.
    EXPECT_EQ(codes, (std::vector<std::string>{"other", "drop", "close", "change"})); // "other": NM_SETFOCUS
}

} // namespace
