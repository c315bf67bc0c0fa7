// Stream connections and the fan-out of live data to players, forwarding buffers and recorders.
#include "engine/app_object.h"
#include "engine/engine_log.h"
#include "sdk/ombra/ombra_pace.h"

#include <cstring>
#include <ctime>
#include <new>

namespace {

// The SDK callback is static and gets no user pointer, so it finds the engine through this
// pointer. The constructor sets it and the destructor clears it; a callback that finds null drops
// its data.
CSysCore* g_core = nullptr;

// The SDK's channel number is the device's first channel plus the camera's index: StartCamera 33
// and CameraIndex 2 give channel 35.
LONG DeviceChannel(const NvrDevRecord& dev) {
    return dev.StartCamera + dev.Camera.CameraIndex;
}

} // namespace

CSysCore::CSysCore() : m_RecPlan(&m_PulseFilter) {
    // -1 marks an entry as unassigned, because 0 is a valid index.
    for (LONG& v : m_TVWallOutput)
        v = -1;
    for (LONG& v : m_TVWallCamera)
        v = -1;
    // Lets the pulse filter ask for a camera's stream header by device number. It looks up the
    // camera's main connection row and reads the header kept there. The result is -1 when there is
    // no such device or row, and 0 with a length of 0 when the row is connected but its header has
    // not arrived yet.
    m_PulseFilter.SetHeaderSource([](LONG device, LONG, BYTE* buffer, LONG* length) -> int {
        *length = 0;
        if (device < 0 || device >= MAX_DEV_SLOTS)
            return -1;
        const LONG row = theApp.m_Dev[device].Camera.MainConnRow;
        if (row < 0)
            return -1;
        return theApp.m_sys.SysGetStreamHead(row, 0, buffer, length);
    });
    g_core = this;
}

CSysCore::~CSysCore() {
    // The device threads are stopped while the object is still whole; only then is the callback
    // told to drop data through m_Quitting and g_core.
    SysStopDeviceThreads();
    m_Quitting = 1;
    if (g_core == this)
        g_core = nullptr;
}

// Looks the handle up without a lock, since the handle field is atomic. The record can be reset or
// claimed for another stream right after the return, so a caller that depends on the match must
// check it again under the record's lock, as the data callback does. Negative handles are refused
// first, because -1 marks a free record and would match one.
StreamRecord* CSysCore::FindStreamRecord(LONG handle) {
    if (handle < 0)
        return nullptr;
    for (StreamRecord& r : m_StreamRec)
        if (r.handle.load() == handle)
            return &r;
    return nullptr;
}

// Returns the record that already carries this handle, or takes a free one. Null means that the
// whole table is in use.
StreamRecord* CSysCore::ClaimStreamRecord(LONG handle) {
    if (StreamRecord* known = FindStreamRecord(handle))
        return known;
    for (StreamRecord& r : m_StreamRec) {
        LONG free = -1;
        // The exchange succeeds only while the slot still holds -1, so two threads that open
        // streams at once cannot take the same record.
        if (r.handle.compare_exchange_strong(free, handle))
            return &r;
    }
    return nullptr;
}

// Returns a record to the free state. Data must no longer be arriving for the handle, because the
// callback uses the analyser after it has released the record lock, and the analyser is destroyed
// here.
void CSysCore::ResetStreamRecord(StreamRecord* record) {
    AutoLock lock(record->lock.get());
    record->row = -1;
    record->isMain = 0;
    record->reserved = 0;
    if (record->analyser && m_Analyser.Destroy)
        m_Analyser.Destroy(record->analyser);
    record->analyser = nullptr;
    record->mainHeadLen = record->subHeadLen = 0;
    record->byteCount = record->lastByteCount = record->stillChecks = 0;
    record->pace = StreamPace();
    // The handle is cleared last: once it is -1 another thread may claim the record, and by then
    // it must hold nothing of the old stream.
    record->handle.store(-1);
}

