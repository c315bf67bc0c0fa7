/*
 * Drives a dialog with four sliders for a camera's brightness, hue, contrast and saturation.
 * FollowCamera loads the chosen camera into the sliders; a slider message leads to ApplyLevels,
 * which reads the sliders back, sends the values through SendLevels and saves them through
 * StoreLevels. Restoring defaults and copying to other cameras end in the same two calls. Local
 * devices keep contrast and saturation on a 0..127 scale, the others on 0..255, and a network
 * stream takes levels 1..10, so values are converted on the way. Slider positions run opposite to
 * values: value = maximum - position.
 */
#include "liveview/editors/video_param.h"

#include "engine/app_object.h"
#include "liveview/widgets/escfull.h"
#include "liveview/widgets/msgboxex.h"
#include "liveview/panes/live_env.h"
#include "ui/tipedit.h"

#include <cstring>
#include <memory>
#include <new>

namespace {
// Entry n - 1 is the lowest value of level n, so level 1 starts at 0, level 6 at 128 and level 10
// at 255. Both conversions below need the table in ascending order.
const int kLevelValues[10] = {0, 25, 50, 75, 100, 128, 160, 192, 224, 255};

// The value texts in the order brightness, hue, contrast, saturation.
const UINT kValueTexts[4] = {IDC_VP_BRIGHTNESS_TEXT, IDC_VP_HUE_TEXT, IDC_VP_CONTRAST_TEXT,
                             IDC_VP_SATURATION_TEXT};
} // namespace

// Rounds down to the highest level whose table value is not above the given one: 127 gives level
// 5, 128 gives 6 and 254 still gives 9.
DWORD VideoLevelOfValue(int value) {
    if (value >= 255)
        return 10;
    // The counter is unsigned, so the loop has to end at 1; a test for >= 0 would never fail.
    for (DWORD level = 9; level >= 1; --level)
        if (value >= kLevelValues[level - 1])
            return level;
    // Reached by negative values alone, since the first table entry is 0.
    return 1;
}

// A level outside 1..10 gives the middle value 128. FollowCamera relies on this for levels that
// were not filled in.
int VideoValueOfLevel(DWORD level) {
    return level >= 1 && level <= 10 ? kLevelValues[level - 1] : 128;
}

// Brightness and hue have the same scale on both kinds of device and pass through. Halving drops
// the lowest bit, so contrast 255 becomes 127 and comes back as 254. Doubling expects at most 127,
// because 128 * 2 would wrap to 0 in a BYTE.
CamViewParam ConvertLevels(const CamViewParam& from, BOOL toLocal) {
    CamViewParam to = from;
    if (from.local && !toLocal) {
        to.contrast = static_cast<BYTE>(from.contrast * 2);
        to.saturation = static_cast<BYTE>(from.saturation * 2);
    } else if (!from.local && toLocal) {
        to.contrast = static_cast<BYTE>(from.contrast / 2);
        to.saturation = static_cast<BYTE>(from.saturation / 2);
    }
    // Set even when nothing was scaled, because SendLevels chooses its route by this flag.
    to.local = toLocal ? 1 : 0;
    return to;
}

BEGIN_MESSAGE_MAP(CDlgVideoParam, CDialog)
ON_MESSAGE(WM_PARAMDLG_FOLLOW, OnFollow)
ON_MESSAGE(WM_SLIDER_MOVED, OnSliderMoved)
ON_MESSAGE(WM_SLIDER_MOVING, OnSliderMoving)
ON_WM_VSCROLL()
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_TRANSPARENT_BACKGROUND, OnTransparentBackground)
ON_BN_CLICKED(IDC_VP_DEFAULTS, OnDefaults)
ON_BN_CLICKED(IDC_VP_COPY, OnCopy)
END_MESSAGE_MAP()

CDlgVideoParam::CDlgVideoParam(CWnd* parent) : CDialog(IDD_VIDEOPARAM, parent) {
    // One brush serves both OnCtlColor and OnTransparentBackground, so controls and dialog share
    // the same grey.
    m_brBack.CreateSolidBrush(RGB(0xB9, 0xB9, 0xBA));
}

CDlgVideoParam::~CDlgVideoParam() {
    // Deleting null does nothing, so this also holds after a failed allocation in OnInitDialog.
    delete m_pCamviewParam;
}

