// The script interpreter: it runs the script while it parses it, in one pass without a syntax tree.
// Every value is a text; numbers are decimal digit texts; operators apply strictly from left to
// right; a statement ends at ";" or at a line end.
#include "ej_internal.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace ej {

namespace {

// S_EOF comes only from a call in statement mode that meets the end of the script. S_BLOCK_END
// means a "}" was seen and put back, so the "{" case can read it itself. S_RET travels up through
// blocks, branches and loops and ends the evaluation.
enum Status { S_DONE, S_RET, S_ERR, S_EOF, S_BLOCK_END };
// kStatement also reads the terminator of the statement. kExpression serves the first and third
// part of a "for" header and leaves ";" or ")" for For to check.
enum Mode { kStatement, kExpression };

// Nested statements and nested expressions share this limit, which bounds the recursion on the C++
// stack.
constexpr int kMaxDepth = 100;

// The engine table: a handle list of the server's pool, and one more than its highest slot in use.
void** g_engines = nullptr;
int g_engineMax = 0;

// Gives null for a handle outside the table, so callers test the result before use.
Engine* Find(int eid) {
    return eid >= 0 && eid < g_engineMax ? static_cast<Engine*>(g_engines[eid]) : nullptr;
}

webs::VarTable& Innermost(Engine& e) {
    return e.blocks.empty() ? *e.globals : *e.blocks.back();
}

// 0: found in the global table, the block index when found in the innermost block table
// (searched first), -1 when absent.
int Lookup(Engine& e, const std::string& name, std::string* value) {
    int where = 0;
    // Only the innermost table is searched, not the ones below it. With two tables open, a name
    // that lives only in the first is looked for among the globals and then counts as absent.
    const char* text = e.blocks.empty() ? nullptr : e.blocks.back()->Find(name);
    if (text) {
        where = int(e.blocks.size());
    } else if (!(text = e.globals->Find(name))) {
        return -1;
    }
    // On a miss the function has already returned, so the caller's text stays as it was.
    if (value) {
        *value = text;
    }
    return where;
}

// Turns a refused store into a script error, so that callers only have to pass the failure on.
bool Store(Engine& e, webs::VarTable& table, const std::string& name, const std::string& value) {
    switch (table.Put(name, value, false, true)) {
    case webs::VarTable::Stored::kYes:
        return true;
    case webs::VarTable::Stored::kReadOnly:
        SetError(e, "Variable " + name + " is read-only");
        return false;
    case webs::VarTable::Stored::kNoMemory:
        break;
    }
    SetError(e, "Out of memory storing " + name);
    return false;
}

// Stores where an assignment goes: the innermost table for a declaration or a name that lives in
// a block table, the global table otherwise.
bool Assign(Engine& e, const std::string& name, const std::string& value, bool declaration) {
    // Lookup gives 0 for a global and -1 for an unknown name, so "x = 5" without "var" creates a
    // global, which outlives the block table that Eval drops.
    if (declaration || Lookup(e, name, nullptr) > 0) {
        return Store(e, Innermost(e), name, value);
    }
    return Store(e, *e.globals, name, value);
}

// The empty text counts as digits too, and Number reads it as 0. Prefix operators rely on this:
// Term gives an empty left side, so "-5" is worked out as 0 - 5.
bool Digits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Stops at the first character that is not a digit, so "12ab" gives 12. The sum is unsigned so
// that long texts wrap instead of overflowing: "4294967297" gives 1.
int32_t Number(const std::string& s) {
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            break;
        }
        v = v * 10 + uint32_t(c - '0');
    }
    return int32_t(v);
}

