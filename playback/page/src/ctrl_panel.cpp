// The control panel under the play windows as the page drives it.
#include "playback/page/playback_dlg.h"
#include "playback/widgets/ctrlpanel.h"

namespace {

class CPanel : public IPlaybackCtrlPanel {
public:
    CWnd* Wnd() override { return &m_wnd; }
    void SetPlayState(int state) override { m_wnd.SetPlayState(state); }
    void SetSplitButtons(int mode) override { m_wnd.SetSplitButtons(mode); }
    void SetPlayButton(BOOL playFace) override { m_wnd.SetPlayButton(playFace); }
    BOOL GetSoundButton() override { return m_wnd.SoundOn(); }
    void SetSoundButton(BOOL on) override { m_wnd.SetSoundButton(on); }
    void SetFullScreenButton(BOOL fullScreen) override { m_wnd.SetFullScreenButton(fullScreen); }
    void SetWideScreen(BOOL wide) override { m_wnd.SetWideScreen(wide); }
    int DisplayMode() override { return m_wnd.DisplayMode(); }
    // The panel refreshes its backup button from the page's state with every play state.
    void SetBackupButton(BOOL) override { m_wnd.SetPlayState(m_wnd.PlayState() < 0 ? 0 : m_wnd.PlayState()); }

    CPlaybackCtrlWnd m_wnd;
};

} // namespace

IPlaybackCtrlPanel* CreatePlaybackCtrlPanel(CWnd* parent, const RECT& rect, UINT id) {
    auto* panel = new CPanel;
    if (!panel->m_wnd.Create(nullptr, "PlaybackCtrlWnd", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent,
                             id)) {
        delete panel;
        return nullptr;
    }
    return panel;
}
