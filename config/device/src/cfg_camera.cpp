/*
 * Shows the device slots in use as a list and lets the user add, change, delete and reboot
 * channels from it. Adding and deleting run on one worker thread at a time, which works on a copy
 * of the input kept in the page and reports by posted messages, so the list is touched only on the
 * page's own thread. A run goes from StartWorker through row and progress messages to OnRunDone,
 * which closes the thread handle and gives the buttons back. Rows carry their slot number as item
 * data, and that number links a selection to the engine.
 */
#include "config/device/cfg_camera.h"

#include "config/device/add_camera.h"
#include "config/device/cam_info.h"
#include "config/system/cfg_center.h"
#include "page_kit.h"
#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "config/system/user_manager.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"

#include "sdk/ombra/ombra_sdk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr COLORREF kPageBack = RGB(0xC0, 0xC0, 0xC0);
// The values are also positions in m_imageList, so OnInitDialog has to add the pictures in this
// order.
enum { IMAGE_NORMAL = 0, IMAGE_OFFLINE = 1, IMAGE_DISABLED = 2 };

// Copies one found device into an engine request. Each copy stops one byte short of its field, so
// the last byte keeps the value AddCameraRequest starts with, and the text counts on that being
// zero.
int AddChannelToEngine(const AddDeviceItem& item, const char* user, const char* password, LONG* slot) {
    AddCameraRequest request;
    std::memcpy(request.CameraName, item.CameraName, sizeof request.CameraName - 1);
    std::strncpy(request.CameraIdPrefix, item.Serial, sizeof request.CameraIdPrefix - 1);
    std::memcpy(request.Address, item.DevIP, sizeof request.Address - 1);
    request.Port = item.ServPort;
    request.Channel = item.CameraIndex;
    request.Login = item.IsOnline ? 1 : 0;
    request.LargeStream = item.IsMegapixel ? 1 : 0;
    std::strncpy(request.User, user, sizeof request.User - 1);
    std::strncpy(request.Password, password, sizeof request.Password - 1);
    request.SlotOut = slot;
    // -2 is what the caller sees if AddCamera leaves the result unwritten; only 0 is shown as a
    // connected channel later on.
    int result = -2;
    (void)ConfigOwner().AddCamera(request, &result); // the page reads the engine's answer
    return result;
}

// Turns the engine's status into 1 for success and 0 for anything else, the form RunDeleteRows
// gets through s_pfnDelChannel.
int DelChannelFromEngine(LONG slot) {
    return ConfigOwner().DeleteDevice(slot) == ConfigStatus::Ok ? 1 : 0;
}

int RebootBySdk(LONG login) {
    return OMBRA_RebootDVR(login);
}

// Without a user manager the answer is FALSE, so the right is refused rather than assumed.
BOOL CurrentUserConfigures() {
    CUserManager* users = GetUserManager();
    return users && users->CheckUserRightByID(static_cast<int>(theApp.m_CurUserId), RT_OTHER, RF_CONFIGURE);
}

// One instance per dialog type gives the two dialog pointers below a plain function to hold.
template <class Dialog> INT_PTR RunModal(Dialog& dialog) {
    return dialog.DoModal();
}