// Works on numbers when both sides are digits and on texts otherwise. Callers pass the same string
// as l and out, so out may be written only after both operands have been used.
bool Apply(Engine& e, const std::string& l, int op, const std::string& r, std::string& out) {
    if (Digits(l) && Digits(r)) {
        const int32_t a = Number(l), b = Number(r);
        int32_t v = 0;
        switch (op) {
        case OP_LT:
            v = a < b;
            break;
        case OP_LE:
            v = a <= b;
            break;
        case OP_GT:
            v = a > b;
            break;
        case OP_GE:
            v = a >= b;
            break;
        case OP_EQ:
            v = a == b;
            break;
        case OP_NE:
            v = a != b;
            break;
        case OP_NOT:
            v = b == 0;
            break;
        case OP_PLUS:
            // Going through uint32_t makes overflow wrap, where signed overflow would be
            // undefined: 2147483647 + 1 gives -2147483648.
            v = int32_t(uint32_t(a) + uint32_t(b));
            break;
        case OP_MINUS:
            v = int32_t(uint32_t(a) - uint32_t(b));
            break;
        case OP_MUL:
            v = int32_t(uint32_t(a) * uint32_t(b));
            break;
        case OP_DIV:
            v = b == 0 ? 0 : a / b;
            break;
        case OP_MOD:
            v = b == 0 ? 0 : a % b;
            break;
        case OP_LSHIFT:
            // The mask keeps the shift count within 0 to 31, because a shift by the full width or
            // more is undefined; a count of 33 shifts by 1.
            v = int32_t(uint32_t(a) << (b & 31));
            break;
        case OP_RSHIFT:
            v = a >> (b & 31);
            break;
        case OP_INC:
            // Increment and decrement use the left side only; the "1" that Statement passes as the
            // right side just has to be digits to reach this branch.
            v = int32_t(uint32_t(a) + 1);
            break;
        case OP_DEC:
            v = int32_t(uint32_t(a) - 1);
            break;
        default:
            SetError(e, "Bad operator " + std::to_string(op));
            return false;
        }
        out = std::to_string(v);
        return true;
    }
    // One side that is not digits is enough to compare both as texts: "10" < "9a" gives "1", since
    // "1" sorts before "9".
    const int c = l.compare(r);
    switch (op) {
    case OP_LT:
        out = c < 0 ? "1" : "0";
        return true;
    case OP_LE:
        out = c <= 0 ? "1" : "0";
        return true;
    case OP_GT:
        out = c > 0 ? "1" : "0";
        return true;
    case OP_GE:
        out = c >= 0 ? "1" : "0";
        return true;
    case OP_EQ:
        out = c == 0 ? "1" : "0";
        return true;
    case OP_NE:
        out = c != 0 ? "1" : "0";
        return true;
    case OP_PLUS:
        out = l + r;
        return true;
    // Texts can be compared and joined; other operators on them are script errors.
    default:
        SetError(e, "Bad operator");
        return false;
    }
}

// Only the first character decides whether a side is numeric, so "12ab" passes as 12 while "-1"
// and the empty text are refused with the result "0". Both sides have been evaluated by now, so
// there is no short circuit: in "a() || b()" both calls run.
std::string Logical(Engine& e, const std::string& l, int op, const std::string& r) {
    auto numeric = [](const std::string& s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; };
    if (!numeric(l) || !numeric(r)) {
        SetError(e, "Conditional must be numeric");
        return "0";
    }
    const bool a = Number(l) != 0, b = Number(r) != 0;
    return (op == OP_AND ? (a && b) : (a || b)) ? "1" : "0";
}

// Counts one nesting level for as long as the object lives, so the many early returns of
// Expression and Statement cannot leave the counter raised.
struct Depth {
    Engine& e;
    explicit Depth(Engine& engine) : e(engine) { ++e.depth; }
    ~Depth() { --e.depth; }
    bool TooDeep() const { return e.depth > kMaxDepth; }
};

// Calls, terms, expressions and statements recurse into each other. With exe false they consume
// the same text but neither read nor write variables and call no procedure, which is how untaken
// branches and loop bodies are stepped over.
bool Expression(Engine& e, bool exe, std::string& out);
Status Statement(Engine& e, Mode mode, bool exe);

