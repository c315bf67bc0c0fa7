/*
 * Gathers alarm notices into batches and mails a batch as one message with its snapshots attached
 * as JPEG files. PostNotice puts a notice into a locked ring and raises an event; the sender
 * thread takes it out, adds a text line and perhaps a picture file, and sends when the batch is
 * full, when the ticker thread's countdown ends, or when Stop asks for what is left. The batch
 * under construction lives in m_mailText, m_attachments and m_pending. The running client, the
 * abort flag and the last error are shared under m_clientLock, which lets Stop cut a dialogue on
 * the sender thread.
 */
#include "netsvc/alarm_mail.h"

#include "platform/gui/gdiplus.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file.h"
#include "platform/win32/system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char kMailHeaderLine[] = "---------------------------Alarm_Infomation:---------------------------\n";
// SendMail puts this between the alarm lines and the body text of the settings.
const char kBodyLine[] = "---------------------------------BODY:---------------------------------\n";

// The rows stand in the order of the alarm types, type 1 in row 0. The filler is the number of
// underscores that TakeNotice writes after the text.
struct TypeEntry {
    const char* text; // GBK
    int filler;
};
// Alarm types 1..9; any other type shows the text of "disk not pre-allocated" with 12 underscores.
const TypeEntry kTypes[] = {
    {"\xD0\xC5\xBA\xC5\xC1\xBF\xB1\xA8\xBE\xAF", 11},         // alarm input
    {"\xCA\xD3\xC6\xB5\xB6\xAA\xCA\xA7", 14},                 // video loss
    {"\xD2\xC6\xB6\xAF\xD5\xEC\xB2\xE2", 13},                 // motion detection
    {"\xD5\xDA\xB5\xB2\xB1\xA8\xBE\xAF", 11},                 // tampering
    {"\xD6\xC6\xCA\xBD\xB2\xBB\xC6\xA5\xC5\xE4", 8},          // video standard mismatch
    {"\xD3\xB2\xC5\xCC\xC2\xFA  ", 15},                       // disk full
    {"\xB4\xC5\xC5\xCC\xCE\xB4\xD4\xA4\xB7\xD6\xC5\xE4", 11}, // disk not pre-allocated
    {"\xD3\xB2\xC5\xCC\xB6\xC1\xD0\xB4\xB4\xED\xCE\xF3", 3},  // disk read or write error
    {"\xCD\xF8\xC2\xE7\xB7\xC7\xB7\xA8\xB7\xC3\xCE\xCA", 11}, // illegal network access
};

// For 14:05:09 on 3 February 2024 "clock" gives 14:05:09_03/02/2024, and any other format gives
// 14.05.09-03.02.2024. The second form goes into file names, where Windows allows neither colons
// nor slashes.
std::string FormatTime(const AlarmMailNotice& notice, const char* format) {
    SYSTEMTIME t{};
    VariantTimeToSystemTime(notice.alarmTime, &t);
    char text[64];
    if (std::strcmp(format, "clock") == 0)
        std::snprintf(text, sizeof text, "%02u:%02u:%02u_%02u/%02u/%04u", t.wHour, t.wMinute, t.wSecond,
                      t.wDay, t.wMonth, t.wYear);
    else
        std::snprintf(text, sizeof text, "%02u.%02u.%02u-%02u.%02u.%04u", t.wHour, t.wMinute, t.wSecond,
                      t.wDay, t.wMonth, t.wYear);
    return text;
}

std::string DottedAddress(DWORD address) {
    char text[20];
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", (unsigned long)(address >> 24) & 255,
                  (unsigned long)(address >> 16) & 255, (unsigned long)(address >> 8) & 255,
                  (unsigned long)address & 255);
    return text;
}

