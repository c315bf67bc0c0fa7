/*
 * Upgrades device firmware through a table of library calls, for a checked list of devices or for
 * a single one. The group dialog hands a worker thread a Run with everything it needs; the worker
 * takes the devices one after another and posts a notice per state, and the window's thread
 * updates the list, then offers to reboot the devices that succeeded in a second run of the same
 * kind. The single dialog uses a thread just for the starting call, then polls the state with a
 * timer. In both, threads are waited for before the window is gone.
 */
#include "config/system/upgrade_dlg.h"

#include "config/system/dialog_kit.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "sdk/ombra/ombra_sdk.h"
#include "ui/skinscroll.h"

#include <algorithm>
#include <cstring>

// The dialogs and their threads keep copies of this table and reach the device through it alone,
// so another set of functions can take its place.
UpgradeLibrary DeviceUpgradeLibrary() {
    UpgradeLibrary library;
    library.upgrade = [](LONG login, const char* file) -> LONG { return OMBRA_Upgrade(login, file); };
    library.state = [](LONG handle) -> LONG { return OMBRA_GetUpgradeState(handle); };
    library.close = [](LONG handle) -> BOOL { return OMBRA_CloseUpgradeHandle(handle); };
    library.reboot = [](LONG login) -> BOOL { return OMBRA_RebootDVR(login); };
    return library;
}

BEGIN_MESSAGE_MAP(CDlgGroupUpgrade, CDlgUI)
ON_BN_CLICKED(CDlgGroupUpgrade::IDC_BROWSE, OnBrowse)
ON_BN_CLICKED(CDlgGroupUpgrade::IDC_UPGRADE, OnUpgrade)
ON_BN_CLICKED(CDlgGroupUpgrade::IDC_STOP, OnStop)
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_MESSAGE(CDlgGroupUpgrade::WM_UPGRADE_NOTICE, OnUpgradeNotice)
ON_MESSAGE(CDlgGroupUpgrade::WM_REBOOT_NOTICE, OnRebootNotice)
END_MESSAGE_MAP()

CDlgGroupUpgrade::CDlgGroupUpgrade(CWnd* parent, UpgradeLibrary library)
    : CDlgUI(IDD, parent), m_library(library) {}

CDlgGroupUpgrade::~CDlgGroupUpgrade() {
    // After OnDestroy both workers are already empty and these calls do nothing.
    Finish(m_upgrade, true);
    Finish(m_reboot, true);
}

void CDlgGroupUpgrade::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, IDC_LIST, m_list);
    DDX_Control(dx, IDC_PROGRESS, m_progress);
    DDX_Control(dx, IDC_BROWSE, m_btnBrowse);
    DDX_Control(dx, IDC_UPGRADE, m_btnUpgrade);
    DDX_Control(dx, IDC_STOP, m_btnStop);
}

BOOL CDlgGroupUpgrade::OnInitDialog() {
    CDlgUI::OnInitDialog();
    for (CButtonST* button : {&m_btnBrowse, &m_btnUpgrade, &m_btnStop})
        SkinDialogButton(*button);
    m_list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    CSkinScrollWnd* frame = SkinWndScrol(&m_list, nullptr);
    // The columns fit beside the vertical bar: the upgrade state, the longest text, takes the rest.
    CRect shown;
    (frame ? static_cast<CWnd*>(frame) : &m_list)->GetClientRect(&shown);
    const int room = shown.Width() - (frame ? frame->m_nScrollWid : 0);
    m_list.InsertColumn(0, "", LVCFMT_LEFT, 20);
    const UINT headers[] = {2006, 1050, 1205, 8100, 8101};
    int widths[] = {140, 110, 50, 0, 100};
    // The state column takes what is left, but at least 120: a room of 600 leaves 600 - 20 - 140 -
    // 110 - 50 - 100 = 180, while a room of 500 would leave 80 and gets 120.
    widths[3] = std::max(120, room - 20 - widths[0] - widths[1] - widths[2] - widths[4]);
    for (int i = 0; i < 5; ++i)
        m_list.InsertColumn(i + 1, SystemText(headers[i]), LVCFMT_LEFT, widths[i]);
    std::vector<NvrDevRecord> copies;
    copies.reserve(MAX_DEV_SLOTS);
    for (int slot = 0; slot < MAX_DEV_SLOTS; ++slot)
        copies.push_back(ConfigOwner().Device(slot));
    std::vector<const NvrDevRecord*> slots;
    // Pointers are taken once the vector of copies is complete, since growth could move the
    // records.
    for (const NvrDevRecord& copy : copies)
        slots.push_back(&copy);
    m_rows = UpgradeDeviceRows(slots);
    // List row n shows m_rows[n]. The runs and their notices identify a device by this row number,
    // so the two must stay in the same order.
    for (const UpgradeDevice& d : m_rows) {
        const int row = m_list.InsertItem(m_list.GetItemCount(), "");
        m_list.SetItemText(row, 1, d.camera.c_str());
        m_list.SetItemText(row, 2, d.ip.c_str());
        CString port;
        port.Format("%d", static_cast<int>(d.port));
        m_list.SetItemText(row, 3, port);
    }
    m_progress.SetRange(0, 100);
    m_progress.SetStep(1);
    m_progress.SetPos(0);
    m_btnBrowse.EnableWindow(TRUE);
    m_btnUpgrade.EnableWindow(FALSE);
    m_btnStop.EnableWindow(FALSE);
    return TRUE;
}

