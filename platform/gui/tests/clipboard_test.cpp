// Registered clipboard formats: stable per name, distinct between names, never a standard format.
#include "platform/gui/user.h"

#include <gtest/gtest.h>

TEST(ClipboardFormat, OneFormatPerNameInTheRegisteredRange) {
    const UINT camera = RegisterClipboardFormat("Test camera item");
    const UINT other = RegisterClipboardFormat("Test other item");
    EXPECT_GE(camera, 0xC000u);
    EXPECT_LE(camera, 0xFFFFu);
    EXPECT_NE(camera, other);
    EXPECT_EQ(RegisterClipboardFormat("test CAMERA item"), camera);
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    EXPECT_EQ(RegisterClipboardFormat(nullptr), 0u);
}
