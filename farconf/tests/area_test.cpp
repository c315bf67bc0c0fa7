// The area editor: gestures on the 32-pixel grid, the limits of each kind, and the dialog's
// sensitivity and layout per mode (without a session: no live picture).
#include "farconf/kit/msgboxex.h"
#include "farconf/pages/areadlg.h"
#include "farconf/pages/campage.h"
#include "farconf/pages/farconfui.h"

#include <gtest/gtest.h>

#include <memory>

using namespace farconf;

namespace {

CAreaEditor Editor(int mode, bool tamper, int height = 576) {
    CAreaEditor e;
    e.Setup(mode, tamper, height);
    return e;
}

void Drag(CAreaEditor& e, CPoint from, CPoint to) {
    e.MouseMove(from);
    e.ButtonDown(from);
    e.MouseMove(to);
    e.ButtonUp(to);
}

int Used(const CAreaEditor& e) {
    int used = 0;
    for (const CRect& r : e.m_rcArea)
        used += r.Width() != 0 && r.Height() != 0;
    return used;
}

} // namespace

TEST(AreaEditor, DrawingSnapsToTheGridAndNormalises) {
    CAreaEditor e = Editor(0, false);
    Drag(e, {100, 70}, {200, 150});
    EXPECT_EQ(e.m_rcArea[0], CRect(96, 64, 192, 128));
    EXPECT_EQ(e.m_nSelected, 0);
    // Within one cell: nothing stays, nothing is selected.
    Drag(e, {300, 300}, {310, 310});
    EXPECT_EQ(Used(e), 1);
    EXPECT_EQ(e.m_nSelected, -1);
    // Up and to the left: the rectangle is normalised at the release.
    Drag(e, {500, 400}, {420, 330});
    EXPECT_EQ(e.m_rcArea[1], CRect(416, 320, 480, 384));
    // Beyond the picture: limited to 704 x H.
    Drag(e, {650, 500}, {900, 900});
    EXPECT_EQ(e.m_rcArea[2], CRect(640, 480, 704, 576));
}

TEST(AreaEditor, EachKindHasItsLimit) {
    const struct {
        int mode;
        bool tamper;
        int limit;
    } kinds[] = {{0, false, 8}, {0, true, 1}, {1, false, 4}};
    for (const auto& k : kinds) {
        CAreaEditor e = Editor(k.mode, k.tamper);
        for (int i = 0; i < 9; ++i)
            Drag(e, {i * 64 + 1, 1}, {i * 64 + 40, 40});
        EXPECT_EQ(Used(e), k.limit) << k.mode << k.tamper;
    }
}

TEST(AreaEditor, MovingAgainstTheBorderShrinksAndWholeAreaReplacesAll) {
    CAreaEditor e = Editor(0, false, 480);
    Drag(e, {600, 100}, {700, 200}); // (576, 96, 672, 192)
    ASSERT_EQ(e.m_rcArea[0], CRect(576, 96, 672, 192));
    Drag(e, {620, 150}, {720, 150}); // pushed right by 100: the right edge stops at 704
    EXPECT_EQ(e.m_rcArea[0], CRect(672, 96, 704, 192));
    // A selected area's bottom-right handle resizes it.
    e.MouseMove({705, 193});
    Drag(e, {705, 193}, {705, 260});
    EXPECT_EQ(e.m_rcArea[0], CRect(672, 96, 704, 256));
    e.WholeArea();
    EXPECT_EQ(e.m_rcArea[0], CRect(0, 0, 704, 480));
    EXPECT_EQ(e.m_nSelected, 0);
    EXPECT_EQ(Used(e), 1);
    e.DeleteSelected();
    EXPECT_EQ(Used(e), 0);
    // Opening an NTSC picture cuts the bottoms below 480.
    e.m_rcArea[3] = CRect(0, 448, 64, 576);
    e.ClipToPicture();
    EXPECT_EQ(e.m_rcArea[3].bottom, 480);
}

