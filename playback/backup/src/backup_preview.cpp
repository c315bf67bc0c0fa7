/*
 * Plays a stored span of one channel in a window. Start opens a stream and a segment on the
 * reader, takes a player port and begins to read; the reader then hands its bytes to Data, which
 * finds the preview by its number in a shared table. The header opens the player and later pieces
 * are fed into it. Start and Stop run under the preview's lock and both tear down through
 * CloseSlot, which ends the reading before the player. The port outlives CloseSlot and is freed by
 * its callers.
 */
#include "playback/backup/backup_dialog.h"

#include "engine/stream_mag.h"
#include "sdk/reelctl/reelctl.h"

#include <ctime>

namespace {

// The previews the reader's callbacks may reach, by number (a 32-bit user value holds no pointer).
std::mutex g_previewsLock;
// A preview's number is its index here, and a null entry is free.
CBackupPreview* g_previews[8] = {};

// Returns the first free index, or -1 when all eight are taken. Data finds no preview for -1 and
// drops whatever arrives.
LONG Register(CBackupPreview* preview) {
    std::lock_guard<std::mutex> guard(g_previewsLock);
    for (LONG i = 0; i < 8; ++i)
        if (g_previews[i] == nullptr) {
            g_previews[i] = preview;
            return i;
        }
    return -1;
}

} // namespace

// Unpacks a local time from bit fields: years since 2000 in the top 6 bits, then month 4, day 5,
// hour 5, minute 6 and second 6. A year field of 25 gives tm_year 125, which is 2025. Zero means
// no time, and a time mktime cannot convert also gives 0.
PbTime PackedPlayTime(DWORD v) {
    if (v == 0)
        return 0;
    std::tm tm{};
    tm.tm_year = int(v >> 26) + 2000 - 1900;
    tm.tm_mon = int((v >> 22) & 15) - 1;
    tm.tm_mday = int((v >> 17) & 31);
    tm.tm_hour = int((v >> 12) & 31);
    tm.tm_min = int((v >> 6) & 63);
    tm.tm_sec = int(v & 63);
    // With -1 mktime works out itself whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    const time_t t = mktime(&tm);
    return t < 0 ? 0 : PbTime(t);
}

CBackupPreview::CBackupPreview() {
    m_number = Register(this);
}

CBackupPreview::~CBackupPreview() {
    // The stream is closed first; only then is the number given up for another preview to take.
    Stop();
    std::lock_guard<std::mutex> guard(g_previewsLock);
    if (m_number >= 0)
        g_previews[m_number] = nullptr;
}

CStreamMag* CBackupPreview::Reader() const {
    return m_reader != nullptr ? m_reader : g_StreamMag;
}

// Callers hold m_lock. m_reading is cleared first because Input may be looping on a full player,
// and that loop has to end before the stream can close.
void CBackupPreview::CloseSlot() {
    CStreamMag* reader = Reader();
    m_reading = 0; // a reader thread waiting for room in the player gives up
    if (m_slot >= 0 && reader != nullptr) {
        if (m_segment >= 0 && reader->CloseSegment(m_slot, m_segment))
            m_segment = -1;
        reader->CloseStream(m_slot); // the reader thread has ended: no callback after this
    }
    m_slot = -1;
    m_segment = -1;
    StopPlayer();
}

