/*
 * Checks the RTSP text layer in memory, without a server: replies and requests are parsed, Range
 * times converted, request texts formatted into a fixed buffer, and replies fed to a connection.
 * The parser tests go through one helper that hands over a text with its length and gets back a
 * message plus the number of bytes it took up. A null message means that more bytes are needed,
 * while odd but complete input still gives a message with fallback values. The last test carries
 * this one level up, to what a connection keeps from a reply.
 */
#include "rtsp_message.h"
#include "rtsp_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace client;

namespace {

// The count works both ways: it goes in as the length of the text and comes back as the bytes
// consumed. Callers pass temporary strings and read the message afterwards, so the message has to
// own its texts.
std::unique_ptr<CRtspMessage> Parse(const std::string& text, int* used) {
    *used = int(text.size());
    return CRtspParser::Parse(reinterpret_cast<const BYTE*>(text.data()), used);
}

} // namespace

TEST(RtspParser, StatusCSeqAndSessionText) {
    int used = 0;
    // The line break and the space ahead of the status line are skipped but still count as
    // consumed, so the count equals the whole text.
    const std::string text = "\r\n RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: 1234;timeout=60\r\n\r\n";
    auto m = Parse(text, &used);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(used, int(text.size()));
    ASSERT_NE(m->AsResponse(), nullptr);
    // The status is the library's own number, not the code on the wire: 200 reads as kStatusOk,
    // which the table in the next test shows to be 1.
    EXPECT_EQ(m->AsResponse()->status, kStatusOk);
    EXPECT_EQ(m->cseq, 3);
    std::string session;
    ASSERT_TRUE(m->HeaderText("Session", &session));
    EXPECT_EQ(session, "1234;timeout=60");
    EXPECT_EQ(m->major, 1);
    EXPECT_EQ(m->minor, 0);
}

TEST(RtspParser, StatusCodesAndVersions) {
    // A known code gives its own number (461 gives 36, 551 gives 44) and an unlisted one such as
    // 299 gives -1. A version that cannot be read becomes 0.0 as a whole, even when one half is a
    // digit as in "x.0", and the status is still read.
    struct Case {
        std::string line;
        int status, major, minor;
    } cases[] = {
        {"RTSP/1.0 461 Unsupported Transport", 36, 1, 0},
        {"RTSP/1.0 299 Whatever", -1, 1, 0},
        {"RTSP/2.1 551 x", 44, 2, 1},
        {"RTSP/x.0 200 OK", 1, 0, 0},
        {"RTSP/ 200 OK", 1, 0, 0},
    };
    for (const Case& c : cases) {
        int used = 0;
        auto m = Parse(c.line + "\r\nCSeq: 1\r\n\r\n", &used);
        ASSERT_NE(m, nullptr) << c.line;
        ASSERT_NE(m->AsResponse(), nullptr) << c.line;
        EXPECT_EQ(m->AsResponse()->status, c.status) << c.line;
        EXPECT_EQ(m->major, c.major) << c.line;
        EXPECT_EQ(m->minor, c.minor) << c.line;
    }
}

// Replies that have not fully arrived give nothing, so that the caller can wait for the rest.
TEST(RtspParser, WaitsForTheHeaderBlockAndTheBody) {
    const std::string head = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 40\r\n\r\n";
    const std::string body(40, 'b');
    int used = 0;
    // Only 30 of the 40 announced body bytes are there. A consumed count of 0 tells the caller to
    // keep what it holds and to try again with more.
    EXPECT_EQ(Parse(head + body.substr(0, 30), &used), nullptr);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(Parse(head.substr(0, head.size() - 2), &used), nullptr) << "no empty line yet";
    EXPECT_EQ(Parse("RTSP/1.0 200 OK\r\nCSeq: 2\r", &used), nullptr) << "a CR that may be half of CR LF";
    // The tail is the start of a following reply. It must stay unconsumed, so the count ends
    // exactly after the 40th body byte.
    auto m = Parse(head + body + "RTSP/1.0 200", &used);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->body.size(), 40u);
    EXPECT_EQ(used, int(head.size() + 40));

    // A lower-case Content-Length is not that header: no body is read.
    m = Parse("RTSP/1.0 200 OK\r\ncontent-length: 5\r\n\r\nxxxxx", &used);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->body.empty());
    // A Content-Length far beyond what can arrive, or negative, never reads outside the held bytes.
    EXPECT_EQ(Parse("RTSP/1.0 200 OK\r\nContent-Length: 2147483647\r\n\r\nxx", &used), nullptr);
    // A negative length counts as no body, so this message is complete at its empty line, whereas
    // the huge length above keeps waiting.
    m = Parse("RTSP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nxx", &used);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->body.empty());
}

