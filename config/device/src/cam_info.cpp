/*
 * Edits the name, picture, stream, PTZ and login settings of the configured cameras, with a live
 * preview on which the name and date texts are placed. m_edits holds a working copy per camera and
 * m_nCurCam tells which one the controls show; ShowCamera fills the controls from it and
 * ReadCamera checks them and writes them back. SaveChanges compares the copies with the stored
 * records, stores the differences and leaves the device updates to a detached thread. While m_push
 * is set such a thread is at work and no new save starts; OnPushDone clears it.
 */
#include "config/device/cam_info.h"

#include "config/device/cam_ptz.h"
#include "config/device/copy_to.h"
#include "config/system/cfg_rules.h"
#include "config/system/dialog_kit.h"
#include "page_kit.h"
#include "db/database.h"
#include "db/pool.h"
#include "engine/app_object.h"
#include "liveview/editors/area_editor.h"
#include "liveview/ptz/inputname.h"
#include "ui/post_target.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

constexpr COLORREF kBack = RGB(0xC0, 0xC0, 0xC0);

// Reads a fixed-size field that may be filled to its last byte without a terminator.
CString Field(const char* text, size_t size) {
    return CString(text, static_cast<int>(strnlen(text, size)));
}

// CfgFitText has to return no more than size bytes, as the copy has no limit of its own. Clearing
// the field first removes the rest of a longer old text.
void Put(char* field, size_t size, const std::string& text) {
    const std::string fitted = CfgFitText(text, size);
    std::memset(field, 0, size);
    std::memcpy(field, fitted.data(), fitted.size());
}

// The list text of a date format: today's date in its order, the weekday where the format has one.
CString DateFormatText(int index) {
    SYSTEMTIME t{};
    ::GetLocalTime(&t);
    static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wen", "Thu", "Fri", "Sat"};
    const int y = t.wYear, m = t.wMonth, d = t.wDay;
    const char* day = kDays[t.wDayOfWeek % 7];
    CString text;
    // The index is the position in the date format list: 0 to 2 are without the weekday, 3 to 5
    // with it, and default serves 5 as well as values outside the list. A four-digit year prints
    // whole, since %02d sets just a minimum width.
    switch (index) {
    case 0:
        text.Format("%02d-%02d-%02d(DD-MM-YYYY)", d, m, y);
        break;
    case 1:
        text.Format("%02d-%02d-%02d(YYYY-MM-DD)", y, m, d);
        break;
    case 2:
        text.Format("%02d-%02d-%02d(MM-DD-YYYY)", m, d, y);
        break;
    case 3:
        text.Format("%02d-%02d-%02d %s(DD-MM-YYYY)", d, m, y, day);
        break;
    case 4:
        text.Format("%02d-%02d-%02d %s(YYYY-MM-DD)", y, m, d, day);
        break;
    default:
        text.Format("%02d-%02d-%02d %s(MM-DD-YYYY)", m, d, y, day);
        break;
    }
    return text;
}

} // namespace

// Reads the stored record anew on each call, so comparing its result with a working copy shows
// what is still unsaved.
CameraEdit CameraEditOf(LONG slot) {
    return CameraEditOf(ConfigOwner().Device(slot), slot);
}

// Copies the part of a record that the dialog edits. The same function builds the working copies
// and the snapshots they are compared with, so a field added to CameraEdit has to be filled here
// to take part in both.
CameraEdit CameraEditOf(const NvrDevRecord& s, LONG slot) {
    CameraEdit e;
    e.slot = slot;
    std::memcpy(e.CameraName, s.Camera.CameraName, sizeof e.CameraName);
    e.view = s.Camera.Param.CameraView;
    e.ServPort = s.ServPort;
    std::memcpy(e.cPassword, s.cPassword, sizeof e.cPassword);
    e.ptz = s.Camera.Param.PTZSerial;
    e.compress = s.Camera.Param.Compress;
    return e;
}

// The sub-dialogs run through replaceable pointers. The defaults show them modally, and the
// callers keep the results only on IDOK.
INT_PTR(*CDlgCfgCamInfo::s_pfnRunPtz)
(CDlgCfgCamPTZ&) = [](CDlgCfgCamPTZ& dialog) { return dialog.DoModal(); };
INT_PTR (*CDlgCfgCamInfo::s_pfnRunCopy)(CDlgCopy&) = [](CDlgCopy& dialog) { return dialog.DoModal(); };
INT_PTR (*CDlgCfgCamInfo::s_pfnRunArea)(CDlgSetArea&) = [](CDlgSetArea& dialog) { return dialog.DoModal(); };
INT_PTR(*CDlgCfgCamInfo::s_pfnRunRename)
(CDlgForInputName&) = [](CDlgForInputName& prompt) { return prompt.DoModal(); };
INT_PTR(*CDlgCfgCamInfo::s_pfnRunStream)
(CDlgConfigCamStream&) = [](CDlgConfigCamStream& dialog) { return dialog.DoModal(); };

// Called on the push thread, not on the dialog's; a nonzero result counts as success.
int (*CDlgCfgCamInfo::s_pfnPushChanConfig)(const ChanConfigRequest&) = [](const ChanConfigRequest& request) {
    return theApp.m_sys.SysSetChanConfig(request);
};

