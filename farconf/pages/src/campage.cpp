/*
 * Lists the cameras held in the application's cache and lets the user edit, copy and send their
 * settings. The page shows one row per used camera and opens the parameters dialog on the selected
 * one. That dialog copies the cached records into m_edits, moves one row at a time between m_edits
 * and its controls, and previews the picture beneath an editor for the name and date.
 * SaveCameraEdits must run before the row changes, before a copy and before a send, since the
 * controls alone hold the latest input. ApplyAll then compares each edit with the cache and sends
 * the blocks that differ.
 */
#include "farconf/pages/campage.h"

#include "farconf/kit/msgboxex.h"
#include "farconf/pages/areadlg.h"
#include "farconf/pages/ptzdlg.h"
#include "farconf/pages/syspage.h"

#include <algorithm>

namespace farconf {

namespace {

enum { kPageTemplate = 1141, kList = 1249, kModify = 1251 };
enum { kNameTemplate = 1144, kNameEdit = 1107, kPrompt = 1077 };
enum {
    kInfoTemplate = 1010,
    kCameraList = 1452,
    kRename = 1067,
    kAddress = 1454,
    kNumber = 1455,
    kPort = 1060,
    kDevPassword = 1127,
    kPtzOn = 1032,
    kPtzSetup = 1072,
    kPtzName = 1236,
    kPtzAddress = 1290,
    kShowName = 1297,
    kShowDate = 1288,
    kApply = 3,
    kCopyTo = 1225,
    kPreviewArea = 1257,
    kPrivacyOn = 1284,
    kDateFormat = 1209,
    kOsdAttrib = 1255,
    kPrivacySetup = 1073,
};
// Shared by two checks: the prompt's own search through m_taken and the server's CFG_NAME_TAKEN
// answer in SendResult.
constexpr UINT kNameTakenText = 1428;
enum { kCopyTemplate = 1033, kCopyList = 1330, kTickAll = 1377, kTickNone = 1332 };

// A camera's device address: the in_addr value, first octet in the least significant byte.
CString AddressText(DWORD ip) {
    CString text;
    // Takes the octets from the low byte upwards: 0x04030201 gives 1, 2, 3 and 4, joined by dots.
    text.Format("%u.%u.%u.%u", ip & 0xFF, (ip >> 8) & 0xFF, (ip >> 16) & 0xFF, ip >> 24);
    return text;
}

// Compares raw memory, so a difference in a field that no control shows counts as a change too.
bool SameBytes(const void* a, const void* b, std::size_t size) {
    return std::memcmp(a, b, size) == 0;
}

// The state pictures of the camera list: a camera, a camera (unused), a disabled camera.
const UINT kStateBitmaps[] = {1170, 1380, 1381};
const COLORREF kStateMask = RGB(0xCD, 0xCD, 0xCF);

} // namespace

// ---- the name prompt ----

CDlgForInputName::CDlgForInputName() : CGreyDialog(kNameTemplate) {}

void CDlgForInputName::DoDataExchange(CDataExchange* dx) {
    CGreyDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Text(dx, kNameEdit, m_strName);
    // When the text is read back, more than 31 characters make UpdateData fail, and OnOK then
    // returns with the prompt still open.
    DDV_MaxChars(dx, m_strName, 31);
}

BOOL CDlgForInputName::OnInitDialog() {
    CGreyDialog::OnInitDialog();
    // The kind selects one text from each block of four: 1188 on for the prompt, 1180 on for an
    // empty name, 1184 on for a refused character. Kind 3 uses 1191, 1183 and 1187. A value
    // outside 0 to 3 falls back to 0, which keeps the sums inside their blocks.
    const int kind = m_nKind >= 0 && m_nKind <= 3 ? m_nKind : 0;
    // Kept so that OnOK can let the unchanged name through even if m_taken contains it.
    m_strOffered = m_strName;
    SetDlgItemText(kPrompt, FcString(1188 + kind));
    if (kind > 0) {
        LimitEdit(this, kNameEdit, 31);
        CRect r;
        GetWindowRect(&r);
        // Puts the prompt's bottom edge 50 pixels above the anchor: with the anchor at y 600 and a
        // height of 120, the top is at 430.
        SetWindowPos(nullptr, m_anchor.x + 50, m_anchor.y - r.Height() - 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        KeepInWorkArea(*this); // the anchor comes from the pointer, which may be near the screen's edge
    } else {
        CenterWindow();
    }
    return TRUE;
}

// Trims the caller's string in place, so the name that is later stored has no outer blanks. It
// returns false both for an empty name and for a forbidden character; the flag tells the caller
// which message fits.
bool CDlgForInputName::AcceptName(CString& name, bool* empty) {
    name.Trim();
    *empty = name.IsEmpty();
    return !*empty && name.FindOneOf("\\*\":<>/?|%'") < 0;
}

void CDlgForInputName::OnOK() {
    if (!UpdateData(TRUE))
        return;
    const int kind = m_nKind >= 0 && m_nKind <= 3 ? m_nKind : 0;
    bool empty = false;
    if (!AcceptName(m_strName, &empty)) {
        FcMessageBox(empty ? 1180 + kind : 1184 + kind);
        return;
    }
    // Runs after AcceptName, so the trimmed name is the one compared. The comparison is exact:
    // names that differ in case count as different.
    if (m_strName != m_strOffered && std::find(m_taken.begin(), m_taken.end(), m_strName) != m_taken.end()) {
        FcMessageBox(kNameTakenText);
        return;
    }
    CGreyDialog::OnOK();
}

// ---- the copy-to dialog ----

BEGIN_MESSAGE_MAP(CDlgCopyTo, CSkinDialog)
ON_BN_CLICKED(kTickAll, OnAll)
ON_BN_CLICKED(kTickNone, OnNone)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDlgCopyTo::CDlgCopyTo(CFarconfApp& app) : CSkinDialog(kCopyTemplate, nullptr), m_app(app) {
    m_brush.CreateSolidBrush(RGB(192, 192, 192));
}

void CDlgCopyTo::DoDataExchange(CDataExchange* dx) {
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, kCopyList, m_list);
    DDX_Control(dx, kTickAll, m_btnAll);
    DDX_Control(dx, kTickNone, m_btnNone);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CDlgCopyTo::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    m_list.Setup(120);
    m_list.SetExtendedStyle(LVS_EX_FLATSB);
    m_list.SetBkColor(RGB(220, 220, 220));
    m_list.SetTextBkColor(RGB(220, 220, 220));
    // The item data is the camera's number, the loop index: the cached channel word is the server's
    // and may be anything.
    for (int i = 0; i < FARCONF_CAMERAS; ++i) {
        // Same filter as the parameters dialog uses for m_edits, so each camera offered here can
        // be found there by its number.
        const CfgCamBase& base = m_app.m_camCfg[i].Base;
        if (!base.IsUsed || base.StateBit7)
            continue;
        m_list.AddItem(FieldText(base.CameraName), static_cast<DWORD_PTR>(i), false);
    }
    return TRUE;
}

BOOL CDlgCopyTo::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
    if (nm && nm->idFrom == kCopyList && nm->code == NM_CLICK) {
        // A click toggles the tick of the selected rows; setting the result and returning TRUE
        // ends the handling here, so the base class does not see this notice.
        m_list.ToggleSelected();
        *result = 0;
        return TRUE;
    }
    return CSkinDialog::OnNotify(wParam, lParam, result);
}

