/*
 * Queries the system log by type, source and time range, and lets the operator browse, export and
 * delete the entries. The type boxes cascade: a new main type refills the sub-types, which refills
 * the source or user box. OnQuery cuts the range into days and puts them in a tree; selecting a
 * day runs QueryAndShow, which reads that day from the database and fills the list. Export and
 * deletion work on the rows listed at that moment, and m_times keeps the time text that deletion
 * needs for each of them.
 */
#include "config/system/log_query.h"

#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "config/system/syslog_text.h"
#include "config/system/user_manager.h"
#include "db/database.h"
#include "db/log_query.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "ui/skinscroll.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr LONG kLogQueried = 608, kLogExported = 609, kLogDeleted = 610;
constexpr UINT kColTime = 2702, kColType = 2703, kColUser = 1206, kColContent = 2704, kChannel = 2701,
               kAllChannels = 2801, kAllInputs = 1182, kInputPort = 1180, kAllOutputs = 1183,
               kOutputPort = 1181, kAllUsers = 1337, kTreeRoot = 2848, kProgressTitle = 2800,
               kEndBeforeStart = 5311, kExportFailed = 46140, kExportDone = 46141, kDeleteFailed = 46142,
               kAskDeleteSelected = 2904, kAskDeleteAll = 2905;
// Marks the tree's root. Day items carry their index in m_days instead, so OnNotify can tell the
// two apart.
constexpr DWORD_PTR kRootData = 65535;

// The record fields have a fixed size and may be filled to the last byte without a terminator, so
// the length is capped at the field's size.
std::string Name(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// Finds the display name of a log entry's source. It serves both the source box and, passed as a
// callback, the content text of each listed entry. A kind that is neither input nor output is
// looked up as a device.
std::string SourceName(int kind, int index) {
    switch (kind) {
    case LOG_SOURCE_INPUT: {
        const SensorDeviceRecord input = ConfigOwner().Sensor(index);
        return Name(input.SensorName, sizeof input.SensorName);
    }
    case LOG_SOURCE_OUTPUT: {
        const RelayDeviceRecord output = ConfigOwner().Relay(index);
        return Name(output.RelayName, sizeof output.RelayName);
    }
    default: {
        const NvrDevRecord device = ConfigOwner().Device(index);
        return Name(device.Camera.CameraName, sizeof device.Camera.CameraName);
    }
    }
}

void AddItem(CWnd* dlg, int box, const CString& text, LONG data) {
    // The box reports where it put the text, which in a sorted box need not be the end, so the
    // data is attached to exactly that item.
    const int i = static_cast<int>(
        dlg->SendDlgItemMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text))));
    dlg->SendDlgItemMessage(box, CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(data));
}

SYSTEMTIME PickerTime(CWnd* dlg, int id) {
    // Starts zeroed, so a picker that delivers no time yields zeros and not random values.
    SYSTEMTIME t{};
    dlg->SendDlgItemMessage(id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&t));
    return t;
}

void SetPicker(CWnd* dlg, int id, const SYSTEMTIME& t) {
    dlg->SendDlgItemMessage(id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
}

} // namespace

