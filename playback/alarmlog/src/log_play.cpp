/*
 * Lets the user search the alarm log by type, channel and time span, lists the alarms found and
 * plays the one chosen. Search runs the query on the user-interface thread, then gives the list to
 * a worker, which posts progress, the finished rows and an end message back to the panel. A
 * non-null m_hThread marks a running fill: the message handlers do nothing to the panel without
 * it, and OnFillDone or StopFill clears it. Playing a row hands its time and camera mask to the
 * LogHost callback and then tells the page to start.
 */
#include "playback/alarmlog/log_play.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "playback/widgets/host.h"
#include "ui/skinscroll.h"
#include "ui/toolkit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr DWORD kStopWait = 5000; // the panel's destruction gives the fill worker this long

void Trace(LPCSTR text) {
    OutputDebugStringA(text);
}

SYSTEMTIME SystemTimeOf(time_t t) {
    SYSTEMTIME st{};
    CTime(static_cast<__time64_t>(t)).GetAsSystemTime(st);
    return st;
}

} // namespace

// One instance, built at the first call and shared by the playback panels. Its callbacks may be
// unset, so callers test each one before using it.
LogPlayHost& LogHost() {
    static LogPlayHost host;
    return host;
}

// What the fill worker works on; the panel and the worker share it, so that a worker that outlives a
// timed-out stop still has its list and event.
struct CDlgLogPlay::FillJob {
    // Filled by the query before the worker starts and read by the worker alone after that, so it
    // needs no lock.
    LogNodeList list;
    HANDLE stop = nullptr;
    HWND panel = nullptr;
    // Runs when the last share of the job goes, so the event stays open as long as the panel or
    // the worker can still use it.
    ~FillJob() {
        if (stop)
            CloseHandle(stop);
    }
};

BEGIN_MESSAGE_MAP(CDlgLogPlay, CDlgUI)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_CTLCOLOR()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_CBN_SELCHANGE(IDC_LOG_TYPE, OnTypeChange)
ON_BN_CLICKED(IDC_LOG_SEARCH, OnSearch)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_LOG_START, OnTimeChange)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_LOG_END, OnTimeChange)
ON_NOTIFY(NM_DBLCLK, IDC_LOG_LIST, OnDblClk)
ON_NOTIFY(NM_RCLICK, IDC_LOG_LIST, OnRClick)
ON_MESSAGE(WM_LOG_FILL_PROGRESS, OnFillProgress)
ON_MESSAGE(WM_LOG_FILL_ROWS, OnFillRows)
ON_MESSAGE(WM_LOG_FILL_DONE, OnFillDone)
END_MESSAGE_MAP()

CDlgLogPlay::CDlgLogPlay() : CDlgUI(IDD_LOG_PLAY) {
    m_brush.CreateSolidBrush(RGB(185, 185, 187));
}

CDlgLogPlay::~CDlgLogPlay() {
    StopFill(kStopWait);
}

