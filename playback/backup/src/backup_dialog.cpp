/*
 * Lets the user pick cameras, recording types and a time span, shows how much the matching
 * recordings take, and copies them to a folder or burns them to a disc. Pickers, calendar and
 * record list feed the selection in m_job; Recompute turns it into m_list, which the size text,
 * the file window and the worker all use. The worker and the burner report back by window
 * messages, and their handlers move the bar and end the running state. While m_bRunning is set,
 * Recompute leaves m_list alone, because the worker was given its address. One dialog serves the
 * program: it is created on first show, hidden on cancel and destroyed by CloseRecordBackup.
 */
#include "playback/backup/backup_dialog.h"

#include "playback/backup/backup_host.h"
#include "playback/widgets/playbar.h"

#include "platform/gui/commdlg.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr UINT kCursorTimer = 1002;
// The order is the one OnPaint indexes by: top left, top, top right, left, bottom left, bottom,
// bottom right, right.
constexpr UINT kFrameBitmaps[8] = {881, 889, 888, 887, 885, 884, 886, 883};
constexpr UINT kIdlePicture = 1252;
constexpr int kButtonHover = 495, kButtonNormal = 494;
constexpr COLORREF kButtonKey = RGB(0xFF, 0xFF, 0x00);

// The program's scroll-bar skin, loaded once and kept for the program's life: the frames keep using it.
HBITMAP ScrollSkin() {
    static HBITMAP skin = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SCROLL_SKIN));
    return skin;
}

// Set by ShowRecordBackup and cleared by CloseRecordBackup; null means there is no dialog, and the
// free functions at the end test for that.
CDlgBackupParamSet* g_backupDialog = nullptr;

// Goes through local time, so the result is the user's midnight and not that of UTC.
PbTime MidnightOf(PbTime t) {
    const time_t value = time_t(t);
    std::tm tm{};
    localtime_r(&value, &tm);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    // Lets mktime work out whether summer time holds at midnight itself. On a day when the clocks
    // go forward at 02:00, a time of 15:00 carries summer time but midnight does not; keeping the
    // flag would give 23:00 of the day before.
    tm.tm_isdst = -1;
    return PbTime(mktime(&tm));
}

} // namespace

// ---- the file list ----

std::vector<BackupFileRow> BackupFileRows(const BackupList& list) {
    std::vector<BackupFileRow> rows;
    for (const BackupStruct* item : list) {
        // The segments are counted first because the loop below must know which one is the last: k
        // runs from 1 to j.
        LONG j = 0;
        for (const StoreSegment* s = item->segments; s != nullptr; s = s->next)
            ++j;
        const std::string name = CFunLocalBackup::FileStem(list, *item);
        LONG k = 0;
        for (const StoreSegment* s = item->segments; s != nullptr; s = s->next) {
            ++k;
            BackupFileRow row;
            // Named as the backup names the file: by the recording it holds (see CFunLocalBackup).
            const LONGLONG from = k == 1 ? std::max<LONGLONG>(item->start, s->start) : s->start;
            // Only the outer ends are cut to the asked span. For 10:00 to 11:00 over segments
            // 09:50-10:20, 10:20-10:50 and 10:50-11:10, the names show 10:00-10:20, 10:20-10:50
            // and 10:50-11:00. A single segment is both first and last, so it is cut at both ends.
            const LONGLONG to = k < j ? s->end : std::min<LONGLONG>(item->end, s->end);
            row.name = name + "_" + backupfiles::TimeText(from) + "-" + backupfiles::TimeText(to) + ".mp4";
            // The added 1 keeps a small file from showing as 0 K: 1500 bytes give 2, and 300 bytes
            // give 1.
            row.kilobytes = DWORD(CFunLocalBackup::SegmentBytes(*item, *s, k, j) / 1024 + 1);
            rows.push_back(row);
        }
    }
    return rows;
}

BEGIN_MESSAGE_MAP(CDlgBackupShowFiles, CDlgUI)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CDlgBackupShowFiles::OnInitDialog() {
    CDlgUI::OnInitDialog();
    // The control comes from the dialog template; m_list must be attached to it before the
    // colours, styles and columns below can reach it.
    m_list.SubclassDlgItem(IDC_BACKUP_FILE_LIST, this);
    m_list.SetItemBkColors(RGB(0xD2, 0xD2, 0xD2), RGB(0xF0, 0xF0, 0xF0));
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, "", LVCFMT_CENTER, 20);
    m_list.InsertColumn(1, PbLoadStr(2413), LVCFMT_CENTER, 340);
    m_list.InsertColumn(2, PbLoadStr(2414), LVCFMT_CENTER, 70);
    m_listFrame = SkinWndScrol(&m_list, ScrollSkin());
    // The close button: the program's button pictures on the window's own background, white text,
    // red while it has the focus.
    m_btnClose.SubclassDlgItem(IDOK, this);
    m_btnClose.SetBitmapIds(kButtonHover, kButtonKey, kButtonNormal, kButtonKey);
    m_btnClose.SetTransparentBk(FALSE);
    m_btnClose.SetDrawBorder(FALSE, FALSE);
    for (int state : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT})
        m_btnClose.SetStateColor(state, RGB(0xFF, 0xFF, 0xFF), FALSE);
    m_btnClose.SetStateColor(CButtonST::BTNST_COLOR_FG_FOCUS, RGB(0xFF, 0, 0), FALSE);
    m_btnClose.FitToImage();
    return TRUE;
}

BOOL CDlgBackupShowFiles::PreTranslateMessage(MSG* msg) {
    // A message that PbSwallowInput takes counts as handled, so it is neither passed to the base
    // class nor dispatched.
    return PbSwallowInput(msg) || CDlgUI::PreTranslateMessage(msg);
}

// Builds the rows anew as plain text. The window keeps no pointer into the list, so the caller may
// free or rebuild the list while the window stays open.
void CDlgBackupShowFiles::FillList(const BackupList& list) {
    m_list.DeleteAllItems();
    int n = 0;
    for (const BackupFileRow& row : BackupFileRows(list)) {
        CString number, size;
        number.Format("%d", n + 1);
        size.Format("%u K", unsigned(row.kilobytes));
        m_list.InsertItem(n, number);
        m_list.SetItemText(n, 1, row.name.c_str());
        m_list.SetItemText(n, 2, size);
        ++n;
    }
}

