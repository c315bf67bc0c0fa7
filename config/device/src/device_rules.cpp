/*
 * Holds the rules behind the device pages as free functions over plain records: which channels can
 * still be added, how bulk adds and deletes run, how addresses and camera names are checked, and
 * how settings pass from one camera to another. Slot lookups work on the snapshot made by
 * CopyDeviceSlots, where the vector index is the slot number. The bulk loops and the channel list
 * receive their device and screen work as callbacks, so no state is kept between calls. Schedules
 * move between plan and grid form as tables of seven days with eight segments each.
 */
#include "config/device/device_rules.h"

#include "config/device/stream_rules.h"
#include "config/system/cfg_rules.h"
#include "engine/config_owner.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <set>

namespace {

// Zeroes the whole field first, so no old text remains behind a shorter new one. The copy takes
// the length CfgFitText returns, so that result must not be longer than the field.
void PutText(char* field, size_t size, const std::string& text) {
    const std::string fitted = CfgFitText(text, size);
    std::memset(field, 0, size);
    std::memcpy(field, fitted.data(), fitted.size());
}

} // namespace

bool IsMegapixelType(int deviceType) {
    return deviceType == 31 || deviceType == 32 || deviceType == 41 || deviceType == 42;
}

// The channel is zero-based but shown from one with at least two digits: channel 0 becomes "01",
// channel 9 becomes "10". A null address leaves the brackets empty.
std::string DeviceChannelName(const char* address, int channel, const std::string& channelWord) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", channel + 1);
    return CfgFitText("[" + std::string(address ? address : "") + "]" + channelWord + number, 32);
}

DeviceSlots CopyDeviceSlots() {
    DeviceSlots slots;
    slots.reserve(MAX_DEV_SLOTS);
    for (int i = 0; i < MAX_DEV_SLOTS; ++i)
        slots.push_back(ConfigOwner().Device(i));
    return slots;
}

bool IsChannelConfigured(const DeviceSlots& slots, int firstNetSlot, const char* address, LONG port,
                         LONG channel) {
    // A negative first slot would become a huge unsigned index, so it is raised to 0 before the
    // cast.
    for (size_t i = static_cast<size_t>(std::max(0, firstNetSlot)); i < slots.size(); ++i) {
        const NvrDevRecord& s = slots[i];
        // Address, port and channel must all match, since the channels of one device share the
        // first two. The bounded compare also copes with an address that fills its field without a
        // terminator.
        if (s.IsUsed && !s.IsLocal && s.ServPort == port && s.Camera.CameraIndex == channel &&
            !std::strncmp(s.DevIP, address, sizeof s.DevIP))
            return true;
    }
    return false;
}

std::vector<AddDeviceItem> DeviceChannelEntries(const char* address, LONG port, const DeviceAnswer& answer,
                                                const std::string& channelWord,
                                                const std::function<bool(LONG channel)>& configured) {
    std::vector<AddDeviceItem> entries;
    auto entry = [&](LONG channel) {
        AddDeviceItem item;
        PutText(item.CameraName, sizeof item.CameraName, DeviceChannelName(address, channel, channelWord));
        PutText(item.DevIP, sizeof item.DevIP, address);
        item.ServPort = port;
        item.CameraIndex = channel;
        // Without an answer the serial, online and megapixel fields keep the defaults of
        // AddDeviceItem.
        if (answer.online) {
            PutText(item.Serial, sizeof item.Serial, answer.serial);
            item.IsOnline = 1;
            item.IsMegapixel = IsMegapixelType(answer.deviceType) ? 1 : 0;
        }
        return item;
    };
    // With no answer the channel count is unknown, so a single entry for channel 0 stands for the
    // device, unless that channel is configured already.
    if (!answer.online) {
        if (!configured(0))
            entries.push_back(entry(0));
        return entries;
    }
    if (answer.deviceType == 253)
        return entries;
    // A negative count gives no entries, and an oversized one is cut to kMaxDeviceChannels.
    const int count = std::min(std::max(answer.channelCount, 0), kMaxDeviceChannels);
    for (LONG c = 0; c < count; ++c)
        if (!configured(c))
            entries.push_back(entry(c));
    return entries;
}

