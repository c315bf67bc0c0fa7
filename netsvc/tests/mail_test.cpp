#include "netsvc/mail_message.h"
#include "peer_process.h"
#include "tests/support/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

// A temporary folder that makes files of random bytes.
struct TempFolder : tavo::test::TempFolder {
    TempFolder() : tavo::test::TempFolder("netsvc_mail") {}
    std::string File(const std::string& name, std::size_t size, unsigned seed = 1) const {
        std::mt19937 random(seed);
        std::string bytes(size, '\0');
        for (auto& b : bytes)
            b = char(random());
        const std::string file = (path() / name).string();
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
};

std::string Recipients(const CMailMessage& m, int list) {
    std::string out, address, name;
    for (int i = 0; m.RecipientAt(i, address, name, list); ++i)
        out += "[" + name + "|" + address + "]";
    return out;
}

} // namespace

TEST(MailMessage, RecipientTexts) {
    struct Case {
        const char* text;
        BOOL result;
        const char* recipients;
    };
    const Case cases[] = {
        {"Tom <t1>;a2", TRUE, "[Tom |t1][|a2]"},
        {"a1;", TRUE, "[|a1][|]"},
        {"a1;x>y<", FALSE, "[|a1]"},
        {"a1;Tom <t1", FALSE, "[|a1]"},
        // Line breaks would split the header or the RCPT command: the piece is refused.
        {"a1;evil\r\nRCPT TO:<x>", FALSE, "[|a1]"},
        {"Name\r\nBcc: x <t1>", FALSE, ""},
    };
    for (const Case& c : cases) {
        CMailMessage m;
        EXPECT_EQ(m.AddMultipleRecipients(c.text), c.result) << c.text;
        EXPECT_EQ(Recipients(m, CMailMessage::TO), c.recipients) << c.text;
    }
    CMailMessage m;
    m.AddMultipleRecipients("Tom <t1>;a2");
    m.m_sSubject = "s";
    m.Compose();
    EXPECT_NE(m.m_sHeader.find("\r\nTo: Tom <t1>,<a2>\r\nCc: \r\n"), std::string::npos) << m.m_sHeader;
    EXPECT_EQ(m.RecipientCount(7), 0);
}

TEST(MailMessage, DateZonesAndEncodedSubject) {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 5;
    t.wDayOfWeek = 4;
    t.wHour = 9;
    t.wMinute = 7;
    t.wSecond = 1;
    EXPECT_EQ(CMailMessage::FormatDate(t, -480, true), "Thu, 05 Mar 26 09:07:01 +0800");
    EXPECT_EQ(CMailMessage::FormatDate(t, -330, true), "Thu, 05 Mar 26 09:07:01 +0530");
    EXPECT_EQ(CMailMessage::FormatDate(t, 210, true), "Thu, 05 Mar 26 09:07:01 -0330");
    EXPECT_EQ(CMailMessage::FormatDate(t, 0, true), "Thu, 05 Mar 26 09:07:01 +0000");
    EXPECT_EQ(CMailMessage::FormatDate(t, 0, false), "Thu, 05 Mar 26 09:07:01");

    EXPECT_EQ(CMailMessage::EncodeHeaderText("Plain subject"), "Plain subject");
    // A line break is encoded, never written: it cannot start a header of its own.
    EXPECT_EQ(CMailMessage::EncodeHeaderText("a\r\nBcc: x"), "=?GBK?B?YQ0KQmNjOiB4?=");
    // Long GBK text: several words, each whole characters.
    std::string gbk;
    for (int i = 0; i < 40; ++i)
        gbk += "\xB1\xA8";
    const std::string encoded = CMailMessage::EncodeHeaderText(gbk);
    EXPECT_EQ(encoded.find("=?GBK?B?"), 0u);
    EXPECT_NE(encoded.find("?=\r\n =?GBK?B?"), std::string::npos);
}

TEST(MailMessage, AttachmentLinesAndNames) {
    TempFolder folder;
    const std::string file54 = folder.File("cam01.jpg", 54), file108 = folder.File("b.bin", 108);
    for (bool quoted : {true, false}) {
        CMimeAttachmentAgent agent(1, quoted);
        std::string out;
        ASSERT_TRUE(agent.AppendPart(file54.c_str(), "", 4, TRUE, out));
        const std::string name = quoted ? "\"cam01.jpg\"" : "cam01.jpg";
        const std::string header =
            "Content-Type: application/octet-stream; name=" + name +
            "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=" + name +
            "\r\n\r\n";
        ASSERT_EQ(out.substr(0, header.size()), header);
        const std::string lines = out.substr(header.size());
        // One full line of 72 characters, the empty encoded line, and the closing empty line.
        EXPECT_EQ(lines.size(), 72u + 2 + 2 + 2);
        EXPECT_EQ(lines.substr(72), "\r\n\r\n\r\n");
    }
    CMimeAttachmentAgent agent;
    std::string out;
    ASSERT_TRUE(agent.AppendPart(file108.c_str(), "", 4, TRUE, out));
    EXPECT_EQ(out.substr(out.size() - 152), std::string(out.substr(out.size() - 152, 72)) + "\r\n" +
                                                out.substr(out.size() - 78, 72) + "\r\n\r\n\r\n");
    EXPECT_FALSE(agent.AppendPart((folder.path() / "missing.jpg").c_str(), "", 4, TRUE, out));
    EXPECT_FALSE(agent.AppendPart(nullptr, "", 4, TRUE, out));
}

