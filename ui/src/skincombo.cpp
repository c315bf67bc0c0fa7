/*
 * Gives a combo box's drop-down list skinned scroll bars by wrapping the list in a CSkinScrollWnd
 * frame. WindowProc learns the list's handle from its colour message and wraps it once; from then
 * on OnDropDown places and shows the frame, and OnCloseUp hides it.
 */
#include "ui/skincombo.h"

BEGIN_MESSAGE_MAP(CSkinComboBox, CComboBox)
ON_CONTROL_REFLECT(CBN_DROPDOWN, OnDropDown)
ON_CONTROL_REFLECT(CBN_CLOSEUP, OnCloseUp)
END_MESSAGE_MAP()

// The frame just tall enough for the items, or the whole dropped-down height, under the box.
void CSkinComboBox::PlaceFrame() {
    CSkinScrollWnd* frame = SkinScrollFrameOf(m_hListBox);
    if (frame == nullptr)
        return;
    CRect dropped;
    GetDroppedControlRect(&dropped);
    const int items = GetCount() * GetItemHeight(0) + 2;
    // Five items of 16 pixels need 82, well under a dropped height of 200, so the frame is 82
    // high; twenty need 322 and get 200.
    const int height = items < dropped.Height() - 2 ? items : dropped.Height();
    CRect box;
    GetWindowRect(&box);
    frame->SetWindowPos(&CWnd::wndTopMost, box.left, box.bottom, dropped.Width(), height,
                        SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ::ShowWindow(m_hListBox, SW_SHOWNA);
}

void CSkinComboBox::OnDropDown() {
    if (m_hListBox != nullptr)
        PlaceFrame();
}

void CSkinComboBox::OnCloseUp() {
    if (m_hListBox != nullptr)
        if (CSkinScrollWnd* frame = SkinScrollFrameOf(m_hListBox))
            frame->ShowWindow(SW_HIDE);
}

LRESULT CSkinComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CComboBox::WindowProc(message, wParam, lParam);
    if (message == WM_CTLCOLORLISTBOX && m_hListBox == nullptr && m_hBmp != nullptr) {
        HWND list = reinterpret_cast<HWND>(lParam);
        ::ShowWindow(list, SW_HIDE);
        if (SkinWndScrol(CWnd::FromHandle(list), m_hBmp) != nullptr) {
            // Stored only on success, so a failed wrap is tried again at the next colour message.
            m_hListBox = list;
            if (GetDroppedState())
                PlaceFrame(); // wrapped while dropped down: shown at once
        }
    }
    return result;
}
