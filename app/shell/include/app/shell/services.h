// The services the operator program runs beside its windows: alarm mail, SMS, DDNS, the alarm
// centre with its alarm-channel clients, e-map marks, the web server, and the host that applies
// what the remote configuration server changes.
#pragma once

#include "engine/mainwnd_queue.h"
#include "platform/gui/user.h"

#include <functional>

class CNetServer;
class CRemoteCfgServer;
class CUserManager;
class IAlarmServices;
class IRemoteCfgHost;

// The message the remote configuration host posts to the main frame: wParam the index, lParam the
// page's refresh message.
enum { WM_SHELL_REMOTE_CFG = 0x7F10 };

// Installs the services into the engine; before SysInit. `emap` takes the e-map marks.
void InstallShellServices(CUserManager& users, IAlarmServices* emap);
// Stops what the engine does not stop itself (the mail sender); after SysUninit.
void StopShellServices();
// The host of the remote configuration server; the main frame receives its page messages.
IRemoteCfgHost& ShellRemoteCfgHost(HWND mainFrame);
// On the UI thread: starts the remote access server on the client port and the configuration server
// on its port, each whatever the other does. One that cannot listen is logged and tried again every
// `retryMs` on this thread's timers until it listens; the remote access server's failure is also
// handed to `notListening` (once). The servers outlive the retries (StopRemoteServerRetries).
void StartRemoteServers(CNetServer& access, int clientPort, CRemoteCfgServer& config, int configPort,
                        std::function<void(ListeningServer, int)> notListening, UINT retryMs = 5000);
// Ends the retries still waiting; before the servers stop.
void StopRemoteServerRetries();
// On the UI thread: hands a page message of the remote configuration to the open pages.
void ShellApplyRemoteChange(WPARAM index, LPARAM message);
// Asks the system to restart the computer (the timed reboot); a refusal is logged and shown to the
// operator. FALSE when it was refused.
BOOL ShellShutdownComputer();
