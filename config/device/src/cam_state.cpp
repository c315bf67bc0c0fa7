/*
 * Shows cameras, alarm inputs and alarm outputs as three icon lists and keeps them current. Posted
 * messages add or remove rows and report alarms, while a two-second timer calls Refresh to poll
 * connection, recording, switch and output states. Clicks toggle an input's switch or an output.
 * Each row's item data holds its device key, which links messages, polling and clicks to the row,
 * and m_lockLists guards updates to the lists and the cached states.
 */
#include "config/device/cam_state.h"

#include "config/system/dialog_kit.h"
#include "engine/app_object.h"
#include "sdk/ombra/ombra_sdk.h"

#include <cstring>

namespace {

constexpr COLORREF kBack = RGB(0x68, 0x6A, 0x6E); // 0x6E6A68 as a COLORREF
constexpr COLORREF kImageKey = RGB(0, 255, 0);    // the state pictures are drawn on the green key
constexpr UINT kRefreshMs = 2000;

// A picture's position here is its image index in the list, so the order in these three tables
// must match the image constants used by the rows.
const UINT kCameraBitmaps[] = {514, 515, 523, 513, 519, 520, 516, 517, 521, 522};
const UINT kInputBitmaps[] = {510, 511, 528, 525, 526, 527, 542, 541};
const UINT kOutputBitmaps[] = {512, 509, 542, 541};

// Each picture is appended in table order, so ids[0] becomes image 0. Pixels in the key colour go
// into the mask and are drawn transparent. The image list copies the bits, which is why the local
// CBitmap may be destroyed after each pass.
void BuildImages(CImageList& images, const UINT* ids, size_t count) {
    images.Create(16, 16, ILC_COLOR24 | ILC_MASK, int(count), 0);
    for (size_t i = 0; i < count; ++i) {
        CBitmap picture;
        picture.LoadBitmap(ids[i]);
        images.Add(&picture, kImageKey);
    }
}

// Only LVIF_IMAGE is set in the mask, so the cell's text and the row's item data stay untouched.
void SetImage(CListCtrl& list, int row, int column, int image) {
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iSubItem = column;
    item.iImage = image;
    list.SetItem(&item);
}

// Record names are fixed-size arrays that may be full with no terminator; strnlen stops at the
// array's end in that case.
CString Name(const char* text, size_t size) {
    return CString(text, int(strnlen(text, size)));
}

int GetAlarmOutBySdk(LONG login, BYTE* states4) {
    return OMBRA_GetAlarmOut(login, states4);
}
int SetAlarmOutByEngine(LONG index, BOOL on) {
    return theApp.m_sys.SysSetAlarmOut(index, on);
}

// Holds the section until the end of the scope, so early returns in the handlers release it too. A
// critical section may be entered again by the thread that owns it, so nested use on one thread
// does not block.
struct ListLock {
    explicit ListLock(CRITICAL_SECTION& s) : section(s) { EnterCriticalSection(&section); }
    ~ListLock() { LeaveCriticalSection(&section); }
    CRITICAL_SECTION& section;
};

} // namespace

// Refresh and the output click handler reach the outputs only through these two pointers. Their
// first arguments differ: the getter takes the relay's Handle, the setter takes the relay's index
// in the configuration.
int (*CDlgCamState::s_pfnGetAlarmOut)(LONG, BYTE*) = GetAlarmOutBySdk;
int (*CDlgCamState::s_pfnSetAlarmOut)(LONG, BOOL) = SetAlarmOutByEngine;

BEGIN_MESSAGE_MAP(CDlgCamState, CDialog)
ON_WM_TIMER()
ON_WM_SIZE()
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
ON_NOTIFY(NM_CLICK, CDlgCamState::IDC_INPUTS, OnClickAlarmInList)
ON_NOTIFY(NM_CLICK, CDlgCamState::IDC_OUTPUTS, OnClickAlarmOutList)
ON_MESSAGE(CDlgCamState::WM_CAMERA_ADDED, OnCameraAdded)
ON_MESSAGE(CDlgCamState::WM_CAMERA_REMOVED, OnCameraRemoved)
ON_MESSAGE(CDlgCamState::WM_INPUT_ADDED, OnInputAdded)
ON_MESSAGE(CDlgCamState::WM_INPUT_REMOVED, OnInputRemoved)
ON_MESSAGE(CDlgCamState::WM_OUTPUT_ADDED, OnOutputAdded)
ON_MESSAGE(CDlgCamState::WM_OUTPUT_REMOVED, OnOutputRemoved)
ON_MESSAGE(CDlgCamState::WM_ALARM_BEGIN, OnAlarmBegin)
ON_MESSAGE(CDlgCamState::WM_ALARM_END, OnAlarmEnd)
END_MESSAGE_MAP()