void CDlgCopyTo::OnAll() {
    m_list.TickAll(true);
}

void CDlgCopyTo::OnNone() {
    m_list.TickAll(false);
}

// Collects camera numbers from the item data, not row numbers, because skipped cameras make the
// two differ. The source camera is listed like the others, and a tick on it is dropped here.
void CDlgCopyTo::OnOK() {
    m_result.clear();
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        const int camera = static_cast<int>(m_list.GetItemData(i));
        if (m_list.Ticked(i) && camera != m_nSource)
            m_result.push_back(camera);
    }
    CSkinDialog::OnOK();
}

BOOL CDlgCopyTo::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    // Leaves a strip of three pixels at the right edge unpainted. Returning TRUE tells Windows
    // that the background is done, so no default erase follows.
    r.right -= 3;
    dc->FillRect(r, &m_brush);
    return TRUE;
}

// First half of a copy; CopyCameraStreams must follow on the same target. OsdType and ShowWeek
// arrive here in the source's coding, and the second half turns them into the target's when one
// camera is local and the other is on the network. Name, device address, port, password and video
// format stay the target's own.
void CopyCameraSettings(CfgCamBase& t, CfgCamPTZ& targetPtz, const CfgCamBase& s,
                        const CfgCamPTZ& sourcePtz) {
    // Carried belongs to the target, so it is saved across the assignment of the whole structure
    // and put back.
    const BYTE carried = targetPtz.Carried;
    targetPtz = sourcePtz;
    targetPtz.Carried = carried;
    t.EnableHide = s.EnableHide;
    t.ShowChanName = s.ShowChanName;
    t.ShowOsd = s.ShowOsd;
    t.OsdType = s.OsdType;
    t.OsdAttrib = s.OsdAttrib;
    t.ShowWeek = s.ShowWeek;
    t.OsdTopLeftX = s.OsdTopLeftX;
    t.OsdTopLeftY = s.OsdTopLeftY;
    t.ShowNameTopLeftX = s.ShowNameTopLeftX;
    t.ShowNameTopLeftY = s.ShowNameTopLeftY;
}

// Second half of a copy: fits the text positions to the target's picture and carries the stream
// settings over, converting them when the two cameras are of different kinds. It relies on
// CopyCameraSettings having already put the source's positions and date type into t. The extent
// callback measures text in editor pixels, half the scale of the stored positions, hence the
// factor 2 throughout.
void CopyCameraStreams(CfgCamBase& t, CfgCamCompress& tc, const CfgCamBase& s, const CfgCamCompress& sc,
                       bool english, const std::function<CSize(const std::string&)>& extent) {
    // Positions that fit a PAL picture can lie below the 480 lines of an NTSC one, so this flag
    // turns on the vertical checks. The horizontal ones run for every copy, as the target's name
    // may be longer than the source's.
    const bool ntscFromPal = t.VideoFormat == 1 && s.VideoFormat == 2;
    const CSize name = extent(std::string(FieldText(t.CameraName)));
    // A name 100 pixels wide takes 200 units: at X 600 it would end at 800, so it moves left to
    // 504 and ends exactly at 704.
    if (t.ShowNameTopLeftX + 2 * name.cx > 704)
        t.ShowNameTopLeftX = static_cast<WORD>(704 - 2 * name.cx);
    if (ntscFromPal && t.ShowNameTopLeftY + 2 * name.cy > 480)
        t.ShowNameTopLeftY = static_cast<WORD>(408 - 2 * name.cy);
    // Both local or both on the network: the stream structure has the same form and is copied
    // whole. The != 0 on each side compares the flags as yes or no, so two different nonzero
    // values still match.
    if ((t.IsLocal != 0) == (s.IsLocal != 0)) {
        // Saved first, because the assignment below overwrites the values that the high size case
        // has to put back.
        const CfgCamCompress own = tc;
        tc = sc;
        // A target without the high sizes keeps its own main or event size and goes custom.
        if (!s.IsLocal && s.StateBit15 && !t.StateBit15) {
            // Resolution codes above 4 are the high sizes. With a source at 5, the target keeps
            // its own size and bit rate together, while the other main stream settings still come
            // from the source.
            if (sc.Main.Resolution > 4) {
                tc.Main.Resolution = own.Main.Resolution;
                tc.Main.VideoBitrate = own.Main.VideoBitrate;
                tc.recCustom = 1;
            }
            if (sc.ResolutionEvt > 4) {
                tc.ResolutionEvt = own.ResolutionEvt;
                tc.VideoBitrateEvt = own.VideoBitrateEvt;
                tc.evtCustom = 1;
            }
        }
    } else if (s.IsLocal) {
        // A local camera's date code holds the weekday in its number, a network camera's in
        // ShowWeek. Code 8 becomes type 2 with ShowWeek 1; code 2 stays 2 with ShowWeek 0.
        // ShowWeek has to be set before the 6 is taken off, since it is derived from the undivided
        // code.
        streamq::ToNetworkStream(tc, sc);
        t.ShowWeek = t.OsdType >= 6 ? 1 : 0;
        if (t.OsdType >= 6)
            t.OsdType = static_cast<BYTE>(t.OsdType - 6);
    } else {
        // The reverse conversion: type 2 with ShowWeek 1 becomes the local code 8. The last
        // argument is true when the target is not NTSC.
        streamq::ToLocalStream(tc, sc, t.VideoFormat != 1);
        if (t.ShowWeek)
            t.OsdType = static_cast<BYTE>(t.OsdType + 6);
    }
    // Computed after the conversion above, so it describes the date as the target will show it.
    // The weekday makes the text wider, and measuring with the bare type of a network camera would
    // let the date run past the right edge.
    const int code = t.OsdType + (!t.IsLocal && t.ShowWeek ? 6 : 0);
    const CSize date = extent(FormatOsdDateTime(code, english));
    if (t.OsdTopLeftX + 2 * date.cx > 704)
        t.OsdTopLeftX = static_cast<WORD>(704 - 2 * date.cx);
    if (ntscFromPal && t.OsdTopLeftY + 2 * date.cy > 480)
        t.OsdTopLeftY = static_cast<WORD>(408 - 2 * date.cy);
    // A mask is stored as left, top, width and height. One at top 400 with height 150 would end at
    // 550, so its height is cut to 80.
    if (ntscFromPal)
        for (WORD* mask : t.HideArea)
            if (mask[1] + mask[3] > 480)
                mask[3] = static_cast<WORD>(480 - mask[1]);
}