BOOL CBackupPreview::Start(LONG channel, LONG mask, PbTime start, PbTime end, HWND picture) {
    std::lock_guard<std::mutex> guard(m_lock);
    CStreamMag* reader = Reader();
    const PlaybackWidgetHost& host = PbHost();
    // Only what the user may play back is shown.
    if (channel < 0 || channel >= kPbCameraSlots || !host.m_PlaybackRights[channel])
        return FALSE;
    if (reader == nullptr || host.m_pDiskClass == nullptr || !host.m_pDiskClass->IsOpen())
        return FALSE;
    // StopPlayer, called in here, still needs the old port and the old window, so both are
    // replaced only afterwards.
    CloseSlot();
    if (m_port >= 0) {
        Reelix_FreePort(m_port);
        m_port = -1;
    }
    m_picture = picture;
    const LONG slot = reader->OpenStream(channel, 0, &CBackupPreview::Data, m_number);
    if (slot < 0)
        return FALSE;
    m_slot = slot;
    m_segment = reader->OpenSegment(slot, mask, start, end, nullptr);
    LONG port = -1;
    if (m_segment < 0 || !Reelix_GetPort(&port) || port < 0) {
        CloseSlot();
        return FALSE;
    }
    m_port = port;
    // The port and this flag are set before StartRead: Data drops bytes while the port is
    // negative, and Input gives up while m_reading is 0.
    m_reading = 1;
    if (reader->StartRead(slot) && reader->SeekTime(slot, start))
        return TRUE;
    CloseSlot();
    Reelix_FreePort(port);
    m_port = -1;
    return FALSE;
}

BOOL CBackupPreview::Stop() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Taken before the teardown resets the fields; the result tells whether there was anything to
    // stop.
    const BOOL was = m_slot >= 0 || m_port >= 0;
    CloseSlot();
    if (m_port >= 0) {
        Reelix_FreePort(m_port);
        m_port = -1;
    }
    return was;
}

PbTime CBackupPreview::PlayTime() const {
    return m_playerOpen && m_port >= 0 ? PackedPlayTime(Reelix_GetSpecialData(m_port)) : 0;
}

void CALLBACK CBackupPreview::Data(LONG, LONG kind, const BYTE* bytes, LONG length, LONG user) {
    CBackupPreview* self = nullptr;
    {
        // The lock covers only the lookup, so a long wait in Input does not hold up other previews
        // that register or leave.
        std::lock_guard<std::mutex> guard(g_previewsLock);
        self = user >= 0 && user < 8 ? g_previews[user] : nullptr;
    }
    if (self == nullptr || self->m_port < 0)
        return;
    // Data that comes before a header is dropped. Once the player is open, a further header is
    // passed on like any other piece.
    if (kind == StreamMagHeader && !self->m_playerOpen)
        self->OpenPlayer(bytes, length);
    else if (self->m_playerOpen)
        self->Input(bytes, length);
}

BOOL CBackupPreview::OpenPlayer(const BYTE* header, LONG length) {
    const LONG port = m_port;
    if (m_playerOpen)
        StopPlayer();
    if (!Reelix_SetStreamOpenMode(port, 1) || !Reelix_OpenStream(port, header, DWORD(length), 1024000)) {
        Reelix_GetLastError(port);
        return FALSE;
    }
    // A display buffer that cannot be set only costs smoothness; the reader thread shows no box.
    Reelix_SetDisplayBuf(port, 1);
    // On failure the stream opened above is closed again and m_playerOpen stays 0, so the next
    // header makes a new attempt.
    if (!Reelix_Play(port, m_picture)) {
        Reelix_CloseStream(port);
        return FALSE;
    }
    Reelix_ThrowBFrameNum(port, 0);
    m_playerOpen = 1;
    return TRUE;
}

BOOL CBackupPreview::Input(const BYTE* bytes, LONG length) {
    const LONG port = m_port;
    // A full buffer is retried until the player takes the data or the preview is stopped.
    while (m_playerOpen && m_reading) {
        if (Reelix_InputData(port, bytes, DWORD(length)))
            return TRUE;
        // Error 11 is the one that is retried; any other drops this piece.
        if (Reelix_GetLastError(port) != 11)
            return FALSE;
        Sleep(1);
    }
    return FALSE;
}

// The player is stopped only if it is open, but the window is erased and repainted in either case.
// The port is kept.
void CBackupPreview::StopPlayer() {
    if (m_playerOpen && m_port >= 0) {
        Reelix_Stop(m_port);
        Reelix_CloseStream(m_port);
    }
    m_playerOpen = 0;
    if (m_picture != nullptr && IsWindow(m_picture))
        InvalidateRect(m_picture, nullptr, TRUE);
}
