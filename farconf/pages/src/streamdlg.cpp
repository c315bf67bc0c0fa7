/*
 * Lets the user edit the stream settings of one camera, with a second dialog for custom bit rate,
 * picture level and frame values. CStreamPanelCtrls moves values between the controls and m_panel,
 * while the streamq functions turn m_panel into a CfgCamCompress record and back. A change handler
 * reads the controls into m_panel, has streamq adjust it, then shows it again. m_nKind remembers
 * which stream the controls stand for, so the old stream must be read before another is shown. The
 * camera dialog forwards its messages to the panel and closes on OK only when the panel's values
 * are accepted.
 */
#include "farconf/pages/streamdlg.h"

#include "farconf/kit/msgboxex.h"

#include <cstdio>
#include <cstdlib>

namespace farconf {

namespace {

enum { kCustomTemplate = 1029, kRateType = 1042, kLevel = 1256, kFrameMode = 1272 };
enum { kInterval = 1151, kMaxRate = 1733, kMaxRateLabel = 1734, kCustomSize = 1674 };
enum { kStreamTemplate = 1148 };
const COLORREF kDialogBack = 0xC0C0C0;

// A control the template lacks is skipped, so callers need not know which controls are present.
void Enable(CWnd& dialog, UINT id, bool enable) {
    if (CWnd* control = dialog.GetDlgItem(id))
        control->EnableWindow(enable);
}

// "等級N", with "(最好)" after the best level.
CString LevelText(int level, bool best) {
    CString text;
    text.Format("%s%d%s", static_cast<LPCSTR>(FcString(1017)), level,
                best ? static_cast<LPCSTR>(FcString(1202)) : "");
    return text;
}

} // namespace

// ---- custom values ----

BEGIN_MESSAGE_MAP(CDlgCfgCamStreamCustom, CGreyDialog)
ON_CBN_SELCHANGE(kRateType, OnBitRateType)
ON_EN_CHANGE(kMaxRate, OnBitRateText)
END_MESSAGE_MAP()

CDlgCfgCamStreamCustom::CDlgCfgCamStreamCustom() : CGreyDialog(kCustomTemplate) {}

// Must run before DoModal, because OnInitDialog fills the controls from these members.
void CDlgCfgCamStreamCustom::SetValues(const streamq::CustomValues& v) {
    m_bitRateType = v.bitRateType;
    m_picLevel = v.picLevel;
    m_maxBitRate = v.maxBitRate;
    m_iFrameInterval = v.iFrameInterval;
    m_frameMode = v.frameMode;
    m_lockFrame = v.lockFrame ? 1 : 0;
}

// The members change in OnOK, apart from m_bitRateType, which also follows the list while the
// dialog is open. The result is therefore meaningful only after DoModal returned IDOK.
streamq::CustomValues CDlgCfgCamStreamCustom::Values() const {
    streamq::CustomValues v;
    v.bitRateType = m_bitRateType;
    v.picLevel = m_picLevel;
    v.maxBitRate = m_maxBitRate;
    v.iFrameInterval = m_iFrameInterval;
    v.frameMode = m_frameMode;
    v.lockFrame = m_lockFrame != 0;
    return v;
}

void CDlgCfgCamStreamCustom::DoDataExchange(CDataExchange* dx) {
    CGreyDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, kMaxRate, m_editMaxRate);
}

