#include "test_server.h"

#include "tcp_state.h"

#include <cstring>
#include <functional>
#include <regex>
#include <vector>

namespace {

using webtest::Server;

TEST_F(Server, StaticFileHeadersAreByteExact) {
    Put("hello.txt", "hello");
    const std::string a = Get("/hello.txt");
    // HTTP dates; a static file gets no session cookie.
    const std::regex exact(
        "HTTP/1\\.0 200 OK\r\nDate: (Sun|Mon|Tue|Wed|Thu|Fri|Sat), \\d\\d "
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} \\d\\d:\\d\\d:\\d\\d GMT\r\n"
        "Server: Vykmarine-Webs\r\nLast-modified: [A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} [0-9:]{8} "
        "GMT\r\n"
        "Content-length: 5\r\nContent-type: text/plain\r\n\r\nhello");
    EXPECT_TRUE(std::regex_match(a, exact)) << a;
    // A script page hands out the cookie (HttpOnly); with it the browser gets no new one.
    Put("page.asp", "P");
    const std::string page = Get("/page.asp");
    EXPECT_TRUE(std::regex_search(
        page, std::regex("\r\nSet-Cookie: _vykwebSessionId=[0-9a-f]{32};path=/;HttpOnly\r\n")))
        << page;
    const std::string again = Request("HEAD /page.asp HTTP/1.1\r\nCookie: " + Cookie(page) + "\r\n\r\n");
    EXPECT_EQ(again.find("Set-Cookie"), std::string::npos) << again;
    EXPECT_EQ(Body(again), "");
    Put("empty.htm", "");
    const std::string empty = Get("/empty.htm");
    EXPECT_EQ(empty.find("Content-length"), std::string::npos);
    EXPECT_NE(empty.find("Content-type: text/html\r\n"), std::string::npos);
}

