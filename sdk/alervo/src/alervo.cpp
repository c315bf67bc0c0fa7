// The alarm box line: one open port, one reader thread that splits the received bytes into lines
// and reports inputs in alarm, and writes of relay commands under a lock.
#include "sdk/alervo/alervo.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <memory>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Serves one process-wide load of boxes. Alarmer_LoadParam checks the records, sets up the port,
// copies the records into a Line and starts its reader. Received bytes then pass through Read and
// HandleLine to the callback, while Alarmer_SetRelayStatus finds its box in the same records and
// writes to the same port. The records stay unchanged once the reader runs, so both sides read
// them without a lock. Loading and releasing go through Unload, which joins the reader, so the
// input callback must call neither.
constexpr DWORD kBauds[] = {50,   75,   110,   150,   300,   600,   1200,  2400,
                            4800, 9600, 19200, 38400, 57600, 76800, 115200};

// The box types: name, inputs, outputs; all of them talk 9600 baud, 8 data bits, 1 stop bit, no
// parity, no flow control by default.
struct BoxType {
    const char* name;
    LONG inputs;
    LONG outputs;
};
// An entry's position is the type number that Alarmer_GetAlarmerType reports and
// Alarmer_GetAlarmerParam takes, so inserting or reordering entries renumbers the types.
constexpr BoxType kTypes[] = {{"IO-4/4", 4, 4}, {"IO-16/8", 16, 8}, {"IO-32/16", 32, 16}};
constexpr int kTypeCount = int(sizeof kTypes / sizeof kTypes[0]);

// The state of one load, held by shared_ptr so that a relay call which copied the pointer can
// still finish on it after Unload has taken it out of g_line.
struct Line {
    HANDLE port = INVALID_HANDLE_VALUE;
    std::vector<AlarmBoxInfo> boxes;
    std::atomic<bool> stop{false};
    std::thread reader;
    std::mutex writeLock;
};

std::mutex g_loadLock; // serialises loading and unloading
std::mutex g_lock;     // the loaded line pointer
std::atomic<ALARMER_INPUT_CALLBACK> g_callback{nullptr};
std::shared_ptr<Line> g_line;

// The limit of 32 is the size of relayMode and sensorMode, which lets HandleLine and
// Alarmer_SetRelayStatus index them after checking only the box's own counts.
bool ValidBox(const AlarmBoxInfo& box) {
    return box.address >= 0 && box.address <= 255 && box.inputCount >= 0 && box.inputCount <= 32 &&
           box.outputCount >= 0 && box.outputCount <= 32;
}

// Turns list indexes into port settings: baudIndex 9 gives 9600, dataBitsIndex 3 gives 5 + 3 = 8
// bits. The ranges are checked first, so a refused record leaves dcb as it was.
bool LineSettings(const AlarmBoxInfo& box, DCB& dcb) {
    if (box.baudIndex < 0 || box.baudIndex >= LONG(sizeof kBauds / sizeof kBauds[0]) ||
        box.dataBitsIndex < 0 || box.dataBitsIndex > 3 || box.stopBitsIndex < 0 || box.stopBitsIndex > 1 ||
        box.parityIndex < 0 || box.parityIndex > 2 || box.flowIndex < 0 || box.flowIndex > 2)
        return false;
    dcb.BaudRate = kBauds[box.baudIndex];
    dcb.ByteSize = BYTE(5 + box.dataBitsIndex);
    dcb.StopBits = box.stopBitsIndex == 0 ? ONESTOPBIT : TWOSTOPBITS;
    dcb.Parity = box.parityIndex == 0 ? NOPARITY : box.parityIndex == 1 ? ODDPARITY : EVENPARITY;
    dcb.fParity = box.parityIndex != 0;
    dcb.fOutX = dcb.fInX = box.flowIndex == 1;
    dcb.fOutxCtsFlow = box.flowIndex == 2;
    dcb.fRtsControl = box.flowIndex == 2 ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    return true;
}

// "IN <address> <input> <level>": reports the input when it is in its alarm state.
void HandleLine(const Line& line, const std::string& text) {
    int address = -1, input = -1, level = -1;
    char end = 0;
    // The trailing %c catches text after the level: "IN 1 1 1 extra" gives 4 conversions, "IN 1 1"
    // gives 2, and both are dropped.
    if (std::sscanf(text.c_str(), "IN %d %d %d%c", &address, &input, &level, &end) != 3 ||
        (level != 0 && level != 1))
        return;
    for (const AlarmBoxInfo& box : line.boxes) {
        if (box.address != address || input < 0 || input >= box.inputCount)
            continue;
        // With sensorMode 1, level 0 gives false != true, an alarm, and level 1 gives true !=
        // true, none.
        const bool alarm = (level == 1) != (box.sensorMode[input] != 0);
        ALARMER_INPUT_CALLBACK callback = g_callback.load();
        if (alarm && callback != nullptr)
            callback(input, DWORD(box.boxId));
    }
}

