/*
 * Runs the station's main window: it builds the menu, bars, notices and hidden tool windows, docks
 * the working frames as tabs, and turns menu commands, shortcut keys and posted messages into
 * actions. WindowProc sorts the messages and hands the program's own ones to OnCustomMessage,
 * while menu commands arrive through OnCmdMsg at RunCommand, which asks IsCommandEnabled about the
 * lock and the user's rights first. A frame's docked flag decides whether its view item opens or
 * closes the tab. CloseStation is the one-way end and saves the layout while the frames still
 * exist.
 */
#include "app/shell/main_frame.h"
#include "platform/gui/texts.h"
#include "sdk/vantsdk/vantsdk.h"
#include "app/shell/config_pages.h"

#include "config/files/config_backup.h"
#include "config/files/last_config.h"
#include "engine/app_object.h"
#include "engine/engine_log.h"
#include "engine/serial_conflict.h"
#include "engine/stream_mag.h"
#include "pos/pos_app.h"
#include "app/shell/services.h"
#include "app/shell/shell_app.h"
#include "app/shell/splash.h"
#include "app/shell/window_hooks.h"
#include "app/shell/work_frames.h"
#include "playback/page/playback_dlg.h"
#include "playback/backup/backup_dialog.h"
#include "liveview/ptz/floatpanel.h"
#include "liveview/panes/live_env.h"
#include "liveview/panes/prw_pane.h"
#include "liveview/widgets/prwtools.h"
#include "liveview/second/popup_view.h"
#include "liveview/second/secview_frame.h"
#include "config/system/commitlog_dlg.h"
#include "config/system/log_query.h"
#include "config/system/conn_dlg.h"
#include "config/system/disk_manage.h"
#include "config/system/import_dlg.h"
#include "config/system/upgrade_dlg.h"
#include "config/files/reg_setting.h"
#include "config/system/password_dlg.h"
#include "config/system/session.h"
#include "config/system/shortkey_dlg.h"
#include "config/system/user_manager.h"
#include "pos/ui/pos_windows.h"
#include "ui/toolkit.h"
#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"
#include "platform/win32/process.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

// Items whose dialogs come with other parts of the program: none at present (the list keeps a
// placeholder entry, as an array cannot be empty).
const UINT kAbsentCommands[] = {0};
// The loop in OnCreate is bounded by this count and not by the array's size, so the placeholder 0
// is not taken for a command to delete.
const int kAbsentCommandCount = 0;

// Maps a menu command to the function right it needs. 0 means that no right is tied to the command
// here: the default branch of IsCommandEnabled then refuses it, and OnCmdMsg takes it as its own
// when it is listed there by name. A new command therefore needs a case here, or a case in
// IsCommandEnabled together with an entry in OnCmdMsg's list.
int CommandRight(UINT id) {
    switch (id) {
    case ID_IMPORT_CONFIG:
    case ID_EXPORT_CONFIG:
        return 400;
    case ID_RESTORE_DEFAULTS:
        return 401;
    case ID_POS_APP:
        return 402;
    case ID_DISK_MANAGE:
        return 403;
    case ID_LOG_MANAGE:
        return 404;
    case ID_RECORD_BACKUP:
        return 405;
    case ID_SHORTCUT_KEYS:
        return 408;
    case ID_WORK_LOG:
        return 409;
    case ID_CONN_MANAGE:
        return 410;
    case ID_KEY_LOCK:
        return 411;
    case ID_EXIT_SYSTEM:
        return 413;
    case ID_PICTURE_VIEWER:
        return 414;
    case ID_SOFT_KEYBOARD:
        return 415;
    case ID_FILE_EXPLORER:
        return 416;
    case ID_RUN_PROGRAM:
        return 417;
    case ID_BATCH_UPGRADE:
        return 418;
    default:
        return 0;
    }
}

// Turns a path into the form shown in messages. One with a drive letter, such as D:\pic, is
// returned as it is; another is mapped to the platform's native path and recoded from UTF-8 to
// GBK, the encoding of the message texts. When the mapping yields nothing, the path is shown
// unchanged, so that the operator still learns which file is meant.
std::string PathForOperator(const std::string& path) {
    const bool drive =
        path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
    if (drive || path.empty())
        return path;
    const std::string native = win32::NativePath(path.c_str());
    return native.empty() ? path : win32::Utf8ToGbk(native);
}

// Makes one part of a file name out of free text such as a camera's name. Control characters and
// the characters Windows forbids in names become underscores, so a separator in the text cannot
// lead into another folder: "Gate 1/2" gives "Gate 1_2". Null or empty text gives a single
// underscore, so the result is never empty.
std::string SanitizeNamePart(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // The trail byte is copied without the character test, because in GBK it can equal a
        // backslash or a bar (0x5C, 0x7C), and replacing it would spoil the character. A lead byte
        // right before the end of the text has no partner and falls through to the single-byte
        // handling.
        if (c >= 0x81 && p[1]) { // a double-byte character stays whole
            out += *p;
            out += *++p;
            continue;
        }
        if (c < 0x20 || std::strchr("\\/:*?\"<>|", c))
            out += '_';
        else
            out += *p;
    }
    // ".." or a name of dots only would climb out of the folder.
    if (out.find_first_not_of('.') == std::string::npos)
        out.assign(out.size(), '_');
    // Runs until no pair is left, which also breaks up longer runs: "a...b" becomes "a__.b". It
    // ends because each pass removes two dots and adds none.
    for (size_t at; (at = out.find("..")) != std::string::npos;)
        out.replace(at, 2, "__");
    return out.empty() ? "_" : out;
}

// Joins the folder, a backslash when it lacks one, and camera_yyyymmdd_hhmmss(tick).ext. A camera
// named Gate with tick 5000 gives a name that starts with Gate_ and ends in (5000).jpg or
// (5000).bmp. The tick tells apart two pictures of the same second when their ticks differ. The
// camera's name passes through SanitizeNamePart, so the folder argument alone decides where the
// file lands.
std::string SnapshotFileName(const std::string& folder, const char* camera, const SYSTEMTIME& t, DWORD tick,
                             BOOL bmp) {
    char name[160];
    std::snprintf(name, sizeof name, "%s_%04d%02d%02d_%02d%02d%02d(%ld).%s", SanitizeNamePart(camera).c_str(),
                  t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, static_cast<long>(tick),
                  bmp ? "bmp" : "jpg");
    std::string path = folder;
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + name;
}

int CreateFolderPath(const char* path) {
    if (!path || !*path)
        return 0;
    std::string full = path;
    if (full.back() != '\\')
        full += '\\';
    for (size_t at = full.find('\\', 3); at != std::string::npos; at = full.find('\\', at + 1)) {
        const std::string prefix = full.substr(0, at + 1);
        const DWORD attributes = GetFileAttributes(prefix.c_str());
        // A level that exists as a plain file does not pass this test; CreateDirectory is then
        // tried on it, fails, and ends the walk.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        if (!CreateDirectory(prefix.c_str(), nullptr))
            return 0;
    }
    const DWORD attributes = GetFileAttributes(full.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

// Shrinks the rectangle where it is larger than the work area, then shifts it inside. The size is
// settled first because the largest allowed left and top follow from it. In a work area of 1920 by
// 1040 at 0,0, a window of 400 by 300 at left 1800, top 100 moves to left 1520 and keeps its top.
RECT FitRectToWorkArea(const RECT& rect, const RECT& work) {
    const LONG workWidth = std::max<LONG>(work.right - work.left, 0);
    const LONG workHeight = std::max<LONG>(work.bottom - work.top, 0);
    const LONG width = std::clamp<LONG>(rect.right - rect.left, 0, workWidth);
    const LONG height = std::clamp<LONG>(rect.bottom - rect.top, 0, workHeight);
    const LONG left = std::clamp<LONG>(rect.left, work.left, work.right - width);
    const LONG top = std::clamp<LONG>(rect.top, work.top, work.bottom - height);
    return RECT{left, top, left + width, top + height};
}

// Acts on windows that stand on the desktop; a child is skipped, as its place is relative to its
// parent. The nearest monitor is taken, so a frame on the second screen is fitted there and not
// pulled to the primary one. A frame that fits already is not moved, which spares it a repaint.
void FitFrameToWorkArea(CWnd* frame) {
    if (!frame || !frame->m_hWnd || (frame->GetStyle() & WS_CHILD))
        return;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfo(::MonitorFromWindow(frame->m_hWnd, MONITOR_DEFAULTTONEAREST), &info))
        return;
    CRect rect;
    frame->GetWindowRect(&rect);
    const RECT fitted = FitRectToWorkArea(rect, info.rcWork);
    if (!::EqualRect(&fitted, &rect))
        frame->MoveWindow(&fitted, TRUE);
}

namespace {

// The search bar's hidden controls.
constexpr UINT kSearchPickerId = 0x5A10; // four date-time pickers
// The controls use base plus 0 to 3. The bases lie 16 apart, so the ids of pickers and boxes do
// not meet.
constexpr UINT kSearchTypeId = 0x5A20;   // four record-type boxes
constexpr UINT kPageBarId = 0x5A30;      // the docking page bar

std::string Text(UINT id) {
    return static_cast<const char*>(CMiraxWinApp::LoadStr(id));
}

std::string Address(DWORD value) {
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (value >> 24) & 0xFF, (value >> 16) & 0xFF,
                  (value >> 8) & 0xFF, value & 0xFF);
    return text;
}

// The format comes from the string table at run time, so it may hold at most five places, all of
// them %s; texts beyond its places are ignored. The result is cut at 511 bytes.
std::string Format(const std::string& format, const std::string& a, const std::string& b = "",
                   const std::string& c = "", const std::string& d = "", const std::string& e = "") {
    char text[512];
    std::snprintf(text, sizeof text, format.c_str(), a.c_str(), b.c_str(), c.c_str(), d.c_str(), e.c_str());
    return text;
}

} // namespace

