// Gallery pages of the schedule grid, the skinned scrolling controls, the usage and side panels, written as
// <folder>/NN-toolkit-<family>-<language>.png. The Latin pages switch to the English language
// library, as the program does.
#include "toolkit_pages.h"

#include "res/app_resources.h"
#include "ui/pullwnd.h"
#include "ui/schedtable.h"
#include "ui/skincombo.h"
#include "ui/skinscroll.h"
#include "ui/sliderex.h"
#include "ui/toolkit.h"
#include "ui/usagemeter.h"

#include "platform/gui/resource.h"

#include <cstdio>

namespace {

// The casts to BYTE drop higher bits, so hours and minutes must be in range already. Ends name the
// last minute covered: a full day is 0:00 to 23:59.
SCHEDULE_SEGMENT Seg(int sh, int sm, int eh, int em, int type) {
    return SCHEDULE_SEGMENT{BYTE(sh), BYTE(sm), BYTE(eh), BYTE(em), type};
}

// A schedule grid as its owner shows it: recording periods of both types with one selected, or the
// arming periods of an alarm linkage.
bool SnapSchedule(const char* path, bool arming) {
    // Declared first, so it is made before any window asks for a resource and destroyed after the
    // controls below.
    CLanguage language;
    // Allocated with new and not deleted here: an MFC frame window deletes itself once
    // DestroyWindow has run.
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, arming ? Text("Arming time", "布防时间") : Text("Record schedule", "录像计划"),
                 WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 640, 420));
    CStatic plain;
    plain.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_BLACKFRAME, CRect(12, 12, 606, 356), main, 1001);
    CScheduleTableCtrl grid;
    // A window handle can belong to one CWnd at a time, so the static control gives its handle up
    // before the grid subclasses it. The frame then owns the window as its child.
    grid.SubclassWindow(plain.Detach());
    grid.SetBkColor(RGB(192, 192, 192));
    // Seven days of eight slots each, indexed day * 8 + slot; slots left at zero hold no period.
    // Day 3, slot 1 is entry 25.
    SCHEDULE_SEGMENT block[7 * 8] = {};
    if (arming) {
        grid.SetPaintMode(1);
        // Days 1 to 5 are armed from 0:00 to 7:59 and from 18:00 to 23:59; days 0 and 6, set after
        // the loop, the whole day.
        for (int d = 1; d <= 5; ++d) {
            block[d * 8] = Seg(0, 0, 7, 59, 3);
            block[d * 8 + 1] = Seg(18, 0, 23, 59, 3);
        }
        block[0] = Seg(0, 0, 23, 59, 3);
        block[6 * 8] = Seg(0, 0, 23, 59, 3);
    } else {
        // Slot 0 of each day gets the same type 1 period, so the extra periods below start at slot
        // 1.
        for (int d = 0; d < 7; ++d)
            block[d * 8] = Seg(0, 0, 7, 59, 1);
        block[1 * 8 + 1] = Seg(8, 30, 12, 29, 2);
        block[1 * 8 + 2] = Seg(13, 0, 17, 59, 1);
        block[3 * 8 + 1] = Seg(9, 0, 23, 59, 2);
        block[5 * 8 + 1] = Seg(20, 0, 21, 59, 1);
    }
    grid.SetSchedule(block);
    // The numbers match day 3, slot 1 above, the type 2 period from 9:00 to 23:59.
    if (!arming)
        grid.SelectSegment(3, 1);
    // Lets the windows paint; a picture taken before this could show them blank.
    Pump();
    // The result is kept in a variable because the picture needs the frame still on screen, while
    // the frame must be gone before returning.
    const bool saved = gui::SaveDesktopPng(path);
    main->DestroyWindow();
    return saved;
}

