/*
 * Gives the widgets access to the application's services, with a default object when none are set,
 * and leads the operator through disk management.
 */
#include "liveview/widgets/liveapp.h"

#include "liveview/widgets/msgboxex.h"

int CLiveServices::MessageBox(UINT textId, UINT style) {
    CString text;
    text.LoadString(textId);
    return SkinnedMessageBox(text, style);
}

CLiveServices& LiveServices() {
    // Lets callers use the result without a null check.
    static CLiveServices none;
    CLiveServices* set = LiveApp().m_pServices;
    return set ? *set : none;
}

void AskForDiskManagement(BOOL needRight) {
    CLiveServices& services = LiveServices();
    if (needRight && !services.UserHasRight(LIVE_RIGHT_FUNCTION, LIVE_RIGHT_DISK_MANAGE)) {
        services.MessageBox(4420, MB_SKINNED | 0x30);
        return;
    }
    if (services.MessageBox(4407, MB_SKINNED | 0x34) != IDYES)
        return;
    if (!services.RunDiskManage())
        return;
    // Reached only after a successful run; the restart still needs the operator's OK.
    if (services.MessageBox(1685, MB_SKINNED | 0x31) == IDOK)
        services.RestartProgram();
}