BEGIN_MESSAGE_MAP(CQueryLogDlg, CDlgUI)
ON_BN_CLICKED(CQueryLogDlg::IDC_QUERY, OnQuery)
ON_BN_CLICKED(CQueryLogDlg::IDC_EXPORT, OnExport)
ON_BN_CLICKED(CQueryLogDlg::IDC_DELETE_SELECTED, OnDeleteSelected)
ON_BN_CLICKED(CQueryLogDlg::IDC_DELETE_ALL, OnDeleteAll)
ON_CBN_SELCHANGE(CQueryLogDlg::IDC_MAJOR, OnMajorChanged)
ON_CBN_SELCHANGE(CQueryLogDlg::IDC_SUB, OnSubChanged)
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CQueryLogDlg::OnInitDialog() {
    CDlgUI::OnInitDialog();
    // One log dialog at a time, also across running copies of the program.
    m_hMutex = CreateMutex(nullptr, TRUE, "QueryLog");
    // CreateMutex returns a valid handle even if the name is already taken; only the error code
    // tells, and it must be read before another call changes it. The handle is closed and cleared
    // here so that OnDestroy does not release a mutex this dialog does not own.
    if (m_hMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // Created once and kept hidden; QueryAndShow shows the same window again for each fill.
    m_progress.Create(IDD_PROGRESS, this);
    m_progress.ShowWindow(SW_HIDE);
    m_progress.SetTitle(SystemText(kProgressTitle));
    for (auto [button, id] : {std::pair{&m_btnQuery, int(IDC_QUERY)},
                              {&m_btnExport, int(IDC_EXPORT)},
                              {&m_btnDelete, int(IDC_DELETE_SELECTED)},
                              {&m_btnDeleteAll, int(IDC_DELETE_ALL)}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    for (auto [text, data] : MajorTypeBoxItems())
        AddItem(this, IDC_MAJOR, SystemText(text), data);
    // The main type must be selected before FillSubTypes runs further down, because that method
    // reads the selection.
    SendDlgItemMessage(IDC_MAJOR, CB_SETCURSEL, 0, 0);
    for (int id : {IDC_START_DATE, IDC_END_DATE})
        SendDlgItemMessage(id, DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>("yyyy-MM-dd"));
    for (int id : {IDC_START_TIME, IDC_END_TIME})
        SendDlgItemMessage(id, DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>("HH:mm:ss"));
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The range offered at the start runs from today's midnight up to now.
    SYSTEMTIME midnight = now;
    midnight.wHour = midnight.wMinute = midnight.wSecond = midnight.wMilliseconds = 0;
    SetRange(midnight, now);
    FillSubTypes();

    m_list.SubclassDlgItem(IDC_LIST, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    m_list.SetItemBkColors(RGB(210, 210, 210), RGB(240, 240, 240));
    if (m_icons.Create(16, 16, ILC_COLOR24 | ILC_MASK, 8, 0)) {
        // One picture per alarm sub-type 1..8: a dot in the sub-type's colour.
        const COLORREF colours[8] = {RGB(0xD0, 0x30, 0x30), RGB(0xD0, 0x80, 0x20), RGB(0x2E, 0x8B, 0x3C),
                                     RGB(0x2E, 0x8B, 0x3C), RGB(0xB0, 0x60, 0xC0), RGB(0xB0, 0x60, 0xC0),
                                     RGB(0x2E, 0x6C, 0xB4), RGB(0x2E, 0x6C, 0xB4)};
        // The order of the colours fixes the picture index: sub-type 1 uses picture 0, sub-type 8
        // picture 7.
        for (COLORREF c : colours)
            AddDrawnIcon(m_icons, [c](CDC& dc) {
                CBrush fill(c);
                CBrush* old = dc.SelectObject(&fill);
                dc.Ellipse(3, 3, 13, 13);
                // The brush must be out of the device context before it is destroyed at the end of
                // the lambda.
                dc.SelectObject(old);
            });
        m_list.SetImageList(&m_icons, LVSIL_SMALL);
    }
    // This column holds only the picture. Its empty header also keeps it out of exported files.
    m_list.InsertColumn(0, "", LVCFMT_CENTER, 24);
    m_list.InsertColumn(1, SystemText(kColTime), LVCFMT_CENTER, 132);
    m_list.InsertColumn(2, SystemText(kColType), LVCFMT_CENTER, 80);
    m_list.InsertColumn(3, SystemText(kColUser), LVCFMT_CENTER, 80);
    m_list.InsertColumn(4, SystemText(kColContent), LVCFMT_LEFT, 220);
    SkinWndScrol(&m_list, nullptr);
    m_tree.SubclassDlgItem(IDC_DAYS, this);
    HTREEITEM root = m_tree.InsertItem(SystemText(kTreeRoot));
    m_tree.SetItemData(root, kRootData);
    return TRUE;
}

// Each end of the range has one picker for the date and one for the time. Both get the full value
// and show their own part; OnQuery joins the parts again.
void CQueryLogDlg::SetRange(const SYSTEMTIME& start, const SYSTEMTIME& end) {
    SetPicker(this, IDC_START_DATE, start);
    SetPicker(this, IDC_START_TIME, start);
    SetPicker(this, IDC_END_DATE, end);
    SetPicker(this, IDC_END_TIME, end);
}

// Returns the number stored with the selected item. A missing box or an empty selection gives -1,
// the same value the "all" entries of the source and user boxes carry, so both mean no restriction
// to one source or user.
LONG CQueryLogDlg::ItemData(int box) {
    CWnd* w = GetDlgItem(box);
    if (!w)
        return -1;
    const LRESULT sel = SendDlgItemMessage(box, CB_GETCURSEL, 0, 0);
    return sel == CB_ERR
               ? -1
               : static_cast<LONG>(SendDlgItemMessage(box, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
}

// Selects by stored number, not by position. Setting the selection from code sends no change
// notification, so the handler is called by hand to refill the boxes below. Without a match the
// old selection stays.
void CQueryLogDlg::SelectMajor(LONG major) {
    for (int i = 0; i < static_cast<int>(SendDlgItemMessage(IDC_MAJOR, CB_GETCOUNT, 0, 0)); ++i)
        if (static_cast<LONG>(SendDlgItemMessage(IDC_MAJOR, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) ==
            major)
            SendDlgItemMessage(IDC_MAJOR, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    OnMajorChanged();
}

// Has to follow SelectMajor, which refills this box and puts it back to its first item.
void CQueryLogDlg::SelectSub(LONG sub) {
    for (int i = 0; i < static_cast<int>(SendDlgItemMessage(IDC_SUB, CB_GETCOUNT, 0, 0)); ++i)
        if (static_cast<LONG>(SendDlgItemMessage(IDC_SUB, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == sub)
            SendDlgItemMessage(IDC_SUB, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    OnSubChanged();
}

void CQueryLogDlg::OnMajorChanged() {
    FillSubTypes();
}

void CQueryLogDlg::OnSubChanged() {
    FillTargets();
}

// Sub-types depend on the main type, and the sources depend on both, so each refill ends by
// refilling the next box.
void CQueryLogDlg::FillSubTypes() {
    SendDlgItemMessage(IDC_SUB, CB_RESETCONTENT, 0, 0);
    for (auto [text, data] : SubTypeBoxItems(ItemData(IDC_MAJOR)))
        AddItem(this, IDC_SUB, SystemText(text), data);
    SendDlgItemMessage(IDC_SUB, CB_SETCURSEL, 0, 0);
    FillTargets();
}

// Shows either the source box or the user box, and QueryAndShow reads whichever is visible. Main
// type 1 offers channels for sub-types 3 to 8, inputs for 1 and outputs for 2; main type 3 offers
// the users. In the remaining cases the source box is empty and disabled, which ItemData reports
// as -1.
void CQueryLogDlg::FillTargets() {
    SendDlgItemMessage(IDC_TARGET, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessage(IDC_USER, CB_RESETCONTENT, 0, 0);
    const LONG major = ItemData(IDC_MAJOR), sub = ItemData(IDC_SUB);
    CWnd* label = GetDlgItem(IDC_TARGET_LABEL);
    CWnd* target = GetDlgItem(IDC_TARGET);
    CWnd* user = GetDlgItem(IDC_USER);
    BOOL enable = FALSE;
    if (major == 1) {
        target->ShowWindow(SW_SHOW);
        user->ShowWindow(SW_HIDE);
        if (sub >= 3 && sub <= 8) {
            label->SetWindowText(SystemText(kChannel));
            AddItem(this, IDC_TARGET, SystemText(kAllChannels), -1);
            for (int c = 0; c < 64 && c < MAX_DEV_SLOTS; ++c) {
                const NvrDevRecord device = ConfigOwner().Device(c);
                // Unused slots are skipped, so the stored number is the slot and not the position
                // in the box. With slots 0 and 3 in use, the items are added with -1, 0 and 3.
                if (device.IsUsed)
                    AddItem(this, IDC_TARGET,
                            Name(device.Camera.CameraName, sizeof device.Camera.CameraName).c_str(), c);
            }
            enable = TRUE;
        } else if (sub == 1 || sub == 2) {
            label->SetWindowText(SystemText(sub == 1 ? kInputPort : kOutputPort));
            AddItem(this, IDC_TARGET, SystemText(sub == 1 ? kAllInputs : kAllOutputs), -1);
            for (int i = 0; i < 96; ++i)
                if (sub == 1 ? ConfigOwner().Sensor(i).IsUsed : ConfigOwner().Relay(i).IsUsed)
                    AddItem(this, IDC_TARGET,
                            SourceName(sub == 1 ? LOG_SOURCE_INPUT : LOG_SOURCE_OUTPUT, i).c_str(), i);
            enable = TRUE;
        }
        if (enable)
            SendDlgItemMessage(IDC_TARGET, CB_SETCURSEL, 0, 0);
        label->EnableWindow(enable);
        target->EnableWindow(enable);
    } else if (major == 3) {
        label->SetWindowText(SystemText(kColUser));
        // The user items store indexes into m_users, and the query turns them back into names. The
        // vector and the box must therefore be refilled together.
        m_users.clear();
        g_NvrDatabase.GetNVRUserInfo(m_users);
        if (CUserManager* manager = GetUserManager())
            manager->SetUserList(m_users);
        CRect place;
        // The user box takes the place of the source box. The rectangle comes in screen
        // coordinates, while MoveWindow wants those of the dialog.
        target->GetWindowRect(&place);
        ScreenToClient(&place);
        user->MoveWindow(&place);
        target->ShowWindow(SW_HIDE);
        user->ShowWindow(SW_SHOW);
        AddItem(this, IDC_USER, SystemText(kAllUsers), -1);
        for (size_t i = 0; i < m_users.size(); ++i)
            AddItem(this, IDC_USER, Name(m_users[i].cUserName, sizeof m_users[i].cUserName).c_str(), LONG(i));
        SendDlgItemMessage(IDC_USER, CB_SETCURSEL, 0, 0);
        label->EnableWindow(TRUE);
        user->EnableWindow(TRUE);
    } else {
        target->ShowWindow(SW_SHOW);
        user->ShowWindow(SW_HIDE);
        label->SetWindowText(SystemText(kChannel));
        label->EnableWindow(FALSE);
        target->EnableWindow(FALSE);
    }
}

void CQueryLogDlg::OnQuery() {
    theApp.m_sys.m_SysLogQueue.Flush();
    SYSTEMTIME start = PickerTime(this, IDC_START_DATE), end = PickerTime(this, IDC_END_DATE);
    const SYSTEMTIME startTime = PickerTime(this, IDC_START_TIME), endTime = PickerTime(this, IDC_END_TIME);
    // The date pickers supply the day, the time pickers the hour, minute and second.
    start.wHour = startTime.wHour, start.wMinute = startTime.wMinute, start.wSecond = startTime.wSecond;
    end.wHour = endTime.wHour, end.wMinute = endTime.wMinute, end.wSecond = endTime.wSecond;
    const int64_t from = CfgWallSeconds(start), to = CfgWallSeconds(end);
    // Equal times are refused as well: from 10:00:00 to 10:00:00 on one day is an empty range.
    if (to <= from) {
        InfoBox(kEndBeforeStart);
        return;
    }
    m_days = CfgCutDays(from, to);
    if (m_days.empty())
        return;
    // Emptying the tree and selecting an item both send TVN_SELCHANGED. The flag makes OnNotify
    // ignore them, so the first day is queried once, by the ShowDay call below.
    m_bFillingTree = TRUE;
    m_tree.DeleteAllItems();
    HTREEITEM root = m_tree.InsertItem(SystemText(kTreeRoot));
    m_tree.SetItemData(root, kRootData);
    HTREEITEM first = nullptr;
    for (size_t i = 0; i < m_days.size(); ++i) {
        const SYSTEMTIME d = CfgWallTime(m_days[i].start);
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.wYear, d.wMonth, d.wDay);
        HTREEITEM item = m_tree.InsertItem(text, root);
        // The index into m_days is what OnNotify later passes to ShowDay.
        m_tree.SetItemData(item, i);
        if (!first)
            first = item;
    }
    m_tree.Expand(root, TVE_EXPAND);
    m_tree.SelectItem(first);
    m_bFillingTree = FALSE;
    ShowDay(0);
    QueueOperationLog(kLogQueried);
}

// An index outside m_days does nothing, which covers tree items that remain after a range gave no
// days.
void CQueryLogDlg::ShowDay(int index) {
    if (index < 0 || index >= static_cast<int>(m_days.size()))
        return;
    QueryAndShow(m_days[size_t(index)].start, m_days[size_t(index)].end);
}

// Runs one query for the given span and rebuilds the list from its result. The filters are read
// from the boxes now, not when the tree was built, so picking another day after changing a box
// uses the new choice.
void CQueryLogDlg::QueryAndShow(int64_t start, int64_t end) {
    LogNodeList result;
    LogQueryParam param;
    param.MajorType = ItemData(IDC_MAJOR);
    param.SubType = ItemData(IDC_SUB);
    // A hidden box may still hold a selection, so only the visible one may restrict the query.
    param.DeviceID = GetDlgItem(IDC_TARGET)->IsWindowVisible() ? ItemData(IDC_TARGET) : -1;
    param.UserIndex = GetDlgItem(IDC_USER)->IsWindowVisible() ? ItemData(IDC_USER) : -1;
    param.Start = MakeStoredOleTime(CfgWallTime(start));
    param.End = MakeStoredOleTime(CfgWallTime(end));
    param.Result = &result;
    // The database object outlives this dialog and the lambda holds its pointer, so the callback
    // is set for this one query and cleared right after it. An index outside m_users gives an
    // empty name.
    g_NvrDatabase.m_userNameByIndex = [this](int i) {
        return i >= 0 && size_t(i) < m_users.size()
                   ? Name(m_users[size_t(i)].cUserName, sizeof m_users[0].cUserName)
                   : std::string();
    };
    g_NvrDatabase.QueryLog(param);
    g_NvrDatabase.m_userNameByIndex = nullptr;

    // Filled here, behind the progress window, whose Cancel stops the fill.
    for (int id : {IDC_QUERY, IDC_DAYS, IDC_LIST})
        GetDlgItem(id)->EnableWindow(FALSE);
    ::ResetEvent(m_progress.m_hCancelEvent);
    m_progress.SetPos(0);
    m_progress.CenterWindow(this);
    m_progress.ShowWindow(SW_SHOW);
    // Drawing is off during the fill, so the list is not repainted for every row; it is switched
    // on again and invalidated after the loop.
    m_list.SetRedraw(FALSE);
    m_list.DeleteAllItems();
    // Belongs to the rows just deleted and has to be emptied with them.
    m_times.clear();
    const int n = result.Count();
    int shown = 0, i = 0;
    // The zero timeout only polls the cancel event. After a cancel the rows added so far stay in
    // the list.
    for (LogNode* node = result.Head();
         node && ::WaitForSingleObject(m_progress.m_hCancelEvent, 0) != WAIT_OBJECT_0;
         node = node->pNext, ++i) {
        const SysLogRecord& r = node->Record;
        // An empty result never enters the loop, so n is not zero here.
        const int percent = static_cast<int>((i + 1) * 100.0 / n);
        // The window is updated only when the whole percentage rises: with 1000 entries that is
        // every tenth row, with 50 entries every row.
        if (percent > shown) {
            shown = percent;
            m_progress.SetPos(percent);
            // Messages are handled in the middle of the fill so that Cancel can react. The query
            // button, day tree and list are disabled meanwhile, since using them could start a
            // second fill inside this one.
            m_progress.PumpMessages();
        }
        const SYSTEMTIME t = OleDateToSystemTime(r.LogTime.GetDate());
        char time[32];
        std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                      t.wMinute, t.wSecond);
        const int row =
            m_list.InsertItem(i, "", r.SubLogType >= 1 && r.SubLogType <= 8 ? int(r.SubLogType - 1) : -1);
        m_list.SetItemText(row, 1, time);
        m_list.SetItemText(row, 2, SystemText(MajorTypeTextId(r.MajorLogType)));
        m_list.SetItemText(row, 3, Name(r.Operator, sizeof r.Operator).c_str());
        const std::string sub(SystemText(SubTypeTextId(r.SubLogType)));
        m_list.SetItemText(row, 4, CfgLogContent(sub, r.SubLogType, r.DeviceID, &SourceName).c_str());
        // The row carries the entry's id, because its position changes when rows above it are
        // deleted.
        m_list.SetItemData(row, static_cast<DWORD_PTR>(r.id));
        // DeleteRows hands this exact text to the database together with the id.
        m_times[r.id] = time;
    }
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
    m_progress.ShowWindow(SW_HIDE);
    for (int id : {IDC_QUERY, IDC_DAYS, IDC_LIST})
        GetDlgItem(id)->EnableWindow(TRUE);
}

BOOL CQueryLogDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    // The idFrom check singles out the day tree. Selecting the root changes nothing in the list,
    // and the base class still sees every notification.
    if (header && header->idFrom == IDC_DAYS && header->code == TVN_SELCHANGED && !m_bFillingTree) {
        HTREEITEM item = m_tree.GetSelectedItem();
        const DWORD_PTR data = item ? m_tree.GetItemData(item) : kRootData;
        if (data != kRootData)
            ShowDay(static_cast<int>(data));
    }
    return CDlgUI::OnNotify(wParam, lParam, result);
}

void CQueryLogDlg::OnExport() {
    const int result = m_exporter.Export(m_list, "LogExportFile");
    // Covers both an empty list and a cancelled file dialog, neither of which needs a message.
    if (result == CListExporter::EXPORT_NOTHING)
        return;
    InfoBox(result == CListExporter::EXPORT_DONE ? kExportDone : kExportFailed);
    if (result == CListExporter::EXPORT_DONE)
        QueueOperationLog(kLogExported);
}

void CQueryLogDlg::DeleteRows(BOOL selectedOnly) {
    // Log entries are gone for good: the operator confirms first.
    if (AfxMessageBox(SystemText(selectedOnly ? kAskDeleteSelected : kAskDeleteAll),
                      MB_OKCANCEL | MB_ICONWARNING | 0x80000) != IDOK)
        return;
    // Only listed rows are collected, so deleting all means all rows now in the list, not the
    // whole log.
    std::vector<int> rows;
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        if (!selectedOnly || (m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED))
            rows.push_back(row);
    if (rows.empty())
        return;
    int failed = 0, deleted = 0;
    // Goes from the bottom up because deleting a row moves those below it. With rows 2 and 5,
    // deleting 2 first would turn 5 into 4 and the next step would hit the wrong entry.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const LONG lsh = static_cast<LONG>(m_list.GetItemData(*row));
        auto time = m_times.find(lsh);
        // A missing time text or any result other than 1 counts as a failure, and the loop goes on
        // with the remaining rows.
        if (time == m_times.end() || g_NvrDatabase.SetLogReuseFlag(lsh, time->second.c_str()) != 1) {
            ++failed; // the row stays: its entry is still in the log
            continue;
        }
        m_list.DeleteItem(*row);
        m_times.erase(time);
        ++deleted;
    }
    // One operation entry covers the whole batch. If only some rows could be deleted, the operator
    // gets the failure message as well.
    if (deleted)
        QueueOperationLog(kLogDeleted);
    if (failed)
        InfoBox(kDeleteFailed);
}

void CQueryLogDlg::OnDestroy() {
    // The checks matter when OnInitDialog gave up early: the list and the progress window were not
    // created then, and the mutex handle is null.
    if (m_list.m_hWnd)
        UnSkinWndScrol(&m_list);
    if (m_progress.m_hWnd)
        m_progress.DestroyWindow();
    if (m_hMutex) {
        // The dialog took ownership when it created the mutex, so it is released before the handle
        // is closed; after that another log dialog can open.
        ReleaseMutex(m_hMutex);
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
    CDlgUI::OnDestroy();
}

BOOL CQueryLogDlg::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
