/*
 * Runs the floating PTZ panel, turning button presses, slider moves and remote request messages
 * into engine commands. Local input acts on the current camera, while a remote request names its
 * device and goes through RemoteCamera first. Auto scan, cruise, track and lamp states live in the
 * camera's shared state, which the preset, cruise and track pages and the remote handlers use too,
 * so a button's look follows that state. The light and the wiper share one blink timer.
 * OnInitDialog must create the pages and size the buttons before the layout, the tab choice and
 * UpdateButtons can work.
 */
#include "liveview/ptz/floatpanel.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "liveview/ptz/inputname.h"
#include "liveview/widgets/escfull.h"

#include <memory>

namespace {

// A row's index in kMoves is also the index of its button in m_btnMove: DoDataExchange binds by
// it, and the image and tip loops rely on it. The disabled image is used alone, without a hover
// partner.
struct MoveButtonInfo {
    UINT id;
    LONG code;
    UINT tip;
    UINT over, normal, disabled;
};

// The fourteen move buttons in their member order.
const MoveButtonInfo kMoves[14] = {
    {IDC_PTZ_UP, PTZ_UP, 4701, 158, 159, 1137},
    {IDC_PTZ_UP_LEFT, PTZ_UP_LEFT, 4702, 161, 162, 1138},
    {IDC_PTZ_UP_RIGHT, PTZ_UP_RIGHT, 4703, 164, 165, 1139},
    {IDC_PTZ_LEFT, PTZ_LEFT, 4704, 170, 171, 1134},
    {IDC_PTZ_RIGHT, PTZ_RIGHT, 4705, 167, 168, 1135},
    {IDC_PTZ_DOWN_LEFT, PTZ_DOWN_LEFT, 4707, 173, 174, 1133},
    {IDC_PTZ_DOWN, PTZ_DOWN, 4706, 179, 180, 1132},
    {IDC_PTZ_DOWN_RIGHT, PTZ_DOWN_RIGHT, 4708, 182, 183, 1136},
    {IDC_PTZ_ZOOM_IN, PTZ_ZOOM_IN, 4709, 185, 186, 1141},
    {IDC_PTZ_ZOOM_OUT, PTZ_ZOOM_OUT, 4710, 187, 188, 1125},
    {IDC_PTZ_FOCUS_NEAR, PTZ_FOCUS_NEAR, 4712, 189, 190, 1128},
    {IDC_PTZ_FOCUS_FAR, PTZ_FOCUS_FAR, 4711, 191, 192, 1127},
    {IDC_PTZ_IRIS_OPEN, PTZ_IRIS_OPEN, 4714, 195, 194, 1129},
    {IDC_PTZ_IRIS_CLOSE, PTZ_IRIS_CLOSE, 4713, 193, 196, 1130},
};

constexpr COLORREF kButtonKey = RGB(0xE1, 0xE1, 0xE1);
constexpr COLORREF kMagenta = RGB(0xFF, 0x00, 0xFF);
constexpr COLORREF kPanelBack = RGB(0x4A, 0x4C, 0x50);

const MoveButtonInfo* MoveInfo(UINT control) {
    for (const MoveButtonInfo& m : kMoves)
        if (m.id == control)
            return &m;
    return nullptr;
}

// The range test relies on the lens codes being consecutive from PTZ_ZOOM_IN to PTZ_IRIS_CLOSE;
// IsDirection relies on the same for the direction codes. A new code placed inside a range would
// be treated as one of its kind.
bool IsLens(LONG code) {
    return code >= PTZ_ZOOM_IN && code <= PTZ_IRIS_CLOSE;
}
bool IsDirection(LONG code) {
    return code >= PTZ_UP && code <= PTZ_DOWN_RIGHT;
}

} // namespace

// Returns 0 for a control that is not a move button, and PressMove takes 0 as nothing to send. For
// a reversed camera the mirrored code is returned, so callers must not mirror it again.
LONG PtzButtonCode(UINT control, bool reversed) {
    const MoveButtonInfo* m = MoveInfo(control);
    if (!m)
        return 0;
    return reversed ? PtzMirror(m->code) : m->code;
}

