/*
 * Runs a strip of tool buttons for the live view: it subclasses the page's controls, gives them
 * pictures and tips, and turns their commands into calls on the preview panel, the live services
 * or the main window. Attach must come first, since it stores the page, picker and panel that the
 * other methods use. The record-all and sound states live in the LiveApp object and the cycle mode
 * lives here, while the panel is asked each time whether a cycle runs or is paused.
 */
#include "liveview/widgets/prwtools.h"

#include "liveview/widgets/escfull.h"
#include "liveview/widgets/liveapp.h"
#include "liveview/widgets/msgboxex.h"

namespace {

struct ToolLook {
    UINT id;
    UINT in, out;
    UINT tip; // 0: none
};
// The index here is also the index into m_btn; Button and Attach both rely on that shared order.
constexpr ToolLook kTools[CLiveToolStrip::kButtons] = {
    {IDC_TOOL_LAYOUT, 359, 360, 4740},    {IDC_TOOL_FULLSCREEN, 293, 297, 4741},
    {IDC_TOOL_EMERGENCY, 757, 758, 4742}, {IDC_TOOL_STOP_ONE, 325, 332, 4743},
    {IDC_TOOL_STOP_ALL, 331, 330, 4744},  {IDC_TOOL_RECORD_ALL, 327, 326, 4745},
    {IDC_TOOL_SOUND, 263, 262, 4746},     {IDC_TOOL_CYCLE_MODE, 136, 276, 0},
    {IDC_TOOL_CYCLE, 328, 329, 4748},     {IDC_TOOL_PAUSE, 402, 401, 4749},
};
constexpr COLORREF kNoKey = 0xFFFF;
constexpr int kLogRecordAllOn = 530, kLogRecordAllOff = 531;

} // namespace

// An unknown id yields the first button rather than a failure, so callers must pass an id from
// kTools.
CButtonST& CLiveToolStrip::Button(UINT id) {
    for (int i = 0; i < kButtons; ++i)
        if (kTools[i].id == id)
            return m_btn[i];
    return m_btn[0];
}

// Changes the faces and repeats the same pair on the second view. If the button has no window
// nothing happens, the mirroring included.
void CLiveToolStrip::SetPictures(UINT id, UINT in, UINT out) {
    CButtonST& button = Button(id);
    if (!button.GetSafeHwnd())
        return;
    button.SetBitmapIds(static_cast<int>(in), kNoKey, static_cast<int>(out), kNoKey);
    button.Invalidate();
    if (m_pPanel)
        m_pPanel->MirrorToSecondView(id, in, out);
}

void CLiveToolStrip::SetTip(UINT id, UINT textId) {
    CString tip;
    tip.LoadString(textId);
    Button(id).SetTipText(tip);
}

BOOL CLiveToolStrip::Attach(CWnd* page, CDlgPrwMode* picker, CPreviewPanelOps* panel) {
    m_pPage = page;
    m_pPicker = picker;
    m_pPanel = panel;
    for (int i = 0; i < kButtons; ++i) {
        CButtonST& button = m_btn[i];
        // A button that already has a window is not subclassed again, so Attach can be repeated.
        // The first control that cannot be subclassed ends it with FALSE, leaving the earlier ones
        // set up.
        if (!button.GetSafeHwnd() && !button.SubclassDlgItem(static_cast<int>(kTools[i].id), page))
            return FALSE;
        button.SetDrawBorder(FALSE);
        button.SetFlatStyle(TRUE);
        button.SetTransparentBk();
        button.SetBitmapIds(static_cast<int>(kTools[i].in), kNoKey, static_cast<int>(kTools[i].out), kNoKey);
        button.FitToImage();
        button.SetTooltipPos(1);
        if (kTools[i].tip)
            SetTip(kTools[i].id, kTools[i].tip);
    }
    Button(IDC_TOOL_PAUSE).EnableWindow(FALSE);
    return TRUE;
}

