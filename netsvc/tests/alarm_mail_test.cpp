#include "netsvc/alarm_mail.h"
#include "peer_process.h"

#include "platform/gui/gdiplus.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct Fixture {
    Fixture()
        : folder(fs::temp_directory_path() / ("netsvc_alarm_" + std::to_string(getpid()))),
          peer((fs::create_directories(folder / "mails"),
                std::vector<std::string>{"/usr/bin/python3", NETSVC_TEST_DIR "/peers/smtp_peer.py",
                                         "aiosmtpd", (folder / "mails").string()})) {
        fs::create_directories(folder / "captured");
        std::strcpy(settings.SMTPAdr, "127.0.0.1");
        settings.SMTPPort = peer.Port();
        std::strcpy(settings.Mailfrom, "station@example.test");
        std::strcpy(settings.Mailname, "station");
        std::strcpy(settings.Mailpassword, "secret");
        std::strcpy(settings.Mailto, "Guard <guard@example.test>");
        std::strcpy(settings.Mailcc, "boss@example.test");
        std::strcpy(settings.Subject, "Alarm");
        std::strcpy(settings.Body, "From the station.");
        sender.currentSettings = [this] { return settings; };
        sender.cameraName = [](int device) { return "Cam " + std::to_string(device); };
    }
    ~Fixture() {
        sender.Stop();
        fs::remove_all(folder);
    }

    std::string Mail(int n, std::string* recipients = nullptr) const {
        const fs::path file = folder / "mails" / (std::to_string(n) + ".eml");
        EXPECT_TRUE(tavo::test::WaitFor([&] { return fs::exists(file); })) << file;
        std::stringstream text;
        text << std::ifstream(file, std::ios::binary).rdbuf();
        if (recipients) {
            std::stringstream r;
            r << std::ifstream(folder / "mails" / (std::to_string(n) + ".rcpt")).rdbuf();
            *recipients = r.str();
        }
        return text.str();
    }

    // A captured picture, as the engine leaves it for the sender.
    std::string Capture(int n) {
        const std::string path = (folder / "captured" / ("cap" + std::to_string(n) + ".bmp")).string();
        Gdiplus::Bitmap bitmap(64, 48, PixelFormat24bppRGB);
        for (int x = 0; x < 64; ++x)
            bitmap.SetPixel(x, n % 48, Gdiplus::Color(255, BYTE(x * 4), BYTE(n * 10), 0));
        CLSID clsid{};
        UINT count = 0, size = 0;
        Gdiplus::GetImageEncodersSize(&count, &size);
        std::vector<BYTE> buffer(size);
        auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
        Gdiplus::GetImageEncoders(count, size, encoders);
        for (UINT i = 0; i < count; ++i) {
            if (std::u16string(encoders[i].MimeType) == u"image/bmp")
                clsid = encoders[i].Clsid;
        }
        const std::u16string wide(path.begin(), path.end());
        EXPECT_EQ(bitmap.Save(wide.c_str(), &clsid), Gdiplus::Ok);
        return path;
    }

    static AlarmMailNotice Notice(int type, const std::string& picture) {
        AlarmMailNotice notice;
        notice.alarmKey = 3 * 100000 + 5 * 100 + 1;
        notice.deviceAddress = 0xC0A8010A;
        notice.alarmType = type;
        if (!picture.empty()) {
            notice.pictureFlag = 1;
            std::strcpy(notice.picturePath, picture.c_str());
        }
        return notice;
    }

    fs::path folder;
    PeerProcess peer;
    MailInfoRecord settings;
    CAlarmMailSender sender;
};

struct GdiplusSession {
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
    }
    ~GdiplusSession() { Gdiplus::GdiplusShutdown(token); }
    ULONG_PTR token = 0;
};

} // namespace

