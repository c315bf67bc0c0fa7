/*
 * Holds the controls of the motion search: a bar with play/pause and stop, and a panel with
 * calendar, camera, sliders, region buttons and the list of hits. They reach each other, the play
 * window and the record window through SmartHost, and hand page-wide actions to the page window in
 * PbHost when there is one. A new camera or day runs ApplySettings, then a first-picture preview,
 * then a reload of the record list. StartSearch plays only once a region exists. Each class keeps
 * its own state, and its SetState enables the controls to match.
 */
#include "core/path_helpers.h"
#include "playback/core/play_time.h"
#include "playback/widgets/host.h"
#include "playback/widgets/searchrecord.h"
#include "playback/smart/segments.h"
#include "playback/smart/smart_windows.h"
#include "ui/listctrlex.h"
#include "ui/memdc.h"
#include "ui/skinscroll.h"

#include <algorithm>
#include <cstdio>

namespace {

// The transparent colour of the button bitmaps.
constexpr COLORREF kKey = RGB(255, 0, 255);
// Holds the picture's path. The column is inserted with width 0, so it carries data without being
// seen.
constexpr int kResultPathColumn = 2;
constexpr int kButtonWidth = 117, kButtonHeight = 24; // the faces' size
// What a search disables: the camera, the span's pickers and the pause-on-hit box.
constexpr UINT kSpanControls[] = {IDC_INTELLI_CAMERA,      IDC_INTELLI_CAMERA_LABEL, IDC_INTELLI_START_DATE,
                                  IDC_INTELLI_START_TIME,  IDC_INTELLI_END_DATE,     IDC_INTELLI_END_TIME,
                                  IDC_INTELLI_PAUSE_ON_HIT};
constexpr UINT kPickerIds[4] = {IDC_INTELLI_START_DATE, IDC_INTELLI_START_TIME, IDC_INTELLI_END_DATE,
                                IDC_INTELLI_END_TIME};

// A tip of 0 leaves the button's present tip text as it is.
void SetButton(CButtonST& b, int in, int out, UINT tip = 0) {
    b.SetBitmapIds(in, kKey, out, kKey);
    if (tip)
        b.SetTipText(PbLoadStr(tip));
}

// A control that the dialog does not have is passed over.
void Enable(CWnd* parent, UINT id, BOOL on) {
    if (CWnd* w = parent->GetDlgItem(id))
        w->EnableWindow(on);
}

CString FormatHitTime(time_t t) {
    const CTime c(static_cast<__time64_t>(t));
    CString s;
    s.Format("%04d-%02d-%02d  %02d:%02d:%02d", c.GetYear(), c.GetMonth(), c.GetDay(), c.GetHour(),
             c.GetMinute(), c.GetSecond());
    return s;
}

} // namespace

// ---- the control bar ----

BEGIN_MESSAGE_MAP(CDlgIntelliReelctl, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_BN_CLICKED(IDC_INTELLI_PLAY_PAUSE, OnPlayPause)
ON_BN_CLICKED(IDC_INTELLI_STOP, OnStop)
END_MESSAGE_MAP()

BOOL CDlgIntelliReelctl::OnInitDialog() {
    CDialog::OnInitDialog();
    m_btnPlay.SubclassDlgItem(IDC_INTELLI_PLAY_PAUSE, this);
    m_btnStop.SubclassDlgItem(IDC_INTELLI_STOP, this);
    m_btnPlay.SetTipText(PbLoadStr(5601));
    m_btnStop.SetTipText(PbLoadStr(5609));
    // Set before the two calls below, because SetState and OnSize skip the buttons without it.
    m_bInit = TRUE;
    SetState(Idle);
    CRect c;
    GetClientRect(&c);
    OnSize(0, c.Width(), c.Height());
    return TRUE;
}

BOOL CDlgIntelliReelctl::PreTranslateMessage(MSG* msg) {
    return PbSwallowInput(msg) || CDialog::PreTranslateMessage(msg);
}

void CDlgIntelliReelctl::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (!m_bInit)
        return;
    // Places the pair from the middle of the bar: at 400 x 40 the play button stands at 72, 5 and
    // the stop button at 106, 5.
    const int x = cx / 2 - 128, y = (cy - 32) / 2 + 1;
    m_btnPlay.MoveWindow(x, y, 32, 31);
    m_btnStop.MoveWindow(x + 34, y, 32, 31);
}

