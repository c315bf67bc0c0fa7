// The program's own pictures: with --snapshot the login is answered by itself and the splash, the
// login dialog, the main frame with its menus and the locked station are written as PNG files.
#pragma once

class CMiraxWinApp;

void InstallSnapshotScript(CMiraxWinApp* app);
// Called by the start-up: the splash picture, then the main frame's pictures and the close.
void SnapshotSplash();
void StartMainFrameSnapshots();
