// The system parameters page: capture format, log keep days, camera cycle interval, buzzer, screen
// saver and the weekly restart of the server PC with its operating-system account, all fields of the
// device record.
#pragma once

#include "farconf/farconf_app.h"
#include "farconf/kit/xpbutton.h"
#include "farconf/pages/cfgpage.h"

namespace farconf {

// A fixed-width text field of a record as a string, never reading past the field.
template <std::size_t N> CString FieldText(const char (&field)[N]) {
    return CString(std::string(field, strnlen(field, N)).c_str());
}
// Writes `text` as terminated text into a fixed-width field, cut to fit, the rest zeroed.
template <std::size_t N> void SetFieldText(char (&field)[N], const CString& text) {
    std::memset(field, 0, N);
    std::memcpy(field, static_cast<LPCSTR>(text), std::min<std::size_t>(text.GetLength(), N - 1));
}

class CDlgCfgSys : public CCfgPageDialog {
public:
    explicit CDlgCfgSys(CFarconfApp& app);

    bool RefreshPage() override;
    bool SaveToServer() override;
    bool LoadFromServer() override;
    int AskSaveChanges() override;
    bool ValidateInput() override;
    void EnableCtrls(bool enable) override;

    // Reads the controls into the page's copy over the cached record.
    void CollectControls();
    CfgDeviceRecord m_devCfg;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnSave();
    afx_msg void OnCancelEdits();
    afx_msg void OnRestartChanged();
    DECLARE_MESSAGE_MAP()

    void SelectByData(UINT id, DWORD value);
    void EnableRestart(bool enable);

    CFarconfApp& m_app;
    CXPStyleButton m_btnSave, m_btnCancel;
};

} // namespace farconf
