/*
 * Checks the alarm sound list, the mail texts and the mail account, first as pure rules and then
 * on the live pages. The fixture opens the configuration centre on the page that holds the sound
 * and mail tabs, with six sounds and one account stored. Function pointers replace the sound file
 * dialog and the sending of a test mail, and refusals are read from the recorded message boxes.
 * Modal dialogs run through a list of steps, so a test can type, wait for the sending thread and
 * close in a fixed order.
 */
#include "config/system/admin_rules.h"
#include "config/system/cfg_center.h"
#include "config/system/cfg_other.h"
#include "config/system/dialog_kit.h"
#include "dialog_fixture.h"

#include "db/database.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

// Builds a usable account; a test blanks one argument to get an account without a sender, a server
// or a password.
MailInfoRecord Account(const char* from = "station@example.com", const char* server = "smtp.example.com",
                       const char* password = "stored") {
    MailInfoRecord m;
    std::strcpy(m.Mailfrom, from);
    std::strcpy(m.SMTPAdr, server);
    std::strcpy(m.Mailname, "station");
    std::strcpy(m.Mailpassword, password);
    return m;
}

// Each row pairs an input and a stored password with the expected text and the control to focus.
// Ports 1 and 65534 pass while 0 and 65535 fail. The row "ax" with port 0 must report the port,
// not the address, which fixes the place of the "@" check at the end.
TEST(AdminRules, MailAccountChecksInOrder) {
    struct Case {
        MailAccountInput in;
        const char* storedPassword;
        UINT text;
        int focus;
    } cases[] = {
        {{"a'b@x", "", "", "", 0}, "", IDS_MAIL_ADDRESS_ILLEGAL, 1715},
        {{"  ", "u", "p", "s", 25}, "", IDS_MAIL_ADDRESS_INVALID, 1715},
        {{"a@x", "u%", "p", "s", 25}, "", 1613, 1755},
        {{"a@x", " ", "p", "s", 25}, "", 1614, 1755},
        {{"a@x", "u", "p'", "s", 25}, "", 1615, 1174},
        {{"a@x", "u", "", "s", 25}, "", IDS_MAIL_PASSWORD_EMPTY, 1174},
        {{"a@x", "u", "", "s", 25}, "kept", 0, 0}, // an empty password edit keeps the stored one
        {{"a@x", "u", "p", "s%", 25}, "", IDS_MAIL_SERVER_ILLEGAL, 1716},
        {{"a@x", "u", "p", "", 25}, "", IDS_MAIL_SERVER_EMPTY, 1716},
        {{"a@x", "u", "p", "s", 0}, "", IDS_MAIL_PORT_RANGE, 1717},
        {{"a@x", "u", "p", "s", 65535}, "", IDS_MAIL_PORT_RANGE, 1717},
        {{"a@x", "u", "p", "s", 1}, "", 0, 0},
        {{"a@x", "u", "p", "s", 65534}, "", 0, 0},
        // The "@" is checked only after every other field passed.
        {{"ax", "u", "p", "s", 0}, "", IDS_MAIL_PORT_RANGE, 1717},
        {{"ax", "u", "p", "s", 25}, "", IDS_MAIL_ADDRESS_INVALID, 1715},
    };
    // The row is not const because the check trims the input in place.
    for (Case& c : cases) {
        const CfgRefusal r = CfgCheckMailAccount(c.in, Account("", "", c.storedPassword));
        EXPECT_EQ(r.text, c.text) << c.in.address << "/" << c.in.user << "/" << c.in.port;
        EXPECT_EQ(r.focus, c.focus) << c.in.address;
    }
    MailAccountInput trimmed{" a@x ", "\tu ", " p ", " s ", 25};
    // A refusal converts to false when nothing was refused, so this expects the padded input to
    // pass.
    EXPECT_FALSE(CfgCheckMailAccount(trimmed, MailInfoRecord()));
    // Joining the four trimmed fields tests them in one comparison: "a@x", "u", "p" and "s" give
    // "a@xups", and a blank or tab left anywhere would break it.
    EXPECT_EQ(trimmed.address + trimmed.user + trimmed.password + trimmed.server, "a@xups");
}

