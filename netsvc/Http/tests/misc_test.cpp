/*
 * Checks the server's text formatting, escaping, URL parsing and clock reading by comparing each
 * result with a literal value or, for the clock, with bounds taken around the call. The tests
 * share no state and need no setup, so they can run in any order.
 */
#include "webs_internal.h"

#include <gtest/gtest.h>

namespace {

TEST(Format, VisibleCapsAndConversions) {
    const std::string long1500(1500, 'x');
    // The expected lengths follow whole 64-byte steps that fit the cap, less one byte for the
    // terminator: 1000 holds 15 steps, 960 bytes, so 959 characters show.
    EXPECT_EQ(webs::Format(1000, "%s", long1500.c_str()).size(), 959u);
    EXPECT_EQ(webs::Format(256, "%s", long1500.c_str()).size(), 255u);
    EXPECT_EQ(webs::Format(4096, "%s", std::string(5000, 'y').c_str()).size(), 4095u);
    EXPECT_EQ(webs::Format(10, "%s", long1500.c_str()).size(), 63u); // the first 64-byte step is always taken
    EXPECT_EQ(webs::Format(1000, "%5d", 42), "   42");
    EXPECT_EQ(webs::Format(1000, "%-5s|", "ab"), "ab   |");
    EXPECT_EQ(webs::Format(1000, "%#x", 255), "0xff");
    int count = 0;
    // The whole result is empty, so even the "ab" before the conversion is dropped.
    EXPECT_EQ(webs::Format(1000, "ab%n", &count), ""); // a count is never stored
    EXPECT_EQ(count, 0);
}

TEST(Text, EscapeDecodeAndEncode) {
    EXPECT_EQ(webs::HtmlEscape("<b>&\"'"), "&lt;b&gt;&amp;&quot;&#39;");
    EXPECT_EQ(webs::UrlDecode("a%20b+c%2"), "a b c%2");
    // Decoding makes one pass: "%25" becomes "%", and the "00" after it stays text instead of
    // forming a zero byte.
    EXPECT_EQ(webs::UrlDecode("%2500"), "%00");
    // An escape in the last three characters is decoded; a cut one is kept as it is.
    const std::pair<const char*, const char*> ends[] = {{"a%41", "aA"},   {"%41", "A"},   {"pw%25", "pw%"},
                                                        {"ab%4", "ab%4"}, {"ab%", "ab%"}, {"%4g", "%4g"}};
    for (const auto& [in, out] : ends)
        EXPECT_EQ(webs::UrlDecode(in), out) << in;
    EXPECT_EQ(webs::UrlEncodePath("sub dir/a\"<.asp"), "sub%20dir/a%22%3C.asp");
    EXPECT_EQ(webs::CaselessCompare("ABC", "abc"), 0);
}

TEST(Url, ParseTypesAndExtensions) {
    struct Case {
        const char* url;
        const char* path;
        const char* query;
        const char* ext;
    } cases[] = {
        {"/a%20b.htm?x=1#frag", "/a b.htm", "x=1", ".htm"},
        {"/dir.x/", "/dir.x/", "", ".x"},
        {"/page.ASP", "/page.ASP", "", ".asp"},
        {"/noext", "/noext", "", ".htm"},
        {"/a.b/c", "/a.b/c", "", ".htm"},
        {"http://host:81/x.gif?q", "/x.gif", "q", ".gif"},
    };
    // The path keeps its case while the extension is lowered. A dot in a directory counts only
    // when the path ends in a slash: "/dir.x/" gives ".x", but "/a.b/c" falls back to ".htm".
    for (const Case& c : cases) {
        std::string host, port, path, query, ext;
        ASSERT_TRUE(webs::websUrlParse(c.url, host, port, path, query, ext));
        EXPECT_EQ(path, c.path) << c.url;
        EXPECT_EQ(query, c.query) << c.url;
        EXPECT_EQ(ext, c.ext) << c.url;
    }
}

} // namespace

namespace {

TEST(TimeOfDay, SecondsAndWholeMilliseconds) {
    webs::TimeOfDay t{};
    const time_t before = time(nullptr);
    EXPECT_EQ(webs::ReadTimeOfDay(&t, nullptr), 1);
    EXPECT_GE(t.seconds, int32_t(before));
    // time() may read a coarse clock a tick behind the precise one near a second's edge.
    EXPECT_LE(t.seconds, int32_t(time(nullptr)) + 1);
    // Microseconds carry only whole milliseconds, so the largest value that passes both checks is
    // 999000.
    EXPECT_EQ(t.microseconds % 1000, 0);
    EXPECT_LT(t.microseconds, 1000000);
}

} // namespace