TEST_F(Server, MethodsAndRequestLines) {
    Put("a.htm", "A");
    struct Case {
        std::string raw;
        std::string status;
        std::string body; // part of the body
    } cases[] = {
        {"GET /a.htm HTTP/1.1\r\n\r\n", "HTTP/1.0 200 OK", "A"},
        {"\r\n\r\nGET /a.htm HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "A"}, // blank lines first
        {"POST /a.htm HTTP/1.1\r\nContent-Length: 3\r\n\r\nx=1", "HTTP/1.0 200 OK", "A"},
        {"POST /a.htm HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.0 200 OK", "A"}, // answered at once
        {"DELETE /a.htm HTTP/1.1\r\n\r\n", "HTTP/1.0 400 Page not found", "Bad request type"},
        {" \r\n\r\n", "HTTP/1.0 400 Page not found", "Bad HTTP request"},
        {"GET\r\n\r\n", "HTTP/1.0 400 Page not found", "Bad HTTP request"},
        {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.0 413 Request Entity Too Large",
         "too long"},
        {"POST /a.htm HTTP/1.1\r\nContent-Length: 999999\r\n\r\n", "HTTP/1.0 413 Request Entity Too Large",
         "too large"},
        // A body whose end is unclear is refused at once instead of waited for.
        {"POST /a.htm HTTP/1.1\r\nContent-Length: -5\r\n\r\nx=1", "HTTP/1.0 400 Page not found",
         "Bad Content-Length"},
        {"POST /a.htm HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 30\r\n\r\nx=1",
         "HTTP/1.0 400 Page not found", "Bad Content-Length"},
        {"POST /a.htm HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3 \r\n\r\nx=1", "HTTP/1.0 200 OK",
         "A"},
        {"POST /a.htm HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nx=1\r\n0\r\n\r\n",
         "HTTP/1.0 411 Length Required", "Length required"},
    };
    for (const Case& c : cases) {
        const std::string a = Request(c.raw);
        EXPECT_EQ(StatusLine(a), c.status) << c.raw.substr(0, 60);
        EXPECT_NE(Body(a).find(c.body), std::string::npos) << a;
    }
    // A request line in pieces is read across read events; a second request on the connection is
    // not answered.
    const int fd = Connect();
    Send(fd, "GE");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Send(fd, "T /a.htm HTTP/1.1\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Send(fd, "\r\nGET /a.htm HTTP/1.1\r\n\r\n");
    const std::string two = ReadAll(fd);
    Close(fd);
    EXPECT_EQ(Body(two), "A");
}

TEST_F(Server, QueryFormAndServerVariables) {
    Put("vars.asp", "<% VykWebShow(a, REMOTE_ADDR, QUERY_STRING, amp); %>");
    EXPECT_EQ(Body(Get("/vars.asp?a=1&a=2&REMOTE_ADDR=9.9.9.9&amp=x%26y")),
              "1 2 127.0.0.1 a=1&a=2&REMOTE_ADDR=9.9.9.9&amp=x&y x&y");
    // The form body joins the query with "&".
    EXPECT_EQ(Body(Request("POST /vars.asp?a=1 HTTP/1.1\r\nContent-Length: 14\r\n\r\namp=2&HTTP_X=1")),
              "1 127.0.0.1 a=1&amp=2&HTTP_X=1 2");
    // Without a length the body runs to the browser's close, every line of it.
    const int fd = Connect();
    Send(fd, "POST /vars.asp?a=1 HTTP/1.1\r\n\r\namp=2\r\nHTTP_X=1\r\nlast=3\r\n");
    ::shutdown(SOCKET(fd), SD_SEND);
    const std::string a = ReadAll(fd);
    Close(fd);
    EXPECT_EQ(Body(a), "1 127.0.0.1 a=1&amp=2&HTTP_X=1&last=3 2");
    // The header's variables are read-only too: a form field does not replace them.
    Put("head.asp", "<% VykWebShow('[' + REQUEST_METHOD + '|' + SERVER_ADDR + '|' + CONTENT_LENGTH + '|' + "
                    "CONTENT_TYPE + '|' + "
                    "HTTP_AUTHORIZATION + '|' + HTTP_CONTENT_TYPE + ']'); %>");
    EXPECT_EQ(Body(Request("POST /head.asp HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 14\r\n"
                           "\r\nCONTENT_TYPE=x")),
              "[POST|127.0.0.1|14|text/plain||text/plain]");
}

TEST_F(Server, HeaderStoreKeepsWhatFitsAndDropsTheRest) {
    // The store holds 6,143 bytes of header lines joined by "\n"; a line that does not fit is cut.
    Put("h.asp", "<% VykWebShow('[' + HTTP_X_B + ']'); %>");
    struct Case {
        size_t fill; // bytes of the first header's value
        const char* shown;
    } cases[] = {
        {100, "[bb]"},       {6130, "[bb]"}, // "X-A: " fill "\n" "X-B: bb" is exactly 6,143 bytes
        {6131, "[b]"},       {6133, "[]"},   // the name fits, its value does not
        {6137, "ASP Error"},                 // nothing of the line fits: the variable is not there
    };
    for (const Case& c : cases) {
        const std::string a =
            Request("GET /h.asp HTTP/1.1\r\nX-A: " + std::string(c.fill, 'a') + "\r\nX-B: bb\r\n\r\n");
        EXPECT_EQ(StatusLine(a), "HTTP/1.0 200 OK") << c.fill;
        EXPECT_NE(Body(a).find(c.shown), std::string::npos) << c.fill << Body(a);
    }
    // Many header lines past the store's bound leave the request intact; the total stays limited.
    std::string many;
    for (int i = 0; i < 600; ++i) {
        many += "X-" + std::to_string(i) + ": " + std::string(50, 'v') + "\r\n";
    }
    EXPECT_EQ(StatusLine(Request("GET /h.asp HTTP/1.1\r\n" + many.substr(0, 40000) + "X-B: z\r\n\r\n")),
              "HTTP/1.0 200 OK");
    EXPECT_EQ(StatusLine(Request("GET /h.asp HTTP/1.1\r\n" + many + many + "\r\n")),
              "HTTP/1.0 413 Request Entity Too Large");
}

TEST_F(Server, PathsStayInsideTheWebRoot) {
    Put("x.htm", "X");
    Put("a b.htm", "AB");
    Put("sub/f.htm", "F");
    Put("x.txt", "<% VykWebShow('ran'); %>");
    Put("run.asp", "<% VykWebShow('ran'); %>");
    std::ofstream(base_ + "/secret.txt") << "SECRET";
    std::filesystem::create_directory_symlink(base_, root_ + "/link");
    std::filesystem::create_symlink(base_ + "/secret.txt", root_ + "/leak.htm");
    struct Case {
        const char* url;
        int code;
    } cases[] = {
        {"/x.htm", 200},
        {"/a%20b.htm", 200},
        {"//sub///f.htm", 200},
        {"/../x.htm", 400},
        {"/..", 400},
        {"/sub/../x.htm", 400},
        {"/./x.htm", 400},
        {"/%2e%2e/secret.txt", 400},
        {"/%252e%252e/secret.txt", 404}, // decoded once: a name with "%2e" in it
        {"/x.txt%00.asp", 400},
        {"/x.txt%2500.asp", 404},
        {"/x%01.htm", 400},
        {"/sub%5cf.htm", 400},
        {"/link/secret.txt", 404},
        {"/leak.htm", 404},
        {"/x.htm/", 404}, // a file named as a folder
        {"/run.asp/", 404},
    };
    for (const Case& c : cases) {
        const std::string a = Get(c.url);
        EXPECT_EQ(StatusLine(a).substr(0, 12), "HTTP/1.0 " + std::to_string(c.code)) << c.url << "\n" << a;
        EXPECT_EQ(a.find("SECRET"), std::string::npos) << c.url;
        EXPECT_EQ(a.find(base_), std::string::npos) << c.url; // no local path in an answer
        if (c.code != 200) {
            EXPECT_EQ(a.find("Set-Cookie"), std::string::npos) << c.url;
        }
    }
    EXPECT_EQ(Body(Get("/x.txt")), "<% VykWebShow('ran'); %>"); // a text file is never run
}

TEST_F(Server, RedirectsAreRelativeAndEscaped) {
    std::filesystem::create_directory(root_ + "/sub");
    struct Case {
        const char* url;
        const char* location;
    } cases[] = {
        {"/", "/index.asp"},
        {"/?x=1", "/index.asp"},
        {"/sub/", "/sub/index.asp"},
        {"/sub", "/sub/index.asp"},
    };
    for (const Case& c : cases) {
        const std::string a = Get(c.url, "Host: evil.example\r\n");
        EXPECT_EQ(StatusLine(a), "HTTP/1.0 302 Redirect") << c.url;
        EXPECT_NE(a.find(std::string("\r\nLocation: ") + c.location + "\r\n"), std::string::npos) << a;
        EXPECT_EQ(a.find("evil"), std::string::npos);
    }
    std::filesystem::create_directory(root_ + "/<b>\"x");
    const std::string a = Get("/%3Cb%3E%22x/");
    EXPECT_NE(a.find("Location: /%3Cb%3E%22x/index.asp\r\n"), std::string::npos) << a;
    EXPECT_EQ(Body(a).find("<b>"), std::string::npos);
    const std::string missing = Get("/%3Cscript%3E.htm");
    EXPECT_EQ(StatusLine(missing), "HTTP/1.0 404 Site or Page Not Found");
    EXPECT_EQ(missing.find("<script>"), std::string::npos);
}

TEST_F(Server, LargeFilesAreStreamed) {
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = char('a' + (i * 7) % 26);
    }
    Put("big.jpg", big);
    const int fd = Connect();
    Send(fd, "GET /big.jpg HTTP/1.1\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a reader slower than the disk
    const std::string a = ReadAll(fd);
    Close(fd);
    EXPECT_NE(a.find("Content-length: 3145745\r\nContent-type: image/jpeg\r\n"), std::string::npos);
    EXPECT_TRUE(Body(a) == big);
}

TEST_F(Server, AnswerArrivesWholeWhenTheRequestCarriedMoreThanWasRead) {
    // Input the server never reads (here a body on a GET) must not reset the connection while the
    // answer is still on its way to a browser that reads it.
    std::string big(3 * 1024 * 1024 + 5, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = char('a' + (i * 11) % 26);
    }
    Put("big.jpg", big);
    const std::string row(90, 'r');
    Put("rows.asp", "<% for (i = 0; i < 6000; i++) { VykWebShow('" + row + "', i); } %>end");
    std::string rows;
    for (int i = 0; i < 6000; ++i) {
        rows += row + " " + std::to_string(i);
    }
    const std::string unread(64 * 1024, 'u');
    const std::pair<std::string, std::string> cases[] = {{"/big.jpg", big}, {"/rows.asp", rows + "end"}};
    for (const auto& [url, body] : cases) {
        const std::string a =
            Request("GET " + url + " HTTP/1.1\r\nContent-Length: " + std::to_string(unread.size()) +
                    "\r\n\r\n" + unread);
        EXPECT_EQ(StatusLine(a), "HTTP/1.0 200 OK") << url;
        EXPECT_TRUE(Body(a) == body) << url << ": " << Body(a).size() << " of " << body.size() << " bytes";
    }
}

TEST_F(Server, InputArrivingAfterTheAnswerIsDroppedWithoutAReset) {
    // A request read whole closes at once; one whose body was never read lingers, so that a body
    // the browser sends after the answer went out is read and dropped instead of drawing a reset.
    Put("small.htm", "small");
    Put("page.asp", "<% VykWebShow('page'); %>");
    const std::string late(4096, 'b');
    const std::pair<std::string, std::string> cases[] = {
        {"GET /small.htm HTTP/1.1\r\nContent-Length: 4096\r\n\r\n", "HTTP/1.0 200 OK"},
        {"GET /page.asp HTTP/1.1\r\nContent-Length: 4096\r\n\r\n", "HTTP/1.0 200 OK"},
        {"POST /page.asp HTTP/1.1\r\nContent-Length: 999999\r\n\r\n",
         "HTTP/1.0 413 Request Entity Too Large"},
    };
    for (const auto& [head, status] : cases) {
        const int fd = Connect();
        Send(fd, head);
        const std::string a = ReadAll(fd); // the answer and the server's end of stream
        EXPECT_EQ(StatusLine(a), status) << head;
        Send(fd, late);
        ::shutdown(SOCKET(fd), SD_SEND);
        EXPECT_TRUE(tavo::test::WaitFor([&] { return webtest::TcpClosed(fd); })) << head;
        const int error = webtest::TcpError(fd);
        EXPECT_EQ(error, 0) << head << ": " << std::strerror(error);
        Close(fd);
    }
}

TEST_F(Server, ServedFilesFollowChangesOnDisk) {
    // Small files that have been left alone are served from memory; whatever happens to the file
    // afterwards shows in the next answer.
    namespace fs = std::filesystem;
    const std::string file = root_ + "/f.htm";
    std::ofstream(base_ + "/outside.htm") << "secret";
    struct Case {
        const char* what;
        bool fresh; // written just now, by the clock the server goes by
        std::function<void()> change;
        std::string status, body;
    } cases[] = {
        {"rewritten", false, [&] { Put("f.htm", "changed!"); }, "HTTP/1.0 200 OK", "changed!"},
        {"same size, later time", false,
         [&] {
             Put("f.htm", "again");
             fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(10));
         },
         "HTTP/1.0 200 OK", "again"},
        {"removed", false, [&] { fs::remove(file); }, "HTTP/1.0 404 Site or Page Not Found", ""},
        {"a link out of the root", false,
         [&] {
             fs::remove(file);
             fs::create_symlink(base_ + "/outside.htm", file);
         },
         "HTTP/1.0 404 Site or Page Not Found", ""},
        {"rewritten at once after a fresh write", true, [&] { Put("f.htm", "again"); }, "HTTP/1.0 200 OK",
         "again"},
    };
    const time_t fakeNow = webtest::g_fakeNow;
    for (const Case& c : cases) {
        fs::remove(file);
        Put("f.htm", "first");
        webtest::g_fakeNow = c.fresh ? std::time(nullptr) : fakeNow;
        EXPECT_EQ(Body(Get("/f.htm")), "first") << c.what;
        EXPECT_EQ(Body(Get("/f.htm")), "first") << c.what;
        c.change();
        const std::string a = Get("/f.htm");
        EXPECT_EQ(StatusLine(a), c.status) << c.what;
        if (!c.body.empty()) {
            EXPECT_EQ(Body(a), c.body) << c.what;
        }
    }
    webtest::g_fakeNow = fakeNow;
}

TEST_F(Server, ScriptPagesHeldInMemoryFollowChangesOnDisk) {
    // A page left alone is held in memory with its scripts read once; a changed file is read and
    // run afresh.
    namespace fs = std::filesystem;
    const std::string file = root_ + "/p.asp";
    Put("p.asp", "<% for (i = 0; i < 3; i++) { VykWebShow(i); } %>!");
    EXPECT_EQ(Body(Get("/p.asp")), "012!");
    EXPECT_EQ(Body(Get("/p.asp")), "012!");
    const struct {
        const char* what;
        const char* text;
        const char* body;
    } cases[] = {
        {"same size", "<% for (i = 5; i < 8; i++) { VykWebShow(i); } %>?", "567?"},
        {"shorter", "a<% VykWebShow(9); %>b", "a9b"},
        {"no script left", "plain", "plain"},
    };
    int shift = 0;
    for (const auto& c : cases) {
        Put("p.asp", c.text);
        fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(10 * ++shift));
        EXPECT_EQ(Body(Get("/p.asp")), c.body) << c.what;
        EXPECT_EQ(Body(Get("/p.asp")), c.body) << c.what;
    }
}

