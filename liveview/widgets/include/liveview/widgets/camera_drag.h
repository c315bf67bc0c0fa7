// Camera item values and their private drag format.
//
// Camera trees attach one 32-bit value to each row: kind << 24 | extra << 16 | device << 8 |
// channel, one byte each (MakeItemData). When a row is dragged it travels as a CameraDragItem under
// the drag format CameraDragFormat(), which only this process registers and offers; a drop target
// reads it with ReadCameraDragItem, which checks the block's size, its mark, the kind and the
// ranges, so that a drop never indexes the 64-entry device or group tables with an outside value.
// Text dropped from anywhere else is not a camera.
#pragma once

#include "platform/mfc/mfc.h"

// Kinds of camera item values.
enum CameraItemKind : LONG {
    CAMERA_ITEM_GROUP_BRANCH = 11, // all preview groups
    CAMERA_ITEM_EDITOR_ROOT = 12,  // the root of the group editor's tree
    CAMERA_ITEM_GROUP = 13,        // a preview group: device = group index
    CAMERA_ITEM_VIEW = 14,         // a view: dropping one starts group cycling
    CAMERA_ITEM_CAMERA = 16,       // a camera: device slot and channel
    CAMERA_ITEM_ANALOG_BRANCH = 18,
    CAMERA_ITEM_IP_BRANCH = 19,
};

// Device slots and preview groups a value may name: 0..kCameraItemSlots - 1.
inline constexpr LONG kCameraItemSlots = 64;
inline constexpr DWORD kCameraDragMark = 0x54434449; // "IDCT"

// What a dragged row carries.
struct CameraDragItem {
    DWORD mark = kCameraDragMark;
    LONG kind = 0;
    LONG device = 0; // device slot (camera), group index (group, view)
    LONG channel = 0;
    LONG extra = 0;

    // The row value again: kind << 24 | extra << 16 | device << 8 | channel.
    DWORD Value() const;
};
static_assert(sizeof(CameraDragItem) == 20);

// kind << 24 | extra << 16 | device << 8 | channel, each part cut to one byte.
DWORD MakeItemData(int channel, int device, int extra, int kind);
// The kind byte of a row value.
inline LONG ItemKind(DWORD value) {
    return static_cast<LONG>(value >> 24);
}
// TRUE when the item has the mark, a known kind, a device (or group) of 0..63 where the kind names
// one, and zero device and channel for the branches and roots.
BOOL IsValidCameraDragItem(const CameraDragItem& item);
// Splits a row value; FALSE (and *out untouched) when it is not a valid item.
BOOL CameraDragFromValue(DWORD value, CameraDragItem* out);

// The private drag format, registered on first use.
CLIPFORMAT CameraDragFormat();
// Drags the row value as a CameraDragItem (nothing for an invalid value); the drop's effect.
DROPEFFECT DragCameraItem(DWORD value);
// Reads a dropped camera item; FALSE when the drag offers none, or a block that is not exactly one
// valid item.
BOOL ReadCameraDragItem(const COleDataObject* data, CameraDragItem* out);
// The block a drag offers for the item (the caller or the data source frees it); null on failure.
HGLOBAL MakeCameraDragBlock(const CameraDragItem& item);
