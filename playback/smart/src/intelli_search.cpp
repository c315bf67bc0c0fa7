/*
 * Plays one camera's recording through the player, either analysing the decoded frames for motion
 * or only displaying them. StartPlay takes a player port and a read slot; the reader's thread then
 * delivers blocks to OnStream, where the header opens the player stream and later blocks are fed
 * to it. The player calls back into AnalyzeFun for a search and DisplayFun for a replay or a first
 * picture, and the IIntelliSink hears of the results. m_lock guards the port, the stream and the
 * analyser between these threads. StopPlay ends a run and resets the flags that the next one
 * tests.
 */
#include "playback/smart/intelli_search.h"

#include "core/path_helpers.h"
#include "engine/stream_mag.h"
#include "playback/core/play_time.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace {

// The reader's user value and the display callback carry no pointer: the search of a read slot and
// of a player port are found here. Entries live while the slot or port is held.
std::mutex g_registryLock;
std::map<LONG, CIntelliSearch*> g_bySlot, g_byPort;

// A null search removes the key, so one function both enters and clears. Both maps share the one
// lock.
void Register(std::map<LONG, CIntelliSearch*>& map, LONG key, CIntelliSearch* search) {
    std::lock_guard<std::mutex> guard(g_registryLock);
    if (search)
        map[key] = search;
    else
        map.erase(key);
}

// The lock covers the lookup alone and the caller uses the pointer afterwards, so a search has to
// outlive its slot and port.
CIntelliSearch* Find(std::map<LONG, CIntelliSearch*>& map, LONG key) {
    std::lock_guard<std::mutex> guard(g_registryLock);
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

void Trace(const char* text) {
    OutputDebugStringA(text);
}

bool HasJpg(const std::string& path) {
    return path.find("jpg") != std::string::npos;
}

} // namespace

CIntelliSearch::CIntelliSearch(IIntelliSink* sink, CStreamMag* reader) : m_sink(sink), m_reader(reader) {
    char dir[MAX_PATH] = {};
    GetProgramDir(dir);
    // The names below are appended directly, so the program folder is taken to end in a separator.
    m_programFolder = dir;
    m_pictureFolder = m_programFolder + "IntelliPic";
    m_firstPicturePath = m_programFolder + "FirstShowPic.jpg";
}

CIntelliSearch::~CIntelliSearch() {
    // The play ends first, because its callbacks write the picture file and use the analyser that
    // go next.
    StopPlay();
    DeleteFileA(m_firstPicturePath.c_str());
    if (m_motion)
        MOTION_Reset(m_motion);
}

// Interval and mode are read at each hit and so act on a running search. The sensitivity goes to
// an existing analyser here, and SetMotionAnalyze gives it to one created later.
void CIntelliSearch::SetSettings(const smart::IntelliSettings& settings) {
    m_sensitivity = settings.sensitivity;
    m_interval = settings.interval;
    m_mode = settings.mode;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_motion)
        MOTION_SetSensitivity(m_motion, settings.sensitivity);
}