BOOL CDlgLogPlay::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_font.CreateFont(15, 6, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    m_type.SubclassDlgItem(IDC_LOG_TYPE, this);
    m_channel.SubclassDlgItem(IDC_LOG_CHANNEL, this);
    m_date.SubclassDlgItem(IDC_LOG_DATE, this);
    m_start.SubclassDlgItem(IDC_LOG_START, this);
    m_end.SubclassDlgItem(IDC_LOG_END, this);
    // The fields are year, month, day of the week, day: 1 January 1983 (a Saturday, 6) to 31
    // December 2037 (a Thursday, 4).
    SYSTEMTIME range[2] = {{1983, 1, 6, 1, 0, 0, 0, 0}, {2037, 12, 4, 31, 23, 59, 59, 0}};
    m_date.SetRange(GDTR_MIN | GDTR_MAX, range);
    m_date.SetFormat("yyyy-MM-dd");
    m_start.SetFormat("HH:mm:ss");
    m_end.SetFormat("HH:mm:ss");
    const time_t now = time(nullptr);
    const CTime today(static_cast<__time64_t>(now));
    const time_t midnight =
        static_cast<time_t>(CTime(today.GetYear(), today.GetMonth(), today.GetDay(), 0, 0, 0).GetTime());
    // 86399 is the last second of the day, so the span starts out as today from 00:00:00 to
    // 23:59:59.
    SetSpan(midnight, 0, 86399);

    m_btnSearch.SubclassDlgItem(IDC_LOG_SEARCH, this);
    m_btnSearch.SetBitmapIds(495, kKey, 494, kKey);
    m_btnSearch.SetImageAlign(2, FALSE);

    m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 0);
    // The order here gives the picture numbers used by the row types in alarm_log.cpp; changing it
    // would put the wrong picture beside a type.
    for (UINT id : {523u, 519u, 521u, 510u}) {
        CBitmap picture;
        picture.Attach(LoadSkinPicture(id));
        // The image list copies the pixels and makes white transparent, so the bitmap can be freed
        // at the end of each round.
        m_images.Add(&picture, RGB(255, 255, 255));
    }
    m_list.SubclassDlgItem(IDC_LOG_LIST, this);
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    // The fifth column has no heading and no width: it holds the row's camera mask out of sight,
    // and PlayRow reads it from there.
    const struct {
        UINT text;
        int width;
    } columns[] = {{1248, 61}, {5033, 61}, {1319, 50}, {1097, 80}, {0, 0}};
    // A heading longer than its column (English) widens the column so that it is read whole.
    for (int c = 0; c < 5; ++c) {
        const CString heading = columns[c].text ? PbLoadStr(columns[c].text) : CString();
        const int width = heading.IsEmpty() ? columns[c].width
                                            : std::max(columns[c].width, m_list.GetStringWidth(heading) + 14);
        m_list.InsertColumn(c, heading, LVCFMT_LEFT, width);
    }
    m_list.SetItemBkColors(RGB(240, 240, 242), RGB(222, 224, 228));

    // The type is stored as item data. The -1 of the first entry asks for every type and survives
    // the cast to DWORD_PTR and back to LONG.
    const struct {
        UINT text;
        LONG type;
    } types[] = {{2718, -1}, {1220, 1}, {1222, 3}, {1223, 5}, {1221, 7}};
    for (const auto& t : types)
        m_type.SetItemData(m_type.AddString(PbLoadStr(t.text)), static_cast<DWORD_PTR>(t.type));
    // The selection has to come before FillChannels, which reads it to decide what the channel box
    // lists.
    m_type.SetCurSel(0);
    FillChannels();

    m_progress.Create(IDD_PROGRESS, this);
    m_progress.SetWindowText(PbLoadStr(2800));
    m_progress.ShowWindow(SW_HIDE);
    m_hTitle = LoadSkinPicture(1034);
    // Until now OnSize ignored size messages, because the controls it moves did not exist yet; the
    // call below makes up for them.
    m_bInit = TRUE;
    CRect c;
    GetClientRect(&c);
    OnSize(0, c.Width(), c.Height());
    return TRUE;
}

BOOL CDlgLogPlay::PreTranslateMessage(MSG* msg) {
    return PbSwallowInput(msg) || CDlgUI::PreTranslateMessage(msg);
}

void CDlgLogPlay::OnSize(UINT type, int cx, int cy) {
    CDlgUI::OnSize(type, cx, cy);
    if (!m_bInit)
        return;
    CRect search;
    m_btnSearch.GetWindowRect(&search);
    ScreenToClient(&search);
    m_titleRect = CRect(0, search.bottom + 3, cx, search.bottom + 24);
    // The list keeps a height of at least 20 pixels: with the search button ending at 100 and a
    // client height of 90 it runs from 125 to 145.
    const CRect list(0, search.bottom + 25, cx, std::max(cy, static_cast<int>(search.bottom) + 45));
    m_list.MoveWindow(&list);
    if (m_progress.m_hWnd) {
        CRect p;
        m_progress.GetWindowRect(&p);
        m_progress.MoveWindow(list.left, list.top + list.Height() / 2, std::min(p.Width(), cx), p.Height());
    }
    Invalidate();
}

void CDlgLogPlay::OnPaint() {
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    PaintTitledPanel(&dc, c, m_brush, m_hTitle, m_titleRect, m_font, PbLoadStr(5035), 4);
}

HBRUSH CDlgLogPlay::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC || ctlColor == CTLCOLOR_DLG) {
        dc->SetTextColor(RGB(60, 63, 80));
        dc->SetBkMode(TRANSPARENT);
        // The panel's own brush shows behind the labels, whose text is drawn without a background.
        // The brush is a member, so it outlives the painting.
        return static_cast<HBRUSH>(m_brush.GetSafeHandle());
    }
    return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
}

