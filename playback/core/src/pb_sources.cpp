/*
 * Builds the table of playback sources and hands out copies of its entries. A refresh empties the
 * table, reads the records of PlaybackCfg.dat, then adds one camera for each channel of every
 * device slot in use. That order matters: records from the file keep their own ids, and the
 * cameras are numbered after the highest of them. Entries are keyed by the low 16 bits of the id,
 * and the first one stored under a key stays.
 */
#include "playback/core/pb_sources.h"

#include "core/path_helpers.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "platform/win32/win32.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Cuts the text to N - 1 characters so that the terminating zero always fits; N is taken from the
// array itself.
template <size_t N> void CopyText(char (&to)[N], const std::string& from) {
    const size_t n = from.size() < N - 1 ? from.size() : N - 1;
    std::memcpy(to, from.data(), n);
    to[n] = 0;
}

// The lines as a text-mode read with a 256-byte buffer hands them out: a carriage return before a line
// feed is dropped, and a line longer than 255 characters comes in pieces.
std::vector<std::string> TextLines(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        text += bytes[i];
    }
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        // A line of 300 characters, line feed included, comes out as pieces of 255 and 45, because
        // the next search starts where this piece ended.
        if (end - at > 255)
            end = at + 255;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// The value of a field line: the line without its last two characters, after the first "~". A line
// too short for that or without "~" has an empty value.
std::string FieldValue(const std::string& line) {
    if (line.size() < 2)
        return {};
    // For example, "x~12;" followed by a line feed loses its last two characters and gives "12".
    const std::string body = line.substr(0, line.size() - 2);
    const size_t tilde = body.find('~');
    return tilde == std::string::npos ? std::string() : body.substr(tilde + 1);
}

// Text that does not start with a number gives 0, so an empty field reads as 0.
int Number(const std::string& text) {
    return std::atoi(text.c_str());
}

} // namespace

// The next pointer is read before the entry is deleted. The lists from PbDataMag_GetAllCamera,
// which belong to the caller, can be released this way.
void PbFreeList(PbCameraInfo* list) {
    while (list) {
        PbCameraInfo* next = list->next;
        delete list;
        list = next;
    }
}

CPlaybackDataMag& PlaybackDataMag() {
    static CPlaybackDataMag mag;
    return mag;
}

void CPlaybackDataMag::PbDataMag_Refresh() {
    char folder[MAX_PATH];
    GetProgramDir(folder);
    RefreshFrom(folder);
}

void CPlaybackDataMag::RefreshFrom(const char* folder) {
    m_map.clear();
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    path += "PlaybackCfg.dat";
    // A file that cannot be opened is no error: the table then holds just the device cameras.
    HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        std::string bytes;
        char piece[4096];
        DWORD got = 0;
        while (ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0)
            bytes.append(piece, got);
        CloseHandle(file);
        ReadConfigText(bytes);
    }
    for (int slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        const NvrDevRecord dev = ConfigOwner().Device(slot);
        if (!dev.IsUsed)
            continue;
        // The inner break leaves only the channel loop, so this flag carries a failed allocation
        // out to end the slot loop too.
        bool failed = false;
        for (int j = 0; j < dev.CameraNum; ++j) {
            PbCameraInfo info;
            // The id is worked out anew for each camera, after the previous one was stored: with
            // file ids 1, 2 and 5 the first camera gets 6 and the next 7.
            info.id = NextId();
            info.device = slot;
            info.channel = j;
            // A slot holds one camera record; further camera indices take its texts as well.
            CopyText(info.cameraName, std::string(dev.Camera.CameraName, strnlen(dev.Camera.CameraName, 31)));
            CopyText(info.cameraId, std::string(dev.Camera.cCameraID, strnlen(dev.Camera.cCameraID, 63)));
            info.sourceType = PbSourceCamera;
            if (!PbDataMag_AddCamera(&info)) {
                failed = true;
                break;
            }
        }
        if (failed)
            break;
    }
}

// A record is a line containing "^S" followed by eight lines in fixed order. The first of these is
// the bare id, the other seven are field lines read through FieldValue.
void CPlaybackDataMag::ReadConfigText(const std::string& bytes) {
    const std::vector<std::string> lines = TextLines(bytes);
    size_t at = 0;
    for (;;) {
        while (at < lines.size() && lines[at].find("^S") == std::string::npos)
            ++at;
        // The end test must come first: the sizes are unsigned, and with at equal to the line
        // count the subtraction would wrap to a huge number.
        if (at >= lines.size() || lines.size() - at - 1 < 8)
            return; // no further record, or one cut short by the end of the file
        ++at;
        PbCameraInfo info;
        info.id = Number(lines[at++]);
        info.sourceType = Number(FieldValue(lines[at++]));
        CopyText(info.cameraName, FieldValue(lines[at++]));
        CopyText(info.cameraId, FieldValue(lines[at++]));
        info.device = Number(FieldValue(lines[at++]));
        info.channel = Number(FieldValue(lines[at++]));
        CopyText(info.filePath, FieldValue(lines[at++]));
        CopyText(info.extraText, FieldValue(lines[at++]));
        // PbDataMag_AddCamera follows next from the entry it is given, so a single record must end
        // the chain here.
        info.next = nullptr;
        if (!PbDataMag_AddCamera(&info))
            return;
    }
}

// Stores copies, so the caller keeps its list. A null list or a failed allocation gives false, and
// entries added before the failure remain.
bool CPlaybackDataMag::PbDataMag_AddCamera(const PbCameraInfo* list) {
    if (!list)
        return false;
    for (const PbCameraInfo* p = list; p; p = p->next) {
        // Ids that differ by a multiple of 65536 share a key: 65537 is taken for 1 and skipped
        // when 1 exists.
        const WORD key = WORD(p->id);
        if (m_map.count(key))
            continue;
        std::unique_ptr<PbCameraInfo> copy(new (std::nothrow) PbCameraInfo(*p));
        if (!copy) {
            OutputDebugString("QV-TRACE CPlaybackDataMag::PbDataMag_AddCamera pbCameraTemp Failed !");
            return false;
        }
        copy->next = nullptr;
        m_map.emplace(key, std::move(copy));
    }
    return true;
}

// Walks the ids upwards from 1 and stops at the first gap, so ids 1, 2 and 5 give a list of two.
// The caller owns the copies.
bool CPlaybackDataMag::PbDataMag_GetAllCamera(PbCameraInfo** list) const {
    PbCameraInfo* head = nullptr;
    PbCameraInfo** tail = &head;
    for (int id = 1;; ++id) {
        auto it = m_map.find(WORD(id));
        // Id 65536 would become key 0 again, so the limit ends the walk even when the table is
        // full.
        if (it == m_map.end() || id > 0xFFFF)
            break;
        PbCameraInfo* copy = new (std::nothrow) PbCameraInfo(*it->second);
        if (!copy) {
            OutputDebugString("QV-TRACE CPlaybackDataMag::PbDataMag_GetAllCamera pbCameraTemp Failed !");
            break;
        }
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    *list = head;
    return true;
}

bool CPlaybackDataMag::GetCamera(int id, PbCameraInfo* info) const {
    auto it = m_map.find(WORD(id));
    if (it == m_map.end() || !info)
        return false;
    *info = *it->second;
    info->next = nullptr;
    return true;
}

// Takes the highest stored id plus one and does not fill gaps.
int CPlaybackDataMag::NextId() const {
    int best = 0;
    for (const auto& [key, entry] : m_map)
        best = std::max(best, entry->id);
    return m_map.empty() ? 1 : best + 1;
}
