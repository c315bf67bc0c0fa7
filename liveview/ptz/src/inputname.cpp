/*
 * Puts up two small prompts, one for a name and one for a name with a number, and refuses to close
 * on OK until the input passes. The caller sets the mode or kind, the device, channel and index
 * being edited, and the screen point before showing the dialog, since labels, position and checks
 * depend on them. On OK, UpdateData copies the controls into the members, the name is trimmed, and
 * Check returns 0 or the id of the message to show. Check only reads the stored configuration, so
 * saving the accepted name is the caller's job.
 */
#include "liveview/ptz/inputname.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "liveview/widgets/escfull.h"

#include <cstring>

// Puts the prompt's left edge 50 pixels right of the point and its bottom edge 50 above it. For
// point (400, 500) and a 200 by 120 window the origin is (450, 330), so the bottom lies at 450.
CPoint PromptOrigin(CPoint point, CSize size) {
    return CPoint(point.x + 50, point.y - 50 - size.cy);
}

namespace {

constexpr COLORREF kYellowKey = RGB(0xFF, 0xFF, 0);

// The buttons must already be attached to their windows, so call this after CDialog::OnInitDialog
// has run the data exchange.
void SetupPromptButtons(CButtonST& ok, CButtonST& cancel, CButtonST& keyboard) {
    for (CButtonST* b : {&ok, &cancel}) {
        b->SetBitmapIds(495, kYellowKey, 494, kYellowKey);
        b->SetImageAlign(1);
        b->SetStateColor(CButtonST::BTNST_COLOR_FG_FOCUS, RGB(0xFF, 0, 0));
        b->SetDrawBorder(FALSE, FALSE);
    }
    keyboard.ShowWindow(SW_HIDE);
}

void StartScreenKeyboard() {
    ShellExecute(nullptr, "open", "Osk.exe", nullptr, nullptr, SW_SHOWNORMAL);
}

// The comparison is byte for byte, so "Gate" and "gate" count as different names. The stored text
// must be null-terminated.
bool SameName(const char* stored, const CString& name) {
    return std::strcmp(stored, name) == 0;
}

// Another device slot's camera already has the name.
bool ChannelNameTaken(LONG device, const CString& name) {
    // The device's own slot is passed over, so confirming an unchanged name is not reported as a
    // duplicate.
    for (int d = 0; d < MAX_DEV_SLOTS; ++d)
        if (d != device && SameName(ConfigOwner().Device(d).Camera.CameraName, name))
            return true;
    return false;
}

} // namespace

// ---- one name ----

BEGIN_MESSAGE_MAP(CDlgForInputName, CDialog)
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_INPUT_KEYBOARD, OnKeyboard)
END_MESSAGE_MAP()

CDlgForInputName::CDlgForInputName(CWnd* parent) : CDialog(IDD_FOR_INPUT_NAME, parent) {
    // The brush is a member because OnCtlColor hands out its handle at each repaint; it has to
    // live as long as the window.
    m_brush.CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
}

void CDlgForInputName::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_INPUT_KEYBOARD, m_btnKeyboard);
    DDX_Text(dx, IDC_INPUT_NAME, m_strName);
    // When reading from the controls, a longer name makes UpdateData return FALSE, which stops
    // OnOK before Check runs.
    DDV_MaxChars(dx, m_strName, 31);
}

BOOL CDlgForInputName::PreTranslateMessage(MSG* msg) {
    // A message taken here never reaches CDialog's own handling of keys such as Enter and Esc.
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

BOOL CDlgForInputName::OnInitDialog() {
    CDialog::OnInitDialog();
    SetupPromptButtons(m_btnOK, m_btnCancel, m_btnKeyboard);
    static const UINT labels[4] = {1383, 1384, 4010, 1244};
    // The mask keeps the index inside the four-entry table: a mode of 5 would read entry 1.
    SetDlgItemText(IDC_INPUT_NAME_LABEL, PtzText(labels[m_nMode & 3]));
    CRect r;
    GetWindowRect(&r);
    if (m_nMode == ModeFile) {
        CenterWindow();
    } else {
        // Stops typing at 31 characters in the modes placed by a point; in file mode the limit
        // comes from DDV_MaxChars on OK.
        SendDlgItemMessage(IDC_INPUT_NAME, EM_LIMITTEXT, 31, 0);
        const CPoint origin = PromptOrigin(m_pt, r.Size());
        SetWindowPos(nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    return TRUE;
}

// Returns 0 for an acceptable name, otherwise a message id chosen by mode. Tests run from empty to
// illegal characters to duplicates, so the first failure decides the message.
UINT CDlgForInputName::Check(const CString& typed) const {
    static const UINT empty[4] = {1606, 1702, 4404, 1609};
    static const UINT illegal[4] = {1761, 1701, 4406, 1608};
    const int mode = m_nMode & 3;
    const CString name = PtzTrimmed(typed);
    if (name.IsEmpty())
        return empty[mode];
    if (PtzNameHasIllegalChar(name))
        return illegal[mode];
    if (mode == ModeTemplate) {
        for (int i = 0; i < static_cast<int>(m_templateNames.size()); ++i)
            if (i != m_nCurTemplate && m_templateNames[static_cast<size_t>(i)] == name)
                return 1703;
    } else if (mode == ModeTrack) {
        const PtzCam cam = PtzCam::Of(m_nDevice, m_nChannel);
        // Without a valid camera there are no tracks to compare with, and the name passes.
        if (cam.Valid()) {
            const ChanParam param = cam.Param();
            for (int i = 0; i < PTZ_TRACKS; ++i)
                if (i != m_nIndex && SameName(param.Track[i].TrackName, name))
                    return 4423;
        }
    } else if (mode == ModeChannel) {
        if (ChannelNameTaken(m_nDevice, name))
            return 1772;
    }
    return 0;
}

void CDlgForInputName::OnOK() {
    if (!UpdateData(TRUE))
        return;
    m_strName = PtzTrimmed(m_strName);
    if (const UINT problem = Check(m_strName)) {
        PtzMessage(problem, MB_PTZ_INFO);
        return;
    }
    // CDialog::OnOK is not used, as it would run UpdateData again and overwrite the trimmed
    // m_strName with the raw text.
    EndDialog(IDOK);
}

HBRUSH CDlgForInputName::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_EDIT)
        return CDialog::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

void CDlgForInputName::OnKeyboard() {
    StartScreenKeyboard();
}

// ---- a name and a number ----

BEGIN_MESSAGE_MAP(CDlgInputName, CDialog)
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_INPUT_KEYBOARD, OnKeyboard)
END_MESSAGE_MAP()

CDlgInputName::CDlgInputName(CWnd* parent) : CDialog(IDD_INPUT_NAME, parent) {
    m_brush.CreateSolidBrush(RGB(0xBD, 0xBD, 0xBF));
}

void CDlgInputName::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_INPUT_KEYBOARD, m_btnKeyboard);
    DDX_Text(dx, IDC_INPUT_NAME, m_strName);
    DDV_MaxChars(dx, m_strName, 31);
    DDX_Text(dx, IDC_INPUT_NUMBER, m_nNumber);
    DDV_MinMaxInt(dx, m_nNumber, 1, 255);
}