// Arguments of a call up to its ")"; the call is made when executing.
bool Call(Engine& e, const std::string& name, bool exe) {
    if (Lex(e, false) != T_LPAREN) {
        return false;
    }
    std::vector<std::string> argv;
    Tok tid = Lex(e, false);
    if (tid != T_RPAREN) {
        // The token already belongs to the first argument, so it goes back for Expression to read.
        Putback(e, tid);
        for (;;) {
            std::string value;
            // An argument may be missing, because Term accepts an absent operand: "f(1,)" passes
            // "1" and the empty text.
            if (!Expression(e, exe, value)) {
                return false;
            }
            argv.push_back(std::move(value));
            tid = Lex(e, false);
            if (tid == T_RPAREN) {
                break;
            }
            if (tid != T_COMMA) {
                return false;
            }
        }
    }
    // Cleared only after the arguments, since calls among them use e.result as well. A procedure
    // that does not set a result then yields the empty text.
    e.result.clear();
    if (!exe) {
        return true;
    }
    // The shared pointer keeps the routine alive for the length of the call, even if Define
    // replaces it under the same name meanwhile.
    const std::shared_ptr<const Procedure> routine = e.procedures->Find(name);
    if (!routine || !*routine) {
        SetError(e, "Undefined procedure " + name);
        return false;
    }
    // A negative return fails the script. If no error text has been set by then, EvalBlock
    // supplies a general one.
    return (*routine)(e.eid, e.user, argv) >= 0;
}

// A term: literal, identifier, call, assignment or parenthesised expression; none gives the empty
// text and leaves the token that follows in the input.
bool Term(Engine& e, bool exe, std::string& out) {
    Tok tid = Lex(e, false);
    switch (tid) {
    case T_LITERAL:
        out.assign(TokenText(e));
        return true;
    case T_ID: {
        const std::string name(TokenText(e));
        const Tok next = Lex(e, false);
        if (next == T_ASSIGN) {
            // The assigned value is the whole rest of the expression, so "1 + x = 2 + 3" stores 5
            // in x and gives 6. This also allows "a = b = 3".
            if (!Expression(e, exe, out)) {
                return false;
            }
            return !exe || Assign(e, name, out, false);
        }
        Putback(e, next);
        out.clear();
        if (exe && Lookup(e, name, &out) < 0) {
            SetError(e, "Undefined variable " + name + "\n");
            return false;
        }
        return true;
    }
    case T_FUNCTION: {
        const std::string name(TokenText(e));
        if (!Call(e, name, exe)) {
            return false;
        }
        out = e.result;
        return true;
    }
    case T_LPAREN:
        if (!Expression(e, exe, out)) {
            return false;
        }
        return Lex(e, false) == T_RPAREN;
    case T_ERR:
        return false;
    case T_EOF:
        SetError(e, "Syntax Error");
        return false;
    default:
        // The missing operand is accepted here for prefix operators, empty "for" conditions and
        // empty arguments. The token must go back, because the caller decides whether it fits.
        Putback(e, tid);
        out.clear();
        return true;
    }
}

// Keeps the running value in out and applies each operator as it is read, so "2 + 3 * 4" gives 5
// and then 20. Passing the depth limit fails without a message of its own.
bool Expression(Engine& e, bool exe, std::string& out) {
    Depth depth(e);
    if (depth.TooDeep() || !Term(e, exe, out)) {
        return false;
    }
    for (;;) {
        const Tok tid = Lex(e, false);
        if (tid == T_EXPR) {
            // Copied before the next Lex, which may overwrite e.op.
            const int op = e.op;
            std::string right;
            const Tok next = Lex(e, false);
            // Term would take a missing right side as the empty text, so "1 + ;" has to be refused
            // here. A prefix operator after another operator, as in "a * !b", is refused by the
            // same test. On T_ERR no new message is set over what is already recorded.
            if (next == T_EXPR || next == T_LOGICAL || next == T_RPAREN || next == T_SEMI ||
                next == T_COMMA || next == T_NEWLINE || next == T_EOF || next == T_ERR) {
                if (next != T_ERR) {
                    SetError(e, "Syntax Error");
                }
                return false;
            }
            Putback(e, next);
            if (!Term(e, exe, right) || !Apply(e, out, op, right, out)) {
                return false;
            }
        } else if (tid == T_LOGICAL) {
            const int op = e.op;
            std::string right;
            // The right side is the whole rest of the expression, so logical operators group from
            // the right: "0 && 1 || 1" is 0 && (1 || 1) and gives "0". Comparisons before the
            // operator are already in out.
            if (!Expression(e, exe, right)) {
                return false;
            }
            out = Logical(e, out, op, right);
            return true;
        } else if (tid == T_ERR) {
            return false;
        } else {
            Putback(e, tid);
            return true;
        }
    }
}