void CDlgGroupUpgrade::OnBrowse() {
    CFileDialog dialog(TRUE, "*.dav", "firmpak.dav", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                       "dav files(*.dav)|*.dav|All files(*.*)|*.*||", this);
    if (dialog.DoModal() == IDOK)
        SetFirmware(dialog.GetPathName());
}

void CDlgGroupUpgrade::SetFirmware(const CString& path) {
    m_strFile = path.Left(259);
    SetDlgItemText(IDC_PATH, m_strFile);
    // The button starts disabled, so choosing a file is what first allows an upgrade from it.
    m_btnUpgrade.EnableWindow(TRUE);
    m_btnStop.EnableWindow(FALSE);
}

void CDlgGroupUpgrade::SetIdle(BOOL idle) {
    m_btnBrowse.EnableWindow(idle);
    m_btnUpgrade.EnableWindow(idle);
    m_btnStop.EnableWindow(!idle);
}

// Gives the thread its own copy of the library, file name and devices, so it never reads the
// dialog's members. Returns null when the thread cannot be created, and the caller then stays
// idle.
std::unique_ptr<CDlgGroupUpgrade::Worker> CDlgGroupUpgrade::Start(AFX_THREADPROC proc,
                                                                  std::vector<std::pair<LONG, int>> devices) {
    auto worker = std::make_unique<Worker>();
    worker->run = std::make_shared<Run>();
    worker->run->library = m_library;
    worker->run->file = m_strFile.GetString();
    worker->run->devices = std::move(devices);
    worker->run->target = m_hWnd;
    // The thread procedure takes ownership of this heap copy of the shared pointer; it is deleted
    // here only if no thread was created.
    auto* param = new std::shared_ptr<Run>(worker->run);
    worker->thread = AfxBeginThread(proc, param, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (!worker->thread) {
        delete param;
        return nullptr;
    }
    // Must be set before the thread runs, because Finish waits on the thread's handle and deletes
    // the object itself.
    worker->thread->m_bAutoDelete = FALSE;
    worker->thread->ResumeThread();
    return worker;
}

// Waits for the worker and frees it; an empty worker is accepted. With stop set the worker is
// asked to end early, otherwise it is expected to be at its end already. The wait blocks the
// window's thread, for as long as the library call in progress takes.
void CDlgGroupUpgrade::Finish(std::unique_ptr<Worker>& worker, bool stop) {
    if (!worker)
        return;
    if (stop)
        worker->run->stop = true;
    ::WaitForSingleObject(worker->thread->m_hThread, INFINITE);
    delete worker->thread;
    worker.reset();
}

void CDlgGroupUpgrade::OnUpgrade() {
    if (Busy())
        return;
    m_steps = 0;
    m_progress.SetPos(0);
    m_selected.clear();
    m_upgraded.clear();
    m_upgradeFinished = m_rebootFinished = false;
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        // Results of the previous run are cleared in every row, checked or not.
        m_list.SetItemText(row, 4, "");
        m_list.SetItemText(row, 5, "");
        if (m_list.GetCheck(row) && row < static_cast<int>(m_rows.size()))
            m_selected.push_back({m_rows[static_cast<size_t>(row)].login, row});
    }
    if (m_selected.empty()) {
        InfoBox(8203);
        return;
    }
    m_upgrade = Start(&UpgradeProc, m_selected);
    if (m_upgrade)
        SetIdle(FALSE);
}

