// A simulated card, a temporary program folder for the layout file, a clean routing table and the
// routing messages caught instead of shown.
#pragma once

#include "program_folder.h"

#include "engine/app_object.h"
#include "tvwall/tv_output.h"
#include "sdk/vantsdk/vantsdk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

class TVOutput : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveLayoutFiles();
        theApp.ResetConfig();
        // No device stream header kept from an earlier case: the headers a case feeds are the only ones.
        std::fill(std::begin(theApp.m_sys.m_DevMainHeadLen), std::end(theApp.m_sys.m_DevMainHeadLen), 0);
        std::fill(std::begin(theApp.m_sys.m_DevSubHeadLen), std::end(theApp.m_sys.m_DevSubHeadLen), 0);
        vantsdk::Configure({{7}, 4, 8, 4});
        TVWallResetRoutes();
        messages.clear();
        TVWallSetMessageHandler([](UINT id) { messages.push_back(id); });
        wall.TVWallOpenDecodeChannels();
        vantsdk::ClearCallLog();
    }
    void TearDown() override {
        wall.TVWallCloseDecodeChannels();
        wall.TVWallReleaseDecodeDevice();
        theApp.m_sys.SysSetTVWallMap(nullptr, -1, -1);
        TVWallSetMessageHandler(nullptr);
        TVWallResetRoutes();
        theApp.ResetConfig();
        vantsdk::Configure({});
        RemoveLayoutFiles();
    }
    // A layout of `count` outputs with their split modes, display channels and standards.
    static TVWALL_LAYOUT Layout(LONG count, std::initializer_list<LONG> modes,
                                std::initializer_list<LONG> displays, std::initializer_list<LONG> standards) {
        TVWALL_LAYOUT l;
        l.nOutputCount = count;
        int i = 0;
        for (LONG m : modes)
            l.nSplitMode[i++] = m;
        i = 0;
        for (LONG d : displays)
            l.nDisplayChannel[i++] = d;
        i = 0;
        for (LONG s : standards)
            l.nVideoStandard[i++] = s;
        return l;
    }
    void ApplyStored(const TVWALL_LAYOUT& layout) {
        ASSERT_TRUE(TVWallWriteConfig(layout));
        vantsdk::ClearCallLog();
        ASSERT_TRUE(wall.TVWallApplyLayout());
    }
    static void MakeLocal(int slot, int captureChannel) {
        theApp.m_Dev[slot].IsLocal = 1;
        theApp.m_Dev[slot].StartCamera = 0;
        theApp.m_Dev[slot].Camera.CameraIndex = captureChannel;
    }

    TVWALL_LAYOUT wall;
    static inline std::vector<UINT> messages;
};
