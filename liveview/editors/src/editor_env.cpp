/*
 * Gives the editors one replaceable set of services and a small preview player. Callers reach the
 * services through EditorServices(), which yields the default object unless SetEditorServices has
 * put another in its place. The default methods forward to the system object, the configuration
 * owner, the log queue or the Ombra SDK, and turn their results into plain integers. CEditorStream
 * uses the same services to lend its player to a camera's connection row, and remembers whether it
 * got the row, so that it later gives back only what it took.
 */
#include "liveview/editors/editor_env.h"

#include "db/database.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "liveview/widgets/msgboxex.h"
#include "liveview/panes/live_env.h"
#include "sdk/ombra/ombra_sdk.h"

#include <cstring>
#include <new>

namespace {
IEditorServices g_default;
// Never null, so EditorServices() can dereference it unchecked. The object is not owned here: a
// replacement must outlive its use.
IEditorServices* g_services = &g_default;
CopyDialogHook g_copyDialog = nullptr;

bool ValidRow(LONG row) {
    return row >= 0 && row < MAX_CONN_ROWS;
}

// Failure is negative, as in SavePrevGroup, but success is 1 here and 0 there, so callers should
// test for < 0.
int Saved(ConfigStatus status) {
    return status == ConfigStatus::Ok ? 1 : -1;
}
} // namespace

IEditorServices& EditorServices() {
    return *g_services;
}

void SetEditorServices(IEditorServices* services) {
    g_services = services ? services : &g_default;
}

void SetCopyDialogHook(CopyDialogHook hook) {
    g_copyDialog = hook;
}

// Only a VideoFormat of 1 gives 480. Other formats, and device numbers outside the table, give
// 576.
LONG PictureHeightOf(LONG device) {
    if (device < 0 || device >= MAX_DEV_SLOTS)
        return 576;
    return ConfigOwner().Device(device).Camera.Param.CameraView.VideoFormat == 1 ? 480 : 576;
}

int IEditorServices::SetChanConfig(LONG device, LONG channel, LONG kind, const void* data, DWORD size) {
    return theApp.m_sys.SysSetChanConfig({device, channel, kind, data, size});
}

int IEditorServices::SetDetectTestHook(LONG device, LONG type, DetectHook hook) {
    return theApp.m_sys.SysSetDetectTestHook(device, type, hook);
}

int IEditorServices::MakeKeyFrame(LONG row) {
    return theApp.m_sys.SysMakeKeyFrame(row);
}

BOOL IEditorServices::SetConnEditPlayer(LONG row, IStreamSink* player) {
    return theApp.m_sys.SysSetConnEditPlayer(row, player) ? TRUE : FALSE;
}

void IEditorServices::ClearConnEditPlayer(LONG row) {
    theApp.m_sys.SysClearConnEditPlayer(row);
}

LONG IEditorServices::RealPlayHandle(LONG row) {
    // The range test must come first, because the row indexes m_Conn in the second half of the
    // condition.
    if (!ValidRow(row) || !theApp.m_sys.m_Conn[row].inUse)
        return -1;
    return theApp.m_sys.m_Conn[row].mainHandle;
}

int IEditorServices::GetVideoEffect(LONG handle, DWORD* brightness, DWORD* contrast, DWORD* saturation,
                                    DWORD* hue) {
    // DWORD and uint32_t are distinct types on Windows, so the SDK fills locals. They start at
    // zero, which gives the outputs a defined value even if the call writes nothing.
    uint32_t b = 0, c = 0, s = 0, h = 0;
    const int ok = OMBRA_ClientGetVideoEffect(handle, &b, &c, &s, &h);
    *brightness = b, *contrast = c, *saturation = s, *hue = h;
    return ok;
}

int IEditorServices::SetVideoEffect(LONG handle, DWORD brightness, DWORD contrast, DWORD saturation,
                                    DWORD hue) {
    return OMBRA_ClientSetVideoEffect(handle, brightness, contrast, saturation, hue);
}

int IEditorServices::SetCardVideoPara(LONG, int, int, int, int) {
    return 0;
}

// A camera has one channel here: the settings are the slot's.
int IEditorServices::SaveCameraColor(LONG device, LONG, int brightness, int contrast, int hue,
                                     int saturation) {
    return Saved(ConfigOwner().SetCameraColor(static_cast<int>(device), static_cast<BYTE>(brightness),
                                              static_cast<BYTE>(contrast), static_cast<BYTE>(hue),
                                              static_cast<BYTE>(saturation)));
}

int IEditorServices::SaveCameraView(LONG device, LONG, const CameraViewCfg& view) {
    return Saved(ConfigOwner().SetCameraView(static_cast<int>(device), view));
}