CDlgCamState::CDlgCamState(CWnd* parent) : CDialog(IDD, parent) {
    // Created with the object and deleted in the destructor, so the section exists before the
    // window does and outlives it.
    InitializeCriticalSection(&m_lockLists);
}

void CDlgCamState::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_CAMERAS, m_listCamera);
    DDX_Control(dx, IDC_INPUTS, m_listAlarmIn);
    DDX_Control(dx, IDC_OUTPUTS, m_listAlarmOut);
}

BOOL CDlgCamState::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the three list members to their controls.
    // Everything below needs those attached windows.
    CDialog::OnInitDialog();
    m_brush.CreateSolidBrush(kBack);
    m_scroll[0] = SkinWndScrol(&m_listCamera, nullptr);
    m_scroll[1] = SkinWndScrol(&m_listAlarmIn, nullptr);
    m_scroll[2] = SkinWndScrol(&m_listAlarmOut, nullptr);
    BuildImages(m_imgCamera, kCameraBitmaps, std::size(kCameraBitmaps));
    BuildImages(m_imgAlarmIn, kInputBitmaps, std::size(kInputBitmaps));
    BuildImages(m_imgAlarmOut, kOutputBitmaps, std::size(kOutputBitmaps));
    m_listCamera.SetImageList(&m_imgCamera, LVSIL_SMALL);
    m_listAlarmIn.SetImageList(&m_imgAlarmIn, LVSIL_SMALL);
    m_listAlarmOut.SetImageList(&m_imgAlarmOut, LVSIL_SMALL);
    // LVS_EX_SUBITEMIMAGES lets columns after the first show pictures; without it the state
    // columns would stay blank.
    m_listCamera.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    const DWORD alarmStyle = LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_TRACKSELECT |
                             LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE;
    m_listAlarmIn.SetExtendedStyle(alarmStyle);
    m_listAlarmOut.SetExtendedStyle(alarmStyle);
    m_listCamera.InsertColumn(0, "", LVCFMT_CENTER, 210);
    for (int c = 1; c <= 4; ++c)
        m_listCamera.InsertColumn(c, "", LVCFMT_CENTER, 50);
    for (CListCtrl* list : {&m_listAlarmIn, &m_listAlarmOut}) {
        list->InsertColumn(0, "", LVCFMT_CENTER, 210);
        list->InsertColumn(1, "", LVCFMT_CENTER, 50);
    }
    m_listAlarmIn.InsertColumn(2, "", LVCFMT_CENTER, 50);
    {
        ListLock lock(m_lockLists);
        for (int slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
            const NvrDevRecord d = ConfigOwner().Device(slot);
            if (!d.IsUsed)
                continue;
            // At most one row is made per used slot, for camera 0, and none when CameraNum is 0.
            for (int camera = 0; camera < d.CameraNum && camera < 1; ++camera)
                AddCamera(d, slot, camera);
        }
        for (int i = 0; i < MAX_ALARM_INPUTS; ++i)
            if (ConfigOwner().Sensor(i).IsUsed) {
                AddInput(i);
                // AddInput has just appended its row, so the last row is the new one. This picture
                // is a starting value; Refresh replaces it with one chosen from the engine's
                // switch state. Inputs added later by message get this column from Refresh as
                // well.
                SetImage(m_listAlarmIn, m_listAlarmIn.GetItemCount() - 1, 2, kSwitchOff);
            }
        for (int i = 0; i < MAX_ALARM_OUTPUTS; ++i)
            if (ConfigOwner().Relay(i).IsUsed)
                AddOutput(i);
    }
    // Started last, so the first Refresh finds columns, images and rows in place.
    SetTimer(IDT_REFRESH, kRefreshMs, nullptr);
    return TRUE;
}

void CDlgCamState::AddCamera(const NvrDevRecord& d, int slot, int camera) {
    const int row = m_listCamera.InsertItem(
        m_listCamera.GetItemCount(), Name(d.Camera.CameraName, sizeof d.Camera.CameraName), kNotConnected);
    // Slot and camera share one value: slot 3, camera 0 gives 196608. Refresh divides by 65536 to
    // get the slot back, and the removal and alarm handlers build the same value to find the row.
    m_listCamera.SetItemData(row, DWORD_PTR(slot) * 65536 + DWORD_PTR(camera));
    // Listed in column order 1 to 4: recording, motion, video, tamper. Alarm and Refresh address
    // these columns by number, so the order must agree with theirs.
    const int images[] = {kNotRecording, kNoMotion, kVideoPresent, kNoTamper};
    for (int c = 1; c <= 4; ++c)
        SetImage(m_listCamera, row, c, images[c - 1]);
}

