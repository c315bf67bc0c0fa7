/*
 * Feeds the camera tree from the application object and the stored configuration. Slots and groups
 * are turned into small view structures, so the tree does not touch the engine's records itself.
 * An index out of range gives a default view instead of an error, and names are cut at their
 * terminator or at 31 characters.
 */
#include "liveview/widgets/cameratree.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"

#include <cstring>

int CAppCameraSource::AnalogChannels() {
    return static_cast<int>(theApp.m_LocalChanCount);
}

// Counts one channel for each used slot that is not local, whatever number of cameras the slot
// reports.
int CAppCameraSource::IpChannels() {
    int count = 0;
    for (int device = 0; device < MAX_DEV_SLOTS; ++device) {
        const NvrDevRecord slot = ConfigOwner().Device(device);
        count += slot.IsUsed && !slot.IsLocal ? 1 : 0;
    }
    return count;
}

int CAppCameraSource::GroupCount() {
    return static_cast<int>(theApp.m_GroupCount);
}

CameraSlotView CAppCameraSource::Slot(int device) {
    CameraSlotView view;
    if (device < 0 || device >= MAX_DEV_SLOTS)
        return view;
    const NvrDevRecord slot = ConfigOwner().Device(device);
    view.used = slot.IsUsed != 0;
    view.local = slot.IsLocal != 0;
    view.disabled = slot.IsDisabled != 0;
    view.cameras = static_cast<int>(slot.CameraNum);
    view.name = CString(slot.Camera.CameraName, static_cast<int>(strnlen(slot.Camera.CameraName, 31)));
    view.connected = slot.Camera.Connected != 0;
    view.recordOn = slot.Camera.IsRecording != 0;
    // Only the low three bits reach the tree: an engine state of 0x0C gives 4.
    view.alarmBits = slot.Camera.EngineState & 7;
    return view;
}

GroupView CAppCameraSource::Group(int index) {
    GroupView view;
    if (index < 0 || index >= MAX_PREVIEW_GROUPS)
        return view;
    const PrwGroupSlot& group = theApp.m_PrwGroup[index];
    view.used = group.Used != 0;
    view.flag = group.HasCameras != 0;
    view.name = CString(group.GroupName, static_cast<int>(strnlen(group.GroupName, 31)));
    return view;
}