// Gives the device of a row in use. The output may be written even when the result is false, so
// use it only after true.
bool CSysCore::RowDevice(LONG row, LONG* device) const {
    if (row < 0 || row >= MAX_CONN_ROWS || !m_Conn[row].inUse)
        return false;
    *device = m_Conn[row].device;
    return *device >= 0 && *device < MAX_DEV_SLOTS;
}

// Opens a stream and reserves a record for its handle. No data callback is passed here; KeepStream
// installs it once the record knows its row, since the callback drops data for a record without
// one.
int32_t CSysCore::OpenStream(LONG login, LONG channel, bool sub, const char* name) {
    OMBRA_CLIENT_INFO info{};
    info.channel = channel;
    info.linkMode = sub ? OMBRA_LINK_SUB_STREAM : 0;
    const int32_t h = OMBRA_RealPlay_V30(login, &info, nullptr, nullptr, 1);
    if (h < 0) {
        EngineLog().Printf("Get %s %s stream failed,error = %d,chan = %d,lusrid = %d", name,
                           sub ? "sub" : "main", static_cast<int>(OMBRA_GetLastError()),
                           static_cast<int>(channel), static_cast<int>(login));
        return -1;
    }
    // Without a record the stream's data could not be routed, so a full table closes the stream
    // again.
    if (!ClaimStreamRecord(h)) {
        OMBRA_StopRealPlay(h);
        return -1;
    }
    return h;
}

void CSysCore::CloseStream(int32_t handle) {
    if (handle < 0)
        return;
    // The stream is stopped before its record is reset, so that the record is not freed under a
    // stream still running.
    StopHandle(handle);
    if (StreamRecord* record = FindStreamRecord(handle))
        ResetStreamRecord(record);
}

// Reserves a free row for a camera, with both handles at -1. The row is in use from here on, so a
// caller that fails later has to release it with SysDisconnectStream.
LONG CSysCore::TakeConnRow(LONG device, LONG camera) {
    for (LONG row = 0; row < MAX_CONN_ROWS; ++row) {
        StreamConn& conn = m_Conn[row];
        // A cheap test without the lock skips busy rows; the exchange under the lock decides.
        if (conn.inUse)
            continue;
        AutoLock rowLock(conn.lock.get());
        LONG free = 0;
        if (!conn.inUse.compare_exchange_strong(free, 1))
            continue;
        conn.kind = 2;
        conn.device = device;
        conn.camera = camera;
        conn.mainHandle = conn.subHandle = -1;
        return row;
    }
    return -1;
}

// Ties an open stream to its row and starts its data. On false nothing has been stored in the row
// and the handle still belongs to the caller, who must close it.
bool CSysCore::KeepStream(LONG row, LONG device, int32_t handle, bool sub) {
    StreamConn& conn = m_Conn[row];
    StreamRecord* record = FindStreamRecord(handle);
    if (!record)
        return false;
    const CompressInfo& compress = theApp.m_Dev[device].Camera.Param.Compress;
    const LONG interval = FrameRateCodeInterval((sub ? compress.Sub : compress.Main).VideoFrameRate);
    {
        AutoLock rowLock(conn.lock.get());
        LONG& kept = sub ? conn.subHandle : conn.mainHandle;
        // The row lock was not held while the stream was being opened, so the row may have been
        // freed, given to another device, or supplied with a stream of this type by another
        // thread.
        if (!conn.inUse || conn.kind != 2 || conn.device != device || kept >= 0)
            return false;
        kept = handle;
        if (!sub) {
            theApp.m_Dev[device].Camera.Connected = 1; // the flow check reads it under the row lock
            record->pace.SetInterval(interval);
        }
        AutoLock recLock(record->lock.get());
        record->isMain = sub ? 0 : 1;
        // The row is set before the callback is installed below. The header comes first in a
        // stream, and the callback would throw it away if the record still had row -1.
        record->row = row;
    }
    // The SDK judges the stream's silence against the camera's pace too: a camera set to a frame every
    // 16 s is not reconnected after 15 s.
    OMBRA_SetRealPlayFrameInterval(handle, DWORD(interval));
    // Outside the row lock: the SDK waits here for a callback of the handle (lock order, LOCKING.md).
    OMBRA_SetRealDataCallBack(handle, &CSysCore::SysRealDataCallBack, nullptr);
    return true;
}

