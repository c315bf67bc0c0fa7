/*
 * Owns the objects that receive from the POS sources, one slot per source id. A CSinglePOS wraps
 * one parser, either network or serial, and passes start, stop and callback calls on to it;
 * CPosManagement checks the id, finds the object and forwards to it. An object is created first,
 * then given its callbacks, then started. Free ids wait in a separate queue, which creation does
 * not touch and deletion refills.
 */
#include "pos/pos_management.h"

#include <cstring>
#include <new>

// The connection type chooses the parser once, for the life of the object. When the allocation
// fails the object still exists without a parser, and its start, stop and callback methods then
// return FALSE.
CSinglePOS::CSinglePOS(const POS_BASIC& settings) : m_settings(settings) {
    const POS_SERIAL_PARAM& c = settings.Connection;
    if (c.ConnectType == 1) {
        m_pParsePosData = new (std::nothrow) CNCIOServer();
        if (!m_pParsePosData)
            OutputDebugStringA("QV-TRACE CSinglePOS::CSinglePOS m_pParsePosData Failed !");
    } else {
        m_pParsePosData =
            new (std::nothrow) CSerialPort(c.Baudrate, c.Databit, c.Stopbit, c.Parity, c.Folwctrl);
        if (!m_pParsePosData)
            OutputDebugStringA("QV-TRACE CSinglePOS::CSinglePOS(S m_pParsePosData Failed !");
    }
    if (m_pParsePosData) {
        // The zeroed buffer of 17 bytes ends the address with a zero even when a field of 16 bytes
        // is filled completely.
        char address[17] = {};
        memcpy(address, c.IOServerIP, sizeof c.IOServerIP);
        m_pParsePosData->SetParam(settings.POSID, settings.RuleID, address, c.Port);
    }
}

// The parser is stopped and closed whatever m_running says, because it must not receive any more
// when it is deleted.
CSinglePOS::~CSinglePOS() {
    if (m_pParsePosData) {
        m_pParsePosData->Stop();
        m_pParsePosData->Close();
        delete m_pParsePosData;
    }
}

// m_running follows the parser's own answer, so a failed start leaves the object stopped and it
// can be tried again.
BOOL CSinglePOS::Start() {
    if (!m_pParsePosData)
        return FALSE;
    m_running = m_pParsePosData->Start() != FALSE;
    return m_running;
}

BOOL CSinglePOS::Stop() {
    if (!m_pParsePosData || !m_running)
        return FALSE;
    m_running = false;
    return m_pParsePosData->Stop();
}

BOOL CSinglePOS::EnableCallback(int slot, BOOL on) {
    return m_pParsePosData ? m_pParsePosData->EnableCallback(slot, on) : FALSE;
}

BOOL CSinglePOS::SetCallback(int slot, POS_TEXT_CALLBACK callback, void* user) {
    return m_pParsePosData ? m_pParsePosData->SetCallback(slot, callback, user) : FALSE;
}

CPosManagement::CPosManagement() = default;

CPosManagement::~CPosManagement() {
    // Sources still present at the end are stopped and freed, so that no receive thread outlives them.
    for (CSinglePOS*& p : m_pPOSObject) {
        delete p;
        p = nullptr;
    }
}

BOOL CPosManagement::PutFreeID(int id) {
    return m_freeIds.Push(id);
}

// The id leaves the queue here. A caller that ends up not using it has to return it with
// PutFreeID, or it stays out of circulation.
int CPosManagement::GetFreeID() {
    if (m_freeIds.IsEmpty())
        return -1;
    const int id = *m_freeIds.Front();
    m_freeIds.Pop();
    return id;
}

// The id comes in the record and is not taken from the free queue here; a new source needs one
// from GetFreeID first, or the queue would offer it again.
BOOL CPosManagement::CreatePOSObject(const POS_BASIC& stPOSBasic) {
    // A record outside the slots or for an occupied slot is refused rather than overwriting one.
    if (m_count >= POS_MAX_SOURCES || !Valid(stPOSBasic.POSID) || m_pPOSObject[stPOSBasic.POSID])
        return FALSE;
    m_pPOSObject[stPOSBasic.POSID] = new (std::nothrow) CSinglePOS(stPOSBasic);
    if (!m_pPOSObject[stPOSBasic.POSID]) {
        OutputDebugStringA(
            "QV-TRACE  CPosManagement::CreatePOSObject new m_pPOSObject[stPOSBasic.nPOSID] Failed !");
        return FALSE;
    }
    ++m_count;
    return TRUE;
}

// The id goes back to the queue here, so the caller must not put it back a second time.
BOOL CPosManagement::DeletePOSObject(int id) {
    if (!Valid(id) || !m_pPOSObject[id])
        return FALSE;
    delete m_pPOSObject[id];
    m_pPOSObject[id] = nullptr;
    --m_count;
    PutFreeID(id);
    return TRUE;
}

// The old object is stopped and closed before its successor exists. The successor has a new
// parser, so the callbacks must be set and enabled again and the source started again.
BOOL CPosManagement::ModifyPOSObject(int id, const POS_BASIC& stPOSBasic) {
    if (!Valid(id) || !m_pPOSObject[id] || stPOSBasic.POSID != id)
        return FALSE;
    delete m_pPOSObject[id];
    m_pPOSObject[id] = new (std::nothrow) CSinglePOS(stPOSBasic);
    if (!m_pPOSObject[id]) {
        --m_count;
        OutputDebugStringA(
            "QV-TRACE  CPosManagement::ModifyPOSObject new m_pPOSObject[stPOSBasic.nPOSID]] Failed !");
        return FALSE;
    }
    return TRUE;
}

// FALSE also means that the source was already running, not only that it is absent or failed to
// start.
BOOL CPosManagement::StartPOS(int id) {
    CSinglePOS* p = Object(id);
    return p && p->IsStopped() ? p->Start() : FALSE;
}

BOOL CPosManagement::StopPOS(int id) {
    CSinglePOS* p = Object(id);
    return p && !p->IsStopped() ? p->Stop() : FALSE;
}

BOOL CPosManagement::EnableCallback(int id, int slot, BOOL on) {
    CSinglePOS* p = Object(id);
    return p ? p->EnableCallback(slot, on) : FALSE;
}

BOOL CPosManagement::SetCallback(int id, int slot, POS_TEXT_CALLBACK callback, void* user) {
    CSinglePOS* p = Object(id);
    return p ? p->SetCallback(slot, callback, user) : FALSE;
}