void CDlgVideoParam::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_VP_BRIGHTNESS, m_sldBrightness);
    DDX_Control(dx, IDC_VP_HUE, m_sldHue);
    DDX_Control(dx, IDC_VP_CONTRAST, m_sldContrast);
    DDX_Control(dx, IDC_VP_SATURATION, m_sldSaturation);
    // The icon indexes follow the order brightness, hue, contrast, saturation; the bitmap and tip
    // arrays in OnInitDialog depend on it.
    DDX_Control(dx, IDC_VP_BRIGHTNESS_ICON, m_btnIcons[0]);
    DDX_Control(dx, IDC_VP_HUE_ICON, m_btnIcons[1]);
    DDX_Control(dx, IDC_VP_CONTRAST_ICON, m_btnIcons[2]);
    DDX_Control(dx, IDC_VP_SATURATION_ICON, m_btnIcons[3]);
    DDX_Control(dx, IDC_VP_DEFAULTS, m_btnDefaults);
    DDX_Control(dx, IDC_VP_COPY, m_btnCopy);
}

BOOL CDlgVideoParam::OnInitDialog() {
    CDialog::OnInitDialog();
    // The nothrow form returns null instead of throwing. The methods that work on the record test
    // for null before they use it.
    m_pCamviewParam = new (std::nothrow) CamViewParam;
    if (!m_pCamviewParam) {
        OutputDebugString("QV-TRACE  CDlgVideoParam::OnInitDialog() new m_pCamviewParam Failed !");
        return FALSE;
    }
    static const int icons[4] = {334, 336, 335, 333};
    static const int tips[4] = {4773, 4774, 4775, 4776};
    for (int i = 0; i < 4; ++i) {
        m_btnIcons[i].SetBitmapIds(icons[i], RGB(255, 0, 255), icons[i], RGB(255, 0, 255));
        m_btnIcons[i].SetTransparentBk();
        m_btnIcons[i].SetDrawBorder(FALSE);
        m_btnIcons[i].SetTipTextId(tips[i]);
    }
    for (CButtonST* b : {&m_btnDefaults, &m_btnCopy}) {
        b->SetBitmapIds(495, RGB(255, 0, 255), 494, RGB(255, 0, 255));
        b->SetTransparentBk();
        b->SetDrawBorder(FALSE);
        b->SetImageAlign(1);
        b->SetStateColor(CButtonST::BTNST_COLOR_FG_FOCUS, RGB(0, 0, 255));
        b->FitToImage();
    }
    for (CStaticSlider* s : {&m_sldBrightness, &m_sldHue, &m_sldContrast, &m_sldSaturation}) {
        s->SetVertical(TRUE);
        s->SetChannelBitmaps(911, 0, TRUE, RGB(255, 0, 255));
        s->SetThumbBitmaps(912, 0, TRUE, RGB(192, 192, 192));
        s->SetShowFocus(FALSE);
    }
    // Starts with no camera, which gives the sliders their range and middle position and disables
    // the controls. It needs the record allocated above, otherwise it returns at once.
    FollowCamera(-1, 0);
    return TRUE;
}

void CDlgVideoParam::EnableControls(BOOL enable) {
    for (CStaticSlider* s : {&m_sldBrightness, &m_sldHue, &m_sldContrast, &m_sldSaturation})
        s->EnableSlider(enable);
    m_btnDefaults.EnableWindow(enable);
    m_btnCopy.EnableWindow(enable);
}

// The parameters come in the order brightness, contrast, saturation, hue, while the texts have hue
// second. With card set, contrast and saturation are doubled so that both kinds of device read on
// one scale: a stored 64 shows as 128.
void CDlgVideoParam::ShowLevels(int brightness, int contrast, int saturation, int hue, BOOL card) {
    const int values[4] = {brightness, hue, card ? contrast * 2 : contrast,
                           card ? saturation * 2 : saturation};
    for (int i = 0; i < 4; ++i)
        SetDlgItemInt(kValueTexts[i], static_cast<UINT>(values[i]), FALSE);
}

