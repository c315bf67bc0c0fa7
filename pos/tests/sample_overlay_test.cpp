/*
 * Tests how till bytes become a sample, a rule preview and an overlay on the picture. The sample
 * tests turn raw bytes into the escaped display form and back, then mark items in that form and
 * check the filtered text computed from the raw capture. The overlay tests drive the pager tick by
 * tick, as a timer would, and check the scaling of region and font. Except for the capture test,
 * which appends from several threads, they run on one thread and need no database.
 */
#include "pos/pos_overlay.h"
#include "pos/pos_rule_sample.h"
#include "tests/support/pos_fixture.h"

#include <thread>

namespace {

std::string Display(const std::string& raw) {
    return CPosRuleSample::ToDisplayText(reinterpret_cast<const BYTE*>(raw.data()),
                                         static_cast<LONG>(raw.size()));
}

// The conversion works in place and returns the new length through n, so the text is taken by
// value and cut to that length afterwards.
std::string FromDisplay(std::string text) {
    LONG n = static_cast<LONG>(text.size());
    EXPECT_TRUE(CPosRuleSample::FromDisplayText(text.data(), &n));
    return text.substr(0, static_cast<size_t>(n));
}

TEST(PosSample, DisplayFormAndBack) {
    struct Case {
        std::string raw, shown;
    };
    // A line feed is added for display after a CR or CR LF when more text follows, and the way
    // back drops it. A high byte that forms no pair is shown sign-extended, so 9A becomes
    // FFFFFF9A, and its low byte is what comes back.
    const std::vector<Case> cases = {
        {"A\r\nB", "A<0D><0A>\nB"}, {"A\rB", "A<0D>\nB"},
        {"A\r", "A<0D>"},           {std::string("\x7f\0", 2), "<7F><00>"},
        {"\xd6\xd0", "\xd6\xd0"}, // a double-byte character stays
        {"\xff", "<FFFFFFFF>"},     {"\x9a", "<FFFFFF9A>"},
        {"a<b>", "a<b>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Display(c.raw), c.shown);
        // This text is shown unchanged but does not survive the way back, where "<b>" is read as
        // the byte 0B; that is checked on its own below.
        if (c.raw != "a<b>")
            EXPECT_EQ(FromDisplay(c.shown), c.raw) << c.shown;
    }
    EXPECT_EQ(FromDisplay("<0d>"), "\r");
    EXPECT_EQ(FromDisplay("a<b>"), std::string("a\x0b")); // a literal "<" starts an escape
    // An escape without digits gives a zero byte, so the expected string needs its explicit length
    // of 2.
    EXPECT_EQ(FromDisplay("<>x"), std::string("\0x", 2));
    EXPECT_EQ(FromDisplay("x<0D"), "x<0D"); // no closing ">": taken as it stands
    EXPECT_EQ(CPosRuleSample::HexValue(nullptr, 2), 0);

    // A conversion that would reach 32768 characters stops; the rest stays raw.
    const std::string many(10000, '\x01');
    // Each escape adds 3 characters, so all 10000 would give 40000. Below 32768 there is room for
    // at most 7589 of them, since 10000 + 3 * 7589 = 32767.
    const std::string shown = Display(many);
    EXPECT_LT(shown.size(), 32768u);
    EXPECT_EQ(shown.substr(0, 8), "<01><01>");
    EXPECT_EQ(shown.back(), '\x01');
}

TEST(PosSample, SnapsSelectionsToWholeEscapes) {
    const std::string view = "X<0D>AB<0A>";
    struct Case {
        LONG start, end;
        std::string selected;
    };
    // The end is exclusive. In the first case 2 lies inside "<0D>" and moves back to 1; in the
    // second 9 lies inside "<0A>" and moves on to 11, past its bracket. The third touches no
    // escape and stays.
    const std::vector<Case> cases = {{2, 6, "<0D>A"}, {6, 9, "B<0A>"}, {5, 7, "AB"}};
    for (const Case& c : cases) {
        LONG s = c.start, e = c.end;
        CPosRuleSample::SnapSelection(view, &s, &e);
        EXPECT_EQ(view.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)), c.selected);
    }
    LONG s = 0, e = 200;
    CPosRuleSample::SnapSelection(std::string(300, 'a'), &s, &e);
    // A selection is also cut to 96 characters, here from 200.
    EXPECT_EQ(e, 96);
}