HBRUSH CDlgBackupShowFiles::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_DLG || ctlColor == CTLCOLOR_STATIC) {
        // Transparent text lets the returned brush show behind the letters instead of a block of
        // the default colour.
        dc->SetBkMode(TRANSPARENT);
        return m_brush;
    }
    return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
}

// ---- the backup dialog ----

BEGIN_MESSAGE_MAP(CDlgBackupParamSet, CDlgUI)
ON_WM_CREATE()
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
ON_CONTROL_RANGE(BN_CLICKED, IDC_BACKUP_SCHEDULE, IDC_BACKUP_ALARM, OnTypeBox)
ON_BN_CLICKED(IDC_BACKUP_ALL, SelectAll)
ON_BN_CLICKED(IDC_BACKUP_NONE, SelectNone)
ON_BN_CLICKED(IDC_BACKUP_VIEW_FILES, OnViewFiles)
ON_BN_CLICKED(IDC_BACKUP_START, OnStartStop)
ON_BN_CLICKED(IDC_BACKUP_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_BACKUP_DISC, ChooseDisc)
ON_BN_CLICKED(IDC_BACKUP_LOCAL, ChooseLocal)
ON_CBN_SELCHANGE(IDC_BACKUP_DRIVES, OnDriveChanged)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_BACKUP_START_DATE, OnPickerChanged)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_BACKUP_START_TIME, OnPickerChanged)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_BACKUP_END_DATE, OnPickerChanged)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_BACKUP_END_TIME, OnPickerChanged)
ON_MESSAGE(WM_CALENDAR_CLICKED, OnCalendar)
ON_MESSAGE(WM_RECLIST_SPAN_START, OnSpanStart)
ON_MESSAGE(WM_RECLIST_SPAN_END, OnSpanEnd)
ON_MESSAGE(WM_RECLIST_CHECKED, OnChecked)
ON_MESSAGE(WM_RECLIST_CHOSEN, OnChosen)
ON_MESSAGE(WM_RECLIST_PRESSED, OnPressed)
ON_MESSAGE(WM_BACKUP_RESTORED, OnRestored)
ON_MESSAGE(WM_BACKUP_RESULT, OnResult)
ON_MESSAGE(WM_BACKUP_PROGRESS, OnProgress)
ON_MESSAGE(WM_BACKUP_DISC_EVENTS, OnDiscEvents)
END_MESSAGE_MAP()

CDlgBackupParamSet::CDlgBackupParamSet() : CDlgUI(IDD_RECORD_BACKUP, nullptr) {
    // The host's folder is only the starting value; SetFolder replaces it when the user picks
    // another.
    m_strFolder = BackupHost().m_strBackupFolder;
}

// Does again what OnDestroy does, for a dialog whose window was never made. After a normal close
// both run, so the stop calls must bear a second call; FreeList then finds an empty list. The
// worker is shut down before the list it points to is freed.
CDlgBackupParamSet::~CDlgBackupParamSet() {
    m_preview.Stop();
    m_worker.ModuleLocalBackupUninit();
    FreeList();
    for (HBITMAP b : m_frames)
        if (b != nullptr)
            DeleteObject(b);
    if (m_hIdlePicture != nullptr)
        DeleteObject(m_hIdlePicture);
}

// At WM_CREATE the template's controls do not exist yet, so only the windows made by hand are
// created here, and OnInitDialog attaches the rest. The 10 by 10 size is a placeholder until
// FitMonthCalendar runs. Returning -1 makes the creation of the dialog fail.
int CDlgBackupParamSet::OnCreate(LPCREATESTRUCT cs) {
    if (CDlgUI::OnCreate(cs) == -1)
        return -1;
    for (int i = 0; i < 8; ++i)
        m_frames[i] = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(kFrameBitmaps[i]));
    m_calendar.Create(CRect(0, 0, 10, 10), this, IDC_BACKUP_CALENDAR, 2);
    m_display.m_title.SetMode(RECLIST_MODE_BACKUP);
    m_display.m_list.SetMode(RECLIST_MODE_BACKUP);
    m_display.Create(CRect(0, 0, 10, 10), this, IDC_BACKUP_DISPLAY);
    return 0;
}