// A mail needs a recipient plus an account with both a sender and a server; copy, subject and body
// may stay empty. Quotes and percent signs are refused in the texts, and in a sound's path and
// name alike.
TEST(AdminRules, MailTextsAndSoundFiles) {
    struct Case {
        MailTextInput in;
        MailInfoRecord account;
        UINT text;
    } cases[] = {
        {{"x'", "", "", ""}, Account(), IDS_MAIL_TO_ILLEGAL},
        {{" ", "", "", ""}, Account(), IDS_MAIL_TO_EMPTY},
        {{"to", "c%", "", ""}, Account(), IDS_MAIL_CC_ILLEGAL},
        {{"to", "", "50%", ""}, Account(), IDS_MAIL_SUBJECT_ILLEGAL},
        {{"to", "", "", "it's"}, Account(), IDS_MAIL_BODY_ILLEGAL},
        {{"to", "", "", ""}, Account(""), IDS_MAIL_NO_ACCOUNT},
        {{"to", "", "", ""}, Account("a@x", ""), IDS_MAIL_NO_ACCOUNT},
        {{"to", "", "", ""}, Account(), 0}, // an empty copy recipient is allowed
    };
    for (Case& c : cases)
        EXPECT_EQ(CfgCheckMailTexts(c.in, c.account).text, c.text) << c.in.to << c.in.cc << c.in.subject;

    std::vector<AudioFileRecord> list(2);
    std::strcpy(list[0].FileName, "Door");
    std::strcpy(list[1].FileName, "Gate");
    struct SoundCase {
        std::string path, name;
        UINT text;
    } sounds[] = {
        {"C:\\a'.wav", "x", IDS_SOUND_PATH_ILLEGAL}, {" ", "x", IDS_SOUND_PATH_EMPTY},
        {"C:\\a.wav", "x%", IDS_SOUND_NAME_ILLEGAL}, {"C:\\a.wav", "", IDS_SOUND_NAME_EMPTY},
        {"C:\\a.wav", "Gate", IDS_SOUND_NAME_TAKEN}, {"C:\\a.wav", "gate", 0}, // names are case-sensitive
    };
    for (SoundCase& c : sounds)
        EXPECT_EQ(CfgCheckSoundFile(c.path, c.name, list).text, c.text) << c.path << " " << c.name;

    // Ids 0 to 7 with 5 taken out leave a gap, and the search must return the gap and not the next
    // number, 8.
    std::vector<AudioFileRecord> ids(8);
    for (int i = 0; i < 8; ++i)
        ids[size_t(i)].FileID = i;
    ids.erase(ids.begin() + 5);
    EXPECT_EQ(CfgLowestFreeSoundId(ids), 5);
    // The list holds seven records here, so growing it to sixteen and numbering them again fills
    // the ids 0 to 15, and none is free.
    ids.resize(16);
    for (int i = 0; i < 16; ++i)
        ids[size_t(i)].FileID = i;
    EXPECT_EQ(CfgLowestFreeSoundId(ids), -1);
    EXPECT_EQ(CfgFileNameOfPath("C:\\Sounds\\bell.wav"), "bell.wav");
}

// The sound file dialog's answer for the next Add or Modify.
std::string g_soundName, g_soundPath;
INT_PTR g_soundAnswer = IDOK;
// Counts how often the sound file dialog was asked for, which lets a test prove that it did not
// open.
int g_soundDialogs = 0;
std::atomic<int> g_testMails{0};