// TRUE means the id belongs to the strip, even if nothing could be done because no panel is
// attached.
BOOL CLiveToolStrip::OnCommand(UINT id) {
    switch (id) {
    case IDC_TOOL_LAYOUT:
        OpenPicker();
        return TRUE;
    case IDC_TOOL_FULLSCREEN:
        if (CWnd* main = UiApp().m_pMainWnd ? UiApp().m_pMainWnd : AfxGetMainWnd())
            main->PostMessage(WM_TOGGLE_FULLSCREEN, 0, 0);
        return TRUE;
    case IDC_TOOL_EMERGENCY:
        Emergency();
        return TRUE;
    case IDC_TOOL_STOP_ONE:
        if (m_pPanel)
            m_pPanel->StopCurrentPane();
        return TRUE;
    case IDC_TOOL_STOP_ALL:
        if (m_pPanel)
            m_pPanel->StopAllPreview();
        return TRUE;
    case IDC_TOOL_RECORD_ALL:
        RecordAll();
        return TRUE;
    case IDC_TOOL_SOUND:
        Sound();
        return TRUE;
    case IDC_TOOL_CYCLE:
        Cycle();
        return TRUE;
    case IDC_TOOL_PAUSE:
        if (m_pPanel && m_pPanel->IsCycling())
            m_pPanel->SetCyclePause(!m_pPanel->IsCyclePaused());
        return TRUE;
    case IDC_TOOL_CYCLE_MODE:
        CycleModeMenu();
        return TRUE;
    default:
        return FALSE;
    }
}

void CLiveToolStrip::OpenPicker() {
    if (!m_pPicker || !m_pPicker->GetSafeHwnd())
        return;
    CRect button, picker;
    Button(IDC_TOOL_LAYOUT).GetWindowRect(&button);
    if (CWnd* parent = Button(IDC_TOOL_LAYOUT).GetParent())
        parent->ScreenToClient(&button);
    m_pPicker->GetWindowRect(&picker);
    // With the button at 400, a picker 290 wide and 40 high and a panel bottom of 600, this gives
    // 255, 560: centred on the button's left edge and resting on the panel's bottom edge.
    CPoint at(button.left - picker.Width() / 2, m_rcPanel.bottom - picker.Height());
    // The picker is a pop-up: its place is given on the screen.
    if (m_pPage)
        m_pPage->ClientToScreen(&at);
    m_pPicker->SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (!m_pPicker->IsWindowVisible())
        m_pPicker->ShowWindow(SW_SHOW);
}

void CLiveToolStrip::OnPickerChoice(int k) {
    if (k < 0 || k >= kPrwModeButtons || !m_pPicker || !m_pPanel || !m_pPanel->PanelWnd())
        return;
    // The picker's own table turns the index into a layout number: choice 3 is layout 2 in the
    // square set and 38 in the wide one. The range check above must precede this lookup.
    m_pPanel->PanelWnd()->PostMessage(WM_PANEL_SET_LAYOUT, 0, static_cast<LPARAM>(m_pPicker->m_anLayout[k]));
}

void CLiveToolStrip::Emergency() {
    CLiveServices& services = LiveServices();
    if (!services.RecordStoreOpen()) {
        AskForDiskManagement(FALSE);
        return;
    }
    if (services.ChannelCount() <= 0)
        return;
    if (CWnd* main = UiApp().m_pMainWnd ? UiApp().m_pMainWnd : AfxGetMainWnd())
        main->PostMessage(WM_COMMAND, ID_EMERGENCY_RECORD, 0);
    // The picture changes as soon as the command is posted; OnEmergencyEnded brings back the pair
    // from kTools.
    SetPictures(IDC_TOOL_EMERGENCY, 906, 905);
}

void CLiveToolStrip::OnEmergencyEnded() {
    SetPictures(IDC_TOOL_EMERGENCY, 757, 758);
}

void CLiveToolStrip::RecordAll() {
    CLiveServices& services = LiveServices();
    if (!services.RecordStoreOpen()) {
        AskForDiskManagement(TRUE);
        return;
    }
    LiveViewApp& app = LiveApp();
    if (services.ChannelCount() > 0) {
        const BOOL on = !app.m_bManualRecordAll;
        app.m_bManualRecordAll = on;
        services.LogOperation(on ? kLogRecordAllOn : kLogRecordAllOff);
        if (on)
            SetPictures(IDC_TOOL_RECORD_ALL, 903, 904);
        else
            SetPictures(IDC_TOOL_RECORD_ALL, 327, 326);
        if (m_pPanel)
            m_pPanel->ShowPanesRecording(on);
    }
    // Reached without channels too; the flag is then passed on unchanged.
    services.SetManualRecordAll(app.m_bManualRecordAll);
}