// Opens a camera's main stream and returns its row, or -1. The stream is opened before a row is
// taken, so a camera that cannot be reached does not occupy one.
int CSysCore::SysConnectMainStream(LONG device, LONG camera) {
    if (device < 0 || device >= MAX_DEV_SLOTS)
        return -1;
    NvrDevSlot& dev = theApp.m_Dev[device];
    if (dev.LoginHandle < 0)
        return -1;
    const int32_t h = OpenStream(dev.LoginHandle, DeviceChannel(dev), false, dev.Camera.CameraName);
    if (h < 0)
        return -1;
    const LONG row = TakeConnRow(device, camera);
    if (row < 0 || !KeepStream(row, device, h, false)) {
        CloseStream(h);
        // KeepStream stored no handle, so both are still -1 and this call only frees the row.
        if (row >= 0)
            SysDisconnectStream(row);
        return -1;
    }
    return row;
}

// The work is done by SysConnectCamera, which must come back with this same row. The result then
// depends on whether the row really holds a sub stream, so 1 means it is there, whoever opened it.
int CSysCore::SysConnectSubStream(LONG row) {
    LONG device;
    if (!RowDevice(row, &device) || SysConnectCamera(device, true) != row)
        return 0;
    AutoLock rowLock(m_Conn[row].lock.get());
    return m_Conn[row].subHandle >= 0 ? 1 : 0;
}

// Stops both streams of a row and frees it. It returns 1 only when the row was released; a stream
// that would not stop keeps its handle and the row stays in use, so the call can be repeated.
int CSysCore::SysDisconnectStream(LONG row) {
    if (row < 0 || row >= MAX_CONN_ROWS)
        return 0;
    StreamConn& conn = m_Conn[row];
    if (!conn.inUse || conn.kind != 2)
        return 0;
    const char* name = conn.device >= 0 ? theApp.m_Dev[conn.device].Camera.CameraName : "";
    for (int sub = 0; sub < 2; ++sub) {
        LONG& handle = sub ? conn.subHandle : conn.mainHandle;
        const LONG h = handle;
        if (h < 0)
            continue;
        // The callback is taken off without the row lock, since the SDK waits here for a running
        // one. After that the analyser can be destroyed with the record.
        OMBRA_SetRealDataCallBack(h, nullptr, nullptr);
        if (!OMBRA_StopRealPlay(h))
            continue;
        AutoLock rowLock(conn.lock.get());
        // The row was unlocked during the stop, so another thread may have changed the handle
        // meanwhile; its state is then left alone.
        if (handle != h)
            return 0;
        EngineLog().Printf(sub ? "disconnect sub stream(%s)" : "disconnect main stream(%s)", name);
        if (StreamRecord* record = FindStreamRecord(h))
            ResetStreamRecord(record);
        handle = -1;
    }
    AutoLock rowLock(conn.lock.get());
    // A handle still set here means that its stop failed, and freeing the row would lose the
    // stream.
    if (conn.mainHandle >= 0 || conn.subHandle >= 0)
        return 0;
    if (conn.device >= 0 && conn.device < MAX_DEV_SLOTS)
        theApp.m_Dev[conn.device].Camera.Connected = 0;
    conn.inUse = 0;
    conn.kind = 0;
    conn.device = conn.camera = -1;
    return 1;
}

