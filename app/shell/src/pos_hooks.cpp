// The POS windows in the program: the playback mode panel's POS search panel, the play of a found
// transaction on the playback page, and the file dialogs of the rule import and export.
#include "app/shell/window_hooks.h"

#include "playback/alarmlog/log_play.h"
#include "engine/app_object.h"
#include "playback/page/playback_dlg.h"
#include "pos/ui/pos_windows.h"
#include "app/shell/shell_app.h"

#include "platform/mfc/filedialog.h"

namespace {

void PlayPosTransaction(CPosPlayList& list, int row, LONG posId, bool overlay) {
    CPlayFrame* frame = theWinApp.m_pPlayFrm;
    const POS_PLAY_NODE* chosen = list.GetNode(row);
    if (!frame || !frame->m_PlaybackDlg.m_hWnd || !chosen)
        return;
    CPlaybackDlg& page = frame->m_PlaybackDlg;
    // The page reads its list on its timer: marked busy while it is refilled.
    page.m_bPosBusy = 1;
    page.m_PosPlayList.RemoveAll();
    for (int i = 0; i < list.Count(); ++i)
        if (const POS_PLAY_NODE* node = list.GetNode(i); !node || !page.m_PosPlayList.AddNode(*node))
            break;
    page.m_bPosBusy = 0;
    page.m_nPosPlayTime = static_cast<time_t>(chosen->Time);
    page.m_nPosPlayMask = chosen->CameraMask;
    page.m_posText.SetDisplay(overlay ? TRUE : FALSE);
    std::printf("CDLgPosPLay play row %d of POS %d at %u\n", row, static_cast<int>(posId),
                static_cast<unsigned>(chosen->Time));
    std::fflush(stdout);
    page.PostMessage(WM_PB_POS_PLAY, static_cast<WPARAM>(row), static_cast<LPARAM>(posId));
}

std::string ChooseExportFile(const std::string& initial) {
    // Over the POS window that asked, which comes back on top when the file dialog closes.
    CFileDialog dialog(FALSE, "pos", initial.c_str(), 0x1006, "POS rule(*.pos)|*.pos||",
                       CWnd::FromHandle(::GetActiveWindow()));
    return dialog.DoModal() == IDOK ? std::string(dialog.GetPathName()) : std::string();
}

} // namespace

void InstallPosHooks() {
    LogPlayHost& log = LogHost();
    log.createPosPanel = [](CWnd* page) -> CWnd* {
        auto* panel = new CDLgPosPLay;
        if (!panel->Create(page)) {
            delete panel;
            return nullptr;
        }
        return panel;
    };
    log.setPosTimeRange = [](CWnd* panel, time_t start, time_t end) {
        if (auto* search = dynamic_cast<CDLgPosPLay*>(panel))
            search->SetTimeRange(start, end);
    };
    // The found transactions go, and with them the pages of the search they came from.
    log.clearPosPanel = [](CWnd* panel) {
        if (auto* search = dynamic_cast<CDLgPosPLay*>(panel)) {
            search->m_list.DeleteAllItems();
            search->m_prev.EnableWindow(FALSE);
            search->m_next.EnableWindow(FALSE);
        }
    };
    PosUiHost& pos = PosHost();
    pos.store = theApp.m_sys.SysGetDiskClass();
    pos.play = &PlayPosTransaction;
    pos.chooseExportFile = &ChooseExportFile;
}
