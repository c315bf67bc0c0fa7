/*
 * Runs threads and the application object: it starts operating-system threads, pumps their
 * messages, does idle work between messages, and adds settings storage, message boxes and resource
 * lookup for the program. A started thread goes through ThreadEntry to its procedure, or to
 * InitInstance and then Run; the main thread enters at AfxWinMain instead. Run alternates OnIdle
 * with PumpMessage until WM_QUIT arrives. The running thread object is found through the
 * per-thread AfxState(), the application through one atomic pointer that the CWinApp constructor
 * sets, so an application object must exist before AfxWinMain is called.
 */
#include "platform/mfc/app.h"

#include "afx_state.h"

#include "platform/gui/texts.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

std::atomic<CWinApp*> g_app{nullptr};
// Null means no override, and AfxGetResourceHandle then falls back to the instance handle.
std::atomic<HINSTANCE> g_resource{nullptr};

// How long a busy message loop runs before it takes one idle step anyway.
constexpr auto kIdleStarvation = std::chrono::milliseconds(100);

} // namespace

// CWinThread

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread::CWinThread() = default;

// A stored procedure makes ThreadEntry call it in place of InitInstance and Run, so such a thread
// has a message loop only if the procedure runs one.
CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}

// Closing the handle does not stop a thread that is still running. AfxState() is per thread, so
// the pointer is cleared only when the destructor runs on the thread the object stands for.
CWinThread::~CWinThread() {
    if (m_hThread)
        CloseHandle(m_hThread);
    if (AfxState().thread == this)
        AfxState().thread = nullptr;
}

// Runs on the new thread. The object is registered first so that AfxGetThread already works inside
// the procedure or InitInstance.
DWORD WINAPI CWinThread::ThreadEntry(LPVOID self) {
    CWinThread* thread = static_cast<CWinThread*>(self);
    AfxState().thread = thread;
    DWORD code;
    if (thread->m_pfnThreadProc) {
        code = thread->m_pfnThreadProc(thread->m_pThreadParams);
    } else if (!thread->InitInstance()) {
        if (thread->m_pMainWnd)
            thread->m_pMainWnd->DestroyWindow();
        // Run ends by calling ExitInstance itself, so only the path that skips Run calls it here.
        code = static_cast<DWORD>(thread->ExitInstance());
    } else {
        code = static_cast<DWORD>(thread->Run());
    }
    AfxDeleteTempMaps();
    // The object may be gone after this call, so the exit code is held in a local and nothing of
    // the thread is touched any more.
    thread->Delete();
    return code;
}

// Refuses a second start while a handle is held. If the caller passed CREATE_SUSPENDED, the thread
// stays suspended until someone resumes it.
BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize, LPSECURITY_ATTRIBUTES attributes) {
    if (m_hThread)
        return FALSE;
    // Always start suspended so that the handle and id are in place before the thread runs.
    m_hThread =
        ::CreateThread(attributes, stackSize, ThreadEntry, this, flags | CREATE_SUSPENDED, &m_nThreadID);
    if (!m_hThread)
        return FALSE;
    if (!(flags & CREATE_SUSPENDED))
        ::ResumeThread(m_hThread);
    return TRUE;
}

// A caller must not use the object afterwards. The CWinApp constructor turns the flag off, because
// the application object is not made by the thread functions.
void CWinThread::Delete() {
    if (m_bAutoDelete)
        delete this;
}

CWnd* CWinThread::GetMainWnd() {
    return m_pActiveWnd ? m_pActiveWnd : m_pMainWnd;
}