// Copies the kept header of a row's main or sub stream. The buffer must have room for
// STREAM_HEAD_MAX bytes, as its size is not passed in. A result of 0 with length 0 means the
// stream is there but its header has not come yet, so callers must check the length too.
int CSysCore::SysGetStreamHead(LONG row, LONG sub, BYTE* buffer, LONG* length) {
    if (row < 0 || row >= MAX_CONN_ROWS || !buffer)
        return -1;
    StreamConn& conn = m_Conn[row];
    AutoLock rowLock(conn.lock.get());
    if (!conn.inUse || conn.mainHandle < 0)
        return -1;
    const LONG h = sub ? conn.subHandle : conn.mainHandle;
    StreamRecord* record = FindStreamRecord(h);
    if (!record)
        return -1;
    AutoLock recLock(record->lock.get());
    const LONG len = record->isMain ? record->mainHeadLen : record->subHeadLen;
    if (length)
        *length = 0;
    if (len > 0 && static_cast<bool>(record->isMain) == !sub) {
        std::memcpy(buffer, record->isMain ? record->mainHead : record->subHead, static_cast<size_t>(len));
        if (length)
            *length = len;
    }
    return 0;
}

// Puts a player in the first free port of the row and returns the port number, which is needed to
// remove it. It returns -1 when the ports are full. The player receives stream data but not the
// header, which has to be fetched with SysGetStreamHead.
int CSysCore::SysAddPreviewPort(LONG row, IStreamSink* player, LONG sub) {
    if (!player || row < 0 || row >= MAX_CONN_ROWS || !m_Conn[row].inUse)
        return -1;
    AutoLock lock(m_PortLock[row].get());
    StreamConn& conn = m_Conn[row];
    for (int p = 0; p < MAX_PREVIEW_PORTS; ++p) {
        if (!conn.ports[p]) {
            conn.ports[p] = player;
            conn.portIsSub[p] = sub ? 1 : 0;
            return p;
        }
    }
    return -1;
}

// Switches a port between the main stream (0) and the sub stream (any other value).
void CSysCore::SysSetConnPortSlot(LONG row, LONG port, LONG value) {
    if (row < 0 || row >= MAX_CONN_ROWS || port < 0 || port >= MAX_PREVIEW_PORTS)
        return;
    m_Conn[row].portIsSub[port] = value;
}

// The callback and the capture hold the same port lock while they use a player, so after this
// returns neither is still inside the player through this port.
int CSysCore::SysRemovePreviewPort(LONG row, LONG port) {
    if (row < 0 || row >= MAX_CONN_ROWS || port < 0 || port >= MAX_PREVIEW_PORTS)
        return 0;
    AutoLock lock(m_PortLock[row].get());
    m_Conn[row].ports[port] = nullptr;
    m_Conn[row].portIsSub[port] = 0;
    return 1;
}

// A row has one editing player at most, and a second is refused until the first is cleared. It
// gets main stream data only.
bool CSysCore::SysSetConnEditPlayer(LONG row, IStreamSink* player) {
    if (row < 0 || row >= MAX_CONN_ROWS)
        return false;
    AutoLock lock(m_EditPlayerLock.get());
    if (!m_Conn[row].inUse || m_Conn[row].editor)
        return false;
    m_Conn[row].editor = player;
    return true;
}

void CSysCore::SysClearConnEditPlayer(LONG row) {
    if (row < 0 || row >= MAX_CONN_ROWS)
        return;
    AutoLock lock(m_EditPlayerLock.get());
    if (m_Conn[row].inUse)
        m_Conn[row].editor = nullptr;
}

// Starts or stops recording for the camera shown on a row, through the camera's record node. A
// camera without a node gives -1.
int CSysCore::SysSetConnRecord(LONG row, LONG type, BOOL on, LONG pre, LONG post) {
    LONG device;
    if (!RowDevice(row, &device))
        return -1;
    const LONG node = theApp.m_Dev[device].Camera.RecordNode;
    if (node < 0)
        return -1;
    return m_PulseFilter.TriggerRecord(node, on, type, pre, post, nullptr, 0);
}