void CDlgIntelliReelctl::OnPaint() {
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    // Painting goes to a memory bitmap first, which avoids flicker. The background is loaded for
    // each paint and so has to be deleted again below.
    CMemDCEX mem(&dc, c);
    HBITMAP back = LoadSkinPicture(238);
    DrawSkinBitmap(&mem, back, c);
    if (back)
        DeleteObject(back);
}

// Changes the faces and blocks the buttons but leaves m_state alone. StartSearch relies on that to
// lock the bar before the search is under way.
void CDlgIntelliReelctl::DisableButtons() {
    SetButton(m_btnPlay, 268, 268, 5601);
    SetButton(m_btnStop, 274, 274);
    m_btnPlay.EnableWindow(FALSE);
    m_btnStop.EnableWindow(FALSE);
}

// State and origin are stored even before the dialog is initialised; the buttons follow only once
// they exist. fromList is remembered so that OnPlayPause can pass it on when it switches between
// replay and pause.
void CDlgIntelliReelctl::SetState(int state, BOOL fromList) {
    m_state = state;
    m_bFromList = fromList;
    if (!m_bInit)
        return;
    switch (state) {
    case Idle:
    case Searching:
        DisableButtons();
        break;
    case Replaying:
        SetButton(m_btnPlay, 266, 264, 5602);
        SetButton(m_btnStop, 275, 273);
        m_btnPlay.EnableWindow(TRUE);
        m_btnStop.EnableWindow(TRUE);
        break;
    default: // paused at a hit, replay paused
        SetButton(m_btnPlay, 269, 267, 5601);
        SetButton(m_btnStop, 275, 273);
        m_btnPlay.EnableWindow(TRUE);
        m_btnStop.EnableWindow(TRUE);
        break;
    }
    // The panel's controls follow the bar in these two states only: free when idle, locked when
    // searching. Replay and pause leave them as they are.
    if (state == Idle || state == Searching)
        if (CDLgIntelliSet* set = SmartHost().m_pSet)
            for (UINT id : {IDC_INTELLI_CAMERA_LABEL, IDC_INTELLI_INTERVAL_LABEL, IDC_INTELLI_SENSITIVITY,
                            IDC_INTELLI_INTERVAL, IDC_INTELLI_PAUSE_ON_HIT})
                Enable(set, id, state == Idle);
    Invalidate();
}

// Pauses a running replay, or resumes from a pause. Resuming continues the open stream if there is
// one and otherwise starts a new replay at m_resume.
void CDlgIntelliReelctl::OnPlayPause() {
    SmartWindowsHost& h = SmartHost();
    if (h.m_pPlay == nullptr || h.m_pSet == nullptr)
        return;
    if (m_state == Replaying) {
        // Kept in case the stream is gone by the time the user resumes.
        m_resume = h.m_pPlay->GetPlayTime();
        h.m_pPlay->Pause(1);
        SetState(ReplayPaused, m_bFromList);
    } else if (m_state == ReplayPaused || m_state == PausedAtHit) {
        if (h.m_pPlay->StreamOpened()) {
            h.m_pPlay->Pause(0);
            SetState(Replaying, m_bFromList);
            return;
        }
        const smart::IntelliSettings& s = h.m_pSet->Settings();
        const time_t resume = m_resume;
        // Has to precede StartPlay: the choice between analysing and only displaying is made while
        // the stream opens.
        h.m_pPlay->SetDisplayOnly(1);
        // A resume time outside the search span starts nothing, and the bar stays paused.
        if (resume >= s.start && resume <= s.end &&
            h.m_pPlay->StartPlay(s.camera, s.channel, resume, s.end)) {
            SetState(Replaying, m_bFromList);
            // The panel's searching state also serves this replay: it locks the span and region
            // controls and leaves the stop button usable.
            h.m_pSet->SetState(CDLgIntelliSet::Searching);
        }
    }
}