// Skinned scrolling: a wrapped list, bars of their own (one hovered), a combo box dropped down with
// its skinned list, and owner-drawn sliders.
bool SnapScrolling(const char* path) {
    CLanguage language;
    // Loaded after the language object has chosen the resource module. The list, both bars and the
    // combo box share this one bitmap.
    HBITMAP skin = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SCROLL_SKIN));
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, Text("Skinned scroll bars", "皮肤滚动条"), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                 CRect(0, 0, 640, 440));
    CFont* font = CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
    CListBox list;
    list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT,
                CRect(12, 12, 232, 212), main, 1001);
    list.SetFont(font);
    for (int i = 1; i <= 40; ++i) {
        char text[64];
        // The translated text is itself the format, so both languages must keep exactly one
        // integer field. For i = 7 the Latin row reads "Camera 07 - front gate".
        std::snprintf(text, sizeof text, Text("Camera %02d - front gate", "摄像机 %02d - 前门"), i);
        list.AddString(text);
    }
    SkinWndScrol(&list, skin);
    // Rows count from 0, so "Camera 07" becomes the top row and the list is shown scrolled away
    // from its start.
    list.SetTopIndex(6);

    CSkinnedScrollBar horizontal, vertical;
    horizontal.Create(WS_CHILD | WS_VISIBLE, CRect(12, 230, 332, 240), main, 1002);
    horizontal.SetSkinBitmap(skin);
    vertical.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(260, 12, 270, 212), main, 1003);
    vertical.SetSkinBitmap(skin);
    // Range 0 to 99 with a page of 25: the furthest position is 99 - 25 + 1 = 75, so 40 lies a
    // little past the middle.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 25, 40};
    horizontal.SetScrollInfo(&si);
    // Only the position changes; range and page are reused from the horizontal bar.
    si.nPos = 10;
    vertical.SetScrollInfo(&si);

    CStatic label;
    label.Create(Text("Preset:", "预置点："), WS_CHILD | WS_VISIBLE, CRect(300, 14, 380, 32), main, 1004);
    label.SetFont(font);
    CSkinComboBox combo;
    // For a drop-down combo box the height given here includes the opened list, so 188 pixels
    // leave room for rows below the field.
    combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, CRect(380, 12, 600, 200), main, 1005);
    combo.SetFont(font);
    for (int i = 1; i <= 24; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, Text("Preset %d", "预置点 %d"), i);
        combo.AddString(text);
    }
    // Index 2 is "Preset 3", since the rows start at 1.
    combo.SetCurSel(2);
    combo.SetSkinBitmap(skin);

    // Owner-drawn sliders (tick styles set, never drawn) over the frame's own background.
    CStatic volumeLabel;
    volumeLabel.Create(Text("Volume", "音量"), WS_CHILD | WS_VISIBLE, CRect(12, 262, 92, 280), main, 1006);
    volumeLabel.SetFont(font);
    CSliderCtrl plainVolume, plainSpeed;
    plainVolume.Create(WS_CHILD | WS_VISIBLE | TBS_HORZ | TBS_AUTOTICKS, CRect(100, 262, 280, 280), main,
                       1007);
    plainSpeed.Create(WS_CHILD | WS_VISIBLE | TBS_HORZ | TBS_AUTOTICKS | TBS_BOTH, CRect(100, 292, 340, 316),
                      main, 1008);
    CSliderCtrlEx volume, speed;
    // Plain sliders are created first and their handles passed on, as with the schedule grid.
    volume.SubclassWindow(plainVolume.Detach());
    speed.SubclassWindow(plainSpeed.Detach());
    volume.SetRange(0, 100);
    volume.SetPos(70);
    // Position 2 in a range of 1 to 7 is one sixth of the way along: (2 - 1) / (7 - 1).
    speed.SetRange(1, 7);
    speed.SetPos(2);
    CStatic speedLabel;
    speedLabel.Create(Text("PTZ speed", "云台速度"), WS_CHILD | WS_VISIBLE, CRect(12, 294, 92, 312), main,
                      1009);
    speedLabel.SetFont(font);
    Pump();
    CPoint over(265, 100); // the vertical bar's thumb, hovered
    // The point is in the frame's client area, inside the bar's 260 to 270 by 12 to 212, but the
    // mouse is moved in screen coordinates.
    main->ClientToScreen(&over);
    gui::InjectMouseMove(over.x, over.y);
    combo.ShowDropDown(TRUE);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    combo.ShowDropDown(FALSE);
    Pump();
    // Takes the child controls down with the frame, and only then is the skin they were given
    // deleted.
    main->DestroyWindow();
    ::DeleteObject(skin);
    return saved;
}

// The usage panel as the information strip shows it, with a processor meter fed a busy sample.
class CBusyCpu : public CCpuUsageWnd {
protected:
    // Both counters are running totals, as a system clock's would be. The first call gives
    // 3,000,000 idle of 10,000,000, the second 6,000,000 of 20,000,000.
    BOOL ReadTimes(ULONGLONG* idle, ULONGLONG* now) override {
        *idle = m_idle += 3'000'000; // 70 % busy on one processor
        *now = m_now += 10'000'000;
        return TRUE;
    }
    // One processor, so the idle time is measured against a single processor's elapsed time and
    // the 70 % holds on whatever machine draws the page.
    int Processors() override { return 1; }

private:
    // Kept between calls, since the totals must grow from one reading to the next.
    ULONGLONG m_idle = 0, m_now = 0;
};

bool SnapUsage(const char* path) {
    CLanguage language;
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, Text("System information", "系统信息"), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                 CRect(0, 0, 360, 200));
    CStatic strip;
    strip.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 340, 150), main, 1001);
    CUsageShowDlg panel(&strip);
    panel.Create(CUsageShowDlg::IDD, &strip);
    panel.SetWindowPos(nullptr, 20, 20, 110, 46, SWP_NOZORDER | SWP_SHOWWINDOW);
    CBusyCpu busy;
    busy.Create(WS_CHILD | WS_VISIBLE, CRect(160, 23, 230, 40), &strip, 9);
    // Running totals show a load only as the difference of two readings: 3,000,000 idle in
    // 10,000,000 leaves 70 % busy.
    busy.Sample();
    busy.Sample();
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    main->DestroyWindow();
    return saved;
}

// The slide-out side panel with its PTZ drawer open.
bool SnapPullPanel(const char* path) {
    CLanguage language;
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, Text("Side panel", "侧边面板"), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                 CRect(0, 0, 260, 460));
    CPullWndCtrl panel;
    panel.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 230, 400), main, 1001);
    // Opens the drawer by sending the panel the message itself, with the drawer's pointer as its
    // parameter. SendMessage returns after it is handled, so the pump that follows paints the new
    // state.
    panel.SendMessage(WM_DRAWER_CLICKED, reinterpret_cast<WPARAM>(panel.Drawer(1)));
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    main->DestroyWindow();
    return saved;
}

} // namespace

int SnapToolkitSchedPages(const char* folder, int first) {
    // A static local is initialised once, so the resources are registered on the first call only;
    // the comma expression supplies the value true.
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    // A page entry holds a plain function pointer taking just a path, so captureless lambdas fix
    // the arming flag for the two schedule pages.
    return SnapPagesInBothLanguages(
        folder, first,
        {
            {"toolkit-schedule", [](const char* path) { return SnapSchedule(path, false); }},
            {"toolkit-arming", [](const char* path) { return SnapSchedule(path, true); }},
            {"toolkit-scrolling", SnapScrolling},
            {"toolkit-usage", SnapUsage},
            {"toolkit-side-panel", SnapPullPanel},
        });
}