// A 16 x 16 camera picture: a body with a lens, and the mark of its state over it.
void AddCameraImage(CImageList& images, int mark) {
    CDC screen;
    // The screen DC is only borrowed: it is detached again at the end and given back with
    // ReleaseDC, because the CDC destructor would otherwise delete it.
    screen.Attach(::GetDC(nullptr));
    CDC dc;
    dc.CreateCompatibleDC(&screen);
    CBitmap picture;
    picture.CreateCompatibleBitmap(&screen, 16, 16);
    CBitmap* old = dc.SelectObject(&picture);
    // The mask colour fills the background and is passed to Add below, which makes those pixels
    // transparent; the body and lens must not use it.
    CBrush mask(RGB(0xCF, 0xCD, 0xCD)), body(RGB(0x3C, 0x5A, 0x82)), lens(RGB(0xE8, 0xE8, 0xE8));
    dc.FillRect(CRect(0, 0, 16, 16), &mask);
    // FillRect leaves out the right and bottom edges, so this covers x 1 to 10 and y 5 to 11, and
    // the next block starts at x 11 without a gap.
    dc.FillRect(CRect(1, 5, 11, 12), &body);
    dc.FillRect(CRect(11, 6, 15, 11), &body);
    dc.FillRect(CRect(3, 7, 6, 10), &lens);
    if (mark != IMAGE_NORMAL) {
        CPen pen(PS_SOLID, 2, RGB(0xE0, 0x10, 0x10));
        CPen* oldPen = dc.SelectObject(&pen);
        if (mark == IMAGE_OFFLINE) {
            dc.MoveTo(3, 3), dc.LineTo(13, 13);
            dc.MoveTo(13, 3), dc.LineTo(3, 13);
        } else {
            // An empty brush keeps the ellipse from painting over the camera beneath it.
            dc.SelectStockObject(NULL_BRUSH);
            dc.Ellipse(2, 2, 14, 14);
            dc.MoveTo(4, 12), dc.LineTo(12, 4);
        }
        dc.SelectObject(oldPen);
    }
    // The bitmap has to be out of the DC before the image list can read it.
    dc.SelectObject(old);
    images.Add(&picture, RGB(0xCF, 0xCD, 0xCD));
    ::ReleaseDC(nullptr, screen.Detach());
}

} // namespace

// The page reaches its dialogs, the engine's add and delete, the reboot and the rights check
// through these pointers, so each can be replaced. s_pfnAddChannel and s_pfnDelChannel are called
// on the worker thread, the others on the page's thread.
INT_PTR (*CDlgCfgCamera::s_pfnRunAddDialog)(CDlgAddCamera&) = &RunModal<CDlgAddCamera>;
INT_PTR (*CDlgCfgCamera::s_pfnRunCamInfo)(CDlgCfgCamInfo&) = &RunModal<CDlgCfgCamInfo>;
int (*CDlgCfgCamera::s_pfnAddChannel)(const AddDeviceItem&, const char*, const char*,
                                      LONG*) = &AddChannelToEngine;
int (*CDlgCfgCamera::s_pfnDelChannel)(LONG) = &DelChannelFromEngine;
int (*CDlgCfgCamera::s_pfnReboot)(LONG) = &RebootBySdk;
BOOL (*CDlgCfgCamera::s_pfnMayReboot)() = &CurrentUserConfigures;

BEGIN_MESSAGE_MAP(CDlgCfgCamera, CDialog)
ON_BN_CLICKED(CDlgCfgCamera::IDC_ADD, OnBtnAdd)
ON_BN_CLICKED(CDlgCfgCamera::IDC_MODIFY, OnBtnModify)
ON_BN_CLICKED(CDlgCfgCamera::IDC_DELETE, OnBtnDelete)
ON_BN_CLICKED(CDlgCfgCamera::IDC_REBOOT, OnBtnReboot)
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
ON_MESSAGE(CDlgCfgCamera::WM_RUN_ROW_ADDED, OnRowAdded)
ON_MESSAGE(CDlgCfgCamera::WM_RUN_ROW_DELETED, OnRowDeleted)
ON_MESSAGE(CDlgCfgCamera::WM_RUN_PROGRESS, OnRunProgress)
ON_MESSAGE(CDlgCfgCamera::WM_RUN_DONE, OnRunDone)
ON_MESSAGE(CDlgCfgCamera::WM_CAM_NAME_CHANGED, OnCamNameChanged)
END_MESSAGE_MAP()

CDlgCfgCamera::CDlgCfgCamera() : CDialog(IDD), m_dlgProgress(this) {}

// The worker holds a bare pointer to this page, so the page must outlive it. After OnDestroy has
// run the handle is already null and nothing is left to wait for.
CDlgCfgCamera::~CDlgCfgCamera() {
    if (m_hThread) {
        ::SetEvent(m_dlgProgress.m_hCancelEvent);
        ::WaitForSingleObject(m_hThread, INFINITE);
        ::CloseHandle(m_hThread);
    }
}

