// The engine's alarm services carried out by the network services: alarm mail through the alarm
// mail sender, SMS through the GSM modem service, and the address registration (DDNS module), all
// configured from the application's records (mail, serial equipment, DDNS and network).
// E-map marks and the alarm-centre upload belong to other subsystems: they are counted and handed
// to the objects the program sets (none: counted only).
#pragma once

#include "engine/alarm.h"
#include "engine/sys_core.h"
#include "netsvc/alarm_mail.h"
#include "netsvc/ddns.h"
#include "netsvc/sms.h"

#include <atomic>
#include <string>

class CNetAlarmServices : public IAlarmServices, public IDdnsService {
public:
    CNetAlarmServices();
    ~CNetAlarmServices() override;
    CNetAlarmServices(const CNetAlarmServices&) = delete;
    CNetAlarmServices& operator=(const CNetAlarmServices&) = delete;

    // Starts the mail sender (its pictures in pictureFolder); Stop also stops the DDNS module.
    BOOL Start(const std::string& pictureFolder);
    void Stop();
    // Where e-map marks and alarm-centre events go besides being counted (any time; the objects
    // outlive this one's use).
    void SetEmap(IAlarmServices* emap) { m_emap = emap; }
    void SetAlarmCentre(IAlarmCentre* centre) { m_centre = centre; }

    CAlarmMailSender& Mail() { return m_mail; }
    CSmsService& Sms() { return m_sms; }
    CDdnsModule& Ddns() { return m_ddns; }

    void PostMail(const AlarmMailItem& item) override;
    [[nodiscard]] int SendTestMail(const MailInfoRecord& settings) override;
    bool SmsReady() override;
    void QueueSms(const char* phone, const char* text) override;
    void EmapAlarm(LONG kind, LONG index, LONG channel, const StoredOleTime& time) override;
    void UploadAlarm(const AlarmCentreEvent& event) override;
    void StartAlarmUpload(DWORD address, DWORD port) override;
    void StopAlarmUpload() override;
    bool StartSms(const SysEquipRecord& equipment) override;
    void StopSms() override;
    // The DDNS module with the client port of the network record.
    int StartDdns(const DdnsConfig& config) override;
    int StopDdns() override;

    // The alarm-path notice of an engine mail item (the device's address from its slot).
    static AlarmMailNotice Notice(const AlarmMailItem& item);

    std::atomic<int> mails{0}, emapMarks{0}, uploads{0};

private:
    CAlarmMailSender m_mail;
    CSmsService m_sms;
    CDdnsModule m_ddns;
    bool m_mailStarted = false;
    std::atomic<IAlarmServices*> m_emap{nullptr};
    std::atomic<IAlarmCentre*> m_centre{nullptr}; // set while the engine's alarm threads run
};
