/*
 * Runs MarkupDocument and the two escape functions against fixed texts. The table cases go through
 * one parameterized test, which loads a text, compares the verdict and the error message and,
 * where a path is given, walks down to an element and reads its text. Malformed texts are walked
 * too, because what was parsed before the error has to stay reachable. The remaining tests drive
 * the writer, the forward-only search, the length limit on end tags and the character references
 * directly. The cursor inside the document is the state they depend on, so the order of find,
 * enter, append and leave calls matters.
 */
#include "controls/shared/markup.h"

#include <gtest/gtest.h>

#include <string>

using ctl::MarkupDocument;

namespace {

struct ReadCase {
    const char* name;
    const char* text;
    bool wellFormed;
    const char* error;    // expected error text ("" none)
    const char* path;     // elements to find from the top, '/' between levels ("" none)
    const char* expected; // text of the last element of the path
};

// Walks "a/b/c": finds a at document level, then each next name among the children.
std::string TextAt(MarkupDocument& doc, const std::string& path) {
    // The walk starts at document level wherever earlier searches left the cursor.
    doc.ResetCursor();
    std::size_t p = 0;
    bool first = true;
    // The bound is <= so that the last name, which has no '/' after it, still gets its turn. For
    // "R/S/T" p takes 0, 2 and 4, then becomes 6 and ends the loop, as the size is 5.
    while (p <= path.size()) {
        std::size_t e = path.find('/', p);
        if (e == std::string::npos)
            e = path.size();
        const std::string name = path.substr(p, e - p);
        // Finding an element does not descend into it, so each level after the first has to be
        // entered before its name is searched.
        if (!first && !doc.EnterElement())
            return "<no enter>";
        if (!doc.FindElement(name.c_str()))
            return "<missing " + name + ">";
        first = false;
        p = e + 1;
    }
    return doc.ElementText();
}

const ReadCase kReadCases[] = {
    {"empty", "", false, "Empty document", "", ""},
    {"unclosed child", "<a><b></a>", false,
     "End tag 'a' at offset 7 does not match start tag 'b' at offset 3", "a/b", ""},
    {"root sibling", "<a>1</a><b/>", false, "Root element has sibling", "a", "1"},
    {"references", "<a>x &amp; &#65; &#x42; &bogus;</a>", true, "", "a", "x & A B &bogus;"},
    {"comment and cdata", "<a>x<!--c--> <![CDATA[<y>]]></a>", true, "", "a", "x<y>"},
    {"empty element with attributes", "<r><a b='x/' c='1'/><d>2</d></r>", true, "", "r/d", "2"},
    {"slash after a value is no empty element", "<a b=x/>", false, "Element 'a' at offset 0 not ended", "a",
     ""},
    {"stray end tag", "<a>1</b></a>", false, "No start tag for end tag 'b' at offset 4", "a", "1"},
    {"bad tag character", "<a><1></a>", false, "Incorrect tag name character at offset 3", "a", ""},
    {"unterminated comment", "<a><!-- x</a>", false, "Comment at offset 3 unterminated", "a", ""},
    {"doctype with subset", "<!DOCTYPE a [<!ELEMENT a ANY><!-- > -->]><a>t</a>", true, "", "a", "t"},
    {"nested text", "<R><S><T>deep</T></S></R>", true, "", "R/S/T", "deep"},
    {"element with children has no text", "<R>x<S/></R>", true, "", "R", ""},
    {"name prefix does not match", "<R><Camera>1</Camera><Cam>2</Cam></R>", true, "", "R/Cam", "2"},
    {"gbk trail byte is not markup", "<a>\xB0\x5C\xC4\xE3</a>", true, "", "a", "\xB0\x5C\xC4\xE3"},
};

// gtest finds this overload by argument lookup and shows the case name in failure messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTable, ParsesAsExpected) {
    const ReadCase& c = GetParam();
    MarkupDocument doc;
    EXPECT_EQ(doc.Load(c.text), c.wellFormed);
    EXPECT_EQ(doc.IsWellFormed(), c.wellFormed);
    EXPECT_EQ(doc.Error(), c.error);
    // An empty path has to skip the walk, because the loop in TextAt runs once even then and would
    // search for an empty name.
    if (*c.path) {
        EXPECT_EQ(TextAt(doc, c.path), c.expected);
    }
}