TEST_F(Server, ScriptPages) {
    Put("plain.asp", "no script here");
    Put("two.asp", "a<% VykWebShow('x', 'y'); %>b<%language=javascript VykWebShow('z');%>c");
    Put("bad.asp", "before<% nope(); %>after");
    Put("open.asp", "x<% VykWebShow(1);");
    Put("cont.asp", "<% VykWebShow(1,\\\n 2); %>");
    Put("ret.asp", "<% return 1; VykWebShow('no'); %>|<% VykWebShow('yes'); %>");
    Put("loop.asp", "<% for (;;) x = 1; %>tail");
    EXPECT_EQ(Body(Get("/plain.asp")), "no script here");
    EXPECT_EQ(Body(Get("/two.asp")), "ax ybzc");
    EXPECT_EQ(Body(Get("/bad.asp")), "before<h2><b>ASP Error</b></h2>\n</body></html>\n"); // no script text
    EXPECT_NE(Body(Get("/open.asp")).find("Unterminated script in /open.asp"), std::string::npos);
    EXPECT_EQ(Body(Get("/cont.asp")), "1 2");
    EXPECT_EQ(Body(Get("/ret.asp")), "|yes");
    EXPECT_NE(Body(Get("/loop.asp")).find("ASP Error"), std::string::npos); // the step budget ends it
    const std::string head = Get("/plain.asp");
    EXPECT_NE(head.find("Pragma: no-cache\r\nCache-Control: no-cache\r\nContent-type: text/html\r\n"),
              std::string::npos);
    EXPECT_EQ(head.find("Content-length"), std::string::npos);
}