void CDlgIntelliReelctl::OnStop() {
    SmartWindowsHost& h = SmartHost();
    if (h.m_pSet)
        h.m_pSet->SetState(CDLgIntelliSet::Idle);
    // SendMessage returns only after the page has handled the stop, so the bar turns idle after
    // that and not before.
    if (HWND page = PbHost().m_hPageWnd)
        ::SendMessage(page, WM_INTELLI_BAR_STOP, 0, 0);
    else
        SmartPageStopSearch();
    SetState(Idle, FALSE);
    if (h.m_pSet) {
        h.m_pSet->m_calendar.EnableWindow(TRUE);
        // Does more than refresh the camera: through ApplySettings it empties the hit list and
        // deletes its pictures, then it fetches a first picture anew.
        h.m_pSet->OnCameraChanged();
    }
}

// ---- the settings panel ----

BEGIN_MESSAGE_MAP(CDLgIntelliSet, CDlgUI)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_CTLCOLOR()
ON_WM_CLOSE()
ON_CBN_SELCHANGE(IDC_INTELLI_CAMERA, OnCameraSelChange)
ON_BN_CLICKED(IDC_INTELLI_START, OnStartSearch)
ON_BN_CLICKED(IDC_INTELLI_STOP, OnStopSearch)
ON_BN_CLICKED(IDC_INTELLI_ADD_REGION, OnAddRegion)
ON_BN_CLICKED(IDC_INTELLI_DEL_REGION, OnDeleteRegion)
ON_BN_CLICKED(IDC_INTELLI_PAUSE_ON_HIT, OnPauseOnHit)
ON_NOTIFY(NM_DBLCLK, IDC_INTELLI_RESULTS, OnResultDblClk)
ON_MESSAGE(WM_CALENDAR_CLICKED, OnCalendarChanged)
ON_MESSAGE(WM_SLIDER_MOVED, OnSliderMoved)
END_MESSAGE_MAP()

CDLgIntelliSet::CDLgIntelliSet() : CDlgUI(IDD_INTELLI_SET) {
    // One brush for the dialog's life, used by OnPaint and lent to the controls by OnCtlColor.
    m_brush.CreateSolidBrush(RGB(185, 185, 187));
}