// Holds the device updates of one save. The dialog and the detached thread share it through a
// shared_ptr, so it lasts until both have let go and the thread can finish after the dialog has
// closed. The jobs must be complete before the thread starts, as nothing locks them.
struct CDlgCfgCamInfo::PushRun {
    explicit PushRun(HWND dialog) : target(dialog) {}
    struct Job {
        LONG slot;
        LONG selector;
        std::vector<BYTE> data;
    };
    CPostTarget target;
    std::vector<Job> jobs;
    int (*push)(const ChanConfigRequest&) = nullptr;

    // Copies the record byte by byte, so later edits do not reach a push under way. This suits
    // plain structures without pointers of their own.
    template <class Record> void Add(LONG slot, LONG selector, const Record& record) {
        const BYTE* bytes = reinterpret_cast<const BYTE*>(&record);
        jobs.push_back({slot, selector, std::vector<BYTE>(bytes, bytes + sizeof record)});
    }
    void Run() {
        bool ok = true;
        // The push stands to the left of &&, so a failed job does not keep the later ones from
        // being sent. With results 1, 0, 1 all three are tried and ok ends as false.
        for (Job& job : jobs)
            ok = push({job.slot, 0, job.selector, job.data.data(), DWORD(job.data.size())}) != 0 && ok;
        target.Post(WM_PUSH_DONE, ok ? 1 : 0, 0);
    }
};

BEGIN_MESSAGE_MAP(CDlgCfgCamInfo, CDlgUI)
ON_BN_CLICKED(CDlgCfgCamInfo::IDC_APPLY, OnApply)
ON_CBN_SELCHANGE(CDlgCfgCamInfo::IDC_CAMERA, OnCameraChanged)
ON_BN_CLICKED(CDlgCfgCamInfo::IDC_PTZ_SET, OnPtzSet)
ON_CBN_SELCHANGE(CStreamPanel::IDC_STREAM, OnStreamKind)
ON_CBN_SELCHANGE(CStreamPanel::IDC_QUALITY, OnStreamQuality)
ON_CBN_SELCHANGE(CStreamPanel::IDC_RESOLUTION, OnStreamResolution)
ON_BN_CLICKED(CStreamPanel::IDC_CUSTOM, OnStreamCustom)
ON_BN_CLICKED(CDlgCfgCamInfo::IDC_ADVANCED, OnAdvanced)
ON_BN_CLICKED(CDlgCfgCamInfo::IDC_COPY_TO, OnCopyTo)
ON_BN_CLICKED(CDlgCfgCamInfo::IDC_RENAME, OnRename)
ON_BN_CLICKED(CDlgCfgCamInfo::IDC_SHOW_NAME, OnShowName)
ON_BN_CLICKED(CDlgCfgCamInfo::IDC_SHOW_OSD, OnShowOsd)
ON_CBN_SELCHANGE(CDlgCfgCamInfo::IDC_DATE_FORMAT, OnDateFormat)
ON_BN_CLICKED(CDlgCfgCamInfo::IDC_PRIVACY, OnPrivacy)
ON_BN_CLICKED(CDlgCfgCamInfo::IDC_PRIVACY_SET, OnPrivacySet)
ON_WM_SHOWWINDOW()
ON_WM_DESTROY()
ON_MESSAGE(CDlgCfgCamInfo::WM_PUSH_DONE, OnPushDone)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CDlgCfgCamInfo::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_brush.CreateSolidBrush(kBack);
    for (auto [button, id] : {std::pair{&m_btnOk, int(IDOK)},
                              {&m_btnCancel, int(IDCANCEL)},
                              {&m_btnApply, int(IDC_APPLY)},
                              {&m_btnPtz, int(IDC_PTZ_SET)},
                              {&m_btnCustom, int(CStreamPanel::IDC_CUSTOM)},
                              {&m_btnAdvanced, int(IDC_ADVANCED)},
                              {&m_btnCopyTo, int(IDC_COPY_TO)},
                              {&m_btnPrivacy, int(IDC_PRIVACY_SET)},
                              {&m_btnRename, int(IDC_RENAME)}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    // The canvas takes the place of the preview static.
    m_osdCanvas.Create(IDD_SETPOSITION_CHILD, this);
    CWnd* preview = GetDlgItem(IDC_PREVIEW);
    CRect area;
    // GetWindowRect gives screen coordinates, while a child window is placed in its parent's
    // client coordinates.
    preview->GetWindowRect(&area);
    ScreenToClient(&area);
    preview->ShowWindow(SW_HIDE);
    // Above its frame in the sibling order: the player shows pictures only where the canvas is
    // not covered, and a child created last lies under every control that overlaps it.
    m_osdCanvas.SetWindowPos(&CWnd::wndTop, area.left, area.top, kPreviewWidth, kPreviewHeight, 0);
    m_osdCanvas.ShowWindow(SW_SHOW);
    // The limits below apply to typing: 31 characters for the name, five digits for the port and
    // 15 characters for the password, the number ReadCamera copies.
    SendDlgItemMessage(IDC_NAME, EM_LIMITTEXT, 31, 0);
    SendDlgItemMessage(IDC_PORT, EM_LIMITTEXT, 5, 0);
    SetUpTipEdit(m_editPort, this, IDC_PORT, 1908);
    SendDlgItemMessage(IDC_PASSWORD, EM_LIMITTEXT, 15, 0);
    // The six entries stand in the order of kOsdDateCodes, because the selected position is used
    // directly as an index into that table.
    for (int i = 0; i < 6; ++i)
        SendDlgItemMessage(IDC_DATE_FORMAT, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(static_cast<LPCSTR>(DateFormatText(i))));
    for (UINT text : {1329u, 1330u})
        SendDlgItemMessage(IDC_ATTRIBUTE, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(static_cast<LPCSTR>(SystemText(text))));
    // Every configured camera that is not switched off, in slot order.
    m_edits.clear();
    // A position in m_edits, not a slot: if m_nCurDevice is the third camera listed, first becomes
    // 2. It stays 0 when that device is not listed.
    int first = 0;
    for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        const NvrDevRecord s = ConfigOwner().Device(slot);
        if (!s.IsUsed || s.IsDisabled)
            continue;
        if (slot == m_nCurDevice)
            first = static_cast<int>(m_edits.size());
        // The copy and the list entry are added together, and m_nCurCam later indexes both. The
        // list must therefore keep the order of insertion.
        m_edits.push_back(CameraEditOf(s, slot));
        const int item =
            static_cast<int>(SendDlgItemMessage(IDC_CAMERA, CB_ADDSTRING, 0,
                                                reinterpret_cast<LPARAM>(static_cast<LPCSTR>(Field(
                                                    s.Camera.CameraName, sizeof s.Camera.CameraName)))));
        SendDlgItemMessage(IDC_CAMERA, CB_SETITEMDATA, item, slot);
    }
    // With no camera the controls stay unfilled, which is why the handlers test m_edits before
    // using m_nCurCam.
    if (!m_edits.empty())
        ShowCamera(first);
    return TRUE;
}

