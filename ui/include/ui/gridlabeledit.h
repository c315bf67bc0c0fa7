// The tree grid's in-place text editor: widens itself while the user types, ends on Enter, Escape
// or focus loss, reports the result to the grid's parent as a list-view end-of-label-edit
// notification and deletes itself.
#pragma once

#include "platform/mfc/mfc.h"

// Child id of the editor over the grid.
#define IDC_GRID_LABEL_EDIT 0x1233

class CGridLabelEdit : public CEdit {
public:
    // Allocate with new: the object deletes itself when its window is gone.
    CGridLabelEdit(int row, int column, const CString& text);
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void PostNcDestroy() override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnKillFocus(CWnd* newWnd);
    DECLARE_MESSAGE_MAP()

    void WidenToText();

    int m_nRow;
    int m_nColumn;
    CString m_strInitText;
    BOOL m_bCancelled = FALSE;
};
