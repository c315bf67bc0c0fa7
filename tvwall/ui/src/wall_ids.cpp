// The TV wall's application tables, texts and messages.
#include "tvwall/ui/wall_ids.h"

#include <atomic>

namespace {

// Keeps the shared card tables and shows the wall's messages through a replaceable function, with
// this message box as the default.
void DefaultMessageBox(CWnd* owner, const CString& text) {
    const HWND window = owner && owner->m_hWnd ? owner->m_hWnd : nullptr;
    ::MessageBox(window, text, "", MB_OK | MB_ICONINFORMATION | MB_RIGHT);
}

std::atomic<TVWallUiMessageBox> g_box{DefaultMessageBox};

} // namespace

// -1 means not set, since 0 is a valid output index.
void TVWallCardTables::Reset() {
    for (LONG& v : m_nOutputCardModel)
        v = -1;
    for (LONG& v : m_nCameraTVOutput)
        v = -1;
    for (LONG& v : m_nDeviceCardIndex)
        v = -1;
}

TVWallCardTables& TVWallCards() {
    static TVWallCardTables tables;
    return tables;
}

BOOL IsFixedOutputModel(LONG model) {
    return model == 20 || model == 21 || model == 23 || model == 25;
}

CString TVWallLoadStr(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

TVWallUiMessageBox TVWallSetUiMessageBox(TVWallUiMessageBox box) {
    // Returns the earlier function so that a caller can restore it; null brings back the default.
    return g_box.exchange(box ? box : DefaultMessageBox);
}

void TVWallShowMessage(CWnd* owner, const CString& text) {
    g_box.load()(owner, text);
}