// Opens the configuration centre on the page with the sound and mail tabs and offers short ways to
// press, select and read its controls. The log helper empties the queue, so each call shows what
// was logged since the last one.
class OtherPageTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        CompleteLogin(0, 0, "admin");
        ASSERT_TRUE(theApp.m_sys.m_SysLogQueue.Alloc(64));
        Logs();
        theApp.m_Mail = Account();
        // The account goes into the table as well as into memory, so both copies agree before the
        // first edit.
        ASSERT_EQ(g_NvrDatabase.SetNVRMailInfo(theApp.m_Mail), 1);
        SetSounds(6);
        g_soundDialogs = 0;
        g_soundAnswer = IDOK;
        // Answers at once with the name and path a test has set, where the real dialog would wait
        // for a user.
        CSoundListEditor::s_pfnRunSoundFile = [](CDlgAddAudioFile& d) {
            ++g_soundDialogs;
            d.m_name = g_soundName;
            d.m_path = g_soundPath;
            return g_soundAnswer;
        };
        ASSERT_TRUE(centre.Create(&owner));
        centre.ShowWindow(SW_SHOW);
        Press(8);
        ASSERT_EQ(centre.VisiblePage(), 8);
        app->boxes.clear(); // the system page's own question on leaving it
    }
    void TearDown() override {
        centre.DestroyWindow();
        DialogFixture::TearDown();
    }
    // Replaces the station's sound list with count sounds numbered from 0, so that id, row and
    // name agree: row 4 is "Sound4" with id 4.
    void SetSounds(int count) {
        CToolList list;
        for (int i = 0; i < count; ++i) {
            auto* r = static_cast<AudioFileRecord*>(std::malloc(sizeof(AudioFileRecord)));
            // The memory comes raw from malloc, so the record is constructed in place before its
            // fields are filled.
            new (r) AudioFileRecord();
            std::snprintf(r->FileName, sizeof r->FileName, "Sound%d", i);
            std::snprintf(r->FilePath, sizeof r->FilePath, "C:\\AudioFile\\SOUND%d.WAV", i);
            r->FileID = i;
            ASSERT_EQ(list.AddNode(nullptr, 0, 0, 0, 0, 0, r, nullptr), 0);
        }
        ASSERT_EQ(LoadAudioFileList(&list), 0);
    }
    // Reads the table itself, in list order, which shows whether a change was stored without a
    // Save.
    std::vector<std::string> StoredSoundNames() {
        CToolList list;
        g_NvrDatabase.GetNVRAlmSoundInfo(list);
        std::vector<std::string> names;
        for (int i = 0; i < list.GetCount(); ++i)
            names.push_back(static_cast<AudioFileRecord*>(list.GetNode(i)->m_pbuf)->FileName);
        return names;
    }
    MailInfoRecord StoredMail() {
        MailInfoRecord m;
        g_NvrDatabase.GetNVRMailInfo(m);
        return m;
    }
    // Sub-types of the queued log records, taken out.
    std::vector<LONG> Logs() {
        std::vector<LONG> subs;
        SysLogRecord r;
        while (theApp.m_sys.m_SysLogQueue.Pop(r))
            subs.push_back(r.SubLogType);
        return subs;
    }
    // Presses the centre's own page button, so leaving the current page runs its check for unsaved
    // edits first.
    void Press(int page) {
        centre.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgConfig::kButtonIds[page], BN_CLICKED), 0);
    }
    void Click(CWnd& w, int id) { w.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Clears the old selection before setting the new one; otherwise rows from an earlier step
    // would take part in the next delete or modify.
    void Select(std::vector<int> rows) {
        CListCtrlEx& l = sounds().m_editor.m_list;
        for (int i = 0; i < l.GetItemCount(); ++i)
            l.SetItemState(i, 0, LVIS_SELECTED);
        for (int r : rows)
            l.SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
    }
    std::string Field(CWnd& w, int id) {
        CString t;
        w.GetDlgItemText(id, t);
        return std::string(t);
    }
    CDlgChildAudio& sounds() { return centre.m_dlgEmail.m_audio; }
    CDlgChildMail& mail() { return centre.m_dlgEmail.m_mail; }

    CDlgConfig centre;
};

