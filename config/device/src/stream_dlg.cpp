/*
 * Shows and edits the recording settings of a channel's streams. A panel object fills the host
 * dialog's combo boxes from a CompressInfo, and because the controls hold one stream at a time, it
 * writes the selections back before another stream is shown or the dialog closes. Quality entries
 * carry their bit rate as item data, reloaded for the chosen resolution, and the entry after the
 * levels leads to a second dialog for free values. Card channels keep the bit rate as plain kbit/s
 * and network channels as flagged bits per second, so values are converted on the way in and out.
 */
#include "config/device/stream_dlg.h"

#include "config/system/dialog_kit.h"
#include "engine/app_object.h"
#include "engine/sys_core.h"

#include <cstdlib>

namespace {

constexpr COLORREF kBack = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kCtlBack = RGB(0xA8, 0xA8, 0xA8);

// The data goes to the index CB_ADDSTRING returned, so it belongs to the new entry even if the
// list sorts its texts.
void AddItem(CWnd* dlg, int id, const CString& text, DWORD data = 0) {
    const LRESULT item =
        dlg->SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text)));
    dlg->SendDlgItemMessage(id, CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(data));
}

void Clear(CWnd* dlg, int id) {
    dlg->SendDlgItemMessage(id, CB_RESETCONTENT, 0, 0);
}

// An item of -1 clears the selection, which is how ShowStream and ShowPresets show a value that
// has no entry.
void Select(CWnd* dlg, int id, int item) {
    dlg->SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
}

// "等级" + n, the last level with "(最好)".
CString LevelText(int n, int last) {
    // A word in Latin letters is set apart from its number.
    const CString word = SystemText(1283);
    // An empty word yields a blank here, so the lookup of its last character does not run with
    // index -1.
    const char end = word.IsEmpty() ? ' ' : word[word.GetLength() - 1];
    CString text;
    // A word ending in a Latin letter, such as "Level", gives "Level 3"; any other ending puts the
    // number directly behind it.
    text.Format(((end >= 'A' && end <= 'Z') || (end >= 'a' && end <= 'z')) ? "%s %d" : "%s%d",
                static_cast<LPCSTR>(word), n);
    if (n == last)
        text += SystemText(1284);
    return text;
}

CString EstimateOf(DWORD kbps, bool exact) {
    return CString(EstimateText(kbps, exact).c_str());
}

} // namespace

// ---- custom picture quality ----

