// The PTZ serial settings dialog (template 299): the decoder protocol and address, the reverse flag
// and the serial line of one camera's PTZ record, edited on a copy that the caller takes back after OK.
#pragma once

#include "core/nvr_records.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/tipedit.h"

// The protocols in list order with their codes.
struct PtzProtocolItem {
    const char* name;
    BYTE code;
};
// Item `index` of the protocol list (0..87).
PtzProtocolItem PtzProtocolAt(int index);
// The list index of a protocol code; -1 when no item has it.
int PtzProtocolIndex(int code);

class CDlgCfgCamPTZ : public CDlgUI {
public:
    enum {
        IDD = 299,
        IDC_PROTOCOL = 1262,
        IDC_ADDRESS = 1290,
        IDC_REVERSE = 1711,
        IDC_BAUD = 1238,
        IDC_DATABITS = 1256,
        IDC_PARITY = 1240,
        IDC_STOPBITS = 1259,
        IDC_FLOW = 1261,
    };
    explicit CDlgCfgCamPTZ(CWnd* parent = nullptr) : CDlgUI(IDD, parent) {}

    PTZSerialCfg m_ptzRecord;

    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;

protected:
    BOOL OnInitDialog() override;

private:
    CButtonST m_btnOk, m_btnCancel;

public:
    CToolTipEdit m_editAddress; // tip: the address range
};