BOOL CDlgBackupParamSet::OnInitDialog() {
    CDlgUI::OnInitDialog();
    CheckRadioButton(IDC_BACKUP_DISC, IDC_BACKUP_LOCAL, IDC_BACKUP_LOCAL);
    // The ids of the type boxes must follow one another without a gap: this loop, the message
    // map's range and GetRecTypeMask all count on it.
    for (UINT id = IDC_BACKUP_SCHEDULE; id <= IDC_BACKUP_ALARM; ++id)
        CheckDlgButton(id, BST_CHECKED);
    const UINT ids[4] = {IDC_BACKUP_START_DATE, IDC_BACKUP_START_TIME, IDC_BACKUP_END_DATE,
                         IDC_BACKUP_END_TIME};
    // SYSTEMTIME puts the day of the week before the day of the month, so these are Saturday 1
    // January 1983 and Thursday 31 December 2037. The upper end stays below January 2038, where a
    // signed 32-bit time runs out; m_job holds its times as LONG.
    SYSTEMTIME range[2] = {{1983, 1, 6, 1, 0, 0, 0, 0}, {2037, 12, 4, 31, 23, 59, 59, 0}};
    for (int i = 0; i < 4; ++i) {
        m_pickers[i].SubclassDlgItem(ids[i], this);
        m_pickers[i].SetRange(GDTR_MIN | GDTR_MAX, range);
        // Pickers come in pairs, an even index for the date and the next odd one for the time: 0
        // and 1 are the start, 2 and 3 the end.
        m_pickers[i].SetFormat(i % 2 == 0 ? "yyyy - MM - dd" : " HH : mm : ss");
    }
    const PbTime now = PbTime(time(nullptr));
    // The first span offered is today, from local midnight until now.
    SetPickers(0, 1, MidnightOf(now));
    SetPickers(2, 3, now);
    m_drives.SubclassDlgItem(IDC_BACKUP_DRIVES, this);
    m_bar.SubclassDlgItem(IDC_BACKUP_BAR, this);
    m_bar.SetRange(0, 100);
    SetDlgItemText(IDC_BACKUP_FOLDER, m_strFolder);
    if (m_tip.Create(this)) {
        m_tip.AddTool(GetDlgItem(IDC_BACKUP_BROWSE), PbLoadStr(2405));
        m_tip.Activate(TRUE);
    }
    if (m_worker.ModuleLocalBackupInit(PbHost().m_pDiskClass, WM_BACKUP_PROGRESS, WM_BACKUP_RESULT, m_hWnd,
                                       m_strFolder) == -1) {
        OutputDebugString("QV-TRACE CDlgBackupParamSet::OnInitDialog() ModuleLocalBackupInit Failed !");
        return TRUE;
    }
    // The worker gets the address once, so m_list must outlive its work and must not be emptied
    // while it copies.
    m_worker.SetBackupList(&m_list);
    m_hIdlePicture = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(kIdlePicture));
    SendDlgItemMessage(IDC_BACKUP_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                       reinterpret_cast<LPARAM>(m_hIdlePicture));
    m_burn.Init(WM_BACKUP_PROGRESS, m_hWnd, WM_BACKUP_DISC_EVENTS, this, &m_worker);
    m_files.Create(this);
    m_files.ShowWindow(SW_HIDE);
    SetDlgItemText(IDC_BACKUP_SIZE, m_strSize);
    char label[33];
    const time_t t = time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Proposes today's date as the disc label, such as 2031_05_09. The buffer holds 32 characters
    // and the terminator, matching the limit set on the edit field below.
    std::strftime(label, sizeof label, "%Y_%m_%d", &tm);
    SetDlgItemText(IDC_BACKUP_LABEL, label);
    SendDlgItemMessage(IDC_BACKUP_LABEL, EM_LIMITTEXT, 32, 0);
    m_nTarget = 0; // so that the local disk is chosen in full
    ChooseLocal();
    // The short window ends at the separator; the status and the bar below it show while running.
    GetWindowRect(&m_fullRect);
    // Only the sizes of these two rectangles matter later, since FitHeight resizes without moving
    // the window.
    m_shortRect = m_fullRect;
    if (CWnd* cut = GetDlgItem(IDC_BACKUP_CUT)) {
        CRect r;
        cut->GetWindowRect(&r);
        m_shortRect.bottom = r.bottom + 4;
    }
    // SetFont does not hand the font over to the control, so it has to be a member that lives as
    // long as the controls do.
    m_valueFont.CreateFont(15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                           "Verdana");
    for (UINT id : {IDC_BACKUP_SIZE, IDC_BACKUP_FREE})
        if (CWnd* w = GetDlgItem(id))
            w->SetFont(&m_valueFont);
    // Has to follow the measuring above, because it shrinks the window to m_shortRect.
    SetRunning(FALSE);
    ShowFreeSpace();
    FitMonthCalendar();
    // Once a second OnTimer moves the play marker in the record list; OnDestroy kills the timer.
    SetTimer(kCursorTimer, 1000, nullptr);
    return TRUE;
}

BOOL CDlgBackupParamSet::PreTranslateMessage(MSG* msg) {
    // The tooltip gets the message first, otherwise it would miss those that PbSwallowInput takes.
    if (m_tip.m_hWnd)
        m_tip.RelayEvent(msg);
    return PbSwallowInput(msg) || CDlgUI::PreTranslateMessage(msg);
}

// Hides the window instead of ending it. The preview stops, but a running backup goes on, and its
// messages still arrive because the window stays alive.
void CDlgBackupParamSet::OnCancel() {
    m_preview.Stop();
    ShowWindow(SW_HIDE);
}

void CDlgBackupParamSet::FitMonthCalendar() {
    // OnSize calls this too, and sizes can arrive before both child windows exist.
    if (!m_calendar.m_hWnd || !m_display.m_hWnd)
        return;
    CRect c, fit;
    GetClientRect(&c);
    m_calendar.GetFitRect(fit);
    m_calendar.MoveWindow(c.left + 10, c.top + 9, fit.Width(), fit.Height());
    const int top = fit.Height() + 23;
    // The display starts below the calendar and ends at 440, whatever the window's height. With a
    // calendar 160 high and a client area 600 wide, it covers 15 to 585 across and 183 to 440
    // down. As the bottom is fixed, switching between the short and the full window does not move
    // the display. The std::max calls keep it at least 10 wide and high.
    const CRect place(c.left + 15, top, c.left + 15 + std::max(10, c.Width() - 30),
                      std::max(top + 10, c.top + 440));
    CRect now;
    m_display.GetWindowRect(&now);
    ScreenToClient(&now);
    // Moving the display reloads its rows: only when its place changes.
    if (now != place)
        m_display.MoveWindow(&place);
}

// Bits 4 to 7 are set whatever the boxes say; bits 0 to 3 follow the four boxes. With only the
// first and the fourth ticked the result is 0xF9, with all four 0xFF, and without a window 0xF0.
LONG CDlgBackupParamSet::GetRecTypeMask() const {
    LONG mask = 0xF0;
    for (int i = 0; i < 4; ++i)
        if (m_hWnd != nullptr && IsDlgButtonChecked(IDC_BACKUP_SCHEDULE + i))
            mask |= 1 << i;
    return mask;
}

// Takes the day from one picker and the clock time from the other, ignoring the half that each
// does not show. CTime reads the parts as local time, which matches MidnightOf.
PbTime CDlgBackupParamSet::PickerTime(int datePicker, int timePicker) const {
    SYSTEMTIME d{}, t{};
    m_pickers[datePicker].GetTime(&d);
    m_pickers[timePicker].GetTime(&t);
    return PbTime(CTime(d.wYear, d.wMonth, d.wDay, t.wHour, t.wMinute, t.wSecond).GetTime());
}

void CDlgBackupParamSet::SetPickers(int datePicker, int timePicker, PbTime t) {
    const CTime c(static_cast<__time64_t>(t));
    m_pickers[datePicker].SetTime(c);
    m_pickers[timePicker].SetTime(c);
}

// Reads the pickers back after setting them, so that the list, the job and the calendar get
// exactly the values the user sees.
void CDlgBackupParamSet::SetSpan(PbTime start, PbTime end) {
    SetPickers(0, 1, start);
    SetPickers(2, 3, end);
    TakePickers();
}