BOOL CDlgInputName::PreTranslateMessage(MSG* msg) {
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

BOOL CDlgInputName::OnInitDialog() {
    CDialog::OnInitDialog();
    static const UINT nameLabels[3] = {4009, 4010, 1244};
    static const UINT numberLabels[3] = {1386, 1387, 1388};
    // A kind outside 0 to 2 falls back to 0, which keeps the table lookups in range.
    const int kind = m_nKind >= 0 && m_nKind <= 2 ? m_nKind : 0;
    SetDlgItemText(IDC_INPUT_NAME_LABEL, PtzText(nameLabels[kind]));
    SetDlgItemText(IDC_INPUT_NUMBER_LABEL, PtzText(numberLabels[kind]));
    if (m_bNumberReadOnly)
        SendDlgItemMessage(IDC_INPUT_NUMBER, EM_SETREADONLY, TRUE, 0);
    if (CWnd* name = GetDlgItem(IDC_INPUT_NAME))
        name->SetFocus();
    SetupPromptButtons(m_btnOK, m_btnCancel, m_btnKeyboard);
    CRect r;
    GetWindowRect(&r);
    const CPoint origin = PromptOrigin(m_pt, r.Size());
    SetWindowPos(nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // FALSE tells the dialog manager that focus is already set; TRUE would move it to the first
    // tab stop.
    return FALSE;
}

UINT CDlgInputName::Check(const CString& typed, int number) const {
    static const UINT empty[3] = {4403, 4404, 1609};
    static const UINT illegal[3] = {4405, 4406, 1608};
    const int kind = m_nKind >= 0 && m_nKind <= 2 ? m_nKind : 0;
    const CString name = PtzTrimmed(typed);
    if (name.IsEmpty())
        return empty[kind];
    if (PtzNameHasIllegalChar(name))
        return illegal[kind];
    if (kind == KindChannel && ChannelNameTaken(m_nDevice, name))
        return 1772;
    const PtzCam cam = PtzCam::Of(m_nDevice, m_nChannel);
    if (!cam.Valid())
        return 0;
    const ChanParam param = cam.Param();
    // An editable number must not be in use already. With a read-only number only the name can
    // change, so a preset is then checked for a duplicate name, leaving out its own slot m_nIndex.
    if (!m_bNumberReadOnly) {
        if (kind == KindPreset) {
            for (const PtzPreset& p : param.Preset)
                if (p.IsUsed && p.PstID == number)
                    return 1768;
        } else if (kind == KindTrack) {
            for (const PtzTrack& t : param.Track)
                if (t.TrackID == number)
                    return 1769;
        }
    } else if (kind == KindPreset) {
        // Every one of the 64 presets: a name must be unique among all of them.
        for (int i = 0; i < PTZ_PRESETS; ++i)
            if (i != m_nIndex && SameName(param.Preset[i].PstName, name))
                return 4422;
    }
    return 0;
}

void CDlgInputName::OnOK() {
    if (!UpdateData(TRUE))
        return;
    m_strName = PtzTrimmed(m_strName);
    if (const UINT problem = Check(m_strName, m_nNumber)) {
        PtzMessage(problem, MB_PTZ_INFO);
        // 1768 and 1769 concern the number, so focus returns to the name box only for the other
        // problems.
        if (problem != 1768 && problem != 1769)
            if (CWnd* name = GetDlgItem(IDC_INPUT_NAME))
                name->SetFocus();
        return;
    }
    EndDialog(IDOK);
}

HBRUSH CDlgInputName::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_EDIT)
        return CDialog::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

void CDlgInputName::OnKeyboard() {
    StartScreenKeyboard();
}
