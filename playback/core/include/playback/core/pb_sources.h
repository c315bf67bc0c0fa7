// The playback sources: every configured camera and the local clips listed in "PlaybackCfg.dat" in
// the program folder, keyed by a small source id. Used on the user-interface thread only.
#pragma once

#include "platform/win32/types.h"

#include <map>
#include <memory>
#include <string>

enum : int { PbSourceCamera = 1, PbSourceFile = 2, PbSourceNone = 3 };

struct PbCameraInfo {
    int id = -1;
    int device = -1; // device slot 0..63
    char cameraName[32]{};
    char cameraId[64]{};
    int channel = -1;
    char filePath[260]{};
    char extraText[260]{};
    int sourceType = PbSourceCamera;
    PbCameraInfo* next = nullptr; // lists handed in and out; the map does not follow it
};

// Frees a list linked by next.
void PbFreeList(PbCameraInfo* list);

class CPlaybackDataMag {
public:
    CPlaybackDataMag() = default;
    ~CPlaybackDataMag() = default;
    CPlaybackDataMag(const CPlaybackDataMag&) = delete;
    CPlaybackDataMag& operator=(const CPlaybackDataMag&) = delete;

    // Empties the list, reads "PlaybackCfg.dat" from the program folder, adds the configured cameras.
    void PbDataMag_Refresh();
    // The same with the file's folder given (a "\" is put between folder and name when missing).
    void RefreshFrom(const char* folder);
    // Adds a copy of each entry of the list; an id already present keeps its entry. False for a null
    // list or when a copy cannot be made.
    bool PbDataMag_AddCamera(const PbCameraInfo* list);
    // A new list of copies with the ids 1, 2, 3, ... up to the first missing one (the caller frees it
    // with PbFreeList). Always true.
    bool PbDataMag_GetAllCamera(PbCameraInfo** list) const;
    bool GetCamera(int id, PbCameraInfo* info) const;
    // The largest id plus 1; 1 for an empty list.
    int NextId() const;
    void Clear() { m_map.clear(); }

    // Reads the text of "PlaybackCfg.dat" (as on disk) and adds its records.
    void ReadConfigText(const std::string& bytes);

private:
    std::map<WORD, std::unique_ptr<PbCameraInfo>> m_map;
};

// The program's one source list.
CPlaybackDataMag& PlaybackDataMag();
