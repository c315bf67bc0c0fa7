// Alarm e-mail: the engine posts one notice per alarm; a sender thread gathers up to 20 into one
// mail (a text line each and the re-encoded snapshot as an attachment) and sends it at the 20th
// notice or when the 600-second ticker fires. The same SendMail sends the settings page's test mail.
#pragma once

#include "core/settings_records.h"
#include "netsvc/smtp_client.h"
#include "platform/win32/sync.h"
#include "platform/win32/time.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

struct AlarmMailNotice {
    AlarmMailNotice();
    DWORD alarmKey;      // kind x 100000 + device number x 100 + channel
    DWORD deviceAddress; // IPv4, host byte order
    DATE alarmTime;      // local time
    DWORD timeStatus;    // 0 valid
    int alarmType;       // 1 alarm input ... 9 illegal network access
    int pictureFlag;     // 1: picturePath names a captured JPEG (deleted after use)
    char picturePath[260];
};
static_assert(sizeof(AlarmMailNotice) == 288);

class CAlarmMailSender {
public:
    static constexpr int kBatch = 20;
    static constexpr int kRingSize = 256;
    static constexpr int kTickerSeconds = 600;

    CAlarmMailSender();
    ~CAlarmMailSender();
    CAlarmMailSender(const CAlarmMailSender&) = delete;
    CAlarmMailSender& operator=(const CAlarmMailSender&) = delete;

    // What the sender asks of the application: the mail settings in force (read before every
    // alarm mail) and the camera name of a device slot. Set before Start.
    std::function<MailInfoRecord()> currentSettings;
    std::function<std::string(int device)> cameraName;
    // The ticker's second, for tests (1000 ms).
    DWORD tickMilliseconds = 1000;
    // Bound of every SMTP step (30 s).
    DWORD smtpTimeout = 30000;
    // How long Stop lets the sender mail what is still waiting before it cuts the dialogue (5 s).
    DWORD stopFlushMilliseconds = 5000;

    // Starts both threads; the re-encoded pictures go to pictureFolder (created when missing).
    [[nodiscard]] BOOL Start(const std::string& pictureFolder);
    // Ends both threads and empties the picture folder. Notices still waiting and the batch
    // gathered so far go out in one last mail first; a dialogue still running after
    // stopFlushMilliseconds is aborted.
    BOOL Stop();

    // Entry points of the alarm path and the mail settings page.
    [[nodiscard]] BOOL PostNotice(const AlarmMailNotice& notice);
    void SetMailInfo(const MailInfoRecord& settings);
    [[nodiscard]] int SendTestMail(const MailInfoRecord& settings) { return SendMail(settings, "", TRUE); }
    // 0 when the mail was delivered, -1 otherwise (LastError() tells why).
    [[nodiscard]] int SendMail(const MailInfoRecord& settings, std::string text, BOOL test);
    std::string LastError();

    // The mail text line of one notice (LF-terminated) and the type text of an alarm type.
    static std::string TypeText(int alarmType);
    static int TypeFiller(int alarmType);

private:
    static DWORD WINAPI SenderThread(LPVOID self);
    static DWORD WINAPI TickerThread(LPVOID self);
    void RunSender();
    void RunTicker();
    // Adds a notice to the batch, which goes out once it is full.
    void TakeNotice(const AlarmMailNotice& notice);
    // Takes the oldest notice of the ring; false when it is empty (the data event is then reset).
    bool NextNotice(AlarmMailNotice* notice);
    // On stop: the notices still in the ring join the batch, which goes out at once.
    void FlushOnStop();
    void SendBatch();
    std::string SaveSnapshotJpeg(const AlarmMailNotice& notice);
    void ResetBatch();

    HANDLE m_exitEvent, m_dataEvent, m_sendNowEvent, m_tickerStopEvent;
    HANDLE m_senderThread = nullptr, m_tickerThread = nullptr;
    std::mutex m_ringLock;
    std::deque<AlarmMailNotice> m_ring;
    bool m_ringReady = false;

    MailInfoRecord m_settings;
    std::atomic<int> m_countdown{kTickerSeconds};
    int m_pending = -1;
    std::string m_mailText;
    std::string m_pictureFolder;
    std::string m_attachments[kBatch];

    std::mutex m_sendLock;
    std::mutex m_clientLock; // guards m_client and m_lastError
    CSmtpClient* m_client = nullptr;
    bool m_aborted = false; // Stop's deadline passed: no further dialogue starts (m_clientLock)
    std::string m_lastError;
};
