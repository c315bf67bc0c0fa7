// The records and rules of the channel list and the add-device dialog, free of windows: the entry of
// one channel to add, its name, which channels a device offers, the address checks, and the add,
// delete and reboot runs over the engine, each given the engine's step as a function.
#pragma once

#include "core/nvr_records.h"
#include "ui/schedtable.h"
#include "platform/win32/win32.h"

#include <functional>
#include <string>
#include <vector>

// One network channel to add.
struct AddDeviceItem {
    char CameraName[32]{};
    char Serial[64]{};
    char MacAddr[18]{};
    char DevIP[16]{};
    char SubnetMask[16]{};
    LONG ServPort = 0;
    LONG CameraIndex = 0;
    LONG IsOnline = 0;
    LONG IsMegapixel = 0;
};

// The most channels one device is taken to have: a larger count that a device reports is cut.
constexpr int kMaxDeviceChannels = 64;

// Device-type codes of megapixel devices (two units of the engine's channel capacity each).
bool IsMegapixelType(int deviceType);

// "[address]" + the word for channel + the channel counted from 1 as "%02d", cut on a character
// boundary to fit a 32-byte field with its NUL.
std::string DeviceChannelName(const char* address, int channel, const std::string& channelWord);

// Copies of every device slot, in slot order, each taken whole from the configuration owner: what the
// rules below look through.
using DeviceSlots = std::vector<NvrDevRecord>;
DeviceSlots CopyDeviceSlots();

// Non-zero when a used network slot (from `firstNetSlot` on) has the address, the port and the
// channel.
bool IsChannelConfigured(const DeviceSlots& slots, int firstNetSlot, const char* address, LONG port,
                         LONG channel);

// What a login to one device answered: null `serial` and `online` false for an address that
// could not be reached.
struct DeviceAnswer {
    bool online = false;
    std::string serial;
    int deviceType = 0;
    int channelCount = 0;
};

// The entries for the channels of a device that are not configured yet. A device that did not answer
// is one offline entry for channel 0; the station's own type (253) gives none; the channel count is cut
// at kMaxDeviceChannels.
std::vector<AddDeviceItem> DeviceChannelEntries(const char* address, LONG port, const DeviceAnswer& answer,
                                                const std::string& channelWord,
                                                const std::function<bool(LONG channel)>& configured);

// A dotted IPv4 address of four decimal fields 0..255; `value` gets it in host order.
bool ParseDottedAddress(const std::string& text, DWORD* value);

// An add run: the items are handed to `add` in order (it returns the engine's result: 0 added and
// logged in, -1 added without a login, below -1 refused for capacity) until one is refused or `stop`
// says so after an item.
struct AddRunOutcome {
    int added = 0;
    bool full = false;    // an item was refused: no free slot or capacity left
    bool stopped = false; // cancelled or the engine stopping
};
AddRunOutcome RunAddItems(int count, const std::function<int(int index, LONG* slot)>& add,
                          const std::function<void(int index, int result, LONG slot)>& added,
                          const std::function<bool()>& stop);

// A delete run over list rows (ascending row indexes with their slots): last row first, so that the
// remaining indexes stay valid; slots that `deletable` refuses (capture-card channels) are skipped; the
// run ends at the first failure of `del` (the engine's result 1 = deleted).
struct DeleteRunOutcome {
    int deleted = 0;
    bool failed = false;
    bool stopped = false;
};
DeleteRunOutcome RunDeleteRows(const std::vector<std::pair<int, LONG>>& rows,
                               const std::function<bool(LONG slot)>& deletable,
                               const std::function<int(LONG slot)>& del,
                               const std::function<void(int row)>& deleted,
                               const std::function<bool()>& stop);

// One login handle per device (address and port) among the selected network slots, in the order of
// the selection; slots without a login are left out.
std::vector<LONG> DeviceLoginsOf(const DeviceSlots& slots, const std::vector<LONG>& selected);