BOOL CDlgCfgCamera::OnInitDialog() {
    CDialog::OnInitDialog();
    m_brush.CreateSolidBrush(kPageBack);
    if (m_dlgProgress.Create(IDD_PROGRESS, this)) {
        m_dlgProgress.SetTitle(SystemText(1901));
        m_dlgProgress.SetButtonText(SystemText(1902));
        m_dlgProgress.ShowWindow(SW_HIDE);
    }
    m_pListScroll = SetUpListPage(this, m_titlePanel, m_listChannel, {IDC_TITLE, 1005, 1006, IDC_LIST},
                                  {{1047, 100}, {1244, 200}, {1050, 200}});
    if (m_imageList.Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 0)) {
        for (int mark : {IMAGE_NORMAL, IMAGE_OFFLINE, IMAGE_DISABLED})
            AddCameraImage(m_imageList, mark);
        m_listChannel.SetImageList(&m_imageList, LVSIL_SMALL);
    }
    // The buttons are not attached yet, so the UpdateButtons call at the end of the fill returns
    // at once; their first state is set further down.
    FillChannelList();
    for (auto [button, id] : {std::pair{&m_btnAdd, IDC_ADD},
                              {&m_btnModify, IDC_MODIFY},
                              {&m_btnDelete, IDC_DELETE},
                              {&m_btnReboot, IDC_REBOOT}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    m_btnModify.EnableWindow(FALSE);
    m_btnDelete.EnableWindow(FALSE);
    m_btnReboot.EnableWindow(FALSE);
    // From here on OnSize may lay out the page; a size message that comes earlier could find
    // controls that are not attached.
    m_bInitDone = TRUE;
    return TRUE;
}

// Writes one slot into an existing row. Only the picture is set through the item, as the mask
// names nothing else, and the three texts go to columns 1 to 3.
void CDlgCfgCamera::ShowRow(int row, const NvrDevRecord& s, LONG slot, int image) {
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iImage = image;
    m_listChannel.SetItem(&item);
    m_listChannel.SetItemText(row, 1, SystemText(s.IsLocal ? 1052 : 1051));
    // The name may fill all 32 bytes without a terminator, so its length is bounded here; the
    // address below is bounded to 16 in the same way.
    m_listChannel.SetItemText(row, 2, CString(s.Camera.CameraName, int(strnlen(s.Camera.CameraName, 32))));
    m_listChannel.SetItemText(row, 3,
                              s.IsLocal ? CString("127.0.0.1") : CString(s.DevIP, int(strnlen(s.DevIP, 16))));
    // Rows and slots differ as soon as a slot is free: with slots 0 and 3 in use, row 1 stands for
    // slot 3. Later actions read the slot from here.
    m_listChannel.SetItemData(row, static_cast<DWORD_PTR>(slot));
    if (s.IsLocal)
        m_listChannel.SetRowColor(row, s.IsDisabled ? RGB(0x80, 0x80, 0x80) : RGB(0, 0, 0),
                                  s.IsDisabled ? RGB(0xB9, 0xB9, 0xBA) : RGB(0xFF, 0xFF, 0xFF));
}

// Rebuilds the whole list from the engine, so the selection is lost and the buttons are set anew.
// Redrawing is off meanwhile to avoid flicker.
void CDlgCfgCamera::FillChannelList() {
    if (!m_listChannel.m_hWnd)
        return;
    m_listChannel.SetRedraw(FALSE);
    m_listChannel.DeleteAllItems();
    m_listChannel.ClearRowColors();
    for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        const NvrDevRecord s = ConfigOwner().Device(slot);
        if (!s.IsUsed)
            continue;
        // A local channel is judged by its disabled flag alone, a network one by its main
        // connection: MainConnRow 0 or above is normal, a negative value offline.
        const int image = s.IsLocal ? (s.IsDisabled ? IMAGE_DISABLED : IMAGE_NORMAL)
                                    : (s.Camera.MainConnRow >= 0 ? IMAGE_NORMAL : IMAGE_OFFLINE);
        const int row = m_listChannel.InsertItem(m_listChannel.GetItemCount(), "", image);
        ShowRow(row, s, slot, image);
    }
    m_listChannel.SetRedraw(TRUE);
    m_listChannel.Invalidate();
    UpdateButtons();
}