// After 10 s without a byte a connection that sent nothing closes without an answer; a request
// begun but never ended is told so.
TEST_F(Server, IdleConnectionsAndUnendedRequests) {
    Put("a.htm", "A");
    const struct {
        const char* sent;
        const char* status; // empty: no answer
    } cases[] = {
        {"", ""},
        {"GET /x", "HTTP/1.0 400 Page not found"},
        {"GET /a.htm HTTP/1.1\r\nHost: station\r\n", "HTTP/1.0 400 Page not found"},
        {"POST /a.htm HTTP/1.1\r\n\r\nq=1", "HTTP/1.0 411 Length Required"},
    };
    std::vector<int> fds;
    for (const auto& c : cases) {
        fds.push_back(Connect());
        if (*c.sent)
            Send(fds.back(), c.sent);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    webtest::g_fakeNow += 11;
    for (size_t i = 0; i < fds.size(); ++i) {
        EXPECT_EQ(StatusLine(ReadAll(fds[i])), cases[i].status) << cases[i].sent;
        Close(fds[i]);
    }
}

// Idle connections that took the process's descriptors leave the pages a reserve: the pages are
// served from it, then from the oldest idle connection, which goes unanswered; with neither left a
// page answers 503, never 404.
TEST_F(Server, PagesAtTheDescriptorLimitAreServedOrAnswered503) {
    const int reserve = webs::kDescriptorReserve;
    std::vector<int> fds;
    for (int i = 0; i < reserve + 3; ++i) {
        Put("d" + std::to_string(i) + ".htm", "D"); // never asked for yet: each must be opened
        fds.push_back(Connect());
        if (i != reserve + 1) // that one sends nothing
            Send(fds.back(), "GET /d" + std::to_string(i) + ".htm HTTP/1.1\r\n");
    }
    Put("a.htm", "A");
    ASSERT_EQ(StatusLine(Get("/a.htm")), "HTTP/1.0 200 OK"); // every connection above was taken
    std::vector<std::string> status;
    {
        webtest::DescriptorsTaken taken;
        ASSERT_GT(taken.Taken(), 0);
        for (int i = 0; i < reserve + 3; ++i) {
            if (i == reserve + 1)
                continue;
            Send(fds[i], "\r\n");
            status.push_back(StatusLine(ReadAll(fds[i])));
            Close(fds[i]);
            if (i < reserve + 2)
                taken.Refill(3); // what the answer freed: the page's file, both ends of the connection
        }
        status.push_back(ReadAll(fds[reserve + 1]));
    }
    Close(fds[reserve + 1]);
    std::vector<std::string> want(reserve + 1, "HTTP/1.0 200 OK");
    want.push_back("HTTP/1.0 503 Site Temporarily Unavailable. Try again.");
    want.push_back(""); // the idle connection that was shed
    EXPECT_EQ(status, want);
    EXPECT_EQ(StatusLine(Get("/a.htm")), "HTTP/1.0 200 OK");
}

TEST(Sockets, StaleIdNeverReachesTheNextConnection) {
    webs::SocketOpenTable();
    std::vector<int> accepted;
    const int listener = webs::SocketOpenServer(
        "127.0.0.1", 0,
        [&](int sid, const std::string&, int, int) {
            accepted.push_back(sid);
            return 0;
        },
        0);
    ASSERT_GE(listener, 0);
    const int port = webs::SocketPort(listener);
    auto connectOne = [&] {
        const int fd = Server::ConnectTo(port);
        for (int i = 0; i < 100 && accepted.size() < 2; ++i) {
            const size_t before = accepted.size();
            if (webs::SocketSelect(100) > 0) {
                webs::SocketProcess();
            }
            if (accepted.size() > before) {
                break;
            }
        }
        return fd;
    };
    const int a = connectOne();
    ASSERT_EQ(accepted.size(), 1u);
    const int first = accepted[0];
    webs::SocketCloseConnection(first);
    EXPECT_EQ(webs::SocketWrite(first, "x", 1), -1);
    // The closed connection waits for the peer's close before its slot is free again.
    Server::Close(a);
    for (int i = 0; i < 100 && webs::SocketCount() > 1; ++i) {
        if (webs::SocketSelect(100) > 0) {
            webs::SocketProcess();
        }
    }
    const int b = connectOne();
    ASSERT_EQ(accepted.size(), 2u);
    const int second = accepted[1];
    EXPECT_EQ(first & 0xFFFF, second & 0xFFFF); // the same slot, lowest free first
    EXPECT_NE(first, second);
    EXPECT_EQ(webs::SocketWrite(first, "x", 1), -1);
    webs::SocketCloseConnection(first); // nothing happens to the new connection
    EXPECT_EQ(webs::SocketWrite(second, "ok", 2), 2);
    EXPECT_EQ(webs::SocketFlush(second), 0);
    char buffer[4] = {};
    EXPECT_EQ(::recv(SOCKET(b), buffer, sizeof buffer, 0), 2);
    Server::Close(b);
    webs::SocketCloseTable();
}

class CappedServer : public Server {
protected:
    void SetUp() override {
        webs::Settings s;
        s.maxConnections = 8;
        Start(s);
    }
};

TEST_F(CappedServer, IdleAndSlowClientsMakeRoomForARequest) {
    Put("a.htm", "A");
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(Connect());
        if (i % 2) {
            Send(idle.back(), "GET /a.htm HTTP/1.1\r\nX-Slow: 1\r\n"); // never finished
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Body(Get("/a.htm")), "A");
    for (int fd : idle) {
        Close(fd);
    }
}

} // namespace