BOOL CDLgIntelliSet::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_font.CreateFont(15, 6, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    char dir[MAX_PATH] = {};
    GetProgramDir(dir);
    // Without the folder each picture's own save fails and says so.
    (void)CreateDirIfMissing((std::string(dir) + "IntelliPic").c_str());
    m_camera.SubclassDlgItem(IDC_INTELLI_CAMERA, this);
    for (int i = 0; i < 4; ++i) {
        m_pickers[i].SubclassDlgItem(kPickerIds[i], this);
        // The pickers come in pairs, date then time: 0 and 1 for the start, 2 and 3 for the end.
        // An even index is therefore a date.
        m_pickers[i].SetFormat(i % 2 == 0 ? "yyyy-MM-dd" : "HH:mm:ss");
    }
    m_btnAdd.SubclassDlgItem(IDC_INTELLI_ADD_REGION, this);
    m_btnDelete.SubclassDlgItem(IDC_INTELLI_DEL_REGION, this);
    m_btnStart.SubclassDlgItem(IDC_INTELLI_START, this);
    m_btnStop.SubclassDlgItem(IDC_INTELLI_STOP, this);
    for (CButtonST* b : {&m_btnAdd, &m_btnDelete, &m_btnStart, &m_btnStop}) {
        b->SetImageAlign(3, FALSE); // the caption over the face
        b->SetStateColor(CButtonST::BTNST_COLOR_FG_OUT, RGB(235, 235, 235), FALSE);
        b->SetStateColor(CButtonST::BTNST_COLOR_FG_IN, RGB(255, 255, 255), FALSE);
    }
    SetButton(m_btnAdd, 1071, 1071);
    SetButton(m_btnDelete, 1072, 1073);
    SetButton(m_btnStart, 1075, 1076, 5620);
    SetButton(m_btnStop, 1080, 1081);
    // Both wait for a region; SetState enables them in the idle state when the play window has at
    // least one.
    m_btnDelete.EnableWindow(FALSE);
    m_btnStart.EnableWindow(FALSE);
    m_sensitivity.SubclassDlgItem(IDC_INTELLI_SENSITIVITY, this);
    m_interval.SubclassDlgItem(IDC_INTELLI_INTERVAL, this);
    for (CStaticSlider* s : {&m_sensitivity, &m_interval}) {
        s->SetChannelBitmaps(1067, 1068, TRUE, kSliderKeyFromPixel);
        s->SetThumbBitmaps(561, 561, TRUE, kSliderKeyFromPixel);
    }
    // The settings' first values are the sliders' starting positions (one source).
    m_interval.SetRange(1, smart::kIntervalPositions, FALSE);
    m_interval.SetPos(smart::kIntervalStart);
    m_sensitivity.SetRange(smart::kSensitivityMin, smart::kSensitivityMax, FALSE);
    m_sensitivity.SetPos(smart::kSensitivityStart);
    CheckDlgButton(IDC_INTELLI_PAUSE_ON_HIT, smart::kPauseOnHitStart ? BST_CHECKED : BST_UNCHECKED);
    // CheckDlgButton sends no click message, so the handler is called by hand to bring the
    // interval slider in line with the box.
    OnPauseOnHit();
    m_settings = smart::SettingsFromControls(m_sensitivity.GetPos(), m_interval.GetPos(),
                                             IsDlgButtonChecked(IDC_INTELLI_PAUSE_ON_HIT) == BST_CHECKED);
    m_calendar.Create(CRect(0, 0, 10, 10), this, IDC_INTELLI_CALENDAR, 2);
    m_list.SubclassDlgItem(IDC_INTELLI_RESULTS, this);
    m_list.SetExtendedStyle(0x63);
    m_list.InsertColumn(0, PbLoadStr(1263), LVCFMT_CENTER, 60);
    m_list.InsertColumn(1, PbLoadStr(1264), LVCFMT_CENTER, 150);
    m_list.InsertColumn(kResultPathColumn, "", LVCFMT_LEFT, 0);
    m_list.SetItemBkColors(RGB(240, 240, 242), RGB(222, 224, 228));
    m_list.InitToolTip(0, -1, FALSE, 0);
    m_hTitle = LoadSkinPicture(1034);
    FillCameraCombo();
    const time_t today = playback::Midnight(playback::DateOf(time(nullptr)));
    // An empty span for today, until ApplySettings asks the host for the real range.
    m_settings.start = m_settings.end = today;
    ShowSpan();
    // From here on OnSize and SetState act. It comes after the controls are attached, since both
    // use them without testing.
    m_bInit = TRUE;
    CRect c;
    GetClientRect(&c);
    OnSize(0, c.Width(), c.Height());
    MarkCalendar();
    return TRUE;
}

BOOL CDLgIntelliSet::PreTranslateMessage(MSG* msg) {
    return PbSwallowInput(msg) || CDlgUI::PreTranslateMessage(msg);
}