BEGIN_MESSAGE_MAP(CDlgFloatPanel, CDialog)
ON_MESSAGE(WM_PLAYBTN_DOWN, OnPtzButtonDown)
ON_MESSAGE(WM_PLAYBTN_UP, OnPtzButtonUp)
ON_BN_CLICKED(IDC_PTZ_AUTO, OnBtnAutoScan)
ON_BN_CLICKED(IDC_PTZ_LIGHT, OnBtnLight)
ON_BN_CLICKED(IDC_PTZ_WIPER, OnBtnWiper)
ON_BN_CLICKED(IDC_PTZ_TAB_PRESET, OnTabPreset)
ON_BN_CLICKED(IDC_PTZ_TAB_CRUISE, OnTabCruise)
ON_BN_CLICKED(IDC_PTZ_TAB_TRACK, OnTabTrack)
ON_BN_CLICKED(IDC_PTZ_FASTER, OnBtnFaster)
ON_BN_CLICKED(IDC_PTZ_SLOWER, OnBtnSlower)
ON_MESSAGE(WM_SLIDER_MOVED, OnSliderMoved)
ON_MESSAGE(WM_SLIDER_MOVING, OnSliderMoving)
ON_MESSAGE(WM_PTZPANEL_STOPRUN, OnStopPtzActivity)
ON_MESSAGE(WM_PANE_PTZCURRENT, OnPaneCurrent)
ON_MESSAGE(WM_TRANSPARENT_BK, OnTransparentBk)
ON_MESSAGE(WM_PTZ_REMOTE, OnRemotePtz)
ON_MESSAGE(WM_PTZ_REMOTE_SPEED, OnRemotePtzSpeed)
ON_MESSAGE(WM_PTZ_REMOTE_CRUISE, OnRemoteCruise)
ON_WM_TIMER()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgFloatPanel::CDlgFloatPanel() : CDialog(IDD_FLOAT_PANEL, nullptr) {}

// The window has to go while the members still exist. Once this destructor is done, the base class
// could no longer reach this class's DestroyWindow and OnDestroy, which stop the timer and close
// the pages.
CDlgFloatPanel::~CDlgFloatPanel() {
    if (m_hWnd)
        DestroyWindow();
}

// If the window cannot be created, the unique_ptr deletes the panel and the caller gets null. On
// success release gives up ownership, and the caller receives the plain pointer.
CDlgFloatPanel* NewPtzPanel(CWnd* parent) {
    auto panel = std::make_unique<CDlgFloatPanel>();
    return panel->CreatePanel(parent) ? panel.release() : nullptr;
}

BOOL CDlgFloatPanel::CreatePanel(CWnd* parent) {
    m_pParentWnd = parent;
    return Create(IDD_FLOAT_PANEL, parent);
}

void CDlgFloatPanel::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PTZ_CAPTION1, m_btnCaption1);
    DDX_Control(dx, IDC_PTZ_CAPTION2, m_btnCaption2);
    for (int i = 0; i < 14; ++i)
        DDX_Control(dx, static_cast<int>(kMoves[i].id), m_btnMove[i]);
    DDX_Control(dx, IDC_PTZ_AUTO, m_btnAuto);
    DDX_Control(dx, IDC_PTZ_LIGHT, m_btnLight);
    DDX_Control(dx, IDC_PTZ_WIPER, m_btnWiper);
    DDX_Control(dx, IDC_PTZ_TAB_PRESET, m_btnTab[0]);
    DDX_Control(dx, IDC_PTZ_TAB_CRUISE, m_btnTab[1]);
    DDX_Control(dx, IDC_PTZ_TAB_TRACK, m_btnTab[2]);
    DDX_Control(dx, IDC_PTZ_FASTER, m_btnFaster);
    DDX_Control(dx, IDC_PTZ_SLOWER, m_btnSlower);
    DDX_Control(dx, IDC_PTZ_SPEED, m_slider);
}