// Operation log sub-types of the channel list.
enum { kLogChannelAdded = 333, kLogChannelDeleted = 334, kLogChannelModified = 336 };

// The addresses of a range from `start` to `end` (host order): the first three fields of `end` with
// the last field from start's to end's. Empty unless the last field grows.
std::vector<std::string> RangeAddresses(DWORD start, DWORD end);

// Copies the first three fields of one address into another (the range's two addresses stay in one
// network); `field` is the field the operator changed, 3 copies nothing.
DWORD CopyNetworkField(DWORD from, DWORD to, int field);

// A camera name as the operator typed it: 0 when it may be stored, else the string-table text that
// refuses it (1609 empty, 1608 a character of / \ : * " ? < > | ' %). The name is cut to its 32-byte
// field on a character boundary by the caller.
UINT CheckCameraName(const std::string& name);

// The date formats of the OSD, in list order: the date code stored in OsdType of each.
constexpr BYTE kOsdDateCodes[6] = {4, 0, 1, 10, 6, 7};
// The list index of a stored date code (the first entry for an unknown code).
int OsdDateIndex(BYTE code);
// The OSD attributes in list order: semi-transparent, opaque.
constexpr BYTE kOsdAttributes[2] = {2, 4};

// What the operator edits of one camera in the camera settings dialog.
struct CameraEdit {
    LONG slot = -1;
    char CameraName[32]{};
    CameraViewCfg view;
    LONG ServPort = 0;
    char cPassword[32]{};
    PTZSerialCfg ptz;
    CompressInfo compress;
};
// Which records of a camera an edit changes.
struct CameraChanges {
    bool name = false;     // NVRCameraInfo, and the name OSD of the device
    bool view = false;     // CameraView, pushed to the device
    bool device = false;   // the device's port or password: DeviceInfo of every slot of the device
    bool ptz = false;      // ChanPTZCfg, pushed to the device
    bool compress = false; // Compress, pushed to the device
    bool Any() const { return name || view || device || ptz || compress; }
};
CameraChanges DiffCamera(const CameraEdit& before, const CameraEdit& after);
// Copies the settings of camera `from` to camera `to`, as the camera settings dialog's Copy to does:
// the PTZ record (the target keeps its channel), the picture and OSD record (the target keeps its
// privacy areas, video standard and colours) with the name and date positions kept inside the
// target's frame, and the streams converted between network camera and capture card. The target keeps
// its name and its device's port and password.
struct CameraCopyKinds {
    bool fromCard = false, toCard = false;
    bool fromMegapixel = false, toMegapixel = false;
    // Pixel size of the target's name and of its date text in the OSD font.
    SIZE nameSize{};
    SIZE dateSize{};
};
void CopyCameraSettings(const CameraEdit& from, CameraEdit& to, const CameraCopyKinds& kinds);

// The slots of the device of `slot`: the same address and port (the port before the change).
std::vector<LONG> SlotsOfDevice(const DeviceSlots& slots, LONG slot);

// The week grid's segments of a channel's plan and back: the record type travels in the low byte,
// the grid's empty segments are written as eight zero bytes.
void PlanToGrid(const RecSegment (&plan)[7][8], SCHEDULE_SEGMENT (&grid)[7][8]);
void GridToPlan(const SCHEDULE_SEGMENT (&grid)[7][8], RecSegment (&plan)[7][8]);
// A whole day of the given record type (00:00 to 23:59) in place 0, the other places empty.
void FillWholeDay(SCHEDULE_SEGMENT (&grid)[7][8], int day, LONG type);
// Copies day `from` (0 Sunday .. 6) over day `to` - 1, or over every other day when `to` is 0 (the
// whole week), as the day copy lists give them; positions outside the lists change nothing.
void CopyGridDay(SCHEDULE_SEGMENT (&grid)[7][8], int from, int to);