// Spreads the picked span to everything that keeps a copy of it. The list's copy matters most,
// because GatherParams reads the span from there and not from the pickers.
void CDlgBackupParamSet::TakePickers() {
    const PbTime start = PickerTime(0, 1), end = PickerTime(2, 3);
    m_display.m_list.SetSpanStart(start);
    m_display.m_list.SetSpanEnd(end);
    m_job.start = LONG(start);
    m_job.end = LONG(end);
    // The calendar marks whole days: a span from 3 May 10:00 to 4 May 09:00 runs from the midnight
    // that begins 3 May to the one that ends 4 May.
    m_calendar.SetDateRange(MidnightOf(start), NextMidnight(MidnightOf(end)));
    // While the user is still editing, the start may lie at or after the end. The size and the
    // list then stay as they were, and OnStartStop refuses such a span with a message.
    if (start < end)
        Recompute();
}

void CDlgBackupParamSet::MarkDays() {
    DWORD first = 0;
    BOOL marks[kCalendarCells] = {};
    // The order of the tests matters: GetShownMonth fills in first, which ReadDayMarks then needs.
    // If any of them fails, the marks already shown stay.
    if (!m_calendar.m_hWnd || !m_calendar.GetShownMonth(first) ||
        !ReadDayMarks(PbHost().m_pDiskClass, first, marks))
        return;
    for (int i = 0; i < kCalendarCells; ++i)
        m_calendar.SetDayFlag(marks[i], i);
    m_calendar.Invalidate();
}

// Sets the day but does not apply the type mask; each caller follows with ReloadDay and the
// current mask.
void CDlgBackupParamSet::ShowSelectedDay() {
    const PbTime day = MidnightOf(m_calendar.GetCurDate());
    m_display.m_list.SetDayRange(day, NextMidnight(day));
    m_display.m_title.SetTitle(CTime(static_cast<__time64_t>(day)).Format("%Y-%m-%d"));
    m_display.m_list.SetStore();
}

// Collects the ticked cameras, span, types, target and folder into m_job. With a bad span it
// returns FALSE, by then having replaced only the camera mask; the other fields keep their former
// values. With quiet set it shows no message, as Recompute and minimizing need.
BOOL CDlgBackupParamSet::GatherParams(BOOL quiet) {
    CRecordListWnd& list = m_display.m_list;
    m_job.channelMask[0] = m_job.channelMask[1] = 0;
    for (int i = 0; i < kRecordListRows; ++i) {
        if (!list.m_bChecked[i] || !list.m_rows[i].m_bInUse)
            continue;
        const int channel = list.m_rows[i].m_nCameraId;
        if (channel >= 0 && channel < 64)
            m_job.channelMask[channel / 32] |= 1u << (channel % 32);
    }
    const PbTime start = list.m_tSpanStart, end = list.m_tSpanEnd;
    if (start >= end) {
        if (!quiet)
            Box(2501);
        return FALSE;
    }
    m_job.start = LONG(start);
    m_job.end = LONG(end);
    m_job.recTypeMask = GetRecTypeMask();
    // The same coding as m_nTarget: 0 is the disc, 1 the local folder.
    m_job.target = IsDlgButtonChecked(IDC_BACKUP_DISC) ? 0 : 1;
    std::snprintf(m_job.folder, sizeof m_job.folder, "%s", m_strFolder.GetString());
    return TRUE;
}

// m_list owns its items through plain pointers, and this is where they are deleted. It must not
// run while the worker is copying from them.
void CDlgBackupParamSet::FreeList() {
    for (BackupStruct* item : m_list)
        delete item;
    m_list.clear();
}

// Rebuilds m_channels, m_list and the size text from the current selection; each change to the
// selection leads here. During a run it does nothing, so the worker's list stays put. With a bad
// span or no camera ticked the list ends up empty and the size reads 0 M.
void CDlgBackupParamSet::Recompute() {
    if (m_bRunning)
        return;
    const BOOL spanOk = GatherParams(TRUE);
    FreeList();
    m_channels.clear();
    for (int channel = 0; channel < 64; ++channel)
        if (m_job.channelMask[channel / 32] >> (channel % 32) & 1)
            m_channels.push_back(channel);
    if (spanOk && !m_channels.empty())
        GetSegmentInfo();
    LONG count = 0;
    // OnViewFiles and OnStartStop compare this text with "0 M" to find out whether there is
    // anything to copy, so a change of format has to be made there as well.
    m_strSize.Format("%d M", int(CFunLocalBackup::GetTotalSizeMB(&count, &m_list)));
    SetDlgItemText(IDC_BACKUP_SIZE, m_strSize);
}

void CDlgBackupParamSet::GetSegmentInfo() {
    std::unique_lock<std::mutex> guard(m_gatherLock, std::try_to_lock);
    CDiskClass* store = PbHost().m_pDiskClass;
    // A caller that finds the lock taken gives up instead of waiting.
    if (!guard.owns_lock() || store == nullptr)
        return;
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    FreeList();
    const PlaybackWidgetHost& host = PbHost();
    for (int channel : m_channels) {
        // A channel the user may not play back is not copied either.
        if (!host.m_PlaybackRights[channel])
            continue;
        // One read session per camera. Each way out of the loop body once a session is open has to
        // close it, including the one for failed memory.
        const DWORD session =
            store->OpenReadSession(WORD(channel), BYTE(m_job.recTypeMask), m_job.start, m_job.end);
        if (session == 0)
            break;
        StoreSegment* segments = nullptr;
        LONGLONG first = 0, last = 0;
        const int listed = store->GetSegmentList(session, &segments, &first, &last);
        if (listed <= 0 || segments == nullptr) {
            store->CloseReadSession(session);
            continue;
        }
        auto* item = new (std::nothrow) BackupStruct;
        if (item == nullptr) {
            store->CloseReadSession(session);
            OutputDebugString("QV-TRACE CDlgBackupParamSet::GetSegmentInfo new pbackupstruct Failed!");
            SetCursor(cursor);
            return;
        }
        // The item keeps the span that was asked for, not the span the store found; BackupFileRows
        // cuts the first and last segment to it.
        item->start = m_job.start;
        item->end = m_job.end;
        StoreSegment* found = nullptr;
        DWORD offset = 0;
        // Notes in which segment, and how far into it, the asked start lies. If the store finds no
        // video there, the fields keep the values BackupStruct starts with.
        if (store->SeekVideoByTime(session, m_job.start, &found, &offset) && found != nullptr) {
            item->startSegment = found->id;
            item->startOffset = offset;
        }
        // Cleared so that the segment found for the start cannot pass for the end.
        found = nullptr;
        if (store->SeekVideoByTime(session, m_job.end, &found, &offset) && found != nullptr) {
            item->endSegment = found->id;
            item->endOffset = offset;
        }
        // The item outlives the session, so it takes its copy of the segments before the session
        // is closed.
        if (!item->CopySegments(segments))
            OutputDebugString("QV-TRACE CDlgBackupParamSet::GetSegmentInfo new pRecSegTmp Failed!");
        std::snprintf(item->name, sizeof item->name, "%s", host.m_strCameraName[channel].GetString());
        item->session = LONG(session);
        item->segmentCount = listed;
        item->camera = channel;
        m_list.push_back(item);
        store->CloseReadSession(session);
    }
    SetCursor(cursor);
}

