#include "app/shell/config_pages.h"

#include "config/system/cfg_group.h"
#include "config/system/cfg_other.h"
#include "liveview/editors/group_editor.h"
#include "liveview/panes/live_env.h"
#include "netsvc/alarm_mail.h"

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

// The account dialog's test: one SMTP exchange with the settings being edited, which needs no
// running alarm service.
int SendTestMail(const MailInfoRecord& settings) {
    CAlarmMailSender sender;
    return sender.SendTestMail(settings);
}

} // namespace

void InstallConfigPageHooks() {
    CDlgCfgOther::s_pfnRunEditor = &RunGroupEditor;
    CDlgCfgOther::s_pfnTellLiveView = &TellLiveView;
    CDlgMailCfg::s_pfnSendTestMail = &SendTestMail;
}

void RemoveConfigPageHooks() {
    CDlgCfgOther::s_pfnRunEditor = nullptr;
    CDlgCfgOther::s_pfnTellLiveView = nullptr;
}