// Returns TRUE while more idle work is left. Run counts up from 0: OnIdle(0) updates command items
// and returns TRUE, OnIdle(1) frees the temporary objects and returns FALSE, and the loop then
// waits for a message.
BOOL CWinThread::OnIdle(LONG count) {
    if (count <= 0) {
        // Let windows update their command items (bars, dialog controls).
        CWnd* main = GetMainWnd();
        if (main && main->m_hWnd && ::IsWindowVisible(main->m_hWnd)) {
            AfxCallWndProc(main, main->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
            main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
    } else if (count == 1) {
        // Wrappers made for unknown handles die here, so a pointer to one must not be kept from
        // one message to a later one.
        AfxDeleteTempMaps();
    }
    return count < 1;
}

// Tells whether a message should start idle work afresh. Paints do not, nor does a mouse move that
// repeats the last one: of two WM_MOUSEMOVE at (10, 20) the first gives TRUE, the second FALSE.
// Only mouse moves are remembered, so a key press between the two changes nothing.
BOOL CWinThread::IsIdleMessage(MSG* msg) {
    static thread_local POINT lastPoint{-1, -1};
    static thread_local UINT lastMessage = 0;
    if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
        const bool same = msg->message == lastMessage && msg->pt.x == lastPoint.x && msg->pt.y == lastPoint.y;
        lastPoint = msg->pt;
        lastMessage = msg->message;
        return !same;
    }
    return msg->message != WM_PAINT;
}

// Handles messages posted to the thread rather than to a window. WM_COMMAND and WM_NOTIFY entries
// are refused, and the result of the entry's function decides whether PumpMessage still dispatches
// the message.
BOOL CWinThread::DispatchThreadMessage(MSG* msg) {
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(msg->message, 0, 0);
    if (!e || e->nMessage == WM_COMMAND || e->nMessage == WM_NOTIFY)
        return FALSE;
    AFX_MSGCALL call{msg->message, msg->wParam, msg->lParam, 0, 0, nullptr, 0};
    return e->pfn(this, call);
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
    if (!msg->hwnd)
        return DispatchThreadMessage(msg);
    CWnd* main = GetMainWnd();
    HWND stop = AfxSafeHwnd(main);
    if (CWnd::WalkPreTranslateTree(stop, msg))
        return TRUE;
    // Messages of other top-level windows (popups, floating bars) are offered to the main window too.
    if (stop) {
        // Climbs to the outermost window above the message's own. If that is the main window, the
        // message goes on to normal dispatch without the extra offer.
        HWND top = msg->hwnd;
        for (HWND up = ::GetParent(top); up; up = ::GetParent(top))
            top = up;
        if (top != stop)
            return main->PreTranslateMessage(msg);
    }
    return FALSE;
}

// Waits for a message and returns FALSE on WM_QUIT. The message stays in m_msgCur, where Run reads
// it for the idle decision and ExitInstance takes the exit code from it.
BOOL CWinThread::PumpMessage() {
    if (!::GetMessage(&m_msgCur, nullptr, 0, 0))
        return FALSE;
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessage(&m_msgCur);
    }
    return TRUE;
}

int CWinThread::Run() {
    BOOL idle = TRUE;
    LONG idleCount = 0;
    MSG peek;
    for (;;) {
        // Idle steps run only while the queue is empty. PM_NOREMOVE leaves a waiting message for
        // PumpMessage to fetch.
        while (idle && !::PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++))
                idle = FALSE;
        }
        // A queue that never runs dry (timers always due while their handlers draw) would starve the
        // idle work that input asked for: the bars' and indicators' updates. They run between messages
        // once the queue has kept the loop busy that long.
        auto busySince = std::chrono::steady_clock::now();
        // The body runs at least once: with idle work done and the queue empty, PumpMessage is
        // where the thread sleeps.
        do {
            if (!PumpMessage())
                return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                idle = TRUE;
                idleCount = 0;
            }
            // At most one step per 100 ms of steady traffic. A message that counts for idle has
            // just reset idleCount to 0, so the step is then the command update; freeing
            // temporaries usually waits for an empty queue.
            if (idle && std::chrono::steady_clock::now() - busySince >= kIdleStarvation) {
                if (!OnIdle(idleCount++))
                    idle = FALSE;
                busySince = std::chrono::steady_clock::now();
            }
        } while (::PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE));
    }
}

