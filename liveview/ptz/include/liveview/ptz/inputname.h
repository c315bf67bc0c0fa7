// The two name prompts: CDlgForInputName asks for one name (a backup file, a schedule template, a
// PTZ track or a channel), CDlgInputName for a name and a number (a preset, a track or a channel).
// They only check: the caller reads the name (and number) after IDOK and stores it.
#pragma once

#include "liveview/ptz/ptzpages.h"

enum : UINT {
    IDD_FOR_INPUT_NAME = 1235,
    IDD_INPUT_NAME = 685,
    IDC_INPUT_NUMBER = 1682,
};

class CDlgForInputName : public CDialog {
public:
    enum Mode { ModeFile = 0, ModeTemplate = 1, ModeTrack = 2, ModeChannel = 3 };
    explicit CDlgForInputName(CWnd* parent = nullptr);
    BOOL PreTranslateMessage(MSG* msg) override;

    CString m_strName;
    int m_nMode = ModeFile;
    CPoint m_pt{0, 0};
    LONG m_nDevice = -1, m_nChannel = -1, m_nIndex = -1;
    // The names of the ten record schedule templates compared in template mode, and the index of the
    // one edited (left out); set by the template editor.
    std::vector<CString> m_templateNames;
    int m_nCurTemplate = -1;

    // The checks of OK on the name as typed: 0 or the message id.
    UINT Check(const CString& name) const;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnKeyboard();
    DECLARE_MESSAGE_MAP()

    CButtonST m_btnOK, m_btnCancel, m_btnKeyboard;
    CBrush m_brush;
};

class CDlgInputName : public CDialog {
public:
    enum Kind { KindPreset = 0, KindTrack = 1, KindChannel = 2 };
    explicit CDlgInputName(CWnd* parent = nullptr);
    BOOL PreTranslateMessage(MSG* msg) override;

    CString m_strName;
    int m_nKind = KindPreset;
    BOOL m_bNumberReadOnly = FALSE;
    int m_nNumber = 0;
    CPoint m_pt{0, 0};
    LONG m_nDevice = -1, m_nChannel = -1, m_nIndex = -1;

    // The checks of OK on the name as typed and the number: 0 or the message id.
    UINT Check(const CString& name, int number) const;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnKeyboard();
    DECLARE_MESSAGE_MAP()

    CButtonST m_btnOK, m_btnCancel, m_btnKeyboard;
    CBrush m_brush;
};

// Where a prompt opens: its left edge 50 pixels right of the point, its bottom 50 pixels above it.
CPoint PromptOrigin(CPoint point, CSize size);
