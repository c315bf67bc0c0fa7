// Restart and power-off of the computer: asked of the login manager over the system bus (its
// Reboot and PowerOff methods), never through a shell. The environment must allow it
// (TAVO_ALLOW_REBOOT=1), so that no test or demo turns the machine off by accident.
#include "platform/win32/error.h"
#include "platform/win32/system.h"

#include <dbus/dbus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

BOOL ExitWindowsEx(UINT flags, DWORD reason) {
    const bool reboot = (flags & EWX_REBOOT) != 0;
    const bool powerOff = (flags & (EWX_SHUTDOWN | EWX_POWEROFF)) != 0;
    const char* what = reboot ? "restart" : powerOff ? "shutdown" : "log-off";
    const char* allow = std::getenv("TAVO_ALLOW_REBOOT");
    if (allow == nullptr || std::strcmp(allow, "1") != 0 || (!reboot && !powerOff)) {
        std::fprintf(stderr,
                     "ExitWindowsEx(flags 0x%x, reason 0x%x): %s refused (TAVO_ALLOW_REBOOT is not 1)\n",
                     flags, reason, what);
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "ExitWindowsEx: %s refused: the system bus is not reachable (%s)\n", what,
                     error.message ? error.message : "");
        dbus_error_free(&error);
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    DBusMessage* call =
        dbus_message_new_method_call("org.freedesktop.login1", "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", reboot ? "Reboot" : "PowerOff");
    dbus_bool_t interactive = FALSE; // no password prompt: the station runs unattended
    DBusMessage* reply = nullptr;
    if (call != nullptr && dbus_message_append_args(call, DBUS_TYPE_BOOLEAN, &interactive, DBUS_TYPE_INVALID))
        reply = dbus_connection_send_with_reply_and_block(bus, call, 25000, &error);
    if (call != nullptr)
        dbus_message_unref(call);
    BOOL ok = reply != nullptr;
    if (reply != nullptr) {
        std::fprintf(stderr, "ExitWindowsEx(flags 0x%x, reason 0x%x): the login manager accepted the %s\n",
                     flags, reason, what);
        dbus_message_unref(reply);
    } else {
        // The login manager's refusal (no right, another session inhibits it, no such service).
        std::fprintf(stderr, "ExitWindowsEx: %s refused by the login manager: %s%s%s\n", what,
                     error.name ? error.name : "no answer", error.message ? ": " : "",
                     error.message ? error.message : "");
        SetLastError(error.name && std::strstr(error.name, "AccessDenied") ? ERROR_ACCESS_DENIED
                                                                           : ERROR_PRIVILEGE_NOT_HELD);
    }
    dbus_error_free(&error);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return ok;
}