// Stacks the panel from the top with a running y: calendar, three labelled rows, the check box,
// two rows of buttons, the title and the hit list.
void CDLgIntelliSet::OnSize(UINT type, int cx, int cy) {
    CDlgUI::OnSize(type, cx, cy);
    if (!m_bInit)
        return;
    CRect fit;
    m_calendar.GetFitRect(fit);
    const int calendarX = std::max(0, (cx - fit.Width()) / 2);
    m_calendar.MoveWindow(calendarX, 4, fit.Width(), fit.Height());
    int y = fit.Height() + 12;
    const int labelW = 84, gap = 6, right = cx - 6;
    // Puts a label at the left and its control in the remaining width, then moves down 26 pixels.
    auto row = [&](UINT label, CWnd& control, int h) {
        if (CWnd* l = GetDlgItem(label))
            l->MoveWindow(6, y + 3, labelW, 16);
        control.MoveWindow(6 + labelW, y, right - 6 - labelW, h);
        y += 26;
    };
    row(IDC_INTELLI_CAMERA_LABEL, m_camera, 22);
    row(IDC_INTELLI_SENSITIVITY_LABEL, m_sensitivity, 18);
    row(IDC_INTELLI_INTERVAL_LABEL, m_interval, 18);
    if (CWnd* box = GetDlgItem(IDC_INTELLI_PAUSE_ON_HIT))
        box->MoveWindow(6, y, right - 6, 18);
    y += 26;
    // Two buttons share the width but do not grow past their bitmaps: a panel 200 wide gives 91
    // each, one 300 wide gives the full 117.
    const int bw = std::min(kButtonWidth, (right - 6 - gap) / 2);
    m_btnAdd.MoveWindow(6, y, bw, kButtonHeight);
    m_btnDelete.MoveWindow(6 + bw + gap, y, bw, kButtonHeight);
    y += 30;
    m_btnStart.MoveWindow(6, y, bw, kButtonHeight);
    m_btnStop.MoveWindow(6 + bw + gap, y, bw, kButtonHeight);
    y += 32;
    m_titleRect = CRect(1, y, cx - 1, y + 20);
    y += 22;
    // The list takes the remaining height, but at least 20 pixels even when the panel is too
    // short.
    m_list.MoveWindow(0, y, cx, std::max(20, cy - y));
    Invalidate();
}

void CDLgIntelliSet::OnPaint() {
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    PaintTitledPanel(&dc, c, m_brush, m_hTitle, m_titleRect, m_font, PbLoadStr(5032), 2);
}

HBRUSH CDLgIntelliSet::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC || ctlColor == CTLCOLOR_BTN || ctlColor == CTLCOLOR_DLG) {
        dc->SetTextColor(RGB(60, 63, 80));
        dc->SetBkMode(TRANSPARENT);
        // Windows only borrows this brush to paint the background, so the handler must not create
        // a new one per call. Transparent text mode lets it show behind the captions.
        return static_cast<HBRUSH>(m_brush.GetSafeHandle());
    }
    return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
}

void CDLgIntelliSet::FillCameraCombo() {
    if (!m_camera.m_hWnd)
        return;
    m_camera.ResetContent();
    const ULONGLONG open = SmartHost().m_pfnOpenCameras ? SmartHost().m_pfnOpenCameras() : 0;
    for (int slot : PlayableCameras(open)) {
        const int item = m_camera.AddString(PbHost().m_strCameraName[slot]);
        // The item carries its slot because position and slot differ once a camera is missing:
        // with slots 0, 2 and 5 listed, item 1 stands for slot 2.
        m_camera.SetItemData(item, DWORD_PTR(slot));
    }
    // With an empty list nothing gets selected and GetCurSel stays -1, which the callers test
    // before they go on.
    m_camera.SetCurSel(0);
}

