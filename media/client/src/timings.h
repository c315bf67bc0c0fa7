// The waits of the stream client.
#pragma once

#include "platform/win32/types.h"

namespace client {

// Waits of the client, in milliseconds; tests shorten them.
struct ClientTimings {
    DWORD connectWait = 4000;
    DWORD sendWait = 3000;
    DWORD replyWait = 8000;
    DWORD keepAliveInterval = 4000;
    DWORD keepAliveSleep = 200;
    DWORD receivePoll = 100;
    DWORD threadStopWait = 10000;
    DWORD snapshotPoll = 200;
    int snapshotPolls = 100;
};
ClientTimings& Timings();

} // namespace client