BOOL CDlgCfgCamStreamCustom::OnInitDialog() {
    CGreyDialog::OnInitDialog();
    // Four characters hold the highest rate OnOK accepts, 8192; three hold the longest interval,
    // 400.
    LimitEdit(this, kMaxRate, 4);
    m_editMaxRate.SetTipText(FcString(1207), TRUE);
    LimitEdit(this, kInterval, 3);
    const DlgCombo levels{this, kLevel};
    for (int level = 1; level <= 6; ++level)
        levels.Add(LevelText(level, level == 6));
    DlgCombo{this, kRateType}.Add(FcString(1203));
    DlgCombo{this, kRateType}.Add(FcString(1204));
    DlgCombo{this, kFrameMode}.Add(FcString(1049));
    DlgCombo{this, kFrameMode}.Add(FcString(1050));
    // Values outside the lists leave them without a selection.
    DlgCombo{this, kRateType}.Select(m_bitRateType >= 0 && m_bitRateType <= 1 ? m_bitRateType : -1);
    // The list runs opposite to the stored level: picLevel 0 is the last row, marked best, and 5
    // is the first. A stored 2 selects row 3, shown as level 4, and OnOK turns row 3 back into 5 -
    // 3 = 2.
    levels.Select(m_picLevel >= 0 && m_picLevel <= 5 ? 5 - m_picLevel : -1);
    // Any nonzero mode selects the second row; OnOK writes that row back as 2.
    DlgCombo{this, kFrameMode}.Select(m_frameMode ? 1 : 0);
    ShowBitRateType();
    SetDlgItemInt(kMaxRate, m_maxBitRate, FALSE);
    SetDlgItemInt(kInterval, static_cast<UINT>(m_iFrameInterval), FALSE);
    // Filling the rate field can raise EN_CHANGE and so run OnBitRateText. Writing the size after
    // it makes the text from SizeText the one that stays.
    SetDlgItemText(kCustomSize, streamq::SizeText(m_maxBitRate).c_str());
    // Disabled fields still hold their values, and OnOK reads and checks them like the others.
    if (m_lockFrame) {
        Enable(*this, kInterval, false);
        Enable(*this, kFrameMode, false);
    }
    return TRUE;
}

// Constant bit rate has no picture level: the list is off and the bit rate is the stream's own.
void CDlgCfgCamStreamCustom::ShowBitRateType() {
    // The type is the row in the list, so 1 means the second entry.
    const bool constant = m_bitRateType == 1;
    Enable(*this, kLevel, !constant);
    SetDlgItemText(kMaxRateLabel, FcString(constant ? 1205 : 1206));
}

void CDlgCfgCamStreamCustom::OnBitRateType() {
    m_bitRateType = DlgCombo{this, kRateType}.Selection();
    ShowBitRateType();
}

void CDlgCfgCamStreamCustom::OnBitRateText() {
    CString text;
    GetDlgItemText(kMaxRate, text);
    // Kilobits per second become megabytes per hour: 3600 seconds, divided by 8 bits times 1024
    // kilobytes. A rate of 1024 gives 1024 * 3600 / 8192 = 450.0M. Text that is no number counts
    // as 0.
    const double kbps = std::atof(text);
    char size[32];
    std::snprintf(size, sizeof size, "%3.1fM", static_cast<float>(kbps * 3600.0 / 8192.0));
    SetDlgItemText(kCustomSize, size);
}

// Checks everything before storing anything, so a refused value leaves the members for rate,
// interval and frame mode as they were and the dialog open.
void CDlgCfgCamStreamCustom::OnOK() {
    CString rate, interval;
    GetDlgItemText(kMaxRate, rate);
    GetDlgItemText(kInterval, interval);
    // Empty or non-numeric text converts to 0, which the range checks below refuse.
    const long kbps = std::strtol(rate, nullptr, 10);
    const long frames = std::strtol(interval, nullptr, 10);
    const bool bbp = DlgCombo{this, kFrameMode}.Selection() == 1;
    if (kbps < 32 || kbps > 8192) {
        FcMessageBox(1208);
        return;
    }
    if (frames <= 0 || frames > 400) {
        FcMessageBox(1051, MBEX_SKINNED | MB_ICONINFORMATION);
        return;
    }
    // With the second frame mode the shortest interval is 3; 1 and 2 pass only with the first
    // mode.
    if (bbp && frames < 3) {
        FcMessageBox(1052, MBEX_SKINNED | MB_ICONINFORMATION);
        return;
    }
    m_maxBitRate = static_cast<DWORD>(kbps);
    m_iFrameInterval = static_cast<int>(frames);
    m_frameMode = bbp ? 2 : 0;
    m_bitRateType = DlgCombo{this, kRateType}.Selection();
    m_picLevel = 5 - DlgCombo{this, kLevel}.Selection();
    CGreyDialog::OnOK();
}