// Returns slots in row order. A row added without a slot holds -1 and is left out, so the result
// can be empty although a row is selected.
std::vector<LONG> CDlgCfgCamera::SelectedSlots() {
    std::vector<LONG> slots;
    for (int row = m_listChannel.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_listChannel.GetNextItem(row, LVNI_SELECTED)) {
        const LONG slot = static_cast<LONG>(m_listChannel.GetItemData(row));
        if (slot >= 0 && slot < MAX_DEV_SLOTS)
            slots.push_back(slot);
    }
    return slots;
}

// Modify follows the first selected channel, while Delete and Reboot need at least one network
// channel anywhere in the selection. With a disabled local channel first and a network channel
// second, Modify is off and the other two are on.
void CDlgCfgCamera::UpdateButtons() {
    if (!m_btnDelete.m_hWnd || IsRunning())
        return;
    BOOL network = FALSE;
    const std::vector<LONG> selected = SelectedSlots();
    bool firstDisabled = false;
    for (LONG slot : selected) {
        const NvrDevRecord s = ConfigOwner().Device(slot);
        if (!s.IsLocal)
            network = TRUE;
        if (slot == selected.front())
            firstDisabled = s.IsDisabled != 0;
    }
    m_btnModify.EnableWindow(!selected.empty() && !firstDisabled);
    m_btnDelete.EnableWindow(network);
    m_btnReboot.EnableWindow(network);
}

// Switching on goes through UpdateButtons, since three of the buttons depend on the selection.
// That call does nothing during a run, so m_bRunning must be cleared first.
void CDlgCfgCamera::EnableCmdButtons(BOOL enable) {
    m_btnAdd.EnableWindow(enable);
    m_listChannel.EnableWindow(enable);
    if (!enable) {
        m_btnModify.EnableWindow(FALSE);
        m_btnDelete.EnableWindow(FALSE);
        m_btnReboot.EnableWindow(FALSE);
    } else {
        UpdateButtons();
    }
}

BOOL CDlgCfgCamera::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (ListNotice(lParam, IDC_LIST)) {
    case 1:
        UpdateButtons();
        break;
    // This path does not pass through the Modify button, so its disabled state is no guard;
    // OnBtnModify makes the same checks itself.
    case 2:
        OnBtnModify();
        break;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

void CDlgCfgCamera::OnBtnAdd() {
    if (IsRunning())
        return;
    CDlgAddCamera dialog;
    if (s_pfnRunAddDialog(dialog) != IDOK || dialog.m_arrDevice.empty())
        return;
    StartAdd(dialog.m_arrDevice, dialog.m_szUserName, dialog.m_szPassword);
}

void CDlgCfgCamera::StartAdd(const std::vector<AddDeviceItem>& items, const std::string& user,
                             const std::string& password) {
    if (IsRunning() || items.empty())
        return;
    // A previous worker and its queued row messages still refer to m_addItems, so they are
    // finished before the list is replaced.
    FinishRun();
    m_addItems = items;
    std::memset(m_szAddUser, 0, sizeof m_szAddUser);
    std::memset(m_szAddPassword, 0, sizeof m_szAddPassword);
    // The buffers were zeroed and one byte is held back, so the text is terminated even when it is
    // cut. The worker reads these copies because the dialog's strings are gone by then.
    std::strncpy(m_szAddUser, user.c_str(), sizeof m_szAddUser - 1);
    std::strncpy(m_szAddPassword, password.c_str(), sizeof m_szAddPassword - 1);
    StartWorker(&CDlgCfgCamera::AddChannelThread, 1904);
}

void CDlgCfgCamera::OnBtnModify() {
    const std::vector<LONG> selected = SelectedSlots();
    if (IsRunning() || selected.empty() || ConfigOwner().Device(selected.front()).IsDisabled)
        return;
    CDlgCfgCamInfo dialog;
    dialog.m_nCurDevice = selected.front();
    // A cancelled dialog still counts if something was applied before it was closed.
    if (s_pfnRunCamInfo(dialog) != IDOK && !dialog.m_bApplied)
        return;
    for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot)
        if (dialog.m_bNameChanged[slot])
            theApp.m_sys.m_MainWndMsgQueue.PostMsg(1224, static_cast<DWORD>(slot), 0);
    FillChannelList();
    QueueOperationLog(kLogChannelModified);
    std::fprintf(stderr, "Tavo-2000: channel list: channel settings stored\n");
}