// ---- the camera parameters dialog ----

BEGIN_MESSAGE_MAP(CDlgCfgCamInfo, CSkinDialog)
ON_BN_CLICKED(kApply, OnApply)
ON_BN_CLICKED(kRename, OnRename)
ON_CBN_SELCHANGE(kCameraList, OnCameraChanged)
ON_BN_CLICKED(kPtzSetup, OnPtzSetup)
ON_BN_CLICKED(kPtzOn, OnPtzOn)
ON_BN_CLICKED(kCopyTo, OnCopyTo)
ON_CBN_SELCHANGE(kPanelKind, OnStreamKind)
ON_CBN_SELCHANGE(kPanelResolution, OnResolution)
ON_CBN_SELCHANGE(kPanelQuality, OnQuality)
ON_BN_CLICKED(kPanelCustom, OnCustom)
ON_BN_CLICKED(kPrivacyOn, OnPrivacyOn)
ON_BN_CLICKED(kPrivacySetup, OnPrivacySetup)
ON_BN_CLICKED(kShowName, OnShowName)
ON_CBN_SELCHANGE(kDateFormat, OnDateFormat)
ON_BN_CLICKED(kShowDate, OnShowDate)
ON_WM_SHOWWINDOW()
ON_WM_MOVE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgCfgCamInfo::CDlgCfgCamInfo(CFarconfApp& app, int camera, CWnd* parent)
    : CSkinDialog(kInfoTemplate, parent), m_panel(*this, false), m_app(app), m_nCamera(camera) {}

void CDlgCfgCamInfo::DoDataExchange(CDataExchange* dx) {
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, kApply, m_btnApply);
    DDX_Control(dx, kRename, m_btnRename);
    DDX_Control(dx, kPort, m_editPort);
}

BOOL CDlgCfgCamInfo::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // The edits are copies, so closing the dialog without applying leaves the cache as it was.
    // Unused cameras and those with StateBit7 set are left out.
    for (int i = 0; i < FARCONF_CAMERAS; ++i) {
        const CfgCameraRecord& c = m_app.m_camCfg[i];
        if (c.Base.IsUsed && !c.Base.StateBit7)
            m_edits.push_back({i, c.Base, c.PTZ, c.Compress});
    }
    const DlgCombo cameras{this, kCameraList};
    m_nRow = 0;
    // The combo's entries run parallel to m_edits: OnCameraChanged uses the selected entry
    // directly as an index. If m_nCamera is not among the rows, row 0 stays selected.
    for (std::size_t row = 0; row < m_edits.size(); ++row) {
        cameras.Add(FieldText(m_edits[row].base.CameraName), m_edits[row].camera);
        if (m_edits[row].camera == m_nCamera)
            m_nRow = static_cast<int>(row);
    }
    LimitEdit(this, kPort, 5);
    m_editPort.SetTipText(FcString(1312));
    LimitEdit(this, kDevPassword, 15);
    // The lists must be filled and the canvas created before LoadRow, which selects entries in the
    // lists and places the name and date on the canvas.
    m_panel.FillFixedLists();
    FillOsdLists();
    m_osd.SetEnglish(m_app.m_bEnglish != 0);
    m_osd.CreateCanvas(this);
    if (!m_edits.empty()) {
        cameras.Select(m_nRow);
        LoadRow(m_nRow);
    }
    // Until this is set, FollowMonitor ignores the move messages that arrive while the window is
    // being built.
    m_bInited = true;
    return TRUE;
}

// The preview area: its static is hidden and the editor takes its place, 352 x 288, or 352 x 240
// 24 pixels lower for an NTSC camera.
void CDlgCfgCamInfo::PlaceCanvas() {
    CWnd* area = GetDlgItem(kPreviewArea);
    if (!area || !m_osd.m_hWnd)
        return;
    CRect r;
    area->GetWindowRect(&r);
    ScreenToClient(&r);
    area->MoveWindow(r.left, r.top, CDlgSetPositionChild::kWidth, 288, FALSE);
    area->ShowWindow(SW_HIDE);
    // The height is the one ShowOsdItems last set, so LoadRow has to run before this method. The
    // hidden static keeps its top left corner and serves as the fixed reference each time; the 24
    // pixels are half of 288 - 240 and centre the lower picture.
    const int height = m_osd.CanvasHeight();
    m_osd.MoveWindow(r.left, r.top + (height == 288 ? 0 : 24), CDlgSetPositionChild::kWidth, height, TRUE);
    m_osd.ShowWindow(SW_SHOW);
}

void CDlgCfgCamInfo::ShowOsdItems(const CfgCamBase& base) {
    // Video format 1 is NTSC and gets the 240 line canvas; any other value gets 288.
    m_osd.SetCanvasHeight(base.VideoFormat == 1 ? 240 : 288);
    ShowNameItem(base, base.ShowChanName != 0);
    ShowDateItem(base, base.ShowOsd != 0);
}

