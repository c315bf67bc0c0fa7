// The editors' test bench: the program's resources, the player's call-recording stand-in, an engine
// double for the player's stream header and a recording double of the editors' services, with
// cameras in the application's device table and a temporary database the saves go to.
#pragma once

#include "liveview/editors/editor_env.h"
#include "engine/app_object.h"
#include "liveview/panes/live_env.h"
#include "sdk/reelctl/fake.h"
#include "tests/support/pump.h"
#include "tests/support/temp_db.h"
#include "ui/toolkit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// One recorded call. The recorder fills it by position in braces, so the order of the members
// matters; those left out at the end stay zero or empty. Structures are kept as raw bytes in data,
// and plain numbers go into values.
struct ServiceCall {
    std::string what;
    LONG device = 0, kind = 0;
    std::vector<BYTE> data;
    std::vector<LONG> values;
};

// Records calls in order and answers from fields that a test sets beforehand. The save methods
// also run the real implementation, so the temporary database and the device table change as they
// do in the program.
class RecordingServices : public IEditorServices {
public:
    std::vector<ServiceCall> calls;
    int pushResult = 1, effectResult = 1, cardResult = 1;
    // Level 6 converts to 128, the middle of the scale.
    DWORD readLevels[4] = {6, 6, 6, 6}; // brightness, contrast, saturation, hue
    std::vector<UINT> messages;
    int answer = IDYES;
    BYTE copySelection[64]{};
    BOOL copyOk = FALSE;
    // Holds the last installed detection hook so that a test can call it as the engine would.
    DetectHook hook = nullptr;

    // Returns copies in call order. A list fetched earlier does not grow, so ask again after
    // further actions.
    std::vector<ServiceCall> Of(const std::string& what) const {
        std::vector<ServiceCall> out;
        for (const ServiceCall& c : calls)
            if (c.what == what)
                out.push_back(c);
        return out;
    }
    // If the recorded size differs from the type asked for, the result is an all-zero value and
    // not a partial copy. T has to be plain data, as it is filled with memcpy.
    template <class T> static T As(const ServiceCall& c) {
        T value{};
        if (c.data.size() == sizeof value)
            std::memcpy(&value, c.data.data(), sizeof value);
        return value;
    }

    int SetChanConfig(LONG device, LONG channel, LONG kind, const void* data, DWORD size) override {
        const BYTE* p = static_cast<const BYTE*>(data);
        // The bytes are copied during the call, so later changes to the caller's record do not
        // alter what was recorded.
        calls.push_back({"push", device, kind, std::vector<BYTE>(p, p + size)});
        return pushResult;
    }
    int SetDetectTestHook(LONG device, LONG type, DetectHook h) override {
        calls.push_back({"hook", device, type, {}, {h ? 1 : 0}});
        // Device -1 means removal and clears the hook whatever function is passed.
        hook = device == -1 ? nullptr : h;
        return 1;
    }
    int MakeKeyFrame(LONG row) override {
        calls.push_back({"keyframe", row});
        return 1;
    }
    BOOL SetConnEditPlayer(LONG row, IStreamSink*) override {
        calls.push_back({"editor", row});
        return TRUE;
    }
    void ClearConnEditPlayer(LONG row) override { calls.push_back({"clear-editor", row}); }
    // Row 3 gives handle 103. A negative row gives -1, which the callers take as no live stream.
    LONG RealPlayHandle(LONG row) override { return row < 0 ? -1 : 100 + row; }
    int GetVideoEffect(LONG handle, DWORD* b, DWORD* c, DWORD* s, DWORD* h) override {
        calls.push_back({"get-effect", handle});
        *b = readLevels[0], *c = readLevels[1], *s = readLevels[2], *h = readLevels[3];
        return 1;
    }
    int SetVideoEffect(LONG handle, DWORD b, DWORD c, DWORD s, DWORD h) override {
        // Recorded as brightness, contrast, saturation, hue; the colour save below puts hue before
        // saturation.
        calls.push_back({"effect", handle, 0, {}, {LONG(b), LONG(c), LONG(s), LONG(h)}});
        return effectResult;
    }
    int SetCardVideoPara(LONG device, int b, int c, int s, int h) override {
        calls.push_back({"card", device, 0, {}, {b, c, s, h}});
        return cardResult;
    }
    // The channel argument is ignored, and 0 is passed on to the real save.
    int SaveCameraColor(LONG device, LONG, int b, int c, int h, int s) override {
        calls.push_back({"save-color", device, 0, {}, {b, c, h, s}});
        return IEditorServices::SaveCameraColor(device, 0, b, c, h, s);
    }
    int SaveCameraView(LONG device, LONG, const CameraViewCfg& view) override {
        const BYTE* p = reinterpret_cast<const BYTE*>(&view);
        calls.push_back({"save-view", device, 0, std::vector<BYTE>(p, p + sizeof view)});
        return IEditorServices::SaveCameraView(device, 0, view);
    }
    int SaveMoveDetect(LONG device, LONG, const MoveDetectCfg& cfg) override {
        const BYTE* p = reinterpret_cast<const BYTE*>(&cfg);
        calls.push_back({"save-motion", device, 0, std::vector<BYTE>(p, p + sizeof cfg)});
        return IEditorServices::SaveMoveDetect(device, 0, cfg);
    }
    int SaveShelterDetect(LONG device, LONG, const ShelterDetectCfg& cfg) override {
        const BYTE* p = reinterpret_cast<const BYTE*>(&cfg);
        calls.push_back({"save-tamper", device, 0, std::vector<BYTE>(p, p + sizeof cfg)});
        return IEditorServices::SaveShelterDetect(device, 0, cfg);
    }
    int SavePrevGroup(LONG group, const CPrwGroup& record) override {
        const BYTE* p = reinterpret_cast<const BYTE*>(&record);
        calls.push_back({"save-group", group, 0, std::vector<BYTE>(p, p + sizeof record)});
        return IEditorServices::SavePrevGroup(group, record);
    }
    void AddLog(LONG minor, LONG device, LONG channel) override {
        calls.push_back({"log", device, minor, {}, {channel}});
    }
    BOOL RunCopyDialog(CWnd*, BYTE selected[64]) override {
        // The selection is handed over even when copyOk is FALSE, so a test can check that a
        // cancelled dialog copies nothing.
        std::memcpy(selected, copySelection, 64);
        return copyOk;
    }
    // Notes the message and returns the prepared answer at once; a real message box would stop the
    // test until someone closed it.
    int Message(UINT id, UINT) override {
        messages.push_back(id);
        return answer;
    }
};