// ---- the panel ----

void CStreamPanelCtrls::FillFixedLists() {
    for (UINT text : {1015u, 1016u, 1132u})
        DlgCombo{&m_dlg, kPanelKind}.Add(FcString(text));
    // Quality levels 1 to 8 ("(best)" on the last) and the custom entry.
    for (int level = 1; level <= 8; ++level)
        DlgCombo{&m_dlg, kPanelQuality}.Add(LevelText(level, level == 8));
    DlgCombo{&m_dlg, kPanelQuality}.Add(FcString(1020));
    DlgCombo{&m_dlg, kPanelAudio}.Add(FcString(1076));
    DlgCombo{&m_dlg, kPanelAudio}.Add(FcString(1075));
}

// Replaces m_panel with the values of the given stream. Whatever the controls held before is lost
// unless Read was called first.
void CStreamPanelCtrls::Show(const CfgCamBase& camera, const CfgCamCompress& compress, int kind) {
    m_nKind = kind;
    DlgCombo{&m_dlg, kPanelKind}.Select(kind);
    streamq::ShowStreamValues(camera, compress, kind, m_panel, m_bPlain);
    ShowPanel();
}

// Takes the controls into m_panel first, so that streamq converts what the user sees now. The
// result tells the dialog whether it may close.
bool CStreamPanelCtrls::Read(const CfgCamBase& camera, CfgCamCompress& compress) {
    ReadPanel();
    return streamq::ReadStreamValues(camera, m_panel, compress);
}

// Rewrites the controls from m_panel. A handler that calls this without ReadPanel before it would
// put back old selections over the user's latest choices.
void CStreamPanelCtrls::ShowPanel() {
    const DlgCombo resolutions{&m_dlg, kPanelResolution}, rates{&m_dlg, kPanelFrameRate};
    resolutions.Send(CB_RESETCONTENT, 0, 0);
    for (const streamq::ListEntry& entry : m_panel.resolutions)
        resolutions.Add(entry.text.c_str(), static_cast<DWORD_PTR>(entry.data));
    rates.Send(CB_RESETCONTENT, 0, 0);
    for (const std::string& rate : m_panel.frameRates)
        rates.Add(rate.c_str());
    // Selections come after the refill, since clearing a list also drops its selection.
    resolutions.Select(m_panel.resolution);
    rates.Select(m_panel.frameRate);
    DlgCombo{&m_dlg, kPanelQuality}.Select(m_panel.quality);
    DlgCombo{&m_dlg, kPanelAudio}.Select(m_panel.audio);
    Enable(m_dlg, kPanelAudio, m_panel.audioEnabled);
    Enable(m_dlg, kPanelCustom, m_panel.customEnabled);
    if (CWnd* eventOn = m_dlg.GetDlgItem(kPanelEventOn))
        eventOn->ShowWindow(m_panel.eventOnShown ? SW_SHOW : SW_HIDE);
    m_dlg.CheckDlgButton(kPanelEventOn, m_panel.eventOn ? BST_CHECKED : BST_UNCHECKED);
    m_dlg.SetDlgItemText(kPanelSize, m_panel.sizeText.c_str());
}

// Takes over only what the user can change; the list contents, the enabled flags and the size text
// in m_panel stay as streamq left them.
void CStreamPanelCtrls::ReadPanel() {
    m_panel.resolution = DlgCombo{&m_dlg, kPanelResolution}.Selection();
    m_panel.frameRate = DlgCombo{&m_dlg, kPanelFrameRate}.Selection();
    m_panel.quality = DlgCombo{&m_dlg, kPanelQuality}.Selection();
    m_panel.audio = DlgCombo{&m_dlg, kPanelAudio}.Selection();
    m_panel.eventOn = m_dlg.IsDlgButtonChecked(kPanelEventOn) != 0;
}

// The stream left keeps what its controls held.
void CStreamPanelCtrls::OnKind(const CfgCamBase& camera, CfgCamCompress& compress) {
    const int kind = DlgCombo{&m_dlg, kPanelKind}.Selection();
    // Choosing the stream already shown must not reload it, as that would discard unsaved choices
    // in the controls.
    if (kind < 0 || kind == m_nKind)
        return;
    // Read has to come before Show, which overwrites both m_nKind and m_panel.
    Read(camera, compress);
    Show(camera, compress, kind);
}

