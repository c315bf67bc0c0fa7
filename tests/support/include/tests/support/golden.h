// Golden pictures of the UI toolkit's tests: a bitmap compared with <MENUS_GOLDEN>/<name>.png (the
// test program defines the folder) within a tolerance (fonts may rasterise a little differently);
// MENUS_UPDATE_GOLDEN=1 writes the files instead. Every render is also written to the test's
// temporary folder, to be looked at.
#pragma once

#include "platform/gui/picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline void ExpectGolden(HBITMAP bitmap, const std::string& name) {
    gui::Picture actual;
    ASSERT_TRUE(gui::BitmapToPicture(bitmap, &actual));
    actual.hasAlpha = false;
    for (uint32_t& p : actual.pixels)
        p |= 0xFF000000u;
    gui::SavePicture(actual, (::testing::TempDir() + "menus_" + name + ".png").c_str(),
                     gui::PictureFormat::Png);
    const std::string golden = std::string(MENUS_GOLDEN) + "/" + name + ".png";
    if (std::getenv("MENUS_UPDATE_GOLDEN") != nullptr) {
        ASSERT_TRUE(gui::SavePicture(actual, golden.c_str(), gui::PictureFormat::Png));
        return;
    }
    gui::Picture expected;
    ASSERT_TRUE(gui::LoadPicture(golden.c_str(), &expected)) << golden;
    ASSERT_EQ(expected.width, actual.width);
    ASSERT_EQ(expected.height, actual.height);
    size_t differing = 0;
    for (size_t i = 0; i < actual.pixels.size(); ++i) {
        const uint32_t a = actual.pixels[i], e = expected.pixels[i];
        for (int shift = 0; shift < 24; shift += 8) {
            if (std::abs(int((a >> shift) & 0xFF) - int((e >> shift) & 0xFF)) > 48) {
                ++differing;
                break;
            }
        }
    }
    // Up to 3 % of the pixels may differ (antialiased glyph edges).
    EXPECT_LE(differing * 100, actual.pixels.size() * 3) << name << ": " << differing << " pixels differ";
}