// Follows one list through refusal, delete, add, modify and a failed write. Each part builds on
// the rows the one before it left, so their order matters.
TEST_F(OtherPageTest, SoundTabStoresEveryChangeAtOnceAndKeepsTheDefaults) {
    EXPECT_TRUE(sounds().IsWindowVisible());
    EXPECT_EQ(sounds().m_editor.m_list.GetItemCount(), 6);
    Select({4});
    EXPECT_EQ(sounds().m_editor.m_sounds.size(), 6u);

    // A selection that holds a default sound deletes nothing.
    Select({2, 5});
    Click(sounds(), CSoundListEditor::IDC_DELETE);
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(IDS_SOUND_DEFAULT_KEPT))}));
    EXPECT_EQ(StoredSoundNames().size(), 6u);

    // Delete: asked, then stored without any Save.
    app->boxes.clear();
    app->answer = IDYES;
    // The ids 4 and 5 become free here, which is what the add below relies on.
    Select({4, 5});
    Click(sounds(), CSoundListEditor::IDC_DELETE);
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(IDS_SOUND_DELETE_ASK))}));
    EXPECT_EQ(StoredSoundNames(), (std::vector<std::string>{"Sound0", "Sound1", "Sound2", "Sound3"}));

    // Add takes the lowest free id; the name is stored at once.
    g_soundName = "Bell";
    g_soundPath = "C:\\Sounds\\bell.wav";
    Click(sounds(), CSoundListEditor::IDC_ADD);
    EXPECT_EQ(StoredSoundNames().back(), "Bell");
    // This local list hides the fixture's app for the rest of the test, hence the this->app
    // further down.
    CToolList app;
    GetAudioFileList(&app);
    // The ids 0 to 3 are left after the delete, so the new sound gets 4 and sits at index 4.
    EXPECT_EQ(static_cast<AudioFileRecord*>(app.GetNode(4)->m_pbuf)->FileID, 4);

    // Modify of the added row keeps its id.
    Select({4});
    g_soundName = "Chime";
    Click(sounds(), CSoundListEditor::IDC_MODIFY);
    EXPECT_EQ(StoredSoundNames().back(), "Chime");
    EXPECT_EQ(std::string(sounds().m_editor.m_list.GetItemText(4, 1)), "Chime");

    // A refused table write: the operator is told and the tab shows the stored list.
    Exec("create trigger refuse before insert on AudioFile begin select raise(abort, 'refused'); end");
    this->app->boxes.clear();
    g_soundName = "Siren";
    Click(sounds(), CSoundListEditor::IDC_ADD);
    EXPECT_EQ(this->app->boxes, (std::vector<std::string>{std::string(SystemText(9302))}));
    EXPECT_EQ(sounds().m_editor.m_list.GetItemCount(), 5);
    CToolList after;
    GetAudioFileList(&after);
    EXPECT_EQ(after.GetCount(), 5);
}

TEST_F(OtherPageTest, SixteenSoundsOpenNoDialog) {
    // Fills the station's list behind the page's back; the message after it makes the tab load the
    // sixteen sounds, without which it would still count six.
    SetSounds(16);
    sounds().SendMessage(WM_SOUNDS_CHANGED, 0, 0);
    Click(sounds(), CSoundListEditor::IDC_ADD);
    // The full list is refused before the dialog opens, so the user does not pick a file in vain.
    EXPECT_EQ(g_soundDialogs, 0);
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(IDS_SOUND_LIST_FULL))}));
}