namespace {

using webtest::Server;

TEST_F(Server, ErrorPagesAreByteExactAndEscaped) {
    const std::string a = Get("/missing<i>.htm");
    const std::regex exact(
        "HTTP/1\\.0 404 Site or Page Not Found\r\nServer: Vykmarine-Webs\r\nDate: [^\r\n]+\r\n"
        "Pragma: no-cache\r\nCache-Control: no-cache\r\nContent-Type: text/html\r\n\r\n"
        "<html><head><title>Document Error: Site or Page Not Found</title></head>\r\n\t\t"
        "<body><h2>Access Error: Site or Page Not Found</h2>\r\n\t\t<p>Cannot open URL</p>"
        "</body></html>\r\n\r\n");
    EXPECT_TRUE(std::regex_match(a, exact)) << a;
    const std::string head = Request("HEAD /missing.htm HTTP/1.1\r\n\r\n");
    EXPECT_EQ(Body(head), "");
}

TEST_F(Server, SlowReaderNeverHoldsTheServer) {
    const size_t size = 32 * 1024 * 1024; // more than the system buffers of a connection take
    Put("big.gif", std::string(size, 'g'));
    Put("a.htm", "A");
    const int stuck = Connect();
    Send(stuck, "GET /big.gif HTTP/1.1\r\n\r\n"); // and does not read
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Body(Get("/a.htm")), "A");
    webtest::g_fakeNow += 11; // idle: the request ends and its connection goes into its close
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Body(Get("/a.htm")), "A");
    webtest::g_fakeNow += 11; // the close deadline passes: the connection is reset, the rest dropped
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    char buffer[65536];
    int n;
    size_t total = 0;
    while ((n = ::recv(SOCKET(stuck), buffer, sizeof buffer, 0)) > 0) {
        total += size_t(n);
    }
    EXPECT_LT(total, size);
    Close(stuck);
}

} // namespace

