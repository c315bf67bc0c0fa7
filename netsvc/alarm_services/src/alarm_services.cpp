/*
 * Carries out the engine's alarm calls by passing them to the mail sender, modem service and DDNS
 * module held as members. Settings come from ConfigOwner(), and a mail item is first turned into a
 * notice by Notice() and then queued. E-map and alarm-centre calls are forwarded only when an
 * object has been set. Start covers the mail sender alone; DDNS and the modem have start calls of
 * their own.
 */
#include "netsvc/alarm_services/alarm_services.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "engine/dev_msg.h"

#include <cstdio>
#include <cstring>

namespace {

// The dotted text of a device address as a host-order value; 0 when it is not one.
DWORD HostOrderAddress(const char* text) {
    unsigned a, b, c, d;
    char rest;
    if (std::sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) != 4 || a > 255 || b > 255 || c > 255 ||
        d > 255)
        return 0;
    return DWORD(a << 24 | b << 16 | c << 8 | d);
}

} // namespace

CNetAlarmServices::CNetAlarmServices() : m_sms(nullptr) {
    // Fetched on every call, so changed mail settings apply without a restart.
    m_mail.currentSettings = [] { return ConfigOwner().Mail(); };
    m_mail.cameraName = [](int device) {
        if (device < 0 || device >= MAX_DEV_SLOTS)
            return std::string();
        const NvrCamRecord camera = ConfigOwner().Device(device).Camera;
        // strnlen bounds the copy because a name that fills the array has no terminating zero.
        return std::string(camera.CameraName, strnlen(camera.CameraName, sizeof camera.CameraName));
    };
}

CNetAlarmServices::~CNetAlarmServices() {
    Stop();
    // Stop leaves the modem alone, so it is closed here.
    m_sms.Close();
}

BOOL CNetAlarmServices::Start(const std::string& pictureFolder) {
    m_mail.SetMailInfo(ConfigOwner().Mail());
    m_mailStarted = m_mail.Start(pictureFolder) != FALSE;
    return m_mailStarted;
}

int CNetAlarmServices::StartDdns(const DdnsConfig& config) {
    // The port the IP server announces is the station's device-protocol port.
    m_ddns.endpoints.clientPort = ConfigOwner().NetParam().ClientPort;
    return m_ddns.Start(config);
}

int CNetAlarmServices::StopDdns() {
    return m_ddns.Stop();
}

void CNetAlarmServices::Stop() {
    m_ddns.Stop();
    // The flag skips a sender that never started or was already stopped, as when the destructor
    // follows an explicit Stop.
    if (m_mailStarted)
        m_mail.Stop();
    m_mailStarted = false;
}

AlarmMailNotice CNetAlarmServices::Notice(const AlarmMailItem& item) {
    AlarmMailNotice notice;
    notice.alarmKey = static_cast<DWORD>(item.key);
    // Drops the kind, then the channel: a key ending in 00703 gives 703, then slot 7.
    const LONG device = static_cast<LONG>((notice.alarmKey % 100000) / 100);
    if (device >= 0 && device < MAX_DEV_SLOTS)
        notice.deviceAddress = HostOrderAddress(ConfigOwner().Device(device).DevIP);
    notice.alarmTime = item.time.GetDate();
    notice.timeStatus = static_cast<DWORD>(item.time.m_status);
    notice.alarmType = item.kind;
    notice.pictureFlag = item.pictureFlag;
    // Cuts a longer path to 259 characters and always terminates it.
    std::snprintf(notice.picturePath, sizeof notice.picturePath, "%s", item.picturePath);
    return notice;
}

void CNetAlarmServices::PostMail(const AlarmMailItem& item) {
    // Counts notices accepted by the queue, not mails delivered.
    if (m_mail.PostNotice(Notice(item)))
        ++mails;
}

int CNetAlarmServices::SendTestMail(const MailInfoRecord& settings) {
    return m_mail.SendTestMail(settings);
}

bool CNetAlarmServices::SmsReady() {
    return m_sms.GetPortState() != FALSE;
}

void CNetAlarmServices::QueueSms(const char* phone, const char* text) {
    if (!m_sms.SendSms(phone, text))
        OutputDebugStringA(
            "CNetAlarmServices: the SMS was not queued (modem closed, bad number or queue full)");
}

void CNetAlarmServices::EmapAlarm(LONG kind, LONG index, LONG channel, const StoredOleTime& time) {
    ++emapMarks;
    // One load serves both test and call, so a concurrent SetEmap cannot put a null in between.
    if (IAlarmServices* emap = m_emap.load())
        emap->EmapAlarm(kind, index, channel, time);
}

void CNetAlarmServices::UploadAlarm(const AlarmCentreEvent& event) {
    ++uploads;
    if (IAlarmCentre* centre = m_centre.load())
        centre->InputEvent(event);
}

void CNetAlarmServices::StartAlarmUpload(DWORD address, DWORD port) {
    if (IAlarmCentre* centre = m_centre.load())
        centre->StartCentre(address, port);
}

void CNetAlarmServices::StopAlarmUpload() {
    if (IAlarmCentre* centre = m_centre.load())
        centre->StopCentre();
}

bool CNetAlarmServices::StartSms(const SysEquipRecord& equipment) {
    // The service exists as a member; the modem is opened when the settings name its port (0-based
    // index), always at 9600 baud 8N1: the line settings stored beside the port are not used.
    if (equipment.smsComPort == 255)
        return true;
    char port[16];
    // Index 0 becomes COM1.
    std::snprintf(port, sizeof port, "COM%u", unsigned(equipment.smsComPort) + 1);
    // A failed open is only logged; the caller still gets true.
    if (!m_sms.Open(port, 9600, 0, 8, 0))
        std::fprintf(stderr, "netsvc: the SMS modem on %s did not open\n", port);
    return true;
}

void CNetAlarmServices::StopSms() {
    m_sms.Close();
}