void Read(Line* line) {
    std::string pending;
    while (!line->stop) {
        char buffer[256];
        DWORD got = 0;
        if (!ReadFile(line->port, buffer, sizeof buffer, &got, nullptr))
            break;
        // A line may arrive in pieces: after "IN 1 0 1\r\nIN 2" the first line is handled and "IN
        // 2" waits in pending for its rest. A timed-out read adds 0 bytes.
        pending.append(buffer, got);
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string text = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            HandleLine(*line, text);
        }
        if (pending.size() > 1024) // no line end in sight: noise
            pending.clear();
    }
}

// Takes the line out of use and stops its reader. Called under the load lock only, so that an input
// callback may switch relays while the line is unloaded.
void Unload() {
    std::shared_ptr<Line> line;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        line.swap(g_line);
    }
    if (!line)
        return;
    // The reader uses the port, so it must end before the port is closed. writeLock is taken only
    // after the join, because a callback still sending a relay command needs that lock to finish.
    line->stop = true;
    line->reader.join();
    std::lock_guard<std::mutex> write(line->writeLock);
    CloseHandle(line->port);
    line->port = INVALID_HANDLE_VALUE;
}

} // namespace

int Alarmer_ModuleInitiate(ALARMER_INPUT_CALLBACK callback) {
    g_callback = callback;
    return 0;
}

int Alarmer_ModuleRelease() {
    std::lock_guard<std::mutex> guard(g_loadLock);
    Unload();
    g_callback = nullptr;
    return 0;
}

int Alarmer_LoadParam(const AlarmBoxInfo* boxes, int count, int comPort) {
    std::lock_guard<std::mutex> guard(g_loadLock);
    // The old line goes before the new records are checked, so a failed load leaves nothing
    // loaded, and the same port can be opened again.
    Unload();
    if (count == 0)
        return 0;
    if (boxes == nullptr || count < 0 || comPort < 1)
        return -1;
    for (int i = 0; i < count; ++i)
        if (!ValidBox(boxes[i]))
            return -1;
    const std::string name = "COM" + std::to_string(comPort);
    HANDLE port =
        CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return -1;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    GetCommState(port, &dcb);
    // A read returns within 100 ms so that the reader sees a stop request.
    COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, 100, 0, 1000};
    if (!LineSettings(boxes[0], dcb) || !SetCommState(port, &dcb) || !SetCommTimeouts(port, &timeouts)) {
        CloseHandle(port);
        return -1;
    }
    auto line = std::make_shared<Line>();
    line->port = port;
    line->boxes.assign(boxes, boxes + count);
    line->reader = std::thread(Read, line.get());
    std::lock_guard<std::mutex> set(g_lock);
    g_line = std::move(line);
    return 0;
}

int Alarmer_SetRelayStatus(DWORD boxId, int output, int on) {
    std::shared_ptr<Line> line;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        line = g_line;
    }
    if (!line)
        return -1;
    for (const AlarmBoxInfo& box : line->boxes) {
        if (DWORD(box.boxId) != boxId)
            continue;
        if (output < 0 || output >= box.outputCount)
            return -1;
        // With on = 1 and relayMode 1, true != true gives level 0; with on = 5 and relayMode 0 the
        // level is 1.
        const int level = (on != 0) != (box.relayMode[output] != 0) ? 1 : 0;
        const std::string command = "OUT " + std::to_string(box.address) + " " + std::to_string(output) +
                                    " " + std::to_string(level) + "\r\n";
        std::lock_guard<std::mutex> write(line->writeLock);
        DWORD written = 0;
        // The port is tested under writeLock because Unload may have closed it since the pointer
        // was copied. A partial write counts as failed.
        return line->port != INVALID_HANDLE_VALUE &&
                       WriteFile(line->port, command.data(), DWORD(command.size()), &written, nullptr) &&
                       written == command.size()
                   ? 0
                   : -1;
    }
    return -1;
}

int Alarmer_GetAlarmerCount() {
    return kTypeCount;
}

int Alarmer_GetAlarmerType(AlarmerType* types) {
    if (types == nullptr)
        return 0;
    for (int i = 0; i < kTypeCount; ++i)
        types[i] = {LONG(i), kTypes[i].name};
    return kTypeCount;
}

// relayMode and sensorMode are not written, so they keep what the caller had there.
int Alarmer_GetAlarmerParam(int boxId, int type, AlarmBoxInfo* info) {
    if (info == nullptr || type < 0 || type >= kTypeCount)
        return -1;
    info->boxId = boxId;
    info->boxType = type;
    info->address = 0;
    info->inputCount = kTypes[type].inputs;
    info->outputCount = kTypes[type].outputs;
    info->mode = 0;
    info->inUse = 1;
    info->baudIndex = 9;     // 9600
    info->dataBitsIndex = 3; // 8
    info->stopBitsIndex = 0;
    info->parityIndex = 0;
    info->flowIndex = 0;
    return 0;
}
