// The backup pages over the playback pages' made-up store and cameras.
#include "backup_pages.h"
#include "playback_pages.h"
#include "toolkit_pages.h"

#include "playback/backup/backup_dialog.h"
#include "playback/backup/backup_host.h"
#include "playback/backup/clip_export.h"
#include "engine/disk_class.h"
#include "res/app_resources.h"
#include "sdk/reelctl/reelctl.h"
#include "media/streamgen/encoder.h"
#include "media/streamgen/writer.h"

#include "platform/gui/resource.h"
#include "quarvane/quarvane.h"

#include <vector>

namespace {

// The parts are read as local time, and those left out are zero: Local(2026, 3, 10, 8) is 08:00:00
// on that day, as a count of seconds.
PbTime Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return static_cast<PbTime>(CTime(y, mo, d, h, mi, s).GetTime());
}

// The made-up store opened for a page and closed after it.
class PageStore {
public:
    // The cameras and the library are set before Init opens the store. Only then does the playback
    // host get a pointer to it, so the dialogs must be created while this object lives.
    PageStore() {
        FillPlaybackGalleryCameras();
        store.SetLibrary(PlaybackGalleryStoreLibrary());
        SERVICE_PARAM params{};
        store.Init(&params);
        PbHost().m_pDiskClass = &store;
        BackupHost().m_strClipFolder = "C:\\Clips";
        BackupHost().m_strBackupFolder = "C:\\Record";
    }
    // The host is put back to its default state so that it does not keep a pointer to the store
    // member, which is about to go.
    ~PageStore() {
        store.Release();
        PbHost() = PlaybackWidgetHost();
    }
    CDiskClass store;
};

// A bare window that serves as parent and background of the dialogs. Its callers open it at 1120
// by 800, the desktop size set in SnapBackupPages, so it fills the picture.
class CDesk : public CWnd {
public:
    BOOL Open(int w, int h) {
        return CreateEx(0, nullptr, "desk", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, w, h, nullptr,
                        nullptr);
    }
};

// The clip export of 08:00 to 08:30 on 2026-03-10 with two of four channels checked, running.
bool SnapClipExport(const char* path) {
    CLanguage language;
    // Locals are destroyed in reverse order, so declaring the store before the desk and the dialog
    // keeps it open until both are gone.
    PageStore store;
    CDesk desk;
    desk.Open(1120, 800);
    CDlgPlaybackBackupSet dialog;
    dialog.Create(&desk);
    dialog.SetTimeRange(Local(2026, 3, 10, 8), Local(2026, 3, 10, 8, 30));
    // The mask has one bit for each channel: 0x0F sets bits 0 to 3 and gives four rows, of which
    // rows 0 and 2 are checked below.
    dialog.FillChannelList(0x0F);
    dialog.ShowTimes();
    dialog.m_list.SetCheck(0);
    dialog.m_list.SetCheck(2);
    // The size, the progress of 40 and the stop caption are put in by hand. No export is started,
    // so the picture does not depend on how fast one would run.
    dialog.SetDlgItemText(IDC_CLIP_SIZE, "212 M");
    dialog.SendMessage(WM_CLIP_PROGRESS, 0, 40);
    dialog.SetDlgItemText(IDOK, PbLoadStr(TextClipStop));
    dialog.CenterWindow();
    dialog.ShowWindow(SW_SHOW);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    dialog.DestroyWindow();
    desk.DestroyWindow();
    Pump();
    return saved;
}