// The wParam of WM_QUIT is the code given to PostQuitMessage.
int CWinThread::ExitInstance() {
    return static_cast<int>(m_msgCur.wParam);
}

namespace {
// Starts a new thread object suspended, sets its priority and lets it run unless asked not to.
CWinThread* StartThread(CWinThread* thread, int priority, UINT stackSize, DWORD flags,
                        LPSECURITY_ATTRIBUTES attributes) {
    // Creating the thread suspended lets the priority take effect before its first instruction.
    // Once resumed, a thread with m_bAutoDelete set may finish and free its object at any moment,
    // so a caller that keeps the pointer should ask for CREATE_SUSPENDED and clear the flag before
    // resuming.
    if (!thread->CreateThread(flags | CREATE_SUSPENDED, stackSize, attributes)) {
        // ThreadEntry never ran, so nobody else will free the object.
        delete thread;
        return nullptr;
    }
    thread->SetThreadPriority(priority);
    if (!(flags & CREATE_SUSPENDED))
        thread->ResumeThread();
    return thread;
}
} // namespace

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize, DWORD flags,
                           LPSECURITY_ATTRIBUTES attributes) {
    return proc ? StartThread(new CWinThread(proc, param), priority, stackSize, flags, attributes) : nullptr;
}

CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority, UINT stackSize, DWORD flags,
                           LPSECURITY_ATTRIBUTES attributes) {
    // This check is what makes the static_cast below valid.
    if (!threadClass || !threadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread)))
        return nullptr;
    CWinThread* thread = static_cast<CWinThread*>(threadClass->CreateObject());
    return thread ? StartThread(thread, priority, stackSize, flags, attributes) : nullptr;
}

// Ends the calling thread at once. ExitThread does not return to ThreadEntry, so the clean-up done
// there is repeated here; ExitInstance is not called.
void AfxEndThread(UINT exitCode, BOOL deleteObject) {
    CWinThread* thread = AfxState().thread;
    AfxDeleteTempMaps();
    if (thread && deleteObject)
        thread->Delete();
    ExitThread(exitCode);
}

CWinThread* AfxGetThread() {
    if (CWinThread* thread = AfxState().thread)
        return thread;
    // The main thread does not pass through ThreadEntry, so it is recognised by the thread id that
    // the CWinApp constructor stored.
    CWinApp* app = g_app;
    return app && app->m_nThreadID == GetCurrentThreadId() ? app : nullptr;
}

// CWinApp

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

CWinApp::CWinApp(LPCSTR appName) : m_appName(appName ? appName : "") {
    // Left null without a name, which lets AfxWinMain fill in the program's file name later.
    m_pszAppName = appName ? m_appName.GetString() : nullptr;
    m_bAutoDelete = FALSE;
    m_nThreadID = GetCurrentThreadId();
    g_app = this;
}

CWinApp::~CWinApp() {
    CWinApp* self = this;
    // Clears the pointer only if it still names this object; another application object registered
    // since then stays.
    g_app.compare_exchange_strong(self, nullptr);
}

int CWinApp::Run() {
    return CWinThread::Run();
}

int CWinApp::ExitInstance() {
    return static_cast<int>(m_msgCur.wParam);
}

int CWinApp::DoMessageBox(LPCSTR prompt, UINT type, UINT helpId) {
    CWnd* main = GetMainWnd();
    // A main window disabled by a modal dialog cannot sensibly own the box, so the active window,
    // normally that dialog, owns it.
    HWND owner = main && ::IsWindowEnabled(main->m_hWnd) ? main->m_hWnd : ::GetActiveWindow();
    return ::MessageBox(owner, prompt, m_pszAppName, type);
}