// GDI+ takes wide paths, while the texts here are GBK (code page 936). A GBK text has no more
// UTF-16 units than bytes, so size + 1 is room enough. The length -1 makes the returned count
// include the final zero, hence n - 1; a failed conversion gives an empty string.
std::u16string Wide(const std::string& text) {
    std::u16string wide(text.size() + 1, u'\0');
    const int n = MultiByteToWideChar(936, 0, text.c_str(), -1, wide.data(), int(wide.size()));
    wide.resize(n > 0 ? size_t(n - 1) : 0);
    return wide;
}

// GDI+ wants two calls, first for the size and then for the data. The buffer is larger than count
// records because the strings they point to, MimeType among them, lie in it too, so the class id
// is copied out before the buffer goes.
bool FindJpegEncoder(CLSID* clsid) {
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || !count)
        return false;
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok)
        return false;
    for (UINT i = 0; i < count; ++i) {
        if (std::u16string(encoders[i].MimeType) == u"image/jpeg") {
            *clsid = encoders[i].Clsid;
            return true;
        }
    }
    return false;
}

// An empty folder name must stop here: the pattern would become "\*.jpg" and match pictures in the
// root of the current drive.
void PurgeSnapshotFolder(const std::string& folder) {
    if (folder.empty())
        return;
    WIN32_FIND_DATA found;
    HANDLE find = FindFirstFile((folder + "\\*.jpg").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (std::strcmp(found.cFileName, ".") && std::strcmp(found.cFileName, ".."))
            DeleteFile((folder + "\\" + found.cFileName).c_str());
    } while (FindNextFile(find, &found));
    FindClose(find);
}

} // namespace

// A new notice carries the local time of its construction until the caller sets another alarm
// time.
AlarmMailNotice::AlarmMailNotice()
    : alarmKey(0), deviceAddress(0), alarmTime(0), timeStatus(0), alarmType(0),
      pictureFlag(0), picturePath{} {
    SYSTEMTIME now;
    GetLocalTime(&now);
    SystemTimeToVariantTime(&now, &alarmTime);
}

CAlarmMailSender::CAlarmMailSender() {
    InitMailInfo(&m_settings); // empty addresses and host until the application's settings come
    // The exit and data events are manual-reset: they stay raised over several waits until code
    // resets them. The other two are auto-reset, so one wait uses up the signal, and a send
    // request raised while the sender is busy is kept for its next wait.
    m_exitEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_dataEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_sendNowEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_tickerStopEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
}

// The threads wait on these handles, so they must have ended before the handles are closed.
CAlarmMailSender::~CAlarmMailSender() {
    Stop();
    for (HANDLE h : {m_exitEvent, m_dataEvent, m_sendNowEvent, m_tickerStopEvent})
        CloseHandle(h);
}

std::string CAlarmMailSender::TypeText(int alarmType) {
    return alarmType >= 1 && alarmType <= 9 ? kTypes[alarmType - 1].text : kTypes[6].text;
}

int CAlarmMailSender::TypeFiller(int alarmType) {
    return alarmType >= 1 && alarmType <= 9 ? kTypes[alarmType - 1].filler : 12;
}

// m_pending is the index of the last notice in the batch, so -1 means an empty batch. Clearing the
// names deletes no files; SendBatch does that before it calls here.
void CAlarmMailSender::ResetBatch() {
    m_mailText = kMailHeaderLine;
    for (auto& a : m_attachments)
        a.clear();
    m_pending = -1;
    m_countdown = kTickerSeconds;
}