BOOL CDlgFloatPanel::OnInitDialog() {
    CDialog::OnInitDialog();
    // The track page is created last, and OnSize takes its window as the sign that the other two
    // pages exist as well. Changing this order would break that test.
    m_pagePreset.Create(IDD_PTZ_PRESET, this);
    m_pageCruise.Create(IDD_PTZ_CRUISE, this);
    m_pageTrack.Create(IDD_PTZ_TRACK, this);

    m_slider.SetChannelBitmaps(383, 0, TRUE, kMagenta);
    m_slider.SetThumbBitmaps(382, 0, TRUE, kSliderKeyFromPixel);
    m_slider.SetShowFocus(FALSE);
    m_slider.SetVertical(FALSE);
    m_slider.SetRange(1, 7);
    m_slider.SetPos(m_nSpeed);

    for (int i = 0; i < 14; ++i) {
        CButtonST& b = m_btnMove[i];
        b.SetBitmapIds(static_cast<int>(kMoves[i].over), kButtonKey, static_cast<int>(kMoves[i].normal),
                       kButtonKey);
        b.SetTipTextId(static_cast<int>(kMoves[i].tip));
    }
    const UINT toggleTips[3] = {4717, 4715, 4716};
    CButtonST* toggles[3] = {&m_btnAuto, &m_btnLight, &m_btnWiper};
    for (int i = 0; i < 3; ++i)
        toggles[i]->SetTipTextId(static_cast<int>(toggleTips[i]));
    // The toggles get their first images here because FitToImage in the loop below needs an image,
    // and LayoutButtons in turn places the buttons by the sizes they have then. In that loop
    // indexes 0 to 13 are the move buttons and 14 to 16 the toggles, so 14 is m_btnAuto.
    ShowAutoScan(FALSE);
    ShowLamp(true, false);
    ShowLamp(false, false);
    for (int i = 0; i < 14 + 3; ++i) {
        CButtonST& b = i < 14 ? static_cast<CButtonST&>(m_btnMove[i]) : *toggles[i - 14];
        b.SetTransparentBk(FALSE);
        b.SetDrawBorder(FALSE, FALSE);
        b.FitToImage();
    }
    for (CButtonST& tab : m_btnTab) {
        tab.SetImageAlign(1);
        tab.SetDrawBorder(FALSE, FALSE);
        for (int state : {1, 3, 5})
            tab.SetStateColor(state, RGB(0xFF, 0xFF, 0xFF), FALSE);
    }
    m_btnFaster.SetBitmapIds(480, kMagenta, 481, kMagenta, 482, kMagenta);
    m_btnSlower.SetBitmapIds(488, kMagenta, 487, kMagenta, 486, kMagenta);
    m_btnFaster.SetTipTextId(4771);
    m_btnSlower.SetTipTextId(4772);
    for (CButtonST* b : {&m_btnFaster, &m_btnSlower}) {
        b->SetDrawBorder(FALSE, FALSE);
        b->SetTransparentBk(FALSE);
    }
    m_btnCaption1.SetBitmapIds(381, kButtonKey, 0, 0);
    LayoutButtons();

    if (m_sliderTip.Create(&m_slider)) {
        m_sliderTip.Activate(TRUE);
        m_sliderTip.SetDelayTime(TTDT_INITIAL, 0);
        m_sliderTip.AddTool(&m_slider, 4770);
    }
    SelectTab(0);
    // The speed and the window handles are made known only now, when the pages and buttons can
    // take messages. OnDestroy withdraws the handles again.
    LiveApp().m_nPtzSpeed = m_nSpeed;
    LiveApp().m_hPtzPanel = m_hWnd;
    SetRemotePtzPanel(m_hWnd);
    const PtzCam cam = PtzCam::Current();
    UpdateButtons(cam.device, cam.channel);
    return TRUE;
}

CButtonST* CDlgFloatPanel::MoveButton(UINT id) {
    for (int i = 0; i < 14; ++i)
        if (kMoves[i].id == id)
            return &m_btnMove[i];
    return nullptr;
}

// Packs three rows of five buttons without gaps from (4, 3), using each button's present size; the
// last button of a row sets the row height. With buttons of 30 by 30 the rows start at y 3, 33 and
// 63, right becomes 154, and the slower button lands at y 93 + 6 = 99. Each id in the table except
// IDC_PTZ_AUTO must be in kMoves, as the result of MoveButton is used without a null test.
void CDlgFloatPanel::LayoutButtons() {
    auto size = [](CButtonST* b) {
        CRect r;
        b->GetWindowRect(&r);
        return r.Size();
    };
    const UINT rows[3][5] = {
        {IDC_PTZ_UP_LEFT, IDC_PTZ_UP, IDC_PTZ_UP_RIGHT, IDC_PTZ_ZOOM_IN, IDC_PTZ_ZOOM_OUT},
        {IDC_PTZ_LEFT, IDC_PTZ_AUTO, IDC_PTZ_RIGHT, IDC_PTZ_FOCUS_NEAR, IDC_PTZ_FOCUS_FAR},
        {IDC_PTZ_DOWN_LEFT, IDC_PTZ_DOWN, IDC_PTZ_DOWN_RIGHT, IDC_PTZ_IRIS_OPEN, IDC_PTZ_IRIS_CLOSE}};
    int y = 3, right = 4, rowHeight = 0;
    for (const auto& row : rows) {
        int x = 4;
        for (UINT id : row) {
            CButtonST* b = id == IDC_PTZ_AUTO ? &m_btnAuto : MoveButton(id);
            const CSize s = size(b);
            b->MoveWindow(x, y, s.cx, s.cy);
            x += s.cx;
            rowHeight = s.cy;
        }
        right = x;
        y += rowHeight;
    }
    CRect downLeft;
    MoveButton(IDC_PTZ_DOWN_LEFT)->GetWindowRect(&downLeft);
    ScreenToClient(&downLeft);
    m_btnSlower.MoveWindow(downLeft.left + 4, y + 6, 15, 19);
    const CSize light = size(&m_btnLight), wiper = size(&m_btnWiper);
    m_btnLight.MoveWindow(right, 3, light.cx, light.cy);
    m_btnWiper.MoveWindow(right, 3 + light.cy, wiper.cx, wiper.cy);
    m_btnFaster.MoveWindow(right + 10, 3 + light.cy + wiper.cy + 6, 15, 19);
}