// The steps share one stored mail record, so what the first leave saves is what the later steps
// compare against.
TEST_F(OtherPageTest, MailTabSavesLogsEveryPressAndTheLeaveCheckFollowsTheAnswer) {
    Click(centre.m_dlgEmail, CDlgCfgEmail::IDC_TAB_MAIL);
    ASSERT_TRUE(mail().IsWindowVisible());
    mail().SetDlgItemText(IDC_MAIL_TO, "guard@example.com");
    mail().SetDlgItemText(IDC_MAIL_SUBJECT, "50% full");
    Click(mail(), CDlgChildMail::IDC_SAVE);
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(IDS_MAIL_SUBJECT_ILLEGAL))}));
    // The recipient was valid, but the bad subject holds back the whole record.
    EXPECT_STREQ(StoredMail().Mailto, "");
    EXPECT_EQ(Logs(), (std::vector<LONG>{354})); // a refused save is logged too

    // Leaving with a valid edit and OK saves it (the account fields stay).
    mail().SetDlgItemText(IDC_MAIL_SUBJECT, "  Alarm ");
    app->boxes.clear();
    Press(CDlgConfig::PAGE_SYSTEM);
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(1753))}));
    EXPECT_EQ(centre.VisiblePage(), CDlgConfig::PAGE_SYSTEM);
    EXPECT_STREQ(StoredMail().Mailto, "guard@example.com");
    // Stored without the blanks typed around it.
    EXPECT_STREQ(StoredMail().Subject, "Alarm");
    EXPECT_STREQ(StoredMail().Mailpassword, "stored");

    // Cancel restores the stored texts; the page opens on the sound tab again.
    Press(8);
    EXPECT_TRUE(sounds().IsWindowVisible());
    mail().SetDlgItemText(IDC_MAIL_TO, "other@example.com");
    // This answers the question on leaving, and the edit must fall back to the stored recipient
    // instead of keeping the refused one.
    app->answer = IDCANCEL;
    Press(CDlgConfig::PAGE_USER);
    EXPECT_EQ(Field(mail(), IDC_MAIL_TO), "guard@example.com");
    EXPECT_STREQ(StoredMail().Mailto, "guard@example.com");

    // Without an account nothing is stored.
    theApp.m_Mail = Account("");
    Press(8);
    Click(centre.m_dlgEmail, CDlgCfgEmail::IDC_TAB_MAIL);
    mail().SetDlgItemText(IDC_MAIL_TO, "third@example.com");
    app->boxes.clear();
    Click(mail(), CDlgChildMail::IDC_SAVE);
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(IDS_MAIL_NO_ACCOUNT))}));
    EXPECT_STREQ(StoredMail().Mailto, "guard@example.com");
    // One record for three ways of saving or leaving since the queue was last read: the press of
    // Save is logged, the save on leaving and the cancelled one are not.
    EXPECT_EQ(Logs(), (std::vector<LONG>{354}));
}

// The sound file dialog lists only a file the alarm sound player opens: a text file named ".wav" is
// refused, a real WAV is taken.
TEST_F(OtherPageTest, SoundFileDialogTakesOnlyAWavThePlayerOpens) {
    const std::filesystem::path text = home / "notes.wav", wave = home / "bell.wav";
    std::ofstream(text) << "not a sound\n";
    {
        // 8 kHz mono 16-bit PCM, a hundred silent samples.
        std::string riff = "RIFF";
        // WAV numbers are stored with the lowest byte first, so the value is written out byte by
        // byte and does not depend on the machine.
        auto put32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                riff += char(v >> (8 * i));
        };
        auto put16 = [&](std::uint16_t v) { riff += char(v), riff += char(v >> 8); };
        // The size field counts what follows it: 4 bytes for "WAVE", 24 for the format chunk, 8
        // for the data header and 200 for the samples, 236 in all.
        put32(36 + 200);
        riff += "WAVEfmt ";
        // Chunk length 16, PCM, one channel, 8000 samples a second. The byte rate is 8000 * 2 =
        // 16000, the block size 2 bytes and the sample size 16 bits.
        put32(16), put16(1), put16(1), put32(8000), put32(16000), put16(2), put16(16);
        riff += "data";
        // A hundred samples of 2 bytes each.
        put32(200);
        riff += std::string(200, '\0');
        // Binary mode keeps the bytes as they are, and the temporary stream closes at the end of
        // the statement, so the file is complete before the dialog reads it.
        std::ofstream(wave, std::ios::binary) << riff;
    }
    const struct {
        std::filesystem::path file;
        INT_PTR result;
        std::vector<std::string> boxes;
    } cases[] = {
        {text, IDCANCEL, {std::string(SystemText(IDS_SOUND_NOT_PLAYABLE))}},
        {wave, IDOK, {}},
    };
    // Both files end in ".wav", so the extension cannot decide. The second step closes a dialog
    // that is still open: the refused file leaves it open and ends in IDCANCEL, while the accepted
    // one has already closed it with IDOK.
    for (const auto& c : cases) {
        app->boxes.clear();
        std::vector<AudioFileRecord> sounds;
        CDlgAddAudioFile file(CDlgAddAudioFile::MODE_ADD, sounds);
        const INT_PTR result =
            Run(file, {
                          [&] {
                              file.SetDlgItemText(CDlgAddAudioFile::IDC_PATH, c.file.c_str());
                              file.SetDlgItemText(CDlgAddAudioFile::IDC_NAME, "Bell");
                              file.SendMessage(WM_COMMAND, IDOK);
                          },
                          [&] {
                              if (file.m_hWnd)
                                  file.EndDialog(IDCANCEL);
                          },
                      });
        EXPECT_EQ(result, c.result) << c.file;
        EXPECT_EQ(app->boxes, c.boxes) << c.file;
    }
}