void CDlgCfgCamInfo::ShowNameItem(const CfgCamBase& base, bool show) {
    // The old item goes first, so that calling this again replaces the name instead of adding a
    // second one. Stored positions are on a 704 wide picture and the canvas is 352 wide, so X 300
    // is drawn at 150.
    m_osd.RemoveCameraName();
    if (show)
        m_osd.AddCameraName(FieldText(base.CameraName), base.ShowNameTopLeftX / 2, base.ShowNameTopLeftY / 2);
}

// A network camera's codes 6..11 are its type with the day of the week on.
void CDlgCfgCamInfo::ShowDateItem(const CfgCamBase& base, bool show) {
    m_osd.RemoveCameraOSD();
    if (show)
        m_osd.AddCameraOSD(base.OsdType + (!base.IsLocal && base.ShowWeek ? 6 : 0), base.OsdTopLeftX / 2,
                           base.OsdTopLeftY / 2, base.IsLocal != 0);
}

// Starts the picture in the editor's window, with a pointer to the editor passed to its drawing
// callback; m_osd therefore has to outlive the preview. Any running preview is stopped first, so
// this dialog holds one at a time. If the start fails, m_bPreviewing stays false and the editor is
// not set live.
void CDlgCfgCamInfo::StartCameraPreview(int camera) {
    StopCameraPreview();
    if (!m_osd.m_hWnd || !m_app.StartPreview(camera, m_osd.m_hWnd, &CDlgSetPositionChild::DrawItems,
                                             reinterpret_cast<DWORD_PTR>(&m_osd)))
        return;
    m_bPreviewing = true;
    m_nPreviewCamera = camera;
    m_osd.SetLive(true);
    const LONG monitor = m_app.MonitorIndexOf(m_hWnd);
    // m_nMonitor is updated only when the call succeeds, so after a failure the next move of the
    // window tries again.
    if (monitor >= 0 && monitor != m_nMonitor && m_app.SetPreviewMonitor(camera, monitor))
        m_nMonitor = monitor;
}

void CDlgCfgCamInfo::StopCameraPreview() {
    if (!m_bPreviewing)
        return;
    // Stops the camera that was actually started, which need not be the one in the current row.
    // Clearing m_nMonitor makes the next start pass on its monitor again.
    m_app.StopPreview(m_nPreviewCamera);
    m_bPreviewing = false;
    m_nPreviewCamera = -1;
    m_nMonitor = -1;
    m_osd.SetLive(false);
}

void CDlgCfgCamInfo::FollowMonitor() {
    if (!m_bInited || !m_bPreviewing)
        return;
    const LONG monitor = m_app.MonitorIndexOf(m_hWnd);
    if (monitor >= 0 && monitor != m_nMonitor && m_app.SetPreviewMonitor(m_nPreviewCamera, monitor))
        m_nMonitor = monitor;
}

void CDlgCfgCamInfo::OnShowWindow(BOOL show, UINT status) {
    CSkinDialog::OnShowWindow(show, status);
    // The preview starts once the dialog is being shown, not in OnInitDialog. The m_bPreviewing
    // test keeps a repeated show message from restarting a running picture.
    if (!show || m_edits.empty() || m_bPreviewing)
        return;
    PlaceCanvas();
    StartCameraPreview(m_edits[m_nRow].camera);
}

void CDlgCfgCamInfo::OnMove(int x, int y) {
    CSkinDialog::OnMove(x, y);
    FollowMonitor();
}

// The picture stops before the editor it draws into goes.
void CDlgCfgCamInfo::OnDestroy() {
    StopCameraPreview();
    CSkinDialog::OnDestroy();
}

void CDlgCfgCamInfo::OnPrivacyOn() {
    EnableIds({kPrivacySetup}, IsDlgButtonChecked(kPrivacyOn) != 0);
}

// The privacy masks over the camera's picture in the area editor, which needs the stream itself:
// this dialog's preview stops meanwhile.
void CDlgCfgCamInfo::OnPrivacySetup() {
    if (m_edits.empty())
        return;
    Edit& e = m_edits[m_nRow];
    StopCameraPreview();
    CDlgSetArea dialog(m_app);
    dialog.m_nCamera = e.camera;
    dialog.m_nAreaMode = 1;
    for (int i = 0; i < 4; ++i) {
        const WORD* a = e.base.HideArea[i];
        // The record holds left, top, width and height while the editor works with corners: 100,
        // 50, 200, 80 becomes a rectangle from 100, 50 to 300, 130, and the loop after the dialog
        // turns it back.
        dialog.m_rcArea[i] = CRect(a[0], a[1], a[0] + a[2], a[1] + a[3]);
    }
    // The masks go into the edit and not to the server; ApplyAll sends them. On cancel the edit
    // stays as it was, and the preview restarts in either case.
    if (dialog.DoModal() == IDOK)
        for (int i = 0; i < 4; ++i) {
            const CRect& r = dialog.m_rcArea[i];
            WORD* a = e.base.HideArea[i];
            a[0] = static_cast<WORD>(r.left);
            a[1] = static_cast<WORD>(r.top);
            a[2] = static_cast<WORD>(r.Width());
            a[3] = static_cast<WORD>(r.Height());
        }
    StartCameraPreview(e.camera);
}

void CDlgCfgCamInfo::FillOsdLists() {
    const DlgCombo attrib{this, kOsdAttrib}, dates{this, kDateFormat};
    attrib.Add(FcString(1175), 2);
    attrib.Add(FcString(1176), 4);
    const bool english = m_app.m_bEnglish != 0;
    // Each list gives the formats without the weekday first, then the same ones in the same order
    // plus 6: 4, 0, 1 and then 10, 6, 7. List order is not code order, so the code travels as item
    // data and must be read from there.
    static const int kEnglishCodes[] = {4, 0, 1, 10, 6, 7};
    static const int kChineseCodes[] = {5, 2, 3, 4, 0, 1, 11, 8, 9, 10, 6, 7};
    const int* codes = english ? kEnglishCodes : kChineseCodes;
    const int count = english ? 6 : 12;
    for (int i = 0; i < count; ++i)
        dates.Add(FormatOsdDate(codes[i], english).c_str(), static_cast<DWORD_PTR>(codes[i]));
}

// Returns the code of the selected entry, not its position, or -1 if nothing is selected. Callers
// take -1 as leaving the present format alone.
int CDlgCfgCamInfo::SelectedDateCode() const {
    const DlgCombo dates{const_cast<CDlgCfgCamInfo*>(this), kDateFormat};
    const int entry = dates.Selection();
    return entry < 0 ? -1 : static_cast<int>(dates.Data(entry));
}