// Motion sensitivity runs against the slider (2 opens at 4; 5 stores 1); tamper is the slider
// itself; privacy hides the whole-area button and the slider and makes the window 33 pixels lower.
TEST(AreaDialog, SensitivityAndLayoutPerMode) {
    const HINSTANCE before = AfxGetResourceHandle();
    AfxSetResourceHandle(FarconfResourceModule(false));
    CFarconfApp app;
    app.m_camCfg[1].Base.VideoFormat = 1;
    {
        CDlgSetArea dialog(app);
        dialog.m_nCamera = 1;
        dialog.m_nSensitivity = 2;
        dialog.m_nMovePercent = 40;
        dialog.m_rcArea[0] = CRect(0, 448, 64, 576);
        ASSERT_TRUE(dialog.Create(1035, nullptr));
        auto* slider = static_cast<CStaticSlider*>(dialog.GetDlgItem(1201));
        EXPECT_EQ(slider->GetPos(), 4);
        slider->SetPos(5);
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_EQ(dialog.m_nSensitivity, 1);
        EXPECT_EQ(dialog.m_nMovePercent, 40);
        EXPECT_EQ(dialog.m_rcArea[0], CRect(0, 448, 64, 480));
        if (::IsWindow(dialog.m_hWnd))
            dialog.DestroyWindow();
    }
    {
        CDlgSetArea dialog(app);
        dialog.m_bTamper = 1;
        dialog.m_nSensitivity = 2;
        ASSERT_TRUE(dialog.Create(1035, nullptr));
        static_cast<CStaticSlider*>(dialog.GetDlgItem(1201))->SetPos(3);
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_EQ(dialog.m_nSensitivity, 3);
        if (::IsWindow(dialog.m_hWnd))
            dialog.DestroyWindow();
    }
    {
        CDlgSetArea dialog(app);
        dialog.m_nAreaMode = 1;
        ASSERT_TRUE(dialog.Create(1035, nullptr));
        CRect before;
        dialog.GetWindowRect(&before);
        dialog.ShowWindow(SW_SHOW);
        CRect after;
        dialog.GetWindowRect(&after);
        EXPECT_EQ(after.Height(), before.Height() - 33);
        EXPECT_FALSE(dialog.GetDlgItem(1354)->IsWindowVisible());
        EXPECT_FALSE(dialog.GetDlgItem(1201)->IsWindowVisible());
        EXPECT_TRUE(dialog.GetDlgItem(1242)->IsWindowVisible());
        dialog.DestroyWindow();
    }
    AfxSetResourceHandle(before);
}

// The camera dialog's date format list: a network camera keeps the weekday in its own flag (code 8
// is type 2 with the weekday), a local camera the code itself; the attribute list gives 2 or 4.
TEST(CameraDialog, DateFormatAndAttributePerCameraClass) {
    const HINSTANCE before = AfxGetResourceHandle();
    AfxSetResourceHandle(FarconfResourceModule(false));
    auto app = std::make_unique<CFarconfApp>();
    for (int c = 0; c < 2; ++c) {
        app->m_camCfg[c].Base.IsUsed = 1;
        app->m_camCfg[c].Base.ShowOsd = 1;
        app->m_camCfg[c].Base.OsdAttrib = 2;
        app->m_camCfg[c].Base.ServPort = 8000;
    }
    app->m_camCfg[1].Base.IsLocal = 1;
    CDlgCfgCamInfo dialog(*app, 0);
    ASSERT_TRUE(dialog.Create(1010, nullptr));
    const auto notify = [&](UINT id) {
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)->m_hWnd));
    };
    for (int row : {0, 1}) {
        const DlgCombo dates{&dialog, 1209};
        ASSERT_EQ(dates.Count(), 12);
        ASSERT_TRUE(dates.SelectData(8));
        DlgCombo{&dialog, 1255}.Select(1);
        DlgCombo{&dialog, 1452}.Select(1 - row);
        notify(1452); // leaving the camera keeps its edits
    }
    EXPECT_EQ(dialog.m_edits[0].base.OsdType, 2);
    EXPECT_EQ(dialog.m_edits[0].base.ShowWeek, 1u);
    EXPECT_EQ(dialog.m_edits[0].base.OsdAttrib, 4);
    EXPECT_EQ(dialog.m_edits[1].base.OsdType, 8);
    dialog.DestroyWindow();
    AfxSetResourceHandle(before);
}