BEGIN_MESSAGE_MAP(CDlgCfgCamStreamCustom, CDlgUI)
ON_EN_CHANGE(CDlgCfgCamStreamCustom::IDC_MAX_BITRATE, OnChangeMaxBitrate)
ON_CBN_SELCHANGE(CDlgCfgCamStreamCustom::IDC_BITRATE_TYPE, OnSelchangeBitrateType)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CDlgCfgCamStreamCustom::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_brush.CreateSolidBrush(kBack);
    // Four digits are enough for the upper limit of 8192. Typed values up to 9999 still get
    // through, so OnOK checks the range itself.
    SendDlgItemMessage(IDC_MAX_BITRATE, EM_LIMITTEXT, 4, 0);
    SetUpTipEdit(m_editMaxBitrate, this, IDC_MAX_BITRATE, 1909);
    for (auto [button, id] : {std::pair{&m_btnOk, int(IDOK)}, {&m_btnCancel, int(IDCANCEL)}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    if (CWnd* keyboard = GetDlgItem(IDC_KEYBOARD))
        keyboard->ShowWindow(SW_HIDE);
    // Level n lands at index n - 1, but the stored quality counts the other way: quality 0 selects
    // item 5, the one marked as best, and quality 5 selects item 0. OnOK reverses this with the
    // same subtraction.
    for (int n = 1; n <= 6; ++n)
        AddItem(this, IDC_QUALITY, LevelText(n, 6));
    AddItem(this, IDC_BITRATE_TYPE, SystemText(1281));
    AddItem(this, IDC_BITRATE_TYPE, SystemText(1282));
    Select(this, IDC_BITRATE_TYPE, m_nBitrateType ? 1 : 0);
    Select(this, IDC_QUALITY, 5 - m_nPicQuality);
    CaptionBitrate();
    AddItem(this, IDC_FRAME_TYPE, SystemText(1785));
    AddItem(this, IDC_FRAME_TYPE, SystemText(1786));
    // Both nonzero and 2 mean the second entry here; OnOK writes 2 back for it, so another nonzero
    // value does not survive an accepted edit.
    Select(this, IDC_FRAME_TYPE, m_nFrameType != 0 ? 1 : 0);
    SetDlgItemText(IDC_ESTIMATE, EstimateOf(m_nMaxBitrate, true));
    SetDlgItemInt(IDC_MAX_BITRATE, m_nMaxBitrate, FALSE);
    SetDlgItemInt(IDC_IFRAME, static_cast<UINT>(m_nIFrameInterval), FALSE);
    // The event stream has no interval or frame type of its own, StreamOf returns null for both,
    // so the fields only display what the caller took from the main stream.
    if (m_bEventStream) {
        GetDlgItem(IDC_IFRAME)->EnableWindow(FALSE);
        GetDlgItem(IDC_FRAME_TYPE)->EnableWindow(FALSE);
    }
    return TRUE;
}

// Type 1 switches the quality list off and changes the caption. It reads the member, so the member
// must be set before the call, as OnInitDialog and OnSelchangeBitrateType do.
void CDlgCfgCamStreamCustom::CaptionBitrate() {
    GetDlgItem(IDC_QUALITY)->EnableWindow(m_nBitrateType != 1);
    SetDlgItemText(IDC_BITRATE_CAPTION, SystemText(m_nBitrateType == 1 ? 1381 : 1382));
}

void CDlgCfgCamStreamCustom::OnSelchangeBitrateType() {
    m_nBitrateType = static_cast<int>(SendDlgItemMessage(IDC_BITRATE_TYPE, CB_GETCURSEL, 0, 0));
    CaptionBitrate();
}

// Recomputes the estimate on each edit without checking the range. Empty text parses as 0, so the
// field can be cleared while typing.
void CDlgCfgCamStreamCustom::OnChangeMaxBitrate() {
    CString text;
    GetDlgItemText(IDC_MAX_BITRATE, text);
    SetDlgItemText(
        IDC_ESTIMATE,
        EstimateOf(static_cast<DWORD>(std::strtoul(static_cast<LPCSTR>(text), nullptr, 10)), true));
}

// Both number fields are checked before the first member is written. A refused value therefore
// leaves the members as the caller set them, and the dialog stays open with the focus on the field
// concerned.
void CDlgCfgCamStreamCustom::OnOK() {
    BOOL read = FALSE;
    const UINT bitrate = GetDlgItemInt(IDC_MAX_BITRATE, &read, FALSE);
    // 32 and 8192 themselves are accepted. The read flag catches an empty field, for which
    // GetDlgItemInt returns 0.
    if (!read || bitrate < 32 || bitrate > 8192) {
        InfoBox(1723);
        GetDlgItem(IDC_MAX_BITRATE)->SetFocus();
        return;
    }
    // The event stream keeps the interval and frame type its caller gave.
    int interval = m_nIFrameInterval;
    const bool bbp = SendDlgItemMessage(IDC_FRAME_TYPE, CB_GETCURSEL, 0, 0) == 1;
    if (!m_bEventStream) {
        const UINT typed = GetDlgItemInt(IDC_IFRAME, &read, FALSE);
        if (!read || typed < 1 || typed > 400) {
            InfoBox(1783);
            GetDlgItem(IDC_IFRAME)->SetFocus();
            return;
        }
        // BBP needs an interval of at least 3, while single P accepts 1 and 2 as well.
        if (bbp && typed < 3) {
            InfoBox(1784);
            GetDlgItem(IDC_IFRAME)->SetFocus();
            return;
        }
        interval = static_cast<int>(typed);
        m_nFrameType = bbp ? 2 : 0;
    }
    m_nMaxBitrate = bitrate;
    m_nIFrameInterval = interval;
    m_nBitrateType = static_cast<int>(SendDlgItemMessage(IDC_BITRATE_TYPE, CB_GETCURSEL, 0, 0));
    m_nPicQuality = 5 - static_cast<int>(SendDlgItemMessage(IDC_QUALITY, CB_GETCURSEL, 0, 0));
    EndDialog(IDOK);
}

// Edit fields keep the base colours; the rest is drawn with transparent text on the member brush.
// Windows uses the returned handle after this call, so the brush has to live as long as the
// dialog.
HBRUSH CDlgCfgCamStreamCustom::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_EDIT)
        return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

