// A combo box whose drop-down list shows skinned scroll bars: the list is wrapped in a skinned scroll
// frame when it is first painted; from then on the combo box places and shows that frame when the
// list drops down and hides it when the list closes. Nothing else is drawn differently.
#pragma once

#include "ui/skinscroll.h"

class CSkinComboBox : public CComboBox {
public:
    CSkinComboBox() = default;
    // The scroll-bar skin, set before the list first drops down; without one the box stays plain.
    void SetSkinBitmap(HBITMAP bitmap) { m_hBmp = bitmap; }
    HWND ListWindow() const { return m_hListBox; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnDropDown();
    afx_msg void OnCloseUp();
    DECLARE_MESSAGE_MAP()

private:
    void PlaceFrame();

    HWND m_hListBox = nullptr;
    HBITMAP m_hBmp = nullptr;
};