// The question names the channels it would delete, below its own line: at most eight, then "...".
CString CDlgCfgCamera::DeleteQuestion() {
    CString question = SystemText(1722);
    question += "\n";
    int named = 0;
    for (int row = m_listChannel.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_listChannel.GetNextItem(row, LVNI_SELECTED)) {
        // The test comes before the name is added, so the dots appear only when there is a ninth
        // selected row; exactly eight are listed without them.
        if (named++ == kNamedInQuestion) {
            question += "\n...";
            break;
        }
        question += "\n" + m_listChannel.GetItemText(row, 2);
    }
    return question;
}

void CDlgCfgCamera::OnBtnDelete() {
    if (IsRunning() || SelectedSlots().empty())
        return;
    if (AfxMessageBox(DeleteQuestion(), MB_YESNO | MB_ICONQUESTION | 0x80000) != IDYES)
        return;
    StartDelete();
}

void CDlgCfgCamera::StartDelete() {
    if (IsRunning())
        return;
    FinishRun();
    m_delRows.clear();
    // Row and slot are recorded together now, as the worker must not read the list control. The
    // list stays disabled during the run, which keeps the user from changing the selection.
    for (int row = m_listChannel.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_listChannel.GetNextItem(row, LVNI_SELECTED))
        m_delRows.push_back({row, static_cast<LONG>(m_listChannel.GetItemData(row))});
    if (m_delRows.empty())
        return;
    StartWorker(&CDlgCfgCamera::DelChannelThread, 1905);
}

// Expects the input of the run to be in place, because the thread may start reading it at once. If
// no thread can be created, the progress window and buttons go back to their idle state.
void CDlgCfgCamera::StartWorker(LPTHREAD_START_ROUTINE proc, UINT infoText) {
    ::ResetEvent(m_dlgProgress.m_hCancelEvent);
    EnableCmdButtons(FALSE);
    if (m_dlgProgress.m_hWnd) {
        m_dlgProgress.SetPos(0);
        m_dlgProgress.SetInfoText(SystemText(infoText));
        m_dlgProgress.CenterWindow(this);
        m_dlgProgress.ShowWindow(SW_SHOW);
    }
    m_bRunning = TRUE;
    m_hThread = ::CreateThread(nullptr, 0, proc, this, 0, nullptr);
    if (!m_hThread) {
        m_bRunning = FALSE;
        m_dlgProgress.ShowWindow(SW_HIDE);
        EnableCmdButtons(TRUE);
    }
}

// Called from the worker between steps. The zero timeout only looks at the event and does not
// wait; quitting the program stops a run as well.
bool CDlgCfgCamera::StopRequested() {
    return ::WaitForSingleObject(m_dlgProgress.m_hCancelEvent, 0) == WAIT_OBJECT_0 ||
           theApp.m_sys.m_Quitting.load();
}

