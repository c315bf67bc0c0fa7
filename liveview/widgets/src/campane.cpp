/*
 * Runs the button bar of a camera pane, with one row of buttons for the live picture and a second
 * for a recorded clip. Clicks change flags here and go on to the host's pane window as posted
 * messages. A clip request passes from OnClipMenu through StartClip to ExtractThread, which fills
 * a file on a worker thread and posts WM_CLIP_STATE back; OnClipState then opens the file and
 * shows the second row, and BackToLive undoes that. Pane and thread share a ClipJob through
 * shared_ptr, and its sequence number tells a current report from a stale one. EndJob must run
 * before a job is replaced.
 */
#include "liveview/widgets/campane.h"

#include "liveview/widgets/escfull.h"
#include "liveview/widgets/liveapp.h"
#include "liveview/widgets/msgboxex.h"

#include "core/path_helpers.h"

#include <mutex>

namespace {

// Bitmaps: in (pointer over), out (normal), and the look of the active state.
struct ButtonLook {
    UINT id;
    UINT in, out, active;
    UINT tip;
    // 1 for the live row, 2 for the clip row; ShowRow shows one of them and hides the other.
    int row;
};
// m_btn runs parallel to this table: entry i describes m_btn[i], so IDC_CLIP_PLAY, entry 6, is
// m_btn[6]. The loops over both use the literal 12 and must change with the table.
constexpr ButtonLook kLooks[12] = {
    {IDC_CAMPANE_STOP, 743, 744, 0, 4754, 1},     {IDC_CAMPANE_SNAPSHOT, 738, 739, 0, 4755, 1},
    {IDC_CAMPANE_RECORD, 742, 741, 740, 4756, 1}, {IDC_CAMPANE_ZOOM, 737, 736, 735, 4757, 1},
    {IDC_CAMPANE_CLIP, 734, 733, 0, 4758, 1},     {IDC_CAMPANE_PTZ, 731, 730, 729, 4759, 1},
    {IDC_CLIP_PLAY, 774, 773, 777, 4760, 2},      {IDC_CLIP_PAUSE, 772, 775, 776, 4762, 2},
    {IDC_CLIP_LOOP, 765, 764, 763, 4765, 2},      {IDC_CLIP_BACK, 768, 769, 0, 4764, 2},
    {IDC_CLIP_FORWARD, 770, 780, 0, 4763, 2},     {IDC_CLIP_LIVE, 766, 767, 0, 4761, 2},
};
// An id that is not in the table yields the first entry, so the returned reference is valid for
// whatever id comes in.
const ButtonLook& Look(UINT id) {
    for (const ButtonLook& look : kLooks)
        if (look.id == id)
            return look;
    return kLooks[0];
}
// The six slots from the right edge leftwards: a first-row and a second-row button each.
constexpr UINT kSlots[6][2] = {{IDC_CAMPANE_STOP, IDC_CLIP_LIVE},     {IDC_CAMPANE_RECORD, IDC_CLIP_FORWARD},
                               {IDC_CAMPANE_SNAPSHOT, IDC_CLIP_BACK}, {IDC_CAMPANE_ZOOM, IDC_CLIP_LOOP},
                               {IDC_CAMPANE_CLIP, IDC_CLIP_PAUSE},    {IDC_CAMPANE_PTZ, IDC_CLIP_PLAY}};
constexpr COLORREF kKey = RGB(255, 255, 0);
// "Sorry, you have no playback right for this camera!"
constexpr UINT kTextNoPlaybackRight = 5315;
// Shared by all panes and atomic. Two panes that start a clip within the same second still get
// different numbers, and so different file names.
std::atomic<unsigned> g_nextJob{1};

} // namespace

// Both outputs are cleared first, so an unknown command gives 0 and 0. That includes the 0 of a
// menu closed without a choice, and StartClip takes such a span as nothing to do.
void ClipSpanOfCommand(UINT command, int* minutes, int* seconds) {
    *minutes = 0;
    *seconds = 0;
    switch (command) {
    case ID_CLIP_1MIN:
        *minutes = 1;
        break;
    case ID_CLIP_3MIN:
        *minutes = 3;
        break;
    case ID_CLIP_5MIN:
        *minutes = 5;
        break;
    case ID_CLIP_8MIN:
        *minutes = 8;
        break;
    case ID_CLIP_10MIN:
        *minutes = 10;
        break;
    case ID_CLIP_30SEC:
        *seconds = 30;
        break;
    default:
        break;
    }
}

