#include "ej_internal.h"

#include <gtest/gtest.h>

namespace {

struct Outcome {
    bool ok;
    std::string output;
    std::string result;
    std::string error;
};

// Runs one script in a fresh engine whose "show" procedure writes its arguments joined by "|"; with
// a memo, the script is the memo's and its tokens are remembered there.
Outcome Eval(const std::string& script, webs::VarTable* globals = nullptr, ej::TokenMemo* memo = nullptr) {
    std::string output;
    ej::ProcedureTable procedures;
    procedures.Define("show", [&](int, void*, std::vector<std::string>& argv) {
        for (size_t i = 0; i < argv.size(); ++i) {
            output += (i ? "|" : "") + argv[i];
        }
        return 0;
    });
    procedures.Define("fail", [](int, void*, std::vector<std::string>&) { return -1; });
    const int eid = ej::OpenEngine(globals, &procedures);
    ej::SetStepBudget(eid, 10000);
    std::string error;
    auto result = memo ? ej::Eval(eid, *memo, &error) : ej::Eval(eid, script, &error);
    ej::CloseEngine(eid);
    return Outcome{result.has_value(), output, result.value_or(""), error};
}

// The pool opened as the server opens it, for each test.
struct Script : ::testing::Test {
    void SetUp() override { ASSERT_EQ(webs::bopen(nullptr, webs::B_SERVER_MEM, webs::B_USE_MALLOC), 0); }
    void TearDown() override { webs::bclose(); }
};

TEST_F(Script, ExpressionsAndStatements) {
    struct Case {
        const char* script;
        const char* output;
    } cases[] = {
        {"x = 5\nshow(x);", "5"},
        {"show(1 + 2 * 3);", "9"},
        {"show(1 + (2 * 3));", "7"},
        {"show('ab' + 1);", "ab1"},
        {"x = -5\nshow(x + 1);", "-51"},
        {"show(-5);", "-5"},
        {"show(5 / 0, 5 % 0);", "0|0"},
        {"show(1 < 2, 'a' < 'b', 3 >> 1, 1 << 4, 7 % 4, !0, !5, 2 != 2, 3 >= 3);", "1|1|1|16|3|1|0|0|1"},
        {"show(1 < 2 && 0 + 1);", "1"},
        {"a = 'x'\nif (a && 1) show('t'); else show('f');", "f"}, // not numeric: "0", goes on
        {"if (2) show('a'); else show('b');", "b"},
        {"if (1) show('a');\nelse show('b');", "a"},
        {"for (i = 0; i < 3; i++) show(i);", "012"},
        {"for (i = 3; i > 0; i--) { show(i); show(','); }", "3,2,1,"},
        {"i = 0\ni++\nshow(i);", "1"},
        {"var a = 1, b;\nshow(a, b);", "1|"},
        {"show('a\\x41\\101\\n\\u0042\\'');", "aAA\nB'"},
        {"show(\"q\\\"\") ; ;", "q\""},
        {"/* c */ show(1); // end\n", "1"},
        {"return 5; show(1);", ""},
        {"if (0) return 1; show(2);", "2"},
        {"show(x = 4, x);", "4|4"},
        {"show();", ""},
        {"{ show(1); show(2); }\nshow(3);", "123"},
    };
    for (const Case& c : cases) {
        const Outcome r = Eval(c.script);
        EXPECT_TRUE(r.ok) << c.script << "\n" << r.error;
        EXPECT_EQ(r.output, c.output) << c.script;
    }
    EXPECT_EQ(Eval("return 2 * 3;").result, "6");
}

TEST_F(Script, ErrorsStopTheScript) {
    struct Case {
        const char* script;
        const char* error; // start of the error text
    } cases[] = {
        {"x = 1\nshow(x)", "Syntax error"},         // no ";" nor line end after a call
        {"x = 1\ny = x\nshow(y);", "Syntax error"}, // the line end after a name is skipped
        {"show(1); // no line end", "Syntax Error"},
        {"show(nothing);", "Undefined variable nothing"},
        {"nope();", "Undefined procedure nope"},
        {"fail();", "Syntax error"},
        {"x = 'abc;", "Unmatched Quote"},
        {"x = '\\q';", "Invalid Escape Sequence"},
        {"x = 1 & 2;", "Syntax Error"},
        {"@x = 1;", "Invalid identifier @"},
        {"if (0) { x = 'a' - 1; }", "Bad operator"},
        {"y++;", "Undefined variable y"},
        {"a = 1\nb = 2\na + b;", "Syntax error"},
        {"}", "Syntax error"},
        {"for (;;) x = 1;", "Script stopped"},
        {"x = 5 +;", "Syntax Error"},
    };
    for (const Case& c : cases) {
        const Outcome r = Eval(c.script);
        EXPECT_FALSE(r.ok) << c.script;
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << c.script << "\n" << r.error;
    }
    EXPECT_NE(Eval("x = 1\n\nnope();").error.find("At line 3, line => \n\nnope();"), std::string::npos);
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_FALSE(Eval("x = " + deep + ";").ok); // bounded nesting, no crash
}

TEST_F(Script, GlobalsReadOnlyAndBlockTables) {
    webs::VarTable globals;
    globals.Set("REMOTE_ADDR", "10.0.0.1", true);
    globals.Set("q", "1", false);
    EXPECT_EQ(Eval("show(REMOTE_ADDR, q);", &globals).output, "10.0.0.1|1");
    EXPECT_EQ(Eval("REMOTE_ADDR = 'x';", &globals).error.rfind("Variable REMOTE_ADDR is read-only", 0), 0u);
    EXPECT_TRUE(Eval("g = 7\nvar local = 8;", &globals).ok);
    EXPECT_STREQ(globals.Find("g"), "7");      // a plain assignment lands in the page's table
    EXPECT_EQ(globals.Find("local"), nullptr); // a declaration lives in the block only
    EXPECT_EQ(Eval("var a;\nvar a;").error.rfind("Variable already declared", 0), 0u);
    EXPECT_NE(globals.Find("null"), nullptr);
}

TEST_F(Script, TextsPastTheRingsFirstSizesAndLoopsOverThem) {
    // The script ring starts at 1,024 bytes and the token ring at 128; both grow as needed, and a
    // loop returns to its start after the script ring has grown.
    const std::string literal(10000, 'q');
    std::string padding;
    for (int i = 0; i < 200; ++i) {
        padding += "pad" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    }
    const Outcome r = Eval(padding + "for (i = 0; i < 3; i++) {\n" + padding + "show(i);\n}\nshow('" +
                           literal + "');\nshow(pad199);");
    ASSERT_TRUE(r.ok) << r.error.substr(0, 200);
    EXPECT_EQ(r.output, "012" + literal + "199");
    // The error text shows the failing line wherever it lies in the script.
    EXPECT_NE(Eval(padding + "nope();").error.find("At line 201, line => \n\nnope();"), std::string::npos);
    // Bytes of every value, NUL included, are script input like any other.
    EXPECT_FALSE(Eval(std::string("show(1);\0show(2);", 18)).ok);
}

TEST_F(Script, RememberedTokensRunAsReadAfresh) {
    // A loop's later passes and a held page's later runs go by the tokens remembered on the first
    // read: they give what reading afresh gives, operators, line ends and the error's line included.
    const std::string scripts[] = {
        "for (i = 3; i > 0; i--) { show(i + 1, 'a' < 'b', i * 2 >= 4); }\nshow(i);",
        "var n = 0;\nfor (i = 0; i < 4; i++)\n{\n n = n + i * 2\n}\nshow(n);",
        "if (1) show('x');\nelse show('y');\nreturn 7;",
        "for (i = 0; i < 2; i++) {\n show('\\x41', i);\n}\n\nnope();",
        "for (i = 0; i < 2; i++) { if (i) show(i); else { show('z'); } }\nx = 1 & 2;",
    };
    for (const std::string& script : scripts) {
        const Outcome fresh = Eval(script);
        ej::TokenMemo memo(script);
        for (int run = 0; run < 3; ++run) {
            const Outcome again = Eval("", nullptr, &memo);
            EXPECT_EQ(again.ok, fresh.ok) << script;
            EXPECT_EQ(again.output, fresh.output) << script;
            EXPECT_EQ(again.result, fresh.result) << script;
            EXPECT_EQ(again.error, fresh.error) << script;
        }
    }
    EXPECT_EQ(Eval(scripts[0]).output, "4|1|13|1|12|1|00");
    // A script too long to be remembered is read as it comes, loops included.
    const std::string longScript = "/* " + std::string(ej::TokenMemo::kScriptMax, 'c') + " */\n" + scripts[0];
    EXPECT_EQ(Eval(longScript).output, "4|1|13|1|12|1|00");
    EXPECT_NE(Eval(scripts[3]).error.find("At line 5, line => \n\nnope();"), std::string::npos);
}

TEST_F(Script, ArgumentReader) {
    std::vector<std::string> argv{"a", "b", "42"};
    std::string s1, s2, s3;
    int n = 0;
    EXPECT_EQ(ej::Args(argv, "%s %s %d", &s1, &s2, &n), 3);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(ej::Args(argv, "%s %s %s %d", &s1, &s2, &s3, &n), 3);
}

} // namespace