TEST(RtspParser, HeaderValuesAndLookups) {
    int used = 0;
    // The line without a name must not end the parsing: the headers after it are looked up below.
    auto m = Parse("RTSP/1.0 200 OK\r\n"
                   "Transport: RTP/AVP/UDP;unicast;client_port=10000-10001;server_port=8000-8001\r\n"
                   "Scale: 2\r\n"
                   "Empty:\r\n"
                   "Folded: a;\r\n  b=1\r\n"
                   ": no name\r\n"
                   "Location: rtsp://h/x;y,z\r\n"
                   "RTP-Info: url=a;seq=1,url=b;rtptime=2,url=c\r\n"
                   "Range: npt=1.5-2:00\r\n"
                   "\r\n",
                   &used);
    ASSERT_NE(m, nullptr);
    const CRtspHeader* t = m->FindHeader("Transport");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->values.size(), 1u);
    // The leading "RTP/AVP/UDP" is itself parameter 0 and "unicast" is 1, which puts the client
    // ports at index 2 and the server ports at 3.
    ASSERT_EQ(t->values[0]->params.size(), 4u);
    EXPECT_EQ(t->values[0]->params[2].name, "client_port");
    EXPECT_EQ(t->values[0]->params[2].value, "10000-10001");
    EXPECT_EQ(t->values[0]->params[3].value, "8000-8001");
    long n = 0;
    ASSERT_TRUE(m->HeaderNumber("Scale", &n));
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(m->HeaderNumber("Empty", &n)) << "a header without values";
    EXPECT_FALSE(m->HeaderNumber("scale", &n)) << "names are compared exactly";
    std::string text;
    ASSERT_TRUE(m->HeaderText("Location", &text));
    // The semicolon and the comma inside the address survive: the text comes back as it was sent.
    EXPECT_EQ(text, "rtsp://h/x;y,z");
    EXPECT_EQ(m->FindHeader("RTP-Info")->values.size(), 2u);
    // A Range value has its own type holding milliseconds: 1.5 s is 1500, and 2:00 is two minutes,
    // 120000. Written back, both ends are in seconds, with six decimals only where there is a
    // fraction.
    const auto* range = dynamic_cast<const CRtspRangeValue*>(m->FindHeader("Range")->values.at(0).get());
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->startMs, 1500);
    EXPECT_EQ(range->endMs, 120000);
    EXPECT_EQ(range->ToString(), "npt=1.500000-120");
    ASSERT_TRUE(m->HeaderText("Folded", &text));
    // The line break and the indentation of the folded line vanish, so both parts join directly.
    EXPECT_EQ(text, "a;b=1");
}

TEST(RtspParser, RangeTimes) {
    // Four fields are days, hours, minutes and seconds: 86400 + 7200 + 180 + 4 = 93784 s, and the
    // .5 adds 500 ms, giving 93784500.
    EXPECT_EQ(ParseNptTime("1:02:03:04.5"), ((86400LL + 2 * 3600 + 3 * 60) + 4) * 1000 + 500);
    EXPECT_EQ(ParseNptTime("now"), -1);
    // Digits after the point are frames, not decimals: 15 frames come to 501 ms, and formatting
    // 10501 below gives frame 15 again.
    EXPECT_EQ(ParseSmpteTime("00:00:10.15"), 10501);
    EXPECT_EQ(ParseSmpteTime("00:00:10.45"), 10000) << "frames of 30 and more count as 0";
    EXPECT_EQ(FormatSmpteTime(10501), "00:00:10.15");
    EXPECT_EQ(FormatNptTime(3000), "3");
}

