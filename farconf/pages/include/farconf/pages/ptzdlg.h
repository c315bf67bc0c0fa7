// The PTZ serial settings of one camera: decoder protocol, address, reversed directions and the
// serial line. It edits the 16 bytes it is given and sends nothing.
#pragma once

#include "farconf/farconf_app.h"
#include "farconf/kit/skindialog.h"
#include "farconf/kit/xpbutton.h"
#include "ui/tipedit.h"

namespace farconf {

class CDlgCfgCamPTZ : public CGreyDialog {
public:
    CDlgCfgCamPTZ();
    CfgCamPTZ m_ptzCfg;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    CXPStyleButton m_btnOK, m_btnCancel;
    CToolTipEdit m_editAddress;
};

} // namespace farconf