// Saving the account from the mail tab keeps the recipient, subject and body typed there unsaved.
TEST_F(OtherPageTest, SavingTheAccountKeepsWhatWasTypedOnTheMailTab) {
    Click(centre.m_dlgEmail, CDlgCfgEmail::IDC_TAB_MAIL);
    ASSERT_TRUE(mail().IsWindowVisible());
    const std::pair<int, const char*> typed[] = {
        {IDC_MAIL_TO, "typed@example.com"}, {IDC_MAIL_SUBJECT, "Door"}, {IDC_MAIL_BODY, "See the picture"}};
    for (auto [id, text] : typed)
        mail().SetDlgItemText(id, text);
    // The mail tab is the parent, so the dialog saves while that tab holds text nobody has saved
    // yet.
    CDlgMailCfg account(&mail());
    Run(account, {
                     [&] {
                         account.SetDlgItemText(CDlgMailCfg::IDC_SERVER, "smtp.example.com");
                         // Saves without closing the dialog. A tab that reloaded all its fields
                         // from the stored record now would lose the three typed texts.
                         EXPECT_TRUE(account.ValidateAndSave());
                     },
                     [&] { account.EndDialog(IDOK); },
                 });
    EXPECT_STREQ(StoredMail().SMTPAdr, "smtp.example.com");
    for (auto [id, text] : typed)
        EXPECT_EQ(Field(mail(), id), text) << id;
}

