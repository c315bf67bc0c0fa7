// Byte order of every record against the offsets the protocol fixes (written out here, not taken
// from the conversion code), the defaults, and a few fields by example.
#include "farconf/wire/cfg_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// One field expected to be reversed: `width` bytes from `offset`. Offsets that no entry covers are
// expected to stay unchanged.
struct Swapped {
    int offset;
    int width;
};
// Every 16/32-bit field that travels in network order, by offset within its record.
std::vector<Swapped> Words(std::initializer_list<int> offsets, int width = 4) {
    std::vector<Swapped> out;
    for (int o : offsets)
        out.push_back({o, width});
    return out;
}
std::vector<Swapped> Span(int from, int to, int width) { // from..to inclusive, step width
    std::vector<Swapped> out;
    for (int o = from; o <= to; o += width)
        out.push_back({o, width});
    return out;
}
// Merges lists and shifts them by `base`, which lets parts nest: Motion(712) holds Linkage(76),
// whose first field ends up at 76 + 712 = 788.
std::vector<Swapped> Join(std::initializer_list<std::vector<Swapped>> parts, int base = 0) {
    std::vector<Swapped> out;
    for (const auto& p : parts)
        for (Swapped s : p)
            out.push_back({s.offset + base, s.width});
    return out;
}

// Offsets 8 to 231 and 440 to 567 are absent on purpose: they hold single bytes, and the test
// fails if a conversion moves them.
std::vector<Swapped> Linkage(int base) {
    return Join({Words({0, 4, 232}), Words({236, 238, 240}, 2), Span(244, 280, 4), Words({284, 286}, 2),
                 Span(288, 308, 4), Span(312, 438, 2)},
                base);
}
std::vector<Swapped> Base(int base) {
    return Join({Words({0, 40, 44, 96, 164, 168}), Span(4, 34, 2), Words({52, 54, 56, 58}, 2)}, base);
}
std::vector<Swapped> RecordPart(int base) {
    return Join({Words({0, 4, 456, 460})}, base);
}
std::vector<Swapped> Compress(int base) {
    return Join({Words({0, 8, 12, 24, 28, 40, 44}), Words({16, 32}, 2)}, base);
}
// The linkage takes 568 bytes, so the motion part ends at 76 + 568 = 644, the size given in the
// case table. Video loss (8 + 568 = 576) and tamper (16 + 568 = 584) add up the same way.
std::vector<Swapped> Motion(int base) {
    return Join({Words({0, 8}), Span(12, 74, 2), Linkage(76)}, base);
}
std::vector<Swapped> VideoLoss(int base) {
    return Join({Words({0, 4}), Linkage(8)}, base);
}
std::vector<Swapped> Tamper(int base) {
    return Join({Words({0, 12}), Words({4, 6, 8, 10}, 2), Linkage(16)}, base);
}

// `size` must equal the sizeof of the record that `toNetwork` converts, because that function
// copies a whole record out of and back into a buffer of `size` bytes.
struct Case {
    const char* name;
    std::size_t size;
    std::vector<Swapped> swapped;
    std::function<void(BYTE*)> toNetwork;
};

// Works on a real R instead of casting the byte buffer to one. The copy overwrites everything the
// constructor set, so defaults do not affect the result, and the bytes come back as they would
// travel.
template <class R> std::function<void(BYTE*)> Convert() {
    return [](BYTE* p) {
        R r;
        std::memcpy(static_cast<void*>(&r), p, sizeof r);
        r.ToNetwork();
        std::memcpy(p, &r, sizeof r);
    };
}