// Fills the controls from the working copy and replaces whatever they show. Input that should
// survive must have gone through ReadCamera first, as OnCameraChanged does.
void CDlgCfgCamInfo::ShowCamera(int index) {
    if (index < 0 || index >= static_cast<int>(m_edits.size()))
        return;
    m_nCurCam = index;
    const CameraEdit& e = m_edits[index];
    // The stored record supplies what the dialog shows but does not edit: the address, the channel
    // and whether the camera is local.
    const NvrDevRecord s = ConfigOwner().Device(e.slot);
    m_nCurDevice = e.slot;
    SendDlgItemMessage(IDC_CAMERA, CB_SETCURSEL, index, 0);
    SetDlgItemText(IDC_NAME, Field(e.CameraName, sizeof e.CameraName));
    CheckDlgButton(IDC_SHOW_NAME, e.view.ShowChanName ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_SHOW_OSD, e.view.ShowOsd ? BST_CHECKED : BST_UNCHECKED);
    SendDlgItemMessage(IDC_DATE_FORMAT, CB_SETCURSEL, OsdDateIndex(e.view.OsdType), 0);
    // The value 4 selects the second entry and any other value the first; ReadCamera uses the same
    // mapping to recognise a real change.
    SendDlgItemMessage(IDC_ATTRIBUTE, CB_SETCURSEL, e.view.OsdAttrib == 4 ? 1 : 0, 0);
    SetDlgItemText(IDC_ADDRESS, s.IsLocal ? CString("-------------------") : Field(s.DevIP, sizeof s.DevIP));
    SetDlgItemInt(IDC_PORT, static_cast<UINT>(e.ServPort), FALSE);
    SetDlgItemText(IDC_PASSWORD, Field(e.cPassword, sizeof e.cPassword));
    // The index counts from 0 and the operator sees it from 1.
    SetDlgItemInt(IDC_CHANNEL, static_cast<UINT>(s.Camera.CameraIndex + 1), FALSE);
    CheckDlgButton(IDC_PTZ_ENABLE, e.ptz.IsUsed ? BST_CHECKED : BST_UNCHECKED);
    ShowPtz(e.ptz);
    // A local camera has no network login to edit, and ReadCamera skips these two fields for it.
    for (int id : {IDC_PORT, IDC_PASSWORD})
        GetDlgItem(id)->EnableWindow(!s.IsLocal);
    CheckDlgButton(IDC_PRIVACY, e.view.EnableHide ? BST_CHECKED : BST_UNCHECKED);
    GetDlgItem(IDC_PRIVACY_SET)->EnableWindow(e.view.EnableHide != 0);
    GetDlgItem(IDC_DATE_FORMAT)->EnableWindow(e.view.ShowOsd != 0);
    ShowOsdShapes();
    // Until the dialog is first shown the canvas has not got its final place; OnShowWindow then
    // starts the preview itself.
    if (m_bLaidOut)
        SwitchPreview(e.slot);
    ShowStreams();
}

CDlgCfgCamInfo::~CDlgCfgCamInfo() {
    // Stops the player even if OnDestroy did not run.
    m_stream.StopAny();
}

// Gives the code of the selected date format, or the stored code when nothing is selected and
// CB_GETCURSEL returns -1. Needs at least one camera in m_edits.
int CDlgCfgCamInfo::DateCodeShown() {
    const int date = static_cast<int>(SendDlgItemMessage(IDC_DATE_FORMAT, CB_GETCURSEL, 0, 0));
    return date >= 0 && date < 6 ? kOsdDateCodes[date] : m_edits[m_nCurCam].view.OsdType;
}