// The record is reset first, so an index outside the device table leaves defaults rather than the
// previous camera's values.
void CDlgVideoParam::FillFromCamera(CamViewParam* record, LONG device) const {
    *record = CamViewParam();
    if (device < 0 || device >= MAX_DEV_SLOTS)
        return;
    const NvrDevRecord slot = ConfigOwner().Device(device);
    // A reference into the local copy of the slot, valid only while that copy lives.
    const CameraViewCfg& view = slot.Camera.Param.CameraView;
    record->local = slot.IsLocal ? 1 : 0;
    record->streamMedia = slot.Camera.ConnectWithStreamMedia;
    record->brightness = view.Brightness;
    record->contrast = view.Contrast;
    record->saturation = view.Saturation;
    record->hue = view.Hue;
}

LRESULT CDlgVideoParam::OnFollow(WPARAM device, LPARAM channel) {
    FollowCamera(static_cast<LONG>(device), static_cast<LONG>(channel));
    return 0;
}

// Callers may pass any index. One outside the table is turned into -1, the value the other methods
// test before they send or save.
void CDlgVideoParam::FollowCamera(LONG device, LONG channel) {
    if (!m_pCamviewParam)
        return;
    m_nDevice = device;
    m_nChannel = channel;
    CStaticSlider* sliders[4] = {&m_sldBrightness, &m_sldHue, &m_sldContrast, &m_sldSaturation};
    if (device < 0 || device >= MAX_DEV_SLOTS) {
        m_nDevice = -1;
        *m_pCamviewParam = CamViewParam();
        for (CStaticSlider* s : sliders) {
            s->SetRange(0, 255);
            // Position 127 on a 0..255 slider stands for 255 - 127 = 128, the number written to
            // the texts below.
            s->SetPos(127);
        }
        ShowLevels(128, 128, 128, 128, FALSE);
        EnableControls(FALSE);
        return;
    }
    const NvrDevRecord slot = ConfigOwner().Device(device);
    // Bit 0 of the view state is sampled here and not refreshed until the next follow. While it is
    // clear, ApplyLevels and CopytoPara do nothing and the defaults change only the display.
    m_bShown = (slot.Camera.ViewState & 1) ? TRUE : FALSE;
    EnableControls(TRUE);
    FillFromCamera(m_pCamviewParam, device);
    CamViewParam& p = *m_pCamviewParam;
    if (p.local) {
        m_sldBrightness.SetRange(0, 255);
        m_sldHue.SetRange(0, 255);
        m_sldContrast.SetRange(0, 127);
        m_sldSaturation.SetRange(0, 127);
        m_sldBrightness.SetPos(255 - p.brightness);
        m_sldHue.SetPos(255 - p.hue);
        // On the short scale the maximum is 127: a stored contrast of 100 puts the slider at 27
        // and shows 200.
        m_sldContrast.SetPos(127 - p.contrast);
        m_sldSaturation.SetPos(127 - p.saturation);
        ShowLevels(p.brightness, p.contrast, p.saturation, p.hue, TRUE);
        return;
    }
    if (!slot.Camera.Connected)
        return; // no stream: the controls keep what they show
    // Zero lies outside 1..10, so a level the call leaves untouched turns into 128.
    DWORD b = 0, c = 0, s = 0, h = 0;
    const LONG handle = EditorServices().RealPlayHandle(slot.Camera.MainConnRow);
    EditorServices().GetVideoEffect(handle, &b, &c, &s, &h);
    // The stream's own levels replace the stored values in the record, so the sliders show what
    // the stream uses. They move in table steps: level 8 shows as 192.
    p.brightness = static_cast<BYTE>(VideoValueOfLevel(b));
    p.contrast = static_cast<BYTE>(VideoValueOfLevel(c));
    p.saturation = static_cast<BYTE>(VideoValueOfLevel(s));
    p.hue = static_cast<BYTE>(VideoValueOfLevel(h));
    // A local camera followed earlier may have left contrast and saturation at 0..127, so the
    // ranges are set again before the positions.
    for (CStaticSlider* slider : sliders)
        slider->SetRange(0, 255);
    m_sldBrightness.SetPos(255 - p.brightness);
    m_sldHue.SetPos(255 - p.hue);
    m_sldContrast.SetPos(255 - p.contrast);
    m_sldSaturation.SetPos(255 - p.saturation);
    ShowLevels(p.brightness, p.contrast, p.saturation, p.hue, FALSE);
}