int CSysCore::SysSetCamRecord(LONG device, LONG type, BOOL on, LONG pre, LONG post) {
    if (device < 0 || device >= MAX_DEV_SLOTS)
        return -1;
    const LONG node = theApp.m_Dev[device].Camera.RecordNode;
    if (node < 0)
        return -1;
    return m_PulseFilter.TriggerRecord(node, on, type, pre, post, nullptr, 0);
}

// Takes the picture from the first player on the row. If that fails or there is no player, a JPEG
// is requested from the device itself; a BMP has no such fallback and returns 0.
int CSysCore::SysCapturePicture(LONG row, const char* file, BOOL bmp) {
    LONG device;
    if (!file || !RowDevice(row, &device))
        return 0;
    int result = 0;
    {
        AutoLock lock(m_PortLock[row].get());
        for (IStreamSink* p : m_Conn[row].ports) {
            if (p) {
                // The port lock keeps the player from being removed during the capture. It is
                // released before the slower request to the device.
                result = p->Capture(file, bmp);
                break;
            }
        }
    }
    if (result || bmp)
        return result;
    const NvrDevSlot& dev = theApp.m_Dev[device];
    // Pairs the camera's main stream resolution code with the picture size code of the JPEG
    // request: code 16 asks for size 6. A resolution not listed here gets no picture.
    static const struct {
        BYTE resolution;
        WORD size;
    } sizes[] = {{1, 0}, {2, 1}, {3, 2}, {16, 6}, {17, 3}, {18, 4}, {19, 5}, {20, 7}, {21, 8}};
    for (const auto& s : sizes) {
        if (s.resolution == dev.Camera.Param.Compress.Main.Resolution) {
            OMBRA_JPEG_PARAM param{s.size, 0};
            return OMBRA_CaptureJPEGPicture(dev.LoginHandle, DeviceChannel(dev), &param, file);
        }
    }
    return 0;
}

// Keeps the latest header per device, apart from the connection rows. Device numbers from 64 up
// and headers that do not fit are ignored.
void CSysCore::SysKeepDevStreamHead(LONG device, const BYTE* header, LONG length, BOOL main) {
    if (device < 0 || device >= 64 || !header || length <= 0 || length > STREAM_HEAD_MAX)
        return;
    AutoLock lock(m_TVWallLock.get());
    std::memcpy(main ? m_DevMainHead[device] : m_DevSubHead[device], header, static_cast<size_t>(length));
    (main ? m_DevMainHeadLen : m_DevSubHeadLen)[device] = length;
}