void CDlgCfgCamInfo::OnDateFormat() {
    const int code = SelectedDateCode();
    // Changes the editor's picture alone; the edit takes the new code in SaveCameraEdits.
    if (code >= 0)
        m_osd.SetOsdFormat(code);
}

void CDlgCfgCamInfo::OnShowName() {
    if (!m_edits.empty())
        ShowNameItem(m_edits[m_nRow].base, IsDlgButtonChecked(kShowName) != 0);
}

void CDlgCfgCamInfo::OnShowDate() {
    const bool show = IsDlgButtonChecked(kShowDate) != 0;
    EnableIds({kDateFormat}, show);
    if (m_edits.empty())
        return;
    ShowDateItem(m_edits[m_nRow].base, show);
    // ShowDateItem draws the date with the format stored in the edit. The list may already show
    // another one that has not been saved, so the selected code is applied on top.
    if (const int code = SelectedDateCode(); show && code >= 0)
        m_osd.SetOsdFormat(code);
}

BOOL CDlgCfgCamInfo::PreTranslateMessage(MSG* msg) {
    if (IsSwallowedKey(msg))
        return TRUE;
    return CSkinDialog::PreTranslateMessage(msg);
}

// Fills the controls from one edit and overwrites what they hold, so the previous row has to be
// saved first. It does not change m_nRow; the caller sets that.
void CDlgCfgCamInfo::LoadRow(int row) {
    const Edit& e = m_edits[row];
    const bool local = e.base.IsLocal != 0;
    SetDlgItemText(kAddress, local ? CString("-------------------") : AddressText(e.base.DevIP));
    CString number;
    number.Format("%d", e.base.CameraIndex + 1);
    SetDlgItemText(kNumber, number);
    CString port;
    port.Format("%u", e.base.ServPort);
    SetDlgItemText(kPort, port);
    SetDlgItemText(kDevPassword, FieldText(e.base.cPassword));
    // Port and password apply to network cameras. SaveCameraEdits skips both fields for a local
    // one, in step with their being disabled here.
    EnableIds({kPort, kDevPassword}, !local);
    CheckDlgButton(kShowName, e.base.ShowChanName ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kShowDate, e.base.ShowOsd ? BST_CHECKED : BST_UNCHECKED);
    DlgCombo{this, kOsdAttrib}.Select(e.base.OsdAttrib == 2 ? 0 : 1);
    // Rebuilds the single code that the list uses: a network camera with type 2 and ShowWeek 1
    // selects code 8, while a local camera's type already is the code.
    DlgCombo{this, kDateFormat}.SelectData(
        static_cast<DWORD_PTR>(e.base.OsdType + (!local && e.base.ShowWeek ? 6 : 0)));
    EnableIds({kDateFormat}, e.base.ShowOsd != 0);
    // Must come before ShowPtz, which reads this box to enable the setup button.
    CheckDlgButton(kPtzOn, e.ptz.IsUsed ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kPrivacyOn, e.base.EnableHide ? BST_CHECKED : BST_UNCHECKED);
    EnableIds({kPrivacySetup}, e.base.EnableHide != 0);
    ShowPtz(e.ptz);
    m_panel.Show(e.base, e.compress, streamq::STREAM_MAIN);
    ShowOsdItems(e.base);
}

void CDlgCfgCamInfo::OnStreamKind() {
    if (!m_edits.empty())
        m_panel.OnKind(m_edits[m_nRow].base, m_edits[m_nRow].compress);
}

void CDlgCfgCamInfo::OnResolution() {
    if (!m_edits.empty())
        m_panel.OnResolution(m_edits[m_nRow].base);
}

void CDlgCfgCamInfo::OnQuality() {
    if (!m_edits.empty())
        m_panel.OnQuality(m_edits[m_nRow].base, m_edits[m_nRow].compress);
}

void CDlgCfgCamInfo::OnCustom() {
    if (!m_edits.empty())
        m_panel.OnCustom(m_edits[m_nRow].base, m_edits[m_nRow].compress);
}

void CDlgCfgCamInfo::ShowPtz(const CfgCamPTZ& ptz) {
    if (const char* name = PtzProtocolName(ptz.Type))
        SetDlgItemText(kPtzName, name);
    CString address;
    address.Format("%u", ptz.Address);
    SetDlgItemText(kPtzAddress, address);
    // Follows the check box and not ptz.IsUsed, because after the setup dialog the box may hold a
    // choice that has not been saved yet.
    EnableIds({kPtzSetup}, IsDlgButtonChecked(kPtzOn) != 0);
}

void CDlgCfgCamInfo::OnCopyTo() {
    // Saving first brings the controls into the source edit; otherwise the copy would carry older
    // values. If the input is refused, nothing is copied.
    if (m_edits.empty() || !SaveCameraEdits(m_nRow))
        return;
    CDlgCopyTo dialog(m_app);
    dialog.m_nSource = m_edits[m_nRow].camera;
    if (dialog.DoModal() != IDOK)
        return;
    const Edit& source = m_edits[m_nRow];
    // The copies land in the other edits and reach the server with the next Apply or OK. The
    // source is never a target, so the controls on screen stay valid and need no reload.
    for (Edit& target : m_edits)
        if (&target != &source && std::find(dialog.m_result.begin(), dialog.m_result.end(), target.camera) !=
                                      dialog.m_result.end()) {
            CopyCameraSettings(target.base, target.ptz, source.base, source.ptz);
            CopyCameraStreams(target.base, target.compress, source.base, source.compress,
                              m_app.m_bEnglish != 0,
                              [&](const std::string& text) { return TextExtent(text); });
        }
}

// A text's extent in the OSD font ("宋体", 16 high), as the editor draws it.
CSize CDlgCfgCamInfo::TextExtent(const std::string& text) {
    CClientDC dc(&m_osd);
    SIZE size{};
    ::GetTextExtentPoint32(dc.GetSafeHdc(), text.c_str(), static_cast<int>(text.size()), &size);
    return CSize(size.cx, size.cy);
}

void CDlgCfgCamInfo::OnPtzOn() {
    EnableIds({kPtzSetup}, IsDlgButtonChecked(kPtzOn) != 0);
}