TEST(CfgRecords, EveryRecordSwapsExactlyItsNetworkFields) {
    // The camera's bases follow from the sizes of its parts: 4 + 176 = 180, + 464 = 644, + 52 =
    // 696 for the PTZ part, + 16 = 712, + 644 = 1356, + 576 = 1932, + 584 = 2516. The PTZ part has
    // no multi-byte field to swap, so its case does nothing and the camera case lists nothing at
    // 696.
    const std::vector<Case> cases = {
        {"linkage", 568, Linkage(0), Convert<CfgAlarmLinkage>()},
        {"camera base", 176, Base(0), Convert<CfgCamBase>()},
        {"camera record", 464, RecordPart(0), Convert<CfgCamRecord>()},
        {"camera compress", 52, Compress(0), Convert<CfgCamCompress>()},
        {"camera PTZ", 16, {}, [](BYTE*) {}},
        {"camera motion", 644, Motion(0), Convert<CfgCamMotion>()},
        {"camera video loss", 576, VideoLoss(0), Convert<CfgCamVideoLoss>()},
        {"camera tamper", 584, Tamper(0), Convert<CfgCamTamper>()},
        {"camera", 2516,
         Join({Words({0}), Base(4), RecordPart(180), Compress(644), Motion(712), VideoLoss(1356),
               Tamper(1932)}),
         Convert<CfgCameraRecord>()},
        {"device", 724, Join({Words({96, 108, 180, 696, 700}), Span(704, 720, 4), Words({106}, 2)}),
         Convert<CfgDeviceRecord>()},
        {"network", 252, Join({Words({32, 36, 40, 44, 52}), Words({58}, 2)}), Convert<CfgNetworkRecord>()},
        {"user", 144, Join({Words({0}, 2), Words({52}), Span(64, 140, 4)}), Convert<CfgUserRecord>()},
        {"mail", 1348, Words({1344}), Convert<CfgMailRecord>()},
        {"template", 492, Words({0, 484, 488}), Convert<CfgRecTemplate>()},
        {"alarm input", 608, Join({Words({0}), Linkage(40)}), Convert<CfgAlarmInRecord>()},
        {"alarm output", 40, Words({0}), Convert<CfgAlarmOutRow>()},
        {"exception", 92, Join({Words({32, 36, 40, 44, 52}), Span(56, 84, 4), Words({48, 50, 88}, 2)}),
         Convert<CfgExceptionRecord>()},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bytes(c.size), expected(c.size);
        // Neighbouring bytes differ by 7, so no field reads the same in both orders: bytes 0 to 3
        // are 1, 8, 15, 22 and must become 22, 15, 8, 1. A missed swap, an extra one or a wrong
        // width therefore shows up.
        for (std::size_t i = 0; i < c.size; ++i)
            bytes[i] = static_cast<BYTE>(i * 7 + 1);
        expected = bytes;
        for (Swapped s : c.swapped) // on this little-endian host, network order reverses each field
            std::reverse(expected.begin() + s.offset, expected.begin() + s.offset + s.width);
        c.toNetwork(bytes.data());
        // Compares every byte, not just the listed fields, so a swap outside the list fails as
        // well.
        for (std::size_t i = 0; i < c.size; ++i)
            ASSERT_EQ(bytes[i], expected[i]) << c.name << " byte " << i;
    }
}

