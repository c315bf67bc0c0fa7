/*
 * Tells the user how a snapshot ended in a single topmost notice window. While that window exists
 * it is reused with new text and a restarted timer; otherwise a new one is created and slid in.
 * The notice object is owned here and can outlive its window, so the handle is checked as well as
 * the pointer.
 */
#include "liveview/widgets/snapnotice.h"

CString SnapshotResultText(int result, LPCSTR path) {
    CString text;
    switch (result) {
    case 0: {
        CString saved;
        saved.LoadString(IDS_SNAP_SAVED);
        text = CString(path ? path : "") + saved;
        break;
    }
    case 1:
        text.LoadString(IDS_SNAP_FAILED);
        break;
    case 2:
        text.LoadString(IDS_SNAP_DISK_LOW);
        break;
    // An unknown result gives an empty text.
    default:
        break;
    }
    return text;
}

CSnapshotPorcess::~CSnapshotPorcess() {
    if (m_pMsgWindow && m_pMsgWindow->GetSafeHwnd())
        m_pMsgWindow->DestroyWindow();
    delete m_pMsgWindow;
}

void CSnapshotPorcess::ShowSnapshotResultnew(const RECT& rect, LPCSTR title, int result, LPCSTR path) {
    const CString text = SnapshotResultText(result, path);
    const CString link = path ? path : "";
    auto place = [&](CNoticeWnd* notice) {
        notice->m_nLeft = rect.left;
        notice->m_nBaseY = rect.bottom;
        notice->SetKeepShow(FALSE);
        // The title goes in as an argument, so percent signs in it are not read as format codes.
        notice->FormatText("%s", title ? title : "");
        notice->SetTexts(text, link, result);
    };
    if (m_pMsgWindow && m_pMsgWindow->GetSafeHwnd()) {
        // A notice sliding out slides in again with the new text; one that stays restarts its time.
        m_pMsgWindow->m_bPending = TRUE;
        place(m_pMsgWindow);
        m_pMsgWindow->SetTimer(NOTICE_TIMER_STAY, 3000, nullptr);
        m_pMsgWindow->SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return;
    }
    // Frees an object whose window is gone or was never created, as after a failed CreatePopup.
    delete m_pMsgWindow;
    m_pMsgWindow = new (std::nothrow) CNoticeWnd;
    if (!m_pMsgWindow) {
        ::OutputDebugString("QV-TRACE  CSnapshotPorcess::ShowSnapshotResultnew m_pMsgWindow Failed !");
        return;
    }
    if (!m_pMsgWindow->CreatePopup())
        return;
    place(m_pMsgWindow);
    m_pMsgWindow->SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    m_pMsgWindow->ShowWindow(SW_SHOW);
    m_pMsgWindow->SendMessage(WM_SETFOCUS);
    m_pMsgWindow->SetTimer(NOTICE_TIMER_UP, 10, nullptr);
}
