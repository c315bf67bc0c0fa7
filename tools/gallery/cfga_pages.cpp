// Gallery pages of the other page (alarm sounds and mail) and its dialogs. The centre fills a
// desktop-sized frame; the modal dialogs are created modeless over a dark owner.
#include "cfga_pages.h"
#include "toolkit_pages.h"

#include "config/system/cfg_center.h"
#include "config/system/cfg_other.h"
#include "config/system/log_query.h"
#include "engine/app_object.h"
#include "res/app_resources.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"

#include <cstring>
#include <functional>

namespace {

// Six sounds: the four defaults and two of the operator's.
void GallerySounds() {
    // The two arrays go together by position: names[4], "Door bell", belongs to files[4],
    // "bell.wav". Both need six entries to match the loop below.
    const char* names[] = {"Base_MV_Audio",  "Base_VL_Audio", "Base_IO_Audio",
                           "Base_SYS_Audio", "Door bell",     "Siren"};
    const char* files[] = {"SOUND1.WAV", "SOUND2.WAV", "SOUND3.WAV", "SOUND4.WAV", "bell.wav", "siren.wav"};
    CToolList list;
    for (int i = 0; i < 6; ++i) {
        // The record's memory comes from malloc, and placement new runs the constructor on it, so
        // the fields not set below start from their defaults.
        auto* r = static_cast<AudioFileRecord*>(std::malloc(sizeof(AudioFileRecord)));
        new (r) AudioFileRecord();
        std::strcpy(r->FileName, names[i]);
        std::snprintf(r->FilePath, sizeof r->FilePath, "C:\\Tavo-2000\\AudioFile\\%s", files[i]);
        r->FileID = i;
        list.AddNode(nullptr, 0, 0, 0, 0, 0, r, nullptr);
    }
    // The samples are built in a local list first, and the lock is then held to the end of the
    // function. Emptying and refilling happen in one locked stretch, so a thread that takes the
    // same lock cannot find the list half filled.
    AutoLock lock(&theApp.m_AudioLock);
    theApp.m_AudioToolist.RemoveAll();
    for (int i = 0; i < list.GetCount(); ++i) {
        // Each record is copied into memory of its own, so the global list shares nothing with the
        // local one, which ends with this function.
        auto* copy = static_cast<AudioFileRecord*>(std::malloc(sizeof(AudioFileRecord)));
        *copy = *static_cast<AudioFileRecord*>(list.GetNode(i)->m_pbuf);
        theApp.m_AudioToolist.AddNode(nullptr, 0, 0, 0, 0, 0, copy, nullptr);
    }
}

// Overwrites the global mail record with sample values. strcpy does not check lengths, so a new
// sample text must fit its field.
void GalleryMail() {
    MailInfoRecord& m = theApp.m_Mail;
    std::strcpy(m.SMTPAdr, "smtp.example.com");
    std::strcpy(m.Mailfrom, "station@example.com");
    std::strcpy(m.Mailname, "station");
    std::strcpy(m.Mailpassword, "secret");
    std::strcpy(m.Mailto, "guard@example.com");
    std::strcpy(m.Mailcc, "chief@example.com");
    std::strcpy(m.Subject, "Alarm at the gate");
    std::strcpy(m.Body, "Motion was detected at the gate camera.");
    m.SMTPPort = 25;
}

} // namespace

// The centre in a 760x520 frame on page `page`; `fill` prepares it.
bool SnapCentre(const char* path, int page, const std::function<void(CDlgConfig&)>& fill) {
    CLanguage language;
    GallerySounds();
    GalleryMail();
    // The frame is made with new and never deleted here: as in MFC, a frame window deletes itself
    // when its window is destroyed. The pointer must not be used after DestroyWindow.
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    CDlgConfig centre;
    if (!centre.Create(main)) {
        // Without this the frame would stay on the desktop and show up in later pictures.
        main->DestroyWindow();
        return false;
    }
    centre.MoveWindow(0, 0, 760, 520);
    centre.ShowWindow(SW_SHOW);
    // The page is selected before `fill` runs, so that `fill` works on the page that will be seen.
    centre.SelectPage(page);
    if (fill)
        fill(centre);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    centre.DestroyWindow();
    main->DestroyWindow();
    return saved;
}

// A modal dialog created modeless, centred over a dark owner.
bool SnapModal(const char* path, CDialog& dialog, UINT id, const std::function<void()>& fill) {
    // Running the dialog modally would block until someone closed it. Created modeless, it leaves
    // control here, to fill it, take the picture and close it. The dialog belongs to the caller,
    // who may set its members before this call.
    CLanguage language;
    GallerySounds();
    GalleryMail();
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    // The sample sounds and mail settings are already in place at this point, so the dialog can
    // read them while it is being created.
    if (!dialog.Create(id, main)) {
        main->DestroyWindow();
        return false;
    }
    dialog.CenterWindow(main);
    dialog.ShowWindow(SW_SHOW);
    // An empty function is allowed: callers pass nullptr when the members they set beforehand are
    // enough.
    if (fill)
        fill();
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    // The dialog goes before its owner, since destroying an owner first would take the dialog's
    // window down with it.
    dialog.DestroyWindow();
    main->DestroyWindow();
    return saved;
}

