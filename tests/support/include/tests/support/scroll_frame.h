// What a list longer than its window shows in its skinned scroll frame: the vertical bar, visible,
// at least 10 pixels wide, against the frame's inner right edge and longer than half the frame; and
// that the bar scrolls it.
#pragma once

#include "ui/skinscroll.h"

#include <gtest/gtest.h>

namespace tavo::test {

inline ::testing::AssertionResult ShowsSkinnedVerticalBar(CSkinScrollWnd& frame) {
    CRect inside, bar;
    frame.GetClientRect(&inside); // inside a border the wrapped window had
    frame.ClientToScreen(&inside);
    frame.m_sbVert.GetWindowRect(&bar);
    if (!frame.m_sbVert.IsWindowVisible())
        return ::testing::AssertionFailure() << "the vertical bar is hidden";
    if (bar.Width() < 10 || bar.right != inside.right || bar.Height() <= inside.Height() / 2)
        return ::testing::AssertionFailure()
               << "the bar stands at " << bar.left << "," << bar.top << " " << bar.Width() << " x "
               << bar.Height() << " in a frame ending at " << inside.right << ", " << inside.Height()
               << " high";
    return ::testing::AssertionSuccess();
}

// The bar shown as above, and a press on its track just above the lower arrow pages the wrapped
// window down, the bar's thumb following.
inline ::testing::AssertionResult ScrollsWithSkinnedBar(CSkinScrollWnd& frame) {
    if (::testing::AssertionResult shown = ShowsSkinnedVerticalBar(frame); !shown)
        return shown;
    CSkinnedScrollBar& bar = frame.m_sbVert;
    const HWND wrapped = frame.m_hWrapped;
    const int before = ::GetScrollPos(wrapped, SB_VERT);
    const ScrollBarLayout layout = bar.Layout();
    const LPARAM at = MAKELPARAM(layout.tile / 2, layout.length - layout.tile - 2);
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    bar.SendMessage(WM_LBUTTONUP, 0, at);
    ::UpdateWindow(wrapped); // a picture taken next shows the page scrolled to
    bar.UpdateWindow();
    const int after = ::GetScrollPos(wrapped, SB_VERT);
    if (after <= before)
        return ::testing::AssertionFailure() << "a press on the bar left the window at " << after;
    if (bar.Layout().position != after)
        return ::testing::AssertionFailure()
               << "the bar stands at " << bar.Layout().position << ", the window at " << after;
    return ::testing::AssertionSuccess();
}

// A dialog's item `id` as the dialog's code knows it: a skinned scroll frame takes the id and place
// of the window it wraps, so an item found to be a frame stands for that window.
inline CWnd* WrappedItem(CWnd& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    if (auto* frame = dynamic_cast<CSkinScrollWnd*>(item))
        return CWnd::FromHandle(frame->m_hWrapped);
    return item;
}

} // namespace tavo::test
