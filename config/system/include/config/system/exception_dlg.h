// The exception windows. CDlgExceptionIn (template 379) is the main window's modeless list of
// exception and alarm notices, oldest first, a notice wider than the list going on in the rows after
// it; "清  除" empties it, "退  出" hides it.
// CDLgExceptionInfo (template 938) is the modal system alarm notice: a drawn picture with a title.
//
// The main window creates the list once, hidden, and shows it when it adds a text:
//     m_dlgException.Create(CDlgExceptionIn::IDD, this); m_dlgException.ShowWindow(SW_HIDE);
//     m_dlgException.AddMessage(text); if (!m_dlgException.IsWindowVisible())
//     m_dlgException.ShowWindow(SW_SHOW);
#pragma once

#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"

#include <string>

class CDlgExceptionIn : public CDlgUI {
public:
    enum { IDD = 379, IDC_LIST = 1191, IDC_CLEAR = 1139 };
    explicit CDlgExceptionIn(CWnd* parent = nullptr);

    // An empty text is ignored; any other becomes the last row, or rows when it is wider than the list
    // (broken between characters, after a blank where one is near the end). The window is not shown here.
    void AddMessage(LPCSTR text);
    int GetCount() { return m_list.m_hWnd ? m_list.GetItemCount() : 0; }
    CString GetMessage(int row) { return m_list.GetItemText(row, 0); }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnClear();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // Room the list's cells leave beside their text.
    static constexpr int kTextMargin = 12;
    // The bytes of `text` from its start that fit `room` pixels in the list (at least one character).
    size_t FittingBytes(const std::string& text, int room) const;

    CListCtrlEx m_list;
    CButtonST m_btnClear;
    CButtonST m_btnExit;
};

class CDLgExceptionInfo : public CDlgUI {
public:
    enum { IDD = 938, IDB_PICTURE = 939 };
    explicit CDLgExceptionInfo(CWnd* parent = nullptr);

    // Stores the title (drawn) and the detail (kept, not drawn). Answers 1.
    int AddMessage(LPCSTR title, LPCSTR detail);
    // Called by "知道了" before the dialog closes: clears the engine's notice flag.
    void (*m_pfnClearNotice)() = nullptr;

    CString m_strTitle;
    CString m_strDetail;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_btnOk;
    CBitmap m_bmpPicture;
};