void CDlgCfgCamInfo::ShowOsdShapes() {
    const CameraEdit& e = m_edits[m_nCurCam];
    const bool local = ConfigOwner().Device(e.slot).IsLocal != 0;
    m_osdCanvas.m_nHeight = e.view.VideoFormat == 1 ? kPreviewHeight480 : kPreviewHeight;
    // Both shapes go first, so nothing of the camera shown before remains when a text is switched
    // off for this one.
    m_osdCanvas.RemoveCameraName();
    m_osdCanvas.RemoveCameraOSD();
    if (e.view.ShowChanName)
        m_osdCanvas.AddCameraName(Field(e.CameraName, sizeof e.CameraName), e.view.ShowNameTopLeftX,
                                  e.view.ShowNameTopLeftY);
    if (e.view.ShowOsd)
        m_osdCanvas.AddCameraOSD(DateCodeShown(), e.view.OsdTopLeftX, e.view.OsdTopLeftY, local);
    m_osdCanvas.Invalidate();
}

void CDlgCfgCamInfo::SwitchPreview(LONG slot) {
    // The running player is stopped before the slot is checked, so a negative slot or a failed
    // start leaves no preview of the previous camera behind.
    m_stream.StopAny();
    if (slot < 0 || !m_stream.Start(slot, 0, m_osdCanvas.m_hWnd))
        return;
    // The callback receives the canvas as its context and draws the name and date over the
    // player's picture.
    m_stream.Player()->RegisterDrawFun(&CPositionCanvas::DrawCallback, &m_osdCanvas);
    m_stream.FollowMonitor(m_hWnd);
}

void CDlgCfgCamInfo::OnShowWindow(BOOL show, UINT status) {
    CDlgUI::OnShowWindow(show, status);
    // The layout is done once, at the first showing; hiding and showing the dialog later does not
    // repeat it.
    if (!show || m_bLaidOut)
        return;
    // From here on ShowCamera starts the preview itself when another camera is chosen.
    m_bLaidOut = TRUE;
    // A 480-line picture is 240 pixels high, centred in the preview's place.
    CWnd* preview = GetDlgItem(IDC_PREVIEW);
    CRect area;
    preview->GetWindowRect(&area);
    ScreenToClient(&area);
    const bool lines480 = m_osdCanvas.m_nHeight == kPreviewHeight480;
    m_osdCanvas.MoveWindow(area.left, area.top + (lines480 ? 24 : 0), kPreviewWidth,
                           lines480 ? kPreviewHeight480 : kPreviewHeight);
    if (!m_edits.empty())
        SwitchPreview(m_edits[m_nCurCam].slot);
}

void CDlgCfgCamInfo::OnDestroy() {
    // The detach must come before the reset, while the pointer still leads to the target. The
    // thread keeps its own reference, so the reset does not take the jobs away from it.
    if (m_push)
        m_push->target.Detach(); // a push under way ends on its own
    m_push.reset();
    m_stream.StopAny();
    CDlgUI::OnDestroy();
}

void CDlgCfgCamInfo::OnShowName() {
    if (m_edits.empty())
        return;
    // The shape takes the name as it stands in the field, saved or not. The working copy changes
    // only when ReadCamera runs.
    const CameraEdit& e = m_edits[m_nCurCam];
    if (IsDlgButtonChecked(IDC_SHOW_NAME) != BST_CHECKED) {
        m_osdCanvas.RemoveCameraName();
    } else {
        CString name;
        GetDlgItemText(IDC_NAME, name);
        m_osdCanvas.AddCameraName(name, e.view.ShowNameTopLeftX, e.view.ShowNameTopLeftY);
    }
    m_osdCanvas.Invalidate();
}

void CDlgCfgCamInfo::OnRename() {
    if (m_edits.empty())
        return;
    CDlgForInputName prompt(this);
    prompt.m_nMode = CDlgForInputName::ModeChannel;
    GetCursorPos(&prompt.m_pt);
    GetDlgItemText(IDC_NAME, prompt.m_strName);
    prompt.m_nDevice = m_edits[m_nCurCam].slot;
    if (s_pfnRunRename(prompt) != IDOK)
        return;
    // The camera's entry in the list takes the name and keeps its slot and selection; the row takes
    // it at the next store.
    SetDlgItemText(IDC_NAME, prompt.m_strName);
    // A combo box cannot change an entry's text in place, so the entry is deleted and inserted
    // again. That loses its slot number and the selection, hence the slot is read first and both
    // are set again.
    const DWORD_PTR slot = SendDlgItemMessage(IDC_CAMERA, CB_GETITEMDATA, m_nCurCam, 0);
    SendDlgItemMessage(IDC_CAMERA, CB_DELETESTRING, m_nCurCam, 0);
    SendDlgItemMessage(IDC_CAMERA, CB_INSERTSTRING, m_nCurCam,
                       reinterpret_cast<LPARAM>(static_cast<LPCSTR>(prompt.m_strName)));
    SendDlgItemMessage(IDC_CAMERA, CB_SETITEMDATA, m_nCurCam, static_cast<LPARAM>(slot));
    SendDlgItemMessage(IDC_CAMERA, CB_SETCURSEL, m_nCurCam, 0);
    // The name shape shows the new name where the operator left it.
    if (IsDlgButtonChecked(IDC_SHOW_NAME) == BST_CHECKED) {
        CPoint osd, name(m_edits[m_nCurCam].view.ShowNameTopLeftX, m_edits[m_nCurCam].view.ShowNameTopLeftY);
        // Must come before RemoveCameraName, which takes away the shape whose position is wanted.
        // The osd point is just the call's other output and is not used.
        m_osdCanvas.GetPositions(&osd, &name);
        m_osdCanvas.RemoveCameraName();
        m_osdCanvas.AddCameraName(prompt.m_strName, name.x, name.y);
        m_osdCanvas.Invalidate();
    }
}