UINT CDlgGroupUpgrade::UpgradeProc(LPVOID param) {
    std::unique_ptr<std::shared_ptr<Run>> held(static_cast<std::shared_ptr<Run>*>(param));
    Run& run = **held;
    // Posting rather than sending matters: Finish blocks the window's thread while it waits for
    // this one, and a sent message would then leave each waiting for the other.
    auto post = [&run](int row, int code) { ::PostMessage(run.target, WM_UPGRADE_NOTICE, row, code); };
    for (const auto& [login, row] : run.devices) {
        if (run.stop)
            break;
        const LONG handle = run.library.upgrade(login, run.file.c_str());
        for (;;) {
            ::Sleep(100);
            if (handle == -1) {
                post(row, kUpgradeNotStarted);
                break;
            }
            // The state is asked before the stop flag is looked at, so a device that has just
            // finished reports its real result even when a stop was requested.
            const int code = UpgradeNoticeOf(run.library.state(handle));
            post(row, code);
            if (code != kUpgradeRunning)
                break;
            if (run.stop) { // the device in hand ends as unknown
                post(row, kUpgradeStateUnknown);
                break;
            }
        }
        run.library.close(handle);
    }
    // Posted last on every path, stopped or not; OnUpgradeNotice relies on it to close the run.
    // The row has no meaning here.
    post(0, kUpgradeRunEnd);
    return 0;
}

// Notices carry 0 for an accepted reboot, 1 for a refused one and 2, with an unused row, for the
// end of the run.
UINT CDlgGroupUpgrade::RebootProc(LPVOID param) {
    std::unique_ptr<std::shared_ptr<Run>> held(static_cast<std::shared_ptr<Run>*>(param));
    Run& run = **held;
    for (const auto& [login, row] : run.devices) {
        if (run.stop)
            break;
        const BOOL accepted = run.library.reboot(login);
        ::Sleep(100);
        ::PostMessage(run.target, WM_REBOOT_NOTICE, row, accepted ? 0 : 1);
    }
    ::PostMessage(run.target, WM_REBOOT_NOTICE, 0, 2);
    return 0;
}

// Counts one finished device. The total is the size of the current run: with four devices selected
// and three upgraded, the upgrade counts to 4 and the reboot to 3.
void CDlgGroupUpgrade::Step(size_t total) {
    ++m_steps;
    m_progress.SetPos(UpgradeProgress(m_steps, static_cast<int>(total)));
}

LRESULT CDlgGroupUpgrade::OnUpgradeNotice(WPARAM wparam, LPARAM lparam) {
    const int row = static_cast<int>(wparam), code = static_cast<int>(lparam);
    if (code != kUpgradeRunEnd) {
        m_list.SetItemText(row, 4, SystemText(UpgradeNoticeText(code)));
        if (code == kUpgradeSucceeded && row >= 0 && row < static_cast<int>(m_rows.size()))
            m_upgraded.push_back({m_rows[static_cast<size_t>(row)].login, row});
        // Running notices repeat with every poll, so only a final one moves the progress bar.
        if (code != kUpgradeRunning)
            Step(m_selected.size());
        return 0;
    }
    // The end notice is the worker's last act, so this wait is short. After OnStop the worker is
    // already gone and the call returns at once.
    Finish(m_upgrade, false);
    m_upgradeFinished = true;
    if (!m_upgraded.empty() &&
        AfxMessageBox(SystemText(8200), MB_OKCANCEL | MB_ICONINFORMATION | 0x80000) == IDOK) {
        m_steps = 0;
        m_progress.SetPos(0);
        m_reboot = Start(&RebootProc, m_upgraded);
        // The buttons stay in their busy state if the reboot run started and become idle if its
        // thread could not be created.
        SetIdle(m_reboot == nullptr);
        return 0;
    }
    SetIdle(TRUE);
    return 0;
}

