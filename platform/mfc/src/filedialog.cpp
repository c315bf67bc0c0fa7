/*
 * Shows the system's open or save dialog and takes the chosen path apart. The constructor points
 * m_ofn at buffers and strings inside the object and at the object itself, so the object must stay
 * at its address. DoModal passes m_ofn to the system, HookProc finds the object again through
 * lCustData, and the getters read the result from m_ofn.lpstrFile, using Split to find name and
 * extension.
 */
#include "platform/mfc/filedialog.h"

#include "platform/mfc/app.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

namespace {

// Offsets of the name (after the last separator) and of the extension's dot in it (npos when none),
// stepping over double-byte characters whose second byte may look like '\' or '.'.
struct PathParts {
    size_t name = 0;
    size_t dot = std::string::npos;
};
PathParts Split(const char* path) {
    PathParts parts;
    for (size_t i = 0; path[i] != '\0'; ++i) {
        const BYTE c = static_cast<BYTE>(path[i]);
        if (IsDBCSLeadByte(c) && path[i + 1] != '\0') {
            ++i;
        } else if (c == '\\' || c == '/') {
            parts.name = i + 1;
            // A dot in a folder name does not count: in C:\a.b\note.txt the dot at 4 is dropped at
            // the separator at 6, which leaves name 7 and dot 11.
            parts.dot = std::string::npos;
        } else if (c == '.') {
            parts.dot = i;
        }
    }
    return parts;
}

} // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                         LPCSTR lpszFilter, CWnd* pParentWnd, DWORD, BOOL)
    : m_bOpenFileDialog(bOpenFileDialog) {
    m_pParentWnd = pParentWnd;
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof m_szFileName;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
    m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLEHOOK;
    m_ofn.lpfnHook = HookProc;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    if (lpszDefExt != nullptr) {
        m_defExt = lpszDefExt;
        m_ofn.lpstrDefExt = m_defExt.c_str();
    }
    if (lpszFileName != nullptr) {
        std::strncpy(m_szFileName, lpszFileName, sizeof m_szFileName - 1);
    }
    if (lpszFilter != nullptr) {
        // "Text|*.txt|All|*.*||": every '|' (not the second byte of a double-byte character) ends a
        // string; the list ends with an empty string.
        m_filter = lpszFilter;
        for (size_t i = 0; i < m_filter.size(); ++i) {
            if (IsDBCSLeadByte(static_cast<BYTE>(m_filter[i])) && i + 1 < m_filter.size()) {
                ++i;
            } else if (m_filter[i] == '|') {
                m_filter[i] = '\0';
            }
        }
        // Closes the list even if the filter lacks the final bars. The pointer is taken after this
        // step because append may move the text.
        m_filter.append(2, '\0');
        m_ofn.lpstrFilter = m_filter.c_str();
        m_ofn.nFilterIndex = 1;
    }
}

INT_PTR CFileDialog::DoModal() {
    if (m_ofn.hwndOwner == nullptr) {
        CWnd* owner = m_pParentWnd != nullptr ? m_pParentWnd : AfxGetMainWnd();
        m_ofn.hwndOwner = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
    }
    const BOOL chosen = m_bOpenFileDialog ? GetOpenFileName(&m_ofn) : GetSaveFileName(&m_ofn);
    // Both calls return zero for a cancelled dialog and for an error, so IDCANCEL covers the two.
    return chosen ? IDOK : IDCANCEL;
}

// The dialog asks the object about the chosen file (already in m_ofn) before it closes.
UINT_PTR CALLBACK CFileDialog::HookProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    // lParam is read as a notification header, which holds for WM_NOTIFY, so the message is tested
    // first.
    if (message != WM_NOTIFY || reinterpret_cast<const NMHDR*>(lParam)->code != CDN_FILEOK)
        return 0;
    auto* self = reinterpret_cast<CFileDialog*>(reinterpret_cast<OFNOTIFY*>(lParam)->lpOFN->lCustData);
    if (self == nullptr || !self->OnFileNameOK())
        return 0;
    // A nonzero result from OnFileNameOK refuses the file: the dialog stays open if DWLP_MSGRESULT
    // is nonzero and the procedure returns nonzero too.
    SetWindowLongPtr(dialog, DWLP_MSGRESULT, 1);
    return 1;
}

CString CFileDialog::GetPathName() const {
    return m_ofn.lpstrFile != nullptr ? m_ofn.lpstrFile : "";
}

CString CFileDialog::GetFileName() const {
    const CString path = GetPathName();
    return path.Mid(static_cast<int>(Split(path.GetString()).name));
}

CString CFileDialog::GetFileExt() const {
    const CString name = GetFileName();
    const PathParts parts = Split(name.GetString());
    return parts.dot == std::string::npos ? CString() : name.Mid(static_cast<int>(parts.dot + 1));
}

CString CFileDialog::GetFileTitle() const {
    const CString name = GetFileName();
    const PathParts parts = Split(name.GetString());
    return parts.dot == std::string::npos ? name : name.Left(static_cast<int>(parts.dot));
}
