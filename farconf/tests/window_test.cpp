// The main configuration window against the station's configuration server, in one process: a
// script clicks through it while the message hook answers the questions.
#include "tests/support/script_wnd.h"
#include "farconf/kit/msgboxex.h"
#include "farconf/kit/paneltitle.h"
#include "farconf/kit/xpbutton.h"
#include "farconf/pages/campage.h"
#include "farconf/pages/farconfui.h"
#include "farconf/pages/syspage.h"
#include "station_fixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

using namespace farconf;

namespace {

// The questions and messages shown, and the answers given to the questions in turn.
std::vector<std::string> g_shown;
std::deque<int> g_answers;

int AnswerBox(LPCSTR text, UINT type) {
    g_shown.push_back(text);
    if (!(type & MB_OKCANCEL) || g_answers.empty())
        return IDOK;
    const int answer = g_answers.front();
    g_answers.pop_front();
    return answer;
}

struct Search {
    int id;
    HWND found;
};

BOOL CALLBACK FindVisible(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (GetDlgCtrlID(hwnd) == search->id && IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND g_main = nullptr;

BOOL CALLBACK FindMain(HWND hwnd, LPARAM) {
    if (IsWindowVisible(hwnd) && GetDlgItem(hwnd, 1186)) {
        g_main = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND Visible(int id) {
    Search search{id, nullptr};
    EnumChildWindows(g_main, FindVisible, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void Command(HWND control, int code) {
    SendMessage(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                reinterpret_cast<LPARAM>(control));
}

void Page(int index) {
    Command(GetDlgItem(g_main, 1186 + index), BN_CLICKED);
}

// Picks the entry of the log-days list (7, 15, 30, 60, 90, 120 days).
void PickLogDays(int entry) {
    HWND list = Visible(1018);
    SendMessage(list, CB_SETCURSEL, entry, 0);
    Command(list, CBN_SELCHANGE);
}

int ShownLogDaysEntry() {
    return static_cast<int>(SendMessage(Visible(1018), CB_GETCURSEL, 0, 0));
}

} // namespace

TEST(FarconfWindow, LeavingOrClosingAChangedPageAsksAndTheSessionEndsWiped) {
    StationFixture station;
    ASSERT_TRUE(station.Ready());
    const int port = station.Port();
    const CfgLoginInfo& login = station.Login();
    // The days the server keeps its log, read by a session of its own.
    auto storedLogDays = [&] {
        CFarconfApp reader;
        reader.BeginSession(login);
        CfgDeviceRecord device;
        return reader.OpenSession(port) && reader.GetDeviceCfg(&device) == 1 ? int(device.LogSaveDays) : -1;
    };
    const int before = storedLogDays();
    ASSERT_GT(before, 0);

    SetFarconfWindow(&RunFarconfWindow);
    SetFarconfPort(static_cast<DWORD>(port));
    SetFcMessageHook(&AnswerBox);
    g_shown.clear();
    g_answers = {IDCANCEL, IDOK, IDOK};
    int shownAfterCancel = -2;
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    script.script = {
        [] { EnumThreadWindows(GetCurrentThreadId(), FindMain, 0); },
        // The same page again fetches nothing and asks nothing.
        [] { Page(0); },
        // A change left for the users page: Cancel drops it, and coming back shows the server's value.
        [] { PickLogDays(4); },
        [] { Page(5); },
        [&] {
            Page(0);
            shownAfterCancel = ShownLogDaysEntry();
        },
        // Answered with OK: sent.
        [] { PickLogDays(4); },
        [] { Page(2); },
        // A change and then the close: asked as on a page switch, and sent.
        [] { Page(0); },
        [] { PickLogDays(0); },
        [] { PostMessage(g_main, WM_CLOSE, 0, 0); },
    };
    script.Start();
    ASSERT_TRUE(Farconf_Show(&login));
    script.DestroyWindow();
    SetFcMessageHook(nullptr);
    SetFarconfWindow(nullptr);

    ASSERT_NE(g_main, nullptr);
    EXPECT_EQ(g_shown.size(), 3u); // the three questions, nothing else
    EXPECT_TRUE(g_answers.empty());
    const int entries[] = {7, 15, 30, 60, 90, 120};
    EXPECT_EQ(entries[shownAfterCancel], before);
    EXPECT_EQ(storedLogDays(), 7);
    // The session's client and secrets are gone with the window.
    EXPECT_EQ(theFarconfApp.m_pPulickFun, nullptr);
    EXPECT_TRUE(theFarconfApp.m_password.empty());
    EXPECT_EQ(theFarconfApp.m_devCfg.LogSaveDays, 0);
}

TEST(FarconfKit, FaceShadesNamesAndFixedFields) {
    // The face runs from white to the shade of its state at the bottom row.
    EXPECT_EQ(CXPStyleButton::FaceColor(0, 20, FALSE, FALSE), RGB(255, 255, 255));
    EXPECT_EQ(CXPStyleButton::FaceColor(20, 20, FALSE, FALSE), RGB(234, 234, 243));
    EXPECT_EQ(CXPStyleButton::FaceColor(20, 20, TRUE, FALSE), RGB(240, 240, 243));
    EXPECT_EQ(CXPStyleButton::FaceColor(20, 20, FALSE, TRUE), RGB(234, 234, 240));
    EXPECT_EQ(CXPStyleButton::FaceColor(20, 20, TRUE, TRUE), RGB(240, 240, 234));

    struct {
        const char* typed;
        bool accepted;
        bool empty;
        const char* kept;
    } names[] = {{"  Gate  ", true, false, "Gate"}, {"   ", false, true, ""},
                 {"a/b", false, false, "a/b"},      {"50%", false, false, "50%"},
                 {"it's", false, false, "it's"},    {"門口 1", true, false, "門口 1"}};
    for (const auto& n : names) {
        CString name(n.typed);
        bool empty = false;
        EXPECT_EQ(CDlgForInputName::AcceptName(name, &empty), n.accepted) << n.typed;
        EXPECT_EQ(empty, n.empty) << n.typed;
        EXPECT_STREQ(name, n.kept);
    }

    // A server text that fills its field without a terminator is read to the field's end only; a
    // longer text is cut and terminated.
    CfgCamBase base;
    std::memset(base.CameraName, 'x', sizeof base.CameraName);
    base.IsLocal = 'y';
    EXPECT_EQ(FieldText(base.CameraName).GetLength(), 32);
    SetFieldText(base.CameraName, CString(std::string(40, 'z').c_str()));
    EXPECT_EQ(std::strlen(base.CameraName), 31u);
    SetFieldText(base.CameraName, "ab");
    EXPECT_EQ(std::memcmp(base.CameraName, "ab\0\0", 4), 0);
    EXPECT_EQ(base.IsLocal, 'y');
}

// The caption band against the same drawing done by hand: the grey band, both lines in the default
// GUI font and one colour, at x = y offset = (height - 31) / 2, the title 5 pixels higher and the
// description 27 pixels above the bottom.
TEST(FarconfKit, PanelTitleDrawsBothLinesInTheDefaultFontWhereTheBandPutsThem) {
    InitCommonControls();
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "f", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)));
    struct {
        int height;
        CPoint title, second;
    } bands[] = {{100, {34, 29}, {34, 73}}, {32, {0, -5}, {0, 5}}, {60, {14, 9}, {14, 33}}};
    for (const auto& band : bands) {
        for (bool titled : {false, true}) {
            CStatic plain;
            ASSERT_TRUE(plain.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, band.height), frame, 9));
            farconf::CPanelTitle title;
            ASSERT_TRUE(title.SubclassWindow(plain.Detach()));
            if (titled)
                title.SetTitle("Alarm Linkage", "How the alarms are linked");
            title.Invalidate();
            title.UpdateWindow();

            CClientDC dc(&title);
            CDC expected;
            CBitmap bitmap;
            ASSERT_TRUE(expected.CreateCompatibleDC(&dc));
            ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 300, band.height));
            CBitmap* old = expected.SelectObject(&bitmap);
            expected.FillSolidRect(CRect(0, 0, 300, band.height), RGB(192, 192, 192));
            if (titled) {
                expected.SetBkMode(TRANSPARENT);
                ::SelectObject(expected.m_hDC, ::GetStockObject(DEFAULT_GUI_FONT));
                expected.SetTextColor(RGB(0x60, 0x80, 0xA0));
                expected.TextOut(band.title.x, band.title.y, CString("Alarm Linkage"));
                expected.TextOut(band.second.x, band.second.y, CString("How the alarms are linked"));
            }
            int differing = 0, coloured = 0;
            for (int y = 0; y < band.height; ++y)
                for (int x = 0; x < 300; ++x) {
                    const COLORREF shown = dc.GetPixel(x, y);
                    differing += shown != expected.GetPixel(x, y);
                    coloured += shown != RGB(192, 192, 192);
                }
            EXPECT_EQ(differing, 0) << band.height << (titled ? " titled" : " untitled");
            EXPECT_EQ(coloured > 20, titled) << band.height;
            expected.SelectObject(old);
            title.DestroyWindow();
        }
    }
    frame->DestroyWindow();
}