TEST(PosSample, ItemsPreviewOnTheFilteredSample) {
    CPosRuleSample sample;
    const std::string raw = "junk START a\r\nbbbbb c END more";
    sample.AppendRaw(reinterpret_cast<const BYTE*>(raw.data()), static_cast<LONG>(raw.size()));
    ASSERT_TRUE(sample.MarkItem(POS_ITEM_START, "START"));
    ASSERT_TRUE(sample.MarkItem(POS_ITEM_END, "END"));
    ASSERT_TRUE(sample.MarkItem(POS_ITEM_LINEBREAK, "<0D><0A>\n"));
    ASSERT_TRUE(sample.MarkItem(POS_ITEM_REPLACE, "bbbbb", "xyz"));
    // The text before the start marker and after the end marker is gone, while the markers stay.
    // "xyz" is filled up with two blanks to the five characters it replaces, and the third blank
    // is the one from the raw text.
    EXPECT_EQ(Text(sample.m_FilterData), "START a\r\nxyz   c END");
    // A second start marker replaces the first in place; the sample is recomputed from the raw one.
    ASSERT_TRUE(sample.MarkItem(POS_ITEM_START, "a"));
    ASSERT_EQ(sample.m_RuleItems.size(), 4u);
    EXPECT_EQ(sample.m_RuleItems[0].Type, POS_ITEM_START);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sample.m_RuleItems[0].Data2), 1), "a");
    EXPECT_EQ(Text(sample.m_FilterData), "a\r\nxyz   c END");
    // Growing replacements and their limit; a search text that is not there cuts nothing.
    EXPECT_FALSE(sample.CutBeforeStart(reinterpret_cast<const BYTE*>("zz"), 2));
    // A replacement longer than its search text pushes the rest along, while a shorter one is
    // padded as above.
    ASSERT_TRUE(
        sample.ApplyReplace(reinterpret_cast<const BYTE*>("c"), 1, reinterpret_cast<const BYTE*>("CCC"), 3));
    EXPECT_EQ(Text(sample.m_FilterData), "a\r\nxyz   CCC END");
    EXPECT_FALSE(sample.MarkItem(POS_ITEM_IGNORE, ""));
}

TEST(PosSample, CaptureStopsAt32767BytesUnderConcurrentAppends) {
    CPosRuleSample sample;
    std::vector<std::thread> threads;
    const std::string chunk(1000, 'p');
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            // Three threads offer 60000 bytes in all. After 32 whole chunks the next can add just
            // 767, so reaching the exact limit shows that a chunk is taken in part and not
            // dropped.
            for (int i = 0; i < 20; ++i)
                CPosRuleSample::OnRawPosData(0, reinterpret_cast<const BYTE*>(chunk.data()), 1000, &sample);
        });
    for (auto& t : threads)
        t.join();
    POS_DATA_BUF raw, filtered;
    sample.Snapshot(&raw, &filtered);
    EXPECT_EQ(raw.Length, POS_TEXT_MAX);
    // The buffer holds one byte more than the limit, so a full sample still ends in a zero.
    EXPECT_EQ(raw.Text[POS_TEXT_MAX], 0);
    // No item is marked, so the filtered sample is as long as the raw one.
    EXPECT_EQ(filtered.Length, POS_TEXT_MAX);
    EXPECT_EQ(CPosRuleSample::OnRawPosData(0, nullptr, 5, &sample), 0);
}

// Pages taken at each page step of a text, with "-" for the end of paging.
std::vector<std::string> Timeline(const std::string& text, LONG pageSeconds, LONG linesPerPage) {
    CPosTextPager pager;
    pager.SetText(reinterpret_cast<const BYTE*>(text.data()), static_cast<LONG>(text.size()));
    std::vector<std::string> pages;
    // Two ticks make a second, so a page of 5 s lasts 10 ticks and "-@30" means 15 s. The bound of
    // 200 ends the loop for a pager that would go on forever.
    for (int tick = 0; tick < 200; ++tick) {
        const bool running = pager.Tick(pageSeconds, linesPerPage);
        if (!running) {
            pages.push_back("-@" + std::to_string(tick));
            break;
        }
        if (tick % (2 * pageSeconds) == 0)
            pages.push_back(pager.Page());
    }
    return pages;
}

// Both ends are included and each line ends with a line feed, so the result can serve as input
// text and as an expected page.
std::string Lines(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i)
        s += "L" + std::to_string(i) + "\n";
    return s;
}