// The blink timer is stopped first because StopBlink can call KillTimer only while the window
// exists.
BOOL CDlgFloatPanel::DestroyWindow() {
    StopBlink();
    return CDialog::DestroyWindow();
}

void CDlgFloatPanel::OnDestroy() {
    // The handle is cleared only if it still names this window, so a panel registered since then
    // keeps its entry.
    if (LiveApp().m_hPtzPanel == m_hWnd)
        LiveApp().m_hPtzPanel = nullptr;
    SetRemotePtzPanel(nullptr);
    for (CDialog* page : {static_cast<CDialog*>(&m_pagePreset), static_cast<CDialog*>(&m_pageCruise),
                          static_cast<CDialog*>(&m_pageTrack)})
        if (page->m_hWnd)
            page->DestroyWindow();
    if (m_sliderTip.m_hWnd)
        m_sliderTip.DestroyWindow();
    CDialog::OnDestroy();
}

BOOL CDlgFloatPanel::PreTranslateMessage(MSG* msg) {
    // The tip sees the message before the swallow test, otherwise it would miss the mouse messages
    // that are swallowed.
    if (m_sliderTip.m_hWnd)
        m_sliderTip.RelayEvent(msg);
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// ---- moves ----

void CDlgFloatPanel::StopRunsForMove(const PtzCam& cam) {
    // For the auto scan only the flag and the button are reset; no engine command is sent here.
    // OnCallCruise is a toggle, so it is called only while a cruise runs, as it would start one
    // otherwise.
    if (cam.AutoScanOn()) {
        ShowAutoScan(FALSE);
        cam.SetAutoScanOn(0);
    }
    if (cam.CruiseRunning())
        m_pageCruise.OnCallCruise();
    if (cam.TrackRunning())
        m_pageTrack.OnCallTrack();
}

// Ends an earlier held move, then the running activities, and only then starts the new move. The
// row and the code actually sent are kept, after mirroring, so that ReleaseMove stops exactly this
// move even if another camera has become current in between.
void CDlgFloatPanel::PressMove(UINT control) {
    const PtzCam cam = PtzCam::Current();
    if (!cam.Ready())
        return;
    const LONG code = PtzButtonCode(control, cam.Reversed());
    if (!code)
        return;
    if (m_nHeldRow >= 0) // a press whose release never came: stop it first
        PtzEngine().Control(m_nHeldRow, m_nHeldCode, 1, m_nSpeed);
    StopRunsForMove(cam);
    PtzEngine().Control(cam.Row(), code, 0, m_nSpeed);
    m_nHeldControl = control;
    m_nHeldRow = cam.Row();
    m_nHeldCode = code;
    Log(PtzMoveLogType(code), cam);
}

// Ignores a release with no move held or from a button other than the held one. A row of -1 marks
// that nothing is held, since row 0 counts as a held row. The stop repeats the recorded code with
// a third argument of 1.
void CDlgFloatPanel::ReleaseMove(UINT control) {
    if (m_nHeldRow < 0 || control != m_nHeldControl)
        return;
    PtzEngine().Control(m_nHeldRow, m_nHeldCode, 1, m_nSpeed);
    m_nHeldControl = 0;
    m_nHeldRow = -1;
    m_nHeldCode = 0;
}

LRESULT CDlgFloatPanel::OnPtzButtonDown(WPARAM control, LPARAM) {
    PressMove(static_cast<UINT>(control));
    return 0;
}

LRESULT CDlgFloatPanel::OnPtzButtonUp(WPARAM control, LPARAM) {
    ReleaseMove(static_cast<UINT>(control));
    return 0;
}

void CDlgFloatPanel::Log(LONG minorType, const PtzCam& cam) {
    PtzEngine().Log(minorType, cam.device, cam.channel);
}

// ---- toggles ----

void CDlgFloatPanel::ShowAutoScan(BOOL running) {
    if (!m_btnAuto.m_hWnd)
        return;
    if (running)
        m_btnAuto.SetBitmapIds(404, kButtonKey, 178, kButtonKey);
    else
        m_btnAuto.SetBitmapIds(176, kButtonKey, 177, kButtonKey);
}

void CDlgFloatPanel::ShowLamp(bool light, bool lit) {
    CButtonST& b = light ? m_btnLight : m_btnWiper;
    if (!b.m_hWnd)
        return;
    if (light)
        b.SetBitmapIds(lit ? 198 : 393, kButtonKey, lit ? 199 : 392, kButtonKey);
    else
        b.SetBitmapIds(lit ? 200 : 394, kButtonKey, lit ? 201 : 391, kButtonKey);
}

// The flag and the button change only after the engine accepts the command, so a refusal leaves
// both as they were. The third argument is 1 to stop and 0 to start, hence wasOn ? 1 : 0.
void CDlgFloatPanel::OnAutoScan() {
    const PtzCam cam = PtzCam::Current();
    if (!cam.Ready())
        return;
    const bool wasOn = cam.AutoScanOn() != 0;
    if (!PtzEngine().Control(cam.Row(), PTZ_AUTO_SCAN, wasOn ? 1 : 0, m_nSpeed)) {
        PtzMessage(IDS_PTZ_DEVICE_FAILED, MB_PTZ_WARN);
        return;
    }
    cam.SetAutoScanOn(wasOn ? 0 : 1);
    ShowAutoScan(!wasOn);
    Log(wasOn ? 524 : 401, cam);
    if (cam.CruiseRunning())
        m_pageCruise.OnCallCruise();
    if (cam.TrackRunning())
        m_pageTrack.OnCallTrack();
}

// Switches the light or the wiper and keeps the shared blink timer going while either is on. If
// the light is on and the wiper follows, the timer keeps its period of 1000; switching the light
// off then leaves it running because other is 1, and switching the wiper off stops it. Switching
// on sets no image here, as the next timer tick does that.
void CDlgFloatPanel::ToggleLamp(bool light) {
    const PtzCam cam = PtzCam::Current();
    if (!cam.Ready())
        return;
    const PtzCam::StateField field = light ? PtzCam::kLight : PtzCam::kWiper;
    const LONG other = light ? cam.WiperOn() : cam.LightOn();
    const LONG code = light ? PTZ_LIGHT : PTZ_WIPER;
    const bool on = cam.State(field) == 0;
    if (!PtzEngine().Control(cam.Row(), code, on ? 0 : 1, m_nSpeed)) {
        PtzMessage(IDS_PTZ_DEVICE_FAILED, MB_PTZ_WARN);
        return;
    }
    cam.SetState(field, on ? 1 : 0);
    if (on) {
        if (!m_nBlinkTimer)
            StartBlink(light ? 1000 : 500);
        Log(light ? 371 : 372, cam);
    } else {
        if (m_nBlinkTimer && !other)
            StopBlink();
        ShowLamp(light, false);
        Log(light ? 522 : 523, cam);
    }
}

void CDlgFloatPanel::StartBlink(UINT period) {
    if (!m_hWnd)
        return;
    // A failed SetTimer returns 0, which reads as no timer running, so the next switch-on tries
    // again.
    m_nBlinkTimer = SetTimer(PTZ_BLINK_TIMER, period, nullptr);
    m_nBlinkPeriod = m_nBlinkTimer ? period : 0;
}

void CDlgFloatPanel::StopBlink() {
    if (m_nBlinkTimer && m_hWnd)
        KillTimer(PTZ_BLINK_TIMER);
    m_nBlinkTimer = 0;
    m_nBlinkPeriod = 0;
}

void CDlgFloatPanel::OnTimer(UINT_PTR id) {
    if (id != PTZ_BLINK_TIMER) {
        CDialog::OnTimer(id);
        return;
    }
    // The current camera is read on each tick, so the blink follows a change of camera. Light and
    // wiper share the counter and blink in step: count 0 shows them lit, 1 unlit, 2 lit again.
    const PtzCam cam = PtzCam::Current();
    if (cam.Valid()) {
        const bool even = m_nBlinkCount % 2 == 0;
        if (cam.LightOn())
            ShowLamp(true, even);
        if (cam.WiperOn())
            ShowLamp(false, even);
    }
    ++m_nBlinkCount;
}

// ---- speed ----

void CDlgFloatPanel::SetSpeed(int speed) {
    // A speed outside 1 to 7 is ignored, not clamped. The accepted value is kept in the panel, in
    // the application object and on the slider, and these should change together through this
    // method.
    if (speed < 1 || speed > 7)
        return;
    m_nSpeed = speed;
    LiveApp().m_nPtzSpeed = speed;
    if (m_slider.m_hWnd && m_slider.GetPos() != speed)
        m_slider.SetPos(speed);
}

void CDlgFloatPanel::OnSpeedDown() {
    const int position = m_slider.m_hWnd ? m_slider.GetPos() : m_nSpeed;
    if (position >= 2)
        SetSpeed(position - 1);
}

void CDlgFloatPanel::OnSpeedUp() {
    const int position = m_slider.m_hWnd ? m_slider.GetPos() : m_nSpeed;
    if (position <= 6)
        SetSpeed(position + 1);
}

LRESULT CDlgFloatPanel::OnSliderMoved(WPARAM control, LPARAM position) {
    if (control == IDC_PTZ_SPEED && position >= 1 && position <= 7) {
        SetSpeed(static_cast<int>(position));
        // This also sets the point speed, which the cruise page passes along when it writes a
        // cruise to the device.
        SetPtzPointSpeed(static_cast<LONG>(position));
    }
    return 0;
}

// ---- other windows ----

LRESULT CDlgFloatPanel::OnStopPtzActivity(WPARAM what, LPARAM) {
    // The number selects what to end: 1 the auto scan, 2 the cruise, 3 the track. For 1 only the
    // button and the flag on the device's channel 0 are reset, with no engine command.
    const PtzCam cam = PtzCam::Current();
    switch (what) {
    case 1:
        ShowAutoScan(FALSE);
        if (cam.Valid())
            PtzCam::Of(cam.device, 0).SetAutoScanOn(0);
        break;
    case 2: // only a running cruise: the page's action would start one otherwise
        if (cam.Valid() && cam.CruiseRunning())
            m_pageCruise.OnCallCruise();
        break;
    case 3:
        if (cam.Valid() && cam.TrackRunning())
            m_pageTrack.OnCallTrack();
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CDlgFloatPanel::OnPaneCurrent(WPARAM device, LPARAM channel) {
    UpdateButtons(static_cast<LONG>(device), static_cast<LONG>(channel));
    return 0;
}

// Brings the whole panel in line with the given camera. An invalid one stops the blink, and the
// lists are still refilled, which empties the cruise list. A blink timer that already runs keeps
// its period. The images for the disabled state are set after ShowAutoScan, so on a disabled panel
// they replace the image it chose.
void CDlgFloatPanel::UpdateButtons(LONG device, LONG channel) {
    const PtzCam cam = PtzCam::Of(device, channel);
    if (!cam.Valid()) {
        StopBlink();
        ShowAutoScan(FALSE);
    } else {
        if (cam.LightOn() || cam.WiperOn()) {
            if (!m_nBlinkTimer)
                StartBlink(500);
        } else {
            StopBlink();
        }
        ShowAutoScan(cam.AutoScanOn() != 0);
    }
    if (m_pagePreset.m_hWnd)
        m_pagePreset.FillList(device, channel);
    if (m_pageCruise.m_hWnd)
        m_pageCruise.FillList(device, channel);
    if (m_pageTrack.m_hWnd)
        m_pageTrack.FillList(device, channel);
    if (!m_hWnd)
        return;
    // The order of the tests matters: Valid() comes first so that an invalid device number never
    // indexes m_PtzRight.
    const bool enabled = cam.Valid() && cam.HasPtz() && LiveApp().m_PtzRight[device];
    EnableWindow(enabled);
    for (int i = 0; i < 14; ++i) {
        if (enabled)
            m_btnMove[i].SetBitmapIds(static_cast<int>(kMoves[i].over), kButtonKey,
                                      static_cast<int>(kMoves[i].normal), kButtonKey);
        else
            m_btnMove[i].SetBitmapIds(static_cast<int>(kMoves[i].disabled), kButtonKey, 0, 0);
    }
    if (enabled) {
        ShowLamp(true, false);
        ShowLamp(false, false);
    } else {
        m_btnAuto.SetBitmapIds(1126, kButtonKey, 0, 0);
        m_btnLight.SetBitmapIds(1131, kButtonKey, 0, 0);
        m_btnWiper.SetBitmapIds(1140, kButtonKey, 0, 0);
    }
}

void CDlgFloatPanel::EnablePanel(BOOL enable) {
    m_bEnable = enable;
    if (m_pagePreset.m_hWnd)
        m_pagePreset.EnableButtons(enable);
    if (m_pageCruise.m_hWnd)
        m_pageCruise.EnableButtons(enable);
    if (m_pageTrack.m_hWnd)
        m_pageTrack.EnableButtons(enable);
}

void CDlgFloatPanel::SelectTab(int tab) {
    if (tab < 0 || tab > 2)
        return;
    m_nTab = tab;
    // The three pages share one rectangle, set in OnSize, so exactly one of them may be shown at a
    // time.
    CDialog* pages[3] = {&m_pagePreset, &m_pageCruise, &m_pageTrack};
    for (int i = 0; i < 3; ++i) {
        if (m_btnTab[i].m_hWnd)
            m_btnTab[i].SetBitmapIds(i == tab ? 205 : 206, kButtonKey, i == tab ? 205 : 206, kButtonKey);
        if (pages[i]->m_hWnd)
            pages[i]->ShowWindow(i == tab ? SW_SHOW : SW_HIDE);
    }
}

// ---- layout and painting ----

void CDlgFloatPanel::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // WM_SIZE can arrive while the dialog is still being created, before the pages and tab buttons
    // have windows. Later the pages fill the space below the tabs: with tab.bottom 140 and a
    // client area of 260 by 400 they start at y 141 and measure 250 by 255, ending 4 above the
    // bottom edge. A panel too low for that gives height 0, not a negative one.
    if (!m_pageTrack.m_hWnd || !m_btnTab[0].m_hWnd || LiveApp().m_bExiting)
        return;
    CRect tab;
    m_btnTab[0].GetWindowRect(&tab);
    ScreenToClient(&tab);
    const int top = tab.bottom + 1;
    const int height = cy - tab.bottom - 5;
    for (CDialog* page : {static_cast<CDialog*>(&m_pagePreset), static_cast<CDialog*>(&m_pageCruise),
                          static_cast<CDialog*>(&m_pageTrack)})
        page->MoveWindow(5, top, cx - 10, height > 0 ? height : 0);
}

BOOL CDlgFloatPanel::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, kPanelBack);
    return TRUE;
}

