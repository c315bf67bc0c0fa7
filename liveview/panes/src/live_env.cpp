/*
 * Connects the live-view panes to the rest of the program. One application object holds the state
 * the panes share, the right to watch each device and the talk with a device. ILiveEngine passes
 * stream, recording, PTZ and log calls on to the engine, and panes reach it through LiveEngine(),
 * so another implementation can be put in its place. Two helpers carry a camera item through drag
 * and drop.
 */
#include "liveview/panes/live_env.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"

#include <cstring>

LiveViewApp& LiveApp() {
    static LiveViewApp* app = new LiveViewApp; // lives to the end: panes and threads may outlast statics
    return *app;
}

// The talk object is made on the first call and kept for later ones. The handle is only returned:
// m_lTalkHandle, m_nTalkDevice and m_bTalkOn are not set here, though StopTalk resets them.
LONG LiveViewApp::StartTalk(LONG login) {
    if (!m_pTalk)
        m_pTalk = std::make_unique<CDeviceTalk>();
    return m_pTalk->Start(login);
}

void LiveViewApp::StopTalk() {
    if (m_pTalk)
        m_pTalk->Stop();
    m_lTalkHandle = -1;
    m_nTalkDevice = -1;
    m_bTalkOn = FALSE;
}

bool LiveViewApp::MayWatch(LONG device) const {
    // This must come first, since the number also indexes m_LiveRight below.
    if (device < 0 || device >= MAX_DEV_SLOTS)
        return false;
    const NvrDevRecord d = ConfigOwner().Device(device);
    return d.IsUsed && !d.IsDisabled && m_LiveRight[device];
}

// When the ask hook is set it answers instead of the message box, and it gets the style without
// the extra bit.
int LiveViewApp::Ask(const CString& text, UINT style) const {
    return ask ? ask(text, style) : AfxMessageBox(text, style | 0x80000);
}

void OfferCameraItem(COleDataSource* source, LONG item) {
    if (!source)
        return;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(LONG));
    if (!block)
        return;
    if (void* p = GlobalLock(block)) {
        std::memcpy(p, &item, sizeof item);
        GlobalUnlock(block);
    }
    // The data source owns the block from here on, so it is not freed.
    source->CacheGlobalData(CF_TAVO_CAMERA_ITEM, block);
}

bool ReadCameraItem(const COleDataObject* data, LONG* item) {
    if (!data || !item || !data->IsDataAvailable(CF_TAVO_CAMERA_ITEM))
        return false;
    HGLOBAL block = data->GetGlobalData(CF_TAVO_CAMERA_ITEM);
    if (!block)
        return false;
    bool ok = false;
    if (GlobalSize(block) == sizeof(LONG)) {
        if (const void* p = GlobalLock(block)) {
            std::memcpy(item, p, sizeof(LONG));
            GlobalUnlock(block);
            ok = true;
        }
    }
    // GetGlobalData hands over a block the caller must free, whether or not its size was accepted.
    GlobalFree(block);
    return ok;
}

// ---- the engine ----

int ILiveEngine::GetStreamHead(LONG row, LONG sub, BYTE* buffer, LONG* length) {
    return theApp.m_sys.SysGetStreamHead(row, sub, buffer, length);
}
int ILiveEngine::AddPreviewPort(LONG row, IStreamSink* player, LONG sub) {
    return theApp.m_sys.SysAddPreviewPort(row, player, sub);
}
int ILiveEngine::RemovePreviewPort(LONG row, LONG slot) {
    return theApp.m_sys.SysRemovePreviewPort(row, slot);
}
void ILiveEngine::SetConnPortSlot(LONG row, LONG slot, LONG sub) {
    theApp.m_sys.SysSetConnPortSlot(row, slot, sub);
}
int ILiveEngine::MakeKeyFrame(LONG row) {
    return theApp.m_sys.SysMakeKeyFrame(row);
}
int ILiveEngine::SetConnRecord(LONG row, LONG type, BOOL on) {
    return theApp.m_sys.SysSetConnRecord(row, type, on, 1, -1);
}
void ILiveEngine::PTZControl(LONG row, LONG command, LONG stop, LONG speed) {
    theApp.m_sys.SysPTZControl(row, command, stop, speed);
}
LONG ILiveEngine::GetRecordType(LONG recordNode) {
    return theApp.m_sys.m_PulseFilter.GetRecordType(recordNode);
}
LONG ILiveEngine::IsManualRecording(LONG recordNode) {
    return theApp.m_sys.m_PulseFilter.IsManualRecording(recordNode);
}
void ILiveEngine::AddLog(LONG minorType, LONG device, LONG channel) {
    SysLogRecord record;
    std::memcpy(record.Operator, LiveApp().m_CurUser, sizeof record.Operator - 1);
    record.MajorLogType = LogMajorOperation;
    record.SubLogType = minorType;
    record.DeviceID = device;
    record.CameraID = channel;
    theApp.m_sys.m_SysLogQueue.AddLog(record);
}

namespace {
ILiveEngine g_defaultEngine;
ILiveEngine* g_engine = &g_defaultEngine;
PaneBarFactory g_barFactory;
} // namespace

ILiveEngine& LiveEngine() {
    return *g_engine;
}

// The engine is not owned: it must live as long as it is set. Null brings back the default one.
void SetLiveEngine(ILiveEngine* engine) {
    g_engine = engine ? engine : &g_defaultEngine;
}

void SetPaneBarFactory(PaneBarFactory factory) {
    g_barFactory = std::move(factory);
}

// Null when no factory has been set, so callers must be ready to work without a bar.
IPaneButtonBar* MakePaneBar(CWnd* panel) {
    return g_barFactory ? g_barFactory(panel) : nullptr;
}
