/*
 * Edits one grid cell in place and reports the result to the grid's parent in the form of a list
 * view label edit. Every end of the edit goes through the loss of focus: Enter and Escape merely
 * move the focus to the grid, OnKillFocus sends the notification and destroys the window, and
 * PostNcDestroy then deletes the object.
 */
#include "ui/gridlabeledit.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CGridLabelEdit, CEdit)
ON_WM_CREATE()
ON_WM_CHAR()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CGridLabelEdit::CGridLabelEdit(int row, int column, const CString& text)
    : m_nRow(row), m_nColumn(column), m_strInitText(text) {}

int CGridLabelEdit::OnCreate(LPCREATESTRUCT cs) {
    if (CEdit::OnCreate(cs) == -1)
        return -1;
    // WidenToText measures with the grid's font, so the editor has to show the same one.
    SetFont(GetParent()->GetFont());
    SetWindowText(m_strInitText);
    SetFocus();
    SetSel(0, 0);
    return 0;
}

// Keys the dialog around the grid would act on go straight to the editor.
BOOL CGridLabelEdit::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_DELETE ||
                                       msg->wParam == VK_ESCAPE || ::GetKeyState(VK_CONTROL) != 0)) {
        ::TranslateMessage(msg);
        ::DispatchMessage(msg);
        // The message has been dispatched by hand above; TRUE keeps it from being dispatched
        // twice.
        return TRUE;
    }
    return CEdit::PreTranslateMessage(msg);
}

void CGridLabelEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
    if (ch == VK_ESCAPE || ch == VK_RETURN) {
        if (ch == VK_ESCAPE)
            m_bCancelled = TRUE;
        GetParent()->SetFocus(); // the focus loss ends the edit
        return;
    }
    // The base class inserts the character first, so that the new text is what gets measured.
    CEdit::OnChar(ch, repeat, flags);
    WidenToText();
}

// The editor only grows, up to the grid's right edge. If 100 is needed, the left edge is at 150
// and the grid is 230 wide, it becomes 80.
void CGridLabelEdit::WidenToText() {
    CString text;
    GetWindowText(text);
    CWnd* grid = GetParent();
    CClientDC dc(this);
    CFont* old = dc.SelectObject(grid->GetFont());
    const int needed = dc.GetTextExtent(text).cx + 5;
    dc.SelectObject(old);
    CRect r;
    GetWindowRect(&r);
    grid->ScreenToClient(&r);
    if (r.Width() >= needed)
        return;
    CRect client;
    grid->GetClientRect(&client);
    const int width = std::min(needed, static_cast<int>(client.right - r.left));
    SetWindowPos(nullptr, 0, 0, width, r.Height(), SWP_NOMOVE | SWP_NOZORDER);
}

void CGridLabelEdit::OnKillFocus(CWnd* newWnd) {
    CEdit::OnKillFocus(newWnd);
    CString text;
    GetWindowText(text);
    CWnd* grid = GetParent();
    NMLVDISPINFO info{};
    info.hdr.hwndFrom = grid->m_hWnd;
    info.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    info.hdr.code = LVN_ENDLABELEDIT;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = m_nRow;
    info.item.iSubItem = m_nColumn;
    // A null text tells the receiver that the edit was cancelled. The buffer is local, so the
    // receiver must copy the text before it returns.
    info.item.pszText = m_bCancelled ? nullptr : text.GetBuffer(text.GetLength());
    info.item.cchTextMax = text.GetLength();
    if (CWnd* owner = grid->GetParent())
        owner->SendMessage(WM_NOTIFY, static_cast<WPARAM>(grid->GetDlgCtrlID()),
                           reinterpret_cast<LPARAM>(&info));
    // This deletes the object through PostNcDestroy; no member may be used after it.
    DestroyWindow();
}

void CGridLabelEdit::PostNcDestroy() {
    // The editor must therefore be created with new and not be deleted by its creator.
    delete this;
}