void CDlgCfgCamInfo::OnPtzSetup() {
    if (m_edits.empty())
        return;
    CDlgCfgCamPTZ dialog;
    dialog.m_ptzCfg = m_edits[m_nRow].ptz;
    if (dialog.DoModal() != IDOK)
        return;
    // Takes the whole structure from the dialog; IsUsed is set again from the check box when the
    // row is saved.
    m_edits[m_nRow].ptz = dialog.m_ptzCfg;
    ShowPtz(dialog.m_ptzCfg);
}

void CDlgCfgCamInfo::EnableIds(std::initializer_list<UINT> ids, bool enable) {
    for (UINT id : ids)
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(enable);
}

// Moves the controls into the row's edit. All checks come before the first write, so a refusal
// returns false with the edit untouched and the focus in the field at fault. Callers must then
// keep the row on screen.
bool CDlgCfgCamInfo::SaveCameraEdits(int row) {
    Edit& e = m_edits[row];
    CString port, password;
    if (!e.base.IsLocal) {
        GetDlgItemText(kPort, port);
        GetDlgItemText(kDevPassword, password);
        const auto refuse = [this](UINT message, UINT focus) {
            FcMessageBox(message, MBEX_SKINNED | MB_ICONINFORMATION);
            if (CWnd* field = GetDlgItem(focus))
                field->SetFocus();
            return false;
        };
        if (password.FindOneOf("'%") >= 0)
            return refuse(1374, kDevPassword);
        // Trim works on port itself, so the conversion further down reads the trimmed text as
        // well.
        const std::string digits(port.Trim());
        // strtoul would accept a sign or stop at a letter, so the text has to be digits
        // throughout. Anything else counts as 0 and fails the range test below, which accepts 2000
        // to 65534.
        const bool number = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
        const unsigned long value = number ? std::strtoul(digits.c_str(), nullptr, 10) : 0;
        if (value < 2000 || value > 65534)
            return refuse(1177, kPort);
    }
    // A stream list left without a choice (a stored bit rate that no level matches) keeps that
    // stream's stored values: the panel then changes nothing.
    static_cast<void>(m_panel.Read(e.base, e.compress));
    e.base.ShowChanName = IsDlgButtonChecked(kShowName) ? 1 : 0;
    e.base.ShowOsd = IsDlgButtonChecked(kShowDate) ? 1 : 0;
    e.ptz.IsUsed = IsDlgButtonChecked(kPtzOn) ? 1 : 0;
    e.base.EnableHide = IsDlgButtonChecked(kPrivacyOn) ? 1 : 0;
    const DlgCombo attrib{this, kOsdAttrib};
    if (attrib.Selection() >= 0)
        e.base.OsdAttrib = static_cast<BYTE>(attrib.Data(attrib.Selection()));
    // Splits the list's code the way the camera stores it: code 8 stays 8 for a local camera and
    // becomes type 2 with ShowWeek 1 for a network one. Without a selection the stored format
    // stays.
    if (const int code = SelectedDateCode(); code >= 0) {
        if (e.base.IsLocal) {
            e.base.OsdType = static_cast<BYTE>(code);
        } else {
            e.base.OsdType = static_cast<BYTE>(code >= 6 ? code - 6 : code);
            e.base.ShowWeek = code >= 6 ? 1 : 0;
        }
    }
    // Seeded with the stored positions, so a value that GetPositions does not write keeps its old
    // setting.
    CPoint date(e.base.OsdTopLeftX, e.base.OsdTopLeftY),
        name(e.base.ShowNameTopLeftX, e.base.ShowNameTopLeftY);
    m_osd.GetPositions(&date, &name);
    e.base.OsdTopLeftX = static_cast<decltype(e.base.OsdTopLeftX)>(date.x);
    e.base.OsdTopLeftY = static_cast<decltype(e.base.OsdTopLeftY)>(date.y);
    e.base.ShowNameTopLeftX = static_cast<decltype(e.base.ShowNameTopLeftX)>(name.x);
    e.base.ShowNameTopLeftY = static_cast<decltype(e.base.ShowNameTopLeftY)>(name.y);
    if (!e.base.IsLocal) {
        // Port and password belong to the device: every channel of it offered here takes them.
        const DWORD newPort = static_cast<DWORD>(std::strtoul(port, nullptr, 10));
        // Both comparisons are made before the loop, which also visits this edit and changes the
        // values compared.
        const bool portChanged = newPort != e.base.ServPort;
        const bool passwordChanged = FieldText(e.base.cPassword) != password;
        const DWORD device = e.base.DevIP;
        // This loop is also what stores the new port and password in the current edit. Only a
        // field that was changed is spread, so another channel with a differing stored port keeps
        // it when the user edits just the password.
        for (Edit& other : m_edits) {
            if (other.base.IsLocal || other.base.DevIP != device)
                continue;
            if (portChanged)
                other.base.ServPort = newPort;
            if (passwordChanged)
                SetFieldText(other.base.cPassword, password);
        }
    }
    return true;
}

// Turns a server answer into success or failure. Most failures show their message at once; refused
// cameras are collected instead, so that ApplyAll can name them all in one message.
bool CDlgCfgCamInfo::SendResult(int result, int camera, std::vector<int>& badCameras) {
    switch (result) {
    case CFG_OK:
        return true;
    case CFG_NO_RIGHT:
        FcMessageBox(1178);
        return false;
    case CFG_BAD_CAMERA:
        if (std::find(badCameras.begin(), badCameras.end(), camera) == badCameras.end())
            badCameras.push_back(camera);
        return false;
    case 6:
        FcMessageBox(1323);
        return false;
    case CFG_NAME_TAKEN:
        FcMessageBox(kNameTakenText);
        return false;
    default:
        if (m_app.SaveDeclined()) // the user kept what another client saved: nothing failed
            return false;
        // No answer or a code of its own: the server did not take it, so the cache keeps its values.
        FcMessageBox(1904);
        return false;
    }
}

