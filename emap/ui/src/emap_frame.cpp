/*
 * Hosts the map dialog in a frame window, keeps it filling the client area and passes showing,
 * hiding, restoring and closing on to it and its preview windows. Alarms come in through
 * CEmapAlarmForward, which posts them to the frame as EMAP_WM_ALARM with a heap record. The
 * frame's handler takes over that record, and OnEmapAlarm marks the alarm on the map if an element
 * is linked to its source. The other alarm services go straight to an inner object when one is
 * set.
 */
#include "emap/ui/emap_frame.h"

#include "emap/ui/emap_strings.h"
#include "ui/vyktabctrl.h"

#include <memory>

// Both hooks are optional: without s_pfnRaise an alarm does not raise the frame, and without
// s_pfnEditRight editing is allowed.
void (*CEmapFrame::s_pfnRaise)(CEmapFrame* frame) = nullptr;
BOOL (*CEmapFrame::s_pfnEditRight)() = nullptr;

BEGIN_MESSAGE_MAP(CEmapFrame, CFrameUI)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_WM_CLOSE()
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_MESSAGE(EMAP_WM_ALARM, OnAlarmMessage)
END_MESSAGE_MAP()

CEmapFrame::CEmapFrame() {
    InstallEmapStrings();
}

CEmapFrame::~CEmapFrame() = default;

int CEmapFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameUI::OnCreate(cs) == -1)
        return -1;
    // A failed dialog does not fail the frame; the other methods test m_dialog.m_hWnd and do
    // nothing without it.
    m_created = m_dialog.Create(this);
    return 0;
}

void CEmapFrame::OnSize(UINT type, int cx, int cy) {
    CFrameUI::OnSize(type, cx, cy);
    if (m_created && m_dialog.m_hWnd) {
        CRect c;
        GetClientRect(&c);
        m_dialog.MoveWindow(&c, TRUE);
        m_dialog.ShowWindow(SW_SHOW);
    }
}

void CEmapFrame::OnPaint() {
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    dc.FillSolidRect(&c, RGB(36, 37, 39));
}

void CEmapFrame::OnShowWindow(BOOL show, UINT status) {
    CFrameUI::OnShowWindow(show, status);
    if (!m_dialog.m_hWnd)
        return;
    int index = -1;
    if (show)
        ShowPreviewWnds(2);
    else if (m_pTabCtrl && m_pTabCtrl->FindTabWnd(this, &index))
        ShowPreviewWnds(0);
    m_dialog.ShowAll(show);
    ApplyEditRight();
}

// Editing is ended before the dialog is disabled, so a user without the right is not left in edit
// mode. OnShowWindow calls this, so the right is checked again at each show or hide.
void CEmapFrame::ApplyEditRight() {
    if (!m_dialog.m_hWnd)
        return;
    const BOOL allowed = !s_pfnEditRight || s_pfnEditRight();
    if (!allowed)
        m_dialog.EndEdit();
    m_dialog.EnableWindow(allowed);
}

void CEmapFrame::OnClose() {
    ShowPreviewWnds(1);
    if (m_dialog.m_hWnd)
        m_dialog.EndEdit();
    CFrameUI::OnClose();
}

// A frame brought back from the task bar or maximised shows its live pop-ups again, as when it is
// shown.
void CEmapFrame::OnSysCommand(UINT id, LPARAM lParam) {
    // Windows uses the low four bits of the command itself, so they are masked off: 0xF032, a
    // maximise by double click, becomes 0xF030.
    const UINT command = id & 0xFFF0;
    if (command == SC_RESTORE || command == SC_MAXIMIZE)
        ShowPreviewWnds(2);
    CFrameUI::OnSysCommand(id, lParam);
}

void CEmapFrame::ShowPreviewWnds(int mode) {
    if (m_dialog.m_hWnd)
        m_dialog.ShowPreviewWnds(mode);
}

// Returns TRUE when the alarm was put on the map. The link is checked before the raise, so an
// alarm that concerns no element does not bring the frame forward.
BOOL CEmapFrame::OnEmapAlarm(LONG kind, LONG source, LONG channel, const EMAP_ALARM_INFO* info) {
    if (!m_dialog.m_hWnd || !m_dialog.HasMaps())
        return FALSE;
    const LONG element = EmapKindOfAlarm(kind);
    if (element < 0 || !m_dialog.IsLinked(element, source, -1, channel))
        return FALSE;
    if (s_pfnRaise)
        s_pfnRaise(this);
    m_dialog.SetAlarmState(TRUE, element, source, channel, info);
    return TRUE;
}

LRESULT CEmapFrame::OnAlarmMessage(WPARAM, LPARAM lParam) {
    // Takes over the record that EmapAlarm released after its post, and frees it on return.
    std::unique_ptr<EMAP_ALARM_INFO> info(reinterpret_cast<EMAP_ALARM_INFO*>(lParam));
    if (info)
        OnEmapAlarm(info->kind, info->source, info->channel, info.get());
    return 0;
}

// ---- the forwarding services ----

void CEmapAlarmForward::EmapAlarm(LONG kind, LONG index, LONG channel, const StoredOleTime& time) {
    // The handle is loaded once, so the test and the post use the same value even if another
    // thread changes m_frame in between.
    const HWND frame = m_frame.load();
    if (!frame)
        return;
    auto info = std::make_unique<EMAP_ALARM_INFO>();
    info->kind = kind;
    info->source = index;
    info->channel = channel;
    info->time = time;
    // Posted, never sent: the engine's thread does not wait on the user-interface thread.
    if (::PostMessage(frame, EMAP_WM_ALARM, 0, reinterpret_cast<LPARAM>(info.get())))
        info.release();
}

// Without an inner object, this and the calls below do nothing and report failure where they
// return a value: -1 for the test mail, false for SMS.
void CEmapAlarmForward::PostMail(const AlarmMailItem& item) {
    if (m_inner)
        m_inner->PostMail(item);
}
int CEmapAlarmForward::SendTestMail(const MailInfoRecord& settings) {
    return m_inner ? m_inner->SendTestMail(settings) : -1;
}
bool CEmapAlarmForward::SmsReady() {
    return m_inner && m_inner->SmsReady();
}
void CEmapAlarmForward::QueueSms(const char* phone, const char* text) {
    if (m_inner)
        m_inner->QueueSms(phone, text);
}
void CEmapAlarmForward::UploadAlarm(const AlarmCentreEvent& event) {
    if (m_inner)
        m_inner->UploadAlarm(event);
}
void CEmapAlarmForward::StartAlarmUpload(DWORD address, DWORD port) {
    if (m_inner)
        m_inner->StartAlarmUpload(address, port);
}
void CEmapAlarmForward::StopAlarmUpload() {
    if (m_inner)
        m_inner->StopAlarmUpload();
}
bool CEmapAlarmForward::StartSms(const SysEquipRecord& equipment) {
    return m_inner && m_inner->StartSms(equipment);
}
void CEmapAlarmForward::StopSms() {
    if (m_inner)
        m_inner->StopSms();
}