void CDlgLogPlay::SetSpan(time_t day, int startSecond, int endSecond) {
    const SYSTEMTIME date = SystemTimeOf(day), start = SystemTimeOf(day + startSecond),
                     end = SystemTimeOf(day + endSecond);
    m_date.SetTime(const_cast<SYSTEMTIME*>(&date));
    m_start.SetTime(const_cast<SYSTEMTIME*>(&start));
    m_end.SetTime(const_cast<SYSTEMTIME*>(&end));
}

// A sub type that is not in the box leaves the selection alone. Setting the selection from code
// sends no CBN_SELCHANGE, so the channels are refilled by hand.
void CDlgLogPlay::SelectType(LONG subType) {
    for (int i = 0; i < m_type.GetCount(); ++i)
        if (static_cast<LONG>(m_type.GetItemData(i)) == subType)
            m_type.SetCurSel(i);
    FillChannels();
}

// Lists alarm inputs for type 1 and cameras for the other types, each with its number as item data
// and -1 in the first entry. For every type the box stays empty and disabled, which Search reads
// as device -1.
void CDlgLogPlay::FillChannels() {
    m_channel.ResetContent();
    const int sel = m_type.GetCurSel();
    const LONG type = sel >= 0 ? static_cast<LONG>(m_type.GetItemData(sel)) : -1;
    CWnd* label = GetDlgItem(IDC_LOG_CHANNEL_LABEL);
    if (type == -1) {
        if (label)
            label->EnableWindow(FALSE);
        m_channel.EnableWindow(FALSE);
        return;
    }
    if (label) {
        label->SetWindowText(PbLoadStr(type == 1 ? 1180 : 2701));
        label->EnableWindow(TRUE);
    }
    m_channel.EnableWindow(TRUE);
    if (type == 1) {
        m_channel.SetItemData(m_channel.AddString(PbLoadStr(1182)), static_cast<DWORD_PTR>(-1));
        for (int input = 0; input < MAX_ALARM_INPUTS; ++input) {
            const SensorDeviceRecord sensor = ConfigOwner().Sensor(input);
            // At most 31 characters of the name are read, so a name field filled without a
            // terminator does not run on.
            if (sensor.IsUsed)
                m_channel.SetItemData(
                    m_channel.AddString(
                        std::string(sensor.SensorName, strnlen(sensor.SensorName, 31)).c_str()),
                    static_cast<DWORD_PTR>(input));
        }
    } else {
        m_channel.SetItemData(m_channel.AddString(PbLoadStr(2801)), static_cast<DWORD_PTR>(-1));
        for (int slot = 0; slot < kPbCameraSlots; ++slot)
            if (PbHost().m_bSlotUsed[slot])
                m_channel.SetItemData(m_channel.AddString(PbHost().m_strCameraName[slot]),
                                      static_cast<DWORD_PTR>(slot));
    }
    m_channel.SetCurSel(0);
}

// Joins the day of the date box with the time of day of the given picker and ignores the picker's
// own date. Start and end thus fall on the same day, and a span cannot cross midnight.
time_t CDlgLogPlay::PickerTime(const CDateTimeCtrl& time) const {
    SYSTEMTIME d{}, t{};
    m_date.GetTime(&d);
    time.GetTime(&t);
    return static_cast<time_t>(CTime(d.wYear, d.wMonth, d.wDay, t.wHour, t.wMinute, t.wSecond).GetTime());
}

void CDlgLogPlay::OnTimeChange(NMHDR*, LRESULT* result) {
    *result = 0;
    // This only warns while the user is still editing; Search makes the same check again and
    // refuses.
    if (PickerTime(m_start) >= PickerTime(m_end))
        PbMessageBox(this, 5311);
}

