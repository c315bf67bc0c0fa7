/*
 * Starts and ends the viewer and keeps it to one running copy. InitInstance registers resources,
 * loads the skins and takes the instance mutex; a copy that finds it taken grabs a second mutex
 * and ends without releasing it. The first copy's watcher thread sees that mutex as abandoned and
 * posts WM_BRING_FORWARD to the window held in g_viewerWindow. The session runs inside the
 * dialog's DoModal, and ExitInstance then stops the watcher.
 */
#include "pixolet/app.h"

#include <cstring>

CPixoletApp thePixoletApp;

extern "C" const gui::ResourceTable* PixoletResources();

namespace {
// Slot ids of the skin groups; 0 stays empty.
const UINT kSkinIds[6][4] = {{164, 165, 151, 0}, {160, 162, 0, 161}, {157, 159, 0, 158},
                             {154, 156, 0, 155}, {152, 153, 0, 0},   {150, 0, 0, 0}};
} // namespace

CPixoletApp::CPixoletApp() : CWinApp("Pixolet") {}

void CPixoletApp::LoadSkinBitmaps() {
    for (int g = 0; g < 6; ++g) {
        for (int s = 0; s < 4; ++s) {
            if (kSkinIds[g][s] == 0)
                continue;
            if (m_skins[g][s] != nullptr)
                DeleteObject(m_skins[g][s]);
            m_skins[g][s] = LoadViewerBitmap(kSkinIds[g][s]);
        }
    }
    // The toolkit's dialog frame draws from its own set.
    SkinBitmaps& set = UiApp().m_SkinBitmaps;
    // Only the first group fills its third slot, so the button groups use indexes 0, 1 and 3.
    // After a reload these lines must run, because the set would otherwise keep handles the loop
    // has deleted.
    set.CaptionLeft = m_skins[0][0];
    set.CaptionMiddle = m_skins[0][1];
    set.CaptionRight = m_skins[0][2];
    set.Min = m_skins[1][0];
    set.MinHover = m_skins[1][1];
    set.MinDisabled = m_skins[1][3];
    set.Max = m_skins[2][0];
    set.MaxHover = m_skins[2][1];
    set.MaxDisabled = m_skins[2][3];
    set.Restore = m_skins[3][0];
    set.RestoreHover = m_skins[3][1];
    set.RestoreDisabled = m_skins[3][3];
    set.Close = m_skins[4][0];
    set.CloseHover = m_skins[4][1];
}

// Takes the forward mutex and returns still owning it. The system marks it abandoned when this
// process ends, and that is the watcher's signal; a release here would lose the ring.
bool RingRunningViewer() {
    HANDLE bell = CreateMutex(nullptr, TRUE, kForwardMutex);
    if (bell == nullptr)
        return false;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return true; // created and owned
    const DWORD r = WaitForSingleObject(bell, 5000);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

namespace {
// Shared with the watcher thread, which may outlive the application object at a forced end.
std::atomic<HWND> g_viewerWindow{nullptr};
} // namespace

DWORD WINAPI CPixoletApp::ForwardWatcher(LPVOID param) {
    HANDLE stop = static_cast<HANDLE>(param);
    HANDLE bell = CreateMutex(nullptr, FALSE, kForwardMutex);
    if (bell == nullptr)
        return 1;
    HANDLE waits[2] = {stop, bell};
    for (;;) {
        const DWORD r = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0)
            break;
        if (r == WAIT_OBJECT_0 + 1 || r == WAIT_ABANDONED_0 + 1) {
            ReleaseMutex(bell);
            // Abandoned: a second start took it and ended. Otherwise it was free: look again soon.
            if (r == WAIT_ABANDONED_0 + 1) {
                if (HWND w = g_viewerWindow.load())
                    ::PostMessage(w, WM_BRING_FORWARD, 0, 0);
            }
            // A free mutex satisfies the wait above at once, so this pause keeps the loop from
            // spinning and gives another start time to take the mutex.
            if (WaitForSingleObject(stop, 100) == WAIT_OBJECT_0)
                break;
            continue;
        }
        break;
    }
    CloseHandle(bell);
    return 0;
}

void CPixoletApp::StartForwardWatcher() {
    m_watcherStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_watcher = ::CreateThread(nullptr, 0, ForwardWatcher, m_watcherStop, 0, nullptr);
}

void CPixoletApp::StopForwardWatcher() {
    if (m_watcherStop != nullptr)
        SetEvent(m_watcherStop);
    // The watcher never waits for this thread; a stop that times out leaves it its own state.
    if (m_watcher != nullptr && WaitForSingleObject(m_watcher, 5000) == WAIT_OBJECT_0) {
        CloseHandle(m_watcher);
        // The event may be closed only after the thread has ended, because the thread waits on it.
        CloseHandle(m_watcherStop);
    }
    m_watcher = m_watcherStop = nullptr;
}

BOOL CPixoletApp::InitInstance() {
    gui::RegisterResources(nullptr, PixoletResources());
    if (!m_language.empty() && m_language != "chs") {
        std::string code = m_language;
        for (char& c : code)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        // A language of "deu" loads PixoletDEU.DLL; when that fails, the resource handle stays as
        // it was.
        if (HMODULE lang = LoadLibrary(("Pixolet" + code + ".DLL").c_str()))
            AfxSetResourceHandle(lang);
    }
    CWinApp::InitInstance();
    // Must follow the language choice, since LoadViewerBitmap looks in the current resource handle
    // first.
    LoadSkinBitmaps();
    // One viewer at a time: a second start brings the first forward and ends.
    m_instance = CreateMutex(nullptr, TRUE, kInstanceMutex);
    if (m_instance != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        RingRunningViewer();
        return FALSE;
    }
    StartForwardWatcher();
    CPixolet viewer;
    viewer.m_commandLine = m_arguments;
    m_pViewer = &viewer;
    m_pMainWnd = &viewer;
    if (!m_snapshotDir.empty())
        StartSnapshotScript(&viewer, m_snapshotDir);
    // The watcher knows the window once it exists.
    viewer.m_onCreated = [](HWND w) { g_viewerWindow = w; };
    viewer.DoModal();
    g_viewerWindow = nullptr;
    m_pViewer = nullptr;
    m_pMainWnd = nullptr;
    return FALSE;
}

int CPixoletApp::ExitInstance() {
    StopForwardWatcher();
    if (m_skins[5][0] != nullptr) {
        DeleteObject(m_skins[5][0]);
        m_skins[5][0] = nullptr;
    }
    return CWinApp::ExitInstance();
}

// Shows prompts flagged MB_RIGHT in the viewer's own box and passes the others to the toolkit. Bit
// 1 means OK/Cancel and bit 4 without it means yes/no, so MB_YESNO (4) turns the box's IDOK into
// IDYES and anything else into IDNO. A one-button box answers IDOK however it was closed.
int CPixoletApp::DoMessageBox(LPCSTR prompt, UINT type, UINT helpId) {
    if (!(type & MB_RIGHT))
        return CWinApp::DoMessageBox(prompt, type, helpId);
    CDlgMsgBoxEx box(m_pViewer);
    box.m_strMsg = prompt;
    box.m_nStyle = type;
    const bool yesNo = (type & 1) == 0 && (type & 4) != 0;
    box.m_bOneButton = (type & 1) == 0 && (type & 4) == 0;
    const INT_PTR r = box.DoModal();
    if (type & 1)
        return r == IDOK ? IDOK : IDCANCEL;
    if (yesNo)
        return r == IDOK ? IDYES : IDNO;
    return IDOK;
}