TEST(CfgRecords, DefaultsAndTheirWireBytes) {
    CfgAlarmLinkage link;
    // Points into `link` itself, so the same pointer shows host order before ToNetwork and wire
    // order after it.
    const BYTE* p = reinterpret_cast<const BYTE*>(&link);
    for (int day = 0; day < 7; ++day) {
        // Seven days of 32 bytes start at offset 8. Bytes 2 and 3 end the first period at 23:59;
        // byte 4 belongs to the second period, which must stay empty.
        EXPECT_EQ(p[8 + day * 32 + 2], 23);
        EXPECT_EQ(p[8 + day * 32 + 3], 59);
        EXPECT_EQ(p[8 + day * 32 + 4], 0);
    }
    link.ToNetwork();
    EXPECT_EQ(std::vector<BYTE>(p + 232, p + 236), std::vector<BYTE>(4, 0xFF));
    // Two 16-bit fields of 0xFF, high byte first. The extra parentheses keep the commas in the
    // braces from splitting the macro's arguments.
    EXPECT_EQ(std::vector<BYTE>(p + 236, p + 240), (std::vector<BYTE>{0, 0xFF, 0, 0xFF}));
    EXPECT_EQ(std::vector<BYTE>(p + 284, p + 288), (std::vector<BYTE>{0, 3, 0, 5}));
    // The two preset arrays at the end of the linkage, filled with 0xFF; as single bytes they look
    // the same before and after the conversion.
    EXPECT_EQ(std::vector<BYTE>(p + 440, p + 568), std::vector<BYTE>(128, 0xFF));

    CfgCamRecord rec;
    EXPECT_EQ(rec.UseTemplete, -1);
    EXPECT_EQ(rec.postRecordTime, 5u);
    EXPECT_EQ(rec.PreRecordTime, 3u);
    CfgCamCompress comp;
    EXPECT_EQ(comp.Main.IntervalFrameI, 100);
    EXPECT_EQ(comp.Sub.IntervalFrameI, 100);
    CfgCameraRecord cam;
    EXPECT_EQ(cam.Motion.type, 3u);
    EXPECT_EQ(cam.VideoLoss.type, 2u);
    EXPECT_EQ(cam.Tamper.type, 4u);
    CfgUserRecord user;
    EXPECT_EQ(user.UserType, 1);
    EXPECT_EQ(user.NVRRight[0][0], 0xFFFFFFFFu);
    EXPECT_EQ(user.NVRRight[4][0], 1020u);
    EXPECT_EQ(CfgMailRecord().SMTPPort, 25u);
    EXPECT_EQ(CfgNetworkRecord().ClientPort, 8000u);
    EXPECT_EQ(CfgNetworkRecord().MaxConnect, 128u);
}

TEST(CfgRecords, FieldsByExample) {
    CfgAlarmLinkage link;
    // PopChan is an array of single bytes that the conversion reverses as one 32-bit field, so
    // slot 0 travels last: 3, 7, FF, FF becomes FF, FF, 7, 3.
    link.PopChan[0] = 3; // cameras 3 and 7 in slots 0 and 1
    link.PopChan[1] = 7;
    // Bit 40 of the mask is bit 8 of the second 32-bit word. That word holds 0x100 at offset 244 +
    // 4 = 248 and travels as 0, 0, 1, 0.
    link.RecordChannel[1] |= 1u << (40 - 32);
    link.ToNetwork();
    const BYTE* p = reinterpret_cast<const BYTE*>(&link);
    EXPECT_EQ(std::vector<BYTE>(p + 232, p + 236), (std::vector<BYTE>{0xFF, 0xFF, 7, 3}));
    EXPECT_EQ(std::vector<BYTE>(p + 248, p + 252), (std::vector<BYTE>{0, 0, 1, 0}));

    CfgUserRecord user;
    // The user record holds the address as a host-order number, so its wire bytes read 192, 168,
    // 1, 20. The header below is given an in_addr value instead, and there the same address comes
    // out reversed.
    user.IPAddr = 0xC0A80114; // 192.168.1.20
    user.ToNetwork();
    const BYTE* u = reinterpret_cast<const BYTE*>(&user);
    EXPECT_EQ(std::vector<BYTE>(u + 52, u + 56), (std::vector<BYTE>{0xC0, 0xA8, 0x01, 0x14}));

    BYTE header[56];
    const BYTE mac[6] = {1, 2, 3, 4, 5, 6};
    PutCfgHeader(header, CFG_GET_DEVICE, "admin", 0x1401A8C0, mac); // in_addr of 192.168.1.20
    EXPECT_EQ(std::vector<BYTE>(header, header + 12),
              (std::vector<BYTE>{0, 0, 0, 56, 0, 0, 0, 0, 0, 0, 0x10, 0x02}));
    // The string stops at the first zero byte, so this also checks that the rest of the name field
    // was cleared.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header + 12)), "admin");
    // The address takes 44 to 47 and the MAC 48 to 53; the last two bytes of the 56 stay zero.
    EXPECT_EQ(std::vector<BYTE>(header + 44, header + 56),
              (std::vector<BYTE>{20, 1, 168, 192, 1, 2, 3, 4, 5, 6, 0, 0}));
}

} // namespace