void CLiveToolStrip::Sound() {
    LiveViewApp& app = LiveApp();
    const BOOL wasOn = app.m_bPreviewSound;
    app.m_bPreviewSound = !wasOn;
    SetSoundButton(!wasOn);
    if (m_pPanel)
        m_pPanel->SetCurrentPaneSound(!wasOn);
}

void CLiveToolStrip::SetSoundButton(BOOL on) {
    if (on)
        SetPictures(IDC_TOOL_SOUND, 272, 270);
    else
        SetPictures(IDC_TOOL_SOUND, 263, 262);
}

void CLiveToolStrip::Cycle() {
    if (!m_pPanel)
        return;
    if (m_pPanel->IsCycling()) {
        m_pPanel->StopCycle();
        return;
    }
    // Only a failed start by group is reported to the user; a failed start by channel stays
    // silent.
    if (!m_pPanel->StartCycle(m_nCycleMode) && m_nCycleMode == 1)
        LiveServices().MessageBox(1741, MB_SKINNED | 0x40);
}

// Takes 0 for channels or 1 for groups and starts a cycle in that mode if none is running.
// Choosing 1 while 0 is running stops the cycle first, then Cycle starts it anew; choosing the
// running mode again changes nothing.
void CLiveToolStrip::ChooseCycleMode(int mode) {
    if (mode != 0 && mode != 1)
        return;
    const BOOL changed = mode != m_nCycleMode;
    m_nCycleMode = mode;
    if (changed && m_pPanel)
        m_pPanel->StopCycle();
    if (m_pPanel && !m_pPanel->IsCycling())
        Cycle();
}

void CLiveToolStrip::CycleModeMenu() {
    CMenu menu;
    menu.CreatePopupMenu();
    CString byChannel, byGroup;
    byChannel.LoadString(4202);
    byGroup.LoadString(4203);
    menu.AppendMenu(MF_STRING | (m_nCycleMode == 0 ? MF_CHECKED : 0), ID_CYCLE_BY_CHANNEL, byChannel);
    menu.AppendMenu(MF_STRING | (m_nCycleMode == 1 ? MF_CHECKED : 0) |
                        (LiveServices().GroupCount() < 2 ? MF_GRAYED : 0),
                    ID_CYCLE_BY_GROUP, byGroup);
    CPoint cursor;
    ::GetCursorPos(&cursor);
    // TPM_RETURNCMD gives back the chosen id instead of sending a command, and 0 when the menu is
    // dismissed, which matches neither id.
    const UINT command = static_cast<UINT>(
        menu.TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, m_pPage));
    if (command == ID_CYCLE_BY_CHANNEL || command == ID_CYCLE_BY_GROUP)
        ChooseCycleMode(command == ID_CYCLE_BY_GROUP ? 1 : 0);
}

// Redraws the cycle and pause buttons from the panel's current state, so it has to run after that
// state has changed. Pause is enabled only while a cycle runs.
void CLiveToolStrip::InitButtons() {
    const BOOL cycling = m_pPanel && m_pPanel->IsCycling();
    const BOOL groups = m_nCycleMode == 1;
    if (!cycling) {
        Button(IDC_TOOL_PAUSE).EnableWindow(FALSE);
        SetPictures(IDC_TOOL_PAUSE, 402, 401);
        SetPictures(IDC_TOOL_CYCLE, 328, 329);
        SetTip(IDC_TOOL_CYCLE, groups ? 4779 : 4748);
        return;
    }
    Button(IDC_TOOL_PAUSE).EnableWindow(TRUE);
    SetPictures(IDC_TOOL_CYCLE, 400, 403);
    SetTip(IDC_TOOL_CYCLE, groups ? 4780 : 4750);
    if (m_pPanel->IsCyclePaused()) {
        Button(IDC_TOOL_PAUSE).SetBitmapIds(418, 0xE100E1, 419, 0xE100E1);
        Button(IDC_TOOL_PAUSE).Invalidate();
        SetTip(IDC_TOOL_PAUSE, 4753);
    } else {
        SetPictures(IDC_TOOL_PAUSE, 402, 401);
        SetTip(IDC_TOOL_PAUSE, 4749);
    }
}