void CDlgBackupParamSet::SelectAll() {
    CRecordListWnd& list = m_display.m_list;
    // Only rows in use are ticked; GatherParams would skip the others anyway.
    for (int i = 0; i < list.m_nRowCount && i < kRecordListRows; ++i)
        if (list.m_rows[i].m_bInUse)
            list.m_bChecked[i] = 1;
    Recompute();
    m_display.Invalidate();
}

void CDlgBackupParamSet::SelectNone() {
    CRecordListWnd& list = m_display.m_list;
    for (LONG& checked : list.m_bChecked)
        checked = 0;
    m_job.channelMask[0] = m_job.channelMask[1] = 0;
    FreeList();
    // Written by hand in the form Recompute uses, because the tests for an empty selection look
    // for this very text.
    m_strSize = "0 M";
    SetDlgItemText(IDC_BACKUP_SIZE, m_strSize);
    m_display.Invalidate();
}

void CDlgBackupParamSet::OnTypeBox(UINT) {
    // The rows are reloaded first, since Recompute takes the cameras from them.
    m_display.m_list.ReloadDay(DWORD(GetRecTypeMask()));
    Recompute();
}

void CDlgBackupParamSet::OnPickerChanged(NMHDR*, LRESULT* result) {
    *result = 0;
    TakePickers();
}

void CDlgBackupParamSet::OnViewFiles() {
    // Brings the list up to date with the selection. During a run this does nothing, and the
    // window then shows the files of the backup under way.
    Recompute();
    if (m_strSize == "0 M")
        return Box(2502);
    if (m_files.IsWindowVisible())
        return;
    m_files.FillList(m_list);
    m_files.CenterWindow();
    m_files.ShowWindow(SW_SHOW);
}

// One button both starts and stops. Starting recomputes the list first, so that what is copied
// matches the controls at this moment. The pickers are disabled during a run, so the span test at
// the top holds for stopping as well.
void CDlgBackupParamSet::OnStartStop() {
    if (PickerTime(0, 1) >= PickerTime(2, 3))
        return Box(2501);
    if (!m_bRunning) {
        Recompute();
        if (m_strSize == "0 M")
            return Box(2502);
        m_preview.Stop();
        m_bar.SetPos(0);
        // Types, span and target must reach the worker before or with StartStop, which sets it
        // going.
        m_worker.SetRecTypeMask(m_job.recTypeMask);
        m_worker.SetTimeRange(m_job.start, m_job.end);
        m_nTarget = IsDlgButtonChecked(IDC_BACKUP_DISC) ? 0 : 1;
        m_worker.StartStop(m_nTarget);
        if (m_nTarget == 0) {
            // Remembered so that ChooseDisc can select the same drive again.
            m_nSavedDrive = m_drives.GetCurSel();
            SetStatus(PbLoadStr(2412));
            CString label;
            GetDlgItemText(IDC_BACKUP_LABEL, label);
            m_burn.Start(label);
        }
        if (BackupHost().m_pfnAddLog != nullptr)
            BackupHost().m_pfnAddLog(3, 628, BackupHost().m_strUserName);
        // Comes after m_nTarget is set, because that decides which controls SetRunning enables.
        SetRunning(TRUE);
        return;
    }
    const CString question = PbLoadStr(2504);
    const int answer = m_pfnAsk != nullptr ? m_pfnAsk(m_hWnd, question)
                                           : AfxMessageBox(question, MB_YESNO | MB_ICONWARNING | MB_RIGHT |
                                                                         0x80000); // the program's own box
    // The backup may finish while the question is open, and OnProgress then clears m_bRunning.
    // Without this second test a late yes would act on a run that is already over.
    if (answer != IDYES || !m_bRunning)
        return;
    if (m_nTarget == 0)
        m_burn.Stop(); // asks the worker to stop, ends the write and waits for the burn thread
    else if (m_worker.IsRunning())
        m_worker.StartStop(1);
    SetRunning(FALSE);
}

// Stops a running backup without asking if the user has lost the backup right or the playback
// right to any camera in it. m_channels still names those cameras, since Recompute does not touch
// it during a run. The range test comes before the lookup, which keeps the index inside the rights
// table.
void CDlgBackupParamSet::ApplyRights(BOOL backupRight) {
    bool allowed = backupRight != FALSE;
    for (int channel : m_channels)
        allowed = allowed && channel >= 0 && channel < kPbCameraSlots && PbHost().m_PlaybackRights[channel];
    if (m_bRunning && !allowed) {
        OutputDebugString("QV-TRACE CDlgBackupParamSet backup stopped: the user may not back it up");
        if (m_nTarget == 0)
            m_burn.Stop();
        else if (m_worker.IsRunning())
            m_worker.StartStop(1);
        SetRunning(FALSE);
    }
    m_preview.Stop();
    if (m_display.m_hWnd)
        m_display.RefreshRecords();
    if (!backupRight && IsWindowVisible())
        ShowWindow(SW_HIDE);
}

// Switches the flag and the controls only; whoever calls it with FALSE has to stop the worker or
// the burner first if they are still busy.
void CDlgBackupParamSet::SetRunning(BOOL running) {
    m_bRunning = running;
    const UINT controls[] = {IDC_BACKUP_START_DATE,   IDC_BACKUP_START_TIME, IDC_BACKUP_END_DATE,
                             IDC_BACKUP_END_TIME,     IDC_BACKUP_SCHEDULE,   IDC_BACKUP_SCHEDULE + 1,
                             IDC_BACKUP_SCHEDULE + 2, IDC_BACKUP_ALARM,      IDC_BACKUP_ALL,
                             IDC_BACKUP_NONE,         IDC_BACKUP_LABEL,      IDC_BACKUP_CALENDAR,
                             IDC_BACKUP_DISPLAY};
    for (UINT id : controls)
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(!running);
    if (CWnd* w = GetDlgItem(IDC_BACKUP_BROWSE))
        w->EnableWindow(!running && m_nTarget == 1);
    if (CWnd* w = GetDlgItem(IDC_BACKUP_DRIVES))
        w->EnableWindow(!running && m_nTarget == 0);
    // Disables the button of the other target during a run, so the target cannot change under the
    // worker. The chosen one stays enabled and keeps its normal look.
    if (CWnd* w = GetDlgItem(m_nTarget == 1 ? IDC_BACKUP_DISC : IDC_BACKUP_LOCAL))
        w->EnableWindow(!running);
    SetDlgItemText(IDC_BACKUP_START, PbLoadStr(running ? 2403 : 2404));
    FitHeight(running ? m_fullRect : m_shortRect);
}