TEST(PosOverlay, PagingTimeline) {
    // 20 lines, 9 a page, 5 s a page: 1-9 at once, 10-18 after 5 s, 19-20 after 10 s, gone after 15 s.
    EXPECT_EQ(Timeline(Lines(1, 20), 5, 9),
              (std::vector<std::string>{Lines(1, 9), Lines(10, 18), Lines(19, 20), "-@30"}));
    // Exactly 9 lines: one full page, an empty page for one period, then the end.
    EXPECT_EQ(Timeline(Lines(1, 9), 1, 9), (std::vector<std::string>{Lines(1, 9), "", "-@4"}));
    // One line without a line feed is shown for its page time too.
    EXPECT_EQ(Timeline("TOTAL 9.99", 2, 9), (std::vector<std::string>{"TOTAL 9.99", "-@4"}));
    // The closing line feed brings no empty page here, unlike after the full page of nine lines:
    // the text is gone after one period, at tick 4.
    EXPECT_EQ(Timeline("TOTAL\n", 2, 9), (std::vector<std::string>{"TOTAL\n", "-@4"}));
    EXPECT_EQ(Timeline("a\nb", 1, 9), (std::vector<std::string>{"a\nb", "-@2"}));
    EXPECT_EQ(PosPageLines("a\nb\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(PosPageLines("a\nb"), (std::vector<std::string>{"a", "b"}));
    // Till bytes are drawn escaped: no control byte reaches the window, a broken GBK pair neither.
    EXPECT_EQ(PosPageLines("a\x1b[2J\r\n\xd6\xd0\tb\xff"),
              (std::vector<std::string>{"a<1B>[2J", "\xd6\xd0<09>b<FF>"}));
}

TEST(PosOverlay, NewTextReplacesTheOneBeingPaged) {
    CPosTextPager pager;
    const std::string first = Lines(1, 20), second = "new\n";
    pager.SetText(reinterpret_cast<const BYTE*>(first.data()), static_cast<LONG>(first.size()));
    // At 1 s a page the page changes at ticks 0 and 2, so three ticks lead to the second page.
    for (int tick = 0; tick <= 2; ++tick)
        pager.Tick(1, 9); // pages 1-9, then 10-18
    EXPECT_EQ(pager.Page(), Lines(10, 18));
    pager.SetText(reinterpret_cast<const BYTE*>(second.data()), static_cast<LONG>(second.size()));
    // One tick is enough: the new text starts at once and does not wait for the old page to run
    // out.
    pager.Tick(1, 9);
    EXPECT_EQ(pager.Page(), "new\n");
}

TEST(PosOverlay, ScalesRegionAndFont) {
    POS_DISPLAY d;
    d.RegionLeft = 0;
    d.RegionTop = 144;
    d.RegionRight = 352;
    d.RegionBottom = 288;
    // The region is 144 high and a line takes 16, which gives 9.
    EXPECT_EQ(PosLinesPerPage(d), 9);
    struct Case {
        LONG left, right, width, height;
        bool bold, fromClient;
        RECT region;
        LONG fontHeight, fontWidth, weight;
    };
    // Region values refer to a picture of 352 by 288. At 704 by 576 they double, as does the font
    // height from 16 to 32; at 352 by 288 they stay, even where the right edge of 376 lies beyond
    // the picture.
    const std::vector<Case> cases = {
        {0, 352, 704, 576, false, true, {0, 288, 704, 576}, 32, 16, 400},
        {176, 352, 704, 576, true, false, {352, 288, 704, 576}, 32, 8, 700},
        {200, 376, 352, 288, false, true, {200, 144, 376, 288}, 16, 8, 400}, // the width moves along
    };
    for (const Case& c : cases) {
        d.RegionLeft = c.left;
        d.RegionRight = c.right;
        d.Bold = c.bold;
        const PosOverlayLayout l = PosScaleOverlay(d, c.width, c.height, true, c.fromClient);
        EXPECT_EQ(std::vector<LONG>({l.region.left, l.region.top, l.region.right, l.region.bottom}),
                  std::vector<LONG>({c.region.left, c.region.top, c.region.right, c.region.bottom}));
        EXPECT_EQ(l.fontHeight, c.fontHeight);
        EXPECT_EQ(l.fontWidth, c.fontWidth);
        EXPECT_EQ(l.fontWeight, c.weight);
    }
    // Left and right are both 200 after the last case. With the flag set the region widens to the
    // full 704; without it the region stays empty, with equal edges.
    d.RegionRight = d.RegionLeft; // no width: the whole picture when asked
    EXPECT_EQ(PosScaleOverlay(d, 704, 576, true, true).region.right, 704);
    EXPECT_EQ(PosScaleOverlay(d, 704, 576, false, true).region.right,
              PosScaleOverlay(d, 704, 576, false, true).region.left);
}

} // namespace