void SkipNewlines(Engine& e) {
    Tok tid;
    while ((tid = Lex(e, true)) == T_NEWLINE) {
    }
    Putback(e, tid);
}

// A place in the script to jump back to. The line number goes with it because error messages
// report it.
struct Mark {
    size_t pos;
    int line;
};
Mark Save(const Engine& e) {
    return Mark{Position(e), e.line};
}
void Restore(Engine& e, const Mark& m) {
    SetPosition(e, m.pos);
    e.line = m.line;
    // A token put back belongs to the text being left; if kept, it would be read ahead of the text
    // at the mark.
    e.hasPutback = false;
}

// "for (initial; condition; step) body".
Status For(Engine& e, bool exe) {
    std::string value;
    if (Lex(e, false) != T_LPAREN || Statement(e, kExpression, exe) != S_DONE || Lex(e, false) != T_SEMI) {
        return S_ERR;
    }
    // Marks are taken with no token given back, so that going back reads the same text again.
    const Mark cond = Save(e);
    if (!Expression(e, exe, value) || Lex(e, false) != T_SEMI) {
        return S_ERR;
    }
    // The loop runs unless the value starts with "0". An empty condition therefore holds, and "for
    // (;;)" goes on until a return, an error or the step budget ends it.
    bool run = value.empty() || value[0] != '0';
    const Mark step = Save(e);
    // The step comes before the body in the text but runs after it, so here it is only passed
    // over.
    if (Statement(e, kExpression, false) != S_DONE || Lex(e, false) != T_RPAREN) {
        return S_ERR;
    }
    const Mark body = Save(e);
    if (Statement(e, kStatement, false) != S_DONE) {
        return S_ERR;
    }
    const Mark end = Save(e);
    // Passing over the body may end in SkipNewlines, which puts back the first token after the
    // loop. That token has to be kept with the position, or the statement after the loop would
    // lose its start.
    const bool endPutback = e.hasPutback;
    const Tok endTid = e.putbackId;
    const std::string endText = e.putbackText;
    const int endOp = e.putbackOp;
    // A loop that is not executed has an empty condition value and so run is true; exe keeps it
    // from starting.
    while (run && exe) {
        Restore(e, body);
        const Status s = Statement(e, kStatement, true);
        // The return has already moved the input to the end of the script, so the end mark must
        // not be restored.
        if (s == S_RET) {
            return S_RET;
        }
        if (s != S_DONE) {
            return S_ERR;
        }
        Restore(e, step);
        if (Statement(e, kExpression, true) != S_DONE) {
            return S_ERR;
        }
        // The ";" after the condition is not read again, because whichever Restore comes next
        // drops it.
        Restore(e, cond);
        if (!Expression(e, true, value)) {
            return S_ERR;
        }
        run = value.empty() || value[0] != '0';
    }
    Restore(e, end);
    e.hasPutback = endPutback;
    e.putbackId = endTid;
    e.putbackText = endText;
    e.putbackOp = endOp;
    return S_DONE;
}

