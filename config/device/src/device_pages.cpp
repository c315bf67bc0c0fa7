#include "config/device/device_pages.h"

#include "config/device/cfg_camera.h"
#include "config/system/cfg_center.h"

void RegisterDevicePages() {
    CDlgConfig::s_pageMakers[CDlgConfig::PAGE_CHANNEL] = [](CWnd* parent) -> CDialog* {
        CDlgCfgCamera* page = new CDlgCfgCamera;
        if (!page->Create(parent)) {
            delete page;
            return nullptr;
        }
        return page;
    };
}
