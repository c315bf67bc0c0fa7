// The hooks through which the program's windows built in their own libraries (playback page, backup,
// intelligent search, PTZ panel, second monitor, editors) reach the application: filled once before the
// working frames are created, and refreshed whenever the user's rights or the device list change.
#pragma once

#include "platform/win32/win32.h"

class CMiraxWinApp;
class CWnd;
class CDlgPopupView;

// Sets every hook of those libraries from the application's settings and its current user.
void InstallWindowHooks(CMiraxWinApp& app);
// The POS windows' hooks: the playback page's POS search panel and its play, the rule file dialogs.
void InstallPosHooks();
// After the rights were applied: the playback rights per slot, the backup button and the PTZ panel.
void ApplyWindowRights(CMiraxWinApp& app);
// The device list changed (a camera added or removed).
void WindowDevicesChanged(CMiraxWinApp& app);
// The logged-in user's playback right on a device slot (the rights the shell applied).
BOOL ShellPlaybackRight(int slot);
// The alarm pop-up of the main frame, created hidden at start-up; null before and after.
CDlgPopupView* ShellPopupView();
void CreateShellPopupView(CWnd* owner);
void DestroyShellPopupView();
// The system information panel below the live page's status strip, created hidden at start-up and
// handed to the strip's button; its worker is stopped and the panel destroyed at the end.
void CreateShellSubInfo(CMiraxWinApp& app);
void DestroyShellSubInfo(CMiraxWinApp& app);
// Closes the windows of those libraries that live outside the frames (at the end of the program).
void CloseLibraryWindows();
