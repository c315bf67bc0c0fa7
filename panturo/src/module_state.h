// State shared by the exports, the command builder and the repeat threads.
#pragma once

#include "panturo/panturo.h"

namespace panturo {

constexpr int kChannels = PTZ_CHANNELS;
constexpr DWORD kFramePauseMs = 30;
constexpr DWORD kRepeatWindowMs = 60;

struct Channel {
    // Serialises the commands of one channel: two callers must not both stop and start its
    // repeat thread, which could leave a thread that no command ends.
    CRITICAL_SECTION lock;
    PTZChanParam param{};
    HANDLE event = nullptr;  // tells the repeat thread to end
    HANDLE thread = nullptr; // the repeat thread, or none
    bool hasLast = false;
    LONG lastProtocol = 0;
    DWORD lastAddress = 0;
    BYTE lastCommand = 0;
    DWORD lastTime = 0;
    BYTE ramp = 0;
};

Channel& ChannelAt(int channel);

struct ChannelLock {
    explicit ChannelLock(Channel& c) : channel(c) { EnterCriticalSection(&channel.lock); }
    ~ChannelLock() { LeaveCriticalSection(&channel.lock); }
    Channel& channel;
};

// The sending step: sets the held port's line to the protocol's settings, writes the bytes and
// pauses 30 ms, as one step on the port. Answers the count when all bytes were written, else 0.
int SendFrame(int protocol, const BYTE* bytes, int count);

DWORD Tick();
void Pause(DWORD milliseconds);
DWORD WaitEvent(HANDLE event, DWORD milliseconds);

// Builds and sends one command (0 sent or nothing to send, -1 refused or written short).
int BuildCommand(int channel, int protocol, DWORD address, BYTE command, LONG param1, LONG param2, LONG route,
                 LONG point, LONG value);

// Ends the channel's repeat thread, if one runs, and waits until it has ended.
void StopRepeat(Channel& channel);

} // namespace panturo