// "var a, b = expr, c;"
Status Declaration(Engine& e, bool exe) {
    for (;;) {
        if (Lex(e, false) != T_ID) {
            return S_ERR;
        }
        const std::string name(TokenText(e));
        Tok tid = Lex(e, false);
        if (tid == T_ASSIGN) {
            std::string value;
            if (!Expression(e, exe, value)) {
                return S_ERR;
            }
            // With a value, a name already in the innermost table is stored over; without one,
            // declaring it again is an error.
            if (exe && !Assign(e, name, value, true)) {
                return S_ERR;
            }
            tid = Lex(e, false);
        } else if (exe) {
            // Only the innermost block table counts, so a global of the same name does not hinder
            // the declaration and is hidden by it from then on.
            if (Lookup(e, name, nullptr) > 0) {
                SetError(e, "Variable already declared");
                return S_ERR;
            }
            if (!Store(e, Innermost(e), name, std::string())) {
                return S_ERR;
            }
        }
        if (tid == T_SEMI) {
            return S_DONE;
        }
        if (tid != T_COMMA) {
            return S_ERR;
        }
    }
}

// Runs or passes over one statement and leaves its value in e.result. The loop goes round again
// only after an empty line or an untaken return; the other cases finish or return.
Status Statement(Engine& e, Mode mode, bool exe) {
    Depth depth(e);
    if (depth.TooDeep()) {
        SetError(e, "Syntax error");
        return S_ERR;
    }
    // Only executed statements count, including nested ones and each step of a "for". With a
    // budget of 3 the fourth is refused. Eval does not reset the count, so it runs on over
    // successive evaluations of the engine.
    if (exe && ++e.steps > e.budget) {
        SetError(e, "Script stopped: it ran more than " + std::to_string(e.budget) + " statements");
        return S_ERR;
    }
    const bool statement = mode == kStatement;
    bool expectEnd = false;
    for (bool done = false; !done;) {
        const Tok tid = Lex(e, statement);
        switch (tid) {
        case T_ERR:
            return S_ERR;
        case T_EOF:
            if (!statement) {
                return S_ERR;
            }
            return S_EOF;
        case T_NEWLINE:
            break;
        case T_SEMI:
            // In a "for" header the ";" is For's to check; this is also how an empty initial part
            // passes.
            if (!statement) {
                Putback(e, tid);
            }
            done = true;
            break;
        case T_RPAREN:
            if (statement) {
                return S_ERR;
            }
            // An empty step, as in "for (;;)", ends here, and For reads the ")" itself.
            Putback(e, tid);
            return S_DONE;
        case T_ID: {
            const std::string name(TokenText(e));
            const Tok next = Lex(e, false);
            if (next == T_ASSIGN) {
                std::string value;
                if (!Expression(e, exe, value)) {
                    return S_ERR;
                }
                if (exe && !Assign(e, name, value, false)) {
                    return S_ERR;
                }
                e.result = value;
            } else if (next == T_INCDEC) {
                if (exe) {
                    std::string value;
                    const int where = Lookup(e, name, &value);
                    if (where < 0) {
                        SetError(e, "Undefined variable " + name + "\n");
                        return S_ERR;
                    }
                    // e.op still holds the operator of the "++" or "--" token, as nothing has been
                    // read since. The new value returns to the table where Lookup found the old
                    // one.
                    if (!Apply(e, value, e.op, "1", value) ||
                        !Store(e, where > 0 ? Innermost(e) : *e.globals, name, value)) {
                        return S_ERR;
                    }
                    e.result = value;
                }
            } else {
                // A statement that starts with a name can be an assignment, an increment or
                // decrement, or the name alone. For "x + 1;" the "+" is put back and then fails
                // the check for the statement end.
                Putback(e, next);
                std::string value;
                if (exe && Lookup(e, name, &value) < 0) {
                    SetError(e, "Undefined variable " + name + "\n");
                    return S_ERR;
                }
                e.result = value;
            }
            expectEnd = statement;
            done = true;
            break;
        }
        case T_LITERAL:
            e.result.assign(TokenText(e));
            expectEnd = statement;
            done = true;
            break;
        case T_FUNCTION: {
            const std::string name(TokenText(e));
            if (!Call(e, name, exe)) {
                return S_ERR;
            }
            expectEnd = statement;
            done = true;
            break;
        }
        case T_IF: {
            if (!statement || Lex(e, false) != T_LPAREN) {
                return S_ERR;
            }
            std::string cond;
            if (!Expression(e, exe, cond) || Lex(e, false) != T_RPAREN) {
                return S_ERR;
            }
            // Comparisons and logical operators give "1" or "0", and only a text that starts with
            // "1" takes the first branch; "0", "2" and the empty text take the other.
            const bool truth = !cond.empty() && cond[0] == '1';
            // Both branches are parsed to get past their text, but at most one of them is
            // executed.
            Status s = Statement(e, kStatement, exe && truth);
            if (s == S_RET) {
                return S_RET;
            }
            if (s != S_DONE) {
                return S_ERR;
            }
            // The "else" may stand on a later line. If something else follows, it is put back as
            // the start of the next statement.
            SkipNewlines(e);
            const Tok other = Lex(e, true);
            if (other != T_ELSE) {
                Putback(e, other);
                return S_DONE;
            }
            s = Statement(e, kStatement, exe && !truth);
            if (s == S_RET) {
                return S_RET;
            }
            return s == S_DONE ? S_DONE : S_ERR;
        }
        case T_FOR:
            if (!statement) {
                return S_ERR;
            }
            return For(e, exe);
        case T_VAR:
            if (Declaration(e, exe) != S_DONE) {
                return S_ERR;
            }
            done = true;
            break;
        // Braces open no variable table of their own: a "var" inside them goes into the table of
        // the whole evaluation.
        case T_LBRACE: {
            if (!statement) {
                return S_ERR;
            }
            Status s;
            do {
                s = Statement(e, kStatement, exe);
            } while (s == S_DONE);
            if (s == S_RET) {
                return S_RET;
            }
            // Takes the "}" that the inner Statement put back. Reaching the end of the script
            // first gives S_EOF and so an error for the unclosed block.
            if (s != S_BLOCK_END || Lex(e, true) != T_RBRACE) {
                return S_ERR;
            }
            return S_DONE;
        }
        case T_RBRACE:
            if (statement) {
                Putback(e, tid);
                return S_BLOCK_END;
            }
            return S_ERR;
        case T_RETURN: {
            std::string value;
            if (!Expression(e, exe, value)) {
                return S_ERR;
            }
            if (exe) {
                e.result = value;
                // Moving to the end of the script and dropping the token put back leaves nothing
                // that could still run.
                SetPosition(e, ScriptSize(e));
                e.hasPutback = false;
                return S_RET;
            }
            break; // not taken: the statement goes on to its end
        }
        default:
            return S_ERR;
        }
    }
    if (expectEnd) {
        // Exactly one terminator is required; further line ends are skipped so that the next call
        // starts at real text.
        const Tok end = Lex(e, false);
        if (end != T_SEMI && end != T_NEWLINE) {
            return S_ERR;
        }
        SkipNewlines(e);
    }
    return S_DONE;
}