void CDlgCamState::AddInput(int index) {
    const SensorDeviceRecord s = ConfigOwner().Sensor(index);
    const int row = m_listAlarmIn.InsertItem(m_listAlarmIn.GetItemCount(),
                                             Name(s.SensorName, sizeof s.SensorName), kInput);
    m_listAlarmIn.SetItemData(row, DWORD_PTR(index));
    SetImage(m_listAlarmIn, row, 1, kInputIdle);
}

void CDlgCamState::AddOutput(int index) {
    const RelayDeviceRecord r = ConfigOwner().Relay(index);
    const int row = m_listAlarmOut.InsertItem(m_listAlarmOut.GetItemCount(),
                                              Name(r.RelayName, sizeof r.RelayName), kOutput);
    m_listAlarmOut.SetItemData(row, DWORD_PTR(index));
    SetImage(m_listAlarmOut, row, 1, kOutputSwitchOff);
}

namespace {
// The last row of the list whose item data is `data`, or -1.
int LastRowOf(CListCtrl& list, DWORD_PTR data) {
    // Searching from the end means that if a device was added twice, the row appended last is the
    // one removed, one per message.
    for (int row = list.GetItemCount() - 1; row >= 0; --row)
        if (list.GetItemData(row) == data)
            return row;
    return -1;
}
} // namespace

LRESULT CDlgCamState::OnCameraAdded(WPARAM slot, LPARAM camera) {
    // The slot is used to fetch a configuration record, so it is range-checked before the lock is
    // taken.
    if (LONG(slot) < 0 || LONG(slot) >= MAX_DEV_SLOTS || LONG(camera) < 0)
        return 0;
    ListLock lock(m_lockLists);
    AddCamera(ConfigOwner().Device(LONG(slot)), int(slot), int(camera));
    return 0;
}

LRESULT CDlgCamState::OnCameraRemoved(WPARAM slot, LPARAM camera) {
    // No upper limit is needed here: the values only form a search key, and a key without a row
    // removes nothing.
    if (LONG(slot) < 0 || LONG(camera) < 0)
        return 0;
    ListLock lock(m_lockLists);
    const int row = LastRowOf(m_listCamera, DWORD_PTR(slot) * 65536 + DWORD_PTR(camera));
    if (row >= 0)
        m_listCamera.DeleteItem(row);
    return 0;
}

LRESULT CDlgCamState::OnInputAdded(WPARAM, LPARAM index) {
    if (LONG(index) < 0 || LONG(index) >= MAX_ALARM_INPUTS)
        return 0;
    ListLock lock(m_lockLists);
    AddInput(int(index));
    return 0;
}

LRESULT CDlgCamState::OnInputRemoved(WPARAM, LPARAM index) {
    if (LONG(index) < 0)
        return 0;
    ListLock lock(m_lockLists);
    const int row = LastRowOf(m_listAlarmIn, DWORD_PTR(index));
    if (row >= 0)
        m_listAlarmIn.DeleteItem(row);
    return 0;
}

LRESULT CDlgCamState::OnOutputAdded(WPARAM, LPARAM index) {
    if (LONG(index) < 0 || LONG(index) >= MAX_ALARM_OUTPUTS)
        return 0;
    ListLock lock(m_lockLists);
    AddOutput(int(index));
    return 0;
}

LRESULT CDlgCamState::OnOutputRemoved(WPARAM, LPARAM index) {
    if (LONG(index) < 0)
        return 0;
    ListLock lock(m_lockLists);
    const int row = LastRowOf(m_listAlarmOut, DWORD_PTR(index));
    if (row >= 0)
        m_listAlarmOut.DeleteItem(row);
    return 0;
}

LRESULT CDlgCamState::OnAlarmBegin(WPARAM, LPARAM key) {
    Alarm(key, true);
    return 0;
}

LRESULT CDlgCamState::OnAlarmEnd(WPARAM, LPARAM key) {
    Alarm(key, false);
    return 0;
}