// Job 12 started on 5 March 2024 at 14:07:09 gives "20240305_140709_0012". The number is cut to
// four digits, so 10001 is written as 0001.
CString ClipFileName(const SYSTEMTIME& now, unsigned sequence) {
    CString name;
    name.Format("%04d%02d%02d_%02d%02d%02d_%04u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                now.wSecond, sequence % 10000);
    return name;
}

// The configured folder wins; an empty setting falls back to a folder under the program directory.
// The result ends in a backslash because callers append file names or a wildcard directly.
CString ClipFolder() {
    CString folder = LiveApp().m_strClipFolder;
    if (folder.IsEmpty()) {
        char program[MAX_PATH] = {};
        GetProgramDir(program);
        folder = CString(program) + "_InstancePlay Files_";
    }
    if (folder.Right(1) != "\\")
        folder += "\\";
    return folder;
}

// Deletes the files directly in the clip folder and leaves subfolders alone. A file that cannot be
// deleted is skipped and not counted; a folder that does not exist gives 0.
int CleanClipFolder() {
    const CString folder = ClipFolder();
    int deleted = 0;
    WIN32_FIND_DATA found{};
    HANDLE find = ::FindFirstFile(folder + "*", &found);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && ::DeleteFile(folder + found.cFileName))
            ++deleted;
    } while (::FindNextFile(find, &found));
    ::FindClose(find);
    return deleted;
}

BEGIN_MESSAGE_MAP(CDlgCamPane, CDialog)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_CLIP_STATE, OnClipState)
ON_MESSAGE(WM_CLIP_FIRST_ROW, OnFirstRow)
ON_MESSAGE(WM_BAR_CLIPEND, OnClipEnded)
END_MESSAGE_MAP()

CDlgCamPane::CDlgCamPane(CWnd* parent) : CDialog(IDD_CAMPANE, parent) {
    m_brBk.CreateSolidBrush(RGB(39, 40, 42));
    // The size is in tenths of a point, so 85 is 8.5 points. CreatePointFont takes no weight,
    // hence the detour below: read the LOGFONT back, set bold and create the font again. The first
    // font has to be deleted before the object can take the second.
    m_font.CreatePointFont(85, "Tahoma");
    LOGFONT log{};
    if (m_font.GetLogFont(&log)) {
        log.lfWeight = FW_BOLD;
        m_font.DeleteObject();
        m_font.CreateFontIndirect(&log);
    }
}

CDlgCamPane::~CDlgCamPane() {
    // Covers a pane object that goes without OnDestroy having run. After OnDestroy there is no job
    // or handle left and the call does nothing.
    EndJob();
}

CButtonST& CDlgCamPane::Button(UINT id) {
    for (int i = 0; i < 12; ++i)
        if (kLooks[i].id == id)
            return m_btn[i];
    return m_btn[0];
}

void CDlgCamPane::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    for (int i = 0; i < 12; ++i)
        DDX_Control(dx, static_cast<int>(kLooks[i].id), m_btn[i]);
}

BOOL CDlgCamPane::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches m_btn to the controls. The loop below
    // needs that to have happened.
    CDialog::OnInitDialog();
    for (int i = 0; i < 12; ++i) {
        m_btn[i].SetDrawBorder(FALSE);
        m_btn[i].SetTransparentBk();
        m_btn[i].SetBitmapIds(static_cast<int>(kLooks[i].in), kKey, static_cast<int>(kLooks[i].out), kKey);
        m_btn[i].FitToImage();
    }
    CRect button;
    Button(IDC_CAMPANE_STOP).GetClientRect(&button);
    // The bar starts exactly as wide as its six slots: buttons 30 pixels wide give 180, which
    // leaves no room for the title until the host makes the bar wider.
    SetWindowPos(nullptr, 0, 0, 6 * button.Width(), button.Height(), SWP_NOMOVE | SWP_NOZORDER);
    return TRUE;
}