// Starts a fresh search setup: deletes the saved pictures, empties the hit list, then reads the
// controls and the host's range into m_settings and the play window. Call it only when the last
// results may go.
BOOL CDLgIntelliSet::ApplySettings() {
    // The pictures and rows of the last search go.
    char dir[MAX_PATH] = {};
    GetProgramDir(dir);
    const std::string folder = std::string(dir) + "IntelliPic";
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA((folder + "\\*.jpg").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        // FindFirstFile has already delivered the first name, so the delete comes before the first
        // FindNextFile.
        do
            DeleteFileA((folder + "\\" + found.cFileName).c_str());
        while (FindNextFileA(find, &found));
        FindClose(find);
    }
    m_list.DeleteAllItems();
    const int sel = m_camera.GetCurSel();
    smart::IntelliSettings s =
        smart::SettingsFromControls(m_sensitivity.GetPos(), m_interval.GetPos(),
                                    IsDlgButtonChecked(IDC_INTELLI_PAUSE_ON_HIT) == BST_CHECKED);
    // -1 stands for no camera; PreviewFirstPicture tests for it.
    s.camera = sel >= 0 ? int(m_camera.GetItemData(sel)) : -1;
    s.channel = 0;
    // Without a range callback the span stays 0 to 0.
    s.start = s.end = 0;
    if (SmartHost().m_pfnSearchRange)
        SmartHost().m_pfnSearchRange(&s.start, &s.end);
    m_settings = s;
    ShowSpan();
    if (CDlgIntelliPlay* play = SmartHost().m_pPlay)
        play->SetSettings(s);
    return TRUE;
}

// Lasts until the next ApplySettings, which takes the range from the host again.
void CDLgIntelliSet::SetSearchStart(time_t t) {
    m_settings.start = t;
    ShowSpan();
}

void CDLgIntelliSet::SetSearchEnd(time_t t) {
    m_settings.end = t;
    ShowSpan();
}

void CDLgIntelliSet::ShowSpan() {
    if (!m_pickers[0].m_hWnd)
        return;
    SetPickerPair(m_pickers[0], m_pickers[1], m_settings.start);
    SetPickerPair(m_pickers[2], m_pickers[3], m_settings.end);
}

// Fills the camera list anew and selects its first entry. Unlike OnCameraChanged it starts no
// preview and leaves the regions alone. Returns -1 without a camera.
int CDLgIntelliSet::Refresh() {
    FillCameraCombo();
    if (m_camera.GetCurSel() < 0)
        return -1;
    ApplySettings();
    if (CIntelliShowRecordWnd* result = SmartHost().m_pResult)
        result->LoadCamera(m_settings.camera);
    return 0;
}

void CDLgIntelliSet::PreviewFirstPicture() {
    CDlgIntelliPlay* play = SmartHost().m_pPlay;
    if (play == nullptr || m_settings.camera < 0)
        return;
    // Regions belong to the picture they were drawn on, so they go before the new one is fetched.
    play->ClearRegions();
    play->PreviewFirstPicture(m_settings.camera, 0, m_settings.start, m_settings.end);
}

// The settings come first: the preview and the record list both use the camera that ApplySettings
// stores.
void CDLgIntelliSet::OnCameraChanged() {
    if (m_camera.GetCurSel() < 0)
        return;
    ApplySettings();
    PreviewFirstPicture();
    if (CIntelliShowRecordWnd* result = SmartHost().m_pResult)
        result->LoadCamera(m_settings.camera);
}

void CDLgIntelliSet::OnCameraSelChange() {
    OnCameraChanged();
}

// Locks the bar, works out where to begin, takes over the settings and starts the play. The panel
// turns to searching only if the play has started.
void CDLgIntelliSet::StartSearch() {
    if (m_state != 0 && m_state != 3 && m_state != 5 && m_state != 6)
        return;
    SmartWindowsHost& h = SmartHost();
    if (h.m_pBar)
        h.m_pBar->DisableButtons();
    time_t from = 0, rangeStart = 0, rangeEnd = 0;
    if (h.m_pResult) {
        rangeStart = h.m_pResult->RangeStart();
        rangeEnd = h.m_pResult->RangeEnd();
        const time_t t = h.m_pResult->m_timeBar.m_hWnd ? time_t(h.m_pResult->m_timeBar.GetCurTime()) : 0;
        // Begins at the bar's position if that lies in the range, with the end excluded. For 08:00
        // to 12:00, a bar at 09:30 begins there, while 12:00 or 07:00 begins at 08:00.
        from = t < rangeStart || t >= rangeEnd ? rangeStart : t;
    }
    // Runs ahead of the region check, so the old hits are cleared even when the search is then
    // refused.
    ApplySettings();
    if (h.m_pPlay == nullptr || h.m_pPlay->RegionCount() == 0) {
        PbMessageBox(this, 5302);
        return;
    }
    if (rangeStart == rangeEnd)
        PbMessageBox(this, 5303);
    if (h.m_pPlay->StartPlay(m_settings.camera, m_settings.channel, from, rangeEnd))
        SetState(Searching); // the record list is blocked with the state
}