LRESULT CDlgGroupUpgrade::OnRebootNotice(WPARAM wparam, LPARAM lparam) {
    const int row = static_cast<int>(wparam), code = static_cast<int>(lparam);
    if (code == 0 || code == 1) {
        m_list.SetItemText(row, 5, SystemText(code == 0 ? 8108 : 8109));
        Step(m_upgraded.size());
        return 0;
    }
    m_rebootFinished = true;
    Finish(m_reboot, false);
    SetIdle(TRUE);
    return 0;
}

void CDlgGroupUpgrade::OnStop() {
    if (m_upgrade && !m_upgradeFinished) {
        Finish(m_upgrade, true); // the notices it posted, its end included, follow
        SetIdle(TRUE);
    }
    if (m_reboot && !m_rebootFinished) {
        Finish(m_reboot, true);
        SetIdle(TRUE);
    }
}

void CDlgGroupUpgrade::OnClose() {
    // Closing is refused with a message until the end notice of the run has been handled.
    if (m_upgrade && !m_upgradeFinished) {
        InfoBox(8201);
        return;
    }
    if (m_reboot && !m_rebootFinished) {
        InfoBox(8202);
        return;
    }
    EndDialog(IDCANCEL);
}

void CDlgGroupUpgrade::OnOK() {
    EndDialog(IDOK);
}

void CDlgGroupUpgrade::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDlgGroupUpgrade::OnDestroy() {
    // Both threads end before the list they report on is taken down; the stop flag keeps them from
    // going through the remaining devices.
    Finish(m_upgrade, true);
    Finish(m_reboot, true);
    UnSkinWndScrol(&m_list);
    CDlgUI::OnDestroy();
}

// ---- one device ----

BEGIN_MESSAGE_MAP(CDlgDevUpdate, CDlgUI)
ON_BN_CLICKED(CDlgDevUpdate::IDC_BROWSE, OnBrowse)
ON_BN_CLICKED(CDlgDevUpdate::IDC_UPGRADE, OnUpgrade)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(CDlgDevUpdate::WM_UPGRADE_STARTED, OnUpgradeStarted)
END_MESSAGE_MAP()

CDlgDevUpdate::CDlgDevUpdate(CWnd* parent, UpgradeLibrary library)
    : CDlgUI(IDD, parent), m_library(library) {}

CDlgDevUpdate::~CDlgDevUpdate() {
    Join();
}

// A std::thread that is still joinable ends the program when it is destroyed or assigned to, so
// this comes before either.
void CDlgDevUpdate::Join() {
    if (m_worker.joinable())
        m_worker.join();
}