// Sets the pictures for pointer over and normal. Before the controls are attached it does nothing,
// so state changes may come early.
void CDlgCamPane::SetImages(UINT id, UINT in, UINT out) {
    CButtonST& button = Button(id);
    if (button.GetSafeHwnd()) {
        button.SetBitmapIds(static_cast<int>(in), kKey, static_cast<int>(out), kKey);
        button.Invalidate();
    }
}

// Posts rather than sends, so the handler here finishes before the pane reacts, and several posts
// arrive in the order they were made. Without a host or its window the message is dropped.
void CDlgCamPane::Post(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pHost && m_pHost->PaneWnd())
        m_pHost->PaneWnd()->PostMessage(message, wParam, lParam);
}

void CDlgCamPane::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // WM_SIZE can arrive while the dialog is being created, before the buttons are attached.
    if (!Button(IDC_CAMPANE_STOP).GetSafeHwnd() || LiveApp().m_bExiting)
        return;
    CRect button, client;
    Button(IDC_CAMPANE_STOP).GetClientRect(&button);
    GetClientRect(&client);
    const int w = button.Width(), h = button.Height();
    const int y = (client.Height() - h) / 2;
    int x = client.right;
    // Places slots from the right edge leftwards, both buttons of a slot on the same spot since
    // one row is visible at a time. With a client width of 300 and buttons of 30, x runs 270, 240
    // and so on to 120, and the title then gets the 120 pixels left over.
    for (const auto& slot : kSlots) {
        x -= w;
        for (UINT id : slot)
            Button(id).SetWindowPos(nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (CWnd* title = GetDlgItem(IDC_CAMPANE_TITLE))
        title->SetWindowPos(nullptr, 0, 0, x, client.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDlgCamPane::OnPaint() {
    CPaintDC dc(this);
    CWnd* title = GetDlgItem(IDC_CAMPANE_TITLE);
    if (LiveApp().m_bExiting || m_strTitle.IsEmpty() || !title)
        return;
    // The name goes where static 1502 lies; the static itself stays hidden so that it never paints
    // over the name.
    CRect r;
    title->GetWindowRect(&r);
    ScreenToClient(&r);
    CFont* old = dc.SelectObject(&m_font);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    r.left += 4;
    dc.DrawText(m_strTitle, &r, DT_BOTTOM | DT_SINGLELINE | DT_LEFT | DT_END_ELLIPSIS);
    dc.SelectObject(old);
}

HBRUSH CDlgCamPane::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    CDialog::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkMode(TRANSPARENT);
    // The brush stays owned by the dialog; Windows only borrows the handle for painting, so m_brBk
    // has to live as long as the window.
    return static_cast<HBRUSH>(m_brBk.GetSafeHandle());
}

// Brings the first row in line with the preview state, the user's rights and the recording state.
// Everything is enabled first and then restricted, so the order of the steps matters: a right
// applied before the loop would be overwritten by it.
void CDlgCamPane::UpdateButtons(BOOL previewing) {
    CLiveServices& services = LiveServices();
    const UINT firstRow[] = {IDC_CAMPANE_PTZ,    IDC_CAMPANE_SNAPSHOT, IDC_CAMPANE_CLIP,
                             IDC_CAMPANE_RECORD, IDC_CAMPANE_STOP,     IDC_CAMPANE_ZOOM};
    if (previewing) {
        for (UINT id : firstRow) {
            CString tip;
            tip.LoadString(Look(id).tip);
            Button(id).SetTipText(tip);
            Button(id).EnableWindow(TRUE);
        }
        if (m_nDevice >= 0 && services.IsCaptureCardDevice(m_nDevice))
            Button(IDC_CAMPANE_ZOOM).EnableWindow(FALSE);
        // Rights of the camera: PTZ, record and snapshot. The instant playback button stays enabled
        // (its picture shows no disabled state): without the playback right its click says why.
        EnablePtzButton(services.UserHasRight(LIVE_RIGHT_PTZ, m_nDevice));
        EnableRecSnapButtons(services.UserHasRight(LIVE_RIGHT_RECORD, m_nDevice));
    } else {
        for (UINT id : firstRow)
            Button(id).EnableWindow(FALSE);
        // Without a preview, zoom and PTZ mode are switched off through their toggles, so that the
        // pane is told as well and not just the pictures change.
        if (m_bZoom)
            OnZoomToggle();
        if (m_bPtz)
            OnPtzToggle();
    }
    // The recording flag is read anew from the services, which overrides what OnRecordToggle
    // assumed. The pictures below are then set from the three flags.
    m_bRecording = m_nDevice >= 0 ? services.IsManualRecording(m_nDevice) : 0;
    if (m_bRecording)
        SetImage(IDC_CAMPANE_RECORD, 740);
    else
        SetImages(IDC_CAMPANE_RECORD, 742, 741);
    if (m_bZoom)
        SetImage(IDC_CAMPANE_ZOOM, 735);
    else
        SetImages(IDC_CAMPANE_ZOOM, 737, 736);
    if (m_bPtz)
        SetImage(IDC_CAMPANE_PTZ, 729);
    else
        SetImages(IDC_CAMPANE_PTZ, 731, 730);
}

void CDlgCamPane::EnablePtzButton(BOOL enable) {
    Button(IDC_CAMPANE_PTZ).EnableWindow(enable);
}

// Record and snapshot hang on a single right: UpdateButtons passes the record right for both.
void CDlgCamPane::EnableRecSnapButtons(BOOL enable) {
    Button(IDC_CAMPANE_RECORD).EnableWindow(enable);
    Button(IDC_CAMPANE_SNAPSHOT).EnableWindow(enable);
}

// Works in one direction only: FALSE returns at once and does not enable the button again.
// UpdateButtons does that from the user's rights.
void CDlgCamPane::DisablePtz(BOOL disable) {
    if (!disable)
        return;
    if (m_bPtz)
        OnPtzToggle();
    EnablePtzButton(FALSE);
}

// Acts only when the right is gone while PTZ mode is on. It clears the flag and tells the pane
// directly, where OnPtzToggle would do nothing without a parent window.
void CDlgCamPane::ApplyRights(BOOL ptzRight) {
    if (ptzRight || !m_bPtz)
        return;
    SetImages(IDC_CAMPANE_PTZ, 731, 730);
    m_bPtz = 0;
    Post(WM_PANE_PTZMODE, 0);
}

void CDlgCamPane::OnRecordToggle() {
    // Recording needs an open store. Without one the flag and the picture stay as they are, and
    // the operator is led to disk management instead.
    if (!LiveServices().RecordStoreOpen()) {
        AskForDiskManagement(TRUE);
        return;
    }
    m_bRecording = !m_bRecording;
    if (m_bRecording)
        SetImage(IDC_CAMPANE_RECORD, 740);
    else
        SetImages(IDC_CAMPANE_RECORD, 742, 741);
    Post(WM_PANE_RECORD, static_cast<WPARAM>(m_bRecording));
}

void CDlgCamPane::OnZoomToggle() {
    // Zoom is refused for capture card devices, for which UpdateButtons also disables the button.
    if ((m_nDevice >= 0 && LiveServices().IsCaptureCardDevice(m_nDevice)) || !GetParent())
        return;
    m_bZoom = !m_bZoom;
    if (m_bZoom)
        SetImage(IDC_CAMPANE_ZOOM, 735);
    else
        SetImages(IDC_CAMPANE_ZOOM, 737, 736);
    Post(WM_PANE_ZOOM, static_cast<WPARAM>(m_bZoom));
}

void CDlgCamPane::OnPtzToggle() {
    if (!GetParent())
        return;
    m_bPtz = !m_bPtz;
    if (m_bPtz)
        SetImage(IDC_CAMPANE_PTZ, 729);
    else
        SetImages(IDC_CAMPANE_PTZ, 731, 730);
    Post(WM_PANE_PTZMODE, static_cast<WPARAM>(m_bPtz));
}

BOOL CDlgCamPane::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Menu choices do not come through here: OnClipMenu takes its command as a return value.
    if (HIWORD(wParam) != BN_CLICKED)
        return CDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_CAMPANE_STOP:
        // The modes are switched off before the stop is posted, so the pane handles their messages
        // first. Recording is reset only in the flag and picture here.
        if (m_bZoom)
            OnZoomToggle();
        if (m_bPtz)
            OnPtzToggle();
        if (m_bRecording) {
            m_bRecording = 0;
            SetImages(IDC_CAMPANE_RECORD, 742, 741);
        }
        Post(WM_PANE_STOP);
        return TRUE;
    case IDC_CAMPANE_SNAPSHOT:
        Post(WM_PANE_SNAPSHOT);
        return TRUE;
    case IDC_CAMPANE_RECORD:
        OnRecordToggle();
        return TRUE;
    case IDC_CAMPANE_ZOOM:
        OnZoomToggle();
        return TRUE;
    case IDC_CAMPANE_PTZ:
        OnPtzToggle();
        return TRUE;
    case IDC_CAMPANE_CLIP:
        OnClipMenu();
        return TRUE;
    case IDC_CLIP_PLAY:
    case IDC_CLIP_PAUSE:
    case IDC_CLIP_FORWARD:
    case IDC_CLIP_BACK:
    case IDC_CLIP_LOOP:
        OnPlayerButton(LOWORD(wParam));
        return TRUE;
    case IDC_CLIP_LIVE:
        BackToLive();
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

// Checks the store and then the playback right, so the operator learns the reason before seeing a
// menu that could lead nowhere.
void CDlgCamPane::OnClipMenu() {
    if (!GetParent())
        return;
    if (!LiveServices().RecordStoreOpen()) {
        LiveServices().MessageBox(1770, MB_SKINNED | 0x40);
        return;
    }
    if (m_nDevice < 0 || !LiveServices().UserHasRight(LIVE_RIGHT_PLAYBACK, m_nDevice)) {
        LiveServices().MessageBox(kTextNoPlaybackRight, MB_SKINNED | 0x40);
        return;
    }
    CMenu menu;
    menu.CreatePopupMenu();
    CString format, text;
    format.LoadString(4211);
    text.Format(format, 30);
    menu.AppendMenu(MF_STRING, ID_CLIP_30SEC, text);
    format.LoadString(4212);
    const int minutes[] = {1, 3, 5, 8, 10};
    for (int i = 0; i < 5; ++i) {
        text.Format(format, minutes[i]);
        // Counts on the minute commands having consecutive ids in the order of the array. The
        // third entry, i = 2, shows 5 minutes and must equal ID_CLIP_5MIN for ClipSpanOfCommand to
        // return 5.
        menu.AppendMenu(MF_STRING, ID_CLIP_1MIN + static_cast<UINT>(i), text);
    }
    CPoint cursor;
    ::GetCursorPos(&cursor);
    // TPM_RETURNCMD makes the call wait for the choice and return its id, or 0 when the menu is
    // dismissed.
    const UINT command = static_cast<UINT>(
        menu.TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, this));
    int min = 0, sec = 0;
    ClipSpanOfCommand(command, &min, &sec);
    StartClip(min, sec);
}

// Starts extracting the last minutes and seconds of the camera's recording. The span is stored
// even when nothing starts; 0 and 0 means no clip was wanted.
void CDlgCamPane::StartClip(int minutes, int seconds) {
    m_nClipMinutes = minutes;
    m_nClipSeconds = seconds;
    if (minutes == 0 && seconds == 0)
        return;
    // Playing back a camera's recording needs the user's playback right for it; the operator is told.
    if (m_nDevice < 0)
        return;
    if (!LiveServices().UserHasRight(LIVE_RIGHT_PLAYBACK, m_nDevice)) {
        LiveServices().MessageBox(kTextNoPlaybackRight, MB_SKINNED | 0x40);
        return;
    }
    static std::once_flag cleaned;
    // Runs once per process, before the first extraction has created its file. A later pass would
    // delete clips that are still wanted.
    std::call_once(cleaned, [] { CleanClipFolder(); });
    EndJob(); // the previous extraction ends without reporting
    auto job = std::make_shared<ClipJob>();
    job->sequence = g_nextJob++;
    job->device = m_nDevice;
    job->channel = m_nChannel;
    // 3 minutes and 0 seconds give 180; the half-minute entry gives 30.
    job->seconds = minutes * 60 + seconds;
    job->bar = m_hWnd;
    // The window handles are copied into the job so that the thread never has to touch the pane or
    // its host, which may be gone before it ends.
    job->video = m_pHost && m_pHost->VideoWnd() ? m_pHost->VideoWnd()->GetSafeHwnd() : nullptr;
    m_bExtracting = 1;
    // The thread gets its own shared_ptr on the heap, which keeps the job alive after the pane has
    // dropped it. The thread frees it; if the thread cannot be created, it is deleted here.
    auto* param = new std::shared_ptr<ClipJob>(job);
    m_hExtractThread = ::CreateThread(nullptr, 0, &ExtractThread, param, 0, nullptr);
    if (!m_hExtractThread) {
        delete param;
        m_bExtracting = 0;
        return;
    }
    // Setting m_job after the thread has started is early enough: its report is a posted message,
    // and this thread cannot handle that before StartClip returns.
    m_job = job;
    // 1 tells the video window that an extraction is running; a 0 follows when it ends or is
    // cancelled.
    if (job->video)
        ::PostMessage(job->video, WM_CLIP_STATE, 1, 0);
    if (m_bZoom)
        OnZoomToggle();
    if (m_bPtz)
        OnPtzToggle();
    if (m_pHost) {
        m_pHost->StopPreview(m_nDevice, m_nChannel);
        if (m_pHost->IsCurrentPane())
            ShowWindow(SW_HIDE);
    }
}

// Ends in one of three ways. A cancelled job deletes its file and tells only the video window. A
// failed one deletes its file and reports 0 to the bar. A finished one keeps the file and reports
// 1.
DWORD WINAPI CDlgCamPane::ExtractThread(LPVOID param) {
    // Takes over the heap copy, so each return below releases the thread's share of the job.
    std::unique_ptr<std::shared_ptr<ClipJob>> held(static_cast<std::shared_ptr<ClipJob>*>(param));
    ClipJob& job = **held;
    const CString folder = ClipFolder();
    (void)CreateMultiDir(folder); // without it the file cannot be created below, which the job reports
    // A new file of this job only: the name is unique by time and sequence, and created exclusively.
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    for (unsigned attempt = 0; attempt < 100 && job.path.IsEmpty(); ++attempt) {
        const CString path = folder + ClipFileName(now, job.sequence + attempt * 10000u) + ".mp4";
        // CREATE_NEW fails if the name exists, so another clip is never overwritten. The empty
        // file is closed at once and only holds the name until ExtractClip gets the path.
        HANDLE file =
            ::CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
            job.path = path;
        }
    }
    BOOL ok = !job.path.IsEmpty() && !job.cancel &&
              LiveServices().ExtractClip(job.device, job.channel, job.seconds, job.path, job.cancel);
    if (job.cancel) {
        if (!job.path.IsEmpty())
            ::DeleteFile(job.path);
        if (job.video)
            ::PostMessage(job.video, WM_CLIP_STATE, 0, 0);
        return 0;
    }
    if (!ok && !job.path.IsEmpty())
        ::DeleteFile(job.path);
    ::PostMessage(job.bar, WM_CLIP_STATE, ok ? 1 : 0, static_cast<LPARAM>(job.sequence));
    return 0;
}

