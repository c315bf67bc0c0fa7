// Gallery pages of the network page and the disk management dialog.
#include "cfgnet_pages.h"
#include "cfga_pages.h"
#include "toolkit_pages.h"

#include "config/system/cfg_center.h"
#include "engine/app_object.h"
#include "res/app_resources.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"

#include <cstring>

namespace {

// A station with remote clients on, an alarm centre and a DynDNS-style account (DDNS on).
bool SnapNetPage(const char* path) {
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
    const bool saved = SnapCentre(path, CDlgConfig::PAGE_NETWORK, nullptr);
    theApp.m_NetParam = NetRecord();
    theApp.m_sys.SysSetDDNSConfig(DdnsConfig());
    return saved;
}

} // namespace

int SnapCfgnetPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    const int failures = SnapPagesInBothLanguages(folder, first,
                                                  {
                                                      {"cfgnet-network-page", SnapNetPage},
                                                  });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