void CDlgFloatPanel::OnPaint() {
    CPaintDC dc(this);
    OnEraseBkgnd(&dc);
}

// ---- remote requests ----

namespace {

// The camera of a remote request: channel 0 of an in-use, enabled slot with a stream connection row.
PtzCam RemoteCamera(LONG device) {
    // The device number comes from a message, so its range is checked before it is used to fetch a
    // record. Each refusal returns a default PtzCam, and the handlers test Valid() before they go
    // on.
    if (device < 0 || device >= MAX_DEV_SLOTS)
        return PtzCam();
    const NvrDevRecord d = ConfigOwner().Device(device);
    if (!d.IsUsed || d.IsDisabled)
        return PtzCam();
    PtzCam cam = PtzCam::Of(device, 0);
    return cam.Ready() ? cam : PtzCam();
}

bool IsCurrent(const PtzCam& cam) {
    // Only the devices are compared, as a remote request always means channel 0 of its device.
    const PtzCam current = PtzCam::Current();
    return current.Valid() && current.device == cam.device;
}

} // namespace

void CDlgFloatPanel::RemoteAutoScan(const PtzCam& cam, bool stop, LONG speed) {
    // True when the wanted state already holds: a stop with the flag at 0 compares true with true,
    // a start with the flag at 1 compares false with false. Unlike OnAutoScan, a refusal shows no
    // message here.
    if (stop == (cam.AutoScanOn() == 0))
        return; // no change: nothing is sent
    if (!PtzEngine().Control(cam.Row(), PTZ_AUTO_SCAN, stop ? 1 : 0, speed))
        return; // the device did not take it: the state stays as it is
    cam.SetAutoScanOn(stop ? 0 : 1);
    if (IsCurrent(cam))
        ShowAutoScan(!stop);
}

