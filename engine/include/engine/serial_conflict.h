// Serial conflicts: the serial of a device that follows the IP server, claimed by a second live
// address (it registers the serial, or answers the station's login with it) while the host the
// camera is at still answers it. Any host may do either, and the station cannot tell which of two
// is the device: the camera stays where it is until its host falls silent or the administrator
// chooses its address, and the conflict is shown in the exception window and logged with both
// addresses when it begins and when it ends.
#pragma once

#include "platform/win32/win32.h"

#include <string>

class CSysCore;

// The exception notice (message 0x482) of a conflict that begins or ends; lParam is its note's
// number (SerialConflictNoteOf).
constexpr DWORD kNoticeSerialConflict = 24;
struct SerialConflictNote {
    LONG slot = -1;
    bool ended = false;
    // "address:port" where the camera is, and of the other address.
    std::string camera, serial, at, other;
};
// Keeps a note for the exception window; its number.
LONG KeepSerialConflictNote(const SerialConflictNote& note);
// The note of that number, while it is among the latest kept.
bool SerialConflictNoteOf(LONG number, SerialConflictNote* note);
// Whether a conflict runs for the slot.
bool SerialConflictRuns(LONG slot);
// Ends the slot's conflict, if one runs, for the reason given: logged and shown.
void EndSerialConflict(LONG slot, const std::string& why);
// A registration the IP server refused (the serial held by `holder`, or its table full when that is
// empty): for the station's devices it counts as an accepted one; otherwise it is logged.
int SysIpsoloRefusedRegistration(const char* address, const char* serial, LONG port, const char* holder);
// Starts the station's IP server (its library initialised) on the engine's ports with the engine's
// callbacks; false, logged, when it cannot listen.
bool StartStationIpServer(CSysCore& core);
