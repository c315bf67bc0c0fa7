// The live panes' test bench, shared by the live view's tests (panes, page, second monitor): a
// recording engine double, cameras in the application's device table and the player's
// call-recording stand-in. The test program registers the program's resources.
#pragma once

#include "engine/app_object.h"
#include "liveview/panes/live_env.h"
#include "sdk/reelctl/fake.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct EngineCall {
    std::string what;
    LONG a = 0, b = 0, c = 0;
};

// Rows are device slots; every row has a stream header; slots are handed out per row.
class FakeEngine : public ILiveEngine {
public:
    std::vector<EngineCall> calls;
    int failAdd = 0; // the next AddPreviewPort calls that fail

    std::vector<EngineCall> Of(const std::string& what) const {
        std::vector<EngineCall> out;
        for (const EngineCall& c : calls)
            if (c.what == what)
                out.push_back(c);
        return out;
    }
    int GetStreamHead(LONG row, LONG sub, BYTE* buffer, LONG* length) override {
        calls.push_back({"head", row, sub});
        if (row < 0)
            return -1;
        static const BYTE header[40] = {'I', 'M', 'V', 'Y', 0, 0, 0, 0, 1, 0, 1, 0};
        std::memcpy(buffer, header, 40);
        *length = 40;
        return 0;
    }
    int AddPreviewPort(LONG row, IStreamSink*, LONG sub) override {
        calls.push_back({"add", row, sub});
        if (failAdd > 0) {
            --failAdd;
            return -1;
        }
        return row < 0 ? -1 : next[row & 127]++ % 8;
    }
    int RemovePreviewPort(LONG row, LONG slot) override {
        calls.push_back({"remove", row, slot});
        return 1;
    }
    void SetConnPortSlot(LONG row, LONG slot, LONG sub) override {
        calls.push_back({"portslot", row, slot, sub});
    }
    int MakeKeyFrame(LONG row) override {
        calls.push_back({"keyframe", row});
        return 0;
    }
    int SetConnRecord(LONG row, LONG type, BOOL on) override {
        calls.push_back({"record", row, type, on});
        return 0;
    }
    void PTZControl(LONG row, LONG command, LONG stop, LONG) override {
        calls.push_back({"ptz", row, command, stop});
    }
    LONG GetRecordType(LONG) override { return 240; }
    LONG IsManualRecording(LONG) override { return 0; }
    void AddLog(LONG minor, LONG, LONG) override { calls.push_back({"log", minor}); }

private:
    int next[128]{};
};

using tavo::test::Pump;

// Cameras 0..count-1 in use, connected, watchable, each on the connection row of its slot.
class PanesTest : public ::testing::Test {
protected:
    FakeEngine engine;

    void SetUp() override {
        reelctl_fake::Reset();
        SetLiveEngine(&engine);
        theApp.ResetConfig();
        LiveViewApp& app = LiveApp();
        app.m_nCurPane = 0;
        app.m_bKeepRatio = FALSE;
        app.m_bManualRecordAll = FALSE;
        for (int d = 0; d < 64; ++d)
            app.m_LiveRight[d] = app.m_RecSnapRight[d] = app.m_PtzRight[d] = 1;
        UseCameras(16);
    }
    void TearDown() override {
        SetLiveEngine(nullptr);
        for (NvrDevSlot& d : theApp.m_Dev)
            d.Camera.MainConnRow = -1;
    }
    static void UseCameras(int count) {
        for (int d = 0; d < 64; ++d) {
            NvrDevSlot& s = theApp.m_Dev[d];
            s.IsUsed = d < count;
            s.IsDisabled = 0;
            s.IsLargeBufferModel = 0;
            s.Camera.MainConnRow = d < count ? d : -1;
            s.Camera.Connected = d < count;
            std::snprintf(s.Camera.CameraName, sizeof s.Camera.CameraName, "Cam%d", d);
        }
    }
};