// Cuts out the line at the reading position for error messages. For "a\nbc\nd" at position 4 the
// search back from 3 finds the break at 1, the line starts at 2 and ends at 4, which gives "bc".
std::string CurrentLine(const Engine& e) {
    const std::string script = ScriptText(e);
    const size_t at = std::min(Position(e), script.size());
    size_t start = script.rfind('\n', at == 0 ? 0 : at - 1);
    // At position 0 a line break found there is not before the position, so the start stays 0.
    start = start == std::string::npos || start >= at ? 0 : start + 1;
    size_t end = script.find('\n', at);
    if (end == std::string::npos) {
        end = script.size();
    }
    return script.substr(start, end - start);
}

// Runs one script on the engine with an input of its own, so that a procedure can evaluate another
// script while the outer one waits. The memo is only pointed to and must outlive the call.
std::optional<std::string> EvalBlock(Engine& e, TokenMemo& memo, std::string* error) {
    const std::string& script = memo.Script();
    // The input of an outer evaluation is kept and given back afterwards.
    const webs::ringq_t savedScript = e.script;
    const int savedLine = e.line;
    const bool savedPutback = e.hasPutback;
    TokenMemo* const savedMemo = e.memo;
    e.script = webs::ringq_t{};
    e.line = 1;
    e.hasPutback = false;
    e.memo = &memo;
    // The length is cut to 1 << 29, which is 536870912 bytes, so that it fits an int. A script of
    // 600000000 bytes then compares unequal and counts as not loaded.
    const bool loaded =
        webs::ringqOpen(&e.script, kScriptRingSize, -1) == 0 &&
        webs::ringqPutBlk(&e.script, reinterpret_cast<const unsigned char*>(script.data()),
                          int(std::min(script.size(), size_t(1 << 29)))) == int(script.size());
    if (!loaded) {
        webs::ringqClose(&e.script);
        e.script = savedScript;
        e.line = savedLine;
        e.hasPutback = savedPutback;
        e.memo = savedMemo;
        if (error) {
            *error = "Out of memory";
        }
        return std::nullopt;
    }
    e.error.clear();
    bool ok = true;
    // No real position has this value, so the first round counts as progress.
    size_t lastPos = size_t(-1);
    int still = 0;
    for (;;) {
        const Status s = Statement(e, kStatement, true);
        if (s == S_EOF || s == S_RET) {
            break;
        }
        if (s == S_ERR) {
            ok = false;
            break;
        }
        // A stray "}" is put back each time and would keep the loop going forever. The first round
        // records the position, and the twelfth further round without movement ends in an error.
        if (Position(e) == lastPos) {
            if (++still >= 12) {
                SetError(e, "Syntax error");
                ok = false;
                break;
            }
        } else {
            still = 0;
            lastPos = Position(e);
        }
    }
    // Many paths fail without a message. It has to be added before the input is given back,
    // because SetError quotes the current line of the script being run.
    if (!ok && e.error.empty()) {
        SetError(e, "Syntax error");
    }
    webs::ringqClose(&e.script);
    e.script = savedScript;
    e.line = savedLine;
    e.hasPutback = savedPutback;
    e.memo = savedMemo;
    if (!ok) {
        if (error) {
            *error = e.error;
        }
        return std::nullopt;
    }
    // The value comes from the last statement that set e.result; a return is not needed.
    return e.result;
}

} // namespace

