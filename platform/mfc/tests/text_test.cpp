/*
 * Checks the string class, its formatting and string table, and the array, list and map classes.
 * The string tests use GBK text, in which a character may take two bytes and the second may look
 * like a backslash or a letter, so that byte-wise cutting, searching or case changes would give
 * wrong results. Expected values are byte offsets and byte lengths, not character counts.
 */
#include "platform/mfc/collections.h"
#include "platform/mfc/text.h"

#include <gtest/gtest.h>

namespace {

// "中文" in GBK: D6 D0 CE C4. "\xB5\x5C" is a character whose trail byte is a backslash and
// "\xCA\x61" one whose trail byte is 'a'.
const char* const kMixed = "ab\xD6\xD0\xCE\xC4"
                           "cd";
// Byte offsets: x 0, the double-byte character 1 and 2, y 3, the real backslash 4, z 5. A
// byte-wise search would stop at 2.
const char* const kTrailSlash = "x\xB5\x5Cy\\z";
// The literal is split because a hex escape takes in as many hex digits as follow, and the next
// letter, a, is one.
const char* const kTrailA = "\xCA\x61"
                            "aB";

// In kMixed the two characters sit at bytes 2-3 and 4-5, with cd at 6. A start on a trail byte
// moves forward and an end inside a character moves back. Mid(3, 3) covers bytes 3 to 5 and starts
// at 4 instead, giving the second character; its end stays at 6 and does not move along to take in
// the c.
TEST(CString, CutsAndSearchesNeverSplitDoubleByteCharacters) {
    struct Case {
        const char* what;
        CString got;
        const char* want;
    } cases[] = {
        {"Left inside a character", CString(kMixed).Left(3), "ab"},
        {"Left on a boundary", CString(kMixed).Left(4), "ab\xD6\xD0"},
        {"Mid starting on a trail byte", CString(kMixed).Mid(3, 3), "\xCE\xC4"},
        {"Mid ending inside", CString(kMixed).Mid(2, 3), "\xD6\xD0"},
        {"Mid to the end", CString(kMixed).Mid(6), "cd"},
        {"Right inside", CString(kMixed).Right(3), "cd"},
        {"Right whole", CString(kMixed).Right(20), kMixed},
        {"Mid past the end", CString(kMixed).Mid(20, 2), ""},
        {"Mid negative count", CString(kMixed).Mid(1, -1), ""},
        {"upper skips trail bytes", CString(kTrailA).MakeUpper(),
         "\xCA\x61"
         "AB"},
        {"lower", CString("AbC\xD6\xD0").MakeLower(), "abc\xD6\xD0"},
        {"reverse keeps characters",
         CString("a\xD6\xD0"
                 "b")
             .MakeReverse(),
         "b\xD6\xD0"
         "a"},
        {"Replace skips trail slash",
         [] {
             CString s(kTrailSlash);
             s.Replace('\\', '/');
             return s;
         }(),
         "x\xB5\x5Cy/z"},
        {"Replace text",
         [] {
             CString s("a--b--");
             s.Replace("--", "+");
             return s;
         }(),
         "a+b+"},
        {"Remove",
         [] {
             CString s(kTrailSlash);
             s.Remove('\\');
             return s;
         }(),
         "x\xB5\x5Cyz"},
        {"Trim", CString("  \t x y \r\n").Trim(), "x y"},
        {"TrimRight set keeps trail", CString("\xB5\x5C\\\\").TrimRight('\\'), "\xB5\x5C"},
        {"TrimLeft char", CString("00120").TrimLeft('0'), "120"},
        {"SpanExcluding", CString("key=value").SpanExcluding("="), "key"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.got, c.want) << c.what;

    const CString slash(kTrailSlash);
    EXPECT_EQ(slash.Find('\\'), 4);
    EXPECT_EQ(slash.ReverseFind('\\'), 4);
    EXPECT_EQ(slash.Find("\\"), 4);
    // Byte 1 is also 0x61 but belongs to the first character, so the match is the letter at 2.
    EXPECT_EQ(CString(kTrailA).Find('a'), 2);
    // The two bytes do occur at offset 3, but as the trail of one character and the lead of the
    // next.
    EXPECT_EQ(CString(kMixed).Find("\xD0\xCE"), -1); // spans two characters
    EXPECT_EQ(CString(kMixed).Find("\xCE\xC4"), 4);
    EXPECT_EQ(CString(kMixed).Find('c', 3), 6);
    EXPECT_EQ(CString("abc").Find('z'), -1);
    EXPECT_EQ(CString("abc").Find("c", 10), -1);
}

TEST(CString, FormatConversions) {
    struct Case {
        CString got;
        const char* want;
    };
    // Passes its arguments straight on to a variadic Format, which cannot check them, so each must
    // have the width its conversion reads. That is why the 64-bit, DWORD and LONG values below are
    // typed constants.
    auto f = [](auto... args) {
        CString s;
        s.Format(args...);
        return s;
    };
    const long long big = 1234567890123LL;
    const DWORD dw = 0xFFFFFFFFu;
    const LONG neg = -5;
    Case cases[] = {
        {f("%s-%d", "cam", 7), "cam-7"},
        {f("%02d:%02d", 5, 7), "05:07"},
        {f("%.2f", 3.14159), "3.14"},
        {f("%I64d", big), "1234567890123"},
        {f("%I64u", static_cast<unsigned long long>(big)), "1234567890123"},
        {f("%lu %ld", dw, neg), "4294967295 -5"},
        {f("%u.%u.%u.%u", 192u, 168u, 1u, 9u), "192.168.1.9"},
        {f("100%%"), "100%"},
        {f("%s", CString("\xD6\xD0").GetString()), "\xD6\xD0"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.got, c.want);

    CString longText;
    longText.Format("%0600d", 1); // longer than the first buffer
    EXPECT_EQ(longText.GetLength(), 600);
    longText.AppendFormat("%c", 'x');
    // The 1 is the last of the 600 digits, so this shows that appending kept the long text and
    // added to its end.
    EXPECT_EQ(longText.Right(2), "1x");
}

TEST(CString, ComparisonBuffersAndStringTable) {
    EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);
    EXPECT_LT(CString("abc").Compare("abd"), 0);
    EXPECT_NE(CString("\xCA\x61").CompareNoCase("\xCA\x41"), 0); // a trail byte is not a letter
    EXPECT_TRUE(CString("x") == "x");
    EXPECT_TRUE("y" != CString("x"));

    CString s("old");
    char* buf = s.GetBuffer(16);
    std::strcpy(buf, "written");
    // Without a length, ReleaseBuffer looks for the terminator that strcpy wrote and sets the
    // length to 7. With one, as below, it cuts the text there.
    s.ReleaseBuffer();
    EXPECT_EQ(s, "written");
    EXPECT_EQ(s.GetLength(), 7);
    s.GetBufferSetLength(3);
    s.ReleaseBuffer(2);
    EXPECT_EQ(s, "wr");

    int pos = 0;
    CString tokens("a,,b;c");
    std::vector<std::string> got;
    // Tokenize moves pos past each token and sets it to -1 once none is left, so pos is tested
    // before the token is stored. The empty piece between the two commas is skipped.
    for (CString t = tokens.Tokenize(",;", pos); pos >= 0; t = tokens.Tokenize(",;", pos))
        got.push_back(t.GetString());
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));