// Turns a notice into the line the exception window shows. The meaning of data depends on kind: an
// address for kinds such as 6 to 10, packed numbers for a slot, disk or service, or the number of
// a note to look up. An empty result means that there is nothing to tell, for instance for a slot
// out of range, and AddNotice drops it.
std::string ExceptionNoticeText(WPARAM kind, LPARAM data, const SYSTEMTIME& now) {
    char time[32];
    std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    const std::string address = Address(static_cast<DWORD>(data));
    switch (kind) {
    case 6:
        return Format(Text(3321), time, address, Text(3322));
    case 7:
        return Format(Text(3321), time, address, Text(3323));
    case 8:
        return Format(Text(3321), time, address, Text(3324));
    case 9:
        return Format(Text(3321), time, address, Text(2720));
    case 10:
        return Format(Text(3321), time, address, Text(3325));
    case 12: {
        // The engine sends slot << 16 | camera; the alarm path an address. Only a real slot is named.
        const DWORD slot = static_cast<DWORD>(data) >> 16;
        // The upper half of an address is usually a large number, 2560 for 0x0A000001, and fails
        // the slot test; such data is then printed as an address instead of being used as an
        // index.
        if (slot >= MAX_DEV_SLOTS)
            return Format(Text(3321), time, address, Text(3328));
        const NvrDevRecord dev = ConfigOwner().Device(static_cast<int>(slot));
        return Format(Text(3327), time, dev.DevIP, dev.Camera.CameraName, Text(3328));
    }
    case 13:
        return Format(Text(3321), time, address, Text(3326));
    case 15:
        return Text(3320);
    case 17:
        return Format(Text(3329), time, address);
    case 20: {
        // The slot sits in the low byte and the reason in the next one: 0x0105 is slot 5 with
        // reason 1, which has its own text. Other reasons share text 3330, the one used for
        // unknown kinds too.
        const DWORD slot = static_cast<DWORD>(data) & 0xFF;
        if (slot >= MAX_DEV_SLOTS)
            return "";
        const DWORD reason = (static_cast<DWORD>(data) >> 8) & 0xFF;
        return Format("%s(%s)", Format(Text(3329), time, ConfigOwner().Device(static_cast<int>(slot)).DevIP),
                      Text(reason == 1 ? 1394 : 3330));
    }
    case kNoticeStoreDisk: {
        // The low byte is the drive letter and the bits above it are the alarm kind. With letter 0
        // there is no drive to name, and text 3403, which takes no drive, is used.
        const char letter = static_cast<char>(data & 0xFF);
        const std::string what = Text((data >> 8) == AlarmKindDiskFull ? 3322 : 3324);
        if (letter == 0)
            return Format(Text(3403), time, what);
        return Format(Text(3402), time, std::string(1, letter) + ":", what);
    }
    case kNoticeDeviceMoved: {
        DeviceMove move;
        // The message carries just a number, so the details are fetched from the engine here. When
        // it has no move for that number, no notice is made.
        if (!theApp.m_sys.SysDeviceMove(static_cast<LONG>(data), &move))
            return "";
        return Format(Text(move.back ? 3409 : 3401), time, move.camera, move.serial, move.from, move.to);
    }
    case kNoticeSerialConflict: {
        SerialConflictNote note;
        if (!SerialConflictNoteOf(static_cast<LONG>(data), &note))
            return "";
        return Format(Text(note.ended ? 3411 : 3410), time, note.camera, note.serial, note.at, note.other);
    }
    case kNoticeServerNotListening: {
        // The high word is the service and the low word the port: (2 << 16) | 8000 is service 2 on
        // port 8000. The service is held to the ends of the enum because it is added to 3404 to
        // find its name; a value outside would fetch an unrelated text.
        const LONG service = static_cast<LONG>(data) >> 16;
        if (service < static_cast<LONG>(ListeningServer::RemoteAccess) ||
            service > static_cast<LONG>(ListeningServer::IpServer))
            return "";
        return Format(Text(3404), time, Text(3404 + service), std::to_string(data & 0xFFFF));
    }
    default:
        return Format(Text(3321), time, address, Text(3330));
    }
}

// Kinds 7 and 18 put the drive letter between two table texts, while kind 19 has a fixed text
// without a drive. An unknown kind gives an empty text. DiskStartNoticeText borrows kind 18 for a
// repair that failed.
std::string DiskNoticeText(WPARAM kind, LPARAM letter) {
    const std::string drive(1, static_cast<char>(letter));
    switch (kind) {
    case 7:
        return Text(3110) + drive + Text(3111);
    case 18:
        return Text(3110) + drive + Text(3112);
    case 19:
        return Text(3106);
    default:
        return "";
    }
}

// Text 3400 is itself the format, so its places must match this argument list in order and type:
// six numbers of date and time, the user, the failures, the address and the seconds to wait. A
// translation that swaps a number with a text would make snprintf read the wrong argument.
std::string LoginBackOffNoticeText(const LoginBackOffNotice& notice, const SYSTEMTIME& now) {
    char text[512];
    std::snprintf(text, sizeof text, Text(3400).c_str(), now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, notice.user.c_str(), notice.failures,
                  Address(notice.address).c_str(), notice.waitSeconds);
    return text;
}

// The switch has no default, and the empty text stands behind it: a kind added to DiskStartNote
// without a case here yields no notice.
std::string DiskStartNoticeText(const DiskStartNote& note) {
    const std::string drive = std::string(1, note.letter) + ":";
    switch (note.kind) {
    case DiskStartNote::NotInTable:
        return Format(Text(36105), drive, note.path);
    case DiskStartNote::TargetMissing:
        return Format(Text(36104), drive, note.path);
    case DiskStartNote::Repaired:
        return Format(Text(36103), drive);
    case DiskStartNote::CamerasLost:
        return Format(Text(46161), drive);
    case DiskStartNote::RepairFailed:
        return DiskNoticeText(18, note.letter);
    case DiskStartNote::InUse:
        return Format(Text(36106), drive);
    case DiskStartNote::NoStore:
        return Format(Text(36107), drive, note.path);
    case DiskStartNote::PlaybackOnly:
        return Format(Text(36125), drive, note.path);
    case DiskStartNote::Unwritable:
        return Format(Text(36126), drive, note.path);
    }
    return "";
}

// ---- the frame ----

BEGIN_MESSAGE_MAP(CMainFrame, CFrameUI)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_INITMENUPOPUP()
ON_MESSAGE(WM_MENUCHAR, OnMenuChar)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    // Cleared before the window exists, so that other windows can come in front of the main one.
    cs.dwExStyle &= ~WS_EX_TOPMOST;
    return CFrameUI::PreCreateWindow(cs);
}

// Builds the parts in the order they need each other: the menu, the skinned frame, the tab host
// and status bar, then the hidden tool windows. -1 makes the window's creation fail and is
// returned when the base class, the tab host or the status bar fails. A failure of the later
// windows is passed over, which is why code that uses the alarm bar, the notices or the pickers
// tests their m_hWnd first.
int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    ::SetProp(m_hWnd, "MIRAX MANAGEMENT SYSTEM", reinterpret_cast<HANDLE>(1));
    // Items whose dialogs are not part of the program yet leave the menu before it is skinned.
    if (HMENU menu = ::GetMenu(m_hWnd)) {
        for (int i = 0; i < kAbsentCommandCount; ++i)
            ::DeleteMenu(menu, kAbsentCommands[i], MF_BYCOMMAND);
        // The on-screen keyboard is the desktop's: without one installed, the item would only fail.
        char keyboard[MAX_PATH];
        if (SearchPath(nullptr, "Osk.exe", nullptr, sizeof keyboard, keyboard, nullptr) == 0)
            ::DeleteMenu(menu, ID_SOFT_KEYBOARD, MF_BYCOMMAND);
        // A separator left at the end of a popup, or doubled, goes too.
        for (int p = ::GetMenuItemCount(menu) - 1; p >= 0; --p) {
            HMENU popup = ::GetSubMenu(menu, p);
            if (!popup)
                continue;
            // Starting as if a separator had just been seen also removes one at the top of the
            // popup. After a deletion the next item moves into the freed position, so i steps back
            // before the loop raises it; otherwise that item would be skipped.
            bool lastWasSeparator = true;
            for (int i = 0; i < ::GetMenuItemCount(popup); ++i) {
                // GetMenuItemID gives 0 for a separator but -1 for an item that opens a submenu,
                // so submenus are not mistaken for separators.
                const bool separator = ::GetMenuItemID(popup, i) == 0;
                if (separator && lastWasSeparator) {
                    ::DeleteMenu(popup, i--, MF_BYPOSITION);
                    continue;
                }
                lastWasSeparator = separator;
            }
            const int count = ::GetMenuItemCount(popup);
            if (count > 0 && ::GetMenuItemID(popup, count - 1) == 0)
                ::DeleteMenu(popup, count - 1, MF_BYPOSITION);
        }
    }
    m_bTvWallItem = TRUE;
    if (CFrameUI::OnCreate(cs) == -1)
        return -1;
    // With the id AFX_IDW_PANE_FIRST the framework's layout gives the tab host the client area
    // that the bars leave over.
    if (!m_tabHost.Create(nullptr, "", 0x50800000, CRect(0, 0, 0, 0), this, AFX_IDW_PANE_FIRST))
        return -1;
    SetWindowText("Tavo-2000 NVR");
    static const UINT indicators[] = {ID_SEPARATOR, 0xE701, 0xE702, 0xE703};
    if (!m_statusBar.Create(this, 0x50008200, 0xE801) || !m_statusBar.SetIndicators(indicators, 4))
        return -1;
    // The exception notices, hidden until the first one; the automatic lock; the full-screen bar.
    m_dlgException.Create(CDlgExceptionIn::IDD, this);
    m_dlgException.ShowWindow(SW_HIDE);
    // The alarm bar above the status bar.
    if (m_dlgAlarm.Create(this))
        DockAlarmBar();

    // The monitor keeps this window's handle for its wake message, so OnDestroy has to stop it
    // before the window is gone.
    m_idle.Start(static_cast<int>(ConfigOwner().SystemParam().LockScreen), m_hWnd, WM_IDLE_WAKE,
                 &PostIdleLock);
    // The system page's save re-arms the automatic lock.
    CDlgCfgLocal::s_pfnSetLockTime = [](int minutes) {
        // The hook is a plain function pointer and cannot carry this frame, so the main window is
        // looked up at each call; when it is not a CMainFrame nothing happens.
        if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
            frame->IdleMonitor().SetLockTime(minutes);
    };
    InstallConfigPageHooks();
    m_escFull.Create(IDD_ESCFULL, this);
    m_escFull.ShowWindow(SW_HIDE);
    // The tip that hot plugging is not supported, for while the PC's panel is open: hidden.
    m_dlgPanOpenTip.Create(IDD_PANEL_OPEN_TIP, this);
    m_dlgPanOpenTip.ShowWindow(SW_HIDE);
    // The docking page bar, docked at the left edge and hidden: no window of the program adds a page
    // to it, so it stays empty and is never shown. A skinned frame has no auto-hide bars, so its pin
    // would find no bar to fold into and it stays docked.
    EnableDocking(CBRS_ALIGN_ANY);
    if (m_pageBar.Create("", this, CSize(200, 200), kPageBarId, WS_CHILD | CBRS_LEFT)) {
        m_pageBar.EnableDocking(CBRS_ALIGN_ANY);
        DockControlBar(&m_pageBar, AFX_IDW_DOCKBAR_LEFT);
    }
    // The search bar's pickers and record-type boxes, hidden.
    const CRect none(0, 0, 0, 0);
    // Even numbers are date pickers and odd ones time pickers: 0 and 1 stand for the start, 2 and
    // 3 for the end. ShowPlaybackSearch fills them in this order.
    for (int i = 0; i < 4; ++i) {
        m_search.pickers[i].Create(WS_CHILD | (i % 2 ? DTS_TIMEFORMAT : DTS_SHORTDATEFORMAT), none, this,
                                   kSearchPickerId + i);
        m_search.types[i].Create("", WS_CHILD | BS_AUTOCHECKBOX, none, this, kSearchTypeId + i);
    }
    // Timer 1 refreshes the status text and checks the alarm bar once a second in OnTimer. It
    // starts after the bars exist.
    SetTimer(1, 1000, nullptr);
    RecalcLayout();
    return 0;
}