// Local devices take the raw values by device index; the others take levels through the play
// handle of their main connection. A camera without a live stream counts as success, so its values
// are still saved without a failure message.
BOOL CDlgVideoParam::SendLevels(LONG device, LONG channel, const CamViewParam& v) {
    IEditorServices& services = EditorServices();
    if (v.local)
        return services.SetCardVideoPara(device, v.brightness, v.contrast, v.saturation, CardHue(v.hue)) != 0;
    const LONG handle = services.RealPlayHandle(ConfigOwner().Device(device).Camera.MainConnRow);
    if (handle < 0)
        return TRUE; // no live stream to set
    // The levels are coarser than the saved values: 200 is sent as level 8, which reads back as
    // 192.
    return services.SetVideoEffect(handle, VideoLevelOfValue(v.brightness), VideoLevelOfValue(v.contrast),
                                   VideoLevelOfValue(v.saturation), VideoLevelOfValue(v.hue)) != 0;
}

// The save call takes hue before saturation, unlike SendLevels. The log entry is written whether
// or not the save worked, and only a result of 1 counts as saved.
BOOL CDlgVideoParam::StoreLevels(LONG device, const CamViewParam& v) {
    IEditorServices& services = EditorServices();
    const int saved = services.SaveCameraColor(device, 0, v.brightness, v.contrast, v.hue, v.saturation);
    services.AddLog(LOG_MINOR_IMAGE_PARAM, device, m_nChannel);
    return saved == 1;
}

// With onlyChanged set, sliders that still match the stored values cause no push and no save.
void CDlgVideoParam::ApplyLevels(BOOL onlyChanged) {
    if (!m_bShown || !m_pCamviewParam || m_nDevice < 0)
        return;
    // Read again from the configuration so that the comparison below is against the stored values,
    // not the rounded ones FollowCamera took from the stream.
    FillFromCamera(m_pCamviewParam, m_nDevice);
    CamViewParam& p = *m_pCamviewParam;
    const BOOL card = p.local != 0;
    CamViewParam values = p;
    values.brightness = static_cast<BYTE>(255 - m_sldBrightness.GetPos());
    values.hue = static_cast<BYTE>(255 - m_sldHue.GetPos());
    values.contrast = static_cast<BYTE>((card ? 127 : 255) - m_sldContrast.GetPos());
    values.saturation = static_cast<BYTE>((card ? 127 : 255) - m_sldSaturation.GetPos());
    ShowLevels(values.brightness, values.contrast, values.saturation, values.hue, card);
    if (onlyChanged && values.brightness == p.brightness && values.contrast == p.contrast &&
        values.saturation == p.saturation && values.hue == p.hue)
        return;
    // Saving does not depend on the push, and messages wait until both are done, so a refused push
    // still leaves the values stored.
    const BOOL sent = SendLevels(m_nDevice, m_nChannel, values);
    p = values;
    const BOOL saved = StoreLevels(m_nDevice, values);
    if (!sent)
        EditorServices().Message(IDS_EDITOR_PUSH_FAILED, MB_SKINNED | MB_ICONINFORMATION);
    if (!saved)
        EditorServices().Message(IDS_EDITOR_SAVE_FAILED, MB_SKINNED | MB_ICONINFORMATION);
}

void CDlgVideoParam::OnRestoreDefaults() {
    if (!m_pCamviewParam)
        return;
    for (CStaticSlider* s : {&m_sldBrightness, &m_sldHue, &m_sldContrast, &m_sldSaturation})
        s->SetPos(127);
    // Without a shown camera only the display is reset; nothing is sent or saved.
    if (!m_bShown || m_nDevice < 0) {
        ShowLevels(128, 128, 128, 128, FALSE);
        return;
    }
    FillFromCamera(m_pCamviewParam, m_nDevice);
    CamViewParam& p = *m_pCamviewParam;
    p.brightness = p.hue = 128;
    if (p.local) {
        // On the 0..127 scale position 63 is value 64, which doubled is the same 128 that the
        // texts show.
        m_sldContrast.SetPos(63);
        m_sldSaturation.SetPos(63);
        p.contrast = p.saturation = 64;
    } else {
        p.contrast = p.saturation = 128;
    }
    ShowLevels(128, 128, 128, 128, FALSE);
    const BOOL sent = SendLevels(m_nDevice, m_nChannel, p);
    const BOOL saved = StoreLevels(m_nDevice, p);
    if (!sent)
        EditorServices().Message(IDS_EDITOR_PUSH_FAILED, MB_SKINNED | MB_ICONINFORMATION);
    if (!saved)
        EditorServices().Message(IDS_EDITOR_SAVE_FAILED, MB_SKINNED | MB_ICONINFORMATION);
}