void CDlgBackupParamSet::FitHeight(const CRect& r) {
    // The rectangles are empty until OnInitDialog has measured them; resizing to one would
    // collapse the window.
    if (r.IsRectEmpty())
        return;
    CRect before;
    GetWindowRect(&before);
    if (before.Size() == r.Size())
        return;
    SetWindowPos(nullptr, 0, 0, r.Width(), r.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The resize repaints the dialog's background over its controls: they paint again on top of it.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CDlgBackupParamSet::ChooseLocal() {
    // Nothing to do if the local folder is already chosen. Both conditions count: OnInitDialog
    // ticks the button early, and setting m_nTarget to 0 there is what gets it past this test.
    if (m_nTarget == 1 && IsDlgButtonChecked(IDC_BACKUP_LOCAL))
        return;
    CString status;
    status.Format(PbLoadStr(2402), m_strFolder.GetString());
    SetStatus(status);
    if (m_drives.m_hWnd && m_drives.GetCount() > 0)
        m_nSavedDrive = m_drives.GetCurSel();
    m_nTarget = 1;
    for (UINT id : {IDC_BACKUP_FOLDER, IDC_BACKUP_BROWSE})
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(TRUE);
    if (CWnd* w = GetDlgItem(IDC_BACKUP_DRIVES))
        w->EnableWindow(FALSE);
    for (UINT id : {IDC_BACKUP_FREE, IDC_BACKUP_FREE_TEXT})
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(SW_SHOW);
    for (UINT id : {IDC_BACKUP_LABEL_TEXT, IDC_BACKUP_LABEL})
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(SW_HIDE);
    CheckRadioButton(IDC_BACKUP_DISC, IDC_BACKUP_LOCAL, IDC_BACKUP_LOCAL);
}

void CDlgBackupParamSet::ChooseDisc() {
    if (m_nTarget == 0)
        return;
    m_nTarget = 0;
    for (UINT id : {IDC_BACKUP_FOLDER, IDC_BACKUP_BROWSE})
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(FALSE);
    if (CWnd* w = GetDlgItem(IDC_BACKUP_DRIVES))
        w->EnableWindow(TRUE);
    for (UINT id : {IDC_BACKUP_FREE, IDC_BACKUP_FREE_TEXT})
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(SW_HIDE);
    for (UINT id : {IDC_BACKUP_LABEL_TEXT, IDC_BACKUP_LABEL})
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(SW_SHOW);
    CheckRadioButton(IDC_BACKUP_DISC, IDC_BACKUP_LOCAL, IDC_BACKUP_DISC);
    m_drives.ResetContent();
    m_burn.ShowDrives();
    // The saved index may be out of range if there are fewer drives now; the first one is taken
    // then.
    if (m_nSavedDrive >= 0 && m_nSavedDrive < m_drives.GetCount())
        m_drives.SetCurSel(m_nSavedDrive);
    else if (m_drives.GetCount() > 0)
        m_drives.SetCurSel(0);
    // SetCurSel sends no CBN_SELCHANGE, so the burner has to be told of the drive by a direct
    // call.
    OnDriveChanged();
}

void CDlgBackupParamSet::OnDriveChanged() {
    const int selected = m_drives.GetCurSel();
    if (selected >= 0)
        m_burn.SelectDrive(DWORD(m_drives.GetItemData(selected)));
}

void CDlgBackupParamSet::AddDrive(const char* name, DWORD value) {
    // AddString returns the place the entry really got, which in a sorted box need not be the end,
    // so the value is attached by that index. OnDriveChanged reads it back.
    const int index = m_drives.AddString(name);
    if (index >= 0)
        m_drives.SetItemData(index, value);
}

// Returns 0 or the text id of the refusal, which OnBrowse shows. A refused, null or empty path
// leaves the old folder in place; the worker, the status line and the free space are then set
// again from that folder.
UINT CDlgBackupParamSet::SetFolder(const char* folder) {
    const UINT refused = backupfiles::CheckFolder(folder);
    if (refused == 0 && folder != nullptr && *folder != 0) {
        m_strFolder = folder;
        SetDlgItemText(IDC_BACKUP_FOLDER, m_strFolder);
    }
    m_worker.SetFolder(m_strFolder);
    CString status;
    status.Format(PbLoadStr(2402), m_strFolder.GetString());
    SetStatus(status);
    ShowFreeSpace();
    return refused;
}

void CDlgBackupParamSet::OnBrowse() {
    const CString title = PbLoadStr(630);
    char name[MAX_PATH] = {};
    BROWSEINFO info{};
    info.hwndOwner = m_hWnd;
    info.pszDisplayName = name;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    // Stays empty if the user cancels, and SetFolder then keeps the folder it has.
    char path[MAX_PATH] = {};
    if (LPITEMIDLIST chosen = SHBrowseForFolder(&info)) {
        SHGetPathFromIDList(chosen, path);
        // The caller owns the item list that SHBrowseForFolder returns.
        ILFree(chosen);
    }
    if (const UINT refused = SetFolder(path))
        Box(refused);
}

void CDlgBackupParamSet::ShowFreeSpace() {
    // The first three characters are the root of the drive: "D:\" from "D:\Backup".
    m_nFreeMB = CFunLocalBackup::GetDiskFreeMB(m_strFolder.Left(3));
    CString text;
    text.Format("%d M", int(m_nFreeMB));
    SetDlgItemText(IDC_BACKUP_FREE, text);
}

void CDlgBackupParamSet::SetStatus(const CString& text) {
    SetDlgItemText(IDC_BACKUP_STATUS, text);
}

void CDlgBackupParamSet::Box(UINT textId) {
    PbMessageBox(this, textId);
}

void CDlgBackupParamSet::SetStatusText(UINT textId) {
    SetStatus(PbLoadStr(textId));
}

void CDlgBackupParamSet::SetBurnTime(int minutes, int seconds) {
    CString text;
    text.Format(PbLoadStr(2408), minutes, seconds);
    SetStatus(text);
}

void CDlgBackupParamSet::ClearStatusText() {
    SetStatus("");
}

void CDlgBackupParamSet::SetProgress(int percent) {
    m_bar.SetPos(percent);
}

void CDlgBackupParamSet::ShortSize() {
    FitHeight(m_shortRect);
}

void CDlgBackupParamSet::OnShowWindow(BOOL show, UINT status) {
    CDlgUI::OnShowWindow(show, status);
    // During a run the dialog comes back as it was left, with the selection that is being copied.
    if (!show || m_bRunning)
        return;
    m_display.RefreshRecords();
    m_calendar.SetCurDate(DWORD(time(nullptr)));
    MarkDays();
    ShowSelectedDay();
    m_display.m_list.ReloadDay(DWORD(GetRecTypeMask()));
    CRecordListWnd& list = m_display.m_list;
    for (int i = 0; i < list.m_nRowCount && i < kRecordListRows; ++i)
        list.m_bChecked[i] = list.m_rows[i].m_bInUse;
    TakePickers();
}

void CDlgBackupParamSet::OnSize(UINT type, int cx, int cy) {
    CDlgUI::OnSize(type, cx, cy);
    // Restored from the task bar (not every size change of a normal window): the selection comes back.
    if (type == SIZE_MINIMIZED)
        GatherParams(TRUE);
    else if (type == SIZE_RESTORED && m_bMinimized && m_calendar.m_hWnd != nullptr)
        PostMessage(WM_BACKUP_RESTORED);
    // Updated only after the tests above, which need the state before this size change.
    m_bMinimized = type == SIZE_MINIMIZED;
    FitMonthCalendar();
}

LRESULT CDlgBackupParamSet::OnRestored(WPARAM, LPARAM) {
    if (!m_bRunning)
        ShortSize();
    MarkDays();
    ShowSelectedDay();
    m_display.m_list.ReloadDay(DWORD(GetRecTypeMask()));
    CRecordListWnd& list = m_display.m_list;
    for (int i = 0; i < list.m_nRowCount && i < kRecordListRows; ++i) {
        const int channel = list.m_rows[i].m_nCameraId;
        // Ticks are matched by camera and not by row, since a camera may stand in another row
        // after the reload.
        if (list.m_rows[i].m_bInUse && channel >= 0 && channel < 64 &&
            (m_job.channelMask[channel / 32] >> (channel % 32) & 1))
            list.m_bChecked[i] = 1;
    }
    m_display.Invalidate();
    return 0;
}

void CDlgBackupParamSet::OnPaint() {
    CPaintDC dc(this);
    if (CWnd* frame = GetDlgItem(IDC_BACKUP_FRAME)) {
        CRect r;
        frame->GetWindowRect(&r);
        ScreenToClient(&r);
        CPen pen(PS_SOLID, 1, RGB(0x3C, 0x3D, 0x40));
        CPen* oldPen = dc.SelectObject(&pen);
        CBrush* oldBrush = dc.SelectObject(&m_panelBrush);
        dc.RoundRect(&r, CPoint(10, 10));
        // The old brush and pen go back in before the local pen is destroyed, because a GDI object
        // must not be deleted while selected into a device context.
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
    }
    for (int i = 0; i < 4; ++i)
        if (CWnd* box = GetDlgItem(1012 + i)) {
            CRect r;
            box->GetWindowRect(&r);
            ScreenToClient(&r);
            dc.FillSolidRect(&r, kRecordTypeColors[i]);
        }
    if (m_display.m_hWnd) {
        CRect d;
        m_display.GetWindowRect(&d);
        ScreenToClient(&d);
        const CSize corner = BitmapSize(m_frames[0]);
        // The frame's thickness comes from the corner picture, or is 4 if that could not be
        // loaded.
        const int w = corner.cx ? corner.cx : 4, h = corner.cy ? corner.cy : 4;
        DrawSkinBitmap(&dc, m_frames[0], CRect(d.left - w, d.top - h, d.left, d.top));
        DrawSkinBitmap(&dc, m_frames[1], CRect(d.left, d.top - h, d.right, d.top));
        DrawSkinBitmap(&dc, m_frames[2], CRect(d.right, d.top - h, d.right + w, d.top));
        // The frame encloses the display and a band 35 high below it, so the sides run on to
        // d.bottom + 35 and the lower edge starts there. The band itself is filled last.
        DrawSkinBitmap(&dc, m_frames[7], CRect(d.right, d.top, d.right + w, d.bottom + 35));
        DrawSkinBitmap(&dc, m_frames[3], CRect(d.left - w, d.top, d.left, d.bottom + 35));
        DrawSkinBitmap(&dc, m_frames[4], CRect(d.left - w, d.bottom + 35, d.left, d.bottom + 35 + h));
        DrawSkinBitmap(&dc, m_frames[5], CRect(d.left, d.bottom + 35, d.right, d.bottom + 35 + h));
        DrawSkinBitmap(&dc, m_frames[6], CRect(d.right, d.bottom + 35, d.right + w, d.bottom + 35 + h));
        CRect band(d.left, d.bottom, d.right, d.bottom + 35);
        dc.FillRect(&band, &m_bandBrush);
    }
}

HBRUSH CDlgBackupParamSet::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC) {
        const int id = wnd != nullptr ? wnd->GetDlgCtrlID() : 0;
        // These two texts lie on the dark band and need light letters; the other static texts sit
        // on the panel. Windows also sends CTLCOLOR_STATIC for disabled or read-only edit fields,
        // so those get the panel colours too.
        if (id == IDC_BACKUP_SIZE || id == 1486) {
            dc->SetTextColor(RGB(0xCA, 0xCA, 0xB9));
            dc->SetBkColor(RGB(0x4A, 0x4D, 0x50));
            return m_bandBrush;
        }
        dc->SetTextColor(RGB(0x30, 0x30, 0x31));
        dc->SetBkMode(TRANSPARENT);
        return m_panelBrush;
    }
    if (ctlColor == CTLCOLOR_DLG)
        return m_panelBrush;
    return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
}