// Replaces any earlier message. The text goes in as an argument of "%s", so percent signs from a
// script are not read as format directives.
void SetError(Engine& e, const std::string& message) {
    const std::string text = webs::Format(4096, "%s", message.c_str());
    e.error =
        webs::Format(4096, "%s\n At line %d, line => \n\n%s\n", text.c_str(), e.line, CurrentLine(e).c_str());
}

// The symbol table holds the index of a routine in routines_, not the routine itself: the first
// name gets 0, the second 1.
bool ProcedureTable::Define(const std::string& name, Procedure routine) {
    if (sd_ < 0) {
        return false;
    }
    if (const webs::sym_t* sp = webs::symLookup(sd_, name.c_str())) {
        // Replacing the pointer keeps the index valid and leaves the old routine to calls that
        // still hold it.
        routines_[size_t(sp->content.integer)] = std::make_shared<const Procedure>(std::move(routine));
        return true;
    }
    // The index entered is the size before the push, so these two steps belong together. Entering
    // first means a failure leaves no unused routine behind.
    if (!webs::symEnter(sd_, name.c_str(), webs::valueInteger(long(routines_.size())), 0)) {
        return false;
    }
    routines_.push_back(std::make_shared<const Procedure>(std::move(routine)));
    return true;
}

std::shared_ptr<const Procedure> ProcedureTable::Find(const std::string& name) const {
    const webs::sym_t* sp = sd_ >= 0 ? webs::symLookup(sd_, name.c_str()) : nullptr;
    return sp ? routines_[size_t(sp->content.integer)] : nullptr;
}