    AfxSetString(101, "\xD6\xD0\xCE\xC4 %d");
    CString loaded;
    EXPECT_TRUE(loaded.LoadString(101));
    CString formatted;
    // The unsigned argument selects the form of Format that takes its pattern from the string
    // table.
    formatted.Format(101u, 3);
    EXPECT_EQ(formatted, "\xD6\xD0\xCE\xC4 3");
    char small[4];
    // Four bytes leave room for three and the terminator. The third would be the lead byte of the
    // second character, so the copy ends after two.
    EXPECT_EQ(AfxLoadString(101, small, sizeof(small)), 2); // never half a character
    EXPECT_STREQ(small, "\xD6\xD0");
    CString unchanged("keep");
    EXPECT_FALSE(unchanged.LoadString(999));
    EXPECT_EQ(unchanged, "keep");
    // The table outlives this test, so it is emptied to keep string 101 out of others.
    AfxClearStringTable();
}

TEST(Collections, ArraysListsAndMaps) {
    CStringArray names;
    names.Add("a");
    names.Add("c");
    names.InsertAt(1, "b");
    // The array holds three elements here. Setting index 4 grows it to five and leaves an empty
    // string at 3.
    names.SetAtGrow(4, "e");
    ASSERT_EQ(names.GetSize(), 5);
    EXPECT_EQ(names[1], "b");
    EXPECT_TRUE(names[3].IsEmpty());
    // Asks for ten but just two remain from index 3, so the count is cut to those and indices 0 to
    // 2 stay.
    names.RemoveAt(3, 10);
    EXPECT_EQ(names.GetUpperBound(), 2);

    CDWordArray values;
    values.SetSize(3);
    values[2] = 9;
    EXPECT_EQ(values.GetData()[2], 9u);

    CPtrList list;
    int a = 1, b = 2, c = 3;
    list.AddTail(&b);
    list.AddHead(&a);
    // The position stays usable while other elements are inserted, and serves below to remove this
    // one.
    POSITION pb = list.Find(&b);
    list.InsertAfter(pb, &c);
    std::vector<int> walked;
    for (POSITION p = list.GetHeadPosition(); p;)
        walked.push_back(*static_cast<int*>(list.GetNext(p)));
    EXPECT_EQ(walked, (std::vector<int>{1, 2, 3}));
    list.RemoveAt(pb);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.RemoveTail(), &c);
    EXPECT_EQ(list.GetTail(), &a);
    list.RemoveHead();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);

    CStringList strings;
    strings.AddTail("x");
    // With no position to insert before, the string goes to the head.
    strings.InsertBefore(nullptr, "w");
    EXPECT_EQ(strings.GetHead(), "w");
    EXPECT_NE(strings.Find("x"), nullptr);

    CMapStringToPtr byName;
    byName.InitHashTable(3); // few buckets: chains and the walk across them
    for (int i = 0; i < 20; ++i) {
        CString key;
        key.Format("k%d", i);
        // The value is i + 1, so that none is a null pointer; k7 therefore holds 8.
        byName[key] = reinterpret_cast<void*>(static_cast<intptr_t>(i + 1));
    }
    void* found = nullptr;
    EXPECT_TRUE(byName.Lookup("k7", found));
    EXPECT_EQ(found, reinterpret_cast<void*>(8));
    EXPECT_TRUE(byName.RemoveKey("k7"));
    EXPECT_FALSE(byName.Lookup("k7", found));
    int seen = 0;
    for (POSITION p = byName.GetStartPosition(); p;) {
        CString key;
        void* value;
        // Fills in key and value and moves p on, to null after the last entry. The order depends
        // on the hashing, so entries are just counted: 20 less the removed k7.
        byName.GetNextAssoc(p, key, value);
        ++seen;
    }
    EXPECT_EQ(seen, 19);

    CMap<DWORD, DWORD, CString, const CString&> byId;
    byId.SetAt(5, "five");
    CString text;
    EXPECT_TRUE(byId.Lookup(5, text));
    EXPECT_EQ(text, "five");
    CMapStringToString pairs;
    pairs["a"] = "1";
    EXPECT_EQ(pairs["a"], "1");
}

} // namespace