// Cancels the job, waits a limited time for the thread and clears the extraction state. The flag
// has to be set before the wait, or the wait could only run out. Calling it with no job running
// does nothing.
void CDlgCamPane::EndJob() {
    if (m_job)
        m_job->cancel = true;
    if (m_hExtractThread) {
        // The job keeps its own state; a thread still reading the store is left to finish (it deletes
        // its file itself). One that had finished leaves a clip nobody will play: deleted here.
        if (::WaitForSingleObject(m_hExtractThread, kStopWaitMs) != WAIT_OBJECT_0)
            ::OutputDebugString("QV-TRACE CDlgCamPane extraction did not stop in time\n");
        else if (m_job && !m_job->path.IsEmpty())
            ::DeleteFile(m_job->path);
        ::CloseHandle(m_hExtractThread);
        m_hExtractThread = nullptr;
    }
    m_job.reset();
    m_bExtracting = 0;
}

// Only raises the flag and does not wait, so the caller is not held up. The job and the thread
// handle stay until EndJob, and a report already in the queue is ignored by OnClipState.
void CDlgCamPane::CancelExtraction() {
    if (m_job)
        m_job->cancel = true;
}

LRESULT CDlgCamPane::OnClipState(WPARAM wParam, LPARAM lParam) {
    // Only the current job reports; a replaced or cancelled one is ignored.
    if (!m_job || static_cast<unsigned>(lParam) != m_job->sequence || m_job->cancel)
        return 0;
    // Copied first because m_job is released below, while the path is still needed to open or
    // delete the file.
    const CString path = m_job->path;
    if (m_hExtractThread) {
        ::WaitForSingleObject(m_hExtractThread, kStopWaitMs);
        ::CloseHandle(m_hExtractThread);
        m_hExtractThread = nullptr;
    }
    m_job.reset();
    m_bExtracting = 0;
    m_strClipFile = path;
    if (m_pHost && m_pHost->VideoWnd())
        m_pHost->VideoWnd()->PostMessage(WM_CLIP_STATE, 0, 0);
    if (!GetParent())
        return 0;
    if (wParam == 0) {
        // The return to live is posted before the message box, which holds this function until the
        // operator answers.
        BackToLive();
        LiveServices().MessageBox(1770, MB_SKINNED | 0x40);
        return 0;
    }
    // A clip that cannot be opened is deleted at once, as the job that knew of it is already
    // released.
    if (!m_pHost || !m_pHost->OpenClip(m_strClipFile, this)) {
        ::DeleteFile(m_strClipFile);
        BackToLive();
        return 0;
    }
    // From here the pane is in clip mode: m_bPlayRow says the second row is shown, m_bPlaying that
    // a clip is open. OnClipEnd and PauseClip require both.
    ShowRow(TRUE);
    m_bPlayRow = 1;
    m_bPlaying = 1;
    SetImage(IDC_CLIP_PLAY, 777);
    Post(WM_PANE_PLAYCLIP, 1);
    // StartClip hid the bar of the current pane during the extraction; it comes back here.
    if (m_pHost->IsCurrentPane())
        ShowWindow(SW_SHOW);
    return 0;
}

