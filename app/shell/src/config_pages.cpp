#include "app/shell/config_pages.h"

#include "config/system/cfg_group.h"
#include "liveview/editors/group_editor.h"
#include "liveview/panes/live_env.h"

namespace {

void TellLiveView(UINT message, int group, BOOL wait) {
    HWND page = LiveApp().m_hPage;
    if (!page || !::IsWindow(page))
        return;
    if (wait)
        ::SendMessage(page, message, static_cast<WPARAM>(group), 0);
    else
        ::PostMessage(page, message, static_cast<WPARAM>(group), 0);
}

} // namespace

void InstallConfigPageHooks() {
    CDlgCfgOther::s_pfnRunEditor = &RunGroupEditor;
    CDlgCfgOther::s_pfnTellLiveView = &TellLiveView;
}

void RemoveConfigPageHooks() {
    CDlgCfgOther::s_pfnRunEditor = nullptr;
    CDlgCfgOther::s_pfnTellLiveView = nullptr;
}