void CStreamPanelCtrls::OnResolution(const CfgCamBase& camera) {
    ReadPanel();
    streamq::OnResolutionChanged(camera, m_panel, m_panel.resolution);
    ShowPanel();
}

void CStreamPanelCtrls::OnQuality(const CfgCamBase& camera, CfgCamCompress& compress) {
    ReadPanel();
    streamq::OnQualityChanged(camera, m_panel, compress, m_panel.quality);
    ShowPanel();
}

void CStreamPanelCtrls::OnCustom(const CfgCamBase& camera, CfgCamCompress& compress) {
    CDlgCfgCamStreamCustom dialog;
    // The starting values come from the compress record, for the stream in m_nKind.
    dialog.SetValues(streamq::CustomFromStream(camera, compress, m_nKind));
    if (dialog.DoModal() != IDOK)
        return;
    // Read only after IDOK, so a cancel changes nothing. The other controls' choices must be in
    // m_panel before ShowPanel writes it back.
    ReadPanel();
    streamq::CustomToStream(camera, dialog.Values(), m_nKind, compress, m_panel);
    ShowPanel();
}

// ---- the camera stream dialog ----

BEGIN_MESSAGE_MAP(CDlgConfigCamStream, CSkinDialog)
ON_CBN_SELCHANGE(kPanelKind, OnStreamKind)
ON_CBN_SELCHANGE(kPanelResolution, OnResolution)
ON_CBN_SELCHANGE(kPanelQuality, OnQuality)
ON_BN_CLICKED(kPanelCustom, OnCustom)
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDlgConfigCamStream::CDlgConfigCamStream(CFarconfApp& app, int camera)
    : CSkinDialog(kStreamTemplate, nullptr), m_app(app),
      m_nCamera(camera >= 0 && camera < FARCONF_CAMERAS ? camera : 0), m_panel(*this, true) {
    // Created here so that the brush exists before the first erase or colour message. It must live
    // as long as the window, because OnCtlColor hands its handle to Windows.
    m_brDialog.CreateSolidBrush(kDialogBack);
}

void CDlgConfigCamStream::DoDataExchange(CDataExchange* dx) {
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CDlgConfigCamStream::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    m_panel.FillFixedLists();
    m_panel.Show(Camera(), m_compress, m_nInitKind);
    return TRUE;
}

BOOL CDlgConfigCamStream::PreTranslateMessage(MSG* msg) {
    if (IsSwallowedKey(msg))
        return TRUE;
    return CSkinDialog::PreTranslateMessage(msg);
}

// When the values are refused the dialog stays open; when accepted, m_compress holds the result
// for the caller.
void CDlgConfigCamStream::OnOK() {
    if (m_panel.Read(Camera(), m_compress))
        CSkinDialog::OnOK();
}

void CDlgConfigCamStream::OnStreamKind() {
    m_panel.OnKind(Camera(), m_compress);
}

void CDlgConfigCamStream::OnResolution() {
    m_panel.OnResolution(Camera());
}

void CDlgConfigCamStream::OnQuality() {
    m_panel.OnQuality(Camera(), m_compress);
}

void CDlgConfigCamStream::OnCustom() {
    m_panel.OnCustom(Camera(), m_compress);
}

HBRUSH CDlgConfigCamStream::OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
    HBRUSH brush = CSkinDialog::OnCtlColor(dc, wnd, type);
    // Edit fields and drop-down lists keep the base class's colours; other controls get the
    // dialog's grey behind transparent text, so labels show no box of their own.
    if (type == CTLCOLOR_EDIT || type == CTLCOLOR_LISTBOX)
        return brush;
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brDialog.GetSafeHandle());
}

BOOL CDlgConfigCamStream::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillRect(r, &m_brDialog);
    // TRUE tells Windows the background is done, so it does not erase it again.
    return TRUE;
}

} // namespace farconf
