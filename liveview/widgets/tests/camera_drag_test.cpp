// Camera item values and the private drag format: packing, the range checks of every kind, and a
// dropped block that is text, short, unmarked or out of range is never read as a camera.
#include "liveview/widgets/camera_drag.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks how item values and drag items turn into each other, and which memory blocks are accepted
// as a camera. A value keeps channel, device and kind in separate bytes, and CameraDragFromValue
// unpacks it only if the range for its kind allows that. The last test passes each block through a
// COleDataSource and a COleDataObject to ReadCameraDragItem, which has to repeat the checks on the
// block's own fields.
TEST(CameraDrag, ValuesPackOneBytePerPart) {
    EXPECT_EQ(MakeItemData(2, 5, 0, CAMERA_ITEM_CAMERA), 0x10000502u);
    EXPECT_EQ(MakeItemData(0, 63, 0, CAMERA_ITEM_GROUP), 0x0D003F00u);
    EXPECT_EQ(MakeItemData(0, 0, 0, CAMERA_ITEM_IP_BRANCH), 0x13000000u);
    EXPECT_EQ(ItemKind(0x10000502u), CAMERA_ITEM_CAMERA);
    CameraDragItem item;
    ASSERT_TRUE(CameraDragFromValue(0x10000502u, &item));
    EXPECT_EQ(item.kind, CAMERA_ITEM_CAMERA);
    EXPECT_EQ(item.device, 5);
    EXPECT_EQ(item.channel, 2);
    EXPECT_EQ(item.Value(), 0x10000502u);
}

TEST(CameraDrag, RangeChecksPerKind) {
    struct {
        DWORD value;
        BOOL valid;
    } cases[] = {
        {MakeItemData(0, 0, 0, 16), TRUE},
        {MakeItemData(0, 63, 0, 16), TRUE},
        {MakeItemData(0, 64, 0, 16), FALSE},
        {MakeItemData(0, 255, 0, 16), FALSE}, // past the slots
        {MakeItemData(0, 63, 0, 13), TRUE},
        {MakeItemData(0, 64, 0, 13), FALSE}, // group index
        {MakeItemData(0, 64, 0, 14), FALSE},
        {MakeItemData(0, 0, 0, 11), TRUE},
        {MakeItemData(0, 1, 0, 11), FALSE},
        {MakeItemData(0, 0, 0, 18), TRUE},
        {MakeItemData(3, 0, 0, 19), FALSE},
        {MakeItemData(0, 0, 0, 12), TRUE},
        {MakeItemData(0, 0, 0, 15), FALSE},
        {MakeItemData(0, 0, 0, 0), FALSE}, // unknown kinds
        {0xFFFFFFFFu, FALSE},              // a row without a value (-1)
    };
    // A null output is allowed, so a caller can use the function as a plain range check.
    for (const auto& c : cases)
        EXPECT_EQ(CameraDragFromValue(c.value, nullptr), c.valid) << std::hex << c.value;
}

// The block must be movable memory, so it has to be locked to get an address to copy to. The data
// source that caches the block takes it over, which is why the tests never free it.
HGLOBAL Block(const void* bytes, size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    return block;
}

TEST(CameraDrag, OnlyAWholeMarkedValidBlockOfThePrivateFormatIsRead) {
    CameraDragItem good;
    ASSERT_TRUE(CameraDragFromValue(MakeItemData(0, 7, 0, CAMERA_ITEM_CAMERA), &good));
    CameraDragItem unmarked = good;
    unmarked.mark = 0;
    // The bad fields are set on a finished item because CameraDragFromValue would refuse device
    // 200, and -1 does not fit in a value's one device byte.
    CameraDragItem outOfRange = good;
    outOfRange.device = 200;
    CameraDragItem negative = good;
    negative.device = -1;
    struct {
        const char* what;
        CLIPFORMAT format;
        HGLOBAL block;
        BOOL read;
    } cases[] = {
        {"the item", CameraDragFormat(), MakeCameraDragBlock(good), TRUE},
        {"text of a value", CF_TEXT, Block("268437250", 10), FALSE},
        {"unmarked", CameraDragFormat(), MakeCameraDragBlock(unmarked), FALSE},
        {"device 200", CameraDragFormat(), MakeCameraDragBlock(outOfRange), FALSE},
        {"device -1", CameraDragFormat(), MakeCameraDragBlock(negative), FALSE},
        {"short block", CameraDragFormat(), Block(&good, sizeof good - 4), FALSE},
    };
    for (const auto& c : cases) {
        COleDataSource source;
        source.CacheGlobalData(c.format, c.block);
        COleDataObject data;
        data.Attach(&source);
        CameraDragItem read;
        // No case uses -5, so finding it afterwards proves that a refused block left the output
        // untouched.
        read.device = -5;
        EXPECT_EQ(ReadCameraDragItem(&data, &read), c.read) << c.what;
        EXPECT_EQ(read.device, c.read ? 7 : -5) << c.what;
        data.Release();
    }
    EXPECT_FALSE(ReadCameraDragItem(nullptr, nullptr));
}

} // namespace