namespace {

bool SnapSoundTab(const char* path) {
    return SnapCentre(path, 8, [](CDlgConfig& c) {
        // Rows count from zero, so row 4 is "Door bell", the first of the operator's own sounds.
        // The buttons are then updated by hand to fit the selection.
        c.m_dlgEmail.m_audio.m_editor.m_list.SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);
        c.m_dlgEmail.m_audio.m_editor.UpdateButtons();
    });
}

bool SnapMailTab(const char* path) {
    // The same page 8 as the sound tab; FALSE switches it to the mail tab.
    return SnapCentre(path, 8, [](CDlgConfig& c) { c.m_dlgEmail.ShowTab(FALSE); });
}

bool SnapMailAccount(const char* path) {
    CDlgMailCfg dialog;
    return SnapModal(path, dialog, CDlgMailCfg::IDD, nullptr);
}

bool SnapAddMail(const char* path) {
    CDlgAddMail dialog;
    return SnapModal(path, dialog, CDlgAddMail::IDD, nullptr);
}

bool SnapSoundFile(const char* path) {
    // The dialog is given an empty list of existing sounds. The list is declared first and so
    // lives longer than the dialog.
    std::vector<AudioFileRecord> none;
    CDlgAddAudioFile dialog(CDlgAddAudioFile::MODE_MODIFY, none);
    dialog.m_name = "Door bell";
    dialog.m_path = "C:\\Tavo-2000\\AudioFile\\bell.wav";
    return SnapModal(path, dialog, CDlgAddAudioFile::IDD, nullptr);
}

bool SnapSoundList(const char* path) {
    CDlgAudioFileConfig dialog;
    return SnapModal(path, dialog, CDlgAudioFileConfig::IDD, nullptr);
}

// Three groups, one without cameras, the second selected.
bool SnapGroupPage(const char* path) {
    const char* names[] = {"Entrances", "Car park", "Night round"};
    const int layouts[] = {1, 2, 0};
    for (int g = 0; g < 3; ++g) {
        CPrwGroup& slot = theApp.m_PrwGroup[g].Record();
        // The slot is cleared first so that nothing from an earlier use remains in the fields not
        // set below.
        slot = CPrwGroup();
        slot.Used = 1;
        slot.GroupID = g;
        std::strcpy(slot.GroupName, names[g]);
        slot.Layout = layouts[g];
        // Gives 10, 15 and 20 for the three groups. The next line sets HasCameras for groups 0 and
        // 1 only.
        slot.StopTime = 10 + 5 * g;
        slot.HasCameras = g < 2;
    }
    const bool saved = SnapCentre(path, 3, [](CDlgConfig& c) {
        c.m_dlgOther.m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        c.m_dlgOther.UpdateButtons();
    });
    // The groups are in the global table, so they are cleared again once the picture is taken;
    // otherwise later pages would show them.
    for (int g = 0; g < 3; ++g)
        theApp.m_PrwGroup[g].Record() = CPrwGroup();
    return saved;
}

// The log dialog after a query of two days, operations selected, with three rows.
bool SnapLogQuery(const char* path) {
    CQueryLogDlg dialog;
    return SnapModal(path, dialog, CQueryLogDlg::IDD, [&] {
        dialog.SelectMajor(3);
        // The days are added under the root that the dialog has made by now. The second day is
        // selected, and the root is expanded last, when it has children to show.
        HTREEITEM root = dialog.m_tree.GetRootItem();
        dialog.m_tree.InsertItem("2026-12-12", root);
        dialog.m_tree.SelectItem(dialog.m_tree.InsertItem("2026-12-13", root));
        dialog.m_tree.Expand(root, TVE_EXPAND);
        const char* rows[3][4] = {
            {"2026-12-13 08:00:05", "Operation", "admin", "Local login"},
            {"2026-12-13 08:02:41", "Operation", "admin", "Local configuration: add group"},
            {"2026-12-13 09:15:00", "Operation", "guard", "Local query of the system log"}};
        for (int r = 0; r < 3; ++r) {
            // Column 0 is inserted empty and the four texts go into columns 1 to 4, hence c + 1.
            // The rows are written by hand, and no log is queried.
            dialog.m_list.InsertItem(r, "", -1);
            for (int c = 0; c < 4; ++c)
                dialog.m_list.SetItemText(r, c + 1, rows[r][c]);
        }
    });
}

} // namespace

int SnapCfgaPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    // The count is kept in a variable because the skin bitmaps may be freed only after the last
    // picture.
    const int failures = SnapPagesInBothLanguages(folder, first,
                                                  {
                                                      {"cfga-other-sounds", SnapSoundTab},
                                                      {"cfga-other-mail", SnapMailTab},
                                                      {"cfga-mail-account", SnapMailAccount},
                                                      {"cfga-alarm-mail", SnapAddMail},
                                                      {"cfga-sound-file", SnapSoundFile},
                                                      {"cfga-sound-list", SnapSoundList},
                                                      {"cfga-group-page", SnapGroupPage},
                                                      {"cfga-log-query", SnapLogQuery},
                                                  });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