void CDLgIntelliSet::OnStopSearch() {
    if (HWND page = PbHost().m_hPageWnd)
        ::SendMessage(page, WM_INTELLI_STOP_SEARCH, 0, 0);
    CDlgIntelliPlay* play = SmartHost().m_pPlay;
    // The panel turns idle only when StopPlay reports success. While an analysis is still busy it
    // returns false, the controls stay locked, and the user can press stop again.
    if (play && play->StopPlay())
        SetState(Idle); // unblocks the record list
}

void CDLgIntelliSet::OnAddRegion() {
    if (HWND page = PbHost().m_hPageWnd)
        ::SendMessage(page, WM_INTELLI_ADD_REGION, 0, 0);
}

void CDLgIntelliSet::OnDeleteRegion() {
    if (HWND page = PbHost().m_hPageWnd)
        ::SendMessage(page, WM_INTELLI_DEL_REGION, 0, 0);
    else
        SmartPageDeleteRegion();
}

void CDLgIntelliSet::OnPauseOnHit() {
    const BOOL pause = IsDlgButtonChecked(IDC_INTELLI_PAUSE_ON_HIT) == BST_CHECKED;
    m_settings.mode = pause ? smart::StopAtFirstHit : smart::ContinueSearch;
    // The interval spaces successive hits, so it has no use in a search that stops at the first
    // one.
    m_interval.EnableSlider(!pause);
    Enable(this, IDC_INTELLI_INTERVAL_LABEL, !pause);
}

void CDLgIntelliSet::OnResultDblClk(NMHDR*, LRESULT* result) {
    *result = 0;
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    // Replay begins 4 seconds ahead of the hit, so that what led up to it is seen: a hit at
    // 10:00:30 plays from 10:00:26.
    const time_t t = time_t(m_list.GetItemData(row)) - 4;
    if (HWND page = PbHost().m_hPageWnd)
        ::SendMessage(page, WM_INTELLI_REPLAY, WPARAM(t), 0);
    else
        SmartPageReplayFrom(t);
}

// Marks are set per calendar cell, not per day of the month. If the shown month or its marks
// cannot be read, the old marks stay.
void CDLgIntelliSet::MarkCalendar() {
    DWORD first = 0;
    BOOL marks[kCalendarCells] = {};
    if (!m_calendar.m_hWnd || !m_calendar.GetShownMonth(first) ||
        !ReadDayMarks(PbHost().m_pDiskClass, first, marks))
        return;
    for (int i = 0; i < kCalendarCells; ++i)
        m_calendar.SetDayFlag(marks[i], i);
    m_calendar.Invalidate();
}

// The click may have turned to another month, so the marks are read again before the new day is
// applied. Like a camera change, this clears the hits and the regions.
LRESULT CDLgIntelliSet::OnCalendarChanged(WPARAM, LPARAM) {
    MarkCalendar();
    OnCameraChanged();
    return 0;
}

LRESULT CDLgIntelliSet::OnSliderMoved(WPARAM id, LPARAM) {
    if (id == IDC_INTELLI_SENSITIVITY)
        m_sensitivity.Invalidate();
    else if (id == IDC_INTELLI_INTERVAL)
        m_interval.Invalidate();
    return 0;
}