void CDlgFloatPanel::RemoteLamp(const PtzCam& cam, LONG code, bool stop, LONG speed) {
    const bool light = code == PTZ_LIGHT;
    const PtzCam::StateField field = light ? PtzCam::kLight : PtzCam::kWiper;
    const LONG other = light ? cam.WiperOn() : cam.LightOn();
    if (stop == (cam.State(field) == 0))
        return;
    if (!PtzEngine().Control(cam.Row(), code, stop ? 1 : 0, speed))
        return;
    cam.SetState(field, stop ? 0 : 1);
    if (!IsCurrent(cam))
        return; // the blink shows the current camera only
    if (!stop) {
        if (!m_nBlinkTimer)
            StartBlink(light ? 1000 : 500);
    } else {
        if (m_nBlinkTimer && !other) {
            StopBlink();
            if (!light)
                m_nBlinkCount = 0;
        }
        ShowLamp(light, false);
    }
}

void CDlgFloatPanel::RemoteStopRuns(const PtzCam& cam) {
    // Unlike StopRunsForMove, this clears the recorded flags and refreshes the display but sends
    // no engine command. The cruise list is refilled for the current camera, which need not be the
    // one the request named.
    if (cam.AutoScanOn()) {
        cam.SetAutoScanOn(0);
        if (IsCurrent(cam))
            ShowAutoScan(FALSE);
    }
    if (cam.CruiseRunning()) {
        cam.SetCruiseRunning(0);
        const PtzCam current = PtzCam::Current();
        if (m_pageCruise.m_hWnd)
            m_pageCruise.FillList(current.device, current.channel);
    }
}