void CDlgCfgCamInfo::OnShowOsd() {
    if (m_edits.empty())
        return;
    const CameraEdit& e = m_edits[m_nCurCam];
    const BOOL on = IsDlgButtonChecked(IDC_SHOW_OSD) == BST_CHECKED;
    // A date format can be chosen only while the date is shown.
    GetDlgItem(IDC_DATE_FORMAT)->EnableWindow(on);
    if (!on)
        m_osdCanvas.RemoveCameraOSD();
    else
        m_osdCanvas.AddCameraOSD(DateCodeShown(), e.view.OsdTopLeftX, e.view.OsdTopLeftY,
                                 ConfigOwner().Device(e.slot).IsLocal != 0);
    m_osdCanvas.Invalidate();
}

void CDlgCfgCamInfo::OnDateFormat() {
    if (m_edits.empty())
        return;
    // The date/time shape takes the new text and its width in the canvas's font.
    CString text;
    if (!FormatOsdDateTime(DateCodeShown(), &text))
        text.Empty();
    // For a camera that is not local, two leading blanks count towards the measured width.
    if (!ConfigOwner().Device(m_edits[m_nCurCam].slot).IsLocal)
        text = "  " + text;
    CClientDC dc(&m_osdCanvas);
    // The width is right only with the canvas's own font. The old font goes back before the device
    // context is released.
    CFont* old = dc.SelectObject(&m_osdCanvas.m_font);
    const int width = dc.GetTextExtent(text).cx;
    dc.SelectObject(old);
    m_osdCanvas.SetOsdFormat(DateCodeShown(), width);
    m_osdCanvas.Invalidate();
}

void CDlgCfgCamInfo::OnPrivacy() {
    // Only the button follows the box here; ReadCamera takes the setting into the working copy.
    GetDlgItem(IDC_PRIVACY_SET)->EnableWindow(IsDlgButtonChecked(IDC_PRIVACY) == BST_CHECKED);
}

void CDlgCfgCamInfo::OnPrivacySet() {
    if (m_edits.empty())
        return;
    // A reference, so areas accepted below go straight into the working copy and reach the stored
    // record at the next save.
    CameraEdit& e = m_edits[m_nCurCam];
    // The area dialog plays the camera itself: this preview stops around it.
    m_stream.StopAny();
    CDlgSetArea dialog(this);
    dialog.m_nDevice = e.slot;
    dialog.m_wndArea.m_nDevice = e.slot;
    dialog.m_nMode = 1;
    dialog.m_nPicHeight = e.view.VideoFormat == 1 ? 480 : 576;
    for (int i = 0; i < 4; ++i) {
        const HideAreaRect& h = e.view.HideArea[i];
        // The record keeps a corner and a size, the dialog two corners: Left 10 with Width 30
        // becomes a right edge of 40.
        dialog.m_wndArea.m_rcArea[i] = CRect(h.Left, h.Top, h.Left + h.Width, h.Top + h.Height);
    }
    if (s_pfnRunArea(dialog) == IDOK) {
        for (int i = 0; i < 4; ++i) {
            const CRect& r = dialog.m_wndArea.m_rcArea[i];
            // A rectangle without width or height is stored as all zeros, so an area that was
            // removed leaves no position behind.
            e.view.HideArea[i] =
                r.Width() > 0 && r.Height() > 0
                    ? HideAreaRect{WORD(r.left), WORD(r.top), WORD(r.Width()), WORD(r.Height())}
                    : HideAreaRect{};
        }
    }
    // The preview returns whether the dialog was accepted or cancelled, as it was stopped in both
    // cases.
    if (m_bLaidOut)
        SwitchPreview(e.slot);
}

void CDlgCfgCamInfo::ShowStreams() {
    CameraEdit& e = m_edits[m_nCurCam];
    // Read before the list is filled again and put back afterwards, so the same stream stays
    // selected when the operator moves to another camera.
    const int stream = m_panel.CurrentStream();
    m_panel.Attach(this, ChannelKindOf(e.slot, true), e.slot, true);
    // The flag belongs to the slot and is also handed to the dialog in OnAdvanced, so the panels
    // share it for one camera.
    m_panel.SetDeviceReadFlag(&m_bDevRead[e.slot]);
    m_panel.FillStreamList();
    SendDlgItemMessage(CStreamPanel::IDC_STREAM, CB_SETCURSEL, static_cast<WPARAM>(stream), 0);
    m_panel.ShowStream(e.compress, stream);
}

void CDlgCfgCamInfo::OnStreamKind() {
    if (!m_edits.empty())
        m_panel.OnStreamChanged(m_edits[m_nCurCam].compress);
}

void CDlgCfgCamInfo::OnStreamQuality() {
    if (!m_edits.empty())
        m_panel.OnQualityChanged(m_edits[m_nCurCam].compress);
}

void CDlgCfgCamInfo::OnStreamResolution() {
    m_panel.OnResolutionChanged();
}

void CDlgCfgCamInfo::OnStreamCustom() {
    if (!m_edits.empty())
        m_panel.OnCustom(m_edits[m_nCurCam].compress);
}

