// What a list longer than its window shows in its skinned scroll frame: the vertical bar, visible,
// at least 10 pixels wide, against the frame's inner right edge and longer than half the frame.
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

} // namespace tavo::test