LRESULT CDlgFloatPanel::OnRemotePtz(WPARAM wParam, LPARAM lParam) {
    // The device is in the low 16 bits of wParam and the code in the next 16; lParam carries the
    // value below and the stop flag above. An lParam of 0x00010004 means stop with value 4. Cruise
    // codes are turned away here because OnRemoteCruise takes them in its own layout.
    const LONG device = static_cast<LONG>(wParam & 0xFFFF);
    const LONG code = static_cast<LONG>((wParam >> 16) & 0xFFFF);
    const LONG value = static_cast<LONG>(lParam & 0xFFFF);
    const bool stop = ((lParam >> 16) & 0xFFFF) != 0;
    const PtzCam cam = RemoteCamera(device);
    if (!cam.Valid() || (code >= PTZ_CRUISE_PRESET && code <= PTZ_CRUISE_STOP))
        return 0;
    IPtzEngine& engine = PtzEngine();
    if (code == PTZ_GOTO_PRESET || code == PTZ_SET_PRESET || code == PTZ_CLEAR_PRESET) {
        // The request counts presets from 0 and the engine from 1, so value 0 addresses preset 1.
        engine.Preset(cam.Row(), code, value + 1);
    } else if (code == PTZ_AUTO_SCAN) {
        RemoteAutoScan(cam, stop, m_nSpeed);
    } else if (code == PTZ_LIGHT || code == PTZ_WIPER) {
        RemoteLamp(cam, code, stop, m_nSpeed);
    } else if (IsLens(code)) {
        if (stop) {
            engine.Control(cam.Row(), code, 1, m_nSpeed);
        } else {
            RemoteStopRuns(cam);
            engine.Control(cam.Row(), code, 0, m_nSpeed);
            RemoteStopRuns(cam);
        }
    } else {
        engine.Control(cam.Row(), code, 1, m_nSpeed);
    }
    return 0;
}