void CDlgCfgCamInfo::OnAdvanced() {
    if (m_edits.empty())
        return;
    CameraEdit& e = m_edits[m_nCurCam];
    // What the panel shows goes into the copy first, so the advanced dialog starts from the
    // operator's latest input. If the panel refuses it, the dialog does not open.
    if (!m_panel.SaveStream(e.compress))
        return;
    CDlgConfigCamStream dialog(this);
    dialog.m_nSlot = e.slot;
    dialog.m_compress = e.compress;
    dialog.m_nInitStream = m_panel.CurrentStream();
    // The device was read already (or will be, once) for this camera in this run.
    dialog.Panel().SetDeviceReadFlag(&m_bDevRead[e.slot]);
    if (s_pfnRunStream(dialog) != IDOK)
        return;
    // The dialog worked on its own copy of the record, so cancelling leaves the camera's settings
    // as they were.
    e.compress = dialog.m_compress;
    ShowStreams();
}

// Tells whether another camera in use bears the name, counting unsaved renames as well as stored
// names.
bool CDlgCfgCamInfo::NameTaken(LONG slot, const std::string& name) const {
    // A name kept as stored is left alone: two equal names stored earlier do not lock the editor.
    const NvrDevRecord self = ConfigOwner().Device(slot);
    if (std::string(Field(self.Camera.CameraName, sizeof self.Camera.CameraName)) == name)
        return false;
    // A slot not in use keeps the name of the camera deleted from it, which no camera has any more.
    for (LONG other = 0; other < MAX_DEV_SLOTS; ++other) {
        const NvrDevRecord device = ConfigOwner().Device(other);
        if (other == slot || !device.IsUsed)
            continue;
        // An edited camera counts with its working name, a camera not in the list, such as a
        // disabled one, with its stored name. If a camera was renamed here from A to B, A is free
        // for another and B is taken, though neither is stored yet.
        const auto edit = std::find_if(m_edits.begin(), m_edits.end(),
                                       [other](const CameraEdit& e) { return e.slot == other; });
        const std::string taken =
            edit != m_edits.end()
                ? std::string(Field(edit->CameraName, sizeof edit->CameraName))
                : std::string(Field(device.Camera.CameraName, sizeof device.Camera.CameraName));
        if (taken == name)
            return true;
    }
    return false;
}

// Checks the controls and moves them into the current working copy. The name and login checks and
// SaveStream come before the name, view and login fields are written, so refused input does not
// replace those. The operator has been told why a name or login was refused, and the focus is on
// that field. With no camera there is nothing to check and the answer is TRUE.
BOOL CDlgCfgCamInfo::ReadCamera() {
    if (m_edits.empty())
        return TRUE;
    CameraEdit& e = m_edits[m_nCurCam];
    CString name;
    GetDlgItemText(IDC_NAME, name);
    const std::string text = std::string(name);
    UINT refusal = CheckCameraName(text);
    if (refusal == 0 && NameTaken(e.slot, text))
        refusal = 1772;
    if (refusal != 0) {
        InfoBox(refusal);
        GetDlgItem(IDC_NAME)->SetFocus();
        return FALSE;
    }
    const bool local = ConfigOwner().Device(e.slot).IsLocal != 0;
    BOOL read = FALSE;
    const UINT port = GetDlgItemInt(IDC_PORT, &read, FALSE);
    std::string password;
    if (!local) {
        // The device's login: a password without ' or % (stored without its outer blanks), then
        // a service port the devices accept.
        CString typed;
        GetDlgItemText(IDC_PASSWORD, typed);
        password = std::string(typed);
        if (!IsSafeSqlText(password)) {
            InfoBox(1615);
            GetDlgItem(IDC_PASSWORD)->SetFocus();
            return FALSE;
        }
        // An empty or non-numeric field leaves read FALSE and is refused like a number outside the
        // range.
        if (!read || port < 2000 || port > 65534) {
            InfoBox(1612);
            GetDlgItem(IDC_PORT)->SetFocus();
            return FALSE;
        }
    }
    if (!m_panel.SaveStream(e.compress))
        return FALSE;
    Put(e.CameraName, sizeof e.CameraName, text);
    e.view.ShowChanName = IsDlgButtonChecked(IDC_SHOW_NAME) == BST_CHECKED ? 1 : 0;
    e.view.EnableHide = IsDlgButtonChecked(IDC_PRIVACY) == BST_CHECKED ? 1 : 0;
    // Where the operator dragged the texts on the canvas (a shape that is off keeps its place).
    CPoint osd(e.view.OsdTopLeftX, e.view.OsdTopLeftY),
        place(e.view.ShowNameTopLeftX, e.view.ShowNameTopLeftY);
    // Both points start with the stored positions, so a position the canvas does not supply is
    // written back unchanged.
    m_osdCanvas.GetPositions(&osd, &place);
    e.view.OsdTopLeftX = static_cast<WORD>(osd.x);
    e.view.OsdTopLeftY = static_cast<WORD>(osd.y);
    e.view.ShowNameTopLeftX = static_cast<WORD>(place.x);
    e.view.ShowNameTopLeftY = static_cast<WORD>(place.y);
    e.view.ShowOsd = IsDlgButtonChecked(IDC_SHOW_OSD) == BST_CHECKED ? 1 : 0;
    const int date = static_cast<int>(SendDlgItemMessage(IDC_DATE_FORMAT, CB_GETCURSEL, 0, 0));
    // A list keeps a stored value it cannot show until the operator picks another entry.
    if (date >= 0 && date < 6 && date != OsdDateIndex(e.view.OsdType))
        e.view.OsdType = kOsdDateCodes[date];
    const int attribute = static_cast<int>(SendDlgItemMessage(IDC_ATTRIBUTE, CB_GETCURSEL, 0, 0));
    // A stored value the list cannot tell apart is kept: a 3 is shown as the first entry, and as
    // long as that entry stays selected the 3 is not replaced by kOsdAttributes[0].
    if (attribute >= 0 && attribute < 2 && attribute != (e.view.OsdAttrib == 4 ? 1 : 0))
        e.view.OsdAttrib = kOsdAttributes[attribute];
    e.ptz.IsUsed = IsDlgButtonChecked(IDC_PTZ_ENABLE) == BST_CHECKED ? 1 : 0;
    if (!local) {
        e.ServPort = static_cast<LONG>(port);
        // The zero fill removes the rest of a longer earlier password.
        std::memset(e.cPassword, 0, sizeof e.cPassword);
        std::strncpy(e.cPassword, password.c_str(), 15);
    }
    return TRUE;
}