void CDlgCamPane::ShowRow(BOOL playRow) {
    for (int i = 0; i < 12; ++i) {
        const BOOL second = kLooks[i].row == 2;
        // Compares two BOOL values, so playRow must be exactly TRUE or FALSE. A first-row button
        // has second = 0, which equals FALSE and shows it; another non-zero value would hide both
        // rows.
        m_btn[i].ShowWindow(second == playRow ? SW_SHOW : SW_HIDE);
        if (second && playRow) {
            CString tip;
            tip.LoadString(kLooks[i].tip);
            m_btn[i].SetTipText(tip);
        }
    }
}

void CDlgCamPane::OnPlayerButton(UINT id) {
    if (!GetParent())
        return;
    switch (id) {
    case IDC_CLIP_PLAY:
        // Play resumes from a pause as well as from single steps, and clears both flags. During
        // normal playback the click is ignored.
        if (m_bPaused || m_bStepping) {
            Post(WM_CLIP_RESUME);
            m_bPaused = m_bStepping = 0;
        } else if (m_bPlaying) {
            return;
        }
        m_bPlaying = 1;
        SetImage(IDC_CLIP_PLAY, 777);
        SetImages(IDC_CLIP_PAUSE, 772, 775);
        return;
    default:
        break;
    }
    // The other buttons work on a running clip only.
    if (!m_bPlaying)
        return;
    switch (id) {
    case IDC_CLIP_PAUSE:
        if (m_bPaused)
            return;
        Post(WM_CLIP_PAUSE);
        SetImage(IDC_CLIP_PAUSE, 776);
        SetImages(IDC_CLIP_PLAY, 774, 773);
        m_bPaused = 1;
        return;
    case IDC_CLIP_FORWARD:
    case IDC_CLIP_BACK:
        Post(id == IDC_CLIP_FORWARD ? WM_CLIP_STEP_FORWARD : WM_CLIP_STEP_BACK);
        SetImage(IDC_CLIP_PAUSE, 776);
        SetImages(IDC_CLIP_PLAY, 774, 773);
        // Stepping has its own flag beside m_bPaused, so Play knows it must resume even if Pause
        // was never pressed.
        m_bStepping = 1;
        return;
    case IDC_CLIP_LOOP:
        m_bLoop = !m_bLoop;
        Post(WM_CLIP_LOOP, static_cast<WPARAM>(m_bLoop));
        if (m_bLoop)
            SetImage(IDC_CLIP_LOOP, 763);
        else
            SetImages(IDC_CLIP_LOOP, 765, 764);
        return;
    default:
        return;
    }
}