// Keeps a port held from an earlier play but opens a new read slot each time. Returns false with
// slot and port released if a step fails or the range holds no recording.
bool CIntelliSearch::StartPlay(int camera, int channel, time_t start, time_t end) {
    CStreamMag* reader = m_reader ? m_reader : g_StreamMag;
    if (m_port < 0) {
        LONG port = -1;
        if (!Reelix_GetPort(&port))
            return false;
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_port = port;
        Register(g_byPort, port, this);
    }
    // The slot goes before the player stream: closing it waits for the reader thread, so nothing
    // is feeding the stream when that is closed.
    if (m_running)
        CloseSlot();
    ClosePlayStream();
    // A start that fails leaves neither a slot nor a port behind.
    auto fail = [this] {
        CloseSlot();
        FreePort();
        return false;
    };
    if (reader == nullptr)
        return fail();
    // Each camera slot of the application is one camera: the store knows it by the slot.
    m_slot = reader->OpenStream(camera + channel, 0, &CIntelliSearch::StreamRelay, 0);
    if (m_slot < 0)
        return fail();
    // StreamRelay drops blocks of a slot it cannot find, so the entry has to be there before
    // reading starts.
    Register(g_bySlot, m_slot, this);
    StoreSegment* list = nullptr;
    m_segment = reader->OpenSegment(m_slot, 255, start, end, &list);
    if (m_segment < 0)
        return fail();
    // An empty list means nothing is recorded in the range and fails the start. Otherwise
    // EffectiveEnd derives from the pieces the time at which Analyse reports the end.
    std::vector<smart::Piece> pieces;
    for (StoreSegment* s = list; s != nullptr; s = s->next)
        pieces.push_back({time_t(s->start), time_t(s->end)});
    // The slot's reader thread runs from the open on: the position is set before reading starts, or
    // its first read could take data from the start of the recording before the seek lands.
    if (pieces.empty() || !reader->SeekTime(m_slot, start) || !reader->StartRead(m_slot))
        return fail();
    m_running = true;
    m_start = start;
    m_end = end;
    m_effectiveEnd = smart::EffectiveEnd(pieces, start, end);
    return true;
}

// Releases the player stream, then the port, then the registry entry. Does nothing without a port,
// so it may be called after any failed step.
void CIntelliSearch::FreePort() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_port < 0)
        return;
    if (m_streamOpened) {
        Reelix_Stop(m_port);
        Reelix_CloseStream(m_port);
        m_streamOpened = false;
    }
    Reelix_FreePort(m_port);
    Register(g_byPort, m_port, nullptr);
    m_port = -1;
}

bool CIntelliSearch::PreviewFirstPicture(int camera, int channel, time_t start, time_t end) {
    // Set before the start, since the stream is opened on the reader's thread and that code reads
    // the flag to choose display over analysis.
    m_captureFirst = true;
    return StartPlay(camera, channel, start, end);
}

// Must not run on the reader's thread, which it waits for, nor with m_lock held, since that thread
// takes the lock in Feed and OpenPlayStream.
void CIntelliSearch::CloseSlot() {
    if (m_slot < 0)
        return;
    CStreamMag* reader = m_reader ? m_reader : g_StreamMag;
    // Lets Feed leave its retry loop. With a full player buffer the reader thread would otherwise
    // keep retrying while CloseStream waits for it.
    m_closing = true;
    if (m_segment >= 0 && reader->CloseSegment(m_slot, m_segment))
        m_segment = -1;
    reader->CloseStream(m_slot); // waits for the slot's reader thread
    Register(g_bySlot, m_slot, nullptr);
    m_slot = -1;
    m_segment = -1;
    m_running = false;
    m_closing = false;
}

void CIntelliSearch::StreamRelay(LONG slot, LONG kind, const BYTE* data, LONG length, LONG) {
    if (CIntelliSearch* self = Find(g_bySlot, slot))
        self->OnStream(kind, data, length);
}

// Blocks that come before a header has opened the stream are dropped. A further header while the
// stream is open is fed like data.
void CIntelliSearch::OnStream(LONG kind, const BYTE* data, LONG length) {
    if (kind == StreamMagHeader && !m_streamOpened)
        OpenPlayStream(data, length);
    else if (m_streamOpened)
        Feed(data, length);
}