LRESULT CDlgFloatPanel::OnRemotePtzSpeed(WPARAM wParam, LPARAM lParam) {
    const LONG device = static_cast<LONG>(wParam & 0xFFFF);
    LONG code = static_cast<LONG>((wParam >> 16) & 0xFFFF);
    const LONG speed = static_cast<LONG>(lParam & 0xFFFF);
    const bool stop = ((lParam >> 16) & 0xFFFF) != 0;
    const PtzCam cam = RemoteCamera(device);
    if (!cam.Valid())
        return 0;
    // The mirroring comes before the code is sorted into its group, so the branches below work on
    // the code that is really sent. The speed is the one in the message, not the panel's own.
    if (cam.Reversed())
        code = PtzMirror(code);
    if (code == PTZ_LIGHT || code == PTZ_WIPER) {
        RemoteLamp(cam, code, stop, speed);
    } else if (IsLens(code) || IsDirection(code)) {
        if (stop) {
            PtzEngine().Control(cam.Row(), code, 1, speed);
        } else {
            RemoteStopRuns(cam);
            PtzEngine().Control(cam.Row(), code, 0, speed);
            RemoteStopRuns(cam);
        }
    } else if (code == PTZ_AUTO_SCAN) {
        RemoteAutoScan(cam, stop, speed);
    }
    return 0;
}

LRESULT CDlgFloatPanel::OnRemoteCruise(WPARAM wParam, LPARAM lParam) {
    // The layout differs from the other remote messages: the code is the low byte of wParam and
    // the device its upper 16 bits, while lParam holds cruise, point and value. For example
    // 0x02030005 is cruise 2, point 3, value 5. The numbers go to the engine as received, without
    // the + 1 that the cruise page adds to its slots.
    const LONG code = static_cast<LONG>(wParam & 0xFF);
    const LONG device = static_cast<LONG>((wParam >> 16) & 0xFFFF);
    const LONG cruise = static_cast<LONG>((static_cast<DWORD>(lParam) >> 24) & 0xFF);
    const LONG point = static_cast<LONG>((lParam >> 16) & 0xFF);
    const LONG value = static_cast<LONG>(lParam & 0xFFFF);
    const PtzCam cam = RemoteCamera(device);
    if (!cam.Valid())
        return 0;
    IPtzEngine& engine = PtzEngine();
    if (code >= PTZ_CRUISE_PRESET && code <= PTZ_CRUISE_CLEAR)
        engine.Cruise(cam.Row(), code, cruise, point, value);
    else if (code == PTZ_CRUISE_RUN || code == PTZ_CRUISE_STOP)
        engine.Cruise(cam.Row(), code, cruise, 0, 0);
    else if (code >= PTZ_TRACK_RECORD && code <= PTZ_TRACK_RUN)
        engine.Track(cam.Row(), code, value);
    else
        engine.Track(cam.Row(), code, 0);
    return 0;
}