// Accepts exactly four decimal fields and packs them with the first one highest: 1, 2, 3, 4 give
// 0x01020304. On failure *value stays untouched, and a null value pointer just checks the text.
bool ParseDottedAddress(const std::string& text, DWORD* value) {
    DWORD result = 0;
    size_t pos = 0;
    for (int field = 0; field < 4; ++field) {
        if (field > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
        size_t digits = 0;
        unsigned number = 0;
        // At most three digits are taken, so number cannot overflow. A fourth digit is left in
        // place and then fails as a missing dot or as trailing text.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 3) {
            number = number * 10 + unsigned(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || number > 255)
            return false;
        result = (result << 8) | number;
    }
    if (pos != text.size())
        return false;
    if (value)
        *value = result;
    return true;
}

// The result of add decides: below -1 ends the run as full, while -1 and above count as added and
// go on to the added callback, which can tell them apart.
AddRunOutcome RunAddItems(int count, const std::function<int(int, LONG*)>& add,
                          const std::function<void(int, int, LONG)>& added,
                          const std::function<bool()>& stop) {
    AddRunOutcome outcome;
    for (int i = 0; i < count; ++i) {
        LONG slot = -1;
        const int result = add(i, &slot);
        if (result < -1) {
            outcome.full = true;
            break;
        }
        ++outcome.added;
        added(i, result, slot);
        // The stop question is skipped after the last item, so a finished run is not reported as
        // stopped.
        if (i + 1 < count && stop()) {
            outcome.stopped = true;
            break;
        }
    }
    return outcome;
}

DeleteRunOutcome RunDeleteRows(const std::vector<std::pair<int, LONG>>& rows,
                               const std::function<bool(LONG)>& deletable,
                               const std::function<int(LONG)>& del, const std::function<void(int)>& deleted,
                               const std::function<bool()>& stop) {
    DeleteRunOutcome outcome;
    // Runs from the last pair to the first: with rows in ascending order, removing a row in the
    // deleted callback leaves the numbers still to come valid. The test precedes the decrement, so
    // the unsigned index ends cleanly at 0.
    for (size_t i = rows.size(); i-- > 0;) {
        const auto [row, slot] = rows[i];
        // A slot that is not deletable is passed over without counting as a failure, whereas a del
        // result other than 1 ends the run.
        if (deletable(slot)) {
            if (del(slot) != 1) {
                outcome.failed = true;
                break;
            }
            ++outcome.deleted;
            deleted(row);
        }
        if (i > 0 && stop()) {
            outcome.stopped = true;
            break;
        }
    }
    return outcome;
}

// Gives one login handle per address and port, in the order of the selection, however many
// channels of a device are selected.
std::vector<LONG> DeviceLoginsOf(const DeviceSlots& slots, const std::vector<LONG>& selected) {
    std::vector<LONG> logins;
    std::set<std::pair<std::string, LONG>> seen;
    for (LONG slot : selected) {
        if (slot < 0 || static_cast<size_t>(slot) >= slots.size())
            continue;
        const NvrDevRecord& s = slots[slot];
        // This test comes before the device is noted as seen, so a slot without a login does not
        // hide a later slot of the same device that has one.
        if (!s.IsUsed || s.IsLocal || s.LoginHandle < 0)
            continue;
        if (seen.insert({std::string(s.DevIP, strnlen(s.DevIP, sizeof s.DevIP)), s.ServPort}).second)
            logins.push_back(s.LoginHandle);
    }
    return logins;
}

// Just the last byte of start is used; the upper three bytes come from end. Last bytes 10 and 12
// give three addresses, while equal or reversed ones give an empty list.
std::vector<std::string> RangeAddresses(DWORD start, DWORD end) {
    std::vector<std::string> addresses;
    const DWORD first = start & 0xFF, last = end & 0xFF;
    if (first >= last)
        return addresses;
    for (DWORD i = first; i <= last; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(end >> 24), unsigned((end >> 16) & 0xFF),
                      unsigned((end >> 8) & 0xFF), unsigned(i));
        addresses.push_back(text);
    }
    return addresses;
}

