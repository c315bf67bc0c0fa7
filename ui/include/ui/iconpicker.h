// A small drop-down chooser of icons: the button shows the chosen icon with a drop-down mark; a press
// opens a popup grid of 3 by 3 icons ("Iconpicker" window class) and releasing over an icon, or
// clicking one, chooses it.
#pragma once

#include "ui/toolkit.h"

#include <vector>

struct CIconPickerEntry {
    HICON m_hIcon = nullptr;
    int m_nValue = -1;
};

inline constexpr int kIconPickerCell = 32;
inline constexpr int kIconPickerSize = 96;
inline constexpr int kIconPickerNone = 99; // no cell under the mouse

// The grid cell under a screen point of a popup whose top-left corner is `origin`.
int IconPickerCellAt(CPoint origin, CPoint screen);

class CIconPickerButton : public CButton {
public:
    ~CIconPickerButton() override;
    BOOL AddIcon(HICON icon, int value);
    BOOL SelectIcon(int value);
    int GetSelIcon() const { return m_nSelected; }
    HWND GetPopup() const { return m_hPopup; }

    void DrawItem(LPDRAWITEMSTRUCT) override {}

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg LRESULT OnPopupRelease(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    BOOL OpenPopup();
    void ClosePopup();
    const CIconPickerEntry* Find(int value) const;

    std::vector<CIconPickerEntry> m_entries;
    int m_nSelected = -1;
    BOOL m_bPopupOpen = FALSE;
    HWND m_hPopup = nullptr;
};
