// The picture viewer's application object: single instance, the folder argument, the skin
// bitmaps, confirmations through the skinned message box.
#pragma once

#include "pixolet/pixolet.h"

#include <atomic>
#include <string>

class CPixoletApp : public CWinApp {
public:
    CPixoletApp();
    BOOL InitInstance() override;
    int ExitInstance() override;
    int DoMessageBox(LPCSTR prompt, UINT type, UINT helpId) override;
    // The skin bitmaps into the toolkit's set (the caption pieces and buttons) and the list's
    // scroll-bar skin.
    void LoadSkinBitmaps();

    std::string m_arguments;   // the command line without the program's path and our options
    std::string m_language;    // "enu": the English language library
    std::string m_snapshotDir; // pictures of every window, then the end
    HBITMAP m_skins[6][4] = {};
    CPixolet* m_pViewer = nullptr;

private:
    void StartForwardWatcher();
    void StopForwardWatcher();

    HANDLE m_instance = nullptr;
    HANDLE m_watcher = nullptr;
    HANDLE m_watcherStop = nullptr;
    static DWORD WINAPI ForwardWatcher(LPVOID self);
};

extern CPixoletApp thePixoletApp;

// The named mutexes of the single-instance rule: the first instance holds kInstanceMutex; a second
// one takes kForwardMutex and ends holding it, and the first, finding it abandoned, comes forward.
inline constexpr char kInstanceMutex[] = "Pixolet";
inline constexpr char kForwardMutex[] = "Pixolet.Forward";
// Takes the forward mutex and keeps it (the process then ends): true when it was taken.
bool RingRunningViewer();

// The --snapshot pictures: drives the main window through its views once the folder has loaded.
void StartSnapshotScript(CPixolet* viewer, const std::string& folder);
