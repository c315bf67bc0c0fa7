// Gallery pages of the network page and the disk management dialog.
#include "cfgnet_pages.h"
#include "cfga_pages.h"
#include "toolkit_pages.h"

#include "config/system/cfg_center.h"
#include "config/system/dialog_kit.h"
#include "config/system/disk_manage.h"
#include "engine/app_object.h"
#include "res/app_resources.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"

#include <cstring>

namespace {

// A station with remote clients on, an alarm centre and a DynDNS-style account (DDNS on).
bool SnapNetPage(const char* path) {
    // A reference to the application's own record, which is reset before it is filled so that
    // nothing from an earlier page shows in the picture.
    NetRecord& n = theApp.m_NetParam;
    n = NetRecord();
    std::strcpy(n.DvrName, "Gate station");
    n.AlarmIP = 0xC0A80164; // 192.168.1.100
    n.CheckTime = 4;
    DdnsConfig d;
    d.dnsEnable = 1;
    d.dnsIndex = 1;
    d.dnsPort = 80;
    std::strcpy(d.dnsUser, "station");
    std::strcpy(d.dnsPassword, "secret");
    std::strcpy(d.dnsTavoDomain, "gate.example.net");
    std::strcpy(d.dnsServDomain, "members.example.net");
    theApp.m_sys.SysSetDDNSConfig(d);
    // The result is kept in a variable so that the resets below run whether or not the picture was
    // written.
    const bool saved = SnapCentre(path, CDlgConfig::PAGE_NETWORK, nullptr);
    // Both settings go back to default values, not to those they held on entry, so a caller that
    // needs its own must set them again.
    theApp.m_NetParam = NetRecord();
    theApp.m_sys.SysSetDDNSConfig(DdnsConfig());
    return saved;
}

// Rows of the two lists: name, total, then free space or prepared space and state text.
void FillDiskRows(CDlgDiskManage& dialog) {
    // One shape serves both lists: third is free space for an available disk and prepared space
    // for a recording disk. The state is used by the recording rows, and the available rows pass
    // 0.
    struct Row {
        const char *name, *total, *third;
        UINT state;
    };
    const Row available[] = {{"F:", "931.5 GB", "812.3 GB", 0}, {"G:", "1.9 GB", "1.9 GB", 0}};
    // The last number is a text id that SystemText looks up when the row is added; it is not the
    // text itself.
    const Row recording[] = {{"D:", "465.8 GB", "452 GB", 3004},
                             {"E:", "931.5 GB", "0 GB", 3005},
                             {"H:", "1863.0 GB", "0 GB", 3006}};
    // Rows the dialog already holds are dropped first, so the lists end up with exactly two and
    // three rows.
    dialog.m_listAvailable.DeleteAllItems();
    dialog.m_listRecording.DeleteAllItems();
    for (const Row& r : available) {
        // Inserting at the current count appends the row. Column 0 gets empty text, so the values
        // start at column 1, and the returned index ties them to this row.
        const int row = dialog.m_listAvailable.InsertItem(dialog.m_listAvailable.GetItemCount(), "");
        dialog.m_listAvailable.SetItemText(row, 1, r.name);
        dialog.m_listAvailable.SetItemText(row, 2, r.total);
        dialog.m_listAvailable.SetItemText(row, 3, r.third);
    }
    for (const Row& r : recording) {
        const int row = dialog.m_listRecording.InsertItem(dialog.m_listRecording.GetItemCount(), "");
        dialog.m_listRecording.SetItemText(row, 1, r.name);
        dialog.m_listRecording.SetItemText(row, 2, r.total);
        dialog.m_listRecording.SetItemText(row, 3, r.third);
        dialog.m_listRecording.SetItemText(row, 4, SystemText(r.state));
    }
    // Rows count from 0, so this selects the second recording disk, E:.
    dialog.m_listRecording.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
}

// The rows are filled from a callback because the list controls exist only once SnapModal has
// created the window. The dialog is captured by reference and outlives the call.
bool SnapDiskManage(const char* path) {
    CDlgDiskManage dialog;
    return SnapModal(path, dialog, CDlgDiskManage::IDD, [&] { FillDiskRows(dialog); });
}

// A preparation under way: the progress window over the dialog.
bool SnapDiskProgress(const char* path) {
    CDlgDiskManage dialog;
    return SnapModal(path, dialog, CDlgDiskManage::IDD, [&] {
        FillDiskRows(dialog);
        CString info;
        // Text 3007 serves as the format string and takes the drive name as its argument.
        info.Format(SystemText(3007), "E:");
        dialog.m_progress.SetInfoText(info);
        dialog.m_progress.CenterWindow();
        dialog.m_progress.ShowWindow(SW_SHOW);
        // The bar moves once it has had its first paint, as the worker's reports move it.
        Pump();
        dialog.m_progress.SetPos(40);
    });
}

} // namespace

int SnapCfgnetPages(const char* folder, int first) {
    // A static initialiser runs once, so the resources are registered on the first call and not
    // again. The comma expression makes the value true whatever the registration returns.
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    const int failures = SnapPagesInBothLanguages(folder, first,
                                                  {
                                                      {"cfgnet-network-page", SnapNetPage},
                                                      {"cfgnet-disk-manage", SnapDiskManage},
                                                      {"cfgnet-disk-progress", SnapDiskProgress},
                                                  });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
