/*
 * Tests the SMTP client against Python peers, each started in a mode that sets how its server
 * behaves. A peer writes the mails it receives as numbered files into a folder of its own, and the
 * tests wait for those files and compare headers, body and recipients with what was sent. The
 * message comes from one shared helper, whose body is chosen to exercise dot stuffing. Dot
 * stuffing and the reading of EHLO replies are also tested as plain functions, without a server.
 */
#include "netsvc/smtp_client.h"
#include "peer_process.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct SmtpPeer {
    // The comma expression creates the folder before the script that gets its path is started.
    // This relies on `folder` being declared ahead of `peer`, as members are initialised in that
    // order. Process id and mode in the name keep test processes running side by side apart.
    explicit SmtpPeer(const std::string& mode)
        : folder(fs::temp_directory_path() / ("netsvc_smtp_" + std::to_string(getpid()) + "_" + mode)),
          peer((fs::create_directories(folder),
                std::vector<std::string>{"/usr/bin/python3", NETSVC_TEST_DIR "/peers/smtp_peer.py", mode,
                                         folder.string()})) {}
    ~SmtpPeer() { fs::remove_all(folder); }

    // The n-th mail received (1-based), waiting for it with a generous bound.
    std::string Mail(int n, std::string* recipients = nullptr) const {
        const fs::path file = folder / (std::to_string(n) + ".eml");
        EXPECT_TRUE(tavo::test::WaitFor([&] { return fs::exists(file); })) << file;
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (recipients) {
            std::ifstream r(folder / (std::to_string(n) + ".rcpt"));
            std::stringstream rt;
            rt << r.rdbuf();
            *recipients = rt.str();
        }
        return text.str();
    }

    fs::path folder;
    PeerProcess peer;
};

// Covers a recipient with a display name, two recipients in one string, Cc and Bcc. The body has
// bare line feeds and lines of a single dot, one leading dot and two, the first of them at the
// very start of the text.
void Fill(CMIMEMessage& m, const char* password = "secret") {
    m.m_sFrom = "station@example.test";
    m.m_sUserName = "station";
    m.m_sPassword = password;
    m.AddMultipleRecipients("Tom <tom@example.test>;ann@example.test");
    m.AddMultipleRecipients("cc@example.test", CMailMessage::CC);
    m.AddMultipleRecipients("bcc@example.test", CMailMessage::BCC);
    m.m_sSubject = "alarm";
    m.m_sBody = ".\n.abc\nmiddle\n..two\nend";
}

} // namespace