bool CDlgLogPlay::Search() {
    theApp.m_sys.m_SysLogQueue.Flush();
    const time_t start = PickerTime(m_start), end = PickerTime(m_end);
    if (end <= start) {
        PbMessageBox(this, 5311);
        return false;
    }
    const int typeSel = m_type.GetCurSel();
    const LONG type = typeSel >= 0 ? static_cast<LONG>(m_type.GetItemData(typeSel)) : -1;
    const int channelSel = m_channel.GetCount() > 0 ? m_channel.GetCurSel() : -1;
    const LONG device = channelSel >= 0 ? static_cast<LONG>(m_channel.GetItemData(channelSel)) : -1;

    // A new search first ends the previous fill, whose list it is about to replace.
    StopFill(INFINITE);
    auto job = std::make_shared<FillJob>();
    // A manual-reset event stays set once signalled, so both the worker's loop and its check
    // before posting the rows see the stop.
    job->stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    job->panel = m_hWnd;
    if (!job->stop)
        return false;
    if (alarmlog::QueryAlarms(type, device, start, end, &job->list) != 1) {
        // The query failed: say so rather than show an empty list as if there were no alarms.
        Trace("QV-TRACE CDlgLogPlay::Search QueryLog Failed");
        m_list.DeleteAllItems();
        PbMessageBox(this, 5036);
        return false;
    }
    m_btnSearch.EnableWindow(FALSE);
    m_job = job;
    // The worker gets its own share through a heap copy, which it deletes itself. If no thread
    // starts, nobody takes the copy and it is deleted below.
    auto* handed = new std::shared_ptr<FillJob>(job);
    // Starting suspended puts the handle in m_hThread before the worker can post its first
    // message.
    m_hThread = CreateThread(nullptr, 0, &CDlgLogPlay::FillThread, handed, CREATE_SUSPENDED, nullptr);
    if (!m_hThread) {
        delete handed;
        m_job.reset();
        m_btnSearch.EnableWindow(TRUE);
        Trace("QV-TRACE CDlgLogPlay::Search CreateThread Failed");
        return false;
    }
    ResumeThread(m_hThread);
    return true;
}

// The worker turns the records into rows and posts them with the progress; it never waits for the
// user-interface thread, which inserts the rows.
DWORD WINAPI CDlgLogPlay::FillThread(LPVOID parameter) {
    std::unique_ptr<std::shared_ptr<FillJob>> handed(static_cast<std::shared_ptr<FillJob>*>(parameter));
    // The progress message with 0 that follows makes the panel empty its list and show the
    // progress bar before any rows arrive.
    FillJob& job = **handed;
    ::PostMessage(job.panel, WM_LOG_FILL_PROGRESS, 0, 0);
    auto rows = std::make_unique<std::vector<alarmlog::AlarmRow>>();
    const int count = job.list.Count();
    int last = 0, i = 0;
    for (const LogNode* node = job.list.Head(); node && WaitForSingleObject(job.stop, 0) != WAIT_OBJECT_0;
         node = node->pNext, ++i) {
        // A message is posted only when the whole percentage grows, so at most 100 follow. With
        // 400 records the first comes at the fourth, 4 * 100 / 400 = 1; with 3 records they are
        // 33, 66 and 100. An empty list does not enter the loop, so count is not zero here.
        const int p = static_cast<int>((static_cast<long long>(i) + 1) * 100 / count);
        if (p > last) {
            last = p;
            ::PostMessage(job.panel, WM_LOG_FILL_PROGRESS, static_cast<WPARAM>(p), 0);
        }
        alarmlog::AlarmRow row;
        if (alarmlog::MakeRow(node->Record, &row))
            rows->push_back(row);
    }
    job.list.Clear();
    // The rows change owner only if the message was queued; after a stop or a failed post the
    // unique_ptr still frees them.
    if (WaitForSingleObject(job.stop, 0) != WAIT_OBJECT_0 &&
        ::PostMessage(job.panel, WM_LOG_FILL_ROWS, 0, reinterpret_cast<LPARAM>(rows.get())))
        rows.release(); // the panel frees them
    ::PostMessage(job.panel, WM_LOG_FILL_DONE, 0, 0);
    return 0;
}

// Asks the worker to stop and waits up to the limit. Waiting without limit on the user-interface
// thread cannot deadlock, because the worker posts its messages and does not wait for an answer.
// Without a running fill it does nothing.
void CDlgLogPlay::StopFill(DWORD limit) {
    if (!m_hThread)
        return;
    if (m_job)
        SetEvent(m_job->stop);
    if (WaitForSingleObject(m_hThread, limit) != WAIT_OBJECT_0)
        Trace("QV-TRACE CDlgLogPlay fill worker did not end in time"); // it keeps its own share of the job
    // Closing the handle does not end the thread; a worker that is still busy runs on with its
    // share of the job.
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_job.reset();
    // The destructor calls this too, when the windows may already be gone, so the handles are
    // tested first.
    if (m_btnSearch.m_hWnd)
        m_btnSearch.EnableWindow(TRUE);
    if (m_progress.m_hWnd)
        m_progress.ShowWindow(SW_HIDE);
}

void CDlgLogPlay::ClearResults() {
    // Stopping first matters: rows still queued are then dropped by OnFillRows instead of landing
    // in the emptied list.
    StopFill(INFINITE);
    if (m_list.m_hWnd)
        m_list.DeleteAllItems();
}