// Twenty notices with pictures make one multipart mail at once, every picture a JPEG; the
// engine's captures and the re-encoded copies are gone afterwards.
TEST(AlarmMail, TwentyNoticesGoOutAsOneMailWithTheirPictures) {
    GdiplusSession gdiplus;
    Fixture f;
    ASSERT_NE(f.peer.Port(), 0u);
    ASSERT_TRUE(f.sender.Start((f.folder / "pictures").string()));
    std::vector<std::string> captures;
    for (int i = 0; i < 20; ++i) {
        captures.push_back(f.Capture(i));
        ASSERT_TRUE(f.sender.PostNotice(Fixture::Notice(3, captures.back())));
    }
    std::string recipients;
    const std::string mail = f.Mail(1, &recipients);
    ASSERT_FALSE(mail.empty()) << f.sender.LastError();
    EXPECT_EQ(recipients, "guard@example.test\nboss@example.test");
    const std::string file = (f.folder / "mail1.eml").string();
    std::ofstream(file, std::ios::binary) << mail;
    std::string output;
    EXPECT_EQ(RunPython({NETSVC_TEST_DIR "/peers/check_alarm_mail.py", file, "20"}, &output), 0) << output;
    // One line per notice: type text, filler, address, camera name, time and the picture flag;
    // the text part wraps it at its last blank before 76 characters, never inside the camera's name.
    EXPECT_NE(output.find("=====>移动侦测_____________IP:192.168.1.10__\r\nCam_5___"), std::string::npos)
        << output;
    EXPECT_NE(output.find("__(Attach_Snapshot)\r\n"), std::string::npos) << output;
    EXPECT_NE(output.find("BODY:"), std::string::npos);
    EXPECT_NE(output.find("From the station."), std::string::npos);
    for (const auto& c : captures)
        EXPECT_FALSE(fs::exists(c)) << c;
    EXPECT_TRUE(tavo::test::WaitFor([&] { return fs::is_empty(f.folder / "pictures"); }));
}

// A single notice waits for the ticker; the mail text of a notice without a picture, and of an
// unknown alarm type.
TEST(AlarmMail, TickerSendsAWaitingNotice) {
    Fixture f;
    f.sender.tickMilliseconds = 2; // 600 ticks: about a second
    ASSERT_TRUE(f.sender.Start((f.folder / "pictures").string()));
    ASSERT_TRUE(f.sender.PostNotice(Fixture::Notice(12, "")));
    const std::string mail = f.Mail(1);
    ASSERT_FALSE(mail.empty()) << f.sender.LastError();
    const std::string file = (f.folder / "mail1.eml").string();
    std::ofstream(file, std::ios::binary) << mail;
    std::string output;
    EXPECT_EQ(RunPython({NETSVC_TEST_DIR "/peers/check_alarm_mail.py", file, "0"}, &output), 0) << output;
    EXPECT_NE(output.find("=====>磁盘未预分配____________IP:192.168.1.10__\r\nCam_5___"), std::string::npos)
        << output;
    EXPECT_NE(output.find("__(No_Attach_Snapshot\r\n"), std::string::npos) << output;
}

// Stopping the station mails the notices still waiting for the ticker instead of dropping them.
TEST(AlarmMail, StopMailsTheWaitingBatch) {
    Fixture f;
    ASSERT_TRUE(f.sender.Start((f.folder / "pictures").string()));
    ASSERT_TRUE(f.sender.PostNotice(Fixture::Notice(3, "")));
    ASSERT_TRUE(f.sender.PostNotice(Fixture::Notice(12, "")));
    f.sender.Stop();
    const std::string mail = f.Mail(1);
    ASSERT_FALSE(mail.empty()) << f.sender.LastError();
    const std::string file = (f.folder / "mail1.eml").string();
    std::ofstream(file, std::ios::binary) << mail;
    std::string output;
    EXPECT_EQ(RunPython({NETSVC_TEST_DIR "/peers/check_alarm_mail.py", file, "0"}, &output), 0) << output;
    EXPECT_NE(output.find("=====>移动侦测"), std::string::npos) << output;
    EXPECT_NE(output.find("=====>磁盘未预分配"), std::string::npos) << output;
}

TEST(AlarmMail, TestMailGoesToTheSenderAndFailuresAreReported) {
    Fixture f;
    EXPECT_EQ(f.sender.SendTestMail(f.settings), 0) << f.sender.LastError();
    std::string recipients;
    const std::string mail = f.Mail(1, &recipients);
    EXPECT_EQ(recipients, "station@example.test");
    EXPECT_NE(mail.find("Subject: Test_Send_Email"), std::string::npos);
    EXPECT_NE(mail.find("Send Successful!"), std::string::npos);

    MailInfoRecord wrong = f.settings;
    std::strcpy(wrong.Mailpassword, "guess");
    EXPECT_EQ(f.sender.SendTestMail(wrong), -1);
    EXPECT_EQ(f.sender.LastError().rfind("535: Authentication failed (535 ", 0), 0u) << f.sender.LastError();

    // The constructor's settings are empty: nothing goes to any host.
    CAlarmMailSender fresh;
    fresh.smtpTimeout = 500;
    EXPECT_EQ(fresh.SendTestMail(MailInfoRecord()), -1);
}
