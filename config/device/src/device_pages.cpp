/*
 * Enters makers for the channel and record pages into the table of CDlgConfig, which can then
 * build them without knowing their types.
 */
#include "config/device/device_pages.h"

#include "config/device/cfg_camera.h"
#include "config/device/rec_sched.h"
#include "config/system/cfg_center.h"

namespace {

// Returns null if the window cannot be created, with the page already freed; otherwise the caller
// gets the heap object.
template <class Page> CDialog* MakePage(CWnd* parent) {
    Page* page = new Page;
    if (!page->Create(parent)) {
        delete page;
        return nullptr;
    }
    return page;
}

} // namespace

void RegisterDevicePages() {
    CDlgConfig::s_pageMakers[CDlgConfig::PAGE_CHANNEL] = &MakePage<CDlgCfgCamera>;
    CDlgConfig::s_pageMakers[CDlgConfig::PAGE_RECORD] = &MakePage<CDlgCfgRecord>;
}