int IEditorServices::SaveMoveDetect(LONG device, LONG, const MoveDetectCfg& cfg) {
    return Saved(ConfigOwner().SetMoveDetect(static_cast<int>(device), cfg, true));
}

int IEditorServices::SaveShelterDetect(LONG device, LONG, const ShelterDetectCfg& cfg) {
    return Saved(ConfigOwner().SetShelterDetect(static_cast<int>(device), cfg));
}

int IEditorServices::SavePrevGroup(LONG group, const CPrwGroup& record) {
    return ConfigOwner().SetPreviewGroup(static_cast<int>(group), record) == ConfigStatus::Ok ? 0 : -1;
}

void IEditorServices::AddLog(LONG minorType, LONG device, LONG channel) {
    SysLogRecord record;
    std::memcpy(record.Operator, LiveApp().m_CurUser, sizeof record.Operator - 1);
    // Entries without a device, such as the group editor's with -1, skip the address lookup, which
    // would index outside the device table.
    if (device >= 0 && device < MAX_DEV_SLOTS)
        std::memcpy(record.IPAdress, ConfigOwner().Device(device).DevIP, sizeof record.IPAdress - 1);
    record.MajorLogType = LogMajorOperation;
    record.SubLogType = minorType;
    record.DeviceID = device;
    record.CameraID = channel;
    theApp.m_sys.m_SysLogQueue.AddLog(record);
}

BOOL IEditorServices::RunCopyDialog(CWnd* parent, BYTE selected[64]) {
    // Cleared before the hook is tested, so without a hook the caller gets FALSE and an empty
    // selection.
    std::memset(selected, 0, 64);
    return g_copyDialog ? g_copyDialog(parent, selected) : FALSE;
}

int IEditorServices::Message(UINT textId, UINT style) {
    CString text;
    text.LoadString(textId);
    return SkinnedMessageBox(text, style);
}

LONG EditorMonitorNumber(HWND window) {
    HMONITOR monitor = ::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    // Without a numbering callback, a monitor that was found counts as number 1 and a null handle
    // as -1, which FollowMonitor ignores.
    return LiveApp().monitorNumber ? LiveApp().monitorNumber(monitor) : (monitor ? 1 : -1);
}

// The allocation may yield null instead of throwing, so Start, Stop and FollowMonitor each test
// m_pPlay.
CEditorStream::CEditorStream() : m_pPlay(new (std::nothrow) CPreviewPlay) {}

CEditorStream::~CEditorStream() {
    // Must precede the delete, as the connection row may still hold the raw player pointer.
    StopAny();
    delete m_pPlay;
}

BOOL CEditorStream::Start(LONG device, LONG channel, HWND window) {
    if (device < 0 || device >= MAX_DEV_SLOTS || channel < 0 || !m_pPlay)
        return FALSE;
    if (m_bPreviewing)
        StopAny();
    IEditorServices& services = EditorServices();
    const LONG row = ConfigOwner().Device(device).Camera.MainConnRow;
    services.MakeKeyFrame(row);
    // Refused when another editor holds the row: the picture then stays dark, editing goes on.
    const BOOL attached = services.SetConnEditPlayer(row, m_pPlay);
    if (!m_pPlay->StartPreview(device, channel, window, 0)) {
        // Undo the attachment, but only if this call made it.
        if (attached)
            services.ClearConnEditPlayer(row);
        return FALSE;
    }
    m_bPreviewing = TRUE;
    m_nDevice = device;
    m_nChannel = channel;
    // -1 records that the row was refused, so Stop does not detach the player of the editor that
    // holds it.
    m_nRow = attached ? row : -1;
    return TRUE;
}

int CEditorStream::Stop(LONG device, LONG channel) {
    if (!m_bPreviewing || !m_pPlay || device < 0 || channel < 0)
        return -1;
    if (m_nRow >= 0)
        EditorServices().ClearConnEditPlayer(m_nRow);
    m_pPlay->StopPreview(TRUE);
    m_bPreviewing = FALSE;
    m_nDevice = m_nChannel = m_nRow = -1;
    m_nMonitor = -1;
    return 0;
}

void CEditorStream::FollowMonitor(HWND window) {
    if (!m_pPlay || !window)
        return;
    const LONG number = EditorMonitorNumber(window);
    // The number is kept only after the switch succeeds, so a failed switch is tried again on the
    // next call. Stop resets it to -1, which makes the next preview choose its device anew.
    if (number >= 0 && number != m_nMonitor && m_pPlay->SetDDrawDevice(number))
        m_nMonitor = number;
}
