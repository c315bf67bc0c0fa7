/*
 * Checks text conversion between GBK, UTF-8 and UTF-16, both through MultiByteToWideChar and
 * WideCharToMultiByte and through the two win32 helpers that go straight from GBK to UTF-8 and
 * back. One table of texts goes through two local helpers that ask for the size first and then
 * convert. The other tests call the functions directly, because they look at terminators, short
 * buffers, rejected arguments and replacement characters, which the helpers would hide. The last
 * error is read right after the call that sets it.
 */
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The program's own texts; the GBK bytes were made with iconv outside the code.
struct Text {
    std::u16string wide;
    std::string utf8;
    std::string gbk;
};

// Each Chinese character or full-width mark takes two GBK bytes, while the euro sign is the single
// byte 0x80, so a converter that takes every high byte for a lead byte fails on the last row.
const Text kTexts[] = {
    {u"Tavo-2000 报警", "Tavo-2000 报警", "Tavo-2000 \xb1\xa8\xbe\xaf"},
    {u"修改将在重启后生效，现在是否自动重启?", "修改将在重启后生效，现在是否自动重启?",
     "\xd0\xde\xb8\xc4\xbd\xab\xd4\xda\xd6\xd8\xc6\xf4\xba\xf3\xc9\xfa\xd0\xa7\xa3\xac\xcf\xd6\xd4\xda\xca"
     "\xc7"
     "\xb7\xf1\xd7\xd4\xb6\xaf\xd6\xd8\xc6\xf4?"},
    {u"不支持热插拔！", "不支持热插拔！", "\xb2\xbb\xd6\xa7\xb3\xd6\xc8\xc8\xb2\xe5\xb0\xce\xa3\xa1"},
    {u"CPU 使用: %d %%", "CPU 使用: %d %%", "CPU \xca\xb9\xd3\xc3: %d %%"},
    {u"€", "€", "\x80"},
};

// The length is passed explicitly, so no terminator is counted or written. The first call has no
// buffer and returns the size in UTF-16 units; the second must fill exactly that many.
std::u16string ToWide(UINT codePage, const std::string& text) {
    const int needed = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string wide(size_t(needed), u'\0');
    EXPECT_EQ(MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), wide.data(), needed), needed);
    return wide;
}

// Same two steps the other way, but the size is now in bytes: two Chinese characters need 4 in GBK
// and 6 in UTF-8.
std::string ToMultiByte(UINT codePage, const std::u16string& wide) {
    const int needed =
        WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(size_t(needed), '\0');
    EXPECT_EQ(WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), text.data(), needed, nullptr,
                                  nullptr),
              needed);
    return text;
}

} // namespace

TEST(CodePage, ProgramTextsConvertBothWays) {
    // The CP_ACP rows below compare with GBK bytes, which holds only while the active code page is
    // 936.
    EXPECT_EQ(GetACP(), 936u);
    for (const Text& t : kTexts) {
        EXPECT_EQ(ToWide(CP_ACP, t.gbk), t.wide) << t.utf8;
        EXPECT_EQ(ToWide(936, t.gbk), t.wide) << t.utf8;
        EXPECT_EQ(ToMultiByte(CP_ACP, t.wide), t.gbk) << t.utf8;
        EXPECT_EQ(ToWide(CP_UTF8, t.utf8), t.wide) << t.utf8;
        EXPECT_EQ(ToMultiByte(CP_UTF8, t.wide), t.utf8) << t.utf8;
        EXPECT_EQ(win32::GbkToUtf8(t.gbk), t.utf8);
        EXPECT_EQ(win32::Utf8ToGbk(t.utf8), t.gbk);
    }
}

TEST(CodePage, SizesTerminatorsAndShortBuffers) {
    const char* gbk = "\xb1\xa8\xbe\xaf";                              // 报警
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, gbk, -1, nullptr, 0), 3); // two characters and the NUL
    WCHAR wide[3];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, gbk, -1, wide, 3), 3);
    EXPECT_EQ(std::u16string(wide), u"报警");
    // One unit short, with room for both characters but not the NUL: the result is 0, not a
    // shortened count.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, gbk, -1, wide, 2), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

    // Two characters of two bytes each and the NUL make 5.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"报警", -1, nullptr, 0, nullptr, nullptr), 5);
    char text[5];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"报警", -1, text, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"报警", -1, text, 5, nullptr, nullptr), 5);
    EXPECT_STREQ(text, gbk);

    // A length of 0 is an error, not an empty text; only -1 means "up to the NUL".
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, gbk, 0, wide, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
    BOOL usedDefault = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, text, 5, nullptr, &usedDefault), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(CodePage, InvalidInputAndMissingCharacters) {
    // A lead byte with nothing after it.
    const std::string cut = "ab\xb1";
    EXPECT_EQ(ToWide(CP_ACP, cut), u"ab?");
    WCHAR wide[8];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, cut.data(), int(cut.size()), wide, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(ToWide(CP_UTF8, "a\xff"), u"a\uFFFD");
    EXPECT_EQ(win32::GbkToUtf8("x\xb1"), "x?");

    // Thai is not in GBK: the default character stands in and the caller is told.
    BOOL usedDefault = FALSE;
    char text[8] = {};
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\u0E01b", 3, text, 8, "*", &usedDefault), 3);
    EXPECT_EQ(std::string(text, 3), "a*b");
    EXPECT_TRUE(usedDefault);
    // usedDefault is still TRUE from the call before, so this also shows that a clean conversion
    // resets it.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ab", 2, text, 8, nullptr, &usedDefault), 2);
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(win32::Utf8ToGbk("a\u0E01"), "a?");
    // An unpaired surrogate is not UTF-16.
    const char16_t lone[] = {u'a', char16_t(0xD800), u'b'};
    // The surrogate becomes U+FFFD, three bytes in UTF-8. The literal is split because "\xBDb"
    // would be read as one longer hex escape.
    EXPECT_EQ(ToMultiByte(CP_UTF8, std::u16string(lone, 3)), "a\xEF\xBF\xBD"
                                                             "b");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, text, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    // Characters beyond the BMP travel as surrogate pairs.
    EXPECT_EQ(ToWide(CP_UTF8, "\xF0\x9F\x98\x80"), u"\U0001F600");
    // One character, two UTF-16 units, four UTF-8 bytes.
    EXPECT_EQ(ToMultiByte(CP_UTF8, u"\U0001F600"), "\xF0\x9F\x98\x80");
}
