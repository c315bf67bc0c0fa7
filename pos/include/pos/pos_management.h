// The POS manager: up to 16 running POS sources, one per POS id, each wrapped in a CSinglePOS that
// builds the right kind of source from its POS_BASIC record; the free POS ids wait in a queue.
#pragma once

#include "pos/pos_sources.h"

class CSinglePOS {
public:
    explicit CSinglePOS(const POS_BASIC& settings);
    ~CSinglePOS();
    CSinglePOS(const CSinglePOS&) = delete;
    CSinglePOS& operator=(const CSinglePOS&) = delete;

    BOOL Start();
    BOOL Stop();
    BOOL IsStopped() const { return !m_running; }
    BOOL EnableCallback(int slot, BOOL on);
    BOOL SetCallback(int slot, POS_TEXT_CALLBACK callback, void* user);
    CParsePosData* Source() { return m_pParsePosData; }
    const POS_BASIC& Settings() const { return m_settings; }

private:
    POS_BASIC m_settings;
    CParsePosData* m_pParsePosData = nullptr;
    bool m_running = false;
};

class CPosManagement {
public:
    CPosManagement();
    ~CPosManagement();
    CPosManagement(const CPosManagement&) = delete;
    CPosManagement& operator=(const CPosManagement&) = delete;

    BOOL PutFreeID(int id);
    int GetFreeID();
    BOOL CreatePOSObject(const POS_BASIC& stPOSBasic);
    BOOL DeletePOSObject(int id);
    BOOL ModifyPOSObject(int id, const POS_BASIC& stPOSBasic);
    BOOL StartPOS(int id);
    BOOL StopPOS(int id);
    BOOL EnableCallback(int id, int slot, BOOL on);
    BOOL SetCallback(int id, int slot, POS_TEXT_CALLBACK callback, void* user);

    CSinglePOS* Object(int id) { return Valid(id) ? m_pPOSObject[id] : nullptr; }
    int ObjectCount() const { return m_count; }

private:
    static bool Valid(int id) { return id >= 0 && id < POS_MAX_SOURCES; }

    CSinglePOS* m_pPOSObject[POS_MAX_SOURCES] = {};
    int m_count = 0;
    cyclequeue m_freeIds{POS_MAX_SOURCES};
};