TEST(SmtpClient, StuffsEveryLineThatStartsWithADot) {
    // The start of the text counts as the start of a line, a line that already has two dots gets a
    // third, and a dot inside a line is left alone.
    const std::pair<const char*, const char*> cases[] = {
        {".\r\n", "..\r\n"},
        {"a\r\n.\r\nb", "a\r\n..\r\nb"},
        {"a\r\n.abc\r\n..x\r\n", "a\r\n..abc\r\n...x\r\n"},
        {"no.dot\r\n", "no.dot\r\n"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CSmtpClient::StuffDots(in), out) << in;
}

TEST(SmtpClient, DeliversToAiosmtpdWithAuthLogin) {
    SmtpPeer server("aiosmtpd");
    ASSERT_NE(server.peer.Port(), 0u);
    CSmtpClient client("127.0.0.1", server.peer.Port());
    CMIMEMessage m;
    Fill(m);
    ASSERT_TRUE(client.Connect()) << client.LastError();
    ASSERT_TRUE(client.Send(m)) << client.LastError();
    EXPECT_TRUE(client.Disconnect()) << client.LastError();

    std::string recipients;
    const std::string mail = server.Mail(1, &recipients);
    // Envelope order is To, Cc, Bcc, with the display name stripped. The Bcc address may appear
    // here but not in the mail itself.
    EXPECT_EQ(recipients, "tom@example.test\nann@example.test\ncc@example.test\nbcc@example.test");
    // The lines come back as they were written: the dots were stuffed on the way.
    EXPECT_NE(mail.find("\r\n.\r\n.abc\r\nmiddle\r\n..two\r\nend\r\n"), std::string::npos) << mail;
    EXPECT_EQ(mail.find("bcc@"), std::string::npos) << "Bcc in a header";

    // A refused password ends the mail with the server's code, the row's text and the server's reply.
    CSmtpClient refused("127.0.0.1", server.peer.Port());
    CMIMEMessage wrong;
    Fill(wrong, "guess");
    ASSERT_TRUE(refused.Connect()) << refused.LastError();
    // Connect succeeds even with the wrong password because the credentials belong to the message,
    // so the login is part of Send.
    EXPECT_FALSE(refused.Send(wrong));
    // rfind with position 0 tests for a prefix, which leaves the rest of the server's reply text
    // open.
    EXPECT_EQ(refused.LastError().rfind("535: Authentication failed (535 ", 0), 0u) << refused.LastError();
}

TEST(SmtpClient, MultiLineRepliesAndServersWithoutEhlo) {
    // A server that offers no AUTH gets none, though a user is given.
    for (const char* mode : {"multiline", "noehlo", "noauth"}) {
        SmtpPeer server(mode);
        ASSERT_NE(server.peer.Port(), 0u) << mode;
        CSmtpClient client("127.0.0.1", server.peer.Port());
        CMIMEMessage m;
        Fill(m);
        ASSERT_TRUE(client.Connect()) << mode << ": " << client.LastError();
        ASSERT_TRUE(client.Send(m)) << mode << ": " << client.LastError();
        EXPECT_TRUE(client.Disconnect()) << mode << ": " << client.LastError();
        EXPECT_NE(server.Mail(1).find("\r\n.\r\n.abc\r\n"), std::string::npos) << mode;
    }
}

TEST(SmtpClient, AuthLoginIsTakenFromTheEhloReply) {
    // AUTH has to be a whole keyword, in upper or lower case, with LOGIN anywhere among its
    // mechanisms; the form with an equals sign counts too. X-AUTHLOGIN contains the letters but is
    // another keyword.
    const std::pair<std::vector<std::string>, BOOL> cases[] = {
        {{"250-stub.local", "250-SIZE 1000", "250 AUTH LOGIN"}, TRUE},
        {{"250-stub.local", "250-auth plain login cram-md5", "250 8BITMIME"}, TRUE},
        {{"250-stub.local", "250 AUTH=LOGIN"}, TRUE},
        {{"250-stub.local", "250 AUTH PLAIN"}, FALSE},
        {{"250-stub.local", "250 X-AUTHLOGIN"}, FALSE},
        {{"250 stub.local"}, FALSE},
    };
    for (const auto& [lines, offered] : cases)
        EXPECT_EQ(CSmtpClient::OffersAuthLogin(lines), offered) << lines.back();
}

TEST(SmtpClient, FailuresAndTimeOut) {
    SmtpPeer server("silent");
    CSmtpClient client("127.0.0.1", server.peer.Port());
    // The peer never greets, so Connect has to give up by itself after 300 ms; the 20-second bound
    // below leaves room for a slow machine.
    client.SetTimeout(300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(client.LastError(), "Server didn't respond.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    CMIMEMessage m;
    Fill(m);
    // After the failed Connect the client counts as not connected, and Send reports that instead
    // of trying the socket.
    EXPECT_FALSE(client.Send(m));
    EXPECT_EQ(client.LastError(), "Must be connected");

    SmtpPeer real("aiosmtpd");
    CSmtpClient other("127.0.0.1", real.peer.Port());
    ASSERT_TRUE(other.Connect()) << other.LastError();
    CMIMEMessage none;
    EXPECT_FALSE(other.Send(none));
    EXPECT_EQ(other.LastError(), "No Recipients");
    CMIMEMessage injected;
    Fill(injected);
    // Sent as it stands, the line break would end the sender's command and start a RCPT command of
    // its own, so Send has to fail.
    injected.m_sFrom = "a@b>\r\nRCPT TO:<victim@x";
    EXPECT_FALSE(other.Send(injected));

    // Nothing is expected to listen on port 1, which gives a refused connection rather than a
    // timeout.
    CSmtpClient nobody("127.0.0.1", 1);
    EXPECT_FALSE(nobody.Connect());
    EXPECT_EQ(nobody.LastError(), "Unable to connect to server");
}

// The attachments of both builds of the attachment part reach a real SMTP server and read back,
// names and bytes, through a standard mail parser; a name with a line break is left out whole.
TEST(SmtpClient, AttachmentsReadBackThroughAMailParser) {
    // A static initialiser runs once per process, so repeating the test does not register the
    // agent in the shared registry again.
    static const bool registered = [] {
        CMimeAgentRegistry::Instance().Register(std::make_unique<CMimeAttachmentAgent>(7, false));
        return true;
    }();
    ASSERT_TRUE(registered);
    SmtpPeer server("aiosmtpd");
    ASSERT_NE(server.peer.Port(), 0u);
    // Lies inside the peer's folder and is therefore removed together with it.
    const fs::path files = server.folder / "files";
    fs::create_directories(files);
    // Spaces, semicolons, equals signs and quotes have a meaning in header parameters, so these
    // names survive only if they are quoted and escaped properly.
    const std::pair<const char*, int> attached[] = {
        {"cam01.jpg", 7}, {"cam 02;b=c.jpg", 7}, {"say \"hi\".jpg", 7}, {"station.jpg", 1}};
    CMIMEMessage m;
    Fill(m);
    std::string expected;
    for (const auto& [name, type] : attached) {
        // The length follows from the name, so an attachment paired with the wrong name shows up:
        // "cam01.jpg" has 9 characters and gets 181 bytes, "station.jpg" has 11 and gets 221.
        const std::string bytes(std::strlen(name) * 20 + 1, name[0]);
        std::ofstream(files / name, std::ios::binary) << bytes;
        ASSERT_TRUE(m.AddPart((files / name).c_str(), type, "", 4, TRUE));
        expected += std::string(name) + " " + std::to_string(bytes.size()) + "\n";
    }
    std::ofstream(files / "x\r\nX-Injected: 1.jpg") << "evil";
    // AddPart accepts this file; it is left out of `expected` because the part must be missing
    // from the mail that arrives.
    ASSERT_TRUE(m.AddPart((files / "x\r\nX-Injected: 1.jpg").c_str(), 7, "", 4, TRUE));

    CSmtpClient client("127.0.0.1", server.peer.Port());
    ASSERT_TRUE(client.Connect()) << client.LastError();
    ASSERT_TRUE(client.Send(m)) << client.LastError();
    EXPECT_TRUE(client.Disconnect()) << client.LastError();
    const std::string mail = server.Mail(1);
    EXPECT_NE(mail.find("Content-Disposition: attachment; filename=cam01.jpg\r\n"), std::string::npos);
    EXPECT_EQ(mail.find("X-Injected"), std::string::npos);

    // Prints name and decoded size of each part that has a file name, in the same form as
    // `expected`, for example "cam01.jpg 181". The body has no file name and is skipped.
    const std::string parse =
        "/usr/bin/python3 -c 'import email,sys\n"
        "m=email.message_from_binary_file(open(sys.argv[1],\"rb\"))\n"
        "[print(p.get_filename(),len(p.get_payload(decode=True))) for p in m.walk() if p.get_filename()]' " +
        (server.folder / "1.eml").string();
    FILE* out = popen(parse.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string listed;
    char line[256];
    while (std::fgets(line, sizeof line, out))
        listed += line;
    EXPECT_EQ(pclose(out), 0);
    EXPECT_EQ(listed, expected);
}
