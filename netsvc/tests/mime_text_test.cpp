#include "netsvc/mime_text.h"

#include <gtest/gtest.h>

TEST(MimeText, WrapCases) {
    struct Case {
        const char* text;
        unsigned wrap;
        const char* expected;
    };
    const Case cases[] = {
        // A line may hold one character more than the wrap position.
        {"abc def ghi jkl mno pqr stu", 10, "abc def ghi\r\njkl mno\r\npqr stu"},
        // A long first word gets an empty line in front and is not broken until a blank follows.
        {"abcdefghijklmnop qr", 10, "\r\nabcdefghijklmnop qr"},
        // Existing line ends restart the count: short lines are never joined or cut.
        {"abc def\r\nghi jkl\r\nmno", 10, "abc def\r\nghi jkl\r\nmno"},
        {"", 10, ""},
        {nullptr, 10, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CTextPlainAgent::WrapText(c.text, c.wrap), c.expected) << (c.text ? c.text : "(null)");
    }
}

TEST(MimeText, HeaderDeclaresCharsetAndEncodingOfGbkText) {
    CTextPlainAgent agent(0, 76);
    EXPECT_TRUE(agent.QueryType(0));
    EXPECT_FALSE(agent.QueryType(1));

    std::string mail;
    EXPECT_TRUE(agent.AppendPart("plain words", "", 0, FALSE, mail));
    EXPECT_EQ(mail, "Content-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\nplain words");

    // "报警" in GBK.
    const char gbk[] = "\xB1\xA8\xBE\xAF alarm";
    mail.clear();
    agent.AppendPart(gbk, "", 0, FALSE, mail);
    EXPECT_EQ(
        mail,
        std::string("Content-Type: text/plain; charset=\"GBK\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n") +
            gbk);
    // A charset given by the caller is kept as it is.
    EXPECT_EQ(agent.BuildSubHeader(gbk, "; charset=gb2312", 0, FALSE),
              "Content-Type: text/plain; charset=gb2312\r\nContent-Transfer-Encoding: 8bit\r\n\r\n");
}