// Sends the blocks of one camera that differ from the cache, in the order PTZ, base, compress, and
// stops at the first failure. The edits are copied into the cache at the end, once no send has
// failed.
bool CDlgCfgCamInfo::ApplyCamera(int row, std::vector<int>& badCameras, bool& audio) {
    Edit& e = m_edits[row];
    CfgCameraRecord& cached = m_app.m_camCfg[e.camera];
    // Has to be decided before the sends, while the cache still holds the old stream types to
    // compare with.
    if (!SameBytes(&e.compress, &cached.Compress, sizeof e.compress) &&
        (e.compress.Main.StreamType != cached.Compress.Main.StreamType ||
         e.compress.Sub.StreamType != cached.Compress.Sub.StreamType))
        audio = true;
    // A save the user declined to send over another client's: the camera's edits show the station's
    // values.
    const auto failed = [&] {
        // cached refers into m_camCfg, so after GetCameraCfg the edit takes the values the
        // application then holds. The controls are reloaded only if this row is the one on screen.
        if (m_app.SaveDeclined() && m_app.GetCameraCfg(e.camera)) {
            e.base = cached.Base;
            e.ptz = cached.PTZ;
            e.compress = cached.Compress;
            if (row == m_nRow)
                LoadRow(row);
        }
        return false;
    };
    if (!SameBytes(&e.ptz, &cached.PTZ, sizeof e.ptz) &&
        !SendResult(m_app.SetCamPTZCfg(e.camera, &e.ptz), e.camera, badCameras))
        return failed();
    if (!SameBytes(&e.base, &cached.Base, sizeof e.base) &&
        !SendResult(m_app.SetCamBaseCfg(e.camera, &e.base), e.camera, badCameras))
        return failed();
    if (!SameBytes(&e.compress, &cached.Compress, sizeof e.compress) &&
        !SendResult(m_app.SetCamCompressCfg(e.camera, &e.compress), e.camera, badCameras))
        return failed();
    cached.Compress = e.compress;
    cached.Base = e.base;
    cached.PTZ = e.ptz;
    return true;
}

bool CDlgCfgCamInfo::ApplyAll() {
    // With no cameras there is nothing to send; returning true lets OK close the dialog.
    if (m_edits.empty())
        return true;
    if (!SaveCameraEdits(m_nRow))
        return false;
    std::vector<int> badCameras;
    bool audio = false, all = true;
    // The call stands to the left of && on purpose: the other way round, the first failure would
    // keep the remaining cameras from being sent.
    for (std::size_t row = 0; row < m_edits.size(); ++row)
        all = ApplyCamera(static_cast<int>(row), badCameras, audio) && all;
    if (!badCameras.empty()) {
        CString names;
        for (int camera : badCameras) {
            if (!names.IsEmpty())
                names += ", ";
            names += FieldText(m_app.m_camCfg[camera].Base.CameraName);
        }
        // Refused cameras take precedence; the note about a changed stream type appears only when
        // every camera was accepted.
        FcMessageBox(names + FcString(1322));
    } else if (all && audio) {
        FcMessageBox(1222, MBEX_SKINNED | MB_ICONINFORMATION);
    }
    return all;
}

void CDlgCfgCamInfo::OnApply() {
    ApplyAll();
}

void CDlgCfgCamInfo::OnOK() {
    // The dialog stays open after any failure, so the edits are still there to correct or send
    // again.
    if (ApplyAll())
        CSkinDialog::OnOK();
}

void CDlgCfgCamInfo::OnRename() {
    if (m_edits.empty())
        return;
    CDlgForInputName prompt;
    prompt.m_nKind = 3;
    prompt.m_strName = FieldText(m_edits[m_nRow].base.CameraName);
    // Every other camera's name as this dialog holds it: edited, or the cached one of a camera it
    // does not list.
    for (int i = 0; i < FARCONF_CAMERAS; ++i) {
        // Cameras with StateBit7 set are not in m_edits but still occupy their names, so the loop
        // runs over the whole cache.
        if (i == m_edits[m_nRow].camera || !m_app.m_camCfg[i].Base.IsUsed)
            continue;
        const auto edit =
            std::find_if(m_edits.begin(), m_edits.end(), [i](const Edit& e) { return e.camera == i; });
        prompt.m_taken.push_back(
            FieldText(edit != m_edits.end() ? edit->base.CameraName : m_app.m_camCfg[i].Base.CameraName));
    }
    CPoint cursor;
    ::GetCursorPos(&cursor);
    // Together with the offsets in the prompt's OnInitDialog, the left edge ends up 150 pixels
    // left of the pointer and the bottom edge 150 below it: a pointer at 500, 400 gives the anchor
    // 300, 600, then left 350 and bottom 550.
    prompt.m_anchor = CPoint(cursor.x - 200, cursor.y + 200);
    if (prompt.DoModal() != IDOK)
        return;
    SetFieldText(m_edits[m_nRow].base.CameraName, prompt.m_strName);
    m_osd.SetCameraNameText(prompt.m_strName);
    const DlgCombo cameras{this, kCameraList};
    // The entry is replaced at the same index, which keeps the combo parallel to m_edits. The new
    // name is in the edit by now and is sent with the next Apply or OK.
    cameras.Delete(m_nRow);
    cameras.Insert(m_nRow, prompt.m_strName, m_edits[m_nRow].camera);
    cameras.Select(m_nRow);
}

void CDlgCfgCamInfo::OnCameraChanged() {
    const int row = DlgCombo{this, kCameraList}.Selection();
    // Choosing the current row again must not reload it, as that would discard what the controls
    // hold unsaved.
    if (row < 0 || row == m_nRow || row >= static_cast<int>(m_edits.size()))
        return;
    if (!SaveCameraEdits(m_nRow)) {
        // The combo has already moved to the new entry, so after a refused save it is set back to
        // the row still on screen.
        DlgCombo{this, kCameraList}.Select(m_nRow);
        return;
    }
    StopCameraPreview();
    // LoadRow sets the canvas height for the new camera's video format, PlaceCanvas uses it, and
    // only then does the picture start in the placed window.
    m_nRow = row;
    LoadRow(row);
    PlaceCanvas();
    StartCameraPreview(m_edits[row].camera);
}

// ---- the page ----

BEGIN_MESSAGE_MAP(CDlgCfgCamera, CCfgPageDialog)
ON_BN_CLICKED(kModify, OnModify)
ON_NOTIFY(NM_CLICK, kList, OnListClick)
ON_NOTIFY(NM_RCLICK, kList, OnListClick)
ON_NOTIFY(NM_DBLCLK, kList, OnListDblClick)
ON_NOTIFY(LVN_KEYDOWN, kList, OnListKeyDown)
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CDlgCfgCamera::CDlgCfgCamera(CFarconfApp& app) : CCfgPageDialog(kPageTemplate), m_app(app) {}

