/*
 * Exercises several small UI helpers directly, with hand-made data instead of resources from the
 * running program. Each test stands alone: it builds its own objects, calls the helper and checks
 * the return value together with the state left behind. Two doubles support this: one answers name
 * and slot queries from plain members, the other logs the window messages it gets. Only the Ctrl
 * key goes through injected input, so that test has to pump the message queue before the key state
 * counts.
 */
#include "ui/small.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Names are compared exactly, so case matters. Taking a slot does not use it up, which lets every
// accepted case below receive the same number.
class FakePool : public IPosRulePool {
public:
    std::set<std::string> names;
    int freeSlot = 3;
    bool IsRuleNameInUse(const CString& name) const override { return names.count(std::string(name)) != 0; }
    int TakeFreeRuleSlot() override { return freeSlot; }
};

TEST(RuleFile, NamesAreCheckedBeforeASlotIsTaken) {
    FakePool pool;
    pool.names = {"Shop"};
    // The length limit applies to the name without its extension: 31 characters pass, and the 32
    // of the second case are refused.
    const std::string name31(31, 'r');
    struct Case {
        std::string file;
        RuleFileCheck expected;
    } cases[] = {
        {name31 + ".pos", RULE_FILE_OK}, {name31 + "r.pos", RULE_NAME_TOO_LONG},
        {"Shop.pos", RULE_NAME_IN_USE},  {"shop.pos", RULE_FILE_OK}, // case-sensitive
        {"a.b.pos", RULE_FILE_OK},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a refused file also proves the slot was left untouched.
        int slot = -1;
        EXPECT_EQ(CheckRuleFile(c.file.c_str(), pool, &slot), c.expected) << c.file;
        EXPECT_EQ(slot, c.expected == RULE_FILE_OK ? 3 : -1) << c.file;
    }
    // The extension starts at the last dot, so earlier dots belong to the name; without a dot the
    // name is empty.
    EXPECT_EQ(RuleNameOf("a.b.pos"), CString("a.b"));
    EXPECT_EQ(RuleNameOf("noext"), CString(""));
    // The name used next is free, so the check gets as far as asking for a slot, and -1 means none
    // is left.
    pool.freeSlot = -1;
    int slot = 0;
    EXPECT_EQ(CheckRuleFile("New.pos", pool, &slot), RULE_POOL_FULL);
}

// A 2 x 1 24-bit BMP: a red and a blue pixel.
std::vector<unsigned char> TwoPixelBmp() {
    // 54 header bytes plus one 8-byte row: two pixels take 6 bytes, padded to a multiple of four.
    // The header fields are little-endian and all values are below 256, so setting the low byte of
    // each is enough.
    std::vector<unsigned char> b(62, 0);
    b[0] = 'B';
    b[1] = 'M';
    b[2] = 62;
    b[10] = 54;
    b[14] = 40;
    b[18] = 2;
    b[22] = 1;
    b[26] = 1;
    b[28] = 24;
    const unsigned char pixels[] = {0, 0, 255, 255, 0, 0, 0, 0}; // BGR red, BGR blue, padding
    std::memcpy(&b[54], pixels, sizeof pixels);
    return b;
}

TEST(PictureFile, LoadsFromFileAndMemoryAndRendersAtItsNaturalSize) {
    const std::vector<unsigned char> bmp = TwoPixelBmp();
    char folder[MAX_PATH];
    GetTempPath(sizeof folder, folder);
    const std::string path = std::string(folder) + "ui_picture_test.bmp";
    CBinFile out;
    ASSERT_TRUE(out.Open(path.c_str(), 0));
    ASSERT_TRUE(out.Write(bmp.data(), static_cast<UINT>(bmp.size())));
    out.Close();
    CBinFile in;
    ASSERT_TRUE(in.Open(path.c_str(), 1));
    unsigned char two[2];
    ASSERT_TRUE(in.Read(two, 2));
    EXPECT_EQ(in.GetLength(), 62); // and the position stays
    ASSERT_TRUE(in.Read(two, 2));
    // Byte 2 of the file, the low byte of the size field. It is reached only if GetLength put the
    // position back after the first read.
    EXPECT_EQ(two[0], 62);
    in.Close();

    CPictureFile picture;
    EXPECT_FALSE(picture.Render(nullptr, 0, 0, -1, -1));
    EXPECT_NE(picture.LoadFile(path.c_str()), 0);
    EXPECT_EQ(picture.GetWidth(), 2);
    EXPECT_EQ(picture.GetHeight(), 1);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap target;
    target.CreateBitmap(4, 4, 1, 32, nullptr);
    CBitmap* old = dc.SelectObject(&target);
    dc.FillSolidRect(0, 0, 4, 4, RGB(255, 255, 255));
    // With -1 for both extents the picture keeps its 2 x 1 size, so it covers (1,1) and (2,1)
    // while (3,1) stays white.
    EXPECT_TRUE(picture.Render(dc.m_hDC, 1, 1, -1, -1));
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(2, 1), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(3, 1), RGB(255, 255, 255));
    // The bitmap is destroyed before the DC, being declared after it, and GDI cannot delete a
    // bitmap that is still selected.
    dc.SelectObject(old);

    EXPECT_NE(picture.LoadMemory(bmp.data(), static_cast<int>(bmp.size())), 0);
    EXPECT_EQ(picture.LoadMemory("not a picture", 13), 0);
    // A failed load also drops the picture loaded before it.
    EXPECT_EQ(picture.GetWidth(), 0);
    EXPECT_EQ(picture.LoadFile("Z:\\no\\such\\file.bmp"), 0);
    DeleteFile(path.c_str());
}