// The key is kind * 100000 + index * 100 + channel.
void CDlgCamState::Alarm(LPARAM key, bool begin) {
    const LONG k = LONG(key);
    // For example, 200304 splits into kind 2, index 3, channel 4: video lost or restored on slot
    // 3, camera 4. Index can reach 999 and channel 99 before they run into the next field.
    const LONG kind = k / 100000, index = (k % 100000) / 100, channel = k % 100;
    ListLock lock(m_lockLists);
    if (kind == 1) {
        if (index < 0 || index >= MAX_ALARM_INPUTS)
            return;
        // A beginning alarm only sets the flag, and Refresh draws the alarm picture on its next
        // pass. An ending alarm restores the idle picture at once, because Refresh draws no idle
        // picture for inputs.
        m_bAlarmInActive[index] = begin;
        if (!begin)
            for (int row = 0; row < m_listAlarmIn.GetItemCount(); ++row)
                if (LONG(m_listAlarmIn.GetItemData(row)) == index)
                    SetImage(m_listAlarmIn, row, 1, kInputIdle);
        return;
    }
    int column, image;
    switch (kind) {
    case 2:
        column = 3, image = begin ? kVideoLost : kVideoPresent;
        break;
    case 3:
        column = 2, image = begin ? kMotion : kNoMotion;
        break;
    case 4:
        column = 4, image = begin ? kTamper : kNoTamper;
        break;
    default:
        // An unknown kind leaves before column and image are read, as they have no value on this
        // path.
        return;
    }
    // Must be built exactly as in AddCamera. Index 3 and channel 4 give 196612, and every row with
    // that key is updated.
    const DWORD_PTR data = DWORD_PTR(index) * 65536 + DWORD_PTR(channel);
    for (int row = 0; row < m_listCamera.GetItemCount(); ++row)
        if (m_listCamera.GetItemData(row) == data)
            SetImage(m_listCamera, row, column, image);
}

void CDlgCamState::OnTimer(UINT_PTR id) {
    if (id == IDT_REFRESH)
        Refresh();
    else
        CDialog::OnTimer(id);
}

void CDlgCamState::Refresh() {
    ListLock lock(m_lockLists);
    for (int row = 0; row < m_listCamera.GetItemCount(); ++row) {
        const int slot = int(m_listCamera.GetItemData(row) / 65536);
        if (slot < 0 || slot >= MAX_DEV_SLOTS)
            continue;
        const NvrCamRecord cam = ConfigOwner().Device(slot).Camera;
        const BOOL connected = cam.Connected != 0, recording = cam.IsRecording != 0;
        // The picture is set only when the state differs from the cached one, which avoids
        // repainting unchanged cells every two seconds. The cache is indexed by slot, not by row,
        // so removing other rows does not shift it.
        if (connected != m_bConnected[slot])
            SetImage(m_listCamera, row, 0, connected ? kConnected : kNotConnected);
        m_bConnected[slot] = connected;
        if (recording != m_bRecording[slot])
            SetImage(m_listCamera, row, 1, recording ? kRecording : kNotRecording);
        m_bRecording[slot] = recording;
    }
    for (int row = 0; row < m_listAlarmIn.GetItemCount(); ++row) {
        const int index = int(m_listAlarmIn.GetItemData(row));
        if (index < 0 || index >= MAX_ALARM_INPUTS)
            continue;
        // A non-zero switch value shows kSwitchOff and zero shows kSwitchOn. OnClickAlarmInList
        // follows the same mapping.
        SetImage(m_listAlarmIn, row, 2, theApp.m_sys.m_nAlarmInSwitch[index] ? kSwitchOff : kSwitchOn);
        if (m_bAlarmInActive[index])
            SetImage(m_listAlarmIn, row, 1, kInputAlarm);
    }
    for (int row = 0; row < m_listAlarmOut.GetItemCount(); ++row) {
        const int index = int(m_listAlarmOut.GetItemData(row));
        if (index < 0 || index >= MAX_ALARM_OUTPUTS)
            continue;
        const RelayDeviceRecord r = ConfigOwner().Relay(index);
        // A relay with a negative handle is not queried; its row keeps its present picture.
        if (r.Handle < 0)
            continue;
        // The device reports four outputs; one beyond them is shown off.
        BYTE states[4]{};
        // The array starts zeroed, so if the call writes nothing the output counts as off. The
        // byIndex test must come before the array access: byIndex 4 would read past the end.
        s_pfnGetAlarmOut(r.Handle, states);
        const BOOL on = r.byIndex < 4 && states[r.byIndex] != 0;
        if (on != m_bAlarmOutOn[index])
            SetImage(m_listAlarmOut, row, 1, on ? kOutputSwitchOn : kOutputSwitchOff);
        m_bAlarmOutOn[index] = on;
    }
}