// gtest accepts only letters, digits and '_' in a parameter name, so "root sibling" becomes
// "root_sibling". Two case names that differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Markup, ReadTable, ::testing::ValuesIn(kReadCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(Markup, WriterPutsOneElementPerLine) {
    MarkupDocument doc;
    doc.Load("<R/>");
    ASSERT_TRUE(doc.FindElement("R"));
    ASSERT_TRUE(doc.AppendChildElement("C", "1 < 2"));
    ASSERT_TRUE(doc.AppendChildElement("D", ""));
    // The empty <R/> is opened into a start and an end tag to take its children, while D stays in
    // the short form because its text is empty.
    EXPECT_EQ(doc.Text(), "<R>\r\n<C>1 &lt; 2</C>\r\n<D/>\r\n</R>");
    // The written document reads back.
    MarkupDocument again;
    EXPECT_TRUE(again.Load(doc.Text().c_str()));
    EXPECT_TRUE(again.FindChildElement("C"));
    EXPECT_EQ(again.ChildElementText(), "1 < 2");
}

TEST(Markup, WriterAfterDeclarationNestsAndReturns) {
    MarkupDocument doc;
    doc.Load("<?xml version=\"1.0\"?>\r\n");
    EXPECT_FALSE(doc.AppendChildElement("X", "1")); // no element is current
    ASSERT_TRUE(doc.AppendElement("Root", ""));
    doc.AppendChildElement("A", "1");
    doc.AppendChildElement("Box", "");
    // Enters Box, the child appended last, so In and In2 land inside it. After LeaveElement Box is
    // the current child again and B follows it within Root.
    ASSERT_TRUE(doc.EnterElement());
    doc.AppendChildElement("In", "2");
    doc.AppendChildElement("In2", "3");
    ASSERT_TRUE(doc.LeaveElement());
    doc.AppendChildElement("B", "4");
    EXPECT_EQ(doc.Text(),
              "<?xml version=\"1.0\"?>\r\n<Root>\r\n<A>1</A>\r\n<Box>\r\n<In>2</In>\r\n<In2>3</In2>\r\n"
              "</Box>\r\n<B>4</B>\r\n</Root>\r\n");
}

TEST(Markup, SearchesRunForwardOnly) {
    MarkupDocument doc;
    doc.Load("<R><B>b</B><C>c</C></R>");
    // The search works right after Load, without finding R first; AppendChildElement, by contrast,
    // refuses when no element is current.
    ASSERT_TRUE(doc.FindChildElement("C"));
    EXPECT_FALSE(doc.FindChildElement("B"));
    EXPECT_EQ(doc.ChildElementText(), "c"); // a failed search moves nothing
    // A device information text with ZeroChanNum first leaves it unread after ChannelNumber.
    doc.Load("<D><ZeroChanNum>1</ZeroChanNum><ChannelNumber>4</ChannelNumber></D>");
    ASSERT_TRUE(doc.FindChildElement("ChannelNumber"));
    EXPECT_FALSE(doc.FindChildElement("ZeroChanNum"));
}

TEST(Markup, EndTagsOfTheIndexLimitAreErrors) {
    const std::string name(1021, 'n'); // "</" + name + ">" = 1024 bytes
    MarkupDocument doc;
    EXPECT_FALSE(doc.Load(("<" + name + ">x</" + name + ">").c_str()));
    EXPECT_NE(doc.Error().find("too long"), std::string::npos);
    // One byte shorter: 2 + 1020 + 1 = 1023 bytes is the longest end tag accepted.
    const std::string fits(1020, 'n');
    EXPECT_TRUE(doc.Load(("<" + fits + ">x</" + fits + ">").c_str()));
    doc.FindElement();
    EXPECT_EQ(doc.ElementText(), "x");
}

TEST(Markup, EscapeAndUnescape) {
    // Quotes pass through unescaped here, although the reverse function below does resolve &apos;
    // and &quot;.
    EXPECT_EQ(ctl::EscapeMarkupText("a<b>&\"c'"), "a&lt;b&gt;&amp;\"c'");
    const std::string in = "&lt;&apos;&quot;&#20013;&#12345678;&#0;&#x;";
    // 中 in the program's code page; a reference that is too long, zero or empty stays as written.
    EXPECT_EQ(ctl::UnescapeMarkupText(in.data(), in.size()), "<'\"\xD6\xD0&#12345678;&#0;&#x;");
}

} // namespace