// A non-null m_pszRegistryKey is what switches the profile functions from the file to the
// registry. The application name is copied now, so it must already be set: without a constructor
// name it stays empty until AfxWinMain runs.
void CWinApp::SetRegistryKey(LPCSTR key) {
    m_registryKey = key ? key : "";
    m_pszRegistryKey = m_registryKey.GetString();
    // Settings now live under the key, named after the application.
    m_profileName = AfxGetAppName();
    m_pszProfileName = m_profileName.GetString();
}

void CWinApp::SetRegistryKey(UINT keyId) {
    CString key;
    key.LoadString(keyId);
    SetRegistryKey(key);
}

namespace {

// The application's settings: once SetRegistryKey named a key, values of the section key
// "Software\<registry key>\<profile name>\<section>" of HKEY_CURRENT_USER; before, the profile
// file <profile name> (an .ini file in the program folder).
CString SectionKey(const CWinApp& app, LPCSTR section) {
    CString key;
    // For example key "Vendor", profile "Editor" and section "Window" give
    // "Software\Vendor\Editor\Window".
    key.Format("Software\\%s\\%s\\%s", app.m_pszRegistryKey, app.m_pszProfileName ? app.m_pszProfileName : "",
               section ? section : "");
    return key;
}

CString ProfileFile(const CWinApp& app) {
    if (app.m_pszProfileName)
        return CString(app.m_pszProfileName);
    return CString(AfxGetAppName()) + ".ini";
}

// Reads a registry value of the section; FALSE when the key or value is missing or of another type.
BOOL ReadRegistry(const CWinApp& app, LPCSTR section, LPCSTR entry, DWORD wantedType, std::string* data) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, SectionKey(app, section), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return FALSE;
    DWORD type = 0;
    DWORD size = 0;
    // The first query fetches only type and size, so the buffer can be sized before the second one
    // reads the data.
    LONG rc = RegQueryValueEx(key, entry, nullptr, &type, nullptr, &size);
    if (rc == ERROR_SUCCESS && type == wantedType) {
        data->assign(size, '\0');
        rc = RegQueryValueEx(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(data->data()), &size);
        data->resize(size);
    }
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == wantedType;
}

BOOL WriteRegistry(const CWinApp& app, LPCSTR section, LPCSTR entry, DWORD type, const void* data,
                   DWORD size) {
    if (!entry) { // no entry: the whole section goes
        return RegDeleteKey(HKEY_CURRENT_USER, SectionKey(app, section)) == ERROR_SUCCESS;
    }
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, SectionKey(app, section), 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return FALSE;
    // Null data deletes the entry, which is how WriteProfileString with a null value arrives here.
    const LONG rc = data ? RegSetValueEx(key, entry, 0, type, static_cast<const BYTE*>(data), size)
                         : RegDeleteValue(key, entry);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

} // namespace

UINT CWinApp::GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) {
    if (!m_pszRegistryKey)
        return GetPrivateProfileInt(section, entry, defaultValue, ProfileFile(*this));
    std::string data;
    DWORD value = 0;
    // A DWORD value of the wrong length counts as missing and yields the default.
    if (!ReadRegistry(*this, section, entry, REG_DWORD, &data) || data.size() != sizeof(value))
        return static_cast<UINT>(defaultValue);
    std::memcpy(&value, data.data(), sizeof(value));
    return value;
}

CString CWinApp::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) {
    if (!m_pszRegistryKey) {
        // Values from the profile file are cut at 4095 characters plus the terminator.
        char buffer[4096];
        GetPrivateProfileString(section, entry, defaultValue ? defaultValue : "", buffer, sizeof(buffer),
                                ProfileFile(*this));
        return CString(buffer);
    }
    std::string data;
    // A value stored by WriteProfileInt is REG_DWORD, so reading it as a string gives the default
    // here, while the profile file would return its digits.
    if (!ReadRegistry(*this, section, entry, REG_SZ, &data))
        return CString(defaultValue);
    return CString(data.c_str()); // up to the stored terminator
}