// Runs on the worker thread and touches the page only through PostMessage, so a page thread
// waiting for it to end is not blocking those messages' sender. StartAdd refuses an empty list, so
// n is not zero.
DWORD WINAPI CDlgCfgCamera::AddChannelThread(LPVOID parameter) {
    CDlgCfgCamera* page = static_cast<CDlgCfgCamera*>(parameter);
    const int n = static_cast<int>(page->m_addItems.size());
    const AddRunOutcome outcome = RunAddItems(
        n,
        [&](int i, LONG* slot) {
            return s_pfnAddChannel(page->m_addItems[i], page->m_szAddUser, page->m_szAddPassword, slot);
        },
        [&](int i, int result, LONG slot) {
            // The low byte holds slot + 1, so that -1 travels as 0, and bit 0x100 marks success:
            // slot 5 added well gives 0x106. Slots above 254 would not fit.
            page->PostMessage(WM_RUN_ROW_ADDED, static_cast<WPARAM>(i),
                              static_cast<LPARAM>((slot + 1) & 0xFF) | (result == 0 ? 0x100 : 0));
            // The percentage counts finished items and rounds down: three items give 33, 66 and
            // 100.
            page->PostMessage(WM_RUN_PROGRESS, static_cast<WPARAM>((i + 1) * 100 / n), 0);
        },
        [&] { return page->StopRequested(); });
    // The count sits above the low byte, which is left to the RUN_ flags; three added channels
    // give 0x300 plus any flag.
    page->PostMessage(WM_RUN_DONE, 0, (outcome.full ? RUN_FULL : 0) | (outcome.added << 8));
    return 0;
}

DWORD WINAPI CDlgCfgCamera::DelChannelThread(LPVOID parameter) {
    CDlgCfgCamera* page = static_cast<CDlgCfgCamera*>(parameter);
    const int n = static_cast<int>(page->m_delRows.size());
    int done = 0;
    // The first function keeps local channels and slots out of range from being deleted, going by
    // the engine's record at that moment.
    const DeleteRunOutcome outcome = RunDeleteRows(
        page->m_delRows,
        [](LONG slot) { return slot >= 0 && slot < MAX_DEV_SLOTS && !ConfigOwner().Device(slot).IsLocal; },
        [](LONG slot) { return s_pfnDelChannel(slot); },
        [&](int row) {
            page->PostMessage(WM_RUN_ROW_DELETED, static_cast<WPARAM>(row), 0);
            page->PostMessage(WM_RUN_PROGRESS, static_cast<WPARAM>(++done * 100 / n), 0);
        },
        [&] { return page->StopRequested(); });
    page->PostMessage(WM_RUN_DONE, 1, (outcome.failed ? RUN_FAILED : 0) | (outcome.deleted << 8));
    return 0;
}

LRESULT CDlgCfgCamera::OnRowAdded(WPARAM wParam, LPARAM lParam) {
    const size_t index = wParam;
    const LONG slot = static_cast<LONG>(lParam & 0xFF) - 1;
    // The items are cleared when an add run ends, so an index without an item is ignored.
    if (index >= m_addItems.size())
        return 0;
    const AddDeviceItem& item = m_addItems[index];
    const int row = m_listChannel.InsertItem(m_listChannel.GetItemCount(), "",
                                             (lParam & 0x100) ? IMAGE_NORMAL : IMAGE_OFFLINE);
    m_listChannel.SetItemText(row, 1, SystemText(1051));
    m_listChannel.SetItemText(row, 2, item.CameraName);
    m_listChannel.SetItemText(row, 3, item.DevIP);
    m_listChannel.SetItemData(row, static_cast<DWORD_PTR>(slot));
    m_bChanged = TRUE;
    return 0;
}

LRESULT CDlgCfgCamera::OnRowDeleted(WPARAM wParam, LPARAM) {
    // The number is used as it arrives, so it must still be right after earlier removals: taking
    // out row 2 moves row 5 to 4.
    m_listChannel.DeleteItem(static_cast<int>(wParam));
    m_bChanged = TRUE;
    return 0;
}

LRESULT CDlgCfgCamera::OnRunProgress(WPARAM wParam, LPARAM) {
    if (m_dlgProgress.m_hWnd)
        m_dlgProgress.SetPos(static_cast<int>(wParam));
    return 0;
}