// Every row has a 40-byte stream header.
class HeaderEngine : public ILiveEngine {
public:
    // The caller's buffer must have room for 40 bytes, since the length passed in is not checked.
    int GetStreamHead(LONG row, LONG, BYTE* buffer, LONG* length) override {
        if (row < 0)
            return -1;
        static const BYTE header[40] = {'I', 'M', 'V', 'Y', 0, 0, 0, 0, 1, 0, 1, 0};
        std::memcpy(buffer, header, 40);
        *length = 40;
        return 0;
    }
    int MakeKeyFrame(LONG) override { return 0; }
    void AddLog(LONG, LONG, LONG) override {}
};

using tavo::test::Pump;

inline LPARAM At(int x, int y) {
    return MAKELPARAM(x, y);
}

class EditorsTest : public ::testing::Test {
protected:
    tavo::test::TempDatabase db;
    RecordingServices services;
    HeaderEngine engine;
    CWnd host;

    void SetUp() override {
        ASSERT_TRUE(db.Ready());
        reelctl_fake::Reset();
        // The test doubles are installed as plain pointers to members of this fixture, so TearDown
        // has to remove them before the fixture is destroyed.
        SetLiveEngine(&engine);
        SetEditorServices(&services);
        theApp.ResetConfig();
        UiApp().m_bSysLock = FALSE;
        // Eight cameras, each on the connection row of its own index, connected, and with the view
        // state bit set that the video dialog reads as shown. A test can therefore use devices 0
        // to 7 without further setup.
        for (int d = 0; d < 8; ++d) {
            NvrDevSlot& s = theApp.m_Dev[d];
            s.IsUsed = 1;
            s.Camera.MainConnRow = d;
            s.Camera.Connected = 1;
            s.Camera.ViewState = 1;
            std::snprintf(s.Camera.CameraName, sizeof s.Camera.CameraName, "Cam%d", d);
            std::snprintf(s.DevIP, sizeof s.DevIP, "10.0.0.%d", d + 1);
        }
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 800, 700, nullptr, nullptr));
    }
    void TearDown() override {
        // The host goes first: windows it owns are destroyed with it, and their closing code may
        // still call the services.
        host.DestroyWindow();
        SetEditorServices(nullptr);
        SetLiveEngine(nullptr);
        for (NvrDevSlot& d : theApp.m_Dev)
            d.Camera.MainConnRow = -1;
        theApp.ResetConfig();
    }
};