// Receives the data of every open stream and passes it on. Under the record lock a header is
// stored and video goes to the editor, forwarding buffer, TV wall and preview ports. After the
// release, main stream data is cut into packets by the analyser and handed to the recorder; sub
// streams are not recorded.
void CSysCore::SysRealDataCallBack(int32_t handle, uint32_t type, uint8_t* buffer, uint32_t size, void*) {
    CSysCore* self = g_core;
    if (!self || handle < 0 || !buffer || size == 0 || self->m_Quitting)
        return;
    StreamRecord* record = self->FindStreamRecord(handle);
    if (!record)
        return;
    // Marks the callback as running for SysCheckStreamFlow. The destructor clears the flag on each
    // of the early returns below.
    struct Delivering {
        std::atomic<LONG>& flag;
        explicit Delivering(std::atomic<LONG>& f) : flag(f) { flag = 1; }
        ~Delivering() { flag = 0; }
    } delivering(record->delivering);
    LONG device, camera;
    bool main;
    void* analyser;
    {
        // The record lock covers the record's own state and the players (leaf locks); the recorder
        // takes the camera's channel lock, which comes before it, so it is fed after the release.
        AutoLock recLock(record->lock.get());
        // Between the lookup and the lock the record may have been reset and claimed by another
        // stream, whose row must not receive this data.
        if (record->handle.load() != handle)
            return;
        const LONG row = record->row;
        // The flow check counts the stream's data, not its header: the SDK hands the header again at
        // each reconnection, and a stream that brings a header and no video is delivering nothing.
        if (type != OMBRA_DATA_HEADER) {
            record->byteCount += size;
            if (record->byteCount >= 0xFFFFFBB8u)
                record->byteCount = 0;
        }
        if (row < 0 || row >= MAX_CONN_ROWS || !self->m_Conn[row].inUse)
            return;
        StreamConn& conn = self->m_Conn[row];
        device = conn.device;
        camera = conn.camera;
        if (device < 0 || device >= MAX_DEV_SLOTS)
            return;
        CNetBufferMag* mag = GetNetBufferMag();
        CNetChannel* forward = mag ? mag->GetChannel(device) : nullptr;
        main = record->isMain != 0;

        if (type == OMBRA_DATA_HEADER) {
            // Headers are 40 bytes; one that does not fit the 64-byte buffers is not kept.
            if (size > STREAM_HEAD_MAX) {
                EngineLog().Printf("stream header of %u bytes refused", static_cast<unsigned>(size));
                return;
            }
            const LONG len = static_cast<LONG>(size);
            std::memcpy(main ? record->mainHead : record->subHead, buffer, size);
            (main ? record->mainHeadLen : record->subHeadLen) = len;
            if (forward)
                forward->SetStreamHead(main ? 0 : 1, buffer, len);
            self->SysKeepDevStreamHead(device, buffer, len, main);
        } else {
            if (main) {
                AutoLock lock(self->m_EditPlayerLock.get());
                if (conn.editor)
                    conn.editor->InputData(buffer, size, type);
            }
            if (forward && forward->m_active)
                if (CNetBuffer* b = forward->GetBuffer(main ? 0 : 1))
                    b->InputData(buffer, size, type);
            if (main)
                self->SysFeedTVWall(device, buffer, size);
            AutoLock lock(self->m_PortLock[row].get());
            // A port gets the buffer when its type matches the stream. For a main stream, a port
            // with portIsSub 0 gives false != true and is fed, while one with 1 gives true != true
            // and is skipped.
            for (int p = 0; p < MAX_PREVIEW_PORTS; ++p)
                if (conn.ports[p] && (conn.portIsSub[p] != 0) != main)
                    conn.ports[p]->InputData(buffer, size, type);
        }
        if (!main)
            return;
        const StreamAnalyserApi& api = self->m_Analyser;
        // The analyser needs the header to be created, so main stream data that comes before the
        // header is not analysed. It is created once and stays until the record is reset.
        if (!record->analyser && record->mainHeadLen > 0 && api.CreateStreamEx)
            record->analyser = api.CreateStreamEx(0x180000, record->mainHead);
        analyser = record->analyser;
    }

    // The recorder's side, with no engine lock held. The analyser is used by this handle's callback
    // only, one call at a time; it is destroyed only after the callback was taken off the handle,
    // which waits for a running callback.
    const RecordDataCallBack recorder = self->m_RecordDataCallBack;
    if (type == OMBRA_DATA_HEADER && recorder)
        recorder(device, camera, 0, buffer, size, 0, 0, 0, 0);
    const StreamAnalyserApi& api = self->m_Analyser;
    if (!analyser || !api.InputData)
        return;
    // The 64-bit time is split into low and high halves for the recorder. Packets drawn from this
    // buffer share the one stamp.
    const DWORD now = static_cast<DWORD>(std::time(nullptr));
    const DWORD nowHigh = static_cast<DWORD>(static_cast<ULONGLONG>(std::time(nullptr)) >> 32);
    // When the analyser refuses the buffer, what it still holds is drained to the recorder as one
    // block of type 11, and the buffer is offered again. If the memory cannot be had, the drain is
    // skipped and only the second attempt is made.
    if (!api.InputData(analyser, buffer, size)) {
        BYTE* pending = new (std::nothrow) BYTE[0x100000];
        if (pending) {
            // Goes in as the capacity of the block and comes back as the number of bytes written.
            DWORD length = 0x100000;
            if (api.GetRemainData && api.GetRemainData(analyser, pending, &length) == 0 && length > 0 &&
                recorder)
                recorder(device, camera, 0, pending, length, 11, now, nowHigh, 0);
            delete[] pending;
        }
        api.InputData(analyser, buffer, size);
    }
    VYKANA_PACKET_INFO packet{};
    // One buffer can complete several packets or none, so packets are taken until the analyser
    // reports no more.
    while (api.GetOnePacketEx && api.GetOnePacketEx(analyser, &packet) == 0) {
        if (recorder)
            recorder(device, camera, 0, packet.pPacketBuffer, packet.dwPacketSize, packet.nPacketType, now,
                     nowHigh, 0);
    }
}