// Stores the changes on the dialog's thread and leaves the slower device updates to the push
// thread. TRUE means that the settings are stored, not that the devices have them: m_push is then
// set if updates are still running, and OnPushDone brings their result.
BOOL CDlgCfgCamInfo::SaveChanges() {
    if (m_push)
        return FALSE; // the pushes of the last save are still under way (OK and Apply are off)
    BOOL ok = TRUE;
    bool audioChanged = false; // told once, however many cameras changed
    auto push = std::make_shared<PushRun>(m_hWnd);
    push->push = s_pfnPushChanConfig;
    for (const CameraEdit& e : m_edits) {
        // Compared with the record as it is now, not as it was when the dialog opened.
        const CameraEdit stored = CameraEditOf(e.slot);
        const CameraChanges c = DiffCamera(stored, e);
        if (!c.Any())
            continue;
        CConfigOwner& owner = ConfigOwner();
        // A camera without a login gets its settings stored, but no update is queued for it.
        const bool online = owner.Device(e.slot).LoginHandle >= 0;
        if (c.name) {
            // One byte longer than the field and zeroed, so a name that fills the field still ends
            // in a zero.
            char name[sizeof e.CameraName + 1]{};
            std::memcpy(name, e.CameraName, sizeof e.CameraName);
            // If the name or the view cannot be stored, the rest of this camera is passed over and
            // the loop goes on with the next one.
            if (owner.SetCameraName(e.slot, name) != ConfigStatus::Ok) {
                ok = FALSE;
                continue;
            }
            m_bNameChanged[e.slot] = TRUE;
        }
        if (c.view && owner.SetCameraView(e.slot, e.view) != ConfigStatus::Ok) {
            ok = FALSE;
            continue;
        }
        // The device is told on the worker (its picture record carries the name too).
        if ((c.view || c.name) && online)
            push->Add(e.slot, 0, e.view);
        // A failure here or in the stream settings marks the save as failed but does not stop the
        // camera's remaining settings.
        if (c.ptz) {
            if (owner.SetPtzSerial(e.slot, e.ptz) != ConfigStatus::Ok)
                ok = FALSE;
            else if (online)
                push->Add(e.slot, 5, e.ptz);
        }
        if (c.compress) {
            if (owner.SetCompress(e.slot, e.compress) != ConfigStatus::Ok)
                ok = FALSE;
            else if (online)
                push->Add(e.slot, 4, e.compress);
            audioChanged = audioChanged || AudioChanged(stored.compress, e.compress);
        }
        if (c.device) {
            // Every channel of the same device (address and port) takes the new port and password.
            const std::vector<LONG> device = SlotsOfDevice(CopyDeviceSlots(), e.slot);
            char password[sizeof e.cPassword + 1]{};
            std::memcpy(password, e.cPassword, sizeof e.cPassword);
            for (LONG slot : device)
                if (owner.SetDeviceLogin(slot, e.ServPort, password) != ConfigStatus::Ok)
                    ok = FALSE;
        }
    }
    // What was stored is what the copies start from now.
    for (CameraEdit& e : m_edits) {
        const CameraEdit stored = CameraEditOf(e.slot);
        if (!DiffCamera(stored, e).Any())
            e = stored;
    }
    if (audioChanged)
        InfoBox(1686);
    if (!ok) {
        InfoBox(1633);
        return FALSE;
    }
    // With nothing to send, m_push stays empty, and OnOK can close the dialog at once.
    if (push->jobs.empty())
        return TRUE;
    // The std::thread constructor throws if the system cannot start a thread. m_push is not set
    // yet, so the buttons stay on and a later save is not blocked.
    try {
        std::thread([push] { push->Run(); }).detach();
    } catch (const std::system_error&) {
        InfoBox(1633);
        return FALSE;
    }
    // Setting this after the thread has started is early enough: OnPushDone is a message handler
    // of this same thread and cannot run before this function has returned.
    m_push = push;
    for (int id : {int(IDOK), int(IDC_APPLY)})
        if (CWnd* button = GetDlgItem(id))
            button->EnableWindow(FALSE);
    return TRUE;
}

LRESULT CDlgCfgCamInfo::OnPushDone(WPARAM allPushed, LPARAM) {
    // Clearing m_push is what allows the next save.
    m_push.reset();
    for (int id : {int(IDOK), int(IDC_APPLY)})
        if (CWnd* button = GetDlgItem(id))
            button->EnableWindow(TRUE);
    if (!allPushed) {
        // A failed push keeps the dialog open. The wish to close is dropped too, so a later Apply
        // that succeeds does not close it.
        m_closeAfterPush = FALSE;
        InfoBox(1633);
    } else if (m_closeAfterPush) {
        EndDialog(IDOK);
    }
    return 0;
}