// The backup dialog on 2026-03-10, a span dragged from 08:00 to 17:30 over every camera; `running`
// shows it backing up, with the status, the bar and the file list beside it.
bool SnapBackupDialog(const char* path, bool running) {
    CLanguage language;
    PageStore store;
    CDesk desk;
    desk.Open(1120, 800);
    CDlgBackupParamSet dialog;
    dialog.Create(&desk);
    dialog.ShowWindow(SW_SHOW);
    // Setting the date in code is followed by the calendar's click message, sent by hand so that
    // the dialog handles the day as if it had been clicked. The span is set after that, within the
    // chosen day.
    dialog.m_calendar.SetCurDate(Local(2026, 3, 10, 12));
    dialog.SendMessage(WM_CALENDAR_CLICKED, 0, 0);
    dialog.SetSpan(Local(2026, 3, 10, 8), Local(2026, 3, 10, 17, 30));
    dialog.SelectAll();
    dialog.SetDlgItemText(IDC_BACKUP_SIZE, "1824 M");
    dialog.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // SetRunning switches only the look and state asked for here; the bar, status text and file
    // list are then filled by hand.
    if (running) {
        dialog.SetRunning(TRUE);
        dialog.m_bar.SetPos(35);
        CString status;
        // String 2402 is used as a format, so its text in each language must take exactly one
        // string argument, the folder.
        status.Format(PbLoadStr(2402), "C:\\Record");
        dialog.SetDlgItemText(IDC_BACKUP_STATUS, status);
        dialog.m_files.FillList(dialog.m_list);
        CRect r;
        dialog.GetWindowRect(&r);
        // The file list is a window of its own, placed from the dialog's real right edge. With
        // that edge at 910, for example, its left side would be at 710.
        dialog.m_files.SetWindowPos(nullptr, r.right - 200, 380, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        dialog.m_files.ShowWindow(SW_SHOW);
    }
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    dialog.DestroyWindow();
    desk.DestroyWindow();
    Pump();
    return saved;
}

// A preview: a recorded clip plays in the dialog's picture, the play cursor on camera 1's row.
bool SnapPreview(const char* path) {
    CLanguage language;
    PageStore store;
    CDesk desk;
    desk.Open(1120, 800);
    CDlgBackupParamSet dialog;
    dialog.Create(&desk);
    dialog.ShowWindow(SW_SHOW);
    dialog.m_calendar.SetCurDate(Local(2026, 3, 10, 12));
    dialog.SendMessage(WM_CALENDAR_CLICKED, 0, 0);
    dialog.SetSpan(Local(2026, 3, 10, 8), Local(2026, 3, 10, 17, 30));
    dialog.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dialog.SelectAll();
    dialog.SetDlgItemText(IDC_BACKUP_SIZE, "1824 M");
    // Cameras count from zero here, so 0 is camera 1. The marker then stands at 09:40, inside the
    // span from 08:00 to 17:30.
    dialog.m_display.m_list.m_nChosenCamera = 0;
    dialog.m_display.m_list.ShowMarker(Local(2026, 3, 10, 9, 40));
    // The preview's player, fed as the reader feeds it.
    std::vector<BYTE> header, data;
    streamgen::ClipOptions o;
    o.width = 352;
    o.height = 288;
    o.frames = 25;
    streamgen::EncodedClip clip;
    std::string error;
    LONG port = -1;
    // A port is taken only if the clip was encoded. If either step fails, the picture is still
    // taken, without video.
    if (streamgen::EncodeClip(o, &clip, &error) && Reelix_GetPort(&port)) {
        streamgen::StreamOptions so;
        so.framing = 1;
        streamgen::StreamWriter writer(clip, so);
        writer.AppendHeader(header);
        writer.AppendLoop(data);
        // The player needs this order: stream mode, then opening with the header bytes, then play
        // into the picture control, and only then the frame data.
        Reelix_SetStreamOpenMode(port, 1);
        Reelix_OpenStream(port, header.data(), DWORD(header.size()), 1024000);
        Reelix_Play(port, ::GetDlgItem(dialog.m_hWnd, IDC_BACKUP_PICTURE));
        Reelix_InputData(port, data.data(), DWORD(data.size()));
        // Waits until the player reports a value other than zero, which it can do only after
        // taking in data. At most 100 rounds of 20 ms are slept, about 2 seconds, and Pump keeps
        // the windows working meanwhile.
        for (int i = 0; i < 100 && Reelix_GetSpecialData(port) == 0; ++i) {
            Pump();
            Sleep(20);
        }
        Sleep(200);
    }
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    // The port is still -1 if none was taken. Otherwise it is stopped, closed and freed in that
    // order, while the picture control it draws into still exists.
    if (port >= 0) {
        Reelix_Stop(port);
        Reelix_CloseStream(port);
        Reelix_FreePort(port);
    }
    dialog.DestroyWindow();
    desk.DestroyWindow();
    Pump();
    return saved;
}

} // namespace

int SnapBackupPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    // The record backup dialog is larger than the other pages: a larger desktop while these are taken.
    RECT desktop{};
    ::GetWindowRect(GetDesktopWindow(), &desktop);
    // The old size was read just above and is restored after the last picture, so that pages taken
    // later get the desktop they expect.
    gui::SetDesktopSize(1120, 800);
    // The table wants functions that take only a path, so two lambdas bind the `running` flag of
    // SnapBackupDialog.
    const int failures = SnapPagesInBothLanguages(
        folder, first,
        {
            {"backup-clip-export", SnapClipExport},
            {"backup-dialog", [](const char* path) { return SnapBackupDialog(path, false); }},
            {"backup-dialog-running", [](const char* path) { return SnapBackupDialog(path, true); }},
            {"backup-preview", SnapPreview},
        });
    gui::SetDesktopSize(desktop.right - desktop.left, desktop.bottom - desktop.top);
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