BOOL CDlgCfgCamStreamCustom::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

// ---- the stream controls ----

INT_PTR(*CStreamPanel::s_pfnRunCustom)
(CDlgCfgCamStreamCustom&) = [](CDlgCfgCamStreamCustom& d) { return d.DoModal(); };

// A replaceable hook for reading the device. The default addresses the channel as the record's
// StartCamera plus its camera index, since a device need not count its channels from 0.
BOOL(*CStreamPanel::s_pfnReadDevice)
(LONG, CompressInfo&) = [](LONG slot, CompressInfo& c) -> BOOL {
    const NvrDevRecord s = ConfigOwner().Device(slot);
    return ReadDeviceCompress(s.LoginHandle, s.StartCamera + s.Camera.CameraIndex,
                              s.Camera.Param.CameraView.VideoFormat, c);
};

// Collects what decides which sizes and rates are offered. A slot outside the table yields a
// default ChannelKind and asks neither the device nor the card.
ChannelKind ChannelKindOf(LONG slot, bool allMegapixel) {
    ChannelKind kind;
    if (slot < 0 || slot >= MAX_DEV_SLOTS)
        return kind;
    const NvrDevRecord s = ConfigOwner().Device(slot);
    kind.card = s.IsLocal != 0;
    // The sizes are named by the standard the device really sends when it can be asked.
    kind.videoFormat = kind.card ? s.Camera.Param.CameraView.VideoFormat
                                 : DeviceVideoFormat(s.LoginHandle, s.StartCamera + s.Camera.CameraIndex,
                                                     s.Camera.Param.CameraView.VideoFormat);
    kind.megapixel = s.IsLargeBufferModel != 0;
    kind.allMegapixel = allMegapixel;
    // Starting type at -1 means it matches none of the three card types if the call leaves it
    // unwritten, and DCIF stays on offer.
    if (kind.card) {
        LONG type = -1;
        SysGetCardChanType(slot, &type);
        kind.noDcif = type == 23 || type == 24 || type == 25;
    }
    return kind;
}

// Must run before the other panel methods, which reach the controls through m_pDlg. The panel only
// borrows that pointer, so the dialog has to outlive its use.
void CStreamPanel::Attach(CWnd* dialog, const ChannelKind& kind, LONG slot, bool exactEstimate) {
    m_pDlg = dialog;
    m_kind = kind;
    m_nSlot = slot;
    m_bExact = exactEstimate;
}

// OnStreamChanged takes the list index as the stream number, so these three texts must stay in the
// order of the kStream constants.
void CStreamPanel::FillStreamList() {
    Clear(m_pDlg, IDC_STREAM);
    for (UINT text : {1054u, 1053u, 1278u})
        AddItem(m_pDlg, IDC_STREAM, SystemText(text));
}

// Returns -1 when nothing is selected; the callers treat that as "leave the stored value" or as a
// reason to refuse.
int CStreamPanel::Sel(int id) const {
    return static_cast<int>(m_pDlg->SendDlgItemMessage(id, CB_GETCURSEL, 0, 0));
}