// The batch is reset before the threads exist and therefore needs no lock. A call while the sender
// runs returns TRUE and keeps the folder already in use.
BOOL CAlarmMailSender::Start(const std::string& pictureFolder) {
    if (m_senderThread)
        return TRUE;
    m_pictureFolder = pictureFolder;
    // The result is not tested because the call also fails when the folder already exists.
    CreateDirectory(pictureFolder.c_str(), nullptr);
    {
        std::lock_guard<std::mutex> hold(m_clientLock);
        // Left over from an earlier Stop, this flag would make SendMail refuse each batch.
        m_aborted = false;
    }
    // The exit event stays raised after Stop; without the reset a new sender would flush and end
    // at once.
    ResetEvent(m_exitEvent);
    ResetBatch();
    {
        std::lock_guard<std::mutex> hold(m_ringLock);
        m_ring.clear();
        m_ringReady = true;
    }
    m_senderThread = CreateThread(nullptr, 0, SenderThread, this, 0, nullptr);
    if (!m_senderThread)
        return FALSE;
    m_tickerThread = CreateThread(nullptr, 0, TickerThread, this, 0, nullptr);
    return m_tickerThread ? TRUE : FALSE;
}

// The ring is closed after the sender has ended, so that its flush can still take what is queued;
// what arrives later is cleared. The folder is purged last, when no sender is left to write
// pictures into it.
BOOL CAlarmMailSender::Stop() {
    if (m_senderThread) {
        // The sender mails what is waiting before it ends; past the deadline its dialogue is cut.
        SetEvent(m_exitEvent);
        if (WaitForSingleObject(m_senderThread, stopFlushMilliseconds) != WAIT_OBJECT_0) {
            {
                // SendMail clears m_client under the same lock before its client is destroyed, so
                // Abort cannot reach a dead object.
                std::lock_guard<std::mutex> hold(m_clientLock);
                // Abort ends the dialogue in progress; the flag also keeps the rest of the flush
                // from opening a new one.
                m_aborted = true;
                if (m_client)
                    m_client->Abort();
            }
            WaitForSingleObject(m_senderThread, INFINITE);
        }
        CloseHandle(m_senderThread);
        m_senderThread = nullptr;
    }
    if (m_tickerThread) {
        SetEvent(m_tickerStopEvent);
        WaitForSingleObject(m_tickerThread, INFINITE);
        CloseHandle(m_tickerThread);
        m_tickerThread = nullptr;
    }
    {
        std::lock_guard<std::mutex> hold(m_ringLock);
        m_ringReady = false;
        m_ring.clear();
    }
    PurgeSnapshotFolder(m_pictureFolder);
    return TRUE;
}

// A full ring refuses the new notice and keeps the old ones. The event is raised after the push,
// so a filled ring does not stay unnoticed; if the sender was quicker, it wakes once more, finds
// nothing and goes back to waiting.
BOOL CAlarmMailSender::PostNotice(const AlarmMailNotice& notice) {
    {
        std::lock_guard<std::mutex> hold(m_ringLock);
        if (!m_ringReady || m_ring.size() >= size_t(kRingSize))
            return FALSE;
        m_ring.push_back(notice);
    }
    SetEvent(m_dataEvent);
    return TRUE;
}

void CAlarmMailSender::SetMailInfo(const MailInfoRecord& settings) {
    m_settings = settings;
}

std::string CAlarmMailSender::LastError() {
    std::lock_guard<std::mutex> hold(m_clientLock);
    return m_lastError;
}

DWORD WINAPI CAlarmMailSender::SenderThread(LPVOID self) {
    static_cast<CAlarmMailSender*>(self)->RunSender();
    return 0;
}

DWORD WINAPI CAlarmMailSender::TickerThread(LPVOID self) {
    static_cast<CAlarmMailSender*>(self)->RunTicker();
    return 0;
}

// One wait serves as both the tick and the stop test. The first countdown step happens at once,
// before any wait.
void CAlarmMailSender::RunTicker() {
    while (true) {
        if (--m_countdown < 1) {
            SetEvent(m_sendNowEvent);
            m_countdown = kTickerSeconds;
        }
        if (WaitForSingleObject(m_tickerStopEvent, tickMilliseconds) == WAIT_OBJECT_0)
            return;
    }
}