BOOL CDlgDevUpdate::OnInitDialog() {
    CDlgUI::OnInitDialog();
    for (auto [button, id] : {std::pair{&m_btnBrowse, int(IDC_BROWSE)},
                              {&m_btnUpgrade, int(IDC_UPGRADE)},
                              {&m_btnOk, int(IDOK)},
                              {&m_btnCancel, int(IDCANCEL)}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    SendDlgItemMessage(IDC_FILE, EM_LIMITTEXT, 99, 0);
    if (m_nSlot >= 0 && m_nSlot < MAX_DEV_SLOTS) {
        const NvrDevRecord d = ConfigOwner().Device(m_nSlot);
        // The length is bounded by the field size because the address may fill the field without a
        // terminating NUL.
        SetDlgItemText(IDC_ADDRESS, CString(d.DevIP, int(strnlen(d.DevIP, sizeof d.DevIP))));
    }
    return TRUE;
}

void CDlgDevUpdate::OnBrowse() {
    CFileDialog dialog(TRUE, "firmpak", "*.dav", OFN_HIDEREADONLY, "dav files(*.dav)|*.dav||", this);
    // EM_LIMITTEXT limits what is typed, not text set by the program, so the same limit of 99 is
    // applied here.
    if (dialog.DoModal() == IDOK)
        SetDlgItemText(IDC_FILE, dialog.GetPathName().Left(99));
}

void CDlgDevUpdate::OnUpgrade() {
    CString file;
    GetDlgItemText(IDC_FILE, file);
    if (file.IsEmpty() || m_nSlot < 0 || m_nSlot >= MAX_DEV_SLOTS || Busy())
        return;
    m_login = ConfigOwner().Device(m_nSlot).LoginHandle;
    if (m_login < 0) {
        InfoBox(1661);
        return;
    }
    // Keeps the user from closing the dialog or pressing a button during the upgrade. It is
    // enabled again when the start fails or a final state arrives.
    EnableWindow(FALSE);
    const HWND self = m_hWnd;
    const UpgradeLibrary library = m_library;
    const LONG login = m_login;
    const std::string path(file);
    // Captures values only, so the thread never touches the dialog object.
    m_worker = std::thread([self, library, login, path] {
        const LONG handle = library.upgrade(login, path.c_str());
        // A posted handle belongs to the window's thread from then on. If posting fails, no one
        // else will learn of the handle, so it is closed here.
        if (!::PostMessage(self, WM_UPGRADE_STARTED, 0, handle) && handle >= 0)
            library.close(handle);
    });
}

LRESULT CDlgDevUpdate::OnUpgradeStarted(WPARAM, LPARAM handle) {
    // The thread has nothing left to do after its post, so joining is brief, and it frees m_worker
    // for the reboot call in Tick.
    Join();
    m_hUpgrade = LONG(handle);
    if (m_hUpgrade < 0) {
        EnableWindow(TRUE);
        InfoBox(1659);
        return 0;
    }
    SetTimer(IDT_STATE, 1000, nullptr);
    return 0;
}

void CDlgDevUpdate::OnTimer(UINT_PTR id) {
    if (id == IDT_STATE)
        Tick();
    else
        CDlgUI::OnTimer(id);
}

void CDlgDevUpdate::Tick() {
    // A timer message already in the queue survives KillTimer, so a tick may still arrive after
    // the handle was given back.
    if (m_hUpgrade < 0)
        return;
    const LONG state = m_library.state(m_hUpgrade);
    if (state == 2) {
        SetDlgItemText(IDC_STATE, SystemText(1664));
        return;
    }
    // A final state: the timer stops and the upgrade handle is given back.
    KillTimer(IDT_STATE);
    EnableWindow(TRUE);
    m_library.close(m_hUpgrade);
    // Cleared before the message boxes below, whose own message loops can deliver such a late
    // tick.
    m_hUpgrade = -1;
    if (state == 1) {
        SetDlgItemText(IDC_STATE, SystemText(1666));
        if (AfxMessageBox(SystemText(1660), MB_YESNO | MB_ICONQUESTION | 0x80000) == IDYES) {
            SetDlgItemText(IDC_STATE, SystemText(1665));
            if (m_login >= 0 && !Busy()) {
                const UpgradeLibrary library = m_library;
                const LONG login = m_login;
                // The reboot call runs apart from the window's thread so that it cannot freeze the
                // dialog. Its result is not used, and OnDestroy joins the thread.
                m_worker = std::thread([library, login] { library.reboot(login); });
            }
        }
    } else if (state == 3) {
        InfoBox(1659);
    } else if (state == 4 || state == 5) {
        AfxMessageBox(SystemText(1659) + SystemText(state == 4 ? 1663 : 1662),
                      MB_OK | MB_ICONINFORMATION | 0x80000);
    }
}

void CDlgDevUpdate::OnDestroy() {
    KillTimer(IDT_STATE);
    // Joining first ensures that the thread's message, if any, is already queued when the loop
    // below looks for it.
    Join();
    MSG msg;
    // A started message still in the queue carries a handle that OnUpgradeStarted will never see.
    // It is taken out and closed while the window still exists; negative values mean the start
    // failed and hold nothing to close.
    while (m_hWnd && ::PeekMessage(&msg, m_hWnd, WM_UPGRADE_STARTED, WM_UPGRADE_STARTED, PM_REMOVE))
        if (LONG(msg.lParam) >= 0)
            m_library.close(LONG(msg.lParam));
    if (m_hUpgrade >= 0) {
        m_library.close(m_hUpgrade);
        m_hUpgrade = -1;
    }
    CDlgUI::OnDestroy();
}