// The base handler is not called, so closing does not end the dialog here; it stops the search
// through the page and drops the regions.
void CDLgIntelliSet::OnClose() {
    if (HWND page = PbHost().m_hPageWnd)
        ::SendMessage(page, WM_INTELLI_CLOSE, 0, 0);
    else
        SmartPageStopSearch();
    if (CDlgIntelliPlay* play = SmartHost().m_pPlay)
        play->ClearRegions();
}

// Appends a hit as the last row, numbered from 1. The time is also stored as item data, which is
// what a double click replays from.
void CDLgIntelliSet::AddResult(LPCSTR path, time_t t) {
    if (!m_list.m_hWnd)
        return;
    const int row = m_list.GetItemCount();
    CString number;
    number.Format("%d", row + 1);
    m_list.InsertItem(row, number);
    m_list.SetItemText(row, 1, FormatHitTime(t));
    m_list.SetItemText(row, kResultPathColumn, path);
    m_list.SetItemData(row, DWORD_PTR(t));
}

// Handles idle, searching and replaying; another value changes neither m_state nor the buttons.
// fromList matters only for a replay.
void CDLgIntelliSet::SetState(int state, BOOL fromList) {
    if (!m_bInit)
        return;
    CDlgIntelliPlay* play = SmartHost().m_pPlay;
    CIntelliShowRecordWnd* result = SmartHost().m_pResult;
    // Without a play window this is 0, so the start and delete buttons stay blocked in the idle
    // state.
    const int regions = play ? play->RegionCount() : 0;
    // The record list and the time bar start previews, which would cut into a search or a replay:
    // both take clicks only while the panel is idle.
    if (result && (state == Searching || state == Idle || state == Replaying))
        result->BlockList(state != Idle);
    if (state == Searching) {
        m_state = state;
        for (UINT id : kSpanControls)
            Enable(this, id, FALSE);
        SetButton(m_btnAdd, 1069, 1070);
        m_btnAdd.EnableWindow(FALSE);
        m_btnDelete.EnableWindow(FALSE);
        m_btnStart.EnableWindow(FALSE);
        m_btnStop.EnableWindow(TRUE);
        if (result && result->m_timeBar.m_hWnd)
            result->m_timeBar.EnableWindow(FALSE);
    } else if (state == Idle) {
        m_state = state;
        for (UINT id : kSpanControls)
            Enable(this, id, TRUE);
        if (result && result->m_timeBar.m_hWnd)
            result->m_timeBar.EnableWindow(TRUE);
        m_btnStop.EnableWindow(FALSE);
        // Adding is open until MaxRegions is reached, the same limit that AddRegion enforces.
        if (regions < CIntelliSearch::MaxRegions) {
            SetButton(m_btnAdd, 1071, 1071);
            m_btnAdd.EnableWindow(TRUE);
        } else {
            SetButton(m_btnAdd, 1069, 1070);
            m_btnAdd.EnableWindow(FALSE);
        }
        // A search needs a region, so both buttons follow the count. It is read at this call only:
        // SetState has to run again after a region is added or removed.
        m_btnStart.EnableWindow(regions > 0);
        m_btnDelete.EnableWindow(regions > 0);
    } else if (state == Replaying) {
        m_state = state;
        if (result && result->m_timeBar.m_hWnd)
            result->m_timeBar.EnableWindow(FALSE);
        m_btnStop.EnableWindow(FALSE);
        // A replay chosen from the hit list blocks the start and region buttons. Another replay
        // leaves the region buttons as they were and allows a new search at once.
        if (fromList) {
            m_btnStart.EnableWindow(FALSE);
            SetButton(m_btnAdd, 1069, 1070);
            m_btnAdd.EnableWindow(FALSE);
            m_btnDelete.EnableWindow(FALSE);
        } else {
            m_btnStart.EnableWindow(TRUE);
        }
    }
}
