/*
 * Packs the identity of a camera tree row into one 32-bit value and carries it through an OLE
 * drag. The dragging side unpacks and checks the value, then offers it both as a block in its own
 * clipboard format and in the format of the preview panes. The receiving side applies the same
 * check to the block before handing it out.
 */
#include "liveview/widgets/camera_drag.h"

#include "liveview/panes/live_env.h"

#include <cstring>

DWORD CameraDragItem::Value() const {
    return MakeItemData(channel, device, extra, kind);
}

// One byte per part, from the top: kind, extra, device, channel. Device 5 with channel 2 gives
// 0x0502 in the low half. The masks stop a larger number from spilling into its neighbour, but cut
// it to its low byte.
DWORD MakeItemData(int channel, int device, int extra, int kind) {
    return (static_cast<DWORD>(kind) & 0xFF) << 24 | (static_cast<DWORD>(extra) & 0xFF) << 16 |
           (static_cast<DWORD>(device) & 0xFF) << 8 | (static_cast<DWORD>(channel) & 0xFF);
}

BOOL IsValidCameraDragItem(const CameraDragItem& item) {
    if (item.mark != kCameraDragMark || item.extra < 0 || item.extra > 0xFF || item.channel < 0 ||
        item.channel > 0xFF)
        return FALSE;
    // Cameras, groups and views keep a slot number in the device field; branch rows stand for no
    // single slot, so both their numbers must be 0.
    switch (item.kind) {
    case CAMERA_ITEM_CAMERA:
    case CAMERA_ITEM_GROUP:
    case CAMERA_ITEM_VIEW:
        return item.device >= 0 && item.device < kCameraItemSlots;
    case CAMERA_ITEM_GROUP_BRANCH:
    case CAMERA_ITEM_EDITOR_ROOT:
    case CAMERA_ITEM_ANALOG_BRANCH:
    case CAMERA_ITEM_IP_BRANCH:
        return item.device == 0 && item.channel == 0;
    default:
        return FALSE;
    }
}

// The mark is not part of the packed value, so it keeps what the item's construction gave it. The
// output is written only on success and may be null for a mere test.
BOOL CameraDragFromValue(DWORD value, CameraDragItem* out) {
    CameraDragItem item;
    item.kind = static_cast<LONG>(value >> 24);
    item.extra = static_cast<LONG>((value >> 16) & 0xFF);
    item.device = static_cast<LONG>((value >> 8) & 0xFF);
    item.channel = static_cast<LONG>(value & 0xFF);
    if (!IsValidCameraDragItem(item))
        return FALSE;
    if (out)
        *out = item;
    return TRUE;
}

CLIPFORMAT CameraDragFormat() {
    static const CLIPFORMAT format = ::RegisterClipboardFormat("Tavo-2000 camera item");
    return format;
}

HGLOBAL MakeCameraDragBlock(const CameraDragItem& item) {
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof item);
    if (!block)
        return nullptr;
    std::memcpy(::GlobalLock(block), &item, sizeof item);
    ::GlobalUnlock(block);
    return block;
}

DROPEFFECT DragCameraItem(DWORD value) {
    CameraDragItem item;
    if (!CameraDragFromValue(value, &item))
        return DROPEFFECT_NONE;
    HGLOBAL block = MakeCameraDragBlock(item);
    if (!block)
        return DROPEFFECT_NONE;
    COleDataSource source;
    // The data source owns the block from here on, so it is not freed in this function.
    source.CacheGlobalData(CameraDragFormat(), block);
    // The preview panes take the row value in the live view's pane format.
    OfferCameraItem(&source, static_cast<LONG>(value));
    // The call returns only when the drag has ended, so the source can live on the stack.
    return source.DoDragDrop(DROPEFFECT_COPY);
}

BOOL ReadCameraDragItem(const COleDataObject* data, CameraDragItem* out) {
    if (!data || !data->IsDataAvailable(CameraDragFormat()))
        return FALSE;
    HGLOBAL block = data->GetGlobalData(CameraDragFormat());
    if (!block)
        return FALSE;
    CameraDragItem item;
    BOOL ok = FALSE;
    // The size is compared before the copy, so a block of another length is never read as an item.
    if (::GlobalSize(block) == sizeof item) {
        if (const void* bytes = ::GlobalLock(block)) {
            std::memcpy(&item, bytes, sizeof item);
            ::GlobalUnlock(block);
            ok = IsValidCameraDragItem(item);
        }
    }
    ::GlobalFree(block);
    if (ok && out)
        *out = item;
    return ok;
}