void CIntelliSearch::OpenPlayStream(const BYTE* header, LONG length) {
    ClosePlayStream();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_port < 0)
        return;
    if (!Reelix_SetStreamOpenMode(m_port, REELIX_STREAME_FILE) ||
        !Reelix_OpenStream(m_port, header, DWORD(length), PlayerBuffer)) {
        Reelix_GetLastError(m_port);
        return;
    }
    if (!Reelix_SetDisplayBuf(m_port, 2))
        Trace("QV-TRACE CIntelliSearch::OpenPlayStream Reelix_SetDisplayBuf Failed\n");
    // A search gets the decode callback and no window, so its frames reach the screen only through
    // the sink. A replay or first picture gets the display callback and the window.
    const bool analyse = !m_displayOnly && !m_captureFirst;
    bool ok = Reelix_RegisterDrawFun(m_port, nullptr, nullptr) != FALSE;
    if (!analyse) {
        ok = ok && Reelix_SetDisplayCallBack(m_port, &CIntelliSearch::DisplayFun);
    } else {
        // The hit filter is armed and the stop flag cleared before the callback is registered, as
        // the first frame may already test both.
        m_hits.Arm(m_mode);
        m_stop = false;
        ok = ok && Reelix_SetDecCallBackMend(m_port, &CIntelliSearch::AnalyzeFun, this);
    }
    ok = ok && Reelix_Play(m_port, analyse ? nullptr : m_window);
    if (!ok) {
        Reelix_CloseStream(m_port);
        return;
    }
    // A search decodes as fast as the player goes; a replay plays at normal speed.
    if (analyse)
        for (int i = 0; i < 4; ++i)
            Reelix_Fast(m_port);
    // Set only when the player is running: after a failure above it stays false, and blocks are
    // dropped until another header arrives.
    m_streamOpened = true;
    LONG w = 0, h = 0;
    // The size may not be known yet. The analyser is then built for the former size, and Analyse
    // rebuilds it at the first frame that differs.
    if (Reelix_GetPictureSize(m_port, &w, &h) && w > 0 && h > 0 && m_sink)
        m_sink->OnPictureSize(w, h);
    if (analyse) {
        // A new stream is a jump of the picture source: the analyser learns its background again.
        if (w > 0 && h > 0) {
            m_width = w;
            m_height = h;
        }
        SetMotionAnalyze();
    }
}

// Offers the block until the player takes it, which slows the reader to the player's pace. The
// stream is tested anew in each round, as another thread may have closed it during the sleep.
void CIntelliSearch::Feed(const BYTE* data, LONG length) {
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            if (m_port < 0 || !m_streamOpened)
                return;
            if (Reelix_InputData(m_port, data, DWORD(length)))
                return;
            if (Reelix_GetLastError(m_port) != REELIX_BUF_OVER)
                return; // refused for another reason: the block is dropped
        }
        // The player's buffer is full (the reader is held back by it), unless the stream is closing.
        if (m_closing || m_stop)
            return;
        // Sleeps outside the lock: Analyse needs the lock to use up frames, and the buffer could
        // not drain while this thread held it.
        Sleep(1);
    }
}

// Closes the stream but keeps the port for the next header, unlike FreePort.
void CIntelliSearch::ClosePlayStream() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_port < 0 || !m_streamOpened)
        return;
    Reelix_Stop(m_port);
    Reelix_CloseStream(m_port);
    m_streamOpened = false;
}

// Called with m_lock held. The analyser lives inside m_motionBuf, so the old handle is dropped
// before the buffer is resized or cleared.
void CIntelliSearch::SetMotionAnalyze() {
    if (m_motion)
        MOTION_Reset(m_motion);
    m_motion = nullptr;
    uint32_t size = 0;
    if (MOTION_GetMemSize(m_width, m_height, &size) != MOTION_OK || size == 0) {
        m_motionBuf.clear();
        return; // a picture too small to analyse: every frame counts as no motion
    }
    m_motionBuf.assign(size, 0);
    MOTION_HANDLE handle = nullptr;
    if (MOTION_Create(&handle, m_motionBuf.data(), size, m_width, m_height, 1) != MOTION_OK)
        return;
    m_motion = handle;
    // A new analyser knows neither regions nor sensitivity, so both are given again after each
    // rebuild.
    if (m_regions.count > 0)
        MOTION_SetRegions(m_motion, &m_regions);
    MOTION_SetSensitivity(m_motion, m_sensitivity);
}

void CALLBACK CIntelliSearch::AnalyzeFun(LONG, char* buffer, LONG size, REELIX_FRAME_INFO* info, void* user,
                                         LONG) {
    auto* self = static_cast<CIntelliSearch*>(user);
    // Raised before m_stop is tested and lowered last: StopPlay sets m_stop and then waits for
    // this flag, so no analysis can start unseen between the two.
    self->m_inAnalysis = true;
    if (!self->m_stop && info != nullptr)
        self->Analyse(buffer, size, *info);
    self->m_inAnalysis = false;
}