void CDlgBackupParamSet::OnTimer(UINT_PTR id) {
    if (id != kCursorTimer)
        return CDlgUI::OnTimer(id);
    const PbTime t = m_preview.PlayTime();
    // A play time of 0 means there is no position to show.
    if (t == 0)
        m_display.m_list.HideMarker();
    else
        m_display.m_list.ShowMarker(t);
}

// The preview, the burner and the worker are stopped while the window they report to still exists,
// and only then is the list they may use freed.
void CDlgBackupParamSet::OnDestroy() {
    KillTimer(kCursorTimer);
    m_preview.Stop();
    m_burn.Stop();
    m_worker.ModuleLocalBackupUninit();
    if (m_files.m_hWnd)
        m_files.DestroyWindow();
    FreeList();
    CDlgUI::OnDestroy();
}

LRESULT CDlgBackupParamSet::OnCalendar(WPARAM, LPARAM) {
    MarkDays();
    ShowSelectedDay();
    m_display.m_list.ReloadDay(DWORD(GetRecTypeMask()));
    return 0;
}

LRESULT CDlgBackupParamSet::OnSpanStart(WPARAM, LPARAM) {
    // Only the pickers follow the start; the costly rebuilding of the list waits for OnSpanEnd.
    SetPickers(0, 1, m_display.m_list.m_tSpanStart);
    return 0;
}