// Shows the first row again, asks the pane for live pictures and resets the player flags. Device
// and channel are read at the time of the call, which EndClip makes use of.
void CDlgCamPane::BackToLive() {
    ShowRow(FALSE);
    m_bPlayRow = 0;
    Post(WM_CLIP_LIVE, static_cast<WPARAM>(m_nDevice), static_cast<LPARAM>(m_nChannel));
    if (m_bPlaying) {
        SetImages(IDC_CLIP_PLAY, 774, 773);
        if (m_bPaused)
            SetImages(IDC_CLIP_PAUSE, 772, 775);
        if (m_bLoop)
            SetImages(IDC_CLIP_LOOP, 765, 764);
        m_bPlaying = m_bPaused = m_bStepping = m_bLoop = 0;
    }
}

// Leaves the clip or a running extraction. Since EndJob drops the job, no report will reach
// OnClipState, and the video window is told here that the extraction is over.
void CDlgCamPane::EndClip(BOOL toLive) {
    if (m_bExtracting) {
        EndJob();
        CWnd* video = m_pHost ? m_pHost->VideoWnd() : nullptr;
        if (video && video->GetSafeHwnd())
            ::PostMessage(video->GetSafeHwnd(), WM_CLIP_STATE, 0, 0);
    }
    // Back to live names the camera; without it the pane only closes the clip.
    const int device = m_nDevice, channel = m_nChannel;
    if (!toLive)
        m_nDevice = m_nChannel = -1;
    BackToLive();
    m_nDevice = device;
    m_nChannel = channel;
}