// Meant to be called at regular intervals, since silence is counted in calls. It compares each
// main stream's byte count with the last one seen, updates Connected, and tells the recorder and
// the main window of changes. Sub streams are not checked.
void CSysCore::SysCheckStreamFlow() {
    for (int row = 0; row < MAX_CONN_ROWS && !m_Quitting; ++row) {
        StreamConn& conn = m_Conn[row];
        if (!conn.inUse)
            continue;
        // In enable and notice, -1 means nothing to report, as FALSE is a real value.
        LONG node = -1, enable = -1, device = -1, notice = -1;
        {
            AutoLock rowLock(conn.lock.get());
            StreamRecord* record = FindStreamRecord(conn.mainHandle);
            if (!record || conn.device < 0 || conn.device >= MAX_DEV_SLOTS)
                continue;
            NvrCamRecord& cam = theApp.m_Dev[conn.device].Camera;
            DWORD bytes;
            {
                AutoLock recLock(record->lock.get());
                bytes = record->byteCount;
            }
            if (bytes == record->lastByteCount) {
                // A check while the callback runs does not count: a callback that waits holds the
                // data back, a stall of the station's own and not a silent stream.
                if (!record->delivering)
                    record->pace.Tick();
                // The limit follows the camera's frame interval. With a limit of 10, nine checks
                // without data change nothing and the tenth marks the camera as stopped. Connected
                // is cleared then, so a longer silence is not reported again.
                if (!record->delivering && ++record->stillChecks >= DWORD(record->pace.SilenceLimit(10))) {
                    record->stillChecks = 0;
                    if (cam.Connected) {
                        cam.Connected = 0;
                        enable = FALSE;
                    }
                }
            } else {
                // The first data of a new stream: its header came first, so a player can open it,
                // and the recorder writes again. A stream opened anew (a move to a new address, a
                // reopen) is kept as connected at once, so a recorder that the silence of the old one
                // stopped would otherwise never hear of it.
                if (record->lastByteCount == 0)
                    notice = enable = TRUE;
                record->pace.Data();
                record->lastByteCount = bytes;
                record->stillChecks = 0;
                if (!cam.Connected) {
                    cam.Connected = 1;
                    enable = TRUE;
                }
            }
            // A change of the recorder's state is announced to the window with the same value.
            if (enable >= 0)
                notice = enable;
            node = cam.RecordNode;
            device = conn.device;
        }
        // The recorder is switched after the row lock is released: its channel lock comes first.
        if (enable >= 0)
            m_PulseFilter.SetEnable(node, enable);
        // The camera-stream notice (0x4A6: slot, 1 delivering with its header kept, 0 stopped): the
        // panes follow the stream on the UI thread.
        if (notice >= 0)
            m_MainWndMsgQueue.PostMsg(0x4A6, static_cast<DWORD>(device), notice);
    }
}
