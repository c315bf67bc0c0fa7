// The call-recording stand-in of the player (library ReelctlFake, linked instead of Reelctl). It
// keeps the ports' states and results as the player does, records every call, and makes pictures,
// file ends and failures happen when a test says so.
#pragma once

#include "sdk/reelctl/reelctl.h"

#include <string>
#include <vector>

namespace reelctl_fake {

struct Call {
    std::string function; // "Reelix_Play"
    LONG port = -1;       // -1 for calls without a port
    std::vector<long long> args;
    BOOL result = FALSE;
};

std::vector<Call> Calls();
// The calls of one function, in order.
std::vector<Call> CallsOf(const std::string& function);
void ClearCalls();
// Frees every port and forgets every call and failure.
void Reset();

// The next call of `function` fails with `error` (for all ports).
void FailNext(const std::string& function, DWORD error);

// A decoded picture on a playing port: size, packed time, the encoding-change message and callback
// when the size changed, the draw callback with the window's DC, the decode and display callbacks
// with a grey YV12 frame.
bool ShowPicture(LONG port, LONG width, LONG height, DWORD special);
// The player of a stream port took `bytes` of its source buffer (at most what it holds).
bool Drain(LONG port, DWORD bytes);
// The file of a playing port has played to its end: the end callback.
bool EndFile(LONG port);

LONG SoundPort(); // -1 when no port plays sound
WORD Volume(LONG port);
int Speed(LONG port); // -4 .. 4
bool Paused(LONG port);
HWND Window(LONG port);

} // namespace reelctl_fake