BOOL CWinApp::WriteProfileInt(LPCSTR section, LPCSTR entry, int value) {
    if (!m_pszRegistryKey) {
        CString text;
        text.Format("%d", value);
        return WritePrivateProfileString(section, entry, text, ProfileFile(*this));
    }
    // Negative numbers survive the round trip: -1 is stored as 4294967295, and the UINT from
    // GetProfileInt converts back to -1.
    const DWORD data = static_cast<DWORD>(value);
    return WriteRegistry(*this, section, entry, REG_DWORD, &data, sizeof(data));
}

BOOL CWinApp::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value) {
    if (!m_pszRegistryKey)
        return WritePrivateProfileString(section, entry, value, ProfileFile(*this));
    // The size includes the terminator, so "abc" is stored as 4 bytes.
    return WriteRegistry(*this, section, entry, REG_SZ, value,
                         value ? static_cast<DWORD>(std::strlen(value) + 1) : 0);
}

HICON CWinApp::LoadIcon(LPCSTR name) const {
    return ::LoadIcon(AfxGetResourceHandle(), name);
}
HICON CWinApp::LoadIcon(UINT id) const {
    return ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
}
HCURSOR CWinApp::LoadCursor(LPCSTR name) const {
    return ::LoadCursor(AfxGetResourceHandle(), name);
}
HCURSOR CWinApp::LoadCursor(UINT id) const {
    return ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
}

CWinApp* AfxGetApp() {
    return g_app;
}

// On a worker thread this is that thread's window, not the application's.
CWnd* AfxGetMainWnd() {
    CWinThread* thread = AfxGetThread();
    return thread ? thread->GetMainWnd() : nullptr;
}

// The program's module unless the application names another, so that resources load from the
// program's own tables.
HINSTANCE AfxGetInstanceHandle() {
    CWinApp* app = g_app;
    return app && app->m_hInstance ? app->m_hInstance : GetModuleHandle(nullptr);
}

HINSTANCE AfxGetResourceHandle() {
    HINSTANCE resource = g_resource;
    return resource ? resource : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE resource) {
    g_resource = resource;
    // The window layer's own texts follow the program's language.
    gui::SetTextLanguage(gui::LanguageOfModule(resource));
}

LPCSTR AfxGetAppName() {
    CWinApp* app = g_app;
    return app && app->m_pszAppName ? app->m_pszAppName : "";
}

int AfxMessageBox(LPCSTR text, UINT type, UINT helpId) {
    CWinApp* app = g_app;
    return app ? app->DoMessageBox(text, type, helpId)
               : ::MessageBox(::GetActiveWindow(), text, nullptr, type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
    CString text;
    text.LoadString(promptId);
    // A help id of -1 means none was given, and the prompt's id serves for both.
    return AfxMessageBox(text, type, helpId == static_cast<UINT>(-1) ? promptId : helpId);
}

BOOL AfxWinInit() {
    ::InitCommonControls();
    return TRUE;
}

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = g_app;
    if (!app || !AfxWinInit())
        return -1;
    // Static because the application object keeps pointers into both strings after this function
    // has returned.
    static std::string commandLine;
    static std::string exeName;
    commandLine.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    app->m_lpCmdLine = commandLine.data();
    if (argc > 0 && argv[0]) {
        exeName = argv[0];
        // "/opt/tools/editor.bin" becomes "editor.bin" and then "editor". A name whose only dot
        // comes first, such as ".tool", is kept whole.
        const size_t slash = exeName.find_last_of("/\\");
        if (slash != std::string::npos)
            exeName.erase(0, slash + 1);
        const size_t dot = exeName.rfind('.');
        if (dot != std::string::npos && dot > 0)
            exeName.erase(dot);
        app->m_pszExeName = exeName.c_str();
        if (!app->m_pszAppName)
            app->m_pszAppName = app->m_pszExeName;
    }
    // A FALSE result skips the message loop, so ExitInstance is called here; otherwise Run calls
    // it.
    if (!app->InitInstance()) {
        if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
            app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}
