// The TV-wall windows' test bench: the program's resources, a temporary program folder for the
// layout file, a simulated card with four outputs and eight decoders, network cameras in the device
// table, and the wall's messages caught instead of shown.
#pragma once

#include "engine/app_object.h"
#include "tests/support/program_folder.h"
#include "tests/support/pump.h"
#include "liveview/widgets/camera_drag.h"
#include "res/app_resources.h"
#include "tvwall/tv_output.h"
#include "tvwall/tvwall_layout.h"
#include "tvwall/ui/dlg_tvwall.h"
#include "ui/toolkit.h"
#include "sdk/vantsdk/vantsdk.h"
#include "platform/win32/paths.h"

#include "platform/gui/commctrl.h"
#include "platform/gui/resource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The program's resources for every test of this folder.
inline const bool kResources =
    (gui::RegisterResources(nullptr, TavoAppResources()), InitCommonControls(), true);

inline std::string LayoutPath() {
    return win32::NativePath(GetTVWallConfigPath().c_str());
}

using tavo::test::Pump;

inline ::testing::Environment* const kProgramFolder = tavo::test::UseProgramFolder("tvwall_ui_tests");

// Removes the layout file and its temporary and backup companions.
inline void RemoveLayoutFiles() {
    const std::string path = win32::NativePath(GetTVWallConfigPath().c_str());
    for (const char* suffix : {"", ".tmp", ".bak"})
        std::filesystem::remove_all(path + suffix);
}

// The dialog with its protected handling reachable.
class TestWallDialog : public CDlgTVWall {
public:
    using CDlgTVWall::PreTranslateMessage;
};

class WallTest : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveLayoutFiles();
        theApp.ResetConfig();
        TVWallCards().Reset();
        UiApp().m_bSysLock = FALSE;
        for (int d = 0; d < 6; ++d) {
            NvrDevSlot& s = theApp.m_Dev[d];
            s.IsUsed = 1;
            s.CameraNum = 1;
            std::snprintf(s.Camera.CameraName, sizeof s.Camera.CameraName, "Cam%d", d);
        }
        vantsdk::Configure({{7}, 4, 8, 0});
        TVWallResetRoutes();
        engine.TVWallOpenDecodeChannels();
        messages.clear();
        TVWallSetUiMessageBox([](CWnd*, const CString& text) { messages.push_back(std::string(text)); });
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 1100, 860, nullptr, nullptr));
    }
    void TearDown() override {
        if (dlg.m_hWnd)
            dlg.DestroyWindow();
        host.DestroyWindow();
        TVWallSetUiMessageBox(nullptr);
        TVWallSetMessageHandler(nullptr);
        engine.TVWallCloseDecodeChannels();
        engine.TVWallReleaseDecodeDevice();
        theApp.m_sys.SysSetTVWallMap(nullptr, -1, -1);
        TVWallResetRoutes();
        theApp.ResetConfig();
        vantsdk::Configure({});
        RemoveLayoutFiles();
    }
    void Open() {
        ASSERT_TRUE(dlg.Create(IDD_TVWALL, &host));
        dlg.MoveWindow(0, 0, 1100, 860);
        dlg.ShowWindow(SW_SHOW);
        Pump();
    }
    CMonitor& Monitor(int i) { return *dlg.m_screen.m_monitors[i]; }
    TVWALL_LAYOUT Stored() {
        TVWALL_LAYOUT layout;
        EXPECT_TRUE(TVWallReadConfig(&layout));
        return layout;
    }
    // Drops a camera item block on a cell as the drop target hands it over; the effect.
    static LRESULT DropBlock(CLayoutWnd& cell, CLIPFORMAT format, HGLOBAL block) {
        COleDataSource source;
        source.CacheGlobalData(format, block);
        COleDataObject data;
        data.Attach(&source);
        COleDropInfo info(&data, 0, DROPEFFECT_COPY, DROPEFFECT_COPY, CPoint(5, 5));
        const LRESULT effect = cell.SendMessage(WM_OLE_DROPEX, reinterpret_cast<WPARAM>(&info), 0);
        Pump();
        return effect;
    }
    static LRESULT DropCamera(CLayoutWnd& cell, LONG device) {
        CameraDragItem item;
        item.kind = CAMERA_ITEM_CAMERA;
        item.device = device;
        return DropBlock(cell, CameraDragFormat(), MakeCameraDragBlock(item));
    }
    static LRESULT SelectSplit(CDlgTVWall& dlg, int mode) {
        dlg.m_comboSplit.SetCurSel(mode);
        const LRESULT r = dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TVWALL_SPLIT, CBN_SELCHANGE),
                                          LPARAM(dlg.m_comboSplit.m_hWnd));
        Pump();
        return r;
    }

    TVWALL_LAYOUT engine;
    CWnd host;
    TestWallDialog dlg;
    static inline std::vector<std::string> messages;
};
