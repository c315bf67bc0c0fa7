// Helpers the handler files of the server share: whole sends, hard closes, readiness waits and the
// conversions of request times and reply times.
#pragma once

#include "server/protocol/net_protocol.h"
#include "platform/win32/win32.h"
#include "platform/win32/winsock.h"

#include <cstddef>

namespace netsrv {

// Closes with linger off: the peer sees a reset, no time-wait is left behind.
void CloseHard(SOCKET s);

// Sends the whole buffer; a peer that has not taken it within `limit` ms fails it (without a limit,
// a peer that takes nothing fails at the socket's send time-out).
bool SendAll(SOCKET s, const void* data, std::size_t length, DWORD limit = INFINITE);
template <class C> bool SendAll(SOCKET s, const C& bytes) {
    return SendAll(s, bytes.data(), bytes.size());
}

// 1 readable, 0 time-out, -1 error.
int WaitReadable(SOCKET s, int milliseconds);

// The six words from `word` (year, month, day, hour, minute, second) as a calendar time; false
// when they do not make one.
bool RequestTime(const netproto::NetRequest& request, int word, SYSTEMTIME* time);
// A request time (six words from `word`: year, month, day, hour, minute, second, local time of the
// PC) as UTC seconds; false when the fields do not make a date.
bool RequestTimeToUtc(const netproto::NetRequest& request, int word, LONGLONG* utc);
// UTC seconds as local seconds: the wall-clock time of the PC taken as UTC.
LONGLONG LocalSeconds(LONGLONG utc);

// A configuration answer: {size, checksum, status, 0} + block; the block's bytes as given.
int SendBlockAnswer(SOCKET s, DWORD status, const BYTE* block, std::size_t size);

} // namespace netsrv