// Copies a search of the playback page into the search fields and the hidden controls. The camera
// mask has one bit per camera: a mask of 5 marks entries 0 and 2 as playing and clears the other
// 62.
void CMainFrame::ShowPlaybackSearch(const PbSearchShown& shown) {
    m_search.start = shown.start;
    m_search.end = shown.end;
    m_search.shown = 1;
    m_search.recordTypes = shown.recordTypes;
    for (int c = 0; c < 64; ++c)
        m_search.playing[c] = static_cast<int>(shown.cameraMask >> c & 1);
    // Start and end appear twice because a date picker and a time picker each take the full time
    // and show their own half of it.
    const time_t shownTimes[4] = {shown.shownStart, shown.shownStart, shown.shownEnd, shown.shownEnd};
    for (int i = 0; i < 4; ++i) {
        SYSTEMTIME st{};
        // A time that cannot be turned into a SYSTEMTIME leaves its picker as it was.
        if (m_search.pickers[i].m_hWnd && CTime(shownTimes[i]).GetAsSystemTime(st))
            m_search.pickers[i].SetTime(&st);
    }
    // A negative boxTypes means that the boxes have no choice of their own and follow the types
    // searched for. Bits 0 to 3 tick the four boxes: 6 ticks the second and the third.
    const int boxes = shown.boxTypes >= 0 ? shown.boxTypes : shown.recordTypes;
    for (int i = 0; i < 4; ++i)
        if (m_search.types[i].m_hWnd)
            m_search.types[i].SetCheck(boxes >> i & 1 ? BST_CHECKED : BST_UNCHECKED);
}

void CMainFrame::OnSize(UINT type, int cx, int cy) {
    // The base class lays out the bars first, since DockAlarmBar reads the status bar's new place
    // on the screen.
    CFrameUI::OnSize(type, cx, cy);
    DockAlarmBar();
}

// True while the alarm bar has a place to sit: the main window visible, neither minimised nor in
// full screen, and a status bar whose own visible style is set. DockAlarmBar acts on it, and the
// timer compares it with what the alarm bar shows.
bool CMainFrame::AlarmBarShown() {
    return !m_bFullScreen && IsWindowVisible() && !IsIconic() && m_statusBar.m_hWnd &&
           (m_statusBar.GetStyle() & WS_VISIBLE);
}

// Places the alarm bar on top of the status bar and as wide as it, in screen coordinates, or hides
// it when AlarmBarShown says no. Size and move messages can arrive before both windows exist,
// during OnCreate for instance; the first test lets those calls end without effect.
void CMainFrame::DockAlarmBar() {
    if (!m_dlgAlarm.m_hWnd || !m_statusBar.m_hWnd)
        return;
    if (!AlarmBarShown()) {
        m_dlgAlarm.ShowWindow(SW_HIDE);
        return;
    }
    CRect status;
    m_statusBar.GetWindowRect(&status);
    CDlgAlarm& bar = m_dlgAlarm;
    // The old rectangle is needed to work out the open list: old top minus open top is the height
    // by which the list stands above the bar. With an old top of 900 and an open top of 700, a bar
    // moved to top 800 gets an open top of 600.
    const CRect old = bar.m_rcBar;
    bar.m_rcBar = CRect(status.left, status.top - CDlgAlarm::kBarHeight, status.right, status.top);
    // An open list moves with the bar and keeps its height.
    if (bar.m_rcOpen.IsRectEmpty())
        bar.m_rcOpen = bar.m_rcBar;
    else
        bar.m_rcOpen = CRect(bar.m_rcBar.left, bar.m_rcBar.top - (old.top - bar.m_rcOpen.top),
                             bar.m_rcBar.right, bar.m_rcBar.bottom);
    bar.MoveWindow(&bar.m_rcBar);
    // Shown without activation, so that the keyboard focus stays where the operator is working.
    if (!bar.IsWindowVisible())
        bar.ShowWindow(SW_SHOWNOACTIVATE);
    RaiseAlarmBar();
}

