// CPulickFun: the remote configuration protocol client of one session. It builds each request,
// converts the records between host and network order and makes one blocking exchange through its
// transport. Results: the reply's result code (1 success), 0 when the exchange failed or a success
// reply had the wrong size, -1 when the client is not ready or an argument is missing.
//
// Every record sent replaces the station's whole record. So that a save does not undo unseen what
// another client saved meanwhile, a save first reads the station's record again and compares it with
// what this session last read of it; when they differ the overwrite question is asked, and without a
// yes nothing is sent (kStationChanged).
#pragma once

#include "farconf/wire/cfg_records.h"
#include "farconf/tcp_cmd_link.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CPulickFun {
public:
    CPulickFun(const char* serverIp, DWORD port, const char* userName, const char* password = "");
    ~CPulickFun();
    CPulickFun(const CPulickFun&) = delete;
    CPulickFun& operator=(const CPulickFun&) = delete;

    // The result of a save not sent: the station's record changed since this session read it.
    static constexpr int kStationChanged = -2;

    bool Init();
    bool Fini();
    // Asked when a save finds the station's record changed since it was read: true sends the save.
    // Without a question such a save is not sent.
    void SetOverwriteQuestion(std::function<bool()> ask) { m_askOverwrite = std::move(ask); }
    // The last save was not sent because the station's record had changed and the user kept it
    // (kStationChanged): nothing failed, and the page is to show the station's values.
    bool LastSaveDeclined() const { return m_declined; }
    // The result of the last save (as the set operation returned it).
    int LastSaveResult() const { return m_saveResult; }
    bool IsReady() const { return m_ready; }
    CTcpCmdLink* Link() { return m_link.get(); }

    // The generic get: a 60-byte request; the whole reply (at most 20480 bytes) into `reply`.
    bool GetCfg(DWORD command, BYTE* reply, DWORD capacity, DWORD* replyLength);

    int GetCamera(int camera, CfgCameraRecord* record);
    int GetDevice(CfgDeviceRecord* record);
    int GetUsers(CfgUserRecord records[16]);
    int GetRecTemplates(CfgRecTemplate records[10]);
    int GetMail(CfgMailRecord* record);
    int GetAlarmIn(int input, CfgAlarmInRecord* record);
    int GetAlarmOuts(CfgAlarmOutRow rows[96]);
    int GetExceptions(CfgExceptionRecord records[5]);
    int GetNetwork(CfgNetworkRecord* record);

    int SetCamBase(int channel, const CfgCamBase* record);
    int SetCamRecord(int channel, const CfgCamRecord* record);
    int SetCamCompress(int channel, const CfgCamCompress* record);
    int SetCamPTZ(int channel, const CfgCamPTZ* record);
    int SetCamMotion(int channel, const CfgCamMotion* record);
    int SetCamVideoLoss(int channel, const CfgCamVideoLoss* record);
    int SetCamTamper(int channel, const CfgCamTamper* record);
    int SetDevice(const CfgDeviceRecord* record);
    int SetUsers(const CfgUserRecord records[16]);
    int SetRecTemplates(const CfgRecTemplate records[10]);
    int SetMail(const CfgMailRecord* record);
    int SetAlarmIn(const CfgAlarmInRecord* record);
    int SetAlarmOuts(const CfgAlarmOutRow rows[96]);
    int SetExceptions(const CfgExceptionRecord records[5]);
    int SetNetwork(const CfgNetworkRecord* record);

private:
    template <class R> int GetRecords(DWORD command, bool indexed, DWORD index, R* records, int count);
    template <class R> int SetRecords(DWORD command, bool indexed, DWORD index, const R* records, int count);
    // The station's bytes of one record (after the reply header); the reply's result.
    int ReadRecord(DWORD command, DWORD index, DWORD size, std::vector<BYTE>& bytes);
    // Before a save: kStationChanged when the station's record changed since it was read and the
    // user keeps it, 0 when the read failed, CFG_OK to go on. After it: what was saved is taken as read.
    int CheckUnchanged(DWORD setCommand, DWORD index);
    void TakeSaved(DWORD setCommand, DWORD index);
    int Exchange(const BYTE* request, DWORD length, BYTE* reply, DWORD expected, DWORD* got);
    void Prefix(BYTE* out, DWORD command) const;

    std::unique_ptr<CTcpCmdLink> m_link;
    char m_userName[32]{};
    bool m_ready = false;
    DWORD m_clientIp = 0; // in_addr form
    BYTE m_clientMac[6]{};
    // What this session last read of each record, by read command and index: the station's bytes.
    std::map<std::pair<DWORD, DWORD>, std::vector<BYTE>> m_read;
    std::function<bool()> m_askOverwrite;
    bool m_declined = false;
    int m_saveResult = 0;
};
