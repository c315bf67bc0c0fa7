// Threads with message loops (CWinThread), the application object (CWinApp) and the global helpers.
#pragma once

#include "platform/gui/gdi.h"
#include "platform/mfc/wnd.h"
#include "platform/win32/win32.h"

class CWinApp;

typedef UINT (*AFX_THREADPROC)(LPVOID);

class CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    CWinThread(AFX_THREADPROC proc, LPVOID param);
    ~CWinThread() override;

    // Starts the thread; with CREATE_SUSPENDED it waits for ResumeThread.
    BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES attributes = nullptr);
    DWORD ResumeThread() { return ::ResumeThread(m_hThread); }
    DWORD SuspendThread() { return ::SuspendThread(m_hThread); }
    BOOL SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }
    int GetThreadPriority() { return ::GetThreadPriority(m_hThread); }
    operator HANDLE() const { return m_hThread; }
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        return ::PostThreadMessage(m_nThreadID, message, wParam, lParam);
    }

    // User-interface threads: InitInstance, then the message loop (Run), then ExitInstance.
    virtual BOOL InitInstance() { return FALSE; }
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL PumpMessage();
    virtual BOOL OnIdle(LONG count);
    virtual BOOL IsIdleMessage(MSG* msg);
    virtual int ExitInstance();
    virtual void Delete(); // deletes the object when m_bAutoDelete is set
    virtual CWnd* GetMainWnd();
    // Thread messages go through the thread's own message map (ON_THREAD_MESSAGE).
    BOOL DispatchThreadMessage(MSG* msg);

    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;
    CWnd* m_pMainWnd = nullptr;
    CWnd* m_pActiveWnd = nullptr;
    MSG m_msgCur{};

    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;

private:
    static DWORD WINAPI ThreadEntry(LPVOID self);
    void Construct();
};

// Worker thread: proc(param) on a new thread. UI thread: an object of the class (which must be
// DYNCREATE and derive from CWinThread) runs InitInstance and its message loop.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD flags = 0, LPSECURITY_ATTRIBUTES attributes = nullptr);
CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD flags = 0, LPSECURITY_ATTRIBUTES attributes = nullptr);
// Ends the calling thread started by AfxBeginThread with the exit code.
[[noreturn]] void AfxEndThread(UINT exitCode, BOOL deleteObject = TRUE);
CWinThread* AfxGetThread();

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    // The one application object of the program (a global "theApp" in the program's code).
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    BOOL InitInstance() override { return TRUE; }
    int ExitInstance() override;
    int Run() override;
    // Shows a message box for AfxMessageBox; programs replace it with their own box.
    virtual int DoMessageBox(LPCSTR prompt, UINT type, UINT helpId);

    // Settings under HKEY_CURRENT_USER\Software\<key>\<application name>\<section> after
    // SetRegistryKey, in the profile file m_pszProfileName (default "<application name>.ini") before.
    void SetRegistryKey(LPCSTR key);
    void SetRegistryKey(UINT keyId);
    UINT GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue);
    CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr);
    BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value);
    BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);

    HICON LoadIcon(LPCSTR name) const;
    HICON LoadIcon(UINT id) const;
    HICON LoadStandardIcon(LPCSTR name) const { return ::LoadIcon(nullptr, name); }
    HCURSOR LoadCursor(LPCSTR name) const;
    HCURSOR LoadCursor(UINT id) const;
    HCURSOR LoadStandardCursor(LPCSTR name) const { return ::LoadCursor(nullptr, name); }

    HINSTANCE m_hInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszRegistryKey = nullptr;
    LPCSTR m_pszProfileName = nullptr;
    LPCSTR m_pszExeName = nullptr;

private:
    CString m_appName;
    CString m_registryKey;
    CString m_profileName;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE resource);
LPCSTR AfxGetAppName();

// Message box through the application's DoMessageBox (the desktop's MessageBox without one).
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = (UINT)-1);

// The program's start: InitInstance of the application, its message loop while InitInstance
// succeeded, then ExitInstance. Returns the exit code.
int AfxWinMain(int argc, char** argv);
// The start-up of the windowing side: registers the standard and common control classes.
BOOL AfxWinInit();