void CDlgCfgCamInfo::OnCameraChanged() {
    const int index = static_cast<int>(SendDlgItemMessage(IDC_CAMERA, CB_GETCURSEL, 0, 0));
    // Choosing the same camera again must not run the checks or refill the controls.
    if (index == m_nCurCam)
        return;
    if (!ReadCamera()) {
        // The refused input is still in the controls, so the list goes back to the camera it
        // belongs to.
        SendDlgItemMessage(IDC_CAMERA, CB_SETCURSEL, m_nCurCam, 0);
        return;
    }
    // The list shows the edited name of the camera left.
    const CameraEdit& left = m_edits[m_nCurCam];
    // The entry is replaced at its old position, so the other entries keep matching m_edits.
    // Deleting it also drops its slot number, which is set again below, and the selection, which
    // ShowCamera sets.
    SendDlgItemMessage(IDC_CAMERA, CB_DELETESTRING, m_nCurCam, 0);
    SendDlgItemMessage(
        IDC_CAMERA, CB_INSERTSTRING, m_nCurCam,
        reinterpret_cast<LPARAM>(static_cast<LPCSTR>(Field(left.CameraName, sizeof left.CameraName))));
    SendDlgItemMessage(IDC_CAMERA, CB_SETITEMDATA, m_nCurCam, left.slot);
    ShowCamera(index);
}

void CDlgCfgCamInfo::ShowPtz(const PTZSerialCfg& ptz) {
    const int index = PtzProtocolIndex(ptz.Type);
    // A type that is not in the protocol table has a negative index and gets a fixed text instead
    // of a name.
    SetDlgItemText(IDC_PTZ_PROTOCOL, index >= 0 ? CString(PtzProtocolAt(index).name) : SystemText(1716));
    SetDlgItemInt(IDC_PTZ_ADDRESS, ptz.Address, FALSE);
}

void CDlgCfgCamInfo::OnPtzSet() {
    if (m_edits.empty())
        return;
    CDlgCfgCamPTZ dialog(this);
    // The dialog edits its own copy of the record, so cancelling changes nothing.
    dialog.m_ptzRecord = m_edits[m_nCurCam].ptz;
    if (s_pfnRunPtz(dialog) != IDOK)
        return;
    m_edits[m_nCurCam].ptz = dialog.m_ptzRecord;
    ShowPtz(dialog.m_ptzRecord);
}

void CDlgCfgCamInfo::OnCopyTo() {
    // ReadCamera runs first, so the copies get what the controls show now, including unsaved
    // input.
    if (m_edits.empty() || !ReadCamera())
        return;
    CDlgCopy dialog(this);
    if (s_pfnRunCopy(dialog) != IDOK)
        return;
    const CameraEdit& from = m_edits[m_nCurCam];
    const NvrDevRecord f = ConfigOwner().Device(from.slot);
    CClientDC dc(this);
    // Text extents depend on the selected font; the names and dates below are measured in the
    // dialog's font.
    CFont* oldFont = dc.SelectObject(GetFont());
    for (CameraEdit& to : m_edits) {
        // The selection is indexed by slot, not by position in m_edits, and the source is not
        // copied onto itself.
        if (to.slot == from.slot || !dialog.m_bySelected[to.slot])
            continue;
        const NvrDevRecord t = ConfigOwner().Device(to.slot);
        CameraCopyKinds kinds;
        kinds.fromCard = f.IsLocal != 0;
        kinds.toCard = t.IsLocal != 0;
        kinds.fromMegapixel = f.IsLargeBufferModel != 0;
        kinds.toMegapixel = t.IsLargeBufferModel != 0;
        const CSize name = dc.GetTextExtent(Field(to.CameraName, sizeof to.CameraName));
        // The size is that of the source's date format but of the target's own name, each as the
        // text would read on the target.
        const CSize date = dc.GetTextExtent(DateFormatText(OsdDateIndex(from.view.OsdType)));
        kinds.nameSize = {name.cx, name.cy};
        kinds.dateSize = {date.cx, date.cy};
        // Changes just the working copies; the stored records and the devices follow at the next
        // save.
        CopyCameraSettings(from, to, kinds);
    }
    dc.SelectObject(oldFont);
}

void CDlgCfgCamInfo::OnApply() {
    if (m_push || !ReadCamera())
        return;
    // Every camera is compared, not just the one shown, because edits to cameras left earlier wait
    // in m_edits.
    bool changed = false;
    for (const CameraEdit& e : m_edits)
        changed = changed || DiffCamera(CameraEditOf(e.slot), e).Any();
    if (!changed)
        return;
    SaveChanges();
    m_bApplied = TRUE;
}

void CDlgCfgCamInfo::OnOK() {
    if (m_push || !ReadCamera())
        return;
    if (!SaveChanges())
        return;
    // A set m_push means that device updates are running. The dialog then stays open until
    // OnPushDone closes it, or keeps it open if an update failed.
    if (m_push)
        m_closeAfterPush = TRUE; // closed when the devices took the settings
    else
        EndDialog(IDOK);
}

HBRUSH CDlgCfgCamInfo::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC || ctlColor == CTLCOLOR_DLG) {
        dc->SetBkMode(TRANSPARENT);
        // The dialog owns this brush and keeps it, as the system uses it after the handler has
        // returned.
        return static_cast<HBRUSH>(m_brush.GetSafeHandle());
    }
    return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CDlgCfgCamInfo::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
