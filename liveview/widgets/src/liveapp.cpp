#include "livewidgets/liveapp.h"

#include "livewidgets/msgboxex.h"

int CLiveServices::MessageBox(UINT textId, UINT style) {
    CString text;
    text.LoadString(textId);
    return SkinnedMessageBox(text, style);
}

CLiveServices& LiveViewApp::Services() {
    static CLiveServices none;
    return m_pServices ? *m_pServices : none;
}

LiveViewApp& LiveApp() {
    static LiveViewApp app;
    return app;
}

void AskForDiskManagement(BOOL needRight) {
    CLiveServices& services = LiveApp().Services();
    if (needRight && !services.UserHasRight(LIVE_RIGHT_FUNCTION, LIVE_RIGHT_DISK_MANAGE)) {
        services.MessageBox(4420, MB_SKINNED | 0x30);
        return;
    }
    if (services.MessageBox(4407, MB_SKINNED | 0x34) != IDYES)
        return;
    if (!services.RunDiskManage())
        return;
    if (services.MessageBox(1685, MB_SKINNED | 0x31) == IDOK)
        services.RestartProgram();
}
