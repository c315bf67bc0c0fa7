#include "engine/stream_mag.h"
#include "playback/core/playback_oper.h"
#include "sdk/reelctl/reelctl.h"
#include "trace.h"

#include <cstdio>
#include <cstring>
#include <mutex>

using namespace playback;

namespace {

void TraceTime(const char* format, time_t t) {
    const LocalDate d = DateOf(t);
    const DWORD packed = PackPlayerTime(t);
    Trace(format, static_cast<long long>(t), d.year, d.month, d.day, int((packed >> 12) & 0x1F),
          int((packed >> 6) & 0x3F), int(packed & 0x3F));
}

// The reader's user value is 32 bits wide: the relay finds the mode of a read slot here. A slot's
// entry is set while the slot is held and cleared after the slot's reader thread has ended.
struct SlotEntry {
    CStreamMag* reader = nullptr;
    CPlaybackOper_Sub* mode = nullptr;
};
std::mutex g_slotLock;
SlotEntry g_slots[CStreamMag::Slots];

void SetSlot(LONG slot, CStreamMag* reader, CPlaybackOper_Sub* mode) {
    if (slot < 0 || slot >= CStreamMag::Slots)
        return;
    std::lock_guard<std::mutex> guard(g_slotLock);
    g_slots[slot] = {reader, mode};
}

CPlaybackOper_Sub* SlotMode(LONG slot) {
    if (slot < 0 || slot >= CStreamMag::Slots)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_slotLock);
    return g_slots[slot].mode;
}

} // namespace

CPlaybackOper_Sub::CPlaybackOper_Sub(const PbCameraInfo& source, IPlaySurface* surface,
                                     PlaybackShared* shared, PlaybackNotifyFn notify, LONG user)
    : CPlaybackOper(source, surface, shared, notify, user), m_reader(shared->Reader()) {}

CPlaybackOper_Sub::~CPlaybackOper_Sub() {
    if (m_portAllocated)
        Release();
    Uninit();
}

bool CPlaybackOper_Sub::Open() {
    if (m_slot >= 0)
        Close();
    if (!m_reader)
        return false;
    // The store knows a camera by its device slot.
    const LONG camera = m_source.device >= 0 ? m_source.device : m_source.channel;
    m_slot = m_reader->OpenStream(camera, 0, &CPlaybackOper_Sub::StreamRelay, 0);
    if (m_slot < 0)
        return false;
    SetSlot(m_slot, m_reader, this);
    return true;
}

// Asked on the slot's reader thread, which the slot's close waits for: the slot stays set meanwhile.
bool CPlaybackOper_Sub::SourceClosing() const {
    return m_reader && m_slot >= 0 && m_reader->Closing(m_slot);
}

bool CPlaybackOper_Sub::ReadFailed() const {
    return m_reader && m_slot >= 0 && m_reader->ReadFailures(m_slot) >= CStreamMag::FailureLimit;
}

void CPlaybackOper_Sub::Close() {
    if (m_slot < 0)
        return;
    m_reader->CloseStream(m_slot); // waits for the slot's reader thread
    SetSlot(m_slot, nullptr, nullptr);
    m_slot = -1;
}

bool CPlaybackOper_Sub::Init() {
    if (!Open())
        return false;
    if (!m_fileList)
        m_fileList = std::make_unique<CPlayback_NVRFileList>(m_slot, m_reader);
    return m_fileList != nullptr;
}

void CPlaybackOper_Sub::Uninit() {
    Stop();
    m_fileList.reset();
    Close();
}

bool CPlaybackOper_Sub::LoadDay(time_t t) {
    return m_fileList && m_fileList->SelectDays(t);
}

bool CPlaybackOper_Sub::Start() {
    LoadDay(CommonTime());
    if (m_notify)
        m_notify(PlaybackNotifyFileList, 0, m_user);
    if (!m_watchThread) {
        m_watchStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_watchThread =
            m_watchStop ? CreateThread(nullptr, 0, &CPlaybackOper_Sub::DayWatch, this, 0, nullptr) : nullptr;
    }
    return true;
}

bool CPlaybackOper_Sub::Stop() {
    if (m_watchThread) {
        SetEvent(m_watchStop);
        WaitForSingleObject(m_watchThread, INFINITE); // it only posts: it ends within a second
        CloseHandle(m_watchThread);
        m_watchThread = nullptr;
    }
    if (m_watchStop) {
        CloseHandle(m_watchStop);
        m_watchStop = nullptr;
    }
    return true;
}

DWORD WINAPI CPlaybackOper_Sub::DayWatch(LPVOID parameter) {
    auto* self = static_cast<CPlaybackOper_Sub*>(parameter);
    LocalDate lastSeen = DateOf(kMinPlayTime);
    while (WaitForSingleObject(self->m_watchStop, 1000) == WAIT_TIMEOUT) {
        if (!self->m_fileList)
            continue;
        const time_t now = self->CommonTime();
        const LocalDate day = DateOf(now);
        if (day == lastSeen)
            continue;
        lastSeen = day;
        if (self->LoadDay(now) && self->m_notify)
            self->m_notify(PlaybackNotifyFileList, 0, self->m_user);
    }
    return 0;
}