// Null arguments make the engine create and own its tables. Tables passed in are kept as plain
// pointers, so they must outlive the engine. Until the end the engine belongs to e, so a failed
// step destroys it on return.
int OpenEngine(webs::VarTable* globals, ProcedureTable* procedures) {
    auto e = std::make_unique<Engine>();
    if (webs::ringqOpen(&e->token, kTokenRingSize, -1) < 0) {
        return -1;
    }
    if (globals == nullptr) {
        e->ownGlobals = std::make_unique<webs::VarTable>();
        globals = e->ownGlobals.get();
    }
    if (!globals->IsOpen()) {
        return -1;
    }
    if (procedures == nullptr) {
        e->ownProcedures = std::make_unique<ProcedureTable>();
        procedures = e->ownProcedures.get();
    }
    if (!procedures->IsOpen()) {
        return -1;
    }
    e->globals = globals;
    e->procedures = procedures;
    // Lets scripts use the name null as an empty text. An entry already in a shared table is left
    // alone.
    if (!e->globals->Find("null") && !e->globals->Set("null", "")) {
        return -1;
    }
    e->eid = webs::hAddEntry(&g_engines, &g_engineMax, e.get());
    if (e->eid < 0) {
        return -1;
    }
    // From here on the handle table holds the only pointer to the engine, and CloseEngine has to
    // delete it.
    return e.release()->eid;
}

void CloseEngine(int eid) {
    Engine* e = Find(eid);
    if (e == nullptr) {
        return;
    }
    // The handle goes first, so that Find no longer leads to the engine when it is deleted. The
    // table may shrink, hence the new upper bound.
    g_engineMax = webs::hFree(&g_engines, eid);
    delete e;
}

std::optional<std::string> Eval(int eid, const std::string& script, std::string* error) {
    TokenMemo memo(script);
    return Eval(eid, memo, error);
}

std::optional<std::string> Eval(int eid, TokenMemo& script, std::string* error) {
    Engine* e = Find(eid);
    if (e == nullptr) {
        if (error) {
            *error = "Bad handle " + std::to_string(eid);
        }
        return std::nullopt;
    }
    auto block = std::make_unique<webs::VarTable>();
    if (!block->IsOpen()) {
        if (error) {
            *error = "Out of memory";
        }
        return std::nullopt;
    }
    // A table per evaluation makes its "var" names local and hides those of an outer evaluation on
    // the same engine.
    e->blocks.push_back(std::move(block));
    auto result = EvalBlock(*e, script, error);
    e = Find(eid);
    if (e && !e->blocks.empty()) {
        e->blocks.pop_back();
    }
    return result;
}

void SetUserHandle(int eid, void* user) {
    if (Engine* e = Find(eid)) {
        e->user = user;
    }
}

// Procedures use this to hand back their value: Call clears the result before the routine runs,
// and Term reads it afterwards.
void SetResult(int eid, const std::string& text) {
    if (Engine* e = Find(eid)) {
        e->result = text;
    }
}

void SetStepBudget(int eid, long budget) {
    if (Engine* e = Find(eid)) {
        e->budget = budget;
    }
}

// Gives -1 for a bad handle as well as for an unknown name. With no evaluation running there is no
// block table, so only globals are found.
int GetVar(int eid, const std::string& name, std::string* value) {
    Engine* e = Find(eid);
    return e ? Lookup(*e, name, value) : -1;
}

// Copies arguments through the pointers that follow: "%s" needs a std::string*, "%d" an int*.
// Other characters in the format are ignored. The count returned tells how many were set: "%s %d"
// with one argument gives 1 and leaves the int untouched, so callers should compare it with what
// they need.
int Args(const std::vector<std::string>& argv, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int filled = 0;
    size_t next = 0;
    for (const char* p = format; *p; ++p) {
        if (p[0] != '%' || (p[1] != 's' && p[1] != 'd')) {
            continue;
        }
        if (next >= argv.size()) {
            break;
        }
        if (p[1] == 's') {
            *va_arg(args, std::string*) = argv[next++];
        } else {
            *va_arg(args, int*) = std::atoi(argv[next++].c_str());
        }
        ++filled;
        // Steps over the conversion letter; the loop itself moves past the "%".
        ++p;
    }
    va_end(args);
    return filled;
}

} // namespace ej
