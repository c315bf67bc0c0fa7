// Field lists of the records and their one byte-order conversion. Host to network and network to
// host are the same swap, so each record has one list and both directions run it.
#include "farconf/wire/cfg_records.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// `count` fields of `width` bytes (2 or 4) from `offset` on.
struct Field {
    // Counted in bytes from the start of the record that owns the list; a nested part's offsets
    // start again at 0.
    std::uint16_t offset;
    std::uint8_t width;
    std::uint8_t count;
};

// Reverses the bytes of each listed field in place, so a second call restores the record: {4, 2,
// 16} reverses bytes 4-5, then 6-7, up to 34-35. Fields must not overlap, or the shared bytes
// would be moved twice. On a big-endian host nothing needs moving.
template <std::size_t N> void Swap(void* record, const Field (&fields)[N]) {
    if constexpr (std::endian::native == std::endian::big)
        return;
    BYTE* p = static_cast<BYTE*>(record);
    for (const Field& f : fields)
        for (int i = 0; i < f.count; ++i)
            std::reverse(p + f.offset + i * f.width, p + f.offset + (i + 1) * f.width);
}

// Bytes 8 to 231 (the alarm times) and those from 440 on hold single-byte values, so they are left
// out and keep their order.
const Field kLinkage[] = {{0, 4, 2},   {232, 4, 1}, {236, 2, 3}, {244, 4, 10},
                          {284, 2, 2}, {288, 4, 6}, {312, 2, 64}};
const Field kBase[] = {{0, 4, 1}, {4, 2, 16}, {40, 4, 2}, {52, 2, 4}, {96, 4, 1}, {164, 4, 2}};
const Field kRecord[] = {{0, 4, 2}, {456, 4, 2}};
const Field kCompress[] = {{0, 4, 1}, {8, 4, 2}, {16, 2, 1}, {24, 4, 2}, {32, 2, 1}, {40, 4, 2}};
// The list ends at byte 75, just before the nested linkage at 76. Listing linkage fields here as
// well would swap them twice and leave them in host order.
const Field kMotion[] = {{0, 4, 1}, {8, 4, 1}, {12, 2, 32}};
const Field kVideoLoss[] = {{0, 4, 2}};
const Field kTamper[] = {{0, 4, 1}, {4, 2, 4}, {12, 4, 1}};
const Field kChannel[] = {{0, 4, 1}};
const Field kDevice[] = {{96, 4, 1}, {106, 2, 1}, {108, 4, 1}, {180, 4, 1}, {696, 4, 7}};
const Field kNetwork[] = {{32, 4, 4}, {52, 4, 1}, {58, 2, 1}};
const Field kUser[] = {{0, 2, 1}, {52, 4, 1}, {64, 4, 20}};
const Field kMail[] = {{1344, 4, 1}};
const Field kTemplate[] = {{0, 4, 1}, {484, 4, 2}};
const Field kAlarmIn[] = {{0, 4, 1}};
const Field kAlarmOut[] = {{0, 4, 1}};
const Field kException[] = {{32, 4, 4}, {48, 2, 2}, {52, 4, 9}, {88, 2, 1}};

} // namespace

CfgAlarmLinkage::CfgAlarmLinkage() {
    // Clears padding and reserved bytes as well, since the whole object is what travels. This has
    // to come before the non-zero defaults below.
    std::memset(this, 0, sizeof *this);
    AttachImageIdx = AudioIndex = 0xFF;
    std::memset(PopChan, 0xFF, sizeof PopChan);
    PreRecordTime = 3;
    PostRecordTime = 5;
    std::memset(BackToPreset, 0xFF, sizeof BackToPreset);
    std::memset(Preset, 0xFF, sizeof Preset);
    for (auto& day : AlarmTime) {
        // Hour and minute of the end of the day's first period. Its start stays 0:00 from the
        // memset, so the period covers 0:00 to 23:59, and the other periods stay empty.
        day[0][2] = 23;
        day[0][3] = 59;
    }
}
void CfgAlarmLinkage::ToNetwork() {
    Swap(this, kLinkage);
}
void CfgAlarmLinkage::ToHost() {
    Swap(this, kLinkage);
}