// Puts the alarm bar back above the main window when it has fallen behind. The walk goes down the
// z-order from the bar; meeting the main window there means that the order is right, and nothing
// is moved. That matters because the timer calls this each second and WindowProc on activation and
// position changes.
void CMainFrame::RaiseAlarmBar() {
    if (!m_dlgAlarm.m_hWnd || !m_dlgAlarm.IsWindowVisible())
        return;
    for (HWND below = ::GetWindow(m_dlgAlarm.m_hWnd, GW_HWNDNEXT); below;
         below = ::GetWindow(below, GW_HWNDNEXT))
        if (below == m_hWnd)
            return;
    // Directly above the main window, below whatever lies above it (dialogs, menus).
    HWND above = ::GetWindow(m_hWnd, GW_HWNDPREV);
    ::SetWindowPos(m_dlgAlarm.m_hWnd, above ? above : HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Plays the alarm picked in the alarm bar; nothing happens on a locked station or without the
// playback flag. An existing frame goes through ActivateFrameTab, because ShowFrameCommand works
// as a switch and would close a docked one. Time and channels are stored in the page before the
// message is posted, so they are in place when it is handled.
void CMainFrame::PlayAlarm() {
    CMiraxWinApp& app = theWinApp;
    if (!app.m_PlaybackFlag || app.IsLocked())
        return;
    if (!app.m_pPlayFrm)
        ShowFrameCommand(FRAME_PLAY);
    else
        ActivateFrameTab(reinterpret_cast<CFrameUI*>(app.m_pPlayFrm), FRAME_PLAY);
    // Read again, as ShowFrameCommand may have created the frame just now, or failed to.
    CPlayFrame* frame = app.m_pPlayFrm;
    if (!frame || !frame->m_PlaybackDlg.m_hWnd)
        return;
    CPlaybackDlg& page = frame->m_PlaybackDlg;
    page.m_nLogPlayTime = m_dlgAlarm.m_tAlarmPlayTime;
    // The 64 channels are split into two words, 0 to 31 in the low one and 32 to 63 in the high
    // one: channel 33 alone gives Lo 0 and Hi 2.
    page.m_nLogPlayMaskLo = static_cast<ULONG>(m_dlgAlarm.m_u64AlarmPlayChans);
    page.m_nLogPlayMaskHi = static_cast<ULONG>(m_dlgAlarm.m_u64AlarmPlayChans >> 32);
    page.PostMessage(WM_PB_ALARM_PLAY, 0, 0);
    std::fprintf(stderr, "Tavo-2000: alarm playback of 0x%llx from %ld\n",
                 static_cast<unsigned long long>(m_dlgAlarm.m_u64AlarmPlayChans),
                 static_cast<long>(m_dlgAlarm.m_tAlarmPlayTime));
}

// Cuts the ties that lead back to this window while its handle is still valid: the timer, the
// queue's sink, the hooks of the configuration pages and the idle monitor. Left in place, they
// would go on calling into a frame that is gone. The base class comes last.
void CMainFrame::OnDestroy() {
    KillTimer(1);
    theApp.m_sys.m_MainWndMsgQueue.SetSink(nullptr);
    CDlgCfgLocal::s_pfnSetLockTime = nullptr;
    RemoveConfigPageHooks();
    m_idle.Stop();
    ::RemoveProp(m_hWnd, "MIRAX MANAGEMENT SYSTEM");
    CFrameUI::OnDestroy();
}

// The count of recording cameras in the status bar; the program's standard output hears of a change.
void CMainFrame::UpdateStatusText() {
    // Slots not in use are skipped, so the connected figure can stand against the number of used
    // devices: 12/16 means that four cameras are without a connection.
    int recording = 0, connected = 0;
    for (int s = 0; s < MAX_DEV_SLOTS; ++s) {
        const NvrDevRecord dev = ConfigOwner().Device(s);
        if (!dev.IsUsed)
            continue;
        connected += dev.Camera.Connected ? 1 : 0;
        recording += dev.Camera.IsRecording ? 1 : 0;
    }
    char text[256];
    // A locked station says so, and how to unlock it, in the status bar and the caption.
    const BOOL locked = theWinApp.IsLocked();
    if (locked)
        std::snprintf(text, sizeof text, "%s  REC %d", static_cast<const char*>(CMiraxWinApp::LoadStr(3396)),
                      recording);
    else
        std::snprintf(text, sizeof text, "%s  %s: %d/%d  REC %d", theApp.m_CurUserName,
                      static_cast<const char*>(CMiraxWinApp::LoadStr(4001)), connected, theApp.m_UsedDevCount,
                      recording);
    m_statusBar.SetPaneText(0, text);
    // The caption is written again only when the lock state has changed since the last run;
    // redrawing the whole frame each second would be wasted and could flicker.
    if (locked != m_lockShown) {
        m_lockShown = locked;
        CString caption = "Tavo-2000 NVR";
        if (locked)
            caption += CString(" - ") + CMiraxWinApp::LoadStr(3396);
        SetWindowText(caption);
        RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE); // the skinned caption shows it
    }
    if (recording != m_recordingShown) {
        m_recordingShown = recording;
        std::fprintf(stderr, "Tavo-2000: %d cameras recording\n", recording);
    }
}

void CMainFrame::OnTimer(UINT_PTR id) {
    // The bar is docked again when its visibility and AlarmBarShown disagree, in either direction:
    // hidden though it should show, or shown though it should not.
    if (id == 1) {
        UpdateStatusText();
        // The bar follows the main window's showing and hiding, which sends no size.
        if (m_dlgAlarm.m_hWnd && !m_dlgAlarm.IsWindowVisible() == AlarmBarShown())
            DockAlarmBar();
        RaiseAlarmBar();
    } else if (id == 2) { // the run's time is over: close as the exit command does, without asking
        KillTimer(2);
        // The hook answers message boxes with OK from here on, so the question in OnClose does not
        // wait for anyone. The close is posted and not sent, so that this handler returns first.
        theWinApp.m_Hooks.messageBox = [](const char*, UINT) { return static_cast<int>(IDOK); };
        PostMessage(WM_CLOSE);
    } else
        CFrameUI::OnTimer(id);
}

// ---- tabs ----

BOOL CMainFrame::ActivateFrameTab(CFrameUI* frame, int id) {
    CVykTabCtrl* tabs = Tabs();
    // A frame that is visible already, as the selected tab or as a window of its own, needs
    // nothing; FALSE then says that no tab was selected or added.
    if (!frame || !tabs || !tabs->m_hWnd || frame->IsWindowVisible())
        return FALSE;
    int index = -1;
    // A frame that has a tab gets it selected. Without one a tab is added below, titled by the id;
    // an id without a case gets an empty title.
    if (tabs->FindTabWnd(frame, &index)) {
        tabs->SetCurSel(index);
        tabs->ShowTabWnd(index);
        return TRUE;
    }
    UINT title = 0;
    switch (id) {
    case FRAME_PRIM:
        title = 3301;
        break;
    case FRAME_SECVIEW:
        title = 3302;
        break;
    case FRAME_PLAY:
        title = 3303;
        break;
    case FRAME_EMAP:
        title = 3304;
        break;
    case FRAME_SETUP:
        title = 3305;
        break;
    case FRAME_WALL:
        title = 3306;
        break;
    }
    return tabs->AddTabWnd(frame, title ? CMiraxWinApp::LoadStr(title) : CString(), FALSE, FALSE, TRUE);
}

// Takes a frame out of the tab bar. The tab control deletes its selected tab, so the frame's tab
// must be selected first. The steps after that also run for a frame without a tab, so one that
// stands outside as a window is fitted to the screen and has its docked flag cleared as well.
void CMainFrame::CloseFrameTab(CFrameUI* frame) {
    CVykTabCtrl* tabs = Tabs();
    if (!frame || !tabs || !tabs->m_hWnd)
        return;
    int index = -1;
    if (tabs->FindTabWnd(frame, &index)) {
        tabs->SetCurSel(index);
        tabs->DelSelTab();
    }
    // A frame that leaves the tab bar as a window of its own stays on the screen.
    FitFrameToWorkArea(frame);
    // Closed through its view item: no longer docked, so the next click docks it again.
    if (LONG* docked = DockedFlag(frame))
        *docked = 0;
}

// The action of a view item, which works as a switch. An existing frame with its docked flag set
// is closed; one without it is activated, and the flag is set once the frame has a tab. A frame
// that does not exist yet is created and given a tab. The TV wall's flag is not set here, so
// showing the wall does not make the next click close it.
void CMainFrame::ShowFrameCommand(int id) {
    CMiraxWinApp& app = theWinApp;
    CFrameUI* frame = nullptr;
    switch (id) {
    case FRAME_PRIM:
        frame = reinterpret_cast<CFrameUI*>(app.m_pPrimFrm);
        break;
    case FRAME_SECVIEW:
        frame = reinterpret_cast<CFrameUI*>(app.m_pSecViewFrm);
        break;
    case FRAME_PLAY:
        frame = reinterpret_cast<CFrameUI*>(app.m_pPlayFrm);
        break;
    case FRAME_EMAP:
        frame = reinterpret_cast<CFrameUI*>(app.m_pEmapFrame);
        break;
    case FRAME_SETUP:
        frame = reinterpret_cast<CFrameUI*>(app.m_pSetupFrm);
        break;
    case FRAME_WALL:
        frame = reinterpret_cast<CFrameUI*>(app.m_pWallFrm);
        break;
    }
    if (frame) {
        LONG* docked = DockedFlag(frame);
        // The pointer is null for the main console, which therefore always takes the other branch:
        // its item brings it up but does not close it.
        if (docked && *docked) {
            CloseFrameTab(frame);
        } else {
            ActivateFrameTab(frame, id);
            // Docked as a tab by the view item: the item now closes it again.
            if (docked && id != FRAME_WALL && Tabs() && Tabs()->FindTabWnd(frame, nullptr))
                *docked = 1;
        }
        return;
    }
    frame = app.CreateFrame(id);
    if (!frame || !Tabs())
        return;
    Tabs()->AddTabWnd(frame,
                      CMiraxWinApp::LoadStr(id == FRAME_SECVIEW ? 3302
                                            : id == FRAME_PLAY  ? 3303
                                            : id == FRAME_EMAP  ? 3304
                                            : id == FRAME_SETUP ? 3305
                                                                : 3306),
                      FALSE, FALSE, TRUE);
    if (id != FRAME_WALL)
        if (LONG* docked = DockedFlag(frame))
            *docked = 1;
}

void CMainFrame::OpenAllViews() {
    CVykTabCtrl* tabs = Tabs();
    if (!tabs || !tabs->m_hWnd)
        return;
    EngineLog().Printf("Open All Views");
    CMiraxWinApp& app = theWinApp;
    const bool twoMonitors = app.m_MonitorMgr.GetMonitorCount() > 1;
    // The TV wall has its tab when the decode card has TV outputs, as at start-up.
    const bool tvWall = GetDisplayChannelCount() > 0;
    // The number to reach is 4 for the console, playback, configuration and e-map, with one more
    // for a second monitor and one for the TV wall. With both it is 6, and nothing is done when
    // that many tabs are open.
    if (tabs->GetItemCount() >= (twoMonitors ? 5 : 4) + (tvWall ? 1 : 0))
        return;
    // The two arrays run in step: a frame added to one needs its title at the same place in the
    // other, a higher loop bound and a case below, as the default branch stands for the e-map.
    const int ids[] = {FRAME_SECVIEW, FRAME_PLAY, FRAME_SETUP, FRAME_EMAP};
    const UINT titles[] = {3302, 3303, 3305, 3304};
    for (int i = 0; i < 4; ++i) {
        if (ids[i] == FRAME_SECVIEW && !twoMonitors)
            continue;
        CFrameUI* existing = nullptr;
        switch (ids[i]) {
        case FRAME_SECVIEW:
            existing = reinterpret_cast<CFrameUI*>(app.m_pSecViewFrm);
            break;
        case FRAME_PLAY:
            existing = reinterpret_cast<CFrameUI*>(app.m_pPlayFrm);
            break;
        case FRAME_SETUP:
            existing = reinterpret_cast<CFrameUI*>(app.m_pSetupFrm);
            break;
        default:
            existing = reinterpret_cast<CFrameUI*>(app.m_pEmapFrame);
            break;
        }
        const CString title = CMiraxWinApp::LoadStr(titles[i]);
        if (!existing) {
            CFrameUI* frame = app.CreateFrame(ids[i]);
            if (!frame)
                continue;
            tabs->AddTabWnd(frame, title, FALSE, TRUE, FALSE);
            if (LONG* docked = DockedFlag(frame))
                *docked = 1;
        } else if (!existing->IsWindowVisible() && !tabs->FindTabWnd(existing, nullptr)) {
            // The last argument of AddTabWnd selects the new tab. An existing frame is selected as
            // it comes back, except the secondary preview, which leaves the operator's current tab
            // in front.
            const bool keepSelection = ids[i] == FRAME_SECVIEW;
            tabs->AddTabWnd(existing, title, FALSE, TRUE, keepSelection ? FALSE : TRUE);
            if (LONG* docked = DockedFlag(existing))
                *docked = 1;
        }
    }
    // Back as the last tab, without changing the selected one; one shown outside stays there.
    if (tvWall)
        if (CFrameUI* wall = app.CreateFrame(FRAME_WALL);
            wall && !wall->IsWindowVisible() && !tabs->FindTabWnd(wall, nullptr))
            tabs->AddTabWnd(wall, CMiraxWinApp::LoadStr(3306), FALSE, FALSE, FALSE);
}

// ---- preview switch ----

void CMainFrame::SwitchPreviews(WPARAM state) {
    // Keeps live view and playback from running behind other tabs: the live panes run while the
    // main console shows, playback may run while its page shows, and both rest when neither does.
    // state serves only to drop repeated messages; what to do is read from the visibility of the
    // frames.
    if (m_hasPreviewState && state == m_lastPreviewState)
        return;
    m_hasPreviewState = TRUE;
    m_lastPreviewState = state;
    CMiraxWinApp& app = theWinApp;
    CPlaybackDlg* playback =
        app.m_pPlayFrm && app.m_pPlayFrm->m_PlaybackDlg.m_hWnd ? &app.m_pPlayFrm->m_PlaybackDlg : nullptr;
    LiveViewApp& live = LiveApp();
    // Pauses a running playback and notes that it was done here. The note lets the return to the
    // page resume this pause and leave alone one the operator made.
    const auto pausePlayback = [&] {
        if (!m_bPlaybackPaused && playback && playback->PlayState() == 1 && playback->Pause())
            m_bPlaybackPaused = TRUE;
    };
    // Notes the device each pane holds, -1 for none, before stopping it. The flag makes a second
    // call return at once; without it, a change between two other tabs would read the panes again
    // after they were stopped and could lose the cameras to bring back.
    const auto stopPreviews = [&] {
        if (m_bPreviewsStopped)
            return;
        for (int i = 0; i < PANEL_PANES; ++i) {
            CDlgPrwPane* pane = live.m_pPrwPane[i];
            m_savedPaneCamera[i] = pane && pane->m_hWnd ? pane->HeldDevice() : -1;
            if (pane && pane->m_hWnd && m_savedPaneCamera[i] >= 0)
                pane->StopPreview(pane->m_nDevice, pane->m_nChannel);
            if (pane && pane->m_hWnd)
                pane->HoldLiveVideo(TRUE); // a clip pauses; one that ends starts no preview
        }
        m_bPreviewsStopped = TRUE;
    };
    if (app.m_pPrimFrm && app.m_pPrimFrm->m_hWnd && app.m_pPrimFrm->IsWindowVisible()) {
        pausePlayback();
        if (m_bPreviewsStopped) {
            for (int i = 0; i < PANEL_PANES; ++i) {
                CDlgPrwPane* pane = live.m_pPrwPane[i];
                if (!pane || !pane->m_hWnd)
                    continue;
                pane->HoldLiveVideo(FALSE); // the camera a clip's end left to it starts
                // Checked again because the camera may have left the slot while the console was
                // hidden. OnCustomMessage also sets the saved entry to -1 on a removal, so a new
                // camera in the same slot is not started in its place.
                const LONG slot = m_savedPaneCamera[i];
                if (slot >= 0 && slot < MAX_DEV_SLOTS && ConfigOwner().Device(slot).IsUsed)
                    pane->StartPreview(slot, 0);
            }
            // Opened after the loop, when the panes have their cameras again, and for the current
            // pane alone.
            const LONG cur = live.m_nCurPane;
            if (live.m_bPreviewSound && cur >= 0 && cur < PANEL_PANES && live.m_pPrwPane[cur])
                live.m_pPrwPane[cur]->OpenSound(live.m_pPrwPane[cur]->m_nDevice,
                                                live.m_pPrwPane[cur]->m_nChannel);
            m_bPreviewsStopped = FALSE;
        }
    } else if (app.m_pPlayFrm && app.m_pPlayFrm->m_hWnd && app.m_pPlayFrm->IsWindowVisible()) {
        stopPreviews();
        if (m_bPlaybackPaused) {
            // State 2 is a pause; a playback that has ended meanwhile is not started again. The
            // flag is cleared in both cases, as the pause it stood for is over.
            if (playback && playback->PlayState() == 2)
                playback->Play();
            m_bPlaybackPaused = FALSE;
        }
    } else {
        stopPreviews();
        pausePlayback();
    }
    std::fprintf(stderr, "Tavo-2000: live previews %s, playback %s\n",
                 m_bPreviewsStopped ? "stopped" : "running",
                 m_bPlaybackPaused ? "paused" : "not paused by the switch");
}

// Brings the switch back in step after other code has started the panes. Clearing the stop flag
// lets stopPreviews note the cameras the panes hold now, should the console be hidden. Clearing
// the remembered state keeps the call below from being dropped as a repeat.
void CMainFrame::PreviewsStarted() {
    CMiraxWinApp& app = theWinApp;
    const bool shown = app.m_pPrimFrm && app.m_pPrimFrm->m_hWnd && app.m_pPrimFrm->IsWindowVisible();
    m_bPreviewsStopped = FALSE;
    m_hasPreviewState = FALSE;
    SwitchPreviews(shown ? 1 : 0);
}

// ---- layout ----

void CMainFrame::SaveLayout(LastConfigRecord* out) {
    // Collects the layout anew, then gives it to the caller when out is not null, keeps it in the
    // application's m_Layout and writes it to the file. The main console counts as one tab from
    // the start and has kind 0, so unused places of TabOrder also read 0; OpenWindowCount says how
    // many are meant.
    LastConfigRecord record;
    record.CuShowWindow = 0;
    record.OpenWindowCount = 1;
    for (LONG& kind : record.TabOrder)
        kind = 0;
    CMiraxWinApp& app = theWinApp;
    // The place in this array plus one is the kind written to the record: playback, at index 1, is
    // kind 2. The order is thus part of the saved file's meaning, and changing it would make an
    // existing file open other tabs.
    CFrameUI* frames[5] = {
        reinterpret_cast<CFrameUI*>(app.m_pSecViewFrm), reinterpret_cast<CFrameUI*>(app.m_pPlayFrm),
        reinterpret_cast<CFrameUI*>(app.m_pSetupFrm), reinterpret_cast<CFrameUI*>(app.m_pEmapFrame),
        reinterpret_cast<CFrameUI*>(app.m_pWallFrm)};
    CVykTabCtrl* tabs = Tabs();
    for (int code = 1; code <= 5; ++code) {
        CFrameUI* frame = frames[code - 1];
        if (!frame || !frame->m_hWnd)
            continue;
        int index = -1;
        // A docked frame is recorded by its tab position, and a visible one outside the tab bar by
        // its rectangle; a frame that is neither leaves no trace. Tabs in the order console,
        // playback, e-map give TabOrder 0, 2, 4 and a count of 3.
        if (tabs && tabs->FindTabWnd(frame, &index)) {
            if (index >= 0 && index < 6)
                record.TabOrder[index] = code;
            ++record.OpenWindowCount;
            if (frame->IsWindowVisible())
                record.CuShowWindow = code;
        } else if (frame->IsWindowVisible()) {
            record.ShowOutFlag[code] = 1;
            frame->GetWindowRect(&record.FrameRect[code]);
        }
    }
    // The split layouts and the camera of each main-console pane as the operator left them.
    record.PreviewMode = LiveApp().m_nSavedLayout[0];
    for (int i = 0; i < PANEL_PANES; ++i) {
        const CDlgPrwPane* pane = LiveApp().m_pPrwPane[i];
        // While the main console is hidden its previews are stopped: the cameras they will show again.
        record.CameraWnd[i] = m_bPreviewsStopped ? m_savedPaneCamera[i] : pane ? pane->HeldDevice() : -1;
    }
    record.SecondPreviewMode = LiveApp().m_nSavedLayout[1];
    record.PlaybackMode = app.m_Layout.PlaybackMode;
    record.CurShowStateWindow = 0;
    record.StateWindowHeight = 0;
    record.SystemLock = m_keyLock.IsOn() ? 1 : 0;
    record.WindowRatioRead = app.m_WindowRatio;
    record.WindowRatio = app.m_CurWindowRatio;
    if (out)
        *out = record;
    app.m_Layout = record;
    // A failed write is logged and does not hold up the caller; m_Layout has the new values in
    // either case.
    if (!WriteLastConfig(record))
        EngineLog().Printf("the window layout could not be written to LastConfig.ini");
}

// Asks the window with this title to close and does not wait for it. TRUE also when no such window
// is open; FALSE is kept for a null title.
BOOL CMainFrame::CloseWindowByTitle(const char* title) {
    if (!title)
        return FALSE;
    if (HWND window = ::FindWindow(nullptr, title))
        ::PostMessage(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// ---- close ----

void CMainFrame::OnClose() {
    CMiraxWinApp& app = theWinApp;
    // A locked station refuses the close without a word, and a user without right 413 is told so.
    // Otherwise the operator has to confirm, with the second button as the default so that a stray
    // Enter does not end the program. A restart or reboot under way skips the question but not the
    // two checks before it.
    if (app.IsLocked())
        return;
    if (!app.m_Rights.Has(413)) {
        AfxMessageBox(CMiraxWinApp::LoadStr(3505), 0x80040);
        return;
    }
    if (!app.m_RestartPending && !app.m_Reboot &&
        AfxMessageBox(CMiraxWinApp::LoadStr(3504), 0x80031 | MB_DEFBUTTON2) != IDOK)
        return;
    CloseStation();
}

// The orderly end: the layout saved, the libraries' windows closed, the engine stopped, the views
// destroyed, then the frame itself.
void CMainFrame::CloseStation() {
    // Runs once. A further WM_CLOSE or WM_ENDSESSION can be handled while the shutdown is going
    // on, and without this flag it would stop the engine and destroy the views a second time.
    if (m_bClosing)
        return;
    CMiraxWinApp& app = theWinApp;
    m_bClosing = TRUE;
    if (m_keyLock.IsOn())
        m_keyLock.Remove();
    // Done before windows are destroyed, since SaveLayout reads the tabs, the frames' rectangles
    // and the panes' cameras from the live windows.
    SaveLayout();
    CloseLibraryWindows();
    ExitPosModule();
    PosSetTimerRequest(nullptr);
    CloseWindowByTitle("Player");
    CloseWindowByTitle(CMiraxWinApp::LoadStr(5056));
    // A splash that is up already is kept; otherwise one is shown now, before SysUninit occupies
    // this thread.
    if (!app.m_pSplash) {
        app.m_pSplash = new CSplashDlg;
        app.m_pSplash->Show();
        app.m_pSplash->SetStatusText(CMiraxWinApp::LoadStr(3314));
    }
    EngineLog().Printf("Release splash ");
    // The engine is stopped before the views are destroyed, so that it does not go on serving
    // windows that are being taken down.
    theApp.m_sys.SysUninit();
    EngineLog().Printf("~_~ sys class destroy finished ");
    EngineLog().Printf("start to destroy views");
    // Goes backwards through the registration, so that windows made later are destroyed before
    // earlier ones they may depend on. Destroying a window takes its children and owned windows
    // along, hence the test for handles that are already gone.
    for (auto it = app.m_RegisteredWnds.rbegin(); it != app.m_RegisteredWnds.rend(); ++it) {
        if (!::IsWindow(*it))
            continue;
        char title[33]{};
        ::GetWindowText(*it, title, 32);
        EngineLog().Printf("destroy view %s", title);
        ::DestroyWindow(*it);
    }
    // The handles and the frame pointers are dropped together, here and in the toolkit's copy
    // below. What runs until the end of the process tests these pointers for null, and a stale one
    // would lead to a destroyed frame.
    app.m_RegisteredWnds.clear();
    app.m_pPrimFrm = nullptr;
    app.m_pSecViewFrm = nullptr;
    app.m_pPlayFrm = nullptr;
    app.m_pSetupFrm = nullptr;
    app.m_pEmapFrame = nullptr;
    app.m_pWallFrm = nullptr;
    ToolkitApp& ui = UiApp();
    ui.m_pConsoleFrame = nullptr;
    for (CFrameUI*& f : ui.m_pWorkFrames)
        f = nullptr;
    EngineLog().Printf("end to destroy views");
    if (m_tabHost.m_hWnd)
        m_tabHost.DestroyWindow();
    if (g_StreamMag) {
        delete g_StreamMag;
        g_StreamMag = nullptr;
    }
    if (app.m_pSplash) {
        app.m_pSplash->Close();
        delete app.m_pSplash;
        app.m_pSplash = nullptr;
    }
    m_bShutDown = TRUE;
    CFrameUI::OnClose();
    DestroyWindow();
}

// ---- commands ----

// The backup chosen in the import dialog is restored at the next start: the registry carries the
// choice; the restart is offered at once.
void CMainFrame::ImportConfiguration() {
    CMiraxWinApp& app = theWinApp;
    CDlgRefreshConfig dlg(this);
    dlg.m_strFolder = GetConfigBackupFolder().c_str();
    if (dlg.DoModal() != IDOK)
        return;
    if (AfxMessageBox(CMiraxWinApp::LoadStr(1759), 0x80034) != IDYES)
        return;
    CRegSetting& reg = RegSetting();
    // The backup's accounts are restored on behalf of the importer, under the rule of account changes.
    if (reg.SetBRestoreConfig(1) != 0 || reg.SetBReSetConfig(0) != 0 ||
        reg.SetConfigName(dlg.m_strFileName) != 0 || reg.SetConfigImporter(theApp.m_CurUserName) != 0) {
        // When one of the values cannot be written, the restore mark is taken back, so that the
        // next start does not act on an incomplete choice, such as a mark without its file name.
        reg.SetBRestoreConfig(0);
        AfxMessageBox(CMiraxWinApp::LoadStr(8123), 0x80010);
        return;
    }
    SysLogRecord log;
    log.MajorLogType = 3;
    log.SubLogType = 359;
    std::snprintf(log.Operator, sizeof log.Operator, "%s", theApp.m_CurUserName);
    theApp.m_sys.m_SysLogQueue.AddLog(log);
    EngineLog().Printf("configuration import of %s at the next start", dlg.m_strFileName.GetString());
    // Declining the restart leaves the choice in the registry: the import then takes place at
    // whichever start comes next.
    if (AfxMessageBox(CMiraxWinApp::LoadStr(1773), 0x80031) == IDOK) {
        app.m_RestartPending = 1;
        SendMessage(WM_CLOSE);
    }
}

// Decides whether a command may run now and sets checked for its menu item's tick. RunCommand asks
// it again before acting, so the state and the rights are enforced here and not just shown in the
// menu. The order counts: the lock command passes in any state, a locked station refuses the rest,
// and then each command's own condition is tested. checked is written on every path and must not
// be null.
BOOL CMainFrame::IsCommandEnabled(UINT id, BOOL* checked) {
    CMiraxWinApp& app = theWinApp;
    *checked = FALSE;
    if (id == ID_LOCK_SYSTEM)
        return TRUE;
    if (app.IsLocked())
        return FALSE;
    // A frame that does not exist, or one without a flag, counts as not docked, so the menu can be
    // updated before the frames are created.
    auto docked = [](CFrameUI* frame) {
        LONG* flag = frame ? DockedFlag(frame) : nullptr;
        return flag && *flag;
    };
    switch (id) {
    case ID_SWITCH_USER:
    case ID_CHANGE_PASSWORD:
    case ID_OPEN_ALL_VIEWS:
    case ID_CLOSE_ALL_VIEWS:
    case ID_ABOUT:
    case ID_USER_MANUAL:
    case ID_VIEW_CONSOLE:
    case ID_RATIO_0:
    case ID_RATIO_1:
    case ID_RATIO_2:
        // Relies on the three ratio ids being consecutive: the distance from ID_RATIO_0 is the
        // value that RunCommand stores in m_WindowRatio.
        if (id == ID_VIEW_CONSOLE)
            *checked = app.m_pPrimFrm && app.m_pPrimFrm->IsWindowVisible();
        else if (id >= ID_RATIO_0 && id <= ID_RATIO_2)
            *checked = app.m_WindowRatio == static_cast<LONG>(id - ID_RATIO_0);
        return TRUE;
    case ID_VIEW_SECOND:
        *checked = docked(reinterpret_cast<CFrameUI*>(app.m_pSecViewFrm));
        return app.m_MonitorMgr.GetMonitorCount() > 1;
    case ID_VIEW_PLAYBACK:
        *checked = docked(reinterpret_cast<CFrameUI*>(app.m_pPlayFrm));
        return app.m_PlaybackFlag != 0;
    case ID_VIEW_CONFIG:
        *checked = docked(reinterpret_cast<CFrameUI*>(app.m_pSetupFrm));
        return TRUE;
    case ID_VIEW_EMAP:
        *checked = docked(reinterpret_cast<CFrameUI*>(app.m_pEmapFrame));
        return TRUE;
    case ID_VIEW_TVWALL: // the TV wall's tab, there when the decode card has TV outputs
        *checked = app.m_pWallFrm && Tabs() &&
                   Tabs()->FindTabWnd(reinterpret_cast<CFrameUI*>(app.m_pWallFrm), nullptr);
        return GetDisplayChannelCount() > 0 && app.m_Rights.Has(406);
    case ID_RECORD_ALL:
        return app.m_RecordAll != 0;
    case ID_PTZ_PANEL_ENABLE:
        return TRUE;
    case ID_KEY_LOCK:
        *checked = m_keyLock.IsOn();
        return app.m_Rights.Has(411);
    default: {
        // A command without a case above stands or falls by its right alone, and one that has no
        // right either is refused.
        const int right = CommandRight(id);
        return right ? app.m_Rights.Has(right) : FALSE;
    }
    }
}

BOOL CMainFrame::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler) {
    // Picks out the commands the shell handles itself; the others go to the base class and its
    // message maps. A command with a case in RunCommand but missing from this test and from
    // CommandRight would not get there from the menu.
    const bool ours = CommandRight(id) != 0 || id == ID_LOCK_SYSTEM || id == ID_SWITCH_USER ||
                      id == ID_CHANGE_PASSWORD || id == ID_OPEN_ALL_VIEWS || id == ID_CLOSE_ALL_VIEWS ||
                      id == ID_VIEW_CONSOLE || id == ID_VIEW_SECOND || id == ID_VIEW_PLAYBACK ||
                      id == ID_VIEW_CONFIG || id == ID_VIEW_EMAP || id == ID_VIEW_TVWALL || id == ID_ABOUT ||
                      id == ID_USER_MANUAL || id == ID_RECORD_ALL || id == ID_PTZ_PANEL_ENABLE ||
                      (id >= ID_RATIO_0 && id <= ID_RATIO_2);
    if (!ours)
        return CFrameUI::OnCmdMsg(id, code, extra, handler);
    // With a handler structure the framework is only asking whether someone handles the id, so
    // nothing may be run. The TRUE keeps it from disabling the menu item as one without a handler.
    if (handler)
        return TRUE;
    if (code == CN_UPDATE_COMMAND_UI) {
        // extra points to a CCmdUI for this code alone, so the cast has to stay inside this
        // branch.
        auto* ui = static_cast<CCmdUI*>(extra);
        BOOL checked = FALSE;
        ui->Enable(IsCommandEnabled(id, &checked));
        if (id != ID_LOCK_SYSTEM)
            ui->SetCheck(checked ? 1 : 0);
        else // the one item a locked station offers: it logs in
            ui->SetText(CMiraxWinApp::LoadStr(theWinApp.IsLocked() ? 3318 : 3319));
        return TRUE;
    }
    if (code == CN_COMMAND) {
        RunCommand(id);
        return TRUE;
    }
    return FALSE;
}

// The skinned menu draws its items and keeps their texts: the access keys (Alt+S, Alt+T, the items'
// letters) are found there.
LRESULT CMainFrame::OnMenuChar(WPARAM wParam, LPARAM lParam) {
    // The low word of wParam is the typed character and lParam the open menu. The skinned menu's
    // answer is used unless its high word is MNC_IGNORE; the default handling replies then.
    const LRESULT found = SkinMenu().MenuChar(reinterpret_cast<HMENU>(lParam), LOWORD(wParam));
    return HIWORD(found) != MNC_IGNORE ? found : Default();
}

void CMainFrame::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) {
    CFrameUI::OnInitMenuPopup(popup, index, sysMenu);
}

// Builds a command line from separate arguments, each quoted so that it reaches the program whole.
static std::string QuoteArgument(const std::string& argument) {
    // An argument without blanks and quotes goes through as it is. An empty one has to be quoted,
    // or it would vanish from the line and shift those after it.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            out.append(backslashes * 2 + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

// The program's name is passed on its own and again as the first word of the line, where a started
// program looks for its own name. CreateProcess may write into the line, so it gets the string's
// own buffer and not a constant. The process is not watched: its handles are closed at once and it
// runs on by itself.
void CMainFrame::StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::string line = QuoteArgument(program);
    for (const std::string& a : arguments)
        line += " " + QuoteArgument(a);
    STARTUPINFO start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION info{};
    if (CreateProcess(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                      &info)) {
        CloseHandle(info.hProcess);
        // The test allows for both fields holding one handle, which must not be closed twice.
        if (info.hThread != info.hProcess)
            CloseHandle(info.hThread);
        return;
    }
    TellNotOpened(program);
}

// ShellExecute reports success by a value above 32; the values up to 32 are errors, which the
// operator is told of.
void CMainFrame::OpenDocument(const char* operation, const std::string& path) {
    if (reinterpret_cast<intptr_t>(
            ShellExecute(m_hWnd, operation, path.c_str(), nullptr, nullptr, SW_SHOW)) <= 32)
        TellNotOpened(path);
}

void CMainFrame::TellNotOpened(const std::string& what) {
    // A menu command whose program or document cannot be opened says so instead of doing nothing.
    const std::string shown = PathForOperator(what);
    std::fprintf(stderr, "Tavo-2000: could not open %s\n", win32::GbkToUtf8(shown).c_str());
    char text[600];
    // Text 3397 is the format and has to hold exactly one %s, for the path.
    std::snprintf(text, sizeof text, CMiraxWinApp::LoadStr(3397), shown.c_str());
    AfxMessageBox(text, 0x80010);
}

// Carries out a command from the menu, a shortcut key or the lock message. Dialogs opened with
// DoModal keep the call inside its case until they are closed. WM_CLOSE is sent and not posted, so
// when it returns the station may be shut down and the window destroyed; code added behind such a
// case must not use the frame any more.
void CMainFrame::RunCommand(UINT id) {
    CMiraxWinApp& app = theWinApp;
    // Every handler checks the state and the right itself; the menu's enabled state is only a view.
    BOOL checked = FALSE;
    if (!IsCommandEnabled(id, &checked))
        return;
    const std::string folder = app.ProgramFolderPath();
    switch (id) {
    case ID_LOCK_SYSTEM:
        LockByCommand();
        break;
    case ID_SWITCH_USER:
        app.RunLogin(this);
        break;
    case ID_CHANGE_PASSWORD:
        CDlgModePaaword(this).DoModal();
        break;
    case ID_EXPORT_CONFIG: {
        // The file is named after the local time and written to the folder that
        // ImportConfiguration hands to its dialog.
        SYSTEMTIME now{};
        GetLocalTime(&now);
        const std::string path = GetConfigBackupFolder() + MakeConfigBackupName(now) + ".ini";
        std::vector<NvrUserRecord> users;
        app.m_UserManager.GetUserList(users);
        CfgReport report;
        if (ExportCfgFile(path.c_str(), users, &report)) {
            char text[512];
            std::snprintf(text, sizeof text, CMiraxWinApp::LoadStr(1758), PathForOperator(path).c_str());
            LogCfgExport(theApp.m_CurUserName);
            AfxMessageBox(text, 0x80040);
        } else {
            // The reasons go to the engine log line by line, while the operator gets them in a
            // single message.
            for (const std::string& line : report.failures)
                EngineLog().Printf("Configuration export: %s", line.c_str());
            AfxMessageBox(CfgReportForOperator(report).c_str(), 0x80010);
        }
        break;
    }
    case ID_IMPORT_CONFIG:
        ImportConfiguration();
        break;
    case ID_WORK_LOG:
        CDlgCommitLog(this).DoModal();
        break;
    case ID_LOG_MANAGE:
        CQueryLogDlg().DoModal();
        break;
    case ID_POS_APP:
        ShowPosApplication();
        break;
    case ID_RECORD_BACKUP:
        ShowRecordBackup(this);
        break;
    case ID_SHORTCUT_KEYS:
        CDlgShortKey(this).DoModal();
        break;
    case ID_CONN_MANAGE:
        CDlgClientIpManage(this).DoModal();
        break;
    case ID_DISK_MANAGE:
        CDlgDiskManage::Run();
        break;
    case ID_BATCH_UPGRADE:
        CDlgGroupUpgrade(this).DoModal();
        break;
    case ID_KEY_LOCK:
        if (m_keyLock.IsOn())
            m_keyLock.Remove();
        else
            m_keyLock.Install();
        break;
    case ID_RESTORE_DEFAULTS: {
        if (AfxMessageBox(CMiraxWinApp::LoadStr(1760), 0x80044) != IDYES)
            break;
        SysLogRecord log;
        log.MajorLogType = 3;
        log.SubLogType = 0x169;
        std::snprintf(log.Operator, sizeof log.Operator, "%s", theApp.m_CurUserName);
        theApp.m_sys.m_SysLogQueue.AddLog(log);
        const bool restart = AfxMessageBox(CMiraxWinApp::LoadStr(1773), 0x80031) == IDOK;
        HKEY key = nullptr;
        if (RegCreateKeyEx(HKEY_CURRENT_USER, "softWare\\Mirax-Server", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &key, nullptr) == ERROR_SUCCESS) {
            // Reset is set and restore cleared, so that the two do not both claim the next start;
            // ImportConfiguration writes them the other way round. The length 2 counts the digit
            // and the terminating zero, which belongs to REG_SZ data.
            RegSetValueEx(key, "BReSetConfig", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
            RegSetValueEx(key, "BRestoreConfig", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2);
            RegCloseKey(key);
        }
        if (restart) {
            // Set before the close is sent, because OnClose reads it to leave out its question.
            app.m_RestartPending = 1;
            SendMessage(WM_CLOSE);
        }
        break;
    }
    case ID_EXIT_SYSTEM:
        SendMessage(WM_CLOSE);
        break;
    case ID_OPEN_ALL_VIEWS:
        OpenAllViews();
        break;
    case ID_CLOSE_ALL_VIEWS:
        EngineLog().Printf("Close All Views");
        if (Tabs())
            Tabs()->CloseAllTabs();
        // The flags are cleared along with the tabs. One left at 1 would make the next click on
        // the view item close a tab that is gone instead of opening the frame.
        for (CFrameUI* f :
             {reinterpret_cast<CFrameUI*>(app.m_pSecViewFrm), reinterpret_cast<CFrameUI*>(app.m_pPlayFrm),
              reinterpret_cast<CFrameUI*>(app.m_pSetupFrm), reinterpret_cast<CFrameUI*>(app.m_pEmapFrame),
              reinterpret_cast<CFrameUI*>(app.m_pWallFrm)})
            if (LONG* docked = f ? DockedFlag(f) : nullptr)
                *docked = 0;
        break;
    case ID_VIEW_CONSOLE:
        ActivateFrameTab(reinterpret_cast<CFrameUI*>(app.m_pPrimFrm), FRAME_PRIM);
        break;
    case ID_VIEW_SECOND:
        ShowFrameCommand(FRAME_SECVIEW);
        break;
    case ID_VIEW_PLAYBACK:
        ShowFrameCommand(FRAME_PLAY);
        break;
    case ID_VIEW_CONFIG:
        ShowFrameCommand(FRAME_SETUP);
        break;
    case ID_VIEW_EMAP:
        ShowFrameCommand(FRAME_EMAP);
        break;
    case ID_VIEW_TVWALL:
        ShowFrameCommand(FRAME_WALL);
        break;
    case ID_PICTURE_VIEWER: {
        // The viewer speaks the station's language.
        std::vector<std::string> arguments;
        if (gui::TextLanguage() == gui::Language::English)
            arguments = {"--language", "enu"};
        // The viewer gets the picture folder as one argument behind a hyphen: D:\pic is passed as
        // -D:\pic. QuoteArgument keeps it whole when the folder's name has blanks.
        arguments.push_back("-" + std::string(ConfigOwner().SystemParam().CappicPath));
        StartProgram(folder + "Pixolet.exe", arguments);
        break;
    }
    case ID_SOFT_KEYBOARD:
        StartProgram("Osk.exe", {});
        break;
    case ID_FILE_EXPLORER: { // the snapshots' folder in the desktop's file manager
        const SystemParamRecord system = ConfigOwner().SystemParam();
        // Without a snapshot folder in the settings the program folder is opened instead.
        OpenDocument("explore", system.CappicPath[0] ? system.CappicPath : folder);
        break;
    }
    case ID_RUN_PROGRAM: {
        CFileDialog dialog(TRUE, nullptr, "", OFN_FILEMUSTEXIST, "Programs|*.exe||", this);
        if (dialog.DoModal() == IDOK)
            StartProgram(static_cast<const char*>(dialog.GetPathName()), {});
        break;
    }
    case ID_ABOUT:
        ShowAboutBox(this);
        break;
    case ID_USER_MANUAL:
        OpenDocument("open", folder + "Doc\\Tavo-2000_V2.0.2_User_Manual.pdf");
        break;
    case ID_RECORD_ALL:
        RecordAll();
        break;
    case ID_PTZ_PANEL_ENABLE:
        // The flag changes even when no panel is open; an open panel is brought in line with it.
        // FromHandlePermanent gives null for a window without a lasting object, and the cast turns
        // down objects of another class.
        m_bPtzPanelLocked = !m_bPtzPanelLocked;
        if (HWND panel = LiveApp().m_hPtzPanel)
            if (auto* ptz = dynamic_cast<CDlgFloatPanel*>(CWnd::FromHandlePermanent(panel)))
                ptz->EnablePanel(!m_bPtzPanelLocked);
        break;
    case ID_RATIO_0:
    case ID_RATIO_1:
    case ID_RATIO_2:
        app.m_WindowRatio = static_cast<LONG>(id - ID_RATIO_0);
        break;
    default:
        break;
    }
}

// Starts recording on the cameras that are in use, not disabled and logged in, for the time set in
// urgentRecTime; the others are passed over without a notice. One log entry stands for the whole
// command, also when no camera qualified.
void CMainFrame::RecordAll() {
    for (int s = 0; s < MAX_DEV_SLOTS; ++s) {
        const NvrDevRecord dev = ConfigOwner().Device(s);
        if (!dev.IsUsed || dev.IsDisabled || dev.LoginHandle < 0)
            continue;
        // The row names the connection to record from; a negative one means that there is none.
        const LONG row = dev.Camera.MainConnRow;
        if (row >= 0)
            theApp.m_sys.SysSetConnRecord(row, 4, TRUE, 3, ConfigOwner().SystemParam().urgentRecTime);
    }
    SysLogRecord log;
    log.MajorLogType = 3;
    log.SubLogType = 0x24;
    std::snprintf(log.Operator, sizeof log.Operator, "%s", theApp.m_CurUserName);
    theApp.m_sys.m_SysLogQueue.AddLog(log);
}

BOOL CMainFrame::PreTranslateMessage(MSG* msg) {
    // The skinned frame swallows mouse presses while locked; its menu bar still drops, every item
    // disabled but the log-in item: the lock's sign and the way out of it.
    if (IsMenuBarPress(msg, m_hWnd))
        return CFrameWnd::PreTranslateMessage(msg);
    return CFrameUI::PreTranslateMessage(msg);
}

// Works in both directions: on a locked station it opens the login that unlocks it. After locking,
// the rights are applied anew and the status text is refreshed at once instead of at the next tick
// of the timer. The leading :: picks the free function, whose name this method hides.
void CMainFrame::LockByCommand() {
    CMiraxWinApp& app = theWinApp;
    if (app.IsLocked()) {
        app.RunLogin(this, TRUE);
        return;
    }
    ::LockByCommand(this, nullptr);
    app.ApplyUserRights();
    UpdateStatusText();
    std::fprintf(stderr, "Tavo-2000: station locked\n");
}

// ---- custom messages ----

void CMainFrame::AddNotice(const std::string& text) {
    // The functions that make the texts return an empty string when there is nothing to tell, so
    // their callers need no test of their own. The beep follows each notice that is added, also
    // when the window is open already.
    if (text.empty() || !m_dlgException.m_hWnd)
        return;
    m_dlgException.AddMessage(text.c_str());
    if (!m_dlgException.IsWindowVisible())
        m_dlgException.ShowWindow(SW_SHOW);
    // The console hears of it too: the window lies over the middle of the screen, where scripts
    // that drive the program click.
    std::fprintf(stderr, "Tavo-2000: exception window: %s\n", win32::GbkToUtf8(text).c_str());
    StartAlarmBeep(ConfigOwner().SystemParam().Beep);
}

// Finds the shortcut row of a key message and acts when that row is active for the present lock
// and start state. The table is indexed by the distance from WM_SHELL_KEY_FIRST and has 16
// entries, -1 marking messages without a row. The numbers of the switch must stay in step with it:
// 0x68A belongs to entry 10, the main console.
void CMainFrame::OnShortcut(UINT message) {
    CMiraxWinApp& app = theWinApp;
    static const int rowOf[16] = {SK_HELP,
                                  SK_OPEN_ALL_VIEWS,
                                  SK_CLOSE_ALL_VIEWS,
                                  -1,
                                  -1,
                                  SK_EXIT,
                                  SK_BACKUP,
                                  SK_DISK_MANAGE,
                                  SK_LOG_MANAGE,
                                  SK_PICTURE_VIEWER,
                                  SK_MAIN_CONSOLE,
                                  SK_SECOND_PREVIEW,
                                  SK_PLAYBACK,
                                  SK_CONFIGURATION,
                                  SK_EMAP,
                                  -1};
    const int row = rowOf[message - WM_SHELL_KEY_FIRST];
    if (row < 0 || !IsShortKeyActive(theApp.m_ShortKey, row, app.m_Started, app.IsLocked()))
        return;
    switch (message) {
    case 0x680:
        RunCommand(ID_USER_MANUAL);
        break;
    case 0x681:
        RunCommand(ID_OPEN_ALL_VIEWS);
        break;
    case 0x682:
        RunCommand(ID_CLOSE_ALL_VIEWS);
        break;
    case 0x685: // Esc leaves full screen; ending the program takes its exit command
        if (m_bFullScreen)
            ToggleFullScreen(0);
        break;
    case 0x686:
        RunCommand(ID_RECORD_BACKUP); // checks right 405 itself
        break;
    case 0x689:
        RunCommand(ID_PICTURE_VIEWER); // checks right 414 itself
        break;
    case 0x68A:
        if (app.m_pPrimFrm)
            ActivateFrameTab(reinterpret_cast<CFrameUI*>(app.m_pPrimFrm), FRAME_PRIM);
        break;
    case 0x68B:
        if (app.m_pSecViewFrm && app.m_MonitorMgr.GetMonitorCount() > 1)
            ActivateFrameTab(reinterpret_cast<CFrameUI*>(app.m_pSecViewFrm), FRAME_SECVIEW);
        break;
    case 0x68C:
        if (app.m_pPlayFrm)
            ActivateFrameTab(reinterpret_cast<CFrameUI*>(app.m_pPlayFrm), FRAME_PLAY);
        break;
    case 0x68D:
        if (app.m_pSetupFrm)
            ActivateFrameTab(reinterpret_cast<CFrameUI*>(app.m_pSetupFrm), FRAME_SETUP);
        break;
    case 0x68E:
        if (app.m_pEmapFrame)
            ActivateFrameTab(reinterpret_cast<CFrameUI*>(app.m_pEmapFrame), FRAME_EMAP);
        break;
    default: // disk and log management come with their dialogs
        break;
    }
}

// Saves a picture of the slot's camera, shows the outcome and logs it. A bad slot or camera
// number, or a folder that cannot be made, ends the call without a notice. Past that point the log
// entry is written whatever the result.
void CMainFrame::TakeSnapshot(LONG slot, LONG camera) {
    if (slot < 0 || camera < 0 || slot >= MAX_DEV_SLOTS)
        return;
    const std::string folder = ConfigOwner().SystemParam().CappicPath;
    if (!CreateFolderPath(folder.c_str()))
        return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const NvrDevRecord dev = ConfigOwner().Device(slot);
    const BOOL bmp = ConfigOwner().SystemParam().CappicMode == 1;
    const std::string file = SnapshotFileName(folder, dev.Camera.CameraName, now, GetTickCount(), bmp);
    const LONG row = dev.Camera.MainConnRow;
    int result;
    // The result is 0 for saved, 1 for a failed capture and 2 for too little space. With 100 MB or
    // less free no capture is tried. The first character of the folder is taken as the drive
    // letter.
    if (!folder.empty() && GetDiskFreeMB(folder[0]) <= 100)
        result = 2;
    else
        result = theApp.m_sys.SysCapturePicture(row, file.c_str(), bmp) != 0 ? 0 : 1; // non-zero: written
    // The result in the snapshot notice at the screen's bottom right, not among the exceptions.
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // The notice is 181 by 116 pixels: on a screen of 1920 by 1080 it reaches from 1739,964 to the
    // corner.
    m_snapshot.ShowSnapshotResultnew(CRect(cx - 181, cy - 116, cx, cy), CMiraxWinApp::LoadStr(3331), result,
                                     file.c_str());
    std::fprintf(stderr, "Tavo-2000: snapshot %s: %s\n", result == 0 ? "saved" : "failed", file.c_str());
    SysLogRecord log;
    log.MajorLogType = 3;
    log.SubLogType = 0x211;
    std::snprintf(log.IPAdress, sizeof log.IPAdress, "%s", dev.DevIP);
    std::snprintf(log.Operator, sizeof log.Operator, "%s", theApp.m_CurUserName);
    log.DeviceID = slot;
    log.CameraID = camera;
    log.RemoteFlag = dev.IsLocal ? 0 : 1;
    theApp.m_sys.m_SysLogQueue.AddLog(log);
}

// With wParam 1 the request obeys the full-screen shortcut setting and is dropped when that is not
// 1; other values toggle regardless, such as the 0 that OnShortcut passes for Esc. The frame's
// flag and the toolkit's copy change together in both branches.
void CMainFrame::ToggleFullScreen(WPARAM wParam) {
    if (wParam == 1 && theApp.m_ShortKey[SK_PREVIEW_FULL_SCREEN] != 1)
        return;
    if (!m_bFullScreen) {
        m_statusBar.ShowWindow(SW_HIDE);
        // The placement is saved before anything is resized, as the way back depends on it.
        // GetWindowPlacement needs length filled in beforehand.
        m_savedPlacement.length = sizeof m_savedPlacement;
        GetWindowPlacement(&m_savedPlacement);
        // The client area covers the screen: caption, menu and borders lie outside it.
        CRect screen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        CRect window, client;
        GetWindowRect(&window);
        GetClientRect(&client);
        ClientToScreen(&client);
        // Adds the space between window edge and client edge on each side. With borders of 8
        // pixels and 60 pixels of caption and menu, a screen of 1920 by 1080 gives a window from
        // -8,-60 to 1928,1088, whose client area is exactly the screen.
        screen.InflateRect(client.left - window.left, client.top - window.top, window.right - client.right,
                           window.bottom - client.bottom);
        // Set before the placement changes: that sends size messages, OnSize docks the alarm bar,
        // and AlarmBarShown must see full screen by then. The way back clears the flag before its
        // placement for the same reason.
        m_bFullScreen = TRUE;
        UiApp().m_bFullScreen = TRUE;
        WINDOWPLACEMENT full = m_savedPlacement;
        full.showCmd = SW_SHOWNORMAL;
        full.rcNormalPosition = screen;
        SetWindowPlacement(&full);
        if (m_escFull.m_hWnd) // the keys stay with the page: Esc there leaves full screen
            m_escFull.ShowWindow(SW_SHOWNOACTIVATE);
    } else {
        m_statusBar.ShowWindow(SW_SHOW);
        m_bFullScreen = FALSE;
        UiApp().m_bFullScreen = FALSE;
        // The window comes back maximised whatever it was before; its saved normal rectangle stays
        // in the placement for a later restore.
        m_savedPlacement.showCmd = SW_SHOWMAXIMIZED;
        SetWindowPlacement(&m_savedPlacement);
        if (m_escFull.m_hWnd)
            m_escFull.ShowWindow(SW_HIDE);
    }
    RecalcLayout();
    DockAlarmBar();
    // The docked frames are children of the tab control: it stays shown. In full screen it covers
    // the whole host and the main console covers it, tab row included.
    if (m_bFullScreen) {
        m_tabHost.Relayout();
        if (m_escFull.m_hWnd)
            m_escFull.SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
        m_tabHost.m_tabCtrl.RefitTabWnds();
    }
    // The skinned caption, menu bar and every window inside are drawn again in the new state.
    RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    std::fprintf(stderr, "Tavo-2000: full screen %s\n", m_bFullScreen ? "on" : "off");
}

// Acts on the program's own messages. handled starts as TRUE, and the default branch takes it back
// for a number it does not know, so that WindowProc passes that message to the base class. What
// concerns other windows is forwarded by PostMessage, so this handler does not wait for them.
LRESULT CMainFrame::OnCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL* handled) {
    CMiraxWinApp& app = theWinApp;
    *handled = TRUE;
    switch (message) {
    case WM_SHELL_LOGIN:
        // A posted message can wait in the queue, so the station may be unlocked by the time it is
        // handled; no login is wanted then.
        if (app.IsLocked())
            app.RunLogin(this, TRUE);
        return 0;
    case WM_SHELL_IDLE_LOCK:
        if (!app.IsLocked()) {
            LockByIdle(&m_idle);
            app.ApplyUserRights();
        }
        return 0;
    case WM_SHELL_WAKE:
        WakeFromIdle(this, &m_idle);
        return 0;
    case WM_SHELL_LOCK_CMD:
        RunCommand(ID_LOCK_SYSTEM);
        return 1;
    case WM_SHELL_EXCEPTION: {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        AddNotice(ExceptionNoticeText(wParam, lParam, now));
        return 0;
    }
    case WM_SHELL_LOGIN_BACKOFF: {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        // The message carries no data of its own. The waiting notices are fetched together, so one
        // message can show several.
        for (const LoginBackOffNotice& notice : TakeLoginBackOffNotices())
            AddNotice(LoginBackOffNoticeText(notice, now));
        return 0;
    }
    case kDiskFullNoticeMessage: {
        // The recording disks are full and may not be overwritten: the system alarm notice, once,
        // until the operator closes it.
        CDLgExceptionInfo notice(this);
        notice.AddMessage(Text(3337).c_str(), Text(3513).c_str());
        notice.m_pfnClearNotice = [] { theApp.m_sys.ClearDiskFullNotice(); };
        // Leaving the box by any other way than OK clears the notice here; the dialog has the same
        // action at hand through m_pfnClearNotice.
        if (notice.DoModal() != IDOK)
            theApp.m_sys.ClearDiskFullNotice();
        return 0;
    }
    case WM_SHELL_DISK_NOTICE: {
        const std::string text = DiskNoticeText(wParam, lParam);
        // Kind 7 also leaves an entry in the system log; the other kinds just show their text.
        if (wParam == 7) {
            SysLogRecord log;
            log.MajorLogType = 2;
            log.SubLogType = 40;
            theApp.m_sys.m_SysLogQueue.AddLog(log);
        }
        AddNotice(text);
        return 0;
    }
    case WM_SHELL_CHECKSUM:
        if (wParam == 4000)
            AfxMessageBox(CMiraxWinApp::LoadStr(4419), 0x80040);
        return 1;
    case WM_SHELL_SNAPSHOT:
        TakeSnapshot(static_cast<LONG>(wParam), static_cast<LONG>(lParam));
        return 0;
    case WM_SHELL_FULLSCREEN:
        ToggleFullScreen(wParam);
        return 0;
    // Both messages are forwarded alike. The e-map and the saved panes react to the removal alone,
    // since a new camera has neither points nor a pane yet.
    case WM_SHELL_CAMERA_REMOVED:
    case WM_SHELL_CAMERA_ADDED:
        // The live page's camera tree and the TV wall's list gain or lose the camera.
        if (HWND page = LiveApp().m_hPage)
            ::PostMessage(page, message, wParam, lParam);
        if (app.m_pWallFrm && app.m_pWallFrm->m_dlgWall.m_hWnd)
            app.m_pWallFrm->m_dlgWall.PostMessage(message, wParam, lParam);
        // The open e-map drops the removed camera's points (their rows went with the camera).
        if (message == WM_SHELL_CAMERA_REMOVED && app.m_pEmapFrame && app.m_pEmapFrame->Dialog().m_hWnd)
            app.m_pEmapFrame->Dialog().PostMessage(EMAP_WM_SLOT_REMOVED, EMAP_KIND_CAMERA, wParam);
        // A pane stopped behind another tab does not come back with the slot's next camera.
        if (message == WM_SHELL_CAMERA_REMOVED)
            for (LONG& camera : m_savedPaneCamera)
                if (camera == static_cast<LONG>(wParam))
                    camera = -1;
        WindowDevicesChanged(app);
        return 0;
    case WM_SHELL_CAMERA_RENAMED: // the live tree and panes, the TV wall's list, the playback search and
                                  // windows name it anew
        if (HWND page = LiveApp().m_hPage)
            ::PostMessage(page, message, wParam, lParam);
        if (app.m_pWallFrm && app.m_pWallFrm->m_dlgWall.m_hWnd)
            app.m_pWallFrm->m_dlgWall.PostMessage(message, wParam, lParam);
        WindowDevicesChanged(app);
        return 0;
    case WM_SHELL_ALARMIN_REMOVED: // the open e-map drops the input's points
        // The alarm input is named by lParam here, whereas the camera messages carry their slot in
        // wParam.
        if (app.m_pEmapFrame && app.m_pEmapFrame->Dialog().m_hWnd)
            app.m_pEmapFrame->Dialog().PostMessage(EMAP_WM_SLOT_REMOVED, EMAP_KIND_ALARM, lParam);
        return 0;
    case WM_SHELL_ALARMOUT_ADDED:
    case WM_SHELL_ALARMOUT_REMOVED:
    case WM_SHELL_ALARMOUT_RENAMED: // the live page lists the alarm outputs anew
        if (HWND page = LiveApp().m_hPage)
            ::PostMessage(page, WM_ALARMOUT_RECONFIGURED, wParam, lParam);
        return message == WM_SHELL_ALARMOUT_RENAMED ? 1 : 0;
    case kAlarmOutStateMessage: // an output switched on or off: the live page's output tree follows
        if (HWND page = LiveApp().m_hPage)
            ::PostMessage(page, WM_ALARMOUT_STATE, wParam, lParam);
        return 0;
    case WM_SHELL_PREVIEW_SWITCH:
        SwitchPreviews(wParam);
        return 0;
    case WM_SHELL_CYCLE_STATE:
        if (app.m_pSecViewFrm && app.m_pSecViewFrm->m_hWnd)
            app.m_pSecViewFrm->UpdateCycleButtons();
        return 0;
    case WM_SHELL_ALARM_BEGIN:
        if (m_dlgAlarm.m_hWnd)
            m_dlgAlarm.PostMessage(message, wParam, lParam);
        return 0;
    case CDlgAlarm::WM_ALARM_PLAYBACK:
        PlayAlarm();
        return 0;
    case WM_SHELL_POPUP_ALARM:
        // Alarms that arrive while the pop-up does not exist are dropped here.
        if (CDlgPopupView* popup = ShellPopupView())
            ShowPopupAlarm(popup, wParam, lParam);
        return 0;
    case WM_EMERGENCY_ENDED: // from the recorders' hook: the live page and the second view's bar
        if (HWND page = LiveApp().m_hPage)
            ::PostMessage(page, WM_EMERGENCY_ENDED, 0, 0);
        if (app.m_pSecViewFrm && app.m_pSecViewFrm->m_dlgPrwCtrl.m_hWnd)
            app.m_pSecViewFrm->m_dlgPrwCtrl.PostMessage(WM_EMERGENCY_ENDED, 0, 0);
        return 0;
    case WM_CAMERA_STREAM: // the panes follow the camera's stream
        if (HWND page = LiveApp().m_hPage)
            ::PostMessage(page, message, wParam, lParam);
        return 0;
    case 0x46F:
    case 0x479:
    case 0xBDF:
        return message == 0xBDF ? 1 : 0;
    default:
        // This range test guards the table in OnShortcut, which is indexed without another check.
        if (message >= WM_SHELL_KEY_FIRST && message <= WM_SHELL_KEY_LAST) {
            OnShortcut(message);
            return 0;
        }
        *handled = FALSE;
        return 0;
    }
}

// Gets the frame's messages first. The session's end and the remote configuration are finished
// here. Activation, moves and position changes get an extra step and still reach the base class.
// Numbers from WM_USER up to 0xBFFF, below the range of registered messages, are offered to
// OnCustomMessage.
LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The session ends (the system shuts down, or the program is told to end by a signal): the
    // station closes in order at once, whatever dialog or menu is open, without asking.
    if (message == WM_ENDSESSION) {
        // wParam is FALSE when the session does not end after all; the station then runs on.
        if (wParam) {
            std::fprintf(stderr, "Tavo-2000: the session ends\n");
            EngineLog().Printf("The computer is turned off");
            // Called directly and not through WM_CLOSE, since the lock, the missing right or the
            // question in OnClose could hold up the end of the session.
            CloseStation();
        }
        return 0;
    }
    // The alarm pop-up the operator did not close comes back with the program's window.
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && PopupOpenFlag().load())
        if (CDlgPopupView* popup = ShellPopupView(); popup && popup->m_hWnd && !popup->IsWindowVisible())
            popup->ShowWindow(SW_SHOWNOACTIVATE);
    if (message == WM_MOVE)
        DockAlarmBar();
    // The platform keeps no owned window above its owner: the bar is put back above the main window
    // whenever that comes to the front.
    if (message == WM_WINDOWPOSCHANGED || message == WM_ACTIVATE) {
        // The base class goes first, so that RaiseAlarmBar looks at the order of the windows after
        // its handling.
        const LRESULT result = CFrameUI::WindowProc(message, wParam, lParam);
        RaiseAlarmBar();
        return result;
    }
    // Tested ahead of the general range, in which its number also lies.
    if (message == WM_SHELL_REMOTE_CFG) {
        ShellApplyRemoteChange(wParam, lParam);
        return 0;
    }
    if (message >= WM_USER && message < 0xC000) {
        BOOL handled = FALSE;
        const LRESULT result = OnCustomMessage(message, wParam, lParam, &handled);
        if (handled)
            return result;
    }
    return CFrameUI::WindowProc(message, wParam, lParam);
}