void CDlgCamState::OnClickAlarmOutList(NMHDR*, LRESULT* result) {
    *result = 0;
    const int row = m_listAlarmOut.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || row >= m_listAlarmOut.GetItemCount())
        return;
    const int index = int(m_listAlarmOut.GetItemData(row));
    if (index < 0 || index >= MAX_ALARM_OUTPUTS || ConfigOwner().Relay(index).Handle < 0)
        return;
    ListLock lock(m_lockLists);
    // The new state is the opposite of the cached one, not of a fresh query. The picture and cache
    // change right away, and the next Refresh compares the cache with what the device reports and
    // redraws if they differ.
    const BOOL on = !m_bAlarmOutOn[index];
    s_pfnSetAlarmOut(index, on);
    SetImage(m_listAlarmOut, row, 1, on ? kOutputSwitchOn : kOutputSwitchOff);
    m_bAlarmOutOn[index] = on;
}

void CDlgCamState::OnClickAlarmInList(NMHDR*, LRESULT* result) {
    *result = 0;
    const int row = m_listAlarmIn.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || row >= m_listAlarmIn.GetItemCount())
        return;
    const int index = int(m_listAlarmIn.GetItemData(row));
    if (index < 0 || index >= MAX_ALARM_INPUTS || ConfigOwner().Sensor(index).Handle < 0)
        return;
    ListLock lock(m_lockLists);
    LONG& on = theApp.m_sys.m_nAlarmInSwitch[index];
    // The picture is chosen from the old value, before the flip on the next line: a value of 1
    // shows kSwitchOn and becomes 0, which Refresh then draws the same way. Swapping the two lines
    // would show the wrong picture until the next tick.
    SetImage(m_listAlarmIn, row, 2, on ? kSwitchOn : kSwitchOff);
    on = on ? 0 : 1;
}

int CDlgCamState::ImageAt(CListCtrl& list, int row, int column) {
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iSubItem = column;
    // Preset so that an image the control does not fill in reads as -1, the same result as for a
    // row out of range or a failed query.
    item.iImage = -1;
    if (row < 0 || row >= list.GetItemCount() || !list.GetItem(&item))
        return -1;
    return item.iImage;
}

void CDlgCamState::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // WM_SIZE can arrive while the dialog is being created, before the list members are attached
    // to windows.
    if (!m_listCamera.m_hWnd)
        return;
    // Cameras take about half the width and the two alarm lists about a quarter each. At cx = 800
    // the cameras start at 2 with width 380, the inputs at 400 with width 190, and the outputs at
    // 610.
    struct Place {
        CWnd* list;
        int caption;
        int x, width;
    } places[] = {{&m_listCamera, IDC_CAMERA_CAPTION, 2, cx / 2 - 20},
                  {&m_listAlarmIn, IDC_INPUT_CAPTION, cx / 2, cx / 4 - 10},
                  {&m_listAlarmOut, IDC_OUTPUT_CAPTION, 3 * cx / 4 + 10, cx / 4 - 6}};
    for (const Place& p : places) {
        // A wrapped list moves with its scroll-bar frame.
        CWnd* moved = p.list;
        if (CSkinScrollWnd* frame = SkinScrollFrameOf(p.list->m_hWnd))
            moved = frame;
        // The top 15 pixels are kept for the captions. A client area lower than that gives height
        // 0 instead of a negative one.
        moved->MoveWindow(p.x, 15, p.width, cy - 15 > 0 ? cy - 15 : 0);
        if (CWnd* caption = GetDlgItem(p.caption))
            caption->MoveWindow(p.x, 0, p.width, 14);
    }
}

HBRUSH CDlgCamState::OnCtlColor(CDC* dc, CWnd*, UINT) {
    dc->SetBkMode(TRANSPARENT);
    // The dialog keeps ownership of the brush, so it must live as long as painting can happen;
    // OnDestroy deletes it.
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

void CDlgCamState::OnDestroy() {
    // The timer stops first, so no further refresh is scheduled during teardown. The lists are
    // unskinned here because their windows still exist at this point, before the base handler
    // runs.
    KillTimer(IDT_REFRESH);
    for (CListCtrl* list : {&m_listCamera, &m_listAlarmIn, &m_listAlarmOut})
        UnSkinWndScrol(list);
    m_brush.DeleteObject();
    CDialog::OnDestroy();
}

CDlgCamState::~CDlgCamState() {
    DeleteCriticalSection(&m_lockLists);
}

BOOL CDlgCamState::PreTranslateMessage(MSG* msg) {
    // The shared filter sees each message first; a message it claims is reported as handled and
    // goes no further.
    if (FilterDialogInput(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