// `extra` converts the nested parts. It names ToNetwork even inside ToHost, which works because
// the two do the same swap. A record must be converted exactly once per direction, whole or part
// by part but not both.
#define CFG_CONVERSION(Type, list, extra)                                                                    \
    void Type::ToNetwork() {                                                                                 \
        Swap(this, list);                                                                                    \
        extra;                                                                                               \
    }                                                                                                        \
    void Type::ToHost() {                                                                                    \
        Swap(this, list);                                                                                    \
        extra;                                                                                               \
    }

// An empty third argument means that nothing is nested. The camera record swaps only its own first
// field and leaves the rest to its parts; the parentheses around that list keep its commas from
// splitting the macro's arguments.
CFG_CONVERSION(CfgCamBase, kBase, )
CFG_CONVERSION(CfgCamRecord, kRecord, )
CFG_CONVERSION(CfgCamCompress, kCompress, )
CFG_CONVERSION(CfgCamMotion, kMotion, Linkage.ToNetwork())
CFG_CONVERSION(CfgCamVideoLoss, kVideoLoss, Linkage.ToNetwork())
CFG_CONVERSION(CfgCamTamper, kTamper, Linkage.ToNetwork())
CFG_CONVERSION(CfgCameraRecord, kChannel,
               (Base.ToNetwork(), Record.ToNetwork(), Compress.ToNetwork(), Motion.ToNetwork(),
                VideoLoss.ToNetwork(), Tamper.ToNetwork()))
CFG_CONVERSION(CfgDeviceRecord, kDevice, )
CFG_CONVERSION(CfgNetworkRecord, kNetwork, )
CFG_CONVERSION(CfgUserRecord, kUser, )
CFG_CONVERSION(CfgMailRecord, kMail, )
CFG_CONVERSION(CfgRecTemplate, kTemplate, )
CFG_CONVERSION(CfgAlarmInRecord, kAlarmIn, Linkage.ToNetwork())
CFG_CONVERSION(CfgAlarmOutRow, kAlarmOut, )
CFG_CONVERSION(CfgExceptionRecord, kException, )

void PutCfgHeader(BYTE* out, DWORD command, const char* userName, DWORD clientIp, const BYTE* clientMac) {
    // `out` must have room for kCfgHeaderSize bytes. Bytes not written below, such as 4 to 7, go
    // out as zero.
    std::memset(out, 0, kCfgHeaderSize);
    auto put = [](BYTE* p, DWORD v) {
        p[0] = BYTE(v >> 24);
        p[1] = BYTE(v >> 16);
        p[2] = BYTE(v >> 8);
        p[3] = BYTE(v);
    };
    put(out, static_cast<DWORD>(kCfgHeaderSize));
    put(out + 8, command);
    // At most 32 bytes, so the name ends before the address at 44. A name of 32 or more characters
    // fills the field with no terminating zero.
    if (userName)
        std::memcpy(out + 12, userName, strnlen(userName, 32));
    // Written as a number, high byte first: 0x1401A8C0 becomes 20, 1, 168, 192 on the wire.
    put(out + 44, clientIp);
    if (clientMac)
        std::memcpy(out + 48, clientMac, 6);
}

void PutCfgReplyHeader(BYTE* out, DWORD totalLength, DWORD result) {
    std::memset(out, 0, kCfgReplyHeaderSize);
    // Writes both numbers high byte first, whatever the host's order: the shifts run 24, 16, 8, 0.
    // The bytes from 4 to 7 between them stay zero.
    for (int i = 0; i < 4; ++i) {
        out[i] = BYTE(totalLength >> (24 - 8 * i));
        out[8 + i] = BYTE(result >> (24 - 8 * i));
    }
}