bool CPlaybackOper_Sub::StartReadingAt(time_t t) {
    // After a seek the target's days may not be the selected ones: select them before asking.
    if (!m_fileList->IsSelectedDay(t))
        m_fileList->SelectDays(t);
    time_t nearest = 0;
    if (!m_fileList->GetNearestDataTime(t, &nearest)) {
        Trace("QV-TRACE Failed!");
        return false;
    }
    TraceTime("QV-TRACE Get ctNearestDataTime = %lld  %04d-%02d-%02d %d:%d:%d ", nearest);
    // The position is set before the slot starts, so that its first read is at the time sought; data
    // of a read from before (already under way) is dropped until the first data after the seek.
    m_awaitSeekData = true;
    if (!m_reader->SeekTime(m_slot, nearest))
        m_awaitSeekData = false; // no seek data will come: the slot reads on where it is
    if (m_reader->StartRead(m_slot) != 1) {
        Trace("QV-TRACE StartUploadData failed");
        return false;
    }
    m_readingStarted = true;
    return true;
}

bool CPlaybackOper_Sub::StartUploadData() {
    if (m_readingStarted)
        StopUploadData();
    if (!m_fileList || m_slot < 0)
        return false;
    TraceTime("QV-TRACE m_pPlayTime =%lld  %04d-%02d-%02d %02d:%02d:%02d", CommonTime());
    return StartReadingAt(CommonTime());
}

bool CPlaybackOper_Sub::SeekRestart() {
    if (m_readingStarted)
        StopUploadData();
    if (!m_fileList || m_slot < 0)
        return false;
    return StartReadingAt(m_startTime);
}

bool CPlaybackOper_Sub::StopUploadData() {
    if (!m_readingStarted)
        return false;
    m_readingStarted = false;
    m_awaitSeekData = true; // a read under way now is of the old position
    return m_reader->PauseRead(m_slot) == 1;
}

bool CPlaybackOper_Sub::GetFileList(NVRRecordFile** list) {
    return m_fileList && m_fileList->ReturnFileList(list);
}

bool CPlaybackOper_Sub::HasOpenSegment() {
    return m_fileList && m_fileList->HasOpenSegment();
}

void CPlaybackOper_Sub::SearchFiles(time_t start, time_t end, int typeMask) {
    if (m_fileList)
        m_fileList->BuildDayList(start, end, typeMask);
}

void CPlaybackOper_Sub::StreamRelay(LONG slot, LONG kind, const BYTE* data, LONG length, LONG) {
    if (CPlaybackOper_Sub* mode = SlotMode(slot))
        PlaybackOper_Sub_ReelixInput(slot, kind, data, length, mode);
}

int CPlaybackOper_Sub::PlaybackOper_Sub_ReelixInput(LONG, LONG kind, const BYTE* data, LONG length,
                                                    CPlaybackOper_Sub* mode) {
    if (!mode->m_dataRunning || !data || length <= 0)
        return 0;
    if (kind == StreamMagSeekData)
        mode->m_awaitSeekData = false;
    else if (kind == StreamMagData && mode->m_awaitSeekData)
        return 0;
    {
        std::lock_guard<std::mutex> guard(mode->m_playerLock);
        if (!mode->m_dataRunning)
            return 0;
        if (kind == StreamMagHeader) {
            // The header buffer holds 40 bytes; a longer delivery keeps its first 40.
            const DWORD n =
                DWORD(length) < sizeof mode->m_header ? DWORD(length) : DWORD(sizeof mode->m_header);
            std::memset(mode->m_header, 0, sizeof mode->m_header);
            std::memcpy(mode->m_header, data, n);
            mode->m_headerLen = sizeof mode->m_header;
            mode->ClosePlayStream(); // reopened on the new header below
        }
        if (!mode->m_streamOpen && !mode->OpenPlayStream(mode->m_header, mode->m_headerLen))
            return 0;
        // The player took the header when its stream opened: it is not data.
        if (kind == StreamMagHeader)
            return 0;
    }
    // The header was taken above on this same thread: it is read here without the lock.
    if (PlaybackShared::TvFeedFn feed = mode->m_shared->tvFeed.load())
        feed(mode->m_user, data, DWORD(length), mode->m_header, mode->m_headerLen);
    if (!mode->InputData(data, DWORD(length))) {
        Trace("QV-TRACE PlaybackOper_Sub_ReelixInput Failed  pPlaybackOper->m_lReelixPort = %d",
              int(mode->m_lPlayPort));
        return 0;
    }
    if (!mode->m_dataSeen && Reelix_GetSourceBufferRemain(mode->m_lPlayPort) != 0) {
        mode->m_dataSeen = true;
        mode->m_shared->gate.Ready(mode);
    }
    return 0;
}