// Takes one decoded frame: shows it, measures motion, reports its time, and then decides about the
// end of the range and about a hit. It runs under m_lock, sink calls included, so a sink should
// return quickly.
void CIntelliSearch::Analyse(char* buffer, LONG size, const REELIX_FRAME_INFO& info) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_endReached || !m_running)
        return;
    if (info.nType == REELIX_T_AUDIO8 || info.nType == REELIX_T_AUDIO16)
        return;
    if (info.nWidth != m_width || info.nHeight != m_height) {
        m_width = info.nWidth;
        m_height = info.nHeight;
        if (m_sink)
            m_sink->OnPictureSize(m_width, m_height);
        SetMotionAnalyze();
    }
    // A 4:2:0 picture takes one and a half bytes per pixel: 704 x 576 needs 608256 bytes. A
    // shorter buffer is skipped before it is read.
    if (size < LONG(size_t(m_width) * m_height * 3 / 2))
        return;
    if (m_sink)
        m_sink->OnFrame(reinterpret_cast<const BYTE*>(buffer), m_width, m_height);
    int motion = 0;
    // Without an analyser, or when it fails, the frame counts as still; it is shown and timed all
    // the same.
    if (m_motion == nullptr || MOTION_Analyse(m_motion, reinterpret_cast<const uint8_t*>(buffer), &motion,
                                              m_width, m_height) != MOTION_OK)
        motion = 0;
    const time_t t = playback::UnpackPlayerTime(Reelix_GetSpecialData(m_port));
    if (t == 0)
        return;
    if (m_sink)
        m_sink->OnPlayTime(t);
    // The end is reported kEndMargin seconds early and once: m_endReached turns later frames away
    // until StopPlay clears it.
    if (t >= m_effectiveEnd - smart::kEndMargin) {
        m_endReached = true;
        if (m_sink)
            m_sink->OnSearchEnd();
        return;
    }
    // The stamp in whole units of 1000, so 12750 gives 12. Take uses it with the interval and the
    // mode to decide whether this motion counts as a new hit.
    const int s = info.nStamp / 1000;
    if (motion < smart::kMotionHit) {
        m_motionSeen = false;
        return;
    }
    m_motionSeen = true;
    const int mode = m_mode;
    if (!m_hits.Take(s, m_interval, mode))
        return;
    auto hit = std::unique_ptr<SMARTSNAP>(new (std::nothrow) SMARTSNAP{});
    if (mode == smart::ContinueSearch) {
        const playback::LocalDate d = playback::DateOf(t);
        // The packed time holds the hour from bit 12, the minute from bit 6 and the second below.
        // 14:05:09 packs its time part as 57673, which gives back 14, 5 and 9 for the file name.
        // Only the name is made here; no picture is written in this mode.
        const DWORD packed = playback::PackPlayerTime(t);
        if (hit)
            std::snprintf(hit->path, sizeof hit->path, "%s\\%04d%02d%02d_%02d%02d%02d.jpg",
                          m_pictureFolder.c_str(), d.year, d.month, d.day, int((packed >> 12) & 0x1F),
                          int((packed >> 6) & 0x3F), int(packed & 0x3F));
    } else {
        m_currentTime = t;
        // Written before the sink is told of the hit, since the hit carries this file's path.
        SavePicture(buffer, size, m_width, m_height, info.nType);
        if (m_sink)
            m_sink->OnHitShown();
        if (hit)
            std::snprintf(hit->path, sizeof hit->path, "%s", m_firstPicturePath.c_str());
    }
    if (!hit) {
        Trace("QV-TRACE AnalyzeFun new SMARTSNAP Failed !\n");
        return;
    }
    hit->time = int32_t(t);
    // Ownership passes to the sink with release(); without a sink the unique_ptr frees the hit.
    if (m_sink)
        m_sink->OnHit(hit.release());
    // The resume time is handed over before the stop is requested. StopPlay must not be called
    // from inside these sink calls: it waits for m_inAnalysis, which falls only when this callback
    // returns.
    if (mode == smart::StopAtFirstHit) {
        if (m_sink)
            m_sink->OnResumeTime(t);
        m_stop = true; // every further frame of this play is ignored
        if (m_sink)
            m_sink->OnStopRequest();
    }
}