namespace {

// Six ports in a row held on every address, the first at `base`; fewer when no such run was found.
std::vector<SOCKET> HoldSixPorts(int* base) {
    std::vector<SOCKET> held;
    for (int attempt = 0; attempt < 50 && held.size() < 6; ++attempt) {
        for (SOCKET s : held) {
            closesocket(s);
        }
        held.clear();
        *base = 20000 + (std::rand() % 20000);
        for (int p = *base; p < *base + 6; ++p) {
            SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(USHORT(p));
            a.sin_addr.s_addr = htonl(INADDR_ANY);
            if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0) {
                closesocket(s);
                break;
            }
            held.push_back(s);
        }
    }
    return held;
}

// Starts the server on `port` and expects it to listen on `expected` (0: on none), then stops it.
void ExpectListening(int port, int expected) {
    const std::string root = std::filesystem::temp_directory_path().string();
    HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    int result = -1;
    std::thread t([&] { result = webs::WebServerMain(port, root.c_str(), "index.asp", stop); });
    if (expected != 0) {
        tavo::test::WaitFor([] { return webs::ListeningPort() != 0; }); // checked below
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(webs::ListeningPort(), expected) << "started on " << port;
    SetEvent(stop);
    t.join();
    CloseHandle(stop);
    EXPECT_EQ(result, 0); // no port is no start-up failure
}

std::atomic<int> g_otherBase{0};
std::vector<int> OtherServers() {
    return {g_otherBase + 1, g_otherBase + 2};
}

} // namespace

