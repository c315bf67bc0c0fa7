// The tool strip under the live page's preview panel: pick a split layout (the split-mode picker),
// full screen, stop every pane, manual recording of every channel, preview sound, cycling with its
// mode menu, and three buttons kept hidden (emergency recording, stop the selected pane, pause
// cycling). The strip's commands act on the preview panel through CPreviewPanelOps, which the
// panel implements, on the engine through the application's services and on the main window.
//
// The live page owns one CLiveToolStrip: it attaches it to its template's buttons, routes its
// WM_COMMAND, the picker's choice (0x478) and the end of emergency recording (0x630) to it, and
// places the buttons when it lays itself out.
#pragma once

#include "liveview/widgets/prwmode.h"

enum : UINT {
    IDC_TOOL_LAYOUT = 1124,
    IDC_TOOL_FULLSCREEN = 1125,
    IDC_TOOL_EMERGENCY = 1126,
    IDC_TOOL_RECORD_ALL = 1127,
    IDC_TOOL_SOUND = 1128,
    IDC_TOOL_STOP_ONE = 1129,
    IDC_TOOL_STOP_ALL = 1130,
    IDC_TOOL_CYCLE = 1131,
    IDC_TOOL_PAUSE = 1164,
    IDC_TOOL_CYCLE_MODE = 1167,
    ID_CYCLE_BY_CHANNEL = 0xF010,
    ID_CYCLE_BY_GROUP = 0xF011,
    ID_EMERGENCY_RECORD = 32831, // main window command: emergency recording of every camera
    WM_PANEL_SET_LAYOUT = 0x474, // to the panel: (0, layout)
    WM_EMERGENCY_ENDED = 0x630,
};

// What the tool strip calls of the preview panel and its panes.
class CPreviewPanelOps {
public:
    virtual ~CPreviewPanelOps() = default;
    // The panel window (the layout message goes there).
    virtual CWnd* PanelWnd() = 0;
    virtual void StopAllPreview() = 0;
    // The current pane stops its preview when it is a pane of this panel.
    virtual void StopCurrentPane() = 0;
    virtual BOOL IsCycling() = 0;
    virtual BOOL IsCyclePaused() = 0;
    virtual void SetCyclePause(BOOL pause) = 0;
    virtual void StopCycle() = 0;
    // Starts cycling by channel (0) or by group (1); FALSE when it could not start.
    virtual BOOL StartCycle(int mode) = 0;
    // The current pane's sound on or off.
    virtual void SetCurrentPaneSound(BOOL on) = 0;
    // The manual-record button look on the bars of the panes whose camera the user may record.
    virtual void ShowPanesRecording(BOOL on) = 0;
    // The second monitor's tool bar shows the same pictures for the command's button (none: nothing).
    virtual void MirrorToSecondView(UINT command, UINT in, UINT out) {}
};

class CLiveToolStrip {
public:
    static constexpr int kButtons = 10;

    // Binds the page's ten tool buttons and sets them up; the picker is the page's.
    BOOL Attach(CWnd* page, CDlgPrwMode* picker, CPreviewPanelOps* panel);
    // A tool button's command; FALSE when the id is not one of the strip's.
    BOOL OnCommand(UINT id);
    // The picker's button k was pressed: the panel gets the layout of that button.
    void OnPickerChoice(int k);
    // Emergency recording ended (0x630).
    void OnEmergencyEnded();
    // The cycle and pause buttons after the panel's cycling changed.
    void InitButtons();
    // The sound button's pictures for the sound flag (the second view switched it).
    void SetSoundButton(BOOL on);
    // The cycling mode menu's choice (0 by channel, 1 by group).
    void ChooseCycleMode(int mode);
    CButtonST& Button(UINT id);

    CButtonST m_btn[kButtons];
    CWnd* m_pPage = nullptr;
    CDlgPrwMode* m_pPicker = nullptr;
    CPreviewPanelOps* m_pPanel = nullptr;
    CRect m_rcPanel; // where the panel lies in the page; its bottom is the top of the strip
    int m_nCycleMode = 0;

private:
    void SetPictures(UINT id, UINT in, UINT out);
    void SetTip(UINT id, UINT textId);
    void OpenPicker();
    void Emergency();
    void RecordAll();
    void Sound();
    void Cycle();
    void CycleModeMenu();
};