LRESULT CDlgBackupParamSet::OnSpanEnd(WPARAM, LPARAM) {
    CRecordListWnd& list = m_display.m_list;
    SetPickers(2, 3, list.m_tSpanEnd);
    list.SetSpanStart(list.m_tSpanStart);
    list.SetSpanEnd(list.m_tSpanEnd);
    m_calendar.SetDateRange(MidnightOf(list.m_tSpanStart), NextMidnight(MidnightOf(list.m_tSpanEnd)));
    // GatherParams reads the new span from the record list, so m_job need not be set here first.
    Recompute();
    return 0;
}

LRESULT CDlgBackupParamSet::OnChecked(WPARAM, LPARAM) {
    Recompute();
    return 0;
}

LRESULT CDlgBackupParamSet::OnChosen(WPARAM channel, LPARAM time) {
    if (CWnd* picture = GetDlgItem(IDC_BACKUP_PICTURE))
        picture->Invalidate();
    const PbTime at = PbTime(time);
    // Plays from the clicked time to the end of the selected span. If the click lies after that
    // end, it plays on to the last second of the clicked day: with a span ending at 12:00, a click
    // at 10:00 plays until 12:00 and one at 15:00 until 23:59:59.
    PbTime end = PbTime(m_job.end);
    if (end < at)
        end = NextMidnight(MidnightOf(at)) - 1;
    HWND picture = ::GetDlgItem(m_hWnd, IDC_BACKUP_PICTURE);
    m_preview.Start(LONG(channel), GetRecTypeMask(), at, end, picture);
    return 0;
}

LRESULT CDlgBackupParamSet::OnPressed(WPARAM, LPARAM) {
    m_preview.Stop();
    // Hidden here at once; otherwise the marker could stay until the next timer tick, up to a
    // second later.
    m_display.m_list.HideMarker();
    return 0;
}

LRESULT CDlgBackupParamSet::OnProgress(WPARAM, LPARAM status) {
    const auto* record = reinterpret_cast<const ReceiveStatus*>(status);
    if (record == nullptr)
        return 0;
    // The files for the disc are ready, so the burner takes over. Such a record carries no
    // percentage for the bar.
    if (record->stagingDone == 1) {
        m_burn.OnStagingDone();
        return 0;
    }
    const int percent = record->percent;
    if (percent < 0 || percent > 100)
        return 0;
    if (percent >= 1)
        m_bar.SetPos(percent);
    // For the local folder both 100 and 0 end the run. For a disc 100 only fills the bar, and 0
    // ends the run only if the burner is not active. A 0 never moves the bar, so it stays where
    // the run stopped.
    if ((percent == 100 || percent == 0) && m_nTarget == 1) {
        SetRunning(FALSE);
        ShowFreeSpace();
    } else if (percent == 0 && m_nTarget == 0 && !m_burn.IsActive()) {
        SetRunning(FALSE);
    }
    return 0;
}

LRESULT CDlgBackupParamSet::OnResult(WPARAM, LPARAM code) {
    switch (code) {
    case BackupNoSpace:
        Box(2510);
        break;
    case BackupNoStagingSpace:
        // The burner is stopped and the controls are released before the message appears, so the
        // dialog is already idle while the user reads it.
        m_burn.Stop();
        SetRunning(FALSE);
        Box(2511);
        break;
    case BackupFailed:
        if (m_nTarget == 0)
            m_burn.Stop();
        SetRunning(FALSE);
        Box(2518);
        break;
    case BackupDone:
        // Only tells the user; the running state is ended by OnProgress.
        Box(2513);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CDlgBackupParamSet::OnDiscEvents(WPARAM, LPARAM) {
    m_burn.OnEvents();
    return 0;
}

BOOL ShowRecordBackup(CWnd* parent) {
    if (g_backupDialog == nullptr) {
        auto* dialog = new CDlgBackupParamSet;
        if (!dialog->Create(parent)) {
            delete dialog;
            return FALSE;
        }
        // Stored only once the window has been created. Until then RecordBackupTypeMask answers as
        // if there were no dialog, and after a failure the next call tries again.
        g_backupDialog = dialog;
    }
    if (g_backupDialog->IsWindowVisible())
        return TRUE;
    g_backupDialog->CenterWindow();
    g_backupDialog->FitMonthCalendar();
    g_backupDialog->ShowWindow(SW_RESTORE);
    g_backupDialog->ShowWindow(SW_SHOW);
    g_backupDialog->DrawCaptionButtons();
    return TRUE;
}

LONG RecordBackupTypeMask() {
    // Without a dialog the answer is the same as with all four type boxes ticked.
    return g_backupDialog != nullptr ? g_backupDialog->GetRecTypeMask() : 0xFF;
}

void CloseRecordBackup() {
    if (g_backupDialog == nullptr)
        return;
    // The window goes first, so that OnDestroy runs while the object is still whole; deleting it
    // comes after.
    g_backupDialog->DestroyWindow();
    delete g_backupDialog;
    g_backupDialog = nullptr;
}

void ApplyRecordBackupRights(BOOL backupRight) {
    if (g_backupDialog != nullptr && g_backupDialog->m_hWnd)
        g_backupDialog->ApplyRights(backupRight);
}