void CAlarmMailSender::RunSender() {
    // The order is a priority: when several events are raised, the wait reports the lowest index.
    // Exit comes before new notices, and new notices before a timed send.
    const HANDLE events[] = {m_exitEvent, m_dataEvent, m_sendNowEvent};
    while (true) {
        const DWORD which = WaitForMultipleObjects(3, events, FALSE, INFINITE);
        if (which == WAIT_OBJECT_0) {
            FlushOnStop();
            return;
        }
        if (which == WAIT_OBJECT_0 + 1) {
            AlarmMailNotice notice;
            // One notice is taken per wake-up; the data event stays raised while the ring holds
            // more.
            if (NextNotice(&notice))
                TakeNotice(notice);
        } else if (which == WAIT_OBJECT_0 + 2) {
            // With nothing collected the countdown just starts again, so no empty mail goes out.
            if (m_pending == -1)
                m_countdown = kTickerSeconds;
            else
                SendBatch();
        } else {
            return;
        }
    }
}

// The event is reset under the ring lock and only when the ring is empty. Resetting it outside the
// lock could wipe out the signal of a notice posted in between.
bool CAlarmMailSender::NextNotice(AlarmMailNotice* notice) {
    std::lock_guard<std::mutex> hold(m_ringLock);
    const bool taken = !m_ring.empty();
    if (taken) {
        *notice = m_ring.front();
        m_ring.pop_front();
    }
    if (m_ring.empty())
        ResetEvent(m_dataEvent);
    return taken;
}

// TakeNotice sends the full batches on the way, so what remains at the end is at most one partial
// batch.
void CAlarmMailSender::FlushOnStop() {
    AlarmMailNotice notice;
    while (NextNotice(&notice))
        TakeNotice(notice);
    if (m_pending != -1)
        SendBatch();
}

void CAlarmMailSender::TakeNotice(const AlarmMailNotice& notice) {
    // The device number is the part of the key between its last two digits and the hundred
    // thousands: key 1234567 gives 34567, then 345.
    const int device = int((notice.alarmKey % 100000) / 100);
    ++m_pending;
    // The line's words are joined by "_": a blank inside the camera's name would let the text
    // part's wrapping break the name.
    std::string name = cameraName ? cameraName(device) : std::string();
    std::replace(name.begin(), name.end(), ' ', '_');
    const std::string address = "IP:" + DottedAddress(notice.deviceAddress) + "__ " + name;
    std::string flag = "__(No_Attach_Snapshot";
    if (notice.pictureFlag) {
        // The slot has the notice's index in the batch. When no JPEG could be made the name is
        // empty, and SendMail and SendBatch pass over it.
        m_attachments[m_pending] = SaveSnapshotJpeg(notice);
        flag = "__(Attach_Snapshot)";
    }
    m_mailText += "=====>" + TypeText(notice.alarmType) +
                  std::string(size_t(TypeFiller(notice.alarmType)), '_') + address + "___" +
                  FormatTime(notice, "clock") + flag + "\n";
    // The sender owns the source picture and removes it even when the conversion failed. The
    // Bitmap that kept the file open is gone by now.
    if (notice.pictureFlag)
        DeleteFile(notice.picturePath);
    if (m_pending == kBatch - 1)
        SendBatch();
}

// The settings are fetched anew for each batch, so a change applies from the next mail. The JPEG
// files go whether or not the mail was delivered.
void CAlarmMailSender::SendBatch() {
    if (currentSettings)
        SetMailInfo(currentSettings());
    if (SendMail(m_settings, m_mailText, FALSE) != 0) // the batch is not sent again
        OutputDebugStringA(("CAlarmMailSender: the alarm mail was not delivered: " + LastError()).c_str());
    for (const auto& file : m_attachments) {
        if (!file.empty())
            DeleteFile(file.c_str());
    }
    ResetBatch();
    Sleep(1);
}