DWORD CStreamPanel::Data(int id, int item) const {
    return static_cast<DWORD>(m_pDlg->SendDlgItemMessage(id, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
}

// Rebuilds the lists for one stream and leaves them without a selection, which ShowStream makes
// afterwards. The custom button starts disabled and is enabled again only for a custom stream.
void CStreamPanel::Fill(int stream) {
    for (int id : {IDC_AUDIO, IDC_QUALITY, IDC_RESOLUTION, IDC_FRAME_RATE})
        Clear(m_pDlg, id);
    m_pDlg->GetDlgItem(IDC_AUDIO)->EnableWindow(stream != kStreamEvent);
    m_pDlg->GetDlgItem(IDC_CUSTOM)->EnableWindow(FALSE);
    m_pDlg->GetDlgItem(IDC_EVENT_ENABLE)->ShowWindow(stream == kStreamEvent ? SW_SHOW : SW_HIDE);
    AddItem(m_pDlg, IDC_AUDIO, SystemText(1231));
    AddItem(m_pDlg, IDC_AUDIO, SystemText(1232));
    // The eight levels take items 0 to 7 and the custom entry follows as item 8, the number that
    // ShowStream, SaveStream and the change handlers test for.
    for (int n = 1; n <= 8; ++n)
        AddItem(m_pDlg, IDC_QUALITY, LevelText(n, 8));
    AddItem(m_pDlg, IDC_QUALITY, SystemText(1055));
    for (const ResolutionItem& r : ResolutionItems(m_kind, stream))
        AddItem(m_pDlg, IDC_RESOLUTION, CString(r.text.c_str()), r.code);
    for (const std::string& f : FrameRateItems(m_kind, std::string(SystemText(1285))))
        AddItem(m_pDlg, IDC_FRAME_RATE, CString(f.c_str()));
}

// Loads the bit rates in kbit/s behind the eight levels. The same level means another rate at
// another size, so this must run again whenever the resolution changes and before the item data is
// read.
void CStreamPanel::SetPresets(int resolution) {
    const WORD* row = kBitratePreset[PresetRow(m_kind.card, resolution)];
    for (int i = 0; i < 8; ++i)
        m_pDlg->SendDlgItemMessage(IDC_QUALITY, CB_SETITEMDATA, static_cast<WPARAM>(i), row[i]);
}

void CStreamPanel::ShowEstimate(DWORD kbps, bool exact) {
    m_pDlg->SetDlgItemText(IDC_ESTIMATE, EstimateOf(kbps, exact));
}

// Selects the level whose preset equals the stored rate. A network value of 0x80080000 loses its
// flag, leaving 524288 bits, and the shift by 10 gives 512 kbit/s to look up; a rate that is no
// preset clears the selection.
void CStreamPanel::ShowPresets(DWORD bitrate, int resolution) {
    SetPresets(resolution);
    // A network bit rate still in the device's code form matches no level and keeps the estimate.
    const bool known = m_kind.card || (bitrate & 0x80000000u);
    const DWORD kbps = m_kind.card ? bitrate : (bitrate & 0x7FFFFFFFu) >> 10;
    Select(m_pDlg, IDC_QUALITY, known ? PresetIndex(m_kind.card, resolution, kbps) : -1);
    if (known)
        ShowEstimate(kbps, m_bExact);
}

// Puts one stream on the controls. It refills the lists first, then may replace c with what the
// device reports, and selects entries last so that they reflect the values just read.
void CStreamPanel::ShowStream(CompressInfo& c, int stream) {
    m_nCurStream = stream;
    Fill(stream);
    // A network camera's device is read once per run, when its main stream is first shown.
    if (stream == kStreamMain && !m_kind.card && !*m_pDevReadDone && m_nSlot >= 0 &&
        s_pfnReadDevice(m_nSlot, c))
        *m_pDevReadDone = TRUE;
    StreamRef s = StreamOf(c, stream);
    // The event stream records with the main stream's audio setting, so that is what its disabled
    // list shows. Bit 7 of its own StreamType is the enable flag, shown in the check box.
    const BYTE audio = stream == kStreamEvent ? c.Main.StreamType : *s.streamType;
    Select(m_pDlg, IDC_AUDIO, audio ? 1 : 0);
    if (stream == kStreamEvent)
        m_pDlg->CheckDlgButton(IDC_EVENT_ENABLE, (c.Evt.StreamType & 0x80) ? BST_CHECKED : BST_UNCHECKED);
    const int count = static_cast<int>(m_pDlg->SendDlgItemMessage(IDC_RESOLUTION, CB_GETCOUNT, 0, 0));
    int item = -1;
    for (int i = 0; i < count; ++i)
        if (Data(IDC_RESOLUTION, i) == *s.resolution)
            item = i;
    // A network code missing from the list is displayed as the second entry, or the first if there
    // is just one. The item is remembered so that SaveStream can tell this display from a real
    // choice; a card channel shows no selection instead.
    m_nFallbackItem = -1;
    if (item < 0 && !m_kind.card) {
        item = count > 1 ? 1 : 0; // CIF
        m_nFallbackItem = item;
    }
    if (item >= 0)
        Select(m_pDlg, IDC_RESOLUTION, item);
    // Card rates count from 1, so 25 frames select item 24, which also serves for a value outside
    // the list. Network rates are codes used directly as the index; a code above 16 selects
    // nothing, and SaveStream then returns FALSE until a rate is picked.
    if (m_kind.card) {
        const int rates = static_cast<int>(m_pDlg->SendDlgItemMessage(IDC_FRAME_RATE, CB_GETCOUNT, 0, 0));
        const int rate = static_cast<int>(*s.frameRate) - 1;
        Select(m_pDlg, IDC_FRAME_RATE, rate >= 0 && rate < rates ? rate : 24);
    } else {
        Select(m_pDlg, IDC_FRAME_RATE, *s.frameRate <= 16 ? static_cast<int>(*s.frameRate) : -1);
    }
    // A custom stream still gets its presets loaded, so that a later switch to a level finds a bit
    // rate behind it.
    if (*s.custom) {
        Select(m_pDlg, IDC_QUALITY, 8);
        m_pDlg->GetDlgItem(IDC_CUSTOM)->EnableWindow(TRUE);
        SetPresets(*s.resolution);
        if (m_kind.card)
            ShowEstimate(*s.bitrate, false);
        else if (*s.bitrate & 0x80000000u)
            ShowEstimate((*s.bitrate & 0x7FFFFFFFu) >> 10, false);
    } else {
        ShowPresets(*s.bitrate, *s.resolution);
    }
}

// Writes the controls back to the stream they show, not to the one newly picked in the stream
// list. A missing rate or audio selection returns FALSE before anything in c changes.
BOOL CStreamPanel::SaveStream(CompressInfo& c) {
    const int stream = m_nCurStream;
    const int resolution = Sel(IDC_RESOLUTION), rate = Sel(IDC_FRAME_RATE), quality = Sel(IDC_QUALITY);
    const int audio = Sel(IDC_AUDIO);
    if (rate < 0 || audio < 0)
        return FALSE;
    StreamRef s = StreamOf(c, stream);
    // Takes the main stream's low seven bits and adds the enable flag: main audio 1 with the box
    // checked gives 0x81.
    if (stream == kStreamEvent)
        c.Evt.StreamType =
            static_cast<BYTE>((c.Main.StreamType & 0x7F) |
                              (m_pDlg->IsDlgButtonChecked(IDC_EVENT_ENABLE) == BST_CHECKED ? 0x80 : 0));
    else
        *s.streamType = static_cast<BYTE>(audio);
    // A resolution the list could not show stays as it was until the operator picks one.
    if (resolution >= 0 && resolution != m_nFallbackItem)
        *s.resolution = static_cast<BYTE>(Data(IDC_RESOLUTION, resolution));
    *s.frameRate = static_cast<DWORD>(m_kind.card ? rate + 1 : rate);
    // The custom values were already written to c by OnCustom, so only the flag is set here.
    if (quality == 8) {
        *s.custom = 1;
        return TRUE;
    }
    if (quality < 0) // no level matched the stored bit rate: it stays
        return TRUE;
    *s.custom = 0;
    *s.bitrateType = 1;
    *s.picQuality = 1;
    // Level 4 at 512 kbit/s is stored as 512 for a card and as 0x80080000 for a network channel.
    const DWORD kbps = Data(IDC_QUALITY, quality);
    *s.bitrate = m_kind.card ? kbps : NetBitrateOf(kbps);
    if (s.intervalI) {
        *s.frameType = m_kind.card ? 0 : 2;
        *s.intervalI =
            static_cast<WORD>(m_kind.card ? *s.frameRate : FrameRateToFps(m_kind.videoFormat, *s.frameRate));
    }
    return TRUE;
}

// If the current stream cannot be saved, the list goes back to it and its controls stay.
// CB_SETCURSEL sends no change notification, so this does not call the handler again.
void CStreamPanel::OnStreamChanged(CompressInfo& c) {
    const int stream = Sel(IDC_STREAM);
    if (stream < 0 || stream == m_nCurStream)
        return;
    if (!SaveStream(c)) {
        Select(m_pDlg, IDC_STREAM, m_nCurStream);
        return;
    }
    ShowStream(c, stream);
}

// Marks the stream custom or preset at once, but leaves the preset's bit rate to SaveStream; until
// then it exists only as item data and in the estimate.
void CStreamPanel::OnQualityChanged(CompressInfo& c) {
    StreamRef s = StreamOf(c, m_nCurStream);
    const int quality = Sel(IDC_QUALITY);
    if (quality == 8) {
        m_pDlg->GetDlgItem(IDC_CUSTOM)->EnableWindow(TRUE);
        *s.custom = 1;
        ShowEstimate(m_kind.card ? *s.bitrate : (*s.bitrate & 0x7FFFFFFFu) >> 10, false);
        return;
    }
    if (quality < 0)
        return;
    m_pDlg->GetDlgItem(IDC_CUSTOM)->EnableWindow(FALSE);
    // The presets are reloaded for the selected size first, because the estimate below reads the
    // rate from the item data.
    const int resolution = Sel(IDC_RESOLUTION);
    if (resolution >= 0)
        SetPresets(static_cast<int>(Data(IDC_RESOLUTION, resolution)));
    *s.custom = 0;
    *s.bitrateType = 1;
    ShowEstimate(Data(IDC_QUALITY, quality), false);
}

// A deliberate pick ends the fallback display, so SaveStream will store it even if it is the same
// entry. The level stays and its rate follows: on a card, level 4 falls from 512 kbit/s at CIF to
// 128 at QCIF.
void CStreamPanel::OnResolutionChanged() {
    const int resolution = Sel(IDC_RESOLUTION);
    if (resolution < 0)
        return;
    m_nFallbackItem = -1;
    SetPresets(static_cast<int>(Data(IDC_RESOLUTION, resolution)));
    const int quality = Sel(IDC_QUALITY);
    if (quality >= 0 && quality < 8)
        ShowEstimate(Data(IDC_QUALITY, quality), false);
}

// Hands the stream to the custom dialog in card form and converts the answer back. Any result but
// IDOK returns before c is touched.
void CStreamPanel::OnCustom(CompressInfo& c) {
    const int stream = m_nCurStream;
    StreamRef s = StreamOf(c, stream);
    // The custom dialog speaks the capture card's form: frame type 0 single P, 2 BBP, kbit/s.
    StreamRef main = StreamOf(c, kStreamMain);
    const BYTE frameType = stream == kStreamEvent ? *main.frameType : *s.frameType;
    // Owned by the dialog that shows the streams, so that it comes back on top when this one ends.
    CDlgCfgCamStreamCustom dialog(m_pDlg);
    dialog.m_nPicQuality = *s.picQuality;
    dialog.m_nBitrateType = *s.bitrateType;
    dialog.m_nIFrameInterval = stream == kStreamEvent ? *main.intervalI : *s.intervalI;
    // Network frame types run the other way round: 0 becomes the dialog's 2 for BBP, and any other
    // value becomes 0 for single P. The write-back below swaps them again.
    dialog.m_nFrameType = m_kind.card ? frameType : (frameType == 0 ? 2 : 0);
    dialog.m_nMaxBitrate = m_kind.card ? *s.bitrate : (*s.bitrate & 0x7FFFFFFFu) >> 10;
    dialog.m_bEventStream = stream == kStreamEvent ? 1 : 0;
    if (s_pfnRunCustom(dialog) != IDOK)
        return;
    *s.picQuality = static_cast<BYTE>(dialog.m_nPicQuality);
    *s.bitrateType = static_cast<BYTE>(dialog.m_nBitrateType);
    *s.bitrate = m_kind.card ? dialog.m_nMaxBitrate : NetBitrateOf(dialog.m_nMaxBitrate);
    // The event stream showed the main stream's interval and frame type and has no place to store
    // them; its pointers are null.
    if (stream != kStreamEvent) {
        *s.intervalI = static_cast<WORD>(dialog.m_nIFrameInterval);
        *s.frameType =
            static_cast<BYTE>(m_kind.card ? dialog.m_nFrameType : (dialog.m_nFrameType == 0 ? 2 : 0));
    }
    ShowEstimate(dialog.m_nMaxBitrate, true);
}

// ---- channel record parameters ----

BEGIN_MESSAGE_MAP(CDlgConfigCamStream, CDlgUI)
ON_CBN_SELCHANGE(CStreamPanel::IDC_STREAM, OnSelchangeStream)
ON_CBN_SELCHANGE(CStreamPanel::IDC_QUALITY, OnSelchangeQuality)
ON_CBN_SELCHANGE(CStreamPanel::IDC_RESOLUTION, OnSelchangeResolution)
ON_BN_CLICKED(CStreamPanel::IDC_CUSTOM, OnBtnCustom)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CDlgConfigCamStream::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_brush.CreateSolidBrush(kBack);
    m_ctlBrush.CreateSolidBrush(kCtlBack);
    for (auto [button, id] : {std::pair{&m_btnOk, int(IDOK)},
                              {&m_btnCancel, int(IDCANCEL)},
                              {&m_btnCustom, int(CStreamPanel::IDC_CUSTOM)}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    // The order matters: Attach gives the panel its dialog, the stream list must be filled before
    // an entry can be selected, and ShowStream comes last. An initial stream outside 0 to 2 opens
    // the main one.
    m_panel.Attach(this, ChannelKindOf(m_nSlot, false), m_nSlot, false);
    m_panel.FillStreamList();
    const int stream = m_nInitStream >= 0 && m_nInitStream <= 2 ? m_nInitStream : 0;
    Select(this, CStreamPanel::IDC_STREAM, stream);
    m_panel.ShowStream(m_compress, stream);
    return TRUE;
}

void CDlgConfigCamStream::OnSelchangeStream() {
    m_panel.OnStreamChanged(m_compress);
}

void CDlgConfigCamStream::OnSelchangeQuality() {
    m_panel.OnQualityChanged(m_compress);
}

void CDlgConfigCamStream::OnSelchangeResolution() {
    m_panel.OnResolutionChanged();
}

void CDlgConfigCamStream::OnBtnCustom() {
    m_panel.OnCustom(m_compress);
}

// Only the shown stream still has to be saved, since OnStreamChanged stored the others on leaving
// them. If the save is refused the dialog stays open.
void CDlgConfigCamStream::OnOK() {
    if (!m_panel.SaveStream(m_compress))
        return;
    EndDialog(IDOK);
}

HBRUSH CDlgConfigCamStream::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_EDIT)
        return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkMode(TRANSPARENT);
    // Lists on the darker control brush, the dialog, its texts and buttons on the dialog's own.
    const bool own = ctlColor == CTLCOLOR_DLG || ctlColor == CTLCOLOR_STATIC || ctlColor == CTLCOLOR_BTN;
    return static_cast<HBRUSH>((own ? m_brush : m_ctlBrush).GetSafeHandle());
}

// Input that FilterDialogInput consumes must not reach the base class, so TRUE ends the message's
// processing here.
BOOL CDlgConfigCamStream::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