// Logs the drag messages in order, relying on their numbers being consecutive. Only the plain drop
// is answered with 1, which is what makes OnDrop return true below.
class CDropWnd : public CWnd {
public:
    std::vector<UINT> seen;
    CPoint lastPoint;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message >= WM_OLE_DRAGENTER && message <= WM_OLE_DRAGLEAVE) {
            seen.push_back(message);
            if (wParam)
                lastPoint = reinterpret_cast<COleDropInfo*>(wParam)->m_point;
            return message == WM_OLE_DROP ? 1 : 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(WndDropTarget, DragEventsBecomeWindowMessages) {
    CDropWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "drop", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    CWndDropTarget target;
    COleDataObject data;
    EXPECT_EQ(target.OnDragEnter(&wnd, &data, 0, CPoint(1, 2)), DROPEFFECT_COPY);
    EXPECT_EQ(target.OnDragOver(&wnd, &data, 0, CPoint(3, 4)), DROPEFFECT_COPY);
    EXPECT_TRUE(target.OnDrop(&wnd, &data, DROPEFFECT_COPY, CPoint(5, 6)));
    EXPECT_EQ(target.OnDropEx(&wnd, &data, DROPEFFECT_COPY, DROPEFFECT_COPY, CPoint(7, 8)), 0u);
    target.OnDragLeave(&wnd);
    const std::vector<UINT> expected = {3000, 3001, 3002, 3003, 3004};
    EXPECT_EQ(wnd.seen, expected);
    EXPECT_EQ(wnd.lastPoint, CPoint(7, 8));
    wnd.DestroyWindow();
}

TEST(NoPasteIPAddressCtrl, SwallowsCtrlVAndRightClicksOnly) {
    CNoPasteIPAddressCtrl field;
    CWnd focus; // the key state follows the messages the focus window's queue receives
    ASSERT_TRUE(focus.CreateEx(0, nullptr, "focus", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr));
    focus.SetFocus();
    MSG v{nullptr, WM_KEYDOWN, 'V', 0, 0, {}};
    MSG right{nullptr, WM_RBUTTONDOWN, 0, 0, 0, {}};
    EXPECT_FALSE(field.PreTranslateMessage(&v)); // V alone types
    EXPECT_TRUE(field.PreTranslateMessage(&right));
    gui::InjectKey(VK_CONTROL, true);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    EXPECT_TRUE(field.PreTranslateMessage(&v));
    // Releasing the key shows that V passes again, and keeps Ctrl from staying down for later
    // tests.
    gui::InjectKey(VK_CONTROL, false);
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    EXPECT_FALSE(field.PreTranslateMessage(&v));
    focus.DestroyWindow();
}

// Covers three ways a loaded animation ends: replaced by another load, stopped explicitly, and
// still loaded when its window goes.
TEST(GifShowWnd, LoadAndStopHoldAndReleaseTheDrawingContext) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    CGifShowWnd gif;
    ASSERT_TRUE(gif.Create(CRect(0, 0, 40, 40), &parent, 5));
    EXPECT_TRUE(gif.Load(12));
    EXPECT_TRUE(gif.Load(13)); // replaces the holder
    EXPECT_TRUE(gif.Stop());
    EXPECT_TRUE(gif.Load(14)); // the window's destruction frees it
    parent.DestroyWindow();
}

} // namespace
