// The call-recording stand-in: callers' tests read the calls made and make pictures and file ends
// happen.
#include "sdk/reelctl/fake.h"

#include <gtest/gtest.h>

namespace {

// Passes everything on, so the posted size-change message stays in the queue for the test to fetch
// with PeekMessage.
LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Handed to the callbacks as their user pointer, so it has to outlive the calls that trigger them.
struct Counts {
    int draws = 0, decodes = 0, ends = 0;
    LONG size = 0;
};
// Counts a call only if it brings a device context.
void CALLBACK Draw(LONG, HDC dc, void* user) {
    static_cast<Counts*>(user)->draws += dc != nullptr;
}
void CALLBACK Decode(LONG, char*, LONG size, REELIX_FRAME_INFO* info, void* user, LONG) {
    auto* c = static_cast<Counts*>(user);
    ++c->decodes;
    c->size = size;
}
void CALLBACK End(LONG, void* user) {
    ++static_cast<Counts*>(user)->ends;
}

} // namespace

TEST(ReelctlFake, RecordsCallsAndPlaysWhatTheTestSays) {
    // The record of calls is shared by the program; without a reset, earlier calls would upset the
    // exact counts below.
    reelctl_fake::Reset();
    WNDCLASS wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "FakePane";
    RegisterClass(&wc);
    HWND pane = CreateWindowEx(0, "FakePane", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, nullptr, nullptr,
                               nullptr, nullptr);
    LONG port = -1;
    ASSERT_TRUE(Reelix_GetPort(&port));
    BYTE header[40] = {'I', 'M', 'V', 'Y', 0, 0, 0, 0, 1, 0, 1, 0};
    ASSERT_TRUE(Reelix_OpenStream(port, header, 40, 819200));
    Counts counts;
    ASSERT_TRUE(Reelix_RegisterDrawFun(port, Draw, &counts));
    ASSERT_TRUE(Reelix_SetDecCallBackEx(port, Decode, &counts, 0));
    ASSERT_TRUE(Reelix_SetEncChangeMsg(port, pane, 1683));
    // Both callbacks are set by now, so this refused picture must not reach them: the totals below
    // are 2, not 3.
    EXPECT_FALSE(reelctl_fake::ShowPicture(port, 704, 576, 1)) << "only a playing port shows pictures";
    ASSERT_TRUE(Reelix_Play(port, pane));
    ASSERT_TRUE(Reelix_Fast(port));
    EXPECT_EQ(reelctl_fake::Speed(port), 1);
    // Two pictures of one size and different special data. Each is drawn and decoded, with 704 *
    // 576 * 3 / 2 = 608256 bytes, but only the first changes the size and posts message 1683.
    ASSERT_TRUE(reelctl_fake::ShowPicture(port, 704, 576, 0x12345));
    ASSERT_TRUE(reelctl_fake::ShowPicture(port, 704, 576, 0x12346));
    EXPECT_EQ(counts.draws, 2);
    EXPECT_EQ(counts.decodes, 2);
    EXPECT_EQ(counts.size, 704 * 576 * 3 / 2);
    EXPECT_EQ(Reelix_GetSpecialData(port), 0x12346u);
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, pane, 1683, 1683, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&msg, pane, 1683, 1683, PM_REMOVE)) << "posted when the size changes only";

    // The failure set here is used up by one call, so the same input succeeds the second time.
    reelctl_fake::FailNext("Reelix_InputData", REELIX_BUF_OVER);
    BYTE data[10] = {};
    EXPECT_FALSE(Reelix_InputData(port, data, 10));
    EXPECT_EQ(Reelix_GetLastError(port), DWORD(REELIX_BUF_OVER));
    EXPECT_TRUE(Reelix_InputData(port, data, 10));

    const auto plays = reelctl_fake::CallsOf("Reelix_Play");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].port, port);
    // args leaves out the port: the window comes first here, and for Reelix_InputData index 1 is
    // the size.
    EXPECT_EQ(plays[0].args[0], static_cast<long long>(reinterpret_cast<intptr_t>(pane)));
    const auto inputs = reelctl_fake::CallsOf("Reelix_InputData");
    // Refused calls are recorded too, with their result.
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_FALSE(inputs[0].result);
    EXPECT_TRUE(inputs[1].result);
    EXPECT_EQ(inputs[1].args[1], 10);
    EXPECT_TRUE(Reelix_PlaySound(port));
    EXPECT_EQ(reelctl_fake::SoundPort(), port);
    EXPECT_TRUE(Reelix_FreePort(port));
    // Freeing the port also gives up its sound; -1 means that no port has it.
    EXPECT_EQ(reelctl_fake::SoundPort(), -1);
    EXPECT_FALSE(reelctl_fake::EndFile(port));
    (void)End;
    DestroyWindow(pane);
}