TEST(MailMessage, AttachmentNamesAreQuotedAsNeededAndLineBreaksRefused) {
    TempFolder folder;
    // name, station's writer (always quoted), the remote configuration client's build
    const struct {
        const char* name;
        const char* quoted;
        const char* bare;
        const char* disk = nullptr; // the name on disk when it differs (GBK paths are UTF-8 there)
    } cases[] = {
        {"cam01.jpg", "\"cam01.jpg\"", "cam01.jpg"},
        {"cam 01.jpg", "\"cam 01.jpg\"", "\"cam 01.jpg\""},
        {"a;b=c.jpg", "\"a;b=c.jpg\"", "\"a;b=c.jpg\""},
        {"say \"hi\".jpg", "\"say \\\"hi\\\".jpg\"", "\"say \\\"hi\\\".jpg\""},
        {"\xB1\xA8.jpg", "\"=?GBK?B?saguanBn?=\"", "\"=?GBK?B?saguanBn?=\"", "\xE6\x8A\xA5.jpg"},
    };
    for (const auto& c : cases) {
        folder.File(c.disk ? c.disk : c.name, 10);
        const std::string file = (folder.path() / c.name).string();
        for (bool quoted : {true, false}) {
            CMimeAttachmentAgent agent(1, quoted);
            std::string out;
            ASSERT_TRUE(agent.AppendPart(file.c_str(), "", 4, TRUE, out)) << c.name;
            const std::string shown = quoted ? c.quoted : c.bare;
            EXPECT_EQ(out.substr(0, out.find("\r\n")),
                      "Content-Type: application/octet-stream; name=" + shown);
            EXPECT_NE(out.find("\r\nContent-Disposition: attachment; filename=" + shown + "\r\n\r\n"),
                      std::string::npos)
                << c.name;
        }
    }
    // A line break in the name would end the header line: the part is refused and writes nothing.
    for (const char* name : {"a\r\nX-Evil: 1.jpg", "a\nb.jpg", "a\rb.jpg"}) {
        const std::string file = folder.File(name, 10);
        for (bool quoted : {true, false}) {
            CMimeAttachmentAgent agent(1, quoted);
            std::string out = "kept";
            EXPECT_FALSE(agent.AppendPart(file.c_str(), "", 4, TRUE, out));
            EXPECT_EQ(out, "kept");
        }
    }
}

TEST(MailMessage, Base64PartDecode) {
    CBase64Part coder;
    BYTE out[16];
    EXPECT_EQ(coder.Decode("YWJj", out), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "abc");
    EXPECT_EQ(coder.Decode("YW=Jj", out), 3);
    EXPECT_EQ(coder.Decode("YW*j", out), 0);
    EXPECT_EQ(coder.Decode("", out), 0);
    EXPECT_EQ(coder.Encode("abcd", 4), "YWJjZA==");
    EXPECT_EQ(coder.Encode(nullptr, 0), "");
}

TEST(MailMessage, EmptyMailHasNoTextPart) {
    CMIMEMessage m;
    m.AddMultipleRecipients("a@b");
    m.Compose();
    EXPECT_EQ(m.m_sBody,
              "This is a multi-part message in MIME format.\r\n\r\n--VYK_MAIL_PaRt_BoUnDaRy_05151998--\r\n");
}

// The composed mail as Python's email package reads it: headers, the boundary, the GBK text part
// and attachments that decode to the same bytes. A missing file leaves an empty part out.
TEST(MailMessage, PythonEmailPackageParsesTheMimeOutput) {
    TempFolder folder;
    const std::string a = folder.File("one.jpg", 5000, 2), b = folder.File("two.jpg", 54, 3),
                      c = folder.File("three.bin", 0, 4);
    CMIMEMessage m;
    m.m_sFrom = "station@example.test";
    ASSERT_TRUE(m.AddMultipleRecipients("Tom <tom@example.test>;ann@example.test"));
    ASSERT_TRUE(m.AddMultipleRecipients("cc@example.test", CMailMessage::CC));
    m.m_sSubject = "\xB1\xA8\xBE\xAF alarm";
    m.m_sBody = "line one\n.abc\nsecond \xB1\xA8\xBE\xAF line\n";
    for (const std::string& f : {a, b, c})
        m.AddPart(f.c_str(), 1, "", 4, TRUE);
    m.Compose();
    const std::string mailFile = (folder.path() / "mail.eml").string();
    std::ofstream(mailFile, std::ios::binary) << m.m_sHeader << m.m_sBody;

    std::string output;
    const int rc =
        RunPython({NETSVC_TEST_DIR "/peers/check_mime.py", mailFile, "报警 alarm", "2", a, b, c}, &output);
    EXPECT_EQ(rc, 0) << output;
    EXPECT_NE(output.find("text: text/plain gbk"), std::string::npos) << output;
    EXPECT_NE(output.find("line one\r\n.abc\r\nsecond 报警 line"), std::string::npos) << output;
}