TEST(PortFallback, NextFreePortOrNone) {
    // Six ports in a row, all held; then one freed.
    int base = 0;
    std::vector<SOCKET> held = HoldSixPorts(&base);
    ASSERT_EQ(held.size(), 6u);
    ExpectListening(base, 0);
    closesocket(held[3]);
    ExpectListening(base, base + 3);
    for (SOCKET s : held) {
        closesocket(s);
    }
    EXPECT_EQ(webs::WebServerMain(base, "", "index.asp", nullptr), -1);
}

// The retries after a busy port pass over the ports the station's other servers are configured
// for (those servers start after the web server): the configured port too when it is one of them.
TEST(PortFallback, PassesOverTheOtherServersPorts) {
    int base = 0;
    std::vector<SOCKET> held = HoldSixPorts(&base);
    ASSERT_EQ(held.size(), 6u);
    for (size_t i = 1; i < held.size(); ++i) {
        closesocket(held[i]); // the web server's port stays busy, the next five are free
    }
    g_otherBase = base;
    webs::Settings settings;
    settings.otherPorts = &OtherServers;
    webs::SetSettings(settings);
    for (const int port : {base, base + 1}) {
        ExpectListening(port, base + 3);
    }
    closesocket(held[0]);
    webs::SetSettings(webs::Settings{});
}