void CDlgCamPane::OnClipEnd() {
    // Both flags are needed, so an end message that arrives after the operator has gone back to
    // live changes nothing.
    if (m_bPlayRow && m_bPlaying)
        BackToLive();
}

void CDlgCamPane::PauseClip() {
    // Goes through the button handler so that message, pictures and flag change together.
    if (m_bPlayRow && m_bPlaying && !m_bPaused)
        OnPlayerButton(IDC_CLIP_PAUSE);
}

LRESULT CDlgCamPane::OnClipEnded(WPARAM, LPARAM) {
    OnClipEnd();
    return 0;
}

// Resets the bar as BackToLive does but posts no WM_CLIP_LIVE, so the pane is not asked to start
// live pictures.
LRESULT CDlgCamPane::OnFirstRow(WPARAM, LPARAM) {
    ShowRow(FALSE);
    m_bPlayRow = 0;
    if (m_bPlaying) {
        SetImages(IDC_CLIP_PLAY, 774, 773);
        SetImages(IDC_CLIP_PAUSE, 772, 775);
        SetImages(IDC_CLIP_LOOP, 765, 764);
        m_bPlaying = m_bPaused = m_bStepping = m_bLoop = 0;
    }
    return 0;
}

void CDlgCamPane::OnDestroy() {
    // The job is ended while the window still exists, since the thread posts to its handle.
    EndJob();
    CDialog::OnDestroy();
}

BOOL CDlgCamPane::PreTranslateMessage(MSG* msg) {
    // Swallowed keys never reach CDialog, where Return and Escape would end up in OnOK and
    // OnCancel and close the bar.
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
