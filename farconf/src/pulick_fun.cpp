/*
 * Reads and saves the station's configuration records over one command link and notices when
 * another client has changed a record in between. GetRecords keeps the raw bytes of a successful
 * read; SetRecords reads the same record again, compares just the part it is about to replace, and
 * asks before overwriting a difference. After a successful save the kept bytes are brought up to
 * date from the station. Init must come before the reads and saves, which otherwise fail without
 * using the link. Records are converted between host and network order here.
 */
#include "farconf/pulick_fun.h"

#include "farconf/wire/cfg_link.h"
#include "server/protocol/net_protocol.h"
#include "config/system/adapter_info.h"

#include <cstddef>
#include <cstring>
#include <vector>

using netproto::GetBE32;
using netproto::PutBE32;

CPulickFun::CPulickFun(const char* serverIp, DWORD port, const char* userName, const char* password)
    : m_link(std::make_unique<CTcpCmdLink>(serverIp, port)) {
    // A name that fills m_userName is stored without a terminator, which is why its length is
    // bounded with strnlen again below.
    if (userName)
        std::memcpy(m_userName, userName, strnlen(userName, sizeof m_userName));
    CAdapterInfo adapters;
    LocalNetInfo info{};
    if (adapters.GetLocalHostIP(&info) && info.IPAddress) {
        m_clientIp = info.IPAddress;
        if (!adapters.GetMacAddress(m_clientIp, m_clientMac))
            OutputDebugString("CPulickFun::GetLoacalMAC error");
    } else {
        OutputDebugString("CPulickFun::GetLoacalIP error");
    }
    m_link->SetAccount(std::string(m_userName, strnlen(m_userName, sizeof m_userName)).c_str(), password);
    m_link->SetClientAddress(ntohl(m_clientIp), m_clientMac);
}

CPulickFun::~CPulickFun() = default;

bool CPulickFun::Init() {
    if (m_ready)
        return true;
    if (!m_link)
        return false;
    m_ready = true;
    return m_link->Open();
}

// Clears m_ready first, so later reads and saves are turned away before they reach the link; a
// second call returns false.
bool CPulickFun::Fini() {
    if (!m_link || !m_ready)
        return false;
    m_ready = false;
    return m_link->Close();
}

void CPulickFun::Prefix(BYTE* out, DWORD command) const {
    // The client address travels as the in_addr value taken as a host number: its octets stand in
    // reverse order on the wire.
    PutCfgHeader(out, command, m_userName, m_clientIp, m_clientMac);
}

// One exchange into `reply` (zeroed, 20480 bytes). The reply's result; 0 when the exchange failed
// or a success reply is shorter than expected (a longer one is cut at the expected size). A login
// refused for the account's lack of the configuration right answers as the command would: no right.
int CPulickFun::Exchange(const BYTE* request, DWORD length, BYTE* reply, DWORD expected, DWORD* got) {
    std::memset(reply, 0, cfglink::kMaxReply);
    *got = 0;
    if (!m_link->SendWithReply(request, length, reply, cfglink::kMaxReply, got))
        return m_link->LastLoginStatus() == netproto::status::NoRight ? CFG_NO_RIGHT : 0;
    const int result = static_cast<int>(GetBE32(reply + 8));
    // Only a success has to carry the full record: a refusal may consist of the header alone, and
    // its code is passed on.
    if (result == CFG_OK && *got < expected)
        return 0;
    return result;
}

// Returns the raw reply, header included, without looking at its result code, so true means only
// that an exchange took place. A reply longer than capacity is cut: with 100 bytes received and
// room for 64, 64 are copied and reported.
bool CPulickFun::GetCfg(DWORD command, BYTE* reply, DWORD capacity, DWORD* replyLength) {
    if (!m_ready || !m_link || !reply)
        return false;
    BYTE request[kCfgIndexPrefix] = {};
    Prefix(request, command);
    std::vector<BYTE> buffer(cfglink::kMaxReply);
    DWORD got = 0;
    if (!m_link->SendWithReply(request, sizeof request, buffer.data(), cfglink::kMaxReply, &got))
        return false;
    const DWORD kept = got < capacity ? got : capacity;
    std::memcpy(reply, buffer.data(), kept);
    if (replyLength)
        *replyLength = kept;
    return true;
}

