#include "app/shell/config_pages.h"

#include "config/alarm/alarm_dialogs.h"

#include "config/system/cfg_group.h"
#include "config/system/cfg_other.h"
#include "config/system/dialog_kit.h"
#include "app/shell/shell_app.h"
#include "liveview/editors/area_editor.h"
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
int SendTestMail(const MailInfoRecord& settings, std::string* why) {
    CAlarmMailSender sender;
    const int result = sender.SendTestMail(settings);
    if (result != 0 && why)
        *why = sender.LastError();
    return result;
}

// A page's restart: the close asks no confirmation and the watchdog is told to restart.
void RestartForPage() {
    theWinApp.m_RestartPending = 1;
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(WM_CLOSE);
}

// The linkage editor's area button: the area dialog over the camera's picture.
INT_PTR RunAreaDialog(CDlgSetArea& dialog) {
    return dialog.DoModal();
}
INT_PTR EditMotion(CWnd* parent, LONG slot, MoveDetectCfg& motion) {
    return EditMotionCopy(parent, slot, motion, &RunAreaDialog);
}
INT_PTR EditTamper(CWnd* parent, LONG slot, ShelterDetectCfg& tamper) {
    return EditTamperCopy(parent, slot, tamper, &RunAreaDialog);
}

} // namespace

void InstallConfigPageHooks() {
    g_pfnRestartProgram = &RestartForPage;
    CDlgCfgOther::s_pfnRunEditor = &RunGroupEditor;
    CDlgCfgOther::s_pfnTellLiveView = &TellLiveView;
    CDlgMailCfg::s_pfnSendTestMail = &SendTestMail;
    CDlgTrigger::s_pfnEditMotion = &EditMotion;
    CDlgTrigger::s_pfnEditTamper = &EditTamper;
}

void RemoveConfigPageHooks() {
    g_pfnRestartProgram = nullptr;
    CDlgCfgOther::s_pfnRunEditor = nullptr;
    CDlgCfgOther::s_pfnTellLiveView = nullptr;
    CDlgTrigger::s_pfnEditMotion = nullptr;
    CDlgTrigger::s_pfnEditTamper = nullptr;
}