DWORD CopyNetworkField(DWORD from, DWORD to, int field) {
    if (field < 0 || field > 2)
        return to;
    // Field 0 is the highest byte, so field 1 gives shift 16 and mask 0x00FF0000. The lowest byte,
    // field 3, is refused above and stays as it is in the target.
    const int shift = 24 - 8 * field;
    const DWORD mask = DWORD(0xFF) << shift;
    return (to & ~mask) | (from & mask);
}

// Returns 0 for an acceptable name, otherwise 1609 for an empty one or 1608 for a forbidden
// character.
UINT CheckCameraName(const std::string& name) {
    if (name.empty())
        return 1609;
    // A double-byte character's trail byte can look like an ASCII character: only lead positions count.
    for (size_t i = 0; i < name.size(); ++i) {
        if (IsDBCSLeadByte(BYTE(name[i])) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        // strchr also matches the terminator of its list, so a zero byte inside the name is
        // refused too.
        if (std::strchr("/\\:*\"?<>|'%", name[i]))
            return 1608;
    }
    return 0;
}

// An unknown code falls back to index 0, so callers cannot tell it from the first entry.
int OsdDateIndex(BYTE code) {
    for (int i = 0; i < 6; ++i)
        if (kOsdDateCodes[i] == code)
            return i;
    return 0;
}

// The name and password compares stop at the terminator, but view and ptz are compared as raw
// bytes, so any differing byte, padding included, marks them as changed.
CameraChanges DiffCamera(const CameraEdit& before, const CameraEdit& after) {
    CameraChanges c;
    c.name = std::strncmp(before.CameraName, after.CameraName, sizeof before.CameraName) != 0;
    c.view = std::memcmp(&before.view, &after.view, sizeof before.view) != 0;
    c.device = before.ServPort != after.ServPort ||
               std::strncmp(before.cPassword, after.cPassword, sizeof before.cPassword) != 0;
    c.ptz = std::memcmp(&before.ptz, &after.ptz, sizeof before.ptz) != 0;
    c.compress = !SameStreams(before.compress, after.compress);
    return c;
}

std::vector<LONG> SlotsOfDevice(const DeviceSlots& slots, LONG slot) {
    std::vector<LONG> result;
    if (slot < 0 || static_cast<size_t>(slot) >= slots.size())
        return result;
    // The given slot is range-checked but may be free or local; it appears in the result just when
    // it is itself a used network slot.
    const NvrDevRecord& of = slots[slot];
    for (size_t i = 0; i < slots.size(); ++i) {
        const NvrDevRecord& s = slots[i];
        if (s.IsUsed && !s.IsLocal && s.ServPort == of.ServPort &&
            !std::strncmp(s.DevIP, of.DevIP, sizeof s.DevIP))
            result.push_back(static_cast<LONG>(i));
    }
    return result;
}

void PlanToGrid(const RecSegment (&plan)[7][8], SCHEDULE_SEGMENT (&grid)[7][8]) {
    for (int d = 0; d < 7; ++d)
        for (int s = 0; s < 8; ++s) {
            const RecSegment& p = plan[d][s];
            grid[d][s] = SCHEDULE_SEGMENT{p.StartHour, p.StartMin, p.EndHour, p.EndMin, p.RecType};
        }
}

void GridToPlan(const SCHEDULE_SEGMENT (&grid)[7][8], RecSegment (&plan)[7][8]) {
    for (int d = 0; d < 7; ++d)
        for (int s = 0; s < 8; ++s) {
            const SCHEDULE_SEGMENT& g = grid[d][s];
            RecSegment p;
            // The low byte of RecType alone decides. With 0x0102 the type becomes 2; with 0x0100
            // it is 0, and the times are dropped for a default segment.
            if (g.RecType & 0xFF) {
                p.StartHour = g.StartHour;
                p.StartMin = g.StartMin;
                p.EndHour = g.EndHour;
                p.EndMin = g.EndMin;
                p.RecType = static_cast<BYTE>(g.RecType & 0xFF);
            }
            plan[d][s] = p;
        }
}

void FillWholeDay(SCHEDULE_SEGMENT (&grid)[7][8], int day, LONG type) {
    if (day < 0 || day > 6)
        return;
    // All eight segments are cleared first, since leftovers would otherwise stand beside the
    // full-day segment.
    for (int s = 0; s < 8; ++s)
        grid[day][s] = SCHEDULE_SEGMENT{0, 0, 0, 0, 0};
    grid[day][0] = SCHEDULE_SEGMENT{0, 0, 23, 59, type};
}

// The source day counts from 0, but the target is a list choice: 0 means all other days and 1 to 7
// mean days 0 to 6. From 2 to 3 therefore names the same day and changes nothing.
void CopyGridDay(SCHEDULE_SEGMENT (&grid)[7][8], int from, int to) {
    if (from < 0 || from > 6 || to < 0 || to > 7)
        return;
    for (int day = 0; day < 7; ++day)
        if (day != from && (to == 0 || day == to - 1))
            std::memcpy(grid[day], grid[from], sizeof grid[from]);
}

namespace {

// A text position of the 704-wide OSD frame kept inside it; a target of 480 lines that takes the
// position from a 576-line camera keeps the text above its last line.
void FitOsdPosition(WORD& x, WORD& y, SIZE size, bool toNtscFromPal) {
    // The text counts with twice its given size. At x 650 and cx 50 the width is 100, so x moves
    // to 604; text wider than the frame starts at 0.
    const LONG w = 2 * size.cx, h = 2 * size.cy;
    if (x + w > 704)
        x = static_cast<WORD>(std::max<LONG>(0, 704 - w));
    if (toNtscFromPal && y + h > 480)
        y = static_cast<WORD>(std::max<LONG>(0, 480 - h));
}

} // namespace

void CopyCameraSettings(const CameraEdit& from, CameraEdit& to, const CameraCopyKinds& kinds) {
    // The target keeps its own channel, because the copied record carries the source's.
    const BYTE channel = to.ptz.Channel;
    to.ptz = from.ptz;
    to.ptz.Channel = channel;

    // Saved before the overwrite, since the privacy areas, picture values and video format stay
    // with the target and are put back below.
    const CameraViewCfg own = to.view;
    to.view = from.view;
    std::memcpy(to.view.HideArea, own.HideArea, sizeof own.HideArea);
    to.view.EnableHide = own.EnableHide;
    to.view.VideoFormat = own.VideoFormat;
    to.view.Brightness = own.Brightness;
    to.view.Contrast = own.Contrast;
    to.view.Saturation = own.Saturation;
    to.view.Hue = own.Hue;
    const bool toNtscFromPal = own.VideoFormat == 1 && from.view.VideoFormat == 2;
    FitOsdPosition(to.view.ShowNameTopLeftX, to.view.ShowNameTopLeftY, kinds.nameSize, toNtscFromPal);
    FitOsdPosition(to.view.OsdTopLeftX, to.view.OsdTopLeftY, kinds.dateSize, toNtscFromPal);
    if (toNtscFromPal)
        for (HideAreaRect& r : to.view.HideArea)
            if (r.Top + r.Height > 480)
                r.Height = static_cast<WORD>(r.Top < 480 ? 480 - r.Top : 0);

    if (kinds.fromCard == kinds.toCard) {
        // Saved before the overwrite, so the target's resolution and bit rate can be restored.
        // Main and event streams are judged separately, each by the source's resolution.
        const CompressInfo mine = to.compress;
        to.compress = from.compress;
        // A camera that is no megapixel one keeps its own record and event resolution (and bit rate)
        // where the source's is a megapixel one.
        if (!kinds.fromCard && kinds.fromMegapixel && !kinds.toMegapixel) {
            if (from.compress.Main.Resolution > 4) {
                to.compress.Main.Resolution = mine.Main.Resolution;
                to.compress.Main.VideoBitrate = mine.Main.VideoBitrate;
                to.compress.recCustom = 1;
            }
            if (from.compress.Evt.Resolution > 4) {
                to.compress.Evt.Resolution = mine.Evt.Resolution;
                to.compress.Evt.VideoBitrate = mine.Evt.VideoBitrate;
                to.compress.evtCustom = 1;
            }
        }
    } else if (kinds.fromCard) {
        LocalToNetCompress(to.compress, from.compress);
    } else {
        // The last argument is 30 for a target with video format 1 and 25 otherwise.
        NetToLocalCompress(to.compress, from.compress, own.VideoFormat == 1 ? 30 : 25);
    }
}