// Has to run on the panel's thread and dispatch messages, because the fill counts as ended only
// once OnFillDone has been handled there. False means the time ran out; the fill itself goes on.
bool CDlgLogPlay::WaitFill(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    MSG msg;
    while (m_hThread || PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        if (!m_hThread)
            return true;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(5);
    }
    return true;
}

LRESULT CDlgLogPlay::OnFillProgress(WPARAM p, LPARAM) {
    if (!m_hThread)
        return 0;
    if (p == 0) {
        m_list.DeleteAllItems();
        if (!m_progress.IsWindowVisible())
            m_progress.ShowWindow(SW_SHOW);
    }
    m_progress.SetPos(static_cast<int>(p));
    return 0;
}

LRESULT CDlgLogPlay::OnFillRows(WPARAM, LPARAM rowsParam) {
    // Ownership is taken before the check below, so the rows are freed whether or not they are
    // shown.
    std::unique_ptr<std::vector<alarmlog::AlarmRow>> rows(
        reinterpret_cast<std::vector<alarmlog::AlarmRow>*>(rowsParam));
    if (!m_hThread)
        return 0; // a stopped fill: its rows are not shown
    AddRows(*rows);
    return 0;
}

void CDlgLogPlay::AddRows(const std::vector<alarmlog::AlarmRow>& rows) {
    for (const alarmlog::AlarmRow& row : rows) {
        const int item = m_list.InsertItem(m_list.GetItemCount(), row.type, row.picture);
        if (item < 0)
            continue;
        m_list.SetItemText(item, 1, row.time);
        m_list.SetItemText(item, 2, row.source);
        m_list.SetItemText(item, 3, row.linked);
        m_list.SetItemText(item, 4, row.mask);
        // The item data carries the alarm's time; together with the mask in column 4 it is all
        // PlayRow needs, so the records themselves are not kept.
        m_list.SetItemData(item, static_cast<DWORD_PTR>(row.when));
    }
}

LRESULT CDlgLogPlay::OnFillDone(WPARAM, LPARAM) {
    if (!m_hThread)
        return 0;
    WaitForSingleObject(m_hThread, INFINITE); // it posted this as its last step
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_job.reset();
    m_progress.ShowWindow(SW_HIDE);
    m_btnSearch.EnableWindow(TRUE);
    return 0;
}

// Returns false for a row outside the list or a mask that does not parse; nothing is sent then.
bool CDlgLogPlay::PlayRow(int row) {
    if (row < 0 || row >= m_list.GetItemCount())
        return false;
    alarmlog::LogPlayRequest request;
    if (!alarmlog::RowPlayRequest(static_cast<time_t>(m_list.GetItemData(row)), m_list.GetItemText(row, 4),
                                  &request))
        return false;
    // The request is handed over before the message, so that it is already in place when the page
    // handles WM_LOG_PLAY.
    if (LogHost().setLogPlay)
        LogHost().setLogPlay(request.time, request.mask);
    if (HWND page = PbHost().m_hPageWnd)
        ::SendMessage(page, WM_LOG_PLAY, 0, 0);
    return true;
}

void CDlgLogPlay::OnDblClk(NMHDR*, LRESULT* result) {
    *result = 0;
    // Without a selected row the result is -1, which PlayRow turns down.
    PlayRow(m_list.GetNextItem(-1, LVNI_SELECTED));
}

void CDlgLogPlay::OnRClick(NMHDR*, LRESULT* result) {
    *result = 0;
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    menu.AppendMenu(MF_STRING, ID_LOG_PLAY_ROW, PbLoadStr(5601));
    CPoint p;
    GetCursorPos(&p);
    // With TPM_RETURNCMD the choice comes back as the result instead of a WM_COMMAND message, and
    // is 0 if the menu is dismissed.
    const UINT chosen = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN, p.x, p.y, this);
    if (chosen == ID_LOG_PLAY_ROW)
        PlayRow(row);
}

void CDlgLogPlay::OnClose() {
    if (HWND page = PbHost().m_hPageWnd)
        ::SendMessage(page, WM_PB_STOP_PLAYBACK, 0, 0);
    ShowWindow(SW_HIDE); // the mode panel keeps its panels; closing one hides it
}

void CDlgLogPlay::OnDestroy() {
    // The fill is stopped while the panel's controls still exist, before the base class handles
    // the destruction.
    StopFill(kStopWait);
    CDlgUI::OnDestroy();
}