// Copies the stored values, not the slider positions, to the cameras ticked in the copy dialog.
// Failures are gathered over the whole run and reported once for pushing and once for saving.
void CDlgVideoParam::CopytoPara() {
    if (!m_bShown || !m_pCamviewParam || m_nDevice < 0)
        return;
    FillFromCamera(m_pCamviewParam, m_nDevice);
    std::unique_ptr<CamViewParam[]> records(new (std::nothrow) CamViewParam[64]);
    if (!records) {
        OutputDebugString("QV-TRACE  CDlgVideoParam::CopytoPara() new ppCamViewParam Failed !");
        return;
    }
    if (!EditorServices().RunCopyDialog(this, m_CopySelected))
        return;
    const CamViewParam source = *m_pCamviewParam;
    BOOL sentAll = TRUE, savedAll = TRUE;
    for (int i = 0; i < 64; ++i) {
        if (!m_CopySelected[i])
            continue;
        const NvrDevRecord slot = ConfigOwner().Device(i);
        if (!slot.IsUsed)
            continue;
        // Each target gets the values on its own scale: a contrast of 200 from a network camera
        // becomes 100 on a local one.
        records[i] = ConvertLevels(source, slot.IsLocal ? TRUE : FALSE);
        records[i].streamMedia = slot.Camera.ConnectWithStreamMedia;
        // The &= operator still calls its right side after a failure, so one refusing camera does
        // not stop the rest. Both helpers return 0 or 1, which the bitwise form needs.
        sentAll &= SendLevels(i, m_nChannel, records[i]);
        savedAll &= StoreLevels(i, records[i]);
    }
    if (!sentAll)
        EditorServices().Message(IDS_EDITOR_PUSH_FAILED, MB_SKINNED | MB_ICONINFORMATION);
    if (!savedAll)
        EditorServices().Message(IDS_EDITOR_SAVE_FAILED, MB_SKINNED | MB_ICONINFORMATION);
}

// The message carries the control id and the new position. The position is written to the slider
// first because ApplyLevels takes its values from the sliders.
LRESULT CDlgVideoParam::OnSliderMoved(WPARAM id, LPARAM position) {
    for (CStaticSlider* s : {&m_sldBrightness, &m_sldHue, &m_sldContrast, &m_sldSaturation})
        if (s->GetDlgCtrlID() == static_cast<int>(id))
            s->SetPos(static_cast<int>(position));
    ApplyLevels(FALSE);
    return 0;
}

LRESULT CDlgVideoParam::OnSliderMoving(WPARAM, LPARAM) {
    return 0;
}

// Scroll messages can arrive without a change of value, so this path asks for changes only.
void CDlgVideoParam::OnVScroll(UINT code, UINT position, CScrollBar* bar) {
    ApplyLevels(TRUE);
}

HBRUSH CDlgVideoParam::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // The base class runs first so that edit fields keep the brush it chose. For the others the
    // returned brush still belongs to the dialog, and the caller must not delete it.
    HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctlColor);
    if (ctlColor == CTLCOLOR_EDIT)
        return brush;
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}

// Fills the child's client area with the dialog's brush on the device context passed in the
// message, so the child appears to have no background of its own.
LRESULT CDlgVideoParam::OnTransparentBackground(WPARAM dc, LPARAM child) {
    RECT r;
    ::GetClientRect(reinterpret_cast<HWND>(child), &r);
    ::FillRect(reinterpret_cast<HDC>(dc), &r, static_cast<HBRUSH>(m_brBack.GetSafeHandle()));
    return 1;
}

BOOL CDlgVideoParam::PreTranslateMessage(MSG* msg) {
    // Returning TRUE ends the handling here: the message is not dispatched to a window.
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
