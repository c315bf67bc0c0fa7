// The file open and save dialog as a class: the filter in the "Text (*.txt)|*.txt||" form, the chosen
// path and its parts.
#pragma once

#include "platform/gui/commdlg.h"
#include "platform/mfc/dialog.h"

#include <string>

class CFileDialog : public CDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // IDOK with the chosen path, IDCANCEL on Cancel or failure (CommDlgExtendedError tells which).
    INT_PTR DoModal() override;

    // Called with the chosen file before the dialog closes with OK; non-zero keeps it open.
    virtual BOOL OnFileNameOK() { return FALSE; }

    // "E:\clips\front.avi", "front.avi", "avi" and "front".
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;

    OPENFILENAME m_ofn{};
    BOOL m_bOpenFileDialog;

private:
    static UINT_PTR CALLBACK HookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    std::string m_filter; // the filter with its '|' turned into the separating nulls
    std::string m_defExt;
    char m_szFileName[MAX_PATH] = {};
    char m_szFileTitle[MAX_PATH] = {};
};
