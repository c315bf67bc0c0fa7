// The playback control panel in its states with the picture-mode popup open, and the play windows'
// status strips, the text board, the picture parameters and a POS text drawn over a play window.
#include "pbctl_pages.h"
#include "toolkit_pages.h"

#include "playback/widgets/ctrlpanel.h"
#include "playback/widgets/display_extras.h"
#include "pos/pos_records.h"
#include "res/app_resources.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"
#include "platform/gui/user.h"

#include <cstring>

namespace {

// The page's state as the panels show it: the second panel plays in segments.
class CGalleryPageState : public IPlaybackPageState {
public:
    BOOL NormalPlayback() const override { return normal; }
    BOOL normal = TRUE;
};

// A dark page: a bare play window over a popup that holds the page's windows.
struct Backdrop {
    CWnd top;
    CDlgPlay back;
    bool Open(int w, int h) {
        if (!top.CreateEx(0, nullptr, "pbctl", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, w, h, nullptr,
                          nullptr) ||
            !back.Create(&top))
            return false;
        back.SetWindowPos(nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_SHOWWINDOW);
        return true;
    }
    void Close() {
        back.DestroyWindow();
        top.DestroyWindow();
    }
};

// Stopped; playing at x2 on four windows with the loop start set and the sound off; loaded during
// segmented playback on a wide screen with sixteen windows; the last with its picture-mode popup open.
bool SnapControlPanels(const char* path) {
    CLanguage language;
    CGalleryPageState state;
    PbHost() = PlaybackWidgetHost();
    PbHost().m_pPageState = &state;
    Backdrop page;
    if (!page.Open(800, 230))
        return false;
    PbHost().m_hPageWnd = page.back.m_hWnd;
    CPlaybackCtrlWnd panels[4];
    for (int i = 0; i < 4; ++i) {
        state.normal = i != 2;
        panels[i].Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10 + 50 * i, 810, 50 + 50 * i),
                         &page.back, 200 + i);
    }
    panels[1].SetPlayState(1);
    panels[1].SetSplitButtons(1);
    panels[1].SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PBC_SPEED_UP, BN_CLICKED), 0);
    panels[1].SendMessage(WM_PLAYBTN_CLICK, IDC_PBC_LOOP_POINT, 0);
    panels[1].SetSoundButton(FALSE);
    state.normal = FALSE;
    panels[2].SetWideScreen(TRUE);
    panels[2].SetSplitButtons(4);
    panels[2].SetPlayState(2);
    panels[2].SetFullScreenButton(TRUE);
    state.normal = TRUE;
    panels[3].SetPlayState(1);
    panels[3].SetSplitButtons(2);
    panels[3].SendMessage(WM_PBC_DISPLAY_MODE, 1, 0);
    panels[3].SendMessage(WM_PLAYBTN_CLICK, IDC_PBC_DISPLAY_MODE, 0);
    panels[3].ModePopup().SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(50, 35));
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    for (CPlaybackCtrlWnd& p : panels)
        p.DestroyWindow();
    page.Close();
    PbHost() = PlaybackWidgetHost();
    Pump();
    return saved;
}

// Status strips, a text board whose text runs past its end, the picture parameters, and a play
// window with two lines of POS text over it.
bool SnapExtras(const char* path) {
    CLanguage language;
    PbHost() = PlaybackWidgetHost();
    Backdrop page;
    if (!page.Open(760, 520))
        return false;
    const int states[4] = {1, 3, 5, 6};
    CPrepareDataWarnWnd strips[4];
    for (int i = 0; i < 4; ++i) {
        strips[i].Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                         CRect(20, 20 + 24 * i, 120, 36 + 24 * i), &page.back, 0x1120 + i);
        strips[i].SetState(states[i]);
    }
    CDLgPBScreen board;
    board.Create(&page.back);
    board.SetWindowPos(nullptr, 520, 20, 212, 150, SWP_NOZORDER | SWP_SHOWWINDOW);
    board.m_strText =
        Text("Alarm input 3, camera Lobby. Linked recording: Front gate / Lobby / Stairs / "
             "Loading dock / Cash desk 1 / Parking B2. Played from four seconds before the alarm.",
             "报警输入3，摄像机：大厅。联动录像通道：前门/大厅/楼梯/装卸区/收银台1/地下停车场B2。"
             "从报警前四秒开始回放。报警输入3，摄像机：大厅。联动录像通道：前门/大厅/楼梯。");
    board.Invalidate();
    CDlgVideoParamPlayBack params;
    params.m_nPort = 0;
    params.Create(IDD_VIDEO_PARAM_PLAYBACK, &page.back);
    params.SetWindowPos(nullptr, 20, 140, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_SHOWWINDOW);
    params.m_sliders[CDlgVideoParamPlayBack::kContrast].SetPos(100);
    params.Apply();
    CDlgPlay play;
    play.Create(&page.back);
    play.SetWindowPos(nullptr, 380, 200, 352, 288, SWP_NOZORDER | SWP_SHOWWINDOW);
    Pump();
    POS_DISPLAY display;
    std::strcpy(display.Font, "Arial");
    display.FontColor = 11; // yellow
    display.RegionLeft = 8;
    display.RegionTop = 8;
    display.RegionRight = 200;
    display.RegionBottom = 88;
    {
        CClientDC dc(&play);
        CRect client;
        play.GetClientRect(&client);
        DrawPlaybackPosOverlay(&dc, client, display,
                               Text("POS 2  2026-03-10 12:04:55\nMILK 1L x2   3.20\nTOTAL        4.30",
                                    "POS 2  2026-03-10 12:04:55\n牛奶 1升 x2   3.20\n合计         4.30"));
    }
    const bool saved = gui::SaveDesktopPng(path);
    play.DestroyWindow();
    params.DestroyWindow();
    board.DestroyWindow();
    for (CPrepareDataWarnWnd& s : strips)
        s.DestroyWindow();
    page.Close();
    Pump();
    return saved;
}

} // namespace

int SnapPlaybackControlPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    // The panel is 780 pixels long: a wider desktop for these pages, the gallery's own afterwards.
    RECT desktop;
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    gui::SetDesktopSize(840, 540);
    const int failures = SnapPagesInBothLanguages(folder, first,
                                                  {
                                                      {"pbctl-panel", SnapControlPanels},
                                                      {"pbctl-strip-board-params", SnapExtras},
                                                  });
    gui::SetDesktopSize(desktop.right - desktop.left, desktop.bottom - desktop.top);
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