// Closes a run on the page's thread; kind 0 is an add and 1 a delete. It is posted last, so the
// run's row messages have been handled before m_addItems is cleared.
LRESULT CDlgCfgCamera::OnRunDone(WPARAM kind, LPARAM flags) {
    if (m_hThread) {
        ::WaitForSingleObject(m_hThread, INFINITE);
        ::CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    m_bRunning = FALSE;
    ::SetEvent(m_dlgProgress.m_hCancelEvent);
    if (m_dlgProgress.m_hWnd)
        m_dlgProgress.ShowWindow(SW_HIDE);
    const int count = static_cast<int>(flags >> 8);
    // A run logs what it changed, also when it was cut short.
    if (count > 0) {
        QueueOperationLog(kind == 0 ? kLogChannelAdded : kLogChannelDeleted);
        std::fprintf(stderr, "Tavo-2000: channel list: %d channels %s\n", count,
                     kind == 0 ? "added" : "deleted");
    }
    if (kind == 0)
        m_addItems.clear();
    EnableCmdButtons(TRUE);
    if (flags & RUN_FULL)
        InfoBox(1619);
    if (flags & RUN_FAILED)
        InfoBox(2906);
    return 0;
}

// Waits for the worker, then handles its queued messages here instead of leaving them to the
// message loop. The done message among them normally clears m_hThread through OnRunDone.
void CDlgCfgCamera::FinishRun() {
    if (!m_hThread)
        return;
    ::WaitForSingleObject(m_hThread, INFINITE);
    MSG msg;
    // The filter takes a range of message numbers, so the run messages must lie between
    // WM_RUN_ROW_ADDED and WM_RUN_DONE.
    while (::PeekMessage(&msg, m_hWnd, WM_RUN_ROW_ADDED, WM_RUN_DONE, PM_REMOVE))
        ::DispatchMessage(&msg);
    if (m_hThread) { // the done message was lost (the page's window went first)
        ::CloseHandle(m_hThread);
        m_hThread = nullptr;
        m_bRunning = FALSE;
    }
}

void CDlgCfgCamera::OnBtnReboot() {
    const std::vector<LONG> selected = SelectedSlots();
    if (selected.empty()) {
        InfoBox(1629);
        return;
    }
    if (!s_pfnMayReboot()) {
        InfoBox(1630);
        return;
    }
    if (AfxMessageBox(SystemText(1658), MB_YESNO | MB_ICONQUESTION | 0x80000) != IDYES)
        return;
    // Reboot works on device logins, not on slots, so the selection is translated with a copy of
    // the slot table.
    for (LONG login : DeviceLoginsOf(CopyDeviceSlots(), selected))
        s_pfnReboot(login);
}

LRESULT CDlgCfgCamera::OnCamNameChanged(WPARAM wParam, LPARAM) {
    theApp.m_sys.m_MainWndMsgQueue.PostMsg(1224, static_cast<DWORD>(wParam), 0);
    FillChannelList();
    return 0;
}

void CDlgCfgCamera::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // A refill during a run would change the row numbers that the delete messages refer to.
    if (show && !IsRunning())
        FillChannelList();
}

void CDlgCfgCamera::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (!m_bInitDone || theApp.m_sys.m_Quitting.load())
        return;
    StretchListPage(this, m_titlePanel, m_listChannel, cx, cy);
}

// Stops the worker while the page's window still exists. Its done message may no longer be
// handled, so the running state is cleared here.
void CDlgCfgCamera::OnDestroy() {
    if (m_hThread) {
        ::SetEvent(m_dlgProgress.m_hCancelEvent);
        ::WaitForSingleObject(m_hThread, INFINITE);
        ::CloseHandle(m_hThread);
        m_hThread = nullptr;
        m_bRunning = FALSE;
    }
    if (m_dlgProgress.m_hWnd)
        m_dlgProgress.DestroyWindow();
    CDialog::OnDestroy();
}

HBRUSH CDlgCfgCamera::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (HBRUSH brush = ListPageColor(dc, wnd, ctlColor, m_titlePanel, m_brush))
        return brush;
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CDlgCfgCamera::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