TEST(RtspRequests, TextsAndBounds) {
    char buffer[1024];
    // The formatters below write into this one buffer, so a text has to be compared before the
    // next call replaces it.
    RequestText r{buffer, sizeof buffer, "rtsp://1.2.3.4/av_stream", 7, "Vykplayer"};
    ASSERT_GT(FormatSetup(r, false, 10000), 0);
    EXPECT_STREQ(buffer, "SETUP rtsp://1.2.3.4/av_stream RTSP/1.0\r\nCSeq: 7\r\nTransport: "
                         "RTP/AVP/UDP;unicast;client_port=10000-10001\r\nUser-agent: Vykplayer\r\n\r\n");
    // The comparison is exact to the byte, including the missing space after "Session:" and
    // "Scale:" in this request.
    ASSERT_GT(FormatPlayScale(r, "1234", -2), 0);
    EXPECT_STREQ(buffer,
                 "PLAY rtsp://1.2.3.4/av_stream RTSP/1.0\r\nCSeq: 7\r\nSession:1234\r\nScale:-2\r\nRange: "
                 "npt=0.0-\r\nUser-agent: Vykplayer\r\n\r\n");

    // A text that does not fit is refused whole instead of cut.
    const std::string longUri(1000, 'a');
    // The URI alone takes 1000 of the 1024 bytes, and the 24 left cannot hold the rest of a
    // request.
    RequestText big{buffer, sizeof buffer, longUri.c_str(), 7, "Vykplayer"};
    EXPECT_EQ(FormatSetup(big, true, 10000), -1);
    EXPECT_EQ(FormatKeepAlive(big), -1);

    CRtspRequest ptz;
    ptz.method = RTSP_METHOD_OPTIONS;
    ptz.uri = "rtsp://h/av_stream";
    ptz.AddHeader("CSeq", 4);
    ptz.AddHeader("command", DWORD(71));
    // A DWORD is written unsigned, so -1 appears as 4294967295.
    ptz.AddHeader("param1", DWORD(-1));
    std::string text;
    ptz.ToString(&text);
    EXPECT_EQ(text,
              "OPTIONS rtsp://h/av_stream RTSP/1.0\r\nCSeq: 4\r\ncommand: 71\r\nparam1: 4294967295\r\n\r\n");
    EXPECT_EQ(ptz.ToBuffer(buffer, 10), -1);
    // The result is the length of the text without a terminator.
    EXPECT_EQ(ptz.ToBuffer(buffer, sizeof buffer), int(text.size()));
}

// A request whose method reads "RESPONSE" stays a request: the reply handling refuses it instead of
// reading it as a reply.
TEST(RtspParser, ARequestNamedResponseIsNoReply) {
    int used = 0;
    auto m = Parse("RESPONSE rtsp://x/a RTSP/1.0\r\nCSeq: 1\r\n\r\n", &used);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->AsResponse(), nullptr);
    EXPECT_EQ(m->method, RTSP_METHOD_UNKNOWN);

    CRtspSession session;
    for (int kind : {RTSP_REQ_SETUP, RTSP_REQ_PLAY, RTSP_REQ_SCALE, RTSP_REQ_GET_VIDEO}) {
        // A fresh connection for each kind keeps a status or session text from one round out of
        // the next.
        CRtspConnection connection(INVALID_SOCKET, &session, "rtsp://x/a");
        EXPECT_EQ(connection.FeedReply(kind, "RESPONSE rtsp://x/a RTSP/1.0\r\nCSeq: 1\r\n"
                                             "Session: 42\r\nScale: 2\r\n\r\n"),
                  -1)
            << kind;
        EXPECT_EQ(connection.Status(), -1) << kind;
        // The fed text does carry "Session: 42", so an empty session text proves that nothing was
        // taken from the refused message.
        EXPECT_EQ(connection.SessionText(), "") << kind;
    }
    CRtspConnection connection(INVALID_SOCKET, &session, "rtsp://x/a");
    // The counterpart: a genuine reply is accepted on the same kind of connection, so the refusals
    // above come from the first line and not from the invalid socket.
    EXPECT_EQ(connection.FeedReply(RTSP_REQ_PLAY, "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n"), 0);
    EXPECT_EQ(connection.Status(), kStatusOk);
}