std::string CAlarmMailSender::SaveSnapshotJpeg(const AlarmMailNotice& notice) {
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return {};
    std::string name;
    {
        // The inner block destroys the Bitmap before GdiplusShutdown, after which no GDI+ object
        // may be used or destroyed.
        Gdiplus::Bitmap bitmap(Wide(notice.picturePath).c_str());
        CLSID jpeg;
        if (bitmap.GetLastStatus() == Gdiplus::Ok && bitmap.GetWidth() > 0 && FindJpegEncoder(&jpeg)) {
            // An unknown type leaves the parentheses in the file name empty instead of taking the
            // fallback text.
            const std::string typeText =
                notice.alarmType >= 1 && notice.alarmType <= 9 ? TypeText(notice.alarmType) : "";
            char file[600];
            std::snprintf(file, sizeof file, "%s\\%s(%s)_%lu.jpg", m_pictureFolder.c_str(),
                          FormatTime(notice, "file").c_str(), typeText.c_str(),
                          (unsigned long)GetTickCount());
            ULONG quality = 50;
            Gdiplus::EncoderParameters parameters;
            parameters.Count = 1;
            parameters.Parameter[0].Guid = EncoderQuality;
            parameters.Parameter[0].NumberOfValues = 1;
            parameters.Parameter[0].Type = EncoderParameterValueTypeLong;
            // GDI+ gets a pointer, so quality must live until Save returns; JPEG quality runs from
            // 0 to 100.
            parameters.Parameter[0].Value = &quality;
            if (bitmap.Save(Wide(file).c_str(), &jpeg, &parameters) == Gdiplus::Ok)
                name = file;
        }
    }
    Gdiplus::GdiplusShutdown(token);
    return name;
}

// m_sendLock lets one mail go at a time, so a test mail and a batch wait for each other. A test
// ignores the given text and the attachments. Returns 0 when the mail was sent, otherwise -1 with
// the reason in m_lastError.
int CAlarmMailSender::SendMail(const MailInfoRecord& settings, std::string text, BOOL test) {
    std::lock_guard<std::mutex> sending(m_sendLock);
    CMIMEMessage message;
    CSmtpClient client(settings.SMTPAdr, settings.SMTPPort);
    client.SetTimeout(smtpTimeout);
    message.m_sFrom = settings.Mailfrom;
    message.m_sPassword = settings.Mailpassword;
    message.m_sUserName = settings.Mailname;
    std::string cc, bcc;
    if (test) {
        // The test mail goes to the sender's own address.
        message.AddMultipleRecipients(settings.Mailfrom, CMailMessage::TO);
        message.m_sSubject = "Test_Send_Email";
        message.m_sBody = "Send Successful!";
    } else {
        cc = settings.Mailcc;
        bcc = settings.Mailbcc;
        message.AddMultipleRecipients(settings.Mailto, CMailMessage::TO);
        message.m_sSubject = settings.Subject;
        message.m_sBody = text + kBodyLine + settings.Body;
        for (const auto& file : m_attachments) {
            if (!file.empty())
                message.AddPart(file.c_str(), 1, "", 4, TRUE);
        }
    }
    if (!cc.empty())
        message.AddMultipleRecipients(cc.c_str(), CMailMessage::CC);
    if (!bcc.empty())
        message.AddMultipleRecipients(bcc.c_str(), CMailMessage::BCC);

    {
        std::lock_guard<std::mutex> hold(m_clientLock);
        // After a cut Stop the batches are refused until the next Start, while a test mail is
        // still let through.
        if (m_aborted && !test) {
            m_lastError = "Stopped";
            return -1;
        }
        m_client = &client;
    }
    BOOL ok = client.Connect();
    if (ok)
        ok = client.Send(message);
    if (ok)
        client.Disconnect();
    // This lock is declared after the client and so released before the client is destroyed; by
    // then the pointer is cleared.
    std::lock_guard<std::mutex> hold(m_clientLock);
    m_lastError = client.LastError();
    m_client = nullptr;
    return ok ? 0 : -1;
}