// Fetches one record or array of records as wire bytes. The vector gets exactly size bytes
// whatever the result, which lets later comparisons rely on equal lengths. Header plus size must
// fit in kMaxReply, since the copy is taken from a buffer of that length.
int CPulickFun::ReadRecord(DWORD command, DWORD index, DWORD size, std::vector<BYTE>& bytes) {
    BYTE request[kCfgIndexPrefix] = {};
    Prefix(request, command);
    PutBE32(request + 56, index);
    std::vector<BYTE> reply(cfglink::kMaxReply);
    DWORD got = 0;
    const int result = Exchange(request, sizeof request, reply.data(), kCfgReplyHeaderSize + size, &got);
    // What a short reply leaves out reads as zeros; a long one is cut at the record size.
    bytes.assign(reply.begin() + kCfgReplyHeaderSize, reply.begin() + kCfgReplyHeaderSize + size);
    return result;
}

// Fills records in host order from one reply. Failed checks and an exchange result of 0 leave them
// untouched; any other result, a refusal included, overwrites them with what the reply held or
// zeros, so the caller must test for CFG_OK before using them. R must be laid out as on the wire
// and offer ToHost.
template <class R>
int CPulickFun::GetRecords(DWORD command, bool indexed, DWORD index, R* records, int count) {
    if (!m_ready || !m_link)
        return indexed ? -1 : 0;
    if (!records)
        return -1;
    std::vector<BYTE> bytes;
    const int result = ReadRecord(command, index, static_cast<DWORD>(sizeof(R)) * count, bytes);
    if (result == 0)
        return 0;
    // Kept in wire order, before ToHost, so that it can later be compared byte for byte with a new
    // reply.
    if (result == CFG_OK)
        m_read[{command, index}] = bytes;
    for (int i = 0; i < count; ++i) {
        std::memcpy(static_cast<void*>(&records[i]), bytes.data() + i * sizeof(R), sizeof(R));
        records[i].ToHost();
    }
    return result;
}

namespace {

// The record a save replaces, by the command that reads it, and the byte ranges of that record the
// save sets (none listed: all of it).
struct SavedPart {
    DWORD set;
    DWORD get;
    std::vector<std::pair<std::size_t, std::size_t>> ranges; // offset, size
};

// Maps a save to the read that shows the same data. A command absent from the table gives null and
// is then saved without comparison. The table is static, so the returned pointer stays valid.
const SavedPart* PartOf(DWORD setCommand) {
    using C = CfgCameraRecord;
    using D = CfgDeviceRecord;
    static const SavedPart parts[] = {
        {CFG_SET_CAM_BASE, CFG_GET_CAMERA, {{offsetof(C, Base), sizeof(CfgCamBase)}}},
        {CFG_SET_CAM_RECORD, CFG_GET_CAMERA, {{offsetof(C, Record), sizeof(CfgCamRecord)}}},
        {CFG_SET_CAM_COMPRESS, CFG_GET_CAMERA, {{offsetof(C, Compress), sizeof(CfgCamCompress)}}},
        {CFG_SET_CAM_PTZ, CFG_GET_CAMERA, {{offsetof(C, PTZ), sizeof(CfgCamPTZ)}}},
        {CFG_SET_CAM_MOTION, CFG_GET_CAMERA, {{offsetof(C, Motion), sizeof(CfgCamMotion)}}},
        {CFG_SET_CAM_VIDEOLOSS, CFG_GET_CAMERA, {{offsetof(C, VideoLoss), sizeof(CfgCamVideoLoss)}}},
        {CFG_SET_CAM_TAMPER, CFG_GET_CAMERA, {{offsetof(C, Tamper), sizeof(CfgCamTamper)}}},
        // The counts, masks and sound names are the station's report, not settings.
        {CFG_SET_DEVICE,
         CFG_GET_DEVICE,
         {{0, offsetof(D, DeviceCount)},
          {offsetof(D, CappicMode), offsetof(D, SoundNames) - offsetof(D, CappicMode)}}},
        {CFG_SET_USERS, CFG_GET_USERS, {}},
        {CFG_SET_REC_TEMPLATES, CFG_GET_REC_TEMPLATES, {}},
        {CFG_SET_MAIL, CFG_GET_MAIL, {}},
        {CFG_SET_ALARM_IN, CFG_GET_ALARM_IN, {}},
        {CFG_SET_ALARM_OUTS, CFG_GET_ALARM_OUTS, {}},
        {CFG_SET_EXCEPTIONS, CFG_GET_EXCEPTIONS, {}},
        {CFG_SET_NETWORK, CFG_GET_NETWORK, {}},
    };
    for (const SavedPart& p : parts)
        if (p.set == setCommand)
            return &p;
    return nullptr;
}

std::vector<std::pair<std::size_t, std::size_t>> RangesOf(const SavedPart& part, std::size_t size) {
    return part.ranges.empty() ? std::vector<std::pair<std::size_t, std::size_t>>{{0, size}} : part.ranges;
}

} // namespace