TEST_F(OtherPageTest, AccountDialogHidesThePasswordTestsOnItsThreadAndKeepsWhatWasTested) {
    // The counter outlives a test, so it starts again from zero.
    g_testMails = 0; // this run's test mails only
    // Kept so that the last line can put the real sender back for the tests that follow.
    auto* const engine = CDlgMailCfg::s_pfnSendTestMail;
    // Succeeds only for port 2525 with the password "stored". A success box therefore proves that
    // the thread got the port just typed together with the password the dialog never showed.
    CDlgMailCfg::s_pfnSendTestMail = [](const MailInfoRecord& m, std::string* why) {
        ++g_testMails;
        return std::strcmp(m.Mailpassword, "stored") == 0 && m.SMTPPort == 2525 ? 0 : -1;
    };
    CDlgMailCfg dialog;
    // Starts as a text the edit would not hold, so an empty result means the field was really read
    // and found empty.
    std::string shownPassword = "?";
    const INT_PTR result =
        Run(dialog, {
                        [&] {
                            shownPassword = Field(dialog, CDlgMailCfg::IDC_PASSWORD);
                            dialog.SetDlgItemText(CDlgMailCfg::IDC_SERVER, " mail.example.com ");
                            dialog.SetDlgItemText(CDlgMailCfg::IDC_PORT, "2525");
                            // Saves the account, then sends on another thread. OK stays disabled
                            // meanwhile, and the next step waits for that thread so that the
                            // result box has been shown before the dialog ends.
                            dialog.OnTest();
                            EXPECT_FALSE(dialog.GetDlgItem(CDlgMailCfg::IDC_OK)->IsWindowEnabled());
                        },
                        [&] { dialog.JoinTest(); },
                        [&] { dialog.EndDialog(IDCANCEL); },
                    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(shownPassword, "");
    EXPECT_EQ(g_testMails.load(), 1);
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(IDS_MAIL_SEND_OK))}));
    // Saved before the test and kept after Cancel; the password edit left empty kept the stored one.
    EXPECT_STREQ(StoredMail().SMTPAdr, "mail.example.com");
    EXPECT_EQ(StoredMail().SMTPPort, 2525u);
    EXPECT_STREQ(StoredMail().Mailpassword, "stored");
    // The test press leaves one record of its own, 355; ending the dialog with Cancel adds none.
    EXPECT_EQ(Logs(), (std::vector<LONG>{355}));
    CDlgMailCfg::s_pfnSendTestMail = engine;
}

// The account's port tips its range; the sound file dialog's buttons tip what they do.
TEST_F(OtherPageTest, FieldsAndButtonsTipWhatTheyTakeOrDo) {
    CDlgMailCfg account;
    std::vector<AudioFileRecord> sounds;
    CDlgAddAudioFile file(CDlgAddAudioFile::MODE_ADD, sounds);
    // The pairs are gathered while the dialogs exist and compared after they have closed.
    std::vector<std::pair<std::string, std::string>> tips; // shown, wanted
    Run(account,
        {
            [&] {
                tips.push_back({std::string(account.m_editPort.GetTipText()), std::string(SystemText(1907))});
                // The member that carries the tip must be attached to the very control the dialog
                // shows, not to a window of its own.
                EXPECT_EQ(account.m_editPort.m_hWnd, account.GetDlgItem(CDlgMailCfg::IDC_PORT)->m_hWnd);
                // Created without a modal loop, as a child of the running account dialog, because
                // only its buttons are needed.
                ASSERT_TRUE(file.Create(CDlgAddAudioFile::IDD, &account));
                for (auto [id, tip] : {std::pair{int(CDlgAddAudioFile::IDC_BROWSE), 46143u},
                                       {int(CDlgAddAudioFile::IDC_LISTEN), 46135u}}) {
                    auto* button = dynamic_cast<CButtonST*>(file.GetDlgItem(id));
                    ASSERT_NE(button, nullptr) << id;
                    CString text;
                    button->ToolTip().GetText(text, button, 1);
                    tips.push_back({std::string(text), std::string(SystemText(tip))});
                }
                file.DestroyWindow();
            },
            [&] { account.EndDialog(IDCANCEL); },
        });
    // A failed assertion inside a step leaves just that step, so the count shows whether all three
    // tips were collected.
    ASSERT_EQ(tips.size(), 3u);
    for (const auto& [shown, wanted] : tips) {
        // Two empty texts would compare equal, so a text missing from the table must fail here
        // first.
        EXPECT_FALSE(wanted.empty());
        EXPECT_EQ(shown, wanted);
    }
}

