// The exports: module state, channel table, serial port and the sending step.
#include "module_state.h"
#include "protocol_table.h"

#include "sdk/pcomm/pcomm.h"

#include <atomic>
#include <chrono>

namespace panturo {
namespace {

// Holds the single Module object behind the exported calls and carries a command from the caller
// to the serial port. Loading parameters fills the channel table and the line settings of each
// protocol. PTZCommand then checks the state and hands the channel's protocol and address to
// BuildCommand, while SendFrame applies that protocol's line settings as it writes. The port
// number, the held flag and the line settings are shared under the port lock. OpenComPort and
// PTZCommand answer -1 until ModuleInitiate has run.
struct LineSettings {
    LONG baud, parity, dataBits, stopBits, flow;
};

struct Module {
    bool started = false;
    bool portHeld = false;
    int port = 0;
    Channel channels[kChannels];
    LineSettings lines[kTableSlots];
    CRITICAL_SECTION portLock; // one frame at a time on the port; guards the line settings too

    Module() {
        InitializeCriticalSection(&portLock);
        for (Channel& c : channels)
            InitializeCriticalSection(&c.lock);
        for (int p = 0; p < kTableSlots; ++p) {
            const ProtocolRecord& r = Record(p);
            lines[p] = {r.baudCode, r.parityCode, r.dataBitsCode, r.stopBitsCode, r.flowCode};
        }
    }
};

Module& M() {
    static Module module;
    return module;
}

struct PortLock {
    PortLock() { EnterCriticalSection(&M().portLock); }
    ~PortLock() { LeaveCriticalSection(&M().portLock); }
};

// Null selects the system's own time calls. Only the pointer is kept, so the clock object has to
// outlive its use; each caller loads it once, so function and context come from the same object.
std::atomic<const PanturoClock*> g_clock{nullptr};

bool ValidChannel(LONG channel) {
    return channel >= 0 && channel < kChannels;
}

LONG BaudCodeOf(int index) {
    static const LONG codes[15] = {0, 1, 2, 4, 5, 6, 7, 9, 10, 12, 13, 14, 15, 76800, 16};
    return index >= 0 && index < 15 ? codes[index] : 12;
}

// Gives the first index whose code matches; a code that is not in the list answers 9, the index of
// code 12, which is also BaudCodeOf's fallback.
LONG BaudIndexOf(LONG code) {
    static const LONG codes[15] = {0, 1, 2, 4, 5, 6, 7, 9, 10, 12, 13, 14, 15, -1, 16};
    for (int i = 0; i < 15; ++i)
        if (codes[i] == code)
            return i;
    return 9;
}

// The open step of LoadPTZParam: keeps a port already held with the same number.
int OpenStep(int port, bool keepSame) {
    Module& m = M();
    if (port <= 0)
        return -1;
    if (m.portHeld && m.port == port && keepSame)
        return 1;
    // One port is held at a time, so a different one is closed before the new one opens; if that
    // open fails, no port is held afterwards.
    if (m.portHeld && m.port != port) {
        pcomm_close(m.port);
        m.portHeld = false;
    }
    if (pcomm_open(port) == 0) {
        m.port = port;
        m.portHeld = true;
        return 1;
    }
    m.portHeld = false;
    return -1;
}

void CopyChannel(const PTZChanParam& p) {
    Channel& c = M().channels[p.channel];
    c.param.enabled = p.enabled;
    c.param.channel = p.channel;
    c.param.address = p.address;
    c.param.protocol = p.protocol;
    // A disabled entry leaves the line settings alone. They belong to the protocol, not the
    // channel, so two enabled channels with the same protocol share them and the later one wins.
    if (p.enabled)
        SetDecoderParam(p.protocol, p.baudIndex, p.parityIndex, p.dataBitsIndex, p.stopBitsIndex,
                        p.flowIndex);
}

} // namespace

Channel& ChannelAt(int channel) {
    return M().channels[channel];
}

DWORD Tick() {
    if (const PanturoClock* c = g_clock.load())
        return c->tick(c->context);
    using namespace std::chrono;
    return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Pause(DWORD milliseconds) {
    if (const PanturoClock* c = g_clock.load())
        return c->sleep(c->context, milliseconds);
    Sleep(milliseconds);
}

DWORD WaitEvent(HANDLE event, DWORD milliseconds) {
    if (const PanturoClock* c = g_clock.load())
        return c->wait(c->context, event, milliseconds);
    return WaitForSingleObject(event, milliseconds);
}

int SendFrame(int protocol, const BYTE* bytes, int count) {
    Module& m = M();
    PortLock lock;
    if (!m.portHeld)
        return 0;
    const LineSettings& line = m.lines[protocol];
    // The three codes occupy separate bits, so OR joins them: parity 8, data bits 3 and stop bits
    // 4 give 15.
    pcomm_ioctl(m.port, line.baud, line.parity | line.dataBits | line.stopBits);
    int written = pcomm_write(m.port, reinterpret_cast<const char*>(bytes), count);
    Pause(kFramePauseMs);
    return written == count ? count : 0;
}

// ModuleInitiate and ModuleRelease call this with the channel lock held, so the repeat thread must
// never wait for that lock, or the wait below would not end.
void StopRepeat(Channel& c) {
    if (!c.thread)
        return;
    // The thread checks its event between steps and every write on the port is bounded in time,
    // so it ends soon; it is never cut off, which could leave the port lock held.
    SetEvent(c.event);
    WaitForSingleObject(c.thread, INFINITE);
    CloseHandle(c.thread);
    c.thread = nullptr;
    // The event is manual-reset, so it is cleared only after the thread has gone: cleared earlier,
    // the thread could miss it, and left set, it would end the next thread at once.
    ResetEvent(c.event);
}

} // namespace panturo

using namespace panturo;

extern "C" {

void Panturo_SetClock(const PanturoClock* clock) {
    g_clock.store(clock);
}

int ModuleInitiate(void) {
    Module& m = M();
    for (Channel& c : m.channels) {
        ChannelLock lock(c);
        StopRepeat(c);
        if (!c.event)
            c.event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        ResetEvent(c.event);
    }
    m.started = true;
    return 0;
}

int ModuleRelease(void) {
    Module& m = M();
    // The channel events stay for the life of the library; ModuleInitiate clears them again.
    for (Channel& c : m.channels) {
        ChannelLock lock(c);
        StopRepeat(c);
    }
    // Taken only after the threads have ended: a thread inside SendFrame needs this lock to
    // finish, so holding it during StopRepeat could deadlock.
    PortLock lock;
    if (m.started && m.portHeld) {
        if (pcomm_close(m.port) != 0)
            return -1;
    }
    m.started = false;
    m.portHeld = false;
    return 0;
}

int OpenComPort(int port) {
    Module& m = M();
    if (!m.started)
        return -1;
    PortLock lock;
    pcomm_close(port);
    if (m.portHeld && m.port == port)
        m.portHeld = false;
    return OpenStep(port, false);
}

int CloseComPort(void) {
    Module& m = M();
    PortLock lock;
    if (m.started && m.portHeld) {
        if (pcomm_close(m.port) != 0)
            return -1;
    }
    m.portHeld = false;
    return 0;
}

int LoadPTZParam(const PTZChanParam* params, int count, int port) {
    Module& m = M();
    if (!params && count > 0)
        return -1;
    // All channels are disabled before the port is opened, so after a failed open PTZCommand
    // refuses each of them until parameters are loaded again.
    for (Channel& c : m.channels)
        c.param.enabled = 0;
    PortLock lock;
    if (count <= 0) {
        if (m.portHeld) {
            pcomm_close(m.port);
            m.portHeld = false;
            return -1;
        }
        return 0;
    }
    if (OpenStep(port, true) < 0)
        return -1;
    for (int i = 0; i < count; ++i)
        if (ValidChannel(params[i].channel))
            CopyChannel(params[i]);
    return 0;
}

int LoadSinglePTZParam(const PTZChanParam* param) {
    if (!param || !ValidChannel(param->channel))
        return -1;
    CopyChannel(*param);
    return 1;
}

int GetPTZType(PTZTypeEntry* types) {
    if (!types)
        return 0;
    for (int i = 0; i < kProtocols; ++i)
        types[i] = PTZTypeEntry{i, Info(i).listName};
    return kProtocols;
}

int GetPTZCount(void) {
    return kProtocols;
}

int GetDecoderParam(int protocol, DecoderParam* out) {
    if (protocol < 0 || protocol >= kTableSlots || !out)
        return 0;
    LineSettings line;
    {
        PortLock lock;
        line = M().lines[protocol];
    }
    out->baudIndex = BaudIndexOf(line.baud);
    out->parityIndex = line.parity == 8 ? 1 : line.parity == 24 ? 2 : 0;
    out->dataBitsIndex = line.dataBits >= 0 && line.dataBits <= 2 ? line.dataBits : 3;
    out->stopBitsIndex = line.stopBits == 4 ? 1 : 0;
    out->flowIndex = line.flow == 12 ? 1 : line.flow == 3 ? 2 : 0;
    return 0;
}

int SetDecoderParam(int protocol, int baudIndex, int parityIndex, int dataBitsIndex, int stopBitsIndex,
                    int flowIndex) {
    if (protocol < 0 || protocol >= kTableSlots)
        return 0;
    LineSettings line;
    line.baud = BaudCodeOf(baudIndex);
    line.parity = parityIndex == 1 ? 8 : parityIndex == 2 ? 24 : 0;
    line.dataBits = dataBitsIndex >= 0 && dataBitsIndex <= 2 ? dataBitsIndex : 3;
    line.stopBits = stopBitsIndex == 1 ? 4 : 0;
    line.flow = flowIndex == 1 ? 12 : flowIndex == 2 ? 3 : 0;
    // The lock is re-entered when LoadPTZParam gets here through CopyChannel, which a critical
    // section allows for the same thread.
    PortLock lock;
    M().lines[protocol] = line;
    return 0;
}

int PTZCommand(int channel, int command, int param1, int param2, int stop, int route, int point, int value,
               int, int, int, int) {
    Module& m = M();
    if (!m.started || !ValidChannel(channel))
        return -1;
    {
        // This is only an early refusal; the port can close once the lock is released, so
        // SendFrame tests portHeld again.
        PortLock lock;
        if (!m.portHeld)
            return -1;
    }
    const Channel& c = m.channels[channel];
    if (!c.param.enabled)
        return -1;
    BYTE byte = BYTE(command & 0xFF);
    // A stop travels as the complement of the command: 21 (0x15) becomes 0xEA, which is 234 and
    // well above the table's highest code, 43.
    if (stop)
        byte = BYTE(~byte);
    return BuildCommand(channel, c.param.protocol, DWORD(c.param.address), byte, param1, param2, route, point,
                        value);
}

} // extern "C"