// Decides whether a save may go ahead. CFG_OK lets it through, 0 means the station could not be
// read again, and kStationChanged means a difference nobody agreed to overwrite, also when no
// question is set. Saving the base of camera 3 compares the Base bytes under {CFG_GET_CAMERA, 3};
// a change to its Motion does not count, because that save does not replace it.
int CPulickFun::CheckUnchanged(DWORD setCommand, DWORD index) {
    const SavedPart* part = PartOf(setCommand);
    const auto read = part ? m_read.find({part->get, index}) : m_read.end();
    if (read == m_read.end())
        return CFG_OK; // never read here: nothing to compare
    std::vector<BYTE> now;
    if (ReadRecord(part->get, index, static_cast<DWORD>(read->second.size()), now) != CFG_OK)
        return 0;
    bool same = true;
    for (const auto& [offset, size] : RangesOf(*part, now.size()))
        same = same && std::memcmp(now.data() + offset, read->second.data() + offset, size) == 0;
    if (same)
        return CFG_OK;
    return m_askOverwrite && m_askOverwrite() ? CFG_OK : kStationChanged;
}

// Reads the record back after a save, so that this client's own change is not taken for someone
// else's at the next one.
void CPulickFun::TakeSaved(DWORD setCommand, DWORD index) {
    const SavedPart* part = PartOf(setCommand);
    const auto read = part ? m_read.find({part->get, index}) : m_read.end();
    if (read == m_read.end())
        return;
    // Only the part saved: the rest stays as this session read it.
    std::vector<BYTE> now;
    if (ReadRecord(part->get, index, static_cast<DWORD>(read->second.size()), now) != CFG_OK) {
        // With no kept bytes the next save runs without comparison, until the record is read
        // again.
        m_read.erase(read);
        return;
    }
    // Taking in the other ranges too would hide a change made there by another client from a later
    // save of that part.
    for (const auto& [offset, size] : RangesOf(*part, now.size()))
        std::memcpy(read->second.data() + offset, now.data() + offset, size);
}

// Converts copies of the records, checks the station's current values, sends the request and
// refreshes the kept bytes, in that order. The caller's records stay in host order, and the
// outcome is also stored in m_saveResult.
template <class R>
int CPulickFun::SetRecords(DWORD command, bool indexed, DWORD index, const R* records, int count) {
    if (!m_ready || !m_link || !records)
        return m_saveResult = -1;
    const std::size_t prefix = indexed ? kCfgIndexPrefix : kCfgHeaderSize;
    std::vector<BYTE> request(prefix + sizeof(R) * count);
    Prefix(request.data(), command);
    if (indexed)
        PutBE32(request.data() + 56, index);
    for (int i = 0; i < count; ++i) {
        R copy = records[i];
        copy.ToNetwork();
        std::memcpy(request.data() + prefix + i * sizeof(R), &copy, sizeof(R));
    }
    m_declined = false;
    if (const int unchanged = CheckUnchanged(command, index); unchanged != CFG_OK) {
        // A failed second read also stops the save, but is not counted as declined.
        m_declined = unchanged == kStationChanged;
        return m_saveResult = unchanged;
    }
    std::vector<BYTE> reply(cfglink::kMaxReply);
    DWORD got = 0;
    const int result =
        Exchange(request.data(), static_cast<DWORD>(request.size()), reply.data(), kCfgReplyHeaderSize, &got);
    if (result == CFG_OK)
        TakeSaved(command, index);
    return m_saveResult = result;
}

// The PTZ sub-record is bytes only: it travels as it is.
struct PtzWire : CfgCamPTZ {
    void ToNetwork() {}
    void ToHost() {}
};
// SetRecords sends sizeof(R) bytes and SetCamPTZ copies that many from a plain CfgCamPTZ, so the
// wrapper may not add any.
static_assert(sizeof(PtzWire) == sizeof(CfgCamPTZ));