// A failed test mail says why: the server's reply or the connection's failure.
TEST_F(OtherPageTest, AFailedTestMailSaysWhy) {
    auto* const engine = CDlgMailCfg::s_pfnSendTestMail;
    // Fails and fills in a reason, which the dialog has to add to its own text on a new line.
    CDlgMailCfg::s_pfnSendTestMail = [](const MailInfoRecord&, std::string* why) {
        *why = "535: Authentication failed (535 5.7.8 Authentication credentials invalid)";
        return -1;
    };
    CDlgMailCfg dialog;
    Run(dialog, {
                    [&] {
                        dialog.SetDlgItemText(CDlgMailCfg::IDC_SERVER, "mail.example.com");
                        dialog.SetDlgItemText(CDlgMailCfg::IDC_PORT, "2525");
                        dialog.OnTest();
                    },
                    [&] { dialog.JoinTest(); },
                    [&] { dialog.EndDialog(IDCANCEL); },
                });
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(IDS_MAIL_SEND_FAILED)) +
                                                    "\n535: Authentication failed (535 5.7.8 Authentication "
                                                    "credentials invalid)"}));
    CDlgMailCfg::s_pfnSendTestMail = engine;
}

// A mail server that takes its time: closing the account dialog does not wait for the test send,
// whose result then goes nowhere.
struct SlowMailServer {
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    // How far the send has come. The flags are read and written under the lock, and each change is
    // announced through the condition variable.
    static inline bool sending = false, released = false, ended = false;
    // Reports that it was entered, then holds the sending thread until the test releases it. The
    // wait gives up the lock, so the test can look at the flags meanwhile, and it ends after 60
    // seconds so that a failing test cannot hang for good.
    static int Send(const MailInfoRecord&, std::string*) {
        std::unique_lock<std::mutex> hold(lock);
        sending = true;
        changed.notify_all();
        changed.wait_for(hold, std::chrono::seconds(60), [] { return released; });
        ended = true;
        changed.notify_all();
        return 0;
    }
};

TEST_F(OtherPageTest, ClosingTheAccountDialogDoesNotWaitForTheTestMail) {
    {
        std::lock_guard<std::mutex> hold(SlowMailServer::lock); // a server that has not been asked yet
        // The flags are static and keep their values from one run to the next; a released left at
        // true would let the send pass straight through.
        SlowMailServer::sending = SlowMailServer::released = SlowMailServer::ended = false;
    }
    auto* const engine = CDlgMailCfg::s_pfnSendTestMail;
    CDlgMailCfg::s_pfnSendTestMail = &SlowMailServer::Send;
    CDlgMailCfg dialog;
    bool endedBeforeTheClose = true;
    const INT_PTR result =
        Run(dialog, {
                        [&] {
                            dialog.SetDlgItemText(CDlgMailCfg::IDC_SERVER, "mail.example.com");
                            dialog.SetDlgItemText(CDlgMailCfg::IDC_PORT, "2525");
                            dialog.OnTest();
                            // The send is still held back, so the dialog must report a running
                            // test when OnTest has returned.
                            EXPECT_TRUE(dialog.IsTesting());
                        },
                        [&] {
                            // The close in the next step proves something only if the thread is
                            // already inside the send, so this step waits until it is.
                            std::unique_lock<std::mutex> hold(SlowMailServer::lock);
                            SlowMailServer::changed.wait_for(hold, std::chrono::seconds(30),
                                                             [] { return SlowMailServer::sending; });
                        },
                        [&] { dialog.EndDialog(IDCANCEL); },
                    });
    {
        std::unique_lock<std::mutex> hold(SlowMailServer::lock);
        // Read before the release. Had the close waited for the thread, the send would have run
        // into its own timeout and set ended by now.
        endedBeforeTheClose = SlowMailServer::ended;
        SlowMailServer::released = true;
        SlowMailServer::changed.notify_all();
        // Lets the send finish before the real sender is put back and the dialog object goes out
        // of scope.
        SlowMailServer::changed.wait_for(hold, std::chrono::seconds(60),
                                         [] { return SlowMailServer::ended; });
    }
    dialog.JoinTest(); // the thread is done with what it shares before the test goes on
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(endedBeforeTheClose);
    // The stub returned success, so a box would have appeared if the result were still being
    // shown.
    EXPECT_TRUE(app->boxes.empty()); // no result shown once the dialog is gone
    CDlgMailCfg::s_pfnSendTestMail = engine;
}

} // namespace