bool CIntelliSearch::SavePicture(const char* buffer, LONG size, LONG width, LONG height, LONG type) {
    // The old picture is removed first, so that a failed conversion does not leave it standing as
    // the new one.
    if (HasJpg(m_firstPicturePath))
        DeleteFileA(m_firstPicturePath.c_str());
    return Reelix_ConvertToJpegFile(buffer, size, width, height, type, m_firstPicturePath.c_str()) != FALSE;
}

void CALLBACK CIntelliSearch::DisplayFun(LONG port, char* buffer, LONG size, LONG width, LONG height, LONG,
                                         LONG type, LONG) {
    if (CIntelliSearch* self = Find(g_byPort, port))
        self->CaptureFirst(buffer, size, width, height, type);
}

void CIntelliSearch::CaptureFirst(char* buffer, LONG size, LONG width, LONG height, LONG type) {
    // The exchange lets exactly one frame through per request, even if more arrive before the play
    // is stopped.
    if (!m_captureFirst.exchange(false))
        return; // a replay: the player shows the video by itself
    SavePicture(buffer, size, width, height, type);
    m_width = width;
    m_height = height;
    if (m_sink) {
        m_sink->OnPictureSize(width, height);
        m_sink->OnStopRequest();
    }
}

// Waits up to 100 x 20 ms, 2 seconds, for a running analysis. If it is still busy, returns false
// with nothing closed and m_stop still set, and the caller may try again.
bool CIntelliSearch::StopPlay() {
    m_stop = true;
    for (int i = 0; i < 100 && m_inAnalysis; ++i)
        Sleep(20);
    if (m_inAnalysis)
        return false;
    CloseSlot();
    FreePort();
    // Reset only after slot and port are gone, so no callback sees the cleared m_stop. The
    // display-only choice is lost here too and has to be made again before the next replay.
    m_displayOnly = false;
    m_captureFirst = false;
    m_motionSeen = false;
    m_endReached = false;
    m_stop = false;
    m_hits.Idle();
    return true;
}

bool CIntelliSearch::Pause(bool on) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_port >= 0 && m_streamOpened)
        Reelix_Pause(m_port, on ? 1 : 0);
    return true;
}

// Falls back to the start of the range while no stream is open or the player has no time yet.
time_t CIntelliSearch::GetPlayTime() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_port >= 0 && m_streamOpened) {
        const time_t t = playback::UnpackPlayerTime(Reelix_GetSpecialData(m_port));
        if (t != 0) {
            m_currentTime = t;
            return t;
        }
    }
    return m_start;
}

// Refused during a play or when MaxRegions is reached. Without an analyser the region is just
// stored, and SetMotionAnalyze applies it later.
bool CIntelliSearch::AddRegion(const MOTION_REGION& region) {
    if (m_running || m_regions.count >= MaxRegions)
        return false;
    m_regions.regions[m_regions.count++] = region;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_motion) {
        MOTION_Reset(m_motion);
        MOTION_SetRegions(m_motion, &m_regions);
    }
    return true;
}

void CIntelliSearch::DeleteRegion(int selected) {
    if (m_regions.count == 0)
        return;
    // A selection outside the list means the last region. With four regions, 1 moves regions 2 and
    // 3 down one place, while -1 drops region 3.
    const uint32_t at =
        selected >= 0 && uint32_t(selected) < m_regions.count ? uint32_t(selected) : m_regions.count - 1;
    for (uint32_t i = at; i + 1 < m_regions.count; ++i)
        m_regions.regions[i] = m_regions.regions[i + 1];
    --m_regions.count;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_motion)
        MOTION_SetRegions(m_motion, &m_regions);
}

void CIntelliSearch::ClearRegions() {
    m_regions.count = 0;
    m_hits.Idle();
}