int CPulickFun::GetCamera(int camera, CfgCameraRecord* record) {
    if (camera < 0)
        return -1;
    return GetRecords(CFG_GET_CAMERA, true, static_cast<DWORD>(camera), record, 1);
}
int CPulickFun::GetDevice(CfgDeviceRecord* r) {
    return GetRecords(CFG_GET_DEVICE, false, 0, r, 1);
}
int CPulickFun::GetUsers(CfgUserRecord r[16]) {
    return GetRecords(CFG_GET_USERS, false, 0, r, 16);
}
int CPulickFun::GetRecTemplates(CfgRecTemplate r[10]) {
    return GetRecords(CFG_GET_REC_TEMPLATES, false, 0, r, 10);
}
int CPulickFun::GetMail(CfgMailRecord* r) {
    return GetRecords(CFG_GET_MAIL, false, 0, r, 1);
}
int CPulickFun::GetAlarmIn(int input, CfgAlarmInRecord* r) {
    return GetRecords(CFG_GET_ALARM_IN, true, static_cast<DWORD>(input), r, 1);
}
int CPulickFun::GetAlarmOuts(CfgAlarmOutRow r[96]) {
    return GetRecords(CFG_GET_ALARM_OUTS, false, 0, r, 96);
}
int CPulickFun::GetExceptions(CfgExceptionRecord r[5]) {
    return GetRecords(CFG_GET_EXCEPTIONS, false, 0, r, 5);
}
int CPulickFun::GetNetwork(CfgNetworkRecord* r) {
    return GetRecords(CFG_GET_NETWORK, false, 0, r, 1);
}

// The seven camera saves are compared with the single record kept by GetCamera for that channel,
// each over its own part.
int CPulickFun::SetCamBase(int channel, const CfgCamBase* r) {
    return SetRecords(CFG_SET_CAM_BASE, true, static_cast<DWORD>(channel), r, 1);
}
int CPulickFun::SetCamRecord(int channel, const CfgCamRecord* r) {
    return SetRecords(CFG_SET_CAM_RECORD, true, static_cast<DWORD>(channel), r, 1);
}
int CPulickFun::SetCamCompress(int channel, const CfgCamCompress* r) {
    return SetRecords(CFG_SET_CAM_COMPRESS, true, static_cast<DWORD>(channel), r, 1);
}
int CPulickFun::SetCamPTZ(int channel, const CfgCamPTZ* r) {
    // Tested here because the copy below reads r before SetRecords can check it.
    if (!r)
        return -1;
    PtzWire wire;
    std::memcpy(static_cast<void*>(&wire), r, sizeof wire);
    return SetRecords(CFG_SET_CAM_PTZ, true, static_cast<DWORD>(channel), &wire, 1);
}
int CPulickFun::SetCamMotion(int channel, const CfgCamMotion* r) {
    return SetRecords(CFG_SET_CAM_MOTION, true, static_cast<DWORD>(channel), r, 1);
}
int CPulickFun::SetCamVideoLoss(int channel, const CfgCamVideoLoss* r) {
    return SetRecords(CFG_SET_CAM_VIDEOLOSS, true, static_cast<DWORD>(channel), r, 1);
}
int CPulickFun::SetCamTamper(int channel, const CfgCamTamper* r) {
    return SetRecords(CFG_SET_CAM_TAMPER, true, static_cast<DWORD>(channel), r, 1);
}
int CPulickFun::SetDevice(const CfgDeviceRecord* r) {
    return SetRecords(CFG_SET_DEVICE, false, 0, r, 1);
}
int CPulickFun::SetUsers(const CfgUserRecord r[16]) {
    return SetRecords(CFG_SET_USERS, false, 0, r, 16);
}
int CPulickFun::SetRecTemplates(const CfgRecTemplate r[10]) {
    return SetRecords(CFG_SET_REC_TEMPLATES, false, 0, r, 10);
}
int CPulickFun::SetMail(const CfgMailRecord* r) {
    return SetRecords(CFG_SET_MAIL, false, 0, r, 1);
}
// A null record gets index 0 only to form the call; SetRecords then returns -1 before anything is
// sent.
int CPulickFun::SetAlarmIn(const CfgAlarmInRecord* r) {
    // The input travels in the record; it also names the record read before the save.
    return SetRecords(CFG_SET_ALARM_IN, false, r ? r->Index : 0, r, 1);
}
int CPulickFun::SetAlarmOuts(const CfgAlarmOutRow r[96]) {
    return SetRecords(CFG_SET_ALARM_OUTS, false, 0, r, 96);
}
int CPulickFun::SetExceptions(const CfgExceptionRecord r[5]) {
    return SetRecords(CFG_SET_EXCEPTIONS, false, 0, r, 5);
}
// The whole record is replaced, so a difference in any byte of it raises the question.
int CPulickFun::SetNetwork(const CfgNetworkRecord* r) {
    return SetRecords(CFG_SET_NETWORK, false, 0, r, 1);
}