void CDlgCfgCamera::DoDataExchange(CDataExchange* dx) {
    CCfgPageDialog::DoDataExchange(dx);
    DDX_Control(dx, kList, m_list);
    DDX_Control(dx, kModify, m_btnModify);
}

BOOL CDlgCfgCamera::OnInitDialog() {
    CCfgPageDialog::OnInitDialog();
    SetUpTitle(1269, 1315, 1316);
    m_list.SetExtendedStyle(LVS_EX_FLATSB | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_list.SetItemBkColors(0xD2D2D2, 0xF0F0F0);
    UseFarconfListHeader(m_list);
    // Rows refer to these pictures by position, 0 for a camera and 2 for a disabled one, so the
    // order of kStateBitmaps matters. The image list copies each bitmap, which is why picture may
    // go at the end of each pass.
    if (m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 1)) {
        for (UINT id : kStateBitmaps) {
            CBitmap picture;
            picture.LoadBitmap(id);
            m_images.Add(&picture, kStateMask);
        }
        m_list.SetImageList(&m_images, LVSIL_SMALL);
    }
    // The first column holds the state picture alone; text 0 means no heading.
    const struct {
        UINT text;
        int width;
    } columns[] = {{0, 20}, {1318, 100}, {1191, 200}, {1216, 200}};
    for (int i = 0; i < 4; ++i)
        m_list.InsertColumn(i, columns[i].text ? FcString(columns[i].text) : CString(), LVCFMT_CENTER,
                            columns[i].width);
    return TRUE;
}

bool CDlgCfgCamera::LoadFromServer() {
    if (m_app.LoadAllCameras())
        return true;
    FcMessageBox(1317);
    return false;
}

// Rebuilds the list from the cache without asking the server. Drawing is off during the rebuild
// and must be turned on again before the repaint.
bool CDlgCfgCamera::RefreshPage() {
    m_list.SetRedraw(FALSE);
    m_list.DeleteAllItems();
    m_list.ClearRowColors();
    for (int i = 0; i < FARCONF_CAMERAS; ++i) {
        const CfgCamBase& base = m_app.m_camCfg[i].Base;
        if (base.IsUsed != 1)
            continue;
        // A camera disabled on the server: the disabled picture and a grey row.
        const bool disabled = base.StateBit7 != 0;
        const int row = m_list.InsertItem(m_list.GetItemCount(), "", disabled ? 2 : 0);
        // Unused cameras are skipped, so a row's number is not its camera's number; the handlers
        // read the camera from the item data.
        m_list.SetItemData(row, static_cast<DWORD_PTR>(i));
        m_list.SetRowColor(row, disabled ? 0x808080 : 0, disabled ? 0x646464 : 0xFFFFFF);
        m_list.SetItemText(row, 1, base.IsLocal == 1 ? FcString(1321) : CString("IP"));
        m_list.SetItemText(row, 2, FieldText(base.CameraName));
        m_list.SetItemText(row, 3, base.IsLocal == 1 ? CString("------------") : AddressText(base.DevIP));
    }
    // The selection comes back by row number and is dropped if the list has become shorter. Modify
    // is disabled nevertheless until a click or an arrow key enables it.
    if (m_nSelected >= 0 && m_nSelected < m_list.GetItemCount())
        m_list.SetItemState(m_nSelected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
    m_btnModify.EnableWindow(FALSE);
    return true;
}

void CDlgCfgCamera::EnableCtrls(bool enable) {
    EnableIds({kList, kModify}, enable);
}

void CDlgCfgCamera::UpdateModify() {
    // GetNextItem gives -1 when no row is selected; the test below checks this first, so no item
    // data is read for such a row.
    m_nSelected = m_list.GetNextItem(-1, LVNI_SELECTED);
    const bool usable =
        m_nSelected >= 0 && !m_app.m_camCfg[static_cast<int>(m_list.GetItemData(m_nSelected))].Base.StateBit7;
    m_btnModify.EnableWindow(usable);
}

void CDlgCfgCamera::OnListClick(NMHDR*, LRESULT* result) {
    UpdateModify();
    *result = 0;
}

// The arrow keys step the selection (the list moves it after this notice): the row they reach
// enables Modify; Modify itself refuses a disabled camera.
void CDlgCfgCamera::OnListKeyDown(NMHDR* header, LRESULT* result) {
    *result = 0;
    const WORD key = reinterpret_cast<const NMLVKEYDOWN*>(header)->wVKey;
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || (key != VK_UP && key != VK_DOWN))
        return;
    // The list still reports the old row here, so the new one is worked out: Down on row 2 gives
    // 3. Up on the first row or Down on the last moves nothing and returns early.
    const int next = row + (key == VK_DOWN ? 1 : -1);
    if (next < 0 || next >= m_list.GetItemCount())
        return;
    m_nSelected = next;
    m_btnModify.EnableWindow(TRUE);
}

void CDlgCfgCamera::OnShowWindow(BOOL show, UINT status) {
    CCfgPageDialog::OnShowWindow(show, status);
    m_btnModify.EnableWindow(FALSE);
}

void CDlgCfgCamera::OnListDblClick(NMHDR*, LRESULT* result) {
    UpdateModify();
    OnModify();
    *result = 0;
}

void CDlgCfgCamera::OnModify() {
    m_nSelected = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (m_nSelected < 0)
        return;
    const int camera = static_cast<int>(m_list.GetItemData(m_nSelected));
    // Double click and the arrow keys can lead here for a disabled camera, so the check is made
    // again. The range test guards the index into m_camCfg.
    if (camera < 0 || camera >= FARCONF_CAMERAS || m_app.m_camCfg[camera].Base.StateBit7)
        return;
    const int selected = m_nSelected;
    CDlgCfgCamInfo dialog(m_app, camera, this);
    if (dialog.DoModal() == IDOK)
        RefreshPage();
    // Marks the row again after the dialog, whichever way it closed, provided the list still has
    // that many rows.
    m_nSelected = selected;
    if (selected < m_list.GetItemCount())
        m_list.SetItemState(selected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.Invalidate();
}

} // namespace farconf
